// Glyph bitmaps, image masks and sampled images.
//
// Images of any size are mapped by their matrix onto the device grid and
// box-filtered with integer Bresenham steps: output row y takes the source
// rows from y * yp + (y * yq) / scaledHeight on (yp, yq being the quotient
// and remainder of the source height by the output height), and likewise
// for columns, so every source sample lands in exactly one output pixel when
// the image is reduced and every output pixel repeats its source sample when
// it is enlarged.  Shear is applied as a per-row offset of the columns and a
// per-column offset of the rows; a quarter turn swaps the roles of rows and
// columns.  Only the output rows and columns that can meet the clip are
// visited, so a page-filling matrix on a tiny image, or a huge destination
// box, costs no more than the pixels it reaches; source rows are still read
// in order, each once.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "raster/RenderedGlyph.h"
#include "raster/SplashClipRegion.h"
#include "raster/SplashFont.h"
#include "raster/SplashPixelPipe.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashSpanScanner.h"
#include "util/GMem.h"

// Glyphs -----------------------------------------------------------------------

SplashStatus SplashRasterizer::drawCharacter(SplashRasterizer *r, double x, double y, int32_t code,
                                             SplashFont *font) {
  double xt, yt;
  deviceTransform(r->state->matrix, x, y, &xt, &yt);
  if (!std::isfinite(xt) || !std::isfinite(yt)) return splashOk;
  int x0 = splashFloor(xt), y0 = splashFloor(yt);
  int xFrac = splashFloor((xt - x0) * 4), yFrac = splashFloor((yt - y0) * 4);
  xFrac = std::clamp(xFrac, 0, 3);
  yFrac = std::clamp(yFrac, 0, 3);
  RenderedGlyph glyph;
  memset(&glyph, 0, sizeof(glyph));
  if (!font || !font->lookupGlyph(code, xFrac, yFrac, &glyph)) return splashErrNoGlyph;
  SplashStatus status = drawGlyphBitmap(r, x0, y0, &glyph);
  if (glyph.freeData) gFree(glyph.data);
  return status;
}

SplashStatus SplashRasterizer::drawGlyphAt(SplashRasterizer *r, double x, double y,
                                           const RenderedGlyph *glyph) {
  double xt, yt;
  deviceTransform(r->state->matrix, x, y, &xt, &yt);
  if (!std::isfinite(xt) || !std::isfinite(yt)) return splashOk;
  return drawGlyphBitmap(r, splashFloor(xt), splashFloor(yt), glyph);
}

SplashStatus SplashRasterizer::drawGlyphBitmap(SplashRasterizer *r, int32_t x0, int32_t y0,
                                               const RenderedGlyph *glyph) {
  if (glyph->w <= 0 || glyph->h <= 0 || !glyph->data) return splashOk;
  int64_t left = static_cast<int64_t>(x0) - glyph->x, top = static_cast<int64_t>(y0) - glyph->y;
  int64_t right = left + glyph->w - 1, bottom = top + glyph->h - 1;
  SplashClipRegion *clip = r->state->clip;
  SplashRasterBitmap *bm = r->bitmap;
  // Rows and columns outside the bitmap are never visited, which also keeps
  // the box within int range for the clip test.
  int64_t visL = std::max<int64_t>(left, 0), visR = std::min<int64_t>(right, bm->width - 1);
  int64_t visT = std::max<int64_t>(top, 0), visB = std::min<int64_t>(bottom, bm->height - 1);
  if (visL > visR || visT > visB) return splashOk;
  SplashClipResult res =
      SplashClipRegion::testRect(clip, static_cast<int>(visL), static_cast<int>(visT),
                                 static_cast<int>(visR), static_cast<int>(visB));
  if (res == splashClipAllOutside) return splashOk;
  bool noClip = res == splashClipAllInside;
  SplashPixelPipe pipe;
  SplashPixelPipe::begin(r, &pipe, static_cast<int>(visL), static_cast<int>(visT),
                         r->state->fillPaint, nullptr, r->state->fillAlpha, glyph->antialiased != 0,
                         false);
  int64_t rowBytes = glyph->antialiased ? glyph->w : (glyph->w + 7) >> 3;
  for (int64_t yy = visT; yy <= visB; ++yy) {
    const uint8_t *p = glyph->data + (yy - top) * rowBytes;
    int y = static_cast<int>(yy);
    markDrawn(r, static_cast<int>(visL), static_cast<int>(visR), y);
    SplashPixelPipe::moveWithin(r, &pipe, static_cast<int>(visL), y);
    // A glyph's rows lie a bitmap row apart, a stride the processor does
    // not fetch ahead by itself: the destination two rows on is fetched here.
    if (yy + 2 <= visB) {
      const uint8_t *ahead = bm->row(y + 2);
      __builtin_prefetch(ahead + 3 * visL, 1);
      __builtin_prefetch(ahead + 3 * visR + 2, 1);
      if (bm->alpha) {
        const uint8_t *alphaAhead = bm->alpha + static_cast<intptr_t>(y + 2) * bm->width;
        __builtin_prefetch(alphaAhead + visL, 1);
        __builtin_prefetch(alphaAhead + visR, 1);
      }
    }
    if (glyph->antialiased && noClip) {
      SplashPixelPipe::putShapeRow(r, &pipe, p + (visL - left), static_cast<int>(visR - visL + 1));
      continue;
    }
    for (int64_t xx = visL; xx <= visR; ++xx) {
      int gx = static_cast<int>(xx - left);
      int x = static_cast<int>(xx);
      bool paint;
      if (glyph->antialiased) {
        uint8_t v = p[gx];
        paint = v != 0 && (noClip || SplashClipRegion::testPoint(clip, x, y));
        if (paint) pipe.shape = v / 255.0;
      } else {
        paint = (p[gx >> 3] & (0x80 >> (gx & 7))) != 0 &&
                (noClip || SplashClipRegion::testPoint(clip, x, y));
      }
      if (paint)
        SplashPixelPipe::putPixel(r, &pipe);
      else
        SplashPixelPipe::skipPixel(r, &pipe);
    }
  }
  return splashOk;
}

// Image geometry -------------------------------------------------------------

