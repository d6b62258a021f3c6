/*
 * Keeps a clip area as one rectangle intersected with any number of paths, and answers whether
 * points, rectangles and spans lie in it. Rectangular clips only shrink the rectangle; each other
 * path is stored as a sorted edge list with a scanner built over it, in parallel arrays that the
 * region owns. The integer bounds mirror the rectangle and must be refreshed by updateIntBounds
 * whenever it changes. In an antialiased region the edge lists are scaled by 4, so the queries
 * scale their coordinates before asking a scanner.
 */
#include "raster/SplashClipRegion.h"

#include <memory>

#include <cmath>
#include <cstring>
#include <new>

#include "raster/SplashEdgeList.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashSpanScanner.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"

SplashClipRegion *SplashClipRegion::create(double x0, double y0, double x1, double y1,
                                           bool antialias) {
  SplashClipRegion *r = splashNewRecord<SplashClipRegion>();
  // Leaves the path arrays null with capacity 0; they are allocated on the first path that is no
  // rectangle.
  memset(r, 0, sizeof(*r));
  r->antialias = antialias ? 1 : 0;
  r->xMin = x0 < x1 ? x0 : x1;
  r->xMax = x0 < x1 ? x1 : x0;
  r->yMin = y0 < y1 ? y0 : y1;
  r->yMax = y0 < y1 ? y1 : y0;
  updateIntBounds(r);
  return r;
}

void SplashClipRegion::updateIntBounds(SplashClipRegion *r) {
  // Inclusive pixel bounds: 1.5 to 3.2 covers pixels 1 to 3, partly covered ones included.
  r->xMinI = splashFloor(r->xMin);
  r->yMinI = splashFloor(r->yMin);
  r->xMaxI = splashFloor(r->xMax);
  r->yMaxI = splashFloor(r->yMax);
}

SplashClipRegion *SplashClipRegion::copy(const SplashClipRegion *src) {
  // Held until the copy is complete: a failed allocation destroys it.
  std::unique_ptr<SplashClipRegion, DestroyWith<destroy>> held(splashNewRecord<SplashClipRegion>());
  SplashClipRegion *r = held.get();
  *r = *src;
  // The assignment copied the source's pointers. They are cleared before anything can fail, or
  // destroying the unfinished copy would free the source's arrays.
  r->paths = nullptr;
  r->pathFlags = nullptr;
  r->scanners = nullptr;
  r->pathCount = 0;
  r->capacity = 0;
  if (src->capacity > 0) {
    r->paths = static_cast<SplashEdgeList **>(gAllocArray(src->capacity, sizeof(SplashEdgeList *)));
    r->scanners =
        static_cast<SplashSpanScanner **>(gAllocArray(src->capacity, sizeof(SplashSpanScanner *)));
    r->pathFlags = static_cast<uint8_t *>(gAllocArray(src->capacity, 1));
    r->capacity = src->capacity;
  }
  for (int i = 0; i < src->pathCount; ++i) {
    std::unique_ptr<SplashEdgeList, DestroyWith<SplashEdgeList::destroy>> list(
        SplashEdgeList::copy(src->paths[i]));
    // A new scanner is built over the copied list instead of sharing the source's. The lists were
    // scaled and sorted when first added, so neither step is repeated.
    SplashSpanScanner *scanner = SplashSpanScanner::create(list.get(), src->pathFlags[i] != 0);
    r->paths[i] = list.release();
    r->scanners[i] = scanner;
    r->pathFlags[i] = src->pathFlags[i];
    // Raised one by one, so that destroy, if the copy fails midway, visits only finished entries.
    r->pathCount = i + 1;
  }
  return held.release();
}

int SplashClipRegion::destroy(SplashClipRegion *r) {
  if (!r) return 0;
  for (int i = 0; i < r->pathCount; ++i) {
    // The scanner goes before the edge list it was built over.
    SplashSpanScanner::destroy(r->scanners[i]);
    SplashEdgeList::destroy(r->paths[i]);
  }
  gFree(r->paths);
  gFree(r->scanners);
  gFree(r->pathFlags);
  delete r;
  return 1;
}

SplashStatus SplashClipRegion::intersectWithRect(SplashClipRegion *r, double x0, double y0,
                                                 double x1, double y1) {
  double lo = x0 < x1 ? x0 : x1, hi = x0 < x1 ? x1 : x0;
  // The rectangle can only shrink. Disjoint ones leave the minimum above the maximum: 0..10 with
  // 20..30 becomes xMin 20, xMax 10.
  if (lo > r->xMin) r->xMin = lo;
  if (hi < r->xMax) r->xMax = hi;
  lo = y0 < y1 ? y0 : y1;
  hi = y0 < y1 ? y1 : y0;
  if (lo > r->yMin) r->yMin = lo;
  if (hi < r->yMax) r->yMax = hi;
  updateIntBounds(r);
  return splashOk;
}

