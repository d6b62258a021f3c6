// Construction, pages, the graphics-state updates and colours of the page
// rendering device.  Text is in SplashOutputDevText.cc, paths and images in
// SplashOutputDevImage.cc.
#include "raster/SplashOutputDev.h"

#include <memory>
#include <cstring>

#include "config/EngineSettings.h"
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
  int screenType = 0, screenSize = -1, screenDotRadius = -1;
  double screenGamma = 1.0, screenBlack = 0.0, screenWhite = 1.0;

  DeviceSettings() {
    EngineSettings *s = globalEngineSettings.load();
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

SplashOutputDev::SplashOutputDev(SplashPixelMode colorModeA, int bitmapRowPadA, bool reverseVideoA,
                                 const SplashColor paperColorA, bool bitmapTopDownA,
                                 bool allowAntialiasA, int deviceCode)
    : colorMode(colorModeA),
      bitmapRowPad(bitmapRowPadA < 1 ? 1 : bitmapRowPadA),
      bitmapTopDown(bitmapTopDownA ? 1 : 0),
      allowAntialias(allowAntialiasA ? 1 : 0),
      vectorAntialias(0),
      reverseVideo(reverseVideoA ? 1 : 0),
      screenParams(SplashHalftoneParams::defaults()),
      xref(nullptr),
      bitmap(nullptr),
      rasterizer(nullptr),
      fontEngine(nullptr),
      t3GlyphCaches{},
      nT3Fonts(0),
      t3GlyphStack(nullptr),
      haveT3Dx(0),
      font(nullptr),
      needFontUpdate(0),
      textClipPath(nullptr),
      groupStack(nullptr) {
  purpose = deviceCode;
  resultCode = 0;
  memcpy(paperColor, paperColorA, sizeof(SplashColor));
  DeviceSettings settings;
  vectorAntialias = allowAntialias && settings.vectorAA && colorMode != splashModeMono1;
  setupScreen(72, 72);
  // Held until the device is complete: a failed allocation frees them.
  std::unique_ptr<SplashRasterBitmap, DestroyWith<SplashRasterBitmap::destroy>> firstBitmap(
      SplashRasterBitmap::create(1, 1, bitmapRowPad, colorMode, colorMode != splashModeMono1,
                                 bitmapTopDown));
  if (!firstBitmap) throw GMemException();
  std::unique_ptr<SplashRasterizer, DestroyWith<SplashRasterizer::destroy>> firstRasterizer(
      SplashRasterizer::create(firstBitmap.get(), vectorAntialias, nullptr, &screenParams));
  if (!firstRasterizer) throw GMemException();
  SplashRasterizer::eraseBitmap(firstRasterizer.get(), paperColor, 0);
  bitmap = firstBitmap.release();
  rasterizer = firstRasterizer.release();
}

SplashOutputDev::~SplashOutputDev() {
  dropGroups();
  while (t3GlyphStack) {
    Type3GlyphFrame *f = t3GlyphStack;
    t3GlyphStack = f->next;
    delete f;
  }
  for (int i = 0; i < nT3Fonts; ++i) delete t3GlyphCaches[i];
  delete fontEngine;
  if (textClipPath) SplashVectorPath::destroy(textClipPath);
  SplashRasterizer::destroy(rasterizer);
  SplashRasterBitmap::destroy(bitmap);
}

void SplashOutputDev::setupScreen(double hDPI, double vDPI) {
  DeviceSettings s;
  int size = s.screenSize, dotRadius = s.screenDotRadius;
  switch (s.screenType) {
    case 1:
      screenParams.type = 0;
      if (size < 0) size = 4;
      break;
    case 2:
      screenParams.type = 1;
      if (size < 0) size = 10;
      break;
    case 3:
      screenParams.type = 2;
      if (size < 0) size = 100;
      if (dotRadius < 0) dotRadius = 2;
      break;
    default:
      // At printer resolutions the dispersed screen shows its pattern; a
      // stochastic clustered one does not.
      if (hDPI > 299.9 && vDPI > 299.9) {
        screenParams.type = 2;
        if (size < 0) size = 100;
        if (dotRadius < 0) dotRadius = 2;
      } else {
        screenParams.type = 0;
        if (size < 0) size = 4;
      }
      break;
  }
  screenParams.size = size;
  screenParams.dotRadius = dotRadius;
  screenParams.gamma = s.screenGamma;
  screenParams.blackThreshold = s.screenBlack;
  screenParams.whiteThreshold = s.screenWhite;
}

void SplashOutputDev::startDocument(CrossRefTable *xrefA) {
  xref = xrefA;
  DeviceSettings s;
  // The scaled fonts point into the old engine.
  font = nullptr;
  needFontUpdate = 1;
  SplashFontEngine *engine = new SplashFontEngine(
      s.enableFreeType, allowAntialias && s.glyphAA && colorMode != splashModeMono1);
  delete fontEngine;
  fontEngine = engine;
  for (int i = 0; i < nT3Fonts; ++i) delete t3GlyphCaches[i];
  nT3Fonts = 0;
}

void SplashOutputDev::startPage(int, GraphicsState *state) {
  int w = 1, h = 1;
  if (state) {
    setupScreen(state->hDPI, state->vDPI);
    w = splashSatInt(state->pageWidth + 0.5);
    h = splashSatInt(state->pageHeight + 0.5);
    if (w < 1) w = 1;
    if (h < 1) h = 1;
  }
  dropGroups();
  SplashRasterizer::destroy(rasterizer);
  rasterizer = nullptr;
  // The page's bitmap with its alpha plane and the copy its caller makes
  // must fit the budget; a page over it renders as a single pixel and is
  // reported by pageBitmapTooLarge.
  const bool withAlpha = colorMode != splashModeMono1;
  const int64_t rowBytes = SplashRasterBitmap::bytesPerRow(colorMode, w) + bitmapRowPad;
  const double needed =
      (2.0 * static_cast<double>(rowBytes) + (withAlpha ? 1.0 : 0.0) * static_cast<double>(w)) *
      static_cast<double>(h);
  pageBitmapTooLarge_ = needed > static_cast<double>(EngineSettings::getLimits().pageBitmapBytes);
  if (pageBitmapTooLarge_) w = h = 1;
  if (!bitmap || bitmap->width != w || bitmap->height != h) {
    // Null while the new one is made: a failed allocation leaves no bitmap,
    // and the next page makes one again.
    SplashRasterBitmap::destroy(bitmap);
    bitmap = nullptr;
    bitmap = SplashRasterBitmap::create(w, h, bitmapRowPad, colorMode, withAlpha, bitmapTopDown);
    if (!bitmap) pageBitmapTooLarge_ = true;
    // A page too large to allocate renders as a single pixel.
    if (!bitmap)
      bitmap = SplashRasterBitmap::create(1, 1, bitmapRowPad, colorMode,
                                          colorMode != splashModeMono1, bitmapTopDown);
    if (!bitmap) throw GMemException();
  }
  rasterizer = SplashRasterizer::create(bitmap, vectorAntialias, nullptr, &screenParams);
  if (!rasterizer) throw GMemException();
  if (state) SplashRasterizer::setMatrix(rasterizer, state->getCTM());

  SplashColor black = {0, 0, 0};
  SplashRasterizer::setStrokePaint(rasterizer, SplashPaint::makeSolid(black));
  SplashRasterizer::setFillPaint(rasterizer, SplashPaint::makeSolid(black));
  SplashRasterizer::setLineCap(rasterizer, 0);
  SplashRasterizer::setLineJoin(rasterizer, 0);
  SplashRasterizer::setLineDash(rasterizer, nullptr, 0, 0);
  SplashRasterizer::setMiterLimit(rasterizer, 10);
  SplashRasterizer::setFlatness(rasterizer, 1);
  SplashRasterizer::setStrokeAdjust(rasterizer, DeviceSettings().strokeAdjust ? 1 : 0);
  SplashRasterizer::eraseBitmap(rasterizer, paperColor, 0);
  if (textClipPath) {
    SplashVectorPath::destroy(textClipPath);
    textClipPath = nullptr;
  }
  needFontUpdate = 1;
}

void SplashOutputDev::endPage() {
  // No rasteriser when the page's start failed for want of memory.
  if (rasterizer && colorMode != splashModeMono1)
    SplashRasterizer::blendOverBackground(rasterizer, paperColor);
}

SplashRasterBitmap *SplashOutputDev::takeBitmap() {
  SplashRasterBitmap *ret = bitmap;
  bitmap = SplashRasterBitmap::create(1, 1, bitmapRowPad, colorMode, colorMode != splashModeMono1,
                                      bitmapTopDown);
  if (!bitmap) {
    bitmap = ret;
    throw GMemException();
  }
  // The page rasteriser would still draw into the bitmap handed out, which
  // the caller may free at once: a rasteriser over the fresh one replaces it.
  SplashRasterizer::destroy(rasterizer);
  rasterizer = SplashRasterizer::create(bitmap, vectorAntialias, nullptr, &screenParams);
  if (!rasterizer) throw GMemException();
  SplashRasterizer::eraseBitmap(rasterizer, paperColor, 0);
  return ret;
}

void SplashOutputDev::saveState(GraphicsState *) {
  SplashRasterizer::pushState(rasterizer);
}

void SplashOutputDev::restoreState(GraphicsState *) {
  SplashRasterizer::popState(rasterizer);
  needFontUpdate = 1;
}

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
  needFontUpdate = 1;
}

