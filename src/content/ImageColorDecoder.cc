/*
 * Turns raw sample bytes into colours with arithmetic done once per image. The constructor and
 * make run buildTables, which settles the decode ranges, then fills one 16.16 fixed-point table
 * per output component. For Indexed and Separation images these tables already hold base or
 * alternate space colours, so a single byte drives every component; other spaces use one byte per
 * component. The gray, RGB and CMYK calls go through lookupColor and let the matching colour space
 * convert the result. When setup fails, ok_ is false and lookups yield an all-zero colour.
 */
#include "content/ImageColorDecoder.h"

#include <cstring>

#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "pdf/PdfObject.h"
#include "util/GMem.h"

ImageColorDecoder::ImageColorDecoder(GfxColorSpace *colorSpace, int bits)
    : colorSpace_(colorSpace),
      bits_(bits),
      nComps_(0),
      colorSpace2_(nullptr),
      nComps2_(0),
      ok_(true) {
  // Tables are allocated from component 0 upwards without gaps, so the first null marks the end of
  // those in use. The destructor also depends on unused slots being null.
  for (int i = 0; i < gfxColorMaxComps; ++i) {
    lookup_[i] = nullptr;
    decodeLow_[i] = 0;
    decodeRange_[i] = 0;
  }
}

ImageColorDecoder::ImageColorDecoder(int bits, PdfObject *decode, GfxColorSpace *colorSpace)
    : ImageColorDecoder(colorSpace, bits) {
  buildTables(decode);
}

std::unique_ptr<ImageColorDecoder> ImageColorDecoder::make(int bits, PdfObject *decode,
                                                           GfxColorSpace *colorSpace) {
  // The colour space has one owner at each moment: owned holds it while the decoder is allocated,
  // and after release() the decoder's destructor does. Releasing before buildTables avoids a
  // double delete if that throws. The result can still be not ok, so callers need isOk().
  std::unique_ptr<GfxColorSpace> owned(colorSpace);
  std::unique_ptr<ImageColorDecoder> decoder(new ImageColorDecoder(owned.get(), bits));
  owned.release();
  decoder->buildTables(decode);
  return decoder;
}

void ImageColorDecoder::buildTables(PdfObject *decode) {
  if (bits_ != 1 && bits_ != 2 && bits_ != 4 && bits_ != 8 && bits_ != 16) {
    ok_ = false;
    return;
  }
  // 16-bit samples reach the tables as their high bytes.
  int maxPixel = (1 << getSampleBits()) - 1;

  if (!decode || decode->isNull()) {
    nComps_ = colorSpace_->componentCount();
    colorSpace_->defaultRanges(decodeLow_, decodeRange_, maxPixel);
  } else if (decode->isArray()) {
    // Two entries per component: an RGB image needs six. A count that differs from the colour
    // space's is rejected, and nComps_ returns to 0.
    nComps_ = decode->arrayGetLength() / 2;
    if (nComps_ != colorSpace_->componentCount()) {
      nComps_ = 0;
      ok_ = false;
      return;
    }
    for (int i = 0; ok_ && i < nComps_; ++i) {
      ScopedPdfObject lo, hi;
      decode->arrayGet(2 * i, &lo);
      decode->arrayGet(2 * i + 1, &hi);
      if (lo.isNum() && hi.isNum()) {
        decodeLow_[i] = lo.getNum();
        // The range may be negative: [1 0] gives low 1 and range -1, which inverts the component.
        decodeRange_[i] = hi.getNum() - decodeLow_[i];
      } else {
        ok_ = false;
      }
      lo.free();
      hi.free();
    }
    if (!ok_) return;
  } else {
    ok_ = false;
    return;
  }

  // This must come before the palette table is built, because it replaces the decode range which
  // that table reads.
  if (colorSpace_->kind() == gfxCSIndexed && bits_ > 8) buildIndexMap(decode);
  if (colorSpace_->kind() == gfxCSIndexed) {
    GfxIndexedColorSpace *indexed = static_cast<GfxIndexedColorSpace *>(colorSpace_);
    // The base space is borrowed from colorSpace_, so the destructor does not delete it
    // separately.
    colorSpace2_ = indexed->getBase();
    nComps2_ = colorSpace2_->componentCount();
    int indexHigh = indexed->getIndexHigh();
    const unsigned char *palette = indexed->getLookup();
    double low2[gfxColorMaxComps], range2[gfxColorMaxComps];
    colorSpace2_->defaultRanges(low2, range2, indexHigh);
    for (int k = 0; k < nComps2_; ++k) {
      lookup_[k] = static_cast<int *>(gAllocArray(tableSize, sizeof(int)));
      for (int i = 0; i <= maxPixel; ++i) {
        // With 2-bit samples and decode [0 3], sample 2 gives 2 * 3 / 3 + 0.5 = 2.5 and so entry
        // 2. The clamp keeps a decode array that reaches outside the palette from reading beyond
        // it.
        int x = gfxSaturateToInt(decodeLow_[0] + i * decodeRange_[0] / maxPixel + 0.5);
        if (x < 0) x = 0;
        if (x > indexHigh) x = indexHigh;
        double v = palette[x * nComps2_ + k];
        lookup_[k][i] = gfxSaturateToInt((v / 255.0) * range2[k] * 65536 + low2[k] * 65536);
      }
    }
  } else if (colorSpace_->kind() == gfxCSSeparation) {
    GfxSeparationColorSpace *sep = static_cast<GfxSeparationColorSpace *>(colorSpace_);
    colorSpace2_ = sep->getAlt();
    nComps2_ = colorSpace2_->componentCount();
    Function *func = sep->getFunc();
    for (int k = 0; k < nComps2_; ++k)
      lookup_[k] = static_cast<int *>(gAllocArray(tableSize, sizeof(int)));
    // Each tint is evaluated once, before any pixel is read.
    for (int i = 0; i <= maxPixel; ++i) {
      // Zeroed outputs mean that a function with fewer results than the alternate space has
      // components leaves 0 in the remaining ones.
      double in[funcMaxInputs] = {};
      double out[funcMaxOutputs] = {};
      in[0] = decodeLow_[0] + i * decodeRange_[0] / maxPixel;
      func->transform(in, out);
      for (int k = 0; k < nComps2_; ++k) lookup_[k][i] = gfxDoubleToFixed(out[k]);
    }
  } else {
    for (int k = 0; k < nComps_; ++k) {
      lookup_[k] = static_cast<int *>(gAllocArray(tableSize, sizeof(int)));
      for (int i = 0; i <= maxPixel; ++i) {
        // For 8-bit samples under decode [1 0], sample 51 gives -0.2 * 65536 + 65536, about 0.8 in
        // fixed point.
        lookup_[k][i] =
            gfxSaturateToInt((i * decodeRange_[k] / maxPixel) * 65536 + decodeLow_[k] * 65536);
      }
    }
  }

  // Byte values past maxPixel do not come from a well-formed row; they take
  // the value of maxPixel.
  for (int k = 0; k < gfxColorMaxComps && lookup_[k]; ++k) {
    for (int i = maxPixel + 1; i < tableSize; ++i) lookup_[k][i] = lookup_[k][maxPixel];
  }
}

