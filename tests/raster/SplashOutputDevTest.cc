/*
 * Draws small pages through SplashOutputDev and checks the pixels, the bitmap and the state that
 * reaches the rasterizer. The usual path is makeDev, makeState, startPage, changes to the graphics
 * state with the matching update calls, a path or image operator, endPage, and then pixel, which
 * reads the bitmap that stays with the device after the page ends. Images fill the unit square of
 * user space, so concatMatrix decides where they land, and their samples come from a Bytes stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/GfxColorSpace.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "content/ImageColorDecoder.h"
#include "pdf/PdfObject.h"
#include "raster/SplashDrawState.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashPaint.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashVectorPath.h"
#include "stream/MemStream.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

const SplashColor white = {255, 255, 255};

std::unique_ptr<SplashOutputDev> makeDev(SplashPixelMode mode = splashModeBGR8, bool aa = false,
                                         bool reverse = false) {
  // The 4 is the row padding in bytes and white is the paper colour, which the tests expect
  // wherever nothing was painted.
  std::unique_ptr<SplashOutputDev> dev(new SplashOutputDev(mode, 4, reverse, white, true, aa, 1));
  dev->startDocument(nullptr);
  return dev;
}

// A page of w x h points at 72 dpi.
std::unique_ptr<GraphicsState> makeState(double w, double h, double dpi = 72) {
  // At the default 72 dpi one point is one pixel, so coordinates in the tests can be compared with
  // pixel positions directly, apart from the flipped y axis.
  double box[4] = {0, 0, w, h};
  return std::unique_ptr<GraphicsState>(new GraphicsState(dpi, dpi, box, 0, true));
}

// The pixel at (x, y) of a BGR page as red, green, blue.
std::vector<int> pixel(SplashOutputDev *dev, int x, int y) {
  // Starts from a colour that is neither black nor white, so a read that stores nothing cannot
  // pass for either.
  SplashColor c = {1, 2, 3};
  SplashRasterBitmap::readPixel(dev->getBitmap(), x, y, c);
  return {c[0], c[1], c[2]};
}
const std::vector<int> kWhite = {255, 255, 255}, kBlack = {0, 0, 0};

void rectPath(GraphicsState *state, double x0, double y0, double x1, double y1) {
  GraphicsPath *p = new GraphicsPath();
  p->moveTo(x0, y0);
  p->lineTo(x1, y0);
  p->lineTo(x1, y1);
  p->lineTo(x0, y1);
  p->closePath();
  // The path is handed over to the state; the tests do not delete it.
  state->setPath(p);
}

// A stream over bytes the test keeps alive.
struct Bytes {
  // The stream points into data, so data is declared first and thereby outlives str. Moving a
  // Bytes would break that pointer for short strings, whose characters can lie inside the string
  // object itself.
  std::string data;
  std::unique_ptr<MemStream> str;
  explicit Bytes(std::string d) : data(std::move(d)) {
    PdfObject none;
    none.initNull();
    str.reset(new MemStream(data.data(), 0, (uint32_t)data.size(), &none));
  }
};

TEST(SplashOutputDevPage, BitmapSizeRoundsAndReuses) {
  auto dev = makeDev();
  auto s = makeState(612.4, 791.6);
  dev->startPage(1, s.get());
  EXPECT_EQ(dev->getBitmap()->width, 612);
  EXPECT_EQ(dev->getBitmap()->height, 792);
  SplashRasterBitmap *first = dev->getBitmap();
  dev->endPage();
  dev->startPage(2, s.get());
  // A page of the same size gets the same bitmap back instead of a new one.
  EXPECT_EQ(dev->getBitmap(), first);
  dev->endPage();

  // 0.3 would round to 0; a page has at least one pixel in each direction.
  auto tiny = makeState(0.3, 0.3);
  dev->startPage(3, tiny.get());
  EXPECT_EQ(dev->getBitmap()->width, 1);
  EXPECT_EQ(dev->getBitmap()->height, 1);
  dev->endPage();

  dev->startPage(4, s.get());
  dev->endPage();
  // The caller now owns the bitmap and must destroy it. The device is left with one that is 1
  // pixel wide, and the next startPage has to make a full-sized one again.
  SplashRasterBitmap *taken = dev->takeBitmap();
  EXPECT_EQ(taken->width, 612);
  EXPECT_EQ(dev->getBitmap()->width, 1);
  // 24-bit rows padded to 4 bytes, top-down: a Windows DIB as it stands.
  EXPECT_EQ(taken->rowSize, 612 * 3);
  EXPECT_EQ(taken->data[0], 255);
  SplashRasterBitmap::destroy(taken);
  dev->startPage(5, s.get());
  EXPECT_EQ(dev->getBitmap()->width, 612);
  dev->endPage();
}

TEST(SplashOutputDevColor, BytesFromFixedPoint) {
  auto dev = makeDev(splashModeMono8);
  auto rev = makeDev(splashModeMono8, false, true);
  // Components are fixed point with 0x10000 as 1.0, and values outside 0 to 1.0 are clamped.
  // 0x4000 is a quarter: 63.75 rounds to 64. Reversal comes before the rounding: 0x8000 reversed
  // is 0x8000 again and gives 128, where 255 - 128 would give 127.
  struct Case {
    int gray;
    int normal, reversed;
  } cases[] = {{0x10000, 255, 0},  {0, 0, 255},       {0x4000, 64, 191},
               {0x8000, 128, 128}, {0x20000, 255, 0}, {-5, 0, 255}};
  for (const Case &c : cases) {
    int rgb[3] = {c.gray, c.gray, c.gray};
    SplashPaint *p = dev->convertColor(c.gray, rgb);
    EXPECT_EQ(p->colour[0], c.normal) << c.gray;
    SplashPaint::release(p);
    p = rev->convertColor(c.gray, rgb);
    EXPECT_EQ(p->colour[0], c.reversed) << c.gray;
    SplashPaint::release(p);
  }
  auto rgbDev = makeDev(splashModeBGR8);
  int rgb[3] = {0x10000, 0x8000, 0};
  SplashPaint *p = rgbDev->convertColor(0, rgb);
  EXPECT_EQ(p->colour[0], 255);  // paints are red, green, blue for every mode
  EXPECT_EQ(p->colour[1], 128);
  EXPECT_EQ(p->colour[2], 0);
  SplashPaint::release(p);
}

TEST(SplashOutputDevState, DashIsCutAndClamped) {
  auto dev = makeDev();
  auto s = makeState(100, 100);
  dev->startPage(1, s.get());
  double *dash = (double *)gAllocArray(25, sizeof(double));
  // 25 entries with a negative one at index 1: the rasterizer gets the first 20, with -3 raised to
  // 0, while the phase passes unchanged.
  for (int i = 0; i < 25; ++i) dash[i] = i == 1 ? -3 : 2;
  s->setLineDash(dash, 25, 1.5);
  dev->updateLineDash(s.get());
  SplashDrawState *ds = dev->getRasterizer()->state;
  EXPECT_EQ(ds->dashCount, 20);
  EXPECT_EQ(ds->dashArray[1], 0);
  EXPECT_EQ(ds->dashArray[0], 2);
  EXPECT_EQ(ds->dashPhase, 1.5);
  dev->endPage();
}

TEST(SplashOutputDevState, ScreenByResolution) {
  auto dev = makeDev();
  dev->setupScreen(300, 300);
  EXPECT_EQ(dev->getScreenParams().type, 2);
  EXPECT_EQ(dev->getScreenParams().size, 100);
  EXPECT_EQ(dev->getScreenParams().dotRadius, 2);
  // Both resolutions must reach 300 for the stochastic screen; one at 299.9 is enough to fall back
  // to the dispersed one.
  dev->setupScreen(300, 299.9);
  EXPECT_EQ(dev->getScreenParams().type, 0);
  EXPECT_EQ(dev->getScreenParams().size, 4);
}

TEST(SplashOutputDevState, AntialiasFollowsTheConstructor) {
  auto s = makeState(50, 50);
  auto off = makeDev(splashModeBGR8, false);
  off->startPage(1, s.get());
  EXPECT_FALSE(off->getVectorAntialias());
  off->endPage();
  // A 1-bit page stays without anti-aliasing even when the constructor asks for it.
  auto mono = makeDev(splashModeMono1, true);
  mono->startPage(1, s.get());
  EXPECT_FALSE(mono->getVectorAntialias());
  mono->endPage();

  auto on = makeDev(splashModeBGR8, true);
  on->startPage(1, s.get());
  EXPECT_TRUE(on->getVectorAntialias());
  // The switch lasts for the current page; the next startPage goes back to the constructor's
  // choice.
  on->setVectorAntialias(false);
  EXPECT_FALSE(on->getVectorAntialias());
  on->endPage();
  on->startPage(2, s.get());
  EXPECT_TRUE(on->getVectorAntialias());
  on->endPage();
}

TEST(SplashOutputDevState, RestoreAsksForTheFontAgain) {
  auto dev = makeDev();
  auto s = makeState(50, 50);
  dev->startPage(1, s.get());
  // Clears the flag even though the state has no font. After a restore the font may be a different
  // one, so the flag has to come back.
  dev->doUpdateFont(s.get());
  EXPECT_FALSE(dev->getFontNeedsUpdate());
  dev->saveState(s.get());
  dev->restoreState(s.get());
  EXPECT_TRUE(dev->getFontNeedsUpdate());
  dev->endPage();
}

TEST(SplashOutputDevPaths, FillStrokeAndClip) {
  auto dev = makeDev();
  auto s = makeState(100, 100);
  dev->startPage(1, s.get());
  dev->updateAll(s.get());
  // User y runs upwards: the rectangle 10..30 lands on rows 70..89.
  rectPath(s.get(), 10, 10, 30, 30);
  dev->fill(s.get());
  dev->endPage();
  EXPECT_EQ(pixel(dev.get(), 20, 80), kBlack);
  EXPECT_EQ(pixel(dev.get(), 20, 20), kWhite);

  // A "None" separation marks nothing but still clips.
  dev->startPage(2, s.get());
  dev->updateAll(s.get());
  s->setFillColorSpace(
      new GfxSeparationColorSpace(new GString("None"), new GfxDeviceGrayColorSpace(), nullptr));
  rectPath(s.get(), 0, 0, 50, 100);
  dev->fill(s.get());
  dev->clip(s.get());
  s->setFillColorSpace(new GfxDeviceGrayColorSpace());
  // This rectangle covers the whole page, so white at x 75 comes from the clip that the unpainted
  // one left at x 0 to 50, and black at x 25 shows that the clip lets its inside through.
  rectPath(s.get(), 0, 0, 100, 100);
  dev->fill(s.get());
  dev->endPage();
  EXPECT_EQ(pixel(dev.get(), 25, 50), kBlack);
  EXPECT_EQ(pixel(dev.get(), 75, 50), kWhite);
}

TEST(SplashOutputDevPaths, CurvesAndStrokeClips) {
  auto dev = makeDev();
  auto s = makeState(100, 100);
  dev->startPage(1, s.get());
  dev->updateAll(s.get());
  GraphicsPath *p = new GraphicsPath();
  p->moveTo(10, 50);
  p->curveTo(10, 90, 90, 90, 90, 50);
  s->setPath(p);
  SplashVectorPathHolder sp = dev->convertPath(s.get(), s->getPath());
  // One point from moveTo and three from curveTo; the curve flag sits on the first control point,
  // index 1.
  EXPECT_EQ(sp->length, 4);
  EXPECT_TRUE(sp->flags[1] & splashPathCurve);
  sp.reset();
  // A wide stroke of a horizontal line as the clip.
  GraphicsPath *line = new GraphicsPath();
  line->moveTo(0, 50);
  line->lineTo(100, 50);
  s->setPath(line);
  // The width is written straight into the state, so updateLineWidth has to pass it on before the
  // clip is made. At 10 units the stroke covers user y 45 to 55: row 50 lies inside, row 30
  // outside.
  s->lineWidth = 10;
  dev->updateLineWidth(s.get());
  dev->clipToStrokePath(s.get());
  rectPath(s.get(), 0, 0, 100, 100);
  dev->fill(s.get());
  dev->endPage();
  EXPECT_EQ(pixel(dev.get(), 50, 50), kBlack);
  EXPECT_EQ(pixel(dev.get(), 50, 30), kWhite);
}

TEST(SplashOutputDevImages, ImageMatrixAndLookup) {
  auto dev = makeDev();
  auto s = makeState(200, 100);
  dev->startPage(1, s.get());
  dev->updateAll(s.get());
  s->concatMatrix(100, 0, 0, 50, 10, 20);  // image matrix [100 0 0 -50 10 70]
  // A 2 x 1 grey image: black, then white.
  Bytes img(std::string("\x00\xff", 2));
  ImageColorDecoder dec(8, nullptr, new GfxDeviceGrayColorSpace());
  dev->drawImage(s.get(), nullptr, img.str.get(), 2, 1, &dec, nullptr, false);
  dev->endPage();
  // The image covers x 10..110 and user y 20..70, device rows 30..79.
  EXPECT_EQ(pixel(dev.get(), 30, 50), kBlack);
  EXPECT_EQ(pixel(dev.get(), 90, 50), kWhite);
  EXPECT_EQ(pixel(dev.get(), 5, 50), kWhite);
  EXPECT_EQ(pixel(dev.get(), 30, 85), kWhite);
  EXPECT_EQ(pixel(dev.get(), 30, 25), kWhite);
}

TEST(SplashOutputDevImages, MaskInvertAndInlineRowsAreConsumed) {
  for (bool invert : {false, true}) {
    auto dev = makeDev();
    auto s = makeState(10, 10);
    dev->startPage(1, s.get());
    dev->updateAll(s.get());
    s->concatMatrix(10, 0, 0, 10, 0, 0);
    // Two rows of 1-bit samples: 1 0 (bits 10xxxxxx), then 0 1.
    Bytes mask(std::string("\x80\x40zz", 4));
    dev->drawImageMask(s.get(), nullptr, mask.str.get(), 2, 2, invert, true);
    dev->endPage();
    // Without invert, samples of 0 paint; with Decode [1 0], samples of 1.
    std::vector<int> topLeft = pixel(dev.get(), 2, 2), topRight = pixel(dev.get(), 7, 2);
    EXPECT_EQ(topLeft, invert ? kBlack : kWhite);
    EXPECT_EQ(topRight, invert ? kWhite : kBlack);
  }
  // An inline image far off the page still leaves the stream after its rows.
  auto dev = makeDev();
  auto s = makeState(10, 10);
  dev->startPage(1, s.get());
  s->concatMatrix(10, 0, 0, 10, 1000, 1000);
  // 8 samples of 1 bit make one byte per row, so 10 rows use up exactly the 10 bytes before "EI".
  // If the drawing were skipped without reading them, a content parser would take image data for
  // operators.
  Bytes rows(std::string(10, '\x55') + "EI");
  rows.str->reset();
  dev->drawImageMask(s.get(), nullptr, rows.str.get(), 8, 10, false, true);
  EXPECT_EQ(rows.str->readByte(), 'E');
  dev->endPage();
}

TEST(SplashOutputDevImages, ColorKeyRangesAreTransparent) {
  auto dev = makeDev();
  auto s = makeState(8, 2);
  dev->startPage(1, s.get());
  s->concatMatrix(8, 0, 0, 2, 0, 0);
  Bytes img(std::string("\x09\x0a\x14\x15", 4));
  ImageColorDecoder dec(8, nullptr, new GfxDeviceGrayColorSpace());
  // Both ends of the range count as transparent: of the samples 9, 10, 20 and 21 the middle two
  // vanish and the outer two are painted. Each is 2 pixels wide on the 8-pixel page.
  int keys[2] = {10, 20};
  dev->drawImage(s.get(), nullptr, img.str.get(), 4, 1, &dec, keys, false);
  dev->endPage();
  EXPECT_EQ(pixel(dev.get(), 0, 1), std::vector<int>({9, 9, 9}));
  EXPECT_EQ(pixel(dev.get(), 2, 1), kWhite);
  EXPECT_EQ(pixel(dev.get(), 4, 1), kWhite);
  EXPECT_EQ(pixel(dev.get(), 7, 1), std::vector<int>({21, 21, 21}));
}

TEST(SplashOutputDevImages, StencilMasksCoarseAndFine) {
  // A mask coarser than the image is rendered at the image's size; a finer
  // one goes the soft-mask way.  Both hide the right half.
  struct Case {
    int maskW, maskH;
  } cases[] = {{2, 1}, {8, 8}};
  for (const Case &c : cases) {
    auto dev = makeDev();
    auto s = makeState(8, 8);
    dev->startPage(1, s.get());
    s->concatMatrix(8, 0, 0, 8, 0, 0);
    Bytes img(std::string(16, '\x00'));  // a black 4 x 4 image
    std::string maskRows;
    // One byte per row for both widths: 0x40 begins with the samples 0 1, and 0x0f holds four 0s
    // and four 1s.
    int rowBytes = (c.maskW + 7) / 8;
    for (int y = 0; y < c.maskH; ++y) {
      // Left half 0 (painted), right half 1 (masked out) with Decode [0 1].
      uint8_t b = c.maskW == 2 ? 0x40 : 0x0f;
      maskRows += std::string(rowBytes, (char)b);
    }
    Bytes mask(maskRows);
    ImageColorDecoder dec(8, nullptr, new GfxDeviceGrayColorSpace());
    dev->drawMaskedImage(s.get(), nullptr, img.str.get(), 4, 4, &dec, mask.str.get(), c.maskW,
                         c.maskH, false);
    dev->endPage();
    EXPECT_EQ(pixel(dev.get(), 1, 4), kBlack) << c.maskW;
    EXPECT_EQ(pixel(dev.get(), 6, 4), kWhite) << c.maskW;
  }
}

TEST(SplashOutputDevImages, ExplicitMaskSamplesStayInTheirColumnsAndRows) {
  // An 8 x 6 mask of the image's own size with a slanted edge and a hole,
  // each sample drawn 8 pixels square: every sample shows in its own cell.
  const int w = 8, h = 6;
  // The slanted edge makes the rows differ, and the hole marks a single cell, so a shift or a
  // mirrored axis shows up in some cell.
  auto paints = [](int x, int y) { return x >= y && !(x == 5 && y == 2); };
  std::string maskRows;
  for (int y = 0; y < h; ++y) {
    int bits = 0;
    // The first column goes into the highest bit and a painted sample is 0. Row 2 masks columns 0,
    // 1 and 5, which gives 11000100, or 0xc4.
    for (int x = 0; x < w; ++x) bits = (bits << 1) | (paints(x, y) ? 0 : 1);
    maskRows += static_cast<char>(bits);
  }
  auto dev = makeDev();
  auto s = makeState(w * 8, h * 8);
  dev->startPage(1, s.get());
  s->concatMatrix(w * 8, 0, 0, h * 8, 0, 0);
  Bytes img(std::string(w * h, '\x00'));
  Bytes mask(maskRows);
  ImageColorDecoder dec(8, nullptr, new GfxDeviceGrayColorSpace());
  dev->drawMaskedImage(s.get(), nullptr, img.str.get(), w, h, &dec, mask.str.get(), w, h, false);
  dev->endPage();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Reads the middle of each 8 x 8 cell, away from the borders between samples.
      EXPECT_EQ(pixel(dev.get(), x * 8 + 4, y * 8 + 4), paints(x, y) ? kBlack : kWhite)
          << x << "," << y;
    }
  }
}

TEST(SplashOutputDevImages, SoftMaskedImageKeepsTheStateSoftMask) {
  auto dev = makeDev();
  auto s = makeState(4, 4);
  dev->startPage(1, s.get());
  // A soft mask of the graphics state, as an ExtGState /SMask sets it.
  SplashRasterBitmap *gsMask = SplashRasterBitmap::create(4, 4, 1, splashModeMono8, false, true);
  // 255 throughout lets everything show, so the mask itself hides nothing in the pixel checks.
  // Rows have no padding here: 4 x 4 is 16 bytes.
  memset(gsMask->data, 255, 16);
  SplashRasterizer::setSoftMask(dev->getRasterizer(), gsMask);
  s->concatMatrix(4, 0, 0, 4, 0, 0);
  Bytes img(std::string(4, '\x00'));
  // The left column is opaque and the right one transparent, 2 pixels wide each on the page.
  Bytes smask(std::string("\xff\x00\xff\x00", 4));
  ImageColorDecoder dec(8, nullptr, new GfxDeviceGrayColorSpace());
  ImageColorDecoder mdec(8, nullptr, new GfxDeviceGrayColorSpace());
  dev->drawSoftMaskedImage(s.get(), nullptr, img.str.get(), 2, 2, &dec, smask.str.get(), 2, 2,
                           &mdec);
  // The image's own mask applies to this drawing alone; afterwards the very same mask object must
  // be in the state again, or later drawing on the page would lose it.
  EXPECT_EQ(dev->getRasterizer()->state->softMask, gsMask);
  dev->endPage();
  EXPECT_EQ(pixel(dev.get(), 0, 0), kBlack);
  EXPECT_EQ(pixel(dev.get(), 3, 0), kWhite);
}

}  // namespace
