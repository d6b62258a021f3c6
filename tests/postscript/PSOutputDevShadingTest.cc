// Smooth shadings through the PostScript device: subdivided by the prolog's
// procedures from Level 2 on, painted as fills below it, and at every level
// the interpreter's page looks like the engine's own rendering.  The
// document's function program texts never reach the output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PSTestSupport.h"
#include "support/PdfWriter.h"

namespace {

using pstest::countOf;
using pstest::writePS;

// A 300 x 100 page: an axial shading (exponential function) clipped to the
// left third, a radial one (extended outwards) through a shading pattern
// whose Type 4 function holds a comment that a form feed would end in
// PostScript, and a function-based shading on the right third.  The extra resources add
// shadings the device must decline.
std::string shadingDocument(const std::string &extraShadings, const std::string &extraContent) {
  PdfWriter w;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int exponential = w.add("<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>");
  int program = w.addStream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
                            "{ dup 1 exch sub % \f (TaviInjected) print showpage\n 0.5 }");
  int grid = w.addStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                         "{ 2 copy mul 3 1 roll }");
  int axial = w.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 90 0] /Function " +
                    PdfWriter::ref(exponential) + " /Extend [true true] >>");
  int radial = w.add(
      "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 50 0 150 50 45] /Extend [false true] "
      "/Function " +
      PdfWriter::ref(program) + " >>");
  int function = w.add(
      "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
      "/Matrix [100 0 0 100 200 0] /Function " +
      PdfWriter::ref(grid) + " >>");
  int contents = w.addStream("",
                             "q 0 0 100 100 re W n /Sh1 sh Q\n"
                             "/Pattern cs /P1 scn 100 0 100 100 re f\n"
                             "/Sh3 sh\n" +
                                 extraContent);
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 300 100] /Resources << /Shading << /Sh1 " +
                  PdfWriter::ref(axial) + " /Sh3 " + PdfWriter::ref(function) + extraShadings +
                  " >> /Pattern << /P1 << /PatternType 2 /Shading " + PdfWriter::ref(radial) +
                  " >> >> >> /Contents " + PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

TEST(PSShading, InterpreterPaintsWhatTheEngineRenders) {
  std::string pdf = shadingDocument("", "");
  Raster own = pstest::ownRendering(pdf);
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(ps.find("TaviInjected"), std::string::npos);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    // Three shadings written at Levels 2 and 3; below them, and at the
    // separation levels (which take DeviceCMYK shadings only), painted as
    // fills.
    EXPECT_EQ(
        countOf(ps, " 0 axialSH\n") + countOf(ps, " 0 radialSH\n") + countOf(ps, " 0 funcSH\n"),
        level == 2 || level == 4 ? 3u : 0u);
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(
        runGhostscript(ps, false, &r, &log, pstest::cmykLevel(level) ? "-dUseFastColor" : ""))
        << log;
    EXPECT_EQ(log.find("TaviInjected"), std::string::npos);
    pstest::cropToPage(&r, 300, 100);
    // Level 1 writes gray: compared at points there.
    if (level == 0) {
      EXPECT_TRUE(pstest::shows(level, r.at(15, 50), 255, 0, 0));
      EXPECT_TRUE(pstest::shows(level, r.at(95, 50), 0, 0, 255));
      continue;
    }
    EXPECT_GE(blockPsnr(own, r), 30.0);
  }
}

TEST(PSShading, UnusableShadingsAreLeftToTheInterpreter) {
  // Shadings PostScript refuses (an empty domain, a negative radius, a
  // stitching function of no parts, non-finite coordinates) are declined:
  // the content interpreter paints what it can and the job runs.
  const char *const cases[] = {
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Domain [0.5 0.5] "
      "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>",
      "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 -5 50 50 20] "
      "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>",
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] "
      "/Function << /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [] >> >>",
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1e400 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>",
      "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [1 0 0 1] "
      "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>",
  };
  for (const char *shading : cases) {
    SCOPED_TRACE(shading);
    std::string pdf =
        shadingDocument(std::string(" /Bad ") + shading, "q 0.5 0 0 0.5 0 0 cm /Bad sh Q\n");
    for (int level : {2, 4, 5}) {
      std::string ps = writePS(pdf, level);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      if (!haveGhostscript()) continue;
      Raster r;
      std::string log;
      EXPECT_TRUE(runGhostscript(ps, false, &r, &log)) << level << ": " << log;
    }
  }
}

