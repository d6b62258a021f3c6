#include "font/FoFiType1C.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "font/FoFiEncodings.h"
#include "font/FoFiType1CTables.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

// DICT numbers become integers by truncation; values beyond int32 (or NaN)
// must not reach an undefined conversion.
int truncateToInt(double x) {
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

FoFiType1C *FoFiType1C::make(const char *buffer, int length, bool ownsBufferA) {
  FoFiType1C *ff = new FoFiType1C(buffer, length, ownsBufferA);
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

FoFiType1C::FoFiType1C(const char *buffer, int lengthA, bool ownsBufferA)
    : FoFiBase(buffer, lengthA, ownsBufferA),
      name(nullptr),
      encoding(nullptr),
      nameIndex(),
      topDictIndex(),
      stringIndex(),
      gsubrIndex(),
      charStringsIndex(),
      topDict(),
      privateDicts(nullptr),
      nGlyphs(0),
      nPrivateDicts(0),
      fdSelect(nullptr),
      charset(nullptr),
      charsetLength(0),
      gsubrBias(0),
      parsedOk(false),
      ops(),
      nOps(0),
      lastOp(),
      nHints(0),
      firstOp(false),
      openPath(false) {}

FoFiType1C::~FoFiType1C() {
  delete name;
  if (encoding && encoding != FoFiStandardEncoding && encoding != FoFiExpertEncoding) {
    char **own = const_cast<char **>(encoding);
    for (int i = 0; i < 256; ++i) gFree(own[i]);
    gFree(own);
  }
  gFree(privateDicts);
  gFree(fdSelect);
  if (charset != FoFiCffISOAdobeCharset && charset != FoFiCffExpertCharset &&
      charset != FoFiCffExpertSubsetCharset) {
    gFree(const_cast<unsigned short *>(charset));
  }
}

const char *FoFiType1C::getName() const {
  return name ? name->getCString() : nullptr;
}

int FoFiType1C::charsetSid(int gid) const {
  return gid >= 0 && gid < charsetLength ? charset[gid] : 0;
}

int FoFiType1C::fdForGlyph(int gid) const {
  if (!fdSelect || gid < 0 || gid >= nGlyphs) return 0;
  int fd = fdSelect[gid];
  return fd < nPrivateDicts ? fd : 0;
}

unsigned short *FoFiType1C::cidToGlyphMap(int *count) const {
  *count = 0;
  if (!isCIDKeyed()) return nullptr;
  int n = 0;
  for (int gid = 0; gid < nGlyphs; ++gid) {
    if (charsetSid(gid) > n) n = charsetSid(gid);
  }
  ++n;
  unsigned short *map = static_cast<unsigned short *>(gAllocArray(n, sizeof(unsigned short)));
  memset(map, 0, n * sizeof(unsigned short));
  for (int gid = 0; gid < nGlyphs; ++gid) map[charsetSid(gid)] = static_cast<unsigned short>(gid);
  *count = n;
  return map;
}

//------------------------------------------------------------------------
// parsing
//------------------------------------------------------------------------

bool FoFiType1C::parse() {
  parsedOk = true;

  // Some embedded CFF streams carry a stray byte before the header.
  if (length > 0 && data[0] != 1) {
    ++data;
    --length;
  }

  readIndexHeader(getU8(2, parsedOk), nameIndex, parsedOk);
  readIndexHeader(nameIndex.dataEnd, topDictIndex, parsedOk);
  readIndexHeader(topDictIndex.dataEnd, stringIndex, parsedOk);
  readIndexHeader(stringIndex.dataEnd, gsubrIndex, parsedOk);
  if (!parsedOk) return false;
  gsubrBias = gsubrIndex.count < 1240 ? 107 : gsubrIndex.count < 33900 ? 1131 : 32768;

  CffIndexEntry entry;
  readIndexEntry(nameIndex, 0, entry, parsedOk);
  if (!parsedOk) return false;
  name = new GString(reinterpret_cast<const char *>(data + entry.pos), entry.length);

  parseTopDict();

  if (isCIDKeyed() && topDict.fdArrayOffset != 0) {
    CffIndex fdIndex;
    readIndexHeader(topDict.fdArrayOffset, fdIndex, parsedOk);
    if (!parsedOk) return false;
    // An empty FDArray is taken as none: every glyph then uses one
    // private dictionary with the defaults.
    nPrivateDicts = fdIndex.count > 0 ? fdIndex.count : 1;
    privateDicts =
        static_cast<CffPrivateDict *>(gAllocArray(nPrivateDicts, sizeof(CffPrivateDict)));
    parsePrivateDict(0, 0, privateDicts[0]);
    for (int i = 0; i < fdIndex.count; ++i) {
      readIndexEntry(fdIndex, i, entry, parsedOk);
      if (!parsedOk) return false;
      parseFontDict(entry.pos, entry.length, privateDicts[i]);
      if (!parsedOk) return false;
    }
  } else {
    nPrivateDicts = 1;
    privateDicts = static_cast<CffPrivateDict *>(gAllocArray(1, sizeof(CffPrivateDict)));
    if (isCIDKeyed()) {
      parsePrivateDict(0, 0, privateDicts[0]);
    } else {
      parsePrivateDict(topDict.privateOffset, topDict.privateSize, privateDicts[0]);
    }
  }
  if (!parsedOk) return false;

  if (topDict.charStringsOffset <= 0) return false;
  readIndexHeader(topDict.charStringsOffset, charStringsIndex, parsedOk);
  if (!parsedOk) return false;
  nGlyphs = charStringsIndex.count;
  if (isCIDKeyed() && !readFdSelect()) return false;
  if (!readCharset()) return false;

  if (topDict.firstOperator != cffOpROS && topDict.firstOperator != cffOpSyntheticBase) {
    makeEncoding();
  }
  return parsedOk;
}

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
  int64_t start = pos + 2 + static_cast<int64_t>(index.count + 1) * index.offSize;
  if (start < 0 || start >= length) {
    ok = false;
    index.dataStart = index.dataEnd = 0;
    return;
  }
  int64_t end = start + getUVar(pos + 3 + static_cast<int64_t>(index.count) * index.offSize,
                                index.offSize, ok);
  if (end < start || end > length) {
    ok = false;
    end = start;
  }
  index.dataStart = static_cast<int>(start);
  index.dataEnd = static_cast<int>(end);
}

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
    if (std::from_chars(p, buf + n, x).ec != std::errc()) x = 0;
    op.value = x;
    op.isReal = true;
  } else if (b0 >= 32 && b0 <= 246) {
    op.value = b0 - 139;
  } else if (b0 >= 247 && b0 <= 250) {
    op.value = ((b0 - 247) << 8) + getU8(pos++, ok) + 108;
  } else if (b0 >= 251 && b0 <= 254) {
    op.value = -((b0 - 251) << 8) - getU8(pos++, ok) - 108;
  } else if (charstring && b0 == 255) {
    op.value = static_cast<int32_t>(getU32(pos, ok)) / 65536.0;
    op.isReal = true;
    pos += 4;
  } else if (b0 == 12) {
    op.isNumber = false;
    op.value = 0x0C00 + getU8(pos++, ok);
  } else {
    op.isNumber = false;
    op.value = b0;
  }
  lastOp = op;
  if (nOps < maxOperands) ops[nOps++] = op;
  return pos;
}