namespace {

struct ImageGeometry {
  bool turned;
  double xShear, yShear, yShear1;
  int64_t tx, ty;
  int64_t scaledWidth, scaledHeight;
  int xSign, ySign;
};

void extent(double t, double s, bool glyphMode, int64_t *start, int64_t *end) {
  if (glyphMode) {
    if (s >= 0) {
      *start = splashRound(t);
      *end = static_cast<int64_t>(splashRound(t + s)) - 1;
    } else {
      *start = static_cast<int64_t>(splashRound(t)) - 1;
      *end = splashRound(t + s);
    }
  } else if (s >= 0) {
    *start = splashFloor(t - 0.01);
    *end = splashFloor(t + s + 0.01);
  } else {
    *start = splashFloor(t + 0.01);
    *end = splashFloor(t + s - 0.01);
  }
}

// False for a matrix that maps the image to nothing usable (non-finite).
bool computeGeometry(const double *m, bool glyphMode, ImageGeometry *g) {
  double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  double xScale, yScale;
  g->turned = std::fabs(b) > std::fabs(a);
  if (!g->turned) {
    xScale = a;
    yScale = d - b * c / a;
    g->xShear = c / yScale;
    g->yShear = b / a;
  } else {
    xScale = -b;
    yScale = c - a * d / b;
    g->xShear = -d / yScale;
    g->yShear = -a / b;
  }
  if (!std::isfinite(xScale) || !std::isfinite(yScale) || !std::isfinite(g->xShear) ||
      !std::isfinite(g->yShear) || !std::isfinite(e) || !std::isfinite(f))
    return false;
  int64_t sx0, sx1, sy0, sy1;
  if (!g->turned) {
    // Image columns run along device x from e, rows along device y from f.
    extent(e, xScale, glyphMode, &sx0, &sx1);
    extent(f, yScale, glyphMode, &sy0, &sy1);
    g->tx = sx0;
    g->ty = sy0;
  } else {
    // Turned a quarter: image columns run along device y (upwards for a
    // positive scale), rows along device x.
    extent(f, -xScale, glyphMode, &sx0, &sx1);
    extent(e, yScale, glyphMode, &sy0, &sy1);
    g->tx = sy0;
    g->ty = sx0;
  }
  g->scaledWidth = std::min<int64_t>(std::llabs(sx1 - sx0) + 1, 0x7fffffff);
  g->scaledHeight = std::min<int64_t>(std::llabs(sy1 - sy0) + 1, 0x7fffffff);
  g->xSign = xScale < 0 ? -1 : 1;
  g->ySign = yScale < 0 ? -1 : 1;
  g->yShear1 = g->xSign * g->yShear;
  return true;
}

inline int64_t truncI(double v) {
  return splashSatInt(v);
}

// The device box of the image, for the clip test.
void imageBox(const ImageGeometry &g, int64_t *bx0, int64_t *by0, int64_t *bx1, int64_t *by1) {
  int64_t W = g.scaledWidth - 1, H = g.scaledHeight - 1;
  int64_t ux = g.xSign * W;
  int64_t lx = splashRound(g.xShear * g.ySign * H);
  int64_t rx = ux + lx;
  int64_t cu[4] = {0, ux, lx, rx};
  int64_t cv[4] = {0, truncI(g.yShear * ux), g.ySign * H + truncI(g.yShear * lx),
                   g.ySign * H + truncI(g.yShear * rx)};
  for (int i = 0; i < 4; ++i) {
    int64_t X = g.turned ? g.tx + cv[i] : g.tx + cu[i];
    int64_t Y = g.turned ? g.ty - cu[i] : g.ty + cv[i];
    if (i == 0) {
      *bx0 = *bx1 = X;
      *by0 = *by1 = Y;
    } else {
      *bx0 = std::min(*bx0, X);
      *bx1 = std::max(*bx1, X);
      *by0 = std::min(*by0, Y);
      *by1 = std::max(*by1, Y);
    }
  }
}

inline int clampInt(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

// Reads source rows in order and keeps, for the block of rows an output row
// needs, the per-column sums of each channel.  A walk in bands keeps the
// blocks of several output rows at once, one slot each.  Sums of type T:
// the narrowest type that holds a block's sums, as less memory is read
// for every pixel.
template <typename T>
struct RowBlock {
  int w, h, channels;
  int rowsRead = 0;
  int64_t blockStart = -1;
  int lastSlot = 0;
  bool lastEmpty = false;
  std::vector<uint8_t> row;
  std::vector<T> sums;  // slots * w * channels
  bool (*maskSrc)(void *, uint8_t *) = nullptr;
  bool (*imageSrc)(void *, uint8_t *, uint8_t *) = nullptr;
  void *data = nullptr;
  int colorBytes = 1;
  bool hasAlpha = false;

  size_t slotSize() const { return static_cast<size_t>(w) * channels; }
  void setSlots(int n) { sums.assign(slotSize() * n, 0); }

  void readOne(T *acc) {
    if (rowsRead >= h) return;
    if (maskSrc) {
      maskSrc(data, row.data());
    } else {
      imageSrc(data, row.data(),
               hasAlpha ? row.data() + static_cast<size_t>(w) * colorBytes : nullptr);
    }
    ++rowsRead;
    if (!acc) return;
    if (maskSrc) {
      for (int i = 0; i < w; ++i) acc[i] += row[i];
    } else if (!hasAlpha) {
      // The sums interleave the channels as the row does.
      const uint8_t *cp = row.data();
      size_t n = static_cast<size_t>(w) * colorBytes;
      for (size_t i = 0; i < n; ++i) acc[i] += cp[i];
    } else {
      const uint8_t *cp = row.data();
      const uint8_t *ap = row.data() + static_cast<size_t>(w) * colorBytes;
      T *sp = acc;
      for (int i = 0; i < w; ++i, sp += channels) {
        for (int k = 0; k < colorBytes; ++k) sp[k] += cp[i * colorBytes + k];
        if (hasAlpha) sp[colorBytes] += ap[i];
      }
    }
  }
  // The sums of the n source rows from start, loaded into slot, or null for
  // a block of a mask that paints nothing.  The block loaded last is kept as
  // it is: shared where the caller still holds its slot, else copied into
  // slot.
  const T *load(int slot, int64_t start, int64_t n, bool share) {
    T *dst = sums.data() + slotSize() * slot;
    if (start == blockStart) {
      if (lastEmpty) return nullptr;
      const T *last = sums.data() + slotSize() * lastSlot;
      if (share || lastSlot == slot) return last;
      std::copy(last, last + slotSize(), dst);
      lastSlot = slot;
      return dst;
    }
    while (rowsRead < start) readOne(nullptr);
    std::fill(dst, dst + slotSize(), 0);
    for (int64_t i = 0; i < n; ++i) readOne(dst);
    blockStart = start;
    lastSlot = slot;
    lastEmpty = maskSrc && std::all_of(dst, dst + slotSize(), [](T v) { return v == 0; });
    return lastEmpty ? nullptr : dst;
  }
  void finish() {
    while (rowsRead < h) readOne(nullptr);
  }
};

// A quarter-turned image without shear maps output rows to device columns
// one to one; it is walked in bands of output rows so that the pixels are
// written along device rows.
bool walksInBands(const ImageGeometry &g) {
  return g.turned && g.xShear == 0 && g.yShear == 0;
}

// The first source column of output column x, x * xp + (x * xq) / SW, stepped
// without a division.
struct ColumnSteps {
  int64_t xp, xq, SW;
  int64_t col = 0, rem = 0;
  void start(int64_t x) {
    col = x * xp + (x * xq) / SW;
    rem = (x * xq) % SW;
  }
  // The first source column of the current output column and, in nCols,
  // how many it averages (none past the image's width); then steps on.
  int64_t take(int w, int64_t *nCols) {
    int64_t c0 = col;
    col += xp;
    rem += xq;
    if (rem >= SW) {
      rem -= SW;
      ++col;
    }
    *nCols = std::max<int64_t>(col - c0, 1);
    if (c0 + *nCols > w) *nCols = w - c0;
    return c0;
  }
};

// putPixelAt's direct store, taken in place for the pixels of an image
// that replace the destination (an opaque pipe, or one opaque at full shape
// with shape 1), into an RGB8 or BGR8 bitmap with no soft mask or group.
struct DirectStore {
  SplashRasterizer *rast;
  SplashRasterBitmap *bm;
  bool usable, always, bgr;

  DirectStore(SplashRasterizer *r, const SplashPixelPipe &pipe) : rast(r), bm(r->bitmap) {
    SplashDrawState *s = r->state;
    usable = !s->softMask && !s->inNonIsolatedGroup &&
             (bm->mode == splashModeRGB8 || bm->mode == splashModeBGR8);
    always = pipe.noTransparency && !s->blendFunction;
    bgr = bm->mode == splashModeBGR8;
  }
  // False, storing nothing, where putPixelAt would composite a pixel of
  // this shape.
  bool put(const SplashPixelPipe &pipe, double shape, int x, int y) const {
    if (!usable || !(always || (pipe.opaqueAtFullShape && shape == 1.0))) return false;
    SplashRasterizer::markDrawn(rast, x, x, y);
    uint8_t *d = bm->row(y) + 3 * static_cast<intptr_t>(x);
    SplashColorConstPtr c = pipe.sourceColor;
    d[0] = bgr ? c[2] : c[0];
    d[1] = c[1];
    d[2] = bgr ? c[0] : c[2];
    if (bm->alpha) bm->alpha[static_cast<intptr_t>(y) * bm->width + x] = 255;
    return true;
  }
  // True where put stores every pixel of shape 1.
  bool storesFullShape(const SplashPixelPipe &pipe) const {
    return usable && (always || pipe.opaqueAtFullShape);
  }
  // put for each pixel x0..x1 of row y with shape 1 (storesFullShape).
  void putSpan(const SplashPixelPipe &pipe, int x0, int x1, int y) const {
    SplashRasterizer::markDrawn(rast, x0, x1, y);
    uint8_t *d = bm->row(y) + 3 * static_cast<intptr_t>(x0);
    SplashColorConstPtr c = pipe.sourceColor;
    const uint8_t b0 = bgr ? c[2] : c[0], b1 = c[1], b2 = bgr ? c[0] : c[2];
    const size_t n = static_cast<size_t>(x1 - x0 + 1);
    if (b0 == b1 && b1 == b2) {
      memset(d, b0, 3 * n);
    } else {
      for (size_t i = 0; i < n; ++i, d += 3) {
        d[0] = b0;
        d[1] = b1;
        d[2] = b2;
      }
    }
    if (bm->alpha) memset(bm->alpha + static_cast<intptr_t>(y) * bm->width + x0, 255, n);
  }
};

// The pixels of one device row that a mask covers whole, gathered into
// spans of adjacent columns (met in either direction) and stored by
// DirectStore::putSpan.
struct MaskSpans {
  const DirectStore &direct;
  const SplashPixelPipe &pipe;
  int y;
  int lo = 0, hi = -1;

  void add(int x) {
    if (lo <= hi) {
      if (x == hi + 1) {
        hi = x;
        return;
      }
      if (x == lo - 1) {
        lo = x;
        return;
      }
      flush();
    }
    lo = hi = x;
  }
  void flush() {
    if (lo <= hi) direct.putSpan(pipe, lo, hi, y);
    hi = lo - 1;
  }
};

// True when the n coverage bytes from c are all 16 (full coverage).
inline bool fullCoverage(const uint8_t *c, int64_t n) {
  const uint64_t full = 0x1010101010101010ULL;
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    memcpy(&v, c + i, 8);
    if (v != full) return false;
  }
  for (; i < n; ++i)
    if (c[i] != 16) return false;
  return true;
}

// The anti-aliased clip coverage (0..16) of the device pixels an image can
// reach, one row computed the first time a pixel of it is drawn.  A quarter
// turned image is drawn down device columns, so every point is on a new
// row: clipping the anti-aliasing buffer once per row and keeping the
// coverage makes such a walk cost per pixel drawn, as an upright one does.
// The coverage is stored in the walk's order (by columns for a walk down
// columns), so that the reads, which stall the walk, run along memory.
// The rows are bounded by the image's box and the bitmap; a box too large
// to keep leaves every point to drawAntialiasedPoint, which gives the same
// coverage row by row.
struct ClipCoverage {
  static constexpr int64_t kMaxBytes = static_cast<int64_t>(1) << 26;
  SplashRasterizer *r;
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  int64_t cols = 0, rows = 0;
  bool byColumns;
  // A clip without paths cuts rows by its integer bounds only, so every row
  // in them has the same coverage.
  bool oneRow = false;
  bool usable = false;
  std::vector<uint8_t> cov;
  std::vector<uint8_t> done;
  // The device row drawPoint met last (by rows only), and its columns that
  // are inside both the box and the clip's bounds.
  int lastY = INT32_MIN, lastLo = 0, lastHi = -1;
  size_t lastBase = 0;

