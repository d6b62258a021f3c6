#include "raster/SplashPixelPipe.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "raster/SplashClipRegion.h"
#include "raster/SplashHalftoneScreen.h"
#include "raster/SplashPaint.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashSpanScanner.h"

namespace {

const SplashResultMode kOpaqueModes[4] = {1, 1, 0, 0};
const SplashResultMode kAlphaModes[4] = {2, 2, 3, 3};
const SplashResultMode kBlendModes[4] = {4, 4, 5, 5};

inline void advance(SplashRasterizer *r, SplashPixelPipe *pipe) {
  ++pipe->x;
  switch (r->bitmap->mode) {
    case splashModeMono1:
      if (pipe->destMask == 1) {
        pipe->destMask = 0x80;
        ++pipe->destColor;
      } else {
        pipe->destMask >>= 1;
      }
      break;
    case splashModeMono8:
      ++pipe->destColor;
      break;
    default:
      pipe->destColor += 3;
      break;
  }
  if (pipe->destAlpha) ++pipe->destAlpha;
}

inline void writeColor(SplashRasterizer *r, SplashPixelPipe *pipe, SplashColorConstPtr c) {
  uint8_t *d = pipe->destColor;
  switch (r->bitmap->mode) {
    case splashModeMono1:
      if (SplashHalftoneScreen::test(r->state->screen, pipe->x, pipe->y, c[0]))
        *d |= static_cast<uint8_t>(pipe->destMask);
      else
        *d &= static_cast<uint8_t>(~pipe->destMask);
      break;
    case splashModeMono8:
      *d = c[0];
      break;
    case splashModeRGB8:
      d[0] = c[0];
      d[1] = c[1];
      d[2] = c[2];
      break;
    case splashModeBGR8:
      d[0] = c[2];
      d[1] = c[1];
      d[2] = c[0];
      break;
    default:
      break;
  }
}

// n / d for 1 <= d <= 255 and 0 <= n <= 255 * d, as a multiply: with
// m = floor(2^24 / d) + 1 the error n * (m - 2^24 / d) / 2^24 stays below
// 1 / d, so the quotient is exact (and at most 255: the compositing sums
// below weigh bytes by alpha2 - aSrc and aSrc, aSrc <= alpha2).
struct Reciprocals {
  uint64_t m[256] = {};
  constexpr Reciprocals() {
    m[0] = 0;
    for (int d = 1; d < 256; ++d) m[d] = (static_cast<uint64_t>(1) << 24) / d + 1;
  }
};
constexpr Reciprocals kReciprocals;

inline int divSmall(int n, int d) {
  return static_cast<int>((static_cast<uint64_t>(n) * kReciprocals.m[d]) >> 24);
}

// splashRoundByte, with the usual in-range case first.
inline int roundByte(double v) {
  double t = v + 0.5;
  if (t >= 0 && t < 256) return static_cast<int>(t);
  return splashRoundByte(v);
}

// The compositing of a plainAlpha pipe for one component: the source over
// the destination, weighted by aSrc, over the result alpha alpha2.
inline uint8_t mixPlain(int cDest, int src, int aSrc, int alpha2) {
  return static_cast<uint8_t>(divSmall((alpha2 - aSrc) * cDest + aSrc * src, alpha2));
}

// A plainAlpha pipe's source colour in the bitmap's byte order.
template <SplashPixelMode M>
inline void storedOrder(SplashColorConstPtr src, int *s) {
  s[0] = src[M == splashModeBGR8 ? 2 : 0];
  s[1] = src[1];
  s[2] = src[M == splashModeBGR8 ? 0 : 2];
}

template <SplashPixelMode M>
constexpr int bytesPerPixel() {
  return M == splashModeMono8 ? 1 : 3;
}

// One pixel of a plainAlpha pipe, colour at d and alpha at da (null without
// an alpha plane), source s in stored order: the general formulas (result
// modes 2 and 3) with the cases that need no division taken apart.
template <SplashPixelMode M>
inline void plainAt(uint8_t *d, uint8_t *da, const int *s, int aSrc) {
  constexpr int n = bytesPerPixel<M>();
  int aDest = da ? *da : 255;
  if (aSrc == 255 || (aDest == 0 && aSrc != 0)) {
    // Opaque, or alone over nothing: the source itself.
    for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(s[i]);
    if (da) *da = static_cast<uint8_t>(aSrc);
  } else if (aSrc == 0) {
    // Nothing over nothing is colour 0; over some alpha nothing changes.
    if (aDest == 0)
      for (int i = 0; i < n; ++i) d[i] = 0;
  } else if (aDest == 255) {
    // div255(255 * a) is a: an opaque destination stays opaque.
    for (int i = 0; i < n; ++i)
      d[i] = static_cast<uint8_t>(((255 - aSrc) * d[i] + aSrc * s[i]) / 255);
  } else {
    int aResult = aSrc + aDest - splashDiv255(aSrc * aDest);
    for (int i = 0; i < n; ++i) d[i] = mixPlain(d[i], s[i], aSrc, aResult);
    *da = static_cast<uint8_t>(aResult);
  }
}

// Calls f with the bitmap's mode as a compile-time constant
// (std::integral_constant) for the modes a plainAlpha pipe draws into.
template <typename F>
inline void withPlainMode(SplashPixelMode mode, F &&f) {
  switch (mode) {
    case splashModeMono8:
      f(std::integral_constant<SplashPixelMode, splashModeMono8>());
      break;
    case splashModeRGB8:
      f(std::integral_constant<SplashPixelMode, splashModeRGB8>());
      break;
    default:
      f(std::integral_constant<SplashPixelMode, splashModeBGR8>());
      break;
  }
}

// putPixel for a plainAlpha pipe.
inline void putPlainPixel(SplashRasterizer *r, SplashPixelPipe *pipe, int aSrc) {
  withPlainMode(r->bitmap->mode, [&](auto m) {
    int s[3];
    storedOrder<decltype(m)::value>(pipe->sourceColor, s);
    plainAt<decltype(m)::value>(pipe->destColor, pipe->destAlpha, s, aSrc);
  });
  advance(r, pipe);
}

// Moves a plainAlpha pipe n pixels along its row.
template <SplashPixelMode M>
inline void plainSkip(SplashPixelPipe *pipe, int n) {
  pipe->destColor += bytesPerPixel<M>() * static_cast<intptr_t>(n);
  if (pipe->destAlpha) pipe->destAlpha += n;
  pipe->x += n;
}

// n pixels of a plainAlpha pipe with one source alpha.
template <SplashPixelMode M>
void putPlainRun(SplashRasterizer *r, SplashPixelPipe *pipe, int aSrc, int n) {
  if (aSrc == 255) {
    SplashPixelPipe::storeRun(r, pipe, n);
    return;
  }
  int s[3];
  storedOrder<M>(pipe->sourceColor, s);
  constexpr int bpp = bytesPerPixel<M>();
  uint8_t *d = pipe->destColor, *da = pipe->destAlpha;
  // A run mostly crosses areas of one colour: the result for the previous
  // destination pixel is used again while the destination repeats, eight
  // pixels at a time where all eight repeat it.
  auto keyAt = [d, da](int i) {
    const uint8_t *p = d + bpp * static_cast<intptr_t>(i);
    return static_cast<uint32_t>(da ? da[i] : 255) << 24 | static_cast<uint32_t>(p[0]) << 16 |
           (bpp == 3 ? static_cast<uint32_t>(p[1]) << 8 | p[2] : 0);
  };
  constexpr int kSpan = 8 * bpp;
  uint8_t keyColor[kSpan], outColor[kSpan], keyAlpha[8], outAlpha[8];
  int i = 0;
  while (i < n) {
    uint32_t key = keyAt(i);
    plainAt<M>(d + bpp * static_cast<intptr_t>(i), da ? da + i : nullptr, s, aSrc);
    uint32_t out = keyAt(i);
    if (++i >= n || keyAt(i) != key) continue;
    for (int k = 0; k < kSpan; k += bpp) {
      keyColor[k] = static_cast<uint8_t>(key >> 16);
      outColor[k] = static_cast<uint8_t>(out >> 16);
      if (bpp == 3) {
        keyColor[k + 1] = static_cast<uint8_t>(key >> 8);
        keyColor[k + 2] = static_cast<uint8_t>(key);
        outColor[k + 1] = static_cast<uint8_t>(out >> 8);
        outColor[k + 2] = static_cast<uint8_t>(out);
      }
    }
    memset(keyAlpha, static_cast<uint8_t>(key >> 24), 8);
    memset(outAlpha, static_cast<uint8_t>(out >> 24), 8);
    while (i + 8 <= n) {
      uint8_t *p = d + bpp * static_cast<intptr_t>(i);
      if (memcmp(p, keyColor, kSpan) != 0 || (da && memcmp(da + i, keyAlpha, 8) != 0)) break;
      memcpy(p, outColor, kSpan);
      if (da) memcpy(da + i, outAlpha, 8);
      i += 8;
    }
    for (; i < n && keyAt(i) == key; ++i) {
      uint8_t *p = d + bpp * static_cast<intptr_t>(i);
      if (da) da[i] = static_cast<uint8_t>(out >> 24);
      p[0] = static_cast<uint8_t>(out >> 16);
      if (bpp == 3) {
        p[1] = static_cast<uint8_t>(out >> 8);
        p[2] = static_cast<uint8_t>(out);
      }
    }
  }
  plainSkip<M>(pipe, n);
}

// putShapeRow for a plainAlpha pipe with shape.  Glyph rows are mostly
// empty: eight empty pixels are passed over at a time.
template <SplashPixelMode M, bool Opaque>
void putPlainShapeRow(SplashPixelPipe *pipe, const uint8_t *values, int n) {
  int s[3];
  storedOrder<M>(pipe->sourceColor, s);
  uint8_t *d = pipe->destColor, *da = pipe->destAlpha;
  constexpr int bpp = bytesPerPixel<M>();
  for (int i = 0; i < n;) {
    if (i + 8 <= n) {
      uint64_t v8;
      memcpy(&v8, values + i, 8);
      if (v8 == 0) {
        i += 8;
        continue;
      }
      uint64_t a8;
      if (Opaque && da && (memcpy(&a8, da + i, 8), a8 == 0)) {
        // Over nothing each covered pixel becomes the source with its
        // coverage as alpha; without branches this runs in vector registers.
        uint8_t *q = d + bpp * static_cast<intptr_t>(i);
        for (int k = 0; k < 8; ++k) {
          uint8_t v = values[i + k];
          da[i + k] = v;
          for (int c = 0; c < bpp; ++c)
            q[bpp * k + c] = v ? static_cast<uint8_t>(s[c]) : q[bpp * k + c];
        }
        i += 8;
        continue;
      }
    }
    int v = values[i];
    // round(v / 255.0 * 255.0) is v for every byte.
    if (v != 0)
      plainAt<M>(d + bpp * static_cast<intptr_t>(i), da ? da + i : nullptr, s,
                 Opaque ? v : splashRoundByte(v / 255.0 * pipe->alphaInput));
    ++i;
  }
  plainSkip<M>(pipe, n);
}

template <SplashPixelMode M>
void putPlainShapeRow(SplashPixelPipe *pipe, const uint8_t *values, int n) {
  if (pipe->alphaInput == 255.0)
    putPlainShapeRow<M, true>(pipe, values, n);
  else
    putPlainShapeRow<M, false>(pipe, values, n);
}

const int kBitCount4[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The end of a run of buffer bytes that are empty (Full false) or full
// (Full true) on all four rows, from the even pixel x whose byte is one:
// the first even pixel past x, below x1, whose byte is not, else the first
// even pixel from x1 on.  Eight bytes (sixteen pixels) are tested at a time.
template <bool Full>
inline int aaRunEnd(const uint8_t *const *rows, int x, int x1) {
  int end = x + 2;
  while (end + 14 < x1) {
    uint64_t w[4];
    for (int k = 0; k < 4; ++k) memcpy(&w[k], rows[k] + (end >> 1), 8);
    if (Full ? (w[0] & w[1] & w[2] & w[3]) != ~static_cast<uint64_t>(0)
             : (w[0] | w[1] | w[2] | w[3]) != 0)
      break;
    end += 16;
  }
  auto same = [rows](int b) {
    return Full ? (rows[0][b] & rows[1][b] & rows[2][b] & rows[3][b]) == 0xff
                : (rows[0][b] | rows[1][b] | rows[2][b] | rows[3][b]) == 0;
  };
  while (end < x1 && same(end >> 1)) end += 2;
  return end;
}

// drawAntialiasedRun for a plainAlpha pipe with shape, the pipe at x0: the
// source alpha comes from the pipe's coverage table, and whole bytes of the
// buffer that are empty or full on all four rows are taken as runs.
template <SplashPixelMode M>
void drawPlainAntialiasedRun(SplashRasterizer *r, SplashPixelPipe *pipe, int x0, int x1,
                             const uint8_t *const *rows) {
  const uint8_t *aSrc = pipe->aaSourceAlpha;
  int s[3];
  storedOrder<M>(pipe->sourceColor, s);
  int x = x0;
  while (x <= x1) {
    int b = x >> 1;
    if (!(x & 1) && x < x1) {
      if ((rows[0][b] | rows[1][b] | rows[2][b] | rows[3][b]) == 0) {
        int end = aaRunEnd<false>(rows, x, x1);
        plainSkip<M>(pipe, end - x);
        x = end;
        continue;
      }
      if ((rows[0][b] & rows[1][b] & rows[2][b] & rows[3][b]) == 0xff) {
        int end = aaRunEnd<true>(rows, x, x1);
        putPlainRun<M>(r, pipe, aSrc[16], end - x);
        x = end;
        continue;
      }
    }
    int shift = (x & 1) ? 0 : 4;
    int t = kBitCount4[(rows[0][b] >> shift) & 15] + kBitCount4[(rows[1][b] >> shift) & 15] +
            kBitCount4[(rows[2][b] >> shift) & 15] + kBitCount4[(rows[3][b] >> shift) & 15];
    if (t != 0) plainAt<M>(pipe->destColor, pipe->destAlpha, s, aSrc[t]);
    plainSkip<M>(pipe, 1);
    ++x;
  }
}

}  // namespace

void SplashPixelPipe::begin(SplashRasterizer *r, SplashPixelPipe *pipe, int32_t x, int32_t y,
                            const SplashPaint *paint, SplashColorConstPtr colour, double alpha,
                            bool usesShape, bool nonIsolatedGroup) {
  SplashDrawState *s = r->state;
  memset(pipe, 0, sizeof(*pipe));
  // Drawing moves the pipe to every run it draws; the start is only kept
  // inside the bitmap so that no pointer is formed far outside it.
  moveTo(r, pipe, std::max(0, std::min(x, r->bitmap->width - 1)),
         std::max(0, std::min(y, r->bitmap->height - 1)));
  if (paint) {
    SplashPaint::colorAt(paint, x, y, pipe->sourceValue);
    pipe->sourceColor = pipe->sourceValue;
  } else {
    pipe->sourceColor = colour;
  }
  pipe->usesShape = usesShape ? 1 : 0;
  pipe->shape = 1;
  pipe->alphaInput = alpha;
  if (!s->softMask) {
    if (usesShape)
      pipe->alphaInput = alpha * 255;
    else
      pipe->alphaSourceFixed = splashRoundByte(alpha * 255);
  }
  pipe->noTransparency =
      (alpha == 1 && !s->softMask && !usesShape && !s->inNonIsolatedGroup) ? 1 : 0;
  SplashPixelMode mode = r->bitmap->mode;
  int mi = (mode >= 0 && mode <= 3) ? mode : 1;
  if (pipe->noTransparency)
    pipe->resultMode = kOpaqueModes[mi];
  else if (!s->blendFunction)
    pipe->resultMode = kAlphaModes[mi];
  else
    pipe->resultMode = kBlendModes[mi];
  pipe->nonIsolatedComponents = nonIsolatedGroup ? splashColorComponents(mode) : 0;
  // With shape 1, alpha 1 and nothing else in the way, aSrc is 255, the
  // result alpha is 255 and the formula gives the source colour exactly.
  pipe->opaqueAtFullShape = (usesShape && !s->softMask && !s->blendFunction &&
                             !s->inNonIsolatedGroup && pipe->alphaInput == 255.0)
                                ? 1
                                : 0;
  pipe->plainAlpha =
      (!pipe->noTransparency && !s->softMask && !s->blendFunction && !s->inNonIsolatedGroup &&
       !nonIsolatedGroup && mode >= splashModeMono8 && mode <= splashModeBGR8)
          ? 1
          : 0;
  pipe->plainSoftMask = (s->softMask && !s->blendFunction && !s->inNonIsolatedGroup &&
                         !nonIsolatedGroup && mode >= splashModeMono8 && mode <= splashModeBGR8)
                            ? 1
                            : 0;
}

void SplashPixelPipe::moveTo(SplashRasterizer *r, SplashPixelPipe *pipe, int32_t x, int32_t y) {
  // The pipe only moves on to the right from here.
  SplashRasterizer::markDrawn(r, x, r->bitmap->width - 1, y);
  moveWithin(r, pipe, x, y);
}

void SplashPixelPipe::moveWithin(SplashRasterizer *r, SplashPixelPipe *pipe, int32_t x, int32_t y) {
  SplashRasterBitmap *bm = r->bitmap;
  SplashDrawState *s = r->state;
  pipe->x = x;
  pipe->y = y;
  pipe->softMask = nullptr;
  if (s->softMask) {
    SplashRasterBitmap *sm = s->softMask;
    if (x >= 0 && x < sm->width && y >= 0 && y < sm->height) pipe->softMask = sm->row(y) + x;
  }
  switch (bm->mode) {
    case splashModeMono1:
      pipe->destColor = bm->row(y) + (x >> 3);
      pipe->destMask = 0x80 >> (x & 7);
      break;
    case splashModeMono8:
      pipe->destColor = bm->row(y) + x;
      break;
    default:
      pipe->destColor = bm->row(y) + 3 * static_cast<intptr_t>(x);
      break;
  }
  pipe->destAlpha = bm->alpha ? bm->alpha + static_cast<intptr_t>(y) * bm->width + x : nullptr;
  pipe->alpha0 = nullptr;
  if (s->inNonIsolatedGroup && r->alpha0Bitmap && r->alpha0Bitmap->alpha) {
    int64_t ax = static_cast<int64_t>(r->alpha0X) + x, ay = static_cast<int64_t>(r->alpha0Y) + y;
    SplashRasterBitmap *a0 = r->alpha0Bitmap;
    if (ax >= 0 && ax < a0->width && ay >= 0 && ay < a0->height)
      pipe->alpha0 = a0->alpha + ay * a0->width + ax;
  }
}

void SplashPixelPipe::skipPixel(SplashRasterizer *r, SplashPixelPipe *pipe) {
  if (pipe->softMask) ++pipe->softMask;
  if (pipe->alpha0) ++pipe->alpha0;
  advance(r, pipe);
}

bool SplashPixelPipe::isDirect(const SplashRasterizer *r, const SplashPixelPipe *pipe) {
  return (pipe->noTransparency && !r->state->blendFunction) ||
         (pipe->opaqueAtFullShape && pipe->shape == 1.0);
}

void SplashPixelPipe::storePixel(SplashRasterizer *r, SplashPixelPipe *pipe) {
  writeColor(r, pipe, pipe->sourceColor);
  if (pipe->destAlpha) *pipe->destAlpha = 255;
  if (pipe->softMask) ++pipe->softMask;
  if (pipe->alpha0) ++pipe->alpha0;
  advance(r, pipe);
}

void SplashPixelPipe::storeRun(SplashRasterizer *r, SplashPixelPipe *pipe, int32_t n) {
  if (n <= 0) return;
  SplashRasterBitmap *bm = r->bitmap;
  SplashColorConstPtr c = pipe->sourceColor;
  switch (bm->mode) {
    case splashModeMono8:
      memset(pipe->destColor, c[0], n);
      pipe->destColor += n;
      break;
    case splashModeRGB8:
    case splashModeBGR8: {
      uint8_t b0 = c[0], b2 = c[2];
      if (bm->mode == splashModeBGR8) {
        b0 = c[2];
        b2 = c[0];
      }
      uint8_t *d = pipe->destColor;
      if (b0 == c[1] && b2 == c[1]) {
        memset(d, b0, 3 * static_cast<size_t>(n));
      } else {
        for (int i = 0; i < n; ++i, d += 3) {
          d[0] = b0;
          d[1] = c[1];
          d[2] = b2;
        }
      }
      pipe->destColor += 3 * static_cast<intptr_t>(n);
      break;
    }
    default:
      for (int i = 0; i < n; ++i) storePixel(r, pipe);
      return;
  }
  if (pipe->destAlpha) {
    memset(pipe->destAlpha, 255, n);
    pipe->destAlpha += n;
  }
  if (pipe->softMask) pipe->softMask += n;
  if (pipe->alpha0) pipe->alpha0 += n;
  pipe->x += n;
}

void SplashPixelPipe::putShapeRow(SplashRasterizer *r, SplashPixelPipe *pipe, const uint8_t *values,
                                  int32_t n) {
  if (!pipe->plainAlpha || !pipe->usesShape) {
    for (int i = 0; i < n; ++i) {
      if (values[i] == 0) {
        skipPixel(r, pipe);
      } else {
        pipe->shape = values[i] / 255.0;
        putPixel(r, pipe);
      }
    }
    return;
  }
  withPlainMode(r->bitmap->mode,
                [&](auto m) { putPlainShapeRow<decltype(m)::value>(pipe, values, n); });
}

void SplashPixelPipe::putPixel(SplashRasterizer *r, SplashPixelPipe *pipe) {
  if (pipe->plainAlpha) {
    putPlainPixel(
        r, pipe,
        pipe->usesShape ? roundByte(pipe->shape * pipe->alphaInput) : pipe->alphaSourceFixed);
    return;
  }
  if (pipe->plainSoftMask) {
    int sm = pipe->softMask ? *pipe->softMask++ : 0;
    putPlainPixel(
        r, pipe,
        roundByte(pipe->usesShape ? pipe->alphaInput * sm * pipe->shape : pipe->alphaInput * sm));
    return;
  }
  SplashDrawState *s = r->state;
  if (isDirect(r, pipe)) {
    storePixel(r, pipe);
    return;
  }
  SplashPixelMode mode = r->bitmap->mode;
  SplashColorConstPtr src = pipe->sourceColor;
  // The colours are kept in scalars, not arrays, so that the bytes written
  // are not read back through memory.
  int d0 = 0, d1 = 0, d2 = 0;
  uint8_t *d = pipe->destColor;
  switch (mode) {
    case splashModeMono1:
      d0 = (*d & pipe->destMask) ? 255 : 0;
      break;
    case splashModeMono8:
      d0 = d[0];
      break;
    case splashModeRGB8:
      d0 = d[0];
      d1 = d[1];
      d2 = d[2];
      break;
    case splashModeBGR8:
      d0 = d[2];
      d1 = d[1];
      d2 = d[0];
      break;
    default:
      break;
  }
  int aDest = pipe->destAlpha ? *pipe->destAlpha : 255;
  // A non-isolated group's pixels hold its content already composited over
  // the backdrop, which is the destination here (it has not been drawn on
  // since the group began). Taking the backdrop out again gives the group's
  // own colour: c + (c - backdrop) * aBackdrop * (255 - aGroup) /
  // (255 * aGroup), with aGroup the group pixel's alpha.
  SplashColor groupColour;
  if (pipe->nonIsolatedComponents == 3 || pipe->nonIsolatedComponents == 1) {
    int aGroup = pipe->usesShape ? roundByte(pipe->shape * 255) : 255;
    groupColour[0] = src[0];
    groupColour[1] = src[1];
    groupColour[2] = src[2];
    if (aGroup != 0 && aGroup != 255 && aDest != 0) {
      auto correct = [&](int c, int backdrop) {
        return static_cast<uint8_t>(
            splashClampByte(c + ((c - backdrop) * aDest * (255 - aGroup)) / (255 * aGroup)));
      };
      groupColour[0] = correct(src[0], d0);
      if (pipe->nonIsolatedComponents == 3) {
        groupColour[1] = correct(src[1], d1);
        groupColour[2] = correct(src[2], d2);
      }
    }
    src = groupColour;
  }
  SplashColor cBlend = {0, 0, 0};
  if (s->blendFunction) {
    SplashColor cDest = {static_cast<uint8_t>(d0), static_cast<uint8_t>(d1),
                         static_cast<uint8_t>(d2)};
    s->blendFunction(src, cDest, cBlend, mode);
  }

  int aSrc;
  if (s->softMask) {
    int sm = pipe->softMask ? *pipe->softMask++ : 0;
    aSrc = roundByte(pipe->usesShape ? pipe->alphaInput * sm * pipe->shape : pipe->alphaInput * sm);
  } else {
    aSrc = pipe->usesShape ? roundByte(pipe->shape * pipe->alphaInput) : pipe->alphaSourceFixed;
  }

  // aBack is the alpha the source is blended against: inside a non-isolated
  // group the backdrop's alpha counts with the group's own.
  int aResult, alpha2, aBack = aDest;
  if (pipe->noTransparency) {
    aResult = alpha2 = 255;
  } else {
    aResult = aSrc + aDest - splashDiv255(aSrc * aDest);
    if (pipe->alpha0) {
      int a0 = *pipe->alpha0++;
      alpha2 = aResult + a0 - splashDiv255(aResult * a0);
      aBack = aDest + a0 - splashDiv255(aDest * a0);
    } else {
      alpha2 = aResult;
    }
  }

  int c0 = 0, c1 = 0, c2 = 0;
  switch (pipe->resultMode) {
    case splashResultOpaqueRGB:
      c1 = splashDiv255((255 - aDest) * src[1] + aDest * cBlend[1]);
      c2 = splashDiv255((255 - aDest) * src[2] + aDest * cBlend[2]);
      [[fallthrough]];
    case splashResultOpaqueMono:
      c0 = splashDiv255((255 - aDest) * src[0] + aDest * cBlend[0]);
      break;
    case splashResultAlphaMono:
    case splashResultAlphaRGB: {
      if (alpha2 == 0) break;
      auto mix = [&](int dest, int source) {
        return divSmall((alpha2 - aSrc) * dest + aSrc * source, alpha2);
      };
      c0 = mix(d0, src[0]);
      if (pipe->resultMode == splashResultAlphaRGB) {
        c1 = mix(d1, src[1]);
        c2 = mix(d2, src[2]);
      }
      break;
    }
    case splashResultBlendMono:
    case splashResultBlendRGB: {
      if (alpha2 == 0) break;
      auto mix = [&](int dest, int source, int blend) {
        int mixed = ((255 - aBack) * source + aBack * blend) / 255;
        return divSmall((alpha2 - aSrc) * dest + aSrc * mixed, alpha2);
      };
      c0 = mix(d0, src[0], cBlend[0]);
      if (pipe->resultMode == splashResultBlendRGB) {
        c1 = mix(d1, src[1], cBlend[1]);
        c2 = mix(d2, src[2], cBlend[2]);
      }
      break;
    }
    default:
      break;
  }

  switch (mode) {
    case splashModeMono1:
      if (SplashHalftoneScreen::test(s->screen, pipe->x, pipe->y, static_cast<uint8_t>(c0)))
        *d |= static_cast<uint8_t>(pipe->destMask);
      else
        *d &= static_cast<uint8_t>(~pipe->destMask);
      break;
    case splashModeMono8:
      d[0] = static_cast<uint8_t>(c0);
      break;
    case splashModeRGB8:
      d[0] = static_cast<uint8_t>(c0);
      d[1] = static_cast<uint8_t>(c1);
      d[2] = static_cast<uint8_t>(c2);
      break;
    case splashModeBGR8:
      d[0] = static_cast<uint8_t>(c2);
      d[1] = static_cast<uint8_t>(c1);
      d[2] = static_cast<uint8_t>(c0);
      break;
    default:
      break;
  }
  if (pipe->destAlpha) *pipe->destAlpha = static_cast<uint8_t>(aResult);
  advance(r, pipe);
}

void SplashPixelPipe::putPixelAt(SplashRasterizer *r, SplashPixelPipe *pipe, int32_t x, int32_t y) {
  SplashRasterBitmap *bm = r->bitmap;
  SplashDrawState *s = r->state;
  // A direct store with no soft mask and no group backdrop touches the
  // pixel and its alpha only: moveTo's other pointers stay null.
  if (isDirect(r, pipe) && !s->softMask && !s->inNonIsolatedGroup &&
      (bm->mode == splashModeRGB8 || bm->mode == splashModeBGR8)) {
    SplashRasterizer::markDrawn(r, x, x, y);
    uint8_t *d = bm->row(y) + 3 * static_cast<intptr_t>(x);
    SplashColorConstPtr c = pipe->sourceColor;
    bool bgr = bm->mode == splashModeBGR8;
    d[0] = bgr ? c[2] : c[0];
    d[1] = c[1];
    d[2] = bgr ? c[0] : c[2];
    pipe->x = x + 1;
    pipe->y = y;
    pipe->destColor = d + 3;
    pipe->softMask = nullptr;
    pipe->alpha0 = nullptr;
    pipe->destAlpha = nullptr;
    if (bm->alpha) {
      uint8_t *a = bm->alpha + static_cast<intptr_t>(y) * bm->width + x;
      *a = 255;
      pipe->destAlpha = a + 1;
    }
    return;
  }
  SplashRasterizer::markDrawn(r, x, x, y);
  moveWithin(r, pipe, x, y);
  putPixel(r, pipe);
}

// Pixel runs -----------------------------------------------------------------

void SplashRasterizer::drawClippedRun(SplashRasterizer *r, SplashPixelPipe *pipe, int x0, int x1,
                                      int y, bool noClip) {
  if (x0 > x1) return;
  markDrawn(r, x0, x1, y);
  SplashPixelPipe::moveWithin(r, pipe, x0, y);
  if (noClip) {
    if (SplashPixelPipe::isDirect(r, pipe)) {
      SplashPixelPipe::storeRun(r, pipe, x1 - x0 + 1);
    } else {
      for (int x = x0; x <= x1; ++x) SplashPixelPipe::putPixel(r, pipe);
    }
    return;
  }
  SplashClipRegion *clip = r->state->clip;
  for (int x = x0; x <= x1; ++x) {
    if (SplashClipRegion::testPoint(clip, x, y))
      SplashPixelPipe::putPixel(r, pipe);
    else
      SplashPixelPipe::skipPixel(r, pipe);
  }
}

void SplashRasterizer::drawClippedPoint(SplashRasterizer *r, SplashPixelPipe *pipe, int x, int y,
                                        bool noClip) {
  if (noClip || SplashClipRegion::testPoint(r->state->clip, x, y))
    SplashPixelPipe::putPixelAt(r, pipe, x, y);
}

void SplashRasterizer::drawAntialiasedRun(SplashRasterizer *r, SplashPixelPipe *pipe, int x0,
                                          int x1, int y) {
  if (x0 > x1) return;
  markDrawn(r, x0, x1, y);
  SplashPixelPipe::moveWithin(r, pipe, x0, y);
  const SplashRasterBitmap *buf = r->aaBuffer;
  const uint8_t *rows[4] = {buf->row(0), buf->row(1), buf->row(2), buf->row(3)};
  // Each byte of the buffer holds two pixels' sub-samples; whole bytes that
  // are empty or full on all four rows are taken as runs.
  auto byteOr = [&rows](int b) { return rows[0][b] | rows[1][b] | rows[2][b] | rows[3][b]; };
  auto byteAnd = [&rows](int b) { return rows[0][b] & rows[1][b] & rows[2][b] & rows[3][b]; };
  if (pipe->plainAlpha && pipe->usesShape) {
    if (!pipe->aaAlphaReady) {
      for (int t = 0; t <= 16; ++t)
        pipe->aaSourceAlpha[t] = splashRoundByte(r->aaGamma[t] * pipe->alphaInput);
      pipe->aaAlphaReady = 1;
    }
    withPlainMode(r->bitmap->mode, [&](auto m) {
      drawPlainAntialiasedRun<decltype(m)::value>(r, pipe, x0, x1, rows);
    });
    return;
  }
  int x = x0;
  while (x <= x1) {
    if (!(x & 1)) {
      int b = x >> 1;
      if (x + 1 <= x1 && byteOr(b) == 0) {
        int end = aaRunEnd<false>(rows, x, x1);
        SplashPixelPipe::moveWithin(r, pipe, end, y);
        x = end;
        continue;
      }
      if (pipe->opaqueAtFullShape && x + 1 <= x1 && byteAnd(b) == 0xff) {
        // Fully covered pixels of an opaque pipe replace the destination.
        int end = aaRunEnd<true>(rows, x, x1);
        pipe->shape = 1;
        SplashPixelPipe::storeRun(r, pipe, end - x);
        x = end;
        continue;
      }
    }
    int t = splash_aa::coverage(buf, x);
    if (t == 0) {
      SplashPixelPipe::skipPixel(r, pipe);
    } else {
      pipe->shape = r->aaGamma[t];
      SplashPixelPipe::putPixel(r, pipe);
    }
    ++x;
  }
}

void SplashRasterizer::drawAntialiasedPoint(SplashRasterizer *r, SplashPixelPipe *pipe, int x,
                                            int y) {
  SplashClipRegion *clip = r->state->clip;
  if (!r->aaBuffer || x < 0 || x >= r->bitmap->width || y < clip->yMinI || y > clip->yMaxI ||
      y < 0 || y >= r->bitmap->height)
    return;
  if (y != r->aaBufferY) {
    SplashRasterBitmap *buf = r->aaBuffer;
    memset(SplashRasterBitmap::blockStart(buf), 0xff, static_cast<size_t>(buf->rowSize) * 4);
    int x0 = 0, x1 = r->bitmap->width - 1;
    SplashClipRegion::clipAARow(clip, buf, &x0, &x1, y);
    r->aaBufferY = y;
  }
  int t = splash_aa::coverage(r->aaBuffer, x);
  if (t == 0) return;
  markDrawn(r, x, x, y);
  SplashPixelPipe::moveWithin(r, pipe, x, y);
  pipe->shape *= r->aaGamma[t];
  SplashPixelPipe::putPixel(r, pipe);
}
