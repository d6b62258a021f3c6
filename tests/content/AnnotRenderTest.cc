// Annotations on rendered pages: a stamp over the content, a highlight
// under it, and a filled-in text field drawn from its generated appearance.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"
#include "support/PdfWriter.h"

namespace {

const SplashColor kPaper = {255, 255, 255};

struct AnnotSpec {
  std::string entries;      // of the annotation dictionary
  std::string appearance;   // content of its normal appearance, or empty for none
  std::string formEntries;  // more entries of the appearance's dictionary
};

// A page of 200 x 100 with a black square 0..50 x 0..50 as its content and
// the annotations given, rendered at 72 dpi.  "FONT" in the catalog entries
// stands for an embedded font with the glyphs A, B and C; "ANNOTS" for the
// annotations' references.
class RenderedPage {
 public:
  RenderedPage(const std::vector<AnnotSpec> &annots, const std::string &catalogEntries = "") {
    std::ifstream in(std::string(TAVI_FIXTURES_DIR) + "/fonts/nimbussans-subset.cff",
                     std::ios::binary);
    std::string cff((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PdfWriter w;
    int pages = w.reserve();
    int fontFile = w.addStream("/Subtype /Type1C", cff);
    int descriptor = w.add(
        "<< /Type /FontDescriptor /FontName /NimbusSans /Flags 32 /FontBBox [0 -200 1000 900] "
        "/FontFile3 " +
        PdfWriter::ref(fontFile) + " >>");
    int font = w.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans /FirstChar 65 /LastChar 67 "
        "/Widths [667 667 722] /Encoding << /Differences [65 /A /B /C] >> /FontDescriptor " +
        PdfWriter::ref(descriptor) + " >>");
    std::string refs;
    for (const AnnotSpec &a : annots) {
      std::string ap;
      if (!a.appearance.empty()) {
        int form = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + a.formEntries,
                               a.appearance);
        ap = " /AP << /N " + PdfWriter::ref(form) + " >>";
      }
      refs += PdfWriter::ref(w.add("<< /Type /Annot " + a.entries + ap + " >>")) + " ";
    }
    std::string catalog = catalogEntries;
    for (size_t at; (at = catalog.find("FONT")) != std::string::npos;) {
      catalog.replace(at, 4, PdfWriter::ref(font));
    }
    for (size_t at; (at = catalog.find("ANNOTS")) != std::string::npos;) {
      catalog.replace(at, 6, refs);
    }
    int content = w.addStream("", "0 g 0 0 50 50 re f");
    int page = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                     " /MediaBox [0 0 200 100] /Contents " + PdfWriter::ref(content) +
                     " /Annots [" + refs + "] >>");
    w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
    w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " " + catalog + " >>"));
    bytes_ = w.finish();
    doc_.reset(
        new PdfDocument(bytes_.data(), static_cast<uint32_t>(bytes_.size()), nullptr, nullptr));
    dev_.reset(new SplashOutputDev(splashModeBGR8, 4, false, kPaper, true, false, 1));
    dev_->startDocument(doc_->getXRef());
    doc_->getPage(1)->display(dev_.get(), 72, 72, 0, false, true, -1, -1, -1, -1, false,
                              doc_->getCatalog(), nullptr, nullptr);
  }

  // Red, green and blue at the point (x, y) of user space.
  std::vector<int> at(int x, int y) const {
    SplashColor c = {1, 2, 3};
    SplashRasterBitmap::readPixel(dev_->getBitmap(), x, 99 - y, c);
    return {c[0], c[1], c[2]};
  }

  int darkPixels(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += at(x, y)[0] < 128;
    }
    return n;
  }

 private:
  std::string bytes_;
  std::unique_ptr<PdfDocument> doc_;
  std::unique_ptr<SplashOutputDev> dev_;
};

const std::vector<int> kWhite = {255, 255, 255}, kBlack = {0, 0, 0}, kRed = {255, 0, 0},
                       kYellow = {255, 255, 0};

TEST(AnnotRenderTest, StampOverAndHighlightUnderTheContent) {
  // Both boxes of 10 x 10 are fitted into their rectangles; the stamp covers
  // part of the black square, the yellow highlight multiplies with the
  // paper and lies under the square.
  RenderedPage p({{"/Subtype /Stamp /Rect [40 40 80 60]", "1 0 0 rg 0 0 10 10 re f", ""},
                  {"/Subtype /Highlight /Rect [30 0 100 30]", "/G gs 1 1 0 rg 0 0 10 10 re f",
                   "/Resources << /ExtGState << /G << /BM /Multiply >> >> >>"}});
  EXPECT_EQ(p.at(45, 45), kRed);    // stamp over the square
  EXPECT_EQ(p.at(70, 55), kRed);    // stamp over the paper
  EXPECT_EQ(p.at(40, 20), kBlack);  // the square over the highlight
  EXPECT_EQ(p.at(70, 20), kYellow);
  EXPECT_EQ(p.at(150, 80), kWhite);
  // A hidden stamp is not drawn.
  RenderedPage hidden(
      {{"/Subtype /Stamp /Rect [40 40 80 60] /F 2", "1 0 0 rg 0 0 10 10 re f", ""}});
  EXPECT_EQ(hidden.at(70, 55), kWhite);
}

TEST(AnnotRenderTest, FilledTextFieldShowsItsValue) {
  // A text field at 60..190 x 60..95 with a light blue background, a black
  // border and the value ABC, in a form that asks for new appearances.
  RenderedPage p({{"/Subtype /Widget /Rect [60 60 190 95] /FT /Tx /V (ABC) /DA (/F1 0 Tf 0 g) "
                   "/MK << /BG [0.8 0.8 1] /BC [0] >>",
                   "", ""}},
                 "/AcroForm << /Fields [ANNOTS] /NeedAppearances true /DR << /Font << /F1 FONT "
                 ">> >> >>");
  EXPECT_EQ(p.at(62, 92), (std::vector<int>{204, 204, 255}));  // background inside the border
  EXPECT_EQ(p.at(60, 80), kBlack);                             // border
  EXPECT_EQ(p.at(55, 80), kWhite);                             // outside
  // The text: size min(35 - 2, 124 / 2.056) = 33, from x = 63, baseline 4.3
  // above the bottom: ink in the left part of the field, none in the right.
  EXPECT_GT(p.darkPixels(63, 62, 130, 93), 300);
  EXPECT_EQ(p.darkPixels(140, 62, 188, 93), 0);
}

}  // namespace
