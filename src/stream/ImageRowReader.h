// Reads image samples from a stream row by row or pixel by pixel, unpacked
// to one byte per sample (1-bit samples become 0 or 1, 8-bit ones stay as
// they are; deeper ones give their high byte, or the byte a sample map gives
// the full sample).  Rows start at byte boundaries.  Past the end of the data every
// sample reads as all ones, and the first row that runs past it is reported
// through the error reporter as damaged image data (a decoder that fails
// ends its data early).
#pragma once

#include <cstdint>

class Stream;

class ImageRowReader {
 public:
  // stream is borrowed: the caller resets, closes and deletes it.  A
  // geometry whose row size does not fit (width x components x bits) reads
  // as rows of no samples.
  // sampleMap (borrowed, may be null): for samples deeper than 8 bits, the
  // byte delivered for each full sample value (2^bits entries); without one
  // a deep sample delivers its high byte.
  ImageRowReader(Stream *stream, int width, int components, int bits,
                 const uint8_t *sampleMap = nullptr);
  ~ImageRowReader();
  ImageRowReader(const ImageRowReader &) = delete;
  ImageRowReader &operator=(const ImageRowReader &) = delete;

  void reset();
  // Reads one row; the buffer holds one byte per sample of the row.
  uint8_t *readRow();
  // A row ran past the end of the data.
  bool ranShort() const { return ranShort_; }
  // Copies the next pixel's components to out, reading a new row when the
  // current one is used up.  Always true.
  bool readPixel(uint8_t *out);

  // Colour-key ranges (borrowed; a minimum and a maximum per component, in
  // full sample values): from the next row on, keyedRow() tells for each
  // pixel of the row last read whether every component lies within its
  // range (1) or not (0).  Null turns the key off.
  void setColorKey(const int *ranges);
  const uint8_t *keyedRow() const { return keyed_; }

 private:
  Stream *str_;
  int width_;
  int comps_;
  int bits_;
  int values_ = 0;  // samples per row
  uint8_t *row_ = nullptr;
  int index_;
  int rowsRead_ = 0;
  bool ranShort_ = false;
  const uint8_t *sampleMap_;
  const int *keyRanges_ = nullptr;
  uint16_t *full_ = nullptr;  // the full samples of the row, past 8 bits
  uint8_t *keyed_ = nullptr;  // one flag per pixel while a key is set

  void noteShortRow();
  void computeKey();
};
