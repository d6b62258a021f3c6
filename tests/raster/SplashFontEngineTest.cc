#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "util/ByteSource.h"
#include "font/FoFiTrueType.h"
#include "platform/kernel/win32.h"
#include "raster/SplashFTFont.h"
#include "raster/SplashFTFontEngine.h"
#include "raster/SplashFTFontFile.h"
#include "raster/SplashFont.h"
#include "raster/SplashFontEngine.h"
#include "raster/SplashOutFontFileID.h"
#include "raster/SplashVectorPath.h"
#include "util/GMem.h"
#include "util/GString.h"
#include "font/FontTestSupport.h"

namespace {

std::string fontPath(const char *name) {
  return std::string(TAVI_FIXTURES_DIR) + "/fonts/" + name;
}

bool fileExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A copy of a fixture in the private temporary folder, as a device writes
// an embedded font.
std::string tempCopy(const char *name) {
  GString *tmpName = nullptr;
  ByteSource out;
  EXPECT_TRUE(ByteSource::openTempFile(&tmpName, &out, "wb", nullptr));
  FILE *in = fopen(fontPath(name).c_str(), "rb");
  EXPECT_NE(in, nullptr);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), in)) > 0) out.write(buf, n);
  fclose(in);
  out.close();
  std::string path = tmpName->getCString();
  delete tmpName;
  return path;
}

const char *abcEncoding[256];

const char **abcNames() {
  abcEncoding[int{'A'}] = "A";
  abcEncoding[int{'B'}] = "B";
  abcEncoding[int{'C'}] = "C";
  return abcEncoding;
}

const double identity6[6] = {1, 0, 0, 1, 0, 0};

// Draws the scaled font's glyph and answers the number of covered pixels.
int coveredPixels(SplashFont *font, int code) {
  RenderedGlyph g;
  if (!font->lookupGlyph(code, 0, 0, &g)) return -1;
  int n = 0;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) {
      bool on = g.antialiased ? g.data[y * g.w + x] > 0
                              : (g.data[y * ((g.w + 7) >> 3) + (x >> 3)] >> (7 - (x & 7))) & 1;
      n += on;
    }
  if (g.freeData) gFree(g.data);
  return n;
}

TEST(SplashFTFontEngine, CidModeAfterRelease217) {
  EXPECT_FALSE(SplashFTFontEngine::cidModeForVersion(2, 1, 7));
  EXPECT_TRUE(SplashFTFontEngine::cidModeForVersion(2, 1, 8));
  EXPECT_TRUE(SplashFTFontEngine::cidModeForVersion(2, 2, 0));
  EXPECT_TRUE(SplashFTFontEngine::cidModeForVersion(3, 0, 0));
  EXPECT_FALSE(SplashFTFontEngine::cidModeForVersion(1, 9, 9));
  SplashFontEngine engine(true, true);
  ASSERT_NE(engine.getFTEngine(), nullptr);
  EXPECT_TRUE(engine.getFTEngine()->getCIDMode());
}

TEST(SplashFontEngine, Type1LoaderMapsCodesByGlyphName) {
  SplashFontEngine engine(true, true);
  SplashFontFile *ff = engine.loadType1File(
      new SplashOutFontFileID(5, 0), fontPath("nimbussans-subset.cff").c_str(), false, abcNames());
  ASSERT_NE(ff, nullptr);
  SplashFTFontFile *ftff = static_cast<SplashFTFontFile *>(ff);
  EXPECT_EQ(ftff->getCodeToGIDLen(), 256);
  EXPECT_NE(ftff->glyphIndex('A'), 0u);
  EXPECT_EQ(ftff->glyphIndex('Z'), 0u);  // not in the face
  double t[4] = {20, 0, 0, 20};
  SplashFont *font = engine.getScaledFont(ff, t, identity6);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(engine.findFontFile(ftff->getID()), ff);
  EXPECT_GT(coveredPixels(font, 'A'), 20);
  EXPECT_TRUE(font->isAntialiased());
  // Glyph 0 of a non-TrueType font is rendered (the undefined glyph).
  EXPECT_GE(coveredPixels(font, 'Z'), 0);
}

