/*
 * Builds simple fonts from dictionary text and checks what each derives from it: names, metrics,
 * encoding, widths, Unicode values and the map from codes to glyphs. Small helpers make the font
 * and read the glyph name or the first Unicode value of one code. Each test creates GlobalSettings
 * first and then the GfxTestObjects that supplies its dictionaries. Where a font program is to be
 * found by name, the fixture directory is added before the font is made. Tests of the glyph maps
 * load or build a TrueType font separately and pass it in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "font/BuiltinFontTables.h"
#include "font/CharTables.h"
#include "font/FoFiTrueType.h"
#include "font/Gfx8BitFont.h"
#include "font/GfxFontTestSupport.h"
#include "FontTestSupport.h"
#include "font/ToUnicodeMap.h"
#include "util/GString.h"

using fonttest::GlobalSettings;

namespace {

// Owns the font through its base class and gives the tests the 8-bit interface through the arrow
// operator, which does not check for null; make8 does.
struct Font8 {
  std::unique_ptr<GfxFont> font;
  Gfx8BitFont *operator->() const { return font->as8BitFont(); }
};

Font8 make8(GfxTestObjects &t, const std::string &dict) {
  Font8 f{fonttest::makeFont(t.obj(dict))};
  EXPECT_TRUE(f.font->isOk());
  EXPECT_NE(f.font->as8BitFont(), nullptr);
  return f;
}

// Gives 0 for a code without a mapping and only the first value of a longer one, so a sequence
// such as "fi" has to be read with getNextChar.
uint32_t unicodeOf(const Font8 &f, int code) {
  uint32_t u[8];
  return f->getToUnicode()->mapToUnicode(static_cast<uint32_t>(code), u, 8) > 0 ? u[0] : 0;
}

// A font whose BaseFont name may hold blanks.
Font8 withBaseFont(GfxTestObjects &t, const std::string &dict, const char *baseFont) {
  // In dictionary text a blank ends a name, so "/Arial, Bold" would not be read as one. The name
  // object is put in after parsing instead.
  PdfObject *d = t.obj(dict);
  PdfObject n;
  n.initName(baseFont);
  fonttest::dictSet(d, "BaseFont", &n);
  n.free();
  Font8 f{fonttest::makeFont(d)};
  EXPECT_TRUE(f.font->isOk());
  return f;
}

const char *name(const Font8 &f, int code) {
  return f->getEncoding()[code];
}

}  // namespace

TEST(Gfx8BitFont, StandardFontAliases) {
  GlobalSettings g;
  GfxTestObjects t;
  for (const char *base : {"Arial,Bold", "Arial, Bold"}) {
    Font8 f = withBaseFont(t, "<< /Subtype /TrueType >>", base);
    EXPECT_STREQ(f->getName()->getCString(), "Helvetica-Bold") << base;
    EXPECT_NE(f->getBaseFontName(), f->getName());
    EXPECT_DOUBLE_EQ(f->getAscent(), 0.718);
    EXPECT_DOUBLE_EQ(f->getDescent(), -0.207);
    EXPECT_DOUBLE_EQ(f->getFontBBox()[3], 0.962);
    EXPECT_DOUBLE_EQ(f->getWidth('A'), 0.722);  // Helvetica-Bold's A
    EXPECT_TRUE(f->getHasEncoding());
    EXPECT_STREQ(name(f, 0x27), "quoteright");  // StandardEncoding
    EXPECT_EQ(f->getEncodingKind(), fontEncodingExplicit);
  }
  // Not an alias even without blanks: the name stays, the widths are the
  // substitute's (Times-Roman for a serif font without flags).
  Font8 other = withBaseFont(t, "<< /Subtype /Type1 >>", "Arial Black");
  EXPECT_STREQ(other->getName()->getCString(), "Arial Black");
  EXPECT_DOUBLE_EQ(other->getWidth('A'), 0.722);
  // A is 0.722 wide in Helvetica-Bold too, so it is the width of a that shows Times-Roman was
  // taken: Helvetica-Bold has 0.556 there.
  EXPECT_DOUBLE_EQ(other->getWidth('a'), 0.444);
  EXPECT_FALSE(other->getHasEncoding());
  EXPECT_EQ(other->getEncodingKind(), fontEncodingNone);
}

// Descriptor values are in thousandths, so an Ascent of 900 means 0.9. Without a font program
// Courier keeps its standard 0.629; the FontFile entry makes the descriptor win.
TEST(Gfx8BitFont, StandardMetricsWinOverTheDescriptorUnlessEmbedded) {
  GlobalSettings g;
  GfxTestObjects t;
  Font8 plain =
      make8(t, "<< /Subtype /Type1 /BaseFont /Courier /FontDescriptor << /Ascent 900 >> >>");
  EXPECT_DOUBLE_EQ(plain->getAscent(), 0.629);
  Font8 embedded = make8(
      t,
      "<< /Subtype /Type1 /BaseFont /Courier /FontDescriptor << /Ascent 900 /FontFile 3 0 R >> "
      ">>");
  EXPECT_DOUBLE_EQ(embedded->getAscent(), 0.9);
}

TEST(Gfx8BitFont, BaseEncodings) {
  GlobalSettings g;
  GfxTestObjects t;
  // Without /Encoding the subtype decides: WinAnsi for TrueType, StandardEncoding for Type 1.
  // Codes 0x27 and 0x80 tell them apart, as WinAnsi has quotesingle and Euro where
  // StandardEncoding has quoteright and nothing.
  Font8 tt = make8(t, "<< /Subtype /TrueType /BaseFont /SomeFont >>");
  EXPECT_FALSE(tt->getHasEncoding());
  EXPECT_STREQ(name(tt, 0x80), "Euro");  // WinAnsi
  Font8 t1 = make8(t, "<< /Subtype /Type1 /BaseFont /SomeFont >>");
  EXPECT_STREQ(name(t1, 0x27), "quoteright");  // StandardEncoding
  EXPECT_EQ(name(t1, 0x80), nullptr);

  Font8 mac = make8(t, "<< /Subtype /Type1 /Encoding /MacRomanEncoding >>");
  EXPECT_TRUE(mac->getHasEncoding());
  EXPECT_TRUE(mac->getUsesMacRomanEnc());
  EXPECT_STREQ(name(mac, 0xdb), "currency");
  Font8 macBase = make8(t, "<< /Subtype /Type1 /Encoding << /BaseEncoding /MacRomanEncoding >> >>");
  EXPECT_TRUE(macBase->getUsesMacRomanEnc());
  Font8 expert = make8(t, "<< /Subtype /Type1 /Encoding /MacExpertEncoding >>");
  EXPECT_STREQ(name(expert, 0x61), "Asmall");
  Font8 win = make8(t, "<< /Subtype /Type1 /Encoding /WinAnsiEncoding >>");
  EXPECT_STREQ(name(win, 0xad), "hyphen");
  // StandardEncoding named outright counts as no explicit encoding.
  Font8 std = make8(t, "<< /Subtype /Type1 /BaseFont /SomeFont /Encoding /StandardEncoding >>");
  EXPECT_FALSE(std->getHasEncoding());

  // Symbol and ZapfDingbats have encodings of their own, so 0x61 is alpha and not a, and the
  // Unicode values follow these glyph names.
  Font8 sym = make8(t, "<< /Subtype /Type1 /BaseFont /Symbol >>");
  EXPECT_STREQ(name(sym, 0x61), "alpha");
  EXPECT_EQ(unicodeOf(sym, 0x61), 0x3b1u);
  Font8 zapf = make8(t, "<< /Subtype /Type1 /BaseFont /ZapfDingbats >>");
  EXPECT_STREQ(name(zapf, 0x21), "a1");
  EXPECT_EQ(unicodeOf(zapf, 0x21), 0x2701u);
}

TEST(Gfx8BitFont, Differences) {
  GlobalSettings g;
  GfxTestObjects t;
  // A number sets the code for the next name, and each name moves it on by one: B goes to 65 and A
  // to 66. Names at 300, 301, -1 and 256 are dropped, and the string (s) is passed over.
  Font8 f = make8(t,
                  "<< /Subtype /Type1 /Encoding << /Differences [65 /B /A 300 /X /Y -1 /Z (s) "
                  "254 /ydieresis /thorn /beyond] >> >>");
  EXPECT_TRUE(f->getHasEncoding());
  EXPECT_STREQ(name(f, 65), "B");
  EXPECT_STREQ(name(f, 66), "A");
  EXPECT_STREQ(name(f, 67), "C");     // from StandardEncoding
  EXPECT_STREQ(name(f, 0), nullptr);  // -1 is out of range
  EXPECT_STREQ(name(f, 254), "ydieresis");
  EXPECT_STREQ(name(f, 255), "thorn");
  EXPECT_EQ(unicodeOf(f, 65), static_cast<uint32_t>('B'));
  EXPECT_EQ(unicodeOf(f, 255), 0xfeu);

  // Names after the largest int do not step the code past it.
  Font8 top = make8(t, "<< /Subtype /Type1 /Encoding << /Differences [2147483647 /b /c /d] >> >>");
  EXPECT_TRUE(top->getHasEncoding());
  EXPECT_STREQ(name(top, 0), nullptr);
  EXPECT_STREQ(name(top, 98), "b");  // StandardEncoding stays
}

TEST(Gfx8BitFont, Widths) {
  GlobalSettings g;
  GfxTestObjects t;
  // Ten widths from FirstChar 32 cover codes 32 to 41, although LastChar says 126. Other codes
  // take MissingWidth, and values are divided by 1000: 250 becomes 0.25.
  Font8 f = make8(t,
                  "<< /Subtype /TrueType /FirstChar 32 /LastChar 126 /Widths [1 2 3 4 5 6 7 8 9 "
                  "10] /FontDescriptor << /MissingWidth 250 >> >>");
  EXPECT_DOUBLE_EQ(f->getWidth(32), 0.001);
  EXPECT_DOUBLE_EQ(f->getWidth(41), 0.010);
  EXPECT_DOUBLE_EQ(f->getWidth(42), 0.25);
  EXPECT_DOUBLE_EQ(f->getWidth(31), 0.25);
  EXPECT_FALSE(f->isFixedWidth());

  Font8 fixed = make8(t, "<< /Subtype /TrueType /FirstChar 300 /Widths [600 600 600] >>");
  EXPECT_TRUE(fixed->isFixedWidth());
  EXPECT_DOUBLE_EQ(fixed->getWidth(0), 0.6);  // FirstChar out of range is 0
  Font8 notFixed = make8(t, "<< /Subtype /TrueType /Widths [600 600 601] >>");
  EXPECT_FALSE(notFixed->isFixedWidth());

  // Type 3 widths are in glyph space and are scaled by the FontMatrix, not by 1/1000: 500 * 0.01
  // gives 5.0.
  Font8 t3 = make8(t,
                   "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 50 60] "
                   "/Widths [500] /CharProcs << /A 7 0 R >> /Encoding << /Differences [0 /A] >> "
                   ">>");
  EXPECT_DOUBLE_EQ(t3->getWidth(0), 5.0);
  EXPECT_DOUBLE_EQ(t3->getFontBBox()[3], 60);  // glyph space, unscaled
  EXPECT_NE(t3->getCharProcs(), nullptr);
  EXPECT_EQ(t3->getResources(), nullptr);
  PdfObject proc;
  EXPECT_TRUE(t3->getCharProc(1, &proc)->isNull());  // no name
  proc.free();
}

TEST(Gfx8BitFont, NumericAndHexGlyphNames) {
  GlobalSettings g;
  GfxTestObjects t;
  // The numeric names of a font share one reading of their digits. The A in /G3A makes it
  // hexadecimal here, so /20 becomes 0x20 and not 20.
  Font8 hex = make8(t, "<< /Subtype /Type1 /Encoding << /Differences [1 /G3A /20 /uni0041] >> >>");
  EXPECT_EQ(unicodeOf(hex, 1), 0x3au);
  EXPECT_EQ(unicodeOf(hex, 2), 0x20u);
  // Not in the glyph list and too long for the numeric rules.
  EXPECT_EQ(unicodeOf(hex, 3), 0u);
  // No name short enough for the numeric rules has a hex letter here, so the digits are decimal:
  // /37 becomes 37 and not 0x37. /G3A9 does not switch the font to hexadecimal.
  Font8 dec =
      make8(t, "<< /Subtype /Type1 /Encoding << /Differences [1 /g32 /c101 /37 /G3A9] >> >>");
  EXPECT_EQ(unicodeOf(dec, 1), 32u);
  EXPECT_EQ(unicodeOf(dec, 2), 101u);
  EXPECT_EQ(unicodeOf(dec, 3), 37u);
  EXPECT_EQ(unicodeOf(dec, 4), 0u);  // "G3A9": no rule applies
}

// TeX fonts name their math and text-companion glyphs outside the Adobe
// list; those names get their characters (one above the BMP), and the
// ZapfDingbats names keep theirs.
TEST(Gfx8BitFont, TeXGlyphNames) {
  GlobalSettings g;
  GfxTestObjects t;
  Font8 f = make8(t,
                  "<< /Subtype /Type1 /Encoding << /Differences [1 /arrowbothv /epsilon1 "
                  "/visiblespace /angbracketleft /copyleft /a1] >> >>");
  EXPECT_EQ(unicodeOf(f, 1), 0x2195u);
  EXPECT_EQ(unicodeOf(f, 2), 0x3F5u);
  EXPECT_EQ(unicodeOf(f, 3), 0x2423u);
  EXPECT_EQ(unicodeOf(f, 4), 0x27E8u);
  EXPECT_EQ(unicodeOf(f, 5), 0x1F12Fu);
  EXPECT_EQ(unicodeOf(f, 6), 0x2701u);
}

TEST(Gfx8BitFont, ToUnicodeStreamOverridesTheNames) {
  GlobalSettings g;
  GfxTestObjects t;
  PdfObject *dict = t.obj("<< /Subtype /Type1 /BaseFont /Helvetica >>");
  // The CMap turns code 0x41 into X and gives 0x61 the two characters of "fi". Code B is not in it
  // and keeps the value from its glyph name.
  fonttest::dictSet(dict, "ToUnicode",
                    t.stream("<< >>",
                             "1 beginbfchar <41> <0058> endbfchar\n"
                             "1 beginbfrange <61> <62> <00660069> endbfrange\n"));
  Font8 f{fonttest::makeFont(dict)};
  EXPECT_EQ(unicodeOf(f, 'A'), static_cast<uint32_t>('X'));
  EXPECT_EQ(unicodeOf(f, 'B'), static_cast<uint32_t>('B'));
  uint32_t u[8];
  uint32_t code;
  int uLen;
  double dx, dy, ox, oy;
  // The result is the number of bytes used. The advance stays that of Helvetica's a, 0.556,
  // because ToUnicode changes the text and not the metrics.
  EXPECT_EQ(f->getNextChar("a", 1, &code, u, 8, &uLen, &dx, &dy, &ox, &oy), 1);
  EXPECT_EQ(code, static_cast<uint32_t>('a'));
  ASSERT_EQ(uLen, 2);
  EXPECT_EQ(u[0], 0x66u);
  EXPECT_EQ(u[1], 0x69u);
  EXPECT_DOUBLE_EQ(dx, 0.556);
  EXPECT_EQ(dy, 0);
}

TEST(Gfx8BitFont, EncodingFromAnExternalType1Program) {
  GlobalSettings g;
  GfxTestObjects t;
  // BaseFont is a file name in this directory, which has to be known before make8 so that the font
  // can find its program there.
  g.settings.addFontDir(TAVI_FIXTURES_DIR "/fonts");
  // d050000l-header.t1 has its own encoding of "a<n>" names.
  Font8 f = make8(t, "<< /Subtype /Type1 /BaseFont /d050000l-header.t1 >>");
  ASSERT_NE(f->getExtFontFile(), nullptr);
  EXPECT_STREQ(name(f, 33), "a1");
  EXPECT_EQ(f->getEncodingKind(), fontEncodingFromFontFile);
  ASSERT_NE(f->getEmbeddedFontName(), nullptr);
  EXPECT_STREQ(f->getEmbeddedFontName()->getCString(), "D050000L");
  // Differences are laid over the program's encoding, not over StandardEncoding: 33 changes to A
  // while 34 keeps the file's a2.
  Font8 diffs = make8(t,
                      "<< /Subtype /Type1 /BaseFont /d050000l-header.t1 /Encoding << "
                      "/Differences [33 /A] >> >>");
  EXPECT_STREQ(name(diffs, 33), "A");
  EXPECT_STREQ(name(diffs, 34), "a2");
  EXPECT_EQ(diffs->getEncodingKind(), fontEncodingDiffsOnFontFile);
}

TEST(Gfx8BitFont, CodeToGlyphThroughTheCmaps) {
  GlobalSettings g;
  GfxTestObjects t;
  FoFiTrueType *ff = FoFiTrueType::createFromFile(TAVI_FIXTURES_DIR "/fonts/dejavusans-subset.ttf");
  ASSERT_NE(ff, nullptr);
  int unicodeCmap = -1, symbolCmap = -1;
  for (int i = 0; i < ff->getNumCmaps(); ++i) {
    if (ff->getCmapPlatform(i) == 3 && ff->getCmapEncoding(i) == 1) unicodeCmap = i;
    if (ff->getCmapPlatform(i) == 3 && ff->getCmapEncoding(i) == 0) symbolCmap = i;
  }
  ASSERT_GE(unicodeCmap, 0);
  ASSERT_GE(symbolCmap, 0);
  int gidA = ff->glyphForCode(unicodeCmap, 'A');
  int gidEuro = ff->glyphForCode(unicodeCmap, 0x20ac);
  ASSERT_NE(gidA, 0);
  ASSERT_NE(gidEuro, 0);

  // With an encoding: through the glyph names' Unicode values.
  Font8 win = make8(t, "<< /Subtype /TrueType /Encoding /WinAnsiEncoding >>");
  uint16_t *map = win->buildCodeToGidMap(ff, currentEngineSettings().get());
  EXPECT_EQ(map[int{'A'}], gidA);
  EXPECT_EQ(map[0x80], gidEuro);
  EXPECT_EQ(map[int{'Z'}], 0);
  // Each map is allocated by buildCodeToGidMap and has to be released by the caller with gFree; ff
  // is needed until the last map is built.
  gFree(map);

  // MacRomanEncoding goes through the Mac Roman cmap by MacRoman code.
  int macCmap = -1;
  for (int i = 0; i < ff->getNumCmaps(); ++i)
    if (ff->getCmapPlatform(i) == 1 && ff->getCmapEncoding(i) == 0) macCmap = i;
  ASSERT_GE(macCmap, 0);
  Font8 mac = make8(t, "<< /Subtype /TrueType /Encoding /MacRomanEncoding >>");
  map = mac->buildCodeToGidMap(ff, currentEngineSettings().get());
  // 0x81 is Aring in Mac Roman, beyond ASCII, where its codes differ from Unicode. The check
  // against 0 keeps a glyph missing on both sides from passing as equal.
  EXPECT_EQ(map[0x81], ff->glyphForCode(macCmap, 0x81));
  EXPECT_NE(map[0x81], 0);
  EXPECT_EQ(map[int{'A'}], gidA);
  gFree(map);

  // Without: the codes straight into the symbol cmap, at 0xF000 + code.
  Font8 plain = make8(t, "<< /Subtype /TrueType /FontDescriptor << /Flags 4 >> >>");
  map = plain->buildCodeToGidMap(ff, currentEngineSettings().get());
  EXPECT_EQ(map[0x41], ff->glyphForCode(symbolCmap, 0xf041));
  EXPECT_NE(map[0x41], 0);
  gFree(map);
  delete ff;
}

// A font whose only cmap is a (3,10) format 12 subtable is reached through
// it by Unicode.
TEST(Gfx8BitFont, CodeToGlyphThroughAFullRepertoireCmap) {
  GlobalSettings g;
  GfxTestObjects t;
  using namespace fonttest;
  // One group maps 0x41 to 0x5A to the glyphs from 3 on, so C (0x43) is 3 + 2 = 5. The length 28
  // is the 16-byte header plus one 12-byte group.
  std::string sub =
      be16(12) + be16(0) + be32(28) + be32(0) + be32(1) + be32(0x41) + be32(0x5A) + be32(3);
  // 40 glyphs keep the last one of the group, 3 + 25 = 28, inside the font. bytes must outlive ff,
  // which borrows them.
  std::string bytes = sfnt(0x00010000, trueTypeTables(40, {{"cmap", cmapTable({{3, 10, sub}})}}));
  FoFiTrueType *ff = FoFiTrueType::createFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_NE(ff, nullptr);
  Font8 win = make8(t, "<< /Subtype /TrueType /Encoding /WinAnsiEncoding >>");
  uint16_t *map = win->buildCodeToGidMap(ff, currentEngineSettings().get());
  EXPECT_EQ(map[int{'A'}], 3);
  EXPECT_EQ(map[int{'C'}], 5);
  EXPECT_EQ(map[int{'a'}], 0);
  gFree(map);
  delete ff;
}

TEST(Gfx8BitFont, CFFEncodingFilledFromStandardEncoding) {
  GlobalSettings g;
  GfxTestObjects t;
  g.settings.addFontDir(TAVI_FIXTURES_DIR "/fonts");
  // The program's encoding puts A, B, C at 0x61-0x63 and space at 0xA0.
  Font8 f = make8(t, "<< /Subtype /Type1C /BaseFont /nimbussans-custom-encoding.cff >>");
  ASSERT_NE(f->getExtFontFile(), nullptr);
  EXPECT_STREQ(name(f, 0x61), "A");
  EXPECT_STREQ(name(f, 0xa0), "space");
  EXPECT_STREQ(name(f, 0x41), "A");  // unnamed in the program: StandardEncoding's
  EXPECT_EQ(unicodeOf(f, 0x61), static_cast<uint32_t>('A'));
  EXPECT_EQ(f->getEncodingKind(), fontEncodingFromFontFile);
  EXPECT_FALSE(f->getHasEncoding());
  ASSERT_NE(f->getEmbeddedFontName(), nullptr);
  EXPECT_STREQ(f->getEmbeddedFontName()->getCString(), "NimbusSans-Regular");
  // A named encoding comes first; the program still names the font.
  Font8 named = make8(t,
                      "<< /Subtype /Type1C /BaseFont /nimbussans-custom-encoding.cff /Encoding "
                      "/WinAnsiEncoding >>");
  // The program itself has A at 0x61, so the lower-case a shows that WinAnsi was taken.
  EXPECT_STREQ(name(named, 0x61), "a");
  EXPECT_EQ(named->getEncodingKind(), fontEncodingExplicit);
}
