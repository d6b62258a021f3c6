// The columns of each row of a bitmap that drawing may have changed since
// the bitmap was last erased whole: per row, the span from the leftmost to
// the rightmost column marked.  The end of a page blends only these spans
// over the paper, as every other pixel still holds the erase colour with
// alpha 0.
//
// The rows also keep a second alpha plane of the bitmap's size, all 255,
// which the end of a page swaps in for the bitmap's own (after setting the
// drawn spans of that one back to 0), and the next erase swaps out again:
// neither has to write the whole plane.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/SplashTypes.h"

class SplashDrawnRows {
 public:
  // Rows for a bitmap of the given height, all unmarked, after an erase
  // with the given colour.
  SplashDrawnRows(int height, SplashColorConstPtr eraseColour);

  // Marks columns x0..x1 of row y (rows outside the bitmap are ignored).
  void mark(int x0, int x1, int y) {
    if (static_cast<unsigned>(y) >= spans_.size()) return;
    Span &s = spans_[y];
    if (x0 < s.lo) s.lo = x0;
    if (x1 > s.hi) s.hi = x1;
  }
  // The marked span of row y, false when the row holds no mark.
  bool span(int y, int *lo, int *hi) const {
    const Span &s = spans_[y];
    *lo = s.lo;
    *hi = s.hi;
    return s.lo <= s.hi;
  }
  // True when the unmarked pixels hold this colour (the erase colour).
  bool erasedWith(SplashColorConstPtr colour) const;
  // Unmarks every row.
  void clear();

  // True when the bitmap's alpha plane of size bytes may be swapped for the
  // opaque plane.
  bool canSwapAlpha(size_t size) const { return !opaqueIn_ && spareAlpha_ && spareSize_ == size; }
  // Makes the opaque plane for a bitmap's alpha of size bytes, once the
  // bitmap is seen to go on to another page (a bitmap drawn once never
  // pays for it); without the memory for it the planes are not swapped.
  void prepareOpaqueAlpha(size_t size);
  // Swaps *alpha, now all 0, for the opaque plane.
  void swapInOpaqueAlpha(uint8_t **alpha);
  // If the opaque plane is in the bitmap (*alpha), swaps the all-0 plane
  // back and gives the plane taken out, which holds 255 except where
  // marked; else null.
  uint8_t *swapOutOpaqueAlpha(uint8_t **alpha);
  ~SplashDrawnRows();
  SplashDrawnRows(const SplashDrawnRows &) = delete;
  SplashDrawnRows &operator=(const SplashDrawnRows &) = delete;

 private:
  struct Span {
    int32_t lo = INT32_MAX, hi = -1;
  };
  std::vector<Span> spans_;
  SplashColor eraseColour_;
  // The plane not in the bitmap (gAllocArray'd, as the bitmap's): all 255
  // while the bitmap holds its own, all 0 while swapped (opaqueIn_).
  uint8_t *spareAlpha_ = nullptr;
  size_t spareSize_ = 0;
  bool opaqueIn_ = false;
};
