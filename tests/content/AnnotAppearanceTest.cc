// Annotation appearances: the form fitted into the annotation's rectangle,
// the NoRotate and NoZoom flags, the border of links, and page display's
// annotation pass with its flags, type mask and order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/Annot.h"
#include "content/ContentInterpreter.h"
#include "content/ContentTestSupport.h"
#include "content/GraphicsState.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/PdfWriter.h"
#include "support/RecordingOutputDev.h"

namespace {

using Log = std::vector<std::string>;

struct AppearanceRun {
  PdfObject *appearance;
  Annot *annot;
  const double *ctm;  // replaces the page's CTM when given
};

void drawAppearance(ContentInterpreter *interp, void *data) {
  AppearanceRun *run = static_cast<AppearanceRun *>(data);
  interp->pushGraphicsState();
  if (run->ctm) {
    const double *m = run->ctm;
    interp->getState()->setMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
  }
  interp->drawAnnotationAppearance(run->appearance, run->annot);
  interp->popGraphicsState();
}

// Draws the appearance (a stream with the given entries and content, or
// null for none) of the annotation dictionary on a 72 dpi page of 612 x 792
// and returns the calls named.
Log drawOne(const std::string &annotDict, const char *formEntries, const Log &names,
            const double *ctm = nullptr) {
  ContentFixture f;
  PdfObject *dict = f.parse(annotDict);
  Annot annot(nullptr, dict->getDict(), PdfRef{-1, -1});
  PdfObject *appearance = formEntries ? f.stream("0 0 1 1 re f", formEntries) : f.parse("null");
  AppearanceRun run = {appearance, &annot, ctm};
  f.beforeRun = drawAppearance;
  f.hookData = &run;
  f.run("");
  return f.dev.only(names);
}

TEST(AnnotAppearanceTest, FormIsFittedIntoTheRectangle) {
  struct Case {
    const char *rect;
    const char *formEntries;
    const char *matrix;  // the updateMatrix line without the ctm
  } cases[] = {
      // Twice the box in each direction.
      {"[10 20 210 120]", "/BBox [0 0 100 50]", "updateMatrix 2 0 0 2 10 20"},
      // A box without width keeps the scale 1 across.
      {"[10 20 210 120]", "/BBox [0 0 0 50]", "updateMatrix 1 0 0 2 10 20"},
      // The box is taken through the form matrix before fitting.
      {"[0 0 20 40]", "/BBox [0 0 10 10] /Matrix [0 1 -1 0 0 0]", "updateMatrix 0 4 -2 0 20 0"},
      // Box corners given the other way round.
      {"[10 20 210 120]", "/BBox [100 50 0 0]", "updateMatrix 2 0 0 2 10 20"},
  };
  for (const Case &c : cases) {
    Log log = drawOne(std::string("<< /Subtype /Stamp /Rect ") + c.rect + " >>", c.formEntries,
                      {"updateMatrix", "fill"});
    ASSERT_EQ(log.size(), 2u) << c.formEntries;
    EXPECT_EQ(log[0].substr(0, log[0].find(" ctm=")), c.matrix) << c.formEntries;
    EXPECT_EQ(log[1], "fill M0,0 L1,0 L1,1 L0,1 L0,0 Z") << c.formEntries;
  }
}

TEST(AnnotAppearanceTest, StreamWithoutBoxDrawsNothingNotEvenTheBorder) {
  Log log = drawOne("<< /Subtype /Link /Rect [10 10 60 30] /Border [0 0 2] >>", "/BBox 3",
                    {"updateMatrix", "fill", "stroke"});
  EXPECT_TRUE(log.empty());
}

TEST(AnnotAppearanceTest, SingularMatrixSkipsTheAnnotation) {
  const double singular[6] = {1, 2, 2, 4, 0, 0};
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  for (const double *ctm : {singular, zero}) {
    Log log = drawOne("<< /Subtype /Link /Rect [10 10 60 30] /Border [0 0 2] >>",
                      "/BBox [0 0 10 10]", {"updateMatrix", "fill", "stroke"}, ctm);
    EXPECT_TRUE(log.empty()) << ctm[0];
  }
}

TEST(AnnotAppearanceTest, LinkBorder) {
  struct Case {
    const char *entries;
    Log want;
  } cases[] = {
      // Blue, width 2, around the rectangle; the device is upside down so
      // the path starts at the top edge.
      {"/Border [0 0 2] /C [0 0 1]",
       {"updateStrokeColorSpace 2", "updateStrokeColor 0 0 65536", "updateLineWidth 2",
        "stroke M10,30 L60,30 L60,10 L10,10 L10,30 Z"}},
      // No colour: black.
      {"/Border [0 0 1]",
       {"updateStrokeColorSpace 2", "updateStrokeColor 0 0 0", "updateLineWidth 1",
        "stroke M10,30 L60,30 L60,10 L10,10 L10,30 Z"}},
      // Underlined: one segment.
      {"/BS << /S /U /W 1 >> /C [1 0 0]",
       {"updateStrokeColorSpace 2", "updateStrokeColor 65536 0 0", "updateLineWidth 1",
        "stroke M10,30 L60,30"}},
      // Dashed: the lengths scaled like the width.
      {"/Border [0 0 1 [3 2]] /C [0 0 0]",
       {"updateStrokeColorSpace 2", "updateStrokeColor 0 0 0", "updateLineWidth 1",
        "updateLineDash [3 2] 0", "stroke M10,30 L60,30 L60,10 L10,10 L10,30 Z"}},
      // Width 0: no border.
      {"/Border [0 0 0] /C [0 0 1]", {}},
  };
  for (const Case &c : cases) {
    Log log =
        drawOne(std::string("<< /Subtype /Link /Rect [10 10 60 30] ") + c.entries + " >>", nullptr,
                {"updateStrokeColorSpace", "updateStrokeColor", "updateLineWidth", "updateLineDash",
                 "stroke"});
    EXPECT_EQ(log, c.want) << c.entries;
  }
  // Only links get a border.
  Log text = drawOne("<< /Subtype /Text /Rect [10 10 60 30] /Border [0 0 1] >>",
                     "/BBox [0 0 10 10]", {"stroke"});
  EXPECT_TRUE(text.empty());
}

struct Doc {
  std::string bytes;
  std::unique_ptr<PdfDocument> doc;
  explicit Doc(std::string b) : bytes(std::move(b)) {
    doc.reset(new PdfDocument(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
  }
  void display(RecordingOutputDev *dev, double dpi = 72, int rotation = 0) {
    doc->getPage(1)->display(dev, dpi, dpi, rotation, false, true, -1, -1, -1, -1, false,
                             doc->getCatalog(), nullptr, nullptr);
  }
};

// A page of 200 x 100 with content "0 0 5 5 re f" and the annotations given
// as (dictionary entries, appearance content); each appearance has the box
// [0 0 10 10].
std::string pageWithAnnots(const std::vector<std::pair<std::string, std::string>> &annots,
                           const std::string &pageEntries = "") {
  PdfWriter w;
  int pages = w.reserve();
  int c = w.addStream("", "0 0 5 5 re f");
  std::string refs;
  for (const auto &a : annots) {
    int ap = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", a.second);
    refs += PdfWriter::ref(w.add("<< /Type /Annot " + a.first + " /AP << /N " + PdfWriter::ref(ap) +
                                 " >> >>")) +
            " ";
  }
  int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox [0 0 200 100] " +
                pageEntries + " /Contents " + PdfWriter::ref(c) + " /Annots [" + refs + "] >>");
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(p) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

TEST(AnnotAppearanceTest, PageDrawsHighlightsBelowAndOthersAbove) {
  Doc d(pageWithAnnots({{"/Subtype /Stamp /Rect [0 0 10 10]", "0 0 1 1 re f"},
                        {"/Subtype /Highlight /Rect [0 0 10 10]", "0 0 2 2 re f"}}));
  RecordingOutputDev dev;
  d.display(&dev);
  EXPECT_EQ(dev.only({"fill"}),
            (Log{"fill M0,0 L2,0 L2,2 L0,2 L0,0 Z", "fill M0,0 L5,0 L5,5 L0,5 L0,0 Z",
                 "fill M0,0 L1,0 L1,1 L0,1 L0,0 Z"}));
}

TEST(AnnotAppearanceTest, PageHonoursFlagsTypeMaskAndPrinting) {
  struct Case {
    int flags;
    int mask;
    bool printing;
    bool drawn;
  } cases[] = {
      {0, 0x7FFFFF, false, true},
      {1, 0x7FFFFF, false, false},               // invisible
      {2, 0x7FFFFF, false, false},               // hidden
      {32, 0x7FFFFF, false, false},              // no view
      {2 | 4, 0x7FFFFF, true, true},             // hidden but printable, printing
      {0, 0x7FFFFF, true, false},                // not printable, printing
      {0, 0x7FFFFF & ~(1 << 12), false, false},  // stamps not accepted
      {0, 0, false, false},                      // text devices ask for none
  };
  for (const Case &c : cases) {
    Doc d(pageWithAnnots(
        {{"/Subtype /Stamp /Rect [0 0 10 10] /F " + std::to_string(c.flags), "0 0 1 1 re f"}}));
    RecordingOutputDev dev;
    dev.annotTypeMask = c.mask;
    if (c.printing) dev.setPurpose(purposePrint);
    d.display(&dev);
    EXPECT_EQ(dev.count("fill"), c.drawn ? 2 : 1) << c.flags << " " << c.mask << " " << c.printing;
  }
}

TEST(AnnotAppearanceTest, NoZoomKeepsDeviceSizeOnlyWhenEnlarged) {
  struct Case {
    double dpi;
    const char *matrix;
  } cases[] = {
      // At 200 % the rectangle keeps 20 x 20 device units: half in user
      // space.
      {144, "updateMatrix 1 0 0 1 10 20"},
      // At 50 % the flag changes nothing.
      {36, "updateMatrix 2 0 0 2 10 20"},
  };
  for (const Case &c : cases) {
    Doc d(pageWithAnnots({{"/Subtype /Stamp /Rect [10 20 30 40] /F 8", "0 0 1 1 re f"}}));
    RecordingOutputDev dev;
    d.display(&dev, c.dpi);
    Log log = dev.only({"updateMatrix"});
    ASSERT_EQ(log.size(), 1u) << c.dpi;
    EXPECT_EQ(log[0].substr(0, log[0].find(" ctm=")), c.matrix) << c.dpi;
  }
}

TEST(AnnotAppearanceTest, NoRotateOnATurnedPage) {
  Doc d(pageWithAnnots({{"/Subtype /Stamp /Rect [10 20 30 60] /F 16", "0 0 1 1 re f"}},
                       "/Rotate 90"));
  RecordingOutputDev dev;
  d.display(&dev);
  Log log = dev.only({"updateMatrix"});
  ASSERT_EQ(log.size(), 1u);
  // The CTM is made axis-aligned (c0 = |c1| = 1, c3 = -|c2| = -1) and the
  // rectangle's corners exchange their sides: the form keeps its upright
  // size of 20 x 40 on the turned page.
  EXPECT_EQ(log[0], "updateMatrix 2 0 0 4 20 -50 ctm=2 0 0 -4 20 50");
}

}  // namespace
