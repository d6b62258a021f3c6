// Bitmap-to-bitmap operations for transparency groups and the end of a page.
// The rectangles are clamped to both bitmaps, so a group placed partly off
// the page composites only its visible part.
#include <algorithm>
#include <cstring>

#include "raster/SplashClipRegion.h"
#include "raster/SplashDrawnRows.h"
#include "raster/SplashPixelPipe.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"

namespace {

// Narrows a w x h rectangle at (xSrc, ySrc) in src and (xDest, yDest) in dest
// to the part inside both; false when nothing is left.
bool clampRect(const SplashRasterBitmap *src, const SplashRasterBitmap *dest, int32_t &xSrc,
               int32_t &ySrc, int32_t &xDest, int32_t &yDest, int32_t &w, int32_t &h) {
  int64_t xs = xSrc, ys = ySrc, xd = xDest, yd = yDest, ww = w, hh = h;
  int64_t shift = std::max<int64_t>({0, -xs, -xd});
  xs += shift;
  xd += shift;
  ww -= shift;
  shift = std::max<int64_t>({0, -ys, -yd});
  ys += shift;
  yd += shift;
  hh -= shift;
  ww = std::min<int64_t>({ww, src->width - xs, dest->width - xd});
  hh = std::min<int64_t>({hh, src->height - ys, dest->height - yd});
  if (ww <= 0 || hh <= 0) return false;
  xSrc = static_cast<int32_t>(xs);
  ySrc = static_cast<int32_t>(ys);
  xDest = static_cast<int32_t>(xd);
  yDest = static_cast<int32_t>(yd);
  w = static_cast<int32_t>(ww);
  h = static_cast<int32_t>(hh);
  return true;
}

// splashDiv255 in 16-bit arithmetic, which holds for every v <= 255 * 255.
inline uint16_t div255u16(uint16_t v) {
  return static_cast<uint16_t>(static_cast<uint16_t>(v + (v >> 8) + 0x80) >> 8);
}

}  // namespace

SplashStatus SplashRasterizer::blendBitmap(SplashRasterizer *r, const SplashRasterBitmap *src,
                                           int32_t xSrc, int32_t ySrc, int32_t xDest, int32_t yDest,
                                           int32_t w, int32_t h, bool noClip, bool nonIsolated) {
  if (src->mode != r->bitmap->mode) return splashErrModeMismatch;
  if (!clampRect(src, r->bitmap, xSrc, ySrc, xDest, yDest, w, h)) return splashOk;
  SplashClipRegion *clip = r->state->clip;
  SplashColor pixel = {0, 0, 0};  // the group pixel the pipe composites
  SplashPixelPipe pipe;
  SplashPixelPipe::begin(r, &pipe, xDest, yDest, nullptr, pixel, r->state->fillAlpha,
                         src->alpha != nullptr, nonIsolated);
  for (int y = 0; y < h; ++y) {
    SplashPixelPipe::moveTo(r, &pipe, xDest, yDest + y);
    const uint8_t *ap =
        src->alpha ? src->alpha + static_cast<intptr_t>(ySrc + y) * src->width + xSrc : nullptr;
    for (int x = 0; x < w; ++x) {
      if (ap && ap[x] == 0 && (!pipe.destAlpha || *pipe.destAlpha != 0)) {
        // A transparent group pixel over a destination with some alpha
        // composites to the destination exactly.
        SplashPixelPipe::skipPixel(r, &pipe);
        continue;
      }
      if (noClip || SplashClipRegion::testPoint(clip, xDest + x, yDest + y)) {
        SplashRasterBitmap::readPixel(src, xSrc + x, ySrc + y, pixel);
        if (ap) pipe.shape = ap[x] / 255.0;
        SplashPixelPipe::putPixel(r, &pipe);
      } else {
        SplashPixelPipe::skipPixel(r, &pipe);
      }
    }
  }
  return splashOk;
}

SplashStatus SplashRasterizer::copyRect(SplashRasterizer *r, const SplashRasterBitmap *src,
                                        int32_t xSrc, int32_t ySrc, int32_t xDest, int32_t yDest,
                                        int32_t w, int32_t h) {
  SplashRasterBitmap *dest = r->bitmap;
  if (src->mode != dest->mode) return splashErrModeMismatch;
  if (!clampRect(src, dest, xSrc, ySrc, xDest, yDest, w, h)) return splashOk;
  for (int y = 0; y < h; ++y) {
    markDrawn(r, xDest, xDest + w - 1, yDest + y);
    const uint8_t *sp = src->row(ySrc + y);
    uint8_t *dp = dest->row(yDest + y);
    switch (dest->mode) {
      case splashModeMono1:
        for (int x = 0; x < w; ++x) {
          int sx = xSrc + x, dx = xDest + x;
          uint8_t m = static_cast<uint8_t>(0x80 >> (dx & 7));
          if (sp[sx >> 3] & (0x80 >> (sx & 7)))
            dp[dx >> 3] |= m;
          else
            dp[dx >> 3] &= static_cast<uint8_t>(~m);
        }
        break;
      case splashModeMono8:
        memcpy(dp + xDest, sp + xSrc, w);
        break;
      case splashModeRGB8:
      case splashModeBGR8:
        // Same mode on both sides, so the stored byte order carries over.
        memcpy(dp + 3 * static_cast<intptr_t>(xDest), sp + 3 * static_cast<intptr_t>(xSrc),
               3 * static_cast<size_t>(w));
        break;
      default:
        break;
    }
    if (dest->alpha)
      memset(dest->alpha + static_cast<intptr_t>(yDest + y) * dest->width + xDest, 0, w);
  }
  return splashOk;
}

