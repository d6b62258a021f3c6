// Path painting: fills through the span scanner, hairline strokes straight
// from the segments, and thick strokes as the non-zero fill of an outline
// built from the line width, caps, joins, miter limit and dash pattern.
#include <algorithm>
#include <cmath>
#include <memory>

#include "raster/SplashClipRegion.h"
#include "raster/SplashEdgeList.h"
#include "raster/SplashPixelPipe.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashSpanScanner.h"
#include "raster/SplashVectorPath.h"
#include "util/GMem.h"

namespace {

struct EdgeListDeleter {
  void operator()(SplashEdgeList *l) const { SplashEdgeList::destroy(l); }
};
struct ScannerDeleter {
  void operator()(SplashSpanScanner *s) const { SplashSpanScanner::destroy(s); }
};
struct PathDeleter {
  void operator()(SplashVectorPath *p) const { SplashVectorPath::destroy(p); }
};
typedef std::unique_ptr<SplashVectorPath, PathDeleter> PathPtr;

// More dash pieces than this in one path stroke the path undashed: a dash
// pattern far finer than the path would otherwise make an unbounded outline.
const int64_t kMaxDashPieces = 100000;

// A flat path of more points than this is stroked in parts of this many
// segments each (an outline takes about ten points a segment).
const int kStrokeInOnePoints = 2000000;
const int kStrokePartSegments = 1 << 18;

// Whether the disc of radius hw around (x, y) in user space holds the whole
// clip rectangle (with a pixel's margin); if so, quad receives the
// rectangle's corners in user space, counter-clockwise.
bool joinCoversClip(const SplashDrawState *s, double x, double y, double hw,
                    SplashPathPoint *quad) {
  const double *m = s->matrix;
  double det = m[0] * m[3] - m[1] * m[2];
  if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return false;
  const SplashClipRegion *clip = s->clip;
  double dx[4] = {clip->xMin - 1, clip->xMax + 1, clip->xMax + 1, clip->xMin - 1};
  double dy[4] = {clip->yMin - 1, clip->yMin - 1, clip->yMax + 1, clip->yMax + 1};
  for (int c = 0; c < 4; ++c) {
    double tx = dx[c] - m[4], ty = dy[c] - m[5];
    quad[c].x = (tx * m[3] - ty * m[2]) / det;
    quad[c].y = (ty * m[0] - tx * m[1]) / det;
    // hypot, since the squares overflow for the huge widths and coordinates
    // where this matters most.
    if (!(std::hypot(quad[c].x - x, quad[c].y - y) < hw)) return false;
  }
  // The inverse of a mirroring matrix turns the corners clockwise.
  if (det < 0) std::swap(quad[1], quad[3]);
  return true;
}

// Whether the disc of radius hw around (x, y) in user space lies wholly
// outside the clip rectangle (with a pixel's margin): the device box of the
// square around the disc misses it.
bool joinMissesClip(const SplashDrawState *s, double x, double y, double hw) {
  const double *m = s->matrix;
  double cx = m[0] * x + m[2] * y + m[4], cy = m[1] * x + m[3] * y + m[5];
  double ex = (std::fabs(m[0]) + std::fabs(m[2])) * hw;
  double ey = (std::fabs(m[1]) + std::fabs(m[3])) * hw;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(ex) || !std::isfinite(ey))
    return false;
  const SplashClipRegion *clip = s->clip;
  return cx + ex < clip->xMin - 1 || cx - ex > clip->xMax + 1 || cy + ey < clip->yMin - 1 ||
         cy - ey > clip->yMax + 1;
}

// How far from its segment a stroke's outline may reach in user space: half
// the width, times the miter limit with miter joins, and beyond a square
// cap's corner otherwise.
double strokeReach(const SplashDrawState *s, double hw) {
  double factor = 1.5;
  if (s->lineJoin == 0 && s->miterLimit > factor) factor = s->miterLimit;
  return hw * factor * 1.01;
}

