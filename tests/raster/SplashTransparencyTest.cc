// Transparency on the page rendering device, through the interpreter:
// blend modes, constant alpha, isolated and non-isolated groups over a known
// backdrop, luminosity and alpha soft masks, groups at the bitmap's edge,
// and shadings and tiling patterns at known pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/ContentInterpreter.h"
#include "content/ContentTestSupport.h"
#include "raster/SplashBlendFunctions.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"

namespace {

using Pixel = std::vector<int>;

// Renders the content on a 20 x 20 point page at 72 dpi into RGB, with the
// resources of the fixture, and keeps the device for reading pixels.
struct Render {
  ContentFixture f;
  std::unique_ptr<SplashOutputDev> dev;
  explicit Render(const std::string &resources = "<< >>") { f.setResources(resources); }
  void run(const std::string &content) {
    const SplashColor white = {255, 255, 255};
    dev.reset(new SplashOutputDev(splashModeRGB8, 1, false, white, true, false, 1));
    dev->startDocument(nullptr);
    static const double box[4] = {0, 0, 20, 20};
    ContentInterpreter interp(nullptr, dev.get(), 1, f.resources->getDict(), 72, 72, box, nullptr,
                              0, 7, nullptr, nullptr);
    interp.drawContent(f.stream(content), true);
  }
  // The pixel whose centre is at user (x + 0.5, y + 0.5) of the page.
  Pixel at(int x, int y) const {
    SplashColor c = {0, 0, 0};
    SplashRasterBitmap::readPixel(dev->getBitmap(), x, 19 - y, c);
    return {c[0], c[1], c[2]};
  }
};

const Pixel kWhite = {255, 255, 255};
const Pixel kBlack = {0, 0, 0};

TEST(SplashBlendFunctions, SeparableModes) {
  const SplashColor s = {200, 100, 30}, d = {60, 180, 250};
  struct Case {
    int mode;
    Pixel want;
  } cases[] = {
      {1, {47, 70, 29}},      // d s / 255
      {2, {213, 210, 251}},   // d + s - d s / 255
      {3, {94, 164, 247}},    // by d: 2 s d / 255 below 128, else screen-like
      {4, {60, 100, 30}},     // smaller
      {5, {200, 180, 250}},   // larger
      {6, {255, 255, 255}},   // d 255 / (255 - s), at most 255
      {7, {7, 64, 213}},      // 255 - (255 - d) 255 / s, or 0
      {8, {171, 141, 58}},    // overlay with s and d swapped
      {9, {95, 169, 247}},    // soft light
      {10, {140, 80, 220}},   // difference
      {11, {166, 139, 222}},  // d + s - 2 d s / 255
  };
  for (const Case &c : cases) {
    SplashColor out = {0, 0, 0};
    SplashBlendFunctionTable[c.mode](s, d, out, splashModeRGB8);
    EXPECT_EQ((Pixel{out[0], out[1], out[2]}), c.want) << "mode " << c.mode;
    // Grey modes blend component 0 alone.
    SplashColor grey = {0, 7, 7};
    SplashBlendFunctionTable[c.mode](s, d, grey, splashModeMono8);
    EXPECT_EQ(grey[0], c.want[0]) << "mode " << c.mode;
    EXPECT_EQ(grey[1], 7) << "mode " << c.mode;
  }
  EXPECT_EQ(SplashBlendFunctionTable[0], nullptr);
}

TEST(SplashBlendFunctions, HueSaturationValue) {
  struct Case {
    int r, g, b, h, s, v;
  } cases[] = {
      {255, 0, 0, 0, 255, 255},    {0, 255, 0, 120, 255, 255}, {0, 0, 255, 240, 255, 255},
      {255, 255, 0, 60, 255, 255}, {128, 128, 128, 0, 0, 128}, {0, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    int h, s, v;
    rgbToHsv(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_EQ((Pixel{h, s, v}), (Pixel{c.h, c.s, c.v})) << c.r << " " << c.g << " " << c.b;
    int r, g, b;
    hsvToRgb(c.h, c.s, c.v, &r, &g, &b);
    EXPECT_EQ((Pixel{r, g, b}), (Pixel{c.r, c.g, c.b})) << c.h << " " << c.s << " " << c.v;
  }
  // Non-separable modes: hue from the source, the rest from the
  // destination; grey modes keep the destination.
  const SplashColor red = {255, 0, 0}, grey = {128, 128, 128}, green = {0, 200, 0};
  SplashColor out = {0, 0, 0};
  blendLuminosity(grey, green, out, splashModeRGB8);
  EXPECT_EQ((Pixel{out[0], out[1], out[2]}), (Pixel{0, 128, 0}));
  blendHue(red, green, out, splashModeRGB8);
  EXPECT_EQ((Pixel{out[0], out[1], out[2]}), (Pixel{200, 0, 0}));
  blendSaturation(grey, green, out, splashModeRGB8);
  EXPECT_EQ((Pixel{out[0], out[1], out[2]}), (Pixel{200, 200, 200}));
  SplashColor mono = {9, 0, 0};
  blendColor(red, green, mono, splashModeMono8);
  EXPECT_EQ(mono[0], 0);
}

TEST(SplashTransparency, BlendModeAndConstantAlpha) {
  Render r("<< /ExtGState << /Mul << /BM /Multiply >> /Half << /ca 0.5 >> >> >>");
  r.run("1 0.5 0 rg 0 0 20 20 re f /Mul gs 0.5 0.5 1 rg 0 0 10 20 re f");
  EXPECT_EQ(r.at(5, 5), (Pixel{128, 64, 0}));
  EXPECT_EQ(r.at(15, 5), (Pixel{255, 128, 0}));

  Render a("<< /ExtGState << /Half << /ca 0.5 >> >> >>");
  a.run("/Half gs 0 g 0 0 10 20 re f");
  EXPECT_EQ(a.at(5, 5), (Pixel{127, 127, 127}));
  EXPECT_EQ(a.at(15, 5), kWhite);
}

// Two overlapping opaque squares in a group drawn at alpha 0.5: the group
// is flattened first, so the overlap is no darker than the rest.
TEST(SplashTransparency, GroupsComposeAsAWhole) {
  Render r("<< /ExtGState << /Half << /ca 0.5 >> >> >>");
  r.f.addResource(
      "XObject", "G",
      r.f.stream("0 g 0 0 12 12 re f 6 6 12 12 re f",
                 "/Subtype /Form /BBox [0 0 20 20] /Group << /S /Transparency /I true >>"));
  r.run("/Half gs /G Do");
  EXPECT_EQ(r.at(2, 2), (Pixel{127, 127, 127}));
  EXPECT_EQ(r.at(8, 8), (Pixel{127, 127, 127}));
  EXPECT_EQ(r.at(16, 2), kWhite);
}

// Blue inside a group over a red page, at half alpha in an isolated group
// (composited once onto the page) and opaque in a non-isolated one (which
// starts from the page's pixels).
TEST(SplashTransparency, IsolatedAndNonIsolatedGroups) {
  struct Case {
    bool isolated;
    const char *alpha;
    Pixel want;
  } cases[] = {
      {true, "0.5", {127, 0, 128}},
      {true, "1", {0, 0, 255}},
      {false, "1", {0, 0, 255}},
  };
  for (const Case &c : cases) {
    Render r("<< >>");
    r.f.addResource(
        "XObject", "G",
        r.f.stream("/H gs 0 0 1 rg 0 0 10 10 re f",
                   std::string("/Subtype /Form /BBox [0 0 20 20] /Resources << /ExtGState << /H "
                               "<< /ca ") +
                       c.alpha + " >> >> >> /Group << /S /Transparency /I " +
                       (c.isolated ? "true" : "false") + " >>"));
    r.run("1 0 0 rg 0 0 20 20 re f /G Do");
    EXPECT_EQ(r.at(5, 5), c.want) << c.isolated << " " << c.alpha;
    EXPECT_EQ(r.at(15, 15), (Pixel{255, 0, 0})) << c.isolated << " " << c.alpha;
  }
}

// Blue at half alpha inside a group over a red backdrop that is opaque or
// itself at half alpha (over the white paper). A non-isolated group starts
// from the backdrop, so its pixels hold the backdrop already; compositing
// the group must not add the backdrop a second time. With Multiply inside,
// a non-isolated group blends with the backdrop, an isolated one with
// nothing.
TEST(SplashTransparency, GroupsOverOpaqueAndTranslucentBackdrops) {
  struct Case {
    bool isolated;
    const char *backdropAlpha;
    const char *blendMode;
    Pixel want;
  } cases[] = {
      {true, "1", "Normal", {127, 0, 128}},      {false, "1", "Normal", {127, 0, 128}},
      {true, "0.5", "Normal", {127, 63, 191}},   {false, "0.5", "Normal", {127, 63, 190}},
      {true, "1", "Multiply", {127, 0, 128}},    {false, "1", "Multiply", {127, 0, 0}},
      {true, "0.5", "Multiply", {127, 63, 191}}, {false, "0.5", "Multiply", {127, 63, 125}},
  };
  for (const Case &c : cases) {
    Render r(std::string("<< /ExtGState << /B << /ca ") + c.backdropAlpha + " >> >> >>");
    r.f.addResource(
        "XObject", "G",
        r.f.stream("/H gs 0 0 1 rg 0 0 10 10 re f",
                   std::string("/Subtype /Form /BBox [0 0 20 20] /Resources << /ExtGState << /H "
                               "<< /ca 0.5 /BM /") +
                       c.blendMode + " >> >> >> /Group << /S /Transparency /I " +
                       (c.isolated ? "true" : "false") + " >>"));
    r.run("q /B gs 1 0 0 rg 0 0 20 20 re f Q /G Do");
    std::string label = std::string(c.isolated ? "isolated " : "non-isolated ") + c.blendMode +
                        " over alpha " + c.backdropAlpha;
    EXPECT_EQ(r.at(5, 5), c.want) << label;
    // Outside the group's content the backdrop shows unchanged.
    EXPECT_EQ(r.at(15, 15), r.at(15, 5)) << label;
  }
}

std::string maskGState(const std::string &kind, const std::string &groupContent,
                       const std::string &extra = "") {
  return "<< /ExtGState << /SM << /SMask << /S /" + kind + " " + extra + " /G << /Length " +
         std::to_string(groupContent.size()) +
         " /BBox [0 0 20 20] /Group << /S /Transparency /CS /DeviceGray >> >> stream\n" +
         groupContent + "\nendstream >> >> >> >>";
}

TEST(SplashTransparency, LuminositySoftMask) {
  // White in the left half of the mask: only there does the black fill show.
  Render r(maskGState("Luminosity", "1 g 0 0 10 20 re f"));
  r.run("/SM gs 0 g 0 0 20 20 re f");
  EXPECT_EQ(r.at(5, 5), kBlack);
  EXPECT_EQ(r.at(15, 5), kWhite);

  // Grey 0.5 lets half through; a Q ends the mask.
  Render g(maskGState("Luminosity", "0.5 g 0 0 20 20 re f"));
  g.run("q /SM gs 0 g 0 0 10 20 re f Q 0 g 10 0 10 20 re f");
  EXPECT_EQ(g.at(5, 5), (Pixel{127, 127, 127}));
  EXPECT_EQ(g.at(15, 5), kBlack);
}

// An alpha mask takes the group's alpha, not its colour: black drawn in the
// mask's left half lets the fill through there.
TEST(SplashTransparency, AlphaSoftMaskUsesTheGroupsAlpha) {
  Render r(maskGState("Alpha", "0 g 0 0 10 20 re f"));
  r.run("/SM gs 0 g 0 0 20 20 re f");
  EXPECT_EQ(r.at(5, 5), kBlack);
  EXPECT_EQ(r.at(15, 5), kWhite);
}

// A transfer function whose output passes 1 gives a fully opaque mask
// byte, not a wrapped one.
TEST(SplashTransparency, SoftMaskBytesClamp) {
  Render r(maskGState("Luminosity", "1 g 0 0 20 20 re f",
                      "/TR << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1.002] /N 1 >>"));
  r.run("/SM gs 0 g 0 0 20 20 re f");
  EXPECT_EQ(r.at(5, 5), kBlack);

  // A backdrop colour beyond 1 converts as white, not as a wrapped byte.
  Render b(maskGState("Luminosity", "", "/BC [5]"));
  b.run("/SM gs 0 g 0 0 20 20 re f");
  EXPECT_EQ(b.at(5, 5), kBlack);
}

// Groups whose boxes start at or reach past the bitmap's right and bottom
// edges: painted and made masks without reading or writing outside.
TEST(SplashTransparency, GroupsAtTheBitmapEdge) {
  for (const char *bbox : {"[20 0 30 10]", "[0 -10 20 0]", "[15 -5 40 5]", "[-50 -50 -30 -30]"}) {
    Render r("<< >>");
    r.f.addResource(
        "XObject", "G",
        r.f.stream("0 g -100 -100 300 300 re f",
                   std::string("/Subtype /Form /Group << /S /Transparency >> /BBox ") + bbox));
    r.f.addResource(
        "ExtGState", "SM",
        r.f.parse(std::string("<< /SMask << /S /Luminosity /G << /Length 0 /BBox ") + bbox +
                  " /Group << /S /Transparency /CS /DeviceGray >> >> stream\n\nendstream >> >>"));
    r.run("/G Do /SM gs 0 g 0 0 20 20 re f");
    EXPECT_EQ(r.at(19, 19), kWhite) << bbox;
  }
}

TEST(SplashTransparency, AxialAndRadialColourAtPoints) {
  Render a(
      "<< /Shading << /S << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 20 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>");
  a.run("/S sh");
  // Every pixel takes the colour at its centre.
  for (int x : {0, 5, 10, 15, 19}) {
    int want = static_cast<int>((x + 0.5) / 20.0 * 255 + 0.5);
    EXPECT_NEAR(a.at(x, 10)[0], want, 2) << x;
    EXPECT_EQ(a.at(x, 10)[0], a.at(x, 3)[0]) << x;
  }

  Render r(
      "<< /Shading << /S << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [10 10 0 10 10 10] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>");
  r.run("/S sh");
  Pixel centre = r.at(10, 10), ring = r.at(15, 10);
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[2], 55);
  EXPECT_NEAR(ring[0], 127, 30);
  EXPECT_NEAR(ring[2], 127, 30);
  // Outside the last circle, without extend, nothing is painted.
  EXPECT_EQ(r.at(0, 0), kWhite);
}

// A shading of one colour at alpha 0.5 leaves every pixel it paints the
// same: no pixel is painted twice (which would darken it) or left out.
TEST(SplashTransparency, ShadingsPaintEachPixelOnce) {
  const char *shadings[] = {
      "/ShadingType 2 /Coords [0 0 20 3] /Extend [true true]",
      "/ShadingType 3 /Coords [10 10 0 10 10 15] /Extend [false true]",
      "/ShadingType 3 /Coords [3 4 2 15 12 9] /Extend [true true]",
  };
  for (const char *sh : shadings) {
    Render r(std::string("<< /ExtGState << /Half << /ca 0.5 >> >> /Shading << /S << ") + sh +
             " /ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1] /C0 [0] "
             "/C1 [0] /N 1 >> >> >> >>");
    r.run("/Half gs /S sh");
    // The cone of the last shading leaves the corner behind its tip white.
    int painted = 0;
    for (int x = 0; x < 20; ++x) {
      for (int y = 0; y < 20; ++y) {
        Pixel p = r.at(x, y);
        if (p == kWhite) continue;
        ++painted;
        ASSERT_EQ(p, (Pixel{127, 127, 127})) << sh << " at " << x << "," << y;
      }
    }
    EXPECT_GT(painted, 200) << sh;
  }
}

// Shadings keep to a clip path.
TEST(SplashTransparency, ClippedShadingKeepsToTheClip) {
  Render r(
      "<< /Shading << /S << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 0 20] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> >> >> >>");
  r.run("0 0 m 20 0 l 0 20 l h W n /S sh");
  // Below the diagonal x + y = 20 black, above it white; the pixels it
  // crosses are painted.
  EXPECT_EQ(r.at(2, 2), kBlack);
  EXPECT_EQ(r.at(15, 2), kBlack);
  EXPECT_EQ(r.at(12, 12), kWhite);
  EXPECT_EQ(r.at(19, 19), kWhite);
  EXPECT_NE(r.at(10, 9), kWhite);
}

// Radial shadings between circles that do not enclose each other paint
// the cone the circles sweep, with the colour of the largest parameter.
TEST(SplashTransparency, RadialConeColours) {
  Render r(
      "<< /Shading << /S << /ShadingType 3 /ColorSpace /DeviceGray /Coords [4 10 2 16 10 2] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>");
  r.run("/S sh");
  // The pixel centre (x + 0.5, 9.5) lies half a unit off the axis: the
  // largest circle through it has its centre sqrt(4 - 0.25) further on.
  for (int x : {4, 8, 12}) {
    int want = static_cast<int>((x + 0.5 + std::sqrt(3.75) - 4) / 12 * 255 + 0.5);
    EXPECT_NEAR(r.at(x, 9)[0], want, 2) << x;
  }
  // Outside the swept band (|y - 10| > 2) and beyond the ends nothing.
  EXPECT_EQ(r.at(10, 15), kWhite);
  EXPECT_EQ(r.at(0, 9), kWhite);
  EXPECT_EQ(r.at(19, 9), kWhite);
}

TEST(SplashTransparency, TileCellRepeatsAtItsSteps) {
  Render r("<< >>");
  r.f.addResource("Pattern", "P",
                  r.f.stream("0 g 0 0 2 2 re f",
                             "/PatternType 1 /PaintType 1 /TilingType 1 "
                             "/BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources << >>"));
  r.run("/Pattern cs /P scn 0 0 20 20 re f");
  // Sampled away from the square's edges: its middle in every cell is
  // black, the gap between cells white.
  for (int x = 0; x < 20; ++x) {
    for (int y = 0; y < 20; ++y) {
      if (x % 5 == 0 && y % 5 == 0) {
        EXPECT_EQ(r.at(x, y), kBlack) << x << "," << y;
      } else if (x % 5 == 3 || y % 5 == 3) {
        EXPECT_EQ(r.at(x, y), kWhite) << x << "," << y;
      }
    }
  }
}

}  // namespace
