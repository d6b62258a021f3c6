// Function-based, axial and radial shadings, painted in the printer by
// recursive subdivision.
//
// The device writes the shading's geometry and its colour function (the
// document's functions as procedures, so the printer evaluates exactly
// them) and calls one procedure of the prolog:
//
//   funcSH    x0 y0 x1 y1 depth: splits the domain rectangle into four while
//             the colours at its corners differ, down to depth 6; a leaf is
//             filled with the colour at its centre, mapped through "mat".
//   axialSH   t-from t-to depth: halves the parameter range while the end
//             colours differ, down to depth 8; a leaf fills the band of the
//             clip box between the lines through the two axis points that
//             are perpendicular to the axis.
//   radialSH  s-from s-to depth: the same along the circles; a leaf fills
//             the ring between two circles when one circle always encloses
//             the other ("encl"), else the band between them bounded by the
//             tangent arcs from "a1" to "a2" degrees and the band along the
//             remaining arcs, which together are the area the circles sweep.
//
// The parameter range is cut to what the clip box (in user space) can show,
// and extended past the ends only when the shading extends there.  At the
// separation levels only DeviceCMYK shadings are written, with CMYK leaves.
// Shadings of other kinds, and functions the printer could not run, are
// left to the content interpreter, which paints them as fills.
#include <cmath>
#include <initializer_list>
#include <string>

#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "content/GfxShading.h"
#include "content/GraphicsState.h"
#include "postscript/PSOutputDev.h"

namespace {

bool finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return false;
  return true;
}

// A CTM that PostScript can invert: the shading runs under it.
bool invertible(GraphicsState *state) {
  const double *m = state->getCTM();
  double det = m[0] * m[3] - m[1] * m[2];
  return finite({m[0], m[1], m[2], m[3], m[4], m[5]}) && std::isfinite(det) &&
         std::fabs(det) > 1e-12;
}

std::string def(const char *name, double v) {
  return std::string("/") + name + " " + PSOutputDev::num(v) + " def\n";
}

}  // namespace

bool PSOutputDev::acceptShading(GraphicsState *state, GfxShading *shading, Function *const *funcs,
                                int nFuncs) {
  GfxColorSpace *space = shading->getColorSpace();
  if (!space || !invertible(state) || nFuncs < 1) return false;
  // "func" must take the shading's inputs and leave exactly its components:
  // one function giving them all, or one per component.
  int inputs = shading->getType() == 1 ? 2 : 1, n = space->componentCount();
  if (n < 1 || (nFuncs != 1 && nFuncs != n)) return false;
  for (int i = 0; i < nFuncs; ++i) {
    if (!funcs[i]) return false;
    // The identity procedure leaves its inputs.
    bool identity = funcs[i]->getType() == -1;
    int in = identity ? inputs : funcs[i]->getInputSize();
    int out = identity ? inputs : funcs[i]->getOutputSize();
    if (in != inputs || out != (nFuncs == 1 ? n : 1)) return false;
  }
  if ((level_ == psLevel2Sep || level_ == psLevel3Sep) && space->kind() != gfxCSDeviceCMYK) {
    return false;
  }
  if (!separations() && !colorSpaceWritable(space)) return false;
  for (int i = 0; i < nFuncs; ++i) {
    if (!functionWritable(funcs[i])) return false;
  }
  return true;
}

bool PSOutputDev::shadingFunctionText(GfxShading *shading, Function *const *funcs, int nFuncs,
                                      bool twoInputs, bool withCount, std::string *out) {
  int n = shading->getColorSpace()->componentCount();
  if (withCount) *out += "/n " + std::to_string(n) + " def\n";
  if (nFuncs == 1) {
    *out += "/func ";
    if (!functionText(funcs[0], out)) return false;
    *out += "def\n";
    return true;
  }
  // One function per component, each run on a copy of the inputs; the
  // results are rolled under them so that "func" leaves the n components
  // in order.
  *out += "/func {\n";
  for (int i = 0; i < nFuncs; ++i) {
    bool last = i == nFuncs - 1;
    if (!last) *out += twoInputs ? "2 copy\n" : "dup\n";
    if (!functionText(funcs[i], out)) return false;
    *out += "exec\n";
    if (!last) *out += twoInputs ? "3 1 roll\n" : "exch\n";
  }
  *out += "} def\n";
  return true;
}

