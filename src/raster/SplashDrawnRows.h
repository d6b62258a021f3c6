// The columns of each row of a bitmap that drawing may have changed since
// the bitmap was last erased whole: per row, the span from the leftmost to
// the rightmost column marked.  The end of a page blends only these spans
// over the paper, as every other pixel still holds the erase colour with
// alpha 0.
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

 private:
  struct Span {
    int32_t lo = INT32_MAX, hi = -1;
  };
  std::vector<Span> spans_;
  SplashColor eraseColour_;
};
