/*
 * Supplies built-in font data that needs no font file: glyph widths by name, substitute fonts by
 * flags, standard fonts by name or alias, and two encodings as arrays of 256 glyph names. The
 * width tables are hash tables laid over each font's width array and hung on the entries of
 * BuiltinFontTable, so a caller first needs the font entry and then asks its widths member. They
 * exist only between the first initBuiltinFontTables and the last freeBuiltinFontTables, and one
 * static object holds a count for as long as the library is loaded. The lock covers building and
 * deleting; the lookups take none. The name, alias and flag lookups do not depend on that setup.
 */
#include "font/BuiltinFontTables.h"

#include <cstring>
#include <mutex>

#include "font/GfxFont.h"
#include "font/GlyphNameTable.h"

//------------------------------------------------------------------------
// width tables

BuiltinFontWidthTable::BuiltinFontWidthTable(BuiltinWidthData *widths, int count) {
  // hash() takes its modulus from size_, so this must be set before the loop below calls it.
  size_ = count;
  // The trailing () sets every bucket to null, which is what ends each chain. An empty table still
  // gets one bucket, so tab_ is a valid array for the destructor whatever the count.
  tab_ = new BuiltinWidthData *[size_ > 0 ? size_ : 1]();
  // The entries themselves become the chain nodes: no memory is taken per name. The caller's array
  // must therefore outlive the table, and can belong to only one table at a time, since its next
  // fields are overwritten here.
  for (int i = 0; i < count; ++i) {
    int h = hash(widths[i].name);
    // Each entry goes in at the head of its chain. If a name occurs twice, the later entry is
    // found first and hides the earlier one.
    widths[i].next = tab_[h];
    tab_[h] = &widths[i];
  }
}

// Only the bucket array is owned here; the width entries stay with whoever supplied them. Their
// next fields keep old values, which does no harm to a later rebuild because the constructor sets
// each one again.
BuiltinFontWidthTable::~BuiltinFontWidthTable() {
  delete[] tab_;
}

// Multiplies by 17 and adds each byte, wrapping modulo 2^32. For "fi" (102, 105) that is 17 * 102
// + 105 = 1839, which in a table of 229 buckets gives bucket 1839 % 229 = 7.
int BuiltinFontWidthTable::hash(const char *name) const {
  uint32_t h = 0;
  // Reading the bytes as unsigned keeps the result the same whether plain char is signed or not.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
    h = 17 * h + *p;
  // The remainder is taken unsigned, so the bucket is never negative even when the top bit of h is
  // set. The test for size 0 avoids a division by zero.
  return size_ > 0 ? static_cast<int>(h % static_cast<uint32_t>(size_)) : 0;
}

// Walks one chain and compares full names, as different names can share a bucket. On a miss *width
// is left as it was, so callers must test the result or set a default beforehand.
bool BuiltinFontWidthTable::getWidth(const char *name, uint16_t *width) const {
  if (!name || size_ <= 0) return false;
  for (const BuiltinWidthData *p = tab_[hash(name)]; p; p = p->next) {
    if (!strcmp(p->name, name)) {
      *width = p->width;
      return true;
    }
  }
  return false;
}

namespace {

// Guards the user count together with the widths pointers, so that a build or a deletion is
// complete before another thread can act on the count. Code reading the widths takes no lock and
// must run while a user is still counted.
std::mutex builtinTablesLock;
int builtinTablesUsers = 0;

}  // namespace

// Every call must be paired with one freeBuiltinFontTables, including calls that find the tables
// already made.
void initBuiltinFontTables() {
  std::lock_guard<std::mutex> lock(builtinTablesLock);
  // The old count is tested: the first caller sees 0 and goes on to build, the second sees 1 and
  // returns. As the lock is held during the build, that second caller cannot return before all the
  // tables are ready.
  if (builtinTablesUsers++ > 0) return;
  for (BuiltinFont &font : BuiltinFontTable)
    font.widths = new BuiltinFontWidthTable(font.widthData, font.widthCount);
}

