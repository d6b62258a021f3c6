// Basic types of the rasteriser: colours, pixel modes, result codes, and the
// small arithmetic helpers that every drawing routine shares.
//
// All colour arithmetic works on bytes.  Values that leave the byte range
// (out-of-range alphas, corrections for non-isolated groups) are clamped,
// never wrapped, and every conversion of a device coordinate from double to
// int saturates so that huge or non-finite coordinates from a document cannot
// overflow an integer.
#pragma once

#include <cmath>
#include <cstdint>
#include <new>

#include "util/GMem.h"

// Pixel formats of a raster bitmap.
typedef int32_t SplashPixelMode;
enum : int32_t {
  splashModeMono1 = 0,  // 8 pixels per byte, leftmost in the high bit, set = white
  splashModeMono8 = 1,  // one grey byte per pixel
  splashModeRGB8 = 2,   // red, green, blue
  splashModeBGR8 = 3,   // blue, green, red
};

// A colour as red, green, blue bytes whatever the bitmap's mode; mono modes
// use the first byte only.
typedef uint8_t SplashColor[3];
typedef uint8_t *SplashColorPtr;
typedef const uint8_t *SplashColorConstPtr;

// Result codes of the rasteriser's operations (5 is not assigned).
typedef int32_t SplashStatus;
enum : int32_t {
  splashOk = 0,
  splashErrNoCurPt = 1,
  splashErrEmptyPath = 2,
  splashErrBogusPath = 3,
  splashErrNoSave = 4,
  splashErrNoGlyph = 6,
  splashErrModeMismatch = 7,
  splashErrSingularMatrix = 8,
};

// Answers of the clip tests.
typedef int32_t SplashClipResult;
enum : int32_t {
  splashClipAllInside = 0,
  splashClipAllOutside = 1,
  splashClipPartial = 2,
};

// Blends a source colour with a destination colour into the result.
typedef void (*SplashBlendFunction)(SplashColorConstPtr src, SplashColorConstPtr dest,
                                    SplashColorPtr blend, SplashPixelMode mode);

// v / 255 rounded, for 0 <= v <= 255 * 255.
inline int splashDiv255(int v) {
  return (v + (v >> 8) + 0x80) >> 8;
}

inline uint8_t splashClampByte(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint8_t>(v);
}

// Saturating conversion of a double to an int; NaN becomes 0.
inline int splashSatInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

inline int splashFloor(double v) {
  return splashSatInt(std::floor(v));
}
inline int splashRound(double v) {
  return splashSatInt(std::floor(v + 0.5));
}

// A double in 0..255 (or any double) rounded to a byte, clamped.
inline uint8_t splashRoundByte(double v) {
  int i = splashRound(v);
  return i < 0 ? 0 : i > 255 ? 255 : static_cast<uint8_t>(i);
}

inline int splashColorComponents(SplashPixelMode mode) {
  return (mode == splashModeRGB8 || mode == splashModeBGR8) ? 3 : 1;
}

// A record of the rasteriser made with new.  When the heap is exhausted it
// throws GMemException, as the checked allocations do: no create or copy
// function of the rasteriser answers null for want of memory.
template <class T>
T *splashNewRecord() {
  T *record = new (std::nothrow) T;
  if (!record) throw GMemException();
  return record;
}
