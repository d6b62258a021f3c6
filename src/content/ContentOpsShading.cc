// Shading fills: "sh" over the clip, and shading patterns as the paint of a
// fill or stroke.  Function-based, axial and radial shadings are offered to
// the device first; otherwise, and always for the meshes, the shading is
// approximated by small areas of constant colour, subdivided until
// neighbouring colours are close or a fixed limit is reached.
#include <cmath>
#include <memory>

#include "content/ContentInterpreter.h"
#include "content/GfxColorSpace.h"
#include "content/GfxPattern.h"
#include "content/GfxShading.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "content/ResourceScope.h"
#include "util/Matrix.h"

namespace {

// Two colours are close when every component differs by at most this.
constexpr int colorDelta = 256;
// A level cuts a cell into four, so six levels give at most 4^6 = 4096 cells, 64 along a side.
constexpr int maxFunctionDepth = 6;
// This is the finest division of the parameter range for axial and radial shadings, so one fill
// paints at most 256 bands. It also sizes the step tables in fillAxialShading.
constexpr int maxAxisSteps = 256;
// Triangles count their depth from 0, patches from the startDepth chosen in fillPatchMeshShading.
constexpr int maxMeshDepth = 6;
constexpr int minCircleSides = 3;
constexpr int maxCircleSides = 200;

// Closeness does not carry over from pair to pair: 0 and 256 are close, 256 and 512 are close, yet
// 0 and 512 are not. Callers therefore have to choose which corners they compare.
bool isClose(const GfxFixedColor &a, const GfxFixedColor &b, int nComps) {
  for (int i = 0; i < nComps; ++i) {
    // The subtraction is done in long long because the difference of two ints of opposite sign can
    // overflow an int.
    if (std::abs(static_cast<long long>(a.c[i]) - b.c[i]) > colorDelta) return false;
  }
  return true;
}

GfxFixedColor average(const GfxFixedColor &a, const GfxFixedColor &b, int nComps) {
  // Starting from a copy of a leaves its values in the components past nComps, which matters when
  // fillPatch averages component 0 alone.
  GfxFixedColor m = a;
  for (int i = 0; i < nComps; ++i) {
    m.c[i] = static_cast<int>((static_cast<long long>(a.c[i]) + b.c[i]) / 2);
  }
  return m;
}

bool finiteMatrix(const double *m) {
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(m[i])) return false;
  }
  return true;
}

}  // namespace

// Counts one unit of work and returns false once the fill should stop. The callback is polled
// after more than abortPollWork units since the last poll, not on every call. When aborted_ is
// set, later calls return at once, and the loops and recursions below test the same flag to
// unwind.
bool ContentInterpreter::countWork() {
  if (aborted_) return false;
  ++opCounter_;
  if (abortCheck_ && opCounter_ - abortMark_ > abortPollWork) {
    abortMark_ = opCounter_;
    if (abortCheck_(abortData_)) aborted_ = true;
  }
  return !aborted_;
}

// The point is added to the path directly, so the current point in the state is set here to keep
// the two in step.
void ContentInterpreter::shadingPathMoveTo(double x, double y) {
  state_->path->moveTo(x, y);
  state_->curX = x;
  state_->curY = y;
}

void ContentInterpreter::shadingPathLineTo(double x, double y) {
  state_->path->lineTo(x, y);
  state_->curX = x;
  state_->curY = y;
}

// Paints the piece built so far. The path is cleared even when the work was aborted, so the next
// piece, or the caller restoring its own path, does not start with leftovers.
void ContentInterpreter::fillShadingPath() {
  state_->closePath();
  if (countWork()) out_->fill(state_);
  state_->clearPath();
}

// The device reads the colour through the state, so the state has to be changed before the device
// is notified.
void ContentInterpreter::setShadingFillColor(const GfxFixedColor &color) {
  state_->fillColor = color;
  out_->updateFillColor(state_);
}

void ContentInterpreter::appendShadingBBox(GfxShading *shading) {
  double xMin, yMin, xMax, yMax;
  shading->getBBox(&xMin, &yMin, &xMax, &yMax);
  shadingPathMoveTo(xMin, yMin);
  shadingPathLineTo(xMax, yMin);
  shadingPathLineTo(xMax, yMax);
  shadingPathLineTo(xMin, yMax);
  state_->closePath();
}

void ContentInterpreter::opShFill(PdfObject args[], int) {
  paintShading(args[0].getName());
}

