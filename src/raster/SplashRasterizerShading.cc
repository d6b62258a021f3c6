// Shaded fills: every pixel inside the clip takes a colour of its own, given
// row by row by the caller, and goes through the pixel pipe once, with the
// clip's coverage as its shape (so the clip's edges are anti-aliased as a
// fill's are, and no pixel is painted twice).
#include <algorithm>
#include <cmath>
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
  // No pixel outside a clip path's box is inside the clip: the fill keeps to
  // the boxes of the paths as well as to the clip's rectangle.
  for (int i = 0; i < clip->pathCount; ++i) {
    const SplashSpanScanner *sc = clip->scanners[i];
    auto toPixel = [&](int v) {
      return clip->antialias ? static_cast<int>(std::floor(v / 4.0)) : v;
    };
    x0 = std::max(x0, toPixel(sc->xMin));
    x1 = std::min(x1, toPixel(sc->xMax));
    y0 = std::max(y0, toPixel(sc->yMin));
    y1 = std::min(y1, toPixel(sc->yMax));
  }
  if (x0 > x1 || y0 > y1) return splashOk;
  int n = x1 - x0 + 1;
  std::vector<uint8_t> colours(3 * static_cast<size_t>(n)), painted(n), cover(n);
  SplashColor pixel = {0, 0, 0};
  SplashPixelPipe pipe;
  SplashPixelPipe::begin(r, &pipe, x0, y0, nullptr, pixel, s->fillAlpha, true, false);
  bool aa = clip->antialias && r->aaBuffer;
  bool whole = SplashClipRegion::testRect(clip, x0, y0, x1, y1) == splashClipAllInside;
  if (whole) std::fill(cover.begin(), cover.end(), 16);
  // Each row's clip coverage comes first: the colours are computed, and the
  // pixels visited, only between the first and the last covered pixel, and
  // runs of uncovered pixels inside are stepped over at once, so that a
  // complex clip costs what its spans cover.
  for (int y = y0; y <= y1; ++y) {
    int lo = x0, hi = x1;
    if (!whole) {
      if (aa) {
        SplashRasterBitmap *buf = r->aaBuffer;
        memset(SplashRasterBitmap::blockStart(buf), 0xff, static_cast<size_t>(buf->rowSize) * 4);
        int cx0 = x0, cx1 = x1;
        SplashClipRegion::clipAARow(clip, buf, &cx0, &cx1, y);
        lo = std::max(cx0, x0);
        hi = std::min(cx1, x1);
        for (int x = lo; x <= hi; ++x)
          cover[x - x0] = static_cast<uint8_t>(splash_aa::coverage(buf, x));
        while (lo <= hi && cover[lo - x0] == 0) ++lo;
        while (hi >= lo && cover[hi - x0] == 0) --hi;
      } else {
        SplashClipResult res = SplashClipRegion::testSpan(clip, x0, x1, y);
        if (res == splashClipAllOutside) continue;
        for (int x = x0; x <= x1; ++x)
          cover[x - x0] =
              res == splashClipAllInside || SplashClipRegion::testPoint(clip, x, y) ? 16 : 0;
        while (lo <= hi && cover[lo - x0] == 0) ++lo;
        while (hi >= lo && cover[hi - x0] == 0) --hi;
      }
      if (lo > hi) continue;
    }
    int m = hi - lo + 1;
    if (!src(data, y, lo, m, colours.data(), painted.data())) continue;
    const uint8_t *c = colours.data();
    bool placed = false, rowStarted = false;
    for (int i = 0; i < m; ++i, c += 3) {
      int t = painted[i] ? cover[lo + i - x0] : 0;
      if (t == 0) {
        placed = false;
        continue;
      }
      if (!placed) {
        // The first run of the row marks the row drawn; later runs move on
        // within it.
        if (rowStarted) {
          SplashPixelPipe::moveWithin(r, &pipe, lo + i, y);
        } else {
          SplashPixelPipe::moveTo(r, &pipe, lo + i, y);
          rowStarted = true;
        }
        placed = true;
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