  // The box of the image in device pixels; the margin keeps the shear's
  // last step.
  ClipCoverage(SplashRasterizer *rast, bool byCols, int64_t bx0, int64_t by0, int64_t bx1,
               int64_t by1)
      : r(rast), byColumns(byCols) {
    SplashClipRegion *clip = r->state->clip;
    int64_t lx = std::max<int64_t>({bx0 - 2, 0, static_cast<int64_t>(clip->xMinI)});
    int64_t hx = std::min<int64_t>(
        {bx1 + 2, static_cast<int64_t>(r->bitmap->width) - 1, static_cast<int64_t>(clip->xMaxI)});
    int64_t ly = std::max<int64_t>({by0 - 2, 0, static_cast<int64_t>(clip->yMinI)});
    int64_t hy = std::min<int64_t>(
        {by1 + 2, static_cast<int64_t>(r->bitmap->height) - 1, static_cast<int64_t>(clip->yMaxI)});
    if (lx > hx || ly > hy) return;
    x0 = static_cast<int>(lx);
    x1 = static_cast<int>(hx);
    y0 = static_cast<int>(ly);
    y1 = static_cast<int>(hy);
    cols = hx - lx + 1;
    oneRow = clip->pathCount == 0;
    rows = oneRow ? 1 : hy - ly + 1;
    usable = cols * rows <= kMaxBytes;
  }

  int64_t rowOf(int y) const { return oneRow ? 0 : y - y0; }

  void fillRow(int y) {
    if (cov.empty()) {
      cov.resize(static_cast<size_t>(cols * rows));
      done.assign(static_cast<size_t>(rows), 0);
    }
    SplashRasterBitmap *buf = r->aaBuffer;
    memset(SplashRasterBitmap::blockStart(buf), 0xff, static_cast<size_t>(buf->rowSize) * 4);
    int cx0 = 0, cx1 = r->bitmap->width - 1;
    SplashClipRegion::clipAARow(r->state->clip, buf, &cx0, &cx1, y);
    size_t step = byColumns ? static_cast<size_t>(rows) : 1;
    uint8_t *c = cov.data() +
                 (byColumns ? static_cast<size_t>(rowOf(y)) : static_cast<size_t>(rowOf(y) * cols));
    for (int x = x0; x <= x1; ++x, c += step)
      *c = static_cast<uint8_t>(splash_aa::coverage(buf, x));
    // The buffer no longer holds the row drawAntialiasedPoint kept.
    SplashRasterizer::resetAAPointRow(r);
    done[rowOf(y)] = 1;
  }

