// Construction, pages, the graphics-state updates and colours of the page
// rendering device.  Text is in SplashOutputDevText.cc, paths and images in
// SplashOutputDevImage.cc.
#include "raster/SplashOutputDev.h"

#include <memory>
#include <cstring>

#include "config/EngineSettings.h"
#include "pdf/CrossRefTable.h"
#include "content/GfxColorSpace.h"
#include "content/GraphicsState.h"
#include "raster/SplashFontEngine.h"
#include "raster/SplashPaint.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashVectorPath.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"

namespace {

// The settings read by the device, with their defaults before any
// configuration exists.
struct DeviceSettings {
  bool enableFreeType = true, glyphAA = true, vectorAA = true, strokeAdjust = true;
  // A negative screenSize or screenDotRadius means "not configured": setupScreen replaces a
  // negative size by one that suits the screen type, and a negative radius only for the type that
  // it sets a radius for.
  int screenType = 0, screenSize = -1, screenDotRadius = -1;
  double screenGamma = 1.0, screenBlack = 0.0, screenWhite = 1.0;

  // Copies each value once, so the device keeps no pointer into the settings object. With a null
  // pointer the member initialisers above stay in force.
  explicit DeviceSettings(EngineSettings *s) {
    if (!s) return;
    enableFreeType = s->getEnableFreeType();
    glyphAA = s->getGlyphAntialias();
    vectorAA = s->getVectorAntialias();
    strokeAdjust = s->getStrokeAdjust();
    screenType = s->getScreenType();
    screenSize = s->getScreenSize();
    screenDotRadius = s->getScreenDotRadius();
    screenGamma = s->getScreenGamma();
    screenBlack = s->getScreenBlackThreshold();
    screenWhite = s->getScreenWhiteThreshold();
  }
};

}  // namespace

// Leaves a device that can draw at once: a 1 x 1 bitmap erased to the paper colour and a
// rasteriser over it. The font engine stays null until startDocument, and startPage makes a bitmap
// of the page's size. A row pad below 1 is raised to 1.
SplashOutputDev::SplashOutputDev(SplashPixelMode colorMode, int bitmapRowPad, bool reverseVideo,
                                 const SplashColor paperColor, bool bitmapTopDown,
                                 bool allowAntialias, int deviceCode)
    : colorMode_(colorMode),
      bitmapRowPad_(bitmapRowPad < 1 ? 1 : bitmapRowPad),
      bitmapTopDown_(bitmapTopDown ? 1 : 0),
      allowAntialias_(allowAntialias ? 1 : 0),
      vectorAntialias_(0),
      reverseVideo_(reverseVideo ? 1 : 0),
      screenParams_(SplashHalftoneParams::defaults()),
      xref_(nullptr),
      bitmap_(nullptr),
      rasterizer_(nullptr),
      fontEngine_(nullptr),
      t3GlyphCaches_{},
      nT3Fonts_(0),
      t3GlyphStack_(nullptr),
      haveT3Dx_(0),
      font_(nullptr),
      needFontUpdate_(0),
      textClipPath_(nullptr),
      groupStack_(nullptr) {
  purpose_ = deviceCode;
  resultCode_ = 0;
  memcpy(paperColor_, paperColor, sizeof(SplashColor));
  // Until a document starts, the device draws with the default settings.
  DeviceSettings settings(getEngineSettings());
  // One-bit output has no intermediate levels, so antialiasing stays off there whatever the caller
  // and the settings allow.
  vectorAntialias_ = allowAntialias_ && settings.vectorAA && colorMode_ != splashModeMono1;
  // Must come before the rasteriser is created below, which receives screenParams_. With no page
  // yet, 72 dpi stands in for the resolution.
  setupScreen(72, 72);
  // Held until the device is complete: a failed allocation frees them.
  std::unique_ptr<SplashRasterBitmap, DestroyWith<SplashRasterBitmap::destroy>> firstBitmap(
      SplashRasterBitmap::create(1, 1, bitmapRowPad_, colorMode_, colorMode_ != splashModeMono1,
                                 bitmapTopDown_));
  std::unique_ptr<SplashRasterizer, DestroyWith<SplashRasterizer::destroy>> firstRasterizer(
      SplashRasterizer::create(firstBitmap.get(), vectorAntialias_, nullptr, &screenParams_));
  SplashRasterizer::eraseBitmap(firstRasterizer.get(), paperColor_, 0);
  bitmap_ = firstBitmap.release();
  rasterizer_ = firstRasterizer.release();
}

