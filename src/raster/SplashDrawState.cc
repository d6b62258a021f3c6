/*
 * Builds, duplicates and frees drawing states. Both builders fill a zeroed record held by a
 * pointer whose deleter is destroy, so an exception part way releases just what has been attached
 * so far. A copy gets its own dash array and goes through the copy calls of screen, paints and
 * clip, but shares the soft mask.
 */
#include "raster/SplashDrawState.h"

#include <cstring>
#include <memory>
#include <new>

#include "raster/SplashClipRegion.h"
#include "raster/SplashHalftoneScreen.h"
#include "raster/SplashPaint.h"
#include "raster/SplashRasterBitmap.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"

namespace {

SplashDrawState *blankState() {
  SplashDrawState *s = splashNewRecord<SplashDrawState>();
  memset(s, 0, sizeof(*s));
  return s;
}

using StateHolder = std::unique_ptr<SplashDrawState, DestroyWith<SplashDrawState::destroy>>;

}  // namespace

SplashDrawState *SplashDrawState::create(int32_t width, int32_t height, bool vectorAntialias,
                                         const SplashHalftoneScreen *screen,
                                         const SplashHalftoneParams *params) {
  // Held until it is complete: a failed allocation destroys it.
  StateHolder s(blankState());
  s->matrix[0] = 1;
  s->matrix[3] = 1;
  static const SplashColor black = {0, 0, 0};
  s->screen = screen ? SplashHalftoneScreen::copy(screen) : SplashHalftoneScreen::create(params);
  s->strokePaint = SplashPaint::makeSolid(black);
  s->fillPaint = SplashPaint::makeSolid(black);
  // The 0.001 keeps the far edges inside the bitmap: width 100 gives 99.999, which floors to
  // column 99, the last one.
  s->clip = SplashClipRegion::create(0, 0, width - 0.001, height - 0.001, vectorAntialias);
  s->miterLimit = 10;
  s->flatness = 1;
  s->strokeAlpha = 1;
  s->fillAlpha = 1;
  return s.release();
}

SplashDrawState *SplashDrawState::copy(const SplashDrawState *src) {
  StateHolder s(blankState());
  *s = *src;
  // These still point at the source's objects and must be null before the first call that can
  // throw, or destroy would free them under src.
  s->screen = nullptr;
  s->strokePaint = nullptr;
  s->fillPaint = nullptr;
  s->dashArray = nullptr;
  s->clip = nullptr;
  // The copy never frees the mask, which must therefore outlive it.
  s->ownsSoftMask = 0;
  s->next = nullptr;
  s->screen = SplashHalftoneScreen::copy(src->screen);
  s->strokePaint = SplashPaint::clone(src->strokePaint);
  s->fillPaint = SplashPaint::clone(src->fillPaint);
  s->clip = SplashClipRegion::copy(src->clip);
  if (src->dashCount > 0 && src->dashArray) {
    s->dashArray = static_cast<double *>(gAllocArray(src->dashCount, sizeof(double)));
    memcpy(s->dashArray, src->dashArray, src->dashCount * sizeof(double));
  }
  return s.release();
}

// Does not follow next, so the saved states below stay alive.
int SplashDrawState::destroy(SplashDrawState *s) {
  if (!s) return 0;
  SplashPaint::release(s->strokePaint);
  SplashPaint::release(s->fillPaint);
  SplashHalftoneScreen::destroy(s->screen);
  gFree(s->dashArray);
  SplashClipRegion::destroy(s->clip);
  if (s->ownsSoftMask) SplashRasterBitmap::destroy(s->softMask);
  delete s;
  return 1;
}
