// Turns the samples of a DeviceN image into 8-bit samples of the space's
// alternate colour space, through its tint transform, so that an
// interpreter that knows only the alternate space can paint the image.  A
// Lab alternate's components are given in 0-1 of their ranges (L* over
// 0-100, a* and b* over the space's), which the image's Decode maps back.
#pragma once

#include <memory>

#include "stream/Stream.h"

class Function;
class GfxLabColorSpace;
class ImageColorDecoder;
class ImageRowReader;

class DeviceNRecoder : public FilterStream {
 public:
  // source and colorMap are borrowed; colorMap's space is DeviceN.
  DeviceNRecoder(Stream *source, int width, int height, ImageColorDecoder *colorMap);
  ~DeviceNRecoder() override;

  StreamKind getKind() override { return strWeird; }
  // Read once from the start: a new row reader over the reset source.
  void reset() override;
  int readByte() override;
  int peekByte() override;
  GString *getPostScriptFilter(int, const char *) override { return nullptr; }
  bool isBinary(bool) override { return true; }
  bool isEncoder() override { return true; }

  // The components per pixel of the output.
  int getOutputComps() const { return bufSize_; }

 private:
  // Decodes the next pixel into the buffer; false at the end of the image.
  bool fillBuf();

  int width_, height_;
  ImageColorDecoder *colorMap_;
  Function *func_ = nullptr;
  GfxLabColorSpace *lab_ = nullptr;
  std::unique_ptr<ImageRowReader> reader_;
  unsigned char buf_[32];
  long long pixelIdx_ = 0;
  int bufIdx_ = 32;
  int bufSize_ = 0;
};