// dropGroups must come first: while a group is open, rasterizer_ and bitmap_ are the group's, and
// the page's own pair is reachable only through the group frames. Afterwards both members are the
// page's again and can be destroyed, the rasteriser before the bitmap it draws into.
SplashOutputDev::~SplashOutputDev() {
  dropGroups();
  while (t3GlyphStack_) {
    Type3GlyphFrame *f = t3GlyphStack_;
    t3GlyphStack_ = f->next;
    delete f;
  }
  // Only the first nT3Fonts_ slots are live; later ones may hold pointers that startDocument has
  // already deleted.
  for (int i = 0; i < nT3Fonts_; ++i) delete t3GlyphCaches_[i];
  delete fontEngine_;
  if (textClipPath_) SplashVectorPath::destroy(textClipPath_);
  SplashRasterizer::destroy(rasterizer_);
  SplashRasterBitmap::destroy(bitmap_);
}

// Fills screenParams_ from the settings and, when the settings name no particular screen, from the
// resolution. A configured size of 0 or more is kept; only a negative one is replaced. startPage
// calls this before it creates the page's rasteriser, so that the page gets the screen for its own
// resolution.
void SplashOutputDev::setupScreen(double hDPI, double vDPI) {
  DeviceSettings s(getEngineSettings());
  int size = s.screenSize, dotRadius = s.screenDotRadius;
  switch (s.screenType) {
    case 1:
      screenParams_.type = 0;
      if (size < 0) size = 4;
      break;
    case 2:
      screenParams_.type = 1;
      if (size < 0) size = 10;
      break;
    case 3:
      screenParams_.type = 2;
      if (size < 0) size = 100;
      if (dotRadius < 0) dotRadius = 2;
      break;
    // Both axes must reach the limit, and 299.9 lets a computed resolution fall just short of 300.
    // With unset sizes, 300 x 300 dpi gives type 2, size 100 and radius 2, while 300 x 150 or 72 x
    // 72 gives type 0 and size 4.
    default:
      // At printer resolutions the dispersed screen shows its pattern; a
      // stochastic clustered one does not.
      if (hDPI > 299.9 && vDPI > 299.9) {
        screenParams_.type = 2;
        if (size < 0) size = 100;
        if (dotRadius < 0) dotRadius = 2;
      } else {
        screenParams_.type = 0;
        if (size < 0) size = 4;
      }
      break;
  }
  screenParams_.size = size;
  screenParams_.dotRadius = dotRadius;
  screenParams_.gamma = s.screenGamma;
  screenParams_.blackThreshold = s.screenBlack;
  screenParams_.whiteThreshold = s.screenWhite;
}

// Switches the device to another document. It installs that document's settings before reading
// them, then replaces everything that depends on the document: font engine, chosen fonts and Type
// 3 caches. The rasteriser and bitmap are left alone, so the new vectorAntialias_ takes effect at
// the next startPage.
void SplashOutputDev::startDocument(CrossRefTable *docXRef) {
  xref_ = docXRef;
  // The document's settings choose the device's switches from here on.
  setEngineSettings(docXRef ? docXRef->getEngineSettingsRef() : nullptr);
  DeviceSettings s(getEngineSettings());
  vectorAntialias_ = allowAntialias_ && s.vectorAA && colorMode_ != splashModeMono1;
  // The scaled fonts point into the old engine.
  font_ = nullptr;
  fontLacksGlyphs_ = false;
  fallbackFont_ = nullptr;
  needFontUpdate_ = 1;
  // The new engine is built before the old one is deleted, so if its construction throws,
  // fontEngine_ still points to a live engine.
  SplashFontEngine *engine = new SplashFontEngine(
      s.enableFreeType, allowAntialias_ && s.glyphAA && colorMode_ != splashModeMono1);
  delete fontEngine_;
  fontEngine_ = engine;
  // The caches are matched by font reference and matrix alone. Another document can use the same
  // reference for a different font, so a cache kept here could supply the wrong glyphs.
  for (int i = 0; i < nT3Fonts_; ++i) delete t3GlyphCaches_[i];
  nT3Fonts_ = 0;
}

