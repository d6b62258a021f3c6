// PDFFile's render device, page rendering and bitmap hand-over.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/Configuration.h"
#include "api/PDFFile.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"
#include "support/PdfWriter.h"

namespace {

int polls = 0;
int abortAtOnce(void *) {
  ++polls;
  return 1;
}

class PDFFileRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureConfigured();
    data = PdfWriter::simpleDocument({"0 g 0 0 100 100 re f", ""}, 100, 50);
    ASSERT_EQ(doc.openFromMemory(data.data(), (int)data.size(), nullptr, nullptr), 1);
  }
  std::string data;
  PDFFile doc;
};

TEST_F(PDFFileRender, DevicesComeAndGoTogether) {
  EXPECT_EQ(doc.getBitmap(0), nullptr);
  EXPECT_EQ(doc.renderPage(1, 0, 0, -1, -1, 0, 72, 72, 1, nullptr, nullptr), 0);
  ASSERT_EQ(doc.createRenderDevices(255, 255, 255), 1);
  SplashOutputDev *dev = doc.getRenderDevice();
  ASSERT_NE(dev, nullptr);
  EXPECT_NE(doc.getQueryDevice(), nullptr);
  EXPECT_EQ(doc.createRenderDevices(0, 0, 0), 1);
  EXPECT_EQ(doc.getRenderDevice(), dev);
  // A new open closes the document and its devices.
  ASSERT_EQ(doc.openFromMemory(data.data(), (int)data.size(), nullptr, nullptr), 1);
  EXPECT_EQ(doc.getRenderDevice(), nullptr);
  EXPECT_EQ(doc.getQueryDevice(), nullptr);
}

TEST_F(PDFFileRender, RenderReadAndTake) {
  ASSERT_EQ(doc.createRenderDevices(255, 255, 255), 1);
  EXPECT_EQ(doc.renderPage(0, 0, 0, -1, -1, 0, 72, 72, 1, nullptr, nullptr), 0);
  EXPECT_EQ(doc.renderPage(3, 0, 0, -1, -1, 0, 72, 72, 1, nullptr, nullptr), 0);
  ASSERT_EQ(doc.renderPage(1, 0, 0, -1, -1, 0, 144, 144, 2, nullptr, nullptr), 1);
  // The purpose code holds for the one call.
  EXPECT_EQ(doc.getRenderDevice()->getPurpose(), 1);
  SplashRasterBitmap *bm = doc.getBitmap(0);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm, doc.getBitmap(0));
  EXPECT_EQ(bm->width, 200);
  EXPECT_EQ(bm->height, 100);
  EXPECT_EQ(bm->data[0], 0);  // the black fill
  SplashRasterBitmap *taken = doc.getBitmap(1);
  EXPECT_EQ(taken, bm);
  EXPECT_NE(doc.getBitmap(0), taken);
  EXPECT_EQ(doc.getBitmap(0)->width, 1);
  SplashRasterBitmap::destroy(taken);
  // A cancel polled at once stops the drawing; the page is still erased.
  polls = 0;
  ASSERT_EQ(doc.renderPage(1, 0, 0, -1, -1, 0, 72, 72, 1, abortAtOnce, nullptr), 1);
  SplashRasterBitmap *again = doc.getBitmap(0);
  EXPECT_EQ(again->width, 100);
  // A slice of the page renders into a bitmap of the slice's size.
  ASSERT_EQ(doc.renderPage(1, 10, 5, 40, 20, 0, 72, 72, 1, nullptr, nullptr), 1);
  EXPECT_EQ(doc.getBitmap(0)->width, 40);
  EXPECT_EQ(doc.getBitmap(0)->height, 20);
  doc.deleteRenderDevices();
  EXPECT_EQ(doc.getBitmap(0), nullptr);
}

}  // namespace

