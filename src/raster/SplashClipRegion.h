// The clip of a drawing state: a rectangle intersected with any number of
// paths.  Each path is held as a sorted edge list with its scanner (in
// sub-sample units when the region is anti-aliased); a path that is an
// axis-aligned rectangle only narrows the rectangle.  The region only ever
// narrows; saving the drawing state copies it.
#pragma once

#include <cstdint>

#include "raster/SplashTypes.h"

struct SplashEdgeList;
struct SplashSpanScanner;
struct SplashRasterBitmap;
struct SplashVectorPath;

struct SplashClipRegion {
  int32_t antialias;
  double xMin, yMin, xMax, yMax;
  int32_t xMinI, yMinI, xMaxI, yMaxI;
  SplashEdgeList **paths;
  uint8_t *pathFlags;  // 1 even-odd, 0 non-zero
  SplashSpanScanner **scanners;
  int32_t pathCount;
  int32_t capacity;

  static SplashClipRegion *create(double x0, double y0, double x1, double y1, bool antialias);
  static SplashClipRegion *copy(const SplashClipRegion *region);
  static int destroy(SplashClipRegion *region);
  static SplashStatus intersectWithRect(SplashClipRegion *region, double x0, double y0, double x1,
                                        double y1);
  static SplashStatus intersectWithPath(SplashClipRegion *region, const SplashVectorPath *path,
                                        const double *matrix, double flatness, bool evenOdd);
  static int testPoint(SplashClipRegion *region, int x, int y);
  static SplashClipResult testRect(SplashClipRegion *region, int xMin, int yMin, int xMax,
                                   int yMax);
  static SplashClipResult testSpan(SplashClipRegion *region, int x0, int x1, int y);
  static void clipAARow(SplashClipRegion *region, SplashRasterBitmap *buffer, int *x0, int *x1,
                        int y);

  static void updateIntBounds(SplashClipRegion *region);
};
