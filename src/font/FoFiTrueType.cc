/*
 * Reads TrueType and OpenType font files and writes them out again, as PostScript fonts or as a
 * repaired font file. Construction parses the table directory, the cmap list, the glyph count and
 * the glyph names; the lookups and writers then work from those fields and the original bytes.
 * Both glyph-based outputs share one path: readLoca and layoutGlyphs give the glyphs new places,
 * writeTableDirectory assigns table offsets and sums checksums, and only then can the "head"
 * adjustment be filled in. Fonts with CFF outlines take another way, through a FoFiType1C parser
 * opened on their "CFF " table.
 */
#include "font/FoFiTrueType.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "font/FoFiNameMap.h"
#include "font/FoFiType1C.h"
#include "util/GMem.h"
#include "util/GStrHash.h"
#include "util/GString.h"

namespace {

// Packs four characters with the first in the high byte, so "head" is 0x68656164 and comparing two
// tags as numbers orders them by their bytes, which the sort in rewriteForRasterizer relies on.
// Tags must have four characters, hence the blank in "cvt " and "CFF ".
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

FoFiTrueType *FoFiTrueType::make(const char *buffer, int length, bool ownsBuffer) {
  // A constructor cannot return failure, so the outcome is left in parsed_ and checked here. When
  // ownsBuffer is set, deleting the failed object frees the buffer too, and the caller must not
  // free it again.
  FoFiTrueType *ff = new FoFiTrueType(buffer, length, ownsBuffer);
  if (!ff->parsed_) {
    delete ff;
    return nullptr;
  }
  return ff;
}

FoFiTrueType *FoFiTrueType::createFromBuffer(const char *buffer, int length) {
  // The bytes are borrowed: they must outlive the returned object, which reads them on every
  // lookup and conversion.
  return make(buffer, length, false);
}

FoFiTrueType *FoFiTrueType::createFromFile(const char *fileName) {
  return fromWholeFile(fileName, make);
}

FoFiTrueType::FoFiTrueType(const char *buffer, int length, bool ownsBuffer)
    : FoFiBase(buffer, length, ownsBuffer),
      tables_(nullptr),
      nTables_(0),
      cmaps_(nullptr),
      nCmaps_(0),
      nGlyphs_(0),
      locaFormat_(0),
      bbox_{0, 0, 0, 0},
      nameToGID_(nullptr),
      openTypeCFF_(false),
      parsed_(false) {
  // Runs after the initialisers because it fills these members; when it stops early, the
  // destructor still finds each of them either null or allocated.
  parse();
}

FoFiTrueType::~FoFiTrueType() {
  gFree(tables_);
  gFree(cmaps_);
  delete nameToGID_;
}

// Gives the index of the first entry with the tag, or -1. An entry of length 0 counts as found
// here, unlike in the presence test of rewriteForRasterizer.
int FoFiTrueType::findTable(const char *tag) const {
  uint32_t t = tagOf(tag);
  for (int i = 0; i < nTables_; ++i) {
    if (tables_[i].tag == t) return i;
  }
  return -1;
}

// Adds the data up as big-endian 32-bit words, wrapping at 2^32, with a short last word filled up
// by zeros. The bytes 00 00 00 01 02 give 0x00000001 + 0x02000000 = 0x02000001. Since the writers
// pad with zeros, padding does not change a checksum.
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
  // The readers only clear the flag, so it starts true and then stands for all reads made up to
  // the next test.
  parsed_ = true;

  // A collection: parse its first font; table offsets still count from the
  // start of the file.
  int64_t pos = 0;
  if (getU32(0, parsed_) == collectionTag) pos = getU32(12, parsed_);
  if (!parsed_) return;

  openTypeCFF_ = getU32(pos, parsed_) == openTypeCFFTag;
  int count = getU16(pos + 4, parsed_);
  if (!parsed_) return;

  tables_ = static_cast<TrueTypeTableEntry *>(gAllocArray(count, sizeof(TrueTypeTableEntry)));
  nTables_ = count;
  // The directory entries of 16 bytes each follow a header of 12 bytes, counted from the start of
  // this font and not of the file.
  int64_t dir = pos + 12;
  for (int i = 0; i < nTables_; ++i, dir += 16) {
    TrueTypeTableEntry &t = tables_[i];
    t.tag = getU32(dir, parsed_);
    t.checksum = getU32(dir + 4, parsed_);
    uint32_t offset = getU32(dir + 8, parsed_);
    uint32_t tableLength = getU32(dir + 12, parsed_);
    // A table that runs past the data is clipped to it; one that starts
    // past the data is empty.
    if (!parsed_) break;
    if (offset > static_cast<uint32_t>(length_)) {
      t.offset = t.inputOffset = length_;
      t.length = 0;
    } else {
      t.offset = t.inputOffset = static_cast<int>(offset);
      // With length_ 1000, a table at 900 that claims 300 bytes keeps 100. The comparison is made
      // in 64 bits because tableLength can be any 32-bit value.
      int64_t room = static_cast<int64_t>(length_) - offset;
      t.length = static_cast<int>(tableLength < room ? tableLength : room);
    }
  }
  if (!parsed_) return;

  // The code further down indexes tables_ with findTable("maxp"), findTable("head") and
  // findTable("loca") without looking for -1, so this test must stay ahead of it.
  if (findTable("head") < 0 || findTable("hhea") < 0 || findTable("maxp") < 0 ||
      findTable("hmtx") < 0 ||
      (openTypeCFF_ ? findTable("CFF ") < 0 : (findTable("loca") < 0 || findTable("glyf") < 0))) {
    parsed_ = false;
    return;
  }

  int i = findTable("cmap");
  if (i >= 0) {
    // Damaged records and subtables (past the data, or too short for their
    // format's header) are skipped; the others are kept.
    int64_t cmapPos = tables_[i].offset;
    // The cmap has its own flag, so damage in it costs subtables but does not reject the font.
    bool ok = true;
    int n = getU16(cmapPos + 2, ok);
    if (ok && n > 0) {
      cmaps_ = static_cast<TrueTypeCmapEntry *>(gAllocArray(n, sizeof(TrueTypeCmapEntry)));
      for (int j = 0; j < n; ++j) {
        int64_t rec = cmapPos + 4 + 8 * static_cast<int64_t>(j);
        TrueTypeCmapEntry c;
        c.platform = getU16(rec, ok);
        c.encoding = getU16(rec + 2, ok);
        // Subtable offsets count from the start of the "cmap" table, so they are turned into file
        // positions here; c.offset keeps that absolute position.
        int64_t sub = cmapPos + getU32(rec + 4, ok);
        if (!ok) break;  // the records run past the data
        c.format = getU16(sub, ok);
        int64_t len = 0, minLen = 0;
        // The length field is 16 bits at byte 2 in the older formats, 32 bits at byte 4 in formats
        // 8 to 13, and 32 bits at byte 2 in format 14. For format 2 the minimum is 6 header bytes,
        // 256 two-byte keys and one 8-byte sub-header, 526 in all.
        switch (c.format) {
          case 0:
            len = getU16(sub + 2, ok), minLen = 6;
            break;
          case 2:
            len = getU16(sub + 2, ok), minLen = 6 + 512 + 8;
            break;
          case 4:
            len = getU16(sub + 2, ok), minLen = 16;
            break;
          case 6:
            len = getU16(sub + 2, ok), minLen = 10;
            break;
          case 8:
          case 10:
          case 12:
          case 13:
            len = getU32(sub + 4, ok), minLen = 16;
            break;
          case 14:
            len = getU32(sub + 2, ok), minLen = 10;
            break;
          default:
            len = getU16(sub + 2, ok), minLen = 4;
            break;
        }
        if (!ok || sub + minLen > length_) {
          // The flag is sticky, so it has to be set again or the next record would be taken for
          // one past the data.
          ok = true;
          continue;
        }
        // A subtable whose length runs past the data keeps what is there.
        if (sub + len > length_) len = length_ - sub;
        c.length = static_cast<int>(len);
        c.offset = static_cast<int>(sub);
        // Only usable subtables get a slot, so an index into cmaps_ can be lower than the record's
        // index in the font. Callers must take indices from this list.
        cmaps_[nCmaps_++] = c;
      }
    }
  }

