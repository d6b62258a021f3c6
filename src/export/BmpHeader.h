// The 54 bytes that open a 24-bit BMP file (file header and information
// header, little-endian), and the row size of its pixel data: rows of
// blue, green, red bytes, each padded to a multiple of 4 bytes, stored
// bottom row first.
#pragma once

#include <cstdint>

class BmpHeader {
 public:
  static constexpr int kSize = 54;

  // The bytes of a row of width pixels; -1 when it does not fit 32 bits.
  static int64_t rowSize(int64_t width);

  // Fills bytes[kSize] for a bitmap of width x height pixels whose pixel
  // data is dataSize bytes.  imageSizeField is the value of the information
  // header's image size (the data size, or 0 where it is left unstated).
  // False when a size does not fit its 32-bit field.
  static bool fill(uint8_t *bytes, int64_t width, int64_t height, int64_t dataSize,
                   int64_t imageSizeField);
};
