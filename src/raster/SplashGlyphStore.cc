/*
 * Maps a packed code and sub-pixel key to either an owned bitmap or a recorded failure. Both add
 * and addFailure charge the budget through reserve before they take a reference to an entry,
 * because reserve may clear the whole map and free its bitmaps.
 */
#include "raster/SplashGlyphStore.h"

#include <cstring>

#include "util/GMem.h"

void SplashGlyphStore::FreeDeleter::operator()(uint8_t *p) const {
  gFree(p);
}

int SplashGlyphStore::find(int32_t code, int32_t xFrac, int32_t yFrac, RenderedGlyph *glyph) const {
  auto it = glyphs.find(key(code, xFrac, yFrac));
  if (it == glyphs.end()) return -1;
  const Entry &e = it->second;
  if (!e.ok) return 0;
  glyph->x = e.x;
  glyph->y = e.y;
  glyph->w = e.w;
  glyph->h = e.h;
  glyph->antialiased = e.antialiased;
  glyph->data = e.data.get();
  glyph->freeData = 0;
  return 1;
}

void SplashGlyphStore::reserve(int64_t n) {
  if (bytes + n > budgetBytes) {
    glyphs.clear();
    bytes = 0;
  }
  bytes += n;
}

void SplashGlyphStore::add(int32_t code, int32_t xFrac, int32_t yFrac, RenderedGlyph *glyph) {
  if (glyph->w < 0 || glyph->h < 0) return;
  int64_t rowBytes = glyph->antialiased ? static_cast<int64_t>(glyph->w)
                                        : (static_cast<int64_t>(glyph->w) + 7) >> 3;
  // A 1-bit glyph of 10 by 4 pixels has 2-byte rows, so n is 8 and the budget is charged 72.
  int64_t n = rowBytes * glyph->h;
  if (n > maxGlyphBytes || (n > 0 && !glyph->data)) return;
  std::unique_ptr<uint8_t, FreeDeleter> copy;
  if (!glyph->freeData) {
    // An empty glyph still gets a one-byte buffer.
    copy.reset(static_cast<uint8_t *>(gAlloc(n > 0 ? static_cast<int32_t>(n) : 1)));
    if (n > 0) memcpy(copy.get(), glyph->data, n);
  }
  // The entry's own overhead counts too, so that many empty glyphs (spaces
  // in a large CJK font) stay bounded.
  reserve(n + 64);
  Entry &e = glyphs[key(code, xFrac, yFrac)];
  // The buffer changes owner only once the entry exists; if the insertion throws, the glyph still
  // owns it.
  if (glyph->freeData) copy.reset(glyph->data);
  e.ok = true;
  e.x = glyph->x;
  e.y = glyph->y;
  e.w = glyph->w;
  e.h = glyph->h;
  e.antialiased = glyph->antialiased;
  e.data = std::move(copy);
  glyph->data = e.data.get();
  glyph->freeData = 0;
}

void SplashGlyphStore::addFailure(int32_t code, int32_t xFrac, int32_t yFrac) {
  reserve(64);
  Entry &e = glyphs[key(code, xFrac, yFrac)];
  e.ok = false;
  e.x = e.y = e.w = e.h = e.antialiased = 0;
  // Drops any bitmap kept earlier under this key.
  e.data.reset();
}