// The device box a stroke can paint: the clip rectangle kept to the bitmap,
// with a pixel's margin.
void strokeBox(const SplashRasterizer *r, double *box) {
  const SplashClipRegion *clip = r->state->clip;
  box[0] = std::max(clip->xMin, 0.0) - 1;
  box[1] = std::max(clip->yMin, 0.0) - 1;
  box[2] = std::min(clip->xMax, static_cast<double>(r->bitmap->width)) + 1;
  box[3] = std::min(clip->yMax, static_cast<double>(r->bitmap->height)) + 1;
}

// The device box a stroke can paint, grown by the device extent of its
// reach: a piece of the path wholly beyond one side of it paints nothing.
void reachBox(const SplashRasterizer *r, double *box) {
  const SplashDrawState *s = r->state;
  const double *m = s->matrix;
  double reach = strokeReach(s, std::fabs(s->lineWidth) / 2);
  double ex = (std::fabs(m[0]) + std::fabs(m[2])) * reach;
  double ey = (std::fabs(m[1]) + std::fabs(m[3])) * reach;
  strokeBox(r, box);
  if (!std::isfinite(ex) || !std::isfinite(ey)) ex = ey = INFINITY;
  box[0] -= ex;
  box[1] -= ey;
  box[2] += ex;
  box[3] += ey;
}

// Whether everything within reach (user space) of the segment p..q lies
// outside the device box: the segment's device box, grown by the device
// extent of a square of that half-side, misses it.
bool segmentMissesBox(const double *m, const double *box, SplashPathPoint p, SplashPathPoint q,
                      double reach) {
  double px = m[0] * p.x + m[2] * p.y + m[4], py = m[1] * p.x + m[3] * p.y + m[5];
  double qx = m[0] * q.x + m[2] * q.y + m[4], qy = m[1] * q.x + m[3] * q.y + m[5];
  double ex = (std::fabs(m[0]) + std::fabs(m[2])) * reach;
  double ey = (std::fabs(m[1]) + std::fabs(m[3])) * reach;
  if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(qx) || !std::isfinite(qy) ||
      !std::isfinite(ex) || !std::isfinite(ey))
    return false;
  return std::max(px, qx) + ex < box[0] || std::min(px, qx) - ex > box[2] ||
         std::max(py, qy) + ey < box[1] || std::min(py, qy) - ey > box[3];
}

}  // namespace

SplashStatus SplashRasterizer::fillPath(SplashRasterizer *r, const SplashVectorPath *path,
                                        bool evenOdd) {
  return fillPathWithPaint(r, r->state->fillPaint, path, evenOdd, r->state->fillAlpha);
}

