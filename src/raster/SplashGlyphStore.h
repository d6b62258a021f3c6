// The second level behind a scaled font's glyph cache.  The cache itself
// holds at most 64 glyphs in 8-way sets, and a page of text in one font
// easily asks for a few hundred code and sub-pixel combinations, so glyphs
// keep falling out of their set.  The store keeps every bitmap the font has
// rendered (and every glyph it could not render), up to a byte budget, and
// hands them back in place of rendering them again.  When the budget would
// be passed the store starts afresh.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "raster/RenderedGlyph.h"

class SplashGlyphStore {
 public:
  // Bitmap bytes kept per scaled font.
  static constexpr int64_t budgetBytes = 4 << 20;
  // Larger bitmaps are not kept.
  static constexpr int64_t maxGlyphBytes = 64 << 10;

  SplashGlyphStore() = default;
  SplashGlyphStore(const SplashGlyphStore &) = delete;
  SplashGlyphStore &operator=(const SplashGlyphStore &) = delete;

  // 1: the stored glyph, data owned by the store (valid until the next add);
  // 0: stored as not renderable; -1: not stored.
  int find(int32_t code, int32_t xFrac, int32_t yFrac, RenderedGlyph *glyph) const;
  // Keeps a rendered glyph.  When the glyph owns its data the store takes the
  // buffer over and the glyph is left pointing at it with freeData clear.
  void add(int32_t code, int32_t xFrac, int32_t yFrac, RenderedGlyph *glyph);
  // Records that the glyph cannot be rendered.
  void addFailure(int32_t code, int32_t xFrac, int32_t yFrac);

  int64_t storedBytes() const { return bytes; }
  size_t storedGlyphs() const { return glyphs.size(); }

 private:
  struct FreeDeleter {
    void operator()(uint8_t *p) const;
  };
  struct Entry {
    bool ok;
    int32_t x, y, w, h, antialiased;
    std::unique_ptr<uint8_t, FreeDeleter> data;
  };
  static uint64_t key(int32_t code, int32_t xFrac, int32_t yFrac) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(code)) << 16) |
           (static_cast<uint64_t>(xFrac & 0xff) << 8) | static_cast<uint64_t>(yFrac & 0xff);
  }
  // Makes room for n more bytes, forgetting everything when needed.
  void reserve(int64_t n);

  std::unordered_map<uint64_t, Entry> glyphs;
  int64_t bytes = 0;
};
