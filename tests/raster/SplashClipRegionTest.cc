/*
 * Tests a clip region that holds a bounding rectangle and a list of paths, where a point has to
 * pass both. Each test creates a region, narrows it with rectangles or paths, then queries it by
 * point, span or rectangle. ClipPtr releases each region through destroy.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/RasterTestSupport.h"
#include "raster/SplashClipRegion.h"
#include "raster/SplashEdgeList.h"

using namespace raster_test;

namespace {

struct ClipDeleter {
  void operator()(SplashClipRegion *c) const { SplashClipRegion::destroy(c); }
};
typedef std::unique_ptr<SplashClipRegion, ClipDeleter> ClipPtr;
const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

}  // namespace

TEST(SplashClipRegion, RectangleTests) {
  ClipPtr c(SplashClipRegion::create(40, 30, 0, 0, false));  // corners put in order
  EXPECT_EQ(c->xMin, 0);
  EXPECT_EQ(c->yMax, 30);
  struct Case {
    int x0, y0, x1, y1;
    SplashClipResult res;
  } cases[] = {
      {5, 5, 10, 10, splashClipAllInside},  {-10, 5, -1, 10, splashClipAllOutside},
      {41, 0, 50, 5, splashClipAllOutside}, {35, 5, 45, 10, splashClipPartial},
      {0, 0, 39, 29, splashClipAllInside},
  };
  for (const Case &k : cases)
    EXPECT_EQ(SplashClipRegion::testRect(c.get(), k.x0, k.y0, k.x1, k.y1), k.res) << k.x0;
  EXPECT_EQ(SplashClipRegion::testSpan(c.get(), 5, 10, 5), splashClipAllInside);
  EXPECT_EQ(SplashClipRegion::testSpan(c.get(), -5, 10, 5), splashClipPartial);
  EXPECT_EQ(SplashClipRegion::testSpan(c.get(), 5, 10, 31), splashClipAllOutside);
  // The y corners come reversed: 50 and 5 are ordered to 5 and 50, then cut by the old maximum to
  // 5 and 30.
  SplashClipRegion::intersectWithRect(c.get(), 10, 50, 20, 5);
  EXPECT_EQ(c->xMin, 10);
  EXPECT_EQ(c->xMax, 20);
  EXPECT_EQ(c->yMin, 5);
  EXPECT_EQ(c->yMax, 30);
  EXPECT_EQ(SplashClipRegion::testPoint(c.get(), 10, 5), 1);
  EXPECT_EQ(SplashClipRegion::testPoint(c.get(), 9, 5), 0);
}

TEST(SplashClipRegion, RectanglePathNarrowsRotatedSquareScans) {
  ClipPtr c(SplashClipRegion::create(0, 0, 99.999, 99.999, false));
  PathPtr r = rect(10, 20, 50, 60);
  // An axis-aligned rectangle path just tightens the bounds, so no path is stored for it.
  SplashClipRegion::intersectWithPath(c.get(), r.get(), kIdentity, 1, false);
  EXPECT_EQ(c->pathCount, 0);
  EXPECT_EQ(c->xMin, 10);
  EXPECT_EQ(c->yMax, 60);
  PathPtr diamond = polygon({{30, 20}, {50, 40}, {30, 60}, {10, 40}});
  SplashClipRegion::intersectWithPath(c.get(), diamond.get(), kIdentity, 1, false);
  EXPECT_EQ(c->pathCount, 1);
  EXPECT_EQ(SplashClipRegion::testPoint(c.get(), 30, 40), 1);
  // Inside the bounds but outside the diamond: |12 - 30| + |22 - 40| = 36, more than its
  // half-diagonal of 20.
  EXPECT_EQ(SplashClipRegion::testPoint(c.get(), 12, 22), 0);
  // With a path present a rectangle is never wholly inside.
  EXPECT_EQ(SplashClipRegion::testRect(c.get(), 29, 39, 31, 41), splashClipPartial);
  // A span can still be wholly inside: on row 40 the diamond runs from 10 to 50, which holds 25 to
  // 35 but not 5.
  EXPECT_EQ(SplashClipRegion::testSpan(c.get(), 25, 35, 40), splashClipAllInside);
  EXPECT_EQ(SplashClipRegion::testSpan(c.get(), 5, 35, 40), splashClipPartial);
  // Copies are deep.
  ClipPtr d(SplashClipRegion::copy(c.get()));
  EXPECT_EQ(d->pathCount, 1);
  EXPECT_NE(d->paths[0], c->paths[0]);
  EXPECT_EQ(SplashClipRegion::testPoint(d.get(), 30, 40), 1);
}

TEST(SplashClipRegion, EmptyPathEmptiesTheRegion) {
  ClipPtr c(SplashClipRegion::create(0, 0, 99.999, 99.999, true));
  PathPtr empty(SplashVectorPath::create());
  // A path without points clips everything away; it must not count as no clip.
  SplashClipRegion::intersectWithPath(c.get(), empty.get(), kIdentity, 1, false);
  for (int y = 0; y < 100; y += 33)
    for (int x = 0; x < 100; x += 33) {
      EXPECT_EQ(SplashClipRegion::testRect(c.get(), x, y, x + 1, y + 1), splashClipAllOutside);
      EXPECT_EQ(SplashClipRegion::testPoint(c.get(), x, y), 0);
    }
}

TEST(SplashClipRegion, AntialiasedPathsTestAtSubsamples) {
  ClipPtr c(SplashClipRegion::create(0, 0, 99.999, 99.999, true));
  PathPtr tri = polygon({{0, 0}, {40, 0}, {0, 40}});
  SplashClipRegion::intersectWithPath(c.get(), tri.get(), kIdentity, 1, false);
  EXPECT_EQ(c->pathCount, 1);
  // The corner at x = 40 is stored as 160, while the queries below still take unscaled pixels:
  // (30, 30) lies in the triangle's bounding box but past its line x + y = 40.
  EXPECT_EQ(c->paths[0]->segments[0].x1 > 100, true);  // scaled by 4
  EXPECT_EQ(SplashClipRegion::testPoint(c.get(), 5, 5), 1);
  EXPECT_EQ(SplashClipRegion::testPoint(c.get(), 30, 30), 0);
}
