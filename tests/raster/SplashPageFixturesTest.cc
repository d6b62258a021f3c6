// Whole pages of the documents made by tests/fixtures/gen/render_faults.py,
// rendered at 72 dpi with anti-aliasing and read at known pixels: patch meshes coloured by
// functions, 16-bit images, pattern-filled text and masks, check boxes with
// their own on-states, graphics-state line and font keys, Type 3 shape
// glyphs and a content stream without /Length; and pages built here whose
// 16-bit images are compared with their 8-bit forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"
#include "support/Fixtures.h"
#include "support/PdfWriter.h"

namespace {

using Pixel = std::vector<int>;

// Page 1 of a document, rendered at 72 dpi into an RGB bitmap.
class RenderedPage {
 public:
  explicit RenderedPage(std::string pdf) : bytes_(std::move(pdf)) {
    EXPECT_FALSE(bytes_.empty());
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

  // The pixels where the two pages differ (every pixel when their sizes do).
  int differences(const RenderedPage &other) const {
    const SplashRasterBitmap *a = dev_->getBitmap(), *b = other.dev_->getBitmap();
    if (a->width != b->width || a->height != b->height) return a->width * a->height;
    int n = 0;
    for (int y = 0; y < a->height; ++y)
      for (int x = 0; x < a->width; ++x) n += at(x, y) != other.at(x, y);
    return n;
  }

 private:
  std::string bytes_;
  std::unique_ptr<PdfDocument> doc_;
  std::unique_ptr<SplashOutputDev> dev_;
};

class RenderedFixture : public RenderedPage {
 public:
  explicit RenderedFixture(const std::string &name)
      : RenderedPage(readFile(fixture("render/" + name))) {}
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
  // The mask filled with the shading covers 510..630 x 30..150 and its hole
  // 540..600 x 60..120, to the pixel on every side.
  for (int y : {31, 90, 148}) {
    EXPECT_NEAR_PIXEL(p, 510, y, {0, 0, 255});
    EXPECT_NEAR_PIXEL(p, 629, y, {0, 0, 255});
    EXPECT_NEAR_PIXEL(p, 509, y, {255, 255, 255});
    EXPECT_NEAR_PIXEL(p, 630, y, {255, 255, 255});
  }
  for (int x : {511, 570, 628}) {
    EXPECT_NEAR_PIXEL(p, x, 30, {0, 0, 255});
    EXPECT_NEAR_PIXEL(p, x, 149, {0, 0, 255});
    EXPECT_NEAR_PIXEL(p, x, 29, {255, 255, 255});
    EXPECT_NEAR_PIXEL(p, x, 150, {255, 255, 255});
  }
  EXPECT_NEAR_PIXEL(p, 539, 90, {0, 0, 255});
  EXPECT_NEAR_PIXEL(p, 540, 90, {255, 255, 255});
  EXPECT_NEAR_PIXEL(p, 599, 90, {255, 255, 255});
  EXPECT_NEAR_PIXEL(p, 600, 90, {0, 0, 255});
  EXPECT_NEAR_PIXEL(p, 570, 59, {0, 0, 255});
  EXPECT_NEAR_PIXEL(p, 570, 60, {255, 255, 255});
  EXPECT_NEAR_PIXEL(p, 570, 119, {255, 255, 255});
  EXPECT_NEAR_PIXEL(p, 570, 120, {0, 0, 255});
}

// Images of 8 x 4 pixels in every kind of colour space, with Decode arrays,
// a soft mask, a colour key and a stencil mask, at 8 or 16 bits a sample:
// each 16-bit sample is the 8-bit one as its high byte and a low byte that
// differs from pixel to pixel.
std::string imagePage(int bits) {
  PdfWriter w;
  int icc = w.addStream("/N 3 /Alternate /DeviceRGB", "not a profile");
  int tints =
      w.addStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add 2 div }");
  const std::string cal = "<< /WhitePoint [0.9505 1 1.089] >>";
  struct Space {
    std::string cs;
    int comps;
    std::string extra;
  };
  const std::vector<Space> spaces = {
      {"/DeviceGray", 1, ""},
      {"[/CalGray " + cal + "]", 1, ""},
      {"/DeviceRGB", 3, ""},
      {"[/CalRGB " + cal + "]", 3, ""},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]", 3, ""},
      {"[/ICCBased " + PdfWriter::ref(icc) + "]", 3, ""},
      {"/DeviceCMYK", 4, ""},
      {"[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
       "/C1 [0.2 0.4 0.9] /N 1 >>]",
       1, ""},
      {"[/DeviceN [/A /B] /DeviceRGB " + PdfWriter::ref(tints) + "]", 2, ""},
      {"/DeviceGray", 1, "/Decode [1 0]"},
      {"/DeviceRGB", 3, "/Decode [0 0.5 1 0 0 1]"},
      // Soft mask, colour key (the red level 109 is transparent) and stencil.
      {"/DeviceRGB", 3, "/SMask SOFT"},
      {"/DeviceRGB", 3,
       bits == 16 ? "/Mask [27904 28159 0 65535 0 65535]" : "/Mask [109 109 0 255 0 255]"},
      {"/DeviceRGB", 3, "/Mask STENCIL"},
  };
  auto samples = [&](int comps) {
    std::string data;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x)
        for (int c = 0; c < comps; ++c) {
          data += static_cast<char>((x + 3 * c + 2 * y) % 8 * 255 / 7);
          if (bits == 16) data += static_cast<char>(0x35 * x + 0x5b * c + 0x11 * y);
        }
    return data;
  };
  auto image = [&](const std::string &cs, const std::string &extra, const std::string &data) {
    return w.addStream("/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent " +
                           std::to_string(bits) + " /ColorSpace " + cs + " " + extra,
                       data);
  };
  int soft = image("/DeviceGray", "", samples(1));
  int stencil = w.addStream("/Type /XObject /Subtype /Image /Width 8 /Height 4 /ImageMask true",
                            std::string("\x0f\x3c\xf0\x81", 4));
  std::string xobjects, content = "0 1 0 rg 0 30 440 30 re f ";
  for (size_t i = 0; i < spaces.size(); ++i) {
    std::string extra = spaces[i].extra;
    size_t at = extra.find("SOFT");
    if (at != std::string::npos) extra.replace(at, 4, PdfWriter::ref(soft));
    at = extra.find("STENCIL");
    if (at != std::string::npos) extra.replace(at, 7, PdfWriter::ref(stencil));
    int obj = image(spaces[i].cs, extra, samples(spaces[i].comps));
    xobjects += "/I" + std::to_string(i) + " " + PdfWriter::ref(obj) + " ";
    content += "q 40 0 0 20 " + std::to_string(10 + 60 * (i % 7)) + " " +
               std::to_string(5 + 30 * (i / 7)) + " cm /I" + std::to_string(i) + " Do Q ";
  }
  return w.finishOnePage("<< /XObject << " + xobjects + ">> >>", content, 440, 60);
}

