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
#include "config/EngineSettings.h"
#include "postscript/PSOutputDev.h"
#include "support/HostRunner.h"
#include "support/PSTestSupport.h"
#include "support/PdfWriter.h"

namespace {

using pstest::appendTo;
using pstest::cmykLevel;
using pstest::countOf;
using pstest::cropToPage;
using pstest::near;
using pstest::shows;
using pstest::writePS;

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

// A page whose size is not a whole number of points hangs from its cell's
// upper edge at its exact size, turned or not.
TEST(PSOutput, FractionalPageSizesArePlacedExactly) {
  ensureConfigured();
  PDFFile doc;
  std::string pdf = PdfWriter::simpleDocument({"0 0 100.5 50.25 re f"}, 100.5, 50.25);
  ASSERT_EQ(doc.openFromMemory(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr), 1);
  std::string ps;
  ASSERT_EQ(doc.beginPSOutput(appendTo, &ps, 1, 1, 0, 0, 0, 0, 0, 0, 0), 1);
  struct Case {
    int rotation;
    double width, height;
  } cases[] = {{0, 201, 100.5}, {90, 100.5, 201}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rotation);
    ASSERT_EQ(doc.writePSPage(1, c.rotation, 144, 144, 0, 0, 1000, 1000, 0, 0, 1), 1);
    const double *box = doc.getPSPageBox();
    EXPECT_DOUBLE_EQ(box[3], 1000);
    EXPECT_DOUBLE_EQ(box[3] - box[1], c.height);
    EXPECT_DOUBLE_EQ(box[2] - box[0], c.width);
    // The page's upper edge (y = 50.25 upright, x = 0 turned clockwise)
    // lands on the cell's.
    const double *m = doc.getPSPageMatrix();
    double topY = c.rotation == 0 ? m[3] * 50.25 + m[5] : m[5];
    EXPECT_DOUBLE_EQ(topY, 1000);
  }
  EXPECT_EQ(doc.endPSOutput(), 1);
}

