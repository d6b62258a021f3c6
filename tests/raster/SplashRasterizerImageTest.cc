#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/RasterTestSupport.h"
#include "raster/RenderedGlyph.h"
#include "raster/SplashClipRegion.h"
#include "raster/SplashFont.h"
#include "raster/SplashRasterizer.h"

using namespace raster_test;

namespace {

// A font whose every glyph is a 2 x 2 block of full coverage, recording the
// fractions it was asked for.
class BlockFont : public SplashFont {
 public:
  int xFrac = -1, yFrac = -1;
  bool missing = false;
  uint8_t data[4] = {255, 255, 255, 128};
  bool lookupGlyph(int32_t, int32_t fx, int32_t fy, RenderedGlyph *g) override {
    xFrac = fx;
    yFrac = fy;
    if (missing) return false;
    *g = {0, 1, 2, 2, 1, data, 0};
    return true;
  }
};

// Mask and image sources over a sample array, counting the rows read.
struct Samples {
  int w, h, bytesPerSample;
  std::vector<uint8_t> data, alpha;
  int rowsRead = 0;
};

bool maskRow(void *p, uint8_t *row) {
  Samples *s = (Samples *)p;
  EXPECT_LT(s->rowsRead, s->h);
  memcpy(row, s->data.data() + (size_t)s->rowsRead * s->w, s->w);
  ++s->rowsRead;
  return true;
}

bool imageRow(void *p, uint8_t *row, uint8_t *alpha) {
  Samples *s = (Samples *)p;
  EXPECT_LT(s->rowsRead, s->h);
  size_t n = (size_t)s->w * s->bytesPerSample;
  memcpy(row, s->data.data() + s->rowsRead * n, n);
  if (alpha) memcpy(alpha, s->alpha.data() + (size_t)s->rowsRead * s->w, s->w);
  ++s->rowsRead;
  return true;
}

Samples solidMask(int w, int h) {
  return {w, h, 1, std::vector<uint8_t>((size_t)w * h, 1), {}};
}

// Bounding box of the dark pixels.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box darkBox(const SplashRasterBitmap *bm) {
  Box b;
  for (int y = 0; y < bm->height; ++y)
    for (int x = 0; x < bm->width; ++x)
      if (gray(bm, x, y) != 255) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

}  // namespace

