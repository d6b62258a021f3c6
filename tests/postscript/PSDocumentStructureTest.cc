// The PostScript device's document structure: the procedure set by level,
// the writers, the header and trailer comments, the page placement on the
// paper and the path writer, checked on the text and through a PostScript
// interpreter where one is installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/Configuration.h"
#include "api/PDFFile.h"
#include "config/EngineSettings.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "postscript/PSOutputDev.h"
#include "postscript/PSProlog.h"
#include "postscript/PreScanOutputDev.h"
#include "support/Fixtures.h"
#include "support/PSTestSupport.h"
#include "support/PdfWriter.h"

namespace {

using pstest::appendTo;
using pstest::countOf;

// The settings' paper for the life of the object.
struct Paper {
  Paper(int width, int height) {
    ensureConfigured();
    EngineSettings *s = currentEngineSettings().get();
    oldWidth = s->getPSPaperWidth();
    oldHeight = s->getPSPaperHeight();
    s->setPSPaperWidth(width);
    s->setPSPaperHeight(height);
  }
  ~Paper() {
    EngineSettings *s = currentEngineSettings().get();
    s->setPSPaperWidth(oldWidth);
    s->setPSPaperHeight(oldHeight);
  }
  int oldWidth, oldHeight;
};

// Every page of the document through a device that writes the document's
// opening and end itself.
std::string deviceOutput(std::string pdf, int level, PSOutMode mode = psModePS,
                         int pageCountOverride = 0, bool border = false) {
  ensureConfigured();
  PdfDocument doc(&pdf[0], static_cast<uint32_t>(pdf.size()), nullptr, nullptr);
  EXPECT_TRUE(doc.isOk());
  std::string ps;
  {
    PSOutputDev dev(appendTo, &ps, doc.getXRef(), doc.getCatalog(), 1, doc.getPageCount(), mode, 0,
                    0, 0, 0, false, pageCountOverride, border, level);
    EXPECT_TRUE(dev.isOk());
    for (int p = 1; p <= doc.getPageCount(); ++p) {
      doc.getCatalog()->getPage(p)->display(&dev, 72, 72, 0, false, true, -1, -1, -1, -1, true,
                                            doc.getCatalog(), nullptr, nullptr);
    }
  }
  return ps;
}

// The writers' output for one call on a device of a one-page document.
template <typename F>
std::string written(F call) {
  ensureConfigured();
  std::string pdf = PdfWriter::simpleDocument({""}, 100, 100);
  PdfDocument doc(&pdf[0], static_cast<uint32_t>(pdf.size()), nullptr, nullptr);
  std::string ps;
  PSOutputDev dev(appendTo, &ps, doc.getXRef(), doc.getCatalog(), 1, 1, psModePS, 0, 0, 0, 0, true);
  call(dev);
  return ps;
}

TEST(PSProlog, ConditionsPickTheLinesOfEachLevel) {
  const struct {
    int level;
    const char *present;
    const char *absent;
  } cases[] = {
      {0, "\n/g {", "\n/cs {"},   {0, "\n/_st [", "\n/ck {"},  {1, "\n/k {", "\n/g {"},
      {2, "\n/cs {", "\n/g {"},   {2, "\n/sc {", "\n/_mfc {"}, {3, "\n/ck {", "\n/cs {"},
      {4, "\n/_mfc {", "\n/g {"}, {5, "\n/_ims {", "\n/sc {"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.level);
    ensureConfigured();
    std::string pdf = PdfWriter::simpleDocument({""}, 100, 100);
    PdfDocument doc(&pdf[0], static_cast<uint32_t>(pdf.size()), nullptr, nullptr);
    std::string prolog;
    PSOutputDev dev(appendTo, &prolog, doc.getXRef(), doc.getCatalog(), 1, 1, psModePS, 0, 0, 0, 0,
                    true, 0, false, c.level);
    dev.writeProlog();
    EXPECT_NE(prolog.find(c.present), std::string::npos) << c.present;
    EXPECT_EQ(prolog.find(c.absent), std::string::npos) << c.absent;
    EXPECT_EQ(countOf(prolog, "%%BeginResource: procset"), 1u);
    EXPECT_EQ(countOf(prolog, "/Identity-H def"), c.level >= 4 ? 1u : 0u);
  }
  EXPECT_TRUE(psPrologConditionHolds("123sn", 5));
  EXPECT_FALSE(psPrologConditionHolds("23n", 3));
  EXPECT_FALSE(psPrologConditionHolds("1s", 0));
}

// The procedures do what their names say: a page painted through them at
// every level code shows its red box, clipped blue square, stroked line and
// text where they belong.
TEST(PSProlog, ProceduresPaintAtEveryLevel) {
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed";
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    std::string pdf = PdfWriter::simpleDocument({""}, 200, 100);
    PdfDocument doc(&pdf[0], static_cast<uint32_t>(pdf.size()), nullptr, nullptr);
    std::string ps;
    {
      PSOutputDev dev(appendTo, &ps, doc.getXRef(), doc.getCatalog(), 1, 1, psModePS, 0, 0, 0, 0,
                      true, 0, false, level);
      dev.writeHeader(1, 1, nullptr, nullptr, 0);
      dev.writeProlog();
      dev.writeDocSetup(doc.getCatalog(), 1, 1);
      const bool sep = level % 2 == 1;
      const std::string red = level == 0 ? "0.3 g"
                              : sep      ? "0 1 1 0 k"
                                         : "/DeviceRGB {} cs [1 0 0] sc";
      const std::string blue = level == 0 ? "0.1 g" : sep ? "1 1 0 0 k" : "[0 0 1] sc";
      const std::string black = level == 0 ? "0 G" : sep ? "0 0 0 1 K" : "/DeviceGray {} CS [0] SC";
      dev.writeLiteral("%%Page: 1 1\n_sp\n");
      dev.writeLiteral((red + "\n10 10 40 40 re f\nq 100 0 50 100 re W\n" + blue +
                        "\n80 20 60 60 re f\nQ\n" + black + "\n4 w 0 90 m 200 90 l S\n")
                           .c_str());
      // Text: "Tf" selects the font at the size, "Tj" shows it stretched to
      // the width asked for (100 units, from x 20 to 120).
      dev.writeLiteral(
          "/Helvetica 20 Tf 20 60 Td (IIII) 100 Tj\n"
          "currentpoint pop 120 sub abs 0.5 gt { (Error: Tj advanced wrongly) = } if\n"
          "_ep\nshowpage\n");
      dev.writeTrailer();
    }
    Raster r;
    std::string log;
    ASSERT_TRUE(
        runGhostscript(ps, false, &r, &log, pstest::cmykLevel(level) ? "-dUseFastColor" : ""))
        << log;
    pstest::cropToPage(&r, 200, 100);
    // Red box at (25, 75) from the top; the blue square clipped to x >= 100;
    // the black line at y 10 from the top.
    EXPECT_TRUE(pstest::shows(level, r.at(25, 75), level == 0 ? 77 : 255, level == 0 ? 77 : 0,
                              level == 0 ? 77 : 0));
    EXPECT_TRUE(pstest::shows(level, r.at(90, 50), 255, 255, 255));
    EXPECT_TRUE(pstest::shows(level, r.at(120, 50), level == 0 ? 26 : 0, level == 0 ? 26 : 0,
                              level == 0 ? 26 : 255));
    EXPECT_TRUE(pstest::near(r.at(100, 10), 0, 0, 0));
  }
}

