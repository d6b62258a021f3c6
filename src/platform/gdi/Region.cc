/*
 * Set operations on pixel areas, reduced to cutting and clipping single rectangles. Subtraction is
 * the base: union and exclusive-or first subtract what is shared and then append the rest, which
 * keeps the lists disjoint. Neighbouring rectangles are not merged, so a list can grow with each
 * operation. area() relies on the disjointness, since an overlap would be counted twice.
 */
#include "platform/gdi/Region.h"

#include <algorithm>

RECT rectIntersection(const RECT &a, const RECT &b) {
  RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  if (rectIsEmpty(r)) r = {0, 0, 0, 0};
  return r;
}

namespace {

// Appends the parts of r outside cut (at most four rectangles).
void appendDifference(const RECT &r, const RECT &cut, std::vector<RECT> &out) {
  RECT i = rectIntersection(r, cut);
  if (rectIsEmpty(i)) {
    out.push_back(r);
    return;
  }
  // The strips above and below take r's full width, those beside only the overlap's height, so no
  // two share a pixel: cutting (3,3,6,6) from (0,0,10,10) leaves (0,0,10,3), (0,6,10,10),
  // (0,3,3,6) and (6,3,10,6).
  if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
  if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
  if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
  if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
}

}  // namespace

void Region::setRect(const RECT &r) {
  rects_.clear();
  if (!rectIsEmpty(r)) rects_.push_back(r);
}

RECT Region::bounds() const {
  if (rects_.empty()) return {0, 0, 0, 0};
  RECT b = rects_[0];
  for (const RECT &r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

bool Region::contains(int x, int y) const {
  for (const RECT &r : rects_)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

void Region::offset(int dx, int dy) {
  for (RECT &r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

void Region::subtract(const Region &other) {
  // Each cut is applied to the pieces the earlier cuts left.
  for (const RECT &cut : other.rects_) {
    std::vector<RECT> next;
    for (const RECT &r : rects_) appendDifference(r, cut, next);
    rects_.swap(next);
  }
}

void Region::unite(const Region &other) {
  Region extra = other;
  extra.subtract(*this);
  rects_.insert(rects_.end(), extra.rects_.begin(), extra.rects_.end());
}

void Region::intersect(const Region &other) {
  std::vector<RECT> next;
  // Pairwise overlaps of two disjoint lists are themselves disjoint.
  for (const RECT &a : rects_)
    for (const RECT &b : other.rects_) {
      RECT i = rectIntersection(a, b);
      if (!rectIsEmpty(i)) next.push_back(i);
    }
  rects_.swap(next);
}

void Region::exclusiveOr(const Region &other) {
  Region a = *this, b = other;
  a.subtract(other);
  // This needs the old rectangles, so rects_ is replaced only afterwards.
  b.subtract(*this);
  rects_ = a.rects_;
  rects_.insert(rects_.end(), b.rects_.begin(), b.rects_.end());
}

long long Region::area() const {
  long long n = 0;
  for (const RECT &r : rects_) n += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
  return n;
}
