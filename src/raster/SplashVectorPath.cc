/*
 * Builds a path as two parallel arrays, points and flags, sharing one length and capacity, with
 * stroke adjustment hints in an array of their own. beginSubpath opens a subpath, addLine and
 * addCubic extend it, and closeSubpath ends it; extending or closing without a current point
 * returns splashErrNoCurPt and changes nothing. currentSubpath holds the index of the open
 * subpath's first point, and closing moves it to length.
 */
#include "raster/SplashVectorPath.h"

#include <cstring>
#include <new>

#include "util/GMem.h"

SplashVectorPath *SplashVectorPath::create() {
  SplashVectorPath *path = splashNewRecord<SplashVectorPath>();
  memset(path, 0, sizeof(*path));
  return path;
}

int SplashVectorPath::destroy(SplashVectorPath *path) {
  if (!path) return 0;
  gFree(path->points);
  gFree(path->flags);
  gFree(path->hints);
  delete path;
  return 1;
}

// Must run before points are written, and may move both arrays. Capacity starts at 32 and doubles:
// 30 points plus 3 need 33, which gives 64. A size in bytes beyond the 32-bit limit throws
// instead.
void SplashVectorPath::grow(SplashVectorPath *path, int32_t n) {
  int64_t need = static_cast<int64_t>(path->length) + n;
  if (need <= path->capacity) return;
  int64_t cap = path->capacity ? path->capacity : 32;
  while (cap < need) cap *= 2;
  if (cap > 0x7fffffff / static_cast<int64_t>(sizeof(SplashPathPoint))) throw GMemException();
  path->points =
      static_cast<SplashPathPoint *>(gReallocArray(path->points, cap, sizeof(SplashPathPoint)));
  path->flags = static_cast<uint8_t *>(gReallocArray(path->flags, cap, 1));
  // Set only once both arrays have grown, so if the second allocation throws, the old capacity
  // still holds for both.
  path->capacity = static_cast<int32_t>(cap);
}

SplashStatus SplashVectorPath::beginSubpath(SplashVectorPath *path, double x, double y) {
  // Refused while the open subpath consists of its first point alone.
  if (path->currentSubpath == path->length - 1) return splashErrBogusPath;
  grow(path, 1);
  path->points[path->length] = {x, y};
  path->flags[path->length] = splashPathFirst | splashPathLast;
  path->currentSubpath = path->length;
  ++path->length;
  return splashOk;
}

SplashStatus SplashVectorPath::addLine(SplashVectorPath *path, double x, double y) {
  if (!hasCurrentPoint(path)) return splashErrNoCurPt;
  grow(path, 1);
  path->flags[path->length - 1] &= ~splashPathLast;
  path->points[path->length] = {x, y};
  path->flags[path->length] = splashPathLast;
  ++path->length;
  return splashOk;
}

// The current point serves as the curve's start, so three entries are added: two control points
// flagged as curve, then the end point, which becomes the last.
SplashStatus SplashVectorPath::addCubic(SplashVectorPath *path, double x1, double y1, double x2,
                                        double y2, double x3, double y3) {
  if (!hasCurrentPoint(path)) return splashErrNoCurPt;
  grow(path, 3);
  path->flags[path->length - 1] &= ~splashPathLast;
  path->points[path->length] = {x1, y1};
  path->flags[path->length] = splashPathCurve;
  path->points[path->length + 1] = {x2, y2};
  path->flags[path->length + 1] = splashPathCurve;
  path->points[path->length + 2] = {x3, y3};
  path->flags[path->length + 2] = splashPathLast;
  path->length += 3;
  return splashOk;
}

SplashStatus SplashVectorPath::closeSubpath(SplashVectorPath *path) {
  if (!hasCurrentPoint(path)) return splashErrNoCurPt;
  int first = path->currentSubpath;
  int last = path->length - 1;
  // The comparison is exact, and a lone point also gets a line to itself. Four corners at 0..3
  // gain a point 4 equal to point 0; points 0 and 4 are then flagged closed and currentSubpath
  // becomes 5.
  if (last == first || path->points[last].x != path->points[first].x ||
      path->points[last].y != path->points[first].y) {
    addLine(path, path->points[first].x, path->points[first].y);
    last = path->length - 1;
  }
  path->flags[first] |= splashPathClosed;
  path->flags[last] |= splashPathClosed;
  path->currentSubpath = path->length;
  return splashOk;
}

int SplashVectorPath::getCurrentPoint(const SplashVectorPath *path, double *x, double *y) {
  if (!hasCurrentPoint(path)) return 0;
  *x = path->points[path->length - 1].x;
  *y = path->points[path->length - 1].y;
  return 1;
}

void SplashVectorPath::append(SplashVectorPath *path, const SplashVectorPath *other) {
  // An empty path may still have null arrays, which memcpy must not be given even for zero bytes.
  if (other->length > 0) {
    grow(path, other->length);
    memcpy(path->points + path->length, other->points, other->length * sizeof(SplashPathPoint));
    memcpy(path->flags + path->length, other->flags, other->length);
  }
  // Uses the length before it grows: 5 points here and a currentSubpath of 2 in other give 7.
  path->currentSubpath = path->length + other->currentSubpath;
  path->length += other->length;
}

void SplashVectorPath::offset(SplashVectorPath *path, double dx, double dy) {
  for (int i = 0; i < path->length; ++i) {
    path->points[i].x += dx;
    path->points[i].y += dy;
  }
}

void SplashVectorPath::addStrokeAdjustHint(SplashVectorPath *path, int32_t ctrl0, int32_t ctrl1,
                                           int32_t firstPoint, int32_t lastPoint) {
  if (path->hintCount == path->hintCapacity) {
    int64_t cap = path->hintCapacity ? 2 * static_cast<int64_t>(path->hintCapacity) : 8;
    path->hints = static_cast<SplashStrokeAdjustHint *>(
        gReallocArray(path->hints, cap, sizeof(SplashStrokeAdjustHint)));
    path->hintCapacity = static_cast<int32_t>(cap);
  }
  path->hints[path->hintCount++] = {ctrl0, ctrl1, firstPoint, lastPoint};
}