  // The coverage of device row y, indexed by x - x0 and valid for columns
  // lo..hi, or null where the row's points must go through drawPoint.
  const uint8_t *rowAt(int y, int *lo, int *hi) {
    SplashClipRegion *clip = r->state->clip;
    if (!usable || byColumns || y < y0 || y > y1 || y < clip->yMinI || y > clip->yMaxI)
      return nullptr;
    if (cov.empty() || !done[rowOf(y)]) fillRow(y);
    *lo = std::max(x0, clip->xMinI);
    *hi = std::min(x1, clip->xMaxI);
    return cov.data() + static_cast<size_t>(rowOf(y) * cols);
  }

  // Draws the pipe's pixel at (x, y) with the given shape as
  // drawAntialiasedPoint does.  Pixels outside the clip's integer bounds
  // have no coverage.
  void drawPoint(SplashPixelPipe *pipe, int x, int y, double shape, const DirectStore &direct) {
    // A point on the row of the previous one, inside its columns, reads the
    // coverage straight away.
    if (y != lastY || x < lastLo || x > lastHi) {
      SplashClipRegion *clip = r->state->clip;
      if (x < clip->xMinI || x > clip->xMaxI || y < clip->yMinI || y > clip->yMaxI) return;
      if (!usable || x < x0 || x > x1 || y < y0 || y > y1) {
        pipe->shape = shape;
        SplashRasterizer::drawAntialiasedPoint(r, pipe, x, y);
        return;
      }
      if (cov.empty() || !done[rowOf(y)]) fillRow(y);
      if (byColumns) {
        putCovered(pipe, cov[static_cast<size_t>((x - x0) * rows + rowOf(y))], shape, x, y, direct);
        return;
      }
      lastY = y;
      lastLo = std::max(x0, clip->xMinI);
      lastHi = std::min(x1, clip->xMaxI);
      lastBase = static_cast<size_t>(rowOf(y) * cols);
    }
    putCovered(pipe, cov[lastBase + static_cast<size_t>(x - x0)], shape, x, y, direct);
  }

  // Draws the pixel at (x, y) with the given shape under clip coverage t.
  void putCovered(SplashPixelPipe *pipe, int t, double shape, int x, int y,
                  const DirectStore &direct) {
    if (t == 0) return;
    // Full coverage weighs 1 exactly.
    if (t != 16) shape *= r->aaGamma[t];
    if (direct.put(*pipe, shape, x, y)) return;
    pipe->shape = shape;
    SplashPixelPipe::putPixelAt(r, pipe, x, y);
  }
};

// Walks the visible output pixels of an image.  pixel(sums, srcCol, nCols,
// nRows, x, y, rowAnswer) draws one output pixel at device (x, y) from the
// block of source columns srcCol.. whose column sums the RowBlock holds at
// sums.  A walk in bands first offers each device row's run of pixels to
// run(sums, nRows, n, dxFirst, up, srcCol, nCols, dy): pixel i of the run,
// at device (dxFirst + i, dy), takes slot up ? i : n - 1 - i; where run
// answers false the run is drawn pixel by pixel.
template <typename T, typename PixelFn, typename RunFn, typename RowRunFn>
void walkImage(SplashRasterizer *r, const ImageGeometry &g, SplashClipResult boxRes, int w, int h,
               RowBlock<T> &rows, PixelFn pixel, RunFn run, RowRunFn rowRun) {
  SplashClipRegion *clip = r->state->clip;
  SplashRasterBitmap *bm = r->bitmap;
  int64_t SW = g.scaledWidth, SH = g.scaledHeight;
  int64_t yp = h / SH, yq = h % SH, xp = w / SW, xq = w % SW;
  auto srcRow = [&](int64_t y) { return y * yp + (y * yq) / SH; };
  ColumnSteps cols{xp, xq, SW};
  int64_t cx0 = std::max<int64_t>(clip->xMinI, 0),
          cx1 = std::min<int64_t>(clip->xMaxI, bm->width - 1);
  int64_t cy0 = std::max<int64_t>(clip->yMinI, 0),
          cy1 = std::min<int64_t>(clip->yMaxI, bm->height - 1);
  if (cx0 > cx1 || cy0 > cy1) return;
  // Output rows that can meet the clip rectangle: the row offset is linear in
  // the device position (|yShear| <= 1), so its range over the rectangle's
  // corners, with a margin for rounding, bounds the rows.
  double lo = 0, hi = 0;
  for (int i = 0; i < 4; ++i) {
    double X = (i & 1) ? static_cast<double>(cx1) + 1 : static_cast<double>(cx0);
    double Y = (i & 2) ? static_cast<double>(cy1) + 1 : static_cast<double>(cy0);
    double yr = g.turned ? (X - g.tx) - g.yShear * (g.ty - Y) : (Y - g.ty) - g.yShear * (X - g.tx);
    if (i == 0 || yr < lo) lo = yr;
    if (i == 0 || yr > hi) hi = yr;
  }
  lo -= 3;
  hi += 3;
  double ylo = g.ySign > 0 ? lo : -hi, yhi = g.ySign > 0 ? hi : -lo;
  auto toRow = [](double v) { return static_cast<int64_t>(std::clamp(v, -1.0, 4e18)); };
  int64_t yFirst = std::max<int64_t>(0, toRow(std::floor(ylo)));
  int64_t yLast = std::min<int64_t>(SH - 1, toRow(std::ceil(yhi)));
  // The source rows of output row y, or false past the image's last row.
  auto rowBlock = [&](int64_t y, int64_t *s0, int64_t *nRows) {
    *s0 = srcRow(y);
    *nRows = std::max<int64_t>(srcRow(y + 1) - *s0, 1);
    if (*s0 + *nRows > h) *nRows = h - *s0;
    return *nRows > 0;
  };

  if (walksInBands(g)) {
    // Output row y is device column tx + ySign * y, output column x device
    // row ty - xSign * x; every pixel is drawn as by the row walk below, in
    // another order, and no two pixels meet.
    int64_t a = g.ty - cy1, b = g.ty - cy0;
    int64_t xLo = std::max<int64_t>(g.xSign > 0 ? a : -b, 0);
    int64_t xHi = std::min<int64_t>(g.xSign > 0 ? b : -a, SW - 1);
    const int kMaxBand = 64;
    int band = static_cast<int>(std::clamp<int64_t>(
        (static_cast<int64_t>(4) << 20) / (static_cast<int64_t>(rows.slotSize()) * sizeof(T)), 1,
        kMaxBand));
    rows.setSlots(band);
    const T *sums[kMaxBand];
    int64_t nRows[kMaxBand];
    for (int64_t yb = yFirst; yb <= yLast; yb += band) {
      int n = static_cast<int>(std::min<int64_t>(band, yLast - yb + 1));
      bool loaded = false;
      for (int j = 0; j < n; ++j) {
        int64_t s0;
        sums[j] = nullptr;
        if (!rowBlock(yb + j, &s0, &nRows[j])) continue;
        sums[j] = rows.load(j, s0, nRows[j], loaded);
        loaded = true;
      }
      if (xLo > xHi) continue;
      cols.start(xLo);
      for (int64_t x = xLo; x <= xHi; ++x) {
        int64_t nCols, c0 = cols.take(w, &nCols);
        int64_t dy = g.ty - g.xSign * x;
        if (nCols <= 0 || dy < 0 || dy >= bm->height) continue;
        int64_t dxFirst = g.ySign > 0 ? g.tx + yb : g.tx - (yb + n - 1);
        if (run(sums, nRows, n, dxFirst, g.ySign > 0, static_cast<int>(c0), static_cast<int>(nCols),
                static_cast<int>(dy)))
          continue;
        for (int i = 0; i < n; ++i) {
          int j = g.ySign > 0 ? i : n - 1 - i;
          int64_t dx = g.tx + g.ySign * (yb + j);
          if (sums[j] && dx >= 0 && dx < bm->width)
            pixel(sums[j], static_cast<int>(c0), static_cast<int>(nCols),
                  static_cast<int>(nRows[j]), static_cast<int>(dx), static_cast<int>(dy), boxRes);
        }
      }
    }
    return;
  }

  rows.setSlots(1);
  // An upright image without shear draws each output row on one device row,
  // from device column tx + xSign * x; rowRun may draw such a row whole.
  bool upright = !g.turned && g.xShear == 0 && g.yShear == 0;
  for (int64_t y = yFirst; y <= yLast; ++y) {
    int64_t s0, nRows;
    if (!rowBlock(y, &s0, &nRows)) continue;
    const T *sums = rows.load(0, s0, nRows, false);
    if (!sums) continue;
    int64_t k1 = splashRound(g.xShear * g.ySign * static_cast<double>(y));
    // The columns whose device position lies in the clip rectangle.
    int64_t a, b;
    if (!g.turned) {
      a = cx0 - g.tx - k1;
      b = cx1 - g.tx - k1;
    } else {
      a = g.ty - cy1 - k1;
      b = g.ty - cy0 - k1;
    }
    int64_t xLo = g.xSign > 0 ? a : -b, xHi = g.xSign > 0 ? b : -a;
    xLo = std::max<int64_t>(xLo, 0);
    xHi = std::min<int64_t>(xHi, SW - 1);
    if (xLo > xHi) continue;
    SplashClipResult rowRes = boxRes;
    if (boxRes != splashClipAllInside && !g.turned &&
        truncI(g.yShear * k1) == truncI(g.yShear * (g.xSign * (SW - 1) + k1))) {
      int64_t devY = g.ty + g.ySign * y + truncI(g.yShear * k1);
      int64_t ra = g.tx + k1 + g.xSign * xLo, rb = g.tx + k1 + g.xSign * xHi;
      if (ra > rb) std::swap(ra, rb);
      if (devY < cy0 || devY > cy1) continue;
      rowRes = SplashClipRegion::testSpan(clip, clampInt(ra), clampInt(rb), static_cast<int>(devY));
      if (rowRes == splashClipAllOutside) continue;
    }
    if (upright && rowRun(sums, s0, static_cast<int>(nRows), static_cast<int>(xLo),
                          static_cast<int>(xHi), static_cast<int>(g.ty + g.ySign * y), rowRes))
      continue;
    int64_t x1 = k1 + g.xSign * xLo;
    double y1 = g.ySign * static_cast<double>(y) + g.yShear * x1;
    if (g.yShear1 < 0) y1 += 0.999;
    cols.start(xLo);
    for (int64_t x = xLo; x <= xHi; ++x) {
      int64_t nCols, c0 = cols.take(w, &nCols);
      int64_t dx, dy;
      if (!g.turned) {
        dx = g.tx + x1;
        dy = g.ty + truncI(y1);
      } else {
        dx = g.tx + truncI(y1);
        dy = g.ty - x1;
      }
      // The shear offsets can step one pixel past the box: keep to the
      // bitmap even where the clip test is skipped.
      if (nCols > 0 && dx >= 0 && dx < bm->width && dy >= 0 && dy < bm->height)
        pixel(sums, static_cast<int>(c0), static_cast<int>(nCols), static_cast<int>(nRows),
              static_cast<int>(dx), static_cast<int>(dy), rowRes);
      x1 += g.xSign;
      y1 += g.yShear1;
    }
  }
}

// walkImage over all the source rows, with sums of the narrowest type that
// holds the sum of a block's rows of bytes (a block takes at most
// h / scaledHeight + 1 rows); setup(rows) fills in the source.
template <typename SetupFn, typename PixelFn, typename RunFn, typename RowRunFn>
void walkWithSums(SplashRasterizer *r, const ImageGeometry &g, SplashClipResult boxRes, int w,
                  int h, SetupFn setup, PixelFn pixel, RunFn run, RowRunFn rowRun) {
  auto walk = [&](auto &rows) {
    setup(rows);
    walkImage(r, g, boxRes, w, h, rows, pixel, run, rowRun);
    rows.finish();
  };
  int64_t maxRows = h <= g.scaledHeight ? 1 : h / g.scaledHeight + 1;
  if (maxRows == 1) {
    RowBlock<uint8_t> rows;
    walk(rows);
  } else if (maxRows * 0xff <= 0xffff) {
    RowBlock<uint16_t> rows;
    walk(rows);
  } else {
    RowBlock<int64_t> rows;
    walk(rows);
  }
}

}  // namespace

