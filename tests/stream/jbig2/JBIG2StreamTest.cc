// The JBIG2 stream: the segment loop, page information, delivery and the
// bitmap operations, on hand-assembled segment streams.
#include "stream/jbig2/JBIG2Stream.h"

#include <gtest/gtest.h>

#include <memory>

#include "../StreamTestUtil.h"
#include "JBIG2TestUtil.h"
#include "stream/FilterFactory.h"
#include "stream/jbig2/JBIG2Bitmap.h"
#include "support/JBIG2Writer.h"
#include "util/GMem.h"

using jbig2test::decodeBlack;
using testsupport::pageInfo;
using testsupport::put32;
using testsupport::put8;
using testsupport::regionInfo;
using testsupport::segment;

namespace {

using Bytes = std::vector<uint8_t>;

// An immediate MMR generic region of all-white rows (one V0 code a row)
// replacing what it covers: on a black page it shows as a white rectangle.
std::string whiteRegion(uint32_t number, uint32_t w, uint32_t h, uint32_t x, uint32_t y,
                        const std::string &extra = "") {
  std::string d = regionInfo(w, h, x, y, 4);
  put8(d, 1);
  d += std::string((h + 7) / 8, '\xff');
  return segment(number, 38, d + extra);
}

// The page rows as '#' and '.' for a 1 = black bitmap.
std::vector<std::string> rows(const Bytes &bits, int w, int h) {
  int line = (w + 7) / 8;
  std::vector<std::string> out;
  if (bits.size() != static_cast<size_t>(line) * h) return {"size " + std::to_string(bits.size())};
  for (int y = 0; y < h; ++y) {
    std::string r;
    for (int x = 0; x < w; ++x) r += (bits[y * line + x / 8] >> (7 - x % 8)) & 1 ? '#' : '.';
    out.push_back(r);
  }
  return out;
}

}  // namespace

TEST(JBIG2StreamTest, PagesAndTheSegmentLoop) {
  std::string page = segment(0, 48, pageInfo(10, 2, 1));  // black 10 x 2
  // Page information followed by bytes its reader does not use.
  auto pageWithRest = [](size_t rest) {
    return segment(0, 48, pageInfo(10, 2, 1) + std::string(rest, 'z'));
  };
  std::string longRefs;  // an extension segment with the long form of 10 referred-to segments
  put32(longRefs, 5);
  put8(longRefs, 62);
  put32(longRefs, 0xe000000a);
  longRefs += std::string(2, '\0');  // (10 + 9) >> 3 retention bytes
  for (int i = 0; i < 10; ++i) put8(longRefs, 0);
  put8(longRefs, 1);
  put32(longRefs, 0);
  std::string unknown = segment(7, 33, std::string(70000, 'x'));
  const std::vector<std::string> black = {"##########", "##########"};
  const std::vector<std::string> hole = {"#...######", "#...######"};
  struct Case {
    const char *what;
    std::string data;
    std::vector<std::string> rows;  // empty: no bytes at all
  } cases[] = {
      {"empty", "", {}},
      {"default pixel 0",
       segment(0, 48, pageInfo(10, 2, 0)) + segment(1, 49, ""),
       {"..........", ".........."}},
      {"default pixel 1", page, black},
      {"region before the page", whiteRegion(1, 3, 2, 1, 0) + page, {}},
      {"region", page + whiteRegion(1, 3, 2, 1, 0), hole},
      {"long referred-to count", longRefs + page + whiteRegion(1, 3, 2, 1, 0), hole},
      {"two-byte referred-to numbers",
       segment(300, 62, "", {1, 2}) + page + whiteRegion(301, 3, 2, 1, 0), hole},
      {"end of page, then more", page + segment(1, 49, "") + whiteRegion(2, 3, 2, 1, 0), hole},
      {"unknown type skipped", page + unknown + whiteRegion(8, 3, 2, 1, 0), hole},
      {"unread rest skipped", pageWithRest(100) + whiteRegion(1, 3, 2, 1, 0), hole},
      {"65536 unread skipped", pageWithRest(65536) + whiteRegion(1, 3, 2, 1, 0), hole},
      {"more unread stops", pageWithRest(65537) + whiteRegion(1, 3, 2, 1, 0), black},
      {"MMR region skips to its length",
       page + whiteRegion(1, 3, 2, 1, 0, std::string(70000, 'z')) + whiteRegion(2, 2, 1, 6, 1),
       {"#...######", "#...##..##"}},
      {"header cut short", page + whiteRegion(1, 3, 2, 1, 0) + std::string("\0\0\0\2\x26", 5),
       hole},
  };
  for (const Case &c : cases) {
    Bytes out = decodeBlack(c.data);
    if (c.rows.empty()) {
      EXPECT_TRUE(out.empty()) << c.what;
    } else {
      EXPECT_EQ(rows(out, 10, 2), c.rows) << c.what;
    }
  }
}

