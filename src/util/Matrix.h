// The six-number transformation matrices of PDF, [a b c d e f], which map
// (x, y) to (a x + c y + e, b x + d y + f): the current transformation
// matrix, a page's default matrix, text and pattern matrices.
#pragma once

// Writes the inverse of m into inv and returns true.  A singular matrix, or
// one whose inverse would hold an infinity or NaN, has no usable inverse:
// inv becomes all zeros, so every point maps to the origin rather than to
// infinities, and the result is false.  m and inv may be the same array.
bool invertMatrix(const double *m, double *inv);

// out = a then b: the matrix that applies a and then b, as "a cm" does
// inside a space whose matrix is b.  out may be a or b.
void multiplyMatrix(const double *a, const double *b, double *out);

// (tx, ty) = m applied to (x, y).
inline void transformPoint(const double *m, double x, double y, double *tx, double *ty) {
  double rx = m[0] * x + m[2] * y + m[4];
  double ry = m[1] * x + m[3] * y + m[5];
  *tx = rx;
  *ty = ry;
}