// An EPS page of a fractional size carries its exact box, so a reader that
// crops to the box makes the page as tall as the document's and its top
// edge stays where the page's is.
TEST(PSOutput, FractionalEpsPagesKeepTheirExactBox) {
  const struct {
    double width, height;
    const char *box, *hiRes;
  } cases[] = {
      {200, 100, "0 0 200 100", nullptr},
      {100.5, 50.25, "0 0 101 51", "0 0 100.5 50.25"},
      {362.835, 272.126, "0 0 363 273", "0 0 362.835 272.126"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.box);
    // A black band along the top edge, 10 points deep, over paper.
    std::string pdf = PdfWriter::simpleDocument(
        {"0 g 0 " + PSOutputDev::num(c.height - 10) + " " + PSOutputDev::num(c.width) + " 10 re f"},
        c.width, c.height);
    std::string ps = writePS(pdf, 2, 1);
    // The exact box follows the whole-point one where they differ.
    const std::string lines =
        "%%BoundingBox: " + std::string(c.box) + "\n" +
        (c.hiRes ? "%%HiResBoundingBox: " + std::string(c.hiRes) + "\n" : "") + "%%EndComments\n";
    EXPECT_NE(ps.find(lines), std::string::npos);
    if (!haveGhostscript()) continue;
    Raster own = pstest::ownRendering(pdf), r;
    std::string log;
    ASSERT_TRUE(runGhostscript(ps, true, &r, &log)) << log;
    EXPECT_EQ(r.height, own.height);
    ASSERT_GE(r.height, 12);
    EXPECT_TRUE(near(r.at(5, 0), 0, 0, 0));
    EXPECT_TRUE(near(r.at(5, 11), 255, 255, 255));
    EXPECT_GE(blockPsnr(own, r), 30.0);
  }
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
      // Colours by level: gray at Level 1, CMYK at the separation levels
      // (turned back by the plain formula), the colour's own space above.
      bool cmyk = cmykLevel(level);
      EXPECT_NE(ps.find(level == 0 ? " g\n" : cmyk ? " k\n" : "] sc\n"), std::string::npos);
      ASSERT_TRUE(runGhostscript(ps, mode == 1, &r, &log, cmyk ? "-dUseFastColor" : "")) << log;
      // Level 1 sets no page size: the page sits at the bottom left of the
      // interpreter's default paper.
      if (level < 2 && mode == 0) {
        ASSERT_GE(r.width, 200);
        ASSERT_GE(r.height, 100);
        cropToPage(&r, 200, 100);
      }
      ASSERT_EQ(r.width, 200);
      ASSERT_EQ(r.height, 100);
      // Rows count from the top: PDF y = 100 - row.
      EXPECT_TRUE(shows(level, r.at(30, 70), 255, 0, 0));     // the red box
      EXPECT_TRUE(shows(level, r.at(5, 95), 255, 255, 255));  // paper
      // The stroke is 8 wide after the CTM's scale, at y = 90.
      EXPECT_TRUE(shows(level, r.at(50, 7), 0, 0, 255));
      EXPECT_TRUE(shows(level, r.at(50, 15), 255, 255, 255));
      // The green fill shows only right of the clip at x = 100.
      EXPECT_TRUE(shows(level, r.at(110, 80), 0, 255, 0));
      EXPECT_TRUE(shows(level, r.at(90, 80), 255, 255, 255));
      // The image's top-left sample (red) lies at the top left of its box.
      EXPECT_TRUE(shows(level, r.at(160, 15), 255, 0, 0));
      EXPECT_TRUE(shows(level, r.at(180, 15), 0, 255, 0));
      EXPECT_TRUE(shows(level, r.at(160, 45), 0, 0, 255));
      EXPECT_TRUE(shows(level, r.at(180, 45), 255, 255, 255));
      // The stencil paints where its bits are 0: the left half of its row.
      EXPECT_TRUE(shows(level, r.at(74, 20), 0, 0, 0));
      EXPECT_TRUE(shows(level, r.at(86, 20), 255, 255, 255));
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

// Page boxes from damaged documents: numbers far past any integer, boxes
// upside down.  The bounding box comment must still hold four integers.
TEST(PSOutput, HostilePageBoxesGiveIntegerBoundingBoxes) {
  const std::string huge(100, '9');
  const char *const flips[] = {"0", "-"};
  for (const char *sign : flips) {
    for (const std::string &box : {"[" + std::string(sign) + huge + " 0 300 400]",
                                   "[0 " + std::string(sign) + huge + " " + huge + " 400]",
                                   "[300 400 0 " + std::string(sign) + huge + "]"}) {
      PdfWriter w;
      int page = w.reserve();
      int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
      int contents = w.addStream("", "0 0 1 rg 20 20 100 60 re f");
      w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox " + box +
                      " /Contents " + PdfWriter::ref(contents) + " >>");
      w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
      std::string pdf = w.finish();
      for (int mode : {0, 1}) {
        std::string ps = writePS(pdf, mode ? 2 : 0, mode);
        SCOPED_TRACE(box + (mode ? " EPS" : ""));
        EXPECT_EQ(pstest::structuralFault(ps), "");
        size_t at = ps.find("%%BoundingBox: ");
        ASSERT_NE(at, std::string::npos);
        std::istringstream line(ps.substr(at + 15, ps.find('\n', at) - at - 15));
        long long v[4];
        ASSERT_TRUE(line >> v[0] >> v[1] >> v[2] >> v[3]);
        for (long long c : v) EXPECT_LE(std::llabs(c), 1000000000LL);
      }
    }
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
    const std::string op = level == 0 ? " _im1\n" : ">>\nimage\n";
    EXPECT_EQ(countOf(ps, op), 1u);
    EXPECT_LT(ps.find(op), ps.find("%%Page: 2 2"));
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
    EXPECT_TRUE(shows(level, r.at(90, 50), 128, 0, 128));
    EXPECT_TRUE(shows(level, r.at(140, 50), 255, 128, 128));
    EXPECT_TRUE(shows(level, r.at(40, 50), 0, 0, 255));
  }
}

