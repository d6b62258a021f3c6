/*
 * Builds the decoder's state table at compile time and holds the less frequent parts of arithmetic
 * decoding: context tables, starting, segment changes, and the integer and symbol ID procedures.
 * The caller sets a source, and a data length if limited, before start loads the registers that
 * decisions depend on. The integer and ID procedures are chains of readBit calls, each picking its
 * context from the bits before it. Between segments, dataLen_ carries the state: below zero it
 * counts the filler bytes handed out, which restart needs.
 */
#include "stream/ArithmeticDecoder.h"

#include <cstring>

#include "stream/Stream.h"

// ---------------------------------------------------------------------------
// ArithmeticContextTable
// ---------------------------------------------------------------------------

ArithmeticContextTable::ArithmeticContextTable(int size)
    : states_(new uint8_t[size > 0 ? size : 1]()), size_(size > 0 ? size : 0) {}

ArithmeticContextTable::~ArithmeticContextTable() {
  delete[] states_;
}

void ArithmeticContextTable::reset() {
  memset(states_, 0, size_);
}

// Copies the shorter of the two sizes; any contexts beyond it keep their states.
void ArithmeticContextTable::copyFrom(const ArithmeticContextTable *other) {
  int n = other->size_ < size_ ? other->size_ : size_;
  memcpy(states_, other->states_, n);
}

// The bound of 47 keeps the stored byte below 94, the number of rows decide can index. Arguments
// out of range change nothing.
void ArithmeticContextTable::setEntry(uint32_t context, int stateIndex, int mps) {
  if (context < static_cast<uint32_t>(size_) && stateIndex >= 0 && stateIndex < 47) {
    states_[context] = static_cast<uint8_t>((stateIndex << 1) | (mps & 1));
  }
}

ArithmeticContextTable *ArithmeticContextTable::copy() const {
  ArithmeticContextTable *t = new ArithmeticContextTable(size_);
  memcpy(t->states_, states_, size_);
  return t;
}

// ---------------------------------------------------------------------------
// The probability-estimation table: Qe, the next state after an MPS and
// after an LPS, and whether an LPS flips the MPS; combined by context state
// ((state index << 1) | MPS).
// ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kQe[47] = {
    0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801, 0x3001, 0x2401,
    0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401, 0x3001, 0x2801, 0x2401, 0x2201,
    0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101, 0x0AC1, 0x09C1, 0x08A1, 0x0521, 0x0441, 0x02A1,
    0x0221, 0x0141, 0x0111, 0x0085, 0x0049, 0x0025, 0x0015, 0x0009, 0x0005, 0x0001, 0x5601};

constexpr uint8_t kNmps[47] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16,
                               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                               33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};

constexpr uint8_t kNlps[47] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14,
                               15, 16, 17, 18, 19, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                               30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};

