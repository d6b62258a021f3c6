/*
 * Sizes the pixel store, leaving it empty on failure.
 */
#include "platform/gdi/Surface.h"

#include <new>

bool Surface::resize(int width, int height, uint32_t fill) {
  // The 64-bit product matters: 32768 x 32768 passes both side checks but exceeds the area limit
  // of 2^29.
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
      static_cast<int64_t>(width) * height > kMaxArea) {
    width_ = height_ = 0;
    pixels_.clear();
    return false;
  }
  try {
    pixels_.assign(static_cast<size_t>(width) * height, fill);
  } catch (const std::bad_alloc &) {
    width_ = height_ = 0;
    pixels_.clear();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}