SplashStatus SplashRasterizer::fillPathWithPaint(SplashRasterizer *r, const SplashPaint *paint,
                                                 const SplashVectorPath *path, bool evenOdd,
                                                 double alpha) {
  if (path->length == 0) return splashErrEmptyPath;
  SplashDrawState *s = r->state;
  SplashClipRegion *clip = s->clip;
  bool aa = r->vectorAntialias && r->aaBuffer;
  // Only pixels inside the clip and the bitmap are painted.
  const double box[4] = {std::max(clip->xMin, 0.0) - 1, std::max(clip->yMin, 0.0) - 1,
                         std::min(clip->xMax, static_cast<double>(r->bitmap->width)) + 1,
                         std::min(clip->yMax, static_cast<double>(r->bitmap->height)) + 1};
  std::unique_ptr<SplashEdgeList, EdgeListDeleter> edges(
      SplashEdgeList::create(path, s->matrix, s->flatness, true, box));
  if (!edges) throw GMemException();
  if (aa) SplashEdgeList::scaleForAntialias(edges.get());
  SplashEdgeList::sort(edges.get());
  std::unique_ptr<SplashSpanScanner, ScannerDeleter> scanner(
      SplashSpanScanner::create(edges.get(), evenOdd));
  if (!scanner) throw GMemException();
  int xMin, yMin, xMax, yMax;
  if (aa)
    SplashSpanScanner::getBBoxAA(scanner.get(), &xMin, &yMin, &xMax, &yMax);
  else
    SplashSpanScanner::getBBox(scanner.get(), &xMin, &yMin, &xMax, &yMax);
  if (xMin > xMax || yMin > yMax) return splashOk;
  SplashClipResult clipRes = SplashClipRegion::testRect(clip, xMin, yMin, xMax, yMax);
  if (clipRes == splashClipAllOutside) return splashOk;
  // Rows and columns are kept to the clip rectangle and the bitmap.
  yMin = std::max({yMin, clip->yMinI, 0});
  yMax = std::min({yMax, clip->yMaxI, r->bitmap->height - 1});
  int cx0 = std::max(clip->xMinI, 0), cx1 = std::min(clip->xMaxI, r->bitmap->width - 1);
  SplashPixelPipe pipe;
  SplashPixelPipe::begin(r, &pipe, xMin, yMin, paint, nullptr, alpha, aa, false);
  for (int y = yMin; y <= yMax; ++y) {
    if (aa) {
      int x0, x1;
      SplashSpanScanner::renderAARow(scanner.get(), r->aaBuffer, &x0, &x1, y);
      if (clipRes != splashClipAllInside)
        SplashClipRegion::clipAARow(clip, r->aaBuffer, &x0, &x1, y);
      drawAntialiasedRun(r, &pipe, std::max(x0, cx0), std::min(x1, cx1), y);
    } else {
      int x0, x1;
      while (SplashSpanScanner::getNextSpan(scanner.get(), y, &x0, &x1)) {
        x0 = std::max(x0, cx0);
        x1 = std::min(x1, cx1);
        if (x0 > x1) continue;
        if (clipRes == splashClipAllInside) {
          drawClippedRun(r, &pipe, x0, x1, y, true);
        } else {
          SplashClipResult spanRes = SplashClipRegion::testSpan(clip, x0, x1, y);
          if (spanRes != splashClipAllOutside)
            drawClippedRun(r, &pipe, x0, x1, y, spanRes == splashClipAllInside);
        }
      }
    }
  }
  return splashOk;
}

SplashStatus SplashRasterizer::strokePath(SplashRasterizer *r, const SplashVectorPath *path) {
  if (path->length == 0) return splashErrEmptyPath;
  SplashDrawState *s = r->state;
  PathPtr flat;
  const SplashVectorPath *lines = path;
  // A path of millions of points without curves or dashes is stroked as it
  // is, not copied first.
  bool asIs = path->length > kStrokeInOnePoints && s->dashCount == 0 &&
              std::none_of(path->flags, path->flags + path->length,
                           [](uint8_t f) { return (f & splashPathCurve) != 0; });
  if (!asIs) {
    // Without dashes or stroke adjustment, curves are flattened finely only
    // within reach of what can be painted: beyond it a piece's chord
    // strokes the same nothing.  (A dash pattern runs along the curve's
    // length, and hints tie the whole path, so those keep every piece.)
    double box[4];
    bool boxed = s->dashCount == 0 && !s->strokeAdjust;
    if (boxed) reachBox(r, box);
    flat.reset(flattenAllCurves(path, s->matrix, s->flatness, boxed ? box : nullptr));
    if (s->dashCount > 0) flat.reset(applyDash(r, flat.get()));
    lines = flat.get();
  }
  if (s->lineWidth == 0)
    strokeHairline(r, lines);
  else
    strokeThick(r, lines);
  return splashOk;
}

