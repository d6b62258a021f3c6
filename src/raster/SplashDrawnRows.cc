#include "raster/SplashDrawnRows.h"

#include <cstring>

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