double FoFiType1C::operandValue(int i) const {
  return i >= 0 && i < nOps && ops[i].isNumber ? ops[i].value : 0;
}

int FoFiType1C::operandInt(int i) const {
  return truncateToInt(operandValue(i));
}

int FoFiType1C::getDeltaIntArray(int *arr, int capacity) const {
  int n = nOps < capacity ? nOps : capacity;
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
  int n = nOps < capacity ? nOps : capacity;
  double x = 0;
  for (int i = 0; i < n; ++i) {
    x += operandValue(i);
    arr[i] = x;
  }
  return n;
}

template <typename F>
void FoFiType1C::walkDict(int64_t pos, int64_t size, F op) {
  int64_t end = pos + size;
  nOps = 0;
  while (pos < end) {
    pos = readDictOperand(pos, false, parsedOk);
    if (!parsedOk) break;
    if (!lastOp.isNumber) {
      // The operator itself was pushed when there was room.
      if (nOps > 0 && !ops[nOps - 1].isNumber) --nOps;
      bool goOn = op(static_cast<int>(lastOp.value));
      nOps = 0;
      if (!goOn) break;
    }
  }
  nOps = 0;
}

void FoFiType1C::parseTopDict() {
  CffTopDict &d = topDict;
  d = CffTopDict();
  d.firstOperator = -1;
  d.underlinePosition = -100;
  d.underlineThickness = 50;
  d.charstringType = 2;
  d.fontMatrix[0] = d.fontMatrix[3] = 0.001;

  CffIndexEntry entry;
  readIndexEntry(topDictIndex, 0, entry, parsedOk);
  if (!parsedOk) return;
  walkDict(entry.pos, entry.length, [&](int code) {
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
        d.defaultWidthXIsReal = nOps > 0 && ops[0].isReal;
        break;
      case 21:
        d.nominalWidthX = operandValue(0);
        d.nominalWidthXIsReal = nOps > 0 && ops[0].isReal;
        break;
      default:
        break;
    }
    return true;
  });
}

