// CCITT Group 3 and Group 4 fax decoding.
//
// A row is held as its colour changes: codingLine_[0] is where the first
// white run ends, codingLine_[1] where the following black run ends, and so
// on up to an entry equal to the width.  One-dimensional rows are runs of
// alternating colour, each a sum of make-up codes (64 and more) ending in a
// terminating code.  Two-dimensional rows are coded against the previous row
// (the reference line): a vertical mode puts the next change within 3 pixels
// of the reference change b1, a pass mode skips two reference changes, and a
// horizontal mode gives two runs explicitly.  Rows may be separated by EOL
// codes (eleven 0 bits and a 1); with K > 0 each EOL is followed by a tag bit
// that says whether the next row is one-dimensional (1) or two-dimensional
// (0).  Two EOLs in a row (the RTC of Group 3, the EOFB of Group 4) end the
// image.
#include "stream/CCITTFaxStream.h"

#include <array>
#include <cstddef>

#include "util/Error.h"
#include "util/GString.h"

namespace {

// Code table entry: code length in bits (0: no code) and value: a run length,
// a mode number, or -2 for EOL.
struct CCITTCode {
  int8_t bits;
  int16_t n;
};

struct CodeDef {
  const char *code;
  int16_t n;
};

constexpr int kEOL = -2;

enum TwoDimMode {
  kPass = 0,
  kHorizontal = 1,
  kVertical0 = 2,
  kVerticalR1 = 3,
  kVerticalL1 = 4,
  kVerticalR2 = 5,
  kVerticalL2 = 6,
  kVerticalR3 = 7,
  kVerticalL3 = 8,
};

constexpr CodeDef kModeCodes[] = {
    {"0001", kPass},         {"001", kHorizontal},     {"1", kVertical0},
    {"011", kVerticalR1},    {"010", kVerticalL1},     {"000011", kVerticalR2},
    {"000010", kVerticalL2}, {"0000011", kVerticalR3}, {"0000010", kVerticalL3},
};

// Extended make-up codes shared by both colours, and EOL.
constexpr CodeDef kSharedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560}, {"000000000001", kEOL},
};

constexpr CodeDef kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

constexpr CodeDef kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

constexpr int codeLength(const char *code) {
  int n = 0;
  while (code[n]) ++n;
  return n;
}

constexpr int leadingZeros(const char *code) {
  int n = 0;
  while (code[n] == '0') ++n;
  return n;
}

// A table indexed by the next `width` bits: every index that starts with a
// code's bits holds that code.  `accept` chooses the codes the table covers.
template <int width, typename Accept, std::size_t count>
constexpr std::array<CCITTCode, 1 << width> buildTable(const CodeDef (&codes)[count],
                                                       Accept accept) {
  std::array<CCITTCode, 1 << width> table{};
  for (const CodeDef &def : codes) {
    int len = codeLength(def.code);
    if (len > width || !accept(def.code)) continue;
    int value = 0;
    for (int i = 0; i < len; ++i) value = (value << 1) | (def.code[i] - '0');
    int first = value << (width - len);
    for (int i = 0; i < (1 << (width - len)); ++i) {
      table[first + i] = CCITTCode{static_cast<int8_t>(len), def.n};
    }
  }
  return table;
}

template <int width, typename Accept, std::size_t n1, std::size_t n2>
constexpr std::array<CCITTCode, 1 << width> buildTable2(const CodeDef (&a)[n1],
                                                        const CodeDef (&b)[n2], Accept accept) {
  std::array<CCITTCode, 1 << width> table = buildTable<width>(a, accept);
  std::array<CCITTCode, 1 << width> more = buildTable<width>(b, accept);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (more[i].bits) table[i] = more[i];
  }
  return table;
}

constexpr auto kModeTable = buildTable<7>(kModeCodes, [](const char *) { return true; });
// White codes beginning with 7 zero bits (extended make-ups and EOL), 12 bits.
constexpr auto kWhiteLong =
    buildTable2<12>(kWhiteCodes, kSharedCodes, [](const char *c) { return leadingZeros(c) >= 7; });
// All other white codes, 9 bits.
constexpr auto kWhiteShort =
    buildTable2<9>(kWhiteCodes, kSharedCodes, [](const char *c) { return leadingZeros(c) < 7; });
// Black codes beginning with 6 zero bits, 13 bits.
constexpr auto kBlackLong =
    buildTable2<13>(kBlackCodes, kSharedCodes, [](const char *c) { return leadingZeros(c) >= 6; });
// Black codes beginning with 4 or 5 zero bits, 12 bits.
constexpr auto kBlackMiddle = buildTable<12>(
    kBlackCodes, [](const char *c) { return leadingZeros(c) >= 4 && leadingZeros(c) < 6; });
