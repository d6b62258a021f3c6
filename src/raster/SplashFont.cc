/*
 * Looks glyphs up in two parallel arrays, tags and fixed-size bitmap cells, where one slot index
 * serves both. A hit returns a pointer into the cell array; a miss goes through the virtual
 * renderGlyph and copies the result over the oldest slot of its set. The bounding box has to be
 * filled in before allocGlyphCache, which derives the cell size from it. Until then there are zero
 * ways, so each lookup renders.
 */
#include "raster/SplashFont.h"

#include <cstring>

#include "raster/SplashFontFile.h"
#include "util/GMem.h"

SplashFont::SplashFont()
    : glyphMat_{0, 0, 0, 0},
      textMat_{0, 0, 0, 0},
      antialias_(0),
      xMin_(0),
      yMin_(0),
      xMax_(0),
      yMax_(0),
      cache_(nullptr),
      cacheTags_(nullptr),
      glyphW_(0),
      glyphH_(0),
      glyphSize_(0),
      cacheSets_(0),
      cacheWays_(0) {}

SplashFont::SplashFont(SplashFontFile *fontFile, const double *glyphMatrix,
                       const double *textMatrix, bool aa)
    : SplashFont() {
  fontFile_ = SharedRef<SplashFontFile>::share(fontFile);
  memcpy(glyphMat_, glyphMatrix, sizeof(glyphMat_));
  memcpy(textMat_, textMatrix, sizeof(textMat_));
  antialias_ = aa ? 1 : 0;
}

SplashFont::~SplashFont() {
  gFree(cache_);
  gFree(cacheTags_);
}

void SplashFont::allocGlyphCache() {
  // The box comes from the font's own data through the matrix; widths are
  // taken in 64 bits so that a huge or hostile box cannot wrap.
  int64_t w = static_cast<int64_t>(xMax_) - xMin_ + 3, h = static_cast<int64_t>(yMax_) - yMin_ + 3;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  // One byte per pixel when anti-aliased, otherwise one bit with rows padded to whole bytes: 13
  // pixels take 2 bytes.
  int64_t size = antialias_ ? w * h : ((w + 7) >> 3) * h;
  glyphW_ = w > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(w);
  glyphH_ = h > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(h);
  glyphSize_ = size;
  if (size > maxGlyphCellBytes) {
    cacheSets_ = 1;
    // Zero ways is what lookupGlyph tests before it touches the arrays, which stay null here.
    cacheWays_ = 0;
    return;
  }
  cacheWays_ = 8;
  // An anti-aliased box of 20 by 20 gives a 23 by 23 cell, 529 bytes, hence 2 sets and 16 slots.
  cacheSets_ = size <= 256 ? 8 : size <= 512 ? 4 : size <= 1024 ? 2 : 1;
  int32_t slots = cacheSets_ * cacheWays_;
  cache_ = static_cast<uint8_t *>(gAllocArray(slots, size));
  cacheTags_ = static_cast<GlyphCacheTag *>(gAllocArray(slots, sizeof(GlyphCacheTag)));
  for (int32_t i = 0; i < slots; ++i) {
    memset(&cacheTags_[i], 0, sizeof(GlyphCacheTag));
    // Each set starts with the distinct ages 0 to 7 and the valid bit clear. Both update loops in
    // lookupGlyph keep the ages distinct, so one way is always the oldest.
    cacheTags_[i].mru = i & (cacheWays_ - 1);
  }
}

bool SplashFont::matches(const SplashFontFile *fontFile, const double *g, const double *t) const {
  // Matrices are compared exactly, so the slightest difference means another scaled font.
  return fontFile == fontFile_.get() && g[0] == glyphMat_[0] && g[1] == glyphMat_[1] &&
         g[2] == glyphMat_[2] && g[3] == glyphMat_[3] && t[0] == textMat_[0] &&
         t[1] == textMat_[1] && t[2] == textMat_[2] && t[3] == textMat_[3];
}

bool SplashFont::lookupGlyph(int32_t code, int32_t xFrac, int32_t yFrac, RenderedGlyph *glyph) {
  // Sub-pixel variants only pay off for small anti-aliased glyphs.
  if (!antialias_ || glyphH_ > 50) xFrac = yFrac = 0;

  int32_t first = 0;
  if (cacheWays_ > 0) {
    // The set count is a power of two, so the mask gives a valid set even for a negative code.
    first = (code & (cacheSets_ - 1)) * cacheWays_;
    for (int32_t j = 0; j < cacheWays_; ++j) {
      GlyphCacheTag *tag = &cacheTags_[first + j];
      if ((tag->mru & mruValid) && tag->code == code && tag->xFrac == xFrac &&
          tag->yFrac == yFrac) {
        int32_t age = tag->mru & 0x7fffffff;
        // Only ways younger than the hit grow older: a hit at age 3 turns ages 0, 1, 2 into 1, 2,
        // 3 and leaves 4 to 7 alone.
        for (int32_t k = 0; k < cacheWays_; ++k) {
          GlyphCacheTag *other = &cacheTags_[first + k];
          if (k != j && (other->mru & 0x7fffffff) < age) ++other->mru;
        }
        tag->mru = mruValid;
        glyph->x = tag->x;
        glyph->y = tag->y;
        glyph->w = tag->w;
        glyph->h = tag->h;
        glyph->antialiased = antialias_;
        glyph->data = cache_ + (first + j) * glyphSize_;
        glyph->freeData = 0;
        return true;
      }
    }
  }

  RenderedGlyph rendered;
  memset(&rendered, 0, sizeof(rendered));
  if (!renderGlyph(code, xFrac, yFrac, &rendered)) return false;

  // A bitmap larger than the cell would overrun its slot, so it goes out as rendered, along with
  // its freeData flag.
  if (cacheWays_ == 0 || rendered.w > glyphW_ || rendered.h > glyphH_) {
    *glyph = rendered;
    return true;
  }

  int64_t bytes = rendered.antialiased ? static_cast<int64_t>(rendered.w) * rendered.h
                                       : static_cast<int64_t>((rendered.w + 7) >> 3) * rendered.h;
  uint8_t *slot = nullptr;
  for (int32_t j = 0; j < cacheWays_; ++j) {
    GlyphCacheTag *tag = &cacheTags_[first + j];
    // The way at age 7 is reused and the rest age by one. Unfilled ways stay older than filled
    // ones, so they are used up first.
    if ((tag->mru & 0x7fffffff) == cacheWays_ - 1) {
      tag->mru = mruValid;
      tag->code = code;
      tag->xFrac = static_cast<int16_t>(xFrac);
      tag->yFrac = static_cast<int16_t>(yFrac);
      tag->x = rendered.x;
      tag->y = rendered.y;
      tag->w = rendered.w;
      tag->h = rendered.h;
      slot = cache_ + (first + j) * glyphSize_;
      if (bytes > 0 && rendered.data) memcpy(slot, rendered.data, bytes);
    } else {
      ++tag->mru;
    }
  }
  // The slot now holds the pixels, so the rendered buffer can go before the glyph is pointed at
  // the cache.
  if (rendered.freeData) gFree(rendered.data);
  *glyph = rendered;
  glyph->data = slot;
  glyph->freeData = 0;
  return slot != nullptr;
}

bool SplashFont::renderGlyph(int32_t, int32_t, int32_t, RenderedGlyph *) {
  return false;
}

SplashVectorPath *SplashFont::glyphOutline(int32_t) {
  return nullptr;
}
