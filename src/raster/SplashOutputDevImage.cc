// Paths, clipping and images of the page rendering device.
//
// Every image maps the unit square to the device through [a, b, -c, -d,
// c + e, d + f] made from the CTM [a b c d e f]: the first image row lies at
// user y = 1 and the rows run downwards, as PDF stores them.  Samples reach
// the rasteriser through row sources, one call per row; one-component
// images go through a table of every sample value built once per image.
#include <cstring>
#include <memory>

#include "content/GfxColorSpace.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "content/ImageColorDecoder.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashPaint.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashVectorPath.h"
#include "stream/ImageRowReader.h"
#include "stream/Stream.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"

namespace {

struct MaskRowSourceData {
  ImageRowReader *reader;
  uint8_t invert;
  int width, height;
  int rows;
};

struct ImageRowSourceData {
  ImageRowReader *reader;
  ImageColorDecoder *colorMap;
  uint8_t *lookup;
  SplashPixelMode colorMode;
  int width, height;
  int rows;
};

struct MaskedRowSourceData {
  ImageRowReader *reader;
  ImageColorDecoder *colorMap;
  SplashRasterBitmap *mask;
  uint8_t *lookup;
  SplashPixelMode colorMode;
  int width, height;
  int rows;
};

bool isMono(SplashPixelMode m) {
  return m == splashModeMono1 || m == splashModeMono8;
}

void imageMatrix(GraphicsState *state, double *mat) {
  const double *ctm = state->getCTM();
  mat[0] = ctm[0];
  mat[1] = ctm[1];
  mat[2] = -ctm[2];
  mat[3] = -ctm[3];
  mat[4] = ctm[2] + ctm[4];
  mat[5] = ctm[3] + ctm[5];
}

// True for a space whose RGB colour takes each of its three components on
// its own (DeviceRGB and CalRGB, also as an ICC profile's alternate).
bool rgbBySeparateComponents(GfxColorSpace *cs) {
  for (int depth = 0; cs && depth < 8; ++depth) {
    switch (cs->kind()) {
      case gfxCSDeviceRGB:
      case gfxCSCalRGB:
        return true;
      case gfxCSICCBased:
        cs = static_cast<GfxICCBasedColorSpace *>(cs)->getAlt();
        break;
      default:
        return false;
    }
  }
  return false;
}

// One colour row of the image: through the lookup, or pixel by pixel
// through the decoder.  Bytes always go red, green, blue.
void convertRow(const uint8_t *p, uint8_t *colorRow, int width, ImageColorDecoder *colorMap,
                const uint8_t *lookup, SplashPixelMode mode) {
  int nComps = colorMap->getNumPixelComps();
  bool mono = isMono(mode);
  uint8_t *q = colorRow;
  if (lookup && nComps == 3) {
    // A table per component (see buildImageLookup).
    for (int x = 0; x < width; ++x, p += 3, q += 3) {
      q[0] = lookup[p[0]];
      q[1] = lookup[256 + p[1]];
      q[2] = lookup[512 + p[2]];
    }
    return;
  }
  for (int x = 0; x < width; ++x, p += nComps) {
    if (lookup) {
      if (mono) {
        *q++ = lookup[p[0]];
      } else {
        const uint8_t *c = lookup + 3 * p[0];
        *q++ = c[0];
        *q++ = c[1];
        *q++ = c[2];
      }
    } else if (mono) {
      int gray;
      colorMap->grayOf(p, &gray);
      *q++ = SplashOutputDev::colorToByte(gray);
    } else {
      GfxFixedRGB rgb;
      colorMap->rgbOf(p, &rgb);
      *q++ = SplashOutputDev::colorToByte(rgb.r);
      *q++ = SplashOutputDev::colorToByte(rgb.g);
      *q++ = SplashOutputDev::colorToByte(rgb.b);
    }
  }
}

bool maskRowSource(void *data, uint8_t *row) {
  MaskRowSourceData *d = static_cast<MaskRowSourceData *>(data);
  if (d->rows >= d->height) return false;
  const uint8_t *p = d->reader->readRow();
  for (int x = 0; x < d->width; ++x) row[x] = (p ? p[x] : 1) ^ d->invert;
  ++d->rows;
  return true;
}

bool imageRowSource(void *data, uint8_t *colorRow, uint8_t *) {
  ImageRowSourceData *d = static_cast<ImageRowSourceData *>(data);
  if (d->rows >= d->height) return false;
  const uint8_t *p = d->reader->readRow();
  int bytes = d->width * (isMono(d->colorMode) ? 1 : 3);
  if (p)
    convertRow(p, colorRow, d->width, d->colorMap, d->lookup, d->colorMode);
  else
    memset(colorRow, 0, bytes);
  ++d->rows;
  return true;
}

bool colorKeyRowSource(void *data, uint8_t *colorRow, uint8_t *alphaRow) {
  ImageRowSourceData *d = static_cast<ImageRowSourceData *>(data);
  if (d->rows >= d->height) return false;
  const uint8_t *p = d->reader->readRow();
  if (p) {
    convertRow(p, colorRow, d->width, d->colorMap, d->lookup, d->colorMode);
    // The reader compares the full samples with the key's ranges.
    const uint8_t *keyed = d->reader->keyedRow();
    for (int x = 0; x < d->width; ++x) alphaRow[x] = keyed[x] ? 0 : 255;
  } else {
    memset(colorRow, 0, d->width * (isMono(d->colorMode) ? 1 : 3));
    memset(alphaRow, 0, d->width);
  }
  ++d->rows;
  return true;
}

bool maskedRowSource(void *data, uint8_t *colorRow, uint8_t *alphaRow) {
  MaskedRowSourceData *d = static_cast<MaskedRowSourceData *>(data);
  if (d->rows >= d->height) return false;
  const uint8_t *p = d->reader->readRow();
  if (p)
    convertRow(p, colorRow, d->width, d->colorMap, d->lookup, d->colorMode);
  else
    memset(colorRow, 0, d->width * (isMono(d->colorMode) ? 1 : 3));
  for (int x = 0; x < d->width; ++x) {
    SplashColor c = {0, 0, 0};
    SplashRasterBitmap::readPixel(d->mask, x, d->rows, c);
    alphaRow[x] = c[0] ? 255 : 0;
  }
  ++d->rows;
  return true;
}

// Reads what the rasteriser left of an inline image, so that the content
// stream stands right after its data.
void skipRows(ImageRowReader *reader, int rows, int height) {
  for (int y = rows; y < height; ++y) reader->readRow();
}

}  // namespace

