// Turns the samples of an image pixel into a colour: the image's /Decode
// array (or the colour space's default ranges) and, for Indexed and
// Separation images, the palette or the tint transform, folded once per
// image into per-component tables indexed by the raw sample value.
#pragma once

#include <cstdint>
#include <memory>

#include "content/GfxFixedColor.h"

class GfxColorSpace;
class PdfObject;

class ImageColorDecoder {
 public:
  // Takes ownership of colorSpace.  Sample depths of 1, 2, 4, 8 and 16 bits
  // are accepted (samples arrive one byte each, 16-bit ones as their high
  // bytes, except those of an Indexed image, which arrive as the palette
  // index their full value selects: see getSampleMap); any other depth is
  // not ok.
  ImageColorDecoder(int bits, PdfObject *decode, GfxColorSpace *colorSpace);
  ~ImageColorDecoder();
  // The same, where the colour space is freed whatever fails, the
  // decoder's own allocation included.
  static std::unique_ptr<ImageColorDecoder> make(int bits, PdfObject *decode,
                                                 GfxColorSpace *colorSpace);
  ImageColorDecoder(const ImageColorDecoder &) = delete;
  ImageColorDecoder &operator=(const ImageColorDecoder &) = delete;

  bool isOk() { return ok_; }

  GfxColorSpace *getColorSpace() { return colorSpace_; }
  // The depth of the stored samples, which the row readers read.
  int getBits() { return bits_; }
  // The depth of the sample bytes handed to the lookups: 8 for 16-bit
  // images, else the stored depth.
  int getSampleBits() { return bits_ > 8 ? 8 : bits_; }
  // For a 16-bit Indexed image, the palette index of every full sample
  // value (65536 entries), which the row readers deliver as the sample
  // byte; the lookups and the decode ranges then see the index itself
  // (decode [0 255]).  Null for every other image.
  const uint8_t *getSampleMap() { return sampleMap_; }
  int getNumPixelComps() { return nComps_; }

  // pixel: one byte per image component.
  void grayOf(const unsigned char *pixel, int *gray);
  void rgbOf(const unsigned char *pixel, GfxFixedRGB *rgb);
  void cmykOf(const unsigned char *pixel, GfxFixedCMYK *cmyk);
  // The pixel as a colour of the image's own space, without the tables.
  void colorOf(const unsigned char *pixel, GfxFixedColor *color);

  double getDecodeLow(int i) { return decodeLow_[i]; }
  double getDecodeHigh(int i) { return decodeLow_[i] + decodeRange_[i]; }

 private:
  // Every table has 256 entries, one per byte value; entries past the
  // depth's largest sample repeat the value of the largest sample.
  static constexpr int tableSize = 256;

  void lookupColor(const unsigned char *pixel, GfxFixedColor *color);
  // Owns colorSpace and nothing else yet: the public constructor starts
  // from this one, so that a throw while it fills the tables runs the
  // destructor.
  ImageColorDecoder(GfxColorSpace *colorSpace, int bits);
  void buildTables(PdfObject *decode);
  void buildIndexMap(PdfObject *decode);

  GfxColorSpace *colorSpace_;
  int bits_;
  int nComps_;
  GfxColorSpace *colorSpace2_;
  int nComps2_;
  int *lookup_[gfxColorMaxComps];
  double decodeLow_[gfxColorMaxComps];
  double decodeRange_[gfxColorMaxComps];
  bool ok_;
  uint8_t *sampleMap_ = nullptr;
};
