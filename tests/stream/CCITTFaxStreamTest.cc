#include "stream/CCITTFaxStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "StreamTestUtil.h"
#include "stream/MemStream.h"
#include "support/Fixtures.h"
#include "util/GString.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes loadFixture(const std::string &name) {
  return readFixtureBytes("fax/" + name);
}

// Packs a string of '0' and '1' (other characters ignored) high bit first,
// padding the last byte with 0 bits.
Bytes bits(const std::string &s) {
  Bytes out;
  int n = 0;
  for (char c : s) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= 0x80 >> (n % 8);
    ++n;
  }
  return out;
}

struct Params {
  int k = 0;
  bool endOfLine = false;
  bool byteAlign = false;
  int columns = 1728;
  int rows = 0;
  bool endOfBlock = true;
  bool blackIs1 = false;
};

std::unique_ptr<CCITTFaxStream> makeStream(const Bytes &data, const Params &p) {
  return std::make_unique<CCITTFaxStream>(streamtest::memStreamOver(data), p.k, p.endOfLine,
                                          p.byteAlign, p.columns, p.rows, p.endOfBlock, p.blackIs1);
}

Bytes decode(const Bytes &data, const Params &p) {
  return streamtest::readAllBytes(makeStream(data, p).get());
}

// The expected rows from an uncompressed strip, where a 0 bit is coded as
// white: our white is 1, and the bits after the last pixel of a row are 0
// (1 with BlackIs1).
Bytes expectedRows(const Bytes &raw, int columns, bool blackIs1) {
  Bytes out = raw;
  int stride = (columns + 7) / 8;
  int spare = stride * 8 - columns;
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(~out[i]);
    if (i % stride == static_cast<size_t>(stride - 1)) b &= static_cast<uint8_t>(0xff << spare);
    out[i] = blackIs1 ? static_cast<uint8_t>(~b) : b;
  }
  return out;
}

// Group 3 and Group 4 strips coded by libtiff decode to the uncompressed
// strip.  The Group 3 strips begin each row with an EOL and end with RTC.
TEST(CCITTFaxStreamTest, LibtiffStripsDecodeExactly) {
  struct Case {
    const char *coding;
    int k;
  };
  const Case cases[] = {
      {"g3-1d", 0}, {"g3-2d", 1}, {"g3-1d-fill", 0}, {"g3-2d-fill", 1}, {"g4", -1},
  };
  const struct { int columns, rows; } sizes[] = {{61, 40}, {2100, 24}};
  for (auto size : sizes) {
    std::string base("w");
    base += std::to_string(size.columns);
    Bytes raw = loadFixture(base + ".raw");
    for (const Case &c : cases) {
      Bytes coded = loadFixture(base + "-" + c.coding + ".bin");
      for (int variant = 0; variant < 4; ++variant) {
        Params p;
        p.k = c.k;
        p.columns = size.columns;
        p.endOfLine = variant & 1;
        p.rows = variant & 2 ? size.rows : 0;
        SCOPED_TRACE(base + " " + c.coding + " variant " + std::to_string(variant));
        EXPECT_EQ(decode(coded, p), expectedRows(raw, size.columns, false));
      }
      Params p;
      p.k = c.k;
      p.columns = size.columns;
      p.blackIs1 = true;
      EXPECT_EQ(decode(coded, p), expectedRows(raw, size.columns, true)) << c.coding;
    }
  }
}

// With EndOfBlock false the table look-ups go one length at a time and the
// row count ends the data; the results are the same.
TEST(CCITTFaxStreamTest, EndOfBlockFalseUsesRowsAndMatchesCodeByCode) {
  Bytes raw = loadFixture("w2100.raw");
  for (const char *coding : {"g3-1d", "g3-2d", "g4"}) {
    Params p;
    p.k = std::string(coding) == "g4" ? -1 : std::string(coding) == "g3-2d" ? 1 : 0;
    p.columns = 2100;
    p.rows = 24;
    p.endOfBlock = false;
    EXPECT_EQ(decode(loadFixture(std::string("w2100-") + coding + ".bin"), p),
              expectedRows(raw, 2100, false))
        << coding;
  }
}

