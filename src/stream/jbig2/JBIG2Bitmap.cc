/*
 * Stores packed one-bit images and combines them a byte at a time. blit() clips the source to the
 * destination, then handles each row as a masked first byte, whole middle bytes and a masked last
 * byte; crop() is a blit into a cleared bitmap. The sizing, growing and filling code keeps the
 * guard byte 0, which the shifted reads in blit() rely on.
 */
#include "stream/jbig2/JBIG2Bitmap.h"

#include <algorithm>
#include <cstring>

#include "stream/ArithmeticDecoder.h"
#include "util/GMem.h"

uint64_t JBIG2Bitmap::dataSize(int64_t width, int64_t height) {
  // The limits keep width + 7 within an int and the product below within 64 bits. A 10 x 3 bitmap
  // has 2 bytes per row and needs 7 bytes.
  if (width < 1 || height < 1 || width > 0x7ffffff0 || height > 0x7ffffff0) return 0;
  uint64_t line = (static_cast<uint64_t>(width) + 7) >> 3;
  uint64_t size = line * static_cast<uint64_t>(height) + 1;
  return size < 0x7fffffff ? size : 0;
}

JBIG2Bitmap::JBIG2Bitmap(uint32_t segNum, int width, int height)
    : JBIG2Segment(segNum), w_(width), h_(height), line_((width + 7) >> 3) {
  uint64_t size = dataSize(width, height);
  if (size == 0) throw GMemException();
  data_ = static_cast<uint8_t *>(gAlloc(static_cast<int64_t>(size)));
  data_[size - 1] = 0;
}

JBIG2Bitmap::JBIG2Bitmap(uint32_t segNum, const JBIG2Bitmap *other)
    : JBIG2Segment(segNum), w_(other->w_), h_(other->h_), line_(other->line_) {
  uint64_t size = other->getDataSize();
  data_ = static_cast<uint8_t *>(gAlloc(static_cast<int64_t>(size)));
  memcpy(data_, other->data_, size);
}

JBIG2Bitmap::~JBIG2Bitmap() {
  gFree(data_);
}

void JBIG2Bitmap::fillZero() {
  memset(data_, 0, static_cast<size_t>(h_) * line_);
}

// Stops before the guard byte, which must stay 0. Unused bits at the end of each row become 1 too.
void JBIG2Bitmap::fillOne() {
  memset(data_, 0xff, static_cast<size_t>(h_) * line_);
}

bool JBIG2Bitmap::growRows(int newHeight, int fillPixel) {
  if (newHeight <= h_ || dataSize(w_, newHeight) == 0) return false;
  uint64_t size = dataSize(w_, newHeight);
  data_ = static_cast<uint8_t *>(gRealloc(data_, static_cast<int64_t>(size)));
  // The old guard byte is now the first byte of the new rows and is overwritten here. Growing from
  // 3 to 5 rows of 2 bytes, byte 6 joins row 3 and byte 10 becomes the guard.
  memset(data_ + static_cast<size_t>(h_) * line_, fillPixel ? 0xff : 0x00,
         static_cast<size_t>(newHeight - h_) * line_);
  h_ = newHeight;
  data_[size - 1] = 0;
  return true;
}

void JBIG2Bitmap::copyRow(int destRow, int srcRow) {
  memcpy(data_ + static_cast<size_t>(destRow) * line_, data_ + static_cast<size_t>(srcRow) * line_,
         line_);
}

JBIG2Bitmap *JBIG2Bitmap::crop(int x, int y, int width, int height) const {
  JBIG2Bitmap *b = new JBIG2Bitmap(0, width, height);
  // blit() writes only where the two bitmaps overlap, so the rest must be cleared first.
  b->fillZero();
  b->blit(this, -static_cast<int64_t>(x), -static_cast<int64_t>(y), 4);
  return b;
}

// A row outside the bitmap, or a start past its right edge, gives the null cursor. A negative x
// stays at the first byte while cursorNext() counts it up: from -2 it returns two zeros, then
// pixel 0.
void JBIG2Bitmap::cursorAt(int x, int y, JBIG2PixelCursor *c) const {
  if (y < 0 || y >= h_ || x >= w_) {
    c->p = nullptr;
    c->shift = 0;
    c->x = 0;
  } else if (x >= 0) {
    c->p = data_ + static_cast<size_t>(y) * line_ + (x >> 3);
    c->shift = 7 - (x & 7);
    c->x = x;
  } else {
    c->p = data_ + static_cast<size_t>(y) * line_;
    c->shift = 7;
    c->x = x;
  }
}

