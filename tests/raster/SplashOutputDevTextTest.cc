// Text on the page rendering device: an embedded font written to a private
// temporary file, glyphs by render mode, the skip test and text clipping.
#include <gtest/gtest.h>
#include <dirent.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "font/GfxFont.h"
#include "pdf/CrossRefTable.h"
#include "pdf/PdfDocument.h"
#include "platform/kernel/win32.h"
#include "raster/SplashFont.h"
#include "raster/SplashFontEngine.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashVectorPath.h"
#include "support/PdfWriter.h"

namespace {

std::string readFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

int filesInTempDir() {
  int n = 0;
  if (DIR *d = opendir(platformTempDir())) {
    while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

const SplashColor white = {255, 255, 255};

// A document whose font 5 0 R is the CFF fixture embedded as Type1C, with
// "A" at code 65.
class DeviceText : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cff = readFile(std::string(TAVI_FIXTURES_DIR) + "/fonts/nimbussans-subset.cff");
    ASSERT_FALSE(cff.empty());
    PdfWriter full;
    int f2 = full.addStream("/Subtype /Type1C", cff);
    int d2 = full.add(
        "<< /Type /FontDescriptor /FontName /NimbusSans /Flags 32 /FontBBox "
        "[0 -200 1000 900] /FontFile3 " +
        PdfWriter::ref(f2) + " >>");
    fontNum = full.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans /FirstChar 65 "
        "/LastChar 67 /Widths [667 667 722] /Encoding << /Differences [65 /A /B "
        "/C] >> /FontDescriptor " +
        PdfWriter::ref(d2) + " >>");
    int content = full.addStream("", "");
    int page = full.reserve();
    int pages = full.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
    full.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                       " /MediaBox [0 0 200 100] /Contents " + PdfWriter::ref(content) + " >>");
    full.setRoot(full.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
    data = full.finish();
    doc.reset(new PdfDocument(data.data(), (uint32_t)data.size(), nullptr, nullptr));
    ASSERT_TRUE(doc->isOk());
    PdfObject dict;
    doc->getXRef()->fetch(fontNum, 0, &dict);
    ASSERT_TRUE(dict.isDict());
    font.reset(GfxFont::makeFont(doc->getXRef(), "F1", PdfRef{fontNum, 0}, dict.getDict()));
    dict.free();
    ASSERT_TRUE(font && font->isOk());

    dev.reset(new SplashOutputDev(splashModeBGR8, 4, false, white, true, true, 1));
    dev->startDocument(doc->getXRef());
    double box[4] = {0, 0, 200, 100};
    state.reset(new GraphicsState(72, 72, box, 0, true));
    dev->startPage(1, state.get());
    dev->updateAll(state.get());
    state->font = font.get();
    state->fontSize = 40;
    dev->updateFont(state.get());
  }
  void TearDown() override {
    if (state) state->font = nullptr;
  }

  int darkPixels(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        SplashColor c = {255, 255, 255};
        SplashRasterBitmap::readPixel(dev->getBitmap(), x, y, c);
        n += c[0] < 128;
      }
    return n;
  }

  std::string data;
  int fontNum = 0;
  std::unique_ptr<PdfDocument> doc;
  std::unique_ptr<GfxFont> font;
  std::unique_ptr<SplashOutputDev> dev;
  std::unique_ptr<GraphicsState> state;
};

TEST_F(DeviceText, EmbeddedFontDrawsOnceLoaded) {
  int before = filesInTempDir();
  // "A" at user (20, 30): the glyph lies above the baseline, device rows
  // 100 - 30 - 40 .. 70.
  dev->drawChar(state.get(), 20, 30, 26.7, 0, 0, 0, 'A', 1, nullptr, 0);
  ASSERT_NE(dev->getCurrentFont(), nullptr);
  EXPECT_GT(darkPixels(20, 40, 50, 70), 100);
  EXPECT_EQ(darkPixels(60, 0, 200, 100), 0);
  // The embedded program now sits in one private temporary file.
  EXPECT_EQ(filesInTempDir(), before + 1);
  // Another size finds the same font file: nothing is written again.
  state->fontSize = 20;
  dev->updateFont(state.get());
  dev->drawChar(state.get(), 100, 30, 13.3, 0, 0, 0, 'B', 1, nullptr, 0);
  EXPECT_EQ(filesInTempDir(), before + 1);
  EXPECT_GT(darkPixels(100, 50, 120, 70), 30);
  // The file goes with the font engine.
  dev->startDocument(doc->getXRef());
  EXPECT_EQ(filesInTempDir(), before);
}

TEST_F(DeviceText, GlyphsPastTheLargestBitmapAreFilledAsOutlines) {
  // At 24000 units "A" is some 16000 x 18000 pixels, past the largest glyph
  // bitmap: it is filled from its outline, in the same place.  With the
  // baseline 2000 units below the page, the page lies inside the left leg
  // for the origin at x = -2000 and in the gap between the legs at -8000.
  state->fontSize = 24000;
  dev->updateFont(state.get());
  dev->drawChar(state.get(), -2000, -4000, 16000, 0, 0, 0, 'A', 1, nullptr, 0);
  ASSERT_NE(dev->getCurrentFont(), nullptr);
  EXPECT_TRUE(dev->getCurrentFont()->isTooLargeForBitmaps());
  EXPECT_EQ(darkPixels(0, 0, 200, 100), 200 * 100);
  dev->startPage(1, state.get());
  dev->updateAll(state.get());
  dev->drawChar(state.get(), -8000, -4000, 16000, 0, 0, 0, 'A', 1, nullptr, 0);
  EXPECT_EQ(darkPixels(0, 0, 200, 100), 0);
}