namespace {

// A page showing the codes 1 to n of a Type 0 font without a program, named
// name, of the Adobe-Identity collection, whose ToUnicode maps code i to
// values[i - 1]; each code in a cell of 40 x 60 pt from x = 0.
std::string identityFontPage(const std::string &name, const std::vector<const char *> &values) {
  PdfWriter w;
  std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
      std::to_string(values.size()) + " beginbfchar\n";
  std::string show;
  for (size_t i = 0; i < values.size(); ++i) {
    char code[8];
    snprintf(code, sizeof code, "%04X", static_cast<unsigned>(i + 1));
    cmap += std::string("<") + code + "> <" + values[i] + ">\n";
    show += "1 0 0 1 " + std::to_string(40 * i + 5) + " 15 Tm <" + code + "> Tj\n";
  }
  cmap += "endbfchar\nendcmap end end\n";
  int toUnicode = w.addStream("", cmap);
  int descriptor = w.add("<< /Type /FontDescriptor /FontName /" + name +
                         " /Flags 32 /FontBBox [0 -200 1000 900] /Ascent 900 /Descent -200 "
                         "/ItalicAngle 0 /StemV 80 >>");
  int cidFont = w.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
                      ">> /FontDescriptor " +
                      PdfWriter::ref(descriptor) + " /DW 1000 >>");
  int font = w.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                   " /Encoding /Identity-H /DescendantFonts [" + PdfWriter::ref(cidFont) +
                   "] /ToUnicode " + PdfWriter::ref(toUnicode) + " >>");
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox [0 0 " +
                  std::to_string(40 * values.size()) + " 60] /Resources << /Font << /F1 " +
                  PdfWriter::ref(font) + " >> >> /Contents " +
                  PdfWriter::ref(w.addStream("", "BT /F1 36 Tf\n" + show + "ET")) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

// The dark pixels of each 40-pixel cell of the page rendered at 72 dpi.
std::vector<int> inkPerCell(const std::string &pdf, int cells) {
  PDFFile doc;
  std::vector<int> ink(static_cast<size_t>(cells), 0);
  if (doc.openFromMemory(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr) != 1 ||
      doc.createRenderDevices(255, 255, 255) != 1 ||
      doc.renderPage(1, 0, 0, -1, -1, 0, 72, 72, 1, nullptr, nullptr) != 1)
    return ink;
  SplashRasterBitmap *bm = doc.getBitmap(0);
  for (int y = 0; y < bm->height; ++y)
    for (int x = 0; x < bm->width && x / 40 < cells; ++x) {
      SplashColor c = {255, 255, 255};
      SplashRasterBitmap::readPixel(bm, x, y, c);
      ink[static_cast<size_t>(x / 40)] += c[0] < 128;
    }
  return ink;
}

}  // namespace

// Word processors' Latin faces in Type 0 fonts without a program are drawn
// with the face a simple font of that name gets (bold included), through
// their ToUnicode values: Polish and Cyrillic letters are drawn too.  A
// font with values that face cannot draw goes to the CID display font.
TEST(PDFFileRenderFonts, LatinFacesOfIdentityFonts) {
  ensureConfigured();
  const std::vector<const char *> latin = {"0041", "0104", "0119", "015B", "017A", "0416", "0064"};
  std::vector<int> bold = inkPerCell(identityFontPage("Arial,Bold", latin), 7);
  std::vector<int> regular = inkPerCell(identityFontPage("Arial", latin), 7);
  int boldSum = 0, regularSum = 0;
  for (size_t i = 0; i < latin.size(); ++i) {
    EXPECT_GT(bold[i], 30) << latin[i];
    EXPECT_GT(regular[i], 20) << latin[i];
    boldSum += bold[i];
    regularSum += regular[i];
  }
  EXPECT_GT(boldSum, regularSum * 5 / 4);
  std::vector<int> cjk = inkPerCell(identityFontPage("Arial", {"0041", "4E2D", "0064"}), 3);
  for (int i = 0; i < 3; ++i) EXPECT_GT(cjk[static_cast<size_t>(i)], 20) << i;
}

namespace {

// The page text of the first page, as UTF-32 (the library gives UTF-16
// units), without the line end.
std::u32string pageText(const std::string &pdf) {
  PDFFile doc;
  std::u32string out;
  if (doc.openFromMemory(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr) != 1)
    return out;
  std::vector<char16_t> buf(1024);
  int n = doc.getPageText(1, 72, 0, 0, 0, 100000, 100000, 1, 0, buf.data(),
                          static_cast<int>(buf.size() * 2));
  for (int i = 0; i < n / 2; ++i)
    if (buf[static_cast<size_t>(i)] != '\r' && buf[static_cast<size_t>(i)] != '\n')
      out.push_back(buf[static_cast<size_t>(i)]);
  return out;
}

}  // namespace

// A Latin-named Identity font that mixes CJK and Polish letters is drawn
// glyph by glyph: the Latin face draws what it has (the same pixels as a
// font of that face alone), the CID display font the ideograph and the
// syllable the Latin face lacks, and the text keeps every value.
TEST(PDFFileRenderFonts, MixedIdentityFontsChooseTheFacePerGlyph) {
  ensureConfigured();
  const std::vector<const char *> mixed = {"0041", "0104", "4E2D", "0119", "AC00", "0064"};
  std::vector<int> ink = inkPerCell(identityFontPage("Arial", mixed), 6);
  for (size_t i = 0; i < mixed.size(); ++i) EXPECT_GT(ink[i], 20) << mixed[i];
  // Cells drawn by the Latin face match the same letters of an all-Latin
  // font, cell by cell.
  std::vector<int> latin =
      inkPerCell(identityFontPage("Arial", {"0041", "0104", "0041", "0119", "0041", "0064"}), 6);
  for (size_t i : {0, 1, 3, 5}) EXPECT_EQ(ink[i], latin[i]) << mixed[i];
  EXPECT_EQ(pageText(identityFontPage("Arial", mixed)), U"A\u0104\u4E2D\u0119\uAC00d");
  // A letter neither face has (Tibetan) is left out, not drawn as a box.
  std::vector<int> neither = inkPerCell(identityFontPage("Arial", {"0041", "4E2D", "0F40"}), 3);
  EXPECT_GT(neither[1], 20);
  EXPECT_EQ(neither[2], 0);
}
