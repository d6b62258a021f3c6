#include "raster/SplashDrawnRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "raster/RenderedGlyph.h"
#include "raster/SplashRasterizer.h"
#include "support/RasterTestSupport.h"

using namespace raster_test;

namespace {

// A 3 x 2 RGB image, rows read in turn.
struct ImageRows {
  int row = 0;
  static bool next(void *data, uint8_t *colours, uint8_t *) {
    ImageRows *rows = static_cast<ImageRows *>(data);
    for (int i = 0; i < 9; ++i) colours[i] = static_cast<uint8_t>(40 * rows->row + 25 * i);
    ++rows->row;
    return true;
  }
};

bool maskRow(void *, uint8_t *row) {
  for (int i = 0; i < 4; ++i) row[i] = (i & 1) ? 1 : 0;
  return true;
}

const SplashColor kPaper = {250, 240, 10};

// A rasteriser on bm as a page takes it over: without an erase.
RasterizerPtr rasterizerOn(SplashRasterBitmap *bm, bool aa) {
  return RasterizerPtr(SplashRasterizer::create(bm, aa, nullptr, nullptr));
}

// An RGB page with an alpha plane, erased whole to kPaper with the given
// alpha.
struct Page {
  BitmapPtr bm;
  RasterizerPtr r;
  Page(int w, int h, bool aa, uint8_t eraseAlpha)
      : bm(makeBitmap(w, h, splashModeRGB8, true)), r(rasterizerOn(bm.get(), aa)) {
    SplashRasterizer::eraseBitmap(r.get(), kPaper, eraseAlpha);
  }
};

// Every way of drawing on a page.  Drawn translucent where it can be, so
// that a span left out of the blend shows; the quarter-turned and clipped
// images take the band walk and the clip coverage.
struct DrawCase {
  const char *name;
  std::function<void(SplashRasterizer *)> draw;
};

std::vector<DrawCase> drawCases() {
  return {
      {"fill",
       [](SplashRasterizer *r) {
         setFill(r, 10, 200, 30);
         SplashRasterizer::setFillAlpha(r, 0.5);
         SplashRasterizer::fillPath(r, polygon({{3.3, 2.5}, {30.7, 6.2}, {12.1, 20.8}}).get(),
                                    false);
       }},
      {"stroke",
       [](SplashRasterizer *r) {
         setStroke(r, 0, 0, 255);
         SplashRasterizer::setLineWidth(r, 1.5);
         SplashRasterizer::strokePath(r, polygon({{35, 2}, {20, 25}}, false).get());
       }},
      {"glyph",
       [](SplashRasterizer *r) {
         setFill(r, 90, 0, 0);
         std::vector<uint8_t> coverage(6 * 5);
         for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = static_cast<uint8_t>(i * 8);
         RenderedGlyph glyph = {1, 4, 6, 5, 1, coverage.data(), 0};
         SplashRasterizer::drawGlyphBitmap(r, 25, 14, &glyph);
       }},
      {"upright image",
       [](SplashRasterizer *r) {
         ImageRows rows;
         double m[6] = {9, 0, 0, 7, 5, 12};
         SplashRasterizer::drawScaledImage(r, ImageRows::next, &rows, splashModeRGB8, false, 3, 2,
                                           m);
       }},
      {"quarter-turned image",
       [](SplashRasterizer *r) {
         ImageRows rows;
         double m[6] = {0, 8, 11, 0, 22, 9};
         SplashRasterizer::drawScaledImage(r, ImageRows::next, &rows, splashModeRGB8, false, 3, 2,
                                           m);
       }},
      {"clipped quarter-turned mask",
       [](SplashRasterizer *r) {
         setFill(r, 0, 120, 120);
         SplashRasterizer::intersectClipWithPath(r, circle(20, 15, 9).get(), false);
         double m[6] = {0, 14, 18, 0, 9, 4};
         SplashRasterizer::fillMaskImage(r, maskRow, nullptr, 4, 3, m, false);
       }},
      {"copied and blended bitmaps",
       [](SplashRasterizer *r) {
         BitmapPtr src = makeBitmap(5, 4, splashModeRGB8, true);
         RasterizerPtr s = makeRasterizer(src.get(), false, 128);
         SplashRasterizer::copyRect(r, src.get(), 0, 0, 33, 1, 5, 4);
         SplashRasterizer::blendBitmap(r, src.get(), 0, 0, 2, 24, 5, 4, true, false);
       }},
  };
}

}  // namespace

