// Smooth shadings through the PostScript device: written as shading
// dictionaries at Level 3, painted as fills below it, and at every level the
// interpreter's page looks like the engine's own rendering.  The document's
// function programs never reach the output.
#include <gtest/gtest.h>

#include <string>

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
    // Three shadings as dictionaries at Level 3, none below it.
    EXPECT_EQ(countOf(ps, "shfill"), level >= 4 ? 3u : 0u);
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

}  // namespace