  int maxp = tables_[findTable("maxp")].offset;
  nGlyphs_ = getU16(static_cast<int64_t>(maxp) + 4, parsed_);
  int64_t head = tables_[findTable("head")].offset;
  for (int k = 0; k < 4; ++k) bbox_[k] = getS16(head + 36 + 2 * k, parsed_);
  locaFormat_ = getS16(head + 50, parsed_);
  if (!parsed_) return;

  if (!openTypeCFF_) {
    const TrueTypeTableEntry &loca = tables_[findTable("loca")];
    int entrySize = locaFormat_ ? 4 : 2;
    // A short "loca" lowers the glyph count rather than failing the font.
    if (loca.length < (static_cast<int64_t>(nGlyphs_) + 1) * entrySize) {
      // One entry more than the glyph count is needed, because the last one marks the end of the
      // last glyph. A table of 100 bytes with 2-byte entries leaves 100 / 2 - 1 = 49 glyphs; an
      // empty one would give -1 and is raised to 0.
      nGlyphs_ = loca.length / entrySize - 1;
      if (nGlyphs_ < 0) nGlyphs_ = 0;
    }
    for (int j = 0; j <= nGlyphs_; ++j) {
      int64_t entry = static_cast<int64_t>(loca.offset) + static_cast<int64_t>(j) * entrySize;
      int64_t v = locaFormat_ ? getU32(entry, parsed_) : getU16(entry, parsed_);
      if (v > length_) parsed_ = false;
      if (!parsed_) return;
    }
  }

  // Comes last because it limits the names to nGlyphs_, which a short "loca" may just have
  // lowered.
  parsePostTable();
}