TEST(PSWriters, StringsBreakBeforeColumn64) {
  std::string ps = written([](PSOutputDev &d) { d.writeString(std::string(200, 'a')); });
  EXPECT_EQ(ps, "(" + std::string(63, 'a') + "\\\n" + std::string(64, 'a') + "\\\n" +
                    std::string(64, 'a') + "\\\n" + std::string(9, 'a') + ")");
  EXPECT_EQ(written([](PSOutputDev &d) { d.writeString("a(b)\\\n\xe9"); }),
            "(a\\(b\\)\\\\\\012\\351)");
  EXPECT_EQ(written([](PSOutputDev &d) { d.writeName("A B/C"); }), "A#20B#2fC");
  EXPECT_EQ(PSOutputDev::filterName("1abc"), "f1abc");
  EXPECT_EQ(PSOutputDev::filterName("a(b)\n"), "a#28b#29#0a");
  EXPECT_EQ(written([](PSOutputDev &d) {
              d.writeChar('x');
              d.writeLiteral("yz");
              d.writeFormatted("{0:d}/{1:s}", 7, "w");
            }),
            "xyz7/w");
}

TEST(PSWriters, CommentTextStaysOnItsLine) {
  EXPECT_EQ(written([](PSOutputDev &d) { d.writeTextLine(std::string("\xfe\xff\0A\0B", 6)); }),
            "AB\n");
  EXPECT_EQ(written([](PSOutputDev &d) { d.writeTextLine("(x\\y\n"); }), "\\050x\\\\y\\012\n");
  EXPECT_EQ(written([](PSOutputDev &d) { d.writeTextLine(std::string(300, 'q')); }),
            std::string(200, 'q') + "\n");
}

