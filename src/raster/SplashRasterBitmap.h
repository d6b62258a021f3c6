// The raster bitmap that every drawing operation writes: page bitmaps and
// the rasteriser's scratch bitmaps (anti-aliasing buffer, soft masks,
// transparency groups).  Row y starts at data + y * rowSize for both storage
// orders; a bottom-up bitmap has a negative rowSize and data at the start of
// the last row of its block.  The optional alpha plane is always top-down and
// unpadded.
#pragma once

#include <cstdint>

#include "raster/SplashTypes.h"

struct SplashRasterBitmap {
  int32_t width;
  int32_t height;
  int32_t rowSize;
  SplashPixelMode mode;
  uint8_t *data;
  uint8_t *alpha;

  // Whether create takes the size: sizes not negative, rowPadding at least
  // 1, and the row size times the height below the allocator's limit.
  static bool fits(int32_t width, int32_t height, int32_t rowPadding, SplashPixelMode mode);
  // A bitmap with uninitialised pixels; never null.  A size that does not
  // fit throws GMemException, as the allocator does for a block past its
  // limit (a caller that may ask for one asks fits first), and so does a
  // failed allocation.  An alpha plane that cannot be allocated is left
  // out.
  static SplashRasterBitmap *create(int32_t width, int32_t height, int32_t rowPadding,
                                    SplashPixelMode mode, bool withAlpha, bool topDown);
  static int destroy(SplashRasterBitmap *bitmap);

  // The colour of pixel (x, y) in red, green, blue order (mono modes write
  // out[0] only); positions outside the bitmap leave out unchanged.
  static void readPixel(const SplashRasterBitmap *bitmap, int32_t x, int32_t y, SplashColorPtr out);

  // The first byte of the allocated block, for either storage order.
  static uint8_t *blockStart(const SplashRasterBitmap *bitmap);
  // Bytes of pixel data per row before padding.
  static int64_t bytesPerRow(SplashPixelMode mode, int64_t width);
  uint8_t *row(int32_t y) const { return data + static_cast<intptr_t>(y) * rowSize; }
};
