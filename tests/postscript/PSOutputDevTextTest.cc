// Text through the PostScript device: each kind of font program is embedded
// (converted where PostScript needs another form), substituted when it is
// not embedded, and the strings shown, stroked or used as a clip; the output
// run through a real PostScript interpreter must look like the engine's own
// rendering of the page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/Configuration.h"
#include "api/PDFFile.h"
#include "config/EngineSettings.h"
#include "font/FoFiBase.h"
#include "font/FoFiType1C.h"
#include "postscript/PSOutputDev.h"
#include "raster/SplashRasterBitmap.h"
#include "support/Fixtures.h"
#include "support/PSTestSupport.h"
#include "support/PdfWriter.h"

namespace {

using pstest::appendTo;
using pstest::countOf;
using pstest::ownRendering;
using pstest::writePS;

// A 200 x 100 page showing the content with the font as /F1 (given as the
// body of object 5, with the objects the extra builder adds).
std::string textDocument(const std::string &content,
                         std::string (*font)(PdfWriter &w, const std::string &arg),
                         const std::string &arg) {
  PdfWriter w;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int fontNum = w.add(font(w, arg));
  int contents = w.addStream("", content);
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /Font << /F1 " + PdfWriter::ref(fontNum) +
                  " >> >> /Contents " + PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

std::string simpleFont(PdfWriter &w, const std::string &subtype, const std::string &fileKey,
                       const std::string &fileDict, const std::string &program,
                       const std::string &widths, const std::string &encoding) {
  int file = w.addStream(fileDict, program);
  int desc = w.add(
      "<< /Type /FontDescriptor /FontName /Embedded /Flags 32 /FontBBox "
      "[0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
      "/StemV 80 /" +
      fileKey + " " + PdfWriter::ref(file) + " >>");
  return "<< /Type /Font /Subtype /" + subtype +
         " /BaseFont /Embedded /FirstChar 65 /LastChar 67 " + "/Widths " + widths + " /Encoding " +
         encoding + " /FontDescriptor " + PdfWriter::ref(desc) + " >>";
}

const char kNimbusWidths[] = "[667 667 722]";
const char kDejaVuWidths[] = "[684 686 698]";
const char kAbc[] = "<< /Differences [65 /A /B /C] >>";

std::string type1CFont(PdfWriter &w, const std::string &) {
  return simpleFont(w, "Type1", "FontFile3", "/Subtype /Type1C",
                    readFile(fixture("fonts/nimbussans-subset.cff")), kNimbusWidths, kAbc);
}

std::string openTypeCffFont(PdfWriter &w, const std::string &) {
  return simpleFont(w, "Type1", "FontFile3", "/Subtype /OpenType",
                    readFile(fixture("fonts/nimbussans-subset.otf")), kNimbusWidths, kAbc);
}

std::string trueTypeFont(PdfWriter &w, const std::string &) {
  return simpleFont(w, "TrueType", "FontFile2", "",
                    readFile(fixture("fonts/dejavusans-subset.ttf")), kDejaVuWidths,
                    "/WinAnsiEncoding");
}

// A Type 1 program made from the CFF fixture; arg "binary" turns its
// encrypted part from hexadecimal into bytes, as font files usually hold it.
std::string type1Font(PdfWriter &w, const std::string &arg) {
  std::string cff = readFile(fixture("fonts/nimbussans-subset.cff"));
  std::unique_ptr<FoFiType1C> ff(FoFiType1C::createFromBuffer(cff.data(), int(cff.size())));
  std::string program;
  if (ff) {
    ff->writeType1Font("NimbusType1", nullptr, true, appendTo, &program);
  }
  size_t clear = program.find("eexec");
  clear = clear == std::string::npos ? 0 : program.find('\n', clear) + 1;
  size_t zeros = program.find(std::string(64, '0'));
  if (zeros == std::string::npos) zeros = program.size();
  std::string head = program.substr(0, clear), secret = program.substr(clear, zeros - clear);
  if (arg == "binary") {
    std::string bytes;
    int hi = -1;
    for (char c : secret) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
      int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10;
      if (hi < 0) {
        hi = v;
      } else {
        bytes += static_cast<char>(hi * 16 + v);
        hi = -1;
      }
    }
    secret = bytes;
  }
  return simpleFont(w, "Type1", "FontFile",
                    "/Length1 " + std::to_string(head.size()) + " /Length2 " +
                        std::to_string(secret.size()) + " /Length3 0",
                    head + secret, kNimbusWidths, kAbc);
}

// A composite font over CIDs 34 to 36 (A to C); arg names the program.
std::string cidFont(PdfWriter &w, const std::string &arg) {
  std::string subtype = arg == "cff"   ? "CIDFontType0"
                        : arg == "otf" ? "CIDFontType0"
                                       : "CIDFontType2";
  std::string program, fileKey = "FontFile3", fileDict;
  if (arg == "cff") {
    program = readFile(fixture("fonts/nimbussans-cid.cff"));
    fileDict = "/Subtype /CIDFontType0C";
  } else if (arg == "otf") {
    program = readFile(fixture("fonts/nimbussans-cid.otf"));
    fileDict = "/Subtype /OpenType";
  } else {
    program = readFile(fixture("fonts/dejavusans-subset.ttf"));
    fileKey = "FontFile2";
  }
  int file = w.addStream(fileDict, program);
  int desc = w.add(
      "<< /Type /FontDescriptor /FontName /EmbeddedCID /Flags 32 /FontBBox "
      "[0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
      "/StemV 80 /" +
      fileKey + " " + PdfWriter::ref(file) + " >>");
  // The TrueType glyphs A to C are 2 to 4: CIDs 34 to 36 map there.
  std::string gidMap;
  if (arg == "ttf") {
    std::string map(37 * 2, '\0');
    for (int cid = 34; cid <= 36; ++cid) map[2 * cid + 1] = static_cast<char>(cid - 32);
    gidMap = " /CIDToGIDMap " + PdfWriter::ref(w.addStream("", map));
  }
  int descendant = w.add("<< /Type /Font /Subtype /" + subtype +
                         " /BaseFont /EmbeddedCID /CIDSystemInfo << /Registry (Adobe) /Ordering "
                         "(Identity) /Supplement 0 >> /DW 667 /FontDescriptor " +
                         PdfWriter::ref(desc) + gidMap + " >>");
  return "<< /Type /Font /Subtype /Type0 /BaseFont /EmbeddedCID /Encoding /Identity-H "
         "/DescendantFonts [" +
         PdfWriter::ref(descendant) + "] >>";
}

// A font the document does not embed, named arg.
std::string namedFont(PdfWriter &w, const std::string &arg) {
  int desc = w.add("<< /Type /FontDescriptor /FontName /" + arg +
                   " /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent "
                   "-200 /CapHeight 700 /StemV 80 >>");
  return "<< /Type /Font /Subtype /Type1 /BaseFont /" + arg +
         " /FirstChar 65 /LastChar 67 /Widths [667 667 722] /Encoding /WinAnsiEncoding "
         "/FontDescriptor " +
         PdfWriter::ref(desc) + " >>";
}

long inkIn(const Raster &r, int x0, int y0, int x1, int y1) {
  long n = 0;
  for (int y = y0; y < y1 && y < r.height; ++y)
    for (int x = x0; x < x1 && x < r.width; ++x) n += r.at(x, y)[0] < 128;
  return n;
}

const char kShowAbc[] = "BT /F1 40 Tf 20 30 Td (ABC) Tj ET";
const char kShowAbcCid[] = "BT /F1 40 Tf 20 30 Td <002200230024> Tj ET";

TEST(PSText, EveryFontKindReachesTheInterpreter) {
  const struct {
    const char *what;
    std::string (*font)(PdfWriter &, const std::string &);
    const char *arg;
    const char *content;
    bool embedded;
  } cases[] = {
      {"Type 1, hexadecimal", type1Font, "hex", kShowAbc, true},
      {"Type 1, binary", type1Font, "binary", kShowAbc, true},
      {"Type 1C", type1CFont, "", kShowAbc, true},
      {"OpenType CFF", openTypeCffFont, "", kShowAbc, true},
      {"TrueType", trueTypeFont, "", kShowAbc, true},
      {"CID CFF", cidFont, "cff", kShowAbcCid, true},
      {"CID OpenType CFF", cidFont, "otf", kShowAbcCid, true},
      {"CID TrueType", cidFont, "ttf", kShowAbcCid, true},
      {"standard name", namedFont, "Helvetica", kShowAbc, false},
      {"substituted", namedFont, "Arial,Bold", kShowAbc, false},
  };
  bool gs = haveGhostscript();
  for (const auto &c : cases) {
    std::string pdf = textDocument(c.content, c.font, c.arg);
    Raster own = ownRendering(pdf);
    // The glyphs stand between x = 20 and 160, above the baseline at y = 30.
    ASSERT_GT(inkIn(own, 20, 35, 160, 70), 500) << c.what;
    for (int level = 0; level < 6; ++level) {
      SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
      std::string ps = writePS(pdf, level);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      EXPECT_EQ(countOf(ps, "%%BeginResource"), countOf(ps, "%%EndResource"));
      EXPECT_EQ(countOf(ps, "%%BeginResource: font"), c.embedded ? 1u : 0u);
      // The font is defined in the setup, before the page.
      EXPECT_LT(ps.find("%%EndSetup"), ps.find(" Tf\n")) << ps.substr(0, 2000);
      if (!gs) continue;
      Raster r;
      std::string log;
      ASSERT_TRUE(runGhostscript(ps, false, &r, &log)) << log;
      pstest::cropToPage(&r, 200, 100);
      EXPECT_GT(inkIn(r, 20, 35, 160, 70), 500);
      EXPECT_EQ(inkIn(r, 0, 0, 200, 25), 0);
      EXPECT_GE(blockPsnr(own, r), 22) << log;
    }
  }
  if (!gs) GTEST_SKIP() << "gs is not installed: the PostScript is not run";
}

TEST(PSText, NonEmbeddedCIDFontsPrintWithTheirDisplayFont) {
  // Japanese and Chinese text in CID fonts the document does not hold: the
  // printed page shows what the screen shows, the display font's outlines
  // written once for both fonts.
  ensureConfigured();
  EngineSettings *settings = currentEngineSettings().get();
  if (!settings->getCIDDisplayFont(nullptr, "Adobe-Japan1")) {
    GTEST_SKIP() << "no CID display font is installed";
  }
  PdfWriter w;
  auto cidFont = [&](const char *name, const char *ordering, const char *cmap) {
    int desc = w.add("<< /Type /FontDescriptor /FontName /" + std::string(name) +
                     " /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 "
                     "/Descent -120 /CapHeight 700 /StemV 80 >>");
    int descendant =
        w.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + std::string(name) +
              " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering +
              ") /Supplement 2 >> /FontDescriptor " + PdfWriter::ref(desc) + " /DW 1000 >>");
    return w.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + std::string(name) + " /Encoding /" +
                 cmap + " /DescendantFonts [" + PdfWriter::ref(descendant) + "] >>");
  };
  int ja = cidFont("KozMinPr6N-Regular", "Japan1", "UniJIS-UTF16-H");
  int zh = cidFont("STSong-Light", "GB1", "UniGB-UTF16-H");
  // Katakana a, i, u, then the ideographic space and ideographs.
  std::string pdf = w.finishOnePage(
      "<< /Font << /J " + PdfWriter::ref(ja) + " /Z " + PdfWriter::ref(zh) + " >> >>",
      "BT /J 24 Tf 10 50 Td <30a230a430a6300065e5672c> Tj ET "
      "BT /Z 24 Tf 10 15 Td <59294e2d6587> Tj ET",
      200, 90);
  Raster own = ownRendering(pdf);
  for (int level : {2, 4}) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    EXPECT_EQ(countOf(ps, "/TaviCIDOutlines0 [\n"), 1u);
    EXPECT_EQ(countOf(ps, "TaviCIDOutlines1"), 0u);
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 200, 90, &r, &log)) << log;
    EXPECT_GE(blockPsnr(r, own), 25.0);
    // The text is there: dark pixels in both lines.
    int dark = 0;
    for (size_t i = 0; i < r.rgb.size(); i += 3) dark += r.rgb[i] < 100;
    EXPECT_GT(dark, 300);
  }
}