TEST(SplashFontEngine, MonochromeGlyphsAreOneBitBitmaps) {
  SplashFontEngine engine(true, false);
  SplashFontFile *ff = engine.loadType1File(
      new SplashOutFontFileID(5, 0), fontPath("nimbussans-subset.cff").c_str(), false, abcNames());
  ASSERT_NE(ff, nullptr);
  double t[4] = {30, 0, 0, 30};
  SplashFont *font = engine.getScaledFont(ff, t, identity6);
  RenderedGlyph g;
  ASSERT_TRUE(font->lookupGlyph('B', 2, 3, &g));
  EXPECT_EQ(g.antialiased, 0);
  EXPECT_GT(g.w, 5);
  EXPECT_GT(coveredPixels(font, 'B'), 50);
}

TEST(SplashFontEngine, OutlinesComeInTextMatrixUnits) {
  SplashFontEngine engine(true, true);
  SplashFontFile *ff = engine.loadType1File(
      new SplashOutFontFileID(5, 0), fontPath("nimbussans-subset.cff").c_str(), false, abcNames());
  ASSERT_NE(ff, nullptr);
  double t[4] = {12, 0, 0, 12};
  double m[6] = {2, 0, 0, -2, 0, 100};  // a top-down device at 144 dpi
  SplashFont *font = engine.getScaledFont(ff, t, m);
  SplashVectorPath *path = font->glyphOutline('A');
  ASSERT_NE(path, nullptr);
  ASSERT_GT(path->length, 3);
  double xMax = -1e9, yMax = -1e9, yMin = 1e9;
  for (int i = 0; i < path->length; ++i) {
    xMax = std::max(xMax, path->points[i].x);
    yMax = std::max(yMax, path->points[i].y);
    yMin = std::min(yMin, path->points[i].y);
  }
  // An "A" of a 12-unit font: about 8 wide and 8.6 tall, above the baseline.
  EXPECT_GT(xMax, 6);
  EXPECT_LT(xMax, 12);
  EXPECT_GT(yMax, 7);
  EXPECT_LT(yMax, 12);
  EXPECT_GT(yMin, -0.5);
  EXPECT_TRUE(path->flags[path->length - 1] & splashPathClosed);
  SplashVectorPath::destroy(path);
}