void FoFiType1C::parseFontDict(int offset, int size, CffPrivateDict &dict) {
  double fontMatrix[6] = {0, 0, 0, 0, 0, 0};
  bool hasFontMatrix = false;
  int privateSize = 0, privateOffset = 0;
  walkDict(offset, size, [&](int code) {
    if (code == 0x0C07) {
      for (int i = 0; i < 6; ++i) fontMatrix[i] = operandValue(i);
      hasFontMatrix = true;
    } else if (code == 18) {
      if (nOps < 2) {
        parsedOk = false;
      } else {
        privateSize = operandInt(0);
        privateOffset = operandInt(1);
      }
      return false;
    }
    return true;
  });
  if (!parsedOk) return;
  parsePrivateDict(privateOffset, privateSize, dict);
  if (hasFontMatrix) {
    memcpy(dict.fontMatrix, fontMatrix, sizeof(fontMatrix));
    dict.hasFontMatrix = true;
  }
}

bool FoFiType1C::readFdSelect() {
  fdSelect = static_cast<unsigned char *>(gAlloc(nGlyphs));
  if (nGlyphs > 0) memset(fdSelect, 0, nGlyphs);
  if (topDict.fdSelectOffset == 0) return true;
  int64_t pos = topDict.fdSelectOffset;
  int format = getU8(pos++, parsedOk);
  if (!parsedOk) return false;
  if (format == 0) {
    if (!checkRegion(pos, nGlyphs)) return false;
    if (nGlyphs > 0) memcpy(fdSelect, data + pos, nGlyphs);
  } else if (format == 3) {
    int nRanges = getU16(pos, parsedOk);
    int gid0 = getU16(pos + 2, parsedOk);
    pos += 4;
    for (int i = 0; i < nRanges && parsedOk; ++i) {
      int fd = getU8(pos, parsedOk);
      int gid1 = getU16(pos + 1, parsedOk);
      if (!parsedOk) return false;
      pos += 3;
      if (gid1 < gid0 || gid1 > nGlyphs) return false;
      if (gid1 > gid0) memset(fdSelect + gid0, fd, gid1 - gid0);
      gid0 = gid1;
    }
  }
  return parsedOk;
}

