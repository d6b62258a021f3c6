/*
 * Tests the operations that work on whole bitmaps: the raw rectangle copy, the blend of a group
 * bitmap by its alpha, and the final blend over a background colour that leaves the result opaque.
 * Sources and destinations are filled with known bytes, one operation is run through the
 * destination's rasterizer, and colour and alpha planes are checked separately. The last test
 * compares the background blend with the plain formula, using snapshots taken before the blend
 * overwrites its own input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/RasterTestSupport.h"
#include "raster/SplashClipRegion.h"
#include "raster/SplashPixelPipe.h"
#include "raster/SplashRasterizer.h"

using namespace raster_test;

// The arguments are source x and y, destination x and y, then width and height. Source bytes are y
// * 16 + i, all different, so a shift by a byte or a row would show. With 3 bytes per pixel,
// source column 1 starts at byte 3 and destination column 2 at byte 6.
TEST(SplashComposite, CopyRectReproducesBytes) {
  BitmapPtr src = makeBitmap(4, 3, splashModeBGR8, false, 4);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 12; ++i) src->row(y)[i] = (uint8_t)(y * 16 + i);
  BitmapPtr dest = makeBitmap(6, 5, splashModeBGR8, true, 4);
  RasterizerPtr r = makeRasterizer(dest.get(), false, 200);
  EXPECT_EQ(SplashRasterizer::copyRect(r.get(), src.get(), 1, 1, 2, 3, 3, 2), splashOk);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(dest->row(3 + y)[6 + i], src->row(1 + y)[3 + i]);
  // A copy sets the alpha to 0 in the rectangle it covers, here checked at two opposite corners,
  // and leaves the 200 just above it. The alpha plane has no row padding, so its index is y *
  // width + x.
  EXPECT_EQ(dest->alpha[3 * 6 + 2], 0);
  EXPECT_EQ(dest->alpha[4 * 6 + 4], 0);
  EXPECT_EQ(dest->alpha[2 * 6 + 2], 200);
  // A rectangle past either bitmap is cut to what both hold.
  EXPECT_EQ(SplashRasterizer::copyRect(r.get(), src.get(), 2, 0, 5, 4, 10, 10), splashOk);
  // Source column 4 is one past the last, so nothing remains to copy; an empty rectangle still
  // counts as success.
  EXPECT_EQ(SplashRasterizer::copyRect(r.get(), src.get(), 4, 0, 0, 0, 2, 2), splashOk);
}

// Both operations must refuse before writing: the alpha stays at the erased 7 and the colour at
// white.
TEST(SplashComposite, ModeMismatchChangesNothing) {
  BitmapPtr src = makeBitmap(2, 2, splashModeRGB8);
  BitmapPtr dest = makeBitmap(2, 2, splashModeBGR8, true);
  RasterizerPtr r = makeRasterizer(dest.get(), false, 7);
  EXPECT_EQ(SplashRasterizer::copyRect(r.get(), src.get(), 0, 0, 0, 0, 2, 2),
            splashErrModeMismatch);
  EXPECT_EQ(SplashRasterizer::blendBitmap(r.get(), src.get(), 0, 0, 0, 0, 2, 2, true, false),
            splashErrModeMismatch);
  EXPECT_EQ(dest->alpha[0], 7);
  EXPECT_EQ(dest->data[0], 255);
}

// A black group over opaque white makes the weights readable: group alpha 128 leaves (127 * 255 +
// 128 * 0) / 255 = 127, and the result alpha is 128 + 255 - 128 = 255.
TEST(SplashComposite, BlendBitmapByGroupAlpha) {
  BitmapPtr group = makeBitmap(3, 1, splashModeRGB8, true);
  for (int i = 0; i < 9; ++i) group->data[i] = 0;
  group->alpha[0] = 0;
  group->alpha[1] = 255;
  group->alpha[2] = 128;
  BitmapPtr dest = makeBitmap(3, 1, splashModeRGB8, true);
  RasterizerPtr r = makeRasterizer(dest.get(), false, 255);
  SplashRasterizer::blendBitmap(r.get(), group.get(), 0, 0, 0, 0, 3, 1, true, false);
  EXPECT_EQ(gray(dest.get(), 0, 0), 255);  // alpha 0: unchanged
  EXPECT_EQ(gray(dest.get(), 1, 0), 0);    // alpha 255: replaced
  EXPECT_EQ(gray(dest.get(), 2, 0), 127);
  EXPECT_EQ(dest->alpha[2], 255);
  // With the clip applied only the pixels inside are composited.
  SplashClipRegion::intersectWithRect(r->state->clip, 2, 0, 3, 1);
  SplashColor white = {255, 255, 255};
  // The erase ignores the clip. Pixel 1 was black from the first blend and lies outside the clip,
  // so it is white below because the erase reached it and the second blend did not.
  SplashRasterizer::eraseBitmap(r.get(), white, 255);
  SplashRasterizer::blendBitmap(r.get(), group.get(), 0, 0, 0, 0, 3, 1, false, false);
  EXPECT_EQ(gray(dest.get(), 1, 0), 255);
  EXPECT_EQ(gray(dest.get(), 2, 0), 127);
}

// The background is given red first although the bitmap stores blue first. Alpha 0 shows the
// background alone, 255 the stored colour alone, and 128 over black gives red 127 * 255 / 255 =
// 127.
TEST(SplashComposite, BlendOverBackground) {
  BitmapPtr bm = makeBitmap(3, 1, splashModeBGR8, true);
  RasterizerPtr r = makeRasterizer(bm.get(), false, 0);
  bm->data[0] = 0;  // pixel 0 blue 0, green 0, red 0 at alpha 0
  bm->data[1] = 0;
  bm->data[2] = 0;
  bm->data[3] = 10;
  bm->data[4] = 20;
  bm->data[5] = 30;
  bm->alpha[1] = 255;
  bm->alpha[2] = 128;
  for (int i = 6; i < 9; ++i) bm->data[i] = 0;
  SplashColor bg = {255, 0, 0};  // red
  SplashRasterizer::blendOverBackground(r.get(), bg);
  SplashColor c;
  SplashRasterBitmap::readPixel(bm.get(), 0, 0, c);
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[1], 0);
  SplashRasterBitmap::readPixel(bm.get(), 1, 0, c);
  EXPECT_EQ(c[0], 30);
  EXPECT_EQ(c[2], 10);
  SplashRasterBitmap::readPixel(bm.get(), 2, 0, c);
  EXPECT_EQ(c[0], 127);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bm->alpha[i], 255);

  // In one-bit mode both pixels are stored black, so the alpha alone decides: pixel 0 takes the
  // white background and pixel 1 stays black.
  BitmapPtr mono = makeBitmap(2, 1, splashModeMono1, true);
  RasterizerPtr m = makeRasterizer(mono.get(), false, 0);
  mono->alpha[1] = 255;
  mono->data[0] = 0x00;  // both black
  // Stores made behind the rasteriser's back are marked as drawing marks
  // its own.
  SplashRasterizer::markDrawn(m.get(), 0, 1, 0);
  SplashColor white = {255, 255, 255};
  SplashRasterizer::blendOverBackground(m.get(), white);
  EXPECT_EQ(gray(mono.get(), 0, 0), 255);
  EXPECT_EQ(gray(mono.get(), 1, 0), 0);
}

// The stretch-wise blend (bare, opaque and mixed stretches of eight, over
// the erase colour or another) gives the per-pixel formula everywhere.
TEST(SplashComposite, BlendOverBackgroundMatchesThePixelFormula) {
  // A width of 37 is four stretches of eight and five pixels over, so the tail is covered as well.
  // The paper's three components differ, which would expose a wrong channel order.
  const int w = 37, h = 4;
  const SplashColor paper = {250, 240, 10}, other = {1, 2, 3};
  for (SplashPixelMode mode : {splashModeMono8, splashModeRGB8, splashModeBGR8}) {
    int bpp = mode == splashModeMono8 ? 1 : 3;
    for (bool eraseToPaper : {true, false}) {
      BitmapPtr bm = makeBitmap(w, h, mode, true);
      RasterizerPtr r(SplashRasterizer::create(bm.get(), false, nullptr, nullptr));
      // Erased at alpha 0, so rows 0 and 3 stay bare. They must end as paper even when the colour
      // stored under them is the other one.
      SplashRasterizer::eraseBitmap(r.get(), eraseToPaper ? paper : other, 0);
      // Rows 1 and 2 are drawn on: opaque, translucent and empty stretches.
      const SplashColor ink = {20, 90, 200};
      for (int y = 1; y <= 2; ++y) {
        SplashPixelPipe pipe;
        // A pipe runs along one row, so each drawn row begins its own.
        SplashPixelPipe::begin(r.get(), &pipe, 0, y, nullptr, ink, 1, true, false);
        for (int x = 0; x < w; ++x) {
          // The first eight pixels are opaque and the next eight empty, which gives two uniform
          // stretches; the rest vary from pixel to pixel and between the two rows.
          pipe.shape = x < 8 ? 1 : x < 16 ? 0 : ((x * 41 + y * 7) % 256) / 255.0;
          if (pipe.shape == 0)
            SplashPixelPipe::skipPixel(r.get(), &pipe);
          else
            SplashPixelPipe::putPixel(r.get(), &pipe);
        }
      }
      // Both planes are copied here because the blend replaces the colours and sets every alpha to
      // 255. The colour copy includes the row padding and is indexed by rowSize, the alpha copy by
      // w.
      std::vector<uint8_t> colours(bm->row(0), bm->row(0) + (size_t)bm->rowSize * h);
      std::vector<uint8_t> alphas(bm->alpha, bm->alpha + w * h);
      SplashRasterizer::blendOverBackground(r.get(), paper);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          int a = alphas[y * w + x];
          for (int i = 0; i < bpp; ++i) {
            int stored = colours[y * bm->rowSize + x * bpp + i];
            // Stored byte 0 of a BGR pixel is blue, so it is compared with paper component 2. With
            // alpha 0 the formula reduces to the paper, with 255 to the stored byte.
            int b = mode == splashModeMono8 ? paper[0] : paper[mode == splashModeBGR8 ? 2 - i : i];
            ASSERT_EQ(bm->row(y)[x * bpp + i], splashDiv255((255 - a) * b + a * stored))
                << "mode " << mode << " erase to paper " << eraseToPaper << " at " << x << "," << y;
          }
          EXPECT_EQ(bm->alpha[y * w + x], 255);
        }
      }
    }
  }
}