// Counts the colour rows twice, for the bitmap and its copy, and one alpha byte per pixel once, or
// none in one-bit mode. With 304 row bytes including the pad, a width of 100 and 50 rows, that is
// (608 + 100) * 50 = 35400. The final product is taken in double, so a huge page gives a large
// number instead of overflowing.
double SplashOutputDev::pageBitmapBytes(SplashPixelMode mode, int rowPad, int64_t w, int64_t h) {
  const int64_t rowBytes = SplashRasterBitmap::bytesPerRow(mode, w) + rowPad;
  const double alpha = mode != splashModeMono1 ? static_cast<double>(w) : 0.0;
  return (2.0 * static_cast<double>(rowBytes) + alpha) * static_cast<double>(h);
}

// Prepares bitmap, rasteriser and drawing defaults for a page. If the bitmap has the right size
// already, it is reused and the old rasteriser helps to erase it; otherwise both are replaced. A
// null state gives a 1 x 1 page and leaves the rasteriser's matrix as created.
void SplashOutputDev::startPage(int, GraphicsState *state) {
  int w = 1, h = 1;
  if (state) {
    setupScreen(state->hDPI, state->vDPI);
    // Adding 0.5 rounds to the nearest pixel, so a width of 612.4 gives 612 and one of 612.6 gives
    // 613. Sizes below 1 become 1.
    w = splashSatInt(state->pageWidth + 0.5);
    h = splashSatInt(state->pageHeight + 0.5);
    if (w < 1) w = 1;
    if (h < 1) h = 1;
  }
  // Must precede the line that saves rasterizer_: with a group still open, that would be the
  // group's rasteriser and not the page's.
  dropGroups();
  // The last page's rasteriser, kept until the new one erases what it drew.
  SplashRasterizer *lastPage = rasterizer_;
  // Cleared so that an exception further down leaves null here, which endPage tests for, and not a
  // pointer to a destroyed rasteriser.
  rasterizer_ = nullptr;
  // The page's bitmap with its alpha plane and the copy its caller makes
  // must fit the budget; a page over it renders as a single pixel and is
  // reported by pageBitmapTooLarge.
  const bool withAlpha = colorMode_ != splashModeMono1;
  pageBitmapTooLarge_ = pageBitmapBytes(colorMode_, bitmapRowPad_, w, h) >
                        static_cast<double>(EngineSettings::getLimits().pageBitmapBytes);
  // The flag stays set after the size is cut, so that the owner can tell this from a page that
  // really is one pixel in size.
  if (pageBitmapTooLarge_) w = h = 1;
  if (!bitmap_ || bitmap_->width != w || bitmap_->height != h) {
    // The old rasteriser draws into the bitmap about to be destroyed, so it goes first. Setting
    // lastPage to null also leads to the full erase further down.
    SplashRasterizer::destroy(lastPage);
    lastPage = nullptr;
    // Null while the new one is made: a failed allocation leaves no bitmap,
    // and the next page makes one again.
    SplashRasterBitmap::destroy(bitmap_);
    bitmap_ = nullptr;
    // A page whose bitmap size cannot be represented renders as a single
    // pixel.
    if (SplashRasterBitmap::fits(w, h, bitmapRowPad_, colorMode_)) {
      bitmap_ =
          SplashRasterBitmap::create(w, h, bitmapRowPad_, colorMode_, withAlpha, bitmapTopDown_);
    } else {
      pageBitmapTooLarge_ = true;
      bitmap_ = SplashRasterBitmap::create(1, 1, bitmapRowPad_, colorMode_,
                                           colorMode_ != splashModeMono1, bitmapTopDown_);
    }
  }
  try {
    rasterizer_ = SplashRasterizer::create(bitmap_, vectorAntialias_, nullptr, &screenParams_);
  } catch (const GMemException &) {
    // At this point only the local variable refers to the old rasteriser, so it would leak if the
    // exception passed through without this.
    SplashRasterizer::destroy(lastPage);
    throw;
  }
  // A page on the bitmap of the last one rewrites only what that one drew.
  bool erased = lastPage && SplashRasterizer::eraseDrawn(lastPage, paperColor_, rasterizer_);
  SplashRasterizer::destroy(lastPage);
  if (state) SplashRasterizer::setMatrix(rasterizer_, state->getCTM());

  SplashColor black = {0, 0, 0};
  SplashRasterizer::setStrokePaint(rasterizer_, SplashPaint::makeSolid(black));
  SplashRasterizer::setFillPaint(rasterizer_, SplashPaint::makeSolid(black));
  SplashRasterizer::setLineCap(rasterizer_, 0);
  SplashRasterizer::setLineJoin(rasterizer_, 0);
  SplashRasterizer::setLineDash(rasterizer_, nullptr, 0, 0);
  SplashRasterizer::setMiterLimit(rasterizer_, 10);
  SplashRasterizer::setFlatness(rasterizer_, 1);
  SplashRasterizer::setStrokeAdjust(rasterizer_,
                                    DeviceSettings(getEngineSettings()).strokeAdjust ? 1 : 0);
  // Needed when the bitmap is new, or when eraseDrawn reported that it did not do the job.
  if (!erased) SplashRasterizer::eraseBitmap(rasterizer_, paperColor_, 0);
  // A text clip path left over from the last page must not clip this one.
  if (textClipPath_) {
    SplashVectorPath::destroy(textClipPath_);
    textClipPath_ = nullptr;
  }
  needFontUpdate_ = 1;
}

