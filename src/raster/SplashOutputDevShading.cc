// Axial and radial shadings drawn by the device: the shading's parameter is
// found at the upper-left corner of every device pixel inside the clip (where
// other renderers take a shading's colour, so that gradients a few pixels
// long look the same) and its colour read from a table of the shading's
// colours, converted once per fill.
// Function-based shadings are left to the interpreter's subdivision.
#include <cmath>
#include <vector>

#include "content/GfxColorSpace.h"
#include "content/GfxShading.h"
#include "content/GraphicsState.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterizer.h"
#include "util/Matrix.h"

namespace {

// Entries of the colour table over the parameter range 0..1: finer than the
// steps of a byte for any gradient, and cheap next to the pixels.
constexpr int kShadeSteps = 512;

// The colours of a shading at kShadeSteps even steps of its parameter.
struct ShadeTable {
  std::vector<uint8_t> colours;
  const uint8_t *at(double s) const {
    int i = static_cast<int>(s * (kShadeSteps - 1) + 0.5);
    i = i < 0 ? 0 : i >= kShadeSteps ? kShadeSteps - 1 : i;
    return colours.data() + 3 * i;
  }
};

// The device-to-user matrix of the state: false when the CTM is singular or
// any entry is not finite.
bool inverseCTM(GraphicsState *state, double *inv) {
  if (!invertMatrix(state->ctm, inv)) return false;
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(inv[i])) return false;
  }
  return true;
}

struct AxialRows {
  const ShadeTable *table;
  bool extend0, extend1;
  // s = sx * X + sy * Y + s0 at device point (X, Y).
  double sx, sy, s0;

  static bool row(void *data, int y, int x0, int n, uint8_t *colours, uint8_t *painted) {
    const AxialRows *a = static_cast<const AxialRows *>(data);
    double s = a->sx * x0 + a->sy * y + a->s0;
    bool any = false;
    for (int i = 0; i < n; ++i, s += a->sx, colours += 3) {
      double t = s;
      if (t < 0) {
        if (!a->extend0) {
          painted[i] = 0;
          continue;
        }
        t = 0;
      } else if (t > 1) {
        if (!a->extend1) {
          painted[i] = 0;
          continue;
        }
        t = 1;
      }
      const uint8_t *c = a->table->at(t);
      colours[0] = c[0];
      colours[1] = c[1];
      colours[2] = c[2];
      painted[i] = 1;
      any = true;
    }
    return any;
  }
};

struct RadialRows {
  const ShadeTable *table;
  bool extend0, extend1;
  const double *inv;  // device to user space
  double x0, y0, r0, cdx, cdy, dr, a;

  // The parameter of the circle through user point (ux, uy): the largest s
  // whose radius is not negative, within 0..1 or taken to its end by the
  // extension; false when no circle passes there.
  bool paramAt(double ux, double uy, double *s) const {
    double pdx = ux - x0, pdy = uy - y0;
    double b = pdx * cdx + pdy * cdy + r0 * dr;
    double c = pdx * pdx + pdy * pdy - r0 * r0;
    double roots[2];
    int count = 0;
    if (a == 0) {
      if (b == 0) return false;
      roots[count++] = c / (2 * b);
    } else {
      double disc = b * b - a * c;
      if (disc < 0) return false;
      // The form that does not cancel: q / a and c / q.
      double q = b + std::copysign(std::sqrt(disc), b);
      roots[0] = q / a;
      roots[1] = q != 0 ? c / q : roots[0];
      if (roots[1] > roots[0]) std::swap(roots[0], roots[1]);
      count = 2;
    }
    for (int k = 0; k < count; ++k) {
      double t = roots[k];
      if (!std::isfinite(t) || r0 + t * dr < 0) continue;
      if (t > 1) {
        if (!extend1) continue;
        t = 1;
      } else if (t < 0) {
        if (!extend0) continue;
        t = 0;
      }
      *s = t;
      return true;
    }
    return false;
  }