TEST(JBIG2StreamTest, UnknownHeightGrowsWithItsRegions) {
  // Stripe size 16; a region at y = 10 of height 20 makes it 30 rows, the new
  // rows in the default pixel.
  std::string data = segment(0, 48, pageInfo(8, 0xffffffff, 1, 16)) + whiteRegion(1, 8, 20, 0, 10) +
                     segment(2, 50, std::string(4, '\0'));
  Bytes out = decodeBlack(data);
  ASSERT_EQ(out.size(), 30u);
  EXPECT_EQ(out[9], 0xff);
  EXPECT_EQ(out[10], 0x00);
  EXPECT_EQ(out[29], 0x00);
}

TEST(JBIG2StreamTest, DeliversComplementedBytesAndResetsAgain) {
  std::string data = segment(0, 48, pageInfo(12, 3, 1)) + whiteRegion(1, 4, 3, 0, 0);
  std::unique_ptr<Stream> s(new JBIG2Stream(streamtest::memStream(data), nullptr));
  EXPECT_EQ(s->getKind(), strJBIG2);
  EXPECT_EQ(s->getPostScriptFilter(3, ""), nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    s->reset();
    EXPECT_EQ(s->lookChar(), 0xf0);
    uint8_t buf[8];
    EXPECT_EQ(s->readBlock(buf, 0), 0);
    EXPECT_EQ(s->readBlock(buf, 8), 6);
    EXPECT_EQ(buf[0], 0xf0);
    EXPECT_EQ(buf[1], 0x00);
    EXPECT_EQ(s->getChar(), -1);
    s->close();
    EXPECT_EQ(s->getChar(), -1);
  }
}

TEST(JBIG2StreamTest, FilterFactoryPassesGlobals) {
  // The dictionary segment comes from the globals stream; the page refers to
  // it by number.
  std::string globals = readFile(fixture("jbig2/text-globals.glob"));
  std::string data = readFile(fixture("jbig2/text-globals.jb2"));
  Bytes want = jbig2test::readPbm(fixture("jbig2/text-globals.pbm")).raster;
  ASSERT_FALSE(want.empty());

  PdfObject g, p;
  g.initStream(streamtest::memStream(globals));
  p.initDict(static_cast<CrossRefTable *>(nullptr));
  p.dictAdd(gCopyString("JBIG2Globals"), &g);  // takes over g
  std::unique_ptr<Stream> s(makeDecodeFilter("JBIG2Decode", streamtest::memStream(data), &p));
  p.free();
  Bytes out = streamtest::readAllBytes(s.get());
  for (uint8_t &b : out) b ^= 0xff;
  EXPECT_EQ(out, want);

  // Without the globals the text region's dictionary is missing: a blank page.
  PdfObject none;
  none.initNull();
  std::unique_ptr<Stream> bare(makeDecodeFilter("JBIG2Decode", streamtest::memStream(data), &none));
  Bytes blank = streamtest::readAllBytes(bare.get());
  ASSERT_EQ(blank.size(), want.size());
  EXPECT_EQ(blank, Bytes(want.size(), 0xff));
}