// Skipped in one-bit mode, where the page bitmap is made without an alpha plane to blend by.
void SplashOutputDev::endPage() {
  // No rasteriser when the page's start failed for want of memory.
  if (rasterizer_ && colorMode_ != splashModeMono1)
    SplashRasterizer::blendOverBackground(rasterizer_, paperColor_);
}

// Ownership of the returned bitmap passes to the caller. The replacement is 1 x 1, so the next
// startPage makes a new bitmap for a page of any other size.
SplashRasterBitmap *SplashOutputDev::takeBitmap() {
  SplashRasterBitmap *ret = bitmap_;
  // The bitmap handed out stays the device's until its replacement exists.
  try {
    bitmap_ = SplashRasterBitmap::create(1, 1, bitmapRowPad_, colorMode_,
                                         colorMode_ != splashModeMono1, bitmapTopDown_);
  } catch (const GMemException &) {
    bitmap_ = ret;
    throw;
  }
  // The page rasteriser would still draw into the bitmap handed out, which
  // the caller may free at once: a rasteriser over the fresh one replaces it.
  SplashRasterizer::destroy(rasterizer_);
  // Null while the replacement is made, so that a failed creation does not leave a pointer to the
  // destroyed rasteriser.
  rasterizer_ = nullptr;
  rasterizer_ = SplashRasterizer::create(bitmap_, vectorAntialias_, nullptr, &screenParams_);
  SplashRasterizer::eraseBitmap(rasterizer_, paperColor_, 0);
  return ret;
}

void SplashOutputDev::saveState(GraphicsState *) {
  SplashRasterizer::pushState(rasterizer_);
}

// The chosen font is a member of the device and not part of the state the rasteriser pops, so it
// has to be chosen again after each restore.
void SplashOutputDev::restoreState(GraphicsState *) {
  SplashRasterizer::popState(rasterizer_);
  needFontUpdate_ = 1;
}

// Hands the line parameters and colours to the current rasteriser again, as a newly created one
// needs. Matrix, blend mode, opacities and soft mask are not included; beginTransparencyGroup sets
// the matrix separately.
void SplashOutputDev::updateAll(GraphicsState *state) {
  updateLineDash(state);
  updateLineJoin(state);
  updateLineCap(state);
  updateLineWidth(state);
  updateFlatness(state);
  updateMiterLimit(state);
  updateStrokeAdjust(state);
  updateFillColor(state);
  updateStrokeColor(state);
  needFontUpdate_ = 1;
}

// Ignores the six factors and takes the complete matrix from the state, so the state must already
// be changed when this is called.
void SplashOutputDev::updateMatrix(GraphicsState *state, double, double, double, double, double,
                                   double) {
  SplashRasterizer::setMatrix(rasterizer_, state->getCTM());
}

// Copies at most 20 entries and turns negative lengths into 0: a pattern of 24 keeps its first 20,
// and [3 -1] becomes [3 0]. A missing array or negative count gives an empty pattern, the same as
// startPage sets.
void SplashOutputDev::updateLineDash(GraphicsState *state) {
  double dash[20];
  int n = state->lineDashLength;
  if (n > 20) n = 20;
  if (n < 0 || !state->lineDash) n = 0;
  for (int i = 0; i < n; ++i) dash[i] = state->lineDash[i] < 0 ? 0 : state->lineDash[i];
  SplashRasterizer::setLineDash(rasterizer_, dash, n, state->lineDashStart);
}