void freeBuiltinFontTables() {
  std::lock_guard<std::mutex> lock(builtinTablesLock);
  // A call with no user left returns before the decrement, so the count never drops below 0 and
  // the next init still builds. With two users the count goes from 2 to 1 and the tables stay; the
  // next call takes it to 0 and deletes them.
  if (builtinTablesUsers <= 0 || --builtinTablesUsers > 0) return;
  for (BuiltinFont &font : BuiltinFontTable) {
    delete font.widths;
    // Clearing the pointer keeps the font entry from referring to a deleted table; a later init
    // fills it again.
    font.widths = nullptr;
  }
}

namespace {

// The width tables live as long as the library: made when it loads, before
// any font is read, and deleted when it unloads.
struct BuiltinTablesLifetime {
  // This takes one count for the object's whole life, so a paired init and free made elsewhere
  // meanwhile moves the count from 1 to 2 and back without rebuilding anything. The lock and the
  // count are defined above it in the same source file, so they are ready before it is constructed
  // and still usable when it is destroyed.
  BuiltinTablesLifetime() { initBuiltinFontTables(); }
  ~BuiltinTablesLifetime() { freeBuiltinFontTables(); }
} builtinTablesLifetime;

}  // namespace

//------------------------------------------------------------------------
// standard fonts, substitutes and aliases

BuiltinFont *const BuiltinFontSubstTable[builtinFontSubstCount] = {
    &BuiltinFontTable[0],   // Courier
    &BuiltinFontTable[3],   // Courier-Oblique
    &BuiltinFontTable[1],   // Courier-Bold
    &BuiltinFontTable[2],   // Courier-BoldOblique
    &BuiltinFontTable[4],   // Helvetica
    &BuiltinFontTable[7],   // Helvetica-Oblique
    &BuiltinFontTable[5],   // Helvetica-Bold
    &BuiltinFontTable[6],   // Helvetica-BoldOblique
    &BuiltinFontTable[12],  // Times-Roman
    &BuiltinFontTable[11],  // Times-Italic
    &BuiltinFontTable[9],   // Times-Bold
    &BuiltinFontTable[10],  // Times-BoldItalic
};

// The order is what substituteFontIndex computes: Helvetica, Times, then Courier, each as regular,
// italic, bold, bold italic. BuiltinFontSubstTable puts Courier first, so an index for one table
// picks the wrong family in the other.
const SubstituteFont substituteFonts[substituteFontCount] = {
    {"Helvetica", 0.833},      {"Helvetica-Oblique", 0.833},
    {"Helvetica-Bold", 0.889}, {"Helvetica-BoldOblique", 0.889},
    {"Times-Roman", 0.788},    {"Times-Italic", 0.722},
    {"Times-Bold", 0.833},     {"Times-BoldItalic", 0.778},
    {"Courier", 0.6},          {"Courier-Oblique", 0.6},
    {"Courier-Bold", 0.6},     {"Courier-BoldOblique", 0.6},
};

// Adds a family base to two style offsets. Serif, bold and italic give 4 + 2 + 1 = 7,
// Times-BoldItalic with an "m" of 0.778 em. The largest result is 8 + 2 + 1 = 11, the last row of
// substituteFonts, and no flags at all give 0, Helvetica.
int substituteFontIndex(int flags) {
  // Fixed width is tested first and wins over serif: a bold font with both flags gets 8 + 2 = 10,
  // Courier-Bold, not a Times face.
  int index = (flags & fontFixedWidth) ? 8 : (flags & fontSerif) ? 4 : 0;
  if (flags & fontBold) index += 2;
  if (flags & fontItalic) index += 1;
  return index;
}

