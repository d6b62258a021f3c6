// Bitmap-to-bitmap operations for transparency groups and the end of a page.
// The rectangles are clamped to both bitmaps, so a group placed partly off
// the page composites only its visible part.
#include <algorithm>
#include <cstring>

#include "raster/SplashClipRegion.h"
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
  xSrc = (int32_t)xs;
  ySrc = (int32_t)ys;
  xDest = (int32_t)xd;
  yDest = (int32_t)yd;
  w = (int32_t)ww;
  h = (int32_t)hh;
  return true;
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
        src->alpha ? src->alpha + (intptr_t)(ySrc + y) * src->width + xSrc : nullptr;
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
    const uint8_t *sp = src->row(ySrc + y);
    uint8_t *dp = dest->row(yDest + y);
    switch (dest->mode) {
      case splashModeMono1:
        for (int x = 0; x < w; ++x) {
          int sx = xSrc + x, dx = xDest + x;
          uint8_t m = (uint8_t)(0x80 >> (dx & 7));
          if (sp[sx >> 3] & (0x80 >> (sx & 7)))
            dp[dx >> 3] |= m;
          else
            dp[dx >> 3] &= (uint8_t)~m;
        }
        break;
      case splashModeMono8:
        memcpy(dp + xDest, sp + xSrc, w);
        break;
      case splashModeRGB8:
      case splashModeBGR8:
        // Same mode on both sides, so the stored byte order carries over.
        memcpy(dp + 3 * (intptr_t)xDest, sp + 3 * (intptr_t)xSrc, 3 * (size_t)w);
        break;
      default:
        break;
    }
    if (dest->alpha) memset(dest->alpha + (intptr_t)(yDest + y) * dest->width + xDest, 0, w);
  }
  return splashOk;
}

void SplashRasterizer::blendOverBackground(SplashRasterizer *r, SplashColorConstPtr colour) {
  SplashRasterBitmap *bm = r->bitmap;
  if (!bm->alpha) return;
  for (int y = 0; y < bm->height; ++y) {
    uint8_t *p = bm->row(y);
    const uint8_t *ap = bm->alpha + (intptr_t)y * bm->width;
    switch (bm->mode) {
      case splashModeMono1:
        for (int x = 0; x < bm->width; ++x) {
          int a = ap[x];
          if (a == 255) continue;
          uint8_t m = (uint8_t)(0x80 >> (x & 7));
          int v = (p[x >> 3] & m) ? 255 : 0;
          int res = splashDiv255((255 - a) * colour[0] + a * v);
          if (res >= 128)
            p[x >> 3] |= m;
          else
            p[x >> 3] &= (uint8_t)~m;
        }
        break;
      case splashModeMono8:
        for (int x = 0; x < bm->width; ++x) {
          int a = ap[x];
          if (a != 255) p[x] = (uint8_t)splashDiv255((255 - a) * colour[0] + a * p[x]);
        }
        break;
      case splashModeRGB8:
      case splashModeBGR8: {
        int b0 = colour[0], b2 = colour[2];
        if (bm->mode == splashModeBGR8) std::swap(b0, b2);
        bool grey = b0 == colour[1] && b2 == colour[1];
        for (int x = 0; x < bm->width; ++x, p += 3) {
          int a = ap[x];
          // div255(255 * p) is p: opaque pixels stay as they are and
          // transparent ones become the background.  Both come in long
          // runs, taken eight alpha bytes at a time.
          if (a == 255 || a == 0) {
            uint64_t word = a ? ~(uint64_t)0 : 0, w8;
            int end = x + 1;
            while (end + 8 <= bm->width && (memcpy(&w8, ap + end, 8), w8 == word)) end += 8;
            while (end < bm->width && ap[end] == a) ++end;
            if (a == 0) {
              if (grey) {
                memset(p, b0, 3 * (size_t)(end - x));
              } else {
                for (uint8_t *q = p; q < p + 3 * (size_t)(end - x); q += 3) {
                  q[0] = (uint8_t)b0;
                  q[1] = colour[1];
                  q[2] = (uint8_t)b2;
                }
              }
            }
            p += 3 * (size_t)(end - x - 1);
            x = end - 1;
            continue;
          }
          p[0] = (uint8_t)splashDiv255((255 - a) * b0 + a * p[0]);
          p[1] = (uint8_t)splashDiv255((255 - a) * colour[1] + a * p[1]);
          p[2] = (uint8_t)splashDiv255((255 - a) * b2 + a * p[2]);
        }
        break;
      }
      default:
        break;
    }
  }
  memset(bm->alpha, 255, (size_t)bm->width * bm->height);
}
