#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/RasterTestSupport.h"
#include "raster/SplashEdgeList.h"
#include "raster/SplashSpanScanner.h"

using namespace raster_test;

namespace {

struct EdgesDeleter {
  void operator()(SplashEdgeList *l) const { SplashEdgeList::destroy(l); }
};
typedef std::unique_ptr<SplashEdgeList, EdgesDeleter> EdgesPtr;
const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

}  // namespace

TEST(SplashEdgeList, UnitSquareSegments) {
  PathPtr p = rect(0, 0, 1, 1);
  EdgesPtr e(SplashEdgeList::create(p.get(), kIdentity, 1, true));
  ASSERT_EQ(e->length, 4);
  EXPECT_EQ(e->segments[0].flags, (uint32_t)splashEdgeHoriz);  // (0,0)-(1,0)
  EXPECT_EQ(e->segments[1].flags, (uint32_t)splashEdgeVert);   // (1,0)-(1,1)
  EXPECT_EQ(e->segments[2].flags, (uint32_t)splashEdgeHoriz);  // never flipped
  EXPECT_EQ(e->segments[3].flags, (uint32_t)(splashEdgeVert | splashEdgeFlip));
  SplashEdgeList::sort(e.get());
  EXPECT_EQ(e->segments[0].upperY(), 0);
  EXPECT_EQ(e->segments[3].upperY(), 1);
}

TEST(SplashEdgeList, OpenSubpathsStayOpenForHairlines) {
  PathPtr p = polygon({{0, 0}, {5, 0}, {5, 5}}, false);
  EdgesPtr open(SplashEdgeList::create(p.get(), kIdentity, 1, false));
  EdgesPtr closed(SplashEdgeList::create(p.get(), kIdentity, 1, true));
  EXPECT_EQ(open->length, 2);
  EXPECT_EQ(closed->length, 3);
}

TEST(SplashEdgeList, TransformSlopeScaleAndCopy) {
  PathPtr p = polygon({{0, 0}, {2, 4}}, false);
  const double m[6] = {2, 0, 0, 1, 10, 20};
  EdgesPtr e(SplashEdgeList::create(p.get(), m, 1, false));
  ASSERT_EQ(e->length, 1);
  EXPECT_EQ(e->segments[0].x0, 10);
  EXPECT_EQ(e->segments[0].y1, 24);
  EXPECT_DOUBLE_EQ(e->segments[0].dxdy, 1.0);
  EdgesPtr c(SplashEdgeList::copy(e.get()));
  SplashEdgeList::scaleForAntialias(c.get());
  EXPECT_EQ(c->segments[0].x1, 56);
  EXPECT_DOUBLE_EQ(c->segments[0].dxdy, 1.0);
  EXPECT_EQ(e->segments[0].x1, 14);
}

TEST(SplashEdgeList, NonFiniteSegmentsAreLeftOut) {
  PathPtr p = polygon({{0, 0}, {NAN, 5}, {5, 5}, {INFINITY, 1}});
  EdgesPtr e(SplashEdgeList::create(p.get(), kIdentity, 1, true));
  for (int i = 0; i < e->length; ++i) {
    EXPECT_TRUE(std::isfinite(e->segments[i].x0));
    EXPECT_TRUE(std::isfinite(e->segments[i].x1));
  }
  SplashEdgeList::sort(e.get());
}