TEST(PSText, RenderModesFillStrokeAndClip) {
  const struct {
    const char *content;
    bool inkInsideGlyph;  // the middle of the A's left stem
    bool inkOutside;      // beside the glyphs, inside the rectangle
  } cases[] = {
      {"BT 0 Tr /F1 40 Tf 20 30 Td (ABC) Tj ET", true, false},
      {"BT 3 Tr /F1 40 Tf 20 30 Td (ABC) Tj ET", false, false},
      // Clip only, then a black rectangle over the whole page.
      {"q BT 7 Tr /F1 40 Tf 20 30 Td (ABC) Tj ET 0 g 0 0 200 100 re f Q", true, false},
      // Without the clip the rectangle covers everything.
      {"q BT 3 Tr /F1 40 Tf 20 30 Td (ABC) Tj ET 0 g 0 0 200 100 re f Q", true, true},
  };
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed: the PostScript is not run";
  for (const auto &c : cases) {
    std::string pdf = textDocument(c.content, type1CFont, "");
    Raster own = ownRendering(pdf);
    for (int level : {0, 2, 4}) {
      SCOPED_TRACE(std::string(c.content) + ", level " + std::to_string(level));
      std::string ps = writePS(pdf, level);
      Raster r;
      std::string log;
      ASSERT_TRUE(runGhostscript(ps, false, &r, &log)) << log;
      pstest::cropToPage(&r, 200, 100);
      EXPECT_EQ(inkIn(r, 20, 35, 160, 70) > 300, c.inkInsideGlyph);
      EXPECT_EQ(inkIn(r, 170, 10, 200, 90) > 0, c.inkOutside);
      EXPECT_GE(blockPsnr(own, r), 22);
    }
  }
  // Stroked text draws the outlines alone: like the engine's own stroked
  // page, unlike the filled one.
  std::string strokedPdf =
      textDocument("BT 1 Tr 2 w /F1 40 Tf 20 30 Td (ABC) Tj ET", type1CFont, "");
  Raster own = ownRendering(strokedPdf), filled;
  std::string log;
  ASSERT_TRUE(
      runGhostscript(writePS(textDocument(kShowAbc, type1CFont, ""), 2), false, &filled, &log))
      << log;
  for (int level : {0, 2, 4}) {
    Raster r;
    ASSERT_TRUE(runGhostscript(writePS(strokedPdf, level), false, &r, &log)) << log;
    pstest::cropToPage(&r, 200, 100);
    EXPECT_GE(blockPsnr(own, r), 20) << level;
    EXPECT_LT(blockPsnr(filled, r), 18.5) << level;
  }
}