SplashVectorPathHolder SplashOutputDev::convertPath(GraphicsState *, GraphicsPath *path) {
  SplashVectorPathHolder holder(SplashVectorPath::create());
  SplashVectorPath *sPath = holder.get();
  if (!path) return holder;
  for (int i = 0; i < path->getNumSubpaths(); ++i) {
    GraphicsSubpath *sub = path->getSubpath(i);
    int n = sub->getNumPoints();
    if (n < 1) continue;
    SplashVectorPath::beginSubpath(sPath, sub->getX(0), sub->getY(0));
    int j = 1;
    while (j < n) {
      if (sub->getCurve(j) && j + 2 < n) {
        SplashVectorPath::addCubic(sPath, sub->getX(j), sub->getY(j), sub->getX(j + 1),
                                   sub->getY(j + 1), sub->getX(j + 2), sub->getY(j + 2));
        j += 3;
      } else {
        SplashVectorPath::addLine(sPath, sub->getX(j), sub->getY(j));
        ++j;
      }
    }
    if (sub->isClosed()) SplashVectorPath::closeSubpath(sPath);
  }
  return holder;
}

void SplashOutputDev::stroke(GraphicsState *state) {
  if (state->strokeColorSpace && state->strokeColorSpace->marksNothing()) return;
  SplashVectorPathHolder path = convertPath(state, state->getPath());
  SplashRasterizer::strokePath(rasterizer_, path.get());
}

void SplashOutputDev::fill(GraphicsState *state) {
  if (state->fillColorSpace && state->fillColorSpace->marksNothing()) return;
  SplashVectorPathHolder path = convertPath(state, state->getPath());
  SplashRasterizer::fillPath(rasterizer_, path.get(), false);
}

void SplashOutputDev::eoFill(GraphicsState *state) {
  if (state->fillColorSpace && state->fillColorSpace->marksNothing()) return;
  SplashVectorPathHolder path = convertPath(state, state->getPath());
  SplashRasterizer::fillPath(rasterizer_, path.get(), true);
}

void SplashOutputDev::clip(GraphicsState *state) {
  SplashVectorPathHolder path = convertPath(state, state->getPath());
  SplashRasterizer::intersectClipWithPath(rasterizer_, path.get(), false);
}

void SplashOutputDev::eoClip(GraphicsState *state) {
  SplashVectorPathHolder path = convertPath(state, state->getPath());
  SplashRasterizer::intersectClipWithPath(rasterizer_, path.get(), true);
}