TEST(JBIG2BitmapTest, BlitOperatorsAndClipping) {
  // A 16 x 1 destination 0xF0 0x0F and a 12 x 1 source 1010... at several
  // positions with each operator.
  struct Case {
    int x, op;
    const char *want;
  } cases[] = {
      {0, 0, "#####.#.#.#.####"},  {0, 1, "#.#.........####"},  {0, 2, ".#.##.#.#.#.####"},
      {0, 3, "#.#..#.#.#.#####"},  {0, 4, "#.#.#.#.#.#.####"},  {3, 0, "####.#.#.#.#####"},
      {-3, 4, ".#.#.#.#....####"}, {-8, 4, "#.#.........####"}, {14, 0, "####........####"},
      {5, 1, "####.........#.#"},  {16, 0, "####........####"}, {-12, 0, "####........####"},
      {2, 7, "####........####"},
  };
  for (const Case &c : cases) {
    JBIG2Bitmap dst(0, 16, 1), src(0, 12, 1);
    dst.getData()[0] = 0xf0;
    dst.getData()[1] = 0x0f;
    src.getData()[0] = 0xaa;
    src.getData()[1] = 0xa0;
    dst.blit(&src, c.x, 0, c.op);
    EXPECT_EQ(rows(Bytes(dst.getData(), dst.getData() + 2), 16, 1)[0], c.want)
        << "x " << c.x << " op " << c.op;
  }
  // Rows: only those the source covers change, whatever the operator.
  JBIG2Bitmap page(0, 9, 4), mark(0, 3, 3);
  page.fillOne();
  mark.fillZero();
  page.blit(&mark, 7, 2, 1);
  EXPECT_EQ(rows(Bytes(page.getData(), page.getData() + 8), 9, 4),
            (std::vector<std::string>{"#########", "#########", "#######..", "#######.."}));
  page.blit(&mark, 0, -2, 1);
  EXPECT_EQ(page.getPixel(0, 0), 0);
  EXPECT_EQ(page.getPixel(0, 1), 1);
}

TEST(JBIG2BitmapTest, CursorsCropAndGrowth) {
  JBIG2Bitmap b(0, 10, 2);
  b.fillZero();
  b.setPixel(0, 1);
  b.setPixel(9, 1);
  JBIG2PixelCursor c;
  b.cursorAt(-2, 1, &c);
  std::string seen;
  for (int i = 0; i < 14; ++i) seen += static_cast<char>('0' + b.cursorNext(&c));
  EXPECT_EQ(seen, "00100000000100");
  b.cursorAt(3, 2, &c);
  EXPECT_EQ(b.cursorNext(&c), 0);
  EXPECT_EQ(b.getPixel(-1, 1), 0);
  EXPECT_EQ(b.getPixel(10, 1), 0);

  std::unique_ptr<JBIG2Bitmap> crop(b.crop(8, 1, 4, 2));
  EXPECT_EQ(rows(Bytes(crop->getData(), crop->getData() + 2), 4, 2),
            (std::vector<std::string>{".#..", "...."}));

  EXPECT_TRUE(b.growRows(4, 1));
  EXPECT_EQ(b.getHeight(), 4);
  EXPECT_EQ(b.getPixel(5, 3), 1);
  EXPECT_EQ(b.getPixel(5, 1), 0);
  EXPECT_FALSE(b.growRows(3, 0));
  EXPECT_EQ(JBIG2Bitmap::dataSize(0, 5), 0u);
  EXPECT_EQ(JBIG2Bitmap::dataSize(0x7fffffff, 0x7fffffff), 0u);
  EXPECT_EQ(JBIG2Bitmap::dataSize(9, 3), 7u);
}
