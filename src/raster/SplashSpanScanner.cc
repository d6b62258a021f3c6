/*
 * Turns an edge list into runs of covered columns, one row at a time, and answers point tests,
 * span tests and sub-sample masks from the same data. computeRow gathers a row's crossings; the
 * queries call it only when asked for a row other than currentRow. getNextSpan walks those
 * crossings through nextIndex and winding, so its calls build on one another, and restartRow
 * rewinds them. renderAARow and clipAARow use that pair on four sub-rows, the first setting bits
 * under the runs, the second clearing bits between them. The edge list is borrowed: it must
 * outlive the scanner and be ordered by upperY.
 */
#include "raster/SplashSpanScanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "raster/SplashEdgeList.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashTypes.h"
#include "util/BitSpan.h"
#include "util/GMem.h"

namespace splash_aa {

void setBits(uint8_t *row, int widthBits, int x0, int x1) {
  if (x0 < 0) x0 = 0;
  if (x1 > widthBits) x1 = widthBits;
  setBitSpan(row, x0, x1);
}

void clearBits(uint8_t *row, int widthBits, int x0, int x1) {
  if (x0 < 0) x0 = 0;
  if (x1 > widthBits) x1 = widthBits;
  clearBitSpan(row, x0, x1);
}

static const int kBitCount4[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Two pixels share a byte, the even one in the high four bits. For x = 5 the byte is 2 and the
// shift 0; if the four rows hold 1111, 1111, 0011 and 0000 there, the result is 4 + 4 + 2 + 0 =
// 10. x is not checked against the buffer's width.
int coverage(const SplashRasterBitmap *buffer, int x) {
  int byte = x >> 1;
  int shift = (x & 1) ? 0 : 4;
  int t = 0;
  for (int yy = 0; yy < 4; ++yy) t += kBitCount4[(buffer->row(yy)[byte] >> shift) & 0x0f];
  return t;
}

}  // namespace splash_aa

SplashSpanScanner *SplashSpanScanner::create(const SplashEdgeList *edges, bool evenOdd) {
  SplashSpanScanner *s = splashNewRecord<SplashSpanScanner>();
  memset(s, 0, sizeof(*s));
  s->edges = edges;
  s->evenOdd = evenOdd ? 1 : 0;
  if (edges->length == 0) {
    // The inverted box, 1 to 0, stands for an empty list, which has no segments[0] to read.
    s->xMin = s->yMin = 1;
    s->xMax = s->yMax = 0;
  } else {
    double xMin = edges->segments[0].x0, xMax = xMin, yMax = edges->segments[0].lowerY();
    for (int i = 0; i < edges->length; ++i) {
      const SplashEdgeSegment &seg = edges->segments[i];
      xMin = std::min(xMin, std::min(seg.x0, seg.x1));
      xMax = std::max(xMax, std::max(seg.x0, seg.x1));
      yMax = std::max(yMax, seg.lowerY());
    }
    s->xMin = splashFloor(xMin);
    s->xMax = splashFloor(xMax);
    // The first segment is enough for the top because the list is ordered by upperY. The bottom
    // follows no such order, hence the maximum taken over the loop.
    s->yMin = splashFloor(edges->segments[0].upperY());
    s->yMax = splashFloor(yMax);
  }
  // No segment meets the row above yMin, so holding it is holding no crossings.
  s->currentRow = s->yMin > INT32_MIN ? s->yMin - 1 : INT32_MAX;
  s->activeCount = 0;
  s->nextSegment = 0;
  return s;
}

int SplashSpanScanner::destroy(SplashSpanScanner *s) {
  if (!s) return 0;
  gFree(s->intersections);
  gFree(s->active);
  delete s;
  return 1;
}

void SplashSpanScanner::getBBox(const SplashSpanScanner *s, int *xMin, int *yMin, int *xMax,
                                int *yMax) {
  *xMin = s->xMin;
  *yMin = s->yMin;
  *xMax = s->xMax;
  *yMax = s->yMax;
}

void SplashSpanScanner::getBBoxAA(const SplashSpanScanner *s, int *xMin, int *yMin, int *xMax,
                                  int *yMax) {
  *xMin = s->xMin / 4;
  *yMin = s->yMin / 4;
  *xMax = s->xMax / 4;
  *yMax = s->yMax / 4;
}

void SplashSpanScanner::computeRow(SplashSpanScanner *s, int y) {
  const SplashEdgeList *edges = s->edges;
  double yd = y, yd1 = static_cast<double>(y) + 1;
  if (y < s->currentRow) {
    s->activeCount = 0;
    s->nextSegment = 0;
  }
  // Segments that end above this row leave the active list; they meet no
  // later row either.
  int kept = 0;
  for (int k = 0; k < s->activeCount; ++k) {
    int32_t i = s->active[k];
    if (!(edges->segments[i].lowerY() < yd)) s->active[kept++] = i;
  }
  s->activeCount = kept;
  // Segments that start above the row's bottom line join it, in order.
  while (s->nextSegment < edges->length && edges->segments[s->nextSegment].upperY() < yd1) {
    int32_t i = s->nextSegment++;
    // After a jump of several rows down, a segment may have both started and ended above y. It is
    // passed over for good, as nextSegment has already moved on.
    if (edges->segments[i].lowerY() < yd) continue;
    if (s->activeCount == s->activeCapacity) {
      int64_t cap = s->activeCapacity ? 2 * static_cast<int64_t>(s->activeCapacity) : 16;
      s->active = static_cast<int32_t *>(gReallocArray(s->active, cap, sizeof(int32_t)));
      s->activeCapacity = static_cast<int32_t>(cap);
    }
    s->active[s->activeCount++] = i;
  }
  s->count = 0;
  for (int k = 0; k < s->activeCount; ++k) {
    const SplashEdgeSegment &seg = edges->segments[s->active[k]];
    double upper = seg.upperY(), lower = seg.lowerY();
    double xa, xb;
    if (seg.flags & splashEdgeHoriz) {
      xa = seg.x0;
      xb = seg.x1;
    } else if (seg.flags & splashEdgeVert) {
      xa = xb = seg.x0;
    } else {
      double segMin = std::min(seg.x0, seg.x1), segMax = std::max(seg.x0, seg.x1);
      // These are the x positions on the row's top and bottom lines, which may lie beyond the
      // segment's ends, so they are clamped to its own x range. From (2, 0.5) to (6, 2.5) with
      // dxdy 2, row 0 gives 1 and 3; the clamp makes that 2 and 3.
      xa = seg.x0 + (yd - seg.y0) * seg.dxdy;
      xb = seg.x0 + (yd1 - seg.y0) * seg.dxdy;
      xa = xa < segMin ? segMin : xa > segMax ? segMax : xa;
      xb = xb < segMin ? segMin : xb > segMax ? segMax : xb;
    }
    if (s->count == s->capacity) {
      int64_t cap = s->capacity ? 2 * static_cast<int64_t>(s->capacity) : 16;
      s->intersections = static_cast<SplashIntersection *>(
          gReallocArray(s->intersections, cap, sizeof(SplashIntersection)));
      s->capacity = static_cast<int32_t>(cap);
    }
    SplashIntersection &inter = s->intersections[s->count++];
    inter.x0 = splashFloor(std::min(xa, xb));
    inter.x1 = splashFloor(std::max(xa, xb));
    // The half-open test counts a vertex on a row line once: of two segments spanning 0 to 3 and 3
    // to 5, only the second counts at row 3. A segment that misses the top line still covers the
    // pixels it touches, with a count of 0.
    if (!(seg.flags & splashEdgeHoriz) && upper <= yd && yd < lower)
      inter.count = s->evenOdd ? 1 : (seg.flags & splashEdgeFlip) ? 1 : -1;
    else
      inter.count = 0;
  }
  // Left-to-right order lets getNextSpan merge runs in one pass and lets test stop at the first
  // crossing beyond x.
  std::sort(s->intersections, s->intersections + s->count,
            [](const SplashIntersection &a, const SplashIntersection &b) { return a.x0 < b.x0; });
  s->currentRow = y;
  s->winding = 0;
  s->nextIndex = 0;
}

void SplashSpanScanner::restartRow(SplashSpanScanner *s, int y) {
  if (y != s->currentRow) {
    computeRow(s, y);
  } else {
    s->winding = 0;
    s->nextIndex = 0;
  }
}

int SplashSpanScanner::getNextSpan(SplashSpanScanner *s, int y, int *x0, int *x1) {
  if (y != s->currentRow) computeRow(s, y);
  if (s->nextIndex >= s->count) return 0;
  const SplashIntersection *in = s->intersections;
  int start = in[s->nextIndex].x0, end = in[s->nextIndex].x1;
  s->winding += in[s->nextIndex].count;
  ++s->nextIndex;
  // A run grows while the next crossing overlaps it or the gap before it is inside. With non-zero
  // winding, crossings 2..3 (+1) and 7..8 (-1) give the single run 2..8; one at 10 then starts
  // another run. Both ends are inclusive.
  while (s->nextIndex < s->count && (in[s->nextIndex].x0 <= end || s->inside(s->winding))) {
    if (in[s->nextIndex].x1 > end) end = in[s->nextIndex].x1;
    s->winding += in[s->nextIndex].count;
    ++s->nextIndex;
  }
  *x0 = start;
  *x1 = end;
  return 1;
}

// The winding is summed in a local, so testing the current row does not disturb a getNextSpan
// walk; testing another row replaces the crossings and ends it.
int SplashSpanScanner::test(SplashSpanScanner *s, int x, int y) {
  if (y != s->currentRow) computeRow(s, y);
  int w = 0;
  for (int i = 0; i < s->count && s->intersections[i].x0 <= x; ++i) {
    if (s->intersections[i].x1 >= x) return 1;
    w += s->intersections[i].count;
  }
  return s->inside(w) ? 1 : 0;
}

int SplashSpanScanner::testSpan(SplashSpanScanner *s, int x0, int x1, int y) {
  if (y != s->currentRow) computeRow(s, y);
  const SplashIntersection *in = s->intersections;
  int w = 0, i = 0;
  while (i < s->count && in[i].x1 < x0) {
    w += in[i].count;
    ++i;
  }
  // e is the last column known to be covered, held in 64 bits so that x0 - 1 cannot overflow. For
  // columns 3..9 and crossings 2..3 (+1) and 7..8 (-1), e goes 2, 3, 8; then no crossing is left
  // to reach 9 and the answer is 0.
  int64_t e = static_cast<int64_t>(x0) - 1;
  while (e < x1) {
    if (i >= s->count) return 0;
    if (in[i].x0 > e + 1 && !s->inside(w)) return 0;
    if (in[i].x1 > e) e = in[i].x1;
    w += in[i].count;
    ++i;
  }
  return 1;
}

void SplashSpanScanner::renderAARow(SplashSpanScanner *s, SplashRasterBitmap *buffer, int *x0,
                                    int *x1, int y) {
  int widthBits = buffer->width;
  for (int yy = 0; yy < 4; ++yy) memset(buffer->row(yy), 0, buffer->rowSize);
  int64_t least = INT32_MAX, greatest = INT32_MIN;
  bool any = false;
  for (int yy = 0; yy < 4; ++yy) {
    int64_t row = static_cast<int64_t>(y) * 4 + yy;
    if (row < INT32_MIN || row > INT32_MAX) continue;
    int sx0, sx1;
    uint8_t *p = buffer->row(yy);
    // The scanner may already hold this sub-row with its runs used up, so the walk has to be
    // rewound first.
    restartRow(s, static_cast<int>(row));
    while (getNextSpan(s, static_cast<int>(row), &sx0, &sx1)) {
      int64_t start = sx0 < 0 ? 0 : sx0;
      int64_t end1 = static_cast<int64_t>(sx1) + 1;
      if (end1 > widthBits) end1 = widthBits;
      if (start >= end1) continue;
      splash_aa::setBits(p, widthBits, static_cast<int>(start), static_cast<int>(end1));
      any = true;
      least = std::min(least, start);
      greatest = std::max(greatest, end1);
    }
  }
  // With no bit set, x0 takes the width in pixels and x1 takes 0. Otherwise greatest is one past
  // the last bit, hence the - 1: sub-samples 5..10 give least 5 and greatest 11, so pixels 1..2.
  if (!any) {
    *x0 = widthBits / 4;
    *x1 = 0;
  } else {
    *x0 = static_cast<int>(least / 4);
    *x1 = static_cast<int>((greatest - 1) / 4);
  }
}

// Only erases, so masks of several scanners can be intersected by calling it in turn on one
// buffer. Bits outside pixels *x0..*x1 are left alone, and neither bound is narrowed.
void SplashSpanScanner::clipAARow(SplashSpanScanner *s, SplashRasterBitmap *buffer, int *x0,
                                  int *x1, int y) {
  int widthBits = buffer->width;
  int64_t end = 4 * (static_cast<int64_t>(*x1) + 1);
  if (end > widthBits) end = widthBits;
  for (int yy = 0; yy < 4; ++yy) {
    int64_t row = static_cast<int64_t>(y) * 4 + yy;
    if (row < INT32_MIN || row > INT32_MAX) continue;
    uint8_t *p = buffer->row(yy);
    int64_t xx = 4 * static_cast<int64_t>(*x0);
    if (xx < 0) xx = 0;
    restartRow(s, static_cast<int>(row));
    int sx0, sx1;
    // xx is the first sub-sample not yet settled. For pixels 1..3 it starts at 4 with end 16; a
    // run 6..9 clears 4 and 5 and moves xx to 10, and the clear after the loop removes 10..15.
    while (xx < end && getNextSpan(s, static_cast<int>(row), &sx0, &sx1)) {
      int64_t st = std::min<int64_t>(sx0, end);
      if (st > xx) splash_aa::clearBits(p, widthBits, static_cast<int>(xx), static_cast<int>(st));
      if (sx1 >= xx) xx = static_cast<int64_t>(sx1) + 1;
    }
    if (xx < end) splash_aa::clearBits(p, widthBits, static_cast<int>(xx), static_cast<int>(end));
  }
}
