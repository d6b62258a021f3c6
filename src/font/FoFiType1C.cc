/*
 * Reads a CFF font program and writes its glyphs out again as Type 1, CIDFontType 0 or Type 0
 * PostScript fonts. Parsing runs once, from make, and fills the indexes, dictionaries, charset and
 * encoding that the writers later use. Each writer fetches a glyph's Type 2 charstring, turns it
 * into an encrypted Type 1 charstring with its subroutines expanded in place, and sends it out
 * through eexec or as hex data. Dictionaries and charstrings are read by the same token reader
 * into one operand stack held in the object, so a parser can do only one of these jobs at a time.
 * Operator budgets, restarted by each writer, bound the work a font can cause.
 */
#include "font/FoFiType1C.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "font/FoFiEncodings.h"
#include "font/FoFiNameMap.h"
#include "font/FoFiType1CTables.h"
#include "util/Error.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

// DICT numbers become integers by truncation; values beyond int32 (or NaN)
// must not reach an undefined conversion.
int truncateToInt(double x) {
  // NaN compares false with both limits below, so without this test it would fall through to the
  // cast.
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(x);
}

// Positions from file data are kept in int64 while they are checked; one
// that cannot be a position in the buffer becomes -1, which every reader
// rejects.
int toPosition(int64_t x) {
  return x >= 0 && x <= 0x7fffffff ? static_cast<int>(x) : -1;
}

}  // namespace

// The single way from bytes to a parser: a font that fails at any step of parse is deleted here,
// so callers get either a complete parser or null. The destructor therefore has to cope with an
// object that parse left half filled.
FoFiType1C *FoFiType1C::make(const char *buffer, int length, bool ownsBuffer) {
  FoFiType1C *ff = new FoFiType1C(buffer, length, ownsBuffer);
  if (!ff->parse()) {
    delete ff;
    return nullptr;
  }
  return ff;
}

FoFiType1C *FoFiType1C::createFromBuffer(const char *buffer, int length) {
  return make(buffer, length, false);
}

FoFiType1C *FoFiType1C::createFromFile(const char *fileName) {
  return fromWholeFile(fileName, make);
}

FoFiType1C::FoFiType1C(const char *buffer, int length, bool ownsBuffer)
    : FoFiBase(buffer, length, ownsBuffer),
      name_(nullptr),
      encoding_(nullptr),
      nameIndex_(),
      topDictIndex_(),
      stringIndex_(),
      gsubrIndex_(),
      charStringsIndex_(),
      topDict_(),
      privateDicts_(nullptr),
      nGlyphs_(0),
      nPrivateDicts_(0),
      fdSelect_(nullptr),
      charset_(nullptr),
      charsetLength_(0),
      gsubrBias_(0),
      parsedOk_(false),
      ops_(),
      nOps_(0),
      lastOp_(),
      nHints_(0),
      firstOp_(false),
      openPath_(false),
      opsLeft_(0),
      fontOpsLeft_(0),
      budgetPassed_(false) {
  startConversionBudget();
}

// Subroutine calls can expand a few bytes into a very large number of operators, so the work
// allowed grows with the size of the font, with a floor for small ones. Each writer calls this
// first; without that, a second conversion from the same parser would start with what the first
// one left over.
void FoFiType1C::startConversionBudget() {
  fontOpsLeft_ = std::max<int64_t>(minFontOps, fontOpsPerByte * getLength());
}

// The encoding and the charset may point at shared static tables, which must not be freed; any
// other value was allocated by makeEncoding or readCharset. A new predefined table has to be added
// to these tests as well.
FoFiType1C::~FoFiType1C() {
  delete name_;
  if (encoding_ && encoding_ != FoFiStandardEncoding && encoding_ != FoFiExpertEncoding) {
    char **own = const_cast<char **>(encoding_);
    for (int i = 0; i < 256; ++i) gFree(own[i]);
    gFree(own);
  }
  // The dictionaries were allocated as raw memory and are released without running destructors, so
  // CffPrivateDict has to stay plain data with no owning members.
  gFree(privateDicts_);
  gFree(fdSelect_);
  if (charset_ != FoFiCffISOAdobeCharset && charset_ != FoFiCffExpertCharset &&
      charset_ != FoFiCffExpertSubsetCharset) {
    gFree(const_cast<unsigned short *>(charset_));
  }
}

const char *FoFiType1C::getName() const {
  return name_ ? name_->getCString() : nullptr;
}

// The predefined charsets have their own fixed lengths, which can be smaller than the glyph count.
// Glyphs past the end read as 0, which is .notdef in a name-keyed font and CID 0 in a CID-keyed
// one.
int FoFiType1C::charsetSid(int gid) const {
  return gid >= 0 && gid < charsetLength_ ? charset_[gid] : 0;
}

// The index read from the file is not checked when it is loaded, so it is checked here: one beyond
// the dictionaries selects dictionary 0. Callers can index privateDicts_ with the result directly.
int FoFiType1C::fdForGlyph(int gid) const {
  if (!fdSelect_ || gid < 0 || gid >= nGlyphs_) return 0;
  int fd = fdSelect_[gid];
  return fd < nPrivateDicts_ ? fd : 0;
}

// In a CID-keyed font the charset holds CIDs, so the map is the charset turned round. Its size is
// the highest CID plus one: CIDs 0, 5 and 9 give a map of 10 entries. CIDs with no glyph map to
// glyph 0, unlike in cidGlyphTable, which marks them with -1. If two glyphs claim one CID, the
// later glyph wins.
unsigned short *FoFiType1C::cidToGlyphMap(int *count) const {
  *count = 0;
  if (!isCIDKeyed()) return nullptr;
  int n = 0;
  for (int gid = 0; gid < nGlyphs_; ++gid) {
    if (charsetSid(gid) > n) n = charsetSid(gid);
  }
  ++n;
  unsigned short *map = static_cast<unsigned short *>(gAllocArray(n, sizeof(unsigned short)));
  memset(map, 0, n * sizeof(unsigned short));
  for (int gid = 0; gid < nGlyphs_; ++gid) map[charsetSid(gid)] = static_cast<unsigned short>(gid);
  *count = n;
  return map;
}

//------------------------------------------------------------------------
// parsing
//------------------------------------------------------------------------

bool FoFiType1C::parse() {
  parsedOk_ = true;

  // Some embedded CFF streams carry a stray byte before the header.
  if (length_ > 0 && data_[0] != 1) {
    ++data_;
    --length_;
  }

  // Byte 2 of the header is the header size. The name, top dictionary, string and global
  // subroutine indexes follow one another with no offsets of their own, so each can be found only
  // from the end of the one before it and the order of these reads is fixed.
  readIndexHeader(getU8(2, parsedOk_), nameIndex_, parsedOk_);
  readIndexHeader(nameIndex_.dataEnd, topDictIndex_, parsedOk_);
  readIndexHeader(topDictIndex_.dataEnd, stringIndex_, parsedOk_);
  readIndexHeader(stringIndex_.dataEnd, gsubrIndex_, parsedOk_);
  if (!parsedOk_) return false;
  // Subroutine numbers are stored with a bias taken off, so that the low indexes fit short operand
  // encodings. With fewer than 1240 subroutines, the operand -107 calls subroutine 0.
  // convertSubrCall applies the same thresholds to local subroutines.
  gsubrBias_ = gsubrIndex_.count < 1240 ? 107 : gsubrIndex_.count < 33900 ? 1131 : 32768;

  CffIndexEntry entry;
  readIndexEntry(nameIndex_, 0, entry, parsedOk_);
  if (!parsedOk_) return false;
  name_ = new GString(reinterpret_cast<const char *>(data_ + entry.pos), entry.length);

  // This has to come before the steps below, which take their offsets from topDict_ and depend on
  // whether the font is CID-keyed. It reports failure only through parsedOk_, which is tested
  // after the private dictionaries are set up.
  parseTopDict();

  if (isCIDKeyed() && topDict_.fdArrayOffset != 0) {
    CffIndex fdIndex;
    readIndexHeader(topDict_.fdArrayOffset, fdIndex, parsedOk_);
    if (!parsedOk_) return false;
    // An empty FDArray is taken as none: every glyph then uses one
    // private dictionary with the defaults.
    nPrivateDicts_ = fdIndex.count > 0 ? fdIndex.count : 1;
    privateDicts_ =
        static_cast<CffPrivateDict *>(gAllocArray(nPrivateDicts_, sizeof(CffPrivateDict)));
    // Gives entry 0 its defaults, which matters when the array is empty. Otherwise the loop below
    // fills every entry, entry 0 again included; the raw allocation holds no usable values until
    // then.
    parsePrivateDict(0, 0, privateDicts_[0]);
    for (int i = 0; i < fdIndex.count; ++i) {
      readIndexEntry(fdIndex, i, entry, parsedOk_);
      if (!parsedOk_) return false;
      parseFontDict(entry.pos, entry.length, privateDicts_[i]);
      if (!parsedOk_) return false;
    }
  } else {
    nPrivateDicts_ = 1;
    privateDicts_ = static_cast<CffPrivateDict *>(gAllocArray(1, sizeof(CffPrivateDict)));
    if (isCIDKeyed()) {
      parsePrivateDict(0, 0, privateDicts_[0]);
    } else {
      parsePrivateDict(topDict_.privateOffset, topDict_.privateSize, privateDicts_[0]);
    }
  }
  if (!parsedOk_) return false;

  if (topDict_.charStringsOffset <= 0) return false;
  readIndexHeader(topDict_.charStringsOffset, charStringsIndex_, parsedOk_);
  if (!parsedOk_) return false;
  // The glyph count is the number of charstrings. The FD selection, the charset and the encoding
  // are all sized or limited by it, so they can be read only after this line; the encoding also
  // needs the charset, which gives the name of each glyph.
  nGlyphs_ = charStringsIndex_.count;
  if (isCIDKeyed() && !readFdSelect()) return false;
  if (!readCharset()) return false;

  // CID-keyed and synthetic fonts keep a null encoding, which writeType1Font has to allow for. For
  // other fonts a damaged encoding clears parsedOk_ and so rejects the whole font.
  if (topDict_.firstOperator != cffOpROS && topDict_.firstOperator != cffOpSyntheticBase) {
    makeEncoding();
  }
  return parsedOk_;
}

