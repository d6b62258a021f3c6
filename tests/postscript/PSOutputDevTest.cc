// The PostScript device through the document's PostScript set-up: the
// writers' escaping, the DSC structure at each level code, and the output
// run through a real PostScript interpreter where one is installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/Configuration.h"
#include "api/PDFFile.h"
#include "postscript/PSOutputDev.h"
#include "support/GhostscriptRun.h"
#include "support/HostRunner.h"
#include "support/PSStructure.h"
#include "support/PdfWriter.h"

namespace {

void appendTo(void *data, const char *bytes, int length) {
  if (length > 0) static_cast<std::string *>(data)->append(bytes, static_cast<size_t>(length));
}

size_t countOf(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A page of 200 x 100: a red box filled at (10, 10)-(60, 60) in PDF space, a
// blue stroke across the top under a scaling CTM, a green fill clipped to
// the right half, a 2 x 2 RGB image and a stencil mask.
std::string drawingDocument() {
  // The samples hold zero bytes: the literal is built with its length.
  static const char kContent[] =
      "1 0 0 rg 10 10 50 50 re f\n"
      "q 2 0 0 2 0 0 cm 0 0 1 RG 4 w 5 45 m 95 45 l S Q\n"
      "q 100 0 100 100 re W n 0 1 0 rg 80 10 40 20 re f Q\n"
      "q 40 0 0 40 150 50 cm BI /W 2 /H 2 /BPC 8 /CS /RGB ID\n"
      "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff\nEI Q\n"
      "q 0 0 0 rg 20 0 0 20 70 70 cm BI /W 8 /H 1 /IM true ID\n\x0f\nEI Q\n";
  const std::string content(kContent, sizeof(kContent) - 1);
  return PdfWriter::simpleDocument({content}, 200, 100);
}

std::string writePS(const std::string &pdf, int level, int mode) {
  ensureConfigured();
  PDFFile doc;
  EXPECT_EQ(doc.openFromMemory(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr), 1);
  std::string ps;
  int pages = doc.getPageCount();
  EXPECT_EQ(doc.beginPSOutput(appendTo, &ps, 1, pages, 0, mode, 0, 0, 0, 0, 0, level), 1);
  for (int p = 1; p <= pages; ++p) {
    EXPECT_EQ(doc.writePSPage(p, 0, 72, 72, 0, 0, 0, 0, 0, 0, 1), 1);
  }
  EXPECT_EQ(doc.endPSOutput(), 1);
  return ps;
}

bool near(const unsigned char *px, int r, int g, int b) {
  return std::abs(px[0] - r) < 40 && std::abs(px[1] - g) < 40 && std::abs(px[2] - b) < 40;
}

TEST(PSWriters, NumbersAreAlwaysReadable) {
  const struct {
    double in;
    const char *out;
  } cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-2, "-2"},
      {1e-9, "0"},
      {NAN, "0"},
      {INFINITY, "0"},
      {-INFINITY, "0"},
      {1e300, "1000000000"},
      {0.00001, "0.00001"},
      {123456789, "123456789"},
  };
  for (const auto &c : cases) EXPECT_EQ(PSOutputDev::num(c.in), c.out) << c.in;
}

TEST(PSWriters, StringsAndCommentsCannotEscape) {
  EXPECT_EQ(PSOutputDev::stringLiteral("a(b)c\\"), "(a\\(b\\)c\\\\)");
  EXPECT_EQ(PSOutputDev::stringLiteral(std::string("x\n\0\xff", 4)), "(x\\012\\000\\377)");
  // A line end in comment text would start a line of PostScript code.
  EXPECT_EQ(PSOutputDev::dscText("Title\n%%EOF\rquit"), "Title\\012%%EOF\\015quit");
}

