// The MQ arithmetic decoder shared by the JBIG2 and JPEG 2000 decoders.
//
// Binary decisions are decoded under adaptive contexts: each context holds a
// state index into the 47-row probability-estimation table and the more
// probable symbol (MPS).  The code register C and the interval register A
// keep the coder's 16-bit quantities in their upper halves, so the interval
// test needs no shifting.  JBIG2 reads its source freely; JPEG 2000 limits
// the decoder to a data length per code-block segment and may continue one
// code stream across segments that arrive separately (restart).
//
// At the end of its data the decoder takes 0xFF bytes, which decode as fill:
// it never fails.
#pragma once

#include <cstdint>

class Stream;

// The adaptive states of a set of contexts, one byte each:
// (state index << 1) | MPS.  A new table is all 0 (state 0, MPS 0).
class ArithmeticContextTable {
 public:
  explicit ArithmeticContextTable(int size);
  ~ArithmeticContextTable();
  ArithmeticContextTable(const ArithmeticContextTable &) = delete;
  ArithmeticContextTable &operator=(const ArithmeticContextTable &) = delete;

  // Sets every context back to state 0, MPS 0.
  void reset();
  // Copies the states of other, which has the same size.
  void copyFrom(const ArithmeticContextTable *other);
  // Stores state index and MPS for one context.
  void setEntry(uint32_t context, int stateIndex, int mps);
  // A new table with the same size and states; the caller owns it.
  ArithmeticContextTable *copy() const;
  int getSize() const { return size_; }

 private:
  friend class ArithmeticDecoder;

  uint8_t *states_;
  int size_;
};

class ArithmeticDecoder {
 public:
  ArithmeticDecoder() = default;
  ~ArithmeticDecoder() { cleanup(); }
  ArithmeticDecoder(const ArithmeticDecoder &) = delete;
  ArithmeticDecoder &operator=(const ArithmeticDecoder &) = delete;

  // The source stream (borrowed).
  void setStream(Stream *source) { str_ = source; }
  // Bytes left in the current segment (used only with the length limit).
  void setDataLength(int length) { dataLen_ = length; }
  void setLimitLength(bool limit) { limitStream_ = limit; }
  // Bytes taken from the source since the last reset of the count.
  int getBytesRead() const { return nBytesRead_; }
  void resetBytesRead() { nBytesRead_ = 0; }

  // Starts decoding at the current source position.
  void start();
  // Continues the code stream into a new segment of the given length.
  void restart(int dataLength);
  // Finishes a segment: with the length limit on, consumes its unread bytes.
  void cleanup();

  // One decision, 0 or 1, under the given context.
  int readBit(uint32_t context, ArithmeticContextTable *table) {
    uint8_t &cx = table->states_[context];
    int index = cx >> 1;
    int mps = cx & 1;
    uint32_t qe = qeTable_[index];
    int bit;
    a_ -= qe;
    if (c_ < a_) {
      if (a_ & 0x80000000u) return mps;
      // MPS exchange
      if (a_ < qe) {
        bit = 1 - mps;
        cx = static_cast<uint8_t>((nlpsTable_[index] << 1) | (switchTable_[index] ? bit : mps));
      } else {
        bit = mps;
        cx = static_cast<uint8_t>((nmpsTable_[index] << 1) | mps);
      }
    } else {
      c_ -= a_;
      // LPS exchange
      if (a_ < qe) {
        bit = mps;
        cx = static_cast<uint8_t>((nmpsTable_[index] << 1) | mps);
      } else {
        bit = 1 - mps;
        cx = static_cast<uint8_t>((nlpsTable_[index] << 1) | (switchTable_[index] ? bit : mps));
      }
      a_ = qe;
    }
    do {
      if (ct_ == 0) byteIn();
      a_ <<= 1;
      c_ <<= 1;
      --ct_;
    } while (!(a_ & 0x80000000u));
    return bit;
  }

  // The integer decoding procedure of JBIG2 (IAx contexts, 512 of them).
  // False means out of band.
  bool readInteger(int *out, ArithmeticContextTable *table);
  // A symbol ID of codeLength bits (IAID contexts, 2^(codeLength + 1) of
  // them).  A code length the table cannot hold gives 0 without reading.
  uint32_t readSymbolId(uint32_t codeLength, ArithmeticContextTable *table);

 private:
  uint32_t nextByte();
  void byteIn();
  int integerBit(ArithmeticContextTable *table);
  uint32_t integerBits(int n, ArithmeticContextTable *table);

  static const uint32_t qeTable_[47];
  static const uint8_t nmpsTable_[47];
  static const uint8_t nlpsTable_[47];
  static const uint8_t switchTable_[47];

  uint32_t buf0_ = 0;  // B, the current byte
  uint32_t buf1_ = 0;  // B1, the byte after it
  uint32_t c_ = 0;
  uint32_t a_ = 0;
  int ct_ = 0;
  uint32_t prev_ = 0;  // the running context of the integer procedures
  Stream *str_ = nullptr;
  int nBytesRead_ = 0;
  int dataLen_ = 0;
  bool limitStream_ = false;
  int readBuf_ = -1;  // one pushed-back byte, -1 when none
};
