// Undoes the PNG and TIFF predictors of LZWDecode and FlateDecode:
//
//   << /Predictor 12 /Columns 3 >>   each row: a PNG type byte, then 3 bytes
//   << /Predictor 2 /Colors 3 >>     each sample adds the one to its left
//
// The decoder reads the filter's output before the predictor through
// Stream::readRawBlock, one row at a time, and hands out whole decoded rows.
#pragma once

#include <cstdint>

class Stream;

class PredictorDecoder {
 public:
  // str is the owning filter (borrowed).  ok() is false when the geometry is
  // refused; the filter then runs without a predictor.
  PredictorDecoder(Stream *str, int predictor, int columns, int colors, int bits);
  ~PredictorDecoder();
  // The decoder a filter with these parameters runs, or null: for predictor
  // 1 (none) or a refused geometry.
  static PredictorDecoder *make(Stream *str, int predictor, int columns, int colors, int bits);
  PredictorDecoder(const PredictorDecoder &) = delete;
  PredictorDecoder &operator=(const PredictorDecoder &) = delete;

  bool ok() const { return ok_; }
  // Starts a new pass: the row above the first is zero.
  void reset();
  // Decodes the next row; false at the end of the data.
  bool nextRow();
  // The decoded bytes of the current row.
  const uint8_t *rowData() const { return cur_ + pixBytes_; }
  int rowLength() const { return rowBytes_ - pixBytes_; }

 private:
  void undoTiff();

  Stream *str_;
  int predictor_;
  int columns_;
  int colors_;
  int bits_;
  int values_;    // samples per row
  int pixBytes_;  // bytes per pixel, at least 1
  int rowBytes_;  // data bytes per row + pixBytes_
  // Two rows: the one being built and the one above it.  Their first
  // pixBytes_ bytes stay zero and stand for the pixel left of the first.
  uint8_t *cur_ = nullptr;
  uint8_t *prev_ = nullptr;
  bool ok_ = false;
  bool end_ = false;
};