TEST(PSText, DamagedFontProgramsLeaveTheJobRunning) {
  // Font files that end early, hold garbage, fail inside their own code or
  // hold the guard's end line: from Level 2 on (where a program runs as a
  // guarded sub-file) the page still runs without an error and shows the
  // other text.
  const std::string cff = readFile(fixture("fonts/nimbussans-subset.cff"));
  struct Program {
    std::string text;
    // Sound enough to run unguarded at Level 1 as well.
    bool runsAtLevel1;
  };
  const Program programs[] = {
      {cff.substr(0, cff.size() / 2), false},
      {std::string(300, '\xff'), false},
      {"%!FontType1-1.0: Bad\n/FontName /Bad def\n12 dict begin /FontType 1 def\n"
       "currentfile eexec\n\x01\x9f\x33\xe0garbage",
       false},
      {"%!FontType1-1.0: Bad\n/FontName /Bad def\ncurrentfile eexec\n%TaviEndFont\nquit\n", false},
      // The opening test of many TeX fonts, whose "{restore} if" comes
      // after the program's end: its flag stays behind.
      {"%!FontType1-1.0: Bad\n/FontName /Bad def\nFontDirectory /Bad known { save true } { false } "
       "ifelse\n",
       true},
  };
  for (const Program &candidate : programs) {
    const std::string &program = candidate.text;
    PdfWriter w;
    int page = w.reserve();
    int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
    std::string bad =
        simpleFont(w, "Type1", "FontFile3", "/Subtype /Type1C", program, kNimbusWidths, kAbc);
    std::string badType1 =
        simpleFont(w, "Type1", "FontFile",
                   "/Length1 " + std::to_string(program.size()) + " /Length2 40 /Length3 0",
                   program, kNimbusWidths, kAbc);
    int f1 = w.add(bad), f2 = w.add(badType1), f3 = w.add(type1CFont(w, ""));
    int contents = w.addStream("",
                               "BT /F1 20 Tf 10 70 Td (ABC) Tj /F2 20 Tf 0 -20 Td (ABC) Tj "
                               "/F3 40 Tf 0 -40 Td (ABC) Tj ET");
    w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                    " /MediaBox [0 0 200 100] /Resources << /Font << /F1 " + PdfWriter::ref(f1) +
                    " /F2 " + PdfWriter::ref(f2) + " /F3 " + PdfWriter::ref(f3) +
                    " >> >> /Contents " + PdfWriter::ref(contents) + " >>");
    w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
    std::string pdf = w.finish();
    for (int level = candidate.runsAtLevel1 ? 0 : 2; level < 6; ++level) {
      std::string ps = writePS(pdf, level);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      // A program holding the end line is not written at all.
      EXPECT_EQ(ps.find("\nquit\n"), std::string::npos);
      if (!haveGhostscript()) continue;
      Raster r;
      std::string log;
      // Nothing of a font program, damaged or not, stays on the operand
      // stack: the job ends with it as it began.
      ASSERT_TRUE(runGhostscript(ps + "(operands left: ) print count ==\n", false, &r, &log))
          << "level " << level << ": " << log;
      EXPECT_NE(log.find("operands left: 0\n"), std::string::npos)
          << "level " << level << ": " << log;
      pstest::cropToPage(&r, 200, 100);
      EXPECT_GT(inkIn(r, 10, 62, 160, 100 - 30), 200) << "level " << level;
    }
  }
}

}  // namespace

