// The MQ arithmetic decoder shared by the JBIG2 and JPEG 2000 decoders.
//
// Binary decisions are decoded under adaptive contexts: each context holds a
// state index into the 47-row probability-estimation table and the more
// probable symbol (MPS).  The code register C and the interval register A
// keep the coder's 16-bit quantities in their upper halves, so the interval
// test needs no shifting.  JBIG2 reads its source stream freely; JPEG 2000
// decodes each code-block from its bytes in memory.  With a length limit per
// segment the decoder may continue one code stream across segments that
// arrive separately (restart).
//
// At the end of its data the decoder takes 0xFF bytes, which decode as fill:
// it never fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "stream/Stream.h"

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
  // A copy continues from the same position with the same source.  Tight
  // loops decode on a local copy, which the compiler keeps in registers, and
  // copy it back when they are done.
  ArithmeticDecoder(const ArithmeticDecoder &) = default;
  ArithmeticDecoder &operator=(const ArithmeticDecoder &) = default;

  // The source: a stream (borrowed), read a byte at a time, or a byte range
  // in memory (borrowed), read directly.  A range carries its length, so a
  // marker in it is data like any other byte.
  void setStream(Stream *source) {
    str_ = source;
    p_ = end_ = nullptr;
    fromRange_ = false;
  }
  void setData(const uint8_t *data, size_t length) {
    str_ = nullptr;
    p_ = data;
    end_ = data + length;
    fromRange_ = true;
  }
  // Bytes left in the current segment (used only with the length limit).
  void setDataLength(int length) { dataLen_ = length; }
  void setLimitLength(bool limit) { limitStream_ = limit; }
  // Bytes taken from the source stream since the last reset of the count;
  // with the fill bytes, also the bytes of 1-bits fed at a marker.
  int getBytesRead() const { return nBytesRead_; }
  int getBytesReadWithFill() const { return nBytesRead_ + nFillBytes_; }
  void resetBytesRead() { nBytesRead_ = nFillBytes_ = 0; }

  // Starts decoding at the current source position.
  void start();
  // Continues the code stream into a new segment of the given length.
  void restart(int dataLength);
  // Finishes a segment: with the length limit on, consumes its unread bytes.
  void cleanup();

  // One decision, 0 or 1, under the context whose state is *state.  A
  // state is stored in a byte, as tables hold them, or in a wider integer,
  // whose stores the compiler knows not to touch the caller's other data.
  template <typename T>
  int readBit(T *state) {
    return decide<false>(state);
  }
  // The same for a decoder that reads a byte range (setData): the loops it
  // is inlined into carry no stream path.
  template <typename T>
  int readRangeBit(T *state) {
    return decide<true>(state);
  }

  // One decision under the given context of a table.
  int readBit(uint32_t context, ArithmeticContextTable *table) {
    return readBit(&table->states_[context]);
  }

  // The more probable symbol of a context of a table.
  static int mpsOf(uint32_t context, const ArithmeticContextTable *table) {
    return table->states_[context] & 1;
  }
  // Takes as many decisions under the given context, up to max, as are
  // sure to give its more probable symbol without renormalising (so the
  // context's state does not change), and returns their count: the same
  // as that many readBit calls, in one step.
  uint32_t readMPSRun(uint32_t context, const ArithmeticContextTable *table, uint32_t max) {
    uint32_t qe = states_.s[table->states_[context]].qe;
    // Decision i keeps to the fast path while C < A - i Qe and
    // A - i Qe >= 0x80000000.
    if (a_ <= 0x80000000u || c_ >= a_) return 0;
    uint32_t n = std::min((a_ - 0x80000000u) / qe, (a_ - c_ - 1) / qe);
    if (n > max) n = max;
    a_ -= n * qe;
    return n;
  }

  // The integer decoding procedure of JBIG2 (IAx contexts, 512 of them).
  // False means out of band.
  bool readInteger(int *out, ArithmeticContextTable *table);
  // A symbol ID of codeLength bits (IAID contexts, 2^(codeLength + 1) of
  // them).  A code length the table cannot hold gives 0 without reading.
  uint32_t readSymbolId(uint32_t codeLength, ArithmeticContextTable *table);

 private:
  // A row of the probability-estimation table, by context state: Qe in the
  // upper half, and the states after an MPS and after an LPS decision.
  struct State {
    uint32_t qe;
    uint8_t nmps, nlps;
  };
  struct StateTable {
    State s[94];
  };
  static constexpr StateTable makeStates();
  static const StateTable states_;

  // One decision; kRange leaves out the stream source.
  template <bool kRange, typename T>
  int decide(T *state) {
    uint32_t s = *state;
    const State &st = states_.s[s];
    uint32_t qe = st.qe;
    int bit;
    a_ -= qe;
    if (c_ < a_) {
      if (a_ & 0x80000000u) return static_cast<int>(s & 1);
      // MPS exchange
      if (a_ < qe) {
        bit = static_cast<int>(s & 1) ^ 1;
        *state = st.nlps;
      } else {
        bit = static_cast<int>(s & 1);
        *state = st.nmps;
      }
    } else {
      c_ -= a_;
      // LPS exchange
      if (a_ < qe) {
        bit = static_cast<int>(s & 1);
        *state = st.nmps;
      } else {
        bit = static_cast<int>(s & 1) ^ 1;
        *state = st.nlps;
      }
      a_ = qe;
    }
    do {
      if (ct_ == 0) byteIn<kRange>();
      a_ <<= 1;
      c_ <<= 1;
      --ct_;
    } while (!(a_ & 0x80000000u));
    return bit;
  }

  // The byte-range path is inline and takes no call, so that a decoder in a
  // local variable stays in registers; the stream path keeps the segment
  // length and the pushed-back byte.
  template <bool kRange>
  uint32_t nextByte() {
    if (p_ < end_) return *p_++;
    if (kRange || fromRange_) return 0xFF;
    return streamByte();
  }

  uint32_t streamByte() {
    if (limitStream_) {
      if (readBuf_ >= 0) {
        uint32_t b = static_cast<uint32_t>(readBuf_);
        readBuf_ = -1;
        return b;
      }
      --dataLen_;
      if (dataLen_ < 0) return 0xFF;
    }
    ++nBytesRead_;
    int c = str_ ? str_->getChar() : -1;
    return c < 0 ? 0xFF : static_cast<uint32_t>(c);
  }

  template <bool kRange>
  void byteIn() {
    if (buf0_ == 0xFF) {
      if (buf1_ <= 0x8F) {
        buf0_ = buf1_;
        buf1_ = nextByte<kRange>();
        c_ = c_ + 0xFE00 - (buf0_ << 9);
        ct_ = 7;
        return;
      }
      // A marker: with a known data length (a range, or the length limit)
      // the byte is data; read freely the code stream ends here and the
      // decoder feeds itself 1s.
      if (!kRange && !fromRange_ && !limitStream_) {
        ct_ = 8;
        ++nFillBytes_;
        return;
      }
    }
    buf0_ = buf1_;
    buf1_ = nextByte<kRange>();
    c_ = c_ + 0xFF00 - (buf0_ << 8);
    ct_ = 8;
  }

  int integerBit(ArithmeticContextTable *table);
  uint32_t integerBits(int n, ArithmeticContextTable *table);

  uint32_t buf0_ = 0;  // B, the current byte
  uint32_t buf1_ = 0;  // B1, the byte after it
  uint32_t c_ = 0;
  uint32_t a_ = 0;
  int ct_ = 0;
  uint32_t prev_ = 0;           // the running context of the integer procedures
  const uint8_t *p_ = nullptr;  // the unread part of a range source
  const uint8_t *end_ = nullptr;
  bool fromRange_ = false;
  Stream *str_ = nullptr;
  int nBytesRead_ = 0;
  int nFillBytes_ = 0;
  int dataLen_ = 0;
  bool limitStream_ = false;
  int readBuf_ = -1;  // one pushed-back byte, -1 when none
};