TEST(SplashEdgeList, StrokeAdjustSnapsParallelEdges) {
  // A vertical stroke outline between x = 10.004 and x = 12.996.
  PathPtr p = polygon({{10.004, 0}, {10.004, 5}, {12.996, 5}, {12.996, 0}});
  SplashVectorPath::addStrokeAdjustHint(p.get(), 0, 2, 0, 4);
  EdgesPtr e(SplashEdgeList::create(p.get(), kIdentity, 1, true));
  ASSERT_EQ(e->length, 4);
  EXPECT_DOUBLE_EQ(e->segments[0].x0, 10);
  EXPECT_DOUBLE_EQ(e->segments[2].x0, 12.99);

  // A hint pairing a vertical with a horizontal segment switches the
  // adjustment off for the whole path; so does an index past the end.
  PathPtr q = polygon({{10.004, 0}, {10.004, 5}, {12.996, 5}, {12.996, 0}});
  SplashVectorPath::addStrokeAdjustHint(q.get(), 0, 2, 0, 4);
  SplashVectorPath::addStrokeAdjustHint(q.get(), 0, 1, 0, 4);
  EdgesPtr f(SplashEdgeList::create(q.get(), kIdentity, 1, true));
  EXPECT_DOUBLE_EQ(f->segments[0].x0, 10.004);
  PathPtr r = polygon({{10.004, 0}, {10.004, 5}, {12.996, 5}, {12.996, 0}});
  SplashVectorPath::addStrokeAdjustHint(r.get(), 0, 2, 0, 4);
  SplashVectorPath::addStrokeAdjustHint(r.get(), 0, 4, 0, 4);
  EdgesPtr g(SplashEdgeList::create(r.get(), kIdentity, 1, true));
  EXPECT_DOUBLE_EQ(g->segments[0].x0, 10.004);
}

// Curves far from the painted box are taken as chords where their control
// points lie beyond one side of it: a round join thousands of pixels wide
// that grazes a small clip once cost millions of edges.  Every pixel in the
// box must scan as before.
TEST(SplashEdgeList, CurvesAwayFromTheBoxStayCoarseAndScanTheSame) {
  struct Case {
    double cx, cy, radius;
    double m[6];
    bool huge;  // flattened finely, the curves make thousands of edges
  } cases[] = {
      {-2990, 8, 3000, {1, 0, 0, 1, 0, 0}, true},              // a huge disc's edge
      {0, 0, 32, {56.1, 55, 56.1, 56.1, -1790, -1795}, true},  // a long thin slanted ellipse
      {8, 8, 5, {1, 0, 0, 1, 0, 0}, false},                    // wholly inside
      {5000, 5000, 20, {1, 0, 0, 1, 0, 0}, false},             // wholly outside
  };
  const double box[4] = {-1, -1, 17, 17};
  auto scanner = [](const SplashEdgeList *e, bool evenOdd) {
    return std::unique_ptr<SplashSpanScanner, void (*)(SplashSpanScanner *)>(
        SplashSpanScanner::create(e, evenOdd),
        [](SplashSpanScanner *s) { SplashSpanScanner::destroy(s); });
  };
  for (const Case &k : cases) {
    PathPtr p = circle(k.cx, k.cy, k.radius);
    EdgesPtr fine(SplashEdgeList::create(p.get(), k.m, 1, true));
    EdgesPtr coarse(SplashEdgeList::create(p.get(), k.m, 1, true, box));
    EXPECT_LE(coarse->length, fine->length);
    if (k.huge) {
      EXPECT_GT(fine->length, 2000) << k.radius;
      EXPECT_LT(coarse->length, fine->length / 8) << k.radius;
    }
    SplashEdgeList::sort(fine.get());
    SplashEdgeList::sort(coarse.get());
    int inside = 0;
    for (bool evenOdd : {false, true}) {
      auto a = scanner(fine.get(), evenOdd), b = scanner(coarse.get(), evenOdd);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          int t = SplashSpanScanner::test(a.get(), x, y);
          inside += t;
          ASSERT_EQ(SplashSpanScanner::test(b.get(), x, y), t) << k.radius << " " << x << "," << y;
        }
    }
    if (k.huge) {
      // The boundary crosses the box.
      EXPECT_GT(inside, 0) << k.radius;
      EXPECT_LT(inside, 2 * 256) << k.radius;
    }
  }
}

