#include "raster/SplashEdgeList.h"

#include <memory>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "raster/SplashCurve.h"
#include "raster/SplashTypes.h"
#include "raster/SplashVectorPath.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"

namespace {

struct Adjustment {
  bool vertical;
  double lo, mid, hi;  // centres of the capture ranges (each open, +-0.01)
  double t0, tm, t1;   // snap targets
};

const double captureRadius = 0.01;

// Works out the snap of every hint; false when any hint pairs segments that
// are not both vertical or both horizontal, or names a point outside the
// path, in which case the path is not adjusted at all.
bool computeAdjustments(const SplashVectorPath *path, const std::vector<SplashPathPoint> &pts,
                        std::vector<Adjustment> &adjs) {
  int n = path->length;
  for (int h = 0; h < path->hintCount; ++h) {
    const SplashStrokeAdjustHint &hint = path->hints[h];
    if (hint.ctrl0 < 0 || hint.ctrl0 + 1 >= n || hint.ctrl1 < 0 || hint.ctrl1 + 1 >= n)
      return false;
    const SplashPathPoint &a0 = pts[hint.ctrl0], &a1 = pts[hint.ctrl0 + 1];
    const SplashPathPoint &b0 = pts[hint.ctrl1], &b1 = pts[hint.ctrl1 + 1];
    Adjustment adj;
    double v0, v1;
    if (a0.x == a1.x && b0.x == b1.x) {
      adj.vertical = true;
      v0 = a0.x;
      v1 = b0.x;
    } else if (a0.y == a1.y && b0.y == b1.y) {
      adj.vertical = false;
      v0 = a0.y;
      v1 = b0.y;
    } else {
      return false;
    }
    double lo = std::min(v0, v1), hi = std::max(v0, v1);
    double w = std::floor(hi - lo + 0.5);
    if (w == 0) w = 1;
    adj.lo = lo;
    adj.mid = (lo + hi) * 0.5;
    adj.hi = hi;
    adj.t0 = std::floor(lo + 0.5);
    adj.t1 = adj.t0 + w - 0.01;
    adj.tm = (adj.t0 + adj.t1) * 0.5;
    adjs.push_back(adj);
  }
  return true;
}

void applyAdjustments(const SplashVectorPath *path, std::vector<SplashPathPoint> &pts,
                      const std::vector<Adjustment> &adjs) {
  int n = path->length;
  for (int h = 0; h < path->hintCount; ++h) {
    const SplashStrokeAdjustHint &hint = path->hints[h];
    const Adjustment &adj = adjs[h];
    int first = std::max(hint.firstPoint, 0), last = std::min(hint.lastPoint, n - 1);
    for (int j = first; j <= last; ++j) {
      double &v = adj.vertical ? pts[j].x : pts[j].y;
      if (adj.hi - adj.lo < 2 * captureRadius) {
        // The ranges overlap: the first one would take both edges to t0 and
        // a line meant to be widened to a pixel would vanish.  The nearest
        // centre decides instead.
        double dLo = std::fabs(v - adj.lo), dMid = std::fabs(v - adj.mid),
               dHi = std::fabs(v - adj.hi);
        if (dLo < captureRadius && dLo <= dMid && dLo <= dHi)
          v = adj.t0;
        else if (dMid < captureRadius && dMid <= dHi)
          v = adj.tm;
        else if (dHi < captureRadius)
          v = adj.t1;
      } else if (adj.lo - captureRadius < v && v < adj.lo + captureRadius) {
        v = adj.t0;
      } else if (adj.mid - captureRadius < v && v < adj.mid + captureRadius) {
        v = adj.tm;
      } else if (adj.hi - captureRadius < v && v < adj.hi + captureRadius) {
        v = adj.t1;
      }
    }
  }
}

SplashPathPoint devicePoint(const double *m, const SplashPathPoint &p) {
  return {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
}

// Whether a segment lies wholly above or below the box, where no row that
// is scanned meets it.
bool outsideRows(const double *box, double y0, double y1) {
  return box && ((y0 < box[1] && y1 < box[1]) || (y0 > box[3] && y1 > box[3]));
}

// Lengthens the last segment of the list to (x1, y1) when it is horizontal
// or vertical, ends at (x0, y0), and the new piece runs on from it along
// the same line in the same direction.  For a filling the two pieces and
// the one segment meet the same rows and columns with the same crossings,
// so a straight run of millions of points makes one edge.
bool extendRun(SplashEdgeList *list, double x0, double y0, double x1, double y1) {
  if (list->length == 0 || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  SplashEdgeSegment &last = list->segments[list->length - 1];
  if (last.x1 != x0 || last.y1 != y0) return false;
  if (y0 == y1 && last.y0 == y0 && x0 != x1 && last.x0 != x0 && (x1 > x0) == (last.x1 > last.x0)) {
    last.x1 = x1;
    return true;
  }
  if (x0 == x1 && last.x0 == x0 && y0 != y1 && last.y0 != y0 && (y1 > y0) == (last.y1 > last.y0)) {
    last.y1 = y1;
    return true;
  }
  return false;
}

}  // namespace

SplashEdgeList *SplashEdgeList::create(const SplashVectorPath *path, const double *m,
                                       double flatness, bool closeSubpaths, const double *box) {
  // Held until it is complete: a failed allocation destroys it.
  std::unique_ptr<SplashEdgeList, DestroyWith<destroy>> held(splashNewRecord<SplashEdgeList>());
  SplashEdgeList *list = held.get();
  memset(list, 0, sizeof(*list));
  {
    int n = path->length;
    // Points are transformed as they are used, unless stroke adjustment
    // moves them: then the whole path is transformed first (a path of
    // millions of points need not be held twice otherwise).
    std::vector<SplashPathPoint> adjusted;
    if (path->hintCount > 0) {
      adjusted.resize(n);
      for (int i = 0; i < n; ++i) adjusted[i] = devicePoint(m, path->points[i]);
      std::vector<Adjustment> adjs;
      if (computeAdjustments(path, adjusted, adjs)) applyAdjustments(path, adjusted, adjs);
    }
    auto point = [&](int i) {
      return adjusted.empty() ? devicePoint(m, path->points[i]) : adjusted[i];
    };
    double curX = 0, curY = 0, startX = 0, startY = 0;
    int i = 0;
    while (i < n) {
      uint8_t f = path->flags[i];
      if (f & splashPathFirst) {
        SplashPathPoint p = point(i);
        curX = startX = p.x;
        curY = startY = p.y;
        ++i;
        continue;
      }
      int consumed;
      SplashPathPoint end;
      if ((f & splashPathCurve) && i + 2 < n) {
        SplashPathPoint c1 = point(i), c2 = point(i + 1);
        end = point(i + 2);
        addCurve(list, curX, curY, c1.x, c1.y, c2.x, c2.y, end.x, end.y, flatness, box);
        consumed = i + 2;
      } else {
        end = point(i);
        if (!outsideRows(box, curY, end.y) && !(box && extendRun(list, curX, curY, end.x, end.y)))
          addSegment(list, curX, curY, end.x, end.y);
        consumed = i;
      }
      curX = end.x;
      curY = end.y;
      if (closeSubpaths && (path->flags[consumed] & splashPathLast) &&
          (curX != startX || curY != startY)) {
        if (!outsideRows(box, curY, startY)) addSegment(list, curX, curY, startX, startY);
        curX = startX;
        curY = startY;
      }
      i = consumed + 1;
    }
  }
  return held.release();
}

void SplashEdgeList::addCurve(SplashEdgeList *list, double x0, double y0, double x1, double y1,
                              double x2, double y2, double x3, double y3, double flatness,
                              const double *box) {
  double px = x0, py = y0;
  splash_curve::subdivide(x0, y0, x1, y1, x2, y2, x3, y3, nullptr, flatness * flatness, box,
                          [&](double x, double y) {
                            if (!outsideRows(box, py, y)) addSegment(list, px, py, x, y);
                            px = x;
                            py = y;
                          });
}

void SplashEdgeList::addSegment(SplashEdgeList *list, double x0, double y0, double x1, double y1) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  if (list->length == list->capacity) {
    int64_t cap = list->capacity ? 2 * static_cast<int64_t>(list->capacity) : 32;
    list->segments = static_cast<SplashEdgeSegment *>(
        gReallocArray(list->segments, cap, sizeof(SplashEdgeSegment)));
    list->capacity = static_cast<int32_t>(cap);
  }
  SplashEdgeSegment &s = list->segments[list->length++];
  s.x0 = x0;
  s.y0 = y0;
  s.x1 = x1;
  s.y1 = y1;
  s.flags = 0;
  if (y0 == y1) {
    s.dxdy = 0;
    s.flags |= splashEdgeHoriz;
    if (x0 == x1) s.flags |= splashEdgeVert;
  } else if (x0 == x1) {
    s.dxdy = 0;
    s.flags |= splashEdgeVert;
  } else {
    s.dxdy = (x1 - x0) / (y1 - y0);
  }
  if (y0 > y1) s.flags |= splashEdgeFlip;
}

SplashEdgeList *SplashEdgeList::copy(const SplashEdgeList *list) {
  std::unique_ptr<SplashEdgeList, DestroyWith<destroy>> c(splashNewRecord<SplashEdgeList>());
  c->length = list->length;
  c->capacity = list->capacity;
  c->segments = nullptr;
  if (list->capacity > 0)
    c->segments =
        static_cast<SplashEdgeSegment *>(gAllocArray(list->capacity, sizeof(SplashEdgeSegment)));
  if (list->length > 0)
    memcpy(c->segments, list->segments, list->length * sizeof(SplashEdgeSegment));
  return c.release();
}

void SplashEdgeList::scaleForAntialias(SplashEdgeList *list) {
  for (int i = 0; i < list->length; ++i) {
    SplashEdgeSegment &s = list->segments[i];
    s.x0 *= 4;
    s.y0 *= 4;
    s.x1 *= 4;
    s.y1 *= 4;
  }
}

void SplashEdgeList::sort(SplashEdgeList *list) {
  std::sort(list->segments, list->segments + list->length,
            [](const SplashEdgeSegment &a, const SplashEdgeSegment &b) {
              double ay = a.upperY(), by = b.upperY();
              if (ay != by) return ay < by;
              return a.upperX() < b.upperX();
            });
}

int SplashEdgeList::destroy(SplashEdgeList *list) {
  if (!list) return 0;
  gFree(list->segments);
  delete list;
  return 1;
}
