// JBIG2 regions and dictionaries decoded to the images they were coded from,
// and damaged or hostile segments that must end in band.
#include <gtest/gtest.h>

#include <memory>

#include "../StreamTestUtil.h"
#include "JBIG2Fixtures.h"
#include "JBIG2TestUtil.h"
#include "stream/DecoderBudgets.h"
#include "stream/jbig2/JBIG2Bitmap.h"
#include "stream/jbig2/JBIG2HuffmanReader.h"
#include "stream/jbig2/JBIG2Stream.h"

using jbig2test::decodeBlack;
using testsupport::BitImage;
using testsupport::MQEncoder;
using testsupport::pageInfo;
using testsupport::put16;
using testsupport::put32;
using testsupport::put8;
using testsupport::regionInfo;
using testsupport::segment;

// Reaches the segment lists of a stream between reset and close.
class JBIG2StreamTestPeer {
 public:
  static JBIG2Segment *find(JBIG2Stream &s, uint32_t number) { return s.lookupSegment(number); }
};

namespace {

using Bytes = std::vector<uint8_t>;

// The expected page: images drawn (OR) at their places on a white page.
struct Page {
  BitImage img;
  Page(int w, int h) : img(w, h) {}
  void draw(const BitImage &b, int x, int y) {
    for (int j = 0; j < b.h; ++j) {
      for (int i = 0; i < b.w; ++i) {
        if (b.get(i, j) && x + i >= 0 && x + i < img.w && y + j >= 0 && y + j < img.h) {
          img.set(x + i, y + j, 1);
        }
      }
    }
  }
};

// A black page with a white rectangle from an MMR region, as in the stream
// tests: shows whether decoding reached a segment.
std::string whiteRegion(uint32_t number, uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  std::string d = regionInfo(w, h, x, y, 4);
  put8(d, 1);
  d += std::string((h + 7) / 8, '\xff');
  return segment(number, 38, d);
}

// Whether the region of whiteRegion(_, 2, 2, 0, 0) was drawn on a black 8 x 2 page.
bool markerDrawn(const Bytes &out) {
  return out.size() == 2 && out[0] == 0x3f && out[1] == 0x3f;
}

class BudgetScope {
 public:
  explicit BudgetScope(const DecoderBudgets &b) : saved_(getDecoderBudgets()) {
    setDecoderBudgets(b);
  }
  ~BudgetScope() { setDecoderBudgets(saved_); }

 private:
  DecoderBudgets saved_;
};

}  // namespace

TEST(JBIG2RegionTest, GenericTemplatesRoundTrip) {
  const int at9[2] = {9, -1}, at2[2] = {2, -1}, atLeft[2] = {-2, -1};
  struct Case {
    int templ;
    bool tpgd;
    const int *at;
  } cases[] = {{0, true, jbig2fixtures::kNominalAT},
               {0, false, jbig2fixtures::kNominalAT},
               {1, true, jbig2fixtures::kNominalAT},
               {2, true, at9},
               {2, false, at2},
               {3, true, atLeft},
               {3, false, at9}};
  Page want(65, 25);
  want.draw(jbig2fixtures::picture(61, 23), 2, 1);
  for (const Case &c : cases) {
    EXPECT_EQ(decodeBlack(jbig2fixtures::genericStream(c.templ, c.tpgd, c.at)), want.img.packed())
        << "template " << c.templ << " tpgd " << c.tpgd << " at " << c.at[0];
  }
}