namespace {

// True when the four segments, in the order built, trace an axis-aligned
// rectangle.
bool isRectangle(const SplashEdgeList *list) {
  if (list->length != 4) return false;
  const SplashEdgeSegment *s = list->segments;
  // The first form starts with a vertical side, the second with a horizontal one. Comparisons are
  // exact, so a slightly rotated rectangle is kept as a path.
  if (s[0].x0 == s[0].x1 && s[0].x0 == s[1].x0 && s[0].x0 == s[3].x1 && s[2].x0 == s[2].x1 &&
      s[2].x0 == s[1].x1 && s[2].x0 == s[3].x0 && s[1].y0 == s[1].y1 && s[1].y0 == s[0].y1 &&
      s[1].y0 == s[2].y0 && s[3].y0 == s[3].y1 && s[3].y0 == s[0].y0 && s[3].y0 == s[2].y1)
    return true;
  return s[0].y0 == s[0].y1 && s[0].y0 == s[1].y0 && s[0].y0 == s[3].y1 && s[2].y0 == s[2].y1 &&
         s[2].y0 == s[1].y1 && s[2].y0 == s[3].y0 && s[1].x0 == s[1].x1 && s[1].x0 == s[0].x1 &&
         s[1].x0 == s[2].x0 && s[3].x0 == s[3].x1 && s[3].x0 == s[0].x0 && s[3].x0 == s[2].x1;
}

}  // namespace

SplashStatus SplashClipRegion::intersectWithPath(SplashClipRegion *r, const SplashVectorPath *path,
                                                 const double *matrix, double flatness,
                                                 bool evenOdd) {
  std::unique_ptr<SplashEdgeList, DestroyWith<SplashEdgeList::destroy>> held(
      SplashEdgeList::create(path, matrix, flatness, true));
  SplashEdgeList *list = held.get();
  if (list->length == 0) {
    // An empty path clips everything away: maxima one below the minima also put the integer bounds
    // in reverse order, and testPoint then rejects every point.
    r->xMax = r->xMin - 1;
    r->yMax = r->yMin - 1;
    updateIntBounds(r);
    return splashOk;
  }
  // Must come before scaling and sorting, as it needs unscaled coordinates in drawing order. The
  // starts of segments 0 and 2 are opposite corners. The fill rule does not matter, since a plain
  // rectangle has the same inside under both.
  if (isRectangle(list)) {
    intersectWithRect(r, list->segments[0].x0, list->segments[0].y0, list->segments[2].x0,
                      list->segments[2].y0);
    return splashOk;
  }
  if (r->antialias) SplashEdgeList::scaleForAntialias(list);
  SplashEdgeList::sort(list);
  if (r->pathCount == r->capacity) {
    // Grows to 32, then doubles. The capacity is updated only after all three arrays have grown,
    // so it never exceeds the length of any of them.
    int64_t cap = r->capacity ? 2 * static_cast<int64_t>(r->capacity) : 32;
    r->paths =
        static_cast<SplashEdgeList **>(gReallocArray(r->paths, cap, sizeof(SplashEdgeList *)));
    r->scanners = static_cast<SplashSpanScanner **>(
        gReallocArray(r->scanners, cap, sizeof(SplashSpanScanner *)));
    r->pathFlags = static_cast<uint8_t *>(gReallocArray(r->pathFlags, cap, 1));
    r->capacity = static_cast<int32_t>(cap);
  }
  // Created while the list is still held, so a failure here frees the list and leaves the count
  // unchanged.
  SplashSpanScanner *scanner = SplashSpanScanner::create(list, evenOdd);
  r->paths[r->pathCount] = held.release();
  r->scanners[r->pathCount] = scanner;
  r->pathFlags[r->pathCount] = evenOdd ? 1 : 0;
  ++r->pathCount;
  return splashOk;
}

int SplashClipRegion::testPoint(SplashClipRegion *r, int x, int y) {
  if (x < r->xMinI || x > r->xMaxI || y < r->yMinI || y > r->yMaxI) return 0;
  for (int i = 0; i < r->pathCount; ++i) {
    int px = x, py = y;
    if (r->antialias) {
      // Points far outside the scaled range cannot lie in a clip path.
      if (x > INT32_MAX / 4 || x < INT32_MIN / 4 || y > INT32_MAX / 4 || y < INT32_MIN / 4)
        return 0;
      // Only the first of the pixel's 4 x 4 subpixels is tested: pixel 5 asks for 20.
      px = 4 * x;
      py = 4 * y;
    }
    if (!SplashSpanScanner::test(r->scanners[i], px, py)) return 0;
  }
  return 1;
}

