/*
 * Compares the built-in font data with expected values written out here: the metrics records,
 * glyph widths, substitute and alias names, and encodings. Most checks start from a font name,
 * look up its record with findBuiltinFont and read the tables that record points to. The width
 * checks also need a live EngineSettings, which builds the width tables, so it has to be
 * constructed before any widths pointer is followed. The other tests read the tables without
 * creating settings.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "config/EngineSettings.h"
#include "font/BuiltinFontTables.h"
#include "font/CharTables.h"
#include "font/FoFiEncodings.h"
#include "font/GfxFont.h"

namespace {

// Adds one for each of the 256 codes that has a glyph name; a null entry marks a code without one.
// The array passed in must have 256 entries.
int countNames(const char *const *enc) {
  int n = 0;
  for (int i = 0; i < 256; ++i) n += enc[i] != nullptr;
  return n;
}

}  // namespace

// Rows and table are compared index by index, so the rows must stand in the order of
// BuiltinFontTable. The array is sized by builtinFontCount: if the table grows without a new row
// here, the last row is zeroed and its null name fails the first check.
TEST(BuiltinFontTables, StandardFontRecords) {
  struct Row {
    const char *name;
    const char *const *enc;
    // The last member is the number of glyph widths the font lists, compared with widthCount, and
    // not a width itself.
    int ascent, descent, bbox[4], widths;
  } rows[builtinFontCount] = {
      {"Courier", FoFiStandardEncoding, 629, -157, {-23, -250, 715, 805}, 315},
      {"Courier-Bold", FoFiStandardEncoding, 629, -157, {-113, -250, 749, 801}, 315},
      {"Courier-BoldOblique", FoFiStandardEncoding, 629, -157, {-57, -250, 869, 801}, 315},
      {"Courier-Oblique", FoFiStandardEncoding, 629, -157, {-27, -250, 849, 805}, 315},
      {"Helvetica", FoFiStandardEncoding, 718, -207, {-166, -225, 1000, 931}, 315},
      {"Helvetica-Bold", FoFiStandardEncoding, 718, -207, {-170, -228, 1003, 962}, 316},
      {"Helvetica-BoldOblique", FoFiStandardEncoding, 718, -207, {-174, -228, 1114, 962}, 315},
      {"Helvetica-Oblique", FoFiStandardEncoding, 718, -207, {-170, -225, 1116, 931}, 315},
      {"Symbol", builtinSymbolEncoding, 1010, -293, {-180, -293, 1090, 1010}, 190},
      {"Times-Bold", FoFiStandardEncoding, 683, -217, {-168, -218, 1000, 935}, 315},
      {"Times-BoldItalic", FoFiStandardEncoding, 683, -217, {-200, -218, 996, 921}, 315},
      {"Times-Italic", FoFiStandardEncoding, 683, -217, {-169, -217, 1010, 883}, 315},
      {"Times-Roman", FoFiStandardEncoding, 683, -217, {-168, -218, 1000, 898}, 315},
      {"ZapfDingbats", builtinZapfDingbatsEncoding, 820, -143, {-1, -143, 981, 820}, 202},
  };
  for (int i = 0; i < builtinFontCount; ++i) {
    const BuiltinFont &f = BuiltinFontTable[i];
    const Row &r = rows[i];
    EXPECT_STREQ(f.name, r.name);
    // This compares addresses, not contents: the record must point to the very encoding array
    // named in the row, and a copy with equal names would fail.
    EXPECT_EQ(f.defaultBaseEnc, r.enc) << r.name;
    EXPECT_EQ(f.ascent, r.ascent) << r.name;
    EXPECT_EQ(f.descent, r.descent) << r.name;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(f.bbox[j], r.bbox[j]) << r.name;
    EXPECT_EQ(f.widthCount, r.widths) << r.name;
    // The lookup must return the address of the table's own record. It also shows that no other
    // record answers to the same name.
    EXPECT_EQ(findBuiltinFont(r.name), &f);
  }
  // Font names are matched with their case, so a lowercase spelling finds nothing and gives null.
  EXPECT_EQ(findBuiltinFont("helvetica"), nullptr);
}

TEST(BuiltinFontTables, WidthTables) {
  EngineSettings settings;  // builds the tables
  uint16_t w = 0;
  const BuiltinFont *helvBold = findBuiltinFont("Helvetica-Bold");
  ASSERT_NE(helvBold->widths, nullptr);
  EXPECT_TRUE(helvBold->widths->getWidth("A", &w));
  EXPECT_EQ(w, 722);
  // Helvetica-Bold has this glyph name and Helvetica lacks it, which fits their 316 and 315
  // entries in the records test. The two fonts therefore cannot share one width table.
  EXPECT_TRUE(helvBold->widths->getWidth("dbldaggerumlaut", &w));
  EXPECT_EQ(w, 556);
  EXPECT_FALSE(helvBold->widths->getWidth("a1", &w));
  EXPECT_FALSE(findBuiltinFont("Helvetica")->widths->getWidth("dbldaggerumlaut", &w));
  // Glyphs outside the built-in encodings keep their widths.
  EXPECT_TRUE(findBuiltinFont("Symbol")->widths->getWidth("Euro", &w));
  EXPECT_EQ(w, 750);
  EXPECT_TRUE(findBuiltinFont("ZapfDingbats")->widths->getWidth("a89", &w));
  EXPECT_EQ(w, 390);
  EXPECT_TRUE(findBuiltinFont("Courier")->widths->getWidth("Euro", &w) ||
              findBuiltinFont("Courier")->widths->getWidth("space", &w));
  // The glyph named "N" (metrics line "N N") has its width like any other;
  // no entry is named after a separator.
  EXPECT_TRUE(findBuiltinFont("Helvetica")->widths->getWidth("N", &w));
  EXPECT_EQ(w, 722);
  EXPECT_TRUE(findBuiltinFont("Times-Roman")->widths->getWidth("N", &w));
  EXPECT_EQ(w, 722);
  // Every name of a font's built-in encoding has a width.
  for (const BuiltinFont &f : BuiltinFontTable) {
    EXPECT_FALSE(f.widths->getWidth(";", &w)) << f.name;
    for (int code = 0; code < 256; ++code) {
      // Codes without a glyph are skipped, because widths are looked up by name and there is no
      // name to pass.
      if (const char *name = f.defaultBaseEnc[code]) {
        EXPECT_TRUE(f.widths->getWidth(name, &w)) << f.name << " " << name;
      }
    }
  }
  // Every entry is found through its chain.
  for (const BuiltinFont &f : BuiltinFontTable)
    for (int i = 0; i < f.widthCount; ++i) {
      // The names come from the plain widthData array and are looked up through the built table,
      // so an entry dropped while building is noticed. Only its presence is checked here, not the
      // width. The assertion ends the test at the first missing name.
      ASSERT_TRUE(f.widths->getWidth(f.widthData[i].name, &w)) << f.name;
    }
  {
    EngineSettings second;  // a second settings object shares them
  }
  // The second settings object has been destroyed by now. Its destructor must leave the tables in
  // place, since the first object is still alive.
  EXPECT_NE(helvBold->widths, nullptr);
}

TEST(BuiltinFontTables, SubstitutesAndAliases) {
  // The order is three families of four styles: plain, italic, bold, bold italic. An index is thus
  // four times the family, plus 1 for italic and 2 for bold: Helvetica-BoldOblique is 4 + 2 + 1 =
  // 7. BuiltinFontTable is ordered differently, so indexes of the two tables cannot be exchanged.
  const char *subst[builtinFontSubstCount] = {
      "Courier",     "Courier-Oblique",   "Courier-Bold",   "Courier-BoldOblique",
      "Helvetica",   "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
      "Times-Roman", "Times-Italic",      "Times-Bold",     "Times-BoldItalic"};
  for (int i = 0; i < builtinFontSubstCount; ++i)
    EXPECT_STREQ(BuiltinFontSubstTable[i]->name, subst[i]);

  // The comparison is strict, so two equal neighbours fail as well: aliases must be sorted and
  // unique. The order is that of strcmp, where a comma comes before a hyphen and both come before
  // letters.
  for (int i = 1; i < standardFontAliasCount; ++i)
    EXPECT_LT(strcmp(StandardFontAliasTable[i - 1].alias, StandardFontAliasTable[i].alias), 0);
  for (const StandardFontAlias &a : StandardFontAliasTable) {
    EXPECT_STREQ(findStandardFontAlias(a.alias), a.name);
    // An alias must lead to a built-in font, so that its result can be passed straight to
    // findBuiltinFont.
    EXPECT_NE(findBuiltinFont(a.name), nullptr);
  }
  EXPECT_STREQ(findStandardFontAlias("TimesNewRomanPSMT,BoldItalic"), "Times-BoldItalic");
  // A null result does not mean that the font is unknown: "Helvetica" is a built-in name already
  // and so is no alias. "Arial," shows that a name with an empty style part is not matched either.
  for (const char *none : {"", "A", "Arial,", "Zzz", "Helvetica"})
    EXPECT_EQ(findStandardFontAlias(none), nullptr) << none;
}

// The display substitutes by descriptor flags: fixed width before serif,
// the symbolic flag ignored.
TEST(BuiltinFontTables, DisplaySubstitutesByFlags) {
  const struct {
    int flags;
    const char *name;
  } cases[] = {
      {0, "Helvetica"},
      {fontItalic, "Helvetica-Oblique"},
      {fontBold | fontSymbolic, "Helvetica-Bold"},
      {fontSerif, "Times-Roman"},
      {fontSerif | fontBold | fontItalic, "Times-BoldItalic"},
      {fontFixedWidth | fontSerif, "Courier"},
      {fontFixedWidth | fontBold | fontItalic, "Courier-BoldOblique"},
  };
  for (const auto &c : cases) {
    int index = substituteFontIndex(c.flags);
    // The range is asserted rather than expected, because the index is used to read
    // substituteFonts just below.
    ASSERT_GE(index, 0);
    ASSERT_LT(index, substituteFontCount);
    EXPECT_STREQ(substituteFonts[index].name, c.name) << c.flags;
  }
  // The flag cases reach seven different fonts; this loop checks the whole table, including
  // entries no case selects.
  for (const SubstituteFont &f : substituteFonts) {
    EXPECT_NE(findBuiltinFont(f.name), nullptr) << f.name;
    EXPECT_GT(f.mWidth, 0.5) << f.name;
  }
}

// The counts catch names lost or added anywhere in an encoding, while the cases pin single codes,
// many of them where encodings differ: 0x27 is quoteright in the standard encoding but quotesingle
// in WinAnsi.
TEST(BuiltinFontTables, Encodings) {
  EXPECT_EQ(countNames(FoFiStandardEncoding), 149);
  EXPECT_EQ(countNames(macExpertEncoding), 165);

  struct {
    const char *const *enc;
    int code;
    const char *name;
  } cases[] = {
      {FoFiStandardEncoding, 0x27, "quoteright"},
      {FoFiStandardEncoding, 0x60, "quoteleft"},
      {FoFiStandardEncoding, 0xa0, nullptr},
      {FoFiStandardEncoding, 0xe1, "AE"},
      {FoFiStandardEncoding, 0xfb, "germandbls"},
      {winAnsiEncoding, 0x27, "quotesingle"},
      {winAnsiEncoding, 0x7f, "bullet"},
      {winAnsiEncoding, 0x80, "Euro"},
      {winAnsiEncoding, 0x81, "bullet"},
      {winAnsiEncoding, 0x8d, "bullet"},
      {winAnsiEncoding, 0x8f, "bullet"},
      {winAnsiEncoding, 0x90, "bullet"},
      {winAnsiEncoding, 0x9d, "bullet"},
      {winAnsiEncoding, 0xa0, "space"},
      {winAnsiEncoding, 0xad, "hyphen"},
      {winAnsiEncoding, 0xff, "ydieresis"},
      {winAnsiEncoding, 0x1f, nullptr},
      {MacRomanGlyphNames, 0xca, "space"},
      {MacRomanGlyphNames, 0xdb, "currency"},
      {MacRomanGlyphNames, 0xf0, "apple"},
      {macExpertEncoding, 0x56, "ff"},
      {macExpertEncoding, 0xfb, "Ringsmall"},
      {macExpertEncoding, 0x3c, nullptr},
      {builtinSymbolEncoding, 0xa0, nullptr},
      {builtinSymbolEncoding, 0xf0, nullptr},
      {builtinSymbolEncoding, 0x61, "alpha"},
      {builtinZapfDingbatsEncoding, 0x80, nullptr},
      {builtinZapfDingbatsEncoding, 0x8d, nullptr},
      {builtinZapfDingbatsEncoding, 0xa1, "a101"},
  };
  for (auto &c : cases) {
    // A null name in a case means that the code must have no glyph in that encoding.
    if (!c.name)
      EXPECT_EQ(c.enc[c.code], nullptr) << c.code;
    else
      EXPECT_STREQ(c.enc[c.code], c.name) << c.code;
  }
  // 224 is 256 less the 32 codes below 0x20. Codes such as 0x81 and 0x8d are included because they
  // are named bullet instead of being left null.
  EXPECT_EQ(countNames(winAnsiEncoding), 224);
}
