// Whole pages of the documents made by tests/fixtures/gen/render_faults.py,
// rendered at 72 dpi with anti-aliasing and read at known pixels: patch meshes coloured by
// functions, 16-bit images, pattern-filled text and masks, check boxes with
// their own on-states, graphics-state line and font keys, Type 3 shape
// glyphs and a content stream without /Length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"
#include "support/Fixtures.h"

namespace {

using Pixel = std::vector<int>;

class RenderedFixture {
 public:
  explicit RenderedFixture(const std::string &name) : bytes_(readFile(fixture("render/" + name))) {
    EXPECT_FALSE(bytes_.empty()) << name;
    doc_.reset(
        new PdfDocument(bytes_.data(), static_cast<uint32_t>(bytes_.size()), nullptr, nullptr));
    const SplashColor white = {255, 255, 255};
    dev_.reset(new SplashOutputDev(splashModeRGB8, 4, false, white, true, true, 1));
    dev_->startDocument(doc_->getXRef());
    doc_->getPage(1)->display(dev_.get(), 72, 72, 0, false, true, -1, -1, -1, -1, false,
                              doc_->getCatalog(), nullptr, nullptr);
  }

  // The pixel at the point (x, y) of user space.
  Pixel at(int x, int y) const {
    SplashColor c = {0, 0, 0};
    const SplashRasterBitmap *bm = dev_->getBitmap();
    SplashRasterBitmap::readPixel(bm, x, bm->height - 1 - y, c);
    return {c[0], c[1], c[2]};
  }

  // Pixels of the box [x0, x1) x [y0, y1) that the test accepts.
  template <class Test>
  int count(int x0, int y0, int x1, int y1, Test test) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += test(at(x, y));
    return n;
  }

 private:
  std::string bytes_;
  std::unique_ptr<PdfDocument> doc_;
  std::unique_ptr<SplashOutputDev> dev_;
};

bool near(const Pixel &p, const Pixel &want, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(p[i] - want[i]) > tolerance) return false;
  return true;
}

#define EXPECT_NEAR_PIXEL(page, x, y, ...)                                                     \
  EXPECT_TRUE(near((page).at(x, y), Pixel(__VA_ARGS__), 24))                                   \
      << "at " << (x) << "," << (y) << ": " << (page).at(x, y)[0] << " " << (page).at(x, y)[1] \
      << " " << (page).at(x, y)[2]

// t runs from 0 on the left edge to 1 (or 1000) on the right; the colours
// are the functions' values at t, not t itself.
TEST(SplashPageFixtures, PatchMeshesEvaluateTheirFunctions) {
  RenderedFixture p("patch-function.pdf");
  EXPECT_NEAR_PIXEL(p, 2, 50, {250, 0, 5});
  EXPECT_NEAR_PIXEL(p, 50, 50, {128, 0, 128});
  EXPECT_NEAR_PIXEL(p, 97, 50, {5, 0, 250});
  // The stitching function over 0..1000: green, yellow at 500, magenta.
  EXPECT_NEAR_PIXEL(p, 125, 50, {128, 255, 0});
  EXPECT_NEAR_PIXEL(p, 150, 50, {255, 255, 0});
  EXPECT_NEAR_PIXEL(p, 175, 50, {255, 128, 128});
}

TEST(SplashPageFixtures, SixteenBitImagesMasksAndKeys) {
  RenderedFixture p("image16.pdf");
  EXPECT_NEAR_PIXEL(p, 25, 75, {0, 0, 0});        // grey 0
  EXPECT_NEAR_PIXEL(p, 75, 75, {192, 192, 192});  // grey 0xC000
  EXPECT_NEAR_PIXEL(p, 125, 75, {255, 0, 0});
  EXPECT_NEAR_PIXEL(p, 175, 75, {0, 128, 255});
  EXPECT_TRUE(p.at(225, 75)[0] < 64) << p.at(225, 75)[0];  // CMYK black
  EXPECT_NEAR_PIXEL(p, 275, 75, {255, 255, 255});
  // A 16-bit soft mask: opaque, then a quarter over the green.
  EXPECT_NEAR_PIXEL(p, 25, 25, {255, 0, 0});
  EXPECT_NEAR_PIXEL(p, 75, 25, {0, 223, 64});
  // The colour key of 16-bit values hides the red sample.
  EXPECT_NEAR_PIXEL(p, 125, 25, {0, 255, 0});
  EXPECT_NEAR_PIXEL(p, 175, 25, {0, 0, 255});
}