// Fills nameToGID_ from the "post" table. It reads with a flag of its own: a damaged table or a
// format not handled here drops the whole map, including names already added, and the font stays
// usable without names.
void FoFiTrueType::parsePostTable() {
  int i = findTable("post");
  if (i < 0) return;
  bool ok = true;
  int64_t post = tables_[i].offset;
  nameToGID_ = new GStrHash(true);

  auto addName = [&](const char *nameChars, int nameLength, int gid) {
    GString *key = new GString(nameChars, nameLength);
    // A name shared by several glyphs maps to the last of them.
    nameToGID_->remove(key);
    nameToGID_->add(key, reinterpret_cast<void *>(static_cast<intptr_t>(gid)));
  };

  uint32_t format = getU32(post, ok);
  if (ok && format == 0x00010000) {
    for (int gid = 0; gid < numMacGlyphNames; ++gid) {
      addName(TrueTypeMacGlyphNames[gid], static_cast<int>(strlen(TrueTypeMacGlyphNames[gid])),
              gid);
    }
  } else if (ok && format == 0x00020000) {
    int stored = getU16(post + 32, ok);
    int n = stored < nGlyphs_ ? stored : nGlyphs_;
    // The Pascal strings follow the whole index array, also when it names
    // more glyphs than the font has. They are located once, in order, as
    // far as the glyphs need them, so any order of indices costs linear time.
    std::vector<int64_t> strings;
    // The string area is found from the stored count, not from n; with a lowered glyph count, n
    // would point into the middle of the index array.
    int64_t nextString = post + 34 + 2 * static_cast<int64_t>(stored);
    for (int gid = 0; gid < n && ok; ++gid) {
      int index = getU16(post + 34 + 2 * static_cast<int64_t>(gid), ok);
      if (!ok) break;
      if (index < numMacGlyphNames) {
        addName(TrueTypeMacGlyphNames[index],
                static_cast<int>(strlen(TrueTypeMacGlyphNames[index])), gid);
        continue;
      }
      // Indices below 258 are the standard names; the others count the font's own strings, so
      // index 260 is the third string, k = 2.
      size_t k = static_cast<size_t>(index - numMacGlyphNames);
      // Extends the list of string positions just far enough to reach k. Both the length byte and
      // the characters are checked before a position is stored, which is why the reads of data_
      // after the loop need no check.
      while (ok && strings.size() <= k) {
        int len = getU8(nextString, ok);
        if (ok && !checkRegion(nextString + 1, len)) ok = false;
        if (!ok) break;
        strings.push_back(nextString);
        nextString += 1 + len;
      }
      if (!ok) break;
      int len = data_[strings[k]];
      addName(reinterpret_cast<const char *>(data_ + strings[k] + 1), len, gid);
    }
  } else if (ok && format == 0x00028000) {
    for (int gid = 0; gid < nGlyphs_ && ok; ++gid) {
      int offset = getU8(post + 32 + gid, ok);
      if (!ok) break;
      // The byte is a signed distance from the glyph number to the standard name: 0xFE at glyph 10
      // gives 10 - 2 = 8, "percent". Results outside the list leave the glyph without a name.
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
    delete nameToGID_;
    nameToGID_ = nullptr;
  }
}

// The glyph number is stored in the hash's value pointer itself, and the cast takes it back out. A
// font without a name map answers 0 for every name.
int FoFiTrueType::glyphForName(const char *glyphName) const {
  if (!nameToGID_) return 0;
  return static_cast<int>(reinterpret_cast<intptr_t>(nameToGID_->lookupCString(glyphName)));
}

// Looks the code up in the kept subtable i and returns 0 for whatever it does not map: a bad
// index, a code outside the ranges, a format not handled, or a read that leaves the data. A caller
// therefore cannot tell an unmapped code from one mapped to glyph 0.
int FoFiTrueType::glyphForCode(int i, int code) const {
  if (i < 0 || i >= nCmaps_) return 0;
  bool ok = true;
  int64_t sub = cmaps_[i].offset;
  int gid = 0;
  switch (cmaps_[i].format) {
    case 0:
      // The glyph bytes start at 6, so a full subtable of 262 bytes allows codes up to 262 - 7 =
      // 255, and one that was clipped allows fewer.
      if (code < 0 || code > cmaps_[i].length - 7) return 0;
      gid = getU8(sub + 6 + code, ok);
      break;
    case 4: {
      int segCount = getU16(sub + 6, ok) / 2;
      if (!ok || segCount == 0) return 0;
      // Besides turning away high codes, this makes the last segment a valid upper bound for the
      // search below, which would otherwise end on a segment that stops before the code.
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
      // Four arrays of segCount 16-bit values lie one after the other: end codes from 14, then two
      // unused bytes, start codes, deltas and range offsets. That is where the steps of 2 *
      // segCount in the next three reads come from.
      int64_t seg = 2 * static_cast<int64_t>(b);
      int start = getU16(sub + 16 + 2 * segCount + seg, ok);
      int delta = getU16(sub + 16 + 4 * segCount + seg, ok);
      int rangeOffset = getU16(sub + 16 + 6 * segCount + seg, ok);
      // The segment found is the first that ends at or after the code, but the code may still lie
      // in the gap before it.
      if (code < start) return 0;
      if (rangeOffset == 0) {
        // The sum wraps at 16 bits, which makes negative deltas work: code 65 with delta 0xFFE4
        // (-28) gives 65573, and the mask leaves 37.
        gid = (code + delta) & 0xffff;
      } else {
        // The range offset counts from the position of its own field, so that position is part of
        // the sum. An entry of 0 means unmapped and must not have the delta added, or it would
        // turn into some real glyph.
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
      // With first 32 and n 96 the codes 32 to 127 pass. The test also keeps the index below from
      // going negative.
      if (code < first || code >= first + n) return 0;
      gid = getU16(sub + 10 + 2 * static_cast<int64_t>(code - first), ok);
      break;
    }
    case 2: {
      // High-byte mapping: a code whose high byte has sub-header 0 is one
      // byte long; the others take their second byte through the high
      // byte's sub-header.
      if (code < 0 || code > 0xffff) return 0;
      int high = code >> 8, low = code & 0xff;
      // The stored keys are byte offsets of 8-byte sub-headers, so a stored 16 selects sub-header
      // 2, found 16 bytes after the key array.
      int key = getU16(sub + 6 + 2 * static_cast<int64_t>(high), ok) / 8;
      if (high == 0) {
        if (key != 0) return 0;  // a lead byte alone maps nothing
      } else if (key == 0) {
        return 0;
      }
      int64_t sh = sub + 6 + 512 + 8 * static_cast<int64_t>(key);
      int first = getU16(sh, ok);
      int count = getU16(sh + 2, ok);
      int delta = getU16(sh + 4, ok);
      int rangeOffset = getU16(sh + 6, ok);
      if (!ok || low < first || low >= first + count) return 0;
      // As in format 4, the range offset counts from its own field, which lies 6 bytes into the
      // sub-header.
      gid = getU16(sh + 6 + rangeOffset + 2 * static_cast<int64_t>(low - first), ok);
      if (gid != 0) gid = (gid + delta) & 0xffff;
      break;
    }
    case 12:
    case 13: {
      // Sorted groups of {first code, last code, glyph}: format 12 counts
      // the glyph up along the group, format 13 gives every code the same.
      if (code < 0) return 0;
      uint32_t c = static_cast<uint32_t>(code);
      int64_t nGroups = getU32(sub + 12, ok);
      if (!ok) return 0;
      // The group count comes from the font and may be far too high, so it is limited to what the
      // subtable holds: a length of 40 has room for (40 - 16) / 12 = 2 groups.
      int64_t room = (static_cast<int64_t>(cmaps_[i].length) - 16) / 12;
      if (nGroups > room) nGroups = room;
      int64_t a = 0, b = nGroups;
      // Narrows down to the first group whose last code is not below c. If there is none, a ends
      // at nGroups and the code is unmapped.
      while (a < b && ok) {
        int64_t m = (a + b) / 2;
        int64_t g = sub + 16 + 12 * m;
        if (getU32(g + 4, ok) < c) {
          a = m + 1;
        } else {
          b = m;
        }
      }
      if (!ok || a >= nGroups) return 0;
      int64_t g = sub + 16 + 12 * a;
      uint32_t start = getU32(g, ok);
      uint32_t glyph = getU32(g + 8, ok);
      // The group found ends at or after the code; a code below its start falls between two
      // groups.
      if (!ok || c < start) return 0;
      // For a format 12 group that starts at 0x4E00 with glyph 100, code 0x4E05 gives 105. Values
      // above 0xffff are refused below, since glyph numbers have 16 bits.
      uint32_t v = cmaps_[i].format == 12 ? glyph + (c - start) : glyph;
      if (v > 0xffff) return 0;
      gid = static_cast<int>(v);
      break;
    }
    default:
      return 0;
  }
  return ok ? gid : 0;
}

// Each call opens a new parser on the bytes of the "CFF " table, which stay part of this font's
// buffer. The caller deletes the parser, and null means the font has no such table or the parser
// rejected it.
FoFiType1C *FoFiTrueType::openCffTable() const {
  if (!openTypeCFF_) return nullptr;
  int i = findTable("CFF ");
  if (i < 0 || !checkRegion(tables_[i].offset, tables_[i].length)) return nullptr;
  return FoFiType1C::createFromBuffer(reinterpret_cast<const char *>(data_ + tables_[i].offset),
                                      tables_[i].length);
}

// The parser is gone by the time the map is returned, so the map belongs to the caller. Without a
// CFF table the result is null and the count 0.
unsigned short *FoFiTrueType::cffCidToGlyphMap(int *count) const {
  *count = 0;
  FoFiType1C *ff = openCffTable();
  if (!ff) return nullptr;
  unsigned short *map = ff->cidToGlyphMap(count);
  delete ff;
  return map;
}

//------------------------------------------------------------------------
// the OpenType CFF wrappers
//------------------------------------------------------------------------

void FoFiTrueType::convertCffToType1(const char *psName, const char *const *newEncoding, bool ascii,
                                     ByteOutputCallback outputFunc, void *outputStream) const {
  // When no CFF parser can be opened, nothing at all is written; the same goes for the two
  // conversions below.
  if (FoFiType1C *ff = openCffTable()) {
    ff->writeType1Font(psName, newEncoding, ascii, outputFunc, outputStream);
    delete ff;
  }
}

void FoFiTrueType::convertCffToCIDType0(const char *psName, ByteOutputCallback outputFunc,
                                        void *outputStream) const {
  if (FoFiType1C *ff = openCffTable()) {
    ff->writeCIDType0Font(psName, outputFunc, outputStream);
    delete ff;
  }
}

void FoFiTrueType::convertCffToType0(const char *psName, ByteOutputCallback outputFunc,
                                     void *outputStream) const {
  if (FoFiType1C *ff = openCffTable()) {
    ff->writeType0Font(psName, outputFunc, outputStream);
    delete ff;
  }
}

//------------------------------------------------------------------------
// conversion to PostScript fonts
//------------------------------------------------------------------------

namespace {

// Takes over the string and deletes it after writing, so that a freshly formatted string can be
// passed directly.
void emit(ByteOutputCallback outputFunc, void *outputStream, GString *s) {
  outputFunc(outputStream, s->getCString(), s->getLength());
  delete s;
}

void emitText(ByteOutputCallback outputFunc, void *outputStream, const char *s) {
  outputFunc(outputStream, s, static_cast<int>(strlen(s)));
}

// Writes by size and not up to the first zero byte, so this overload also serves for binary table
// data.
void emitText(ByteOutputCallback outputFunc, void *outputStream, const std::string &s) {
  outputFunc(outputStream, s.data(), static_cast<int>(s.size()));
}

// Overwrites bytes in place: the string must already reach past pos + 1. The append functions
// below are for growing one.
void putU16(std::string &s, size_t pos, int v) {
  s[pos] = static_cast<char>((v >> 8) & 0xff);
  s[pos + 1] = static_cast<char>(v & 0xff);
}

void putU32(std::string &s, size_t pos, uint32_t v) {
  for (int k = 0; k < 4; ++k) s[pos + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xff);
}

void appendU16(std::string &s, int v) {
  s += static_cast<char>((v >> 8) & 0xff);
  s += static_cast<char>(v & 0xff);
}

void appendU32(std::string &s, uint32_t v) {
  for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (24 - 8 * k)) & 0xff);
}

uint32_t checksumOf(const std::string &s) {
  return FoFiTrueType::tableChecksum(reinterpret_cast<const unsigned char *>(s.data()),
                                     static_cast<int>(s.size()));
}

// The next multiple of four: 5 becomes 8, and 8 stays 8.
int64_t round4(int64_t n) {
  return (n + 3) & ~static_cast<int64_t>(3);
}

// By the sfnt rules the adjustment in "head" is this constant less the checksum of the whole font,
// taken while the adjustment itself is 0.
constexpr uint32_t checksumMagic = 0xb1b0afba;

// Writes the table directory of an sfnt with the given tables into dir:
// the header with the binary-search fields for their count, then one entry
// per table.  Each table's offset is set as the tables follow the directory
// in order, each padded to four bytes.  Returns the sum of the table
// checksums and the directory's, from which the "head" adjustment is made.
template <class Table>
uint32_t writeTableDirectory(std::vector<Table> &tables, std::string &dir) {
  int count = static_cast<int>(tables.size());
  // Finds the largest power of two that is not above the count. For 9 tables the selector is 3,
  // the search range 16 * 8 = 128 and the remainder 144 - 128 = 16.
  int selector = 0;
  while ((2 << selector) <= count) ++selector;
  int searchRange = count > 0 ? 1 << (selector + 4) : 0;
  appendU32(dir, 0x00010000);
  appendU16(dir, count);
  appendU16(dir, searchRange);
  appendU16(dir, count > 0 ? selector : 0);
  appendU16(dir, 16 * count - searchRange);
  // The first table starts right behind the directory, at 12 + 16 * 9 = 156 for 9 tables. The
  // callers must then write the tables in this same order with the same padding, or the offsets
  // are wrong.
  int64_t pos = 12 + 16 * static_cast<int64_t>(count);
  uint32_t sum = 0;
  for (Table &t : tables) {
    t.offset = pos;
    pos += round4(t.length);
    appendU32(dir, t.tag);
    appendU32(dir, t.checksum);
    appendU32(dir, static_cast<uint32_t>(t.offset));
    appendU32(dir, static_cast<uint32_t>(t.length));
    sum += t.checksum;
  }
  // The directory is summed only now that its offsets and checksums are in place. The tables'
  // share is right only if the "head" checksum was taken with a zero adjustment.
  return sum + checksumOf(dir);
}
// Short "loca" entries hold offsets divided by 2 in 16 bits.
constexpr int maxShortLocaOffset = 0x1fffe;

// One table of the "sfnts" array. A required table that the font lacks still gets a directory
// entry, with length 0; the others are left out.
struct SfntsListEntry {
  const char *tag;
  bool required;
};

// The list is in tag order, which the directory takes over as it stands and which binary searches
// through it depend on.
const SfntsListEntry sfntsTables[11] = {
    {"cvt ", true}, {"fpgm", true}, {"glyf", true}, {"head", true},  {"hhea", true}, {"hmtx", true},
    {"loca", true}, {"maxp", true}, {"prep", true}, {"vhea", false}, {"vmtx", false}};

// An output table: its tag, checksum, offset and length; its bytes come
// from data unless it is the glyph table, which is written glyph by glyph.
struct OutTable {
  uint32_t tag;
  uint32_t checksum;
  int64_t offset;
  int64_t length;
  std::string data;
  // When set, length and checksum are worked out in advance and data stays empty.
  bool glyphs;
};

}  // namespace

