#include "font/FoFiTrueType.h"

#include <cstring>
#include <vector>

#include "font/FoFiType1C.h"
#include "util/GMem.h"
#include "util/GStrHash.h"
#include "util/GString.h"

namespace {

constexpr uint32_t tagOf(const char *t) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(t[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(t[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(t[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(t[3]));
}

constexpr uint32_t collectionTag = tagOf("ttcf");
constexpr uint32_t openTypeCFFTag = tagOf("OTTO");
constexpr int numMacGlyphNames = 258;

}  // namespace

// clang-format off
const char *const TrueTypeMacGlyphNames[258] = {
    ".notdef", "null", "CR", "space", "exclam", "quotedbl", "numbersign", "dollar",
    "percent", "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma",
    "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
    "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less",
    "equal", "greater", "question", "at", "A", "B", "C", "D",
    "E", "F", "G", "H", "I", "J", "K", "L",
    "M", "N", "O", "P", "Q", "R", "S", "T",
    "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash",
    "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d",
    "e", "f", "g", "h", "i", "j", "k", "l",
    "m", "n", "o", "p", "q", "r", "s", "t",
    "u", "v", "w", "x", "y", "z", "braceleft", "bar",
    "braceright", "asciitilde", "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis",
    "Udieresis", "aacute", "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla",
    "eacute", "egrave", "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis",
    "ntilde", "oacute", "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave",
    "ucircumflex", "udieresis", "dagger", "degree", "cent", "sterling", "section", "bullet",
    "paragraph", "germandbls", "registered", "copyright", "trademark", "acute", "dieresis", "notequal",
    "AE", "Oslash", "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu1",
    "partialdiff", "summation", "product", "pi", "integral", "ordfeminine", "ordmasculine", "Ohm",
    "ae", "oslash", "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal",
    "increment", "guillemotleft", "guillemotright", "ellipsis", "nbspace", "Agrave", "Atilde", "Otilde",
    "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright",
    "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright",
    "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex",
    "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave",
    "Oacute", "Ocircumflex", "applelogo", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi",
    "circumflex", "tilde", "overscore", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut",
    "ogonek", "caron", "Lslash", "lslash", "Scaron", "scaron", "Zcaron", "zcaron",
    "brokenbar", "Eth", "eth", "Yacute", "yacute", "Thorn", "thorn", "minus",
    "multiply", "onesuperior", "twosuperior", "threesuperior", "onehalf", "onequarter", "threequarters", "franc",
    "Gbreve", "gbreve", "Idot", "Scedilla", "scedilla", "Cacute", "cacute", "Ccaron",
    "ccaron", "dmacron",
};
// clang-format on

FoFiTrueType *FoFiTrueType::make(const char *buffer, int length, bool ownsBufferA) {
  FoFiTrueType *ff = new FoFiTrueType(buffer, length, ownsBufferA);
  if (!ff->parsed) {
    delete ff;
    return nullptr;
  }
  return ff;
}

FoFiTrueType *FoFiTrueType::createFromBuffer(const char *buffer, int length) {
  return make(buffer, length, false);
}

FoFiTrueType *FoFiTrueType::createFromFile(const char *fileName) {
  return fromWholeFile(fileName, make);
}

FoFiTrueType::FoFiTrueType(const char *buffer, int lengthA, bool ownsBufferA)
    : FoFiBase(buffer, lengthA, ownsBufferA),
      tables(nullptr),
      nTables(0),
      cmaps(nullptr),
      nCmaps(0),
      nGlyphs(0),
      locaFormat(0),
      bbox{0, 0, 0, 0},
      nameToGID(nullptr),
      openTypeCFF(false),
      parsed(false) {
  parse();
}

FoFiTrueType::~FoFiTrueType() {
  gFree(tables);
  gFree(cmaps);
  delete nameToGID;
}

int FoFiTrueType::findTable(const char *tag) const {
  uint32_t t = tagOf(tag);
  for (int i = 0; i < nTables; ++i) {
    if (tables[i].tag == t) return i;
  }
  return -1;
}

uint32_t FoFiTrueType::tableChecksum(const unsigned char *bytes, int n) {
  uint32_t sum = 0;
  int i = 0;
  for (; i + 3 < n; i += 4) {
    sum += (static_cast<uint32_t>(bytes[i]) << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) |
           bytes[i + 3];
  }
  if (i < n) {
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) word = (word << 8) | (i + k < n ? bytes[i + k] : 0);
    sum += word;
  }
  return sum;
}

void FoFiTrueType::parse() {
  parsed = true;

  // A collection: parse its first font; table offsets still count from the
  // start of the file.
  int64_t pos = 0;
  if (getU32(0, parsed) == collectionTag) pos = getU32(12, parsed);
  if (!parsed) return;

  openTypeCFF = getU32(pos, parsed) == openTypeCFFTag;
  int count = getU16(pos + 4, parsed);
  if (!parsed) return;

  tables = static_cast<TrueTypeTableEntry *>(gAllocArray(count, sizeof(TrueTypeTableEntry)));
  nTables = count;
  int64_t dir = pos + 12;
  for (int i = 0; i < nTables; ++i, dir += 16) {
    TrueTypeTableEntry &t = tables[i];
    t.tag = getU32(dir, parsed);
    t.checksum = getU32(dir + 4, parsed);
    uint32_t offset = getU32(dir + 8, parsed);
    uint32_t tableLength = getU32(dir + 12, parsed);
    // A table that runs past the data fails the font; the directory is
    // still read to its end.
    if (!checkRegion(offset, tableLength)) {
      parsed = false;
      t.offset = t.inputOffset = t.length = 0;
    } else {
      t.offset = t.inputOffset = static_cast<int>(offset);
      t.length = static_cast<int>(tableLength);
    }
  }
  if (!parsed) return;

  if (findTable("head") < 0 || findTable("hhea") < 0 || findTable("maxp") < 0 ||
      findTable("hmtx") < 0 ||
      (openTypeCFF ? findTable("CFF ") < 0 : (findTable("loca") < 0 || findTable("glyf") < 0))) {
    parsed = false;
    return;
  }

  int i = findTable("cmap");
  if (i >= 0) {
    int64_t cmapPos = tables[i].offset;
    int n = getU16(cmapPos + 2, parsed);
    if (!parsed) return;
    cmaps = static_cast<TrueTypeCmapEntry *>(gAllocArray(n, sizeof(TrueTypeCmapEntry)));
    nCmaps = n;
    for (int j = 0; j < nCmaps; ++j) {
      int64_t rec = cmapPos + 4 + 8 * static_cast<int64_t>(j);
      TrueTypeCmapEntry &c = cmaps[j];
      c.platform = getU16(rec, parsed);
      c.encoding = getU16(rec + 2, parsed);
      int64_t sub = cmapPos + getU32(rec + 4, parsed);
      c.format = getU16(sub, parsed);
      c.length = getU16(sub + 2, parsed);
      c.offset = parsed ? static_cast<int>(sub) : 0;
    }
    if (!parsed) return;
  }

  int maxp = tables[findTable("maxp")].offset;
  nGlyphs = getU16(static_cast<int64_t>(maxp) + 4, parsed);
  int64_t head = tables[findTable("head")].offset;
  for (int k = 0; k < 4; ++k) bbox[k] = getS16(head + 36 + 2 * k, parsed);
  locaFormat = getS16(head + 50, parsed);
  if (!parsed) return;

  if (!openTypeCFF) {
    const TrueTypeTableEntry &loca = tables[findTable("loca")];
    int entrySize = locaFormat ? 4 : 2;
    // A short "loca" lowers the glyph count rather than failing the font.
    if (loca.length < (static_cast<int64_t>(nGlyphs) + 1) * entrySize) {
      nGlyphs = loca.length / entrySize - 1;
      if (nGlyphs < 0) nGlyphs = 0;
    }
    for (int j = 0; j <= nGlyphs; ++j) {
      int64_t entry = static_cast<int64_t>(loca.offset) + static_cast<int64_t>(j) * entrySize;
      int64_t v = locaFormat ? getU32(entry, parsed) : getU16(entry, parsed);
      if (v > length) parsed = false;
      if (!parsed) return;
    }
  }

  parsePostTable();
}

void FoFiTrueType::parsePostTable() {
  int i = findTable("post");
  if (i < 0) return;
  bool ok = true;
  int64_t post = tables[i].offset;
  nameToGID = new GStrHash(true);

  auto addName = [&](const char *nameChars, int nameLength, int gid) {
    GString *key = new GString(nameChars, nameLength);
    // A name shared by several glyphs maps to the last of them.
    nameToGID->remove(key);
    nameToGID->add(key, reinterpret_cast<void *>(static_cast<intptr_t>(gid)));
  };

  uint32_t format = getU32(post, ok);
  if (ok && format == 0x00010000) {
    for (int gid = 0; gid < numMacGlyphNames; ++gid) {
      addName(TrueTypeMacGlyphNames[gid], static_cast<int>(strlen(TrueTypeMacGlyphNames[gid])),
              gid);
    }
  } else if (ok && format == 0x00020000) {
    int stored = getU16(post + 32, ok);
    int n = stored < nGlyphs ? stored : nGlyphs;
    // The Pascal strings follow the whole index array, also when it names
    // more glyphs than the font has. They are located once, in order, as
    // far as the glyphs need them, so any order of indices costs linear time.
    std::vector<int64_t> strings;
    int64_t nextString = post + 34 + 2 * static_cast<int64_t>(stored);
    for (int gid = 0; gid < n && ok; ++gid) {
      int index = getU16(post + 34 + 2 * static_cast<int64_t>(gid), ok);
      if (!ok) break;
      if (index < numMacGlyphNames) {
        addName(TrueTypeMacGlyphNames[index],
                static_cast<int>(strlen(TrueTypeMacGlyphNames[index])), gid);
        continue;
      }
      size_t k = static_cast<size_t>(index - numMacGlyphNames);
      while (ok && strings.size() <= k) {
        int len = getU8(nextString, ok);
        if (ok && !checkRegion(nextString + 1, len)) ok = false;
        if (!ok) break;
        strings.push_back(nextString);
        nextString += 1 + len;
      }
      if (!ok) break;
      int len = data[strings[k]];
      addName(reinterpret_cast<const char *>(data + strings[k] + 1), len, gid);
    }
  } else if (ok && format == 0x00028000) {
    for (int gid = 0; gid < nGlyphs && ok; ++gid) {
      int offset = getU8(post + 32 + gid, ok);
      if (!ok) break;
      int index = gid + (offset >= 0x80 ? offset - 0x100 : offset);
      if (index >= 0 && index < numMacGlyphNames) {
        addName(TrueTypeMacGlyphNames[index],
                static_cast<int>(strlen(TrueTypeMacGlyphNames[index])), gid);
      }
    }
  } else {
    ok = false;
  }
  if (!ok) {
    delete nameToGID;
    nameToGID = nullptr;
  }
}

int FoFiTrueType::glyphForName(const char *glyphName) const {
  if (!nameToGID) return 0;
  return static_cast<int>(reinterpret_cast<intptr_t>(nameToGID->lookupCString(glyphName)));
}

int FoFiTrueType::glyphForCode(int i, int code) const {
  if (i < 0 || i >= nCmaps) return 0;
  bool ok = true;
  int64_t sub = cmaps[i].offset;
  int gid = 0;
  switch (cmaps[i].format) {
    case 0:
      if (code < 0 || code > cmaps[i].length - 7) return 0;
      gid = getU8(sub + 6 + code, ok);
      break;
    case 4: {
      int segCount = getU16(sub + 6, ok) / 2;
      if (!ok || segCount == 0) return 0;
      if (code > getU16(sub + 14 + 2 * (segCount - 1), ok)) return 0;
      // Binary search for the first segment whose end code is not below the
      // code: a stays below it, b at or above it.
      int a = -1, b = segCount - 1;
      while (b - a > 1 && ok) {
        int m = (a + b) / 2;
        if (getU16(sub + 14 + 2 * m, ok) < code) {
          a = m;
        } else {
          b = m;
        }
      }
      int64_t seg = 2 * static_cast<int64_t>(b);
      int start = getU16(sub + 16 + 2 * segCount + seg, ok);
      int delta = getU16(sub + 16 + 4 * segCount + seg, ok);
      int rangeOffset = getU16(sub + 16 + 6 * segCount + seg, ok);
      if (code < start) return 0;
      if (rangeOffset == 0) {
        gid = (code + delta) & 0xffff;
      } else {
        gid = getU16(
            sub + 16 + 6 * segCount + seg + rangeOffset + 2 * static_cast<int64_t>(code - start),
            ok);
        if (gid != 0) gid = (gid + delta) & 0xffff;
      }
      break;
    }
    case 6: {
      int first = getU16(sub + 6, ok);
      int n = getU16(sub + 8, ok);
      if (code < first || code >= first + n) return 0;
      gid = getU16(sub + 10 + 2 * static_cast<int64_t>(code - first), ok);
      break;
    }
    default:
      return 0;
  }
  return ok ? gid : 0;
}

FoFiType1C *FoFiTrueType::openCffTable() const {
  if (!openTypeCFF) return nullptr;
  int i = findTable("CFF ");
  if (i < 0 || !checkRegion(tables[i].offset, tables[i].length)) return nullptr;
  return FoFiType1C::createFromBuffer(reinterpret_cast<const char *>(data + tables[i].offset),
                                      tables[i].length);
}

unsigned short *FoFiTrueType::cffCidToGlyphMap(int *count) const {
  *count = 0;
  FoFiType1C *ff = openCffTable();
  if (!ff) return nullptr;
  unsigned short *map = ff->cidToGlyphMap(count);
  delete ff;
  return map;
}