void ContentInterpreter::paintShading(const char *name) {
  // The lookup result is owned here and freed on return. A name that finds no shading paints
  // nothing.
  std::unique_ptr<GfxShading> shading(res_->lookupShading(name));
  if (!shading) return;
  // The pieces are built in and cleared from state_->path, so the path under construction is
  // copied first and put back after the state is popped.
  std::unique_ptr<GraphicsPath> savedPath(state_->path->copy());
  pushGraphicsState();
  if (shading->getHasBBox()) {
    appendShadingBBox(shading.get());
    state_->clipToPathBox();
    out_->clip(state_);
    state_->clearPath();
  }
  // The state gets its own copy of the colour space, since the shading is deleted when this method
  // returns. The space has to be set before dispatchShading, whose colours are expressed in it.
  state_->setFillColorSpace(shading->getColorSpace()->copy());
  out_->updateFillColorSpace(state_);
  dispatchShading(shading.get());
  popGraphicsState();
  state_->setPath(savedPath.release());
}

// Paints a pattern by turning the path, or its stroke, into a clip and then running the shading
// over that clip. The pattern keeps ownership of its shading. The path is restored at the end, so
// a caller can go on using it.
void ContentInterpreter::fillShadingPattern(GfxShadingPattern *pattern, bool stroke, bool eo) {
  GfxShading *shading = pattern->getShading();
  // The pattern space relative to the current user space; a singular or
  // non-finite CTM or result skips the fill.
  double ictm[6];
  // Both early returns come before pushGraphicsState, so there is no saved state to undo.
  if (!invertMatrix(state_->ctm, ictm)) return;
  const double *p = pattern->getMatrix();
  const double *b = baseMatrix_;
  double m1[6], m[6];
  // The product is pattern matrix, then base matrix, then inverse CTM. Concatenated to the CTM
  // further down, the inverse cancels and leaves pattern times base, so the pattern stays put
  // whatever the content did to the CTM. With a CTM that scales by 2 and the other two matrices
  // identity, m scales by 0.5 and the final scale is 1.
  multiplyMatrix(p, b, m1);
  multiplyMatrix(m1, ictm, m);
  if (!finiteMatrix(m)) return;

  std::unique_ptr<GraphicsPath> savedPath(state_->path->copy());
  pushGraphicsState();
  if (shading->getHasBBox()) {
    appendShadingBBox(shading);
    state_->clipToPathBox();
    out_->clip(state_);
    state_->setPath(savedPath->copy());
  }
  // From here the clip gives the painted area its shape, so the pieces drawn later may spill over
  // its edge.
  if (stroke) {
    state_->clipToStrokeBox();
    out_->clipToStrokePath(state_);
  } else {
    state_->clipToPathBox();
    if (eo) {
      out_->eoClip(state_);
    } else {
      out_->clip(state_);
    }
  }
  state_->setFillColorSpace(shading->getColorSpace()->copy());
  out_->updateFillColorSpace(state_);
  if (shading->getHasBackground()) {
    setShadingFillColor(*shading->getBackground());
    out_->fill(state_);
  }
  // The clip has taken over the shape of the path. The path must be empty before dispatchShading,
  // because the pieces are appended to it and would otherwise be filled together with the old
  // outline.
  state_->clearPath();

  // The state and the device must both have the new matrix before dispatching, since the shading's
  // coordinates and the clip box it asks for are in pattern space.
  state_->concatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
  out_->updateMatrix(state_, m[0], m[1], m[2], m[3], m[4], m[5]);
  dispatchShading(shading);
  popGraphicsState();
  state_->setPath(savedPath.release());
}

// Selects the painter by shading type; the type number is what makes each static_cast valid, and
// an unknown type paints nothing. Antialiasing is switched off meanwhile, because the blended
// edges of abutting pieces would show as thin seams, and is switched on again only if it was on
// before.
void ContentInterpreter::dispatchShading(GfxShading *shading) {
  bool vaa = out_->getVectorAntialias();
  if (vaa) out_->setVectorAntialias(false);
  switch (shading->getType()) {
    case 1:
      fillFunctionShading(static_cast<GfxFunctionShading *>(shading));
      break;
    case 2:
      fillAxialShading(static_cast<GfxAxialShading *>(shading));
      break;
    case 3:
      fillRadialShading(static_cast<GfxRadialShading *>(shading));
      break;
    case 4:
    case 5:
      fillGouraudShading(static_cast<GfxGouraudTriangleShading *>(shading));
      break;
    case 6:
    case 7:
      fillPatchMeshShading(static_cast<GfxPatchMeshShading *>(shading));
      break;
    default:
      break;
  }
  if (vaa) out_->setVectorAntialias(true);
}

//------------------------------------------------------------------------
// Function-based shadings
//------------------------------------------------------------------------

void ContentInterpreter::fillFunctionShading(GfxFunctionShading *shading) {
  // A true result from the device means the shading is done. On false the subdivision below takes
  // over, so the device has to decline before painting.
  if (out_->wantsShadedFill() && out_->functionShadedFill(state_, shading)) return;
  double x0 = shading->x0_, y0 = shading->y0_, x1 = shading->x1_, y1 = shading->y1_;
  GfxFixedColor c0, c1, c2, c3;
  shading->getColor(x0, y0, &c0);
  shading->getColor(x0, y1, &c1);
  shading->getColor(x1, y0, &c2);
  shading->getColor(x1, y1, &c3);
  fillFunctionRect(shading, x0, y0, x1, y1, c0, c1, c2, c3, 0);
}