// Every image draws (something other than the page's white or the green
// behind the masked ones), and the 16-bit page is the 8-bit page pixel for
// pixel: the low bytes change nothing in any colour space.
TEST(SplashPageFixtures, SixteenBitImagesDrawAsTheirHighBytesInEverySpace) {
  RenderedPage p16(imagePage(16)), p8(imagePage(8));
  auto drawn = [](const Pixel &c) {
    return !(c[0] == 255 && c[1] == 255 && c[2] == 255) && !(c[0] == 0 && c[1] == 255 && c[2] == 0);
  };
  for (int i = 0; i < 14; ++i) {
    int x = 10 + 60 * (i % 7), y = 5 + 30 * (i / 7);
    EXPECT_GT(p16.count(x + 1, y + 1, x + 39, y + 19, drawn), 100) << "image " << i;
  }
  EXPECT_EQ(p16.differences(p8), 0);
}

// 16-bit samples that differ only in their low bytes: Indexed samples
// 0, 1, 2, 3 and 0x0100 (past the palette: its last entry), and colour-key
// ranges that end inside the samples of one high byte.
TEST(SplashPageFixtures, SixteenBitIndexAndKeyUseTheFullSample) {
  PdfWriter w;
  int indexed = w.addStream(
      "/Type /XObject /Subtype /Image /Width 5 /Height 1 /BitsPerComponent 16 "
      "/ColorSpace [/Indexed /DeviceRGB 3 <ff0000 00ff00 0000ff ffff00>]",
      std::string("\x00\x00\x00\x01\x00\x02\x00\x03\x01\x00", 10));
  // Red 0x6d00, 0x6d7f, 0x6d80 and 0x6dff over a key of 0x6d40..0x6d7f.
  std::string rgb;
  for (int low : {0x00, 0x7f, 0x80, 0xff})
    rgb += std::string("\x6d") + static_cast<char>(low) + std::string(4, '\0');
  int keyed = w.addStream(
      "/Type /XObject /Subtype /Image /Width 4 /Height 1 /BitsPerComponent 16 "
      "/ColorSpace /DeviceRGB /Mask [27968 28031 0 65535 0 65535]",
      rgb);
  RenderedPage p(w.finishOnePage(
      "<< /XObject << /A " + PdfWriter::ref(indexed) + " /B " + PdfWriter::ref(keyed) + " >> >>",
      "1 1 1 rg 0 0 200 100 re f q 100 0 0 20 0 60 cm /A Do Q "
      "q 80 0 0 20 0 10 cm /B Do Q",
      200, 100));
  EXPECT_NEAR_PIXEL(p, 10, 70, {255, 0, 0});
  EXPECT_NEAR_PIXEL(p, 30, 70, {0, 255, 0});
  EXPECT_NEAR_PIXEL(p, 50, 70, {0, 0, 255});
  EXPECT_NEAR_PIXEL(p, 70, 70, {255, 255, 0});
  EXPECT_NEAR_PIXEL(p, 90, 70, {255, 255, 0});
  // 0x6d00 drawn, 0x6d7f keyed out, 0x6d80 and 0x6dff drawn.
  EXPECT_NEAR_PIXEL(p, 10, 20, {109, 0, 0});
  EXPECT_NEAR_PIXEL(p, 30, 20, {255, 255, 255});
  EXPECT_NEAR_PIXEL(p, 50, 20, {109, 0, 0});
  EXPECT_NEAR_PIXEL(p, 70, 20, {109, 0, 0});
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
