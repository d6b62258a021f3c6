/*
 * Makes, copies and frees solid paints on the heap; the caller owns what makeSolid or clone
 * returns until passing it to release.
 */
#include "raster/SplashPaint.h"

#include <new>

SplashPaint *SplashPaint::makeSolid(SplashColorConstPtr colour) {
  SplashPaint *paint = splashNewRecord<SplashPaint>();
  paint->kind = 1;
  // Three components are read whatever the bitmap mode, so even a grey needs three readable
  // entries.
  paint->colour[0] = colour[0];
  paint->colour[1] = colour[1];
  paint->colour[2] = colour[2];
  return paint;
}

SplashPaint *SplashPaint::clone(const SplashPaint *paint) {
  SplashPaint *copy = splashNewRecord<SplashPaint>();
  *copy = *paint;
  return copy;
}

int SplashPaint::release(SplashPaint *paint) {
  if (!paint) return 0;
  delete paint;
  return 1;
}

void SplashPaint::colorAt(const SplashPaint *paint, int32_t, int32_t, SplashColorPtr out) {
  out[0] = paint->colour[0];
  out[1] = paint->colour[1];
  out[2] = paint->colour[2];
}