void SplashRasterizer::strokeHairline(SplashRasterizer *r, const SplashVectorPath *path) {
  SplashDrawState *s = r->state;
  SplashClipRegion *clip = s->clip;
  std::unique_ptr<SplashEdgeList, EdgeListDeleter> edges(
      SplashEdgeList::create(path, s->matrix, s->flatness, false));
  if (!edges) throw GMemException();
  SplashPixelPipe pipe;
  SplashPixelPipe::begin(r, &pipe, 0, 0, s->strokePaint, nullptr, s->strokeAlpha, false, false);
  // Every row and run is kept to the clip rectangle and the bitmap, so a
  // huge segment costs no more than the pixels it can reach.
  int rowLo = std::max(clip->yMinI, 0), rowHi = std::min(clip->yMaxI, r->bitmap->height - 1);
  int colLo = std::max(clip->xMinI, 0), colHi = std::min(clip->xMaxI, r->bitmap->width - 1);
  auto run = [&](int64_t a, int64_t b, int y, bool noClip) {
    if (y < rowLo || y > rowHi) return;
    if (a > b) std::swap(a, b);
    a = std::max<int64_t>(a, colLo);
    b = std::min<int64_t>(b, colHi);
    if (a > b) return;
    drawClippedRun(r, &pipe, static_cast<int>(a), static_cast<int>(b), y, noClip);
  };
  auto point = [&](int x, int y, bool noClip) {
    if (y < rowLo || y > rowHi || x < colLo || x > colHi) return;
    drawClippedPoint(r, &pipe, x, y, noClip);
  };
  for (int i = 0; i < edges->length; ++i) {
    const SplashEdgeSegment &seg = edges->segments[i];
    int x0 = splashFloor(seg.x0), y0 = splashFloor(seg.y0);
    int x1 = splashFloor(seg.x1), y1 = splashFloor(seg.y1);
    if (y0 == y1) {
      if (x0 > x1) std::swap(x0, x1);
      SplashClipResult res = SplashClipRegion::testSpan(clip, x0, x1, y0);
      if (res != splashClipAllOutside) run(x0, x1, y0, res == splashClipAllInside);
      continue;
    }
    double dxdy = seg.dxdy;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    SplashClipResult res =
        SplashClipRegion::testRect(clip, std::min(x0, x1), y0, std::max(x0, x1), y1);
    if (res == splashClipAllOutside) continue;
    bool noClip = res == splashClipAllInside;
    int yStart = std::max(y0, rowLo), yEnd = std::min(y1, rowHi);
    if (std::fabs(dxdy) <= 1) {
      // Steep: one pixel per row.
      if (y0 >= rowLo) point(x0, y0, noClip);
      for (int y = std::max(y0 + 1, yStart); y < y1 && y <= yEnd; ++y)
        point(splashFloor(seg.x0 + (y - seg.y0) * dxdy), y, noClip);
      if (y1 <= rowHi) point(x1, y1, noClip);
    } else {
      // Shallow: one run per row, from where the line enters the row to
      // where it crosses the row's bottom line.
      auto xr = [&](int y) -> int64_t { return splashFloor(seg.x0 + (y + 1 - seg.y0) * dxdy); };
      bool right = x0 <= x1;
      for (int y = yStart; y <= yEnd; ++y) {
        int64_t a, b;
        if (y == y0) {
          int64_t c = xr(y);
          if (right) {
            a = x0;
            b = std::max<int64_t>(x0, c - 1);
          } else {
            a = std::min<int64_t>(c + 1, x0);
            b = x0;
          }
        } else {
          int64_t prev = xr(y - 1);
          if (y == y1) {
            if (right) {
              a = prev;
              b = std::max<int64_t>(prev, x1);
            } else {
              a = x1;
              b = std::max<int64_t>(x1, prev);
            }
          } else {
            int64_t c = xr(y);
            if (right) {
              a = prev;
              b = c - 1;
            } else {
              a = c + 1;
              b = prev;
            }
          }
        }
        run(a, b, y, noClip);
      }
    }
  }
}

void SplashRasterizer::strokeThick(SplashRasterizer *r, const SplashVectorPath *path) {
  if (path->length <= kStrokeInOnePoints) {
    PathPtr outline(buildStrokeOutline(r, path, false));
    fillPathWithPaint(r, r->state->strokePaint, outline.get(), false, r->state->strokeAlpha);
    return;
  }
  // A path of millions of segments is stroked a part at a time: its whole
  // outline and edges would take gigabytes.  Each part is filled on its own
  // and without stroke adjustment, so where parts overlap an anti-aliased
  // or translucent stroke is painted once per part.
  int n = path->length, subStart = 0;
  for (int first = 0; first < n - 1;) {
    int end = static_cast<int>(std::min<int64_t>(n - 1, int64_t(first) + kStrokePartSegments));
    PathPtr outline(buildStrokeOutlinePart(r, path, first, end, subStart, false, true));
    if (outline->length > 0)
      fillPathWithPaint(r, r->state->strokePaint, outline.get(), false, r->state->strokeAlpha);
    outline.reset();
    for (int i = first + 1; i <= end && i < n; ++i) {
      if (path->flags[i] & splashPathFirst) subStart = i;
    }
    first = end;
  }
}