constexpr uint8_t kSwitch[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

// Folding the MPS into the index saves decide a separate switch test. For row 0 with MPS 0, nmps
// is 2 (row 1, MPS 0) and nlps is 3 (row 1, MPS flipped to 1).
constexpr ArithmeticDecoder::StateTable ArithmeticDecoder::makeStates() {
  StateTable t{};
  for (int i = 0; i < 47; ++i) {
    for (int mps = 0; mps < 2; ++mps) {
      State &st = t.s[2 * i + mps];
      st.qe = kQe[i] << 16;
      st.nmps = static_cast<uint8_t>((kNmps[i] << 1) | mps);
      st.nlps = static_cast<uint8_t>((kNlps[i] << 1) | (kSwitch[i] ? 1 - mps : mps));
    }
  }
  return t;
}

constinit const ArithmeticDecoder::StateTable ArithmeticDecoder::states_ = makeStates();

// ---------------------------------------------------------------------------
// ArithmeticDecoder
// ---------------------------------------------------------------------------

void ArithmeticDecoder::start() {
  // C holds the complement of the code bytes, so 0xFF bytes add nothing to it. Two bytes are
  // loaded first because byteIn needs the look-ahead to tell whether a 7-bit byte follows 0xFF.
  buf0_ = nextByte<false>();
  buf1_ = nextByte<false>();
  c_ = (buf0_ ^ 0xFF) << 16;
  byteIn<false>();
  c_ <<= 7;
  ct_ -= 7;
  a_ = 0x80000000u;
}

void ArithmeticDecoder::restart(int dataLength) {
  if (dataLen_ >= 0) {
    dataLen_ = dataLength;
  } else if (dataLen_ == -1) {
    // Only the look-ahead byte was filler: take the real one.
    dataLen_ = dataLength;
    buf1_ = nextByte<false>();
  } else {
    // k filler bytes have entered C and n of their bits are consumed: take
    // real bytes in their place and add the difference they make to C.
    int k = -dataLen_ - 1;
    // With dataLen_ = -2 and ct_ = 3, k is 1 and n is 5: five bits of the filler byte are already
    // shifted out. Filler added 0xFF00 - (0xFF << 8) = 0 to C, so the real byte's whole
    // contribution is the difference.
    int n = 8 * k - ct_;
    dataLen_ = dataLength;
    uint32_t correction = 0;
    uint32_t last = 0;
    while (true) {
      uint32_t b = nextByte<false>();
      uint32_t contribution;
      int width;
      if (last == 0xFF) {
        contribution = 0xFE00 - (b << 9);
        width = 7;
      } else {
        contribution = 0xFF00 - (b << 8);
        width = 8;
      }
      buf0_ = b;
      last = b;
      // This byte is only partly consumed: its contribution moves up by the n used bits, and the
      // rest stay in ct_, 8 - 5 = 3 in the case above.
      if (n <= width) {
        correction = (correction + contribution) << n;
        ct_ = width - n;
        break;
      }
      correction = (correction + contribution) << width;
      n -= width;
    }
    c_ += correction;
    buf1_ = nextByte<false>();
  }
}

void ArithmeticDecoder::cleanup() {
  if (limitStream_) {
    // The segment's unread bytes are consumed; the last one is held back
    // and delivered again as the first byte of the next read.
    while (dataLen_ > 0) {
      // A held-back byte would be returned without lowering dataLen_, and the loop would not
      // advance, so it is dropped first.
      readBuf_ = -1;
      readBuf_ = static_cast<int>(nextByte<false>());
    }
  }
}

// prev_ is a leading 1 followed by the bits so far. From 0x100 up, only the last eight bits are
// kept under a fixed top bit, so the context stays below 512: 0x1AB followed by a 1 gives 0x157.
int ArithmeticDecoder::integerBit(ArithmeticContextTable *table) {
  int bit = readBit(prev_, table);
  if (prev_ < 0x100) {
    prev_ = (prev_ << 1) | bit;
  } else {
    prev_ = (((prev_ << 1) | bit) & 0xFF) | 0x100;
  }
  return bit;
}

uint32_t ArithmeticDecoder::integerBits(int n, ArithmeticContextTable *table) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | integerBit(table);
  return v;
}

// After the sign, up to five prefix bits choose a range, each starting where the last one ends:
// 0-3, 4-19, 20-83, 84-339, 340-4435, then 4436 up. Sign 1, prefix 1 0 and bits 0110 give 6 + 4 =
// 10, so -10.
bool ArithmeticDecoder::readInteger(int *out, ArithmeticContextTable *table) {
  prev_ = 1;
  int s = integerBit(table);
  uint32_t v;
  if (integerBit(table)) {
    if (integerBit(table)) {
      if (integerBit(table)) {
        if (integerBit(table)) {
          if (integerBit(table)) {
            v = integerBits(32, table) + 4436;
          } else {
            v = integerBits(12, table) + 340;
          }
        } else {
          v = integerBits(8, table) + 84;
        }
      } else {
        v = integerBits(6, table) + 20;
      }
    } else {
      v = integerBits(4, table) + 4;
    }
  } else {
    v = integerBits(2, table);
  }
  if (s) {
    // Minus zero is the out-of-band code; *out is left as it was.
    if (v == 0) return false;
    *out = static_cast<int>(0u - v);
  } else {
    *out = static_cast<int>(v);
  }
  return true;
}

uint32_t ArithmeticDecoder::readSymbolId(uint32_t codeLength, ArithmeticContextTable *table) {
  // The contexts run up to 2^(codeLength + 1) - 1.
  if (codeLength > 30 || (2ull << codeLength) > static_cast<uint64_t>(table->size_)) return 0;
  // The leading 1 gives IDs' prefixes of different lengths different contexts, and is subtracted
  // at the end. For three bits 1 0 1, prev goes 1, 3, 6, 13, and 13 - 8 = 5.
  uint32_t prev = 1;
  for (uint32_t i = 0; i < codeLength; ++i) prev = (prev << 1) | readBit(prev, table);
  return prev - (1u << codeLength);
}