// Black codes of 2 to 6 bits, 6 bits.
constexpr auto kBlackShort =
    buildTable<6>(kBlackCodes, [](const char *c) { return leadingZeros(c) < 4; });

}  // namespace

CCITTFaxStream::CCITTFaxStream(Stream *source, int k, bool endOfLine, bool byteAlign, int columns,
                               int rows, bool endOfBlock, bool blackIs1)
    : FilterStream(source),
      encoding_(k),
      endOfLine_(endOfLine),
      byteAlign_(byteAlign),
      columns_(columns < 1            ? 1
               : columns > 0x7ffffffd ? 0x7ffffffd
                                      : columns),
      rows_(rows),
      endOfBlock_(endOfBlock),
      blackIs1_(blackIs1),
      tooWide_(columns_ > kMaxColumns) {
  if (!tooWide_) {
    codingLine_.assign(columns_ + 1, 0);
    refLine_.assign(columns_ + 2, 0);
    codingLine_[0] = columns_;
  }
}

CCITTFaxStream::~CCITTFaxStream() {
  delete str_;
}

void CCITTFaxStream::reset() {
  str_->reset();
  eof_ = tooWide_;
  row_ = 0;
  nextLine2D_ = encoding_ < 0;
  inputBits_ = 0;
  a0i_ = 0;
  outputBits_ = 0;
  buf_ = -1;
  if (tooWide_) return;
  codingLine_[0] = columns_;

  // Skip leading fill bits and an EOL, then take the first row's tag bit.
  int code;
  while ((code = lookBits(12)) == 0) eatBits(1);
  if (code == 0x001) eatBits(12);
  if (encoding_ > 0) {
    nextLine2D_ = !lookBits(1);
    eatBits(1);
  }
}

int CCITTFaxStream::lookBits(int n) {
  while (inputBits_ < n) {
    int c = str_->getChar();
    if (c < 0) {
      if (inputBits_ == 0) return -1;
      // The data may end inside the last code: pad with zeros so that it
      // can still be matched.
      return (inputBuf_ << (n - inputBits_)) & (0xffff >> (16 - n));
    }
    inputBuf_ = (inputBuf_ << 8) | c;
    inputBits_ += 8;
  }
  return (inputBuf_ >> (inputBits_ - n)) & (0xffff >> (16 - n));
}

void CCITTFaxStream::addPixels(int a1, int blackPixels) {
  if (a1 > codingLine_[a0i_]) {
    if (a1 > columns_) {
      err_ = true;
      a1 = columns_;
    }
    if ((a0i_ & 1) ^ blackPixels) ++a0i_;
    codingLine_[a0i_] = a1;
  }
}

void CCITTFaxStream::addPixelsNeg(int a1, int blackPixels) {
  if (a1 > codingLine_[a0i_]) {
    addPixels(a1, blackPixels);
  } else if (a1 < codingLine_[a0i_]) {
    if (a1 < 0) {
      err_ = true;
      a1 = 0;
    }
    while (a0i_ > 0 && a1 <= codingLine_[a0i_ - 1]) --a0i_;
    codingLine_[a0i_] = a1;
  }
}

int CCITTFaxStream::getTwoDimCode() {
  if (endOfBlock_) {
    int code = lookBits(7);
    if (code >= 0) {
      const CCITTCode &p = kModeTable[code];
      if (p.bits > 0) {
        eatBits(p.bits);
        return p.n;
      }
    }
  } else {
    for (int n = 1; n <= 7; ++n) {
      int code = lookBits(n);
      if (code < 0) break;
      const CCITTCode &p = kModeTable[code << (7 - n)];
      if (p.bits == n) {
        eatBits(n);
        return p.n;
      }
    }
  }
  return -1;
}

int CCITTFaxStream::getWhiteCode() {
  if (endOfBlock_) {
    int code = lookBits(12);
    if (code < 0) return 1;
    const CCITTCode &p = (code >> 5) == 0 ? kWhiteLong[code] : kWhiteShort[code >> 3];
    if (p.bits > 0) {
      eatBits(p.bits);
      return p.n;
    }
  } else {
    for (int n = 1; n <= 9; ++n) {
      int code = lookBits(n);
      if (code < 0) return 1;
      const CCITTCode &p = kWhiteShort[code << (9 - n)];
      if (p.bits == n) {
        eatBits(n);
        return p.n;
      }
    }
    for (int n = 11; n <= 12; ++n) {
      int code = lookBits(n);
      if (code < 0) return 1;
      const CCITTCode &p = kWhiteLong[code << (12 - n)];
      if (p.bits == n) {
        eatBits(n);
        return p.n;
      }
    }
  }
  // An unknown code costs one bit and counts as a run of 1, so that the row
  // always makes progress.
  eatBits(1);
  return 1;
}