// An INDEX is a 16-bit count, an offset size, count + 1 offsets and then the data. On failure ok
// is cleared and never set, so one flag can collect the result of several calls. The data range
// stored is checked against the buffer here, and readIndexEntry relies on it.
void FoFiType1C::readIndexHeader(int64_t pos, CffIndex &index, bool &ok) const {
  index.pos = toPosition(pos);
  index.count = getU16(pos, ok);
  if (index.count == 0) {
    // An empty INDEX is just its count.
    index.offSize = 0;
    index.dataStart = index.dataEnd = toPosition(pos + 2);
    if (index.dataStart < 0) ok = false;
    return;
  }
  index.offSize = getU8(pos + 2, ok);
  if (index.offSize < 1 || index.offSize > 4) {
    ok = false;
    index.offSize = 0;
    index.dataStart = index.dataEnd = 0;
    return;
  }
  // Offsets count from 1, so dataStart is the byte before the first data byte. With the index at
  // 10, two entries and 1-byte offsets, the offsets lie at 13 to 15, dataStart is 15 and offset 1
  // leads to 16. The last offset gives dataEnd, which is also where a following index begins.
  int64_t start = pos + 2 + static_cast<int64_t>(index.count + 1) * index.offSize;
  if (start < 0 || start >= length_) {
    ok = false;
    index.dataStart = index.dataEnd = 0;
    return;
  }
  int64_t end = start + getUVar(pos + 3 + static_cast<int64_t>(index.count) * index.offSize,
                                index.offSize, ok);
  if (end < start || end > length_) {
    ok = false;
    end = start;
  }
  index.dataStart = static_cast<int>(start);
  index.dataEnd = static_cast<int>(end);
}

// Entry i runs from offset i to offset i + 1, which is why the index stores one more offset than
// it has entries. A bad entry clears ok and gets length 0; most callers pass a local flag, so that
// one damaged glyph or subroutine does not fail the font.
void FoFiType1C::readIndexEntry(const CffIndex &index, int i, CffIndexEntry &entry,
                                bool &ok) const {
  if (i < 0 || i >= index.count) {
    ok = false;
    return;
  }
  int64_t offsets = static_cast<int64_t>(index.pos) + 3;
  int64_t start =
      index.dataStart + static_cast<int64_t>(getUVar(
                            offsets + static_cast<int64_t>(i) * index.offSize, index.offSize, ok));
  int64_t end = index.dataStart +
                static_cast<int64_t>(getUVar(offsets + static_cast<int64_t>(i + 1) * index.offSize,
                                             index.offSize, ok));
  // Offsets start at 1: an entry may be empty but never begins before the
  // data or ends past it.
  if (start < index.dataStart || start > index.dataEnd || end <= index.dataStart ||
      end > index.dataEnd || end < start) {
    ok = false;
    entry.pos = 0;
    entry.length = 0;
    return;
  }
  entry.pos = static_cast<int>(start);
  entry.length = static_cast<int>(end - start);
}

// Reads one token and returns the position after it. Numbers and operators alike are stored in
// lastOp_ and pushed on ops_, so a caller that finds an operator has to pop it first. When the
// stack is full the token is dropped from ops_, but lastOp_ still tells what was read.
int64_t FoFiType1C::readDictOperand(int64_t pos, bool charstring, bool &ok) {
  CffOperand op{true, false, 0};
  int b0 = getU8(pos++, ok);
  if (b0 == 28) {
    int x = getU16(pos, ok);
    op.value = (x & 0x8000) ? x - 0x10000 : x;
    pos += 2;
  } else if (!charstring && b0 == 29) {
    op.value = static_cast<int32_t>(getU32(pos, ok));
    pos += 4;
  } else if (!charstring && b0 == 30) {
    // A real number in nibbles: 0-9 digits, a ".", b "E", c "E-", e "-",
    // f the end.
    char buf[65];
    int n = 0;
    bool done = false;
    while (!done && n < 64 && ok) {
      int b = getU8(pos++, ok);
      const int nibbles[2] = {b >> 4, b & 0x0f};
      for (int nibble : nibbles) {
        // The text stops at the end nibble or at 64 characters, which leaves room for the
        // terminator. The bytes 0A 5F hold the nibbles 0, a, 5 and f, and give "0.5".
        if (nibble == 0x0f || n >= 64) {
          done = done || nibble == 0x0f;
          break;
        }
        if (nibble <= 9) {
          buf[n++] = static_cast<char>('0' + nibble);
        } else if (nibble == 0x0a) {
          buf[n++] = '.';
        } else if (nibble == 0x0b) {
          buf[n++] = 'e';
        } else if (nibble == 0x0c) {
          buf[n++] = 'e';
          if (n < 64) buf[n++] = '-';
        } else if (nibble == 0x0d) {
          buf[n++] = ' ';
        } else if (nibble == 0x0e) {
          buf[n++] = '-';
        }
      }
    }
    buf[n] = '\0';
    double x = 0;
    const char *p = buf;
    while (*p == ' ') ++p;
    // from_chars ignores the locale, so the decimal point is always a dot. Text that is no number,
    // or one out of range, counts as 0 and does not fail the font.
    if (std::from_chars(p, buf + n, x).ec != std::errc()) x = 0;
    op.value = x;
    op.isReal = true;
  } else if (b0 >= 32 && b0 <= 246) {
    op.value = b0 - 139;
  } else if (b0 >= 247 && b0 <= 250) {
    // The two-byte forms carry on where the one-byte range of -107 to 107 ends. The bytes 247 0
    // give 108 and 250 255 give 768 + 255 + 108 = 1131; the branch below mirrors this for -108 to
    // -1131.
    op.value = ((b0 - 247) << 8) + getU8(pos++, ok) + 108;
  } else if (b0 >= 251 && b0 <= 254) {
    op.value = -((b0 - 251) << 8) - getU8(pos++, ok) - 108;
  } else if (charstring && b0 == 255) {
    // A 16.16 fixed-point number. It is marked as real even when its fraction is zero, so
    // encodeNumber later writes it as a division.
    op.value = static_cast<int32_t>(getU32(pos, ok)) / 65536.0;
    op.isReal = true;
    pos += 4;
  } else if (b0 == 12) {
    op.isNumber = false;
    // Two-byte operators are numbered 0x0C00 plus their second byte, which keeps them apart from
    // the one-byte operators in every switch below.
    op.value = 0x0C00 + getU8(pos++, ok);
  } else {
    op.isNumber = false;
    op.value = b0;
  }
  lastOp_ = op;
  if (nOps_ < maxOperands) ops_[nOps_++] = op;
  return pos;
}

// A missing operand reads as 0, so the operator handlers need not check how many operands the font
// supplied.
double FoFiType1C::operandValue(int i) const {
  return i >= 0 && i < nOps_ && ops_[i].isNumber ? ops_[i].value : 0;
}

int FoFiType1C::operandInt(int i) const {
  return truncateToInt(operandValue(i));
}

// Each stored value is the difference from the one before, so the differences -15, 15 and 500 give
// -15, 0 and 500. The sum is kept in 64 bits and clamped at each step, since the inputs may be as
// large as an int. Values beyond the capacity are ignored.
int FoFiType1C::getDeltaIntArray(int *arr, int capacity) const {
  int n = nOps_ < capacity ? nOps_ : capacity;
  int64_t x = 0;
  for (int i = 0; i < n; ++i) {
    x += operandInt(i);
    if (x > 0x7fffffff) x = 0x7fffffff;
    if (x < -0x7fffffff) x = -0x7fffffff;
    arr[i] = static_cast<int>(x);
  }
  return n;
}

int FoFiType1C::getDeltaFPArray(double *arr, int capacity) const {
  int n = nOps_ < capacity ? nOps_ : capacity;
  double x = 0;
  for (int i = 0; i < n; ++i) {
    x += operandValue(i);
    arr[i] = x;
  }
  return n;
}

// Collects operands until an operator comes, then calls op with the operator's code while its
// operands are in ops_. The callback returns false to stop the walk. A negative or zero size reads
// nothing, and a read failure clears parsedOk_ and ends the walk without calling op for the broken
// entry.
template <typename F>
void FoFiType1C::walkDict(int64_t pos, int64_t size, F op) {
  int64_t end = pos + size;
  nOps_ = 0;
  while (pos < end) {
    pos = readDictOperand(pos, false, parsedOk_);
    if (!parsedOk_) break;
    if (!lastOp_.isNumber) {
      // The operator itself was pushed when there was room.
      if (nOps_ > 0 && !ops_[nOps_ - 1].isNumber) --nOps_;
      bool goOn = op(static_cast<int>(lastOp_.value));
      nOps_ = 0;
      if (!goOn) break;
    }
  }
  nOps_ = 0;
}

// Sets the values a font may leave out, then overwrites them with what the dictionary holds. A
// repeated operator simply replaces the earlier value. Offsets are stored as read and are checked
// only when something is read through them.
void FoFiType1C::parseTopDict() {
  CffTopDict &d = topDict_;
  d = CffTopDict();
  d.firstOperator = -1;
  d.underlinePosition = -100;
  d.underlineThickness = 50;
  d.charstringType = 2;
  d.fontMatrix[0] = d.fontMatrix[3] = 0.001;

  CffIndexEntry entry;
  readIndexEntry(topDictIndex_, 0, entry, parsedOk_);
  if (!parsedOk_) return;
  walkDict(entry.pos, entry.length, [&](int code) {
    // The first operator tells the kind of font: a CID-keyed dictionary has to begin with ROS and
    // a synthetic one with SyntheticBase. The test is for a negative value because 0 is itself a
    // valid operator.
    if (d.firstOperator < 0) d.firstOperator = code;
    switch (code) {
      case 0:
        d.versionSid = operandInt(0);
        break;
      case 1:
        d.noticeSid = operandInt(0);
        break;
      case 0x0C00:
        d.copyrightSid = operandInt(0);
        break;
      case 2:
        d.fullNameSid = operandInt(0);
        break;
      case 3:
        d.familyNameSid = operandInt(0);
        break;
      case 4:
        d.weightSid = operandInt(0);
        break;
      case 0x0C01:
        d.isFixedPitch = operandInt(0);
        break;
      case 0x0C02:
        d.italicAngle = operandValue(0);
        break;
      case 0x0C03:
        d.underlinePosition = operandValue(0);
        break;
      case 0x0C04:
        d.underlineThickness = operandValue(0);
        break;
      case 0x0C05:
        d.paintType = operandInt(0);
        break;
      case 0x0C06:
        d.charstringType = operandInt(0);
        break;
      case 0x0C07:
        for (int i = 0; i < 6; ++i) d.fontMatrix[i] = operandValue(i);
        // The matrix already holds the default scale, so this flag is the only way for the writers
        // to tell a matrix stated by the font from the default one. They need to know when they
        // divide the scale between a parent font and its descendants.
        d.hasFontMatrix = true;
        break;
      case 13:
        d.uniqueId = operandInt(0);
        break;
      case 5:
        for (int i = 0; i < 4; ++i) d.fontBBox[i] = operandValue(i);
        break;
      case 0x0C08:
        d.strokeWidth = operandValue(0);
        break;
      case 15:
        d.charsetOffset = operandInt(0);
        break;
      case 16:
        d.encodingOffset = operandInt(0);
        break;
      case 17:
        d.charStringsOffset = operandInt(0);
        break;
      case 18:
        d.privateSize = operandInt(0);
        d.privateOffset = operandInt(1);
        break;
      case 0x0C1E:
        d.registrySid = operandInt(0);
        d.orderingSid = operandInt(1);
        d.supplement = operandInt(2);
        break;
      case 0x0C24:
        d.fdArrayOffset = operandInt(0);
        break;
      case 0x0C25:
        d.fdSelectOffset = operandInt(0);
        break;
      default:
        break;
    }
    return true;
  });
}