TEST(SplashFontEngine, TrueTypeGetsAPrivateCopyRemovedWithTheFont) {
  std::string src = tempCopy("dejavusans-subset.ttf");
  std::string copy;
  {
    SplashFontEngine engine(true, true);
    uint16_t *map = (uint16_t *)gAllocArray(256, sizeof(uint16_t));
    memset(map, 0, 256 * sizeof(uint16_t));
    FoFiTrueType *tt = FoFiTrueType::createFromFile(src.c_str());
    ASSERT_NE(tt, nullptr);
    map[int{'A'}] = (uint16_t)tt->glyphForCode(0, 'A');
    delete tt;
    ASSERT_NE(map[int{'A'}], 0);
    SplashFontFile *ff =
        engine.loadTrueTypeFile(new SplashOutFontFileID(9, 0), src.c_str(), true, map, 256);
    ASSERT_NE(ff, nullptr);
    // The caller's temporary file goes at once; the copy lives in the
    // private folder.
    EXPECT_FALSE(fileExists(src));
    copy = ff->getFileName()->getCString();
    EXPECT_TRUE(fileExists(copy));
    EXPECT_EQ(copy.rfind(platformTempDir(), 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    double t[4] = {20, 0, 0, 20};
    SplashFont *font = engine.getScaledFont(ff, t, identity6);
    EXPECT_GT(coveredPixels(font, 'A'), 10);
    // Glyph 0 of a TrueType font is never drawn.
    RenderedGlyph g;
    EXPECT_FALSE(font->lookupGlyph('B', 0, 0, &g));
    EXPECT_EQ(font->glyphOutline('B'), nullptr);
  }
  EXPECT_FALSE(fileExists(copy));
}

// An installed file that serves several fonts is copied once; the copy
// goes with the engine and the installed file stays.
TEST(SplashFontEngine, InstalledTrueTypeFilesShareOneCopyRemovedWithTheEngine) {
  std::string src = tempCopy("dejavusans-subset.ttf");
  std::string copy;
  {
    SplashFontEngine engine(true, true);
    SplashFontFile *files[2];
    for (int i = 0; i < 2; ++i) {
      uint16_t *map = static_cast<uint16_t *>(gAllocArray(256, sizeof(uint16_t)));
      memset(map, 0, 256 * sizeof(uint16_t));
      FoFiTrueType *tt = FoFiTrueType::createFromFile(src.c_str());
      ASSERT_NE(tt, nullptr);
      map[int{'A'}] = static_cast<uint16_t>(tt->glyphForCode(0, 'A'));
      delete tt;
      files[i] =
          engine.loadTrueTypeFile(new SplashOutFontFileID(20 + i, 0), src.c_str(), false, map, 256);
      ASSERT_NE(files[i], nullptr);
      double t[4] = {20, 0, 0, 20};
      EXPECT_GT(coveredPixels(engine.getScaledFont(files[i], t, identity6), 'A'), 10);
    }
    copy = files[0]->getFileName()->getCString();
    EXPECT_NE(copy, src);
    EXPECT_EQ(files[1]->getFileName()->getCString(), copy);
    EXPECT_TRUE(fileExists(copy));
  }
  EXPECT_FALSE(fileExists(copy));
  EXPECT_TRUE(fileExists(src));
  unlink(src.c_str());
}

TEST(SplashFontEngine, FailedLoadsLeaveNothingBehind) {
  // Without FreeType every loader fails at once and the map is freed.
  SplashFontEngine off(false, true);
  uint16_t *map = (uint16_t *)gAllocArray(4, sizeof(uint16_t));
  SplashOutFontFileID id(1, 0);
  EXPECT_EQ(off.loadTrueTypeFile(&id, fontPath("dejavusans-subset.ttf").c_str(), false, map, 4),
            nullptr);
  EXPECT_EQ(off.loadType1File(&id, fontPath("nimbussans-subset.cff").c_str(), false, abcNames()),
            nullptr);

  // A file that is no font: null, and the caller's file stays.
  SplashFontEngine on(true, true);
  std::string junk = tempCopy("make-fonts.py");
  map = (uint16_t *)gAllocArray(4, sizeof(uint16_t));
  EXPECT_EQ(on.loadTrueTypeFile(&id, junk.c_str(), true, map, 4), nullptr);
  EXPECT_EQ(on.loadCffCidFile(&id, junk.c_str(), true), nullptr);
  EXPECT_TRUE(fileExists(junk));
  unlink(junk.c_str());
}

TEST(SplashFontEngine, CidFontsLoadWithoutAMapInCidMode) {
  SplashFontEngine engine(true, true);
  SplashFontFile *cff = engine.loadCffCidFile(new SplashOutFontFileID(3, 0),
                                              fontPath("nimbussans-cid.cff").c_str(), false);
  ASSERT_NE(cff, nullptr);
  EXPECT_EQ(static_cast<SplashFTFontFile *>(cff)->getCodeToGID(), nullptr);
  SplashFontFile *otf = engine.loadOpenTypeCffFile(new SplashOutFontFileID(4, 0),
                                                   fontPath("nimbussans-cid.otf").c_str(), false);
  ASSERT_NE(otf, nullptr);
  double t[4] = {20, 0, 0, 20};
  EXPECT_GT(coveredPixels(engine.getScaledFont(cff, t, identity6), 34), 10);  // CID 34 is "A"
  EXPECT_GT(coveredPixels(engine.getScaledFont(otf, t, identity6), 34), 10);

  // The OpenType wrapper hides the CIDs from FreeType: that font has a map.
  EXPECT_NE(static_cast<SplashFTFontFile *>(otf)->getCodeToGID(), nullptr);

  // Outside CID mode the bare CFF font's map comes from the CFF parser.
  engine.getFTEngine()->setCIDMode(false);
  SplashFontFile *mapped = engine.loadCffCidFile(new SplashOutFontFileID(6, 0),
                                                 fontPath("nimbussans-cid.cff").c_str(), false);
  ASSERT_NE(mapped, nullptr);
  const SplashFTFontFile *m = static_cast<SplashFTFontFile *>(mapped);
  mapped->incRefCnt();  // no scaled font holds it
  EXPECT_GT(m->getCodeToGIDLen(), 36);
  if (m->getCodeToGIDLen() > 36) {
    EXPECT_EQ(m->getCodeToGID()[34], 2);
  }
  mapped->decRefCnt();
}

class ScaledFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    ff = engine.loadType1File(new SplashOutFontFileID(7, 0),
                              fontPath("nimbussans-subset.cff").c_str(), false, abcNames());
    ASSERT_NE(ff, nullptr);
  }
  SplashFont *sized(double s) {
    double t[4] = {s, 0, 0, s};
    return engine.getScaledFont(ff, t, identity6);
  }
  SplashFontEngine engine{true, true};
  SplashFontFile *ff = nullptr;
};

