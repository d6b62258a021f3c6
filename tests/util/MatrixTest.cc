#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/Matrix.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(InvertMatrix, InverseMapsTransformedPointsBack) {
  const double cases[][6] = {
      {1, 0, 0, 1, 0, 0},            // identity
      {2, 0, 0, -3, 10, 792},        // scale, flip and move (a page matrix)
      {0, 1, -1, 0, 5, 7},           // quarter turn
      {0.5, 0.25, -0.75, 2, -3, 4},  // general
      {1e-100, 0, 0, 1e-100, 0, 0},  // tiny but invertible
  };
  for (const auto &m : cases) {
    double inv[6];
    ASSERT_TRUE(invertMatrix(m, inv));
    double x, y, bx, by;
    transformPoint(m, 3.5, -2.25, &x, &y);
    transformPoint(inv, x, y, &bx, &by);
    EXPECT_NEAR(bx, 3.5, 1e-9);
    EXPECT_NEAR(by, -2.25, 1e-9);
  }
}

TEST(InvertMatrix, SingularOrNonFiniteGivesZerosAndFalse) {
  const double cases[][6] = {
      {0, 0, 0, 0, 0, 0},               // all zero
      {1, 2, 2, 4, 5, 6},               // rows proportional
      {kNaN, 0, 0, 1, 0, 0},            // NaN scale
      {kInf, 0, 0, 1, 0, 0},            // infinite scale
      {1, 0, 0, 1, kInf, 0},            // infinite translation
      {1, 0, 0, 1, 0, kNaN},            // NaN translation
      {1e-160, 0, 0, 1e-160, 0, 0},     // det is subnormal: 1 / det overflows
      {1e200, 0, 0, 1e200, 0, 0},       // det overflows
      {1e-300, 0, 0, 1e300, 1e300, 0},  // translation of the inverse overflows
  };
  for (const auto &m : cases) {
    double inv[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(invertMatrix(m, inv));
    for (double v : inv) EXPECT_EQ(v, 0);
  }
}

TEST(InvertMatrix, InPlace) {
  double m[6] = {2, 0, 0, 4, 6, 8};
  ASSERT_TRUE(invertMatrix(m, m));
  const double want[6] = {0.5, 0, 0, 0.25, -3, -2};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(m[i], want[i]);
}

TEST(MultiplyMatrix, AppliesTheFirstThenTheSecond) {
  const double scale[6] = {2, 0, 0, 3, 0, 0};
  const double move[6] = {1, 0, 0, 1, 10, 20};
  const double turn[6] = {0, 1, -1, 0, 0, 0};
  struct Case {
    const double *a, *b;
    double want[6];
  } cases[] = {
      {scale, move, {2, 0, 0, 3, 10, 20}},  // scaled, then moved
      {move, scale, {2, 0, 0, 3, 20, 60}},  // moved, then the move scaled too
      {turn, scale, {0, 3, -2, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    double out[6];
    multiplyMatrix(c.a, c.b, out);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(out[i], c.want[i]) << i;
    // The product maps a point as the two matrices in turn do.
    double x, y, tx, ty;
    transformPoint(c.a, 1.5, -4, &x, &y);
    transformPoint(c.b, x, y, &x, &y);
    transformPoint(out, 1.5, -4, &tx, &ty);
    EXPECT_DOUBLE_EQ(tx, x);
    EXPECT_DOUBLE_EQ(ty, y);
  }
  // In place, as either operand.
  double m[6] = {2, 0, 0, 3, 0, 0};
  multiplyMatrix(m, move, m);
  EXPECT_EQ(m[4], 10);
  double n[6] = {1, 0, 0, 1, 10, 20};
  multiplyMatrix(scale, n, n);
  EXPECT_EQ(n[0], 2);
  EXPECT_EQ(n[4], 10);
}

}  // namespace