SplashStatus SplashRasterizer::fillMaskImage(SplashRasterizer *r, SplashImageMaskSource src,
                                             void *data, int32_t w, int32_t h, const double *matrix,
                                             bool glyphMode) {
  const double *m = matrix;
  if (std::fabs(m[0] * m[3] - m[1] * m[2]) < 0.000001) return splashErrSingularMatrix;
  if (w <= 0 || h <= 0) return splashOk;
  // Column sums take 8 bytes a sample: widths past the allocator's limit
  // draw nothing rather than ask for an unbounded buffer.
  if (static_cast<int64_t>(w) * 8 >= 0x7fffffff) return splashOk;
  auto setup = [&](auto &rows) {
    rows.w = w;
    rows.h = h;
    rows.channels = 1;
    rows.maskSrc = src;
    rows.data = data;
    rows.row.resize(w);
  };
  ImageGeometry g;
  if (!computeGeometry(m, glyphMode, &g)) {
    RowBlock<uint8_t> rows;
    setup(rows);
    rows.finish();
    return splashOk;
  }
  int64_t bx0, by0, bx1, by1;
  imageBox(g, &bx0, &by0, &bx1, &by1);
  SplashClipResult boxRes = SplashClipRegion::testRect(r->state->clip, clampInt(bx0), clampInt(by0),
                                                       clampInt(bx1), clampInt(by1));
  SplashPixelPipe pipe;
  SplashPixelPipe::begin(r, &pipe, 0, 0, r->state->fillPaint, nullptr, r->state->fillAlpha, true,
                         false);
  bool aa = r->vectorAntialias && r->aaBuffer;
  if (aa) resetAAPointRow(r);
  ClipCoverage coverage(r, g.turned && !walksInBands(g),
                        aa && boxRes != splashClipAllInside ? bx0 : 0, by0,
                        aa && boxRes != splashClipAllInside ? bx1 : -1, by1);
  DirectStore direct(r, pipe);
  auto pixel = [&](const auto *sums, int c0, int nCols, int nRows, int x, int y,
                   SplashClipResult rowRes) {
    int64_t sum = 0;
    for (int i = 0; i < nCols; ++i) sum += sums[c0 + i];
    if (sum == 0) return;
    int64_t n = static_cast<int64_t>(nRows) * nCols;
    double shape = sum >= n ? 1.0 : static_cast<double>(sum) / static_cast<double>(n);
    if (aa && rowRes != splashClipAllInside) {
      coverage.drawPoint(&pipe, x, y, shape, direct);
    } else if (rowRes != splashClipAllInside || !direct.put(pipe, shape, x, y)) {
      pipe.shape = shape;
      drawClippedPoint(r, &pipe, x, y, rowRes == splashClipAllInside);
    }
  };
  // Pixels the mask covers whole, inside the clip with full coverage, are
  // stored as spans where the direct store takes them; covRow holds the
  // clip coverage of row y (indexed by x - coverage.x0, valid in
  // covLo..covHi), null where the whole row is inside the clip.  False
  // where the row's pixels must each go through pixel.
  const bool spans = direct.storesFullShape(pipe) && (aa || boxRes == splashClipAllInside);
  auto spanRow = [&](int y, SplashClipResult rowRes, const uint8_t **covRow, int *covLo,
                     int *covHi) {
    if (!spans) return false;
    *covRow = nullptr;
    if (rowRes == splashClipAllInside) return true;
    if (!aa) return false;
    *covRow = coverage.rowAt(y, covLo, covHi);
    if (!*covRow) return false;
    *covRow -= coverage.x0;
    return true;
  };
  auto fullAt = [](const uint8_t *covRow, int covLo, int covHi, int x) {
    return !covRow || (x >= covLo && x <= covHi && covRow[x] == 16);
  };
  // A band's run along a device row: most samples of a mask paint nothing,
  // and those are passed over with the loop's values in locals (the
  // pixels' byte stores would otherwise make them reload).
  const int width = r->bitmap->width;
  auto run = [&](const auto *const *sums, const int64_t *nRows, int n, int64_t dxFirst, bool up,
                 int c0, int nCols, int dy) {
    const uint8_t *covRow = nullptr;
    int covLo = 0, covHi = -1;
    bool inSpans = spanRow(dy, boxRes, &covRow, &covLo, &covHi);
    MaskSpans painted{direct, pipe, dy};
    // The pixels of the run inside the bitmap.
    const int iFrom = static_cast<int>(std::max<int64_t>(0, -dxFirst));
    const int iTo = static_cast<int>(std::min<int64_t>(n, width - dxFirst));
    for (int i = iFrom; i < iTo; ++i) {
      int j = up ? i : n - 1 - i;
      const auto *sj = sums[j];
      if (!sj) continue;
      const auto *sp = sj + c0;
      int64_t sum = sp[0];
      for (int k = 1; k < nCols; ++k) sum += sp[k];
      if (sum == 0) continue;
      int x = static_cast<int>(dxFirst + i);
      if (inSpans && sum >= nRows[j] * nCols && fullAt(covRow, covLo, covHi, x)) {
        painted.add(x);
        continue;
      }
      painted.flush();
      pixel(sj, c0, nCols, static_cast<int>(nRows[j]), x, dy, boxRes);
    }
    painted.flush();
    return true;
  };
  // An upright row: as the band's run, along the device row.
  int64_t xp = w / g.scaledWidth, xq = w % g.scaledWidth;
  auto rowRun = [&](const auto *sums, int64_t, int nRows, int xLo, int xHi, int dy,
                    SplashClipResult rowRes) {
    if (dy < 0 || dy >= r->bitmap->height) return true;
    const uint8_t *covRow = nullptr;
    int covLo = 0, covHi = -1;
    if (!spanRow(dy, rowRes, &covRow, &covLo, &covHi)) return false;
    MaskSpans painted{direct, pipe, dy};
    ColumnSteps steps{xp, xq, g.scaledWidth};
    steps.start(xLo);
    for (int x = xLo; x <= xHi; ++x) {
      int64_t nCols, c0 = steps.take(w, &nCols);
      if (nCols <= 0) continue;
      int dx = static_cast<int>(g.tx) + g.xSign * x;
      if (dx < 0 || dx >= width) continue;
      int64_t sum = 0;
      for (int64_t k = 0; k < nCols; ++k) sum += sums[c0 + k];
      if (sum == 0) continue;
      if (sum >= nRows * nCols && fullAt(covRow, covLo, covHi, dx)) {
        painted.add(dx);
        continue;
      }
      painted.flush();
      pixel(sums, static_cast<int>(c0), static_cast<int>(nCols), nRows, dx, dy, rowRes);
    }
    painted.flush();
    return true;
  };
  walkWithSums(r, g, boxRes, w, h, setup, pixel, run, rowRun);
  return splashOk;
}