// Paints one cell of the domain or splits it into four. The corner colours are passed in the order
// (x0,y0), (x0,y1), (x1,y0), (x1,y1), and the recursive calls must keep that order. Passing them
// down saves evaluating the function again at shared corners.
void ContentInterpreter::fillFunctionRect(GfxFunctionShading *shading, double x0, double y0,
                                          double x1, double y1, const GfxFixedColor &c0,
                                          const GfxFixedColor &c1, const GfxFixedColor &c2,
                                          const GfxFixedColor &c3, int depth) {
  if (aborted_) return;
  int nComps = shading->getColorSpace()->componentCount();
  bool similar = isClose(c0, c1, nComps) && isClose(c1, c2, nComps) && isClose(c2, c3, nComps) &&
                 isClose(c3, c0, nComps);
  double xM = 0.5 * (x0 + x1), yM = 0.5 * (y0 + y1);
  // Matching corners are not trusted at depth 0: a function that peaks in the middle can have four
  // equal corners, so the domain is split at least once. At the depth limit the cell is painted
  // however much its corners differ.
  if ((similar && depth > 0) || depth == maxFunctionDepth) {
    GfxFixedColor fill;
    // The colour is evaluated at the centre instead of averaged from the corners, so it is a true
    // value of the function.
    shading->getColor(xM, yM, &fill);
    setShadingFillColor(fill);
    // The cell is a rectangle in the domain, but the shading's matrix may rotate or skew it, so
    // all four corners are mapped.
    const double *m = shading->matrix_;
    auto px = [m](double x, double y) { return m[0] * x + m[2] * y + m[4]; };
    auto py = [m](double x, double y) { return m[1] * x + m[3] * y + m[5]; };
    shadingPathMoveTo(px(x0, y0), py(x0, y0));
    shadingPathLineTo(px(x1, y0), py(x1, y0));
    shadingPathLineTo(px(x1, y1), py(x1, y1));
    shadingPathLineTo(px(x0, y1), py(x0, y1));
    fillShadingPath();
    return;
  }
  // Five new samples, the four edge middles and the centre, complete the corners of the four
  // quarters.
  GfxFixedColor cx0M, cx1M, cxM0, cxM1, cMM;
  shading->getColor(x0, yM, &cx0M);
  shading->getColor(x1, yM, &cx1M);
  shading->getColor(xM, y0, &cxM0);
  shading->getColor(xM, y1, &cxM1);
  shading->getColor(xM, yM, &cMM);
  fillFunctionRect(shading, x0, y0, xM, yM, c0, cx0M, cxM0, cMM, depth + 1);
  fillFunctionRect(shading, x0, yM, xM, y1, cx0M, c1, cMM, cxM1, depth + 1);
  fillFunctionRect(shading, xM, y0, x1, yM, cxM0, cMM, c2, cx1M, depth + 1);
  fillFunctionRect(shading, xM, yM, x1, y1, cMM, cxM1, cx1M, c3, depth + 1);
}

//------------------------------------------------------------------------
// Axial shadings
//------------------------------------------------------------------------

