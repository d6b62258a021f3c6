/*
 * Checks a rasteriser's drawing state: its starting values, how setters store or adjust their
 * input, how push and pop keep settings apart, who frees a soft mask, and which bytes an erase
 * writes in different pixel modes. The tests build a small bitmap first and a rasteriser over it
 * second, so the rasteriser is destroyed before the bitmap it was made for. Many checks read
 * fields of the state or bytes of the bitmap directly.
 */
#include <gtest/gtest.h>

#include "support/RasterTestSupport.h"
#include "raster/SplashClipRegion.h"
#include "raster/SplashDrawState.h"
#include "raster/SplashRasterizer.h"

using namespace raster_test;

TEST(SplashRasterizer, DefaultsAndGamma) {
  BitmapPtr bm = makeBitmap(20, 10, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get(), true);
  SplashDrawState *s = r->state;
  EXPECT_EQ(s->matrix[0], 1);
  EXPECT_EQ(s->matrix[3], 1);
  EXPECT_EQ(s->miterLimit, 10);
  EXPECT_EQ(s->flatness, 1);
  EXPECT_EQ(s->fillAlpha, 1);
  EXPECT_EQ(s->fillPaint->colour[0], 0);
  // The clip's right edge is the width 20 less 0.001, so its floor is 19, the last column, and not
  // 20.
  EXPECT_DOUBLE_EQ(s->clip->xMax, 19.999);
  EXPECT_EQ(s->clip->antialias, 1);
  ASSERT_NE(r->aaBuffer, nullptr);
  // Four sub-columns per pixel: 4 * 20 = 80.
  EXPECT_EQ(r->aaBuffer->width, 80);
  // The table is indexed by the number of covered samples in a pixel, 0 to 16, and holds (i / 16)
  // ^ 1.5: for 8 that is 0.5 ^ 1.5 = 0.3536.
  EXPECT_EQ(r->aaGamma[0], 0);
  EXPECT_EQ(r->aaGamma[16], 1);
  EXPECT_NEAR(r->aaGamma[8], 0.3536, 1e-4);
}

