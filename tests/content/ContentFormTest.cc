// Forms: form XObjects with their matrix, bounding-box clip and resources,
// transparency groups and soft-mask groups, the form depth and the refusal
// of forms that draw themselves, checked as call traces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/Annot.h"
#include "content/ContentTestSupport.h"
#include "content/GraphicsState.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/PdfWriter.h"

namespace {

using Log = std::vector<std::string>;

// The log without the teardown of the page.
Log trimmed(Log log) {
  while (!log.empty() && (log.back() == "endPage" || log.back() == "flush")) log.pop_back();
  return log;
}

TEST(ContentFormTest, FormMatrixClipAndContent) {
  ContentFixture f;
  PdfObject *form =
      f.stream("0 0 1 1 re f", "/Subtype /Form /BBox [0 0 10 20] /Matrix [2 0 0 2 5 5]");
  f.addResource("XObject", "F", form);
  Log log = trimmed(f.run("/F Do"));
  EXPECT_EQ(log, (Log{
                     "saveState",
                     "updateMatrix 2 0 0 2 5 5 ctm=2 0 0 -2 5 787",
                     "clip M0,0 L10,0 L10,20 L0,20 L0,0 Z box=5 747 25 787",
                     "fill M0,0 L1,0 L1,1 L0,1 L0,0 Z",
                     "restoreState",
                 }));

  // Without a matrix the identity is still sent; without a box nothing is
  // drawn at all.
  ContentFixture g;
  g.addResource("XObject", "F", g.stream("0 0 1 1 re f", "/Subtype /Form /BBox [0 0 10 10]"));
  g.addResource("XObject", "NoBox", g.stream("0 0 1 1 re f", "/Subtype /Form /Matrix 5"));
  Log log2 = trimmed(g.run("/NoBox Do /F Do"));
  ASSERT_GE(log2.size(), 2u);
  EXPECT_EQ(log2[1], "updateMatrix 1 0 0 1 0 0 ctm=1 0 0 -1 0 792");
  EXPECT_EQ(g.dev.count("fill"), 1);
}

TEST(ContentFormTest, FormResourcesComeFirst) {
  ContentFixture f;
  f.setResources("<< /ExtGState << /A << /ca 0.25 >> >> >>");
  f.addResource("XObject", "F",
                f.stream("/A gs",
                         "/Subtype /Form /BBox [0 0 1 1] /Resources << /ExtGState << "
                         "/A << /ca 0.75 >> >> >>"));
  f.run("/F Do /A gs");
  EXPECT_EQ(f.dev.only({"updateFillOpacity"}),
            (Log{"updateFillOpacity 0.75", "updateFillOpacity 0.25"}));
}

// Saves the form leaves open end with it, and its unbalanced restores do not
// reach the state around it.
class FillColorDev : public RecordingOutputDev {
 public:
  std::vector<int> fillGrays;
  void fill(GraphicsState *state) override {
    fillGrays.push_back(state->fillColor.c[0]);
    RecordingOutputDev::fill(state);
  }
};

TEST(ContentFormTest, UnbalancedSavesAndRestoresStayInsideTheForm) {
  ContentFixture f;
  f.addResource("XObject", "Open", f.stream("q q 0.5 g", "/Subtype /Form /BBox [0 0 1 1]"));
  f.addResource("XObject", "Extra", f.stream("Q Q 0.25 g", "/Subtype /Form /BBox [0 0 1 1]"));
  PdfObject *content = f.stream("q 1 g /Open Do /Extra Do 0 0 1 1 re f Q");
  FillColorDev dev;
  static const double box[4] = {0, 0, 612, 792};
  {
    ContentInterpreter interp(nullptr, &dev, 1, f.resources->getDict(), 72, 72, box, nullptr, 0, 7,
                              nullptr, nullptr);
    interp.drawContent(content, true);
  }
  EXPECT_EQ(dev.fillGrays, std::vector<int>{65536});
  EXPECT_EQ(dev.count("saveState"), dev.count("restoreState"));
}

// Each level fills and draws the same form again: 21 levels are drawn, the
// 22nd is refused.
TEST(ContentFormTest, TwentyOneNestedLevels) {
  ContentFixture f;
  f.addResource("XObject", "F", f.stream("0 0 1 1 re f /F Do", "/Subtype /Form /BBox [0 0 1 1]"));
  f.run("/F Do");
  EXPECT_EQ(f.dev.count("fill"), 21);
}

TEST(ContentFormTest, TransparencyGroups) {
  const char *groupForm =
      "/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceRGB /I true /K true "
      ">>";
  ContentFixture f;
  f.setResources("<< /ExtGState << /H << /ca 0.5 /CA 0.5 /BM /Multiply >> >> >>");
  f.addResource("XObject", "G", f.stream("0 0 1 1 re f", groupForm));
  f.run("/H gs /G Do");
  EXPECT_EQ(f.dev.only({"updateBlendMode", "updateFillOpacity", "updateStrokeOpacity",
                        "updateMatrix", "clearSoftMask", "beginTransparencyGroup", "fill",
                        "endTransparencyGroup", "paintTransparencyGroup", "restoreState"}),
            (Log{"updateBlendMode 1", "updateFillOpacity 0.5", "updateStrokeOpacity 0.5",
                 "updateMatrix 1 0 0 1 0 0 ctm=1 0 0 -1 0 792", "updateBlendMode 0",
                 "updateFillOpacity 1", "updateStrokeOpacity 1", "clearSoftMask",
                 "beginTransparencyGroup 0 0 10 10 cs=2 isolated=1 knockout=1 softMask=0",
                 "fill M0,0 L1,0 L1,1 L0,1 L0,0 Z", "endTransparencyGroup", "restoreState",
                 "paintTransparencyGroup 0 0 10 10"}));

  // Parameters already at their defaults are not sent again; a group
  // without /S /Transparency is a plain form; a bad /CS leaves no space.
  ContentFixture g;
  g.addResource("XObject", "G",
                g.stream("", "/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS 7 >>"));
  g.addResource("XObject", "P",
                g.stream("", "/Subtype /Form /BBox [0 0 1 1] /Group << /S /Other >>"));
  g.run("/G Do /P Do");
  EXPECT_EQ(
      g.dev.only({"updateBlendMode", "updateFillOpacity", "updateStrokeOpacity", "updateMatrix",
                  "clearSoftMask", "beginTransparencyGroup", "paintTransparencyGroup"}),
      (Log{"updateMatrix 1 0 0 1 0 0 ctm=1 0 0 -1 0 792", "clearSoftMask",
           "beginTransparencyGroup 0 0 1 1 cs=- isolated=0 knockout=0 softMask=0",
           "paintTransparencyGroup 0 0 1 1", "updateMatrix 1 0 0 1 0 0 ctm=1 0 0 -1 0 792"}));
}

TEST(ContentFormTest, SoftMaskGroups) {
  ContentFixture f;
  f.setResources(
      "<< /ExtGState << /M << /SMask << /S /Luminosity /BC [0.5] /G << /Length 12 /BBox [0 0 4 4] "
      "/Group << /S /Transparency /CS /DeviceGray >> >> stream\n0 0 1 1 re f\nendstream >> >> "
      "/A << /SMask << /S /Alpha /TR << /FunctionType 2 /Domain [0 1] /N 1 >> /G << /Length 0 "
      "/BBox [0 0 2 2] /Group << /S /Transparency >> >> stream\n\nendstream >> >> >> >>");
  f.run("/M gs /A gs");
  EXPECT_EQ(f.dev.only({"beginTransparencyGroup", "fill", "endTransparencyGroup",
                        "paintTransparencyGroup", "setSoftMask"}),
            (Log{"beginTransparencyGroup 0 0 4 4 cs=0 isolated=0 knockout=0 softMask=1",
                 "fill M0,0 L1,0 L1,1 L0,1 L0,0 Z", "endTransparencyGroup",
                 "setSoftMask 0 0 4 4 alpha=0 transfer=- backdrop=32768",
                 "beginTransparencyGroup 0 0 2 2 cs=- isolated=0 knockout=0 softMask=1",
                 "endTransparencyGroup", "setSoftMask 0 0 2 2 alpha=1 transfer=f backdrop=0"}));
}

struct Doc {
  std::string bytes;
  std::unique_ptr<PdfDocument> doc;
  explicit Doc(std::string b) : bytes(std::move(b)) {
    doc.reset(new PdfDocument(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
  }
  void display(RecordingOutputDev *dev) {
    doc->getPage(1)->display(dev, 72, 72, 0, false, true, -1, -1, -1, -1, false, doc->getCatalog(),
                             nullptr, nullptr);
  }
};

// A page whose resources hold the form objects made by addForms (which gets
// the writer and returns the XObject dictionary's entries).
template <typename AddForms>
std::string pageWithForms(const std::string &content, AddForms addForms) {
  PdfWriter w;
  int pages = w.reserve();
  std::string xobjects = addForms(w);
  int c = w.addStream("", content);
  int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                " /MediaBox [0 0 200 100] /Resources << /XObject << " + xobjects +
                " >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> "
                "/Contents " +
                PdfWriter::ref(c) + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(p) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

// A form that draws itself twice per level would run 2^21 times before the
// depth limit; by reference it is refused at once.
TEST(ContentFormTest, FormThatDrawsItselfIsRefused) {
  Doc d(pageWithForms("/F Do", [](PdfWriter &w) {
    int f = w.reserve();
    w.setStream(f, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f /F Do /F Do");
    return "/F " + PdfWriter::ref(f);
  }));
  RecordingOutputDev dev;
  d.display(&dev);
  EXPECT_EQ(dev.count("fill"), 1);

  // Two forms drawing each other: each runs once inside the other.
  Doc e(pageWithForms("/A Do", [](PdfWriter &w) {
    int a = w.reserve(), b = w.reserve();
    w.setStream(a, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f /B Do");
    w.setStream(b, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 2 2 re f /A Do");
    return "/A " + PdfWriter::ref(a) + " /B " + PdfWriter::ref(b);
  }));
  RecordingOutputDev dev2;
  e.display(&dev2);
  EXPECT_EQ(dev2.count("fill"), 2);
}

// Text inside a form reaches a device that takes glyphs, with the form's
// matrix applied.
TEST(ContentFormTest, TextInsideFormsReachesTheDevice) {
  Doc d(pageWithForms("/F Do", [](PdfWriter &w) {
    return "/F " + PdfWriter::ref(w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] "
                                              "/Matrix [1 0 0 1 30 40]",
                                              "BT /F1 10 Tf 0 0 Td (Hi) Tj ET"));
  }));
  RecordingOutputDev dev;
  dev.nonTextNeeded = false;
  d.display(&dev);
  EXPECT_EQ(dev.count("drawChar"), 2);
}

}  // namespace

namespace {

int abortOnSecondPoll(void *data) {
  return ++*static_cast<int *>(data) >= 2;
}

// A page of many small forms polls the abort check as one run, and an abort
// inside a form ends the page too.
TEST(ContentFormTest, FormsCountTowardTheAbortCheck) {
  ContentFixture f;
  f.addResource("XObject", "F", f.stream("0 0 1 1 re f", "/Subtype /Form /BBox [0 0 1 1]"));
  std::string content;
  for (int i = 0; i < 200; ++i) content += "/F Do ";
  int polls = 0;
  static const double box[4] = {0, 0, 612, 792};
  ContentInterpreter interp(nullptr, &f.dev, 1, f.resources->getDict(), 72, 72, box, nullptr, 0, 7,
                            abortOnSecondPoll, &polls);
  f.dev.clear();
  interp.drawContent(f.stream(content), true);
  EXPECT_EQ(polls, 2);
  EXPECT_LT(f.dev.count("fill"), 20);
}

}  // namespace

namespace {

struct HighlightRun {
  PdfObject *form;
  Annot *annot;
};

void drawHighlight(ContentInterpreter *interp, void *data) {
  HighlightRun *h = static_cast<HighlightRun *>(data);
  static const double identity[6] = {1, 0, 0, 1, 0, 0};
  static const double bbox[4] = {0, 0, 10, 10};
  interp->drawForm(h->form, nullptr, identity, bbox, false, false, nullptr, false, false, false,
                   nullptr, nullptr, h->annot);
}

// A highlight annotation's appearance is drawn in the annotation's colour,
// and its first close-and-stroke fills; without a colour it keeps its own.
TEST(ContentFormTest, HighlightAppearanceTakesTheAnnotationColour) {
  for (bool coloured : {true, false}) {
    ContentFixture f;
    PdfObject *dict = f.parse(std::string("<< /Subtype /Highlight /Rect [0 0 10 10] ") +
                              (coloured ? "/C [1 1 0]" : "") + " >>");
    Annot annot(nullptr, dict->getDict(), PdfRef{-1, -1});
    HighlightRun h = {f.stream("0 0 m 5 0 l 5 5 l s"), &annot};
    f.beforeRun = drawHighlight;
    f.hookData = &h;
    f.run("");
    Log log = f.dev.only({"updateFillColorSpace", "updateFillColor", "fill", "stroke"});
    if (coloured) {
      EXPECT_EQ(log, (Log{"updateFillColorSpace 2", "updateFillColor 65536 65536 0",
                          "fill M0,0 L5,0 L5,5 L0,0 Z"}));
    } else {
      EXPECT_EQ(log, (Log{"stroke M0,0 L5,0 L5,5 L0,0 Z"}));
    }
  }
}

}  // namespace
