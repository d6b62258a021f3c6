#include <gtest/gtest.h>

#include <cmath>

#include "support/RasterTestSupport.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashVectorPath.h"

using namespace raster_test;

TEST(SplashVectorPath, MisuseIsReported) {
  PathPtr p(SplashVectorPath::create());
  EXPECT_EQ(SplashVectorPath::addLine(p.get(), 1, 1), splashErrNoCurPt);
  EXPECT_EQ(SplashVectorPath::addCubic(p.get(), 1, 1, 2, 2, 3, 3), splashErrNoCurPt);
  EXPECT_EQ(SplashVectorPath::closeSubpath(p.get()), splashErrNoCurPt);
  EXPECT_EQ(SplashVectorPath::beginSubpath(p.get(), 0, 0), splashOk);
  EXPECT_EQ(SplashVectorPath::beginSubpath(p.get(), 5, 5), splashErrBogusPath);
  EXPECT_EQ(p->length, 1);
  EXPECT_EQ(p->flags[0], splashPathFirst | splashPathLast);
  EXPECT_EQ(SplashVectorPath::addLine(p.get(), 1, 0), splashOk);
  EXPECT_EQ(SplashVectorPath::closeSubpath(p.get()), splashOk);
  EXPECT_EQ(SplashVectorPath::closeSubpath(p.get()), splashErrNoCurPt);
  double x, y;
  EXPECT_EQ(SplashVectorPath::getCurrentPoint(p.get(), &x, &y), 0);
}

TEST(SplashVectorPath, ClosingTriangles) {
  // Already back at its start: closing adds nothing.
  PathPtr closedTri = polygon({{0, 0}, {4, 0}, {0, 4}, {0, 0}});
  EXPECT_EQ(closedTri->length, 4);
  PathPtr openTri = polygon({{0, 0}, {4, 0}, {0, 4}});
  EXPECT_EQ(openTri->length, 4);
  for (SplashVectorPath *p : {closedTri.get(), openTri.get()}) {
    EXPECT_EQ(p->flags[0], splashPathFirst | splashPathClosed);
    EXPECT_EQ(p->flags[3], splashPathLast | splashPathClosed);
    EXPECT_EQ(p->points[3].x, 0);
    EXPECT_EQ(p->points[3].y, 0);
  }
}

TEST(SplashVectorPath, GrowsAppendsAndOffsets) {
  PathPtr p(SplashVectorPath::create());
  SplashVectorPath::beginSubpath(p.get(), 0, 0);
  for (int i = 0; i < 100; ++i) SplashVectorPath::addLine(p.get(), i, i);
  EXPECT_EQ(p->length, 101);
  EXPECT_EQ(p->capacity, 128);
  PathPtr q = rect(0, 0, 1, 1);
  SplashVectorPath::append(q.get(), p.get());
  EXPECT_EQ(q->length, 106);
  EXPECT_EQ(q->currentSubpath, 5);  // p's current subpath, shifted
  SplashVectorPath::offset(q.get(), 10, -1);
  EXPECT_EQ(q->points[105].x, 109);
  EXPECT_EQ(q->points[105].y, 98);
}

namespace {

int linesOfCurve(double x1, double y1, double x2, double y2, double flatnessSq) {
  PathPtr out(SplashVectorPath::create());
  SplashVectorPath::beginSubpath(out.get(), 0, 0);
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  SplashRasterizer::subdivideCurve(0, 0, x1, y1, x2, y2, 60, 0, identity, flatnessSq, out.get());
  return out->length - 1;
}

}  // namespace

TEST(SplashVectorPath, CurveFlatnessMeasuredFromChordMidpoint) {
  // Control points on the chord at 1/3 and 2/3 lie 10 from its midpoint:
  // split until the pieces are 3.75 long.
  EXPECT_EQ(linesOfCurve(20, 0, 40, 0, 1), 16);
  // Both control points on the midpoint: one line.
  EXPECT_EQ(linesOfCurve(30, 0, 30, 0, 1), 1);
  // Never more than 1024 pieces.
  EXPECT_EQ(linesOfCurve(0, 500, 60, 500, 1e-12), 1024);
}

TEST(SplashVectorPath, NonFiniteCurvesAreNotSplitToTheLimit) {
  // Halving a piece with a NaN or infinite control point never makes it
  // flat: it stays one or two lines, where a split to the limit made 1024
  // non-finite points (and a round join on each of them when stroked).
  EXPECT_LE(linesOfCurve(NAN, 0, 40, 0, 1), 2);
  EXPECT_LE(linesOfCurve(20, 0, 40, NAN, 1e-12), 2);
  EXPECT_LE(linesOfCurve(INFINITY, 0, 40, 0, 1), 2);
  EXPECT_LE(linesOfCurve(20, -INFINITY, 40, INFINITY, 1), 2);
}

TEST(SplashVectorPath, RoundJoinedStrokeOfNonFiniteCurveStaysSmall) {
  BitmapPtr bm = makeBitmap(33, 29, splashModeRGB8);
  RasterizerPtr r = makeRasterizer(bm.get(), true);
  SplashRasterizer::setLineJoin(r.get(), 1);
  SplashRasterizer::setLineCap(r.get(), 1);
  SplashRasterizer::setLineWidth(r.get(), -55.55);
  PathPtr p(SplashVectorPath::create());
  SplashVectorPath::beginSubpath(p.get(), 23.47, 22.95);
  SplashVectorPath::addCubic(p.get(), 48.45, 22.95, 31.45, NAN, 31.45, 22.95);
  PathPtr outline(SplashRasterizer::buildStrokeOutline(r.get(), p.get(), true));
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  PathPtr flat(SplashRasterizer::flattenAllCurves(outline.get(), identity, 1));
  EXPECT_LT(flat->length, 200);
  EXPECT_EQ(SplashRasterizer::strokePath(r.get(), p.get()), splashOk);
}

TEST(SplashVectorPath, FlattenAllCurvesKeepsSubpathsAndClosing) {
  PathPtr c = circle(10, 10, 5);
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  PathPtr flat(SplashRasterizer::flattenAllCurves(c.get(), identity, 0.1));
  ASSERT_GT(flat->length, 8);
  for (int i = 0; i < flat->length; ++i) EXPECT_FALSE(flat->flags[i] & splashPathCurve);
  EXPECT_TRUE(flat->flags[0] & splashPathClosed);
  EXPECT_TRUE(flat->flags[flat->length - 1] & splashPathClosed);
  EXPECT_EQ(c->length, 13);  // the input is unchanged
}
