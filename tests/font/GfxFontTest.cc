/*
 * Checks how a font dictionary is turned into a GfxFont: which type and class it gets, which
 * descriptor values are believed, how FontDictionary names and drops fonts, and where the font
 * program is read from. Fonts come either from fonttest::makeFont(), which passes no
 * cross-reference table, or from a FontDictionary over a resource dictionary. The two report
 * failure differently: a font made directly says so through isOk(), while a dictionary answers
 * null for its tag. A GlobalSettings is in place throughout each test, and the font folder is
 * added to it before the fonts that need it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "font/Gfx8BitFont.h"
#include "font/GfxCIDFont.h"
#include "font/GfxFontTestSupport.h"
#include "font/ToUnicodeMap.h"
#include "util/GString.h"

using fonttest::GlobalSettings;
using fonttest::makeFont;

namespace {

// A printf format: the first %s is the descendant's subtype, the second any further descendant
// entries.
const char kIdentityCID[] =
    "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
    "/DescendantFonts [<< /Subtype /%s /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
    "/Supplement 0 >> %s >>] >>";

// The result has to fit in 1023 characters; snprintf cuts off the rest, which would leave the
// dictionaries unclosed.
std::string cidFontText(const char *subtype, const std::string &extra) {
  char buf[1024];
  snprintf(buf, sizeof(buf), kIdentityCID, subtype, extra.c_str());
  return buf;
}

}  // namespace

TEST(GfxFont, SubtypesAndFontFiles) {
  GlobalSettings g;
  GfxTestObjects t;
  // Type and class are decided apart. The class follows /Subtype, where Type0 gives a CID font,
  // while the type also depends on which FontFile key the descriptor has. The references lead to
  // no real program, so the key alone is enough to set the type.
  struct Case {
    std::string dict;
    GfxFontType type;
    bool cid;
  } cases[] = {
      {"<< /Type /Font /BaseFont /NoSuchFont >>", fontUnknownType, false},
      {"<< /Subtype /type1 /BaseFont /NoSuchFont >>", fontUnknownType, false},  // case-sensitive
      {"<< /Subtype /MMType1 /BaseFont /NoSuchFont >>", fontType1, false},
      {"<< /Subtype /Type1C >>", fontType1C, false},
      {"<< /Subtype /Type3 >>", fontType3, false},
      {"<< /Subtype /TrueType >>", fontTrueType, false},
      // FontFile wins over FontFile2; FontFile2 makes a simple font TrueType.
      {"<< /Subtype /TrueType /FontDescriptor << /FontFile 5 0 R /FontFile2 6 0 R >> >>", fontType1,
       false},
      {"<< /Subtype /Type1 /FontDescriptor << /FontFile2 6 0 R >> >>", fontTrueType, false},
      {cidFontText("CIDFontType0", ""), fontCIDType0, true},
      {cidFontText("CIDFontType2", ""), fontCIDType2, true},
      {cidFontText("CIDFontType0", "/FontDescriptor << /FontFile2 6 0 R >>"), fontCIDType2, true},
      // A FontFile on a CID descendant gives type 1; the font stays composite.
      {cidFontText("CIDFontType2", "/FontDescriptor << /FontFile 6 0 R >>"), fontType1, true},
  };
  for (const Case &c : cases) {
    auto font = makeFont(t.obj(c.dict));
    // The dictionary text is printed on failure because the cases have no other label.
    ASSERT_TRUE(font->isOk()) << c.dict;
    EXPECT_EQ(font->getType(), c.type) << c.dict;
    EXPECT_EQ(font->isCIDFont(), c.cid) << c.dict;
  }
}

TEST(GfxFont, ClassAndTypeMismatchIsNotEmbedded) {
  GlobalSettings g;
  GfxTestObjects t;
  auto cid = makeFont(t.obj(cidFontText("CIDFontType2", "/FontDescriptor << /FontFile 6 0 R >>")));
  ASSERT_TRUE(cid->isOk());
  EXPECT_EQ(cid->getType(), fontType1);
  // The type says Type 1 but the object is a CID font. The embedded program is then disregarded,
  // and the casts follow the object's class, not its type.
  EXPECT_FALSE(cid->typeMatchesClass());
  EXPECT_FALSE(cid->isEmbedded());
  EXPECT_EQ(cid->as8BitFont(), nullptr);
  EXPECT_NE(cid->asCIDFont(), nullptr);

  auto simple = makeFont(t.obj("<< /Subtype /TrueType /FontDescriptor << /FontFile2 6 0 R >> >>"));
  EXPECT_TRUE(simple->typeMatchesClass());
  EXPECT_TRUE(simple->isEmbedded());
  // The ID is the reference stored under /FontFile2, not the font's own.
  EXPECT_EQ(simple->getEmbeddedFontID(), (PdfRef{6, 0}));
  EXPECT_EQ(simple->asCIDFont(), nullptr);
  EXPECT_NE(simple->as8BitFont(), nullptr);
}

TEST(GfxFont, DescriptorMetrics) {
  GlobalSettings g;
  GfxTestObjects t;
  // Each entry is odd in its own way: a Flags that isn't an integer, a zero Ascent, a Descent with
  // the wrong sign, a box with two of its four numbers.
  auto font = makeFont(
      t.obj("<< /Subtype /Type1 /BaseFont /NoSuchFont /FontDescriptor << /Flags 4.5 /Ascent 0 "
            "/Descent 250 /FontBBox [-100 -200] /MissingWidth 300 /FontName /Emb >> >>"));
  EXPECT_DOUBLE_EQ(font->getAscent(), 0.95);  // a zero ascent is ignored
  // A positive Descent is taken as a depth and negated: 250 becomes -0.25.
  EXPECT_DOUBLE_EQ(font->getDescent(), -0.25);
  const double *bbox = font->getFontBBox();
  EXPECT_DOUBLE_EQ(bbox[0], -0.1);
  EXPECT_DOUBLE_EQ(bbox[1], -0.2);
  // The numbers absent from the box read as 0.
  EXPECT_DOUBLE_EQ(bbox[2], 0);
  // Unlike the other metrics, the missing width stays in thousandths.
  EXPECT_DOUBLE_EQ(font->getMissingWidth(), 300);
  // The fixed-width bit is masked out, so only the remaining flags are compared with the serif
  // default.
  EXPECT_EQ(font->getFlags() & ~fontFixedWidth, fontSerif);  // a non-integer Flags
  ASSERT_NE(font->getEmbeddedFontName(), nullptr);
  EXPECT_STREQ(font->getEmbeddedFontName()->getCString(), "Emb");

  // 262212 = 262144 + 64 + 4, the bold, italic and symbolic flags of the PDF format; the serif
  // flag, 2, isn't set. The zero Descent is ignored and the default of -0.35 stays.
  auto flagged = makeFont(t.obj(
      "<< /Subtype /Type1 /BaseFont /NoSuchFont /FontDescriptor << /Flags 262212 /Descent 0 >> "
      ">>"));
  EXPECT_TRUE(flagged->isBold());
  EXPECT_TRUE(flagged->isItalic());
  EXPECT_TRUE(flagged->isSymbolic());
  EXPECT_FALSE(flagged->isSerif());
  EXPECT_DOUBLE_EQ(flagged->getDescent(), -0.35);
}

TEST(GfxFont, DirectFontIdentities) {
  GlobalSettings g;
  GfxTestObjects t;
  PdfObject *res = t.obj(
      "<< /F1 << /Subtype /Type1 /BaseFont /Helvetica >> /F2 << /Subtype /TrueType >> "
      "/F3 /NotADictionary /F4 9 0 R >>");
  FontDictionary direct(nullptr, nullptr, res->getDict());
  // Entries that yield no font still count, so getFont() can be null for an index below
  // getNumFonts().
  ASSERT_EQ(direct.getNumFonts(), 4);
  // A direct font has no object number, so its ID is its position in the dictionary plus a
  // generation of 999999 when the dictionary has no reference either.
  EXPECT_EQ(direct.lookup("F1")->getID(), (PdfRef{0, 999999}));
  EXPECT_EQ(direct.lookup("F2")->getID(), (PdfRef{1, 999999}));
  EXPECT_EQ(direct.lookup("F3"), nullptr);
  EXPECT_EQ(direct.lookup("F4"), nullptr);  // the reference resolves to nothing
  EXPECT_EQ(direct.lookup("F5"), nullptr);
  EXPECT_STREQ(direct.getFont(0)->getTag()->getCString(), "F1");

  PdfRef resRef{12, 0};
  FontDictionary referenced(nullptr, &resRef, res->getDict());
  // With a referenced dictionary the generation is 100000 plus its object number, 100012 here,
  // which keeps direct fonts of different resource objects apart.
  EXPECT_EQ(referenced.lookup("F1")->getID(), (PdfRef{0, 100012}));
  EXPECT_EQ(referenced.lookup("F2")->getID(), (PdfRef{1, 100012}));
}

TEST(GfxFont, CompositeFontsThatFailAreDropped) {
  GlobalSettings g;
  GfxTestObjects t;
  // One reason to fail per font: /A has no descendant, /B an unknown descendant subtype, /C a name
  // where the Registry needs a string, /D a number as its encoding, /E a CMap name that can't be
  // found.
  PdfObject *res = t.obj(
      "<< /A << /Subtype /Type0 /Encoding /Identity-H >>"
      " /B << /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType3 "
      ">>] >>"
      " /C << /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry /Adobe /Ordering (Identity) >> >>] >>"
      " /D << /Subtype /Type0 /Encoding 5 /DescendantFonts [<< /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>] >>"
      " /E << /Subtype /Type0 /Encoding /NoSuchCMap /DescendantFonts [<< /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>] >> >>");
  FontDictionary fonts(nullptr, nullptr, res->getDict());
  for (const char *tag : {"A", "B", "C", "D", "E"}) EXPECT_EQ(fonts.lookup(tag), nullptr) << tag;
}

TEST(GfxFont, ToUnicodeMustBeAStream) {
  GlobalSettings g;
  GfxTestObjects t;
  // A name and a plain dictionary; neither is a stream, so both are ignored without failing the
  // font.
  for (const char *tu : {"/Identity-H", "<< /Length 0 >>"}) {
    auto font = makeFont(
        t.obj(std::string("<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode ") + tu + " >>"));
    Gfx8BitFont *f8 = font->as8BitFont();
    uint32_t u[8];
    // The encoding still gives the text.
    EXPECT_EQ(f8->getToUnicode()->mapToUnicode('A', u, 8), 1);
    EXPECT_EQ(u[0], static_cast<uint32_t>('A'));
  }
}

TEST(GfxFont, UnreadableEmbeddedProgramMakesTheFontNotEmbedded) {
  GlobalSettings g;
  GfxTestObjects t;
  // Object 40 does not exist: the program cannot be read.
  auto font = makeFont(t.obj("<< /Subtype /TrueType /FontDescriptor << /FontFile2 40 0 R >> >>"));
  // Until a read is tried, the reference alone makes the font count as embedded.
  EXPECT_TRUE(font->isEmbedded());
  // Starts at -1 so that the 0 below shows the failed read set it.
  int len = -1;
  EXPECT_EQ(font->readEmbeddedFontFile(nullptr, &len), nullptr);
  EXPECT_EQ(len, 0);
  // The failed read changes the font itself, so later callers go straight to a substitute. This
  // font has no external file either, hence the null below.
  EXPECT_FALSE(font->isEmbedded());
  EXPECT_EQ(font->readExternalFontFile(&len), nullptr);
}

TEST(GfxFont, ExternalFontFileFromTheFontFolders) {
  GlobalSettings g;
  GfxTestObjects t;
  g.settings.addFontDir(TAVI_FIXTURES_DIR "/fonts");
  // "<name>" with no extension is one of the names tried.
  auto font = makeFont(t.obj("<< /Subtype /TrueType /BaseFont /dejavusans-subset.ttf >>"));
  ASSERT_NE(font->getExtFontFile(), nullptr);
  int len = 0;
  char *buf = font->readExternalFontFile(&len);
  ASSERT_NE(buf, nullptr);
  // 12 bytes is the size of the header that opens a TrueType file, so there must be more than
  // that.
  EXPECT_GT(len, 12);
  // The version number of a TrueType file. memcmp is needed because the bytes contain zeros.
  EXPECT_EQ(memcmp(buf, "\0\1\0\0", 4), 0);
  gFree(buf);
  // Names that are not plain file names are never looked up.
  auto outside =
      makeFont(t.obj("<< /Subtype /TrueType /BaseFont /../fonts/dejavusans-subset.ttf >>"));
  // Joined to the font folder, this path would lead back to the same existing file, so the null
  // shows that the name was refused, not that the file was missing.
  EXPECT_EQ(outside->getExtFontFile(), nullptr);
}
