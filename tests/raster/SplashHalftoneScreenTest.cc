/*
 * Checks the threshold matrices that SplashHalftoneScreen builds for type 0 (dispersed), type 1
 * (clustered) and type 2 (stochastic). The tests read the matrix cells directly or ask test(),
 * which answers 1 for white when the gray value reaches the cell's threshold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "raster/SplashHalftoneScreen.h"

namespace {

// Screens are released through the static destroy, so unique_ptr needs this deleter.
struct ScreenDeleter {
  void operator()(SplashHalftoneScreen *s) const { SplashHalftoneScreen::destroy(s); }
};
typedef std::unique_ptr<SplashHalftoneScreen, ScreenDeleter> ScreenPtr;

ScreenPtr make(int type, int size, int radius = 2, double black = 0, double white = 1) {
  SplashHalftoneParams p = {type, size, radius, 1.0, black, white};
  return ScreenPtr(SplashHalftoneScreen::create(&p));
}

}  // namespace

TEST(SplashHalftoneScreen, SizesByType) {
  struct Case {
    int type, requested, size;
  } cases[] = {
      {0, 3, 4}, {0, 2, 2}, {0, 1, 2},  {0, 0, 2},     {0, 1000, 256},
      {1, 7, 6}, {1, 1, 2}, {1, -5, 2}, {1, 999, 256}, {2, 4, 10},  // 2 * radius 5
  };
  // Whatever is requested, the size ends up even and within 2 to 256. Type 0 takes 3 up to 4,
  // while type 1 takes 7 down to 6.
  for (const Case &c : cases) {
    ScreenPtr s = make(c.type, c.requested, 5);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size, c.size) << c.type << " " << c.requested;
  }
}

TEST(SplashHalftoneScreen, DefaultDispersedScreen) {
  ScreenPtr s(SplashHalftoneScreen::create(nullptr));
  ASSERT_EQ(s->size, 2);
  int values[4];
  for (int i = 0; i < 4; ++i) values[i] = s->matrix[i];
  // Sorted because the test fixes the set of thresholds, not their places in the cell.
  std::sort(values, values + 4);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 85);
  EXPECT_EQ(values[2], 170);
  EXPECT_EQ(values[3], 255);
  int white128 = 0;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(SplashHalftoneScreen::test(s.get(), x, y, 0), 0);
      EXPECT_EQ(SplashHalftoneScreen::test(s.get(), x, y, 255), 1);
      white128 += SplashHalftoneScreen::test(s.get(), x, y, 128);
    }
  // Of the thresholds 1, 85, 170 and 255, gray 128 reaches the first two.
  EXPECT_EQ(white128, 2);
  // Negative positions wrap like positive ones.
  EXPECT_EQ(SplashHalftoneScreen::test(s.get(), -1, -1, 128),
            SplashHalftoneScreen::test(s.get(), 1, 1, 128));
}

TEST(SplashHalftoneScreen, ClusteredUsesEveryValueOnce) {
  ScreenPtr s = make(1, 6);
  ASSERT_EQ(s->size, 6);
  // 36 cells, values spread over 1..255 without repeats.
  bool seen[256] = {};
  for (int i = 0; i < 36; ++i) {
    EXPECT_FALSE(seen[s->matrix[i]]) << i;
    seen[s->matrix[i]] = true;
  }
  EXPECT_EQ(s->minValue, 1);
}

TEST(SplashHalftoneScreen, StochasticIsDeterministicAndHandlesSingleCells) {
  ScreenPtr a = make(2, 16, 2), b = make(2, 16, 2);
  ASSERT_EQ(a->size, 16);
  // One byte for each of the 16 x 16 cells; two screens made alike must agree in all of them.
  EXPECT_EQ(memcmp(a->matrix, b->matrix, 256), 0);
  // Radius 0 makes every cell a dot of its own: no division by zero.
  ScreenPtr single = make(2, 8, 0);
  ASSERT_EQ(single->size, 8);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(single->matrix[i], 255);
}

TEST(SplashHalftoneScreen, ThresholdsClampMatrixValues) {
  ScreenPtr s = make(0, 16, 2, 0.5, 1.0);
  // A black threshold of 0.5 lifts the whole matrix to 128 or more, so darker grays come out black
  // everywhere.
  for (int i = 0; i < 256; ++i) EXPECT_GE(s->matrix[i], 128);
  // Out-of-range thresholds clamp instead of wrapping.
  ScreenPtr t = make(0, 4, 2, -3.0, 7.0);
  EXPECT_EQ(t->minValue, 1);
  ScreenPtr c(SplashHalftoneScreen::copy(s.get()));
  EXPECT_EQ(memcmp(c->matrix, s->matrix, 256), 0);
  // The copy needs its own matrix, since both screens are destroyed separately.
  EXPECT_NE(c->matrix, s->matrix);
}
