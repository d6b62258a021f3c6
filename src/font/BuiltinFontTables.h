// Built-in data of the 14 standard fonts and the standard encodings.
//
// A PDF may name one of the standard fonts (or one of their common aliases,
// "Arial,Bold", "TimesNewRomanPSMT", ...) without embedding it or giving its
// widths; the font then takes its metrics, widths and encoding from here.
// Simple fonts without widths of their own take them from the substitute
// standard font that matches their descriptor flags.
//
// The metrics and widths (glyph units, 1/1000 em) and the Symbol and
// ZapfDingbats encodings are generated at build time from the standard fonts'
// AFM files; the other encodings are typed in.
#pragma once

#include <cstdint>

// One glyph width of a standard font; next chains the width table's buckets.
struct BuiltinWidthData {
  const char *name;
  uint16_t width;
  BuiltinWidthData *next;
};

// Glyph name to width over one font's BuiltinWidthData, a chained hash table
// with as many buckets as entries.
class BuiltinFontWidthTable {
 public:
  BuiltinFontWidthTable(BuiltinWidthData *widths, int count);
  ~BuiltinFontWidthTable();
  BuiltinFontWidthTable(const BuiltinFontWidthTable &) = delete;
  BuiltinFontWidthTable &operator=(const BuiltinFontWidthTable &) = delete;

  // True and the width when the name is in the table.
  bool getWidth(const char *name, uint16_t *width) const;

 private:
  int hash(const char *name) const;

  BuiltinWidthData **tab_;
  int size_;
};

struct BuiltinFont {
  const char *name;
  const char *const *defaultBaseEnc;
  int16_t ascent;
  int16_t descent;
  int16_t bbox[4];
  BuiltinFontWidthTable *widths;  // made by initBuiltinFontTables
  BuiltinWidthData *widthData;
  int widthCount;
};

constexpr int builtinFontCount = 14;
constexpr int builtinFontSubstCount = 12;
constexpr int standardFontAliasCount = 51;

extern BuiltinFont BuiltinFontTable[builtinFontCount];
// Indexed by (fixed width ? 0 : serif ? 8 : 4) + (bold ? 2 : 0) + (italic ? 1 : 0).
extern BuiltinFont *const BuiltinFontSubstTable[builtinFontSubstCount];

// The standard fonts that stand in for a simple font found neither embedded
// nor by name, chosen by its descriptor flags, with the width (in em) of
// their "m" to narrow them to the font's own.
struct SubstituteFont {
  const char *name;
  double mWidth;
};
constexpr int substituteFontCount = 12;
// Indexed by (fixed width ? 8 : serif ? 4 : 0) + (bold ? 2 : 0) + (italic ? 1 : 0).
extern const SubstituteFont substituteFonts[substituteFontCount];
// The index into substituteFonts for descriptor flags (fontFixedWidth,
// fontSerif, fontBold and fontItalic of font/GfxFont.h).
int substituteFontIndex(int flags);

struct StandardFontAlias {
  const char *alias;
  const char *name;
};
// Sorted by alias in byte order.
extern const StandardFontAlias StandardFontAliasTable[standardFontAliasCount];

// The standard font of that exact name, or null.
BuiltinFont *findBuiltinFont(const char *name);
// The standard font name an alias (blanks already removed) stands for, or null.
const char *findStandardFontAlias(const char *name);

// 256 glyph names each, null for codes without a glyph.  StandardEncoding is
// FoFiStandardEncoding (font/FoFiEncodings.h).
extern const char *const builtinSymbolEncoding[256];
extern const char *const builtinZapfDingbatsEncoding[256];
extern const char *const winAnsiEncoding[256];
extern const char *const macExpertEncoding[256];
// MacRomanEncoding and the expert encoding are MacRomanGlyphNames
// (font/CharTables.h) and FoFiExpertEncoding (font/FoFiEncodings.h).

// Build and delete the 14 width tables.  The library makes them when it loads
// and deletes them when it unloads; the calls are counted, the tables made by
// the first call and deleted by the last.
void initBuiltinFontTables();
void freeBuiltinFontTables();