SplashVectorPath *SplashRasterizer::applyDash(SplashRasterizer *r, const SplashVectorPath *path) {
  SplashDrawState *s = r->state;
  auto undashed = [path]() {
    SplashVectorPath *copy = SplashVectorPath::create();
    if (!copy) throw GMemException();
    SplashVectorPath::append(copy, path);
    return copy;
  };
  const double *dash = s->dashArray;
  int n = s->dashCount;
  if (!dash || n <= 0) return undashed();
  double total = 0;
  for (int i = 0; i < n; ++i) total += dash[i];
  // A pattern without a positive, finite length (all zeros, a NaN or an
  // infinite entry) strokes the path undashed.
  if (!(total > 0) || !std::isfinite(total)) return undashed();
  double phase = s->dashPhase;
  if (!std::isfinite(phase)) phase = 0;
  phase -= std::floor(phase / total) * total;
  if (!(phase >= 0) || phase >= total) phase = 0;
  int startIdx = 0;
  bool startOn = true;
  while (startIdx < n - 1 && phase >= dash[startIdx]) {
    phase -= dash[startIdx];
    startOn = !startOn;
    ++startIdx;
  }
  double startDist = dash[startIdx] - phase;

  // Estimate the pieces first, so that a pattern far finer than the path
  // is refused before any of it is built.
  double estimate = 0;
  for (int k = 0; k + 1 < path->length; ++k) {
    if (path->flags[k] & splashPathLast) continue;
    double segLen = pointDistance(path->points[k].x, path->points[k].y, path->points[k + 1].x,
                                  path->points[k + 1].y);
    if (std::isfinite(segLen)) estimate += (segLen / total + 1) * n;
  }
  if (estimate > static_cast<double>(kMaxDashPieces)) return undashed();

  PathPtr out(SplashVectorPath::create());
  if (!out) throw GMemException();
  int64_t pieces = 0;
  int i = 0, len = path->length;
  while (i < len) {
    int first = i, last = i;
    while (last < len - 1 && !(path->flags[last] & splashPathLast)) ++last;
    int idx = startIdx;
    bool on = startOn;
    double dist = startDist;
    bool newPath = true;
    for (int k = first; k < last; ++k) {
      double sx = path->points[k].x, sy = path->points[k].y;
      double ex = path->points[k + 1].x, ey = path->points[k + 1].y;
      double segLen = pointDistance(sx, sy, ex, ey);
      if (!std::isfinite(segLen)) continue;
      for (;;) {
        if (++pieces > kMaxDashPieces) return undashed();
        if (dist >= segLen) {
          if (on) {
            if (newPath) {
              SplashVectorPath::beginSubpath(out.get(), sx, sy);
              newPath = false;
            }
            SplashVectorPath::addLine(out.get(), ex, ey);
          }
          dist -= segLen;
          segLen = 0;
        } else {
          double t = segLen > 0 ? dist / segLen : 0;
          double mx = sx + (ex - sx) * t, my = sy + (ey - sy) * t;
          if (on) {
            if (newPath) {
              SplashVectorPath::beginSubpath(out.get(), sx, sy);
              newPath = false;
            }
            SplashVectorPath::addLine(out.get(), mx, my);
          }
          segLen -= dist;
          sx = mx;
          sy = my;
          dist = 0;
        }
        if (dist <= 0) {
          on = !on;
          if (++idx == n) idx = 0;
          dist = dash[idx];
          newPath = true;
        }
        if (segLen <= 0) break;
      }
    }
    i = last + 1;
  }
  return out.release();
}