// Resets the whole dictionary to its defaults before reading, so it also serves to make an empty
// one: offset or size 0 stops after the defaults. The defaults for the blue values and the
// expansion factor have to match the ones privateDictText compares with, or a value would be left
// out wrongly.
void FoFiType1C::parsePrivateDict(int offset, int size, CffPrivateDict &d) {
  d = CffPrivateDict();
  d.blueScale = 0.039625;
  d.blueShift = 7;
  d.blueFuzz = 1;
  d.expansionFactor = 0.06;
  if (offset == 0 || size == 0) return;
  walkDict(offset, size, [&](int code) {
    switch (code) {
      case 6:
        d.nBlueValues = getDeltaIntArray(d.blueValues, 14);
        break;
      case 7:
        d.nOtherBlues = getDeltaIntArray(d.otherBlues, 10);
        break;
      case 8:
        d.nFamilyBlues = getDeltaIntArray(d.familyBlues, 14);
        break;
      case 9:
        d.nFamilyOtherBlues = getDeltaIntArray(d.familyOtherBlues, 10);
        break;
      case 0x0C09:
        d.blueScale = operandValue(0);
        break;
      case 0x0C0A:
        d.blueShift = operandInt(0);
        break;
      case 0x0C0B:
        d.blueFuzz = operandInt(0);
        break;
      case 10:
        d.stdHW = operandValue(0);
        d.hasStdHW = true;
        break;
      case 11:
        d.stdVW = operandValue(0);
        d.hasStdVW = true;
        break;
      case 0x0C0C:
        d.nStemSnapH = getDeltaFPArray(d.stemSnapH, 12);
        break;
      case 0x0C0D:
        d.nStemSnapV = getDeltaFPArray(d.stemSnapV, 12);
        break;
      case 0x0C0E:
        d.forceBold = operandValue(0) != 0;
        d.hasForceBold = true;
        break;
      case 0x0C0F:
        d.forceBoldThreshold = operandValue(0);
        break;
      case 0x0C11:
        d.languageGroup = operandInt(0);
        break;
      case 0x0C12:
        d.expansionFactor = operandValue(0);
        break;
      case 0x0C13:
        d.initialRandomSeed = operandInt(0);
        break;
      case 19: {
        // Subrs are located relative to the Private DICT.
        int64_t subrs = static_cast<int64_t>(offset) + operandInt(0);
        d.subrsOffset = toPosition(subrs);
        break;
      }
      case 20:
        d.defaultWidthX = operandValue(0);
        // Whether a width was given as a real number is kept beside it, because the choice between
        // a plain integer and a division in the converted glyph depends on this flag and not on
        // the value.
        d.defaultWidthXIsReal = nOps_ > 0 && ops_[0].isReal;
        break;
      case 21:
        d.nominalWidthX = operandValue(0);
        d.nominalWidthXIsReal = nOps_ > 0 && ops_[0].isReal;
        break;
      default:
        break;
    }
    return true;
  });
}

// A font dictionary points to its private dictionary, and may have a matrix of its own. Both are
// collected in locals first, since parsePrivateDict clears dict and would wipe a matrix stored
// there earlier. Without a Private operator, the size and offset stay 0 and the defaults result.
void FoFiType1C::parseFontDict(int offset, int size, CffPrivateDict &dict) {
  double fontMatrix[6] = {0, 0, 0, 0, 0, 0};
  bool hasFontMatrix = false;
  int privateSize = 0, privateOffset = 0;
  walkDict(offset, size, [&](int code) {
    if (code == 0x0C07) {
      for (int i = 0; i < 6; ++i) fontMatrix[i] = operandValue(i);
      hasFontMatrix = true;
    } else if (code == 18) {
      if (nOps_ < 2) {
        parsedOk_ = false;
      } else {
        privateSize = operandInt(0);
        privateOffset = operandInt(1);
      }
      return false;
    }
    return true;
  });
  if (!parsedOk_) return;
  parsePrivateDict(privateOffset, privateSize, dict);
  if (hasFontMatrix) {
    memcpy(dict.fontMatrix, fontMatrix, sizeof(fontMatrix));
    dict.hasFontMatrix = true;
  }
}

// Fills one dictionary index per glyph. The array starts as zeros, so a missing table, an unknown
// format and glyphs outside the ranges all mean dictionary 0.
bool FoFiType1C::readFdSelect() {
  fdSelect_ = static_cast<unsigned char *>(gAlloc(nGlyphs_));
  if (nGlyphs_ > 0) memset(fdSelect_, 0, nGlyphs_);
  if (topDict_.fdSelectOffset == 0) return true;
  int64_t pos = topDict_.fdSelectOffset;
  int format = getU8(pos++, parsedOk_);
  if (!parsedOk_) return false;
  if (format == 0) {
    if (!checkRegion(pos, nGlyphs_)) return false;
    if (nGlyphs_ > 0) memcpy(fdSelect_, data_ + pos, nGlyphs_);
  } else if (format == 3) {
    int nRanges = getU16(pos, parsedOk_);
    int gid0 = getU16(pos + 2, parsedOk_);
    pos += 4;
    for (int i = 0; i < nRanges && parsedOk_; ++i) {
      int fd = getU8(pos, parsedOk_);
      int gid1 = getU16(pos + 1, parsedOk_);
      if (!parsedOk_) return false;
      pos += 3;
      // A range ends where the next one begins, so each step reads the start of its successor.
      // Starts 0 and 10 give the first range the glyphs 0 to 9. Starts that go backwards or past
      // the glyph count are refused, which also keeps the memset inside the array.
      if (gid1 < gid0 || gid1 > nGlyphs_) return false;
      if (gid1 > gid0) memset(fdSelect_ + gid0, fd, gid1 - gid0);
      gid0 = gid1;
    }
  }
  return parsedOk_;
}

// Offsets 0, 1 and 2 stand for predefined charsets and are not positions in the data. Any other
// value leads to a table with one entry per glyph from glyph 1 on; glyph 0 is not stored and keeps
// the 0 set by the memset.
bool FoFiType1C::readCharset() {
  int offset = topDict_.charsetOffset;
  if (offset == 0) {
    charset_ = FoFiCffISOAdobeCharset;
    charsetLength_ = fofiCffISOAdobeCharsetSize;
    return true;
  }
  if (offset == 1) {
    charset_ = FoFiCffExpertCharset;
    charsetLength_ = fofiCffExpertCharsetSize;
    return true;
  }
  if (offset == 2) {
    charset_ = FoFiCffExpertSubsetCharset;
    charsetLength_ = fofiCffExpertSubsetCharsetSize;
    return true;
  }
  unsigned short *own =
      static_cast<unsigned short *>(gAllocArray(nGlyphs_, sizeof(unsigned short)));
  if (nGlyphs_ > 0) memset(own, 0, nGlyphs_ * sizeof(unsigned short));
  charset_ = own;
  charsetLength_ = nGlyphs_;
  int64_t pos = offset;
  int format = getU8(pos++, parsedOk_);
  if (format == 0) {
    for (int gid = 1; gid < nGlyphs_ && parsedOk_; ++gid, pos += 2) {
      own[gid] = static_cast<unsigned short>(getU16(pos, parsedOk_));
    }
  } else if (format == 1 || format == 2) {
    int gid = 1;
    while (gid < nGlyphs_ && parsedOk_) {
      int sid = getU16(pos, parsedOk_);
      int nLeft = format == 1 ? getU8(pos + 2, parsedOk_) : getU16(pos + 2, parsedOk_);
      pos += format == 1 ? 3 : 4;
      // A range is a first identifier and the number that follow it: 34 with 2 left gives three
      // glyphs 34, 35 and 36. A range that runs past the last glyph is cut off there.
      for (int j = 0; j <= nLeft && gid < nGlyphs_ && parsedOk_; ++j) {
        own[gid++] = static_cast<unsigned short>(sid++);
      }
    }
  }
  if (!parsedOk_) {
    gFree(own);
    // Cleared because the destructor would otherwise free the same array a second time when make
    // deletes the parser.
    charset_ = nullptr;
    charsetLength_ = 0;
    return false;
  }
  return true;
}

// Builds the table from code to glyph name. The table is stored in encoding_ before it is filled,
// so the destructor frees the names already copied if a read fails halfway. The seven low bits of
// the format choose between a list of codes and ranges of codes; the high bit announces
// supplements.
void FoFiType1C::makeEncoding() {
  if (topDict_.encodingOffset == 0) {
    encoding_ = FoFiStandardEncoding;
    return;
  }
  if (topDict_.encodingOffset == 1) {
    encoding_ = FoFiExpertEncoding;
    return;
  }
  char **table = static_cast<char **>(gAllocArray(256, sizeof(char *)));
  for (int i = 0; i < 256; ++i) table[i] = nullptr;
  encoding_ = table;

  char buf[256];
  auto setName = [&](int code, int sid) {
    const char *s = stringForSid(sid, buf, parsedOk_);
    if (!parsedOk_) return false;
    // A code may be named twice, by the main table and again by a supplement. The later name
    // replaces the earlier one, which has to be freed.
    gFree(table[code]);
    table[code] = gCopyString(s);
    return true;
  };

  int64_t pos = topDict_.encodingOffset;
  int format = getU8(pos++, parsedOk_);
  if (!parsedOk_) return;
  if ((format & 0x7f) == 0) {
    int nCodes = 1 + getU8(pos++, parsedOk_);
    if (!parsedOk_) return;
    if (nCodes > nGlyphs_) nCodes = nGlyphs_;
    // Codes are listed for glyph 1 onwards, since .notdef has none. That is why nCodes is one more
    // than the stored count.
    for (int gid = 1; gid < nCodes; ++gid) {
      int code = getU8(pos++, parsedOk_);
      if (!parsedOk_ || !setName(code, charsetSid(gid))) return;
    }
  } else if ((format & 0x7f) == 1) {
    int nRanges = getU8(pos++, parsedOk_);
    if (!parsedOk_) return;
    int gid = 1;
    for (int i = 0; i < nRanges; ++i) {
      int code = getU8(pos++, parsedOk_);
      int nLeft = getU8(pos++, parsedOk_);
      if (!parsedOk_) return;
      // Code 65 with 2 left gives the codes 65, 66 and 67 to three successive glyphs. The code can
      // run past 255 in a damaged font; such glyphs still use up their place in the sequence but
      // get no entry.
      for (int j = 0; j <= nLeft && gid < nGlyphs_; ++j, ++code, ++gid) {
        if (code < 256 && !setName(code, charsetSid(gid))) return;
      }
    }
  }
  if (format & 0x80) {
    // Supplements give further codes to glyphs that already have one.
    int nSups = getU8(pos++, parsedOk_);
    if (!parsedOk_) return;
    for (int i = 0; i < nSups; ++i) {
      int code = getU8(pos++, parsedOk_);
      int sid = getU16(pos, parsedOk_);
      pos += 2;
      if (!parsedOk_ || !setName(code, sid)) return;
    }
  }
}

