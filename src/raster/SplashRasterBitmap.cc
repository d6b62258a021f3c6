/*
 * Sizes, allocates, frees and reads raster bitmaps in four pixel layouts. Creation checks the size
 * first, then computes the padded row, allocates the pixel block and last the optional alpha
 * plane. A bottom-up bitmap keeps a pointer to the last row of its block rather than to the
 * block's start, so freeing has to go through blockStart.
 */
#include "raster/SplashRasterBitmap.h"

#include <memory>
#include <new>

#include "util/DestroyWith.h"
#include "util/GMem.h"

int64_t SplashRasterBitmap::bytesPerRow(SplashPixelMode mode, int64_t width) {
  switch (mode) {
    case splashModeMono1:
      // Partial bytes round up: 10 pixels give 17 >> 3 = 2 bytes.
      return (width + 7) >> 3;
    case splashModeMono8:
      return width;
    case splashModeRGB8:
    case splashModeBGR8:
      return 3 * width;
    default:
      return 0;
  }
}

namespace {

// The padded row size in 64 bits.
int64_t paddedRowSize(SplashPixelMode mode, int32_t width, int32_t rowPadding) {
  // Rounds up to a multiple of the padding: 5 RGB pixels are 15 bytes, and with padding 4 that
  // gives 18 - 18 % 4 = 16. The padding must be at least 1, which fits has checked.
  int64_t r = SplashRasterBitmap::bytesPerRow(mode, width);
  int64_t p = rowPadding;
  return (r + p - 1) - ((r + p - 1) % p);
}

}  // namespace

bool SplashRasterBitmap::fits(int32_t width, int32_t height, int32_t rowPadding,
                              SplashPixelMode mode) {
  if (width < 0 || height < 0 || rowPadding < 1) return false;
  // Sizes in 64 bits: a bitmap whose block passes the allocator's limit is
  // refused instead of wrapping into a small block.
  int64_t rowSize = paddedRowSize(mode, width, rowPadding);
  // The first test also keeps the product within 64 bits and lets create narrow the row size to
  // int32_t.
  return rowSize <= 0x7fffffff && rowSize * static_cast<int64_t>(height) < 0x7fffffff;
}

SplashRasterBitmap *SplashRasterBitmap::create(int32_t width, int32_t height, int32_t rowPadding,
                                               SplashPixelMode mode, bool withAlpha, bool topDown) {
  if (!fits(width, height, rowPadding, mode)) throw GMemException();
  int64_t rowSize = paddedRowSize(mode, width, rowPadding);
  // Held until it is complete: a failed allocation destroys it.
  std::unique_ptr<SplashRasterBitmap, DestroyWith<destroy>> held(
      splashNewRecord<SplashRasterBitmap>());
  SplashRasterBitmap *bitmap = held.get();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->rowSize = static_cast<int32_t>(rowSize);
  bitmap->mode = mode;
  // Both pointers are null before the first allocation, because a throw there runs destroy on this
  // record.
  bitmap->alpha = nullptr;
  bitmap->data = nullptr;
  if (rowSize > 0 && height > 0)
    bitmap->data = static_cast<uint8_t *>(gAllocArray(height, rowSize));
  if (!topDown && height > 0) {
    // With 3 rows of 16 bytes, data moves to block + 32 and rowSize becomes -16, so row 2 is the
    // block's start.
    bitmap->data += static_cast<int64_t>(height - 1) * rowSize;
    bitmap->rowSize = -bitmap->rowSize;
  }
  if (withAlpha && static_cast<int64_t>(width) * height > 0) {
    try {
      bitmap->alpha = static_cast<uint8_t *>(gAllocArray(width, height));
    } catch (const GMemException &) {
      bitmap->alpha = nullptr;  // behaves as a bitmap without alpha
      gNoteAllocFailureHandled();
    }
  }
  return held.release();
}

uint8_t *SplashRasterBitmap::blockStart(const SplashRasterBitmap *bitmap) {
  if (!bitmap->data) return nullptr;
  if (bitmap->rowSize < 0 && bitmap->height > 0)
    return bitmap->data + static_cast<int64_t>(bitmap->height - 1) * bitmap->rowSize;
  return bitmap->data;
}

int SplashRasterBitmap::destroy(SplashRasterBitmap *bitmap) {
  if (!bitmap) return 0;
  gFree(blockStart(bitmap));
  gFree(bitmap->alpha);
  delete bitmap;
  return 1;
}

void SplashRasterBitmap::readPixel(const SplashRasterBitmap *bitmap, int32_t x, int32_t y,
                                   SplashColorPtr out) {
  if (x < 0 || x >= bitmap->width || y < 0 || y >= bitmap->height) return;
  const uint8_t *p = bitmap->row(y);
  switch (bitmap->mode) {
    case splashModeMono1:
      // The leftmost pixel is the top bit: x = 10 reads byte 1 with mask 0x20.
      out[0] = (p[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      break;
    case splashModeMono8:
      out[0] = p[x];
      break;
    case splashModeRGB8:
      p += 3 * x;
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      break;
    case splashModeBGR8:
      p += 3 * x;
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      break;
    default:
      break;
  }
}