SplashVectorPath *SplashRasterizer::buildStrokeOutline(SplashRasterizer *r,
                                                       const SplashVectorPath *pathIn,
                                                       bool flatten) {
  SplashDrawState *s = r->state;
  PathPtr flat;
  const SplashVectorPath *path = pathIn;
  if (flatten) {
    flat.reset(flattenAllCurves(pathIn, s->matrix, s->flatness));
    if (s->dashCount > 0) flat.reset(applyDash(r, flat.get()));
    path = flat.get();
  }
  return buildStrokeOutlinePart(r, path, 0, path->length - 1, 0, s->strokeAdjust != 0, false);
}

SplashVectorPath *SplashRasterizer::buildStrokeOutlinePart(SplashRasterizer *r,
                                                           const SplashVectorPath *path, int first,
                                                           int end, int subStartIn, bool hints,
                                                           bool mergeRuns) {
  SplashDrawState *s = r->state;
  PathPtr out(SplashVectorPath::create());
  if (!out) throw GMemException();
  SplashVectorPath *o = out.get();
  // A negative width (out of range in a content stream) strokes like its
  // magnitude: with its sign the outline's pieces would wind against each
  // other and leave holes at the joins.
  const double w = std::fabs(s->lineWidth), hw = w / 2;
  const double k = 0.55228475, k2 = 0.276142375;
  const double reach = strokeReach(s, hw);
  double box[4];
  strokeBox(r, box);
  SplashPathPoint clipQuad[4];
  const SplashPathPoint *pts = path->points;
  const uint8_t *flags = path->flags;
  int n = path->length;
  int subStart = subStartIn, segIndex = 0, firstOut = 0;
  bool closed = n > 0 && subStart < n && (flags[subStart] & splashPathClosed) != 0;
  int left0 = 0, left1 = 0, left2 = 0, right0 = 0, right1 = 0, right2 = 0;
  int join0 = 0, join1 = 0, join2 = 0, leftFirst = 0, rightFirst = 0;
  auto lastIdx = [o]() { return o->length - 1; };
  auto unit = [](double x0, double y0, double x1, double y1, double *dx, double *dy) {
    double d = pointDistance(x0, y0, x1, y1);
    if (d == 0) {
      *dx = 0;
      *dy = 1;
    } else {
      *dx = (x1 - x0) / d;
      *dy = (y1 - y0) / d;
    }
  };
  for (int i = first; i < end && i < n - 1; ++i) {
    if (flags[i] & splashPathLast) continue;
    if (flags[i] & splashPathFirst) {
      subStart = i;
      closed = (flags[i] & splashPathClosed) != 0;
      segIndex = 0;
    }
    const SplashPathPoint P = pts[i];
    double dx, dy;
    unit(P.x, P.y, pts[i + 1].x, pts[i + 1].y, &dx, &dy);
    if (mergeRuns) {
      // Pieces that run straight on in the same direction make one
      // rectangle: their rectangles' union is its area.
      while (i + 1 < end && i + 2 < n && !(flags[i + 1] & splashPathLast)) {
        double ndx, ndy;
        unit(pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y, &ndx, &ndy);
        if (!(dx * ndy - dy * ndx == 0 && dx * ndx + dy * ndy > 0)) break;
        ++i;
      }
      unit(P.x, P.y, pts[i + 1].x, pts[i + 1].y, &dx, &dy);
    }
    const SplashPathPoint Q = pts[i + 1];
    bool qLast = (flags[i + 1] & splashPathLast) != 0;
    // Without hints tying it to its neighbours, a segment whose rectangle,
    // caps and join all lie outside what can be painted is left out: the
    // pieces of the outline are closed, so it adds no winding anywhere in
    // the box.
    if (!hints && segmentMissesBox(s->matrix, box, P, Q, reach)) {
      ++segIndex;
      continue;
    }
    double wdx = hw * dx, wdy = hw * dy;
    double dxNext, dyNext;
    if (qLast) {
      int after = subStart + 1 < n ? subStart + 1 : subStart;
      unit(Q.x, Q.y, pts[after].x, pts[after].y, &dxNext, &dyNext);
    } else {
      unit(Q.x, Q.y, pts[i + 2].x, pts[i + 2].y, &dxNext, &dyNext);
    }
    double wdxNext = hw * dxNext, wdyNext = hw * dyNext;

    // The segment's rectangle, with a cap at an open subpath's ends.
    SplashVectorPath::beginSubpath(o, P.x - wdy, P.y + wdx);
    if (i == subStart) firstOut = lastIdx();
    if (i == subStart && !closed && s->lineCap == 1) {
      SplashVectorPath::addCubic(o, P.x - wdy - k * wdx, P.y + wdx - k * wdy, P.x - wdx - k * wdy,
                                 P.y - wdy + k * wdx, P.x - wdx, P.y - wdy);
      SplashVectorPath::addCubic(o, P.x - wdx + k * wdy, P.y - wdy - k * wdx, P.x + wdy - k * wdx,
                                 P.y - wdx - k * wdy, P.x + wdy, P.y - wdx);
    } else if (i == subStart && !closed && s->lineCap == 2) {
      SplashVectorPath::addLine(o, P.x - wdx - wdy, P.y + wdx - wdy);
      SplashVectorPath::addLine(o, P.x - wdx + wdy, P.y - wdx - wdy);
      SplashVectorPath::addLine(o, P.x + wdy, P.y - wdx);
    } else {
      SplashVectorPath::addLine(o, P.x + wdy, P.y - wdx);
    }
    left2 = lastIdx();
    SplashVectorPath::addLine(o, Q.x + wdy, Q.y - wdx);
    if (qLast && !closed && s->lineCap == 1) {
      SplashVectorPath::addCubic(o, Q.x + wdy + k * wdx, Q.y - wdx + k * wdy, Q.x + wdx + k * wdy,
                                 Q.y + wdy - k * wdx, Q.x + wdx, Q.y + wdy);
      SplashVectorPath::addCubic(o, Q.x + wdx - k * wdy, Q.y + wdy + k * wdx, Q.x - wdy + k * wdx,
                                 Q.y + wdx + k * wdy, Q.x - wdy, Q.y + wdx);
    } else if (qLast && !closed && s->lineCap == 2) {
      SplashVectorPath::addLine(o, Q.x + wdy + wdx, Q.y - wdx + wdy);
      SplashVectorPath::addLine(o, Q.x - wdy + wdx, Q.y + wdx + wdy);
      SplashVectorPath::addLine(o, Q.x - wdy, Q.y + wdx);
    } else {
      SplashVectorPath::addLine(o, Q.x - wdy, Q.y + wdx);
    }
    right2 = lastIdx();
    SplashVectorPath::closeSubpath(o);

    // The join at Q.
    join2 = o->length;
    double crossprod = dx * dyNext - dy * dxNext;
    double dotprod = -(dx * dxNext + dy * dyNext);
    // Stroked in parts, a path leaves out the mitre and bevel joins where it
    // runs straight on: they have no area, and the rectangles meeting there
    // cover their edges.
    bool straightOn = !hints && s->lineJoin != 1 && crossprod == 0 && dotprod < 0;
    if ((!qLast || closed) && !straightOn) {
      double miter, m;
      if (dotprod > 0.99999) {
        miter = (s->miterLimit + 1) * (s->miterLimit + 1);
        m = 0;
      } else {
        miter = 2 / (1 - dotprod);
        if (miter < 1) miter = 1;
        m = std::sqrt(miter - 1);
      }
      bool useMiter = s->lineJoin == 0 && std::sqrt(miter) <= s->miterLimit;
      if (s->lineJoin == 1 && joinCoversClip(s, Q.x, Q.y, hw, clipQuad)) {
        // The join's disc holds the whole clip: inside the clip, the clip's
        // own quadrilateral (counter-clockwise, like the disc) paints the
        // same, where the disc flattened at this size would cost thousands
        // of edges.
        SplashVectorPath::beginSubpath(o, clipQuad[0].x, clipQuad[0].y);
        for (int c = 1; c < 4; ++c) SplashVectorPath::addLine(o, clipQuad[c].x, clipQuad[c].y);
      } else if (s->lineJoin == 1 && joinMissesClip(s, Q.x, Q.y, hw)) {
        // The join paints nothing inside the clip: the square around its
        // disc (counter-clockwise) stands in for it at the cost of four
        // edges instead of a flattened circle.
        SplashVectorPath::beginSubpath(o, Q.x + hw, Q.y - hw);
        SplashVectorPath::addLine(o, Q.x + hw, Q.y + hw);
        SplashVectorPath::addLine(o, Q.x - hw, Q.y + hw);
        SplashVectorPath::addLine(o, Q.x - hw, Q.y - hw);
      } else if (s->lineJoin == 1) {
        SplashVectorPath::beginSubpath(o, Q.x + hw, Q.y);
        SplashVectorPath::addCubic(o, Q.x + hw, Q.y + k2 * w, Q.x + k2 * w, Q.y + hw, Q.x,
                                   Q.y + hw);
        SplashVectorPath::addCubic(o, Q.x - k2 * w, Q.y + hw, Q.x - hw, Q.y + k2 * w, Q.x - hw,
                                   Q.y);
        SplashVectorPath::addCubic(o, Q.x - hw, Q.y - k2 * w, Q.x - k2 * w, Q.y - hw, Q.x,
                                   Q.y - hw);
        SplashVectorPath::addCubic(o, Q.x + k2 * w, Q.y - hw, Q.x + hw, Q.y - k2 * w, Q.x + hw,
                                   Q.y);
      } else {
        SplashVectorPath::beginSubpath(o, Q.x, Q.y);
        if (crossprod < 0) {
          SplashVectorPath::addLine(o, Q.x - wdyNext, Q.y + wdxNext);
          if (useMiter) SplashVectorPath::addLine(o, Q.x - wdy + wdx * m, Q.y + wdx + wdy * m);
          SplashVectorPath::addLine(o, Q.x - wdy, Q.y + wdx);
        } else {
          SplashVectorPath::addLine(o, Q.x + wdy, Q.y - wdx);
          if (useMiter) SplashVectorPath::addLine(o, Q.x + wdy + wdx * m, Q.y - wdx + wdy * m);
          SplashVectorPath::addLine(o, Q.x + wdyNext, Q.y - wdxNext);
        }
      }
      SplashVectorPath::closeSubpath(o);
    }

    // Stroke-adjustment hints pairing the sides of each segment's rectangle.
    if (hints) {
      if (i > subStart) {
        if (segIndex >= 2) {
          SplashVectorPath::addStrokeAdjustHint(o, left1, right1, left0 + 1, right0);
          SplashVectorPath::addStrokeAdjustHint(o, left1, right1, join0, left2);
        } else {
          SplashVectorPath::addStrokeAdjustHint(o, left1, right1, firstOut, left2);
        }
        SplashVectorPath::addStrokeAdjustHint(o, left1, right1, right2 + 1, right2 + 1);
      }
      left0 = left1;
      left1 = left2;
      right0 = right1;
      right1 = right2;
      join0 = join1;
      join1 = join2;
      if (i == subStart) {
        leftFirst = left2;
        rightFirst = right2;
      }
      if (qLast) {
        if (segIndex >= 2) {
          SplashVectorPath::addStrokeAdjustHint(o, left1, right1, left0 + 1, right0);
          SplashVectorPath::addStrokeAdjustHint(o, left1, right1, join0, lastIdx());
        } else {
          SplashVectorPath::addStrokeAdjustHint(o, left1, right1, firstOut, lastIdx());
        }
        if (closed) {
          SplashVectorPath::addStrokeAdjustHint(o, left1, right1, firstOut, leftFirst);
          SplashVectorPath::addStrokeAdjustHint(o, left1, right1, rightFirst + 1, rightFirst + 1);
          SplashVectorPath::addStrokeAdjustHint(o, leftFirst, rightFirst, left1 + 1, right1);
          SplashVectorPath::addStrokeAdjustHint(o, leftFirst, rightFirst, join1, lastIdx());
        }
      }
    }
    ++segIndex;
  }
  return out.release();
}
