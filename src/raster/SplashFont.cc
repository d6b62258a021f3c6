#include "raster/SplashFont.h"

#include <cstring>

#include "raster/SplashFontFile.h"
#include "util/GMem.h"

SplashFont::SplashFont()
    : fontFile(nullptr),
      glyphMat{0, 0, 0, 0},
      textMat{0, 0, 0, 0},
      antialias(0),
      xMin(0),
      yMin(0),
      xMax(0),
      yMax(0),
      cache(nullptr),
      cacheTags(nullptr),
      glyphW(0),
      glyphH(0),
      glyphSize(0),
      cacheSets(0),
      cacheWays(0) {}

SplashFont::SplashFont(SplashFontFile *fontFileA, const double *glyphMatrix,
                       const double *textMatrix, bool aa)
    : SplashFont() {
  fontFile = fontFileA;
  fontFile->incRefCnt();
  memcpy(glyphMat, glyphMatrix, sizeof(glyphMat));
  memcpy(textMat, textMatrix, sizeof(textMat));
  antialias = aa ? 1 : 0;
}

SplashFont::~SplashFont() {
  gFree(cache);
  gFree(cacheTags);
  if (fontFile) fontFile->decRefCnt();
}

void SplashFont::allocGlyphCache() {
  // The box comes from the font's own data through the matrix; widths are
  // taken in 64 bits so that a huge or hostile box cannot wrap.
  int64_t w = static_cast<int64_t>(xMax) - xMin + 3, h = static_cast<int64_t>(yMax) - yMin + 3;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  int64_t size = antialias ? w * h : ((w + 7) >> 3) * h;
  glyphW = w > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(w);
  glyphH = h > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(h);
  glyphSize = size;
  if (size > maxGlyphCellBytes) {
    cacheSets = 1;
    cacheWays = 0;
    return;
  }
  cacheWays = 8;
  cacheSets = size <= 256 ? 8 : size <= 512 ? 4 : size <= 1024 ? 2 : 1;
  int32_t slots = cacheSets * cacheWays;
  cache = static_cast<uint8_t *>(gAllocArray(slots, size));
  cacheTags = static_cast<GlyphCacheTag *>(gAllocArray(slots, sizeof(GlyphCacheTag)));
  for (int32_t i = 0; i < slots; ++i) {
    memset(&cacheTags[i], 0, sizeof(GlyphCacheTag));
    cacheTags[i].mru = i & (cacheWays - 1);
  }
}

bool SplashFont::matches(const SplashFontFile *fontFileA, const double *g, const double *t) const {
  return fontFileA == fontFile && g[0] == glyphMat[0] && g[1] == glyphMat[1] &&
         g[2] == glyphMat[2] && g[3] == glyphMat[3] && t[0] == textMat[0] && t[1] == textMat[1] &&
         t[2] == textMat[2] && t[3] == textMat[3];
}

bool SplashFont::lookupGlyph(int32_t code, int32_t xFrac, int32_t yFrac, RenderedGlyph *glyph) {
  // Sub-pixel variants only pay off for small anti-aliased glyphs.
  if (!antialias || glyphH > 50) xFrac = yFrac = 0;

  int32_t first = 0;
  if (cacheWays > 0) {
    first = (code & (cacheSets - 1)) * cacheWays;
    for (int32_t j = 0; j < cacheWays; ++j) {
      GlyphCacheTag *tag = &cacheTags[first + j];
      if ((tag->mru & mruValid) && tag->code == code && tag->xFrac == xFrac &&
          tag->yFrac == yFrac) {
        int32_t age = tag->mru & 0x7fffffff;
        for (int32_t k = 0; k < cacheWays; ++k) {
          GlyphCacheTag *other = &cacheTags[first + k];
          if (k != j && (other->mru & 0x7fffffff) < age) ++other->mru;
        }
        tag->mru = mruValid;
        glyph->x = tag->x;
        glyph->y = tag->y;
        glyph->w = tag->w;
        glyph->h = tag->h;
        glyph->antialiased = antialias;
        glyph->data = cache + (first + j) * glyphSize;
        glyph->freeData = 0;
        return true;
      }
    }
  }

  RenderedGlyph rendered;
  memset(&rendered, 0, sizeof(rendered));
  if (!renderGlyph(code, xFrac, yFrac, &rendered)) return false;

  if (cacheWays == 0 || rendered.w > glyphW || rendered.h > glyphH) {
    *glyph = rendered;
    return true;
  }

  int64_t bytes = rendered.antialiased ? static_cast<int64_t>(rendered.w) * rendered.h
                                       : static_cast<int64_t>((rendered.w + 7) >> 3) * rendered.h;
  uint8_t *slot = nullptr;
  for (int32_t j = 0; j < cacheWays; ++j) {
    GlyphCacheTag *tag = &cacheTags[first + j];
    if ((tag->mru & 0x7fffffff) == cacheWays - 1) {
      tag->mru = mruValid;
      tag->code = code;
      tag->xFrac = static_cast<int16_t>(xFrac);
      tag->yFrac = static_cast<int16_t>(yFrac);
      tag->x = rendered.x;
      tag->y = rendered.y;
      tag->w = rendered.w;
      tag->h = rendered.h;
      slot = cache + (first + j) * glyphSize;
      if (bytes > 0 && rendered.data) memcpy(slot, rendered.data, bytes);
    } else {
      ++tag->mru;
    }
  }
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