namespace {

// One scaled image being drawn: what its phases share.  The walk hands each
// output pixel to drawPixel, each device row's run of a walk in bands to
// drawBandRun and each whole upright row to drawUprightRow; the last two
// store runs of single samples under full coverage straight into the bitmap
// and answer false where the pixels must go one by one.  The pipe reads
// its colour from pixel.
struct ScaledImageDraw {
  SplashRasterizer *r;
  const ImageGeometry &g;
  SplashClipResult boxRes;
  int w;
  int colorBytes, channels;
  bool hasAlpha, aaPath;
  SplashColorPtr pixel;
  SplashPixelPipe &pipe;
  ClipCoverage &coverage;
  const DirectStore &direct;
  SplashRasterBitmap *bm;
  // Runs of single samples with full coverage replace the destination
  // without the pipe: the bytes direct.put would store.
  bool runs;
  // Source columns per output column: xp and a remainder xq of scaledWidth.
  int64_t xp, xq;
  // The averaging factor of the last block size, kept: blocks take at most
  // two widths and one height per row.
  int mulRows = 0, mulCols = 0;
  double pixMul = 1;
  // The clip coverage of the device row met last.
  int covY = INT32_MIN, covLo = 0, covHi = -1;
  const uint8_t *covRow = nullptr;
  // Whether the slots of the band run met last are all plain.
  int64_t plainFirst = INT64_MIN;
  int plainCount = 0;
  bool plainSlots = false;
  // The upright row stored last: its source rows and columns.
  int64_t prevS0 = -1;
  int prevRows = 0, prevLo = 0, prevHi = -1, prevY = -1;

  // Gives the row source of the walk its geometry and buffer.
  template <typename Rows>
  void setUpRows(Rows &rows, SplashImageSource src, void *data, int h) const {
    rows.w = w;
    rows.h = h;
    rows.colorBytes = colorBytes;
    rows.hasAlpha = hasAlpha;
    rows.channels = channels;
    rows.imageSrc = src;
    rows.data = data;
    rows.row.resize(static_cast<size_t>(w) * channels);
  }

  // The clip coverage of device row y (see ClipCoverage::rowAt), looked up
  // once per row met.
  const uint8_t *coverageRow(int y) {
    if (y != covY) {
      covY = y;
      covRow = coverage.rowAt(y, &covLo, &covHi);
    }
    return covRow;
  }