TEST(SplashPageFixtures, PatternsPaintThroughGlyphsAndMasks) {
  RenderedFixture p("pattern-text.pdf");
  auto black = [](const Pixel &c) { return c[0] < 40 && c[1] < 40 && c[2] < 40; };
  auto green = [](const Pixel &c) { return c[0] < 40 && c[1] > 130 && c[2] < 40; };
  auto shaded = [](const Pixel &c) { return c[0] > 100 && c[1] < 40 && c[2] > 20; };
  auto blue = [](const Pixel &c) { return c[0] < 40 && c[1] < 40 && c[2] > 200; };
  // The shading through three glyphs and nowhere else, nothing flat black.
  int inGlyphs = p.count(0, 0, 190, 180, shaded);
  EXPECT_GT(inGlyphs, 800);
  EXPECT_LT(inGlyphs, 6000);
  EXPECT_EQ(p.count(0, 0, 190, 180, black), 0);
  EXPECT_NEAR_PIXEL(p, 150, 150, {255, 255, 255});
  // The tiling pattern inside a stroked glyph (mode 2): green cells.
  int cells = p.count(190, 0, 320, 180, green);
  EXPECT_GT(cells, 400);
  EXPECT_LT(cells, 8000);
  // Image masks: the tiling cells, then the shading's far end.
  EXPECT_GT(p.count(320, 0, 500, 180, green), 5000);
  EXPECT_EQ(p.count(320, 0, 500, 180, black), 0);
  EXPECT_NEAR_PIXEL(p, 410, 90, {255, 255, 255});  // the mask's hole
  EXPECT_GT(p.count(500, 0, 640, 180, blue), 5000);
  EXPECT_EQ(p.count(500, 0, 640, 180, black), 0);
}

// The on-states are /Checked, /One and /Two: the appearances of the chosen
// states stay although the form asks for new appearances.
TEST(SplashPageFixtures, ButtonsKeepTheirOnStateAppearances) {
  RenderedFixture p("checkbox-onstate.pdf");
  EXPECT_NEAR_PIXEL(p, 30, 30, {255, 0, 0});
  EXPECT_NEAR_PIXEL(p, 80, 30, {255, 255, 255});
  EXPECT_NEAR_PIXEL(p, 65, 30, {0, 0, 255});
  EXPECT_NEAR_PIXEL(p, 130, 30, {255, 0, 0});
}

TEST(SplashPageFixtures, GraphicsStateLineAndFontKeys) {
  RenderedFixture p("extgstate-keys.pdf");
  // LW 8 with round caps (LC 1): 4 units each side of the line and past its
  // start.
  EXPECT_NEAR_PIXEL(p, 16, 82, {0, 0, 255});
  EXPECT_NEAR_PIXEL(p, 7, 80, {0, 0, 255});
  EXPECT_NEAR_PIXEL(p, 16, 86, {255, 255, 255});
  // D [[12 6] 0]: the first gap, 22 to 28, is open between the caps.
  EXPECT_NEAR_PIXEL(p, 24, 83, {255, 255, 255});
  // Font [the font 40] replaces the 10-point Tf: the B's stem is 40 high.
  EXPECT_NEAR_PIXEL(p, 14, 20, {0, 128, 0});
}

TEST(SplashPageFixtures, Type3ShapeGlyphsTakeTheTextColour) {
  RenderedFixture p("type3-d1.pdf");
  EXPECT_NEAR_PIXEL(p, 20, 20, {0, 0, 255});  // the d1 glyph's fill
  EXPECT_NEAR_PIXEL(p, 30, 30, {0, 0, 255});  // and its stroke
  EXPECT_NEAR_PIXEL(p, 60, 40, {0, 0, 255});
  EXPECT_NEAR_PIXEL(p, 110, 20, {255, 0, 0});  // d0 keeps its own colour
}

TEST(SplashPageFixtures, ContentWithoutLength) {
  RenderedFixture p("no-length.pdf");
  EXPECT_NEAR_PIXEL(p, 50, 25, {0, 128, 0});
  EXPECT_NEAR_PIXEL(p, 50, 70, {255, 0, 0});
}

}  // namespace
