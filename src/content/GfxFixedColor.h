// Colours of the graphics model.  A colour is up to 32 components, each a
// signed 16.16 fixed-point number (0x10000 = 1.0); a colour space uses its
// first n components.  Conversions from doubles go through the saturating
// helpers here, so that NaN and out-of-range values from document data never
// reach a plain float-to-int conversion.
#pragma once

#include <cmath>
#include <climits>

constexpr int gfxColorMaxComps = 32;

struct GfxFixedColor {
  int c[gfxColorMaxComps];
};

struct GfxFixedRGB {
  int r, g, b;
};

struct GfxFixedCMYK {
  int c, m, y, k;
};

// Truncates toward zero; NaN gives 0 and values outside the int range give
// INT_MIN or INT_MAX.
inline int gfxSaturateToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT_MAX;
  if (x <= -2147483648.0) return INT_MIN;
  return static_cast<int>(x);
}

// A double as a 16.16 component, truncated toward zero.
inline int gfxDoubleToFixed(double x) {
  return gfxSaturateToInt(x * 65536.0);
}

inline double gfxFixedToDouble(int x) {
  return x / 65536.0;
}

// Limits a component to 0 .. 0x10000.
inline int gfxClampFixed(long long x) {
  return x < 0 ? 0 : x > 0x10000 ? 0x10000 : static_cast<int>(x);
}