int CCITTFaxStream::getBlackCode() {
  if (endOfBlock_) {
    int code = lookBits(13);
    if (code < 0) return 1;
    const CCITTCode *p;
    if ((code >> 7) == 0) {
      p = &kBlackLong[code];
    } else if ((code >> 9) == 0) {
      p = &kBlackMiddle[code >> 1];
    } else {
      p = &kBlackShort[code >> 7];
    }
    if (p->bits > 0) {
      eatBits(p->bits);
      return p->n;
    }
  } else {
    for (int n = 2; n <= 6; ++n) {
      int code = lookBits(n);
      if (code < 0) return 1;
      const CCITTCode &p = kBlackShort[code << (6 - n)];
      if (p.bits == n) {
        eatBits(n);
        return p.n;
      }
    }
    for (int n = 7; n <= 12; ++n) {
      int code = lookBits(n);
      if (code < 0) return 1;
      int index = code << (12 - n);
      if (index >= 64) {
        const CCITTCode &p = kBlackMiddle[index];
        if (p.bits == n) {
          eatBits(n);
          return p.n;
        }
      }
    }
    for (int n = 10; n <= 13; ++n) {
      int code = lookBits(n);
      if (code < 0) return 1;
      const CCITTCode &p = kBlackLong[code << (13 - n)];
      if (p.bits == n) {
        eatBits(n);
        return p.n;
      }
    }
  }
  eatBits(1);
  return 1;
}

// A run is its make-up codes (64 and more) and the terminating code that
// follows them; the sum wraps as a 16-bit value, as a run longer than any
// row is meaningless anyway.
int CCITTFaxStream::readRun(bool black) {
  int16_t sum = 0;
  int code;
  do {
    code = black ? getBlackCode() : getWhiteCode();
    sum = static_cast<int16_t>(sum + code);
  } while (code >= 64);
  return sum;
}

bool CCITTFaxStream::readRow() {
  err_ = false;

  if (nextLine2D_) {
    int n = 0;
    while (codingLine_[n] < columns_) {
      refLine_[n] = codingLine_[n];
      ++n;
    }
    refLine_[n++] = columns_;
    refLine_[n++] = columns_;
    refLength_ = n;
    codingLine_[0] = 0;
    a0i_ = 0;
    int b1i = 0;
    int blackPixels = 0;
    auto skipReference = [&] {
      while (refEntry(b1i) <= codingLine_[a0i_] && refEntry(b1i) < columns_) b1i += 2;
    };
    auto vertical = [&](int d) {
      if (d >= 0) {
        addPixels(refEntry(b1i) + d, blackPixels);
      } else {
        addPixelsNeg(refEntry(b1i) + d, blackPixels);
      }
      blackPixels ^= 1;
      if (codingLine_[a0i_] < columns_) {
        if (d >= 0) {
          ++b1i;
        } else if (b1i > 0) {
          --b1i;
        } else {
          ++b1i;
        }
        skipReference();
      }
    };
    while (codingLine_[a0i_] < columns_) {
      int mode = getTwoDimCode();
      switch (mode) {
        case kPass:
          addPixels(refEntry(b1i + 1), blackPixels);
          if (refEntry(b1i + 1) < columns_) b1i += 2;
          break;
        case kHorizontal: {
          int run1 = readRun(blackPixels);
          int run2 = readRun(!blackPixels);
          addPixels(codingLine_[a0i_] + run1, blackPixels);
          if (codingLine_[a0i_] < columns_) addPixels(codingLine_[a0i_] + run2, blackPixels ^ 1);
          skipReference();
          break;
        }
        case kVertical0:
          vertical(0);
          break;
        case kVerticalR1:
          vertical(1);
          break;
        case kVerticalL1:
          vertical(-1);
          break;
        case kVerticalR2:
          vertical(2);
          break;
        case kVerticalL2:
          vertical(-2);
          break;
        case kVerticalR3:
          vertical(3);
          break;
        case kVerticalL3:
          vertical(-3);
          break;
        case -1:
          // No mode code matched, or the data ended: the rest of the row
          // is white and the image ends after it.
          addPixels(columns_, 0);
          eof_ = true;
          break;
        default:
          if (!reportedBad2D_) {
            reportError(static_cast<int>(getPosition()), "Bad 2D code %04x in CCITTFax stream",
                        mode);
            reportedBad2D_ = true;
          }
          addPixels(columns_, 0);
          err_ = true;
          break;
      }
    }
  } else {
    codingLine_[0] = 0;
    a0i_ = 0;
    int blackPixels = 0;
    while (codingLine_[a0i_] < columns_) {
      addPixels(codingLine_[a0i_] + readRun(blackPixels), blackPixels);
      blackPixels ^= 1;
    }
  }

  if (byteAlign_) inputBits_ &= ~7;

  // End of row: skip fill bits up to an EOL, unless the row count says this
  // was the last row.
  bool gotEOL = false;
  if (!endOfBlock_ && row_ == rows_ - 1) {
    eof_ = true;
  } else {
    int code = lookBits(12);
    while (code == 0) {
      eatBits(1);
      code = lookBits(12);
    }
    if (code == 0x001) {
      eatBits(12);
      gotEOL = true;
    } else if (code < 0) {
      eof_ = true;
    }
  }

  if (!eof_ && encoding_ > 0) {
    nextLine2D_ = !lookBits(1);
    eatBits(1);
  }

  if (endOfBlock_ && gotEOL) {
    // A second EOL is the return to control (Group 3) or end of facsimile
    // block (Group 4): the image ends.
    if (lookBits(12) == 0x001) {
      eatBits(12);
      if (encoding_ > 0) eatBits(1);
      if (encoding_ >= 0) {
        for (int i = 0; i < 4; ++i) {
          eatBits(12);
          if (encoding_ > 0) eatBits(1);
        }
      }
      eof_ = true;
    }
  } else if (err_ && endOfLine_) {
    // A damaged row: resynchronise on the next EOL and its tag bit.
    for (;;) {
      int code = lookBits(13);
      if (code < 0) {
        eof_ = true;
        return false;
      }
      if ((code >> 1) == 0x001) {
        eatBits(12);
        if (encoding_ > 0) {
          eatBits(1);
          nextLine2D_ = !(code & 1);
        }
        break;
      }
      eatBits(1);
    }
  }

  // Output starts with the first run; a row that begins with black has an
  // empty first white run.
  if (codingLine_[0] > 0) {
    a0i_ = 0;
    outputBits_ = codingLine_[0];
  } else {
    a0i_ = 1;
    outputBits_ = codingLine_[1];
  }
  ++row_;
  return true;
}