TEST(JBIG2RegionTest, UniformStretchesTakeFewSteps) {
  // Large white and black areas decode as coded, in far fewer steps than
  // pixels: runs of decisions that cannot change their context are taken
  // at once.
  const int w = 1024, h = 512;
  BitImage img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img.set(x, y, (y >= 200 && y < 400) || (y == 450 && x == 700));
  }
  for (int templ = 0; templ < 4; ++templ) {
    std::string d = regionInfo(w, h, 0, 0, 0);
    put8(d, static_cast<uint32_t>(templ << 1));
    const int at[8] = {3, -1, -3, -1, 2, -2, -2, -2};
    for (int i = 0; i < (templ == 0 ? 8 : 2); ++i) put8(d, static_cast<uint32_t>(at[i]));
    MQEncoder enc;
    MQEncoder::Contexts cx(1 << 16);
    testsupport::encodeGeneric(enc, cx, img, templ, false, at);
    d += testsupport::bytesOf(enc.finish());
    std::string data = segment(0, 48, pageInfo(w, h)) + segment(1, 38, d);
    PdfObject none;
    JBIG2Stream s(streamtest::memStream(data), &none);
    Bytes out = streamtest::readAllBytes(&s);
    for (uint8_t &b : out) b ^= 0xff;
    EXPECT_EQ(out, img.packed()) << "template " << templ;
    EXPECT_LT(s.getGenericSteps(), static_cast<uint64_t>(w) * h / 16) << "template " << templ;
  }
}

TEST(JBIG2RegionTest, AGenericRegionStopsWhereItsDataEnds) {
  // 20 bytes of data for a 2000 x 2000 region: once the decoder has read
  // past the segment (through the marker that ends it, into fill), the
  // rows left stay white and take no steps.
  std::string d = regionInfo(2000, 2000, 0, 0, 0);
  put8(d, 0);
  for (int v : jbig2fixtures::kNominalAT) put8(d, static_cast<uint32_t>(v));
  for (int i = 0; i < 20; ++i) put8(d, static_cast<uint32_t>((i * 97 + 13) & 0xff));
  d += "\xff\xac";
  std::string data = segment(0, 48, pageInfo(2000, 2000)) + segment(1, 38, d);
  PdfObject none;
  JBIG2Stream s(streamtest::memStream(data), &none);
  Bytes out = streamtest::readAllBytes(&s);
  ASSERT_EQ(out.size(), 250u * 2000);
  EXPECT_LT(s.getGenericSteps(), 2000u * 100);
  // The bottom half is white (delivered as 0xff).
  EXPECT_EQ(Bytes(out.begin() + out.size() / 2, out.end()), Bytes(out.size() / 2, 0xff));
}

TEST(JBIG2RegionTest, TypicalRowOnTheFirstRowLeavesItWhite) {
  // Two typical-row decisions, 1 then 0: row 0 is a copy of the white row
  // above it and row 1 a copy of row 0; no pixel is decoded.
  BitImage img(16, 2);
  MQEncoder enc;
  MQEncoder::Contexts cx(1 << 16);
  testsupport::encodeGeneric(enc, cx, img, 0, true, jbig2fixtures::kNominalAT);
  std::string d = regionInfo(16, 2, 0, 0, 4);
  put8(d, 8);
  for (int v : jbig2fixtures::kNominalAT) put8(d, static_cast<uint32_t>(v));
  d += testsupport::bytesOf(enc.finish());
  EXPECT_EQ(decodeBlack(segment(0, 48, pageInfo(16, 2, 1)) + segment(1, 38, d)), Bytes(4, 0));
}

