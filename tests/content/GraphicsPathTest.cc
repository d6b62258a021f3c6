/*
 * Builds paths from moves, lines, curves and closes and checks the points, flags and array sizes
 * that result. A move is only held as a pending point; the next segment or close turns it into a
 * subpath, which is why a path can have a current point and no subpaths. Some tests read members
 * such as size_ and justMoved_ directly, because the getters do not show array growth or a pending
 * move.
 */
#include "content/GraphicsPath.h"

#include <gtest/gtest.h>

namespace {

TEST(GraphicsPathTest, RepeatedMovesKeepOnlyTheLastPoint) {
  GraphicsPath path;
  EXPECT_FALSE(path.hasCurrentPoint());
  path.moveTo(1, 1);
  path.moveTo(2, 2);
  EXPECT_TRUE(path.hasCurrentPoint());
  EXPECT_FALSE(path.isPath());
  path.lineTo(3, 3);
  ASSERT_EQ(path.getNumSubpaths(), 1);
  GraphicsSubpath *sub = path.getSubpath(0);
  ASSERT_EQ(sub->getNumPoints(), 2);
  // The second move replaced the pending (1, 1), so the line starts the subpath at (2, 2).
  EXPECT_EQ(sub->getX(0), 2);
  EXPECT_EQ(sub->getY(0), 2);
  EXPECT_EQ(sub->getX(1), 3);
  EXPECT_EQ(sub->getY(1), 3);
  EXPECT_FALSE(path.justMoved_);
}

TEST(GraphicsPathTest, SegmentsWithoutCurrentPointDoNothing) {
  GraphicsPath path;
  path.lineTo(1, 1);
  path.curveTo(1, 2, 3, 4, 5, 6);
  path.closePath();
  EXPECT_EQ(path.getNumSubpaths(), 0);
  EXPECT_FALSE(path.hasCurrentPoint());
}

TEST(GraphicsPathTest, CloseAppendsTheFirstPointOnlyWhenNeeded) {
  GraphicsPath single;
  single.moveTo(0, 0);
  single.closePath();
  ASSERT_EQ(single.getNumSubpaths(), 1);
  // The close turns the pending move into a subpath of one point, which is both first and last, so
  // nothing is appended.
  EXPECT_EQ(single.getSubpath(0)->getNumPoints(), 1);
  EXPECT_TRUE(single.getSubpath(0)->isClosed());

  GraphicsPath triangle;
  triangle.moveTo(0, 0);
  triangle.lineTo(10, 0);
  triangle.lineTo(10, 10);
  triangle.closePath();
  GraphicsSubpath *t = triangle.getSubpath(0);
  // The last point drawn, (10, 10), differs from the first, so the close adds (0, 0) as the
  // fourth.
  ASSERT_EQ(t->getNumPoints(), 4);
  EXPECT_EQ(t->getX(3), 0);
  EXPECT_EQ(t->getY(3), 0);

  GraphicsPath square;
  square.moveTo(0, 0);
  square.lineTo(10, 0);
  square.lineTo(10, 10);
  square.lineTo(0, 10);
  square.lineTo(0, 0);
  square.closePath();
  // The last line already came back to (0, 0), so the close adds no sixth point.
  EXPECT_EQ(square.getSubpath(0)->getNumPoints(), 5);

  // A segment after a close continues the closed subpath.
  square.lineTo(5, 5);
  EXPECT_EQ(square.getNumSubpaths(), 1);
  EXPECT_EQ(square.getSubpath(0)->getNumPoints(), 6);
}

TEST(GraphicsPathTest, CurveFlagsControlPoints) {
  GraphicsPath path;
  path.moveTo(0, 0);
  path.curveTo(1, 2, 3, 4, 5, 6);
  GraphicsSubpath *sub = path.getSubpath(0);
  ASSERT_EQ(sub->getNumPoints(), 4);
  // The flag marks the two control points; the start and end points lie on the curve and stay
  // unmarked.
  EXPECT_FALSE(sub->getCurve(0));
  EXPECT_TRUE(sub->getCurve(1));
  EXPECT_TRUE(sub->getCurve(2));
  EXPECT_FALSE(sub->getCurve(3));
  EXPECT_EQ(path.getLastX(), 5);
  EXPECT_EQ(path.getLastY(), 6);
}

TEST(GraphicsPathTest, SubpathGrowsBySixteen) {
  struct Case {
    int pointsBefore;
    bool curve;
    int sizeAfter;
  } cases[] = {
      {16, false, 32},  // a full subpath grows on the next line
      {15, false, 16},
      {14, true, 32},  // three points do not fit in two places
      {13, true, 16},  // three points fit exactly
  };
  for (const Case &c : cases) {
    GraphicsSubpath sub(0, 0);
    // The constructor already supplies one point, so counting from 1 ends with exactly
    // pointsBefore points.
    for (int i = 1; i < c.pointsBefore; ++i) sub.lineTo(i, i);
    ASSERT_EQ(sub.getNumPoints(), c.pointsBefore);
    EXPECT_EQ(sub.size_, 16);
    if (c.curve) {
      sub.curveTo(1, 1, 2, 2, 3, 3);
    } else {
      sub.lineTo(1, 1);
    }
    EXPECT_EQ(sub.size_, c.sizeAfter) << c.pointsBefore << (c.curve ? " curve" : " line");
    EXPECT_EQ(sub.getX(sub.getNumPoints() - 1), c.curve ? 3 : 1);
  }
}

TEST(GraphicsPathTest, ManySubpathsGrowTheArray) {
  GraphicsPath path;
  for (int i = 0; i < 40; ++i) {
    path.moveTo(i, 0);
    path.lineTo(i, 1);
  }
  ASSERT_EQ(path.getNumSubpaths(), 40);
  // 48 is the first multiple of 16 that holds 40; doubling from 16 would have given 64.
  EXPECT_EQ(path.size_, 48);
  EXPECT_EQ(path.getSubpath(39)->getX(0), 39);
}

TEST(GraphicsPathTest, CopyIsIndependent) {
  GraphicsPath path;
  path.moveTo(0, 0);
  path.lineTo(1, 1);
  // Leaves a move pending, so that the copy has to carry the unfinished state as well as the
  // finished subpath.
  path.moveTo(7, 8);
  GraphicsPath *copy = path.copy();
  EXPECT_TRUE(copy->justMoved_);
  EXPECT_EQ(copy->firstX_, 7);
  // Turns the pending move into a second subpath in the copy alone; the original keeps its one.
  copy->lineTo(9, 9);
  copy->getSubpath(0)->lineTo(2, 2);
  EXPECT_EQ(path.getNumSubpaths(), 1);
  EXPECT_EQ(path.getSubpath(0)->getNumPoints(), 2);
  EXPECT_EQ(copy->getNumSubpaths(), 2);
  EXPECT_EQ(copy->getSubpath(0)->getNumPoints(), 3);
  delete copy;
}

}  // namespace