TEST_F(ScaledFonts, TinyDeterminantsUseAHundredthOfAPixel) {
  double t[4] = {0.0995, 0, 0, 0.0995};  // det 0.0099
  SplashFont *font = engine.getScaledFont(ff, t, identity6);
  const double *g = font->getGlyphMatrix();
  EXPECT_EQ(g[0], 0.01);
  EXPECT_EQ(g[3], 0.01);
  EXPECT_EQ(g[1], 0.0);
  EXPECT_EQ(engine.getScaledFont(ff, t, identity6), font);
  double t2[4] = {0.1, 0, 0, 0.1};  // det exactly 0.01 within rounding: the product
  SplashFont *font2 = engine.getScaledFont(ff, t2, identity6);
  EXPECT_NEAR(font2->getGlyphMatrix()[0], 0.1, 1e-12);
  EXPECT_NEAR(font2->getGlyphMatrix()[3], -0.1, 1e-12);
}

TEST_F(ScaledFonts, HitMovesToTheFrontAndTheSeventeenthEvicts) {
  SplashFont *fonts[16];
  for (int i = 0; i < 16; ++i) fonts[i] = sized(10 + i);
  // Slot k holds fonts[15 - k]; a hit in slot 5 moves slots 0..4 down.
  SplashFont *hit = engine.getCachedFont(5);
  EXPECT_EQ(sized(10 + 10), hit);
  EXPECT_EQ(engine.getCachedFont(0), hit);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(engine.getCachedFont(k), fonts[16 - k]);
  for (int k = 6; k < 16; ++k) EXPECT_EQ(engine.getCachedFont(k), fonts[15 - k]);
  // A seventeenth size evicts the least recently used (size 10).
  EXPECT_EQ(engine.getCachedFont(15), fonts[0]);
  sized(40);
  for (int k = 0; k < 16; ++k) EXPECT_NE(engine.getCachedFont(k), fonts[0]);
  EXPECT_NE(engine.getCachedFont(15), nullptr);
}

TEST_F(ScaledFonts, EvictingTheOnlyFontOfAFileKeepsItAliveForTheNewOne) {
  sized(10);
  for (int i = 1; i < 16; ++i) {
    SplashFontFile *other =
        engine.loadType1File(new SplashOutFontFileID(100 + i, 0),
                             fontPath("nimbussans-subset.cff").c_str(), false, abcNames());
    double t[4] = {10, 0, 0, 10};
    engine.getScaledFont(other, t, identity6);
  }
  // The font in slot 15 and the engine's hold on its recent files.
  EXPECT_EQ(ff->getRefCnt(), 2);
  SplashFont *fresh = sized(11);  // evicts ff's only font while making this one
  EXPECT_EQ(fresh->getFontFile(), ff);
  EXPECT_EQ(ff->getRefCnt(), 2);
}

TEST_F(ScaledFonts, RecentFontFilesOutliveTheirScaledFonts) {
  sized(10);
  ff->incRefCnt();  // the test's own, to watch the engine's go
  SplashFontFile *other = engine.loadType1File(
      new SplashOutFontFileID(8, 0), fontPath("nimbussans-subset.cff").c_str(), false, abcNames());
  for (int i = 0; i < 16; ++i) {
    double t[4] = {20.0 + i, 0, 0, 20.0 + i};
    engine.getScaledFont(other, t, identity6);
  }
  for (int k = 0; k < 16; ++k) EXPECT_NE(engine.getCachedFont(k)->getFontFile(), ff);
  // No scaled font holds ff, yet it is found and gives new sizes.
  EXPECT_EQ(ff->getRefCnt(), 2);
  EXPECT_EQ(engine.findFontFile(ff->getID()), ff);
  EXPECT_EQ(sized(12)->getFontFile(), ff);
  // As many files used since let it go.
  for (int i = 0; i < SplashFontEngine::fileCacheSize; ++i) {
    SplashFontFile *f =
        engine.loadType1File(new SplashOutFontFileID(200 + i, 0),
                             fontPath("nimbussans-subset.cff").c_str(), false, abcNames());
    for (int j = 0; j < 2; ++j) {
      double t[4] = {30.0 + j, 0, 0, 30.0 + j};
      engine.getScaledFont(f, t, identity6);
    }
  }
  EXPECT_EQ(ff->getRefCnt(), 1);
  EXPECT_EQ(engine.findFontFile(ff->getID()), nullptr);
  ff->decRefCnt();
}

