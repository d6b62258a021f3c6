#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "raster/SplashFTFontFile.h"
#include "raster/SplashFont.h"
#include "raster/SplashFontEngine.h"
#include "raster/SplashGlyphStore.h"
#include "raster/SplashOutFontFileID.h"
#include "util/GMem.h"

namespace {

// A w x h anti-aliased glyph in a new buffer, every byte v.
RenderedGlyph ownedGlyph(int w, int h, uint8_t v) {
  RenderedGlyph g = {1, 2, w, h, 1, (uint8_t *)gAlloc(w * h > 0 ? w * h : 1), 1};
  memset(g.data, v, w * h);
  return g;
}

}  // namespace

TEST(SplashGlyphStore, KeepsRenderedGlyphsAndFailures) {
  SplashGlyphStore store;
  RenderedGlyph g;
  EXPECT_EQ(store.find(65, 1, 0, &g), -1);
  RenderedGlyph a = ownedGlyph(5, 7, 200);
  uint8_t *buffer = a.data;
  store.add(65, 1, 0, &a);
  // The buffer is taken over, not copied.
  EXPECT_EQ(a.data, buffer);
  EXPECT_EQ(a.freeData, 0);
  ASSERT_EQ(store.find(65, 1, 0, &g), 1);
  EXPECT_EQ(g.data, buffer);
  EXPECT_EQ(g.freeData, 0);
  EXPECT_EQ(g.x, 1);
  EXPECT_EQ(g.y, 2);
  EXPECT_EQ(g.w, 5);
  EXPECT_EQ(g.h, 7);
  EXPECT_EQ(g.data[34], 200);
  // Other fractions and codes are other glyphs.
  EXPECT_EQ(store.find(65, 2, 0, &g), -1);
  EXPECT_EQ(store.find(65 + 256, 1, 0, &g), -1);
  store.addFailure(66, 0, 0);
  EXPECT_EQ(store.find(66, 0, 0, &g), 0);

  // A glyph held by someone else is copied.
  uint8_t bits[2] = {0xf0, 0x0f};
  RenderedGlyph mono = {0, 0, 8, 2, 0, bits, 0};
  store.add(67, 0, 0, &mono);
  ASSERT_EQ(store.find(67, 0, 0, &g), 1);
  EXPECT_NE(g.data, bits);
  EXPECT_EQ(g.data[1], 0x0f);
}

TEST(SplashGlyphStore, StaysWithinItsBudget) {
  SplashGlyphStore store;
  // Glyphs past the size limit are left to their owner.
  int side = 300;  // 90000 bytes
  RenderedGlyph big = ownedGlyph(side, side, 1);
  store.add(1, 0, 0, &big);
  EXPECT_EQ(big.freeData, 1);
  gFree(big.data);
  RenderedGlyph g;
  EXPECT_EQ(store.find(1, 0, 0, &g), -1);

  int64_t each = 100 * 100;
  int count = (int)(2 * SplashGlyphStore::budgetBytes / each);
  for (int code = 0; code < count; ++code) {
    RenderedGlyph r = ownedGlyph(100, 100, (uint8_t)code);
    store.add(code, 0, 0, &r);
    EXPECT_LE(store.storedBytes(), SplashGlyphStore::budgetBytes);
  }
  // The newest glyph is always kept.
  ASSERT_EQ(store.find(count - 1, 0, 0, &g), 1);
  EXPECT_EQ(g.data[0], (uint8_t)(count - 1));
  EXPECT_LT(store.storedGlyphs(), (size_t)count);
}

// Glyphs pushed out of the font's small cache come back from the store as
// FreeType rendered them.
TEST(SplashGlyphStore, EvictedGlyphsReturnUnchanged) {
  SplashFontEngine engine(true, true);
  static const char *names[256];
  names[int{'A'}] = "A";
  SplashFontFile *ff = engine.loadType1File(
      new SplashOutFontFileID(9, 0),
      (std::string(TAVI_FIXTURES_DIR) + "/fonts/nimbussans-subset.cff").c_str(), false, names);
  ASSERT_NE(ff, nullptr);
  double t[4] = {14, 0, 0, 14};
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  SplashFont *font = engine.getScaledFont(ff, t, identity);
  ASSERT_NE(font, nullptr);
  std::vector<std::vector<uint8_t>> first;
  for (int fx = 0; fx < 4; ++fx) {
    RenderedGlyph g;
    ASSERT_TRUE(font->lookupGlyph('A', fx, 0, &g));
    first.emplace_back(g.data, g.data + g.w * g.h);
  }
  // Codes of the same cache set (the undefined glyph) push 'A' out.
  int sets = font->getCacheSets();
  for (int k = 1; k <= 16; ++k) {
    RenderedGlyph g;
    ASSERT_TRUE(font->lookupGlyph('A' + k * sets, k & 3, 0, &g));
  }
  for (int fx = 0; fx < 4; ++fx) {
    RenderedGlyph g;
    ASSERT_TRUE(font->lookupGlyph('A', fx, 0, &g));
    EXPECT_EQ(std::vector<uint8_t>(g.data, g.data + g.w * g.h), first[fx]) << fx;
  }
}