  static bool row(void *data, int y, int x0, int n, uint8_t *colours, uint8_t *painted) {
    const RadialRows *r = static_cast<const RadialRows *>(data);
    const double *m = r->inv;
    double X = x0, Y = y;
    double ux = m[0] * X + m[2] * Y + m[4], uy = m[1] * X + m[3] * Y + m[5];
    bool any = false;
    for (int i = 0; i < n; ++i, ux += m[0], uy += m[1], colours += 3) {
      double s;
      if (!r->paramAt(ux, uy, &s)) {
        painted[i] = 0;
        continue;
      }
      const uint8_t *c = r->table->at(s);
      colours[0] = c[0];
      colours[1] = c[1];
      colours[2] = c[2];
      painted[i] = 1;
      any = true;
    }
    return any;
  }
};

}  // namespace

void SplashOutputDev::buildShadeTable(GfxUnivariateShading *shading, std::vector<uint8_t> *out) {
  out->assign(3 * kShadeSteps, 0);
  GfxColorSpace *space = shading->getColorSpace();
  for (int i = 0; i < kShadeSteps; ++i) {
    double t = shading->t0_ + (shading->t1_ - shading->t0_) * i / (kShadeSteps - 1);
    GfxFixedColor colour;
    shading->getColor(t, &colour);
    int gray = 0;
    GfxFixedRGB rgb = {0, 0, 0};
    space->toGray(&colour, &gray);
    space->toRGB(&colour, &rgb);
    int c[3] = {rgb.r, rgb.g, rgb.b};
    deviceColor(gray, c, out->data() + 3 * i);
  }
}

bool SplashOutputDev::axialShadedFill(GraphicsState *state, GfxAxialShading *shading) {
  if (!shading->getColorSpace()) return false;
  if (shading->getColorSpace()->marksNothing()) return true;
  double inv[6];
  if (!inverseCTM(state, inv)) return false;
  double dx = shading->x1_ - shading->x0_, dy = shading->y1_ - shading->y0_;
  double len2 = dx * dx + dy * dy;
  if (!(len2 > 0) || !std::isfinite(len2) || !std::isfinite(shading->x0_) ||
      !std::isfinite(shading->y0_))
    return false;
  ShadeTable table;
  buildShadeTable(shading, &table.colours);
  AxialRows rows;
  rows.table = &table;
  rows.extend0 = shading->extend0_;
  rows.extend1 = shading->extend1_;
  rows.sx = (inv[0] * dx + inv[1] * dy) / len2;
  rows.sy = (inv[2] * dx + inv[3] * dy) / len2;
  rows.s0 = ((inv[4] - shading->x0_) * dx + (inv[5] - shading->y0_) * dy) / len2;
  if (!std::isfinite(rows.sx) || !std::isfinite(rows.sy) || !std::isfinite(rows.s0)) return false;
  SplashRasterizer::fillShaded(rasterizer_, &AxialRows::row, &rows);
  return true;
}

bool SplashOutputDev::radialShadedFill(GraphicsState *state, GfxRadialShading *shading) {
  if (!shading->getColorSpace()) return false;
  if (shading->getColorSpace()->marksNothing()) return true;
  double inv[6];
  if (!inverseCTM(state, inv)) return false;
  RadialRows rows;
  rows.x0 = shading->x0_;
  rows.y0 = shading->y0_;
  rows.r0 = shading->r0_;
  rows.cdx = shading->x1_ - shading->x0_;
  rows.cdy = shading->y1_ - shading->y0_;
  rows.dr = shading->r1_ - shading->r0_;
  rows.a = rows.cdx * rows.cdx + rows.cdy * rows.cdy - rows.dr * rows.dr;
  for (double v : {rows.x0, rows.y0, rows.r0, rows.cdx, rows.cdy, rows.dr, rows.a}) {
    if (!std::isfinite(v)) return false;
  }
  ShadeTable table;
  buildShadeTable(shading, &table.colours);
  rows.table = &table;
  rows.extend0 = shading->extend0_;
  rows.extend1 = shading->extend1_;
  rows.inv = inv;
  SplashRasterizer::fillShaded(rasterizer_, &RadialRows::row, &rows);
  return true;
}