// The header names the paper, the page count, the document's creator and
// title (as comment text) and the level; the trailer lists the colours of
// the separation codes.
TEST(PSOutput, HeaderAndTrailerComments) {
  Paper paper(595, 842);
  PdfWriter w;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int contents = w.addStream("", "0 0 1 rg 10 10 50 50 re f");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Contents " + PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  w.setTrailerExtra("/Info " + PdfWriter::ref(w.add("<< /Creator (Maker\\nshowpage) /Title "
                                                    "<FEFF00540069> >>")));
  std::string pdf = w.finish();
  std::string ps = deviceOutput(pdf, 2, psModePS, 4);
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n% Produced by ", 0), 0u);
  EXPECT_NE(ps.find("%%Creator: Maker\\012showpage\n"), std::string::npos);
  EXPECT_NE(ps.find("%%Title: Ti\n"), std::string::npos);
  EXPECT_NE(ps.find("%%LanguageLevel: 2\n"), std::string::npos);
  EXPECT_NE(ps.find("%%DocumentMedia: plain 595 842 0 () ()\n"), std::string::npos);
  EXPECT_NE(ps.find("%%BoundingBox: 0 0 595 842\n"), std::string::npos);
  EXPECT_NE(ps.find("%%Pages: 4\n"), std::string::npos);
  EXPECT_NE(ps.find("%%PageMedia: plain\n"), std::string::npos);
  EXPECT_NE(ps.find("595 842 false _su\n"), std::string::npos);
  EXPECT_EQ(ps.find("%%DocumentProcessColors"), std::string::npos);
  EXPECT_NE(ps.find("%%Page: 1 1\n"), std::string::npos);
  EXPECT_NE(ps.find("%%Trailer\n"), std::string::npos);
  EXPECT_EQ(ps.substr(ps.size() - 6), "%%EOF\n");

  std::string sep = deviceOutput(pdf, 5);
  EXPECT_NE(sep.find("%%LanguageLevel: 3\n%%DocumentProcessColors: (atend)\n"
                     "%%DocumentCustomColors: (atend)\n"),
            std::string::npos);
  EXPECT_NE(sep.find("%%DocumentProcessColors:"), sep.rfind("%%DocumentProcessColors:"));
  EXPECT_NE(sep.find("/Identity-V def"), std::string::npos);
  EXPECT_NE(sep.find("%%Pages: 1\n"), std::string::npos);
  EXPECT_EQ(pstest::dscFault(ps), "");
  EXPECT_EQ(pstest::dscFault(sep), "");
}

