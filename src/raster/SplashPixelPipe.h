// The pixel pipe: every pixel the rasteriser draws goes through it.  It is
// set up once per span or drawing call, choosing the colour source, the alpha
// source and the compositing formula, and then stepped along a row: source
// alpha from the operation's alpha, the pixel's shape and the soft mask;
// blend function; compositing with the destination; correction for
// non-isolated groups; and the write in the bitmap's mode (halftoned for mono
// 1-bit).
#pragma once

#include <cstdint>

#include "raster/SplashTypes.h"

struct SplashPaint;
struct SplashRasterizer;

typedef int32_t SplashResultMode;
enum : int32_t {
  splashResultOpaqueRGB = 0,
  splashResultOpaqueMono = 1,
  splashResultAlphaMono = 2,
  splashResultAlphaRGB = 3,
  splashResultBlendMono = 4,
  splashResultBlendRGB = 5,
};

struct SplashPixelPipe {
  int32_t x, y;
  double alphaInput;
  int32_t usesShape;
  uint8_t alphaSourceFixed;
  SplashColorConstPtr sourceColor;
  SplashColor sourceValue;
  uint8_t *alpha0;
  uint8_t *softMask;
  uint8_t *destColor;
  int32_t destMask;
  uint8_t *destAlpha;
  double shape;
  int32_t noTransparency;
  SplashResultMode resultMode;
  int32_t nonIsolatedComponents;
  // A fully covered pixel (shape 1) of this pipe composites to the source
  // colour with alpha 255 exactly, so it may take the direct store.
  int32_t opaqueAtFullShape;
  // Alpha compositing in mode 1, 2 or 3 with no blend function, soft mask,
  // group backdrop or group correction: putPixel takes its short form.
  int32_t plainAlpha;
  // Alpha compositing as plainAlpha's but with a soft mask: the source
  // alpha is taken from the mask pixel by pixel.
  int32_t plainSoftMask;
  // For anti-aliased runs of a plainAlpha pipe with shape: the source alpha
  // of each coverage 0..16, filled in by the first run (aaAlphaReady).
  int32_t aaAlphaReady;
  uint8_t aaSourceAlpha[17];

  static void begin(SplashRasterizer *r, SplashPixelPipe *pipe, int32_t x, int32_t y,
                    const SplashPaint *paint, SplashColorConstPtr colour, double alpha,
                    bool usesShape, bool nonIsolatedGroup);
  static void moveTo(SplashRasterizer *r, SplashPixelPipe *pipe, int32_t x, int32_t y);
  // moveTo for a caller that has marked the columns it draws itself
  // (SplashRasterizer::markDrawn); moveTo marks the rest of the row.
  static void moveWithin(SplashRasterizer *r, SplashPixelPipe *pipe, int32_t x, int32_t y);
  static void putPixel(SplashRasterizer *r, SplashPixelPipe *pipe);
  static void skipPixel(SplashRasterizer *r, SplashPixelPipe *pipe);
  // moveTo(x, y) and putPixel, with the direct store taken in place.
  static void putPixelAt(SplashRasterizer *r, SplashPixelPipe *pipe, int32_t x, int32_t y);

  // Stores the source colour at the current pixel (alpha 255) and advances:
  // the direct path for pixels that replace the destination.
  static void storePixel(SplashRasterizer *r, SplashPixelPipe *pipe);
  // n direct stores along the row from the current pixel.
  static void storeRun(SplashRasterizer *r, SplashPixelPipe *pipe, int32_t n);
  // n pixels along the row from the current pixel with the shapes
  // values[i] / 255 (glyph or mask coverage); a value of 0 skips its pixel.
  static void putShapeRow(SplashRasterizer *r, SplashPixelPipe *pipe, const uint8_t *values,
                          int32_t n);
  // True when putPixel would take the direct store for the current shape.
  static bool isDirect(const SplashRasterizer *r, const SplashPixelPipe *pipe);
};