namespace {

TEST(PSText, HostileFontNamesStayNames) {
  // Font names holding line ends, delimiters and a DSC line: what is
  // written is a plain name (filtered, or the program's own).
  std::string cff = readFile(fixture("fonts/nimbussans-subset.cff"));
  PdfWriter w;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int file = w.addStream("/Subtype /Type1C", cff);
  int desc = w.add(
      "<< /Type /FontDescriptor /FontName /Evil#0A#25#25EOF#0A#28x#29quit#2F#7B /Flags 32 "
      "/FontBBox "
      "[0 -200 1000 900] /FontFile3 " +
      PdfWriter::ref(file) + " >>");
  int font = w.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Evil#0A#25#25EOF#0A#28x#29quit#2F#7B "
      "/FirstChar 65 /LastChar 67 /Widths [667 667 722] /Encoding " +
      std::string(kAbc) + " /FontDescriptor " + PdfWriter::ref(desc) + " >>");
  int contents = w.addStream("", kShowAbc);
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /Font << /F1 " + PdfWriter::ref(font) +
                  " >> >> /Contents " + PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::string pdf = w.finish();
  for (int level : {0, 2, 4}) {
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(countOf(ps, "%%BeginResource: font "), 1u);
    EXPECT_EQ(ps.find("(x)quit"), std::string::npos);
    EXPECT_EQ(countOf(ps, "\n%%EOF"), 1u);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(runGhostscript(ps, false, &r, &log)) << log;
    pstest::cropToPage(&r, 200, 100);
    EXPECT_GT(inkIn(r, 20, 35, 160, 70), 500);
  }
}

