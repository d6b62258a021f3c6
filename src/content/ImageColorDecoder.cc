#include "content/ImageColorDecoder.h"

#include <cstring>

#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "pdf/PdfObject.h"
#include "util/GMem.h"

ImageColorDecoder::ImageColorDecoder(int bitsA, PdfObject *decode, GfxColorSpace *colorSpaceA)
    : colorSpace(colorSpaceA), bits(bitsA), nComps(0), colorSpace2(nullptr), nComps2(0), ok(true) {
  for (int i = 0; i < gfxColorMaxComps; ++i) {
    lookup[i] = nullptr;
    decodeLow[i] = 0;
    decodeRange[i] = 0;
  }
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) {
    ok = false;
    return;
  }
  int maxPixel = (1 << bits) - 1;

  if (!decode || decode->isNull()) {
    nComps = colorSpace->componentCount();
    colorSpace->defaultRanges(decodeLow, decodeRange, maxPixel);
  } else if (decode->isArray()) {
    nComps = decode->arrayGetLength() / 2;
    if (nComps != colorSpace->componentCount()) {
      nComps = 0;
      ok = false;
      return;
    }
    for (int i = 0; ok && i < nComps; ++i) {
      ScopedPdfObject lo, hi;
      decode->arrayGet(2 * i, &lo);
      decode->arrayGet(2 * i + 1, &hi);
      if (lo.isNum() && hi.isNum()) {
        decodeLow[i] = lo.getNum();
        decodeRange[i] = hi.getNum() - decodeLow[i];
      } else {
        ok = false;
      }
      lo.free();
      hi.free();
    }
    if (!ok) return;
  } else {
    ok = false;
    return;
  }

  if (colorSpace->kind() == gfxCSIndexed) {
    GfxIndexedColorSpace *indexed = (GfxIndexedColorSpace *)colorSpace;
    colorSpace2 = indexed->getBase();
    nComps2 = colorSpace2->componentCount();
    int indexHigh = indexed->getIndexHigh();
    const unsigned char *palette = indexed->getLookup();
    double low2[gfxColorMaxComps], range2[gfxColorMaxComps];
    colorSpace2->defaultRanges(low2, range2, indexHigh);
    for (int k = 0; k < nComps2; ++k) {
      lookup[k] = (int *)gAllocArray(tableSize, sizeof(int));
      for (int i = 0; i <= maxPixel; ++i) {
        int x = gfxSaturateToInt(decodeLow[0] + i * decodeRange[0] / maxPixel + 0.5);
        if (x < 0) x = 0;
        if (x > indexHigh) x = indexHigh;
        double v = palette[x * nComps2 + k];
        lookup[k][i] = gfxSaturateToInt((v / 255.0) * range2[k] * 65536 + low2[k] * 65536);
      }
    }
  } else if (colorSpace->kind() == gfxCSSeparation) {
    GfxSeparationColorSpace *sep = (GfxSeparationColorSpace *)colorSpace;
    colorSpace2 = sep->getAlt();
    nComps2 = colorSpace2->componentCount();
    Function *func = sep->getFunc();
    for (int k = 0; k < nComps2; ++k) lookup[k] = (int *)gAllocArray(tableSize, sizeof(int));
    // Each tint is evaluated once, before any pixel is read.
    for (int i = 0; i <= maxPixel; ++i) {
      double in[funcMaxInputs] = {};
      double out[funcMaxOutputs] = {};
      in[0] = decodeLow[0] + i * decodeRange[0] / maxPixel;
      func->transform(in, out);
      for (int k = 0; k < nComps2; ++k) lookup[k][i] = gfxDoubleToFixed(out[k]);
    }
  } else {
    for (int k = 0; k < nComps; ++k) {
      lookup[k] = (int *)gAllocArray(tableSize, sizeof(int));
      for (int i = 0; i <= maxPixel; ++i) {
        lookup[k][i] =
            gfxSaturateToInt((i * decodeRange[k] / maxPixel) * 65536 + decodeLow[k] * 65536);
      }
    }
  }

  // Byte values past maxPixel do not come from a well-formed row; they take
  // the value of maxPixel.
  for (int k = 0; k < gfxColorMaxComps && lookup[k]; ++k) {
    for (int i = maxPixel + 1; i < tableSize; ++i) lookup[k][i] = lookup[k][maxPixel];
  }
}

ImageColorDecoder::~ImageColorDecoder() {
  delete colorSpace;
  for (int i = 0; i < gfxColorMaxComps; ++i) gFree(lookup[i]);
}

void ImageColorDecoder::lookupColor(const unsigned char *pixel, GfxFixedColor *color) {
  memset(color, 0, sizeof(*color));
  if (!ok) return;
  if (colorSpace2) {
    for (int i = 0; i < nComps2; ++i) color->c[i] = lookup[i][pixel[0]];
  } else {
    for (int i = 0; i < nComps; ++i) color->c[i] = lookup[i][pixel[i]];
  }
}

void ImageColorDecoder::grayOf(const unsigned char *pixel, int *gray) {
  GfxFixedColor color;
  lookupColor(pixel, &color);
  (colorSpace2 ? colorSpace2 : colorSpace)->toGray(&color, gray);
}

void ImageColorDecoder::rgbOf(const unsigned char *pixel, GfxFixedRGB *rgb) {
  GfxFixedColor color;
  lookupColor(pixel, &color);
  (colorSpace2 ? colorSpace2 : colorSpace)->toRGB(&color, rgb);
}

void ImageColorDecoder::cmykOf(const unsigned char *pixel, GfxFixedCMYK *cmyk) {
  GfxFixedColor color;
  lookupColor(pixel, &color);
  (colorSpace2 ? colorSpace2 : colorSpace)->toCMYK(&color, cmyk);
}

void ImageColorDecoder::colorOf(const unsigned char *pixel, GfxFixedColor *color) {
  memset(color, 0, sizeof(*color));
  if (!ok) return;
  int maxPixel = (1 << bits) - 1;
  for (int i = 0; i < nComps; ++i) {
    color->c[i] =
        gfxSaturateToInt((pixel[i] * decodeRange[i] / maxPixel) * 65536 + decodeLow[i] * 65536);
  }
}
