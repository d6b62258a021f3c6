// Shading fills through the interpreter: "sh" and shading patterns, the
// subdivision of function-based, axial and radial shadings and of triangle
// and patch meshes, checked as call traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/ContentTestSupport.h"
#include "util/GMem.h"

namespace {

using Log = std::vector<std::string>;

// A page whose /Shading resource S is the shading given.
struct ShadingRun {
  ContentFixture f;
  explicit ShadingRun(const std::string &shading, const std::string &data = "",
                      bool isStream = false) {
    PdfObject *sh = isStream ? f.stream(data, shading) : f.parse("<< " + shading + " >>");
    f.addResource("Shading", "S", sh);
  }
  Log run(const std::string &content = "/S sh") { return f.run(content); }
  int fills() const { return f.dev.count("fill"); }
};

const char *const grayRamp = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
const char *const grayFlat =
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >>";

// Adds a function-based grey shading S whose colour is the PostScript
// calculator code over the domain.
void addFunctionShading(ContentFixture &f, const std::string &code, const std::string &domain) {
  PdfObject *fn = f.stream(code, "/FunctionType 4 /Domain " + domain + " /Range [0 1]");
  PdfObject *sh = f.parse("<< /ShadingType 1 /ColorSpace /DeviceGray /Domain " + domain + " >>");
  PdfObject val;
  sh->dictAdd(gCopyString("Function"), fn->copy(&val));
  f.addResource("Shading", "S", sh);
}

TEST(ContentShadingTest, FunctionBasedSubdivision) {
  // Equal corners: split once, four quarters of their centre colour.
  ContentFixture flat;
  addFunctionShading(flat, "{ pop pop 0.5 }", "[0 1 0 1]");
  flat.run("/S sh");
  EXPECT_EQ(flat.dev.count("fill"), 4);
  EXPECT_EQ(flat.dev.only({"updateFillColor"}).back(), "updateFillColor 32768");
  EXPECT_EQ(flat.dev.only({"fill"}).front(), "fill M0,0 L0.5,0 L0.5,0.5 L0,0.5 L0,0 Z");

  // A colour that changes fast in x: pieces never smaller than 1/64.
  ContentFixture fast;
  addFunctionShading(fast, "{ pop 0.7071 mul dup floor sub }", "[0 64 0 64]");
  fast.run("/S sh");
  EXPECT_EQ(fast.dev.count("fill"), 4096);
}

TEST(ContentShadingTest, AxialBands) {
  // One colour: the forced split at the middle gives two bands.
  ShadingRun one(std::string("/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] ") +
                 grayFlat);
  one.run("0 0 100 100 re W n /S sh");
  EXPECT_EQ(one.fills(), 2);

  // Without extend, the bands stay between the axis ends even when the
  // clip is wider; with it they reach the clip.
  for (bool extend : {false, true}) {
    ShadingRun ramp(std::string("/ShadingType 2 /ColorSpace /DeviceGray /Coords [100 0 200 0] ") +
                    grayRamp + (extend ? " /Extend [true true]" : ""));
    ramp.run("0 0 300 100 re W n /S sh");
    Log fills = ramp.f.dev.only({"fill"});
    ASSERT_FALSE(fills.empty());
    EXPECT_LE(ramp.fills(), 256);
    EXPECT_EQ(fills.front().rfind(extend ? "fill M0," : "fill M100,", 0), 0u) << fills.front();
    EXPECT_NE(fills.back().find(extend ? "L300," : "L200,"), std::string::npos) << fills.back();
    // Colours rise along the axis.
    Log colours = ramp.f.dev.only({"updateFillColor"});
    EXPECT_LT(std::stoi(colours.front().substr(16)), std::stoi(colours.back().substr(16)));
  }

  // Axis points closer than 0.01: degenerate bands of the start colour.
  ShadingRun point(std::string("/ShadingType 2 /ColorSpace /DeviceGray /Coords [5 5 5.001 5] ") +
                   grayRamp);
  point.run("0 0 10 10 re W n /S sh");
  EXPECT_GE(point.fills(), 2);
  for (const std::string &c : point.f.dev.only({"updateFillColor"}))
    EXPECT_EQ(c, "updateFillColor 0");
}

TEST(ContentShadingTest, RadialRingsAndExtend) {
  // Equal centres, radius 0 to 100: rings, each a pair of opposite polygons.
  ShadingRun rings(
      std::string("/ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 0 50 50 100] ") +
      grayRamp);
  rings.run("0 0 100 100 re W n /S sh");
  EXPECT_GT(rings.fills(), 2);
  EXPECT_LE(rings.fills(), 256);

  // Drawn so small that t < 1: every circle is a triangle.
  ShadingRun tiny(std::string("/ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 0 0 0.5] ") +
                  grayRamp);
  tiny.run("/S sh");
  Log fills = tiny.f.dev.only({"fill"});
  ASSERT_FALSE(fills.empty());
  // Two closed triangles: M, two L, the closing L, then the second.
  EXPECT_EQ(std::count(fills.back().begin(), fills.back().end(), 'M'), 2) << fills.back();
  EXPECT_EQ(std::count(fills.back().begin(), fills.back().end(), 'L'), 6) << fills.back();

  // Extend at the end (r1 >= r0): the clip box outside the last circle is
  // filled with the colour at t1.
  ShadingRun ext(std::string("/ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 0 50 50 10] ") +
                 grayRamp + " /Extend [false true]");
  ext.run("0 0 100 100 re W n /S sh");
  Log colours = ext.f.dev.only({"updateFillColor"});
  Log extFills = ext.f.dev.only({"fill"});
  EXPECT_EQ(colours.back(), "updateFillColor 65536");
  EXPECT_EQ(extFills.back().rfind("fill M0,0 L0,100 L100,100 L100,0", 0), 0u) << extFills.back();
}

TEST(ContentShadingTest, BackgroundBBoxAndDevice) {
  const std::string axial =
      std::string("/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] ") + grayFlat +
      " /Background [1] /BBox [0 0 5 5]";
  // sh: the box clips, the background is not painted.
  ShadingRun sh(axial);
  Log log = sh.run("/S sh");
  EXPECT_EQ(sh.f.dev.only({"clip"}).front(), "clip M0,0 L5,0 L5,5 L0,5 L0,0 Z box=0 787 5 792");
  for (const std::string &c : sh.f.dev.only({"updateFillColor"}))
    EXPECT_NE(c, "updateFillColor 65536");

  // The same shading as a fill pattern paints the background first, inside
  // the path's clip.
  ContentFixture pat;
  pat.setResources("<< /Pattern << /P << /PatternType 2 /Shading << " + axial + " >> >> >> >>");
  pat.run("/Pattern cs /P scn 0 0 20 20 re f");
  Log seq = pat.dev.only({"clip", "updateFillColor", "fill", "updateMatrix"});
  ASSERT_GE(seq.size(), 6u);
  EXPECT_EQ(seq[1],
            "clip M0,0 L20,0 L20,20 L0,20 L0,0 Z M0,0 L5,0 L5,5 L0,5 L0,0 Z box=0 772 20 792");
  EXPECT_EQ(seq[2], "clip M0,0 L20,0 L20,20 L0,20 L0,0 Z box=0 772 20 792");
  EXPECT_EQ(seq[3], "updateFillColor 65536");
  EXPECT_EQ(seq[4], "fill M0,0 L20,0 L20,20 L0,20 L0,0 Z");
  EXPECT_EQ(seq[5].rfind("updateMatrix 1 0 0 1 0 0", 0), 0u) << seq[5];

  // A device that draws axial shadings itself: one call, no fills; vector
  // anti-aliasing is off around the fill and back on after it.
  ShadingRun dev(axial);
  dev.f.dev.shadedWanted = true;
  dev.f.dev.vectorAntialias = true;
  dev.run("/S sh");
  EXPECT_EQ(dev.f.dev.only({"axialShadedFill", "fill", "setVectorAntialias"}),
            (Log{"setVectorAntialias 0", "axialShadedFill", "setVectorAntialias 1"}));
}

TEST(ContentShadingTest, ShadingPatternUnderASingularMatrixIsSkipped) {
  ContentFixture f;
  f.setResources(std::string("<< /Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 "
                             "/ColorSpace /DeviceGray /Coords [0 0 10 0] ") +
                 grayRamp + " >> >> >> >>");
  f.run("/Pattern cs /P scn 0 0 0 0 0 0 cm 0 0 20 20 re f");
  EXPECT_EQ(f.dev.count("fill"), 0);
  EXPECT_EQ(f.dev.count("saveState"), 0);
}

// Three vertices of 8-bit coordinates and 16-bit grey.
std::string triangleData(int g0, int g1, int g2) {
  std::string d;
  int xs[3] = {0, 100, 0}, ys[3] = {0, 0, 100}, gs[3] = {g0, g1, g2};
  for (int i = 0; i < 3; ++i) {
    d += char(0);
    d += char(xs[i]);
    d += char(ys[i]);
    d += char(gs[i] >> 8);
    d += char(gs[i] & 0xff);
  }
  return d;
}

const char *const triangleDict =
    "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 16 "
    "/BitsPerFlag 8 /Decode [0 255 0 255 0 1]";

TEST(ContentShadingTest, TriangleSubdivision) {
  struct Case {
    int g0, g1, g2;
    int minFills, maxFills;
  } cases[] = {
      {30000, 30000, 30000, 1, 1},  // one colour: one fill
      {0, 200, 400, 1, 1},          // only the pairs (0, 1) and (1, 2) are compared
      {0, 65535, 0, 64, 4096},      // black, white, black: down to depth 6
  };
  for (const Case &c : cases) {
    ShadingRun run(triangleDict, triangleData(c.g0, c.g1, c.g2), true);
    run.run();
    EXPECT_GE(run.fills(), c.minFills) << c.g0 << " " << c.g1 << " " << c.g2;
    EXPECT_LE(run.fills(), c.maxFills) << c.g0 << " " << c.g1 << " " << c.g2;
  }
  // Each piece takes its first vertex's colour: the first piece is black.
  ShadingRun bw(triangleDict, triangleData(0, 65535, 0), true);
  bw.run();
  EXPECT_EQ(bw.f.dev.only({"updateFillColor"}).front(), "updateFillColor 0");
}

// A Coons patch of 8-bit coordinates (12 points) and grey corner colours.
std::string patchData(const int *grays) {
  std::string d;
  d += char(0);
  const int pts[12][2] = {{0, 0},     {0, 30},   {0, 70},   {0, 100}, {30, 100}, {70, 100},
                          {100, 100}, {100, 70}, {100, 30}, {100, 0}, {70, 0},   {30, 0}};
  for (const auto &p : pts) {
    d += char(p[0]);
    d += char(p[1]);
  }
  for (int i = 0; i < 4; ++i) d += char(grays[i]);
  return d;
}

const char *const patchDict =
    "/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
    "/BitsPerFlag 8 /Decode [0 255 0 255 0 1]";

TEST(ContentShadingTest, PatchSubdivision) {
  const int flat[4] = {100, 100, 100, 100};
  ShadingRun one(patchDict, patchData(flat), true);
  one.run();
  ASSERT_EQ(one.fills(), 1);
  Log fills = one.f.dev.only({"fill"});
  EXPECT_EQ(std::count(fills[0].begin(), fills[0].end(), 'C'), 4) << fills[0];

  // 17 patches start at depth 1: at most 4^5 pieces each.
  const int steep[4] = {0, 255, 0, 255};
  std::string many;
  for (int i = 0; i < 17; ++i) many += patchData(steep);
  ShadingRun seventeen(patchDict, many, true);
  seventeen.run();
  EXPECT_LE(seventeen.fills(), 17 * 1024);
  EXPECT_GE(seventeen.fills(), 17 * 4);
}

int abortAfterFirstPoll(void *data) {
  int *polls = static_cast<int *>(data);
  ++*polls;
  return 1;
}

// A mesh of many pieces counts as work and stops when the abort check
// says so.
TEST(ContentShadingTest, ShadingFillsPollTheAbortCheck) {
  ContentFixture f;
  f.addResource("Shading", "S", f.stream(triangleData(0, 65535, 0), triangleDict));
  int polls = 0;
  static const double box[4] = {0, 0, 612, 792};
  ContentInterpreter interp(nullptr, &f.dev, 1, f.resources->getDict(), 72, 72, box, nullptr, 0, 7,
                            abortAfterFirstPoll, &polls);
  f.dev.clear();
  interp.drawContent(f.stream("/S sh"), true);
  EXPECT_EQ(polls, 1);
  EXPECT_LT(f.dev.count("fill"), 20);
}

}  // namespace