  template <typename T>
  __attribute__((always_inline)) inline void drawPixel(const T *sums, int c0, int nCols, int nRows,
                                                       int x, int y, SplashClipResult rowRes);
  template <typename T>
  bool drawBandRun(const T *const *sums, const int64_t *nRows, int n, int64_t dxFirst, bool up,
                   int c0, int nCols, int dy);
  template <typename T>
  bool drawUprightRow(const T *sums, int64_t s0, int nRows, int xLo, int xHi, int dy,
                      SplashClipResult rowRes);
  // Stores one sample (its colour bytes) at x of a device row, opaque.
  template <typename T>
  void storeSample(const T *sp, uint8_t *row, uint8_t *alphaRow, int x) const {
    uint8_t *d = row + 3 * static_cast<intptr_t>(x);
    if (colorBytes == 1) {
      d[0] = d[1] = d[2] = static_cast<uint8_t>(sp[0]);
    } else {
      d[0] = static_cast<uint8_t>(sp[direct.bgr ? 2 : 0]);
      d[1] = static_cast<uint8_t>(sp[1]);
      d[2] = static_cast<uint8_t>(sp[direct.bgr ? 0 : 2]);
    }
    if (alphaRow) alphaRow[x] = 255;
  }
};

// One output pixel at device (x, y): the average of the block of nCols
// source columns from c0 over nRows rows, its shape from the alpha
// channel, then the clip (coverage or test) and the store.
template <typename T>
__attribute__((always_inline)) inline void ScaledImageDraw::drawPixel(const T *sums, int c0,
                                                                      int nCols, int nRows, int x,
                                                                      int y,
                                                                      SplashClipResult rowRes) {
  if (nRows != mulRows || nCols != mulCols) {
    pixMul = 1.0 / (static_cast<double>(nRows) * nCols);
    mulRows = nRows;
    mulCols = nCols;
  }
  int64_t acc[4] = {0, 0, 0, 0};
  const T *sp = sums + static_cast<size_t>(c0) * channels;
  if (nCols == 1) {
    switch (channels) {
      case 4:
        acc[3] = sp[3];
        [[fallthrough]];
      case 3:
        acc[2] = sp[2];
        acc[1] = sp[1];
        acc[0] = sp[0];
        break;
      case 2:
        acc[1] = sp[1];
        [[fallthrough]];
      default:
        acc[0] = sp[0];
        break;
    }
  } else {
    for (int i = 0; i < nCols; ++i, sp += channels)
      for (int k = 0; k < channels; ++k) acc[k] += sp[k];
  }
  if (nRows == 1 && nCols == 1) {
    // One sample: the average is the sample.
    if (colorBytes == 1) {
      pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(acc[0]);
    } else {
      for (int k = 0; k < 3; ++k) pixel[k] = static_cast<uint8_t>(acc[k]);
    }
  } else if (colorBytes == 1) {
    uint8_t v = splashClampByte(splashSatInt(acc[0] * pixMul));
    pixel[0] = pixel[1] = pixel[2] = v;
  } else {
    for (int k = 0; k < 3; ++k) pixel[k] = splashClampByte(splashSatInt(acc[k] * pixMul));
  }
  double shape = 1;
  if (hasAlpha) {
    shape = acc[colorBytes] * pixMul / 255.0;
    if (shape <= 0) return;
  }
  if (aaPath) {
    // Points of a band walk come in runs along one device row: its
    // coverage is looked up once per run.
    coverageRow(y);
    if (covRow && x >= covLo && x <= covHi) {
      int t = covRow[x - coverage.x0];
      if (t == 0) return;
      if (t != 16) shape *= r->aaGamma[t];
      if (direct.put(pipe, shape, x, y)) return;
      pipe.shape = shape;
      SplashPixelPipe::putPixelAt(r, &pipe, x, y);
      return;
    }
    coverage.drawPoint(&pipe, x, y, shape, direct);
  } else if (rowRes != splashClipAllInside || !direct.put(pipe, shape, x, y)) {
    pipe.shape = shape;
    SplashRasterizer::drawClippedPoint(r, &pipe, x, y, rowRes == splashClipAllInside);
  }
}

// The run of n pixels of a walk in bands on device row dy from dxFirst, one
// output column (source columns c0.., nCols of them) of n output rows:
// pixel i takes slot up ? i : n - 1 - i.  Stored directly where every
// sample is single and fully covered, pixel by pixel where not.
template <typename T>
bool ScaledImageDraw::drawBandRun(const T *const *sums, const int64_t *nRows, int n,
                                  int64_t dxFirst, bool up, int c0, int nCols, int dy) {
  if (!runs || nCols != 1) return false;
  if (aaPath && !coverageRow(dy)) return false;
  SplashRasterizer::markDrawn(r, static_cast<int>(std::max<int64_t>(dxFirst, 0)),
                              static_cast<int>(std::min<int64_t>(dxFirst + n - 1, bm->width - 1)),
                              dy);
  uint8_t *row = bm->row(dy);
  uint8_t *alphaRow = bm->alpha ? bm->alpha + static_cast<intptr_t>(dy) * bm->width : nullptr;
  // The walk goes on down the device rows, a stride the processor does
  // not fetch ahead by itself: the run two rows on is fetched here.
  int64_t ahead = dy - 2 * static_cast<int64_t>(g.xSign);
  int64_t from = std::max<int64_t>(dxFirst, 0), to = std::min<int64_t>(dxFirst + n, bm->width);
  if (ahead >= 0 && ahead < bm->height && from < to) {
    const uint8_t *p = bm->row(static_cast<int>(ahead)) + 3 * from;
    for (int64_t b = 0; b < 3 * (to - from); b += 64) __builtin_prefetch(p + b, 1);
    __builtin_prefetch(p + 3 * (to - from) - 1, 1);
    if (bm->alpha) __builtin_prefetch(bm->alpha + ahead * bm->width + from, 1);
  }
  // The stores go through byte pointers, which may alias anything: every
  // value the loop reads is kept in a local so that it is not reloaded
  // for each pixel.
  const int width = bm->width, lo = aaPath ? covLo : 0, hi = aaPath ? covHi : width - 1;
  const uint8_t *cov = aaPath ? covRow - coverage.x0 : nullptr;
  const size_t offset = static_cast<size_t>(c0) * channels;
  const bool gray = colorBytes == 1;
  const int first = direct.bgr ? 2 : 0, last = 2 - first;
  // Most runs are wholly plain: every slot one source row and every pixel
  // in the bitmap under full coverage.  The slots stay the same along a
  // band (its first device column and length say which band it is).
  if (dxFirst != plainFirst || n != plainCount) {
    plainFirst = dxFirst;
    plainCount = n;
    plainSlots = true;
    for (int j = 0; j < n; ++j) plainSlots = plainSlots && sums[j] && nRows[j] == 1;
  }
  if (plainSlots && from == dxFirst && to == dxFirst + n &&
      (!cov || (from >= lo && to - 1 <= hi && fullCoverage(cov + from, n)))) {
    uint8_t *d = row + 3 * from;
    for (int i = 0; i < n; ++i, d += 3) {
      const T *sp = sums[up ? i : n - 1 - i] + offset;
      if (gray) {
        d[0] = d[1] = d[2] = static_cast<uint8_t>(sp[0]);
      } else {
        d[0] = static_cast<uint8_t>(sp[first]);
        d[1] = static_cast<uint8_t>(sp[1]);
        d[2] = static_cast<uint8_t>(sp[last]);
      }
    }
    if (alphaRow) memset(alphaRow + from, 255, static_cast<size_t>(n));
    return true;
  }
  for (int i = 0; i < n; ++i) {
    int j = up ? i : n - 1 - i;
    int64_t dx = dxFirst + i;
    const T *sj = sums[j];
    if (!sj || dx < 0 || dx >= width) continue;
    int x = static_cast<int>(dx);
    if (nRows[j] != 1 || (cov && (x < lo || x > hi || cov[x] != 16))) {
      drawPixel(sj, c0, nCols, static_cast<int>(nRows[j]), x, dy, boxRes);
      continue;
    }
    const T *sp = sj + offset;
    uint8_t *d = row + 3 * static_cast<intptr_t>(x);
    if (gray) {
      d[0] = d[1] = d[2] = static_cast<uint8_t>(sp[0]);
    } else {
      uint8_t c0Byte = static_cast<uint8_t>(sp[first]), c1Byte = static_cast<uint8_t>(sp[1]),
              c2Byte = static_cast<uint8_t>(sp[last]);
      d[0] = c0Byte;
      d[1] = c1Byte;
      d[2] = c2Byte;
    }
    if (alphaRow) alphaRow[x] = 255;
  }
  return true;
}

// A whole upright output row (columns xLo..xHi of source rows s0.., nRows
// of them) on device row dy, when all its pixels replace the destination
// (full clip coverage); a row from the same source rows over the same
// columns as the row stored before it is a copy of it.
template <typename T>
bool ScaledImageDraw::drawUprightRow(const T *sums, int64_t s0, int nRows, int xLo, int xHi, int dy,
                                     SplashClipResult rowRes) {
  if (!runs) return false;
  int dxLo = static_cast<int>(g.tx) + g.xSign * (g.xSign > 0 ? xLo : xHi);
  int dxHi = static_cast<int>(g.tx) + g.xSign * (g.xSign > 0 ? xHi : xLo);
  if (dxLo < 0 || dxHi >= bm->width || dy < 0 || dy >= bm->height) return false;
  if (aaPath) {
    if (!coverageRow(dy) || dxLo < covLo || dxHi > covHi) return false;
    const uint8_t *c = covRow + (dxLo - coverage.x0);
    for (int i = 0, n = dxHi - dxLo + 1; i < n; ++i)
      if (c[i] != 16) return false;
  } else if (rowRes != splashClipAllInside) {
    return false;
  }
  SplashRasterizer::markDrawn(r, dxLo, dxHi, dy);
  uint8_t *row = bm->row(dy);
  uint8_t *alphaRow = bm->alpha ? bm->alpha + static_cast<intptr_t>(dy) * bm->width : nullptr;
  if (s0 == prevS0 && nRows == prevRows && xLo == prevLo && xHi == prevHi) {
    memcpy(row + 3 * static_cast<intptr_t>(dxLo), bm->row(prevY) + 3 * static_cast<intptr_t>(dxLo),
           3 * static_cast<size_t>(dxHi - dxLo + 1));
    if (alphaRow) memset(alphaRow + dxLo, 255, static_cast<size_t>(dxHi - dxLo + 1));
    prevY = dy;
    return true;
  }
  ColumnSteps steps{xp, xq, g.scaledWidth};
  steps.start(xLo);
  bool whole = true;
  for (int x = xLo; x <= xHi; ++x) {
    int64_t nCols, c0 = steps.take(w, &nCols);
    if (nCols <= 0) {
      whole = false;
      continue;
    }
    int dx = static_cast<int>(g.tx) + g.xSign * x;
    if (nRows != 1 || nCols != 1) {
      drawPixel(sums, static_cast<int>(c0), static_cast<int>(nCols), nRows, dx, dy, rowRes);
      continue;
    }
    storeSample(sums + static_cast<size_t>(c0) * channels, row, alphaRow, dx);
  }
  prevS0 = whole ? s0 : -1;
  prevRows = nRows;
  prevLo = xLo;
  prevHi = xHi;
  prevY = dy;
  return true;
}

}  // namespace