TEST(PSOutput, RenderedPagesAreWrittenAtFullResolutionInBands) {
  // A page of 500 x 700 points (2083 x 2917 samples at 300 dpi, rendered
  // in two bands) whose transparent fill crosses the bands: each level writes it
  // in its own form, and the interpreter shows what the engine draws.
  std::string pdf =
      PdfWriter().finishOnePage("<< /ExtGState << /G1 << /CA 0.5 /ca 0.5 >> >> >>",
                                "0 0 1 rg 100 50 300 600 re f /G1 gs 1 0 0 rg 200 100 250 550 re f "
                                "0 0.6 0 RG 20 w 50 60 m 460 640 l S",
                                500, 700);
  Raster own = pstest::ownRendering(pdf);
  const struct {
    int level;
    bool hex;
    const char *operatorLine;
    const char *filter;
  } cases[] = {
      {0, false, "2083 2917 8 [2083 0 0 -2917 0 2917] _im1\n", nullptr},
      {1, false, "2083 2917 8 [2083 0 0 -2917 0 2917] _im1s\n", nullptr},
      {2, false, "  /Width 2083\n  /Height 2917\n  /ImageMatrix [2083 0 0 -2917 0 2917]\n",
       "    /ASCII85Decode filter\n    /RunLengthDecode filter\n>>\nimage\n"},
      {2, true, "  /Width 2083\n", "    /ASCIIHexDecode filter\n    /RunLengthDecode filter\n"},
      {3, false, "/DeviceRGB setcolorspace\n<<\n  /ImageType 1\n", "/ASCII85Decode"},
      {4, false, "  /BitsPerComponent 8\n  /Decode [0 1 0 1 0 1]\n  /DataSource currentfile\n",
       "/RunLengthDecode"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + (c.hex ? " hex" : ""));
    currentEngineSettings().get()->setPSASCIIHex(c.hex);
    std::string ps = writePS(pdf, c.level, 0);
    currentEngineSettings().get()->setPSASCIIHex(false);
    EXPECT_NE(ps.find(c.operatorLine), std::string::npos);
    if (c.filter) {
      EXPECT_NE(ps.find(c.filter), std::string::npos);
    }
    EXPECT_EQ(pstest::structuralFault(ps), "");
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, c.level, 500, 700, &r, &log)) << log;
    Raster expected = own;
    if (c.level == 0) {
      for (size_t i = 0; i + 2 < expected.rgb.size(); i += 3) {
        int g = (expected.rgb[i] * 30 + expected.rgb[i + 1] * 59 + expected.rgb[i + 2] * 11) / 100;
        expected.rgb[i] = expected.rgb[i + 1] = expected.rgb[i + 2] = static_cast<uint8_t>(g);
      }
    }
    EXPECT_GE(blockPsnr(r, expected), 28.0) << r.width << "x" << r.height;
  }
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed: the PostScript is not run";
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
    EXPECT_EQ(ps.find("%-EOD-\n/"), std::string::npos);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    bool cmyk = cmykLevel(level);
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

TEST(PSOutput, PageOutputPastItsBudgetIsRefused) {
  // One image of 128 KB of mask samples drawn 1,000 times: 160 MB of
  // PostScript from a page whose content and image hold 160 KB.  The job
  // is refused once the page passes its budget, with the cause named and
  // a non-zero exit; a page drawing the image a few times is written.
  std::string bits;
  uint32_t seed = 1;
  for (int i = 0; i < 1024 * 1024 / 8; ++i) {
    seed = seed * 1103515245u + 12345u;
    bits += static_cast<char>(seed >> 24);
  }
  auto document = [&](int uses) {
    PdfWriter w;
    int image = w.addStream(
        "/Type /XObject /Subtype /Image /Width 1024 /Height 1024 /ImageMask true", bits, false);
    std::string content = "0 0 1 rg ";
    for (int i = 0; i < uses; ++i) content += "q 100 0 0 100 10 10 cm /M Do Q\n";
    return w.finishOnePage("<< /XObject << /M " + PdfWriter::ref(image) + " >> >>", content, 200,
                           200);
  };
  char dir[] = "/tmp/tavi-psb-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string in = std::string(dir) + "/in.pdf", out = std::string(dir) + "/out.ps";
  const struct {
    int uses;
    bool refused;
  } cases[] = {{4, false}, {1000, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.uses);
    std::ofstream(in, std::ios::binary) << document(c.uses);
    std::string text;
    EXPECT_EQ(runHost("ps " + in + " " + out, &text, true), c.refused ? 1 : 0);
    std::ifstream written(out, std::ios::binary | std::ios::ate);
    long long size = static_cast<long long>(written.tellg());
    if (c.refused) {
      EXPECT_NE(text.find("passes its budget"), std::string::npos) << text;
      EXPECT_NE(text.find("(error 7031)"), std::string::npos) << text;
      EXPECT_LT(size, 2 * PSOutputDev::kPageBudgetFloor);
    } else {
      EXPECT_EQ(text, "");
      EXPECT_GT(size, 4 * 160000);
    }
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
}

}  // namespace