TEST(JBIG2RegionTest, RefinementOfBitmapsAndOfThePage) {
  const int w = 30, h = 12;
  BitImage base = jbig2fixtures::picture(w, h);
  BitImage target = jbig2fixtures::refinementTarget(base);
  const int rat[4] = {-1, -1, 1, 0};
  auto refine = [&](const BitImage &from, const BitImage &to, int templ, uint32_t x, uint32_t y) {
    std::string d = regionInfo(to.w, to.h, x, y, 4);
    put8(d, static_cast<uint32_t>(templ));
    if (templ == 0) {
      for (int v : rat) put8(d, static_cast<uint32_t>(v));
    }
    MQEncoder enc;
    MQEncoder::Contexts cx(1 << 13);
    testsupport::encodeRefinement(enc, cx, to, from, 0, 0, templ, rat);
    return d + testsupport::bytesOf(enc.finish());
  };
  std::string gen = regionInfo(w, h, 0, 0, 0);
  put8(gen, 0);
  for (int v : jbig2fixtures::kNominalAT) put8(gen, static_cast<uint32_t>(v));
  MQEncoder e;
  MQEncoder::Contexts c(1 << 16);
  testsupport::encodeGeneric(e, c, base, 0, false, jbig2fixtures::kNominalAT);
  gen += testsupport::bytesOf(e.finish());
  std::string page = segment(0, 48, pageInfo(w, h));

  // An intermediate bitmap refined into the page; it is dropped after use,
  // so a second refinement of it draws nothing.
  for (int templ : {0, 1}) {
    std::string ref = refine(base, target, templ, 0, 0);
    std::string s = page + segment(1, 36, gen) + segment(2, 42, ref, {1}) +
                    segment(3, 42, refine(target, base, templ, 0, 0), {1});
    EXPECT_EQ(decodeBlack(s), target.packed()) << "template " << templ;
  }

  // A window of the page away from its origin, refined to its mirror image.
  BitImage window(10, 6), mirrored(10, 6);
  Page want(w, h);
  want.img = base;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      window.set(x, y, base.get(8 + x, 3 + y));
      mirrored.set(x, y, base.get(17 - x, 3 + y));
      want.img.set(8 + x, 3 + y, base.get(17 - x, 3 + y));
    }
  }
  EXPECT_EQ(
      decodeBlack(page + segment(1, 38, gen) + segment(2, 42, refine(window, mirrored, 1, 8, 3))),
      want.img.packed());

  // A refinement whose reference is a symbol dictionary produces nothing,
  // and decoding goes on.
  std::string s = segment(0, 48, pageInfo(8, 2, 1)) + jbig2fixtures::symbolDict(1) +
                  segment(2, 42, refine(base, target, 0, 0, 0), {1}) + whiteRegion(3, 2, 2, 0, 0);
  EXPECT_TRUE(markerDrawn(decodeBlack(s)));
}

TEST(JBIG2RegionTest, TextRegionsPlaceTheirSymbols) {
  std::vector<BitImage> g = jbig2fixtures::glyphs();
  // Symbol numbers in the dictionary: glyph 2, glyph 0, glyph 1.
  const BitImage *byId[3] = {&g[2], &g[0], &g[1]};
  struct Placed {
    int tt, s, id;
  } placed[] = {{6, 1, 1}, {7, 7, 2}, {6, 14, 0}, {15, 3, 0}, {14, 9, 2}};
  Page want(30, 20);
  for (const Placed &p : placed) {
    // Bottom-left corner at (S, TT), the region at (3, 2).
    const BitImage &b = *byId[p.id];
    want.draw(b, 3 + p.s, 2 + p.tt - (b.h - 1));
  }
  EXPECT_EQ(decodeBlack(jbig2fixtures::textStream()), want.img.packed());
  std::string globals = jbig2fixtures::textGlobals();
  EXPECT_EQ(decodeBlack(jbig2fixtures::textPageStream(), &globals), want.img.packed());
}

TEST(JBIG2RegionTest, HalftoneDrawsPatternsByGrayValue) {
  const char *pats[4][4] = {{"....", "....", "....", "...."},
                            {"....", ".#..", "....", "...."},
                            {"....", ".##.", ".##.", "...."},
                            {"####", "#..#", "#..#", "####"}};
  const int gray[3][5] = {{0, 1, 2, 3, 2}, {3, 3, 1, 0, 1}, {2, 0, 3, 1, 2}};
  Page want(24, 16);
  for (int m = 0; m < 3; ++m) {
    for (int n = 0; n < 5; ++n) {
      const char *const *p = pats[gray[m][n]];
      want.draw(BitImage::parse({p[0], p[1], p[2], p[3]}), 2 + 4 * n, 2 + 4 * m);
    }
  }
  EXPECT_EQ(decodeBlack(jbig2fixtures::halftoneStream()), want.img.packed());
}