TEST(PSOutput, DocumentStructureAtEveryLevel) {
  std::string pdf = PdfWriter::simpleDocument({"0 g 0 0 10 10 re f", "1 g 5 5 m 9 9 l S"});
  const char *const headers[] = {"%%LanguageLevel: 1", "%%LanguageLevel: 1", "%%LanguageLevel: 2",
                                 "%%LanguageLevel: 2", "%%LanguageLevel: 3", "%%LanguageLevel: 3"};
  for (int level = 0; level < 6; ++level) {
    std::string ps = writePS(pdf, level, 0);
    SCOPED_TRACE(level);
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_NE(ps.find(headers[level]), std::string::npos);
    EXPECT_NE(ps.find("%%Pages: 2\n"), std::string::npos);
    EXPECT_EQ(countOf(ps, "%%Page: "), 2u);
    EXPECT_EQ(countOf(ps, "%%BeginResource"), countOf(ps, "%%EndResource"));
    EXPECT_EQ(countOf(ps, "showpage"), 2u);
    EXPECT_NE(ps.find(" false _su\n"), std::string::npos);
    // Setup paragraphs come before the first page.
    EXPECT_LT(ps.find("%%EndSetup"), ps.find("%%Page: 1 1"));
    EXPECT_EQ(pstest::structuralFault(ps), "");
  }
}