void ContentInterpreter::fillAxialShading(GfxAxialShading *shading) {
  if (out_->wantsShadedFill() && out_->axialShadedFill(state_, shading)) return;
  int nComps = shading->getColorSpace()->componentCount();
  double xMin, yMin, xMax, yMax;
  state_->userClipBox(&xMin, &yMin, &xMax, &yMax);
  double x0 = shading->x0_, y0 = shading->y0_;
  double dx = shading->x1_ - x0, dy = shading->y1_ - y0;
  // An axis component below 0.01 counts as zero, so crossLine does not divide by it. If both are
  // zero, tMin and tMax stay 0 and the bands collapse to a point.
  bool dxZero = std::fabs(dx) < 0.01, dyZero = std::fabs(dy) < 0.01;

  double tMin = 0, tMax = 0;
  if (!dxZero || !dyZero) {
    // Projecting a point on the axis gives t, 0 at the start and 1 at the end. The corners of the
    // clip box bound t over the whole box. For an axis from (0,0) to (100,0) and a box from x =
    // -50 to 200, t runs from -0.5 to 2, and without extension it is cut to 0 to 1.
    double mul = 1 / (dx * dx + dy * dy);
    auto tOf = [&](double x, double y) { return ((x - x0) * dx + (y - y0) * dy) * mul; };
    double corners[4] = {tOf(xMin, yMin), tOf(xMin, yMax), tOf(xMax, yMin), tOf(xMax, yMax)};
    tMin = tMax = corners[0];
    for (double t : corners) {
      if (t < tMin) tMin = t;
      if (t > tMax) tMax = t;
    }
    if (tMin < 0 && !shading->extend0_) tMin = 0;
    if (tMax > 1 && !shading->extend1_) tMax = 1;
  }
  if (!std::isfinite(tMin) || !std::isfinite(tMax)) return;

  double t0 = shading->t0_, t1 = shading->t1_;
  auto colorAt = [&](double t, GfxFixedColor *color) {
    // Beyond the ends of the axis the end colours continue, which is what paints the extended
    // parts.
    double param = t < 0 ? t0 : t > 1 ? t1 : t0 + (t1 - t0) * t;
    shading->getColor(param, color);
  };
  // The ends of the line across the clip box through the axis at t.
  auto crossLine = [&](double t, double *px, double *py, double *qx, double *qy) {
    double tx = x0 + t * dx, ty = y0 + t * dy;
    double sMin = 0, sMax = 0;
    if (dxZero && dyZero) {
      sMin = sMax = 0;
    } else if (dxZero) {
      // A point of the line is (tx - s * dy, ty + s * dx), so solving for a side of the box gives
      // s. The sign of the divisor decides which side comes first, hence the swap.
      sMin = (xMin - tx) / -dy;
      sMax = (xMax - tx) / -dy;
      if (sMin > sMax) std::swap(sMin, sMax);
    } else if (dyZero) {
      sMin = (yMin - ty) / dx;
      sMax = (yMax - ty) / dx;
      if (sMin > sMax) std::swap(sMin, sMax);
    } else {
      // The line meets the four extended box sides at four values of s; for a line crossing the
      // box the middle two bound the part inside. For a box from 0 to 10, a direction (1,1) and
      // the point (3,3), the sorted values are -7, -3, 3, 7, and -3 and 3 give the ends (6,0) and
      // (0,6).
      double s[4] = {(yMin - ty) / dx, (yMax - ty) / dx, (xMin - tx) / -dy, (xMax - tx) / -dy};
      for (int i = 1; i < 4; ++i) {
        for (int j = i; j > 0 && s[j - 1] > s[j]; --j) std::swap(s[j - 1], s[j]);
      }
      sMin = s[1];
      sMax = s[2];
    }
    *px = tx - sMin * dy;
    *py = ty + sMin * dx;
    *qx = tx - sMax * dy;
    *qy = ty + sMax * dx;
  };

  // The two tables form a linked list of band edges: ta[i] is the parameter at step i and next[i]
  // the following edge. Entries are valid only for steps already linked in.
  double ta[maxAxisSteps + 1];
  int next[maxAxisSteps + 1];
  ta[0] = tMin;
  // The range starts out split in the middle, so a gradient whose two ends have the same colour is
  // not taken for one flat band.
  ta[maxAxisSteps / 2] = 0.5 * (tMin + tMax);
  ta[maxAxisSteps] = tMax;
  next[0] = maxAxisSteps / 2;
  next[maxAxisSteps / 2] = maxAxisSteps;

  GfxFixedColor colorA, colorB;
  colorAt(tMin, &colorA);
  double p0x, p0y, q0x, q0y;
  crossLine(tMin, &p0x, &p0y, &q0x, &q0y);
  int i = 0;
  while (i < maxAxisSteps && !aborted_) {
    // Takes the next known edge and halves the distance until the colours are close or the steps
    // are adjacent. Edges found on the way stay in the list: if 0 to 128 is too coarse, 64 is
    // linked between them, and after the band 0 to 64 the search resumes with 64 to 128.
    int j = next[i];
    while (j > i + 1) {
      colorAt(ta[j], &colorB);
      if (isClose(colorA, colorB, nComps)) break;
      int k = (i + j) / 2;
      ta[k] = 0.5 * (ta[i] + ta[j]);
      next[i] = k;
      next[k] = j;
      j = k;
    }
    // When the inner loop ends because the steps are adjacent, colorB still belongs to the edge
    // before the last halving, so it is evaluated again for the edge actually used.
    if (j == i + 1) colorAt(ta[j], &colorB);
    setShadingFillColor(average(colorA, colorB, nComps));
    double p1x, p1y, q1x, q1y;
    crossLine(ta[j], &p1x, &p1y, &q1x, &q1y);
    shadingPathMoveTo(p0x, p0y);
    shadingPathLineTo(q0x, q0y);
    shadingPathLineTo(q1x, q1y);
    shadingPathLineTo(p1x, p1y);
    fillShadingPath();
    // The far edge becomes the near edge of the next band, point for point, so the bands leave no
    // gap between them.
    p0x = p1x;
    p0y = p1y;
    q0x = q1x;
    q0y = q1y;
    colorA = colorB;
    i = next[i];
  }
}