namespace {

// A pattern dictionary segment's data: count patterns 2 x 2, pattern i
// with i + 1 black pixels in raster order (the last all black).
std::string patternDict(int count) {
  BitImage collective(2 * count, 2);
  for (int p = 0; p < count; ++p) {
    for (int k = 0; k <= p && k < 4; ++k) collective.set(2 * p + k % 2, k / 2, 1);
  }
  std::string pd;
  put8(pd, 0);
  put8(pd, 2);
  put8(pd, 2);
  put32(pd, static_cast<uint32_t>(count - 1));
  MQEncoder e1;
  MQEncoder::Contexts c1(1 << 16);
  const int pat[8] = {-2, 0, -3, -1, 2, -2, -2, -2};
  testsupport::encodeGeneric(e1, c1, collective, 0, false, pat);
  pd += testsupport::bytesOf(e1.finish());
  return pd;
}

// A page, the pattern dictionary of patternDict(count) and a halftone region
// over it with the given gray values, optionally with skip.
std::string halftone(int count, const std::vector<std::vector<int>> &gray, int32_t gridX, bool skip,
                     uint32_t regionW = 8) {
  const std::string pd = patternDict(count);
  const int gh = static_cast<int>(gray.size()), gw = static_cast<int>(gray[0].size());
  int bpp = 0;
  while ((1 << bpp) < count) ++bpp;
  std::string hd = regionInfo(regionW, 2, 0, 0, 0);
  put8(hd, skip ? 8 : 0);
  put32(hd, static_cast<uint32_t>(gw));
  put32(hd, static_cast<uint32_t>(gh));
  put32(hd, static_cast<uint32_t>(gridX));
  put32(hd, 0);
  put16(hd, 2 * 256);
  put16(hd, 0);
  BitImage skipMask(gw, gh);
  for (int n = 0; n < gw; ++n) {
    int x = (gridX + n * 512) >> 8;
    if (skip && (x + 2 <= 0 || x >= static_cast<int>(regionW))) skipMask.set(n, 0, 1);
  }
  MQEncoder e2;
  MQEncoder::Contexts c2(1 << 16);
  const int gat[8] = {3, -1, -3, -1, 2, -2, -2, -2};
  for (int j = bpp - 1; j >= 0; --j) {
    BitImage plane(gw, gh);
    for (int m = 0; m < gh; ++m) {
      for (int n = 0; n < gw; ++n) {
        plane.set(n, m, ((gray[m][n] >> j) & 1) ^ ((gray[m][n] >> (j + 1)) & 1));
      }
    }
    testsupport::encodeGeneric(e2, c2, plane, 0, false, gat, skip ? &skipMask : nullptr);
  }
  hd += testsupport::bytesOf(e2.finish());
  return segment(0, 48, pageInfo(regionW, 2)) + segment(1, 16, pd) + segment(2, 22, hd, {1});
}

}  // namespace

TEST(JBIG2RegionTest, HalftoneGrayValuesSkipAndClamp) {
  struct Case {
    const char *what;
    std::string data;
    std::vector<std::string> rows;
  } cases[] = {
      // Five patterns: 3 bits per value; gray 4 is the all-black pattern.
      {"five patterns", halftone(5, {{4, 0, 2, 1}}, 0, false), {"###.####", "##..#..."}},
      // One pattern: no planes, pattern 0 everywhere.
      {"one pattern", halftone(1, {{0, 0, 0, 0}}, 0, false), {"#.#.#.#.", "........"}},
      // Gray 3 with three patterns draws the last one.
      {"gray past the patterns", halftone(3, {{3, 0, 1, 2}}, 0, false), {"###.####", "#.....#."}},
      // x = -300/256 lies at pixel -2: skipped; x = -100/256 at -1: clipped.
      {"skip", halftone(4, {{3, 3, 1, 1}}, -300, true, 6), {"######", "##...."}},
      {"clip", halftone(4, {{3, 3, 1, 1}}, -100, true, 6), {"######", "###..."}},
  };
  for (const Case &c : cases) {
    int w = static_cast<int>(c.rows[0].size());
    Page want(w, 2);
    want.img = BitImage::parse(c.rows);
    EXPECT_EQ(decodeBlack(c.data), want.img.packed()) << c.what;
  }
}