TEST(SplashGlyph, QuarterPixelPositionAndMissingGlyph) {
  BitmapPtr bm = makeBitmap(16, 16, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  BlockFont font;
  EXPECT_EQ(SplashRasterizer::drawCharacter(r.get(), 10.6, 5.3, 65, &font), splashOk);
  EXPECT_EQ(font.xFrac, 2);
  EXPECT_EQ(font.yFrac, 1);
  // Origin one row below the top: the block covers (10..11, 4..5).
  EXPECT_EQ(gray(bm.get(), 10, 4), 0);
  EXPECT_EQ(gray(bm.get(), 11, 5), 127);
  EXPECT_EQ(gray(bm.get(), 9, 4), 255);
  EXPECT_EQ(gray(bm.get(), 10, 3), 255);
  SplashRasterizer::drawCharacter(r.get(), 10.99, 5, 65, &font);
  EXPECT_EQ(font.xFrac, 3);
  font.missing = true;
  EXPECT_EQ(SplashRasterizer::drawCharacter(r.get(), 3, 3, 66, &font), splashErrNoGlyph);
}

TEST(SplashGlyph, ClippedGlyphs) {
  BitmapPtr bm = makeBitmap(16, 16, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  uint8_t bits[2] = {0xc0, 0xc0};  // a 2 x 2 one-bit block
  RenderedGlyph g = {0, 0, 2, 2, 0, bits, 0};
  SplashClipRegion::intersectWithRect(r->state->clip, 0, 0, 7.5, 7.5);
  EXPECT_EQ(SplashRasterizer::drawGlyphBitmap(r.get(), 20, 20, &g), splashOk);
  EXPECT_EQ(SplashRasterizer::drawGlyphBitmap(r.get(), 7, 7, &g), splashOk);   // partly
  EXPECT_EQ(SplashRasterizer::drawGlyphBitmap(r.get(), -1, 2, &g), splashOk);  // off the edge
  EXPECT_EQ(SplashRasterizer::drawGlyphBitmap(r.get(), 0x7fffffff, 0x7fffffff, &g), splashOk);
  EXPECT_EQ(gray(bm.get(), 7, 7), 0);
  EXPECT_EQ(gray(bm.get(), 8, 8), 255);
  EXPECT_EQ(gray(bm.get(), 0, 2), 0);
  EXPECT_EQ(countDark(bm.get()), 3);
  const double shift[6] = {1, 0, 0, 1, 3.7, 9.2};
  SplashRasterizer::setMatrix(r.get(), shift);
  SplashRasterizer::drawGlyphAt(r.get(), 1, 1, &g);  // at floor(4.7), floor(10.2)
  EXPECT_EQ(gray(bm.get(), 4, 10), 255);             // outside the clip
}

TEST(SplashImageMask, ExtentsWithMarginsAndInGlyphMode) {
  struct Case {
    bool glyphMode;
    int lo, hi;
  } cases[] = {{false, 4, 15}, {true, 5, 14}};
  for (const Case &k : cases) {
    BitmapPtr bm = makeBitmap(24, 24, splashModeMono8);
    RasterizerPtr r = makeRasterizer(bm.get());
    Samples s = solidMask(1, 1);
    const double m[6] = {10, 0, 0, 10, 5, 5};
    EXPECT_EQ(SplashRasterizer::fillMaskImage(r.get(), maskRow, &s, 1, 1, m, k.glyphMode),
              splashOk);
    Box b = darkBox(bm.get());
    EXPECT_EQ(b.x0, k.lo);
    EXPECT_EQ(b.y0, k.lo);
    EXPECT_EQ(b.x1, k.hi);
    EXPECT_EQ(b.y1, k.hi);
    EXPECT_EQ(countDark(bm.get()), (k.hi - k.lo + 1) * (k.hi - k.lo + 1));
    EXPECT_EQ(s.rowsRead, 1);
  }
}

TEST(SplashImageMask, SingularMatrixAndBoxAverages) {
  BitmapPtr bm = makeBitmap(8, 8, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  Samples s = solidMask(2, 2);
  const double singular[6] = {2, 4, 1, 2, 0, 0};
  EXPECT_EQ(SplashRasterizer::fillMaskImage(r.get(), maskRow, &s, 2, 2, singular, false),
            splashErrSingularMatrix);
  EXPECT_EQ(s.rowsRead, 0);
  // A 4 x 4 checkerboard drawn into 2 x 2 pixels: each pixel half painted.
  Samples c = {4, 4, 1, {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1}, {}};
  const double m[6] = {2, 0, 0, 2, 2.01, 2.01};
  SplashRasterizer::fillMaskImage(r.get(), maskRow, &c, 4, 4, m, true);
  EXPECT_EQ(c.rowsRead, 4);
  EXPECT_EQ(gray(bm.get(), 2, 2), 127);
  EXPECT_EQ(gray(bm.get(), 3, 3), 127);
  EXPECT_EQ(gray(bm.get(), 4, 4), 255);
}

TEST(SplashImageMask, HugeDestinationVisitsOnlyTheClip) {
  // A 2 x 2 mask blown up a billion times, and a far-away one: both finish
  // at once and read every row.
  BitmapPtr bm = makeBitmap(32, 32, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  Samples s = solidMask(2, 2);
  const double big[6] = {1e9, 0, 0.3e9, 1e9, -5e8, -5e8};
  EXPECT_EQ(SplashRasterizer::fillMaskImage(r.get(), maskRow, &s, 2, 2, big, false), splashOk);
  EXPECT_EQ(s.rowsRead, 2);
  EXPECT_EQ(countDark(bm.get()), 32 * 32);
  Samples t = solidMask(2, 2);
  const double far[6] = {1e9, 0, 0, 1e9, 1e15, -1e15};
  SplashRasterizer::fillMaskImage(r.get(), maskRow, &t, 2, 2, far, false);
  EXPECT_EQ(t.rowsRead, 2);
  Samples u = solidMask(2, 2);
  const double nan[6] = {NAN, 0, 0, 1, 0, 0};
  SplashRasterizer::fillMaskImage(r.get(), maskRow, &u, 2, 2, nan, false);
}

TEST(SplashImage, ModeMismatchAndSingularMatrix) {
  BitmapPtr bm = makeBitmap(8, 8, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  Samples s = {1, 1, 3, {1, 2, 3}, {}};
  const double m[6] = {4, 0, 0, 4, 0, 0};
  EXPECT_EQ(
      SplashRasterizer::drawScaledImage(r.get(), imageRow, &s, splashModeRGB8, false, 1, 1, m),
      splashErrModeMismatch);
  EXPECT_EQ(s.rowsRead, 0);
  const double singular[6] = {1, 1, 1, 1, 0, 0};
  EXPECT_EQ(SplashRasterizer::drawScaledImage(r.get(), imageRow, &s, splashModeMono8, false, 1, 1,
                                              singular),
            splashErrSingularMatrix);
}

TEST(SplashImage, ReducedImagesAverageBlocks) {
  // 100 x 100 into 10 x 10: block sums of 10 x 10; the source's left half is
  // 0 and its right half 200, with one column of 100 in the middle block.
  Samples s = {100, 100, 1, std::vector<uint8_t>(100 * 100), {}};
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) s.data[y * 100 + x] = x < 50 ? 0 : 200;
  BitmapPtr bm = makeBitmap(12, 12, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  const double m[6] = {9.9, 0, 0, 9.9, 1.05, 1.05};  // pixels 1..10 with the margins
  SplashRasterizer::drawScaledImage(r.get(), imageRow, &s, splashModeMono8, false, 100, 100, m);
  EXPECT_EQ(s.rowsRead, 100);
  EXPECT_EQ(gray(bm.get(), 1, 1), 0);
  EXPECT_EQ(gray(bm.get(), 5, 5), 0);
  EXPECT_EQ(gray(bm.get(), 6, 5), 200);
  EXPECT_EQ(gray(bm.get(), 10, 10), 200);
  EXPECT_EQ(gray(bm.get(), 11, 11), 255);
}

TEST(SplashImage, TallBlocksSumWithoutOverflow) {
  // One column of rows 200 and 100 into one device pixel: blocks of one, a
  // few, 257 and more rows keep their sums in narrower or wider types.
  for (int h : {1, 2, 64, 256, 300, 4000}) {
    SCOPED_TRACE(h);
    Samples s = {1, h, 1, std::vector<uint8_t>(h), {}};
    for (int y = 0; y < h; ++y) s.data[y] = y % 2 ? 100 : 200;
    BitmapPtr bm = makeBitmap(3, 3, splashModeMono8);
    RasterizerPtr r = makeRasterizer(bm.get());
    const double m[6] = {0.9, 0, 0, 0.9, 1.05, 1.05};
    SplashRasterizer::drawScaledImage(r.get(), imageRow, &s, splashModeMono8, false, 1, h, m);
    EXPECT_EQ(s.rowsRead, h);
    EXPECT_NEAR(gray(bm.get(), 1, 1), h == 1 ? 200 : 150, 1);
  }
}

TEST(SplashImage, EnlargedImagesReadEachRowOnce) {
  Samples s = {10, 10, 3, std::vector<uint8_t>(300), {}};
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      uint8_t *p = &s.data[(y * 10 + x) * 3];
      p[0] = (uint8_t)(x * 20);
      p[1] = (uint8_t)(y * 20);
      p[2] = 7;
    }
  BitmapPtr bm = makeBitmap(100, 100, splashModeBGR8);
  RasterizerPtr r = makeRasterizer(bm.get());
  const double m[6] = {100, 0, 0, 100, 0, 0};
  SplashRasterizer::drawScaledImage(r.get(), imageRow, &s, splashModeBGR8, false, 10, 10, m);
  EXPECT_EQ(s.rowsRead, 10);
  SplashColor c;
  SplashRasterBitmap::readPixel(bm.get(), 35, 72, c);
  EXPECT_EQ(c[0], 60);
  EXPECT_EQ(c[1], 140);
  EXPECT_EQ(c[2], 7);
}

TEST(SplashImage, QuarterTurnSwapsRowsAndColumns) {
  // A 2 x 1 image (black, white) under a quarter turn: the columns run
  // down the page, so black lands above white.
  Samples s = {2, 1, 1, {0, 200}, {}};
  BitmapPtr bm = makeBitmap(8, 8, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  const double m[6] = {0, 4, 4, 0, 2, 0};
  SplashRasterizer::drawScaledImage(r.get(), imageRow, &s, splashModeMono8, false, 2, 1, m);
  EXPECT_EQ(gray(bm.get(), 4, 1), 0);
  EXPECT_EQ(gray(bm.get(), 4, 3), 200);
  EXPECT_EQ(gray(bm.get(), 4, 6), 255);
  EXPECT_EQ(gray(bm.get(), 0, 1), 255);  // rows of the image run along x from 2
}

TEST(SplashImage, AlphaImagesUseAlphaAsShape) {
  Samples s = {2, 1, 1, {0, 0}, {255, 0}};
  BitmapPtr bm = makeBitmap(4, 4, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  const double m[6] = {4, 0, 0, 4, 0, 0};
  SplashRasterizer::drawScaledImage(r.get(), imageRow, &s, splashModeMono8, true, 2, 1, m);
  EXPECT_EQ(gray(bm.get(), 1, 1), 0);
  EXPECT_EQ(gray(bm.get(), 3, 1), 255);  // alpha 0: skipped
}

TEST(SplashImage, ClippedImagesSkipRowsOutside) {
  Samples s = {4, 4, 1, std::vector<uint8_t>(16, 0), {}};
  BitmapPtr bm = makeBitmap(16, 16, splashModeMono8, false);
  RasterizerPtr r = makeRasterizer(bm.get(), true);
  PathPtr diamond = polygon({{8, 0}, {16, 8}, {8, 16}, {0, 8}});
  SplashRasterizer::intersectClipWithPath(r.get(), diamond.get(), false);
  const double m[6] = {16, 0, 0, 16, 0, 0};
  SplashRasterizer::drawScaledImage(r.get(), imageRow, &s, splashModeMono8, false, 4, 4, m);
  EXPECT_EQ(s.rowsRead, 4);
  EXPECT_EQ(gray(bm.get(), 8, 8), 0);
  EXPECT_EQ(gray(bm.get(), 1, 1), 255);
  int v = gray(bm.get(), 3, 4);  // on the diamond's edge: partial coverage
  EXPECT_GT(v, 0);
  EXPECT_LT(v, 255);
}

TEST(SplashImageMask, QuarterTurnsCoverTheMappedSquare) {
  // Each matrix maps the unit square onto [5, 15] x [5, 15]; with the
  // margins every orientation covers pixels 4..15 on both axes.
  const double matrices[][6] = {
      {10, 0, 0, 10, 5, 5},     {-10, 0, 0, 10, 15, 5}, {10, 0, 0, -10, 5, 15},
      {0, 10, 10, 0, 5, 5},     {0, -10, 10, 0, 5, 15}, {0, 10, -10, 0, 15, 5},
      {0, -10, -10, 0, 15, 15},
  };
  for (const auto &m : matrices) {
    BitmapPtr bm = makeBitmap(24, 24, splashModeMono8);
    RasterizerPtr r = makeRasterizer(bm.get());
    Samples s = solidMask(1, 1);
    SplashRasterizer::fillMaskImage(r.get(), maskRow, &s, 1, 1, m, false);
    Box b = darkBox(bm.get());
    EXPECT_EQ(b.x0, 4) << m[0] << " " << m[1] << " " << m[2] << " " << m[3];
    EXPECT_EQ(b.x1, 15) << m[0] << " " << m[1] << " " << m[2] << " " << m[3];
    EXPECT_EQ(b.y0, 4) << m[0] << " " << m[1] << " " << m[2] << " " << m[3];
    EXPECT_EQ(b.y1, 15) << m[0] << " " << m[1] << " " << m[2] << " " << m[3];
    EXPECT_EQ(countDark(bm.get()), 144);
  }
}

TEST(SplashImageMask, ShearedMaskIsAParallelogram) {
  // x = 10u + 10v + 2, y = 10v + 2: each row's run moves right with y.
  BitmapPtr bm = makeBitmap(32, 16, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get());
  Samples s = solidMask(4, 4);
  const double m[6] = {10, 0, 10, 10, 2, 2};
  SplashRasterizer::fillMaskImage(r.get(), maskRow, &s, 4, 4, m, false);
  EXPECT_EQ(s.rowsRead, 4);
  for (int y = 3; y <= 11; y += 4) {
    int first = 0, last = 31;
    while (first < 32 && gray(bm.get(), first, y) == 255) ++first;
    while (last >= 0 && gray(bm.get(), last, y) == 255) --last;
    EXPECT_NEAR(first, y, 1.5) << y;
    EXPECT_NEAR(last, y + 10, 1.5) << y;
  }
}

TEST(SplashImage, QuarterTurnsMatchTheTransposedUprightImage) {
  // Under {0, b, c, 0, e, f} source row y runs along device x and column x
  // along device y; the transposed source under {c, 0, 0, b, e, f} reaches
  // every device pixel with the same samples.  The turned image is walked in
  // bands of rows, the upright one row by row: through an anti-aliased clip
  // both must give the same bitmap, for masks and for images with and
  // without alpha (opaque ones also into a BGR bitmap, unclipped).
  // The clips are narrower than every image, so that no upright row is
  // taken as wholly inside them (that test looks at a pixel's first sub-row
  // and at the clip's integer bounds only); for the same reason masks, whose
  // rows keep to the clip's bounds, are not drawn in the rectangle.
  struct Case {
    int w, h;
    double b, c, e, f;
  };
  // The last case enlarges 12 rows to 65: the first row of the second band
  // shares the block of the first band's last rows.
  const Case cases[] = {
      {7, 5, 60, 45, 10, 8},           {7, 5, -60, 45, 10, 70},
      {7, 5, 60, -45, 58, 8},          {7, 5, -60, -45, 58, 70},
      {90, 70, 41.3, 33.7, 12.2, 9.6}, {90, 70, -41.3, -33.7, 50.5, 55.1},
      {3, 97, 52, 61.5, 4.5, 6.25},    {10, 12, 30, 63, 4, 20},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " b " << k.b << " c " << k.c);
    Samples turned = {k.w, k.h, 3, std::vector<uint8_t>((size_t)k.w * k.h * 3),
                      std::vector<uint8_t>((size_t)k.w * k.h)};
    Samples upright = {k.h, k.w, 3, turned.data, turned.alpha};
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x) {
        int i = y * k.w + x, t = x * k.h + y;
        for (int c = 0; c < 3; ++c)
          turned.data[i * 3 + c] = upright.data[t * 3 + c] =
              (uint8_t)((x * 37 + y * 11 + c * 71) * 7);
        turned.alpha[i] = upright.alpha[t] = (uint8_t)((x * 13 + y * 29) % 3 ? 255 : x * y * 5);
      }
    const double mt[6] = {0, k.b, k.c, 0, k.e, k.f}, mu[6] = {k.c, 0, 0, k.b, k.e, k.f};
    for (int variant = 0; variant < 5; ++variant) {
      bool mask = variant == 1, rectClip = variant == 2, opaque = variant >= 3, bgr = variant == 4;
      SplashPixelMode mode = bgr ? splashModeBGR8 : splashModeRGB8;
      BitmapPtr bms[2];
      for (int i = 0; i < 2; ++i) {
        bms[i] = makeBitmap(72, 80, mode);
        RasterizerPtr r = makeRasterizer(bms[i].get(), true);
        // A rectangle with fractional sides narrows the clip's bounds only.
        PathPtr clip = rectClip ? rect(18.3, 12.7, 53.6, 66.2) : circle(36, 40, 18);
        if (!bgr) SplashRasterizer::intersectClipWithPath(r.get(), clip.get(), false);
        setFill(r.get(), 20, 90, 160);
        Samples s = i == 0 ? turned : upright;
        const double *m = i == 0 ? mt : mu;
        if (mask) {
          // One byte a sample: the red samples' low bit.
          std::vector<uint8_t> bits((size_t)s.w * s.h);
          for (size_t j = 0; j < bits.size(); ++j) bits[j] = s.data[j * 3] & 1;
          s.data = bits;
          SplashRasterizer::fillMaskImage(r.get(), maskRow, &s, s.w, s.h, m, false);
        } else {
          SplashRasterizer::drawScaledImage(r.get(), imageRow, &s, mode, !opaque, s.w, s.h, m);
        }
        EXPECT_EQ(s.rowsRead, s.h);
      }
      int differing = 0, drawn = 0;
      for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 72; ++x) {
          SplashColor a, b;
          SplashRasterBitmap::readPixel(bms[0].get(), x, y, a);
          SplashRasterBitmap::readPixel(bms[1].get(), x, y, b);
          differing += memcmp(a, b, 3) != 0;
          drawn += a[0] != 255 || a[1] != 255 || a[2] != 255;
        }
      EXPECT_EQ(differing, 0) << "variant " << variant;
      EXPECT_GT(drawn, 300) << "variant " << variant;
    }
  }
}

TEST(SplashImageMask, CoveredRunsMatchThePixelByPixelPipe) {
  // Masks covering runs of pixels whole store them as spans into RGB and
  // BGR bitmaps; a grey bitmap draws every pixel through the pipe.  Drawn
  // once per channel with that channel's value as the grey, the grey
  // bitmaps give each channel and the alpha the colour bitmap must hold:
  // upright, flipped and quarter-turned masks, enlarged and reduced (with
  // partly covered pixels between the runs), partly off the bitmap, with
  // no clip, a rectangle and an anti-aliased circle.
  const int w = 23, h = 17, bw = 60, bh = 50;
  Samples mask = {w, h, 1, std::vector<uint8_t>((size_t)w * h), {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mask.data[y * w + x] = ((x * 7 + y * 3) % 11) < 6 || y == 5;
  const double matrices[][6] = {
      {46, 0, 0, 34, 5, 4},     {-46, 0, 0, 34, 55, 4},   {46, 0, 0, -34, 5, 44},
      {0, 34, 46, 0, 6, 3},     {0, -34, -46, 0, 54, 45}, {69, 0, 0, 51, -20, -9},
      {11.5, 0, 0, 8.5, 7, 30}, {0, 8.5, 11.5, 0, 40, 6},
  };
  const SplashColor fill = {30, 140, 220};
  for (const double *m : matrices) {
    for (int clip = 0; clip < 3; ++clip) {
      SCOPED_TRACE(testing::Message() << "matrix " << m[0] << " " << m[1] << " " << m[2] << " "
                                      << m[3] << ", clip " << clip);
      auto draw = [&](SplashPixelMode mode, const SplashColor colour) {
        BitmapPtr bm = makeBitmap(bw, bh, mode, true);
        RasterizerPtr r = makeRasterizer(bm.get(), clip == 2, 0);
        if (clip == 1)
          SplashRasterizer::intersectClipWithPath(r.get(), rect(9, 7, 47, 38).get(), false);
        if (clip == 2)
          SplashRasterizer::intersectClipWithPath(r.get(), circle(30, 25, 17.3).get(), false);
        setFill(r.get(), colour[0], colour[1], colour[2]);
        Samples s = mask;
        SplashRasterizer::fillMaskImage(r.get(), maskRow, &s, w, h, m, false);
        EXPECT_EQ(s.rowsRead, h);
        return bm;
      };
      BitmapPtr greys[3];
      for (int c = 0; c < 3; ++c) {
        SplashColor g = {fill[c], fill[c], fill[c]};
        greys[c] = draw(splashModeMono8, g);
      }
      for (SplashPixelMode mode : {splashModeRGB8, splashModeBGR8}) {
        BitmapPtr bm = draw(mode, fill);
        int covered = 0;
        for (int y = 0; y < bh; ++y)
          for (int x = 0; x < bw; ++x) {
            SplashColor got;
            SplashRasterBitmap::readPixel(bm.get(), x, y, got);
            for (int c = 0; c < 3; ++c)
              ASSERT_EQ(got[c], greys[c]->row(y)[x]) << "at " << x << "," << y << " mode " << mode;
            ASSERT_EQ(bm->alpha[y * bw + x], greys[0]->alpha[y * bw + x]) << "at " << x << "," << y;
            covered += bm->alpha[y * bw + x] == 255;
          }
        EXPECT_GT(covered, 0);
      }
    }
  }
}
