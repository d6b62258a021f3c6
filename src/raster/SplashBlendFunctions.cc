/*
 * Computes the blended colour of a source and a destination pixel, in integer arithmetic on 0..255
 * components. Callers pick a function from the table at the end. The separable modes pass a small
 * per-component formula to separable(), while the last four go through nonSeparable(), which
 * converts both colours to hue, saturation and value, mixes the parts and converts back. Nothing
 * is kept between calls, and compositing the result is left to the caller.
 */
#include "raster/SplashBlendFunctions.h"

#include <algorithm>
#include <cmath>

namespace {

int componentCount(SplashPixelMode mode) {
  return mode == splashModeRGB8 || mode == splashModeBGR8 ? 3 : 1;
}

// Applies a separable blend to each component.
template <typename F>
void separable(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
               SplashPixelMode mode, F f) {
  int n = componentCount(mode);
  // The formula must stay within 0..255, since the cast wraps instead of clamping.
  for (int i = 0; i < n; ++i) blend[i] = static_cast<uint8_t>(f(src[i], dest[i]));
}

int softLight(int s, int d) {
  // Darkens by at most d * (255 - d) / 255, reached at s = 0: for d = 128 that is 63, giving 65.
  // Near s = 127 the change fades to nothing.
  if (s < 128) return d - ((255 - 2 * s) * d * (255 - d)) / 65025;
  int x;
  if (d < 64) {
    // A polynomial replaces the square root for dark destinations, where the root is too steep.
    // The two meet at the boundary: d = 63 gives 126 here, and d = 64 gives 127 from the root.
    x = (((16 * d - 3060) * d) / 255 + 1020) * d / 255;
  } else {
    x = static_cast<int>(std::sqrt(255.0 * d));
  }
  return d + ((2 * s - 255) * (x - d)) / 255;
}

int div255(int t) {
  // Divides by 255 with rounding to nearest and no division: 127 gives 0, 128 gives 1, and 65025
  // gives 255.
  return (t + (t >> 8) + 128) >> 8;
}

// The non-separable modes take hue, saturation and value from the source
// (true) or the destination (false).
void nonSeparable(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                  SplashPixelMode mode, bool hueFromSrc, bool satFromSrc, bool valFromSrc) {
  if (componentCount(mode) == 1) {
    // A single component has no hue or saturation to exchange, so all four modes leave the
    // destination as it is.
    blend[0] = dest[0];
    return;
  }
  int hs, ss, vs, hd, sd, vd;
  rgbToHsv(src[0], src[1], src[2], &hs, &ss, &vs);
  rgbToHsv(dest[0], dest[1], dest[2], &hd, &sd, &vd);
  int r, g, b;
  hsvToRgb(hueFromSrc ? hs : hd, satFromSrc ? ss : sd, valFromSrc ? vs : vd, &r, &g, &b);
  blend[0] = static_cast<uint8_t>(r);
  blend[1] = static_cast<uint8_t>(g);
  blend[2] = static_cast<uint8_t>(b);
}

}  // namespace

// Sorts the components to find the sixth of the colour circle, x, and places the hue within it by
// the middle one. For (200, 100, 50), x is 0, the hue 60 * 50 / 150 = 20, the saturation 255 * 150
// / 200 = 191 and the value 200.
void rgbToHsv(int r, int g, int b, int *h, int *s, int *v) {
  int x, max, mid, min;
  if (r >= g) {
    if (g >= b) {
      x = 0, max = r, mid = g, min = b;
    } else if (b >= r) {
      x = 4, max = b, mid = r, min = g;
    } else {
      x = 5, max = r, mid = b, min = g;
    }
  } else {
    if (r >= b) {
      x = 1, max = g, mid = r, min = b;
    } else if (g >= b) {
      x = 2, max = g, mid = b, min = r;
    } else {
      x = 3, max = b, mid = g, min = r;
    }
  }
  // Greys have no hue; this also keeps both divisors from being zero, black included.
  if (max == min) {
    *h = 0;
    *s = 0;
  } else {
    *h = 60 * x + (x & 1 ? 60 * (max - mid) : 60 * (mid - min)) / (max - min);
    *s = (255 * (max - min)) / max;
  }
  *v = max;
}

