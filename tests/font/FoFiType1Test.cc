/*
 * Tests the parser that reads the font name and the encoding from the clear text of a Type 1 font.
 * Most tests write a few header lines, pass them through parse, and compare fontName() and
 * encodingNames(); the others use font fixtures. Text without a name or an encoding still gives a
 * parser, and the missing item is reported as null. An encoding is a table of 256 names in which
 * null marks an unset code.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "font/FoFiEncodings.h"
#include "font/FoFiType1.h"
#include "FontTestSupport.h"

using fonttest::fixturePath;
using fonttest::parseCopy;
using fonttest::Parsed;
using fonttest::readFixture;

namespace {

Parsed<FoFiType1> parse(const std::string &s) {
  return parseCopy<FoFiType1>(s);
}

// The table must have 256 entries; each comparison that is true adds 1.
int countNames(const char *const *enc) {
  int n = 0;
  for (int i = 0; i < 256; ++i) n += enc[i] != nullptr;
  return n;
}

TEST(FoFiType1, FontNameFromHeaderLines) {
  // The key counts just at the start of a line, which LF, CR or both may end, and the name must
  // begin with a slash. A blank, a line end or the end of the text closes the name, as with Tail.
  struct Case {
    const char *what;
    std::string text;
    const char *name;  // null: none
  } cases[] = {
      {"LF lines", "%!PS-AdobeFont-1.0: Times-Roman\n/FontName /Times-Roman def\n", "Times-Roman"},
      {"CR LF lines", "%!FontType1\r\n/FontInfo 9 dict\r\n/FontName /Times-Roman def\r\n",
       "Times-Roman"},
      {"CR lines", "%!FontType1\r/FontName\t/Bold-Face  def\r", "Bold-Face"},
      {"no slash after the key", "/FontName Times def\n", nullptr},
      {"not at a line start", "% /FontName /X def\n", nullptr},
      {"no FontName", "%!FontType1\n/FontType 1 def\n", nullptr},
      {"last line without an end", "%!\n/FontName /Tail", "Tail"},
      {"key alone at the end", "%!\n/FontName", nullptr},
      {"empty", "", nullptr},
  };
  for (const Case &c : cases) {
    auto ff = parse(c.text);
    ASSERT_TRUE(ff) << c.what;
    if (c.name) {
      ASSERT_NE(ff->fontName(), nullptr) << c.what;
      EXPECT_STREQ(ff->fontName(), c.name) << c.what;
    } else {
      EXPECT_EQ(ff->fontName(), nullptr) << c.what;
    }
    EXPECT_EQ(ff->encodingNames(), nullptr) << c.what;
  }
}

TEST(FoFiType1, FontNameIsCutAt255Bytes) {
  std::string longName(400, 'N');
  auto ff = parse("/FontName /" + longName + " def\n");
  ASSERT_NE(ff->fontName(), nullptr);
  // The limit applies to the line, not the name: "/FontName /" uses 11 of the 255 bytes, which
  // leaves 244 for the name.
  EXPECT_EQ(std::string(ff->fontName()), std::string(255 - 11, 'N'));
}

TEST(FoFiType1, EncodingArrayLines) {
  auto ff = parse(
      "/FontName /T def\n"
      "/Encoding 256 array\n"
      "0 1 255 {1 index exch /.notdef put} for\n"
      "dup 8#101 /A put\n"  // octal: 65
      "dup 300 /big put\n"  // out of range: ignored
      "dup 99999999999999 /huge put\n"
      "  dup\t32 /space put\n"  // blanks before and inside
      "dup 66 /B put\n"
      "dup 66 /Bprime put\n"  // a later line replaces an entry
      "dup 67 C put\n"        // no slash: ignored
      "dup /D put\n"          // no code: ignored
      "dup 255 /ydieresis\n"  // a name at the line end
      "readonly def\n"
      "dup 68 /afterDef put\n"
      "currentfile eexec\n");
  const char *const *enc = ff->encodingNames();
  ASSERT_NE(enc, nullptr);
  EXPECT_STREQ(enc[65], "A");
  EXPECT_STREQ(enc[32], "space");
  EXPECT_STREQ(enc[66], "Bprime");
  EXPECT_STREQ(enc[255], "ydieresis");
  EXPECT_EQ(enc[67], nullptr);
  EXPECT_EQ(enc[68], nullptr);
  // The "for" line that fills the array with .notdef isn't executed, so codes without a "dup" line
  // stay null.
  EXPECT_EQ(enc[0], nullptr);
  // The four are 65, 32, 66 and 255. The codes 300 and 99999999999999 must be dropped and not
  // wrapped into the table, and the "def" line ends the array before code 68.
  EXPECT_EQ(countNames(enc), 4);
  EXPECT_STREQ(ff->fontName(), "T");
}

TEST(FoFiType1, EncodingArrayNeverReadsTheLastLine) {
  auto ff = parse("/Encoding 256 array\ndup 65 /A put\ndup 66 /B put");
  const char *const *enc = ff->encodingNames();
  ASSERT_NE(enc, nullptr);
  EXPECT_STREQ(enc[65], "A");
  // The line for B is complete but has no line end, so the array scan leaves it out. A /FontName
  // line in the same position is still read.
  EXPECT_EQ(enc[66], nullptr);
  // A damaged array keeps what was found before the damage.
  auto cut = parse("/Encoding 256 array\ndup 65 /A put\nd");
  EXPECT_STREQ(cut->encodingNames()[65], "A");
}

TEST(FoFiType1, NameFoundAfterTheEncoding) {
  auto ff = parse("/Encoding 256 array\ndup 97 /a put\nreadonly def\n/FontName /Late def\n");
  EXPECT_STREQ(ff->encodingNames()[97], "a");
  EXPECT_STREQ(ff->fontName(), "Late");
}

TEST(FoFiType1, HeaderScanStopsAfter100Lines) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "%\n";
  auto ff = parse(text + "/FontName /TooLate def\n");
  EXPECT_EQ(ff->fontName(), nullptr);
  text.erase(0, 2);
  EXPECT_STREQ(parse(text + "/FontName /JustInTime def\n")->fontName(), "JustInTime");
}

TEST(FoFiType1, StandardEncodingIsTheBuiltInTable) {
  std::string text = readFixture("nimbussans-header.t1");
  auto ff = parse(text);
  EXPECT_STREQ(ff->fontName(), "NimbusSans-Regular");
  EXPECT_EQ(ff->encodingNames(), FoFiStandardEncoding);
  EXPECT_STREQ(FoFiStandardEncoding[0x41], "A");
  EXPECT_STREQ(FoFiStandardEncoding[0xfb], "germandbls");
  EXPECT_EQ(countNames(FoFiStandardEncoding), 149);
  // The parser is deleted here without freeing the built-in table.
}

TEST(FoFiType1, RealProgramsWithEncodingArrays) {
  auto ff = std::unique_ptr<FoFiType1>(
      FoFiType1::createFromFile(fixturePath("d050000l-header.t1").c_str()));
  ASSERT_TRUE(ff);
  EXPECT_STREQ(ff->fontName(), "D050000L");
  const char *const *enc = ff->encodingNames();
  ASSERT_NE(enc, nullptr);
  EXPECT_EQ(countNames(enc), 202);
  EXPECT_STREQ(enc[32], "space");
  EXPECT_STREQ(enc[33], "a1");

  // The PFB form: the segment header sits before the first line.
  ff.reset(FoFiType1::createFromFile(fixturePath("standardsymbols-header.pfb").c_str()));
  ASSERT_TRUE(ff);
  EXPECT_STREQ(ff->fontName(), "StandardSymbolsPS");
  ASSERT_NE(ff->encodingNames(), nullptr);
  EXPECT_STREQ(ff->encodingNames()[0x41], "Alpha");

  EXPECT_EQ(FoFiType1::createFromFile(fixturePath("no-such-font.t1").c_str()), nullptr);
}

TEST(FoFiType1, EveryTruncationParses) {
  std::string text = readFixture("d050000l-header.t1");
  // The cuts lie 7 bytes apart, beginning with the empty text. Results are ignored, as the calls
  // just have to return.
  for (size_t n = 0; n < text.size(); n += 7) {
    std::string cut = text.substr(0, n);
    auto ff = parse(cut);
    ff->fontName();
    ff->encodingNames();
  }
}

}  // namespace
