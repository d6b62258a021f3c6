/*
 * Manages a rasteriser's life, its stack of drawing states, the erasing of its bitmap and the
 * flattening of paths. Most setters change just the state on top of the stack, so popState undoes
 * what was set since the matching pushState. Erasing the whole bitmap to alpha 0 starts a record
 * of the drawn columns per row; eraseDrawn later uses it to reset just those pixels and hands it
 * to the next rasteriser on the same bitmap. The bitmap itself is borrowed: destroy leaves it
 * alone.
 */
#include "raster/SplashRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "raster/SplashClipRegion.h"
#include "raster/SplashCurve.h"
#include "raster/SplashDrawnRows.h"
#include "raster/SplashHalftoneScreen.h"
#include "raster/SplashPaint.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashVectorPath.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"

namespace {

// Frees a rasteriser whose create did not finish: its anti-aliasing buffer
// and the record (no state yet).
void destroyUnfinished(SplashRasterizer *r) {
  SplashRasterBitmap::destroy(r->aaBuffer);
  delete r->drawnRows;
  delete r;
}

}  // namespace

SplashRasterizer *SplashRasterizer::create(SplashRasterBitmap *bitmap, bool vectorAntialias,
                                           const SplashHalftoneScreen *screen,
                                           const SplashHalftoneParams *params) {
  // Held until it has its state: a failed allocation frees it.
  std::unique_ptr<SplashRasterizer, DestroyWith<destroyUnfinished>> held(
      splashNewRecord<SplashRasterizer>());
  SplashRasterizer *r = held.get();
  // With its pointers null, the record can go to destroyUnfinished after a failure at any later
  // step.
  memset(r, 0, sizeof(*r));
  r->bitmap = bitmap;
  r->aaBufferY = -1;
  if (vectorAntialias) {
    // The buffer is 4 sub-samples per pixel wide; a width that cannot be
    // scaled leaves the rasteriser without anti-aliasing.
    if (static_cast<int64_t>(bitmap->width) * 4 <= 0x7fffffff) {
      // Four bits across and four rows give 16 samples per pixel, hence coverage counts from 0 to
      // 16.
      r->aaBuffer =
          SplashRasterBitmap::create(bitmap->width * 4, 4, 1, splashModeMono1, false, true);
      r->vectorAntialias = 1;
      // Maps a coverage count to a weight on a 1.5 power curve: 0 gives 0, 8 gives 0.5^1.5, about
      // 0.354, and 16 gives 1.
      for (int i = 0; i <= 16; ++i) r->aaGamma[i] = std::pow(i * 0.0625, 1.5);
    }
  }
  // The state comes last because destroyUnfinished does not free one.
  r->state = SplashDrawState::create(bitmap->width, bitmap->height, r->vectorAntialias != 0, screen,
                                     params);
  return held.release();
}

int SplashRasterizer::destroy(SplashRasterizer *r) {
  if (!r) return 0;
  // popState refuses to remove the bottom state, which ends the loop and leaves that one to be
  // destroyed separately.
  while (popState(r) == splashOk) {
  }
  SplashDrawState::destroy(r->state);
  SplashRasterBitmap::destroy(r->aaBuffer);
  delete r->drawnRows;
  delete r;
  return 1;
}

void SplashRasterizer::pushState(SplashRasterizer *r) {
  SplashDrawState *copy = SplashDrawState::copy(r->state);
  // The copy goes on top and takes the changes; the state below stays as it was for popState to
  // return to.
  copy->next = r->state;
  r->state = copy;
}

SplashStatus SplashRasterizer::popState(SplashRasterizer *r) {
  if (!r->state->next) return splashErrNoSave;
  SplashDrawState *left = r->state;
  r->state = left->next;
  SplashDrawState::destroy(left);
  return splashOk;
}

void SplashRasterizer::setMatrix(SplashRasterizer *r, const double *m) {
  memcpy(r->state->matrix, m, 6 * sizeof(double));
}

void SplashRasterizer::setStrokePaint(SplashRasterizer *r, SplashPaint *paint) {
  // The state takes over the caller's reference: none is added here, and the next replacement
  // releases it.
  SplashPaint::release(r->state->strokePaint);
  r->state->strokePaint = paint;
}

void SplashRasterizer::setFillPaint(SplashRasterizer *r, SplashPaint *paint) {
  SplashPaint::release(r->state->fillPaint);
  r->state->fillPaint = paint;
}

void SplashRasterizer::setBlendFunction(SplashRasterizer *r, SplashBlendFunction f) {
  r->state->blendFunction = f;
}
void SplashRasterizer::setStrokeAlpha(SplashRasterizer *r, double a) {
  r->state->strokeAlpha = a;
}
void SplashRasterizer::setFillAlpha(SplashRasterizer *r, double a) {
  r->state->fillAlpha = a;
}
void SplashRasterizer::setLineWidth(SplashRasterizer *r, double w) {
  r->state->lineWidth = w;
}
void SplashRasterizer::setLineCap(SplashRasterizer *r, int32_t cap) {
  r->state->lineCap = cap;
}
void SplashRasterizer::setLineJoin(SplashRasterizer *r, int32_t join) {
  r->state->lineJoin = join;
}
void SplashRasterizer::setMiterLimit(SplashRasterizer *r, double limit) {
  r->state->miterLimit = limit;
}

