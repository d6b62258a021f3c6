#include "stream/ImageRowReader.h"

#include <cstring>

#include "stream/Stream.h"
#include "util/Error.h"
#include "util/GMem.h"

ImageRowReader::ImageRowReader(Stream *stream, int width, int components, int bits,
                               const uint8_t *sampleMap)
    : str_(stream), width_(width), comps_(components), bits_(bits), sampleMap_(sampleMap) {
  // The row's size in bits must fit in 32 bits, checked in 64.
  int64_t values = static_cast<int64_t>(width) * components;
  bool ok = width > 0 && components > 0 && components <= 32 && bits >= 1 && bits <= 16 &&
            values * bits < 0x7fffffff && values + 8 < 0x7fffffff;
  values_ = ok ? static_cast<int>(values) : 0;
  // 1-bit rows round up to whole bytes; the room for one pixel keeps
  // readPixel inside the buffer even when the geometry was refused.
  int64_t size = bits == 1 ? (static_cast<int64_t>(values_) + 7) & ~int64_t{7} : values_;
  if (size < 32) size = 32;
  row_ = static_cast<uint8_t *>(gAlloc(size));
  memset(row_, 0xff, size);
  index_ = values_;
}

ImageRowReader::~ImageRowReader() {
  gFree(row_);
  gFree(full_);
  gFree(keyed_);
}

void ImageRowReader::setColorKey(const int *ranges) {
  keyRanges_ = ranges;
  if (!ranges || keyed_) return;
  // Samples deeper than a byte are compared at their full value.
  if (bits_ > 8 && values_ > 0) full_ = static_cast<uint16_t *>(gAllocArray(values_, 2));
  int pixels = values_ > 0 && width_ > 32 ? width_ : 32;
  keyed_ = static_cast<uint8_t *>(gAlloc(pixels));
  memset(keyed_, 0, pixels);
}

void ImageRowReader::computeKey() {
  const uint8_t *bytes = row_;
  const uint16_t *full = full_;
  for (int x = 0; x < width_; ++x) {
    uint8_t in = 1;
    for (int k = 0; k < comps_; ++k) {
      int v = full ? full[k] : bytes[k];
      if (v < keyRanges_[2 * k] || v > keyRanges_[2 * k + 1]) {
        in = 0;
        break;
      }
    }
    keyed_[x] = in;
    bytes += comps_;
    if (full) full += comps_;
  }
}

void ImageRowReader::reset() {
  str_->reset();
}

void ImageRowReader::noteShortRow() {
  if (ranShort_) return;
  ranShort_ = true;
  reportError(-1, "Damaged image data: the samples end in row %d", rowsRead_);
}

uint8_t *ImageRowReader::readRow() {
  if (values_ == 0) return row_;
  ++rowsRead_;
  if (bits_ == 1) {
    int n = (values_ + 7) >> 3;
    for (int i = 0; i < n; ++i) {
      int c = str_->getChar();
      if (c < 0) {
        c = 0xff;
        noteShortRow();
      }
      uint8_t *p = row_ + 8 * i;
      p[0] = (c >> 7) & 1;
      p[1] = (c >> 6) & 1;
      p[2] = (c >> 5) & 1;
      p[3] = (c >> 4) & 1;
      p[4] = (c >> 3) & 1;
      p[5] = (c >> 2) & 1;
      p[6] = (c >> 1) & 1;
      p[7] = c & 1;
    }
  } else if (bits_ == 8) {
    int got = str_->readBlock(row_, values_);
    if (got < values_) {
      memset(row_ + got, 0xff, values_ - got);
      noteShortRow();
    }
  } else {
    // Other depths through a bit buffer emptied at the row's start; samples
    // above 8 bits give their high byte, or their byte in the sample map.
    uint32_t buf = 0;
    int held = 0;
    const uint32_t mask = (1u << bits_) - 1;
    const int shift = bits_ > 8 ? bits_ - 8 : 0;
    for (int i = 0; i < values_; ++i) {
      while (held < bits_) {
        int c = str_->getChar();
        if (c < 0) noteShortRow();
        buf = (buf << 8) | static_cast<uint32_t>(c < 0 ? 0xff : c);
        held += 8;
      }
      const uint32_t sample = (buf >> (held - bits_)) & mask;
      row_[i] = static_cast<uint8_t>(sampleMap_ && shift ? sampleMap_[sample] : sample >> shift);
      if (full_) full_[i] = static_cast<uint16_t>(sample);
      held -= bits_;
    }
  }
  if (keyRanges_) computeKey();
  return row_;
}

bool ImageRowReader::readPixel(uint8_t *out) {
  if (values_ == 0) {
    if (comps_ > 0) memset(out, 0xff, comps_);
    return true;
  }
  if (index_ + comps_ > values_) {
    readRow();
    index_ = 0;
  }
  memcpy(out, row_ + index_, comps_);
  index_ += comps_;
  return true;
}