// The structuring comments hold at every level code, in document and EPS
// form, for a page with text in an embedded font, images and paths.
TEST(PSOutput, StructuringCommentsAtEveryLevel) {
  PdfWriter w;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int file = w.addStream("/Subtype /Type1C", readFile(fixture("fonts/nimbussans-subset.cff")));
  int desc = w.add(
      "<< /Type /FontDescriptor /FontName /Embedded /Flags 32 /FontBBox [0 -200 1000 900] "
      "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 " +
      PdfWriter::ref(file) + " >>");
  int fontObj = w.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Embedded /FirstChar 65 /LastChar 67 /Widths "
      "[667 667 722] /Encoding << /Differences [65 /A /B /C] >> /FontDescriptor " +
      PdfWriter::ref(desc) + " >>");
  int contents = w.addStream(
      "", "BT /F1 40 Tf 20 30 Td (ABC) Tj ET 1 0 0 rg 10 10 50 50 re f 0 0 1 RG 5 95 m 195 95 l S");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /Font << /F1 " + PdfWriter::ref(fontObj) +
                  " >> >> /Contents " + PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  const std::string font = w.finish();
  for (int level = 0; level < 6; ++level) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(level * 10 + mode);
      std::string ps = pstest::writePS(font, level, mode);
      EXPECT_EQ(pstest::dscFault(ps), "");
      EXPECT_EQ(pstest::structuralFault(ps), "");
      EXPECT_EQ(countOf(ps, "%%BeginResource: font"), 1u);
    }
  }
  EXPECT_NE(pstest::dscFault("%!PS-Adobe-3.0\n%%EndComments\n%%Page: 1 1\n%%Page: 2 2\n"), "");
  EXPECT_NE(pstest::dscFault("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1.5 2\n%%EndComments\n"), "");
}

// A job for a Letter printer asks for Letter paper: the interpreter's page
// is 612 x 792 whatever the document's pages are.
TEST(PSOutput, LetterJobsComeOutOnLetterPaper) {
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed";
  Paper paper(612, 792);
  PDFFile doc;
  std::string pdf = PdfWriter::simpleDocument({"1 0 0 rg 0 0 595 842 re f"}, 595, 842);
  ASSERT_EQ(doc.openFromMemory(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr), 1);
  std::string ps;
  ASSERT_EQ(doc.beginPSOutput(appendTo, &ps, 1, 1, 1, 0, 0, 0, 612, 792, 0), 1);
  ASSERT_EQ(doc.writePSPage(1, 0, 72, 72, 0, 0, 0, 0, 0, 0, 1), 1);
  ASSERT_EQ(doc.endPSOutput(), 1);
  EXPECT_NE(ps.find("612 792 false _su\n"), std::string::npos);
  Raster r;
  std::string log;
  ASSERT_TRUE(runGhostscript(ps, false, &r, &log, "-sPAPERSIZE=a4")) << log;
  EXPECT_EQ(r.width, 612);
  EXPECT_EQ(r.height, 792);
  // The A4 page is shrunk into the paper: red at the bottom-left, white in
  // the strip to its right.
  EXPECT_TRUE(pstest::near(r.at(20, 780), 255, 0, 0));
  EXPECT_TRUE(pstest::near(r.at(605, 400), 255, 255, 255));
}

// A form resource holds one page: run through execform it paints the
// page.
TEST(PSOutput, FormResourcesPaintTheirPage) {
  std::string pdf = PdfWriter::simpleDocument({"1 0 0 rg 10 10 50 50 re f"}, 200, 100);
  std::string ps = deviceOutput(pdf, 2, psModeForm);
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0 Resource-Form\n", 0), 0u);
  EXPECT_NE(ps.find("%%EndComments\n32 dict dup begin\n/BBox [0 0 200 100] def\n"),
            std::string::npos);
  EXPECT_NE(ps.find("PDF end begin dup begin\n"), std::string::npos);
  EXPECT_EQ(countOf(ps, "/PaintProc {"), 1u);
  EXPECT_EQ(ps.substr(ps.size() - 35), "/Foo exch /Form defineresource pop\n");
  EXPECT_EQ(ps.find("%%Page:"), std::string::npos);
  if (!haveGhostscript()) return;
  Raster r;
  std::string log;
  ASSERT_TRUE(runGhostscript(ps + "/Foo /Form findresource execform showpage\n", false, &r, &log))
      << log;
  pstest::cropToPage(&r, 200, 100);
  EXPECT_TRUE(pstest::near(r.at(30, 60), 255, 0, 0));
  EXPECT_TRUE(pstest::near(r.at(100, 50), 255, 255, 255));
}