int CCITTFaxStream::peekByte() {
  if (buf_ >= 0) return buf_;
  if (outputBits_ == 0) {
    if (eof_) return -1;
    if (!readRow()) return -1;
  }
  int ret;
  if (outputBits_ >= 8) {
    ret = (a0i_ & 1) == 0 ? 0xff : 0x00;
    outputBits_ -= 8;
    if (outputBits_ == 0 && codingLine_[a0i_] < columns_) {
      ++a0i_;
      outputBits_ = codingLine_[a0i_] - codingLine_[a0i_ - 1];
    }
  } else {
    int bitsNeeded = 8;
    ret = 0;
    do {
      int bitsUsed = outputBits_ > bitsNeeded ? bitsNeeded : outputBits_;
      ret <<= bitsUsed;
      if ((a0i_ & 1) == 0) ret |= 0xff >> (8 - bitsUsed);
      bitsNeeded -= bitsUsed;
      outputBits_ -= bitsUsed;
      if (outputBits_ == 0) {
        if (codingLine_[a0i_] >= columns_) {
          ret <<= bitsNeeded;
          break;
        }
        ++a0i_;
        outputBits_ = codingLine_[a0i_] - codingLine_[a0i_ - 1];
      }
    } while (bitsNeeded > 0);
  }
  buf_ = (blackIs1_ ? ret ^ 0xff : ret) & 0xff;
  return buf_;
}

int CCITTFaxStream::readByte() {
  int c = peekByte();
  buf_ = -1;
  return c;
}

GString *CCITTFaxStream::getPostScriptFilter(int level, const char *indent) {
  if (level < 2) return nullptr;
  GString *s = str_->getPostScriptFilter(level, indent);
  if (!s) return nullptr;
  s->appendCString(indent)->appendCString("<< ");
  if (encoding_ != 0) s->appendf("/K {0:d} ", encoding_);
  if (endOfLine_) s->appendCString("/EndOfLine true ");
  if (byteAlign_) s->appendCString("/EncodedByteAlign true ");
  s->appendf("/Columns {0:d} ", columns_);
  if (rows_ != 0) s->appendf("/Rows {0:d} ", rows_);
  if (!endOfBlock_) s->appendCString("/EndOfBlock false ");
  if (blackIs1_) s->appendCString("/BlackIs1 true ");
  s->appendCString(">> /CCITTFaxDecode filter\n");
  return s;
}

bool CCITTFaxStream::isBinary(bool) {
  return str_->isBinary(true);
}