void SplashOutputDev::updateFlatness(GraphicsState *state) {
  SplashRasterizer::setFlatness(rasterizer_, static_cast<double>(state->flatness));
}

void SplashOutputDev::updateLineJoin(GraphicsState *state) {
  SplashRasterizer::setLineJoin(rasterizer_, state->lineJoin);
}

void SplashOutputDev::updateLineCap(GraphicsState *state) {
  SplashRasterizer::setLineCap(rasterizer_, state->lineCap);
}

void SplashOutputDev::updateMiterLimit(GraphicsState *state) {
  SplashRasterizer::setMiterLimit(rasterizer_, state->miterLimit);
}

void SplashOutputDev::updateLineWidth(GraphicsState *state) {
  SplashRasterizer::setLineWidth(rasterizer_, state->lineWidth);
}

// Computes both grey and RGB, since the colour mode decides in convertColor which one is used.
// Without a colour space the result is black before any reversal; in a mode that convertColor does
// not handle, the old paint stays.
void SplashOutputDev::updateFillColor(GraphicsState *state) {
  int gray = 0;
  GfxFixedRGB rgb = {0, 0, 0};
  if (state->fillColorSpace) {
    state->fillColorSpace->toGray(&state->fillColor, &gray);
    state->fillColorSpace->toRGB(&state->fillColor, &rgb);
  }
  int c[3] = {rgb.r, rgb.g, rgb.b};
  if (SplashPaint *p = convertColor(gray, c)) SplashRasterizer::setFillPaint(rasterizer_, p);
}

void SplashOutputDev::updateStrokeColor(GraphicsState *state) {
  int gray = 0;
  GfxFixedRGB rgb = {0, 0, 0};
  if (state->strokeColorSpace) {
    state->strokeColorSpace->toGray(&state->strokeColor, &gray);
    state->strokeColorSpace->toRGB(&state->strokeColor, &rgb);
  }
  int c[3] = {rgb.r, rgb.g, rgb.b};
  if (SplashPaint *p = convertColor(gray, c)) SplashRasterizer::setStrokePaint(rasterizer_, p);
}

void SplashOutputDev::updateFillOpacity(GraphicsState *state) {
  SplashRasterizer::setFillAlpha(rasterizer_, state->fillOpacity);
}

void SplashOutputDev::updateStrokeOpacity(GraphicsState *state) {
  SplashRasterizer::setStrokeAlpha(rasterizer_, state->strokeOpacity);
}

void SplashOutputDev::updateFont(GraphicsState *) {
  needFontUpdate_ = 1;
}

uint8_t SplashOutputDev::colorToByte(int c) {
  // Out-of-range components clamp to the byte range instead of wrapping.
  int64_t v = (static_cast<int64_t>(c) * 255 + 0x8000) >> 16;
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint8_t>(v);
}

void SplashOutputDev::deviceColor(int gray, const int *rgb, uint8_t *out) const {
  int g = gray, r = rgb[0], gr = rgb[1], b = rgb[2];
  // Reversal happens in 16.16, where 0x10000 is full intensity, so 0x4000 becomes 0xC000.
  // Components outside the range stay outside it here and are clamped by colorToByte.
  if (reverseVideo_) {
    g = 0x10000 - g;
    r = 0x10000 - r;
    gr = 0x10000 - gr;
    b = 0x10000 - b;
  }
  if (colorMode_ == splashModeMono1 || colorMode_ == splashModeMono8) {
    out[0] = colorToByte(g);
    out[1] = out[2] = 0;
  } else {
    out[0] = colorToByte(r);
    out[1] = colorToByte(gr);
    out[2] = colorToByte(b);
  }
}

SplashPaint *SplashOutputDev::convertColor(int gray, const int *rgb) {
  if (colorMode_ != splashModeMono1 && colorMode_ != splashModeMono8 &&
      colorMode_ != splashModeRGB8 && colorMode_ != splashModeBGR8)
    return nullptr;
  SplashColor c;
  deviceColor(gray, rgb, c);
  return SplashPaint::makeSolid(c);
}

bool SplashOutputDev::getVectorAntialias() {
  return SplashRasterizer::getVectorAntialias(rasterizer_) != 0;
}

// Changes the current rasteriser only. Later pages and groups are created with vectorAntialias_,
// which this leaves untouched.
void SplashOutputDev::setVectorAntialias(bool vaa) {
  SplashRasterizer::setVectorAntialias(rasterizer_, vaa ? 1 : 0);
}