// A 200 x 200 page painting one shading (its dictionary's text; "@S" in it
// stands for a sampled function of one input from blue to yellow) under a
// clip that leaves a margin, over a light background.
std::string oneShading(const std::string &shading) {
  PdfWriter w;
  int sampled =
      w.addStream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 8",
                  std::string("\x00\x00\xff\x80\x40\x80\xff\xff\x00", 9));
  std::string dict = shading;
  size_t at = dict.find("@S");
  if (at != std::string::npos) dict.replace(at, 2, PdfWriter::ref(sampled));
  int sh = w.add(dict);
  return w.finishOnePage("<< /Shading << /Sh " + PdfWriter::ref(sh) + " >> >>",
                         "0.9 g 0 0 200 200 re f q 20 20 160 160 re W n /Sh sh Q", 200, 200);
}

const char *const kExp = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0.5 1] /N 1 >>";
const char *const kCmykExp =
    "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 0.6 0.2 0.1] /N 1 >>";

TEST(PSShading, SubdividedShadingsLookLikeTheEngineRendering) {
  struct Case {
    const char *what;
    std::string shading;
    std::vector<int> levels;
    bool cmyk = false;
  } cases[] = {
      {"axial, extended",
       std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 50 140 "
                   "150] /Extend [true true] /Function ") +
           kExp + " >>",
       {2, 4}},
      {"axial, sampled function, not extended",
       "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 0 150 0] /Function @S >>",
       {2, 4}},
      {"axial, one function per component",
       "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 0 200] /Function ["
       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
       "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 2 >> "
       "<< /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [0.8] /N 1 >>] >>",
       {2, 4}},
      {"radial, concentric, extended both ways",
       std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 20 100 100 60] "
                   "/Extend [true true] /Function ") +
           kExp + " >>",
       {2, 4}},
      {"radial, shrinking, inner extension",
       std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 70 110 90 15] "
                   "/Extend [false true] /Function ") +
           kExp + " >>",
       {2, 4}},
      {"radial, equal radii apart (a cone)",
       std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 100 30 140 100 30] "
                   "/Extend [true true] /Function ") +
           kExp + " >>",
       {2, 4}},
      {"radial, growing apart",
       std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 80 10 130 120 50] "
                   "/Function ") +
           kExp + " >>",
       {2, 4}},
      {"function-based, two functions of two inputs",
       "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [200 0 0 200 0 0] "
       "/Function << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length 0 >> >>",
       {}},
      {"axial in DeviceCMYK, at the separation levels too",
       std::string("<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [20 0 180 0] /Function ") +
           kCmykExp + " >>",
       {2, 3, 4, 5},
       true},
      {"axial over a Separation space",
       "<< /ShadingType 2 /ColorSpace [/Separation /Spot /DeviceCMYK " + std::string(kCmykExp) +
           "] /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] "
           "/N 1 >> >>",
       {2, 4},
       true},
      {"Gouraud triangles, painted as fills",
       "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
       "/BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1] /Length 0 >>",
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.levels.empty()) continue;
    std::string pdf = oneShading(c.shading);
    Raster own = pstest::ownRendering(pdf);
    for (int level : c.levels) {
      SCOPED_TRACE(level);
      std::string ps = writePS(pdf, level);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      EXPECT_EQ(countOf(ps, " 0 axialSH\n") + countOf(ps, " 0 radialSH\n"), 1u);
      if (!haveGhostscript()) continue;
      Raster r;
      std::string log;
      ASSERT_TRUE(pstest::interpretedPage(ps, level, 200, 200, &r, &log)) << log;
      // CMYK goes through the interpreter's own conversion to RGB.
      EXPECT_GE(blockPsnr(own, r), c.cmyk ? 20.0 : 28.0) << blockPsnr(own, r);
    }
  }
}

