// Turns the samples of an image pixel into a colour: the image's /Decode
// array (or the colour space's default ranges) and, for Indexed and
// Separation images, the palette or the tint transform, folded once per
// image into per-component tables indexed by the raw sample value.
#pragma once

#include "content/GfxFixedColor.h"

class GfxColorSpace;
class PdfObject;

class ImageColorDecoder {
 public:
  // Takes ownership of colorSpaceA.  Sample depths of 1, 2, 4 and 8 bits are
  // accepted (samples arrive one byte each); any other depth is not ok.
  ImageColorDecoder(int bitsA, PdfObject *decode, GfxColorSpace *colorSpaceA);
  ~ImageColorDecoder();
  ImageColorDecoder(const ImageColorDecoder &) = delete;
  ImageColorDecoder &operator=(const ImageColorDecoder &) = delete;

  bool isOk() { return ok; }

  GfxColorSpace *getColorSpace() { return colorSpace; }
  int getBits() { return bits; }
  int getNumPixelComps() { return nComps; }

  // pixel: one byte per image component.
  void grayOf(const unsigned char *pixel, int *gray);
  void rgbOf(const unsigned char *pixel, GfxFixedRGB *rgb);
  void cmykOf(const unsigned char *pixel, GfxFixedCMYK *cmyk);
  // The pixel as a colour of the image's own space, without the tables.
  void colorOf(const unsigned char *pixel, GfxFixedColor *color);

  double getDecodeLow(int i) { return decodeLow[i]; }
  double getDecodeHigh(int i) { return decodeLow[i] + decodeRange[i]; }

 private:
  // Every table has 256 entries, one per byte value; entries past the
  // depth's largest sample repeat the value of the largest sample.
  static constexpr int tableSize = 256;

  void lookupColor(const unsigned char *pixel, GfxFixedColor *color);

  GfxColorSpace *colorSpace;
  int bits;
  int nComps;
  GfxColorSpace *colorSpace2;
  int nComps2;
  int *lookup[gfxColorMaxComps];
  double decodeLow[gfxColorMaxComps];
  double decodeRange[gfxColorMaxComps];
  bool ok;
};
