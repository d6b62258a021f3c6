// Shaded fills: every pixel inside the clip takes a colour of its own, given
// row by row by the caller, and goes through the pixel pipe once, with the
// clip's coverage as its shape (so the clip's edges are anti-aliased as a
// fill's are, and no pixel is painted twice).
#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/SplashClipRegion.h"
#include "raster/SplashPixelPipe.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashSpanScanner.h"

SplashStatus SplashRasterizer::fillShaded(SplashRasterizer *r, SplashShadedRowSource src,
                                          void *data) {
  SplashDrawState *s = r->state;
  SplashClipRegion *clip = s->clip;
  SplashRasterBitmap *bm = r->bitmap;
  int x0 = std::max(clip->xMinI, 0), x1 = std::min(clip->xMaxI, bm->width - 1);
  int y0 = std::max(clip->yMinI, 0), y1 = std::min(clip->yMaxI, bm->height - 1);
  if (x0 > x1 || y0 > y1) return splashOk;
  int n = x1 - x0 + 1;
  std::vector<uint8_t> colours(3 * static_cast<size_t>(n)), painted(n), cover(n);
  SplashColor pixel = {0, 0, 0};
  SplashPixelPipe pipe;
  SplashPixelPipe::begin(r, &pipe, x0, y0, nullptr, pixel, s->fillAlpha, true, false);
  bool aa = clip->antialias && r->aaBuffer;
  bool whole = SplashClipRegion::testRect(clip, x0, y0, x1, y1) == splashClipAllInside;
  if (whole) std::fill(cover.begin(), cover.end(), 16);
  for (int y = y0; y <= y1; ++y) {
    if (!src(data, y, x0, n, colours.data(), painted.data())) continue;
    if (!whole) {
      if (aa) {
        SplashRasterBitmap *buf = r->aaBuffer;
        memset(SplashRasterBitmap::blockStart(buf), 0xff, static_cast<size_t>(buf->rowSize) * 4);
        int cx0 = x0, cx1 = x1;
        SplashClipRegion::clipAARow(clip, buf, &cx0, &cx1, y);
        for (int x = x0; x <= x1; ++x)
          cover[x - x0] =
              x < cx0 || x > cx1 ? 0 : static_cast<uint8_t>(splash_aa::coverage(buf, x));
      } else {
        SplashClipResult res = SplashClipRegion::testSpan(clip, x0, x1, y);
        if (res == splashClipAllOutside) continue;
        for (int x = x0; x <= x1; ++x)
          cover[x - x0] =
              res == splashClipAllInside || SplashClipRegion::testPoint(clip, x, y) ? 16 : 0;
      }
    }
    SplashPixelPipe::moveTo(r, &pipe, x0, y);
    const uint8_t *c = colours.data();
    for (int i = 0; i < n; ++i, c += 3) {
      int t = painted[i] ? cover[i] : 0;
      if (t == 0) {
        SplashPixelPipe::skipPixel(r, &pipe);
        continue;
      }
      pixel[0] = c[0];
      pixel[1] = c[1];
      pixel[2] = c[2];
      pipe.shape = t == 16 ? 1.0 : r->aaGamma[t];
      SplashPixelPipe::putPixel(r, &pipe);
    }
  }
  // The buffer no longer holds the row drawAntialiasedPoint kept.
  if (aa && !whole) resetAAPointRow(r);
  return splashOk;
}