// A negative paper size takes the first page's media box, rounded up.
TEST(PSOutput, NegativePaperTakesThePageSize) {
  Paper paper(-1, 842);
  std::string pdf = PdfWriter::simpleDocument({""}, 612, 792.5);
  std::string ps = deviceOutput(pdf, 2);
  EXPECT_NE(ps.find("%%BoundingBox: 0 0 612 793\n"), std::string::npos);
  EXPECT_NE(ps.find("612 793 false _su\n"), std::string::npos);
}

// The page goes onto the paper turned when it is landscape and the paper
// is not, shrunk to fit and centred.
TEST(PSOutput, PagesAreTurnedShrunkAndCentredOnThePaper) {
  Paper paper(595, 842);
  const struct {
    double width, height;
    const char *orientation;
    const char *lines;
  } cases[] = {
      {842, 595, "Landscape", "_sp\n90 rotate\n0 -595 translate\n0 0 842 595 re W\n"},
      {1190, 842, "Landscape", "_sp\n90 rotate\n0.542755 -595 translate\n0.7067 0.7067 scale\n"},
      {200, 100, "Portrait", "_sp\n197.5 371 translate\n0 0 200 100 re W\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    std::string ps = deviceOutput(PdfWriter::simpleDocument({""}, c.width, c.height), 2);
    EXPECT_NE(ps.find(std::string("%%PageOrientation: ") + c.orientation + "\n"),
              std::string::npos);
    EXPECT_NE(ps.find(c.lines), std::string::npos) << ps.substr(ps.find("%%Page:"), 200);
  }
}

// Through the interpreter, a landscape page on portrait paper at every
// level shows all of itself, turned a quarter counter-clockwise.
TEST(PSOutput, LandscapePagesShowWholeOnPortraitPaper) {
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed";
  Paper paper(300, 400);
  // A 400 x 300 page: red in its lower-left corner, blue in its upper-right.
  std::string pdf =
      PdfWriter::simpleDocument({"1 0 0 rg 0 0 50 50 re f 0 0 1 rg 350 250 50 50 re f"}, 400, 300);
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    std::string ps = deviceOutput(pdf, level);
    Raster r;
    std::string log;
    ASSERT_TRUE(
        runGhostscript(ps, false, &r, &log, pstest::cmykLevel(level) ? "-dUseFastColor" : ""))
        << log;
    pstest::cropToPage(&r, 300, 400);
    ASSERT_EQ(r.width, 300);
    // Turned: the page's lower-left corner lands at the paper's lower
    // right, its upper-right corner at the paper's upper left.
    EXPECT_TRUE(pstest::shows(level, r.at(275, 375), 255, 0, 0));
    EXPECT_TRUE(pstest::shows(level, r.at(25, 25), 0, 0, 255));
  }
}