//------------------------------------------------------------------------
// Radial shadings
//------------------------------------------------------------------------

void ContentInterpreter::appendCircle(double xc, double yc, double r, int n, bool clockwise) {
  // The circle is a polygon of n sides starting at angle 0. The direction matters to callers that
  // put two outlines in one path: opposite directions cut a hole under the nonzero winding rule.
  shadingPathMoveTo(xc + r, yc);
  for (int k = 1; k < n; ++k) {
    double phi = (clockwise ? -2 : 2) * M_PI * k / n;
    shadingPathLineTo(xc + r * std::cos(phi), yc + r * std::sin(phi));
  }
  state_->closePath();
}

void ContentInterpreter::fillRadialShading(GfxRadialShading *shading) {
  if (out_->wantsShadedFill() && out_->radialShadedFill(state_, shading)) return;
  int nComps = shading->getColorSpace()->componentCount();
  double x0 = shading->x0_, y0 = shading->y0_, r0 = shading->r0_;
  double x1 = shading->x1_, y1 = shading->y1_, r1 = shading->r1_;
  double t0 = shading->t0_, t1 = shading->t1_;

  bool enclosed;
  double theta = 0, sz = 0;
  if (x0 == x1 && y0 == y1) {
    enclosed = true;
  } else if (r0 == r1) {
    // With equal radii and different centres the sides are parallel and there is no apex; this
    // case also keeps r1 - r0 from being a zero divisor below.
    enclosed = false;
  } else {
    // At this s the interpolated radius is zero, which is the apex of the cone the circles sweep.
    // With r0 = 10, r1 = 20 and centres 30 apart, sz is -1 and the apex lies 30 behind the first
    // centre.
    sz = -r0 / (r1 - r0);
    double xz = x0 + sz * (x1 - x0), yz = y0 + sz * (y1 - y0);
    enclosed = (xz - x0) * (xz - x0) + (yz - y0) * (yz - y0) <= r0 * r0;
    double ratio = r0 / std::sqrt((x0 - xz) * (x0 - xz) + (y0 - yz) * (y0 - yz));
    // The half angle of the cone; in the example above the ratio is 1/3 and theta about 19.5
    // degrees. The clamp is needed because asin of a value above 1, as when the apex is inside the
    // circle, is not a number.
    theta = std::asin(std::fmax(-1.0, std::fmin(1.0, ratio)));
    if (r0 > r1) theta = -theta;
  }
  if (!std::isfinite(theta)) theta = 0;
  double alpha = enclosed ? 0 : std::atan2(y1 - y0, x1 - x0);

  double xMin, yMin, xMax, yMax;
  state_->userClipBox(&xMin, &yMin, &xMax, &yMax);
  double sMin, sMax;
  shading->getParameterRange(enclosed, sz, xMin, yMin, xMax, yMax, &sMin, &sMax);
  if (!std::isfinite(sMin) || !std::isfinite(sMax)) return;

  const double *c = state_->ctm;
  // The larger radius times the largest matrix coefficient estimates the radius in device units.
  double t = std::fmax(std::fmax(std::fabs(c[0]), std::fabs(c[1])),
                       std::fmax(std::fabs(c[2]), std::fabs(c[3]))) *
             std::fmax(std::fabs(r0), std::fabs(r1));
  int n;
  // The condition is written in the negative so that a result that is not a number also takes the
  // minimum.
  if (!(t >= 1)) {
    n = minCircleSides;
  } else {
    // Picks the number of sides that keeps the polygon within about 0.1 device unit of the circle,
    // from t * (1 - cos(pi / n)) = 0.1. A radius of 100 gives about 70 sides, and the cap of 200
    // is reached at a radius of about 811.
    double sides = M_PI / std::acos(1 - 0.1 / t);
    n = sides >= maxCircleSides ? maxCircleSides : gfxSaturateToInt(sides);
    if (n < minCircleSides) n = minCircleSides;
  }

  auto colorAt = [&](double s, GfxFixedColor *color) {
    double ts = t0 + s * (t1 - t0);
    shading->getColor(ts < t0 ? t0 : ts > t1 ? t1 : ts, color);
  };
  auto xAt = [&](double s) { return x0 + s * (x1 - x0); };
  auto yAt = [&](double s) { return y0 + s * (y1 - y0); };
  auto rAt = [&](double s) { return r0 + s * (r1 - r0); };

  int ia = 0;
  double sa = sMin;
  double xa = xAt(sa), ya = yAt(sa), ra = rAt(sa);
  GfxFixedColor colorA, colorB;
  colorAt(sa, &colorA);
  while (ia < maxAxisSteps && !aborted_) {
    // Unlike the axial loop this keeps no list of edges: each band first tries the whole remaining
    // range and halves it from there.
    int ib = maxAxisSteps;
    double sb = sMax;
    colorAt(sb, &colorB);
    while (ib - ia > 1) {
      // A band may not end at the last step merely because the colours match, since equal end
      // colours say nothing about those between. A constant colour therefore takes nine bands,
      // ending at 128, 192, 224, 240, 248, 252, 254, 255 and 256.
      if (isClose(colorA, colorB, nComps) && ib < maxAxisSteps) break;
      ib = (ia + ib) / 2;
      sb = sMin + (static_cast<double>(ib) / maxAxisSteps) * (sMax - sMin);
      colorAt(sb, &colorB);
    }
    double xb = xAt(sb), yb = yAt(sb), rb = rAt(sb);
    setShadingFillColor(average(colorA, colorB, nComps));
    if (enclosed) {
      // The two circles run in opposite directions, so the nonzero fill paints just the ring
      // between them.
      appendCircle(xa, ya, ra, n, false);
      appendCircle(xb, yb, rb, n, true);
    } else {
      // Angle beta is where the common tangent touches both circles. Pass 0 joins the front arc of
      // circle b, spanning pi + 2 * theta, to the back arc of circle a, spanning pi - 2 * theta.
      // Pass 1 uses the remaining arcs, the back of b and the front of a. Both outlines go into
      // one fill.
      double beta = alpha + theta + M_PI / 2;
      for (int pass = 0; pass < 2; ++pass) {
        shadingPathMoveTo(xa + ra * std::cos(beta), ya + ra * std::sin(beta));
        for (int k = 0; k < n; ++k) {
          double angle = pass == 0 ? beta - (static_cast<double>(k) / n) * (2 * theta + M_PI)
                                   : beta + (static_cast<double>(k) / n) * (-2 * theta + M_PI);
          shadingPathLineTo(xb + rb * std::cos(angle), yb + rb * std::sin(angle));
        }
        for (int k = 0; k < n; ++k) {
          double angle =
              pass == 0
                  ? alpha - theta - M_PI / 2 + (static_cast<double>(k) / n) * (2 * theta - M_PI)
                  : alpha - theta - M_PI / 2 + (static_cast<double>(k) / n) * (2 * theta + M_PI);
          shadingPathLineTo(xa + ra * std::cos(angle), ya + ra * std::sin(angle));
        }
        state_->closePath();
      }
    }
    fillShadingPath();
    ia = ib;
    xa = xb;
    ya = yb;
    ra = rb;
    colorA = colorB;
  }

  if (enclosed && !aborted_) {
    GfxFixedColor color;
    // Extension inwards fills the smaller circle with the colour of its own end, whichever end
    // that is.
    if ((shading->extend0_ && r0 <= r1) || (shading->extend1_ && r1 < r0)) {
      bool first = r0 <= r1;
      shading->getColor(first ? t0 : t1, &color);
      setShadingFillColor(color);
      appendCircle(first ? x0 : x1, first ? y0 : y1, first ? r0 : r1, n, false);
      fillShadingPath();
    }
    if ((shading->extend0_ && r0 > r1) || (shading->extend1_ && r1 >= r0)) {
      bool first = r0 > r1;
      shading->getColor(first ? t0 : t1, &color);
      setShadingFillColor(color);
      // Extension outwards fills the clip box around the larger circle. The box is traced against
      // the direction of the circle, so the circle stays a hole and the bands inside it are kept.
      shadingPathMoveTo(xMin, yMin);
      shadingPathLineTo(xMin, yMax);
      shadingPathLineTo(xMax, yMax);
      shadingPathLineTo(xMax, yMin);
      state_->closePath();
      appendCircle(first ? x0 : x1, first ? y0 : y1, first ? r0 : r1, n, false);
      fillShadingPath();
    }
  }
}