void SplashRasterizer::setFlatness(SplashRasterizer *r, double flatness) {
  r->state->flatness = flatness < 1 ? 1 : flatness;
}

void SplashRasterizer::setLineDash(SplashRasterizer *r, const double *array, int32_t count,
                                   double phase) {
  SplashDrawState *s = r->state;
  // The old array is freed before the new one is copied, so array must not point into the state's
  // own dashArray. A count of 0 or less leaves no array and a dashCount of 0.
  gFree(s->dashArray);
  s->dashArray = nullptr;
  if (count >= 1) {
    s->dashArray = static_cast<double *>(gAllocArray(count, sizeof(double)));
    memcpy(s->dashArray, array, count * sizeof(double));
  }
  s->dashCount = count < 0 ? 0 : count;
  s->dashPhase = phase;
}

void SplashRasterizer::setStrokeAdjust(SplashRasterizer *r, int32_t flag) {
  r->state->strokeAdjust = flag;
}

void SplashRasterizer::setVectorAntialias(SplashRasterizer *r, int32_t flag) {
  // Only a rasteriser created with an anti-aliasing buffer can switch it on; without one the
  // result stays 0.
  r->vectorAntialias = (flag && r->aaBuffer) ? 1 : 0;
}

void SplashRasterizer::setSoftMask(SplashRasterizer *r, SplashRasterBitmap *mask) {
  // The previous mask is destroyed only if this state owned it. The new one belongs to the state
  // from here on, so the caller must not free it.
  if (r->state->ownsSoftMask) SplashRasterBitmap::destroy(r->state->softMask);
  r->state->softMask = mask;
  r->state->ownsSoftMask = 1;
}

void SplashRasterizer::setInNonIsolatedGroup(SplashRasterizer *r, SplashRasterBitmap *alpha0Bitmap,
                                             int32_t alpha0X, int32_t alpha0Y) {
  // The alpha0 bitmap and offset live in the rasteriser but the flag in the current state, so
  // popState brings back the earlier flag and leaves these fields set.
  r->alpha0Bitmap = alpha0Bitmap;
  r->alpha0X = alpha0X;
  r->alpha0Y = alpha0Y;
  r->state->inNonIsolatedGroup = 1;
}

SplashStatus SplashRasterizer::intersectClipWithPath(SplashRasterizer *r,
                                                     const SplashVectorPath *path, bool evenOdd) {
  return SplashClipRegion::intersectWithPath(r->state->clip, path, r->state->matrix,
                                             r->state->flatness, evenOdd);
}

void SplashRasterizer::eraseBitmap(SplashRasterizer *r, SplashColorConstPtr colour, uint8_t alpha) {
  SplashRasterBitmap *bm = r->bitmap;
  uint8_t *block = SplashRasterBitmap::blockStart(bm);
  // Uses the row size without its sign, so together with blockStart the fill covers a bottom-up
  // block from its first byte, padding included.
  size_t blockSize =
      static_cast<size_t>(bm->rowSize < 0 ? -static_cast<int64_t>(bm->rowSize) : bm->rowSize) *
      bm->height;
  if (block) {
    switch (bm->mode) {
      case splashModeMono1:
        memset(block, (colour[0] & 0x80) ? 0xff : 0x00, blockSize);
        break;
      case splashModeMono8:
        memset(block, colour[0], blockSize);
        break;
      case splashModeRGB8:
      case splashModeBGR8:
        // Equal components need no channel order, so the block is filled in one go; other colours
        // are written pixel by pixel, leaving the row padding untouched.
        if (colour[0] == colour[1] && colour[1] == colour[2]) {
          memset(block, colour[0], blockSize);
        } else {
          uint8_t c0 = colour[0], c2 = colour[2];
          if (bm->mode == splashModeBGR8) {
            c0 = colour[2];
            c2 = colour[0];
          }
          for (int y = 0; y < bm->height; ++y) {
            uint8_t *p = bm->row(y);
            for (int x = 0; x < bm->width; ++x, p += 3) {
              p[0] = c0;
              p[1] = colour[1];
              p[2] = c2;
            }
          }
        }
        break;
      default:
        break;
    }
  }
  if (bm->alpha) memset(bm->alpha, alpha, static_cast<size_t>(bm->width) * bm->height);
  delete r->drawnRows;
  r->drawnRows = nullptr;
  // From a whole erase to alpha 0 on, the pixels no drawing marks keep the
  // erase colour; without the memory for the marks every pixel counts.
  if (block && bm->alpha && alpha == 0) {
    try {
      r->drawnRows = new SplashDrawnRows(bm->height, colour);
    } catch (const std::bad_alloc &) {
      r->drawnRows = nullptr;
    }
  }
}