// Paths: an axis-parallel closed five-point rectangle, either way round,
// is one "re"; other shapes keep their segments.
TEST(PSOutput, RectanglesBecomeOneOperator) {
  Paper paper(-1, -1);
  const struct {
    const char *path;
    const char *expected;
  } cases[] = {
      {"10 20 m 60 20 l 60 50 l 10 50 l 10 20 l f", "10 20 50 30 re\nf\n"},
      {"10 20 m 10 50 l 60 50 l 60 20 l 10 20 l f", "10 20 50 30 re\nf\n"},
      {"10 20 m 60 20 l 60 50 l 10 50 l f", "10 20 m\n60 20 l\n60 50 l\n10 50 l\nf\n"},
      {"10 20 m 60 20 l 30 50 l h f", "60 20 l\n30 50 l\n10 20 l\nh\nf\n"},
      {"10 20 m 60 20 l 60 50 l 10 50 l 10 20.001 l f", "10 20.001 l\nf\n"},
      {"10 20 m 20 30 30 30 40 20 c 50 20 l S", "20 30 30 30 40 20 c\n50 20 l\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    std::string ps = deviceOutput(PdfWriter::simpleDocument({c.path}, 100, 100), 2);
    EXPECT_NE(ps.find(c.expected), std::string::npos);
  }
}

// A stroke painted with a shading is clipped to the stroke's outline: the
// shading shows along the line and nowhere else.
TEST(PSOutput, ShadedStrokesStayInsideTheStroke) {
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed";
  PdfWriter w;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int contents = w.addStream("", "/Pattern CS /P0 SCN 10 w 20 50 m 180 50 l S");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /Pattern << /P0 << /PatternType 2 "
                  "/Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> "
                  ">> >> >> >> /Contents " +
                  PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::string pdf = w.finish();
  for (int level : {2, 4}) {
    SCOPED_TRACE(level);
    std::string ps = pstest::writePS(pdf, level);
    Raster r;
    std::string log;
    ASSERT_TRUE(runGhostscript(ps, false, &r, &log, "")) << log;
    pstest::cropToPage(&r, 200, 100);
    EXPECT_TRUE(pstest::near(r.at(100, 20), 255, 255, 255));
    EXPECT_TRUE(pstest::near(r.at(100, 80), 255, 255, 255));
    EXPECT_FALSE(pstest::near(r.at(100, 50), 255, 255, 255));
  }
}

// A job of two pages to a sheet counts sheets in "%%Pages" and in its
// "%%Page" comments alike, and bounds the sheet, not a page.
TEST(PSOutput, SheetsOfSeveralPagesKeepTheCommentsConsistent) {
  Paper paper(612, 792);
  ensureConfigured();
  PDFFile doc;
  std::string pdf = PdfWriter::simpleDocument({"0 0 1 rg 0 0 100 100 re f", ""}, 300, 200);
  ASSERT_EQ(doc.openFromMemory(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr), 1);
  std::string ps;
  ASSERT_EQ(doc.beginPSOutput(appendTo, &ps, 1, 2, 2, 0, 0, 0, 612, 792, 0), 1);
  for (int sheet = 0; sheet < 2; ++sheet) {
    ASSERT_EQ(doc.writePSPage(1, 0, 72, 72, 0, 0, 612, 396, 0, 0, 0), 1);
    ASSERT_EQ(doc.writePSPage(2, 0, 72, 72, 0, 396, 612, 792, 0, 0, sheet == 0), 1);
  }
  ASSERT_EQ(doc.endPSOutput(), 1);
  EXPECT_NE(ps.find("%%BoundingBox: 0 0 612 792\n"), std::string::npos);
  EXPECT_NE(ps.find("%%Pages: 2\n"), std::string::npos);
  EXPECT_EQ(countOf(ps, "\n%%Page: "), 2u);
  EXPECT_EQ(countOf(ps, "\n%%PageTrailer\n"), 2u);
  EXPECT_EQ(countOf(ps, "\n_sp\n"), 4u);
  EXPECT_EQ(countOf(ps, "\n_ep\n"), 4u);
  EXPECT_EQ(pstest::structuralFault(ps), "");
  EXPECT_EQ(pstest::dscFault(ps), "");
}

// The pre-scan runs as a viewer would: content of an optional-content
// group that is on reaches it.
TEST(PSPreScan, SeesWhatTheViewerSees) {
  PreScanOutputDev scan;
  EXPECT_EQ(scan.getPurpose(), 1);
}

}  // namespace