//------------------------------------------------------------------------
// Triangle meshes
//------------------------------------------------------------------------

void ContentInterpreter::fillGouraudShading(GfxGouraudTriangleShading *shading) {
  int nComps = shading->getColorSpace()->componentCount();
  for (int i = 0; i < shading->getNTriangles() && !aborted_; ++i) {
    double x0, y0, x1, y1, x2, y2;
    GfxFixedColor color0, color1, color2;
    shading->getTriangle(i, &x0, &y0, &color0, &x1, &y1, &color1, &x2, &y2, &color2);
    fillGouraudTriangle(x0, y0, color0, x1, y1, color1, x2, y2, color2, nComps, 0);
  }
}

void ContentInterpreter::fillGouraudTriangle(double x0, double y0, const GfxFixedColor &color0,
                                             double x1, double y1, const GfxFixedColor &color1,
                                             double x2, double y2, const GfxFixedColor &color2,
                                             int nComps, int depth) {
  if (aborted_) return;
  bool flat = isClose(color0, color1, nComps) && isClose(color1, color2, nComps);
  if (flat || depth == maxMeshDepth) {
    // A finished triangle takes the colour of its first corner, not an average.
    setShadingFillColor(color0);
    shadingPathMoveTo(x0, y0);
    shadingPathLineTo(x1, y1);
    shadingPathLineTo(x2, y2);
    fillShadingPath();
    return;
  }
  // The edge middles cut the triangle into three corner triangles and one in the centre. Averaged
  // colours fit because the colour varies linearly across the triangle.
  double x01 = 0.5 * (x0 + x1), y01 = 0.5 * (y0 + y1);
  double x12 = 0.5 * (x1 + x2), y12 = 0.5 * (y1 + y2);
  double x20 = 0.5 * (x2 + x0), y20 = 0.5 * (y2 + y0);
  GfxFixedColor c01 = average(color0, color1, nComps);
  GfxFixedColor c12 = average(color1, color2, nComps);
  GfxFixedColor c20 = average(color2, color0, nComps);
  fillGouraudTriangle(x0, y0, color0, x01, y01, c01, x20, y20, c20, nComps, depth + 1);
  fillGouraudTriangle(x01, y01, c01, x1, y1, color1, x12, y12, c12, nComps, depth + 1);
  fillGouraudTriangle(x01, y01, c01, x12, y12, c12, x20, y20, c20, nComps, depth + 1);
  fillGouraudTriangle(x20, y20, c20, x12, y12, c12, x2, y2, color2, nComps, depth + 1);
}