SplashStatus SplashRasterizer::drawScaledImage(SplashRasterizer *r, SplashImageSource src,
                                               void *data, SplashPixelMode srcMode, bool hasAlpha,
                                               int32_t w, int32_t h, const double *matrix) {
  // The source's mode must suit the bitmap's, and the image must reach it.
  SplashPixelMode mode = r->bitmap->mode;
  bool suits = (mode == splashModeMono1 || mode == splashModeMono8) ? srcMode == splashModeMono8
                                                                    : srcMode == mode;
  if (!suits) return splashErrModeMismatch;
  const double *m = matrix;
  if (std::fabs(m[0] * m[3] - m[1] * m[2]) < 0.000001) return splashErrSingularMatrix;
  if (w <= 0 || h <= 0) return splashOk;
  ImageGeometry g;
  if (!computeGeometry(m, false, &g)) return splashOk;
  int64_t bx0, by0, bx1, by1;
  imageBox(g, &bx0, &by0, &bx1, &by1);
  SplashClipResult boxRes = SplashClipRegion::testRect(r->state->clip, clampInt(bx0), clampInt(by0),
                                                       clampInt(bx1), clampInt(by1));
  if (boxRes == splashClipAllOutside) return splashOk;
  int colorBytes = srcMode == splashModeMono8 ? 1 : 3;
  if (static_cast<int64_t>(w) * (colorBytes + 1) * 8 >= 0x7fffffff) return splashOk;

  // The pipe, the clip coverage and the direct stores.
  bool aa = r->vectorAntialias && r->aaBuffer;
  bool aaPath = aa && boxRes != splashClipAllInside;
  SplashColor pixel = {0, 0, 0};
  SplashPixelPipe pipe;
  SplashPixelPipe::begin(r, &pipe, 0, 0, nullptr, pixel, r->state->fillAlpha, hasAlpha || aaPath,
                         false);
  if (aaPath) resetAAPointRow(r);
  ClipCoverage coverage(r, g.turned && !walksInBands(g), aaPath ? bx0 : 0, by0, aaPath ? bx1 : -1,
                        by1);
  DirectStore direct(r, pipe);
  bool runs = !hasAlpha && direct.usable && (direct.always || pipe.opaqueAtFullShape) &&
              (aaPath || boxRes == splashClipAllInside);
  const int channels = colorBytes + (hasAlpha ? 1 : 0);
  ScaledImageDraw draw{
      r,     g,    boxRes,   w,      colorBytes, channels, hasAlpha,          aaPath,
      pixel, pipe, coverage, direct, r->bitmap,  runs,     w / g.scaledWidth, w % g.scaledWidth};

  // The walk over the output pixels.
  auto setup = [&](auto &rows) { draw.setUpRows(rows, src, data, h); };
  auto pixelFn = [&](const auto *sums, int c0, int nCols, int nRows, int x, int y,
                     SplashClipResult rowRes) __attribute__((always_inline)) {
    draw.drawPixel(sums, c0, nCols, nRows, x, y, rowRes);
  };
  auto runFn = [&](const auto *const *sums, const int64_t *nRows, int n, int64_t dxFirst, bool up,
                   int c0, int nCols,
                   int dy) { return draw.drawBandRun(sums, nRows, n, dxFirst, up, c0, nCols, dy); };
  auto rowRunFn = [&](const auto *sums, int64_t s0, int nRows, int xLo, int xHi, int dy,
                      SplashClipResult rowRes) {
    return draw.drawUprightRow(sums, s0, nRows, xLo, xHi, dy, rowRes);
  };
  walkWithSums(r, g, boxRes, w, h, setup, pixelFn, runFn, rowRunFn);
  return splashOk;
}
