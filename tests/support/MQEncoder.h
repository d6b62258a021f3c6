// A test-only MQ arithmetic encoder, the inverse of ArithmeticDecoder: it
// makes arithmetic-coded data for decoder tests, with the JBIG2 integer and
// symbol-ID procedures on top.  Contexts are byte states like the decoder's
// ((state index << 1) | MPS).
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

class MQEncoder {
 public:
  MQEncoder() { out_.push_back(0); }

  // A context table of n states for the encoder side.
  struct Contexts {
    explicit Contexts(size_t n) : states(n, 0) {}
    std::vector<uint8_t> states;
  };

  void encodeBit(Contexts &cx, uint32_t context, int bit) {
    uint8_t &st = cx.states[context];
    int index = st >> 1;
    int mps = st & 1;
    uint32_t qe = kQe[index];
    a_ -= qe;
    if (bit == mps) {
      if ((a_ & 0x8000) == 0) {
        if (a_ < qe) {
          a_ = qe;
        } else {
          c_ += qe;
        }
        st = static_cast<uint8_t>((kNmps[index] << 1) | mps);
        renorm();
      } else {
        c_ += qe;
      }
    } else {
      if (a_ < qe) {
        c_ += qe;
      } else {
        a_ = qe;
      }
      if (kSwitch[index]) mps = 1 - mps;
      st = static_cast<uint8_t>((kNlps[index] << 1) | mps);
      renorm();
    }
  }

  // The JBIG2 integer procedure; contexts must hold 512 states.
  void encodeInteger(Contexts &cx, int value) { encodeIntegerOrOOB(cx, value, false); }
  void encodeOOB(Contexts &cx) { encodeIntegerOrOOB(cx, 0, true); }

  // The JBIG2 symbol-ID procedure; contexts must hold 2^(codeLength + 1).
  void encodeSymbolId(Contexts &cx, int codeLength, uint32_t id) {
    uint32_t prev = 1;
    for (int i = codeLength - 1; i >= 0; --i) {
      int bit = (id >> i) & 1;
      encodeBit(cx, prev, bit);
      prev = (prev << 1) | bit;
    }
  }

  // Ends the code stream (with the FF AC terminator) and returns it.
  std::vector<uint8_t> finish() {
    uint32_t temp = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= temp) c_ -= 0x8000;
    c_ <<= ct_;
    byteOut();
    c_ <<= ct_;
    byteOut();
    if (out_.back() != 0xFF) out_.push_back(0xFF);
    out_.push_back(0xAC);
    return std::vector<uint8_t>(out_.begin() + 1, out_.end());
  }

 private:
  void encodeIntegerOrOOB(Contexts &cx, int value, bool oob) {
    prev_ = 1;
    uint32_t v;
    int sign;
    if (oob) {
      sign = 1;
      v = 0;
    } else {
      sign = value < 0;
      v = sign ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    }
    static const struct {
      uint32_t base;
      int prefixLen, prefix, bits;
    } ranges[] = {{0, 1, 0, 2},   {4, 2, 2, 4},     {20, 3, 6, 6},
                  {84, 4, 14, 8}, {340, 5, 30, 12}, {4436, 5, 31, 32}};
    int r = 0;
    while (r < 5 && v >= ranges[r + 1].base) ++r;
    intBit(cx, sign);
    for (int i = ranges[r].prefixLen - 1; i >= 0; --i) intBit(cx, (ranges[r].prefix >> i) & 1);
    uint32_t rest = v - ranges[r].base;
    for (int i = ranges[r].bits - 1; i >= 0; --i) intBit(cx, (rest >> i) & 1);
  }

  void intBit(Contexts &cx, int bit) {
    encodeBit(cx, prev_, bit);
    prev_ = prev_ < 0x100 ? (prev_ << 1) | bit : (((prev_ << 1) | bit) & 0xFF) | 0x100;
  }

  void renorm() {
    do {
      a_ <<= 1;
      c_ <<= 1;
      if (--ct_ == 0) byteOut();
    } while ((a_ & 0x8000) == 0);
  }

  void byteOut() {
    if (out_.back() == 0xFF) {
      emitHigh();
      return;
    }
    if (c_ >= 0x8000000) {
      ++out_.back();
      if (out_.back() == 0xFF) {
        c_ &= 0x7FFFFFF;
        emitHigh();
        return;
      }
    }
    out_.push_back(static_cast<uint8_t>(c_ >> 19));
    c_ &= 0x7FFFF;
    ct_ = 8;
  }

  // After an 0xFF byte only seven bits go into the next one.
  void emitHigh() {
    out_.push_back(static_cast<uint8_t>(c_ >> 20));
    c_ &= 0xFFFFF;
    ct_ = 7;
  }

  static constexpr uint32_t kQe[47] = {
      0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801,
      0x3001, 0x2401, 0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401,
      0x3001, 0x2801, 0x2401, 0x2201, 0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101,
      0x0AC1, 0x09C1, 0x08A1, 0x0521, 0x0441, 0x02A1, 0x0221, 0x0141, 0x0111, 0x0085,
      0x0049, 0x0025, 0x0015, 0x0009, 0x0005, 0x0001, 0x5601};
  static constexpr uint8_t kNmps[47] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12,
                                        13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                        25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                                        37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};
  static constexpr uint8_t kNlps[47] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18,
                                        20, 21, 14, 14, 15, 16, 17, 18, 19, 19, 20, 21,
                                        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                        34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};
  static constexpr uint8_t kSwitch[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  std::vector<uint8_t> out_;  // out_[0] stands for the byte before the data
  uint32_t a_ = 0x8000;
  uint32_t c_ = 0;
  int ct_ = 12;
  uint32_t prev_ = 1;
};

}  // namespace testsupport