// Function-based shadings, with one function and with one per component,
// and the mesh kinds, which the interpreter paints as fills.
TEST(PSShading, FunctionAndMeshShadings) {
  PdfWriter w;
  int grid = w.addStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                         "{ 2 copy mul 3 1 roll }");
  int red = w.addStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop }");
  int green = w.addStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ exch pop }");
  int blue = w.addStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }");
  int one = w.add("<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [100 0 0 100 0 0] /Function " +
                  PdfWriter::ref(grid) + " >>");
  int three = w.add(
      "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
      "/Matrix [100 0 0 100 100 0] /Function [" +
      PdfWriter::ref(red) + " " + PdfWriter::ref(green) + " " + PdfWriter::ref(blue) + "] >>");
  // One Gouraud triangle (type 4) and one Coons patch (type 6), both flat
  // in places.
  std::string tri;
  for (int v : {0, 0, 0, 255, 0, 0, 0, 200, 0, 0, 255, 0, 0, 100, 100, 0, 0, 255}) tri += char(v);
  int mesh = w.addStream(
      "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1]",
      tri);
  std::string patch(1, '\0');
  const int pts[12][2] = {{0, 0},     {0, 33},   {0, 66},   {0, 100}, {33, 100}, {66, 100},
                          {100, 100}, {100, 66}, {100, 33}, {100, 0}, {66, 0},   {33, 0}};
  for (auto &p : pts) {
    patch += char(p[0] * 255 / 100);
    patch += char(p[1] * 255 / 100);
  }
  for (int v : {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}) patch += char(v);
  int coons = w.addStream(
      "/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1]",
      patch);
  std::string pdf = w.finishOnePage(
      "<< /Shading << /A " + PdfWriter::ref(one) + " /B " + PdfWriter::ref(three) + " /C " +
          PdfWriter::ref(mesh) + " /D " + PdfWriter::ref(coons) + " >> >>",
      "q 0 0 200 100 re W n /A sh /B sh Q q 0 100 100 100 re W n 0 100 cm 0.5 0 0 0.5 0 0 cm /C sh "
      "Q q 100 100 100 100 re W n 100 100 cm /D sh Q",
      200, 200);
  Raster own = pstest::ownRendering(pdf);
  for (int level : {2, 4}) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(countOf(ps, " 0 funcSH\n"), 2u);
    // The one-function form and the per-component form.
    EXPECT_NE(ps.find("/func { 2 copy mul 3 1 roll }\ndef\n"), std::string::npos);
    EXPECT_NE(ps.find("/func {\n2 copy\n{ pop }\nexec\n3 1 roll\n2 copy\n{ exch pop }\nexec\n3 1 "
                      "roll\n{ add 2 div }\nexec\n} def\n"),
              std::string::npos);
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 200, 200, &r, &log)) << log;
    EXPECT_GE(blockPsnr(own, r), 28.0);
  }
}

// What the writer decides before the printer sees anything.
TEST(PSShading, RangesAndRefusals) {
  // The separation levels refuse a DeviceRGB shading: painted as fills.
  std::string rgb = oneShading(std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 "
                                           "0 180 0] /Function ") +
                               kExp + " >>");
  for (int level : {3, 5}) EXPECT_EQ(countOf(writePS(rgb, level), " 0 axialSH\n"), 0u);
  // An accepted CMYK shading marks the four process inks.
  std::string cmyk = oneShading(std::string("<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords "
                                            "[20 0 180 0] /Function ") +
                                kCmykExp + " >>");
  EXPECT_NE(writePS(cmyk, 3).find("%%DocumentProcessColors: Cyan Magenta Yellow Black"),
            std::string::npos);
  // An axis of no length writes nothing and is not painted either.
  std::string dot = oneShading(std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 "
                                           "50 50.005 50] /Function ") +
                               kExp + " >>");
  std::string ps = writePS(dot, 2);
  EXPECT_EQ(countOf(ps, " 0 axialSH\n"), 0u);
  EXPECT_EQ(ps.find("/x0 "), std::string::npos);
  // An axis inside the clip box without extension runs from 0 to 1; with
  // both extensions to the clip box's far corners (the clip 20..180).
  std::string inside = writePS(oneShading(std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB "
                                                      "/Coords [60 0 140 0] /Function ") +
                                          kExp + " >>"),
                               2);
  EXPECT_NE(inside.find("0 1 0 axialSH\n"), std::string::npos);
  std::string extended = writePS(oneShading(std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB "
                                                        "/Coords [60 0 140 0] /Extend [true "
                                                        "true] /Function ") +
                                            kExp + " >>"),
                                 2);
  EXPECT_NE(extended.find("-0.5 1.5 0 axialSH\n"), std::string::npos);
  // Concentric circles are enclosed: full arcs, range 0 to 1.
  std::string rings = writePS(oneShading(std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB "
                                                     "/Coords [100 100 10 100 100 50] /Function ") +
                                         kExp + " >>"),
                              2);
  EXPECT_NE(rings.find("/encl true def\n/a1 0 def\n/a2 360 def\n"), std::string::npos);
  EXPECT_NE(rings.find("0 1 0 radialSH\n"), std::string::npos);
  // Equal radii apart: a1 is the axis angle plus 90 degrees, a2 180 later.
  std::string cone = writePS(oneShading(std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB "
                                                    "/Coords [60 100 30 140 100 30] /Function ") +
                                        kExp + " >>"),
                             2);
  EXPECT_NE(cone.find("/encl false def\n/a1 90 def\n/a2 270 def\n"), std::string::npos);
}

}  // namespace
