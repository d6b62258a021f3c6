/*
 * Checks the bitmap's memory layout and pixel access, and the solid paint that supplies colours.
 * Creation fixes a signed row size from width, mode and padding, and the row, blockStart and
 * readPixel calls all depend on that layout. Requests that cannot be met are refused before any
 * pixel is touched, and reads outside the bitmap leave the caller's colour alone.
 */
#include <gtest/gtest.h>

#include "raster/SplashPaint.h"
#include "raster/SplashRasterBitmap.h"
#include "support/RasterTestSupport.h"
#include "util/GMem.h"

using namespace raster_test;

// Rows take whole bytes, rounded up to a multiple of the padding: 7 mono bytes with padding 4
// become 8. A width of 0 is valid and gives row size 0.
TEST(SplashRasterBitmap, RowSizesByModeAndPadding) {
  struct Case {
    int width, padding;
    SplashPixelMode mode;
    int rowSize;
  } cases[] = {
      {10, 1, splashModeMono1, 2},                              // 10 bits fit in 2 bytes
      {10, 4, splashModeMono1, 4}, {5, 4, splashModeBGR8, 16},  // 15 rounded up
      {5, 1, splashModeRGB8, 15},  {7, 4, splashModeMono8, 8}, {0, 4, splashModeMono8, 0},
  };
  for (const Case &c : cases) {
    BitmapPtr bm(SplashRasterBitmap::create(c.width, 3, c.padding, c.mode, false, true));
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->rowSize, c.rowSize) << c.width << " " << c.padding << " " << c.mode;
  }
}

// In a bottom-up bitmap data points at the top row, which lies last in memory, and the row size is
// negative. With three rows of 4 bytes the block begins at data + 2 * -4, that is data - 8.
TEST(SplashRasterBitmap, BottomUpRowsRunBackwards) {
  BitmapPtr bm(SplashRasterBitmap::create(4, 3, 4, splashModeMono8, true, false));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->rowSize, -4);
  EXPECT_EQ(SplashRasterBitmap::blockStart(bm.get()), bm->data - 8);
  bm->row(2)[1] = 77;  // the last row is the block's first
  EXPECT_EQ(SplashRasterBitmap::blockStart(bm.get())[1], 77);
  ASSERT_NE(bm->alpha, nullptr);
  // destroy frees the block from its first byte (checked by the sanitizer)
}

// Sizes that do not fit are answered by fits and thrown by create as the
// allocator's failure; create never answers null.
TEST(SplashRasterBitmap, OversizeRequestFailsCleanly) {
  struct Size {
    int32_t width, height, padding;
    // The first needs 3 * 10^10 bytes, the second overflows a 32-bit row size, and the last two
    // have a negative width and a padding of 0, which is no multiple to round to.
    SplashPixelMode mode;
  } refused[] = {{100000, 100000, 1, splashModeRGB8},
                 {0x7fffffff, 2, 4, splashModeBGR8},
                 {-1, 2, 1, splashModeMono8},
                 {2, 2, 0, splashModeMono8}};
  for (const Size &s : refused) {
    EXPECT_FALSE(SplashRasterBitmap::fits(s.width, s.height, s.padding, s.mode)) << s.width;
    EXPECT_THROW(SplashRasterBitmap::create(s.width, s.height, s.padding, s.mode, false, true),
                 GMemException)
        << s.width;
  }
  // The same dimensions fit at one bit per pixel: 12500 bytes times 100000 rows is 1.25 * 10^9,
  // below the 32-bit limit.
  EXPECT_TRUE(SplashRasterBitmap::fits(100000, 100000, 1, splashModeMono1));
  EXPECT_TRUE(SplashRasterBitmap::fits(0, 0, 1, splashModeRGB8));
}

TEST(SplashRasterBitmap, ReadPixelByMode) {
  BitmapPtr mono = makeBitmap(8, 1, splashModeMono1);
  // The leftmost pixel is the highest bit of the byte, so 0x01 is pixel 7.
  mono->data[0] = 0x01;
  SplashColor c = {9, 9, 9};
  SplashRasterBitmap::readPixel(mono.get(), 7, 0, c);
  EXPECT_EQ(c[0], 255);
  SplashRasterBitmap::readPixel(mono.get(), 0, 0, c);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 9);  // mono modes write the first byte only

  BitmapPtr bgr = makeBitmap(2, 1, splashModeBGR8);
  // Bytes 3 to 5 are pixel 1 as blue, green, red; the read turns them round into red-first order.
  bgr->data[3] = 10;
  bgr->data[4] = 20;
  bgr->data[5] = 30;
  SplashRasterBitmap::readPixel(bgr.get(), 1, 0, c);
  EXPECT_EQ(c[0], 30);
  EXPECT_EQ(c[1], 20);
  EXPECT_EQ(c[2], 10);

  SplashColor untouched = {1, 2, 3};
  // One column past the width of 2, then one row above the top.
  SplashRasterBitmap::readPixel(bgr.get(), 2, 0, untouched);
  SplashRasterBitmap::readPixel(bgr.get(), 0, -1, untouched);
  EXPECT_EQ(untouched[0], 1);
  EXPECT_EQ(untouched[2], 3);
}

TEST(SplashPaint, SolidPaintAndIndependentClone) {
  SplashColor c = {1, 2, 3};
  SplashPaint *p = SplashPaint::makeSolid(c);
  SplashPaint *q = SplashPaint::clone(p);
  SplashColor out;
  SplashPaint::colorAt(p, 1000, -5, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 3);
  // Changed after cloning, so the clone still answering 1 shows that it holds its own colour.
  p->colour[0] = 99;
  SplashPaint::colorAt(q, 0, 0, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(SplashPaint::isSolid(q), 1);
  EXPECT_EQ(SplashPaint::release(p), 1);
  EXPECT_EQ(SplashPaint::release(q), 1);
  EXPECT_EQ(SplashPaint::release(nullptr), 0);
  EXPECT_EQ(SplashRasterBitmap::destroy(nullptr), 0);
}