// Returns exactly n bytes in any case. A region that leaves the data gives zeros instead, so
// lengths and offsets already fixed from n stay true.
std::string FoFiTrueType::regionBytes(int64_t pos, int n) const {
  if (n <= 0) return std::string();
  if (!checkRegion(pos, n)) return std::string(static_cast<size_t>(n), '\0');
  return std::string(reinterpret_cast<const char *>(data_ + pos), static_cast<size_t>(n));
}

// Gives nGlyphs_ + 1 entries, the last being the end mark. Short entries are doubled into byte
// offsets, and an offset past the data becomes 0. Lengths and new offsets stay 0 until
// layoutGlyphs sets them.
std::vector<TrueTypeLoca> FoFiTrueType::readLoca() const {
  std::vector<TrueTypeLoca> loca(static_cast<size_t>(nGlyphs_) + 1);
  int i = findTable("loca");
  int64_t pos = i >= 0 ? tables_[i].offset : -1;
  for (int g = 0; g <= nGlyphs_; ++g) {
    bool ok = true;
    int64_t off = locaFormat_
                      ? getU32(pos + 4 * static_cast<int64_t>(g), ok)
                      : 2 * static_cast<int64_t>(getU16(pos + 2 * static_cast<int64_t>(g), ok));
    if (!ok || off < 0 || off > length_) off = 0;
    loca[g] = TrueTypeLoca{g, static_cast<int>(off), 0, 0};
  }
  return loca;
}

// Takes a glyph's length as the distance to the next higher offset, so entries out of order still
// get sensible lengths. Offsets 0, 100, 40 and end 140 give lengths 40, 40 and 60, and the glyphs
// are then placed in index order at 0, 40 and 80. Returns the total, 140.
int FoFiTrueType::layoutGlyphs(std::vector<TrueTypeLoca> &loca) {
  std::vector<TrueTypeLoca> byOffset = loca;
  std::sort(byOffset.begin(), byOffset.end(), [](const TrueTypeLoca &a, const TrueTypeLoca &b) {
    // Entries with the same offset stay in index order, so the last of them receives the bytes and
    // those before it are empty.
    return a.origOffset != b.origOffset ? a.origOffset < b.origOffset : a.idx < b.idx;
  });
  for (size_t k = 0; k < byOffset.size(); ++k) {
    int len = k + 1 < byOffset.size() ? byOffset[k + 1].origOffset - byOffset[k].origOffset : 0;
    loca[byOffset[k].idx].len = len;
  }
  int64_t pos = 0;
  for (TrueTypeLoca &l : loca) {
    l.newOffset = static_cast<int>(pos);
    pos += round4(l.len);
  }
  return static_cast<int>(pos);
}

std::string FoFiTrueType::locaBytes(const std::vector<TrueTypeLoca> &loca, bool locaLong) {
  std::string s;
  s.reserve(loca.size() * (locaLong ? 4 : 2));
  for (const TrueTypeLoca &l : loca) {
    if (locaLong) {
      appendU32(s, static_cast<uint32_t>(l.newOffset));
    } else {
      // Halving loses nothing because layoutGlyphs places glyphs at multiples of four. The callers
      // switch to the long form before an offset outgrows 16 bits.
      appendU16(s, l.newOffset / 2);
    }
  }
  return s;
}

// Writes the bytes as hex strings, 32 bytes to a line. The last string is filled up to a multiple
// of four and then gets one more zero byte: 5 bytes are written as 9.
void FoFiTrueType::writeHexString(const unsigned char *bytes, int n, ByteOutputCallback outputFunc,
                                  void *outputStream) {
  static const char hexDigits[17] = "0123456789abcdef";
  std::string line = "<";
  for (int i = 0; i < n; i += 32) {
    for (int j = i; j < i + 32 && j < n; ++j) {
      line += hexDigits[bytes[j] >> 4];
      line += hexDigits[bytes[j] & 0x0f];
    }
    // Starts a new string after 65504 bytes, since a PostScript string holds at most 65535; 65472
    // is the start of the last 32-byte line before that. If the data ends exactly there, the final
    // string holds just the extra zero byte.
    if (i % 65504 == 65472) {
      line += ">\n<";
    } else if (i + 32 < n) {
      line += '\n';
    }
    outputFunc(outputStream, line.data(), static_cast<int>(line.size()));
    line.clear();
  }
  for (int k = n; k % 4 != 0; ++k) line += "00";
  line += "00>\n";
  outputFunc(outputStream, line.data(), static_cast<int>(line.size()));
}

// Writes the font as an array of hex strings: a directory, then the tables it lists. All contents,
// lengths and checksums are settled before the first byte goes out, since the directory comes
// first. Nothing is written when the "head" table does not lie within the data.
void FoFiTrueType::writeSfntsArray(ByteOutputCallback outputFunc, void *outputStream,
                                   GString *arrayName, bool needVerticalMetrics) const {
  int headIdx = findTable("head");
  if (headIdx < 0 || !checkRegion(tables_[headIdx].offset, 54)) return;
  std::string head = regionBytes(tables_[headIdx].offset, 54);
  // The adjustment has to be 0 while checksums are taken; the final value is put in after the
  // directory is built.
  putU32(head, 8, 0);

  std::vector<TrueTypeLoca> loca = readLoca();
  int glyfTotal = layoutGlyphs(loca);
  // Rounding glyphs up to 4 bytes may push a short "loca" past what it can
  // hold; the copy then uses the long form.
  bool locaLong = locaFormat_ != 0 || glyfTotal > maxShortLocaOffset;
  // The format field in "head" must agree with the entry size of the "loca" table written below,
  // or a reader would misread every glyph offset.
  if (locaLong && locaFormat_ == 0) putU16(head, 50, 1);
  int glyfIdx = findTable("glyf");
  int64_t glyfPos = glyfIdx >= 0 ? tables_[glyfIdx].offset : 0;
  uint32_t glyfChecksum = 0;
  // Adding up the glyphs one by one gives the checksum of the whole table because each glyph
  // starts on a four-byte boundary. Glyphs outside the data are written as zeros and so add
  // nothing.
  for (const TrueTypeLoca &l : loca) {
    if (l.len > 0 && checkRegion(glyfPos + l.origOffset, l.len)) {
      glyfChecksum += tableChecksum(data_ + glyfPos + l.origOffset, l.len);
    }
  }

  bool ok = true;
  // The em size from "head" serves as the vertical advance when vertical tables have to be made
  // up.
  int advance = getU16(static_cast<int64_t>(tables_[headIdx].offset) + 18, ok);
  std::vector<OutTable> out;
  for (const SfntsListEntry &item : sfntsTables) {
    int idx = findTable(item.tag);
    bool vertical = !strcmp(item.tag, "vhea") || !strcmp(item.tag, "vmtx");
    // An optional table missing from the font is skipped, unless it is a vertical one and the
    // caller needs vertical metrics; then it is made below.
    if (!item.required && idx < 0 && !(vertical && needVerticalMetrics)) continue;
    OutTable t{tagOf(item.tag), 0, 0, 0, std::string(), false};
    if (!strcmp(item.tag, "head")) {
      t.data = head;
    } else if (!strcmp(item.tag, "loca")) {
      t.data = locaBytes(loca, locaLong);
    } else if (!strcmp(item.tag, "glyf")) {
      t.glyphs = true;
      t.length = glyfTotal;
      t.checksum = glyfChecksum;
    } else if (idx >= 0) {
      t.data = regionBytes(tables_[idx].offset, tables_[idx].length);
    } else if (!strcmp(item.tag, "vhea")) {
      // A minimal vertical header. The 1 at byte 34 says that "vmtx" has a single long metric, so
      // the advance put at the start of that table holds for all glyphs and its remaining zeros
      // are bearings.
      t.data = std::string(36, '\0');
      putU32(t.data, 0, 0x00010000);
      putU16(t.data, 10, advance);
      putU16(t.data, 20, 1);
      putU16(t.data, 34, 1);
    } else if (!strcmp(item.tag, "vmtx")) {
      t.data = std::string(static_cast<size_t>(nGlyphs_) * 4, '\0');
      if (nGlyphs_ > 0) putU16(t.data, 0, advance);
    }
    if (!t.glyphs) {
      t.length = static_cast<int64_t>(t.data.size());
      t.checksum = checksumOf(t.data);
    }
    out.push_back(std::move(t));
  }

  std::string dir;
  uint32_t sum = writeTableDirectory(out, dir);
  for (OutTable &t : out) {
    // Changes the bytes to be written but not the checksum in the directory, which stands for the
    // table with a zero adjustment.
    if (t.tag == tagOf("head")) putU32(t.data, 8, checksumMagic - sum);
  }

  // A caller that names the array defines it outside any font, so that several fonts can refer to
  // it. The name goes out unchecked and must already be fit for PostScript.
  if (arrayName) {
    emitText(outputFunc, outputStream, "/");
    emitText(outputFunc, outputStream, arrayName->getCString());
    emitText(outputFunc, outputStream, " [\n");
  } else {
    emitText(outputFunc, outputStream, "/sfnts [\n");
  }
  writeHexString(reinterpret_cast<const unsigned char *>(dir.data()), static_cast<int>(dir.size()),
                 outputFunc, outputStream);
  for (const OutTable &t : out) {
    if (t.glyphs) {
      // Each glyph gets strings of its own, so a string break falls on a glyph boundary unless one
      // glyph is longer than a string. Empty glyphs take no space in the layout and are skipped.
      for (const TrueTypeLoca &l : loca) {
        if (l.len <= 0) continue;
        // A glyph outside the data keeps its place as zeros, so the offsets
        // and checksums in the directory stay right.
        std::string g = regionBytes(glyfPos + l.origOffset, l.len);
        writeHexString(reinterpret_cast<const unsigned char *>(g.data()), l.len, outputFunc,
                       outputStream);
      }
    } else if (t.length > 0) {
      writeHexString(reinterpret_cast<const unsigned char *>(t.data.data()),
                     static_cast<int>(t.data.size()), outputFunc, outputStream);
    }
  }
  emitText(outputFunc, outputStream, "] def\n");
}

