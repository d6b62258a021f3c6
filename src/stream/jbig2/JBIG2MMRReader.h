// Reads the codes of MMR (two-dimensional fax) coded JBIG2 bitmaps: mode
// codes and white and black run codes, most significant bit first, from the
// stream's current source.  Past the end of the source it sees 0xff bytes.
#pragma once

#include <cstdint>

class Stream;

class JBIG2MMRReader {
 public:
  void setStream(Stream *source) { str_ = source; }
  // Drops the buffered bits and the bytes-read count (the byte counter of
  // the segment loop is kept).
  void reset() {
    buf_ = 0;
    bufLen_ = 0;
    nBytesRead_ = 0;
  }
  // 0 pass, 1 horizontal, 2 V0, 3 VR1, 4 VL1, 5 VR2, 6 VL2, 7 VR3, 8 VL3;
  // -1 for an invalid code.
  int readModeCode();
  // One run code's value: a terminating (0-63) or make-up (64-2560) length,
  // or -2 for an end-of-line code.
  int readWhiteRun();
  int readBlackRun();
  // The next 24 bits, not consumed.
  uint32_t peek24();
  // Skips to length bytes from the last reset; the count skipped.
  uint32_t skipToLength(uint32_t length);

  uint32_t getByteCounter() const { return byteCounter_; }
  void resetByteCounter() { byteCounter_ = 0; }

 private:
  void fill();
  // The next n bits (n <= 24), padded with 0 bits beyond those buffered.
  uint32_t look(uint32_t n) const {
    return bufLen_ >= n ? (buf_ >> (bufLen_ - n)) & ((1u << n) - 1)
                        : (buf_ << (n - bufLen_)) & ((1u << n) - 1);
  }

  Stream *str_ = nullptr;
  uint32_t buf_ = 0;
  uint32_t bufLen_ = 0;
  uint32_t nBytesRead_ = 0;
  uint32_t byteCounter_ = 0;
};