namespace {

// Only bits set in m may change. With d 0xf0, s 0x3c, m 0x0f and replace, the result is 0xfc.
inline uint8_t combine(uint8_t d, uint8_t s, uint8_t m, int op) {
  switch (op) {
    case 0:
      return d | (s & m);
    case 1:
      return d & (s | static_cast<uint8_t>(~m));
    case 2:
      return d ^ (s & m);
    case 3:
      return d ^ (static_cast<uint8_t>(~s) & m);
    default:
      return (d & static_cast<uint8_t>(~m)) | (s & m);
  }
}

// The 8 source pixels from bit s of a row (s may be -7 to -1 at the left
// edge; the bits before the row are then 0).  Reads at most one byte past the
// row, which is the next row or the guard byte.
inline uint8_t sourceByte(const uint8_t *row, int64_t s) {
  if (s < 0) return static_cast<uint8_t>(row[0] >> (-s));
  size_t i = static_cast<size_t>(s >> 3);
  int sh = static_cast<int>(s & 7);
  if (sh == 0) return row[i];
  // With sh 3, five pixels come from this byte and three from the next.
  return static_cast<uint8_t>((row[i] << sh) | (row[i + 1] >> (8 - sh)));
}

}  // namespace

// Coordinates are 64-bit so that the clipping sums do not wrap. A source 10 wide placed at x = 5
// in a wide bitmap covers pixels 5 to 14: bytes 0 and 1, with masks 0x07 and 0xfe.
void JBIG2Bitmap::blit(const JBIG2Bitmap *source, int64_t x, int64_t y, int op) {
  if (op < 0 || op > 4) return;
  int64_t j0 = std::max<int64_t>(0, -y);
  int64_t j1 = std::min<int64_t>(source->h_, h_ - y);
  if (j0 >= j1) return;
  int64_t x0 = std::max<int64_t>(0, x);
  int64_t x1 = std::min<int64_t>(x + source->w_, w_);
  if (x0 >= x1) return;
  int64_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  uint8_t firstMask = static_cast<uint8_t>(0xff >> (x0 & 7));
  uint8_t lastMask = static_cast<uint8_t>(0xff << (7 - ((x1 - 1) & 7)));
  // When the span lies within one byte, that byte needs both edge masks at once.
  if (b0 == b1) firstMask &= lastMask;
  for (int64_t j = j0; j < j1; ++j) {
    const uint8_t *srcRow = source->data_ + static_cast<size_t>(j) * source->line_;
    uint8_t *dst = data_ + static_cast<size_t>(y + j) * line_;
    // The source bit under the destination byte's first pixel; at x = 5 it is -5, then 3 for the
    // next byte.
    int64_t s = b0 * 8 - x;
    dst[b0] = combine(dst[b0], sourceByte(srcRow, s), firstMask, op);
    if (b0 == b1) continue;
    s += 8;
    int64_t b = b0 + 1;
    // Whole bytes: the source bit offset is the same for every byte.
    int sh = static_cast<int>(s & 7);
    const uint8_t *sp = srcRow + (s >> 3);
    uint8_t *dp = dst + b;
    int64_t n = b1 - b;
    // With source and destination bytes aligned, no shifting is needed and the mask is full, so
    // each operator works on plain bytes.
    if (sh == 0) {
      switch (op) {
        case 0:
          for (int64_t k = 0; k < n; ++k) dp[k] |= sp[k];
          break;
        case 1:
          for (int64_t k = 0; k < n; ++k) dp[k] &= sp[k];
          break;
        case 2:
          for (int64_t k = 0; k < n; ++k) dp[k] ^= sp[k];
          break;
        case 3:
          for (int64_t k = 0; k < n; ++k) dp[k] = static_cast<uint8_t>(~(dp[k] ^ sp[k]));
          break;
        default:
          memcpy(dp, sp, static_cast<size_t>(n));
          break;
      }
    } else {
      for (int64_t k = 0; k < n; ++k) {
        uint8_t v = static_cast<uint8_t>((sp[k] << sh) | (sp[k + 1] >> (8 - sh)));
        dp[k] = combine(dp[k], v, 0xff, op);
      }
    }
    s += n * 8;
    // sourceByte() may bring in bits from beyond the source row; lastMask keeps them out of the
    // result.
    dst[b1] = combine(dst[b1], sourceByte(srcRow, s), lastMask, op);
  }
}

// ---------------------------------------------------------------------------
// Dictionaries
// ---------------------------------------------------------------------------

JBIG2SymbolDict::JBIG2SymbolDict(uint32_t segNum, uint32_t size)
    : JBIG2Segment(segNum), bitmaps_(size) {}

JBIG2SymbolDict::~JBIG2SymbolDict() = default;

// The slot takes over bitmap and releases what it held. i must be below the size given to the
// constructor.
void JBIG2SymbolDict::setBitmap(uint32_t i, JBIG2Bitmap *bitmap) {
  bitmaps_[i].reset(bitmap);
}

// Takes over t in place of any earlier table.
void JBIG2SymbolDict::setGenericRegionStats(ArithmeticContextTable *t) {
  genericRegionStats_.reset(t);
}

void JBIG2SymbolDict::setRefinementRegionStats(ArithmeticContextTable *t) {
  refinementRegionStats_.reset(t);
}

JBIG2PatternDict::JBIG2PatternDict(uint32_t segNum, uint32_t size)
    : JBIG2Segment(segNum), bitmaps_(size) {}

JBIG2PatternDict::~JBIG2PatternDict() = default;

// Follows the same ownership and index rules as JBIG2SymbolDict::setBitmap().
void JBIG2PatternDict::setBitmap(uint32_t i, JBIG2Bitmap *bitmap) {
  bitmaps_[i].reset(bitmap);
}