void SplashOutputDev::updateMatrix(GraphicsState *state, double, double, double, double, double,
                                   double) {
  SplashRasterizer::setMatrix(rasterizer, state->getCTM());
}

void SplashOutputDev::updateLineDash(GraphicsState *state) {
  double dash[20];
  int n = state->lineDashLength;
  if (n > 20) n = 20;
  if (n < 0 || !state->lineDash) n = 0;
  for (int i = 0; i < n; ++i) dash[i] = state->lineDash[i] < 0 ? 0 : state->lineDash[i];
  SplashRasterizer::setLineDash(rasterizer, dash, n, state->lineDashStart);
}

void SplashOutputDev::updateFlatness(GraphicsState *state) {
  SplashRasterizer::setFlatness(rasterizer, static_cast<double>(state->flatness));
}

void SplashOutputDev::updateLineJoin(GraphicsState *state) {
  SplashRasterizer::setLineJoin(rasterizer, state->lineJoin);
}

void SplashOutputDev::updateLineCap(GraphicsState *state) {
  SplashRasterizer::setLineCap(rasterizer, state->lineCap);
}

void SplashOutputDev::updateMiterLimit(GraphicsState *state) {
  SplashRasterizer::setMiterLimit(rasterizer, state->miterLimit);
}

void SplashOutputDev::updateLineWidth(GraphicsState *state) {
  SplashRasterizer::setLineWidth(rasterizer, state->lineWidth);
}