namespace {

// Document text that would run as PostScript if it reached the output as it
// stands: each case's page holds it once.  The interpreter must print
// nothing, and no line of the output may start with it.
TEST(PSOutput, DocumentTextNeverRunsAsCode) {
  const std::string marker = "(TaviInjected) print flush showpage";
  const struct {
    const char *what;
    std::string resources;
    std::string content;
  } cases[] = {
      {"separation colorant",
       "/ColorSpace << /CS0 [/Separation /Spot#29#0A#28TaviInjected#29#20print#20flush#20showpage "
       "/DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>] >>",
       "/CS0 cs 1 scn 10 10 50 50 re f /CS0 CS 1 SCN 4 w 0 90 m 200 90 l S"},
      {"devicen colorants",
       "/ColorSpace << /CS0 [/DeviceN [/A#0A#28TaviInjected#29#20print#20flush#20showpage /B] "
       "/DeviceRGB 3 0 R] >>",
       "/CS0 cs 1 0 scn 10 10 50 50 re f"},
      {"opi comment strings", "/XObject << /Fm1 1 0 R >>", "q 40 0 0 40 10 10 cm /Fm1 Do Q"},
      {"postscript xobject", "/XObject << /Ps1 2 0 R >>", "/Ps1 Do"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PdfWriter w;
    // Objects 1 to 3: a form with an OPI dictionary whose strings hold line
    // ends, a PostScript XObject and a tint transform.
    int form = w.addStream(
        "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OPI << /2.0 << /Type /OPI /Version 2.0 "
        "/F (x\n" +
            marker + "\n) /MainImage (y\r" + marker + ") /Inks [/full /Z#0A" +
            "#28TaviInjected#29#20print 1] >> >>",
        "0 0 1 1 re f");
    int psObject = w.addStream("/Type /XObject /Subtype /PS", marker + "\n");
    int tint = w.addStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ pop 0 0 }");
    ASSERT_EQ(form, 1);
    ASSERT_EQ(psObject, 2);
    ASSERT_EQ(tint, 3);
    int page = w.reserve();
    int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
    int contents = w.addStream("", c.content);
    w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                    " /MediaBox [0 0 200 100] /Resources << " + c.resources + " >> /Contents " +
                    PdfWriter::ref(contents) + " >>");
    w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
    std::string pdf = w.finish();
    for (int level = 0; level < 6; ++level) {
      SCOPED_TRACE(level);
      std::string ps = writePS(pdf, level);
      EXPECT_EQ(ps.find("\n(TaviInjected)"), std::string::npos);
      EXPECT_EQ(ps.find(marker), std::string::npos);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      if (!haveGhostscript()) continue;
      Raster r;
      std::string log;
      ASSERT_TRUE(runGhostscript(ps, false, &r, &log, cmykLevel(level) ? "-dUseFastColor" : ""))
          << log;
      EXPECT_EQ(log.find("TaviInjected"), std::string::npos);
    }
  }
}

}  // namespace

namespace {

// A page drawing two forms, one with OPI 2.0 and one with OPI 1.3
// comments, whose strings hold line ends and long texts.
std::string opiDocument() {
  const std::string marker = "\n(TaviInjected) print flush\n";
  const std::string longText(400, 'L');
  PdfWriter w;
  int form20 = w.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OPI << /2.0 << /Type /OPI /Version 2.0 "
      "/F << /Unix (unix" +
          marker + ") /F (plain) >> /MainImage (" + longText +
          ") /Size [10 20] "
          "/CropRect [1 2 3 4] /Overprint true /Inks [/monochrome (Black" +
          marker + ") 0.5] /IncludedImageDimensions [5 6] >> /1.3 << /F (never) >> >>",
      "0 0 1 1 re f");
  int form13 = w.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OPI << /1.3 << /Type /OPI /Version 1.3 "
      "/F (file" +
          marker + ") /ID (id" + marker +
          ") /ColorType /Sp#0Aot /Resolution [300 300] "
          "/Size [3 4 5] /CropFixed [1 2 3] /GrayMap [0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 "
          "18 19] /Position [0 0 1 0 1 1 0 1] /Color [0 0 0 1 (Ink" +
          marker + ")] >> >>",
      "0 0 1 1 re f");
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int contents = w.addStream("", "q 40 0 0 40 10 10 cm /Fm1 Do Q q 40 0 0 40 100 10 cm /Fm2 Do Q");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /XObject << /Fm1 " +
                  PdfWriter::ref(form20) + " /Fm2 " + PdfWriter::ref(form13) + " >> >> /Contents " +
                  PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