TEST(SplashEdgeList, SegmentsAboveAndBelowTheBoxAreLeftOut) {
  // A zigzag crossing the box's rows twice, far beyond them in between.
  PathPtr p = polygon({{-5, 8}, {30, -500}, {40, -600}, {8, 8}, {20, 700}, {-40, 900}});
  const double box[4] = {-1, -1, 17, 17};
  EdgesPtr all(SplashEdgeList::create(p.get(), kIdentity, 1, true));
  EdgesPtr near(SplashEdgeList::create(p.get(), kIdentity, 1, true, box));
  EXPECT_EQ(all->length, 6);
  EXPECT_EQ(near->length, 4);
  SplashEdgeList::sort(all.get());
  SplashEdgeList::sort(near.get());
  SplashSpanScanner *a = SplashSpanScanner::create(all.get(), false);
  SplashSpanScanner *b = SplashSpanScanner::create(near.get(), false);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(SplashSpanScanner::test(b, x, y), SplashSpanScanner::test(a, x, y))
          << x << "," << y;
  SplashSpanScanner::destroy(a);
  SplashSpanScanner::destroy(b);
}

TEST(SplashEdgeList, StrokeAdjustWidensLinesThinnerThanTheCaptureRanges) {
  // Edges 0.005 and 0.015 pixels apart (whose capture ranges overlap) still
  // snap to the two sides of one pixel row, like a 0.03 pixel wide line.
  for (double w : {0.005, 0.015, 0.03}) {
    PathPtr p = polygon({{0, 10.3}, {5, 10.3}, {5, 10.3 + w}, {0, 10.3 + w}});
    SplashVectorPath::addStrokeAdjustHint(p.get(), 0, 2, 0, 4);
    EdgesPtr e(SplashEdgeList::create(p.get(), kIdentity, 1, true));
    ASSERT_EQ(e->length, 4);
    EXPECT_DOUBLE_EQ(e->segments[0].y0, 10) << w;
    EXPECT_DOUBLE_EQ(e->segments[2].y0, 10.99) << w;
  }
}

// For a filling, a straight horizontal or vertical run of lines is one
// edge and scans the same; a run that turns back, one that leaves the
// finite plane, and the edges of a hairline stay as they are.
TEST(SplashEdgeList, StraightRunsAreOneEdgeForFilling) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < 40; ++i) pts.push_back({i * 0.25, 0});
  for (int i = 0; i < 32; ++i) pts.push_back({10, i * 0.25});
  for (int i = 40; i > 0; --i) pts.push_back({i * 0.25, 8});
  for (int i = 32; i > 0; --i) pts.push_back({0, i * 0.25});
  PathPtr p = polygon(pts);
  const double box[4] = {-1, -1, 17, 17};
  EdgesPtr pieces(SplashEdgeList::create(p.get(), kIdentity, 1, true));
  EdgesPtr runs(SplashEdgeList::create(p.get(), kIdentity, 1, true, box));
  EXPECT_EQ(pieces->length, 144);
  EXPECT_EQ(runs->length, 4);
  SplashEdgeList::sort(pieces.get());
  SplashEdgeList::sort(runs.get());
  SplashSpanScanner *a = SplashSpanScanner::create(pieces.get(), false);
  SplashSpanScanner *b = SplashSpanScanner::create(runs.get(), false);
  for (int y = -1; y < 12; ++y)
    for (int x = -1; x < 12; ++x)
      EXPECT_EQ(SplashSpanScanner::test(b, x, y), SplashSpanScanner::test(a, x, y))
          << x << "," << y;
  SplashSpanScanner::destroy(a);
  SplashSpanScanner::destroy(b);

  PathPtr back = polygon({{0, 0}, {10, 0}, {4, 0}, {4, 5}, {4, 2}});
  EdgesPtr backRuns(SplashEdgeList::create(back.get(), kIdentity, 1, true, box));
  EXPECT_EQ(backRuns->length, 5);
  PathPtr away = polygon({{0, 0}, {5, 0}, {INFINITY, 0}, {5, 5}});
  EdgesPtr awayRuns(SplashEdgeList::create(away.get(), kIdentity, 1, true, box));
  for (int i = 0; i < awayRuns->length; ++i) EXPECT_TRUE(std::isfinite(awayRuns->segments[i].x1));
  EXPECT_EQ(awayRuns->segments[0].x1, 5);
  PathPtr line = polygon({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false);
  EdgesPtr hair(SplashEdgeList::create(line.get(), kIdentity, 1, false));
  EXPECT_EQ(hair->length, 3);
}
