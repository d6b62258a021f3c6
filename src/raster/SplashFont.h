// A font at one glyph matrix, as the rasteriser sees it: it hands out glyph
// bitmaps by character code and quarter-pixel position, and outlines for
// stroked and clipping text.
//
// Rendered bitmaps are kept in a small set-associative cache: 8 ways per
// set, and 8, 4, 2 or 1 sets as the cell (the glyph box of the whole font
// plus a margin) is at most 256, 512, 1024 or more bytes, so the cache holds
// about 16 KiB of glyph data whatever the size.  A code always falls in set
// code & (sets - 1); within a set the least recently used way is replaced.
// Cells past maxGlyphCellBytes get no cache at all and every glyph is handed
// out uncached.
#pragma once

#include <cstdint>

#include "raster/RenderedGlyph.h"
#include "util/SharedRef.h"

class SplashFontFile;
struct SplashVectorPath;

struct GlyphCacheTag {
  int32_t code;
  int16_t xFrac;
  int16_t yFrac;
  int32_t mru;  // bit 31 valid, bits 0..30 age within the set (0 = newest)
  int32_t x, y, w, h;
};

class SplashFont {
 public:
  // The largest cache cell; a font whose cell would be larger caches nothing.
  static constexpr int64_t maxGlyphCellBytes = 0xFFFFF;
  static constexpr int32_t mruValid = static_cast<int32_t>(0x80000000u);
  // The largest glyph bitmap rendered, in pixels.
  static constexpr double maxGlyphPixels = 64.0 * 1024 * 1024;

  // Takes one reference on the font file.
  SplashFont(SplashFontFile *fontFile, const double *glyphMatrix, const double *textMatrix,
             bool aa);
  virtual ~SplashFont();
  SplashFont(const SplashFont &) = delete;
  SplashFont &operator=(const SplashFont &) = delete;

  // Sizes and allocates the cache from the bounding box; called once, right
  // after construction.
  void allocGlyphCache();

  bool matches(const SplashFontFile *fontFile, const double *g, const double *t) const;

  // The glyph for code at sub-pixel fractions 0..3, from the cache or
  // rendered on a miss; false when the font cannot produce it.  A glyph that
  // points into the cache stays valid until the next lookup on this font.
  virtual bool lookupGlyph(int32_t code, int32_t xFrac, int32_t yFrac, RenderedGlyph *glyph);
  // Renders one glyph into a new buffer (freeData set).
  virtual bool renderGlyph(int32_t code, int32_t xFrac, int32_t yFrac, RenderedGlyph *glyph);
  // The glyph's outline in the user-space units of the text matrix, or null.
  virtual SplashVectorPath *glyphOutline(int32_t code);

  SplashFontFile *getFontFile() const { return fontFile_.get(); }
  const double *getGlyphMatrix() const { return glyphMat_; }
  const double *getTextMatrix() const { return textMat_; }
  bool isAntialiased() const { return antialias_ != 0; }
  void getBBox(int32_t *xMin, int32_t *yMin, int32_t *xMax, int32_t *yMax) const {
    *xMin = xMin_, *yMin = yMin_, *xMax = xMax_, *yMax = yMax_;
  }
  // True when the font's box, and so its largest glyphs, are past the
  // largest bitmap: the glyphs refused as bitmaps are filled as outlines.
  bool isTooLargeForBitmaps() const {
    return (static_cast<double>(xMax_) - xMin_ + 2) * (static_cast<double>(yMax_) - yMin_ + 2) >
           maxGlyphPixels;
  }
  int32_t getGlyphWidth() const { return glyphW_; }
  int32_t getGlyphHeight() const { return glyphH_; }
  int64_t getGlyphSize() const { return glyphSize_; }
  int32_t getCacheSets() const { return cacheSets_; }
  int32_t getCacheWays() const { return cacheWays_; }
  const GlyphCacheTag *getCacheTags() const { return cacheTags_; }

 protected:
  // A font without a font file, for fonts that render by other means.
  SplashFont();

  SharedRef<SplashFontFile> fontFile_;
  double glyphMat_[4];
  double textMat_[4];
  int32_t antialias_;
  int32_t xMin_, yMin_, xMax_, yMax_;
  uint8_t *cache_;
  GlyphCacheTag *cacheTags_;
  int32_t glyphW_, glyphH_;
  int64_t glyphSize_;
  int32_t cacheSets_;
  int32_t cacheWays_;
};
