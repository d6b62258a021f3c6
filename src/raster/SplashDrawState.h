// The rasteriser's drawing state: matrix, paints, halftone screen, blend
// function, alphas, line parameters, dash, flatness, stroke adjustment, clip
// region and soft mask.  Saved states form a stack through next.
#pragma once

#include <cstdint>

#include "raster/SplashTypes.h"

struct SplashClipRegion;
struct SplashHalftoneParams;
struct SplashHalftoneScreen;
struct SplashPaint;
struct SplashRasterBitmap;

struct SplashDrawState {
  double matrix[6];
  SplashHalftoneScreen *screen;
  SplashPaint *strokePaint;
  SplashPaint *fillPaint;
  int32_t strokeAdjust;
  double lineWidth;
  int32_t lineCap;   // 0 butt, 1 round, 2 projecting square
  int32_t lineJoin;  // 0 miter, 1 round, 2 bevel
  double miterLimit;
  double flatness;
  double *dashArray;
  int32_t dashCount;
  double dashPhase;
  SplashClipRegion *clip;
  SplashBlendFunction blendFunction;
  double strokeAlpha;
  double fillAlpha;
  SplashRasterBitmap *softMask;
  int32_t ownsSoftMask;
  int32_t inNonIsolatedGroup;
  SplashDrawState *next;

  static SplashDrawState *create(int32_t width, int32_t height, bool vectorAntialias,
                                 const SplashHalftoneScreen *screen,
                                 const SplashHalftoneParams *params);
  static SplashDrawState *copy(const SplashDrawState *state);
  static int destroy(SplashDrawState *state);
};
