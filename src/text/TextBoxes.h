// Box helpers shared by words, lines, blocks and flows: each has xMin_, xMax_,
// yMin_ and yMax_ in device space, and a rotation that gives its writing order.
#pragma once

#include <algorithm>

#include "text/TextWord.h"

// Sign of the writing-order difference of two starts along the rotation's
// axis.
template <class T>
int compareAlongBoxes(int rotation, const T *a, const T *b) {
  switch (rotation) {
    case 0:
      return textSign(a->xMin_ - b->xMin_);
    case 1:
      return textSign(a->yMin_ - b->yMin_);
    case 2:
      return textSign(b->xMax_ - a->xMax_);
    default:
      return textSign(b->yMax_ - a->yMax_);
  }
}

// Along-axis gap from the end of a to the start of b; negative on overlap.
template <class T>
double gapAlongBoxes(int rotation, const T *a, const T *b) {
  switch (rotation) {
    case 0:
      return b->xMin_ - a->xMax_;
    case 1:
      return b->yMin_ - a->yMax_;
    case 2:
      return a->xMin_ - b->xMax_;
    default:
      return a->yMin_ - b->yMax_;
  }
}

template <class T, class U>
void widenBox(T *box, const U *other) {
  box->xMin_ = std::min(box->xMin_, other->xMin_);
  box->yMin_ = std::min(box->yMin_, other->yMin_);
  box->xMax_ = std::max(box->xMax_, other->xMax_);
  box->yMax_ = std::max(box->yMax_, other->yMax_);
}

// The union with another box; a box still empty (xMin_ > xMax_) takes the
// other whole.
template <class T, class U>
void uniteBox(T *box, const U *other) {
  if (box->xMin_ > box->xMax_) {
    box->xMin_ = other->xMin_;
    box->xMax_ = other->xMax_;
    box->yMin_ = other->yMin_;
    box->yMax_ = other->yMax_;
  } else {
    widenBox(box, other);
  }
}