void SplashRasterizer::blendOverBackground(SplashRasterizer *r, SplashColorConstPtr colour) {
  SplashRasterBitmap *bm = r->bitmap;
  if (!bm->alpha) return;
  // Eight pixels of bare paper in the stored byte order: such stretches
  // usually still hold the erase colour and need no write.
  uint8_t paper8[24];
  for (int i = 0; i < 24; i += 3) {
    bool bgr = bm->mode == splashModeBGR8;
    paper8[i] = colour[bgr ? 2 : 0];
    paper8[i + 1] = colour[1];
    paper8[i + 2] = colour[bgr ? 0 : 2];
  }
  uint8_t grey8[8];
  memset(grey8, colour[0], 8);
  // Pixels no drawing marked still hold the erase colour at alpha 0: over
  // that same colour they blend to themselves and are passed over.
  SplashDrawnRows *drawn =
      r->drawnRows && r->drawnRows->erasedWith(colour) ? r->drawnRows : nullptr;
  // With the opaque plane swapped in at the end, the bitmap's own plane
  // only has its drawn spans set back to 0.
  const bool swap = drawn && drawn->canSwapAlpha(static_cast<size_t>(bm->width) *
                                                 static_cast<size_t>(bm->height));
  for (int y = 0; y < bm->height; ++y) {
    uint8_t *ap = bm->alpha + static_cast<intptr_t>(y) * bm->width;
    int lo = 0, hi = bm->width - 1;
    if (drawn && !drawn->span(y, &lo, &hi)) {
      if (!swap) memset(ap, 255, bm->width);
      continue;
    }
    const int x0 = std::max(lo, 0), end = std::min(hi, bm->width - 1) + 1;
    uint8_t *p = bm->row(y);
    switch (bm->mode) {
      case splashModeMono1:
        for (int x = x0; x < end; ++x) {
          int a = ap[x];
          if (a == 255) continue;
          uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
          int v = (p[x >> 3] & m) ? 255 : 0;
          int res = splashDiv255((255 - a) * colour[0] + a * v);
          if (res >= 128)
            p[x >> 3] |= m;
          else
            p[x >> 3] &= static_cast<uint8_t>(~m);
        }
        break;
      case splashModeMono8:
        for (int x = x0; x < end; ++x) {
          if (x + 8 <= end) {
            uint64_t v;
            memcpy(&v, ap + x, 8);
            if (v == ~static_cast<uint64_t>(0) || v == 0) {
              if (v == 0 && memcmp(p + x, grey8, 8) != 0) memset(p + x, colour[0], 8);
            } else {
              for (int i = 0; i < 8; ++i)
                p[x + i] = static_cast<uint8_t>(div255u16(
                    static_cast<uint16_t>((255 - ap[x + i]) * colour[0] + ap[x + i] * p[x + i])));
            }
            x += 7;
            continue;
          }
          int a = ap[x];
          if (a != 255) p[x] = static_cast<uint8_t>(splashDiv255((255 - a) * colour[0] + a * p[x]));
        }
        break;
      case splashModeRGB8:
      case splashModeBGR8: {
        int b0 = colour[0], b2 = colour[2];
        if (bm->mode == splashModeBGR8) std::swap(b0, b2);
        p += 3 * static_cast<intptr_t>(x0);
        for (int x = x0; x < end; ++x, p += 3) {
          // Opaque stretches are passed over and bare paper is filled,
          // eight pixels at a time.
          if (x + 8 <= end) {
            uint64_t v;
            memcpy(&v, ap + x, 8);
            if (v == ~static_cast<uint64_t>(0) || v == 0) {
              if (v == 0 && memcmp(p, paper8, 24) != 0) memcpy(p, paper8, 24);
            } else {
              // Edges: the formula holds for alphas 0 and 255 too, and
              // without branches it runs in vector registers.
              uint8_t a24[24];
              for (int k = 0; k < 8; ++k) a24[3 * k] = a24[3 * k + 1] = a24[3 * k + 2] = ap[x + k];
              for (int i = 0; i < 24; ++i)
                p[i] = static_cast<uint8_t>(
                    div255u16(static_cast<uint16_t>((255 - a24[i]) * paper8[i] + a24[i] * p[i])));
            }
            x += 7;
            p += 21;
            continue;
          }
          int a = ap[x];
          // div255(255 * p) is p: opaque pixels stay as they are and
          // transparent ones become the background.
          if (a == 255) continue;
          if (a == 0) {
            p[0] = static_cast<uint8_t>(b0);
            p[1] = colour[1];
            p[2] = static_cast<uint8_t>(b2);
            continue;
          }
          p[0] = static_cast<uint8_t>(splashDiv255((255 - a) * b0 + a * p[0]));
          p[1] = static_cast<uint8_t>(splashDiv255((255 - a) * colour[1] + a * p[1]));
          p[2] = static_cast<uint8_t>(splashDiv255((255 - a) * b2 + a * p[2]));
        }
        break;
      }
      default:
        break;
    }
    // The row's alpha is still in the cache here.
    if (swap) {
      if (x0 < end) memset(ap + x0, 0, static_cast<size_t>(end - x0));
    } else {
      memset(ap, 255, bm->width);
    }
  }
  if (swap) drawn->swapInOpaqueAlpha(&bm->alpha);
}
