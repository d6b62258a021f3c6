// Box helpers shared by words, lines, blocks and flows: each has xMin, xMax,
// yMin and yMax in device space, and a rotation that gives its writing order.
#pragma once

#include <algorithm>

#include "text/TextWord.h"

// Sign of the writing-order difference of two starts along the rotation's
// axis.
template <class T>
int compareAlongBoxes(int rotation, const T *a, const T *b) {
  switch (rotation) {
    case 0:
      return textSign(a->xMin - b->xMin);
    case 1:
      return textSign(a->yMin - b->yMin);
    case 2:
      return textSign(b->xMax - a->xMax);
    default:
      return textSign(b->yMax - a->yMax);
  }
}

// Along-axis gap from the end of a to the start of b; negative on overlap.
template <class T>
double gapAlongBoxes(int rotation, const T *a, const T *b) {
  switch (rotation) {
    case 0:
      return b->xMin - a->xMax;
    case 1:
      return b->yMin - a->yMax;
    case 2:
      return a->xMin - b->xMax;
    default:
      return a->yMin - b->yMax;
  }
}

template <class T, class U>
void widenBox(T *box, const U *other) {
  box->xMin = std::min(box->xMin, other->xMin);
  box->yMin = std::min(box->yMin, other->yMin);
  box->xMax = std::max(box->xMax, other->xMax);
  box->yMax = std::max(box->yMax, other->yMax);
}

// The union with another box; a box still empty (xMin > xMax) takes the
// other whole.
template <class T, class U>
void uniteBox(T *box, const U *other) {
  if (box->xMin > box->xMax) {
    box->xMin = other->xMin;
    box->xMax = other->xMax;
    box->yMin = other->yMin;
    box->yMax = other->yMax;
  } else {
    widenBox(box, other);
  }
}
