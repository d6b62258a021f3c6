/*
 * Keeps the drawn span of each row and trades two alpha planes by exchanging pointers, with
 * opaqueIn_ recording which one the bitmap holds.
 */
#include "raster/SplashDrawnRows.h"

#include <cstring>
#include <utility>

#include "util/GMem.h"

SplashDrawnRows::SplashDrawnRows(int height, SplashColorConstPtr eraseColour)
    : spans_(static_cast<size_t>(height > 0 ? height : 0)) {
  memcpy(eraseColour_, eraseColour, sizeof(eraseColour_));
}

void SplashDrawnRows::clear() {
  for (Span &s : spans_) s = Span();
}

bool SplashDrawnRows::erasedWith(SplashColorConstPtr colour) const {
  return memcmp(eraseColour_, colour, sizeof(eraseColour_)) == 0;
}

SplashDrawnRows::~SplashDrawnRows() {
  gFree(spareAlpha_);
}

void SplashDrawnRows::prepareOpaqueAlpha(size_t size) {
  // While swapped, spareAlpha_ is the bitmap's own plane and must not be freed here.
  if (opaqueIn_ || (spareAlpha_ && spareSize_ == size)) return;
  gFree(spareAlpha_);
  spareAlpha_ = nullptr;
  // Zeroed first, so a failed allocation leaves canSwapAlpha false.
  spareSize_ = 0;
  try {
    spareAlpha_ = static_cast<uint8_t *>(gAllocArray(static_cast<int64_t>(size), 1));
  } catch (const GMemException &) {
    gNoteAllocFailureHandled();
    return;
  }
  if (!spareAlpha_) return;
  memset(spareAlpha_, 255, size);
  spareSize_ = size;
}

void SplashDrawnRows::swapInOpaqueAlpha(uint8_t **alpha) {
  std::swap(*alpha, spareAlpha_);
  opaqueIn_ = true;
}

uint8_t *SplashDrawnRows::swapOutOpaqueAlpha(uint8_t **alpha) {
  if (!opaqueIn_) return nullptr;
  std::swap(*alpha, spareAlpha_);
  opaqueIn_ = false;
  // Still owned here; its marked spans need 255 again before the next swap in.
  return spareAlpha_;
}