// The low identifiers name the standard strings, and the rest count on into the font's own string
// index. The caller's buffer has to hold 256 bytes, because font strings are cut at 255. The flag
// ok is only ever cleared, so a caller that goes on after a failure has to set it again itself.
const char *FoFiType1C::stringForSid(int sid, char *buf, bool &ok) const {
  if (sid >= 0 && sid < fofiCffNumStandardStrings) {
    strcpy(buf, FoFiCffStandardStrings[sid]);
    return buf;
  }
  CffIndexEntry entry;
  bool entryOk = sid >= 0;
  if (entryOk) readIndexEntry(stringIndex_, sid - fofiCffNumStandardStrings, entry, entryOk);
  if (!entryOk) {
    ok = false;
    buf[0] = '\0';
    return buf;
  }
  int n = entry.length > 255 ? 255 : entry.length;
  memcpy(buf, data_ + entry.pos, n);
  buf[n] = '\0';
  return buf;
}

//------------------------------------------------------------------------
// charstring conversion and eexec encryption
//------------------------------------------------------------------------

namespace {

// A number with its kind, as the conversion carries it to the output.
struct CsNum {
  double value;
  bool isReal;
};

// A sum is real as soon as one part is real; otherwise a fraction could be lost when a total such
// as the one in hintless or flex output is written as an integer.
CsNum operator+(CsNum a, CsNum b) {
  return {a.value + b.value, a.isReal || b.isReal};
}
CsNum operator-(CsNum a) {
  return {-a.value, a.isReal};
}

constexpr uint16_t charstringKey = 4330;
constexpr uint16_t eexecKey = 55665;

// Encrypts in place from start to the end of the text, so a buffer that already holds earlier,
// encrypted glyphs can be extended. Each cipher byte feeds the key for the next one.
void encryptCharstring(GString *out, int start) {
  uint16_t r = charstringKey;
  char *p = out->getCString() + start;
  for (int i = start; i < out->getLength(); ++i, ++p) {
    unsigned char c = static_cast<unsigned char>(*p) ^ (r >> 8);
    // The unsigned arithmetic matters: the product can reach about 3.5 billion, which fits 32
    // unsigned bits but would overflow an int.
    r = static_cast<uint16_t>((c + static_cast<uint32_t>(r)) * 52845u + 22719u);
    *p = static_cast<char>(c);
  }
}

// Writes text through the callback and deletes it.
void emit(ByteOutputCallback outputFunc, void *outputStream, GString *s) {
  outputFunc(outputStream, s->getCString(), s->getLength());
  delete s;
}

void emitText(ByteOutputCallback outputFunc, void *outputStream, const char *s) {
  outputFunc(outputStream, s, static_cast<int>(strlen(s)));
}

// Text from the font inside PostScript string parentheses.
std::string psStringText(const char *s) {
  // A backslash is put before backslashes and parentheses, so A(B becomes A\(B. An unmatched
  // parenthesis would otherwise change where the PostScript string ends.
  std::string t;
  for (; *s; ++s) {
    if (*s == '\\' || *s == '(' || *s == ')') t += '\\';
    t += *s;
  }
  return t;
}

}  // namespace

void FoFiType1C::encodeNumber(double value, bool isReal, GString *out) {
  unsigned char buf[12];
  int n = 0;
  if (isReal && value >= -32768 && value < 32768) {
    // A Type 1 charstring has no fractional numbers, so a real is written as its value times 256,
    // then 256, then the div operator. 1.5 becomes 384 256 div. Digits finer than 1/256 are cut
    // off. The range test above keeps the product within 32 bits.
    int32_t x = static_cast<int32_t>(value * 256);
    buf[0] = 255;
    buf[1] = static_cast<unsigned char>(x >> 24);
    buf[2] = static_cast<unsigned char>(x >> 16);
    buf[3] = static_cast<unsigned char>(x >> 8);
    buf[4] = static_cast<unsigned char>(x);
    const unsigned char divide[7] = {255, 0, 0, 1, 0, 12, 12};
    memcpy(buf + 5, divide, 7);
    n = 12;
  } else {
    // A real too large for the 16.16 division form is written rounded, so
    // that the operand count of its operator stays right.
    int v = truncateToInt(isReal ? std::round(value) : value);
    if (v >= -107 && v <= 107) {
      buf[0] = static_cast<unsigned char>(v + 139);
      n = 1;
    } else if (v >= 108 && v <= 1131) {
      // The inverse of the two-byte form in readDictOperand. For 500 the rest is 392, which gives
      // the bytes 248 and 136, and reading them back gives 256 + 136 + 108 = 500.
      buf[0] = static_cast<unsigned char>(((v - 108) >> 8) + 247);
      buf[1] = static_cast<unsigned char>((v - 108) & 0xff);
      n = 2;
    } else if (v >= -1131 && v <= -108) {
      buf[0] = static_cast<unsigned char>(((-108 - v) >> 8) + 251);
      buf[1] = static_cast<unsigned char>((-108 - v) & 0xff);
      n = 2;
    } else {
      uint32_t u = static_cast<uint32_t>(v);
      buf[0] = 255;
      buf[1] = static_cast<unsigned char>(u >> 24);
      buf[2] = static_cast<unsigned char>(u >> 16);
      buf[3] = static_cast<unsigned char>(u >> 8);
      buf[4] = static_cast<unsigned char>(u);
      n = 5;
    }
  }
  out->appendBytes(reinterpret_cast<const char *>(buf), n);
}

// Writes hsbw with a side bearing of 0. A width in the charstring is relative to nominalWidthX:
// with a nominal width of 500, the operand 56 means 556. Without one, the glyph has defaultWidthX
// as it stands.
void FoFiType1C::writeGlyphWidth(bool useOperand, GString *out, const CffPrivateDict &pDict) {
  CsNum width;
  if (useOperand) {
    bool real = nOps_ > 0 && ops_[0].isReal;
    width = CsNum{operandValue(0), real} + CsNum{pDict.nominalWidthX, pDict.nominalWidthXIsReal};
    if (nOps_ > 0) {
      // The width comes before the operator's own operands. Taking it off moves those down to
      // index 0, where the handlers expect them, so callers have to make their CharstringWriter
      // after this.
      memmove(ops_, ops_ + 1, (nOps_ - 1) * sizeof(CffOperand));
      --nOps_;
    }
  } else {
    width = {pDict.defaultWidthX, pDict.defaultWidthXIsReal};
  }
  encodeNumber(0, false, out);
  encodeNumber(width.value, width.isReal, out);
  out->appendChar(13);
}

// Converts one glyph and appends it to out. A top-level call resets the state of the glyph: stack,
// hint count, width and open path. It encrypts only what it added, and only at the end, since the
// cipher runs over the finished bytes.
void FoFiType1C::convertCharstring(int pos, int charstringLength, GString *out,
                                   const CffIndex &subrIdx, const CffPrivateDict &pDict, bool top) {
  int start = out->getLength();
  if (top) {
    // A Type 1 interpreter throws away the first four bytes of a decrypted charstring unless lenIV
    // says otherwise. privateDictText writes no lenIV, so these four fillers have to be there.
    out->appendBytes("\x49\x3a\x93\x86", 4);
    nOps_ = 0;
    nHints_ = 0;
    firstOp_ = true;
    openPath_ = false;
    opsLeft_ = maxCharstringOps;
  } else if (opsLeft_ <= 0) {
    opsLeft_ = maxCharstringOps;
  }
  if (fontOpsLeft_ > 0) {
    convertCharstringAt(pos, charstringLength, out, subrIdx, pDict, top ? 0 : 1);
  } else if (top) {
    // Past the font's budget: the glyph keeps its place, with no outline.
    encodeNumber(0, false, out);
    encodeNumber(0, false, out);
    out->appendChar(13);  // hsbw
    out->appendChar(14);  // endchar
  }
  if (fontOpsLeft_ <= 0 && !budgetPassed_) {
    // The flag keeps the message from being repeated for each glyph that is left.
    // startConversionBudget does not clear it.
    budgetPassed_ = true;
    reportError(
        -1,
        "Font '%s': its outlines pass the conversion budget of %lld operators; "
        "the remaining glyphs are written without outlines",
        FoFiNameMap::safeFontName(getName()).c_str(),
        static_cast<long long>(std::max<int64_t>(minFontOps, fontOpsPerByte * getLength())));
  }
  if (top) encryptCharstring(out, start);
}

namespace {

// The operands of one charstring operator, read the way the conversion
// writes them, and the output they go to.
class CharstringWriter {
 public:
  CharstringWriter(const CffOperand *ops, int nOps, GString *out)
      : ops_(ops), nOps_(nOps), out_(out) {}

  int count() const { return nOps_; }
  // Operand i; operands an operator is short of read as integer 0.
  CsNum arg(int i) const {
    // Damaged charstrings can give an operator too few operands. Reading zeros keeps the count of
    // numbers written right for the Type 1 operator that follows.
    if (i < 0 || i >= nOps_ || !ops_[i].isNumber) return {0, false};
    return {ops_[i].value, ops_[i].isReal};
  }
  void put(CsNum x) const { FoFiType1C::encodeNumber(x.value, x.isReal, out_); }
  void putArg(int i) const { put(arg(i)); }
  void putZero() const { put({0, false}); }
  // A Type 1 operator: one byte, or 12 and a byte for the 0x0C00 codes.
  void putOp(int op) const {
    if (op >= 0x0C00) {
      out_->appendChar(12);
      out_->appendChar(static_cast<char>(op - 0x0C00));
    } else {
      out_->appendChar(static_cast<char>(op));
    }
  }

