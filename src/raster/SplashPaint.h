// The paint that a fill or stroke lays down.  Only solid colours are made;
// the pixel pipe takes the colour once per span.
#pragma once

#include <cstdint>

#include "raster/SplashTypes.h"

struct SplashPaint {
  int32_t kind;  // 1 = solid colour
  SplashColor colour;

  static SplashPaint *makeSolid(SplashColorConstPtr colour);
  static SplashPaint *clone(const SplashPaint *paint);
  static int release(SplashPaint *paint);
  static void colorAt(const SplashPaint *paint, int32_t x, int32_t y, SplashColorPtr out);
  static int isSolid(const SplashPaint *paint) { return paint->kind == 1 ? 1 : 0; }
};
