// A 32-bit pixel surface: rows of 0x00RRGGBB words, top-down, which is the
// memory layout of a 32-bit BGR device-independent bitmap.  Windows, memory
// bitmaps and printer pages each draw into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Surface {
 public:
  Surface() = default;
  // Resizes to width x height, filled with the colour; false (and empty) when
  // the size is negative or too large to hold.
  bool resize(int width, int height, uint32_t fill = 0);
  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  uint32_t *row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const uint32_t *row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  uint32_t pixel(int x, int y) const { return row(y)[x]; }

  // Largest surface side and area this layer accepts.
  static constexpr int kMaxSide = 1 << 15;
  static constexpr int64_t kMaxArea = int64_t{1} << 29;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};

// A COLORREF (0x00BBGGRR) as a surface pixel, and back.
inline uint32_t pixelOfColorref(uint32_t c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline uint32_t colorrefOfPixel(uint32_t p) {
  return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}