TEST(SplashRasterizer, Setters) {
  BitmapPtr bm = makeBitmap(4, 4, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  // Flatness has a floor of 1, so 0.2 and -4 are both stored as 1 while 3.5 passes unchanged.
  struct Case {
    double in, stored;
  } flat[] = {{0.2, 1}, {1, 1}, {3.5, 3.5}, {-4, 1}};
  for (const Case &c : flat) {
    SplashRasterizer::setFlatness(r.get(), c.in);
    EXPECT_EQ(r->state->flatness, c.stored);
  }
  const double dash[2] = {3, 2};
  SplashRasterizer::setLineDash(r.get(), dash, 2, 1.5);
  EXPECT_EQ(r->state->dashArray[1], 2);
  // A count of 0 drops the dash array even though the pointer is not null, but the phase is still
  // stored.
  SplashRasterizer::setLineDash(r.get(), dash, 0, 4);
  EXPECT_EQ(r->state->dashArray, nullptr);
  EXPECT_EQ(r->state->dashPhase, 4);
  // A rasteriser made without anti-aliasing has no buffer: switching it on
  // is ignored.
  SplashRasterizer::setVectorAntialias(r.get(), 1);
  EXPECT_EQ(SplashRasterizer::getVectorAntialias(r.get()), 0);
  PathPtr p = rect(0, 0, 2, 2);
  EXPECT_EQ(SplashRasterizer::fillPath(r.get(), p.get(), false), splashOk);
  EXPECT_EQ(gray(bm.get(), 1, 1), 0);
}

TEST(SplashRasterizer, SaveAndRestore) {
  BitmapPtr bm = makeBitmap(4, 4, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  EXPECT_EQ(SplashRasterizer::popState(r.get()), splashErrNoSave);
  SplashRasterizer::setLineWidth(r.get(), 2);
  SplashRasterizer::pushState(r.get());
  SplashRasterizer::setLineWidth(r.get(), 7);
  setFill(r.get(), 1, 2, 3);  // freed by the pop
  // This must narrow the clip of the pushed state alone: after the pop xMin is 0 again.
  SplashClipRegion::intersectWithRect(r->state->clip, 1, 1, 2, 2);
  EXPECT_EQ(SplashRasterizer::popState(r.get()), splashOk);
  EXPECT_EQ(r->state->lineWidth, 2);
  EXPECT_EQ(r->state->fillPaint->colour[0], 0);
  EXPECT_EQ(r->state->clip->xMin, 0);
  EXPECT_EQ(SplashRasterizer::popState(r.get()), splashErrNoSave);
  // Three saved states are freed with the rasteriser (checked by the
  // sanitizer).
  for (int i = 0; i < 3; ++i) SplashRasterizer::pushState(r.get());
}

TEST(SplashRasterizer, SoftMaskOwnership) {
  BitmapPtr bm = makeBitmap(4, 4, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  // The state takes over the new mask, so the test never destroys it itself.
  SplashRasterizer::setSoftMask(r.get(),
                                SplashRasterBitmap::create(4, 4, 1, splashModeMono8, false, true));
  SplashDrawState *copy = SplashDrawState::copy(r->state);
  EXPECT_EQ(copy->softMask, r->state->softMask);
  EXPECT_EQ(copy->ownsSoftMask, 0);
  SplashDrawState::destroy(copy);  // the mask stays alive
  // Writes to the mask so that a memory checker reports it if destroying the copy freed the data.
  r->state->softMask->data[0] = 1;
  // Pushing shares the mask; popping frees only the copy.
  SplashRasterizer::pushState(r.get());
  SplashRasterizer::popState(r.get());
  r->state->softMask->data[0] = 2;
}

TEST(SplashRasterizer, EraseByMode) {
  // b0 to b2 are the first three bytes of a row. A Mono1 row of 5 pixels needs one byte, padded to
  // 4, so there b1 and b2 are padding.
  struct Case {
    SplashPixelMode mode;
    SplashColor colour;
    uint8_t b0, b1, b2;
  } cases[] = {
      {splashModeRGB8, {255, 0, 0}, 255, 0, 0},
      {splashModeBGR8, {255, 0, 0}, 0, 0, 255},
      {splashModeBGR8, {128, 128, 128}, 128, 128, 128},
      {splashModeMono8, {77, 0, 0}, 77, 77, 77},
      {splashModeMono1, {127, 0, 0}, 0x00, 0x00, 0x00},
      {splashModeMono1, {128, 0, 0}, 0xff, 0xff, 0xff},
  };
  for (const Case &c : cases) {
    BitmapPtr bm(SplashRasterBitmap::create(5, 3, 4, c.mode, true, false));
    RasterizerPtr r(SplashRasterizer::create(bm.get(), false, nullptr, nullptr));
    SplashRasterizer::eraseBitmap(r.get(), c.colour, 9);
    for (int y = 0; y < 3; ++y) {
      const uint8_t *p = bm->row(y);
      EXPECT_EQ(p[0], c.b0) << c.mode;
      EXPECT_EQ(p[1], c.b1) << c.mode;
      EXPECT_EQ(p[2], c.b2) << c.mode;
    }
    // Index 14 is the last of the 5 * 3 alpha bytes.
    EXPECT_EQ(bm->alpha[14], 9);
  }
  // Equal components fill the padding too.
  BitmapPtr bm(SplashRasterBitmap::create(5, 2, 4, splashModeBGR8, false, true));
  RasterizerPtr r(SplashRasterizer::create(bm.get(), false, nullptr, nullptr));
  SplashColor grey = {128, 128, 128};
  SplashRasterizer::eraseBitmap(r.get(), grey, 0);
  // Five 3-byte pixels take 15 bytes, padded to 16, so byte 15 is the first row's padding.
  EXPECT_EQ(bm->data[15], 128);
}