void SplashOutputDev::clipToStrokePath(GraphicsState *state) {
  SplashVectorPathHolder path = convertPath(state, state->getPath());
  SplashVectorPathHolder outline(
      SplashRasterizer::buildStrokeOutline(rasterizer_, path.get(), true));
  path.reset();
  if (outline) SplashRasterizer::intersectClipWithPath(rasterizer_, outline.get(), false);
}

uint8_t *SplashOutputDev::buildImageLookup(ImageColorDecoder *colorMap) {
  int bits = colorMap->getSampleBits();
  if (bits < 1 || bits > 8) return nullptr;
  if (colorMap->getNumPixelComps() == 3 && !isMono(colorMode_) &&
      rgbBySeparateComponents(colorMap->getColorSpace())) {
    // Each output component depends on its own sample alone: a table of
    // 256 bytes per component, indexed by the sample byte, replaces the
    // decoder.
    uint8_t *lookup = static_cast<uint8_t *>(gAllocArray(256, 3));
    for (int i = 0; i < 256; ++i) {
      uint8_t pixel[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                          static_cast<uint8_t>(i)};
      GfxFixedRGB rgb;
      colorMap->rgbOf(pixel, &rgb);
      lookup[i] = colorToByte(rgb.r);
      lookup[256 + i] = colorToByte(rgb.g);
      lookup[512 + i] = colorToByte(rgb.b);
    }
    return lookup;
  }
  if (colorMap->getNumPixelComps() != 1) return nullptr;
  int n = 1 << bits;
  uint8_t pix;
  if (isMono(colorMode_)) {
    uint8_t *lookup = static_cast<uint8_t *>(gAlloc(n));
    for (int i = 0; i < n; ++i) {
      pix = static_cast<uint8_t>(i);
      int gray;
      colorMap->grayOf(&pix, &gray);
      lookup[i] = colorToByte(gray);
    }
    return lookup;
  }
  uint8_t *lookup = static_cast<uint8_t *>(gAllocArray(n, 3));
  for (int i = 0; i < n; ++i) {
    pix = static_cast<uint8_t>(i);
    GfxFixedRGB rgb;
    colorMap->rgbOf(&pix, &rgb);
    lookup[3 * i] = colorToByte(rgb.r);
    lookup[3 * i + 1] = colorToByte(rgb.g);
    lookup[3 * i + 2] = colorToByte(rgb.b);
  }
  return lookup;
}

void SplashOutputDev::drawImageMask(GraphicsState *state, PdfObject *, Stream *str, int width,
                                    int height, bool invert, bool inlineImg) {
  if (state->fillColorSpace && state->fillColorSpace->marksNothing()) return;
  if (width < 1 || height < 1) {
    str->close();
    return;
  }
  double mat[6];
  imageMatrix(state, mat);
  std::unique_ptr<ImageRowReader> reader(new ImageRowReader(str, width, 1, 1));
  reader->reset();
  MaskRowSourceData d = {reader.get(), static_cast<uint8_t>(invert ? 0 : 1), width, height, 0};
  SplashRasterizer::fillMaskImage(rasterizer_, maskRowSource, &d, width, height, mat,
                                  t3GlyphStack_ != nullptr);
  if (inlineImg) skipRows(reader.get(), d.rows, height);
  reader.reset();
  str->close();
}

// The mask is drawn at page size into a grey bitmap (255 where it paints)
// that becomes the soft mask of a state of its own, so that what is painted
// until endImageMaskClip shows through the mask only.  Its samples cover the
// pixels whose centres they hold, as glyph masks do: the overlap margins of
// drawn images would put the clip one pixel past the image's square on its
// far sides and move every sample edge inside it with them.
bool SplashOutputDev::beginImageMaskClip(GraphicsState *state, Stream *str, int width, int height,
                                         bool invert, bool inlineImg) {
  if (width < 1 || height < 1 || !bitmap_ ||
      !SplashRasterBitmap::fits(bitmap_->width, bitmap_->height, 1, splashModeMono8))
    return false;
  // Held by types until the new state takes the mask: any allocation below
  // may fail.
  std::unique_ptr<SplashRasterBitmap, DestroyWith<SplashRasterBitmap::destroy>> maskBitmap(
      SplashRasterBitmap::create(bitmap_->width, bitmap_->height, 1, splashModeMono8, false, true));
  double mat[6];
  imageMatrix(state, mat);
  {
    std::unique_ptr<ImageRowReader> reader(new ImageRowReader(str, width, 1, 1));
    reader->reset();
    MaskRowSourceData d = {reader.get(), static_cast<uint8_t>(invert ? 0 : 1), width, height, 0};
    std::unique_ptr<SplashRasterizer, DestroyWith<SplashRasterizer::destroy>> maskRast(
        SplashRasterizer::create(maskBitmap.get(), vectorAntialias_, nullptr, nullptr));
    SplashColor zero = {0, 0, 0}, full = {255, 255, 255};
    SplashRasterizer::eraseBitmap(maskRast.get(), zero, 0);
    SplashRasterizer::setFillPaint(maskRast.get(), SplashPaint::makeSolid(full));
    SplashRasterizer::fillMaskImage(maskRast.get(), maskRowSource, &d, width, height, mat, true);
    maskRast.reset();
    if (inlineImg) skipRows(reader.get(), d.rows, height);
  }
  str->close();
  SplashRasterizer::pushState(rasterizer_);
  SplashRasterizer::setSoftMask(rasterizer_, maskBitmap.release());
  return true;
}

