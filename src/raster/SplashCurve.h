// Flattening of one cubic Bezier curve by adaptive midpoint subdivision.
//
// The curve is split in halves (de Casteljau at t = 1/2) until both control
// points of a piece lie within the flatness of the midpoint of the piece's
// chord; distances are compared squared, so no square root is taken.  The
// pieces live in a fixed table of 1025 slots on the stack: slot p holds the
// start and both control points of the piece that runs to slot next[p], and
// slot 1024 holds the curve's end, so a curve never yields more than 1024
// lines and no split allocates.
#pragma once

namespace splash_curve {

const int kMaxPieces = 1024;

// Calls emit(x, y) for the end of every accepted piece, in order.  When
// matrix is given, distances are measured after transforming into device
// space; the emitted points stay untransformed.  When box is given (xMin,
// yMin, xMax, yMax after the matrix), a piece whose control points all lie
// beyond one side of it is taken as its chord: the piece stays inside their
// hull, so for a filling every point of the box winds around the chord as
// around the curve, and a huge curve costs lines only where it nears the box.
template <typename Emit>
void subdivide(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
               double y3, const double *matrix, double flatnessSq, const double *box, Emit emit) {
  double cx[kMaxPieces + 1][3], cy[kMaxPieces + 1][3];
  int next[kMaxPieces + 1];
  auto tx = [matrix](double x, double y) {
    return matrix ? matrix[0] * x + matrix[2] * y + matrix[4] : x;
  };
  auto ty = [matrix](double x, double y) {
    return matrix ? matrix[1] * x + matrix[3] * y + matrix[5] : y;
  };
  cx[0][0] = x0;
  cy[0][0] = y0;
  cx[0][1] = x1;
  cy[0][1] = y1;
  cx[0][2] = x2;
  cy[0][2] = y2;
  next[0] = kMaxPieces;
  cx[kMaxPieces][0] = x3;
  cy[kMaxPieces][0] = y3;
  int p1 = 0;
  while (p1 < kMaxPieces) {
    int p2 = next[p1];
    double xl0 = cx[p1][0], yl0 = cy[p1][0];
    double xx1 = cx[p1][1], yy1 = cy[p1][1];
    double xx2 = cx[p1][2], yy2 = cy[p1][2];
    double xr3 = cx[p2][0], yr3 = cy[p2][0];
    double mx = (xl0 + xr3) * 0.5, my = (yl0 + yr3) * 0.5;
    double tmx = tx(mx, my), tmy = ty(mx, my);
    double dx = tx(xx1, yy1) - tmx, dy = ty(xx1, yy1) - tmy;
    double d1 = dx * dx + dy * dy;
    dx = tx(xx2, yy2) - tmx;
    dy = ty(xx2, yy2) - tmy;
    double d2 = dx * dx + dy * dy;
    bool beyond = false;
    if (box) {
      double px[4] = {tx(xl0, yl0), tx(xx1, yy1), tx(xx2, yy2), tx(xr3, yr3)};
      double py[4] = {ty(xl0, yl0), ty(xx1, yy1), ty(xx2, yy2), ty(xr3, yr3)};
      int left = 0, right = 0, above = 0, below = 0;
      for (int c = 0; c < 4; ++c) {
        left += px[c] < box[0];
        above += py[c] < box[1];
        right += px[c] > box[2];
        below += py[c] > box[3];
      }
      beyond = left == 4 || above == 4 || right == 4 || below == 4;
    }
    // A piece whose distances are NaN (a non-finite control point) is taken
    // as it stands: halving never makes it flat, and splitting it to the
    // limit would only yield a thousand non-finite points.
    if (p2 - p1 == 1 || beyond || !(d1 > flatnessSq || d2 > flatnessSq)) {
      emit(xr3, yr3);
      p1 = p2;
    } else {
      double xl1 = (xl0 + xx1) * 0.5, yl1 = (yl0 + yy1) * 0.5;
      double xh = (xx1 + xx2) * 0.5, yh = (yy1 + yy2) * 0.5;
      double xl2 = (xl1 + xh) * 0.5, yl2 = (yl1 + yh) * 0.5;
      double xr2 = (xx2 + xr3) * 0.5, yr2 = (yy2 + yr3) * 0.5;
      double xr1 = (xh + xr2) * 0.5, yr1 = (yh + yr2) * 0.5;
      double xr0 = (xl2 + xr1) * 0.5, yr0 = (yl2 + yr1) * 0.5;
      int p3 = (p1 + p2) / 2;
      cx[p1][1] = xl1;
      cy[p1][1] = yl1;
      cx[p1][2] = xl2;
      cy[p1][2] = yl2;
      next[p1] = p3;
      cx[p3][0] = xr0;
      cy[p3][0] = yr0;
      cx[p3][1] = xr1;
      cy[p3][1] = yr1;
      cx[p3][2] = xr2;
      cy[p3][2] = yr2;
      next[p3] = p2;
    }
  }
}

}  // namespace splash_curve