// Gives each code the name to write for it, empty where the encoding has none. The result depends
// on the encoding alone, so the Encoding array and the CharStrings dictionary, which both call
// this, agree on the names.
std::vector<std::string> FoFiTrueType::encodingNames(const char *const *encoding) {
  std::vector<std::string> names(256);
  if (!encoding) return names;
  FoFiNameMap map;
  // All names are registered before the first is asked for; otherwise a generated name could equal
  // a safe name at a later code.
  for (int code = 0; code < 256; ++code) {
    if (encoding[code]) map.addUsed(encoding[code]);
  }
  char hint[8];
  for (int code = 0; code < 256; ++code) {
    if (!encoding[code]) continue;
    // The hint comes from the code, so an unsafe name at 0x41 becomes "g41", or "g41_1" if the
    // font uses that name itself. The same unsafe name at a later code gets the first one's
    // replacement.
    snprintf(hint, sizeof hint, "g%02x", code);
    names[code] = map.nameFor(encoding[code], hint);
  }
  return names;
}

void FoFiTrueType::writeEncodingArray(const char *const *encoding, ByteOutputCallback outputFunc,
                                      void *outputStream) const {
  emitText(outputFunc, outputStream, "/Encoding 256 array\n");
  std::vector<std::string> names = encodingNames(encoding);
  for (int code = 0; code < 256; ++code) {
    if (encoding) {
      const char *name = names[code].empty() ? ".notdef" : names[code].c_str();
      emit(outputFunc, outputStream, GString::format("dup {0:d} /{1:s} put\n", code, name));
    } else {
      // Without an encoding the names are "c00" to "cff"; writeCharStringsDict makes up the same
      // ones.
      emit(outputFunc, outputStream, GString::format("dup {0:d} /c{1:02x} put\n", code, code));
    }
  }
  emitText(outputFunc, outputStream, "readonly def\n");
}

// Maps the names of the Encoding array to glyph numbers. With no cmap in the font or no code map
// from the caller, ".notdef" is the only entry.
void FoFiTrueType::writeCharStringsDict(const char *const *encoding, const uint16_t *codeToGID,
                                        ByteOutputCallback outputFunc, void *outputStream) const {
  emitText(outputFunc, outputStream, "/CharStrings 256 dict dup begin\n");
  emitText(outputFunc, outputStream, "/.notdef 0 def\n");
  if (nCmaps_ > 0 && codeToGID) {
    std::vector<std::string> names = encodingNames(encoding);
    // From 255 down, so that the lowest code wins for a repeated name.
    for (int code = 255; code >= 0; --code) {
      std::string name;
      if (encoding) {
        name = names[code];
      } else {
        char buf[8];
        snprintf(buf, sizeof buf, "c%02x", code);
        name = buf;
      }
      int gid = codeToGID[code];
      // Codes without a usable glyph are left out, so their names stay undefined in the font.
      // ".notdef" was defined above and must not be moved to another glyph.
      if (!name.empty() && name != ".notdef" && gid > 0 && gid < nGlyphs_) {
        emit(outputFunc, outputStream, GString::format("/{0:s} {1:d} def\n", name.c_str(), gid));
      }
    }
  }
  emitText(outputFunc, outputStream, "end readonly def\n");
}