//------------------------------------------------------------------------
// Patch meshes
//------------------------------------------------------------------------

void ContentInterpreter::fillPatchMeshShading(GfxPatchMeshShading *shading) {
  int nPatches = shading->getNPatches();
  // Starting deeper leaves fewer splits, which bounds the work on large meshes. With 200 patches
  // the depth starts at 3, so a patch yields at most 4^3 = 64 pieces; with 16 or fewer it may
  // yield 4096.
  int startDepth = nPatches > 128 ? 3 : nPatches > 64 ? 2 : nPatches > 16 ? 1 : 0;
  int nComps = shading->getColorSpace()->componentCount();
  for (int i = 0; i < nPatches && !aborted_; ++i) {
    fillPatch(shading, shading->getPatch(i), nComps, startDepth);
  }
}

namespace {

// Splits the cubic a b c d at its middle into a0..a3 and b0..b3.
void splitCubic(const double *p, double *first, double *second) {
  // Repeated halving of the control polygon gives both halves exactly. For 0, 4, 8, 12 the middle
  // m is 6 and the halves are 0, 2, 4, 6 and 6, 8, 10, 12. Both contain m, so they join without a
  // gap.
  double ab = (p[0] + p[1]) / 2, bc = (p[1] + p[2]) / 2, cd = (p[2] + p[3]) / 2;
  double abc = (ab + bc) / 2, bcd = (bc + cd) / 2, m = (abc + bcd) / 2;
  first[0] = p[0];
  first[1] = ab;
  first[2] = abc;
  first[3] = m;
  second[0] = m;
  second[1] = bcd;
  second[2] = cd;
  second[3] = p[3];
}

// Splits one coordinate grid of a patch into its four quarters:
// q[0] first halves in i and j, q[1] second in i and first in j, q[2] first
// in i and second in j, q[3] second halves in both.
void splitGrid(const double g[4][4], double q[4][4][4]) {
  double left[4][4], right[4][4];  // rows split in j
  for (int i = 0; i < 4; ++i) splitCubic(g[i], left[i], right[i]);
  for (int half = 0; half < 2; ++half) {
    double(*src)[4] = half == 0 ? left : right;
    for (int j = 0; j < 4; ++j) {
      // splitCubic needs its four values side by side, so a column is copied out of the grid
      // first.
      double col[4] = {src[0][j], src[1][j], src[2][j], src[3][j]};
      double top[4], bottom[4];
      splitCubic(col, top, bottom);
      for (int i = 0; i < 4; ++i) {
        q[half == 0 ? 0 : 2][i][j] = top[i];
        q[half == 0 ? 1 : 3][i][j] = bottom[i];
      }
    }
  }
}

}  // namespace