// Sets the OPI switch of the current settings for the test's duration.
struct OpiSwitch {
  explicit OpiSwitch(bool on) {
    ensureConfigured();
    currentEngineSettings().get()->setPSOPI(on);
  }
  ~OpiSwitch() { currentEngineSettings().get()->setPSOPI(false); }
};

TEST(PSOutput, OpiImageDataAreFramedWithTheirByteCount) {
  // An image XObject of OPI 1.3 at Level 2: its data stand between
  // "%%BeginData:" and "%%EndData", counted from the operator line through
  // the end line, in the ASCII kind written.  Level 3 adds no framing.
  PdfWriter w;
  std::string samples;
  for (int i = 0; i < 8 * 6 * 3; ++i) samples += static_cast<char>(i * 37);
  int image = w.addStream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 6 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /OPI << /1.3 << /Type /OPI /Version 1.3 /F (picture.tif) >> >>",
      samples, true);
  std::string pdf = w.finishOnePage("<< /XObject << /Im " + PdfWriter::ref(image) + " >> >>",
                                    "q 100 0 0 70 10 10 cm /Im Do Q", 120, 90);
  OpiSwitch on(true);
  for (bool hex : {false, true}) {
    SCOPED_TRACE(hex);
    currentEngineSettings().get()->setPSASCIIHex(hex);
    std::string ps = writePS(pdf, 2);
    std::string level3 = writePS(pdf, 4);
    currentEngineSettings().get()->setPSASCIIHex(false);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    const std::string begin = "%%BeginData: ";
    size_t at = ps.find(begin);
    ASSERT_NE(at, std::string::npos);
    size_t lineEnd = ps.find('\n', at);
    std::string line = ps.substr(at, lineEnd - at);
    EXPECT_NE(line.find(hex ? " Hex Bytes" : " ASCII Bytes"), std::string::npos) << line;
    long long n = std::atoll(line.c_str() + begin.size());
    EXPECT_EQ(ps.compare(lineEnd + 1, 4, "_im\n"), 0);
    EXPECT_EQ(ps.compare(lineEnd + 1 + static_cast<size_t>(n), 10, "%%EndData\n"), 0);
    EXPECT_EQ(ps.compare(lineEnd + 1 + static_cast<size_t>(n) - 7, 7, "%-EOD-\n"), 0);
    EXPECT_EQ(level3.find("%%BeginData"), std::string::npos);
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    EXPECT_TRUE(runGhostscript(ps, false, &r, &log)) << log;
  }
}