// The block that every shading's text opens with (under the CTM the
// output has set): the colour space and transform for the leaves, and
// the flag that picks CMYK at the separation levels.
std::string PSOutputDev::shadingPrelude(GraphicsState *, GfxShading *shading) {
  std::string out = "gsave\n";
  if (separations()) {
    out += "/_shk true def\n";
    processColors_ |= 15;
  } else {
    out += "/_shk false def\n[";
    colorSpaceText(shading->getColorSpace(), true, false, &out);
    out += "] aload pop /_shx exch def setcolorspace\n";
  }
  return out;
}

bool PSOutputDev::functionShadedFill(GraphicsState *state, GfxFunctionShading *shading) {
  const double *m = shading->matrix_;
  if (!acceptShading(state, shading, shading->funcs_, shading->nFuncs_) ||
      !finite({m[0], m[1], m[2], m[3], m[4], m[5], shading->x0_, shading->y0_, shading->x1_,
               shading->y1_})) {
    return false;
  }
  std::string text = shadingPrelude(state, shading);
  text += "/mat [";
  for (int i = 0; i < 6; ++i) {
    if (i) text += ' ';
    text += num(m[i]);
  }
  text += "] def\n";
  if (!shadingFunctionText(shading, shading->funcs_, shading->nFuncs_, true, true, &text)) {
    return false;
  }
  // The Domain array is [xmin xmax ymin ymax].
  text += num(shading->x0_) + " " + num(shading->y0_) + " " + num(shading->x1_) + " " +
          num(shading->y1_) + " 0 funcSH\ngrestore\n";
  write(text);
  return true;
}

bool PSOutputDev::axialShadedFill(GraphicsState *state, GfxAxialShading *shading) {
  double x0 = shading->x0_, y0 = shading->y0_, x1 = shading->x1_, y1 = shading->y1_;
  double t0 = shading->t0_, t1 = shading->t1_;
  if (!acceptShading(state, shading, shading->funcs_, shading->nFuncs_) ||
      !finite({x0, y0, x1, y1, t0, t1})) {
    return false;
  }
  double xMin, yMin, xMax, yMax;
  state->userClipBox(&xMin, &yMin, &xMax, &yMax);
  if (!finite({xMin, yMin, xMax, yMax})) return false;
  double dx = x1 - x0, dy = y1 - y0;
  // An axis of no length paints nothing.
  if (std::fabs(dx) < 0.01 && std::fabs(dy) < 0.01) return true;

  // The parameter range the clip box's corners project onto.
  double mul = 1 / (dx * dx + dy * dy);
  const double cx[4] = {xMin, xMin, xMax, xMax}, cy[4] = {yMin, yMax, yMin, yMax};
  double tMin = 0, tMax = 0;
  for (int i = 0; i < 4; ++i) {
    double t = ((cx[i] - x0) * dx + (cy[i] - y0) * dy) * mul;
    if (i == 0) {
      tMin = tMax = t;
    } else if (t < tMin) {
      tMin = t;
    } else if (t > tMax) {
      tMax = t;
    }
  }
  if (tMin < 0 && !shading->extend0_) tMin = 0;
  if (tMax > 1 && !shading->extend1_) tMax = 1;

  std::string text = shadingPrelude(state, shading);
  text += def("t0", t0) + def("t1", t1) + def("dt", t1 - t0) + def("x0", x0) + def("y0", y0) +
          def("dx", dx) + def("x1", x1) + def("y1", y1) + def("dy", dy) + def("xMin", xMin) +
          def("yMin", yMin) + def("xMax", xMax) + def("yMax", yMax);
  if (!shadingFunctionText(shading, shading->funcs_, shading->nFuncs_, false, true, &text)) {
    return false;
  }
  text += num(tMin) + " " + num(tMax) + " 0 axialSH\ngrestore\n";
  write(text);
  return true;
}