TEST(CCITTFaxStreamTest, HandMadeRows) {
  const std::string eol = "000000000001";
  struct Case {
    const char *what;
    std::string data;
    Params params;
    Bytes expected;
  };
  auto params = [](int k, int columns) {
    Params p;
    p.k = k;
    p.columns = columns;
    return p;
  };
  Params blackIs1 = params(-1, 8);
  blackIs1.blackIs1 = true;
  Params twoRows = params(0, 10);
  twoRows.endOfBlock = false;
  twoRows.rows = 2;
  Params resync = params(0, 10);
  resync.endOfLine = true;
  Params aligned = params(0, 10);
  aligned.byteAlign = true;
  aligned.rows = 2;
  aligned.endOfBlock = false;
  const Case cases[] = {
      // Group 4, 8 columns: one vertical-0 code against the all-white
      // reference line is a white row.
      {"g4 white row", "1", params(-1, 8), {0xff}},
      {"g4 white row, BlackIs1", "1", blackIs1, {0x00}},
      // White run 3 (1000), black run 7 (00011).
      {"1-D row of width 10", "1000 00011", params(0, 10), {0xe0, 0x00}},
      // Tag bit 0 after the EOL: the next row is two-dimensional, V0 V0
      // repeats the row above; tag 1: one-dimensional, white 5 black 5.
      {"tag 0 gives a 2-D row",
       eol + "1" + "1000 00011" + eol + "0" + "1 1",
       params(1, 10),
       {0xe0, 0x00, 0xe0, 0x00}},
      {"tag 1 gives a 1-D row",
       eol + "1" + "1000 00011" + eol + "1" + "1100 0011",
       params(1, 10),
       {0xe0, 0x00, 0xf8, 0x00}},
      // Rows 2 without EndOfBlock: nothing after the second row is read.
      {"rows end the data",
       "1000 00011"
       "1100 0011"
       "1000 00011",
       twoRows,
       {0xe0, 0x00, 0xf8, 0x00}},
      // Two EOLs are the return to control: the third row is never read.
      {"RTC ends the data",
       "1000 00011" + eol + "1100 0011" + eol + eol + eol + eol + eol + eol + "1000 00011",
       params(0, 10),
       {0xe0, 0x00, 0xf8, 0x00}},
      // White 3 then black 12 (0000111) runs past the width: the row is cut
      // at 10 and damaged, and with EndOfLine the junk up to the next EOL is
      // skipped.
      {"damaged row resynchronises",
       "1000 0000111 1011 0110" + eol + "1100 0011",
       resync,
       {0xe0, 0x00, 0xf8, 0x00}},
      // EncodedByteAlign: each row starts on a byte boundary; the junk bits
      // after the first row are dropped.
      {"byte-aligned rows",
       "1000 00011 1010101"
       "1100 0011",
       aligned,
       {0xe0, 0x00, 0xf8, 0x00}},
      // Columns 0 decodes as width 1.
      {"columns 0", "1", params(-1, 0), {0x80}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(decode(bits(c.data), c.params), c.expected) << c.what;
  }
}

TEST(CCITTFaxStreamTest, RowsWiderThanTheCapAreEmpty) {
  Params p;
  p.k = -1;
  p.columns = CCITTFaxStream::kMaxColumns + 1;
  EXPECT_TRUE(decode(bits("1"), p).empty());
  p.columns = 0x7fffffff;
  EXPECT_TRUE(decode(bits("1"), p).empty());
}

TEST(CCITTFaxStreamTest, EndOfDataInsideATwoDimensionalRowEndsTheImage) {
  // A Group 4 row of 16 columns whose data stops after one black-white
  // change: the rest of the row is white and no second row follows.
  Params p;
  p.k = -1;
  p.columns = 16;
  // Horizontal (001), white 3 (1000), black 2 (11); then the data ends.
  Bytes out = decode(bits("001 1000 11"), p);
  EXPECT_EQ(out, (Bytes{0xe7, 0xff}));
}

TEST(CCITTFaxStreamTest, StreamInterface) {
  Params p;
  p.k = -1;
  p.columns = 8;
  p.blackIs1 = true;
  p.rows = 3;
  Bytes data = bits("1 1");
  auto s = makeStream(data, p);
  EXPECT_EQ(s->getKind(), strCCITTFax);
  EXPECT_TRUE(s->isBinary(false));
  std::unique_ptr<GString> ps(s->getPostScriptFilter(2, "  "));
  ASSERT_NE(ps, nullptr);
  EXPECT_STREQ(ps->getCString(),
               "  << /K -1 /Columns 8 /Rows 3 /BlackIs1 true >> /CCITTFaxDecode filter\n");
  EXPECT_EQ(s->getPostScriptFilter(1, ""), nullptr);
  // peekByte does not advance, and a second pass reads the same bytes.
  for (int pass = 0; pass < 2; ++pass) {
    s->reset();
    EXPECT_EQ(s->peekByte(), 0x00);
    EXPECT_EQ(s->readByte(), 0x00);
    EXPECT_EQ(s->readByte(), 0x00);
    EXPECT_EQ(s->readByte(), -1);
  }
}

}  // namespace
