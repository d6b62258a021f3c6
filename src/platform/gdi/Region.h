// A region of device pixels: a list of disjoint rectangles with exclusive
// right and bottom edges, combined with the set operations of GDI regions.
#pragma once

#include <vector>

#include "platform/kernel/win32.h"
#include "tavi_window.h"  // RECT

class Region {
 public:
  Region() = default;
  explicit Region(const RECT &r) { setRect(r); }

  void clear() { rects_.clear(); }
  void setRect(const RECT &r);
  bool empty() const { return rects_.empty(); }
  const std::vector<RECT> &rects() const { return rects_; }
  // The bounding box; all zero when empty.
  RECT bounds() const;
  bool contains(int x, int y) const;
  void offset(int dx, int dy);

  void unite(const Region &other);
  void unite(const RECT &r) { unite(Region(r)); }
  void intersect(const Region &other);
  void intersect(const RECT &r) { intersect(Region(r)); }
  void subtract(const Region &other);
  void subtract(const RECT &r) { subtract(Region(r)); }
  void exclusiveOr(const Region &other);

  // The region's area in pixels.
  long long area() const;

 private:
  std::vector<RECT> rects_;
};

// Rectangle helpers with exclusive right and bottom edges.
inline bool rectIsEmpty(const RECT &r) {
  return r.right <= r.left || r.bottom <= r.top;
}
// The intersection; empty (all zero) when they do not meet.
RECT rectIntersection(const RECT &a, const RECT &b);
