/*
 * Pulls one pixel at a time through the colour map and the tint transform and hands out the
 * resulting components byte by byte. reset() has to come before the first read, since it makes the
 * row reader; without a reader both read methods return -1. They share one pixel's buffer and
 * refill it only when its bytes are spent.
 */
#include "postscript/DeviceNRecoder.h"

#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "content/ImageColorDecoder.h"
#include "stream/ImageRowReader.h"

DeviceNRecoder::DeviceNRecoder(Stream *source, int width, int height, ImageColorDecoder *colorMap)
    : FilterStream(source), width_(width), height_(height), colorMap_(colorMap) {
  GfxColorSpace *space = colorMap ? colorMap->getColorSpace() : nullptr;
  if (space && space->kind() == gfxCSDeviceN) {
    auto *deviceN = static_cast<GfxDeviceNColorSpace *>(space);
    func_ = deviceN->getTintTransformFunc();
    // The upper limit of 32 matches the size of buf_, which holds one output pixel.
    int alt = deviceN->getAlt() ? deviceN->getAlt()->componentCount() : 0;
    // The transform must give every component of the alternate space.
    if (func_ && alt >= 1 && alt <= 32 && func_->getOutputSize() >= alt &&
        func_->getInputSize() == deviceN->componentCount()) {
      bufSize_ = alt;
      if (deviceN->getAlt()->kind() == gfxCSLab) {
        lab_ = static_cast<GfxLabColorSpace *>(deviceN->getAlt());
      }
    } else {
      // Without a transform reset() makes no reader and bufSize_ stays 0, so the stream reads as
      // empty.
      func_ = nullptr;
    }
  }
  if (width_ < 0) width_ = 0;
  if (height_ < 0) height_ = 0;
}

DeviceNRecoder::~DeviceNRecoder() = default;

void DeviceNRecoder::reset() {
  reader_.reset();
  pixelIdx_ = 0;
  // No bufSize_ exceeds 32, so the next read refills instead of serving bytes left from an earlier
  // pass.
  bufIdx_ = 32;
  if (!func_) return;
  reader_ = std::make_unique<ImageRowReader>(str_, width_, colorMap_->getNumPixelComps(),
                                             colorMap_->getBits());
  reader_->reset();
}

bool DeviceNRecoder::fillBuf() {
  // Widened before multiplying, as the pixel count of a large image can exceed an int.
  if (!reader_ || pixelIdx_ >= static_cast<long long>(width_) * height_) return false;
  unsigned char pixel[gfxColorMaxComps] = {0};
  reader_->readPixel(pixel);
  GfxFixedColor color;
  colorMap_->colorOf(pixel, &color);
  double in[gfxColorMaxComps], out[gfxColorMaxComps] = {0};
  int n = colorMap_->getColorSpace()->componentCount();
  for (int i = 0; i < n && i < gfxColorMaxComps; ++i) in[i] = color.c[i] / 65536.0;
  func_->transform(in, out);
  if (lab_) {
    // A Lab alternate takes its components in 0-1: L* over 0-100, a* and
    // b* over the space's ranges.
    double aw = lab_->aMax_ - lab_->aMin_, bw = lab_->bMax_ - lab_->bMin_;
    // With a* running from -100 to 100, a value of 0 becomes 100 / 200 = 0.5 and then byte 128. A
    // range of no width gives 0 rather than a division by zero.
    out[0] /= 100;
    out[1] = aw == 0 ? 0 : (out[1] - lab_->aMin_) / aw;
    out[2] = bw == 0 ? 0 : (out[2] - lab_->bMin_) / bw;
  }
  for (int i = 0; i < bufSize_; ++i) {
    double v = out[i] * 255 + 0.5;
    // NaN and values outside 0-1 from the document's function stay bytes.
    buf_[i] = static_cast<unsigned char>(!(v > 0) ? 0 : v > 255 ? 255 : static_cast<int>(v));
  }
  ++pixelIdx_;
  bufIdx_ = 0;
  return true;
}

int DeviceNRecoder::readByte() {
  if (bufIdx_ >= bufSize_ && !fillBuf()) return -1;
  return buf_[bufIdx_++];
}

// Leaves bufIdx_ where it is, so the next readByte returns the same byte.
int DeviceNRecoder::peekByte() {
  if (bufIdx_ >= bufSize_ && !fillBuf()) return -1;
  return buf_[bufIdx_];
}