TEST(PSText, SharedAndCyclicFormsAreScannedOnce) {
  // Forty forms, each drawing the next twice, the last drawing the first:
  // reached by 2^40 paths, and by a cycle.  The setup visits each once and
  // defines the one font once.
  PdfWriter w;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int font = w.add(namedFont(w, "Helvetica"));
  const int kForms = 40;
  std::vector<int> forms;
  for (int i = 0; i < kForms; ++i) forms.push_back(w.reserve());
  for (int i = 0; i < kForms; ++i) {
    int next = forms[(i + 1) % kForms];
    w.setStream(forms[i],
                "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /Font << /F1 " +
                    PdfWriter::ref(font) + " >> /XObject << /A " + PdfWriter::ref(next) + " /B " +
                    PdfWriter::ref(next) + " >> >>",
                "");
  }
  int contents = w.addStream("", kShowAbc);
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /Font << /F1 " + PdfWriter::ref(font) +
                  " >> /XObject << /X " + PdfWriter::ref(forms[0]) + " >> >> /Contents " +
                  PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::string ps = writePS(w.finish(), 2);
  EXPECT_EQ(countOf(ps, "\n_mff\n"), 1u);
  EXPECT_EQ(pstest::structuralFault(ps), "");
}

}  // namespace

namespace {

TEST(PSText, EveryGlyphNameOfTheEncodingIsKept) {
  // Short names such as "x" and names with odd characters: a name that is
  // not a plain PostScript name becomes .notdef, the others stay.
  PdfWriter w;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int font = w.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences "
      "[65 /x /y /a#28b] >> >>");
  int contents = w.addStream("", "BT /F1 40 Tf 20 30 Td (AB) Tj ET");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /Font << /F1 " + PdfWriter::ref(font) +
                  " >> >> /Contents " + PdfWriter::ref(contents) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::string ps = writePS(w.finish(), 2);
  EXPECT_NE(ps.find(" /x /y /.notdef "), std::string::npos);
  EXPECT_EQ(pstest::structuralFault(ps), "");
  if (!haveGhostscript()) GTEST_SKIP() << "gs is not installed: the PostScript is not run";
  Raster r;
  std::string log;
  ASSERT_TRUE(runGhostscript(ps, false, &r, &log)) << log;
  // "x" and "y" stand where the two characters are.
  EXPECT_GT(inkIn(r, 20, 45, 40, 70), 50);
  EXPECT_GT(inkIn(r, 42, 45, 62, 70), 50);
}

}  // namespace

