// Page display: the slice check, rotation and boxes, the crop clip, the
// optional-content mask of the catalog, and forms handed to the device by
// reference.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/PdfWriter.h"
#include "support/RecordingOutputDev.h"
#include "util/GMem.h"

namespace {

using Log = std::vector<std::string>;

struct Doc {
  std::string bytes;
  std::unique_ptr<PdfDocument> doc;
  explicit Doc(std::string b) : bytes(std::move(b)) {
    doc.reset(new PdfDocument(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
  }
  PdfPage *page(int i) { return doc->getPage(i); }
  void display(int i, RecordingOutputDev *dev, int rotation = 0, bool crop = true, int sliceX = -1,
               int sliceY = -1, int sliceW = -1, int sliceH = -1) {
    page(i)->display(dev, 72, 72, rotation, false, crop, sliceX, sliceY, sliceW, sliceH, false,
                     doc->getCatalog(), nullptr, nullptr);
  }
};

// A one-page document with the page dictionary's extra entries and its
// content.
std::string onePage(const std::string &pageEntries, const std::string &content,
                    const std::string &catalogEntries = "") {
  PdfWriter w;
  int pages = w.reserve();
  int c = w.addStream("", content);
  int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox [0 0 200 100] " +
                pageEntries + " /Contents " + PdfWriter::ref(c) + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(p) + "] /Count 1 >>");
  w.setRoot(
      w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " " + catalogEntries + " >>"));
  return w.finish();
}

TEST(PdfPageDisplayTest, RunsTheContentInsideASavedState) {
  Doc d(onePage("", "0 0 10 10 re f"));
  ASSERT_TRUE(d.doc->isOk());
  RecordingOutputDev dev;
  d.display(1, &dev);
  Log want = {"checkPageSlice 72 72 0 media=0 crop=1 slice=-1 -1 -1 -1 printing=0",
              "startPage 1 200 100",
              "saveState",
              "fill M0,0 L10,0 L10,10 L0,10 L0,0 Z",
              "flush",
              "restoreState",
              "endPage"};
  EXPECT_EQ(dev.only({"checkPageSlice", "startPage", "saveState", "fill", "flush", "restoreState",
                      "endPage"}),
            want);
}

TEST(PdfPageDisplayTest, RefusedSliceDrawsNothing) {
  Doc d(onePage("", "0 0 10 10 re f"));
  RecordingOutputDev dev;
  dev.pageSliceAccepted = false;
  d.display(1, &dev);
  EXPECT_EQ(dev.log.size(), 1u);
}

TEST(PdfPageDisplayTest, RotationAddsToThePageRotation) {
  struct Case {
    const char *entries;
    int rotation;
    const char *startPage;
  } cases[] = {
      {"", 0, "startPage 1 200 100"},
      {"/Rotate 90", 0, "startPage 1 100 200"},
      {"/Rotate 90", 90, "startPage 1 200 100"},
      {"/Rotate 270", 180, "startPage 1 100 200"},
      {"", -90, "startPage 1 100 200"},
  };
  for (const Case &c : cases) {
    Doc d(onePage(c.entries, ""));
    RecordingOutputDev dev;
    d.display(1, &dev, c.rotation);
    EXPECT_EQ(dev.only({"startPage"}), Log{c.startPage}) << c.entries << " " << c.rotation;
  }
}

TEST(PdfPageDisplayTest, CropClip) {
  Doc d(onePage("/CropBox [10 10 110 90]", ""));
  RecordingOutputDev whole;
  // The whole crop box is the page itself: no separate clip.
  d.display(1, &whole);
  EXPECT_EQ(whole.only({"startPage", "clip"}), Log{"startPage 1 100 80"});
  // A slice keeps the crop box as its clip.
  RecordingOutputDev slice;
  d.display(1, &slice, 0, true, 0, 0, 50, 40);
  EXPECT_EQ(
      slice.only({"startPage", "clip"}),
      (Log{"startPage 1 50 40", "clip M10,10 L110,10 L110,90 L10,90 L10,10 Z box=0 0 50 40"}));
}

TEST(PdfPageDisplayTest, ContentsNullOrMissing) {
  PdfWriter w;
  int pages = w.reserve();
  int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox [0 0 10 10] >>");
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(p) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  Doc d(w.finish());
  RecordingOutputDev dev;
  d.display(1, &dev);
  EXPECT_EQ(dev.only({"saveState", "flush", "endPage"}), Log{"endPage"});
}

// A group whose view usage is off takes viewing out of the catalog's mask.
TEST(PdfPageDisplayTest, OptionalContentMaskComesFromTheCatalog) {
  PdfWriter w;
  int pages = w.reserve();
  int ocg = w.add("<< /Type /OCG /Name (L) /Usage << /View << /ViewState /OFF >> >> >>");
  int c = w.addStream("", "/OC /L1 BDC 0 0 1 1 re f EMC 0 0 2 2 re f");
  int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                " /MediaBox [0 0 10 10] /Resources << /Properties << /L1 " + PdfWriter::ref(ocg) +
                " >> >> /Contents " + PdfWriter::ref(c) + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(p) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) +
                  " /OCProperties << /OCGs [" + PdfWriter::ref(ocg) + "] /D << >> >> >>"));
  Doc d(w.finish());
  ASSERT_EQ(d.doc->getCatalog()->getOCMask(), 6);
  RecordingOutputDev view;
  d.display(1, &view);
  EXPECT_EQ(view.count("fill"), 1);
  RecordingOutputDev print;
  print.setPurpose(purposePrint);
  d.display(1, &print);
  EXPECT_EQ(print.count("fill"), 2);
}