void SplashOutputDev::endImageMaskClip(GraphicsState *) {
  SplashRasterizer::popState(rasterizer_);
}

void SplashOutputDev::drawImage(GraphicsState *state, PdfObject *, Stream *str, int width,
                                int height, ImageColorDecoder *colorMap, const int *maskColors,
                                bool inlineImg) {
  if (width < 1 || height < 1 || !colorMap->isOk()) {
    str->close();
    return;
  }
  double mat[6];
  imageMatrix(state, mat);
  std::unique_ptr<ImageRowReader> reader(new ImageRowReader(
      str, width, colorMap->getNumPixelComps(), colorMap->getBits(), colorMap->getSampleMap()));
  reader->setColorKey(maskColors);
  reader->reset();
  std::unique_ptr<uint8_t, DestroyWith<gFree>> lookup(buildImageLookup(colorMap));
  ImageRowSourceData d = {reader.get(), colorMap, lookup.get(), colorMode_, width, height, 0};
  SplashRasterizer::drawScaledImage(rasterizer_, maskColors ? colorKeyRowSource : imageRowSource,
                                    &d, imageSourceMode(), maskColors != nullptr, width, height,
                                    mat);
  if (inlineImg) skipRows(reader.get(), d.rows, height);
  lookup.reset();
  reader.reset();
  str->close();
}

void SplashOutputDev::drawMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                                      int height, ImageColorDecoder *colorMap, Stream *maskStr,
                                      int maskWidth, int maskHeight, bool maskInvert) {
  if (maskWidth > width || maskHeight > height) {
    // A mask finer than its image is drawn as a soft mask at its own size.
    ScopedPdfObject decode, elem;
    decode.initArray(xref_);
    decode.getArray()->add(elem.initInt(maskInvert ? 0 : 1));
    decode.getArray()->add(elem.initInt(maskInvert ? 1 : 0));
    ImageColorDecoder maskColorMap(1, &decode, new GfxDeviceGrayColorSpace());
    decode.free();
    drawSoftMaskedImage(state, ref, str, width, height, colorMap, maskStr, maskWidth, maskHeight,
                        &maskColorMap);
    return;
  }
  if (width < 1 || height < 1 || maskWidth < 1 || maskHeight < 1 || !colorMap->isOk() ||
      !SplashRasterBitmap::fits(width, height, 1, splashModeMono1)) {
    maskStr->close();
    str->close();
    return;
  }

  // The mask is rendered once at the image's own size.  Held by types: any
  // allocation below may fail.
  std::unique_ptr<SplashRasterBitmap, DestroyWith<SplashRasterBitmap::destroy>> maskBitmap(
      SplashRasterBitmap::create(width, height, 1, splashModeMono1, false, true));
  {
    std::unique_ptr<SplashRasterizer, DestroyWith<SplashRasterizer::destroy>> maskRast(
        SplashRasterizer::create(maskBitmap.get(), false, nullptr, nullptr));
    SplashColor zero = {0, 0, 0}, full = {255, 255, 255};
    SplashRasterizer::eraseBitmap(maskRast.get(), zero, 0);
    SplashRasterizer::setFillPaint(maskRast.get(), SplashPaint::makeSolid(full));
    ImageRowReader maskReader(maskStr, maskWidth, 1, 1);
    maskReader.reset();
    MaskRowSourceData md = {&maskReader, static_cast<uint8_t>(maskInvert ? 0 : 1), maskWidth,
                            maskHeight, 0};
    // Glyph mode maps the mask onto exactly width x height pixels; the
    // margins of ordinary image extents would stretch it over two more
    // columns and rows and move its samples.
    double maskMat[6] = {static_cast<double>(width), 0, 0, static_cast<double>(height), 0, 0};
    SplashRasterizer::fillMaskImage(maskRast.get(), maskRowSource, &md, maskWidth, maskHeight,
                                    maskMat, true);
  }
  maskStr->close();

  double mat[6];
  imageMatrix(state, mat);
  {
    ImageRowReader reader(str, width, colorMap->getNumPixelComps(), colorMap->getBits(),
                          colorMap->getSampleMap());
    reader.reset();
    std::unique_ptr<uint8_t, DestroyWith<gFree>> lookup(buildImageLookup(colorMap));
    MaskedRowSourceData d = {&reader,    colorMap, maskBitmap.get(), lookup.get(),
                             colorMode_, width,    height,           0};
    SplashRasterizer::drawScaledImage(rasterizer_, maskedRowSource, &d, imageSourceMode(), true,
                                      width, height, mat);
  }
  str->close();
}