// A patch is flat when its four corner colours are pairwise close around the
// boundary.  A patch of a shading with functions carries t at its corners and
// is split on t: it is flat when the functions' colours at the corners are
// close and t varies by at most 1/256 of the functions' domain, so that a
// function that turns back within the patch is still followed.
bool ContentInterpreter::isFlatPatch(GfxPatchMeshShading *shading, const GfxPatch *patch,
                                     int nComps) {
  const GfxFixedColor(&c)[2][2] = patch->color;
  if (!shading->isParameterized()) {
    return isClose(c[0][0], c[0][1], nComps) && isClose(c[0][1], c[1][1], nComps) &&
           isClose(c[1][1], c[1][0], nComps) && isClose(c[1][0], c[0][0], nComps);
  }
  // colorDelta / 65536 is 1/256, so for a parameter span of 2 the corners may differ by about
  // 0.0078.
  double tolerance = shading->getParameterSpan() * (colorDelta / 65536.0);
  double t[4] = {gfxFixedToDouble(c[0][0].c[0]), gfxFixedToDouble(c[0][1].c[0]),
                 gfxFixedToDouble(c[1][1].c[0]), gfxFixedToDouble(c[1][0].c[0])};
  double tMin = std::fmin(std::fmin(t[0], t[1]), std::fmin(t[2], t[3]));
  double tMax = std::fmax(std::fmax(t[0], t[1]), std::fmax(t[2], t[3]));
  if (tMax - tMin > tolerance) return false;
  GfxFixedColor k[4];
  for (int i = 0; i < 4; ++i) shading->getParameterizedColor(t[i], &k[i]);
  return isClose(k[0], k[1], nComps) && isClose(k[1], k[2], nComps) &&
         isClose(k[2], k[3], nComps) && isClose(k[3], k[0], nComps);
}

void ContentInterpreter::fillPatch(GfxPatchMeshShading *shading, const GfxPatch *patch, int nComps,
                                   int depth) {
  if (aborted_) return;
  // Corner colours follow the grid: color[0][1] belongs to point [0][3], color[1][0] to [3][0] and
  // color[1][1] to [3][3].
  const GfxFixedColor(&c)[2][2] = patch->color;
  bool flat = isFlatPatch(shading, patch, nComps);
  // With functions only t (component 0) is interpolated while splitting.
  int splitComps = shading->isParameterized() ? 1 : nComps;
  if (flat || depth == maxMeshDepth) {
    if (shading->isParameterized()) {
      GfxFixedColor color;
      // The function is applied here, after all splitting, so colours between corners follow the
      // function and are not blends of its results.
      shading->getParameterizedColor(gfxFixedToDouble(c[0][0].c[0]), &color);
      setShadingFillColor(color);
    } else {
      setShadingFillColor(c[0][0]);
    }
    const double(&x)[4][4] = patch->x;
    const double(&y)[4][4] = patch->y;
    // The curves bypass the helpers that track the current point. That works because the outline
    // ends where shadingPathMoveTo set it. The four inner control points are not drawn; they count
    // only when the patch is split.
    GraphicsPath *path = state_->path;
    shadingPathMoveTo(x[0][0], y[0][0]);
    path->curveTo(x[0][1], y[0][1], x[0][2], y[0][2], x[0][3], y[0][3]);
    path->curveTo(x[1][3], y[1][3], x[2][3], y[2][3], x[3][3], y[3][3]);
    path->curveTo(x[3][2], y[3][2], x[3][1], y[3][1], x[3][0], y[3][0]);
    path->curveTo(x[2][0], y[2][0], x[1][0], y[1][0], x[0][0], y[0][0]);
    fillShadingPath();
    return;
  }
  double qx[4][4][4], qy[4][4][4];
  splitGrid(patch->x, qx);
  splitGrid(patch->y, qy);
  // Edge middles and the centre.
  GfxFixedColor top = average(c[0][0], c[0][1], splitComps);
  GfxFixedColor right = average(c[0][1], c[1][1], splitComps);
  GfxFixedColor bottom = average(c[1][1], c[1][0], splitComps);
  GfxFixedColor left = average(c[1][0], c[0][0], splitComps);
  // Averaging two opposite edge middles gives the mean of all four corners: with 0 and 100 on top
  // and 200 and 500 below, left is 100, right is 300 and the centre 200.
  GfxFixedColor centre = average(left, right, splitComps);
  GfxPatch sub[4];
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        sub[k].x[i][j] = qx[k][i][j];
        sub[k].y[i][j] = qy[k][i][j];
      }
    }
  }
  // patch00: first half in i and j.
  sub[0].color[0][0] = c[0][0];
  sub[0].color[0][1] = top;
  sub[0].color[1][0] = left;
  sub[0].color[1][1] = centre;
  // patch10: second half in i, first in j.
  sub[1].color[0][0] = left;
  sub[1].color[0][1] = centre;
  sub[1].color[1][0] = c[1][0];
  sub[1].color[1][1] = bottom;
  // patch01: first half in i, second in j.
  sub[2].color[0][0] = top;
  sub[2].color[0][1] = c[0][1];
  sub[2].color[1][0] = centre;
  sub[2].color[1][1] = right;
  // patch11: second halves in both.
  sub[3].color[0][0] = centre;
  sub[3].color[0][1] = right;
  sub[3].color[1][0] = bottom;
  sub[3].color[1][1] = c[1][1];
  // The quarters live in this frame while the recursion reads them through pointers. Going depth
  // first keeps at most six such sets on the stack.
  for (int k = 0; k < 4; ++k) fillPatch(shading, &sub[k], nComps, depth + 1);
}
