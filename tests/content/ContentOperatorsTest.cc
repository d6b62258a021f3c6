// The handlers of the graphics-state, path, clipping, painting, colour and
// text-state operators, checked as call traces of small content streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "content/ContentInterpreter.h"
#include "content/ContentTestSupport.h"
#include "content/GraphicsState.h"
#include "util/GMem.h"

namespace {

using Log = std::vector<std::string>;

struct Case {
  const char *content;
  Log want;  // the log without the final "flush" and "endPage"
};

void runCases(const std::vector<Case> &cases, const char *resources = nullptr) {
  for (const Case &c : cases) {
    ContentFixture f;
    if (resources) f.setResources(resources);
    Log log = f.run(c.content);
    // Drop the teardown: flush at the end of the run and endPage.
    while (!log.empty() && (log.back() == "endPage" || log.back() == "flush")) log.pop_back();
    EXPECT_EQ(log, c.want) << c.content;
  }
}

TEST(ContentOperatorsTest, GraphicsStateOperators) {
  runCases({
      {"2 0 0 2 10 20 cm", {"updateMatrix 2 0 0 2 10 20 ctm=2 0 0 -2 10 772"}},
      {"[] 0 d", {"updateLineDash [] 0"}},
      {"[3 1.5] 2 d", {"updateLineDash [3 1.5] 2"}},
      {"[3 /x] 0 d", {"updateLineDash [3 0] 0"}},  // not a number: 0
      {"2.9 i -1.5 i", {"updateFlatness 2", "updateFlatness -1"}},
      {"1 j 2 J 4.5 M 0.25 w",
       {"updateLineJoin 1", "updateLineCap 2", "updateMiterLimit 4.5", "updateLineWidth 0.25"}},
      {"/Perceptual ri", {}},
      {"q 0.5 w Q", {"saveState", "updateLineWidth 0.5", "restoreState"}},
  });
}

TEST(ContentOperatorsTest, PathConstruction) {
  runCases({
      // Segments without a current point are ignored.
      {"5 5 l 1 2 3 4 5 6 c 1 2 3 4 v 1 2 3 4 y h 0 0 m 10 0 l S", {"stroke M0,0 L10,0"}},
      {"0 0 m 1 2 3 4 5 6 c S", {"stroke M0,0 C1,2 3,4 5,6"}},
      // v starts its control polygon at the current point, y ends it at the
      // end point.
      {"1 1 m 2 2 l 3 3 4 4 v S", {"stroke M1,1 L2,2 C2,2 3,3 4,4"}},
      {"1 1 m 3 3 4 4 y S", {"stroke M1,1 C3,3 4,4 4,4"}},
      // BT moves the current point to the origin of text space.
      {"1 1 m 2 2 l BT 3 3 4 4 v S",
       {"updateTextMatrix 1 0 0 1 0 0", "updateTextPosition 0 0 line=0 0",
        "stroke M1,1 L2,2 C0,0 3,3 4,4"}},
      {"0 0 m 10 0 l 10 10 l h S", {"stroke M0,0 L10,0 L10,10 L0,0 Z"}},
      // A segment after re continues its closed subpath.
      {"5 5 m 10 0 -4 2 re 10 10 l S", {"stroke M10,0 L6,0 L6,2 L10,2 L10,0 L10,10 Z"}},
      {"1 1 m 2 2 m 3 3 l S", {"stroke M2,2 L3,3"}},
      // The path survives q ... Q.
      {"0 0 m q 10 10 l Q S", {"saveState", "restoreState", "stroke M0,0 L10,10"}},
  });
}

// A path past the segment budget is dropped with the rest of the page; what
// came before stays.  Each operator that adds segments is caught.
TEST(ContentOperatorsTest, PathsPastTheSegmentBudgetEndThePage) {
  EngineLimits limits;
  limits.pathSegments = 3;
  EngineSettings::setLimits(limits);
  runCases({
      {"0 0 m 1 0 l 2 0 l 3 0 l S", {"stroke M0,0 L1,0 L2,0 L3,0"}},
      {"0 0 m 1 0 l S 0 0 m 1 0 l 2 0 l 3 0 l 4 0 l S 0 0 m 1 1 l S", {"stroke M0,0 L1,0"}},
      {"0 0 m 1 0 l 2 0 l h 5 5 l f", {}},
      {"0 0 m 1 1 2 2 3 3 c 1 2 3 4 v 1 2 3 4 y 1 2 3 4 y f", {}},
      {"0 0 1 1 re 5 5 1 1 re f", {}},
  });
  EngineSettings::setLimits(EngineLimits());
  runCases({{"0 0 1 1 re 5 5 1 1 re n", {}},
            {"0 0 m 1 0 l 2 0 l 3 0 l 4 0 l S", {"stroke M0,0 L1,0 L2,0 L3,0 L4,0"}}});
}

TEST(ContentOperatorsTest, ClippingAndPathEnd) {
  runCases({
      {"W n", {}},
      {"0 0 10 20 re W n", {"clip M0,0 L10,0 L10,20 L0,20 L0,0 Z box=0 772 10 792"}},
      {"0 0 10 20 re W* n", {"eoClip M0,0 L10,0 L10,20 L0,20 L0,0 Z box=0 772 10 792"}},
      // The clip follows the painting.
      {"0 0 10 20 re W f",
       {"fill M0,0 L10,0 L10,20 L0,20 L0,0 Z",
        "clip M0,0 L10,0 L10,20 L0,20 L0,0 Z box=0 772 10 792"}},
      // A lone move: nothing painted; the pending clip applies to a path
      // without points, whose box is empty.
      {"W 5 5 m f", {"clip  box=0 0 0 0"}},
      // No path at all: the painting operator leaves the clip pending.
      {"W f 0 0 1 1 re n", {"clip M0,0 L1,0 L1,1 L0,1 L0,0 Z box=0 791 1 792"}},
      // n with no path drops it.
      {"W n 0 0 1 1 re n", {}},
  });
}

TEST(ContentOperatorsTest, PathPainting) {
  runCases({
      {"0 0 m 10 0 l 10 10 l b",
       {"fill M0,0 L10,0 L10,10 L0,0 Z", "stroke M0,0 L10,0 L10,10 L0,0 Z"}},
      {"0 0 m 10 0 l 10 10 l b*",
       {"eoFill M0,0 L10,0 L10,10 L0,0 Z", "stroke M0,0 L10,0 L10,10 L0,0 Z"}},
      {"0 0 m 10 0 l B", {"fill M0,0 L10,0", "stroke M0,0 L10,0"}},
      {"0 0 m 10 0 l B*", {"eoFill M0,0 L10,0", "stroke M0,0 L10,0"}},
      {"0 0 m 10 0 l F 0 0 m 1 0 l f*", {"fill M0,0 L10,0", "eoFill M0,0 L1,0"}},
      {"0 0 m 10 0 l s", {"stroke M0,0 L10,0 L0,0 Z"}},
      {"0 0 m S 0 0 m f", {}},
      // A Pattern fill space with no pattern paints nothing; the stroke part
      // still runs.
      {"/Pattern cs 0 0 m 10 0 l B",
       {"updateFillColorSpace 10", "updateFillColor ", "stroke M0,0 L10,0"}},
  });
}

void setHighlight(ContentInterpreter *interp, void *) {
  interp->setHighlightFill(true);
}

TEST(ContentOperatorsTest, HighlightFillTurnsOneCloseStrokeIntoAFill) {
  ContentFixture f;
  f.beforeRun = setHighlight;
  f.run("0 0 m 10 0 l s 0 0 m 5 0 l s");
  EXPECT_EQ(f.dev.only({"fill", "stroke"}),
            (Log{"fill M0,0 L10,0 L0,0 Z", "stroke M0,0 L5,0 L0,0 Z"}));
}

TEST(ContentOperatorsTest, ColourOperators) {
  runCases(
      {
          {"0.5 0.5 0.5 rg", {"updateFillColorSpace 2", "updateFillColor 32768 32768 32768"}},
          {"1 0 0 RG", {"updateStrokeColorSpace 2", "updateStrokeColor 65536 0 0"}},
          {"2 g -0.25 G",
           {"updateFillColorSpace 0", "updateFillColor 131072", "updateStrokeColorSpace 0",
            "updateStrokeColor -16384"}},
          {"0 0 0 1 k", {"updateFillColorSpace 4", "updateFillColor 0 0 0 65536"}},
          // sc must match the space's component count.
          {"0.1 0.2 0.3 sc 0.5 sc", {"updateFillColor 32768"}},
          {"/DeviceRGB cs 0.1 0.2 0.3 sc",
           {"updateFillColorSpace 2", "updateFillColor 0 0 0", "updateFillColor 6553 13107 19660"}},
          {"/CS1 CS 1 0 0 0.5 SCN",
           {"updateStrokeColorSpace 4", "updateStrokeColor 0 0 0 65536",
            "updateStrokeColor 65536 0 0 32768"}},
          {"/CS1 CS 1 SCN", {"updateStrokeColorSpace 4", "updateStrokeColor 0 0 0 65536"}},
          // An unknown name parses to no colour space: no device call.
          {"/Nothing cs", {}},
          {"/Pattern cs", {"updateFillColorSpace 10", "updateFillColor "}},
          // scn in a Pattern space: a lone name sets the pattern only.
          {"/Pattern cs /P1 scn", {"updateFillColorSpace 10", "updateFillColor "}},
          // Two components for a one-component underlying space: ignored.
          {"/CS2 cs 0.2 0.4 /P1 scn", {"updateFillColorSpace 10", "updateFillColor 0"}},
          {"/CS2 cs 0.5 /P1 scn",
           {"updateFillColorSpace 10", "updateFillColor 0", "updateFillColor 32768"}},
          // A name in a component position leaves that component as it was.
          {"0.25 g /Name scn",
           {"updateFillColorSpace 0", "updateFillColor 16384", "updateFillColor 16384"}},
      },
      "<< /ColorSpace << /CS1 /DeviceCMYK /CS2 [/Pattern /DeviceGray] >>"
      " /Pattern << /P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray"
      " /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >> >> >>");
}

struct PatternProbe {
  bool fillPattern = false;
};

void probePattern(ContentInterpreter *interp, void *data) {
  static_cast<PatternProbe *>(data)->fillPattern = interp->getState()->fillPattern != nullptr;
}

TEST(ContentOperatorsTest, ScnSetsTheFillPattern) {
  const char *res =
      "<< /Pattern << /P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray"
      " /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >> >> >>";
  struct {
    const char *content;
    bool pattern;
  } cases[] = {
      {"/Pattern cs /P1 scn", true},
      {"/Pattern cs /P2 scn", false},              // unknown: stays as it was
      {"/Pattern cs /P1 scn /Pattern cs", false},  // a new space resets it
      {"/Pattern cs /P1 scn 0 g", false},
  };
  for (const auto &c : cases) {
    ContentFixture f;
    f.setResources(res);
    PatternProbe probe;
    f.afterRun = probePattern;
    f.hookData = &probe;
    f.run(c.content);
    EXPECT_EQ(probe.fillPattern, c.pattern) << c.content;
  }
}

TEST(ContentOperatorsTest, TextStateOperators) {
  runCases({
      {"BT 10 20 Td",
       {"updateTextMatrix 1 0 0 1 0 0", "updateTextPosition 0 0 line=0 0",
        "updateTextPosition 10 20 line=10 20"}},
      {"2 0 0 2 100 100 Tm 5 5 Td",
       {"updateTextMatrix 2 0 0 2 100 100", "updateTextPosition 100 100 line=0 0",
        "updateTextPosition 110 110 line=5 5"}},
      {"0 -14 TD T*",
       {"updateTextPosition 0 -14 line=0 -14", "updateTextPosition 0 -28 line=0 -28"}},
      {"16 TL T*", {"updateTextPosition 0 -16 line=0 -16"}},
      {"50 Tz 1 Tc 2 Tw 3 Tr 4 Ts",
       {"updateHorizontalScaling 0.5", "updateCharSpacing 1", "updateWordSpacing 2",
        "updateRenderMode 3", "updateRise 4"}},
      {"/F1 12 Tf (abc) Tj [(a) 5 (b)] TJ (x) ' 1 2 (y) \"", {}},
      {"ET", {"endTextObject"}},
      {"10 0 d0 10 0 0 0 8 8 d1", {"type3SetWidth 10 0", "type3SetWidthAndBBox 10 0 0 0 8 8"}},
      {"/Tag MP /Tag << >> DP BX EX", {}},
  });
}

TEST(ContentOperatorsTest, ExtGState) {
  const char *res =
      "<< /ExtGState <<"
      " /OP << /OP true >>"
      " /Op << /op false /OP true >>"
      " /Alpha << /ca 0.5 /CA 0.25 /SA true >>"
      " /BM1 << /BM /Multiply >> /BM2 << /BM /Foo >> /BM3 << /BM [/Foo /Screen] >>"
      " /Id << /TR /Identity >> /Three << /TR [/Identity /Identity /Identity] >>"
      " /Four << /TR [/Identity /Identity /Identity /Identity] >>"
      " /Bad4 << /TR [/Identity /Identity 5 /Identity] >>"
      " /TR2 << /TR /Identity /TR2 << /FunctionType 2 /Domain [0 1] /N 1 >> >>"
      " /NoMask << /SMask /None >>"
      " /NotDict 5"
      " /SM1 << /SMask << /S /Alpha /BC [0.5 x] /TR << /FunctionType 2 /Domain [0 1 0 1] /N 1 >>"
      " /G << /Length 0 /Group << /CS /DeviceRGB /I true /K 1 >> >> stream\n\nendstream >> >>"
      " /SM2 << /SMask << /G << /Length 0 >> stream\n\nendstream >> >>"
      " /SM3 << /SMask 5 >>"
      " /Lines << /LW 3 /LC 1 /LJ 2 /ML 4.5 /D [[2 1] 0.5] >>"
      " /BadLines << /LW (w) /LC 1.5 /LJ /Round /ML [1] /D [2 0] /Font [/F1 12] >> >> >>";
  runCases(
      {
          // Line keys as w, J, j, M and d set them; kinds those operators
          // refuse are ignored.
          {"/Lines gs",
           {"updateLineWidth 3", "updateLineCap 1", "updateLineJoin 2", "updateMiterLimit 4.5",
            "updateLineDash [2 1] 0.5"}},
          {"/BadLines gs", {}},
          {"/OP gs", {"updateStrokeOverprint 1", "updateFillOverprint 1"}},
          {"/Op gs", {"updateFillOverprint 0", "updateStrokeOverprint 1"}},
          {"/Alpha gs",
           {"updateFillOpacity 0.5", "updateStrokeOpacity 0.25", "updateStrokeAdjust 1"}},
          {"/BM1 gs /BM2 gs /BM3 gs", {"updateBlendMode 1", "updateBlendMode 2"}},
          {"/Id gs", {"updateTransfer - - - -"}},
          {"/Three gs /Bad4 gs", {}},
          {"/Four gs", {"updateTransfer f f f f"}},
          {"/TR2 gs", {"updateTransfer f - - -"}},
          {"/NoMask gs", {"clearSoftMask"}},
          {"/NotDict gs /Missing gs", {}},
          // Soft-mask groups are read and handed to the form code.
          {"/SM1 gs /SM2 gs /SM3 gs", {}},
      },
      res);
}

TEST(ContentOperatorsTest, XObjectDispatch) {
  ContentFixture f;
  PdfObject *ps = f.stream("%!PS", "/Type /XObject /Subtype /PS");
  PdfObject *opi = f.stream("", "/Subtype /Foo /OPI << /1.3 << >> >>");
  PdfObject *res = f.parse("<< >>");
  PdfObject *xobjs = f.parse("<< >>");
  PdfObject val;
  xobjs->dictAdd(gCopyString("PS1"), ps->copy(&val));
  xobjs->dictAdd(gCopyString("Opi"), opi->copy(&val));
  res->dictAdd(gCopyString("XObject"), xobjs->copy(&val));
  f.resources = res;
  f.run("/PS1 Do /Opi Do /Missing Do");
  EXPECT_EQ(f.dev.only({"drawPostScriptXObject", "beginOpi", "endOpi"}),
            (Log{"drawPostScriptXObject level1=0", "beginOpi", "endOpi"}));
}

}  // namespace

namespace {

struct FontProbe {
  bool font = false;
  double size = -1;
};

void probeFont(ContentInterpreter *interp, void *data) {
  FontProbe *p = static_cast<FontProbe *>(data);
  p->font = interp->getState()->font != nullptr;
  p->size = interp->getState()->fontSize;
}

TEST(ContentOperatorsTest, SetFontFromTheResources) {
  struct {
    const char *content;
    bool font;
    double size;
  } cases[] = {
      {"/F1 12 Tf", true, 12},
      {"/F1 12 Tf /F2 9 Tf", true, 12},  // unknown: font and size stay
      {"/F2 9 Tf", false, 0},
      {"12 /F1 Tf", false, 0},  // kinds do not match
  };
  for (const auto &c : cases) {
    ContentFixture f;
    f.setResources("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    FontProbe probe;
    f.afterRun = probeFont;
    f.hookData = &probe;
    f.run(c.content);
    EXPECT_EQ(probe.font, c.font) << c.content;
    EXPECT_EQ(probe.size, c.size) << c.content;
  }
}

}  // namespace