TEST_F(DeviceText, InvisibleTextChoosesNoFont) {
  state->renderMode = 3;
  dev->drawChar(state.get(), 20, 30, 26.7, 0, 0, 0, 'A', 1, nullptr, 0);
  EXPECT_TRUE(dev->getFontNeedsUpdate());
  EXPECT_EQ(darkPixels(0, 0, 200, 100), 0);
}

TEST_F(DeviceText, SkipTestAgainstTheClipBox) {
  // Transformed font size 10: S = 13.  The clip box is the page, x 0..200,
  // y 0..100 in device space.
  state->fontSize = 10;
  dev->updateFont(state.get());
  state->renderMode = 7;  // collect outlines only, so that each draw is visible
  struct Case {
    double x, y, dx;  // user position (device y = 100 - user y) and advance
    bool drawn;
  } cases[] = {
      {250, 50, 10, false},     // tx > xMax
      {195, 50, 10, true},      //
      {195, -13.1, 10, false},  // ty - 13 > yMax
      {195, -12.9, 10, true},   //
      {210, 50, -20, true},     // right to left: tx + tdx = 190 <= xMax
      {225, 50, -20, false},    //
      {5000, 5000, 0, true},    // no advance: never skipped
  };
  for (const Case &c : cases) {
    dev->drawChar(state.get(), c.x, c.y, c.dx, 0, 0, 0, 'A', 1, nullptr, 0);
    EXPECT_EQ(dev->getTextClipPath() != nullptr, c.drawn) << c.x << "," << c.y;
    dev->endTextObject(state.get());
  }
}

TEST_F(DeviceText, ClippingTextClipsAtTheEndOfTheTextObject) {
  state->renderMode = 7;
  dev->drawChar(state.get(), 20, 30, 26.7, 0, 0, 0, 'A', 1, nullptr, 0);
  ASSERT_NE(dev->getTextClipPath(), nullptr);
  dev->endTextObject(state.get());
  EXPECT_EQ(dev->getTextClipPath(), nullptr);
  // Only the inside of the "A" is painted by a page-wide fill now.
  auto *p = new GraphicsPath();
  p->moveTo(0, 0);
  p->lineTo(200, 0);
  p->lineTo(200, 100);
  p->lineTo(0, 100);
  p->closePath();
  state->setPath(p);
  dev->fill(state.get());
  EXPECT_GT(darkPixels(20, 40, 50, 70), 100);
  EXPECT_EQ(darkPixels(60, 0, 200, 100), 0);
}

TEST_F(DeviceText, StrokedText) {
  state->renderMode = 1;
  dev->drawChar(state.get(), 20, 30, 26.7, 0, 0, 0, 'A', 1, nullptr, 0);
  int stroked = darkPixels(20, 40, 50, 70);
  EXPECT_GT(stroked, 20);
}

TEST_F(DeviceText, Type3CachesFollowFontAndMatrix) {
  // Not a Type 3 font, but the cache geometry only reads the box and CTM.
  // The box of a simple font is kept in text space: [0 -0.2 1 0.9].
  double m[6] = {1000, 0, 0, -1000, 100, 200};
  state->setMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
  EXPECT_FALSE(dev->beginType3Char(state.get(), 0, 0, 1, 0, 'A', nullptr, 0));
  dev->endType3Char(state.get());
  ASSERT_EQ(dev->getType3CacheCount(), 1);
  const Type3GlyphCache *c = dev->getType3Cache(0);
  EXPECT_TRUE(c->matches(c->fontID_, 1000, 0, 0, -1000));
  // Device x 100..1100, y -700..400: a cell of 1003 x 1103.
  EXPECT_EQ(c->glyphW_, 1003);
  EXPECT_EQ(c->glyphH_, 1103);
  EXPECT_EQ(c->cacheAssoc_, 0);  // past 0xFFFFF bytes: caches nothing
  // Eight more matrices: the first cache is evicted.
  for (int i = 1; i <= 8; ++i) {
    state->setMatrix(0.01 * i, 0, 0, -0.01 * i, 100, 200);
    dev->beginType3Char(state.get(), 0, 0, 1, 0, 'A', nullptr, 0);
    dev->endType3Char(state.get());
  }
  // A cache is known by its font and matrix, not its address: a new cache may
  // reuse the memory of the evicted one.
  EXPECT_EQ(dev->getType3CacheCount(), 8);
  for (int i = 0; i < 8; ++i) {
    const Type3GlyphCache *k = dev->getType3Cache(i);
    EXPECT_FALSE(k->matches(k->fontID_, 1000, 0, 0, -1000)) << "cache " << i;
    EXPECT_TRUE(k->matches(k->fontID_, k->m11_, k->m12_, k->m21_, k->m22_));
  }
}

TEST(Type3GlyphCache, CellsWithoutABox) {
  // A box of zeros at origin (100, 200): glyph x -5, y -30, 33 x 48 cells.
  Type3GlyphCache c(PdfRef{1, 0}, 1, 0, 0, 1, -5, -30, 33, 48, false, true);
  EXPECT_EQ(c.glyphSize_, 33 * 48);
  EXPECT_EQ(c.cacheSets_, 1);
  EXPECT_EQ(c.cacheAssoc_, 8);
  Type3GlyphCache small(PdfRef{1, 0}, 1, 0, 0, 1, 0, 0, 16, 16, true, true);
  EXPECT_EQ(small.cacheSets_, 8);
  // Sizes whose product passes 32 bits cache nothing instead of wrapping.
  Type3GlyphCache huge(PdfRef{1, 0}, 1, 0, 0, 1, 0, 0, 0x10000, 0x10001, true, true);
  EXPECT_EQ(huge.cacheAssoc_, 0);
}

}  // namespace