// findStandardFontAlias searches this by halves, so a new row must go in at its strcmp position:
// ',' sorts before '-', and both before letters, which is why "Arial,Italic" precedes "Arial-Bold"
// and "ArialMT" comes last of its group. standardFontAliasCount must match the number of rows, or
// the search would compare against null names at the end. The standard names themselves, such as
// "Helvetica", have no row.
const StandardFontAlias StandardFontAliasTable[standardFontAliasCount] = {
    {"Arial", "Helvetica"},
    {"Arial,Bold", "Helvetica-Bold"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial,Italic", "Helvetica-Oblique"},
    {"Arial-Bold", "Helvetica-Bold"},
    {"Arial-BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"Arial-BoldMT", "Helvetica-Bold"},
    {"Arial-Italic", "Helvetica-Oblique"},
    {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"ArialMT", "Helvetica"},
    {"Courier,Bold", "Courier-Bold"},
    {"Courier,BoldItalic", "Courier-BoldOblique"},
    {"Courier,Italic", "Courier-Oblique"},
    {"CourierNew", "Courier"},
    {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNew-Bold", "Courier-Bold"},
    {"CourierNew-BoldItalic", "Courier-BoldOblique"},
    {"CourierNew-Italic", "Courier-Oblique"},
    {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
    {"CourierNewPS-BoldMT", "Courier-Bold"},
    {"CourierNewPS-ItalicMT", "Courier-Oblique"},
    {"CourierNewPSMT", "Courier"},
    {"Helvetica,Bold", "Helvetica-Bold"},
    {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica,Italic", "Helvetica-Oblique"},
    {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica-Italic", "Helvetica-Oblique"},
    {"Symbol,Bold", "Symbol"},
    {"Symbol,BoldItalic", "Symbol"},
    {"Symbol,Italic", "Symbol"},
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRoman-Bold", "Times-Bold"},
    {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman-Italic", "Times-Italic"},
    {"TimesNewRomanPS", "Times-Roman"},
    {"TimesNewRomanPS-Bold", "Times-Bold"},
    {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"},
    {"TimesNewRomanPS-Italic", "Times-Italic"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
    {"TimesNewRomanPSMT", "Times-Roman"},
    {"TimesNewRomanPSMT,Bold", "Times-Bold"},
    {"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPSMT,Italic", "Times-Italic"},
};

// Compares names exactly, case included, and does not look at aliases; an alias has to go through
// findStandardFontAlias first. The result points into the shared BuiltinFontTable, so it must not
// be deleted and changes to it are seen by every user.
BuiltinFont *findBuiltinFont(const char *name) {
  if (!name) return nullptr;
  for (BuiltinFont &font : BuiltinFontTable)
    if (!strcmp(font.name, name)) return &font;
  return nullptr;
}

// Binary search by strcmp. A null result does not mean that the name is unknown: "Courier" is a
// standard font but not an alias, so it gives null here and is found by findBuiltinFont.
const char *findStandardFontAlias(const char *name) {
  if (!name) return nullptr;
  // The name, if present, is always in rows lo up to but not including hi. The row at hi is never
  // read, so hi may start one past the end.
  int lo = 0, hi = standardFontAliasCount;
  // Stops when one candidate row is left. For "ArialMT" the pair (lo, hi) goes (0, 51), (0, 25),
  // (0, 12), (6, 12), (9, 12), (10, 12), (10, 11), and row 10 is the match. Each step moves lo or
  // hi to mid, which lies strictly between them, so the loop ends.
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (strcmp(name, StandardFontAliasTable[mid].alias) >= 0)
      lo = mid;
    else
      hi = mid;
  }
  // The loop only narrows the range and never checks for equality, so this decides. A name sorting
  // before the first row leaves lo at 0 and fails here too.
  return strcmp(name, StandardFontAliasTable[lo].alias) ? nullptr : StandardFontAliasTable[lo].name;
}

//------------------------------------------------------------------------
// encodings typed in from PDF's character sets

// WinAnsiEncoding: the Windows code page 1252 names, with "bullet" at the
// unused codes 0x7F, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, "space" at 0xA0 and
// "hyphen" at 0xAD.
const char *const winAnsiEncoding[256] = {
    // 0x00
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // 0x10
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // 0x20
    "space",
    "exclam",
    "quotedbl",
    "numbersign",
    "dollar",
    "percent",
    "ampersand",
    "quotesingle",
    "parenleft",
    "parenright",
    "asterisk",
    "plus",
    "comma",
    "hyphen",
    "period",
    "slash",
    // 0x30
    "zero",
    "one",
    "two",
    "three",
    "four",
    "five",
    "six",
    "seven",
    "eight",
    "nine",
    "colon",
    "semicolon",
    "less",
    "equal",
    "greater",
    "question",
    // 0x40
    "at",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    // 0x50
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "bracketleft",
    "backslash",
    "bracketright",
    "asciicircum",
    "underscore",
    // 0x60
    "grave",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",
    // 0x70
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",
    "x",
    "y",
    "z",
    "braceleft",
    "bar",
    "braceright",
    "asciitilde",
    "bullet",
    // 0x80
    "Euro",
    "bullet",
    "quotesinglbase",
    "florin",
    "quotedblbase",
    "ellipsis",
    "dagger",
    "daggerdbl",
    "circumflex",
    "perthousand",
    "Scaron",
    "guilsinglleft",
    "OE",
    "bullet",
    "Zcaron",
    "bullet",
    // 0x90
    "bullet",
    "quoteleft",
    "quoteright",
    "quotedblleft",
    "quotedblright",
    "bullet",
    "endash",
    "emdash",
    "tilde",
    "trademark",
    "scaron",
    "guilsinglright",
    "oe",
    "bullet",
    "zcaron",
    "Ydieresis",
    // 0xa0
    "space",
    "exclamdown",
    "cent",
    "sterling",
    "currency",
    "yen",
    "brokenbar",
    "section",
    "dieresis",
    "copyright",
    "ordfeminine",
    "guillemotleft",
    "logicalnot",
    "hyphen",
    "registered",
    "macron",
    // 0xb0
    "degree",
    "plusminus",
    "twosuperior",
    "threesuperior",
    "acute",
    "mu",
    "paragraph",
    "periodcentered",
    "cedilla",
    "onesuperior",
    "ordmasculine",
    "guillemotright",
    "onequarter",
    "onehalf",
    "threequarters",
    "questiondown",
    // 0xc0
    "Agrave",
    "Aacute",
    "Acircumflex",
    "Atilde",
    "Adieresis",
    "Aring",
    "AE",
    "Ccedilla",
    "Egrave",
    "Eacute",
    "Ecircumflex",
    "Edieresis",
    "Igrave",
    "Iacute",
    "Icircumflex",
    "Idieresis",
    // 0xd0
    "Eth",
    "Ntilde",
    "Ograve",
    "Oacute",
    "Ocircumflex",
    "Otilde",
    "Odieresis",
    "multiply",
    "Oslash",
    "Ugrave",
    "Uacute",
    "Ucircumflex",
    "Udieresis",
    "Yacute",
    "Thorn",
    "germandbls",
    // 0xe0
    "agrave",
    "aacute",
    "acircumflex",
    "atilde",
    "adieresis",
    "aring",
    "ae",
    "ccedilla",
    "egrave",
    "eacute",
    "ecircumflex",
    "edieresis",
    "igrave",
    "iacute",
    "icircumflex",
    "idieresis",
    // 0xf0
    "eth",
    "ntilde",
    "ograve",
    "oacute",
    "ocircumflex",
    "otilde",
    "odieresis",
    "divide",
    "oslash",
    "ugrave",
    "uacute",
    "ucircumflex",
    "udieresis",
    "yacute",
    "thorn",
    "ydieresis",
};

// MacExpertEncoding: the expert glyphs (small capitals, old-style figures,
// superiors, inferiors, fractions) at their Macintosh expert-set codes.
const char *const macExpertEncoding[256] = {
    // 0x00
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // 0x10
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // 0x20
    "space",
    "exclamsmall",
    "Hungarumlautsmall",
    "centoldstyle",
    "dollaroldstyle",
    "dollarsuperior",
    "ampersandsmall",
    "Acutesmall",
    "parenleftsuperior",
    "parenrightsuperior",
    "twodotenleader",
    "onedotenleader",
    "comma",
    "hyphen",
    "period",
    "fraction",
    // 0x30
    "zerooldstyle",
    "oneoldstyle",
    "twooldstyle",
    "threeoldstyle",
    "fouroldstyle",
    "fiveoldstyle",
    "sixoldstyle",
    "sevenoldstyle",
    "eightoldstyle",
    "nineoldstyle",
    "colon",
    "semicolon",
    nullptr,
    "threequartersemdash",
    nullptr,
    "questionsmall",
    // 0x40
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Ethsmall",
    nullptr,
    nullptr,
    "onequarter",
    "onehalf",
    "threequarters",
    "oneeighth",
    "threeeighths",
    "fiveeighths",
    "seveneighths",
    "onethird",
    "twothirds",
    // 0x50
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "ff",
    "fi",
    "fl",
    "ffi",
    "ffl",
    "parenleftinferior",
    nullptr,
    "parenrightinferior",
    "Circumflexsmall",
    "hypheninferior",
    // 0x60
    "Gravesmall",
    "Asmall",
    "Bsmall",
    "Csmall",
    "Dsmall",
    "Esmall",
    "Fsmall",
    "Gsmall",
    "Hsmall",
    "Ismall",
    "Jsmall",
    "Ksmall",
    "Lsmall",
    "Msmall",
    "Nsmall",
    "Osmall",
    // 0x70
    "Psmall",
    "Qsmall",
    "Rsmall",
    "Ssmall",
    "Tsmall",
    "Usmall",
    "Vsmall",
    "Wsmall",
    "Xsmall",
    "Ysmall",
    "Zsmall",
    "colonmonetary",
    "onefitted",
    "rupiah",
    "Tildesmall",
    nullptr,
    // 0x80
    nullptr,
    "asuperior",
    "centsuperior",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Aacutesmall",
    "Agravesmall",
    "Acircumflexsmall",
    "Adieresissmall",
    "Atildesmall",
    "Aringsmall",
    "Ccedillasmall",
    "Eacutesmall",
    "Egravesmall",
    // 0x90
    "Ecircumflexsmall",
    "Edieresissmall",
    "Iacutesmall",
    "Igravesmall",
    "Icircumflexsmall",
    "Idieresissmall",
    "Ntildesmall",
    "Oacutesmall",
    "Ogravesmall",
    "Ocircumflexsmall",
    "Odieresissmall",
    "Otildesmall",
    "Uacutesmall",
    "Ugravesmall",
    "Ucircumflexsmall",
    "Udieresissmall",
    // 0xa0
    nullptr,
    "eightsuperior",
    "fourinferior",
    "threeinferior",
    "sixinferior",
    "eightinferior",
    "seveninferior",
    "Scaronsmall",
    nullptr,
    "centinferior",
    "twoinferior",
    nullptr,
    "Dieresissmall",
    nullptr,
    "Caronsmall",
    "osuperior",
    // 0xb0
    "fiveinferior",
    nullptr,
    "commainferior",
    "periodinferior",
    "Yacutesmall",
    nullptr,
    "dollarinferior",
    nullptr,
    nullptr,
    "Thornsmall",
    nullptr,
    "nineinferior",
    "zeroinferior",
    "Zcaronsmall",
    "AEsmall",
    "Oslashsmall",
    // 0xc0
    "questiondownsmall",
    "oneinferior",
    "Lslashsmall",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Cedillasmall",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "OEsmall",
    // 0xd0
    "figuredash",
    "hyphensuperior",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "exclamdownsmall",
    nullptr,
    "Ydieresissmall",
    nullptr,
    "onesuperior",
    "twosuperior",
    "threesuperior",
    "foursuperior",
    "fivesuperior",
    "sixsuperior",
    // 0xe0
    "sevensuperior",
    "ninesuperior",
    "zerosuperior",
    nullptr,
    "esuperior",
    "rsuperior",
    "tsuperior",
    nullptr,
    nullptr,
    "isuperior",
    "ssuperior",
    "dsuperior",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // 0xf0
    nullptr,
    "lsuperior",
    "Ogoneksmall",
    "Brevesmall",
    "Macronsmall",
    "bsuperior",
    "nsuperior",
    "msuperior",
    "commasuperior",
    "periodsuperior",
    "Dotaccentsmall",
    "Ringsmall",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
