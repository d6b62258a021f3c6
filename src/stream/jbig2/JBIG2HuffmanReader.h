// Huffman decoding of JBIG2 integers: bits are read most significant first
// from the stream's current source, and values are decoded with tables of
// rows (value, prefix length, range length, prefix).  The standard tables
// B.1 to B.15 are built once with their canonical prefixes.
#pragma once

#include <cstdint>

#include "stream/jbig2/JBIG2Segment.h"

class Stream;

class JBIG2HuffmanReader {
 public:
  void setStream(Stream *source) { str_ = source; }
  // Drops the buffered bits: the next read starts at a byte boundary.
  void reset() {
    buf_ = 0;
    bufLen_ = 0;
  }
  // Value bits (n from 0 to 32), most significant first.
  uint32_t readBits(uint32_t n);
  uint32_t readBit() { return readBits(1); }
  // False for out of band or an empty table; the output is then untouched.
  bool decodeValue(int32_t *x, const JBIG2HuffmanTableRow *table);
  // Assigns canonical prefixes to rows (ending with the end row) in place:
  // rows sorted stably by prefix length, rows of length 0 moved behind with
  // the end row before them.  False when a prefix length exceeds 32.
  static bool buildTable(JBIG2HuffmanTableRow *table, uint32_t len);

  uint32_t getByteCounter() const { return byteCounter_; }
  void resetByteCounter() { byteCounter_ = 0; }

 private:
  uint32_t nextByte();

  Stream *str_ = nullptr;
  uint32_t buf_ = 0;
  uint32_t bufLen_ = 0;
  uint32_t byteCounter_ = 0;
};

// The standard tables, by their number 1 to 15.
const JBIG2HuffmanTableRow *jbig2StandardTable(int n);