void SplashOutputDev::drawSoftMaskedImage(GraphicsState *state, PdfObject *, Stream *str, int width,
                                          int height, ImageColorDecoder *colorMap, Stream *maskStr,
                                          int maskWidth, int maskHeight,
                                          ImageColorDecoder *maskColorMap) {
  if (width < 1 || height < 1 || maskWidth < 1 || maskHeight < 1 || !colorMap->isOk() ||
      !maskColorMap->isOk() ||
      !SplashRasterBitmap::fits(bitmap_->width, bitmap_->height, 1, splashModeMono8)) {
    maskStr->close();
    str->close();
    return;
  }
  double mat[6];
  imageMatrix(state, mat);

  // The mask's grey values land where the image will be drawn, on a page
  // size bitmap that is 0 everywhere else.
  // Held by types until the state takes the mask: any allocation below may
  // fail.
  std::unique_ptr<SplashRasterBitmap, DestroyWith<SplashRasterBitmap::destroy>> maskBitmap(
      SplashRasterBitmap::create(bitmap_->width, bitmap_->height, 1, splashModeMono8, false, true));
  {
    ImageRowReader maskReader(maskStr, maskWidth, maskColorMap->getNumPixelComps(),
                              maskColorMap->getBits());
    maskReader.reset();
    int bits = maskColorMap->getSampleBits();
    int n = 1 << (bits < 1 || bits > 8 ? 8 : bits);
    std::unique_ptr<uint8_t, DestroyWith<gFree>> maskLookup(static_cast<uint8_t *>(gAlloc(n)));
    for (int i = 0; i < n; ++i) {
      uint8_t pix[gfxColorMaxComps] = {0};
      pix[0] = static_cast<uint8_t>(i);
      int gray;
      maskColorMap->grayOf(pix, &gray);
      maskLookup.get()[i] = colorToByte(gray);
    }
    ImageRowSourceData md = {
        &maskReader, maskColorMap, maskLookup.get(), splashModeMono8, maskWidth, maskHeight, 0};
    std::unique_ptr<SplashRasterizer, DestroyWith<SplashRasterizer::destroy>> maskRast(
        SplashRasterizer::create(maskBitmap.get(), vectorAntialias_, nullptr, nullptr));
    SplashColor zero = {0, 0, 0};
    SplashRasterizer::eraseBitmap(maskRast.get(), zero, 0);
    SplashRasterizer::drawScaledImage(maskRast.get(), imageRowSource, &md, splashModeMono8, false,
                                      maskWidth, maskHeight, mat);
  }
  maskStr->close();

  // The mask belongs to a state of its own, so that the soft mask of the
  // graphics state (an ExtGState /SMask) comes back afterwards.
  SplashRasterizer::pushState(rasterizer_);
  SplashRasterizer::setSoftMask(rasterizer_, maskBitmap.release());
  {
    ImageRowReader reader(str, width, colorMap->getNumPixelComps(), colorMap->getBits(),
                          colorMap->getSampleMap());
    reader.reset();
    std::unique_ptr<uint8_t, DestroyWith<gFree>> lookup(buildImageLookup(colorMap));
    ImageRowSourceData d = {&reader, colorMap, lookup.get(), colorMode_, width, height, 0};
    SplashRasterizer::drawScaledImage(rasterizer_, imageRowSource, &d, imageSourceMode(), false,
                                      width, height, mat);
  }
  SplashRasterizer::popState(rasterizer_);
  str->close();
}