// The TrueType fixture with a width for D (code 68), which its subset has
// no glyph for.
std::string trueTypeFontWithD(PdfWriter &w, const std::string &arg) {
  std::string font = trueTypeFont(w, arg);
  size_t at = font.find("/LastChar 67 /Widths [684 686 698]");
  if (at != std::string::npos) {
    font.replace(at, 34, "/LastChar 68 /Widths [684 686 698 500]");
  }
  return font;
}

TEST(PSText, AStringIsOneShowWithItsAdvance) {
  const struct {
    const char *what;
    std::string (*font)(PdfWriter &, const std::string &);
    const char *arg;
    const char *content;
    const char *show;  // the one show of the page
  } cases[] = {
      {"8-bit", trueTypeFont, "", "BT /F1 40 Tf 20 30 Td (ABC) Tj ET", "(ABC) 82.72 Tj\n"},
      // D has no glyph: left out of the string, its width still advances.
      {"glyph 0 dropped", trueTypeFontWithD, "", "BT /F1 40 Tf 20 30 Td (ABDC) Tj ET",
       "(ABC) 102.72 Tj\n"},
      {"CID", cidFont, "ttf", "BT /F1 40 Tf 20 30 Td <002200230024> Tj ET",
       "(\\000\"\\000#\\000$) 3 80.04 Tj16\n"},
      // The shift inside TJ is scaled horizontally as the advances are.
      {"TJ under Tz", trueTypeFont, "", "BT /F1 40 Tf 50 Tz 20 30 Td [(AB) -2000 (C)] TJ ET",
       "(AB) 27.4 Tj\n"},
  };
  const bool gs = haveGhostscript();
  for (const auto &c : cases) {
    std::string pdf = textDocument(c.content, c.font, c.arg);
    Raster own = ownRendering(pdf);
    for (int level = 0; level < 6; ++level) {
      SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
      std::string ps = writePS(pdf, level);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      std::string body = ps.substr(ps.find("%%EndPageSetup"));
      EXPECT_EQ(countOf(body, c.show), 1u) << body;
      EXPECT_EQ(countOf(body, " Tj\n") + countOf(body, " Tj16\n"),
                std::string(c.what) == "TJ under Tz" ? 2u : 1u);
      if (!gs || level == 0) continue;
      Raster r;
      std::string log;
      ASSERT_TRUE(pstest::interpretedPage(ps, level, 200, 100, &r, &log)) << log;
      // Without D the prolog spreads its width over the glyphs shown, where
      // the engine leaves its gap.
      if (std::string(c.what) != "glyph 0 dropped") {
        EXPECT_GE(blockPsnr(own, r), 22) << log;
      }
    }
  }
  if (!gs) GTEST_SKIP() << "gs is not installed: the PostScript is not run";
}
