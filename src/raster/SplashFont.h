// A font at one glyph matrix, as the rasteriser sees it: something that
// hands out glyph bitmaps by character code and quarter-pixel position.
#pragma once

#include <cstdint>

#include "raster/RenderedGlyph.h"

struct SplashVectorPath;

class SplashFont {
 public:
  virtual ~SplashFont() = default;
  // The glyph for code at sub-pixel fractions 0..3; false when the font
  // cannot produce it.
  virtual bool lookupGlyph(int32_t code, int32_t xFrac, int32_t yFrac, RenderedGlyph *glyph) = 0;
};