TEST_F(ScaledFonts, FindIgnoresTheSubstituteIndex) {
  sized(10);
  SplashOutFontFileID probe(7, 0);
  probe.setSubstIdx(3);
  EXPECT_EQ(engine.findFontFile(&probe), ff);
  SplashOutFontFileID otherGen(7, 1);
  EXPECT_EQ(engine.findFontFile(&otherGen), nullptr);
}

TEST_F(ScaledFonts, EvictedFontsReleaseTheirFreeTypeSizes) {
  FT_Face face = static_cast<SplashFTFontFile *>(ff)->getFace();
  auto sizeCount = [&] {
    int n = 0;
    for (FT_ListNode node = face->sizes_list.head; node; node = node->next) ++n;
    return n;
  };
  int base = sizeCount();
  for (int i = 0; i < 40; ++i) sized(10 + i);
  EXPECT_EQ(sizeCount(), base + 16);
}

TEST_F(ScaledFonts, FractionalPixelSizesKeepTheirSize) {
  // The ink of a glyph grows with the square of its size: 11.9 pixels must
  // not come out at 11.
  auto ink = [&](double size) {
    RenderedGlyph g;
    EXPECT_TRUE(sized(size)->lookupGlyph('A', 0, 0, &g));
    long sum = 0;
    for (int i = 0; i < g.w * g.h; ++i) sum += g.data[i];
    if (g.freeData) gFree(g.data);
    return (double)sum;
  };
  double ratio = ink(11.9) / ink(12.0);
  EXPECT_GT(ratio, 0.95);
  EXPECT_LT(ratio, 1.01);
}

TEST_F(ScaledFonts, UnusableSizesDrawNothing) {
  double g[4] = {NAN, 0, 0, NAN};
  double t[4] = {1, 0, 0, 1};
  SplashFont *font = ff->makeFont(g, t);
  EXPECT_FALSE(static_cast<SplashFTFont *>(font)->isUsable());
  RenderedGlyph glyph;
  EXPECT_FALSE(font->lookupGlyph('A', 0, 0, &glyph));
  EXPECT_EQ(font->glyphOutline('A'), nullptr);
  delete font;
}

}  // namespace

// A glyph whose outline has no width (a bit-flipped font: every point at
// x = 0 but tall) gives FreeType a bitmap of rows and no buffer; the glyph
// is taken as empty without copying from it, in both modes.
TEST(SplashFontEngine, GlyphBitmapsWithoutABufferAreEmpty) {
  using namespace fonttest;
  // Glyph 1: one contour of two on-curve points (0, 0) and (0, 700).
  std::string glyph = be16(1) + be16(0) + be16(0) + be16(0) + be16(700) + be16(1) + be16(0) +
                      u8(0x11) + u8(0x11) + be16(0) + be16(700);
  std::vector<SfntTable> tables = {{"head", headTable(0, 0, 0, 700, 0)},
                                   {"hhea", hheaTable()},
                                   {"maxp", maxpTable(2)},
                                   {"hmtx", be16(500) + be16(0) + be16(0)},
                                   {"loca", be16(0) + be16(0) + be16(10)},
                                   {"glyf", glyph}};
  std::string bytes = sfnt(0x00010000, tables);
  {
    std::unique_ptr<FoFiTrueType> parsed(
        FoFiTrueType::createFromBuffer(bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_NE(parsed, nullptr);
  }
  GString *tmpName = nullptr;
  ByteSource out;
  ASSERT_TRUE(ByteSource::openTempFile(&tmpName, &out, "wb", nullptr));
  out.write(bytes.data(), static_cast<int>(bytes.size()));
  out.close();
  for (bool aa : {true, false}) {
    // Opened as it is (codes are glyph indices), without the TrueType
    // repairs in between.
    SplashFontEngine engine(true, aa);
    SplashFontFile *ff =
        engine.loadCffCidFile(new SplashOutFontFileID(30, 0), tmpName->getCString(), false);
    ASSERT_NE(ff, nullptr);
    double t[4] = {40, 0, 0, 40};
    SplashFont *font = engine.getScaledFont(ff, t, identity6);
    ASSERT_NE(font, nullptr);
    RenderedGlyph g;
    if (font->lookupGlyph(1, 0, 0, &g)) {
      EXPECT_EQ(g.w * g.h == 0 || g.data != nullptr, true);
      if (g.freeData) gFree(g.data);
    }
  }
  unlink(tmpName->getCString());
  delete tmpName;
}
