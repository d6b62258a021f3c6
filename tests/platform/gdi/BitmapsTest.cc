/*
 * Exercises the device-independent bitmap calls without a device context: bitmaps are built from
 * 24-bit headers, read back through GetDIBits and released. The sign of the header height carries
 * the row order, negative for top-down and positive for bottom-up, so one bitmap can be read both
 * ways. The cases also pin the answers for released handles, refused layouts and impossible sizes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/WinGdi.h"

namespace {

BITMAPINFO header24(LONG w, LONG h) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

TEST(Bitmaps, CreateReadAndDelete) {
  // A 5 x 2 top-down DIB: rows of 15 bytes padded to 16.
  std::vector<uint8_t> pixels(32, 0);
  // Row 0 holds 1 to 15 and row 1 holds 100 to 114, so the first byte of a row tells which row it
  // is.
  for (int i = 0; i < 15; ++i) pixels[i] = (uint8_t)(i + 1);
  for (int i = 0; i < 15; ++i) pixels[16 + i] = (uint8_t)(100 + i);
  BITMAPINFO info = header24(5, -2);
  HBITMAP bm =
      CreateDIBitmap(nullptr, &info.bmiHeader, CBM_INIT, pixels.data(), &info, DIB_RGB_COLORS);
  ASSERT_NE(bm, nullptr);

  BITMAP rec;
  EXPECT_EQ(GetObjectA(bm, 0, nullptr), (int)sizeof(BITMAP));
  EXPECT_EQ(GetObjectA(bm, sizeof(rec), &rec), (int)sizeof(BITMAP));
  EXPECT_EQ(rec.bmWidth, 5);
  EXPECT_EQ(rec.bmHeight, 2);
  EXPECT_EQ(rec.bmWidthBytes, 16);
  EXPECT_EQ(rec.bmBitsPixel, 24);

  // Top-down read gives the rows as given; bottom-up reverses them.
  BITMAPINFO out = header24(5, -2);
  // The 0xee fill differs from the source bytes, so a row left unwritten fails the comparison.
  // Padding bytes 15 and 31 are not compared.
  std::vector<uint8_t> back(32, 0xee);
  EXPECT_EQ(GetDIBits(nullptr, bm, 0, 2, back.data(), &out, DIB_RGB_COLORS), 2);
  EXPECT_EQ(memcmp(back.data(), pixels.data(), 15), 0);
  EXPECT_EQ(memcmp(back.data() + 16, pixels.data() + 16, 15), 0);
  BITMAPINFO up = header24(5, 2);
  EXPECT_EQ(GetDIBits(nullptr, bm, 0, 2, back.data(), &up, DIB_RGB_COLORS), 2);
  EXPECT_EQ(back[0], 100);
  EXPECT_EQ(back[16], 1);
  // A null buffer asks for the size.
  BITMAPINFO q = {};
  // The bit count stays 0, so the call fills in the header and copies no pixels: 2 rows of 16
  // bytes give 32.
  q.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  EXPECT_EQ(GetDIBits(nullptr, bm, 0, 2, nullptr, &q, DIB_RGB_COLORS), 2);
  EXPECT_EQ(q.bmiHeader.biWidth, 5);
  EXPECT_EQ(q.bmiHeader.biSizeImage, 32u);

  EXPECT_TRUE(DeleteObject(bm));
  // Releasing or reading a handle that is no longer live answers 0.
  EXPECT_FALSE(DeleteObject(bm));
  EXPECT_EQ(GetObjectA(bm, sizeof(rec), &rec), 0);
  int notABitmap = 0;
  EXPECT_FALSE(DeleteObject(&notABitmap));
  EXPECT_FALSE(DeleteObject(nullptr));
}

TEST(Bitmaps, RefusesOtherLayoutsAndImpossibleSizes) {
  std::vector<uint8_t> pixels(64, 0);
  BITMAPINFO info = header24(4, 4);
  info.bmiHeader.biBitCount = 32;
  EXPECT_EQ(
      CreateDIBitmap(nullptr, &info.bmiHeader, CBM_INIT, pixels.data(), &info, DIB_RGB_COLORS),
      nullptr);
  // One row would need about 6.4 billion bytes, past 32 bits, and all rows together pass the
  // signed 64-bit range.
  BITMAPINFO huge = header24(0x7fffffff, 0x7fffffff);
  EXPECT_EQ(CreateDIBitmap(nullptr, &huge.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
  BITMAPINFO empty = header24(0, 4);
  EXPECT_EQ(CreateDIBitmap(nullptr, &empty.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS),
            nullptr);
  // Without CBM_INIT the pixels start black.
  BITMAPINFO plain = header24(3, 3);
  HBITMAP bm = CreateDIBitmap(nullptr, &plain.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
  ASSERT_NE(bm, nullptr);
  // Three pixels take 9 bytes, padded to 12, and three such rows make 36.
  std::vector<uint8_t> back(36, 0xee);
  EXPECT_EQ(GetDIBits(nullptr, bm, 0, 3, back.data(), &plain, DIB_RGB_COLORS), 3);
  EXPECT_EQ(back[0], 0);
  EXPECT_TRUE(DeleteObject(bm));
}

}  // namespace