// A grid 0 points wide (of 2^32 - 1 rows) is a bad size: the region
// produces nothing, and no row of the empty grid is walked (with one
// pattern there are no planes to end the walk early).
TEST(JBIG2RegionTest, HalftoneWithAnEmptyGridProducesNothing) {
  std::string hd = regionInfo(8, 2, 0, 0, 0);
  put8(hd, 0);
  put32(hd, 0);
  put32(hd, 0xffffffffu);
  put32(hd, 0);
  put32(hd, 0);
  put16(hd, 2 * 256);
  put16(hd, 0);
  hd += std::string(16, '\0');
  const std::string data =
      segment(0, 48, pageInfo(8, 2)) + segment(1, 16, patternDict(1)) + segment(2, 22, hd, {1});
  EXPECT_EQ(decodeBlack(data), Page(8, 2).img.packed());
}

TEST(JBIG2RegionTest, MMRRowsAndData) {
  Page want(16, 4);
  want.img = BitImage::parse(
      {"...###..........", "...###..........", "..#####.........", "................"});
  EXPECT_EQ(decodeBlack(jbig2fixtures::mmrStream()), want.img.packed());

  // Hostile codes: VL3 at the row start, passes past the row end, invalid
  // codes, and rows that end in white: the bitmap decodes without faults.
  jbig2fixtures::BitWriter b;
  b.put(
      "0000010"
      "0001"
      "0001"
      "0001"
      "0000011"
      "1"
      "0000000"
      "0000010"
      "001"
      "00000000"
      "0000110111");
  std::string d = regionInfo(16, 6, 0, 0, 0);
  put8(d, 1);
  d += b.bytes;
  Bytes out = decodeBlack(segment(0, 48, pageInfo(16, 6)) + segment(1, 38, d));
  EXPECT_EQ(out.size(), 12u);
}