TEST(PSOutput, SetUpRefusesWhatIsNotThere) {
  ensureConfigured();
  PDFFile doc;
  std::string ps;
  EXPECT_EQ(doc.beginPSOutput(appendTo, &ps, 1, 1, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(doc.writePSPage(1, 0, 72, 72, 0, 0, 0, 0, 0, 0, 1), 0);
  EXPECT_EQ(doc.endPSOutput(), 0);
  std::string pdf = PdfWriter::simpleDocument({""});
  ASSERT_EQ(doc.openFromMemory(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr), 1);
  EXPECT_EQ(doc.beginPSOutput(appendTo, &ps, 1, 2, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(doc.beginPSOutput(appendTo, &ps, 0, 1, 0, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(doc.beginPSOutput(appendTo, &ps, 1, 1, 0, 1, 0, 0, 0, 0, 0), 1);
  // EPS mode writes no paper call.
  EXPECT_EQ(ps.find("_su\n"), std::string::npos);
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
  EXPECT_EQ(doc.writePSPage(2, 0, 72, 72, 0, 0, 0, 0, 0, 0, 1), 0);
  EXPECT_EQ(doc.writePSPage(1, 0, 72, 72, 0, 0, 0, 0, 0, 0, 0), 1);
  // Without the sheet-end flag the page-end hook leaves the sheet open.
  EXPECT_EQ(ps.find("showpage"), std::string::npos);
  EXPECT_EQ(doc.endPSOutput(), 1);
  EXPECT_EQ(doc.endPSOutput(), 0);
}

TEST(PSOutput, InterpreterDrawsWhatThePageShows) {
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed: the PostScript is not run";
  std::string pdf = drawingDocument();
  for (int level = 0; level < 6; ++level) {
    for (int mode = 0; mode < 2; ++mode) {
      SCOPED_TRACE("level " + std::to_string(level) + " mode " + std::to_string(mode));
      std::string ps = writePS(pdf, level, mode);
      Raster r;
      std::string log;
      // The separation levels write CMYK: turned back by the plain formula.
      bool cmyk = level == 1 || level == 3 || level == 5;
      EXPECT_EQ(ps.find("setrgbcolor") == std::string::npos, cmyk || level == 0);
      ASSERT_TRUE(runGhostscript(ps, mode == 1, &r, &log, cmyk ? "-dUseFastColor" : "")) << log;
      // Level 1 sets no page size: the page sits at the bottom left of the
      // interpreter's default paper.
      if (level < 2 && mode == 0) {
        ASSERT_GE(r.width, 200);
        ASSERT_GE(r.height, 100);
        r.rgb.erase(r.rgb.begin(), r.rgb.begin() + 3 * r.width * (r.height - 100));
        r.height = 100;
        std::vector<unsigned char> cut;
        for (int y = 0; y < 100; ++y) {
          cut.insert(cut.end(), r.rgb.begin() + 3 * y * r.width,
                     r.rgb.begin() + 3 * (y * r.width + 200));
        }
        r.rgb = cut;
        r.width = 200;
      }
      ASSERT_EQ(r.width, 200);
      ASSERT_EQ(r.height, 100);
      // Level 1 writes gray: the expected colours as gray there.
      auto shows = [&](const unsigned char *px, int red, int green, int blue) {
        if (level > 0) return near(px, red, green, blue);
        int gray = (red * 30 + green * 59 + blue * 11) / 100;
        return near(px, gray, gray, gray);
      };
      // Rows count from the top: PDF y = 100 - row.
      EXPECT_TRUE(shows(r.at(30, 70), 255, 0, 0));     // the red box
      EXPECT_TRUE(shows(r.at(5, 95), 255, 255, 255));  // paper
      // The stroke is 8 wide after the CTM's scale, at y = 90.
      EXPECT_TRUE(shows(r.at(50, 7), 0, 0, 255));
      EXPECT_TRUE(shows(r.at(50, 15), 255, 255, 255));
      // The green fill shows only right of the clip at x = 100.
      EXPECT_TRUE(shows(r.at(110, 80), 0, 255, 0));
      EXPECT_TRUE(shows(r.at(90, 80), 255, 255, 255));
      // The image's top-left sample (red) lies at the top left of its box.
      EXPECT_TRUE(shows(r.at(160, 15), 255, 0, 0));
      EXPECT_TRUE(shows(r.at(180, 15), 0, 255, 0));
      EXPECT_TRUE(shows(r.at(160, 45), 0, 0, 255));
      EXPECT_TRUE(shows(r.at(180, 45), 255, 255, 255));
      // The stencil paints where its bits are 0: the left half of its row.
      EXPECT_TRUE(shows(r.at(74, 20), 0, 0, 0));
      EXPECT_TRUE(shows(r.at(86, 20), 255, 255, 255));
    }
  }
}

TEST(PSOutput, HostileNumbersStayPostScript) {
  // Huge, tiny and singular matrices, an enormous line width and a dash of
  // zeros: the interpreter must run every page without an error.
  std::string pdf = PdfWriter::simpleDocument({
      "q 1e38 0 0 1e38 0 0 cm 0 0 m 1 1 l S Q 1 0 0 rg 10 10 5 5 re f",
      "q 1e-30 0 0 1e-30 0 0 cm 1e30 w 0 0 m 1e30 1e30 l S Q",
      "q 0 0 0 0 5 5 cm 0 0 m 1 1 l S 0 0 1 1 re f Q",
      "[0 0] 0 d 99999999999 w 0 0 m 50 50 l S [-1 2] 0 d 1 w 0 0 m 9 9 l S",
      "q 1 0 0 1 3e37 -3e37 cm 0 0 m 10 10 l 20 0 l h f Q",
  });
  for (int level : {0, 2, 4}) {
    std::string ps = writePS(pdf, level, 0);
    EXPECT_EQ(ps.find("nan"), std::string::npos);
    EXPECT_EQ(ps.find("inf"), std::string::npos);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    EXPECT_TRUE(runGhostscript(ps, false, &r, &log)) << "level " << level << ": " << log;
  }
}

// A page with a half-transparent red square over a blue one, and one
// without transparency.
std::string transparencyDocument() {
  PdfWriter w;
  int page = w.reserve(), plain = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + " " + PdfWriter::ref(plain) +
                    "] /Count 2 >>");
  int contents = w.addStream("", "0 0 1 rg 20 20 100 60 re f /G1 gs 1 0 0 rg 60 10 100 60 re f");
  int plainContents = w.addStream("", "0 0 1 rg 20 20 100 60 re f");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /ExtGState << /G1 << /ca 0.5 >> >> >> "
                  "/Contents " +
                  PdfWriter::ref(contents) + " >>");
  w.set(plain, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                   " /MediaBox [0 0 200 100] /Contents " + PdfWriter::ref(plainContents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

TEST(PSOutput, TransparentPagesAreWrittenRendered) {
  std::string pdf = transparencyDocument();
  for (int level : {0, 2, 4}) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level, 0);
    // The first page is one image; the second is interpreted.
    EXPECT_EQ(countOf(ps, "image\n"), 1u);
    EXPECT_LT(ps.find("image\n"), ps.find("%%Page: 2 2"));
    EXPECT_EQ(countOf(ps, "%%Page: "), 2u);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    if (!haveGhostscript()) continue;
    std::string first = ps.substr(0, ps.find("%%Page: 2 2")) + "%%Trailer\nend\n%%EOF\n";
    Raster r;
    std::string log;
    ASSERT_TRUE(runGhostscript(first, false, &r, &log)) << log;
    ASSERT_GE(r.height, 100);
    // Level 1 sets no page size: the page sits at the bottom left.
    r.rgb.erase(r.rgb.begin(), r.rgb.begin() + 3 * r.width * (r.height - 100));
    // Blended where the squares overlap (PDF y 50: row 50), red over paper
    // at the right, blue alone at the left.
    // Level 1 writes gray: the expected colours as gray there.
    auto shows = [&](const unsigned char *px, int red, int green, int blue) {
      if (level > 0) return near(px, red, green, blue);
      int gray = (red * 30 + green * 59 + blue * 11) / 100;
      return near(px, gray, gray, gray);
    };
    EXPECT_TRUE(shows(r.at(90, 50), 128, 0, 128));
    EXPECT_TRUE(shows(r.at(140, 50), 255, 128, 128));
    EXPECT_TRUE(shows(r.at(40, 50), 0, 0, 255));
  }
}

TEST(PSOutput, StoredImageDataNeverReachesTheOutput) {
  // An image whose ASCII-filtered data holds text after its end marker that
  // looks like the end of an image and PostScript code: the samples are
  // decoded and written anew, so none of the stored text appears.
  PdfWriter w;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int image = w.addStream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
      "/DeviceRGB /BitsPerComponent 8 /Filter /ASCIIHexDecode",
      "ff0000>\n%-EOD-\n/TaviInjected (x) def quit\n");
  int contents = w.addStream("", "q 100 0 0 50 50 25 cm /Im1 Do Q");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /XObject << /Im1 " +
                  PdfWriter::ref(image) + " >> >> /Contents " + PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::string pdf = w.finish();
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level, 0);
    EXPECT_EQ(ps.find("TaviInjected"), std::string::npos);
    EXPECT_EQ(ps.find("%-EOD-"), std::string::npos);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    bool cmyk = level == 1 || level == 3 || level == 5;
    ASSERT_TRUE(runGhostscript(ps, false, &r, &log, cmyk ? "-dUseFastColor" : "")) << log;
    r.rgb.erase(r.rgb.begin(), r.rgb.begin() + 3 * r.width * (r.height - 100));
    int gray = 255 * 30 / 100;
    EXPECT_TRUE(level == 0 ? near(r.at(100, 50), gray, gray, gray)
                           : near(r.at(100, 50), 255, 0, 0));
  }
}

TEST(PSOutput, HostWritesPostScript) {
  std::string pdf = drawingDocument();
  char dir[] = "/tmp/tavi-psh-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string in = std::string(dir) + "/in.pdf", out = std::string(dir) + "/out.ps";
  std::ofstream(in, std::ios::binary) << pdf;
  std::string text;
  EXPECT_EQ(runHost("ps --help", &text), 0);
  EXPECT_NE(text.find("--level"), std::string::npos);
  const struct {
    std::string args;
    int code;
  } cases[] = {
      {"ps " + in, 2},
      {"ps " + in + " " + out + " --level 4", 2},
      {"ps " + in + " " + out + " --first 0", 2},
      {"ps " + in + " " + out + " --first 2", 2},
      {"ps " + std::string(dir) + "/missing.pdf " + out, 1},
      {"ps " + in + " " + std::string(dir) + "/no/such/out.ps", 1},
      {"ps " + in + " " + out + " --level 3sep", 0},
      {"ps " + in + " " + out + " --eps", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(runHost(c.args), c.code) << c.args;
  std::stringstream ps;
  ps << std::ifstream(out, std::ios::binary).rdbuf();
  EXPECT_EQ(ps.str().rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
}

}  // namespace