// Forms stored by reference go whole to a device that draws forms itself,
// and images reach the device with the reference they are stored under.
TEST(PdfPageDisplayTest, XObjectsByReference) {
  PdfWriter w;
  int pages = w.reserve();
  int form = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f");
  int image = w.addStream("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true",
                          std::string(1, '\0'));
  int c = w.addStream("", "/Fm1 Do /Im1 Do");
  int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                " /MediaBox [0 0 10 10] /Resources << /XObject << /Fm1 " + PdfWriter::ref(form) +
                " /Im1 " + PdfWriter::ref(image) + " >> >> /Contents " + PdfWriter::ref(c) + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(p) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  Doc d(w.finish());
  RecordingOutputDev dev;
  dev.drawFormWanted = true;
  d.display(1, &dev);
  EXPECT_EQ(dev.only({"drawForm", "drawImageMask", "fill"}),
            (Log{"drawForm " + std::to_string(form) + ",0",
                 "drawImageMask ref=" + std::to_string(image) + ",0 8x1 invert=0 inline=0"}));
}

}  // namespace

// Groups that the default configuration turns off hide the forms, images,
// marked-content sections, annotation appearances and annotations marked
// with them, directly or through a membership dictionary and its policy.
TEST(PdfPageDisplayTest, GroupsTurnedOffHideWhatTheyMark) {
  struct Case {
    const char *config;  // the D dictionary's entries; groups are G1 and G2
    const char *oc;      // the OC value of the marked form, image and section
    bool drawn;
  };
  const Case cases[] = {
      {"/OFF [G1]", "G1", false},
      {"/OFF [G1]", "G2", true},
      {"/BaseState /OFF /ON [G2]", "G1", false},
      {"/BaseState /OFF /ON [G2]", "G2", true},
      {"/OFF [G1]", "<< /Type /OCMD /OCGs [G1 G2] >>", true},
      {"/OFF [G1]", "<< /Type /OCMD /OCGs G1 >>", false},
      {"/OFF [G1]", "<< /Type /OCMD /OCGs [G1 G2] /P /AllOn >>", false},
      {"/OFF [G1]", "<< /Type /OCMD /OCGs [G1 G2] /P /AnyOff >>", true},
      {"/OFF [G1 G2]", "<< /Type /OCMD /OCGs [G1 G2] /P /AnyOff >>", true},
      {"/OFF [G1]", "<< /Type /OCMD /OCGs [G2] /P /AnyOff >>", false},
      {"/OFF [G1 G2]", "<< /Type /OCMD /OCGs [G1 G2] /P /AllOff >>", true},
      {"/OFF [G1]", "<< /Type /OCMD /OCGs [G1 G2] /P /AllOff >>", false},
      {"", "G1", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.config) + " marked " + c.oc);
    PdfWriter w;
    int pages = w.reserve();
    int g1 = w.add("<< /Type /OCG /Name (One) >>");
    int g2 = w.add("<< /Type /OCG /Name (Two) >>");
    auto refs = [&](std::string s) {
      for (auto [name, num] : {std::pair{"G1", g1}, std::pair{"G2", g2}}) {
        for (size_t at; (at = s.find(name)) != std::string::npos;)
          s.replace(at, 2, PdfWriter::ref(num));
      }
      return s;
    };
    std::string oc = refs(c.oc);
    int form =
        w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC " + oc, "0 0 1 1 re f");
    int image =
        w.addStream("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true /OC " + oc,
                    std::string(1, '\0'));
    int ap =
        w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC " + oc, "0 0 3 3 re f");
    int annot = w.add("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N " +
                      PdfWriter::ref(ap) + " >> >>");
    // Annotations marked themselves: a square whose appearance is not
    // marked, and a link whose border is all it draws.
    int plainAp = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 4 4 re f");
    int markedAnnot = w.add("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /OC " + oc +
                            " /AP << /N " + PdfWriter::ref(plainAp) + " >> >>");
    int link =
        w.add("<< /Type /Annot /Subtype /Link /Rect [1 1 5 5] /Border [0 0 1] /OC " + oc + " >>");
    int content = w.addStream("", "/Fm1 Do /Im1 Do /OC /L1 BDC 0 0 2 2 re f EMC");
    int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 10 10] /Resources << /XObject << /Fm1 " + PdfWriter::ref(form) +
                  " /Im1 " + PdfWriter::ref(image) + " >> /Properties << /L1 " + oc +
                  " >> >> /Annots [" + PdfWriter::ref(annot) + " " + PdfWriter::ref(markedAnnot) +
                  " " + PdfWriter::ref(link) + "] /Contents " + PdfWriter::ref(content) + " >>");
    w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(p) + "] /Count 1 >>");
    std::string ocProps = *c.config
                              ? " /OCProperties << /OCGs [" + PdfWriter::ref(g1) + " " +
                                    PdfWriter::ref(g2) + "] /D << " + refs(c.config) + " >> >>"
                              : "";
    w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + ocProps + " >>"));
    Doc d(w.finish());
    RecordingOutputDev dev;
    d.display(1, &dev);
    EXPECT_EQ(dev.count("fill"), c.drawn ? 4 : 0);
    EXPECT_EQ(dev.count("stroke"), c.drawn ? 1 : 0);
    EXPECT_EQ(dev.count("drawImageMask"), c.drawn ? 1 : 0);
  }
}

// A device whose page end runs out of memory.
class FailingEndPageDev : public RecordingOutputDev {
 public:
  void endPage() override {
    RecordingOutputDev::endPage();
    throw GMemException();
  }
};

TEST(PdfPageDisplayTest, AllocationFailureAtThePageEndReachesTheCaller) {
  // The page end runs before the interpreter is torn down, so its failure
  // leaves the display (instead of ending the program from a destructor),
  // after the unbalanced save is restored, and the page is ended only once.
  Doc d(onePage("", "q 0 0 10 10 re f"));
  FailingEndPageDev dev;
  EXPECT_THROW(d.display(1, &dev), GMemException);
  EXPECT_EQ(dev.count("endPage"), 1);
  EXPECT_EQ(dev.count("saveState"), dev.count("restoreState"));
}