bool PSOutputDev::radialShadedFill(GraphicsState *state, GfxRadialShading *shading) {
  double x0 = shading->x0_, y0 = shading->y0_, r0 = shading->r0_;
  double x1 = shading->x1_, y1 = shading->y1_, r1 = shading->r1_;
  double t0 = shading->t0_, t1 = shading->t1_;
  if (!acceptShading(state, shading, shading->funcs_, shading->nFuncs_) ||
      !finite({x0, y0, r0, x1, y1, r1, t0, t1}) || r0 < 0 || r1 < 0) {
    return false;
  }
  double xMin, yMin, xMax, yMax;
  state->userClipBox(&xMin, &yMin, &xMax, &yMax);
  if (!finite({xMin, yMin, xMax, yMax})) return false;

  // Whether one circle always encloses the other, and the angle of the
  // tangents from the point where the radius would reach zero.
  bool enclosed;
  double theta, sz = 0;
  if (r0 == r1) {
    enclosed = x0 == x1 && y0 == y1;
    theta = 0;
  } else {
    sz = -r0 / (r1 - r0);
    double xz = x0 + sz * (x1 - x0), yz = y0 + sz * (y1 - y0);
    enclosed = (xz - x0) * (xz - x0) + (yz - y0) * (yz - y0) <= r0 * r0;
    double dist = std::sqrt((x0 - xz) * (x0 - xz) + (y0 - yz) * (y0 - yz));
    double ratio = dist > 0 ? r0 / dist : 1;
    theta = std::asin(ratio > 1 ? 1 : ratio < -1 ? -1 : ratio);
    if (r0 > r1) theta = -theta;
  }
  double a1, a2;
  if (enclosed) {
    a1 = 0;
    a2 = 360;
  } else {
    double alpha = std::atan2(y1 - y0, x1 - x0);
    a1 = (180 / M_PI) * (alpha + theta) + 90;
    a2 = (180 / M_PI) * (alpha - theta) - 90;
    while (a2 < a1) a2 += 360;
  }

  // The parameter range whose circles can reach into the clip box.
  double sMin, sMax;
  shading->getParameterRange(enclosed, sz, xMin, yMin, xMax, yMax, &sMin, &sMax);

  int n = shading->getColorSpace()->componentCount();
  std::string text = shadingPrelude(state, shading);
  text += def("x0", x0) + def("x1", x1) + def("dx", x1 - x0) + def("y0", y0) + def("y1", y1) +
          def("dy", y1 - y0) + def("r0", r0) + def("r1", r1) + def("dr", r1 - r0) + def("t0", t0) +
          def("t1", t1) + def("dt", t1 - t0);
  text += "/n " + std::to_string(n) + " def\n";
  text += std::string("/encl ") + (enclosed ? "true" : "false") + " def\n";
  text += def("a1", a1) + def("a2", a2);
  if (!shadingFunctionText(shading, shading->funcs_, shading->nFuncs_, false, false, &text)) {
    return false;
  }
  text += num(sMin) + " " + num(sMax) + " 0 radialSH\n";

  // Concentric-style shadings extend past their circles as flat colour:
  // the smaller circle's disc and the area outside the larger circle.
  if (enclosed) {
    const char *colour = " radialCol _shc\n";
    bool ext0 = shading->extend0_, ext1 = shading->extend1_;
    if ((ext0 && r0 <= r1) || (ext1 && r1 < r0)) {
      bool first = r0 <= r1;
      text += num(first ? t0 : t1) + colour;
      text += num(first ? x0 : x1) + " " + num(first ? y0 : y1) + " " + num(first ? r0 : r1) +
              " 0 360 arc h f*\n";
    }
    if ((ext0 && r0 > r1) || (ext1 && r1 >= r0)) {
      bool first = r0 > r1;
      text += num(first ? t0 : t1) + colour;
      text += num(first ? x0 : x1) + " " + num(first ? y0 : y1) + " " + num(first ? r0 : r1) +
              " 0 360 arc h\n";
      text += num(xMin) + " " + num(yMin) + " m " + num(xMin) + " " + num(yMax) + " l " +
              num(xMax) + " " + num(yMax) + " l " + num(xMax) + " " + num(yMin) + " l h f*\n";
    }
  }
  text += "grestore\n";
  write(text);
  return true;
}