void ImageColorDecoder::buildIndexMap(PdfObject *decode) {
  // The index is the full sample under the decode range (by default the
  // sample itself), rounded and clamped to the palette as for 8 bits.
  const int maxSample = (1 << bits_) - 1;
  double low = decodeLow_[0], range = decodeRange_[0];
  // The defaults are asked for again because buildTables obtained them for a maximum of 255, while
  // s here runs to 65535.
  if (!decode || decode->isNull()) colorSpace_->defaultRanges(&low, &range, maxSample);
  const int indexHigh = static_cast<GfxIndexedColorSpace *>(colorSpace_)->getIndexHigh();
  sampleMap_ = static_cast<uint8_t *>(gAlloc(maxSample + 1));
  for (int s = 0; s <= maxSample; ++s) {
    // Under decode [0 255], sample 32896 gives 32896 * 255 / 65535 + 0.5 = 128.5, so index 128.
    int x = gfxSaturateToInt(low + s * range / maxSample + 0.5);
    sampleMap_[s] = static_cast<uint8_t>(x < 0 ? 0 : x > indexHigh ? indexHigh : x);
  }
  // From here on the sample bytes are the indexes themselves.
  decodeLow_[0] = 0;
  decodeRange_[0] = 255;
}

ImageColorDecoder::~ImageColorDecoder() {
  delete colorSpace_;
  gFree(sampleMap_);
  for (int i = 0; i < gfxColorMaxComps; ++i) gFree(lookup_[i]);
}

void ImageColorDecoder::lookupColor(const unsigned char *pixel, GfxFixedColor *color) {
  memset(color, 0, sizeof(*color));
  if (!ok_) return;
  if (colorSpace2_) {
    // A palette index or tint is one byte, so all components read pixel[0], each from its own
    // table.
    for (int i = 0; i < nComps2_; ++i) color->c[i] = lookup_[i][pixel[0]];
  } else {
    for (int i = 0; i < nComps_; ++i) color->c[i] = lookup_[i][pixel[i]];
  }
}

void ImageColorDecoder::grayOf(const unsigned char *pixel, int *gray) {
  GfxFixedColor color;
  lookupColor(pixel, &color);
  (colorSpace2_ ? colorSpace2_ : colorSpace_)->toGray(&color, gray);
}

void ImageColorDecoder::rgbOf(const unsigned char *pixel, GfxFixedRGB *rgb) {
  GfxFixedColor color;
  lookupColor(pixel, &color);
  (colorSpace2_ ? colorSpace2_ : colorSpace_)->toRGB(&color, rgb);
}

void ImageColorDecoder::cmykOf(const unsigned char *pixel, GfxFixedCMYK *cmyk) {
  GfxFixedColor color;
  lookupColor(pixel, &color);
  (colorSpace2_ ? colorSpace2_ : colorSpace_)->toCMYK(&color, cmyk);
}

// For an Indexed image this yields the index, not the palette colour: after the 16-bit mapping,
// byte 7 becomes 7 * 65536. Separation likewise yields the tint.
void ImageColorDecoder::colorOf(const unsigned char *pixel, GfxFixedColor *color) {
  memset(color, 0, sizeof(*color));
  if (!ok_) return;
  int maxPixel = (1 << getSampleBits()) - 1;
  for (int i = 0; i < nComps_; ++i) {
    color->c[i] =
        gfxSaturateToInt((pixel[i] * decodeRange_[i] / maxPixel) * 65536 + decodeLow_[i] * 65536);
  }
}