TEST(PSOutput, OpiCommentsKeepDocumentTextInside) {
  std::string pdf = opiDocument();
  {
    OpiSwitch off(false);
    std::string ps = writePS(pdf, 2);
    EXPECT_EQ(ps.find("OPI"), std::string::npos);
    EXPECT_EQ(ps.find("%ALD"), std::string::npos);
  }
  OpiSwitch on(true);
  for (int level : {0, 2, 4}) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    EXPECT_EQ(ps.find("\n(TaviInjected)"), std::string::npos);
    // Comment lines stay within 255 bytes and hold no control bytes.
    std::istringstream lines(ps);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] != '%') continue;
      EXPECT_LE(line.size(), 255u) << line.substr(0, 40);
      for (unsigned char ch : line) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << line.substr(0, 40);
    }
    // Version 2.0 wins over 1.3, and its file name is the Unix one.
    EXPECT_EQ(countOf(ps, "%%BeginOPI: 2.0\n"), 1u);
    EXPECT_EQ(countOf(ps, "%%EndOPI\n"), 1u);
    EXPECT_EQ(ps.find("never"), std::string::npos);
    EXPECT_NE(ps.find("%%ImageFileName: unix\\012(TaviInjected) print flush\\012\n"),
              std::string::npos);
    EXPECT_NE(ps.find("%%ImageInks: monochrome 1 (Black\\012\\(TaviInjected\\) print flush\\012) "
                      "0.5\n"),
              std::string::npos);
    EXPECT_NE(ps.find("%%ImageCropRect: 1 2 3 4\n"), std::string::npos);
    // Version 1.3, with the corrected resolution comment.
    EXPECT_NE(ps.find("%ALDImageResolution: 300 300\n"), std::string::npos);
    EXPECT_EQ(ps.find("Resoution"), std::string::npos);
    EXPECT_NE(ps.find("%ALDImageColorType: Sp\\012ot\n"), std::string::npos);
    EXPECT_NE(ps.find("%ALDImageGrayMap: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n%%+ 16 17 18 19\n"),
              std::string::npos);
    // Wrong-sized arrays write nothing.
    EXPECT_EQ(ps.find("%ALDImageDimensions"), std::string::npos);
    EXPECT_EQ(ps.find("%ALDImageCropFixed"), std::string::npos);
    EXPECT_EQ(countOf(ps, "%%BeginObject: image\n"), countOf(ps, "%%EndObject\n"));
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(runGhostscript(ps, false, &r, &log)) << log;
    EXPECT_EQ(log.find("TaviInjected"), std::string::npos);
    // Both forms are drawn.
    pstest::cropToPage(&r, 200, 100);
    EXPECT_TRUE(near(r.at(30, 70), 0, 0, 0));
    EXPECT_TRUE(near(r.at(120, 70), 0, 0, 0));
  }
}

}  // namespace

namespace {

TEST(PSOutput, PostScriptXObjectsPassOnlyWhenSwitchedOn) {
  PdfWriter w;
  int level1 = w.addStream("", "(TaviLevelOne) pop\n");
  int psObject = w.addStream("/Type /XObject /Subtype /PS /Level1 " + PdfWriter::ref(level1),
                             "(TaviMain) pop\n");
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int contents = w.addStream("", "/Ps1 Do");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /XObject << /Ps1 " +
                  PdfWriter::ref(psObject) + " >> >> /Contents " + PdfWriter::ref(contents) +
                  " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::string pdf = w.finish();
  ensureConfigured();
  EngineSettings *settings = currentEngineSettings().get();
  for (bool on : {false, true}) {
    settings->setPSPassThroughXObjects(on);
    for (int level = 0; level < 6; ++level) {
      SCOPED_TRACE(std::to_string(on) + " " + std::to_string(level));
      std::string ps = writePS(pdf, level);
      // The Level 1 form at the Level 1 codes, the main one above them.
      EXPECT_EQ(ps.find("(TaviLevelOne) pop\n") != std::string::npos, on && level < 2);
      EXPECT_EQ(ps.find("(TaviMain) pop\n") != std::string::npos, on && level >= 2);
    }
  }
  settings->setPSPassThroughXObjects(false);
}

}  // namespace

namespace {

// The page's body: what follows the page state's opening line.
std::string pageBody(const std::string &ps) {
  size_t at = ps.find("%%EndPageSetup\n");
  return at == std::string::npos ? ps : ps.substr(at);
}

}  // namespace