TEST(JBIG2RegionTest, HuffmanTablesAndCodeTableSegments) {
  // Canonical prefixes of the standard tables.
  struct Row {
    int table, val;
    uint32_t prefixLen, prefix;
  } rows[] = {{1, 0, 1, 0x0},     {1, 65808, 3, 0x7}, {3, -256, 8, 0xfe}, {3, 75, 7, 0x7e},
              {8, 0, 2, 0x0},     {8, -1, 4, 0xa},    {10, -2, 2, 0x0},   {10, 6, 2, 0x1},
              {15, -25, 7, 0x7e}, {15, 25, 7, 0x7f},  {6, 0, 2, 0x0},     {6, -2048, 5, 0x1c}};
  for (const Row &r : rows) {
    const JBIG2HuffmanTableRow *t = jbig2StandardTable(r.table);
    bool found = false;
    for (int i = 0; t[i].rangeLen != jbig2HuffmanEOT; ++i) {
      if (t[i].val == r.val && t[i].prefixLen == r.prefixLen && t[i].rangeLen != jbig2HuffmanOOB) {
        EXPECT_EQ(t[i].prefix, r.prefix) << "table " << r.table << " value " << r.val;
        found = true;
      }
    }
    EXPECT_TRUE(found) << "table " << r.table << " value " << r.val;
  }

  // Values through table B.8: 0 (00 and a range bit), out of band (01), -1
  // (1010), 15 (100 and 4 range bits).
  std::string bits("\x0d\x4b", 2);  // 000 01 1010 100 1011
  std::unique_ptr<Stream> str(streamtest::memStream(bits));
  str->reset();
  JBIG2HuffmanReader r;
  r.setStream(str.get());
  const JBIG2HuffmanTableRow *b8 = jbig2StandardTable(8);
  int32_t v = 99;
  EXPECT_TRUE(r.decodeValue(&v, b8));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(r.decodeValue(&v, b8));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(r.decodeValue(&v, b8));
  EXPECT_EQ(v, -1);
  EXPECT_TRUE(r.decodeValue(&v, b8));
  EXPECT_EQ(v, 15);
  EXPECT_EQ(r.getByteCounter(), 2u);

  // A user table: lowest 0, highest 8, prefix lengths 3 and range lengths 1:
  // rows for 0, 2, 4, 6, the lower range from -1 and the upper from 8.
  std::string ct;
  put8(ct, 2 << 1);
  put32(ct, 0);
  put32(ct, 8);
  ct += std::string("\x77\x77\x6c", 3);
  std::string s = segment(0, 48, pageInfo(8, 2)) + segment(1, 53, ct);
  JBIG2Stream js(streamtest::memStream(s), nullptr);
  js.reset();
  auto *table = dynamic_cast<JBIG2CodeTable *>(JBIG2StreamTestPeer::find(js, 1));
  ASSERT_NE(table, nullptr);
  const JBIG2HuffmanTableRow *t = table->getHuffTable();
  const int32_t vals[6] = {0, 2, 4, 6, -1, 8};
  const uint32_t ranges[6] = {1, 1, 1, 1, jbig2HuffmanLOW, 32};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t[i].val, vals[i]);
    EXPECT_EQ(t[i].rangeLen, ranges[i]);
    EXPECT_EQ(t[i].prefix, static_cast<uint32_t>(i));
  }
  EXPECT_EQ(t[6].rangeLen, jbig2HuffmanEOT);
  js.close();
}

