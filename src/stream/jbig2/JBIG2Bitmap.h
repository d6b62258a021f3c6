// A JBIG2 bitmap: one bit per pixel, 1 = black, rows top to bottom, the
// leftmost pixel in the most significant bit of a byte.  The data holds
// height x bytes-per-row bytes and one guard byte, always 0, after the last
// row, so that combining may read one byte past a source row's end.
#pragma once

#include <cstdint>

#include "stream/jbig2/JBIG2Segment.h"

// Walks one row of a bitmap for context building; a null pointer yields
// only zeros.
struct JBIG2PixelCursor {
  const uint8_t *p;
  int shift;
  int x;
};

class JBIG2Bitmap : public JBIG2Segment {
 public:
  // Bytes for a width x height bitmap with its guard byte, or 0 when the size
  // is impossible (width or height below 1, or too large to address).
  static uint64_t dataSize(int64_t width, int64_t height);

  // The size must be possible (dataSize > 0): callers check it against the
  // decoder budgets first.  The data is not cleared.
  JBIG2Bitmap(uint32_t segNum, int width, int height);
  JBIG2Bitmap(uint32_t segNum, const JBIG2Bitmap *other);
  ~JBIG2Bitmap() override;

  JBIG2SegmentKind getKind() const override { return jbig2SegBitmap; }

  int getWidth() const { return w_; }
  int getHeight() const { return h_; }
  int getLineSize() const { return line_; }
  uint8_t *getData() { return data_; }
  const uint8_t *getData() const { return data_; }
  uint64_t getDataSize() const { return uint64_t(h_) * line_ + 1; }

  // 0 outside the bitmap.
  int getPixel(int x, int y) const {
    if (x < 0 || x >= w_ || y < 0 || y >= h_) return 0;
    return (data_[y * line_ + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  // Sets a pixel to 1; x and y must be inside.
  void setPixel(int x, int y) { data_[y * line_ + (x >> 3)] |= 0x80 >> (x & 7); }
  void fillZero();
  void fillOne();
  // Adds rows up to newHeight filled with the pixel; false (nothing changed)
  // when the bitmap is that tall already or the size is impossible.
  bool growRows(int newHeight, int fillPixel);
  void copyRow(int destRow, int srcRow);
  // A new bitmap (segment number 0) of this bitmap's pixels from (x, y),
  // 0 outside; the size must be possible.
  JBIG2Bitmap *crop(int x, int y, int width, int height) const;

  void cursorAt(int x, int y, JBIG2PixelCursor *c) const;
  int cursorNext(JBIG2PixelCursor *c) const {
    if (!c->p) return 0;
    if (c->x < 0) {
      ++c->x;
      return 0;
    }
    int bit = (*c->p >> c->shift) & 1;
    if (++c->x == w_) {
      c->p = nullptr;
    } else if (c->shift == 0) {
      ++c->p;
      c->shift = 7;
    } else {
      --c->shift;
    }
    return bit;
  }

  // Combines source into this bitmap with its top-left pixel at (x, y):
  // operator 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 replace; others change nothing.
  void blit(const JBIG2Bitmap *source, int64_t x, int64_t y, int op);

 private:
  int w_;
  int h_;
  int line_;
  uint8_t *data_;
};