bool FoFiType1C::readCharset() {
  int offset = topDict.charsetOffset;
  if (offset == 0) {
    charset = FoFiCffISOAdobeCharset;
    charsetLength = fofiCffISOAdobeCharsetSize;
    return true;
  }
  if (offset == 1) {
    charset = FoFiCffExpertCharset;
    charsetLength = fofiCffExpertCharsetSize;
    return true;
  }
  if (offset == 2) {
    charset = FoFiCffExpertSubsetCharset;
    charsetLength = fofiCffExpertSubsetCharsetSize;
    return true;
  }
  unsigned short *own = static_cast<unsigned short *>(gAllocArray(nGlyphs, sizeof(unsigned short)));
  if (nGlyphs > 0) memset(own, 0, nGlyphs * sizeof(unsigned short));
  charset = own;
  charsetLength = nGlyphs;
  int64_t pos = offset;
  int format = getU8(pos++, parsedOk);
  if (format == 0) {
    for (int gid = 1; gid < nGlyphs && parsedOk; ++gid, pos += 2) {
      own[gid] = static_cast<unsigned short>(getU16(pos, parsedOk));
    }
  } else if (format == 1 || format == 2) {
    int gid = 1;
    while (gid < nGlyphs && parsedOk) {
      int sid = getU16(pos, parsedOk);
      int nLeft = format == 1 ? getU8(pos + 2, parsedOk) : getU16(pos + 2, parsedOk);
      pos += format == 1 ? 3 : 4;
      for (int j = 0; j <= nLeft && gid < nGlyphs && parsedOk; ++j) {
        own[gid++] = static_cast<unsigned short>(sid++);
      }
    }
  }
  if (!parsedOk) {
    gFree(own);
    charset = nullptr;
    charsetLength = 0;
    return false;
  }
  return true;
}

void FoFiType1C::makeEncoding() {
  if (topDict.encodingOffset == 0) {
    encoding = FoFiStandardEncoding;
    return;
  }
  if (topDict.encodingOffset == 1) {
    encoding = FoFiExpertEncoding;
    return;
  }
  char **table = static_cast<char **>(gAllocArray(256, sizeof(char *)));
  for (int i = 0; i < 256; ++i) table[i] = nullptr;
  encoding = table;

  char buf[256];
  auto setName = [&](int code, int sid) {
    const char *s = stringForSid(sid, buf, parsedOk);
    if (!parsedOk) return false;
    gFree(table[code]);
    table[code] = gCopyString(s);
    return true;
  };

  int64_t pos = topDict.encodingOffset;
  int format = getU8(pos++, parsedOk);
  if (!parsedOk) return;
  if ((format & 0x7f) == 0) {
    int nCodes = 1 + getU8(pos++, parsedOk);
    if (!parsedOk) return;
    if (nCodes > nGlyphs) nCodes = nGlyphs;
    for (int gid = 1; gid < nCodes; ++gid) {
      int code = getU8(pos++, parsedOk);
      if (!parsedOk || !setName(code, charsetSid(gid))) return;
    }
  } else if ((format & 0x7f) == 1) {
    int nRanges = getU8(pos++, parsedOk);
    if (!parsedOk) return;
    int gid = 1;
    for (int i = 0; i < nRanges; ++i) {
      int code = getU8(pos++, parsedOk);
      int nLeft = getU8(pos++, parsedOk);
      if (!parsedOk) return;
      for (int j = 0; j <= nLeft && gid < nGlyphs; ++j, ++code, ++gid) {
        if (code < 256 && !setName(code, charsetSid(gid))) return;
      }
    }
  }
  if (format & 0x80) {
    // Supplements give further codes to glyphs that already have one.
    int nSups = getU8(pos++, parsedOk);
    if (!parsedOk) return;
    for (int i = 0; i < nSups; ++i) {
      int code = getU8(pos++, parsedOk);
      int sid = getU16(pos, parsedOk);
      pos += 2;
      if (!parsedOk || !setName(code, sid)) return;
    }
  }
}

const char *FoFiType1C::stringForSid(int sid, char *buf, bool &ok) const {
  if (sid >= 0 && sid < fofiCffNumStandardStrings) {
    strcpy(buf, FoFiCffStandardStrings[sid]);
    return buf;
  }
  CffIndexEntry entry;
  bool entryOk = sid >= 0;
  if (entryOk) readIndexEntry(stringIndex, sid - fofiCffNumStandardStrings, entry, entryOk);
  if (!entryOk) {
    ok = false;
    buf[0] = '\0';
    return buf;
  }
  int n = entry.length > 255 ? 255 : entry.length;
  memcpy(buf, data + entry.pos, n);
  buf[n] = '\0';
  return buf;
}