// Damaged and hostile segments end the region, the dictionary or the
// segment loop in band: no crash, no huge allocation, no long loop, and the
// page keeps what was decoded before.
TEST(JBIG2RegionTest, BadSizesAndCountsEndInBand) {
  std::string page = segment(0, 48, pageInfo(8, 2, 1));
  std::string marker = whiteRegion(9, 2, 2, 0, 0);

  std::string hugeRefs;
  put32(hugeRefs, 5);
  put8(hugeRefs, 62);
  put32(hugeRefs, 0xffffffff);  // 2^29 - 1 referred-to segments, no data

  std::string manySymbols;  // 2^32 - 1 new symbols
  put16(manySymbols, 0);
  for (int v : jbig2fixtures::kNominalAT) put8(manySymbols, static_cast<uint32_t>(v));
  put32(manySymbols, 0);
  put32(manySymbols, 0xffffffff);

  // A Huffman dictionary whose first symbol has width 0 (delta 0) and whose
  // second has width 3: the class's collective bitmap is 3 wide.
  std::string zeroWidth;
  put16(zeroWidth, 1);
  put32(zeroWidth, 2);
  put32(zeroWidth, 2);
  zeroWidth += std::string("\x38\x7e\x00\xe0\x00\x80", 6);

  std::string bigGrid = regionInfo(8, 2, 0, 0, 0);  // a 16384 x 16384 grid
  put8(bigGrid, 0);
  put32(bigGrid, 0x4000);
  put32(bigGrid, 0x4000);
  bigGrid += std::string(12, '\0');

  std::string wideRange;  // a code table row with range length 40
  put8(wideRange, (7 << 4) | (7 << 1));
  put32(wideRange, 0);
  put32(wideRange, 100);
  wideRange += std::string("\x08\x28\x00\x00", 4);

  std::string instances = regionInfo(8, 2, 0, 0, 0);  // 2^32 - 1 instances, no data
  put16(instances, 0);
  put32(instances, 0xffffffff);
  instances += "\xff\xac";

  std::string tall = regionInfo(8, 0xffffffff, 0, 0, 0);  // unknown length and height
  put8(tall, 0);
  for (int v : jbig2fixtures::kNominalAT) put8(tall, static_cast<uint32_t>(v));

  std::string wide = regionInfo(0x7fffffff, 0x7fffffff, 0, 0, 0);
  put8(wide, 1);

  std::string zero = regionInfo(0, 2, 0, 0, 0);
  put8(zero, 1);

  std::string far = regionInfo(2, 2, 0xfffffff0, 0x7ffffff0, 4);
  put8(far, 1);
  far += '\xff';

  struct Case {
    const char *what;
    std::string data;
    bool markerAfter;  // whether the marker region after the bad one is drawn
  } cases[] = {
      {"region of width 0", page + segment(1, 38, zero) + marker, false},
      {"region too large", page + segment(1, 38, wide) + marker, false},
      {"region far outside", page + segment(1, 38, far) + marker, true},
      {"huge referred-to count", page + hugeRefs + marker, false},
      {"2^32 - 1 new symbols", page + segment(1, 0, manySymbols) + marker, false},
      {"symbol width 0", page + segment(1, 0, zeroWidth) + marker, false},
      {"code table range of 40", page + segment(1, 53, wideRange) + marker, true},
      {"2^32 - 1 text instances", page + segment(1, 6, instances) + marker, true},
      {"unknown height", page + segment(1, 38, tall, {}, 0xffffffff) + marker, false},
  };
  for (const Case &c : cases) {
    Bytes out = decodeBlack(c.data);
    EXPECT_EQ(markerDrawn(out), c.markerAfter) << c.what;
    if (!c.markerAfter) {
      EXPECT_EQ(out, Bytes(2, 0xff)) << c.what;  // the black page as it was
    }
  }

  // A halftone grid over the budget stops decoding; the page keeps the
  // halftone region before it.
  std::string grid = halftone(2, {{1, 1, 1, 1}}, 0, false);
  EXPECT_EQ(decodeBlack(grid), (Bytes{0xff, 0x00}));
  EXPECT_EQ(decodeBlack(grid + segment(3, 22, bigGrid, {1}) + marker), (Bytes{0xff, 0x00}));
  EXPECT_EQ(decodeBlack(grid + marker), (Bytes{0x3f, 0x00}));

  // A page of width 0 or one over the bitmap budget delivers nothing.
  EXPECT_TRUE(decodeBlack(segment(0, 48, pageInfo(0, 2))).empty());
  {
    DecoderBudgets small;
    small.jbig2BitmapBytes = 100;
    BudgetScope scope(small);
    EXPECT_TRUE(decodeBlack(segment(0, 48, pageInfo(40, 40))).empty());
    EXPECT_EQ(decodeBlack(segment(0, 48, pageInfo(16, 16))).size(), 32u);
  }
}

TEST(JBIG2RegionTest, SymbolIdRepeatBeforeAnyLengthEndsTheRegion) {
  // A Huffman text region whose run-length code has only 0x103 (repeat the
  // previous length 3 to 6 times): the first symbol length is a repeat.
  std::string d = regionInfo(8, 2, 0, 0, 4);
  put16(d, 1);  // Huffman
  put16(d, 0);
  put32(d, 1);
  // 32 lengths of 0, then 1 for 0x103 and 0 for the others: 4 bits each.
  std::string lengths(16, '\0');
  lengths += std::string("\x10\x00", 2);
  d += lengths + std::string(4, '\0');
  std::string s = segment(0, 48, pageInfo(8, 2, 1)) + jbig2fixtures::symbolDict(1) +
                  segment(2, 6, d, {1}) + whiteRegion(3, 2, 2, 0, 0);
  EXPECT_TRUE(markerDrawn(decodeBlack(s)));
}