// Drawing marks every pixel it stores: the end-of-page blend, which visits
// only the marked spans, gives the per-pixel formula everywhere, and the
// erase of the next page, which rewrites only those spans, leaves the
// bitmap as a whole erase does.
TEST(SplashDrawnRows, MarkedSpansCoverEveryStore) {
  const int w = 40, h = 30;
  for (const DrawCase &c : drawCases()) {
    for (bool aa : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (aa ? ", anti-aliased" : ""));
      Page page(w, h, aa, 0);
      SplashRasterBitmap *bm = page.bm.get();
      RasterizerPtr &r = page.r;
      c.draw(r.get());
      std::vector<uint8_t> colours(bm->row(0), bm->row(0) + static_cast<size_t>(bm->rowSize) * h);
      std::vector<uint8_t> alphas(bm->alpha, bm->alpha + w * h);
      bool drew = false;
      for (int i = 0; i < w * h; ++i) drew |= alphas[i] != 0;
      EXPECT_TRUE(drew);

      SplashRasterizer::blendOverBackground(r.get(), kPaper);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int a = alphas[y * w + x];
          for (int i = 0; i < 3; ++i)
            ASSERT_EQ(bm->row(y)[3 * x + i], splashDiv255((255 - a) * kPaper[i] +
                                                          a * colours[y * bm->rowSize + 3 * x + i]))
                << "at " << x << "," << y;
          ASSERT_EQ(bm->alpha[y * w + x], 255);
        }

      RasterizerPtr next = rasterizerOn(bm, aa);
      ASSERT_TRUE(SplashRasterizer::eraseDrawn(r.get(), kPaper, next.get()));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          for (int i = 0; i < 3; ++i) ASSERT_EQ(bm->row(y)[3 * x + i], kPaper[i]);
          ASSERT_EQ(bm->alpha[y * w + x], 0);
        }
      // The marks went to the next rasteriser, cleared: it erases again.
      EXPECT_FALSE(SplashRasterizer::eraseDrawn(r.get(), kPaper, next.get()));
      RasterizerPtr third = rasterizerOn(bm, aa);
      EXPECT_TRUE(SplashRasterizer::eraseDrawn(next.get(), kPaper, third.get()));
    }
  }
}

// The shortcuts hold only for the colour the bitmap was erased with, and
// not at all before a whole erase to alpha 0.
TEST(SplashDrawnRows, OtherEraseColoursAndAlphasBlendEverything) {
  const SplashColor other = {1, 2, 3};
  for (uint8_t eraseAlpha : {0, 7}) {
    Page page(4, 2, false, eraseAlpha);
    SplashRasterBitmap *bm = page.bm.get();
    RasterizerPtr &r = page.r;
    RasterizerPtr next = rasterizerOn(bm, false);
    EXPECT_FALSE(SplashRasterizer::eraseDrawn(r.get(), other, next.get()));
    SplashRasterizer::blendOverBackground(r.get(), other);
    int a = eraseAlpha;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(bm->row(1)[9 + i], splashDiv255((255 - a) * other[i] + a * kPaper[i]));
    EXPECT_EQ(SplashRasterizer::eraseDrawn(r.get(), kPaper, next.get()), eraseAlpha == 0);
  }
}

// Pages in turn on one bitmap, as a document's pages are drawn: each ends
// with the blend, and the next starts with the erase of what was drawn.
// Drawing after the blend, or a page that never reaches its blend, must
// leave the next page as a whole erase would; every blend leaves alpha 255
// everywhere and every erase alpha 0.
TEST(SplashDrawnRows, PagesInTurnKeepThePlanesWhole) {
  const int w = 40, h = 30;
  std::vector<DrawCase> cases = drawCases();
  Page page(w, h, true, 0);
  SplashRasterBitmap *bm = page.bm.get();
  RasterizerPtr r = std::move(page.r);
  auto expectAlpha = [&](int want, const char *when) {
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(bm->alpha[i], want) << when << " at " << i;
  };
  // Per page: the drawing before the blend, whether the blend comes, and a
  // drawing after it.
  struct Step {
    int before;
    bool blend;
    int after;
  };
  const Step steps[] = {{0, true, -1}, {1, true, 2},  {-1, true, -1}, {3, false, -1},
                        {5, true, 6},  {4, true, -1}, {2, true, -1}};
  for (size_t k = 0; k < sizeof(steps) / sizeof(steps[0]); ++k) {
    SCOPED_TRACE(testing::Message() << "page " << k);
    const Step &s = steps[k];
    if (s.before >= 0) cases[s.before].draw(r.get());
    if (s.blend) {
      std::vector<uint8_t> colours(bm->row(0), bm->row(0) + static_cast<size_t>(bm->rowSize) * h);
      std::vector<uint8_t> alphas(bm->alpha, bm->alpha + w * h);
      SplashRasterizer::blendOverBackground(r.get(), kPaper);
      expectAlpha(255, "after the blend");
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
          ASSERT_EQ(bm->row(y)[x],
                    splashDiv255((255 - alphas[y * w + x / 3]) * kPaper[x % 3] +
                                 alphas[y * w + x / 3] * colours[y * bm->rowSize + x]))
              << "at " << x / 3 << "," << y;
    }
    if (s.after >= 0) cases[s.after].draw(r.get());
    RasterizerPtr next = rasterizerOn(bm, true);
    ASSERT_TRUE(SplashRasterizer::eraseDrawn(r.get(), kPaper, next.get()));
    r = std::move(next);
    expectAlpha(0, "after the erase");
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) ASSERT_EQ(bm->row(y)[x], kPaper[x % 3]) << "at " << x / 3;
  }
}