SplashClipResult SplashClipRegion::testRect(SplashClipRegion *r, int xMin, int yMin, int xMax,
                                            int yMax) {
  // The limits are inclusive pixels, so the far edge is xMax + 1, computed in double because the
  // integer sum could overflow. Pixels 0..9 against a region starting at 10 give 10 <= 10,
  // outside.
  if (static_cast<double>(xMax) + 1 <= r->xMin || r->xMax < xMin ||
      static_cast<double>(yMax) + 1 <= r->yMin || r->yMax < yMin)
    return splashClipAllOutside;
  // Any stored path rules out "all inside" here; testSpan is the call that examines paths.
  if (r->pathCount == 0 && r->xMin <= xMin && static_cast<double>(xMax) + 1 <= r->xMax &&
      r->yMin <= yMin && static_cast<double>(yMax) + 1 <= r->yMax)
    return splashClipAllInside;
  return splashClipPartial;
}

SplashClipResult SplashClipRegion::testSpan(SplashClipRegion *r, int x0, int x1, int y) {
  if (static_cast<double>(x1) + 1 <= r->xMin || x0 > r->xMax ||
      static_cast<double>(y) + 1 <= r->yMin || y > r->yMax)
    return splashClipAllOutside;
  // Partly inside the rectangle by the same integer bounds as the point test.
  if (x0 < r->xMinI || x1 > r->xMaxI || y < r->yMinI || y > r->yMaxI) return splashClipPartial;
  for (int i = 0; i < r->pathCount; ++i) {
    int ok;
    if (r->antialias) {
      // Keeps 4 * x1 + 3 and the other scaled values within int; beyond that the cautious answer
      // is "partial".
      if (x1 > INT32_MAX / 4 - 1 || x0 < INT32_MIN / 4 || y > INT32_MAX / 4 || y < INT32_MIN / 4)
        return splashClipPartial;
      // Covers all subpixels from the first of x0 to the last of x1, on the first of the four
      // subrows: pixels 2..5 become 8..23.
      ok = SplashSpanScanner::testSpan(r->scanners[i], 4 * x0, 4 * x1 + 3, 4 * y);
    } else {
      ok = SplashSpanScanner::testSpan(r->scanners[i], x0, x1, y);
    }
    // Also the answer when a path misses the span entirely; only the rectangle yields "all
    // outside".
    if (!ok) return splashClipPartial;
  }
  return splashClipAllInside;
}

void SplashClipRegion::clipAARow(SplashClipRegion *r, SplashRasterBitmap *buffer, int *x0, int *x1,
                                 int y) {
  // The buffer holds four subrows of one bit per subpixel, four bits to a pixel. The scanners
  // therefore match it only in a region created with antialias. The rectangle's vertical limits
  // are not applied here.
  int widthBits = buffer->width;
  // Left of the rectangle.
  int64_t a = 4 * static_cast<int64_t>(*x0);
  // With xMin 5.5 and x0 = 3, a is 12 and b is 22: clearing runs from bit 8, the start of a's
  // byte, up to 22, and x0 becomes 5.
  double bd = std::floor(4 * r->xMin);
  int64_t b = bd > widthBits ? widthBits : bd < -1e18 ? INT64_MIN / 2 : static_cast<int64_t>(bd);
  if (a < b) {
    int64_t from = a < 0 ? 0 : a & ~static_cast<int64_t>(7);
    for (int yy = 0; yy < 4; ++yy)
      splash_aa::clearBits(buffer->row(yy), widthBits, static_cast<int>(from), static_cast<int>(b));
    *x0 = splashFloor(r->xMin);
  }
  // Right of the rectangle.
  double ad = std::floor(4 * r->xMax) + 1;
  // The limits keep the conversion from double in range. With xMax 7.3 and x1 = 9, bits from 30 up
  // to 40 are cleared and x1 becomes 7.
  a = ad < 0 ? 0 : ad > 4e18 ? INT64_MAX / 2 : static_cast<int64_t>(ad);
  b = 4 * (static_cast<int64_t>(*x1) + 1);
  if (a < b) {
    int64_t to = ((b - 1) | 7) + 1;
    if (to > widthBits) to = widthBits;
    if (a < widthBits)
      for (int yy = 0; yy < 4; ++yy)
        splash_aa::clearBits(buffer->row(yy), widthBits, static_cast<int>(a), static_cast<int>(to));
    *x1 = splashFloor(r->xMax);
  }
  // Each path works on the bits and the span limits left by the rectangle and the paths before it.
  for (int i = 0; i < r->pathCount; ++i)
    SplashSpanScanner::clipAARow(r->scanners[i], buffer, x0, x1, y);
}
