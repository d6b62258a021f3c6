/*
 * Exercises per-pixel compositing: a pipe is begun on a rasterizer at a start pixel with a source
 * colour or a paint, and put and skip calls then walk it along the row. Expected values come from
 * hand-worked cases, from plainComposite, which restates the alpha formulas, or from a second
 * bitmap drawn one pixel at a time. The single-pixel tests go through runPixel, which wraps
 * set-up, drawing and read-back, while the mask, anti-aliasing and row tests drive the pipe
 * themselves. Where shape is used, it is set after begin and before the put it applies to.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/RasterTestSupport.h"
#include "raster/SplashPixelPipe.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashSpanScanner.h"

using namespace raster_test;

namespace {

// Runs one pixel at (0, 0) over the destination colour and alpha, in the
// bitmap mode, and returns the result.
struct PixelResult {
  // Colours are in the order readPixel gives them, red first even for a BGR bitmap. An alpha of -1
  // says the bitmap has no alpha plane.
  int c0, c1, c2, alpha;
};

// A negative destAlpha asks for a bitmap without an alpha plane, and the result then carries alpha
// -1. The defaults give a plain draw with no shape and no blend function. The shape value counts
// only when usesShape is true, so callers may pass any number otherwise.
PixelResult runPixel(SplashPixelMode mode, SplashColorConstPtr dest, int destAlpha,
                     SplashColorConstPtr src, double alpha, bool usesShape = false,
                     double shape = 1, SplashBlendFunction blend = nullptr) {
  BitmapPtr bm = makeBitmap(2, 1, mode, destAlpha >= 0);
  RasterizerPtr r(SplashRasterizer::create(bm.get(), false, nullptr, nullptr));
  // The erase supplies the destination pixel, colour and alpha together. Without an alpha plane
  // the -1 is replaced by 0 before the cast, which would otherwise turn it into 255.
  SplashRasterizer::eraseBitmap(r.get(), dest, destAlpha < 0 ? 0 : (uint8_t)destAlpha);
  SplashRasterizer::setBlendFunction(r.get(), blend);
  SplashPixelPipe pipe;
  SplashPixelPipe::begin(r.get(), &pipe, 0, 0, nullptr, src, alpha, usesShape, false);
  pipe.shape = shape;
  SplashPixelPipe::putPixel(r.get(), &pipe);
  // Zeroed first because readPixel writes one byte in the mono modes, so c1 and c2 would otherwise
  // be indeterminate.
  SplashColor out = {0, 0, 0};
  SplashRasterBitmap::readPixel(bm.get(), 0, 0, out);
  return {out[0], out[1], out[2], bm->alpha ? bm->alpha[0] : -1};
}

// Reads and writes three components whatever the mode, so the buffers need room for three even
// when a Mono8 pixel is blended. The division truncates: 100 times 100 gives 10000 / 255 = 39.
void multiply(SplashColorConstPtr s, SplashColorConstPtr d, SplashColorPtr b, SplashPixelMode) {
  for (int i = 0; i < 3; ++i) b[i] = (uint8_t)((s[i] * d[i]) / 255);
}

// Complement of multiply, with the same three-component rule. Red over cyan gives 255 in each
// component, since one of the two operands is 255 and the other 0. The sum stays within 0 to 255
// for byte inputs.
void screenBlend(SplashColorConstPtr s, SplashColorConstPtr d, SplashColorPtr b, SplashPixelMode) {
  for (int i = 0; i < 3; ++i) b[i] = (uint8_t)(s[i] + d[i] - (s[i] * d[i]) / 255);
}

const SplashColor kWhite = {255, 255, 255}, kBlack = {0, 0, 0};

}  // namespace

// Table of single pixels with hand-computed results. An alpha of 0.5 becomes source alpha 128, so
// black over opaque white keeps 127 parts of 255 and gives 127. With multiply, grey 100 over white
// blends to 100, and (127 * 255 + 128 * 100) / 255 = 177; in the mono case the blend gives 39, and
// (127 * 100 + 128 * 39) / 255 = 69.
TEST(SplashPixelPipe, CompositingFormulas) {
  const SplashColor red = {255, 0, 0}, cyan = {0, 255, 255}, grey = {100, 100, 100};
  struct Case {
    const char *name;
    SplashPixelMode mode;
    const uint8_t *dest;
    int destAlpha;
    const uint8_t *src;
    double alpha;
    SplashBlendFunction blend;
    PixelResult want;
  } cases[] = {
      {"opaque black over BGR", splashModeBGR8, kWhite, 255, kBlack, 1, nullptr, {0, 0, 0, 255}},
      {"half black over opaque grey",
       splashModeMono8,
       kWhite,
       255,
       kBlack,
       0.5,
       nullptr,
       {127, 0, 0, 255}},
      {"half red over transparent", splashModeRGB8, cyan, 0, red, 0.5, nullptr, {255, 0, 0, 128}},
      {"transparent over transparent", splashModeRGB8, cyan, 0, red, 0, nullptr, {0, 0, 0, 0}},
      // Opaque with a blend function: the blend result where the
      // destination is opaque, the source where it is transparent.
      {"multiply opaque", splashModeRGB8, cyan, 255, red, 1, multiply, {0, 0, 0, 255}},
      {"multiply over transparent", splashModeRGB8, cyan, 0, red, 1, multiply, {255, 0, 0, 255}},
      {"screen opaque", splashModeRGB8, cyan, 255, red, 1, screenBlend, {255, 255, 255, 255}},
      {"multiply half grey",
       splashModeRGB8,
       kWhite,
       255,
       grey,
       0.5,
       multiply,
       {177, 177, 177, 255}},
      {"multiply mono", splashModeMono8, grey, 255, grey, 0.5, multiply, {69, 0, 0, 255}},
      {"no alpha plane", splashModeMono8, kWhite, -1, kBlack, 0.5, nullptr, {127, 0, 0, -1}},
  };
  for (const Case &c : cases) {
    PixelResult got = runPixel(c.mode, c.dest, c.destAlpha, c.src, c.alpha, false, 1, c.blend);
    EXPECT_EQ(got.c0, c.want.c0) << c.name;
    // Mono8 has a single colour component, so the other two carry no result to compare.
    if (c.mode != splashModeMono8) {
      EXPECT_EQ(got.c1, c.want.c1) << c.name;
      EXPECT_EQ(got.c2, c.want.c2) << c.name;
    }
    EXPECT_EQ(got.alpha, c.want.alpha) << c.name;
  }
}

// Shape and alpha are multiplied into one source alpha, so half shape at full alpha must give the
// same 127 as full shape at half alpha. The second part checks that going through the shape path
// at full strength loses nothing to rounding.
TEST(SplashPixelPipe, ShapeScalesSourceAlpha) {
  // Shape 0.5 with alpha 1: aSrc 128.
  PixelResult got = runPixel(splashModeMono8, kWhite, 255, kBlack, 1, true, 0.5);
  EXPECT_EQ(got.c0, 127);
  // Full shape with alpha 1 over a transparent destination: the exact
  // source colour and alpha 255, as the direct store writes them.
  const SplashColor c = {10, 20, 30};
  PixelResult full = runPixel(splashModeRGB8, kWhite, 0, c, 1, true, 1);
  EXPECT_EQ(full.c0, 10);
  EXPECT_EQ(full.c2, 30);
  EXPECT_EQ(full.alpha, 255);
}

// A mid-grey of 128 on a one-bit bitmap has to come out as a pattern with exactly half of the 256
// pixels white. The rectangle ends at 15.5 so that it touches the last row and column without
// reaching past the bitmap.
TEST(SplashPixelPipe, HalftonedMonoOutputDithers) {
  BitmapPtr bm = makeBitmap(16, 16, splashModeMono1);
  RasterizerPtr r = makeRasterizer(bm.get());
  setFill(r.get(), 128, 128, 128);
  PathPtr p = rect(0, 0, 15.5, 15.5);
  SplashRasterizer::fillPath(r.get(), p.get(), false);
  int white = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) white += gray(bm.get(), x, y) == 255;
  EXPECT_EQ(white, 128);
}

// Two separate checks: the soft mask scales the source alpha pixel by pixel, and the non-isolated
// group correction keeps the result in range.
TEST(SplashPixelPipe, SoftMaskAndNonIsolatedCorrection) {
  BitmapPtr bm = makeBitmap(4, 1, splashModeMono8, true);
  RasterizerPtr r = makeRasterizer(bm.get(), false, 255);
  SplashRasterBitmap *mask = SplashRasterBitmap::create(4, 1, 1, splashModeMono8, false, true);
  // Mask 0 leaves the white destination alone, 255 lets the black fill through whole, and 128 acts
  // as source alpha 128, giving 255 - 128 = 127.
  mask->data[0] = 0;
  mask->data[1] = 128;
  mask->data[2] = 255;
  mask->data[3] = 255;
  SplashRasterizer::setSoftMask(r.get(), mask);
  SplashPixelPipe pipe;
  SplashPixelPipe::begin(r.get(), &pipe, 0, 0, r->state->fillPaint, nullptr, 1, false, false);
  // Each put moves the pipe one pixel on, in the bitmap and in the mask alike, so one begin serves
  // the whole row.
  for (int i = 0; i < 4; ++i) SplashPixelPipe::putPixel(r.get(), &pipe);
  EXPECT_EQ(gray(bm.get(), 0, 0), 255);
  EXPECT_EQ(gray(bm.get(), 1, 0), 127);
  EXPECT_EQ(gray(bm.get(), 2, 0), 0);

  // A large correction is clamped into the byte range, not wrapped.
  BitmapPtr g = makeBitmap(1, 1, splashModeMono8, true);
  RasterizerPtr gr = makeRasterizer(g.get(), false, 200);
  const SplashColor src = {0, 0, 0};
  SplashPixelPipe p2;
  // The last argument turns the correction on. Alpha 0.02 is a source alpha of about 5, a small
  // value over a destination alpha of 200. No exact colour is asserted, just that black has
  // darkened the white pixel.
  SplashPixelPipe::begin(gr.get(), &p2, 0, 0, nullptr, src, 0.02, false, true);
  SplashPixelPipe::putPixel(gr.get(), &p2);
  int v = gray(g.get(), 0, 0);
  EXPECT_GE(v, 0);
  EXPECT_LE(v, 255);
  EXPECT_LT(v, 255);
}

// The anti-aliasing buffer holds 4 by 4 sub-pixels per pixel, so pixel x owns bits 4x to 4x + 3 in
// each of four rows, and coverage runs from 0 to 16. The test fills that buffer by hand instead of
// scanning a path.
TEST(SplashPixelPipe, AntialiasedRunsAndPoints) {
  BitmapPtr bm = makeBitmap(8, 2, splashModeMono8);
  RasterizerPtr r = makeRasterizer(bm.get(), true);
  SplashRasterBitmap *buf = r->aaBuffer;
  memset(buf->data, 0, buf->rowSize * 4);
  // Pixel 1 fully covered, pixel 2 empty, pixel 3 half covered.
  for (int yy = 0; yy < 4; ++yy) {
    // The end bit is exclusive: 4 to 8 is the whole of pixel 1, and 12 to 14 is two of pixel 3's
    // four columns, 8 sub-pixels out of 16 over the four rows.
    splash_aa::setBits(buf->row(yy), buf->width, 4, 8);
    splash_aa::setBits(buf->row(yy), buf->width, 12, 14);
  }
  // A marker colour that is neither paper nor ink, so that a write to the uncovered pixel would
  // show either way.
  bm->data[2] = 77;
  SplashPixelPipe pipe;
  SplashPixelPipe::begin(r.get(), &pipe, 0, 0, r->state->fillPaint, nullptr, 1, true, false);
  SplashRasterizer::drawAntialiasedRun(r.get(), &pipe, 0, 3, 0);
  EXPECT_EQ(gray(bm.get(), 0, 0), 255);
  EXPECT_EQ(gray(bm.get(), 1, 0), 0);
  EXPECT_EQ(gray(bm.get(), 2, 0), 77);  // coverage 0: untouched
  // Half coverage passes through the gamma table before it becomes a shape: 0.5 to the power 1.5
  // is about 0.354, or 90 of 255.
  EXPECT_EQ(gray(bm.get(), 3, 0), 255 - 90);

  SplashRasterizer::resetAAPointRow(r.get());
  // One column left of the bitmap and one right of it: both points must be dropped. The shape is
  // set again before each call so that a value left by an earlier one cannot carry over.
  for (int x : {-1, 8}) {
    pipe.shape = 1;
    SplashRasterizer::drawAntialiasedPoint(r.get(), &pipe, x, 1);
  }
  // The three are pixels 1, 2 and 3 of the run above, the marker included, so the outside points
  // added nothing.
  EXPECT_EQ(countDark(bm.get()), 3);
  pipe.shape = 1;
  SplashRasterizer::drawAntialiasedPoint(r.get(), &pipe, 5, 1);
  EXPECT_EQ(gray(bm.get(), 5, 1), 0);
}

namespace {

// The alpha compositing formulas without blend function (result modes 2 and
// 3), written out per pixel.
PixelResult plainComposite(SplashPixelMode mode, SplashColorConstPtr dest, int aDest,
                           SplashColorConstPtr src, int aSrc) {
  // Union of the two alphas, at most 255. For 128 over 255 it is 128 + 255 - 128 = 255. When both
  // are 0 the result is 0, and the division below has to be avoided.
  int aResult = aSrc + aDest - splashDiv255(aSrc * aDest);
  int c[3] = {0, 0, 0};
  int n = mode == splashModeMono8 ? 1 : 3;
  for (int i = 0; i < n; ++i)
    c[i] = aResult == 0 ? 0 : ((aResult - aSrc) * dest[i] + aSrc * src[i]) / aResult;
  return {c[0], c[1], c[2], aResult};
}

}  // namespace

// Sweeps modes, alphas and shapes against plainComposite. The odd values sit at the rounding
// edges: 0.003 rounds up to source alpha 1, shape 0.001 rounds down to 0, and 0.999 rounds to 255
// without being exactly 1.
TEST(SplashPixelPipe, AlphaCompositingWithoutBlendingFollowsTheFormulas) {
  const SplashColor dest = {10, 200, 255}, src = {255, 0, 99};
  for (SplashPixelMode mode : {splashModeMono8, splashModeRGB8, splashModeBGR8}) {
    for (int aDest : {0, 1, 77, 128, 254, 255}) {
      for (double alpha : {0.0, 0.003, 0.25, 0.5, 0.999, 1.0}) {
        for (double shape : {-1.0, 0.0, 0.001, 0.3, 0.75, 1.0}) {
          // A shape of -1 stands for a pipe begun without shape, where alpha alone sets the source
          // alpha.
          bool usesShape = shape >= 0;
          if (!usesShape && alpha == 1) continue;  // the opaque store
          int aSrc = splashRoundByte(usesShape ? shape * alpha * 255 : alpha * 255);
          PixelResult want = plainComposite(mode, dest, aDest, src, aSrc);
          PixelResult got = runPixel(mode, dest, aDest, src, alpha, usesShape, shape);
          if (mode == splashModeMono8) got.c1 = got.c2 = 0;
          EXPECT_TRUE(got.c0 == want.c0 && got.c1 == want.c1 && got.c2 == want.c2 &&
                      got.alpha == want.alpha)
              << "mode " << mode << " aDest " << aDest << " alpha " << alpha << " shape " << shape
              << ": got " << got.c0 << "," << got.c1 << "," << got.c2 << "/" << got.alpha;
        }
      }
    }
  }
}

// Rows drawn by the run routines match the same pixels run one at a time.
TEST(SplashPixelPipe, RowRoutinesMatchSinglePixels) {
  const int w = 64;
  const SplashColor src = {30, 140, 250};
  // Glyph coverage bytes: zeros, full and partial values.
  uint8_t values[w];
  // Multiples of 5 are tested first, so 35 is a zero although 7 divides it too. The other bytes
  // wrap modulo 256, as 9 * 29 = 261 gives 5, and none of them comes out as 0.
  for (int x = 0; x < w; ++x) values[x] = x % 5 == 0 ? 0 : x % 7 == 0 ? 255 : (uint8_t)(x * 29);
  for (SplashPixelMode mode : {splashModeMono8, splashModeBGR8}) {
    int bpp = mode == splashModeMono8 ? 1 : 3;
    // Destinations: every pixel different; opaque white, then a darker
    // stretch; translucent stretches of one colour each.
    auto fill = [&](SplashRasterBitmap *bm, int pattern) {
      for (int x = 0; x < w; ++x) {
        bm->alpha[x] = (uint8_t)(pattern == 0 ? x * 37 % 256 : pattern == 1 ? 255 : 100);
        for (int i = 0; i < bpp; ++i)
          bm->row(0)[x * bpp + i] = (uint8_t)(pattern == 0   ? x * 53 + i * 90
                                              : pattern == 1 ? (x < 40 ? 255 : 20)
                                                             : (x < 30 ? 100 : 200));
      }
    };
    for (int pattern = 0; pattern < 3; ++pattern) {
      for (double alpha : {1.0, 0.6}) {
        for (bool glyphRow : {true, false}) {
          // Two equal bitmaps: a is drawn by the row routine, b pixel by pixel with the same
          // coverage. Each has its own rasterizer and pipe, so no state is shared between them.
          BitmapPtr a = makeBitmap(w, 1, mode, true), b = makeBitmap(w, 1, mode, true);
          RasterizerPtr ra = makeRasterizer(a.get(), true), rb = makeRasterizer(b.get(), true);
          fill(a.get(), pattern);
          fill(b.get(), pattern);
          SplashPixelPipe pa, pb;
          SplashPixelPipe::begin(ra.get(), &pa, 0, 0, nullptr, src, alpha, true, false);
          SplashPixelPipe::begin(rb.get(), &pb, 0, 0, nullptr, src, alpha, true, false);
          int shapes[w];
          if (glyphRow) {
            SplashPixelPipe::putShapeRow(ra.get(), &pa, values, w);
            for (int x = 0; x < w; ++x) shapes[x] = values[x];
          } else {
            // An anti-aliased run over empty, full and partly covered bytes.
            SplashRasterBitmap *buf = ra->aaBuffer;
            memset(buf->data, 0, buf->rowSize * 4);
            for (int yy = 0; yy < 4; ++yy) {
              // The slanted ends make partial pixels. Pixel 29 loses 0, 1, 2 and 3 bits in the
              // four rows and keeps 10 of 16, while pixels 2 to 28 are full.
              splash_aa::setBits(buf->row(yy), buf->width, 8, 120 - yy);
              splash_aa::setBits(buf->row(yy), buf->width, 150 + yy, 200);
            }
            SplashRasterizer::drawAntialiasedRun(ra.get(), &pa, 0, w - 1, 0);
            for (int x = 0; x < w; ++x) shapes[x] = splash_aa::coverage(buf, x);
          }
          for (int x = 0; x < w; ++x) {
            if (shapes[x] == 0) {
              // Uncovered pixels still have to advance the pipe, or the later ones would land too
              // far left.
              SplashPixelPipe::skipPixel(rb.get(), &pb);
            } else {
              // Glyph bytes are used linearly as a fraction of 255, whereas a sub-pixel count from
              // 0 to 16 is an index into the gamma table.
              pb.shape = glyphRow ? shapes[x] / 255.0 : rb->aaGamma[shapes[x]];
              SplashPixelPipe::putPixel(rb.get(), &pb);
            }
          }
          EXPECT_TRUE(memcmp(a->row(0), b->row(0), w * bpp) == 0 &&
                      memcmp(a->alpha, b->alpha, w) == 0)
              << "mode " << mode << " alpha " << alpha << " pattern " << pattern << " glyph row "
              << glyphRow;
        }
      }
    }
  }
}