 private:
  const CffOperand *ops_;
  int nOps_;
  GString *out_;
};

constexpr int kRLineTo = 5, kRRCurveTo = 8;

// rlineto, hlineto, vlineto, rcurveline and rlinecurve as Type 1 lines and
// curves.
void writeLines(int op, const CharstringWriter &w) {
  int n = w.count();
  switch (op) {
    case 5:  // rlineto
      for (int k = 0; k < n; k += 2) {
        w.putArg(k);
        w.putArg(k + 1);
        w.putOp(kRLineTo);
      }
      break;
    case 6:    // hlineto
    case 7: {  // vlineto
      int other = op == 6 ? 7 : 6;
      // One operator draws a run of lines that alternate between horizontal and vertical, starting
      // with the direction it names. Type 1 takes a single length each time, so the run is split
      // up. The codes 6 and 7 mean the same in both formats.
      for (int k = 0; k < n; ++k) {
        w.putArg(k);
        w.putOp(k % 2 == 0 ? op : other);
      }
      break;
    }
    case 24: {  // rcurveline
      int k = 0;
      // Curves are taken while at least two operands would be left for the closing line. With 14
      // operands, the curves use 0 to 5 and 6 to 11 and the line gets 12 and 13.
      for (; n - (k + 6) >= 2; k += 6) {
        for (int j = 0; j < 6; ++j) w.putArg(k + j);
        w.putOp(kRRCurveTo);
      }
      w.putArg(k);
      w.putArg(k + 1);
      w.putOp(kRLineTo);
      break;
    }
    case 25: {  // rlinecurve
      int k = 0;
      // The reverse case: lines are taken while more than the six operands of the closing curve
      // remain. With 10 operands there are two lines, and the curve uses 4 to 9.
      for (; n - k > 6; k += 2) {
        w.putArg(k);
        w.putArg(k + 1);
        w.putOp(kRLineTo);
      }
      for (int j = 0; j < 6; ++j) w.putArg(k + j);
      w.putOp(kRRCurveTo);
      break;
    }
    default:
      break;
  }
}

// rrcurveto, vvcurveto, hhcurveto, vhcurveto and hvcurveto as Type 1 curves.
void writeCurves(int op, const CharstringWriter &w) {
  int n = w.count();
  switch (op) {
    case 8:  // rrcurveto
      for (int k = 0; k < n; k += 6) {
        for (int j = 0; j < 6; ++j) w.putArg(k + j);
        w.putOp(kRRCurveTo);
      }
      break;
    case 26: {  // vvcurveto
      int k = 0;
      // These curves start and end vertically, so four operands each are enough. An odd count
      // means an extra first operand, the sideways start of the first curve only; that curve uses
      // five operands and the groups of four begin at 5.
      if (n % 2 == 1) {
        w.putArg(0);
        w.putArg(1);
        w.putArg(2);
        w.putArg(3);
        w.putZero();
        w.putArg(4);
        w.putOp(kRRCurveTo);
        k = 5;
      }
      for (; k < n; k += 4) {
        w.putZero();
        w.putArg(k);
        w.putArg(k + 1);
        w.putArg(k + 2);
        w.putZero();
        w.putArg(k + 3);
        w.putOp(kRRCurveTo);
      }
      break;
    }
    case 27: {  // hhcurveto
      int k = 0;
      // As above with the axes exchanged. The extra first operand is the vertical start of the
      // first curve, so it is written after the horizontal one that follows it in the input.
      if (n % 2 == 1) {
        w.putArg(1);
        w.putArg(0);
        w.putArg(2);
        w.putArg(3);
        w.putArg(4);
        w.putZero();
        w.putOp(kRRCurveTo);
        k = 5;
      }
      for (; k < n; k += 4) {
        w.putArg(k);
        w.putZero();
        w.putArg(k + 1);
        w.putArg(k + 2);
        w.putArg(k + 3);
        w.putZero();
        w.putOp(kRRCurveTo);
      }
      break;
    }
    case 30:    // vhcurveto
    case 31: {  // hvcurveto
      int other = op == 30 ? 31 : 30;
      for (int k = 0; k < n; k += 4) {
        // Start directions alternate from curve to curve, hence the test on k modulo 8. For
        // hvcurveto with 9 operands, the first curve starts horizontally and is copied, and the
        // second starts vertically.
        bool vertical = (k % 8 == 0 ? op : other) == 30;
        // Only the last curve can have a fifth operand, which lets it end off the axis. The short
        // Type 1 forms cannot express that, so it is written as a full rrcurveto. When the curve
        // starts horizontally, the extra operand is the x part of the end, so the last two change
        // places.
        if (n - k == 5) {
          if (vertical) {
            w.putZero();
            w.putArg(k);
            w.putArg(k + 1);
            w.putArg(k + 2);
            w.putArg(k + 3);
            w.putArg(k + 4);
          } else {
            w.putArg(k);
            w.putZero();
            w.putArg(k + 1);
            w.putArg(k + 2);
            w.putArg(k + 4);
            w.putArg(k + 3);
          }
          w.putOp(kRRCurveTo);
          break;
        }
        for (int j = 0; j < 4; ++j) w.putArg(k + j);
        w.putOp(vertical ? 30 : 31);
      }
      break;
    }
    default:
      break;
  }
}

// The four flex operators, each as two Type 1 curves.
void writeFlex(int op, const CharstringWriter &w) {
  switch (op) {
    case 0x0C00 + 35:  // flex
      for (int j = 0; j < 6; ++j) w.putArg(j);
      w.putOp(kRRCurveTo);
      for (int j = 6; j < 12; ++j) w.putArg(j);
      w.putOp(kRRCurveTo);
      break;
    case 0x0C00 + 34:  // hflex: dx1 dx2 dy2 dx3 dx4 dx5 dx6
      w.putArg(0);
      w.putZero();
      w.putArg(1);
      w.putArg(2);
      w.putArg(3);
      w.putZero();
      w.putOp(kRRCurveTo);
      w.putArg(4);
      w.putZero();
      w.putArg(5);
      // An hflex ends at the height where it began, so the second curve takes back the rise of the
      // first.
      w.put(-w.arg(2));
      w.putArg(6);
      w.putZero();
      w.putOp(kRRCurveTo);
      break;
    case 0x0C00 + 36:  // hflex1: dx1 dy1 dx2 dy2 dx3 dx4 dx5 dy5 dx6
      for (int j = 0; j < 5; ++j) w.putArg(j);
      w.putZero();
      w.putOp(kRRCurveTo);
      w.putArg(5);
      w.putZero();
      w.putArg(6);
      w.putArg(7);
      w.putArg(8);
      // The end point returns to the starting height: the last vertical step is minus the sum of
      // the earlier ones, those of the start, the first curve and the second curve.
      w.put(-(w.arg(1) + w.arg(3) + w.arg(7)));
      w.putOp(kRRCurveTo);
      break;
    case 0x0C00 + 37: {  // flex1
      for (int j = 0; j < 6; ++j) w.putArg(j);
      w.putOp(kRRCurveTo);
      for (int j = 6; j < 10; ++j) w.putArg(j);
      CsNum dx = w.arg(0) + w.arg(2) + w.arg(4) + w.arg(6) + w.arg(8);
      CsNum dy = w.arg(1) + w.arg(3) + w.arg(5) + w.arg(7) + w.arg(9);
      // The last operand belongs to the axis along which the first five points moved farther, and
      // the other axis goes back to its start. With sums of 100 across and 5 up, the last point
      // moves by the operand across and by -5 up.
      if (std::fabs(dx.value) > std::fabs(dy.value)) {
        w.putArg(10);
        w.put(-dy);
      } else {
        w.put(-dx);
        w.putArg(10);
      }
      w.putOp(kRRCurveTo);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// A Type 2 width can appear only before the first operator that allows one, and hsbw has to be the
// first command of a Type 1 glyph. The callers tell from their operand count whether a width is
// there; after the first call this does nothing.
void FoFiType1C::writeWidthOnce(bool useOperand, GString *out, const CffPrivateDict &pDict) {
  if (firstOp_) {
    writeGlyphWidth(useOperand, out, pDict);
    firstOp_ = false;
  }
}

// Type 2 closes a contour implicitly at the next move or at the end, while Type 1 needs a
// closepath. openPath_ keeps one from being written before the first contour or between two moves.
void FoFiType1C::closeOpenPath(GString *out) {
  if (openPath_) {
    out->appendChar(9);
    openPath_ = false;
  }
}

// Returns the position to go on from, which changes only for the mask operators. Stems from hstem
// and vstem are written out. The hstemhm and vstemhm stems and the masks are left out of the
// output, but their stems still have to be counted.
int64_t FoFiType1C::convertHints(int op, int64_t pos, GString *out, const CffPrivateDict &pDict) {
  int n = nOps_;
  writeWidthOnce(n % 2 == 1, out, pDict);
  switch (op) {
    case 1:    // hstem
    case 3: {  // vstem
      CharstringWriter w(ops_, nOps_, out);
      n = nOps_;
      CsNum y{0, false};
      for (int k = 0; k < n; k += 2) {
        CsNum a = w.arg(k), b = w.arg(k + 1);
        // Each stem is stored relative to the end of the one before, while Type 1 wants its
        // distance from the origin. The operands 10 20 30 5 give stems at 10, width 20, and at 60,
        // width 5. A negative width is turned round, so 50 -20 becomes 30 20.
        if (b.value >= 0) {
          w.put(y + a);
          w.put(b);
        } else {
          w.put(y + a + b);
          w.put(-b);
        }
        y = y + a + b;
        w.putOp(op);
      }
      nHints_ += n / 2;
      break;
    }
    case 18:  // hstemhm
    case 23:  // vstemhm
      nHints_ += nOps_ / 2;
      break;
    case 19:  // hintmask
    case 20:  // cntrmask
      if (nOps_ > 0) nHints_ += nOps_ / 2;
      // The mask has one bit per stem declared so far, rounded up to whole bytes: 9 stems take 2
      // bytes. It follows the operator in the charstring, so a wrong count would make mask bytes
      // read as operators. Operands before the mask are vertical stems with their operator left
      // out.
      pos += (nHints_ + 7) / 8;
      break;
    default:
      break;
  }
  return pos;
}

// One operand more than the move needs is the glyph width. The contour is closed before the move
// is written, as closepath has to belong to the path that ends there.
void FoFiType1C::convertMove(int op, GString *out, const CffPrivateDict &pDict) {
  writeWidthOnce(op == 21 ? nOps_ == 3 : nOps_ == 2, out, pDict);
  closeOpenPath(out);
  CharstringWriter w(ops_, nOps_, out);
  w.putArg(0);
  if (op == 21) w.putArg(1);  // rmoveto; hmoveto and vmoveto take one
  w.putOp(op);
}

void FoFiType1C::convertEndchar(GString *out, const CffPrivateDict &pDict) {
  writeWidthOnce(nOps_ == 1 || nOps_ == 5, out, pDict);
  closeOpenPath(out);
  CharstringWriter w(ops_, nOps_, out);
  // Four operands make an accented character from two others, which Type 1 calls seac. It takes
  // the same four after a side bearing, written as 0 to agree with the hsbw that writeGlyphWidth
  // produces.
  if (nOps_ == 4) {
    w.putZero();
    for (int j = 0; j < 4; ++j) w.putArg(j);
    w.putOp(0x0C00 + 6);  // seac
  } else if (nOps_ == 0) {
    w.putOp(14);
  }
  // The glyph ends here, also when endchar comes from a subroutine.
  nOps_ = 0;
}

// Expands a subroutine in place, so the output needs no subroutines. A call that cannot be
// followed, because of its nesting depth, its index or a damaged entry, is skipped and the glyph
// goes on. The result is false when the glyph ended inside the subroutine.
bool FoFiType1C::convertSubrCall(int op, GString *out, const CffIndex &subrIdx,
                                 const CffPrivateDict &pDict, int depth) {
  if (nOps_ < 1) return true;
  const CffIndex &idx = op == 10 ? subrIdx : gsubrIndex_;
  int bias = op == 10 ? (idx.count < 1240 ? 107 : idx.count < 33900 ? 1131 : 32768) : gsubrBias_;
  // With 1000 local subroutines the bias is 107, so the operand -7 calls number 100. The sum is
  // made in 64 bits because the operand can be as large as an int.
  int64_t index = static_cast<int64_t>(truncateToInt(ops_[nOps_ - 1].value)) + bias;
  --nOps_;
  if (depth >= maxSubrNesting || index < 0 || index >= idx.count) return true;
  bool entryOk = true;
  CffIndexEntry entry;
  readIndexEntry(idx, static_cast<int>(index), entry, entryOk);
  if (!entryOk) return true;
  return convertCharstringAt(entry.pos, entry.length, out, subrIdx, pDict, depth + 1);
}

// Runs over one charstring or subroutine and sends each operator to its handler. True means that
// the caller goes on after the call; false means that the glyph is finished or a budget is used
// up, and it is passed up through all nested calls. Data that ends too early just ends this level.
bool FoFiType1C::convertCharstringAt(int64_t pos, int64_t charstringLength, GString *out,
                                     const CffIndex &subrIdx, const CffPrivateDict &pDict,
                                     int depth) {
  bool ok = true;
  int64_t end = pos + charstringLength;
  while (pos < end) {
    pos = readDictOperand(pos, true, ok);
    if (!ok) break;
    if (lastOp_.isNumber) continue;
    if (nOps_ > 0 && !ops_[nOps_ - 1].isNumber) --nOps_;
    // Every operator counts, those inside subroutines too. The first budget limits one glyph and
    // the second the whole font; the second is left alone when the first has run out.
    if (--opsLeft_ < 0 || --fontOpsLeft_ < 0) return false;
    int op = static_cast<int>(lastOp_.value);
    bool clear = true;
    switch (op) {
      case 1:   // hstem
      case 3:   // vstem
      case 18:  // hstemhm
      case 23:  // vstemhm
      case 19:  // hintmask
      case 20:  // cntrmask
        pos = convertHints(op, pos, out, pDict);
        break;
      case 21:  // rmoveto
      case 22:  // hmoveto
      case 4:   // vmoveto
        convertMove(op, out, pDict);
        break;
      case 5:   // rlineto
      case 6:   // hlineto
      case 7:   // vlineto
      case 24:  // rcurveline
      case 25:  // rlinecurve
        writeLines(op, CharstringWriter(ops_, nOps_, out));
        openPath_ = true;
        break;
      case 8:   // rrcurveto
      case 26:  // vvcurveto
      case 27:  // hhcurveto
      case 30:  // vhcurveto
      case 31:  // hvcurveto
        writeCurves(op, CharstringWriter(ops_, nOps_, out));
        openPath_ = true;
        break;
      case 0x0C00 + 34:  // hflex
      case 0x0C00 + 35:  // flex
      case 0x0C00 + 36:  // hflex1
      case 0x0C00 + 37:  // flex1
        writeFlex(op, CharstringWriter(ops_, nOps_, out));
        openPath_ = true;
        break;
      case 14:  // endchar
        convertEndchar(out, pDict);
        return false;
      case 10:  // callsubr
      case 29:  // callgsubr
        // The operands left by the subroutine stay for the caller.
        clear = false;
        if (!convertSubrCall(op, out, subrIdx, pDict, depth)) return false;
        break;
      case 11:  // return: the operands stay for the caller
        return true;
      case 15:
        writeWidthOnce(nOps_ >= 1, out, pDict);
        break;
      default:  // dotsection, the other two-byte operators, reserved codes
        break;
    }
    if (clear) nOps_ = 0;
  }
  return true;
}

void FoFiType1C::eexecWrite(EexecState &state, const char *s) {
  eexecWriteBytes(state, reinterpret_cast<const unsigned char *>(s), static_cast<int>(strlen(s)));
}

// Encrypts bytes for the eexec section, as hex or binary. The key and the column are kept in state
// between calls, so it makes no difference how the text is split, but everything between
// startEexec and endEexec has to pass through here in order.
void FoFiType1C::eexecWriteBytes(EexecState &state, const unsigned char *bytes, int n) {
  static const char hexDigits[17] = "0123456789ABCDEF";
  char buf[1024];
  int len = 0;
  for (int i = 0; i < n; ++i) {
    unsigned char c = bytes[i] ^ (state.r >> 8);
    state.r = static_cast<uint16_t>((c + static_cast<uint32_t>(state.r)) * 52845u + 22719u);
    if (state.ascii) {
      buf[len++] = hexDigits[c >> 4];
      buf[len++] = hexDigits[c & 0x0f];
      state.line += 2;
      if (state.line == 64) {
        buf[len++] = '\n';
        state.line = 0;
      }
    } else {
      buf[len++] = static_cast<char>(c);
    }
    // One byte adds at most three characters, two digits and a line break. Flushing above 1020
    // therefore keeps the buffer within its 1024.
    if (len > static_cast<int>(sizeof(buf)) - 4) {
      state.outputFunc(state.outputStream, buf, len);
      len = 0;
    }
  }
  if (len > 0) state.outputFunc(state.outputStream, buf, len);
}

// The RD procedure reads an exact number of bytes after one space, so the glyph is converted into
// a buffer first to learn its length. Charstrings can contain zero bytes, so they go through
// eexecWriteBytes and not the C string form.
void FoFiType1C::writeEexecGlyph(EexecState &state, const char *glyphName, int pos,
                                 int charstringLength, const CffIndex &subrIdx,
                                 const CffPrivateDict &pDict) {
  GString charstring;
  convertCharstring(pos, charstringLength, &charstring, subrIdx, pDict, true);
  GString *head = GString::format("/{0:s} {1:d} RD ", glyphName, charstring.getLength());
  eexecWrite(state, head->getCString());
  delete head;
  eexecWriteBytes(state, reinterpret_cast<const unsigned char *>(charstring.getCString()),
                  charstring.getLength());
  eexecWrite(state, " ND\n");
}

//------------------------------------------------------------------------
// font writers
//------------------------------------------------------------------------

CffIndex FoFiType1C::localSubrs(const CffPrivateDict &pDict) const {
  CffIndex idx{0, 0, 0, 0, 0};
  if (pDict.subrsOffset == 0) return idx;
  bool ok = true;
  readIndexHeader(pDict.subrsOffset, idx, ok);
  if (!ok) idx = CffIndex{0, 0, 0, 0, 0};
  return idx;
}

bool FoFiType1C::glyphCharstring(int gid, CffIndexEntry &entry) const {
  bool ok = true;
  readIndexEntry(charStringsIndex_, gid, entry, ok);
  return ok;
}

// Like cidToGlyphMap, but with -1 for CIDs that have no glyph, so the writers can leave those out.
// The size is at least 1, even for a font with no glyphs.
int FoFiType1C::cidGlyphTable(std::vector<int> &table) const {
  int n = 0;
  for (int gid = 0; gid < nGlyphs_; ++gid) {
    if (charsetSid(gid) > n) n = charsetSid(gid);
  }
  ++n;
  table.assign(n, -1);
  for (int gid = 0; gid < nGlyphs_; ++gid) table[charsetSid(gid)] = gid;
  return n;
}

// Gives only the entries that are present or differ from their defaults. Subroutines and the
// default and nominal widths are left out because the converted charstrings have both worked in
// already. The caller owns the text.
GString *FoFiType1C::privateDictText(const CffPrivateDict &pDict) const {
  GString *s = new GString();
  auto intArray = [&](const char *key, const int *values, int n) {
    if (n <= 0) return;
    s->appendf("/{0:s} [", key);
    for (int i = 0; i < n; ++i) s->appendf("{0:s}{1:d}", i > 0 ? " " : "", values[i]);
    s->appendCString("] def\n");
  };
  auto realArray = [&](const char *key, const double *values, int n) {
    if (n <= 0) return;
    s->appendf("/{0:s} [", key);
    for (int i = 0; i < n; ++i) s->appendf("{0:s}{1:.4g}", i > 0 ? " " : "", values[i]);
    s->appendCString("] def\n");
  };
  intArray("BlueValues", pDict.blueValues, pDict.nBlueValues);
  intArray("OtherBlues", pDict.otherBlues, pDict.nOtherBlues);
  intArray("FamilyBlues", pDict.familyBlues, pDict.nFamilyBlues);
  intArray("FamilyOtherBlues", pDict.familyOtherBlues, pDict.nFamilyOtherBlues);
  if (pDict.blueScale != 0.039625) s->appendf("/BlueScale {0:.4g} def\n", pDict.blueScale);
  if (pDict.blueShift != 7) s->appendf("/BlueShift {0:d} def\n", pDict.blueShift);
  if (pDict.blueFuzz != 1) s->appendf("/BlueFuzz {0:d} def\n", pDict.blueFuzz);
  if (pDict.hasStdHW) s->appendf("/StdHW [{0:.4g}] def\n", pDict.stdHW);
  if (pDict.hasStdVW) s->appendf("/StdVW [{0:.4g}] def\n", pDict.stdVW);
  realArray("StemSnapH", pDict.stemSnapH, pDict.nStemSnapH);
  realArray("StemSnapV", pDict.stemSnapV, pDict.nStemSnapV);
  if (pDict.hasForceBold) s->appendf("/ForceBold {0:s} def\n", pDict.forceBold ? "true" : "false");
  if (pDict.forceBoldThreshold != 0) {
    s->appendf("/ForceBoldThreshold {0:.4g} def\n", pDict.forceBoldThreshold);
  }
  if (pDict.languageGroup != 0) s->appendf("/LanguageGroup {0:d} def\n", pDict.languageGroup);
  if (pDict.expansionFactor != 0.06) {
    s->appendf("/ExpansionFactor {0:.4g} def\n", pDict.expansionFactor);
  }
  return s;
}

// Expects the font dictionary on the PostScript stack and leaves above it a second reference, the
// key /Private and the open dictionary. The "2 index" the writers send next reaches down past the
// last two to the font, to store CharStrings in it.
void FoFiType1C::startEexec(EexecState &state, const CffPrivateDict &pDict) {
  state.r = eexecKey;
  state.line = 0;
  // A reader drops the first four bytes after decrypting the section, so four fillers go ahead of
  // the real text.
  const unsigned char prefix[4] = {0x83, 0xca, 0x73, 0xd5};
  eexecWriteBytes(state, prefix, 4);
  eexecWrite(state, "dup /Private 32 dict dup begin\n");
  eexecWrite(state, "/RD {string currentfile exch readstring pop} executeonly def\n");
  eexecWrite(state, "/ND {noaccess def} executeonly def\n");
  eexecWrite(state, "/NP {noaccess put} executeonly def\n");
  eexecWrite(state, "/MinFeature {16 16} def\n");
  eexecWrite(state, "/password 5839 def\n");
  GString *priv = privateDictText(pDict);
  eexecWrite(state, priv->getCString());
  delete priv;
}

// Undoes the stack built by startEexec and the CharStrings header: two dictionaries are closed,
// then CharStrings and Private are stored in the font, in that order, and the font is defined. The
// mark left behind is the one that cleartomark in the trailer looks for.
void FoFiType1C::endEexec(EexecState &state) {
  eexecWrite(state, "end\n");
  eexecWrite(state, "end\n");
  eexecWrite(state, "readonly put\n");
  eexecWrite(state, "noaccess put\n");
  eexecWrite(state, "dup /FontName get exch definefont pop\n");
  eexecWrite(state, "mark currentfile closefile\n");
}

// The zeros are plain text after the encrypted part: 512 digits for the reader to run into, then
// cleartomark. In hex form a line left unfinished is ended first, so that the zeros start on their
// own line.
void FoFiType1C::writeType1Trailer(EexecState &state) {
  if (state.ascii && state.line > 0) emitText(state.outputFunc, state.outputStream, "\n");
  for (int i = 0; i < 8; ++i) {
    emitText(state.outputFunc, state.outputStream,
             "0000000000000000000000000000000000000000000000000000000000000000\n");
  }
  emitText(state.outputFunc, state.outputStream, "cleartomark\n");
}

void FoFiType1C::writeType1Font(const char *psName, const char *const *newEncoding, bool ascii,
                                ByteOutputCallback outputFunc, void *outputStream) {
  startConversionBudget();
  std::string fontName = FoFiNameMap::safeFontName(psName ? psName : getName());
  char buf[256];
  bool ok = true;
  auto sidText = [&](int sid) {
    // Reset for each string, as stringForSid never sets the flag. The callers read ok straight
    // after the call to learn about that one string.
    ok = true;
    return std::string(stringForSid(sid, buf, ok));
  };

  // Glyph names as written: unsafe ones get generated names, used both in
  // the encoding and in CharStrings.
  std::vector<std::string> glyphNames(nGlyphs_);
  std::vector<bool> glyphNameOk(nGlyphs_, false);
  FoFiNameMap names;
  names.addUsed(".notdef");
  // Every name already in use, from the glyphs and from the encoding, is registered before any
  // replacement is asked for in the loop further down. Generated names such as g12 could otherwise
  // be handed out before a real glyph of that name is seen.
  for (int gid = 0; gid < nGlyphs_; ++gid) {
    glyphNames[gid] = sidText(charsetSid(gid));
    glyphNameOk[gid] = ok;
    if (ok) names.addUsed(glyphNames[gid].c_str());
  }
  const char *const *enc = newEncoding ? newEncoding : encoding_;
  if (enc) {
    for (int code = 0; code < 256; ++code) {
      if (enc[code]) names.addUsed(enc[code]);
    }
  }
  for (int gid = 0; gid < nGlyphs_; ++gid) {
    if (glyphNameOk[gid]) {
      std::string fallback = "g";
      fallback += std::to_string(gid);
      glyphNames[gid] = names.nameFor(glyphNames[gid].c_str(), fallback);
    }
  }

  emitText(outputFunc, outputStream, "%!FontType1-1.0: ");
  emitText(outputFunc, outputStream, fontName.c_str());
  if (topDict_.versionSid != 0) {
    emitText(outputFunc, outputStream,
             FoFiNameMap::commentText(sidText(topDict_.versionSid).c_str()).c_str());
  }
  emitText(outputFunc, outputStream, "\n");
  emitText(outputFunc, outputStream, "12 dict begin\n");
  emitText(outputFunc, outputStream, "/FontInfo 10 dict dup begin\n");
  const std::pair<int, const char *> infoStrings[6] = {
      {topDict_.versionSid, "version"},       {topDict_.noticeSid, "Notice"},
      {topDict_.copyrightSid, "Copyright"},   {topDict_.fullNameSid, "FullName"},
      {topDict_.familyNameSid, "FamilyName"}, {topDict_.weightSid, "Weight"}};
  for (const auto &[sid, key] : infoStrings) {
    if (sid == 0) continue;
    std::string text = psStringText(sidText(sid).c_str());
    emit(outputFunc, outputStream, GString::format("/{0:s} (", key));
    emitText(outputFunc, outputStream, text.c_str());
    emitText(outputFunc, outputStream, ") readonly def\n");
  }
  emitText(outputFunc, outputStream,
           topDict_.isFixedPitch ? "/isFixedPitch true def\n" : "/isFixedPitch false def\n");
  emit(outputFunc, outputStream,
       GString::format("/ItalicAngle {0:.4g} def\n", topDict_.italicAngle));
  emit(outputFunc, outputStream,
       GString::format("/UnderlinePosition {0:.4g} def\n", topDict_.underlinePosition));
  emit(outputFunc, outputStream,
       GString::format("/UnderlineThickness {0:.4g} def\n", topDict_.underlineThickness));
  emitText(outputFunc, outputStream, "end readonly def\n");
  emitText(outputFunc, outputStream, "/FontName /");
  emitText(outputFunc, outputStream, fontName.c_str());
  emitText(outputFunc, outputStream, " def\n");
  emit(outputFunc, outputStream, GString::format("/PaintType {0:d} def\n", topDict_.paintType));
  emitText(outputFunc, outputStream, "/FontType 1 def\n");
  const double *m = topDict_.fontMatrix;
  emit(outputFunc, outputStream,
       GString::format(
           "/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}] readonly def\n", m[0],
           m[1], m[2], m[3], m[4], m[5]));
  const double *bb = topDict_.fontBBox;
  emit(outputFunc, outputStream,
       GString::format("/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] readonly def\n", bb[0], bb[1],
                       bb[2], bb[3]));
  emit(outputFunc, outputStream,
       GString::format("/StrokeWidth {0:.4g} def\n", topDict_.strokeWidth));
  if (topDict_.uniqueId != 0) {
    emit(outputFunc, outputStream, GString::format("/UniqueID {0:d} def\n", topDict_.uniqueId));
  }

  emitText(outputFunc, outputStream, "/Encoding ");
  // The short form is used only for the font's own encoding. In any other case each code starts as
  // .notdef and the codes with names are then set, which also covers a font with no encoding at
  // all.
  if (!newEncoding && encoding_ == FoFiStandardEncoding) {
    emitText(outputFunc, outputStream, "StandardEncoding def\n");
  } else {
    emitText(outputFunc, outputStream, "256 array\n");
    emitText(outputFunc, outputStream, "0 1 255 {1 index exch /.notdef put} for\n");
    for (int code = 0; enc && code < 256; ++code) {
      if (!enc[code]) continue;
      std::string fallback = "e";
      fallback += std::to_string(code);
      const std::string &n = names.nameFor(enc[code], fallback);
      emit(outputFunc, outputStream, GString::format("dup {0:d} /{1:s} put\n", code, n.c_str()));
    }
    emitText(outputFunc, outputStream, "readonly def\n");
  }
  emitText(outputFunc, outputStream, "currentdict end\n");
  emitText(outputFunc, outputStream, "currentfile eexec\n");

  EexecState state{outputFunc, outputStream, ascii, eexecKey, 0};
  startEexec(state, privateDicts_[0]);
  // The glyph count is an upper limit for the dictionary, since the loop leaves out glyphs with no
  // readable name or charstring.
  GString *head = GString::format("2 index /CharStrings {0:d} dict dup begin\n", nGlyphs_);
  eexecWrite(state, head->getCString());
  delete head;
  CffIndex subrs = localSubrs(privateDicts_[0]);
  for (int gid = 0; gid < nGlyphs_; ++gid) {
    CffIndexEntry entry;
    if (!glyphNameOk[gid] || !glyphCharstring(gid, entry)) continue;
    writeEexecGlyph(state, glyphNames[gid].c_str(), entry.pos, entry.length, subrs,
                    privateDicts_[0]);
  }
  endEexec(state);
  writeType1Trailer(state);
}

// Writes a CIDFont whose data is a map from CID to dictionary and offset, followed by the
// charstrings. The map comes first but needs every offset, so all glyphs are converted into memory
// before anything is output.
void FoFiType1C::writeCIDType0Font(const char *psName, ByteOutputCallback outputFunc,
                                   void *outputStream) {
  startConversionBudget();
  std::string fontName = FoFiNameMap::safeFontName(psName ? psName : getName());
  std::vector<int> table;
  int n = cidGlyphTable(table);
  std::vector<CffIndex> subrs(nPrivateDicts_);
  for (int fd = 0; fd < nPrivateDicts_; ++fd) subrs[fd] = localSubrs(privateDicts_[fd]);

  // All charstrings, converted and encrypted, with each CID's start.
  GString charStrings;
  std::vector<int> offsets(n + 1);
  for (int cid = 0; cid < n; ++cid) {
    // A CID without a glyph adds no bytes, so its start equals the next one. A reader takes such
    // an empty interval as a missing glyph.
    offsets[cid] = charStrings.getLength();
    int gid = table[cid];
    CffIndexEntry entry;
    if (gid >= 0 && glyphCharstring(gid, entry)) {
      int fd = fdForGlyph(gid);
      convertCharstring(entry.pos, entry.length, &charStrings, subrs[fd], privateDicts_[fd], true);
    }
  }
  offsets[n] = charStrings.getLength();

  // The width of an offset depends on the size of the data, and that includes the map whose
  // entries hold the offsets. Counting 5 bytes an entry, the most possible, breaks the circle.
  // With 3 CIDs and 100 charstring bytes the total is 120, so one byte is enough; the map then
  // takes 8 bytes and the first glyph starts at 8.
  int64_t total = static_cast<int64_t>(n + 1) * 5 + charStrings.getLength();
  int gdBytes = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;

  char buf[256];
  emitText(outputFunc, outputStream, "/CIDInit /ProcSet findresource begin\n");
  emitText(outputFunc, outputStream, "20 dict begin\n");
  emitText(outputFunc, outputStream, "/CIDFontName /");
  emitText(outputFunc, outputStream, fontName.c_str());
  emitText(outputFunc, outputStream, " def\n");
  emitText(outputFunc, outputStream, "/CIDFontType 0 def\n");
  emitText(outputFunc, outputStream, "/CIDSystemInfo 3 dict dup begin\n");
  if (topDict_.registrySid > 0 && topDict_.orderingSid > 0) {
    bool ok = true;
    std::string registry = psStringText(stringForSid(topDict_.registrySid, buf, ok));
    if (ok) {
      emitText(outputFunc, outputStream, "  /Registry (");
      emitText(outputFunc, outputStream, registry.c_str());
      emitText(outputFunc, outputStream, ") def\n");
    }
    ok = true;
    std::string ordering = psStringText(stringForSid(topDict_.orderingSid, buf, ok));
    if (ok) {
      emitText(outputFunc, outputStream, "  /Ordering (");
      emitText(outputFunc, outputStream, ordering.c_str());
      emitText(outputFunc, outputStream, ") def\n");
    }
  } else {
    emitText(outputFunc, outputStream, "  /Registry (Adobe) def\n");
    emitText(outputFunc, outputStream, "  /Ordering (Identity) def\n");
  }
  emit(outputFunc, outputStream, GString::format("  /Supplement {0:d} def\n", topDict_.supplement));
  emitText(outputFunc, outputStream, "end def\n");
  // A reader multiplies this matrix with the one of the dictionary in FDArray, so the scale must
  // appear only once. If only the dictionaries have a matrix, this one is the identity; if neither
  // has, it carries the usual 0.001 and theirs is the identity.
  if (topDict_.hasFontMatrix) {
    const double *m = topDict_.fontMatrix;
    emit(outputFunc, outputStream,
         GString::format("/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}] def\n",
                         m[0], m[1], m[2], m[3], m[4], m[5]));
  } else if (privateDicts_[0].hasFontMatrix) {
    emitText(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
  } else {
    emitText(outputFunc, outputStream, "/FontMatrix [0.001 0 0 0.001 0 0] def\n");
  }
  const double *bb = topDict_.fontBBox;
  emit(outputFunc, outputStream,
       GString::format("/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] def\n", bb[0], bb[1], bb[2],
                       bb[3]));
  emitText(outputFunc, outputStream, "/FontInfo 1 dict dup begin\n");
  emitText(outputFunc, outputStream, "  /FSType 8 def\n");
  emitText(outputFunc, outputStream, "end def\n");
  emit(outputFunc, outputStream, GString::format("/CIDCount {0:d} def\n", n));
  emitText(outputFunc, outputStream, "/FDBytes 1 def\n");
  emit(outputFunc, outputStream, GString::format("/GDBytes {0:d} def\n", gdBytes));
  emitText(outputFunc, outputStream, "/CIDMapOffset 0 def\n");
  if (topDict_.paintType != 0) {
    emit(outputFunc, outputStream, GString::format("/PaintType {0:d} def\n", topDict_.paintType));
    emit(outputFunc, outputStream,
         GString::format("/StrokeWidth {0:.4g} def\n", topDict_.strokeWidth));
  }
  emit(outputFunc, outputStream, GString::format("/FDArray {0:d} array\n", nPrivateDicts_));
  for (int fd = 0; fd < nPrivateDicts_; ++fd) {
    emit(outputFunc, outputStream, GString::format("dup {0:d} 10 dict begin\n", fd));
    emitText(outputFunc, outputStream, "/FontType 1 def\n");
    if (privateDicts_[fd].hasFontMatrix) {
      const double *m = privateDicts_[fd].fontMatrix;
      emit(outputFunc, outputStream,
           GString::format("/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}] def\n",
                           m[0], m[1], m[2], m[3], m[4], m[5]));
    } else {
      emitText(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
    }
    emit(outputFunc, outputStream, GString::format("/PaintType {0:d} def\n", topDict_.paintType));
    emitText(outputFunc, outputStream, "/Private 32 dict begin\n");
    emit(outputFunc, outputStream, privateDictText(privateDicts_[fd]));
    emitText(outputFunc, outputStream, "currentdict end def\n");
    emitText(outputFunc, outputStream, "currentdict end put\n");
  }
  emitText(outputFunc, outputStream, "def\n");

  // The length given to StartData counts the bytes themselves, not the hex digits that spell them.
  int64_t mapLength = static_cast<int64_t>(n + 1) * (1 + gdBytes);
  emit(outputFunc, outputStream,
       GString::format("(Hex) {0:ld} StartData\n",
                       static_cast<long>(mapLength + charStrings.getLength())));

  static const char hexDigits[17] = "0123456789abcdef";
  GString line;
  auto hexByte = [&](int b) {
    line.appendChar(hexDigits[(b >> 4) & 0x0f]);
    line.appendChar(hexDigits[b & 0x0f]);
  };
  // The loop runs one past the last CID. The extra entry gives the end of the last charstring,
  // since lengths are found by subtracting neighbouring offsets.
  for (int cid = 0; cid <= n; ++cid) {
    int fd = cid < n && table[cid] >= 0 ? fdForGlyph(table[cid]) : 0;
    hexByte(fd);
    int64_t off = mapLength + offsets[cid];
    for (int k = gdBytes - 1; k >= 0; --k) hexByte(static_cast<int>((off >> (8 * k)) & 0xff));
    if (cid % 6 == 5) {
      line.appendChar('\n');
      outputFunc(outputStream, line.getCString(), line.getLength());
      line.clear();
    }
  }
  // The loop breaks the line after every sixth entry, so only an incomplete last line is still
  // waiting here.
  if ((n + 1) % 6 != 0) {
    line.appendChar('\n');
    outputFunc(outputStream, line.getCString(), line.getLength());
    line.clear();
  }
  const unsigned char *cs = reinterpret_cast<const unsigned char *>(charStrings.getCString());
  int csLength = charStrings.getLength();
  for (int i = 0; i < csLength; i += 32) {
    line.clear();
    for (int j = i; j < i + 32 && j < csLength; ++j) hexByte(cs[j]);
    // The sign > ends the hex data and has to come exactly once. With no charstrings at all this
    // loop does not run, and the line after it supplies the sign.
    if (i + 32 >= csLength) line.appendChar('>');
    line.appendChar('\n');
    outputFunc(outputStream, line.getCString(), line.getLength());
  }
  if (csLength == 0) emitText(outputFunc, outputStream, ">\n");
}

// Splits the CIDs into blocks of 256, writes a Type 1 font for each and joins them under a Type 0
// font. The blocks have to come first, as the parent looks them up with findfont. CID 0x1234 is
// the glyph c34 of the font whose name ends in _12.
void FoFiType1C::writeType0Font(const char *psName, ByteOutputCallback outputFunc,
                                void *outputStream) {
  startConversionBudget();
  std::string fontName = FoFiNameMap::safeFontName(psName ? psName : getName());
  std::vector<int> table;
  int n = cidGlyphTable(table);
  std::vector<CffIndex> subrs(nPrivateDicts_);
  for (int fd = 0; fd < nPrivateDicts_; ++fd) subrs[fd] = localSubrs(privateDicts_[fd]);

  for (int b = 0; b < n; b += 256) {
    int fd = 0;
    // A Type 1 font has one private dictionary, so the block takes that of its first glyph. CID 0
    // is passed over in the first block, because .notdef may belong to a different dictionary than
    // the glyphs after it. A block without glyphs uses dictionary 0.
    for (int cid = b == 0 ? 1 : b; cid < b + 256 && cid < n; ++cid) {
      if (table[cid] >= 0) {
        fd = fdForGlyph(table[cid]);
        break;
      }
    }
    emitText(outputFunc, outputStream, "16 dict begin\n");
    emitText(outputFunc, outputStream, "/FontName /");
    emitText(outputFunc, outputStream, fontName.c_str());
    emit(outputFunc, outputStream, GString::format("_{0:02x} def\n", b >> 8));
    emitText(outputFunc, outputStream, "/FontType 1 def\n");
    // The scale is divided between this font and the Type 0 parent, which carries the top matrix
    // if there is one and the identity if not. Only when neither dictionary has a matrix does the
    // block supply 0.001 itself.
    if (privateDicts_[fd].hasFontMatrix) {
      const double *m = privateDicts_[fd].fontMatrix;
      emit(outputFunc, outputStream,
           GString::format("/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}] def\n",
                           m[0], m[1], m[2], m[3], m[4], m[5]));
    } else if (topDict_.hasFontMatrix) {
      emitText(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
    } else {
      emitText(outputFunc, outputStream, "/FontMatrix [0.001 0 0 0.001 0 0] def\n");
    }
    const double *bb = topDict_.fontBBox;
    emit(outputFunc, outputStream,
         GString::format("/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] def\n", bb[0], bb[1], bb[2],
                         bb[3]));
    emit(outputFunc, outputStream, GString::format("/PaintType {0:d} def\n", topDict_.paintType));
    if (topDict_.paintType != 0) {
      emit(outputFunc, outputStream,
           GString::format("/StrokeWidth {0:.4g} def\n", topDict_.strokeWidth));
    }
    emitText(outputFunc, outputStream, "/Encoding 256 array\n");
    int j = 0;
    for (; j < 256 && b + j < n; ++j) {
      emit(outputFunc, outputStream, GString::format("dup {0:d} /c{1:02x} put\n", j, j));
    }
    if (j < 256) {
      // The doubled braces come out of the format as single ones. This fills the codes of a last
      // block that is not full; for n = 300 the second block has 44 glyph names and .notdef from
      // code 44 on.
      emit(outputFunc, outputStream,
           GString::format("{0:d} 1 255 {{ 1 index exch /.notdef put }} for\n", j));
    }
    emitText(outputFunc, outputStream, "readonly def\n");
    emitText(outputFunc, outputStream, "currentdict end\n");
    emitText(outputFunc, outputStream, "currentfile eexec\n");

    EexecState state{outputFunc, outputStream, true, eexecKey, 0};
    startEexec(state, privateDicts_[fd]);
    eexecWrite(state, "2 index /CharStrings 256 dict dup begin\n");
    // Each glyph is converted with its own font dictionary's subroutines
    // and widths; the block's private dictionary supplies the hints.
    CffIndexEntry entry;
    // Glyph 0 is written into every block as .notdef, since each one is a complete Type 1 font and
    // unused codes lead to that name.
    if (glyphCharstring(0, entry)) {
      int gfd = fdForGlyph(0);
      writeEexecGlyph(state, ".notdef", entry.pos, entry.length, subrs[gfd], privateDicts_[gfd]);
    }
    for (j = 0; j < 256 && b + j < n; ++j) {
      int gid = table[b + j];
      if (gid < 0 || !glyphCharstring(gid, entry)) continue;
      char glyphName[8];
      snprintf(glyphName, sizeof glyphName, "c%02x", j);
      int gfd = fdForGlyph(gid);
      writeEexecGlyph(state, glyphName, entry.pos, entry.length, subrs[gfd], privateDicts_[gfd]);
    }
    endEexec(state);
    writeType1Trailer(state);
  }

  emitText(outputFunc, outputStream, "16 dict begin\n");
  emitText(outputFunc, outputStream, "/FontName /");
  emitText(outputFunc, outputStream, fontName.c_str());
  emitText(outputFunc, outputStream, " def\n");
  emitText(outputFunc, outputStream, "/FontType 0 def\n");
  if (topDict_.hasFontMatrix) {
    const double *m = topDict_.fontMatrix;
    emit(outputFunc, outputStream,
         GString::format("/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}] def\n",
                         m[0], m[1], m[2], m[3], m[4], m[5]));
  } else {
    emitText(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
  }
  // With mapping type 2 the first byte of a character code selects a font through Encoding and
  // FDepVector, and the second is the code within it. Both arrays are written with the same loop
  // over the blocks, so entry k of one belongs to entry k of the other.
  emitText(outputFunc, outputStream, "/FMapType 2 def\n");
  emitText(outputFunc, outputStream, "/Encoding [\n");
  for (int b = 0; b < n; b += 256) {
    emit(outputFunc, outputStream, GString::format("{0:d}\n", b >> 8));
  }
  emitText(outputFunc, outputStream, "] def\n");
  emitText(outputFunc, outputStream, "/FDepVector [\n");
  for (int b = 0; b < n; b += 256) {
    emitText(outputFunc, outputStream, "/");
    emitText(outputFunc, outputStream, fontName.c_str());
    emit(outputFunc, outputStream, GString::format("_{0:02x} findfont\n", b >> 8));
  }
  emitText(outputFunc, outputStream, "] def\n");
  emitText(outputFunc, outputStream, "FontName currentdict end definefont pop\n");
}