void SplashOutputDev::updateFillColor(GraphicsState *state) {
  int gray = 0;
  GfxFixedRGB rgb = {0, 0, 0};
  if (state->fillColorSpace) {
    state->fillColorSpace->toGray(&state->fillColor, &gray);
    state->fillColorSpace->toRGB(&state->fillColor, &rgb);
  }
  int c[3] = {rgb.r, rgb.g, rgb.b};
  if (SplashPaint *p = convertColor(gray, c)) SplashRasterizer::setFillPaint(rasterizer, p);
}

void SplashOutputDev::updateStrokeColor(GraphicsState *state) {
  int gray = 0;
  GfxFixedRGB rgb = {0, 0, 0};
  if (state->strokeColorSpace) {
    state->strokeColorSpace->toGray(&state->strokeColor, &gray);
    state->strokeColorSpace->toRGB(&state->strokeColor, &rgb);
  }
  int c[3] = {rgb.r, rgb.g, rgb.b};
  if (SplashPaint *p = convertColor(gray, c)) SplashRasterizer::setStrokePaint(rasterizer, p);
}

void SplashOutputDev::updateFillOpacity(GraphicsState *state) {
  SplashRasterizer::setFillAlpha(rasterizer, state->fillOpacity);
}

void SplashOutputDev::updateStrokeOpacity(GraphicsState *state) {
  SplashRasterizer::setStrokeAlpha(rasterizer, state->strokeOpacity);
}

void SplashOutputDev::updateFont(GraphicsState *) {
  needFontUpdate = 1;
}

uint8_t SplashOutputDev::colorToByte(int c) {
  // Out-of-range components clamp to the byte range instead of wrapping.
  int64_t v = (static_cast<int64_t>(c) * 255 + 0x8000) >> 16;
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint8_t>(v);
}

void SplashOutputDev::deviceColor(int gray, const int *rgb, uint8_t *out) const {
  int g = gray, r = rgb[0], gr = rgb[1], b = rgb[2];
  if (reverseVideo) {
    g = 0x10000 - g;
    r = 0x10000 - r;
    gr = 0x10000 - gr;
    b = 0x10000 - b;
  }
  if (colorMode == splashModeMono1 || colorMode == splashModeMono8) {
    out[0] = colorToByte(g);
    out[1] = out[2] = 0;
  } else {
    out[0] = colorToByte(r);
    out[1] = colorToByte(gr);
    out[2] = colorToByte(b);
  }
}

SplashPaint *SplashOutputDev::convertColor(int gray, const int *rgb) {
  if (colorMode != splashModeMono1 && colorMode != splashModeMono8 && colorMode != splashModeRGB8 &&
      colorMode != splashModeBGR8)
    return nullptr;
  SplashColor c;
  deviceColor(gray, rgb, c);
  return SplashPaint::makeSolid(c);
}

bool SplashOutputDev::getVectorAntialias() {
  return SplashRasterizer::getVectorAntialias(rasterizer) != 0;
}

void SplashOutputDev::setVectorAntialias(bool vaa) {
  SplashRasterizer::setVectorAntialias(rasterizer, vaa ? 1 : 0);
}