void hsvToRgb(int h, int s, int v, int *r, int *g, int *b) {
  if (s == 0) {
    *r = *g = *b = v;
    return;
  }
  int x = h / 60;
  // The position within the sixth, 0..59. For hue 20, saturation 191 and value 200, x is 0 and f
  // is 20, so mid becomes 100 and min 50, which gives back (200, 100, 50).
  int f = h - 60 * x;
  int mid = x & 1 ? div255(v * 255 - (s * f) / 60) : div255(v * (255 - (s * (60 - f)) / 60));
  int min = div255(v * (255 - s));
  switch (x) {
    case 0:
      *r = v, *g = mid, *b = min;
      break;
    case 1:
      *r = mid, *g = v, *b = min;
      break;
    case 2:
      *r = min, *g = v, *b = mid;
      break;
    case 3:
      *r = min, *g = mid, *b = v;
      break;
    case 4:
      *r = mid, *g = min, *b = v;
      break;
    default:
      *r = v, *g = min, *b = mid;
      break;
  }
}

void blendMultiply(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                   SplashPixelMode mode) {
  separable(src, dest, blend, mode, [](int s, int d) { return (d * s) / 255; });
}

void blendScreen(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                 SplashPixelMode mode) {
  separable(src, dest, blend, mode, [](int s, int d) { return d + s - (d * s) / 255; });
}

void blendOverlay(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                  SplashPixelMode mode) {
  // The destination picks the branch: dark ones are multiplied, light ones screened, each at
  // double strength. blendHardLight is the same formula with the roles of s and d exchanged.
  separable(src, dest, blend, mode, [](int s, int d) {
    return d < 128 ? (2 * s * d) / 255 : 255 - (2 * (255 - s) * (255 - d)) / 255;
  });
}

void blendDarken(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                 SplashPixelMode mode) {
  separable(src, dest, blend, mode, [](int s, int d) { return std::min(d, s); });
}

void blendLighten(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                  SplashPixelMode mode) {
  separable(src, dest, blend, mode, [](int s, int d) { return std::max(d, s); });
}

void blendColorDodge(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                     SplashPixelMode mode) {
  // A full source would divide by zero and gives white, even over black. Otherwise s = 128 and d =
  // 100 give 25500 / 127 = 200.
  separable(src, dest, blend, mode,
            [](int s, int d) { return s == 255 ? 255 : std::min(255, (d * 255) / (255 - s)); });
}

void blendColorBurn(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                    SplashPixelMode mode) {
  separable(src, dest, blend, mode, [](int s, int d) {
    // Avoids the division by zero; a zero source gives black even over white.
    if (s == 0) return 0;
    int x = ((255 - d) * 255) / s;
    // Small sources push x beyond 255, which must end at black: s = 50 and d = 100 give x = 790.
    return x <= 255 ? 255 - x : 0;
  });
}

void blendHardLight(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                    SplashPixelMode mode) {
  separable(src, dest, blend, mode, [](int s, int d) {
    return s < 128 ? (2 * d * s) / 255 : 255 - (2 * (255 - d) * (255 - s)) / 255;
  });
}

void blendSoftLight(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                    SplashPixelMode mode) {
  separable(src, dest, blend, mode, softLight);
}

void blendDifference(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                     SplashPixelMode mode) {
  separable(src, dest, blend, mode, [](int s, int d) { return std::max(d, s) - std::min(d, s); });
}

void blendExclusion(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                    SplashPixelMode mode) {
  // Unlike in blendScreen the product counts twice, so a source of 255 inverts the destination and
  // a source of 0 leaves it unchanged.
  separable(src, dest, blend, mode, [](int s, int d) { return d + s - (2 * d * s) / 255; });
}

void blendHue(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
              SplashPixelMode mode) {
  // A grey source has hue 0 by convention, so it turns a coloured destination red rather than
  // leaving its hue alone.
  nonSeparable(src, dest, blend, mode, true, false, false);
}

void blendSaturation(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                     SplashPixelMode mode) {
  nonSeparable(src, dest, blend, mode, false, true, false);
}

void blendColor(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                SplashPixelMode mode) {
  nonSeparable(src, dest, blend, mode, true, true, false);
}

void blendLuminosity(SplashColorConstPtr src, SplashColorConstPtr dest, SplashColorPtr blend,
                     SplashPixelMode mode) {
  nonSeparable(src, dest, blend, mode, false, false, true);
}

// The position is the blend mode number, so the order must not change. Entry 0 is null and must be
// tested for before a call.
const SplashBlendFunction SplashBlendFunctionTable[16] = {
    nullptr,        blendMultiply,   blendScreen,     blendOverlay,
    blendDarken,    blendLighten,    blendColorDodge, blendColorBurn,
    blendHardLight, blendSoftLight,  blendDifference, blendExclusion,
    blendHue,       blendSaturation, blendColor,      blendLuminosity};
