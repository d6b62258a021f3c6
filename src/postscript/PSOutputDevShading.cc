// Smooth shadings as PostScript shading dictionaries.  The colours come
// from the engine's own evaluation of the shading's functions and colour
// space, stored as a sampled function in the output colour space, so the
// document's function programs and colour space definitions never reach the
// output as code.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "content/GfxColorSpace.h"
#include "content/GfxFixedColor.h"
#include "content/GfxShading.h"
#include "content/GraphicsState.h"
#include "postscript/PSOutputDev.h"

namespace {

// Samples along one axis of a shading's colour function.
constexpr int kUnivariateSamples = 256;
constexpr int kGridSamples = 64;

bool finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
  return true;
}

// True when a < b stays so in the six significant digits numbers are
// written with: PostScript refuses an empty function domain.
bool ascending(double a, double b) {
  return b - a > 1e-5 * std::max(1.0, std::fabs(a) + std::fabs(b));
}

int sampleByte(int fixed) {
  double v = gfxFixedToDouble(fixed);
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  return static_cast<int>(v * 255 + 0.5);
}

}  // namespace

void PSOutputDev::writeShading(GraphicsState *state, GfxShading *shading,
                               const std::string &entries, const double *domain, int inputs,
                               int size) {
  int outComps = level_ == psLevel1 ? 1 : separations() ? 4 : 3;
  const char *space = outComps == 1 ? "/DeviceGray" : outComps == 4 ? "/DeviceCMYK" : "/DeviceRGB";
  write("gsave ");
  writeMatrix(state->getCTM());
  write(" concat\n<< " + entries + " /ColorSpace " + space +
        "\n/Function << /FunctionType 0 /Domain [");
  for (int i = 0; i < 2 * inputs; ++i) write(num(domain[i]) + (i + 1 < 2 * inputs ? " " : ""));
  write("] /Range [");
  for (int i = 0; i < outComps; ++i) write(i ? " 0 1" : "0 1");
  write("] /Size [" + std::to_string(size) + (inputs == 2 ? " " + std::to_string(size) : "") +
        "] /BitsPerSample 8 /Order 1\n/DataSource <\n");
  GfxColorSpace *colorSpace = shading->getColorSpace();
  HexLines hex(this);
  int rows = inputs == 2 ? size : 1;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < size; ++i) {
      GfxFixedColor color;
      double s = domain[0] + (domain[1] - domain[0]) * i / (size - 1);
      if (inputs == 2) {
        double t = domain[2] + (domain[3] - domain[2]) * j / (size - 1);
        static_cast<GfxFunctionShading *>(shading)->getColor(s, t, &color);
      } else {
        static_cast<GfxUnivariateShading *>(shading)->getColor(s, &color);
      }
      if (outComps == 1) {
        int gray = 0;
        colorSpace->toGray(&color, &gray);
        hex.put(sampleByte(gray));
      } else if (outComps == 4) {
        GfxFixedCMYK cmyk;
        colorSpace->toCMYK(&color, &cmyk);
        hex.put(sampleByte(cmyk.c));
        hex.put(sampleByte(cmyk.m));
        hex.put(sampleByte(cmyk.y));
        hex.put(sampleByte(cmyk.k));
      } else {
        GfxFixedRGB rgb;
        colorSpace->toRGB(&color, &rgb);
        hex.put(sampleByte(rgb.r));
        hex.put(sampleByte(rgb.g));
        hex.put(sampleByte(rgb.b));
      }
      hex.mayBreak();
    }
  }
  hex.finish();
  write("> >> >> shfill grestore\n");
}

namespace {

// A CTM that PostScript can invert: shfill maps the clip back through it.
bool invertible(GraphicsState *state) {
  const double *m = state->getCTM();
  double det = m[0] * m[3] - m[1] * m[2];
  return finite({m[0], m[1], m[2], m[3], m[4], m[5]}) && std::isfinite(det) &&
         std::fabs(det) > 1e-12;
}

}  // namespace

bool PSOutputDev::functionShadedFill(GraphicsState *state, GfxFunctionShading *shading) {
  const double *m = shading->matrix_;
  double domain[4] = {shading->x0_, shading->x1_, shading->y0_, shading->y1_};
  if (!invertible(state) || !finite({domain[0], domain[1], domain[2], domain[3]}) ||
      !finite({m[0], m[1], m[2], m[3], m[4], m[5]}) || !ascending(domain[0], domain[1]) ||
      !ascending(domain[2], domain[3])) {
    return false;
  }
  std::string entries = "/ShadingType 1 /Domain [" + num(domain[0]) + " " + num(domain[1]) + " " +
                        num(domain[2]) + " " + num(domain[3]) + "] /Matrix [";
  for (int i = 0; i < 6; ++i) entries += num(m[i]) + (i < 5 ? " " : "]");
  writeShading(state, shading, entries, domain, 2, kGridSamples);
  return true;
}

bool PSOutputDev::axialShadedFill(GraphicsState *state, GfxAxialShading *shading) {
  double domain[2] = {shading->t0_, shading->t1_};
  if (!invertible(state) ||
      !finite({shading->x0_, shading->y0_, shading->x1_, shading->y1_, domain[0], domain[1]}) ||
      !ascending(domain[0], domain[1]) ||
      (std::fabs(shading->x1_ - shading->x0_) < 1e-9 &&
       std::fabs(shading->y1_ - shading->y0_) < 1e-9)) {
    return false;
  }
  std::string entries = "/ShadingType 2 /Coords [" + num(shading->x0_) + " " + num(shading->y0_) +
                        " " + num(shading->x1_) + " " + num(shading->y1_) + "] /Domain [" +
                        num(domain[0]) + " " + num(domain[1]) + "] /Extend [" +
                        (shading->extend0_ ? "true" : "false") + " " +
                        (shading->extend1_ ? "true" : "false") + "]";
  writeShading(state, shading, entries, domain, 1, kUnivariateSamples);
  return true;
}

bool PSOutputDev::radialShadedFill(GraphicsState *state, GfxRadialShading *shading) {
  double domain[2] = {shading->t0_, shading->t1_};
  if (!invertible(state) ||
      !finite({shading->x0_, shading->y0_, shading->r0_, shading->x1_, shading->y1_, shading->r1_,
               domain[0], domain[1]}) ||
      !ascending(domain[0], domain[1]) || shading->r0_ < 0 || shading->r1_ < 0 ||
      (shading->r0_ == 0 && shading->r1_ == 0)) {
    return false;
  }
  std::string entries = "/ShadingType 3 /Coords [" + num(shading->x0_) + " " + num(shading->y0_) +
                        " " + num(shading->r0_) + " " + num(shading->x1_) + " " + num(shading->y1_) +
                        " " + num(shading->r1_) + "] /Domain [" + num(domain[0]) + " " +
                        num(domain[1]) + "] /Extend [" + (shading->extend0_ ? "true" : "false") +
                        " " + (shading->extend1_ ? "true" : "false") + "]";
  writeShading(state, shading, entries, domain, 1, kUnivariateSamples);
  return true;
}
