/*
 * Checks the glyph cache of a scaled font without a real font behind it. BoxFont sets its own
 * bounding box, so the cell size, the number of sets and the ways follow from numbers chosen in
 * the test. The tests tell a cached glyph from a new rendering by the renders counter and by
 * freeData: 0 means the pixels belong to the cache, 1 that the caller must gFree them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "raster/SplashFont.h"
#include "raster/SplashFontFile.h"
#include "util/GMem.h"

namespace {

class NoID : public SplashFontFileID {
 public:
  bool matches(const SplashFontFileID *) const override { return false; }
};

class FakeFontFile : public SplashFontFile {
 public:
  FakeFontFile() : SplashFontFile(new NoID, "fake", false) {}
  SplashFont *makeFont(const double *, const double *) override { return nullptr; }
};

// A font with a chosen box whose glyphs are w x h blocks filled with the
// code's low byte; it counts the renders.
class BoxFont : public SplashFont {
 public:
  BoxFont(SplashFontFile *ff, bool aa, int boxW, int boxH, int glyphWA = 2, int glyphHA = 2)
      : SplashFont(ff, unit, unit, aa), gw(glyphWA), gh(glyphHA) {
    // The box has to be set before allocGlyphCache, which sizes the cells from it. The base class
    // reports 3 more than the maximum set here: boxW 16 gives xMax_ 13 and a glyph width of 16.
    xMin_ = 0;
    yMin_ = 0;
    xMax_ = boxW - 3;
    yMax_ = boxH - 3;
    allocGlyphCache();
  }
  bool renderGlyph(int32_t code, int32_t, int32_t, RenderedGlyph *g) override {
    ++renders;
    // One byte per pixel when anti-aliased, otherwise one bit with rows padded to whole bytes: 11
    // pixels take 2 bytes.
    int64_t bytes = antialias_ ? (int64_t)gw * gh : (int64_t)((gw + 7) >> 3) * gh;
    g->x = 0;
    g->y = 0;
    g->w = gw;
    g->h = gh;
    g->antialiased = antialias_;
    g->data = (uint8_t *)gAlloc(bytes);
    memset(g->data, code & 0xff, bytes);
    g->freeData = 1;
    return true;
  }
  static constexpr double unit[4] = {1, 0, 0, 1};
  int gw, gh;
  int renders = 0;
};

TEST(SplashFontCache, SetsFollowTheCellSize) {
  struct Case {
    bool aa;
    int w, h;
    int sets, ways;
  } cases[] = {
      {true, 16, 16, 8, 8},      // 256 bytes
      {true, 17, 16, 4, 8},      // 272 bytes
      {false, 64, 128, 2, 8},    // 8 x 128 = 1024 bytes
      {true, 1025, 1, 1, 8},     // 1025 bytes
      {true, 1024, 1024, 1, 0},  // past the cell limit: nothing is cached
  };
  for (const Case &c : cases) {
    FakeFontFile *ff = new FakeFontFile;
    // The test's own reference keeps ff alive after the font is gone, so the count can be read as
    // 2 inside the block and 1 after it.
    ff->incRefCnt();
    {
      BoxFont font(ff, c.aa, c.w, c.h);
      EXPECT_EQ(font.getGlyphWidth(), c.w);
      EXPECT_EQ(font.getGlyphHeight(), c.h);
      EXPECT_EQ(font.getCacheSets(), c.sets) << c.w << "x" << c.h;
      EXPECT_EQ(font.getCacheWays(), c.ways) << c.w << "x" << c.h;
      EXPECT_EQ(ff->getRefCnt(), 2);
    }
    EXPECT_EQ(ff->getRefCnt(), 1);
    ff->decRefCnt();
  }
}

TEST(SplashFontCache, OversizedCellsHandGlyphsOutUncached) {
  FakeFontFile *ff = new FakeFontFile;
  BoxFont font(ff, true, 2000, 2000);
  for (int i = 0; i < 2; ++i) {
    RenderedGlyph g;
    ASSERT_TRUE(font.lookupGlyph(65, 0, 0, &g));
    EXPECT_EQ(g.freeData, 1);
    gFree(g.data);
  }
  EXPECT_EQ(font.renders, 2);
}

TEST(SplashFontCache, NinthCodeOfASetReplacesTheOldest) {
  FakeFontFile *ff = new FakeFontFile;
  // Nine codes compete for the eight ways of one set, so code 64 pushes out code 0.
  BoxFont font(ff, true, 16, 16);  // 8 sets: codes 0, 8, 16, ... share set 0
  RenderedGlyph g;
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(font.lookupGlyph(i * 8, 0, 0, &g));
    EXPECT_EQ(g.freeData, 0);
    EXPECT_EQ(g.data[0], (uint8_t)(i * 8));
  }
  EXPECT_EQ(font.renders, 9);
  ASSERT_TRUE(font.lookupGlyph(8, 0, 0, &g));  // the second is still cached
  EXPECT_EQ(font.renders, 9);
  EXPECT_EQ(g.data[0], 8);
  ASSERT_TRUE(font.lookupGlyph(0, 0, 0, &g));  // the first was replaced
  EXPECT_EQ(font.renders, 10);
  // Ages stay a permutation of 0..7 within the set.
  int seen = 0;
  // The mask strips the top bit, which is no part of the age. Eight different ages set bits 0 to
  // 7; a repeated one would leave a gap in 0xff.
  for (int j = 0; j < 8; ++j) seen |= 1 << (font.getCacheTags()[j].mru & 0x7fffffff);
  EXPECT_EQ(seen, 0xff);
}

TEST(SplashFontCache, SubPixelVariantsOnlyForSmallAntialiasedCells) {
  struct Case {
    bool aa;
    int h;
    int renders;
  } cases[] = {{true, 50, 4}, {true, 51, 1}, {false, 20, 1}};
  for (const Case &c : cases) {
    FakeFontFile *ff = new FakeFontFile;
    BoxFont font(ff, c.aa, 10, c.h);
    RenderedGlyph g;
    // Four renders mean that the fractions are cached apart, one that they share a glyph. The
    // limit lies between 50 and 51 rows.
    for (int fx = 0; fx < 4; ++fx) ASSERT_TRUE(font.lookupGlyph(65, fx, 0, &g));
    EXPECT_EQ(font.renders, c.renders) << c.aa << " " << c.h;
  }
}

TEST(SplashFontCache, GlyphLargerThanTheCellIsRenderedEveryTime) {
  FakeFontFile *ff = new FakeFontFile;
  // The 10 x 10 cell itself can be cached, but a glyph 11 pixels wide does not fit into it.
  BoxFont font(ff, true, 10, 10, 11, 2);
  for (int i = 0; i < 2; ++i) {
    RenderedGlyph g;
    ASSERT_TRUE(font.lookupGlyph(65, 0, 0, &g));
    EXPECT_EQ(g.freeData, 1);
    EXPECT_EQ(g.w, 11);
    gFree(g.data);
  }
  EXPECT_EQ(font.renders, 2);
}

}  // namespace
