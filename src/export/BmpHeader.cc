/*
 * Lays the header out byte by byte, so the result depends neither on the host's byte order nor on
 * struct padding. Sizes stay in 64 bits until their ranges are checked.
 */
#include "export/BmpHeader.h"

#include <cstring>

namespace {

void put16(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *p, uint32_t v) {
  put16(p, v & 0xffff);
  put16(p + 2, v >> 16);
}

const int64_t kMax32 = 0x7fffffff;

}  // namespace

int64_t BmpHeader::rowSize(int64_t width) {
  // This bound keeps 24 * width within 31 bits.
  if (width < 0 || width > kMax32 / 24) return -1;
  // Rounds up to whole 32-bit words: width 3 gives (72 + 31) / 32 = 3 words, 12 bytes for 9 bytes
  // of pixels.
  return ((24 * width + 31) / 32) * 4;
}

bool BmpHeader::fill(uint8_t *bytes, int64_t width, int64_t height, int64_t dataSize,
                     int64_t imageSizeField) {
  // Comparing with kMax32 - kSize leaves room for the header in the file size.
  if (width < 0 || height < 0 || width > kMax32 || height > kMax32 || dataSize < 0 ||
      dataSize > kMax32 - kSize || imageSizeField < 0 || imageSizeField > kMax32)
    return false;
  // Fields not set below, such as compression and resolution, stay zero.
  std::memset(bytes, 0, kSize);
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(bytes + 2, static_cast<uint32_t>(kSize + dataSize));
  put32(bytes + 10, kSize);
  put32(bytes + 14, 40);
  put32(bytes + 18, static_cast<uint32_t>(width));
  put32(bytes + 22, static_cast<uint32_t>(height));
  put16(bytes + 26, 1);
  put16(bytes + 28, 24);
  put32(bytes + 34, static_cast<uint32_t>(imageSizeField));
  return true;
}
