/*
 * Inverts and concatenates transformation matrices; both functions finish their sums in a local
 * array before writing, which is what lets output and input share storage.
 */
#include "util/Matrix.h"

#include <cmath>

bool invertMatrix(const double *m, double *inv) {
  double det = m[0] * m[3] - m[1] * m[2];
  double result[6] = {};
  bool ok = det != 0 && std::isfinite(det);
  if (ok) {
    double r = 1 / det;
    result[0] = m[3] * r;
    result[1] = -m[1] * r;
    result[2] = -m[2] * r;
    result[3] = m[0] * r;
    result[4] = (m[2] * m[5] - m[3] * m[4]) * r;
    result[5] = (m[1] * m[4] - m[0] * m[5]) * r;
    // A tiny determinant passes the first test yet can overflow here: for 1e-310, 1 / det is
    // infinity.
    for (double v : result) ok = ok && std::isfinite(v);
  }
  for (int i = 0; i < 6; ++i) inv[i] = ok ? result[i] : 0;
  return ok;
}

void multiplyMatrix(const double *a, const double *b, double *out) {
  double result[6] = {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                      a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                      a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
  for (int i = 0; i < 6; ++i) out[i] = result[i];
}