bool SplashRasterizer::eraseDrawn(SplashRasterizer *r, SplashColorConstPtr colour,
                                  SplashRasterizer *next) {
  SplashRasterBitmap *bm = r->bitmap;
  SplashDrawnRows *drawn = r->drawnRows;
  // The refusals, here and in the switch below, come before anything is changed, so a false result
  // leaves the bitmap and both rasterisers as they were.
  if (!drawn || !drawn->erasedWith(colour) || !bm->alpha || next->bitmap != bm) return false;
  int bpp;
  uint8_t stored[3] = {colour[0], colour[1], colour[2]};
  switch (bm->mode) {
    case splashModeMono8:
      bpp = 1;
      break;
    case splashModeRGB8:
      bpp = 3;
      break;
    case splashModeBGR8:
      bpp = 3;
      stored[0] = colour[2];
      stored[2] = colour[0];
      break;
    default:
      return false;
  }
  const bool oneByte = bpp == 1 || (stored[0] == stored[1] && stored[1] == stored[2]);
  // After the end of a page the opaque plane is in the bitmap: the all-0
  // plane goes back, and the opaque one gets 255 again where drawn since.
  uint8_t *opaque = drawn->swapOutOpaqueAlpha(&bm->alpha);
  for (int y = 0; y < bm->height; ++y) {
    int lo, hi;
    if (!drawn->span(y, &lo, &hi)) continue;
    // Spans are inclusive and are cut to the bitmap: with width 100, -3..120 becomes 0..99, which
    // is 100 pixels, while a span wholly outside is skipped.
    lo = std::max(lo, 0);
    hi = std::min(hi, bm->width - 1);
    if (lo > hi) continue;
    if (opaque)
      memset(opaque + static_cast<intptr_t>(y) * bm->width + lo, 255,
             static_cast<size_t>(hi - lo + 1));
    uint8_t *p = bm->row(y) + static_cast<intptr_t>(lo) * bpp;
    size_t n = static_cast<size_t>(hi - lo + 1);
    if (oneByte) {
      memset(p, stored[0], n * bpp);
    } else {
      for (size_t i = 0; i < n; ++i, p += 3) {
        p[0] = stored[0];
        p[1] = stored[1];
        p[2] = stored[2];
      }
    }
  }
  // Without a swap, bm->alpha is still the plane that was drawn on and is cleared in full.
  if (!opaque) memset(bm->alpha, 0, static_cast<size_t>(bm->width) * bm->height);
  drawn->clear();
  drawn->prepareOpaqueAlpha(static_cast<size_t>(bm->width) * static_cast<size_t>(bm->height));
  // Ownership of the marks moves to next, and r's pointer is cleared so that destroying r does not
  // delete them. next must be a different rasteriser, since its old marks are deleted first.
  delete next->drawnRows;
  next->drawnRows = drawn;
  r->drawnRows = nullptr;
  return true;
}

double SplashRasterizer::pointDistance(double x0, double y0, double x1, double y1) {
  double dx = x1 - x0, dy = y1 - y0;
  return std::sqrt(dx * dx + dy * dy);
}

void SplashRasterizer::subdivideCurve(double x0, double y0, double x1, double y1, double x2,
                                      double y2, double x3, double y3, const double *matrix,
                                      double flatnessSq, SplashVectorPath *out, const double *box) {
  // Each point reported is added as a line from the last point of out, so the curve's start must
  // already be there.
  splash_curve::subdivide(x0, y0, x1, y1, x2, y2, x3, y3, matrix, flatnessSq, box,
                          [out](double x, double y) { SplashVectorPath::addLine(out, x, y); });
}

SplashVectorPath *SplashRasterizer::flattenAllCurves(const SplashVectorPath *path,
                                                     const double *matrix, double flatness,
                                                     const double *box) {
  SplashVectorPathHolder held(SplashVectorPath::create());
  if (!held) throw GMemException();
  SplashVectorPath *out = held.get();
  double flatSq = flatness * flatness;
  {
    int i = 0, n = path->length;
    while (i < n) {
      uint8_t f = path->flags[i];
      int consumed;
      // A first point opens a subpath and is done; its closed flag is not looked at.
      if (f & splashPathFirst) {
        SplashVectorPath::beginSubpath(out, path->points[i].x, path->points[i].y);
        ++i;
        continue;
      }
      // A curve takes three points, two controls and the end, and starts at the point before them.
      // With too few points left, or none before, the point is treated as a line end.
      if ((f & splashPathCurve) && i + 2 < n && i > 0) {
        subdivideCurve(path->points[i - 1].x, path->points[i - 1].y, path->points[i].x,
                       path->points[i].y, path->points[i + 1].x, path->points[i + 1].y,
                       path->points[i + 2].x, path->points[i + 2].y, matrix, flatSq, out, box);
        consumed = i + 2;
      } else {
        SplashVectorPath::addLine(out, path->points[i].x, path->points[i].y);
        consumed = i;
      }
      // The closed flag is read from the segment's last point. For a curve at points 1 to 3 that
      // is point 3, and the next round starts at 4.
      if (path->flags[consumed] & splashPathClosed) SplashVectorPath::closeSubpath(out);
      i = consumed + 1;
    }
  }
  return held.release();
}