void FoFiTrueType::writeType42(const char *psName, const char *const *encoding,
                               const uint16_t *codeToGID, ByteOutputCallback outputFunc,
                               void *outputStream) const {
  if (openTypeCFF_) return;
  std::string fontName = FoFiNameMap::safeFontName(psName);
  bool ok = true;
  // The version number is 16.16 fixed point: 0x00010000 / 65536 is 1.
  emit(outputFunc, outputStream,
       GString::format("%!PS-TrueTypeFont-{0:2g}\n", getU32(0, ok) / 65536.0));
  emitText(outputFunc, outputStream, "10 dict begin\n");
  emitText(outputFunc, outputStream, "/FontName /" + fontName + " def\n");
  emitText(outputFunc, outputStream, "/FontType 42 def\n");
  emitText(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
  emit(outputFunc, outputStream,
       GString::format("/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n", bbox_[0], bbox_[1], bbox_[2],
                       bbox_[3]));
  emitText(outputFunc, outputStream, "/PaintType 0 def\n");
  // The array written here and the dictionary after it are joined by name: a code selects a name,
  // the name a glyph number, and that a glyph in the "sfnts" array.
  writeEncodingArray(encoding, outputFunc, outputStream);
  writeCharStringsDict(encoding, codeToGID, outputFunc, outputStream);
  writeSfntsArray(outputFunc, outputStream, nullptr, false);
  emitText(outputFunc, outputStream, "FontName currentdict end definefont pop\n");
}

// Writes a CIDFont whose CIDMap string turns CIDs into glyph numbers, two bytes each. The map is
// written out when the caller gives one; otherwise PostScript code builds the identity for all
// glyphs when the font is loaded. CFF fonts give no output.
void FoFiTrueType::writeCidType2(const char *psName, const uint16_t *cidMap, int nCIDs,
                                 bool needVerticalMetrics, ByteOutputCallback outputFunc,
                                 void *outputStream) const {
  if (openTypeCFF_) return;
  std::string fontName = FoFiNameMap::safeFontName(psName);
  bool ok = true;
  emit(outputFunc, outputStream,
       GString::format("%!PS-TrueTypeFont-{0:2g}\n", getU32(0, ok) / 65536.0));
  emitText(outputFunc, outputStream, "20 dict begin\n");
  emitText(outputFunc, outputStream, "/CIDFontName /" + fontName + " def\n");
  emitText(outputFunc, outputStream, "/CIDFontType 2 def\n");
  emitText(outputFunc, outputStream, "/FontType 42 def\n");
  emitText(outputFunc, outputStream, "/CIDSystemInfo 3 dict dup begin\n");
  emitText(outputFunc, outputStream, "  /Registry (Adobe) def\n");
  emitText(outputFunc, outputStream, "  /Ordering (Identity) def\n");
  emitText(outputFunc, outputStream, "  /Supplement 0 def\n");
  emitText(outputFunc, outputStream, "  end def\n");
  emitText(outputFunc, outputStream, "/GDBytes 2 def\n");
  if (cidMap && nCIDs > 0) {
    emit(outputFunc, outputStream, GString::format("/CIDCount {0:d} def\n", nCIDs));
    // Map entries as hex lines of 16, in strings of at most 32752 entries.
    auto writeMapLines = [&](int start, int end) {
      static const char hexDigits[17] = "0123456789abcdef";
      std::string line;
      for (int i = start; i < end; i += 16) {
        line = "  ";
        for (int j = i; j < i + 16 && j < end; ++j) {
          // Four hex digits, high byte first: glyph 291 is written as 0123.
          int g = cidMap[j];
          line += hexDigits[(g >> 12) & 0xf];
          line += hexDigits[(g >> 8) & 0xf];
          line += hexDigits[(g >> 4) & 0xf];
          line += hexDigits[g & 0xf];
        }
        line += '\n';
        emitText(outputFunc, outputStream, line);
      }
    };
    // 32767 entries take 65534 bytes, the most that fits into one PostScript string of whole
    // entries.
    if (nCIDs <= 32767) {
      emitText(outputFunc, outputStream, "/CIDMap <\n");
      writeMapLines(0, nCIDs);
      emitText(outputFunc, outputStream, "> def\n");
    } else {
      emitText(outputFunc, outputStream, "/CIDMap [");
      // Longer maps become an array of strings. 32752 is a multiple of 16, so each full string
      // ends with a full line; 40000 CIDs make strings of 32752 and 7248 entries.
      for (int i = 0; i < nCIDs; i += 32752) {
        emitText(outputFunc, outputStream, "<\n");
        writeMapLines(i, i + 32752 < nCIDs ? i + 32752 : nCIDs);
        emitText(outputFunc, outputStream, "  >");
      }
      emitText(outputFunc, outputStream, "\n");
      emitText(outputFunc, outputStream, "] def\n");
    }
  } else {
    emit(outputFunc, outputStream, GString::format("/CIDCount {0:d} def\n", nGlyphs_));
    if (nGlyphs_ <= 32767) {
      emit(outputFunc, outputStream, GString::format("/CIDMap {0:d} string\n", 2 * nGlyphs_));
      emit(outputFunc, outputStream, GString::format("  0 1 {0:d} {{\n", nGlyphs_ - 1));
      // For each i the first line stores i's high byte at 2i and the second its low byte at 2i +
      // 1, leaving the string on the stack for the next round. For i = 300 the bytes at 600 and
      // 601 become 1 and 44.
      emitText(outputFunc, outputStream, "    2 copy dup 2 mul exch -8 bitshift put\n");
      emitText(outputFunc, outputStream, "    1 index exch dup 2 mul 1 add exch 255 and put\n");
      emitText(outputFunc, outputStream, "  } for\n");
      emitText(outputFunc, outputStream, "def\n");
    } else {
      emitText(outputFunc, outputStream, "/CIDMap [\n");
      // Each part counts from 0 in its own string and adds s to reach the glyph number. With 40000
      // glyphs the second string has 7233 entries and starts at glyph 32767.
      for (int s = 0; s < nGlyphs_; s += 32767) {
        int n = nGlyphs_ - s < 32767 ? nGlyphs_ - s : 32767;
        emit(outputFunc, outputStream,
             GString::format("  {0:d} string 0 1 {1:d} {{\n", 2 * n, n - 1));
        emit(outputFunc, outputStream,
             GString::format("    2 copy dup 2 mul exch {0:d} add -8 bitshift put\n", s));
        emit(outputFunc, outputStream,
             GString::format("    1 index exch dup 2 mul 1 add exch {0:d} add 255 and put\n", s));
        emitText(outputFunc, outputStream, "  } for\n");
      }
      emitText(outputFunc, outputStream, "] def\n");
    }
  }
  emitText(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
  emit(outputFunc, outputStream,
       GString::format("/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n", bbox_[0], bbox_[1], bbox_[2],
                       bbox_[3]));
  emitText(outputFunc, outputStream, "/PaintType 0 def\n");
  // Glyphs are chosen by CID here, so the Encoding is empty and CharStrings has only ".notdef".
  emitText(outputFunc, outputStream, "/Encoding [] readonly def\n");
  emitText(outputFunc, outputStream, "/CharStrings 1 dict dup begin\n");
  emitText(outputFunc, outputStream, "  /.notdef 0 def\n");
  emitText(outputFunc, outputStream, "  end readonly def\n");
  writeSfntsArray(outputFunc, outputStream, nullptr, needVerticalMetrics);
  emitText(outputFunc, outputStream, "CIDFontName currentdict end /CIDFont defineresource pop\n");
}

// Writes a composite font for interpreters without CIDFonts' CIDMap: the CIDs are cut into blocks
// of 256, each a Type 42 font, under one Type 0 font that reads two bytes per character. CID
// 0x0234 is character "c34" of the font whose name ends in "_02".
void FoFiTrueType::writeType0(const char *psName, const uint16_t *cidMap, int nCIDs,
                              bool needVerticalMetrics, ByteOutputCallback outputFunc,
                              void *outputStream) const {
  if (openTypeCFF_) return;
  std::string fontName = FoFiNameMap::safeFontName(psName);
  GString sfntsName(fontName.c_str());
  sfntsName.appendCString("_sfnts");
  // The font data is written once under its own name and comes first, because each block font
  // below refers to it by that name when it is defined.
  writeSfntsArray(outputFunc, outputStream, &sfntsName, needVerticalMetrics);

  int n = cidMap ? nCIDs : nGlyphs_;
  for (int s = 0; s < n; s += 256) {
    emitText(outputFunc, outputStream, "10 dict begin\n");
    emitText(outputFunc, outputStream, "/FontName /" + fontName);
    emit(outputFunc, outputStream, GString::format("_{0:02x} def\n", s >> 8));
    emitText(outputFunc, outputStream, "/FontType 42 def\n");
    emitText(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
    emit(outputFunc, outputStream,
         GString::format("/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n", bbox_[0], bbox_[1], bbox_[2],
                         bbox_[3]));
    emitText(outputFunc, outputStream, "/PaintType 0 def\n");
    emitText(outputFunc, outputStream, "/sfnts " + fontName + "_sfnts def\n");
    emitText(outputFunc, outputStream, "/Encoding 256 array\n");
    // The last block may be shorter than 256, and only its existing codes get names.
    for (int j = 0; j < 256 && s + j < n; ++j) {
      emit(outputFunc, outputStream, GString::format("dup {0:d} /c{1:02x} put\n", j, j));
    }
    emitText(outputFunc, outputStream, "readonly def\n");
    emitText(outputFunc, outputStream, "/CharStrings 257 dict dup begin\n");
    emitText(outputFunc, outputStream, "/.notdef 0 def\n");
    for (int j = 0; j < 256 && s + j < n; ++j) {
      // Without a CID map the CID is the glyph number itself.
      int gid = cidMap ? cidMap[s + j] : s + j;
      emit(outputFunc, outputStream, GString::format("/c{0:02x} {1:d} def\n", j, gid));
    }
    emitText(outputFunc, outputStream, "end readonly def\n");
    emitText(outputFunc, outputStream, "FontName currentdict end definefont pop\n");
  }

  emitText(outputFunc, outputStream, "16 dict begin\n");
  emitText(outputFunc, outputStream, "/FontName /" + fontName + " def\n");
  emitText(outputFunc, outputStream, "/FontType 0 def\n");
  emitText(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
  emitText(outputFunc, outputStream, "/FMapType 2 def\n");
  emitText(outputFunc, outputStream, "/Encoding [\n");
  // With FMapType 2 the high byte picks an Encoding entry, which is the index of the font in
  // FDepVector. Both lists step through the same blocks, so entry k leads to block k.
  for (int s = 0; s < n; s += 256)
    emit(outputFunc, outputStream, GString::format("{0:d}\n", s >> 8));
  emitText(outputFunc, outputStream, "] def\n");
  emitText(outputFunc, outputStream, "/FDepVector [\n");
  // The findfont calls run while the array is being built, so the block fonts have to be defined
  // before this point.
  for (int s = 0; s < n; s += 256) {
    emitText(outputFunc, outputStream, "/" + fontName);
    emit(outputFunc, outputStream, GString::format("_{0:02x} findfont\n", s >> 8));
  }
  emitText(outputFunc, outputStream, "] def\n");
  emitText(outputFunc, outputStream, "FontName currentdict end definefont pop\n");
}

//------------------------------------------------------------------------
// rewriting for the rasteriser
//------------------------------------------------------------------------

namespace {

// Tables added to a font that lacks them.
const unsigned char defaultCmapTable[44] = {
    0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x03, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x14, 0x00, 0x04, 0x00, 0x18, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x01, 0x00, 0x00};
const unsigned char defaultNameTable[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00};
// The elements not listed are zero by the rules of initialisation, which fills the table up to 32
// bytes.
const unsigned char defaultPostTable[32] = {0x00, 0x01, 0x00, 0x00};
const unsigned char defaultOS2Table[86] = {
    0x00, 0x01, 0x00, 0x01, 0x01, 0x90, 0x00, 0x05, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0,    0,    0,    0x20, 0,    0x20, 0, 0, 0, 0, 0x01, 0, 0, 0, 0};
// The head of the cmap built from a code-to-glyph array: one record
// (platform 3, encoding 1) and a format 4 subtable whose first segment maps
// codes 0-255 through the 256 glyph entries that follow.
const unsigned char newCmapHead[44] = {
    0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x04, 0x02,
    0x20, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff,
    0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00};

// The size is passed in because the tables contain zero bytes, where a C string would end.
std::string bytesOf(const unsigned char *p, size_t n) {
  return std::string(reinterpret_cast<const char *>(p), n);
}

// Names longer than PostScript allows are cut, which also keeps the
// offsets of the name records in 16 bits.
constexpr int maxNameLength = 127;

// A tag with a control byte or a zero in any position is taken for damage; rewriteForRasterizer
// drops such tables. Bytes above 0x7E are let through.
bool plausibleTag(uint32_t tag) {
  for (int k = 0; k < 4; ++k) {
    if (((tag >> (8 * k)) & 0xff) < 0x20) return false;
  }
  return true;
}

// A "name" table naming the font: family, subfamily "Regular", unique and
// full name, as Windows Unicode records.
std::string nameTableFor(const char *name) {
  int n = static_cast<int>(strlen(name));
  if (n > maxNameLength) n = maxNameLength;
  // 6 header bytes, four records of 12, and the strings at two bytes a character: the name three
  // times and "Regular" once. For a name of 5 characters that is 6 + 48 + 44 = 98, rounded up to
  // 100.
  int size = (6 + 4 * 12 + 2 * (3 * n + 7) + 3) & ~3;
  std::string table(static_cast<size_t>(size), '\0');
  putU16(table, 2, 4);
  putU16(table, 4, 54);
  int strOffset = 0;
  // With a name of 5 characters the strings lie at offsets 0, 10, 24 and 34, counted from byte 54,
  // where the records end.
  for (int id = 1; id <= 4; ++id) {
    int len = id == 2 ? 14 : 2 * n;
    size_t rec = 6 + 12 * static_cast<size_t>(id - 1);
    putU16(table, rec, 3);
    putU16(table, rec + 2, 1);
    putU16(table, rec + 4, 0x0409);
    putU16(table, rec + 6, id);
    putU16(table, rec + 8, len);
    putU16(table, rec + 10, strOffset);
    const char *text = id == 2 ? "Regular" : name;
    // Only the low byte of each 16-bit character is set; the high byte keeps the zero the table
    // was filled with.
    for (int k = 0; k < len / 2; ++k) table[54 + strOffset + 2 * k + 1] = text[k];
    strOffset += len;
  }
  return table;
}

}  // namespace

// "hhea" and "hmtx" with a long metric for every glyph, from the font's
// tables whose first nLongMetrics glyphs have one.
void FoFiTrueType::fullHorizontalMetrics(int hheaIdx, int hmtxIdx, int nLongMetrics,
                                         std::string *hhea, std::string *hmtx) const {
  // Bytes that cannot be read become 0, so the new table has its 36 bytes even if the old one is
  // cut off, and the count at byte 34 can be written.
  for (int k = 0; k < 36; ++k) {
    bool byteOk = true;
    int b = getU8(static_cast<int64_t>(tables_[hheaIdx].offset) + k, byteOk);
    *hhea += static_cast<char>(byteOk ? b : 0);
  }
  putU16(*hhea, 34, nGlyphs_);
  int64_t pos = hmtxIdx >= 0 ? tables_[hmtxIdx].offset : -1;
  int advance = 0;
  // Glyphs past the long metrics share the last advance, which the variable carries along; only
  // their bearings are stored. With one long metric, glyph 3 takes glyph 0's advance and the
  // bearing at 4 + 2 * 2 = 8.
  for (int g = 0; g < nGlyphs_; ++g) {
    bool readOk = true;
    int lsb;
    if (g < nLongMetrics) {
      advance = getU16(pos + 4 * static_cast<int64_t>(g), readOk);
      if (!readOk) advance = 0;
      // The flag is reset so that a bearing is judged by its own read and not by that of the
      // advance.
      readOk = true;
      lsb = getU16(pos + 4 * static_cast<int64_t>(g) + 2, readOk);
    } else {
      lsb = getU16(
          pos + 4 * static_cast<int64_t>(nLongMetrics) + 2 * static_cast<int64_t>(g - nLongMetrics),
          readOk);
    }
    appendU16(*hmtx, advance);
    appendU16(*hmtx, readOk ? lsb : 0);
  }
}

// Writes a font file that has the tables a rasteriser expects. It first collects what is wrong or
// has to change; if that is nothing, the data goes out untouched. Otherwise it builds replacement
// contents, lists and sorts the new tables, takes checksums, and writes directory and tables. name
// and codeToGID may be null, meaning no change is asked for.
void FoFiTrueType::rewriteForRasterizer(ByteOutputCallback outputFunc, void *outputStream,
                                        const char *name, const uint16_t *codeToGID) const {
  if (openTypeCFF_) return;

  // An empty table counts as missing here, since empty tables are dropped from the new list and a
  // default has to take their place.
  auto present = [&](const char *tag) {
    uint32_t t = tagOf(tag);
    for (int i = 0; i < nTables_; ++i) {
      if (tables_[i].tag == t && tables_[i].length > 0) return true;
    }
    return false;
  };
  bool missingCmap = !present("cmap");
  bool missingName = !present("name");
  bool missingPost = !present("post");
  bool missingOS2 = !present("OS/2");

  // "loca": glyphs too short for a glyph header are emptied; out-of-order
  // offsets need the glyphs laid out anew.
  std::vector<TrueTypeLoca> loca = readLoca();
  bool badLoca = false;
  // For glyph offsets 100 and 108 the glyph is moved to 108 and so has length 0. The loop runs
  // upwards, so the next entry is still the font's own value when it is compared.
  for (int g = 0; g < nGlyphs_; ++g) {
    int span = loca[g + 1].origOffset - loca[g].origOffset;
    if (span > 0 && span < 12) {
      loca[g].origOffset = loca[g + 1].origOffset;
      badLoca = true;
    }
  }
  for (int g = 1; g <= nGlyphs_; ++g) {
    if (loca[g].origOffset < loca[g - 1].origOffset) badLoca = true;
  }

  int nZeroLength = 0, nBogus = 0;
  for (int i = 0; i < nTables_; ++i) {
    if (tables_[i].length == 0) {
      ++nZeroLength;
    } else if (!plausibleTag(tables_[i].tag)) {
      ++nBogus;
    }
  }

  int cmapIdx = findTable("cmap");
  // The table exists, but parse kept none of its subtables.
  bool emptyCmap = !missingCmap && nCmaps_ == 0;
  int64_t cmapLength = 0;
  bool badCmapLength = false;
  if (!missingCmap && cmapIdx >= 0 && tables_[cmapIdx].length > 0 && nCmaps_ > 0) {
    int64_t extent = 0;
    for (int j = 0; j < nCmaps_; ++j) {
      // How far a subtable reaches, counted from the start of the "cmap" table. If the directory
      // gives the table 100 bytes but a subtable ends at 300, the table is copied with 300 bytes.
      int64_t e =
          static_cast<int64_t>(cmaps_[j].offset) + cmaps_[j].length - tables_[cmapIdx].offset;
      if (e > extent) extent = e;
    }
    if (extent > tables_[cmapIdx].length) {
      badCmapLength = true;
      // Never past the end of the data: what is there is kept.
      int64_t room = static_cast<int64_t>(length_) - tables_[cmapIdx].offset;
      cmapLength = extent < room ? extent : room;
    }
  }

  int hheaIdx = findTable("hhea");
  int hmtxIdx = findTable("hmtx");
  bool ok = true;
  // If the count of long metrics cannot be read, the metrics are taken as complete and the two
  // tables are copied as they are.
  int nLongMetrics =
      hheaIdx >= 0 ? getU16(static_cast<int64_t>(tables_[hheaIdx].offset) + 34, ok) : nGlyphs_;
  if (!ok) nLongMetrics = nGlyphs_;
  bool abbrevHMTX = nLongMetrics < nGlyphs_;

  if (!missingCmap && !missingName && !missingPost && !missingOS2 && !badLoca && !nZeroLength &&
      !nBogus && !emptyCmap && !badCmapLength && !abbrevHMTX && !name && !codeToGID) {
    outputFunc(outputStream, reinterpret_cast<const char *>(data_), length_);
    return;
  }

  // Replacement tables.
  int glyfTotal = 0;
  bool locaLong = locaFormat_ != 0;
  std::string newLoca;
  if (badLoca) {
    // Lengths are set only on this path. With a good "loca" the entries keep length 0 and the
    // glyph table is copied in one piece.
    glyfTotal = layoutGlyphs(loca);
    if (glyfTotal > maxShortLocaOffset) locaLong = true;
    newLoca = locaBytes(loca, locaLong);
  }
  std::string newName = name ? nameTableFor(name) : std::string();
  std::string newCmap;
  if (codeToGID) {
    newCmap = bytesOf(newCmapHead, sizeof newCmapHead);
    // codeToGID must have 256 entries, one for each code the new subtable covers.
    for (int code = 0; code < 256; ++code) appendU16(newCmap, codeToGID[code]);
  }
  std::string newHhea, newHmtx;
  if (abbrevHMTX) fullHorizontalMetrics(hheaIdx, hmtxIdx, nLongMetrics, &newHhea, &newHmtx);

  // The new table list: every usable old table, its contents replaced where
  // needed, then the tables the font lacks.
  struct NewTable {
    uint32_t tag;
    int64_t inputOffset;  // of the bytes copied from the font
    int64_t length;
    std::string bytes;  // replaced or added contents
    // Chooses where the contents come from: bytes when set, otherwise the font's own data.
    bool replaced;
    bool isLoca;
    bool isGlyf;
    uint32_t checksum;
    int64_t offset;
  };
  std::vector<NewTable> newTables;
  for (int i = 0; i < nTables_; ++i) {
    const TrueTypeTableEntry &t = tables_[i];
    // Leaving out empty and damaged entries cannot lose a needed table for good: the four checked
    // above are added back with default contents.
    if (t.length == 0 || !plausibleTag(t.tag)) continue;
    NewTable nt{t.tag, t.offset, t.length, std::string(), false, false, false, 0, 0};
    if (t.tag == tagOf("cmap")) {
      if (codeToGID) {
        nt.bytes = newCmap;
        nt.replaced = true;
      } else if (emptyCmap) {
        nt.bytes = bytesOf(defaultCmapTable, sizeof defaultCmapTable);
        nt.replaced = true;
      } else if (badCmapLength) {
        // Only the length grows; the contents still come from the font, starting at the old
        // offset.
        nt.length = cmapLength;
      }
    } else if (t.tag == tagOf("loca") && badLoca) {
      nt.bytes = newLoca;
      nt.replaced = true;
      nt.isLoca = true;
    } else if (t.tag == tagOf("glyf") && badLoca) {
      // The glyph table has to be rewritten together with "loca", because its new offsets describe
      // the padded layout.
      nt.length = glyfTotal;
      nt.isGlyf = true;
    } else if (t.tag == tagOf("name") && name) {
      nt.bytes = newName;
      nt.replaced = true;
    } else if (t.tag == tagOf("hhea") && abbrevHMTX) {
      nt.bytes = newHhea;
      nt.replaced = true;
    } else if (t.tag == tagOf("hmtx") && abbrevHMTX) {
      nt.bytes = newHmtx;
      nt.replaced = true;
    }
    newTables.push_back(std::move(nt));
  }
  auto addTable = [&](const char *tag, std::string bytes) {
    // Length and checksum are filled in by the loop below and the offset by writeTableDirectory,
    // so they start at 0.
    newTables.push_back(NewTable{tagOf(tag), 0, 0, std::move(bytes), true, false, false, 0, 0});
  };
  if (missingCmap) {
    addTable("cmap", codeToGID ? newCmap : bytesOf(defaultCmapTable, sizeof defaultCmapTable));
  }
  if (missingName)
    addTable("name", name ? newName : bytesOf(defaultNameTable, sizeof defaultNameTable));
  if (missingPost) addTable("post", bytesOf(defaultPostTable, sizeof defaultPostTable));
  if (missingOS2) addTable("OS/2", bytesOf(defaultOS2Table, sizeof defaultOS2Table));
  // The directory must be in tag order for binary searches. Capitals sort first, so "OS/2" comes
  // before "cmap"; tables with the same tag keep their order.
  std::stable_sort(newTables.begin(), newTables.end(),
                   [](const NewTable &a, const NewTable &b) { return a.tag < b.tag; });

  int glyfIdx = findTable("glyf");
  int64_t glyfPos = glyfIdx >= 0 ? tables_[glyfIdx].offset : 0;
  // The bytes written for a table copied from the font: zeros where its
  // region leaves the data. The "head" copy has its adjustment cleared.
  auto copiedBytes = [&](const NewTable &t) {
    std::string s = regionBytes(t.inputOffset, static_cast<int>(t.length));
    if (t.tag == tagOf("head")) {
      if (s.size() >= 12) putU32(s, 8, 0);
      // If the new layout needed long entries, the format field has to say so. It is changed here,
      // so both the checksum and the written bytes include it.
      if (locaLong && locaFormat_ == 0 && s.size() >= 52) putU16(s, 50, 1);
    }
    return s;
  };
  // Lengths and checksums must be final before the directory is made, since it stores both and
  // derives the offsets from the lengths.
  for (NewTable &t : newTables) {
    if (t.replaced) {
      t.length = static_cast<int64_t>(t.bytes.size());
      t.checksum = checksumOf(t.bytes);
    } else if (t.isGlyf) {
      uint32_t sum = 0;
      for (const TrueTypeLoca &l : loca) {
        if (l.len > 0 && checkRegion(glyfPos + l.origOffset, l.len)) {
          sum += tableChecksum(data_ + glyfPos + l.origOffset, l.len);
        }
      }
      t.checksum = sum;
    } else {
      // copiedBytes still has the adjustment at 0 here, which is the state the directory's
      // checksum for "head" must describe.
      t.checksum = checksumOf(copiedBytes(t));
    }
  }

  std::string dir;
  uint32_t sum = writeTableDirectory(newTables, dir);
  emitText(outputFunc, outputStream, dir);

  static const char zeros[4] = {0, 0, 0, 0};
  // The same order and padding as in writeTableDirectory, on which the offsets already written
  // depend.
  for (const NewTable &t : newTables) {
    if (t.replaced) {
      emitText(outputFunc, outputStream, t.bytes);
    } else if (t.isGlyf) {
      for (const TrueTypeLoca &l : loca) {
        if (l.len <= 0) continue;
        emitText(outputFunc, outputStream, regionBytes(glyfPos + l.origOffset, l.len));
        // A glyph of 10 bytes is followed by 2 zeros, as layoutGlyphs counted it.
        if (l.len % 4) outputFunc(outputStream, zeros, 4 - l.len % 4);
      }
    } else {
      std::string s = copiedBytes(t);
      // The adjustment can be filled in only now, as it depends on the sum over all tables and the
      // directory.
      if (t.tag == tagOf("head") && s.size() >= 12) putU32(s, 8, checksumMagic - sum);
      emitText(outputFunc, outputStream, s);
    }
    // Pads the table to four bytes. A glyph table laid out anew already has a multiple of four and
    // gets nothing more.
    if (t.length % 4) outputFunc(outputStream, zeros, static_cast<int>(4 - t.length % 4));
  }
}
