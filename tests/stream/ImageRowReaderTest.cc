#include "stream/ImageRowReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "StreamTestUtil.h"

using streamtest::bytes;
using streamtest::memStream;

namespace {

std::string row(ImageRowReader &r, int n) {
  return std::string(reinterpret_cast<const char *>(r.readRow()), n);
}

}  // namespace

TEST(ImageRowReaderTest, UnpacksEveryDepth) {
  // 4 bits, width 3: two bytes a row, rows start at byte boundaries.
  std::unique_ptr<Stream> s(memStream(bytes({0x12, 0x3f, 0x45, 0x6f})));
  ImageRowReader r4(s.get(), 3, 1, 4);
  r4.reset();
  EXPECT_EQ(row(r4, 3), bytes({1, 2, 3}));
  EXPECT_EQ(row(r4, 3), bytes({4, 5, 6}));
  EXPECT_EQ(row(r4, 3), bytes({15, 15, 15}));  // past the end: all ones

  // 1 bit, width 10: two bytes a row.
  s.reset(memStream(bytes({0xa5, 0xc0, 0x01, 0x80})));
  ImageRowReader r1(s.get(), 10, 1, 1);
  r1.reset();
  EXPECT_EQ(row(r1, 10), bytes({1, 0, 1, 0, 0, 1, 0, 1, 1, 1}));
  EXPECT_EQ(row(r1, 10), bytes({0, 0, 0, 0, 0, 0, 0, 1, 1, 0}));

  // 8 bits, 2 components; the end gives 255.
  s.reset(memStream(bytes({1, 2, 3})));
  ImageRowReader r8(s.get(), 2, 2, 8);
  r8.reset();
  EXPECT_EQ(row(r8, 4), bytes({1, 2, 3, 255}));

  // 2 bits and 16 bits (the high byte is kept).
  s.reset(memStream(bytes({0x1b, 0x12, 0x34, 0xab, 0xcd})));
  ImageRowReader r2(s.get(), 4, 1, 2);
  r2.reset();
  EXPECT_EQ(row(r2, 4), bytes({0, 1, 2, 3}));
  ImageRowReader r16(s.get(), 2, 1, 16);
  EXPECT_EQ(row(r16, 2), bytes({0x12, 0xab}));
}

// Past 8 bits a sample map gives the byte of each full sample; a colour
// key compares full samples (and bytes at the lower depths).
TEST(ImageRowReaderTest, SampleMapsAndColorKeys) {
  std::vector<uint8_t> map(65536);
  for (int v = 0; v < 65536; ++v) map[v] = static_cast<uint8_t>(v & 0xff);
  std::unique_ptr<Stream> s(memStream(bytes({0x12, 0x34, 0x12, 0x35, 0xab, 0xcd})));
  ImageRowReader mapped(s.get(), 3, 1, 16, map.data());
  const int key16[2] = {0x1234, 0x1234};
  mapped.setColorKey(key16);
  mapped.reset();
  EXPECT_EQ(row(mapped, 3), bytes({0x34, 0x35, 0xcd}));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(mapped.keyedRow()), 3), bytes({1, 0, 0}));

  // Two components, both within their ranges for the first pixel only.
  s.reset(memStream(bytes({0x00, 0x10, 0xff, 0xff, 0x00, 0x0f, 0xff, 0xff})));
  ImageRowReader rgb16(s.get(), 2, 2, 16);
  const int key2[4] = {0x0010, 0x0020, 0xff00, 0xffff};
  rgb16.setColorKey(key2);
  rgb16.reset();
  EXPECT_EQ(row(rgb16, 4), bytes({0x00, 0xff, 0x00, 0xff}));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(rgb16.keyedRow()), 2), bytes({1, 0}));

  // 8 bits: the bytes themselves; the key can be turned off.
  s.reset(memStream(bytes({5, 6, 7})));
  ImageRowReader r8(s.get(), 3, 1, 8);
  const int key8[2] = {6, 7};
  r8.setColorKey(key8);
  r8.reset();
  row(r8, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r8.keyedRow()), 3), bytes({0, 1, 1}));
}

TEST(ImageRowReaderTest, PixelsAcrossRows) {
  std::unique_ptr<Stream> s(memStream(bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})));
  ImageRowReader r(s.get(), 1, 3, 8);
  r.reset();
  uint8_t px[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(r.readPixel(px));
    EXPECT_EQ(px[0], 3 * i + 1);
    EXPECT_EQ(px[2], 3 * i + 3);
  }
}

TEST(ImageRowReaderTest, RefusedGeometryReadsNothing) {
  std::unique_ptr<Stream> s(memStream("abc"));
  struct Case {
    int width, comps, bits;
  } cases[] = {{0x7fffffff, 4, 8}, {0x10000000, 4, 8}, {70000000, 32, 1}, {-5, 1, 8}, {1, 40, 8}};
  for (const Case &c : cases) {
    ImageRowReader r(s.get(), c.width, c.comps, c.bits);
    r.reset();
    EXPECT_NE(r.readRow(), nullptr);
    uint8_t px[64];
    EXPECT_TRUE(r.readPixel(px));
    EXPECT_EQ(s->getPosition(), 0u) << c.width << " " << c.comps << " " << c.bits;
  }
}
