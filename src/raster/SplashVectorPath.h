// A vector path in user space: subpaths of points joined by straight lines
// and cubic Bezier curves, with optional stroke-adjustment hints.  Fills,
// strokes and clips all arrive as one of these, built from the interpreter's
// paths, from glyph outlines, or by the stroker.
//
// A subpath is a first point followed by line ends and curves (two control
// points flagged as such, then the end point).  A first point alone carries
// both the first and the last flag.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/SplashTypes.h"
#include "util/DestroyWith.h"

enum : uint8_t {
  splashPathFirst = 0x01,
  splashPathLast = 0x02,
  splashPathClosed = 0x10,
  splashPathCurve = 0x20,
};

struct SplashPathPoint {
  double x, y;
};

// Pairs the segment starting at point ctrl0 with the one starting at ctrl1
// (each running to the following point): both must stay parallel and snap to
// the pixel grid together, moving points firstPoint..lastPoint.
struct SplashStrokeAdjustHint {
  int32_t ctrl0, ctrl1;
  int32_t firstPoint, lastPoint;
};

struct SplashVectorPath {
  SplashPathPoint *points;
  uint8_t *flags;
  int32_t length;
  int32_t capacity;
  int32_t currentSubpath;  // == length when there is no current point
  SplashStrokeAdjustHint *hints;
  int32_t hintCount;
  int32_t hintCapacity;

  static SplashVectorPath *create();
  static int destroy(SplashVectorPath *path);

  static SplashStatus beginSubpath(SplashVectorPath *path, double x, double y);
  static SplashStatus addLine(SplashVectorPath *path, double x, double y);
  static SplashStatus addCubic(SplashVectorPath *path, double x1, double y1, double x2, double y2,
                               double x3, double y3);
  static SplashStatus closeSubpath(SplashVectorPath *path);
  static int getCurrentPoint(const SplashVectorPath *path, double *x, double *y);
  static void append(SplashVectorPath *path, const SplashVectorPath *other);
  static void offset(SplashVectorPath *path, double dx, double dy);
  static void addStrokeAdjustHint(SplashVectorPath *path, int32_t ctrl0, int32_t ctrl1,
                                  int32_t firstPoint, int32_t lastPoint);

  static bool hasCurrentPoint(const SplashVectorPath *path) {
    return path->currentSubpath < path->length;
  }
  // Grows the arrays to hold n more points (throws GMemException past the
  // allocator's limits).
  static void grow(SplashVectorPath *path, int32_t n);
};

// A path destroyed with its holder.
using SplashVectorPathHolder =
    std::unique_ptr<SplashVectorPath, DestroyWith<SplashVectorPath::destroy>>;