TEST(PSState, EachUpdateIsOneLineAndPaintsCarryOnlyTheirPath) {
  // Three strokes after one change of each line attribute and colour, under
  // a matrix set once.
  const std::string content =
      "q 2 0 0 2 10 10 cm 3 w 1 J 1 j 5 M [3 -1 2] 0.5 d 1 0 0 RG 0 0 1 rg\n"
      "0 0 m 40 0 l S 0 10 m 40 10 l S 0 20 m 40 20 l S 50 0 20 20 re f Q\n";
  std::string pdf = PdfWriter::simpleDocument({content}, 200, 100);
  Raster own = pstest::ownRendering(pdf);
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    std::string body = pageBody(ps);
    EXPECT_EQ(countOf(body, "[2 0 0 2 10 10] cm\n"), 1u);
    EXPECT_EQ(countOf(body, "\n3 w\n"), 1u);
    EXPECT_EQ(countOf(body, "\n1 J\n"), 1u);
    EXPECT_EQ(countOf(body, "\n1 j\n"), 1u);
    EXPECT_EQ(countOf(body, "\n5 M\n"), 1u);
    // The negative length as 0, blanks only between lengths.
    EXPECT_EQ(countOf(body, "\n[3 0 2] 0.5 d\n"), 1u);
    // The colours once each, the paths in user space, one operator each.
    const char *stroke = level == 0         ? "\n0.3 G\n"
                         : cmykLevel(level) ? "\n0 1 1 0 K\n"
                                            : "\n[1 0 0] SC\n";
    EXPECT_EQ(countOf(body, stroke), 1u) << body.substr(0, 1500);
    EXPECT_EQ(countOf(body, "\n0 10 m\n40 10 l\nS\n"), 1u);
    EXPECT_EQ(countOf(body, "\nS\n"), 3u);
    EXPECT_EQ(countOf(body, "\n50 0 20 20 re\nf\n"), 1u);
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 200, 100, &r, &log)) << log;
    // Level 1 prints gray; round dashes differ in their edge pixels.
    if (level > 0) {
      EXPECT_GE(blockPsnr(own, r), 22.0);
    }
  }
}

TEST(PSState, UpdateEdgeCasesWriteUsableValues) {
  struct Case {
    const char *content;
    const char *line;
  } cases[] = {
      {"[] 0 d 0 0 m 10 0 l S", "\n[] 0 d\n"},
      // A pattern of no length would stop the stroke: it is solid.
      {"[0 0] 0 d 0 0 m 10 0 l S", "\n[] 0 d\n"},
      {"BT /F1 0 Tf 10 10 Td (A) Tj ET", " 0.00001 Tf\n"},
      {"BT /F1 -12 Tf 10 10 Td (A) Tj ET", " -12 Tf\n"},
      {"BT 0 0 0 0 100 200 Tm /F1 12 Tf (A) Tj ET", "\n[0.00001 0 0 0.00001 100 200] Tm\n"},
      {"BT 0 Tz /F1 12 Tf 10 10 Td (A) Tj ET", "\n0.01 Tz\n"},
      {"BT 2 Tc 3 Tw 4 Ts 1 Tr /F1 12 Tf 10 10 Td (A) Tj ET", "\n2 Tc\n3 Tw\n4 Ts\n1 Tr\n"},
      {"BT /F1 12 Tf 10 10 Td [(A) 250 (B)] TJ ET", "\n250 TJm\n"},
      // Invisible text shows nothing but moves the point over its advance.
      {"BT /F1 12 Tf 10 10 Td 3 Tr (ab) Tj 0 Tr (c) Tj ET", "\n23.344 10 m\n0 Tr\n(c) 6 Tj\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    PdfWriter w;
    int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string pdf =
        w.finishOnePage("<< /Font << /F1 " + PdfWriter::ref(font) + " >> >>", c.content, 200, 100);
    for (int level = 0; level < 6; ++level) {
      std::string ps = writePS(pdf, level);
      EXPECT_NE(ps.find(c.line), std::string::npos) << level << "\n" << pageBody(ps);
      if (!haveGhostscript() || level != 2) continue;
      Raster r;
      std::string log;
      EXPECT_TRUE(runGhostscript(ps, false, &r, &log)) << log;
    }
  }
}

TEST(PSState, StateChangesInsideProceduresEndWithThem) {
  // A coloured tiling cell and a Type 3 glyph set colours of their own; the
  // box after them keeps the page's blue.
  const std::string content =
      "0 0 1 rg /P0 cs /Pat scn 10 10 60 60 re f 0 0 1 rg 130 10 60 60 re f\n";
  PdfWriter w;
  int pattern = w.addStream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
      "/Resources << >>",
      "1 0 0 rg 0 0 10 10 re f");
  std::string pdf = w.finishOnePage(
      "<< /ColorSpace << /P0 /Pattern >> /Pattern << /Pat " + PdfWriter::ref(pattern) + " >> >>",
      content, 200, 100);
  Raster own = pstest::ownRendering(pdf);
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 200, 100, &r, &log)) << log;
    EXPECT_TRUE(shows(level, r.at(160, 60), 0, 0, 255));
    if (level > 0) {
      EXPECT_GE(blockPsnr(own, r), 25.0);
    }
  }
}
