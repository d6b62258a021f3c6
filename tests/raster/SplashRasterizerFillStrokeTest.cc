#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/RasterTestSupport.h"
#include "raster/RenderedGlyph.h"
#include "raster/SplashClipRegion.h"
#include "raster/SplashRasterizer.h"

using namespace raster_test;

namespace {

struct Canvas {
  BitmapPtr bm;
  RasterizerPtr r;
  Canvas(int w, int h, bool aa = false) {
    bm = makeBitmap(w, h, splashModeMono8);
    r = makeRasterizer(bm.get(), aa);
  }
  std::string pic() const { return picture(bm.get()); }
};

// The subpaths of a path as lists of points.
std::vector<std::vector<std::pair<double, double>>> subpaths(const SplashVectorPath *p) {
  std::vector<std::vector<std::pair<double, double>>> out;
  for (int i = 0; i < p->length; ++i) {
    if (p->flags[i] & splashPathFirst) out.emplace_back();
    out.back().push_back({p->points[i].x, p->points[i].y});
  }
  return out;
}

PathPtr line(double x0, double y0, double x1, double y1) {
  return polygon({{x0, y0}, {x1, y1}}, false);
}

}  // namespace

TEST(SplashFill, EmptyPathIsReported) {
  Canvas c(4, 4);
  PathPtr empty(SplashVectorPath::create());
  EXPECT_EQ(SplashRasterizer::fillPath(c.r.get(), empty.get(), false), splashErrEmptyPath);
  EXPECT_EQ(SplashRasterizer::strokePath(c.r.get(), empty.get()), splashErrEmptyPath);
  EXPECT_EQ(countDark(c.bm.get()), 0);
}

TEST(SplashFill, RectangleCoversTouchedPixels) {
  Canvas c(8, 6);
  PathPtr p = rect(1.5, 1, 4, 3.5);
  SplashRasterizer::fillPath(c.r.get(), p.get(), false);
  EXPECT_EQ(c.pic(),
            "........\n"
            ".####...\n"
            ".####...\n"
            ".####...\n"
            "........\n"
            "........\n");
}

TEST(SplashFill, FillRules) {
  // Two squares drawn the same way round, one inside the other.
  PathPtr p = rect(1, 1, 8, 8);
  PathPtr inner = rect(3.5, 3.5, 5.5, 5.5);
  SplashVectorPath::append(p.get(), inner.get());
  Canvas nz(10, 10), eo(10, 10);
  SplashRasterizer::fillPath(nz.r.get(), p.get(), false);
  SplashRasterizer::fillPath(eo.r.get(), p.get(), true);
  EXPECT_EQ(countDark(nz.bm.get()), 64);
  EXPECT_EQ(gray(eo.bm.get(), 4, 4), 255);  // the hole
  EXPECT_EQ(gray(eo.bm.get(), 3, 3), 0);    // touched by the inner edge
  EXPECT_EQ(gray(eo.bm.get(), 2, 4), 0);
}

TEST(SplashFill, AntialiasedCircleMatchesItsArea) {
  // Radius 20 at a pixel centre offset: ink within 2 % of the area, and
  // every pixel well inside is solid.
  Canvas c(64, 64, true);
  PathPtr p = circle(32.3, 31.7, 20);
  SplashRasterizer::fillPath(c.r.get(), p.get(), false);
  double area = M_PI * 400;
  EXPECT_NEAR(ink(c.bm.get()), area, 0.02 * area);
  EXPECT_EQ(gray(c.bm.get(), 32, 32), 0);
  EXPECT_EQ(gray(c.bm.get(), 45, 31), 0);
  EXPECT_EQ(gray(c.bm.get(), 2, 2), 255);
  // Edge pixels carry partial coverage.
  int partial = 0;
  for (int x = 0; x < 64; ++x) {
    int v = gray(c.bm.get(), x, 31);
    partial += v != 0 && v != 255;
  }
  EXPECT_EQ(partial, 2);
}

TEST(SplashFill, AliasedCircleCountsPixelsTouched) {
  Canvas c(64, 64);
  PathPtr p = circle(32.3, 31.7, 20);
  SplashRasterizer::fillPath(c.r.get(), p.get(), false);
  // Every pixel the outline touches is covered: the area plus about one
  // perimeter's worth of pixels.
  int n = countDark(c.bm.get());
  EXPECT_GT(n, M_PI * 400);
  EXPECT_LT(n, M_PI * 21.5 * 21.5);
}

TEST(SplashFill, ClipIntersections) {
  Canvas c(20, 20);
  PathPtr diamond = polygon({{10, 0}, {20, 10}, {10, 20}, {0, 10}});
  SplashRasterizer::intersectClipWithPath(c.r.get(), diamond.get(), false);
  PathPtr box = rect(0, 0, 9.5, 20);  // the clip rectangle narrows too
  SplashRasterizer::intersectClipWithPath(c.r.get(), box.get(), false);
  PathPtr all = rect(-5, -5, 30, 30);
  SplashRasterizer::fillPath(c.r.get(), all.get(), false);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool inDiamond = SplashClipRegion::testPoint(c.r->state->clip, x, y);
      EXPECT_EQ(gray(c.bm.get(), x, y) == 0, inDiamond) << x << "," << y;
      if (x > 9) {
        EXPECT_EQ(gray(c.bm.get(), x, y), 255);
      }
    }
  EXPECT_EQ(gray(c.bm.get(), 9, 10), 0);
  EXPECT_EQ(gray(c.bm.get(), 1, 1), 255);
  // After a restore the clip is back to the bitmap.
}

TEST(SplashFill, AntialiasedClipEdges) {
  Canvas c(10, 4, true);
  PathPtr clip = polygon({{2.5, 0}, {7.5, 0}, {7.5, 4}, {2.5, 4}, {2.5, 2}});  // not 4 segments
  SplashRasterizer::intersectClipWithPath(c.r.get(), clip.get(), false);
  PathPtr all = rect(0, 0, 10, 4);
  SplashRasterizer::fillPath(c.r.get(), all.get(), false);
  EXPECT_EQ(gray(c.bm.get(), 1, 1), 255);
  EXPECT_EQ(gray(c.bm.get(), 4, 1), 0);
  int half = gray(c.bm.get(), 2, 1);
  EXPECT_GT(half, 0);
  EXPECT_LT(half, 255);
  EXPECT_EQ(gray(c.bm.get(), 8, 1), 255);
}

TEST(SplashFill, HugeCoordinatesStayBounded) {
  Canvas c(16, 16);
  PathPtr p = polygon({{-1e12, -1e12}, {1e12, 3}, {8, 1e15}});
  SplashRasterizer::fillPath(c.r.get(), p.get(), false);
  PathPtr q = polygon({{NAN, 0}, {5, 5}, {0, 5}});
  SplashRasterizer::fillPath(c.r.get(), q.get(), false);
  SplashRasterizer::strokePath(c.r.get(), p.get());
  SplashRasterizer::setLineWidth(c.r.get(), 3);
  SplashRasterizer::strokePath(c.r.get(), p.get());
  EXPECT_GT(countDark(c.bm.get()), 0);
}

TEST(SplashStroke, HairlineRuns) {
  struct Case {
    double x0, y0, x1, y1;
    const char *pic;
  } cases[] = {
      {0.5, 1.2, 6.7, 1.9,  // one row
       "........\n"
       "#######.\n"
       "........\n"
       "........\n"},
      {1.5, 0.5, 2.5, 3.5,  // steep: one pixel per row
       ".#......\n"
       ".#......\n"
       "..#.....\n"
       "..#.....\n"},
      {0.5, 0.5, 7.5, 2.5,  // shallow: one run per row, up to the row's bottom crossing
       "##......\n"
       "..###...\n"
       ".....###\n"
       "........\n"},
      {7.5, 0.5, 0.5, 2.5,  // shallow, moving left
       "......##\n"
       "...###..\n"
       "###.....\n"
       "........\n"},
  };
  for (const Case &k : cases) {
    Canvas c(8, 4);
    PathPtr p = line(k.x0, k.y0, k.x1, k.y1);
    SplashRasterizer::strokePath(c.r.get(), p.get());
    EXPECT_EQ(c.pic(), k.pic) << k.x0 << "," << k.y0;
  }
}

TEST(SplashStroke, HairlineLoopsAreClampedToTheClip) {
  // A segment billions of rows long, and one wider than any bitmap, under
  // a partial clip: only the clip's rows and columns are visited.
  Canvas c(16, 16);
  PathPtr clip = polygon({{0, 0}, {16, 0}, {16, 16}, {0, 16}, {0, 8}});
  SplashRasterizer::intersectClipWithPath(c.r.get(), clip.get(), false);
  PathPtr tall = line(3.5, -3e9, 3.6, 3e9);
  PathPtr wide = line(-3e9, 5.5, 3e9, 5.7);
  PathPtr slant = line(-3e9, -2e9, 3e9, 2e9);
  SplashRasterizer::strokePath(c.r.get(), tall.get());
  SplashRasterizer::strokePath(c.r.get(), wide.get());
  SplashRasterizer::strokePath(c.r.get(), slant.get());
  EXPECT_EQ(gray(c.bm.get(), 3, 10), 0);
  EXPECT_EQ(gray(c.bm.get(), 10, 5), 0);
}

TEST(SplashStroke, ThinWidthStillTouchesPixels) {
  Canvas c(8, 8);
  SplashRasterizer::setLineWidth(c.r.get(), 0.0001);
  PathPtr p = line(1.5, 4.5, 6.5, 4.5);
  SplashRasterizer::strokePath(c.r.get(), p.get());
  EXPECT_EQ(gray(c.bm.get(), 3, 4), 0);
  EXPECT_EQ(countDark(c.bm.get()), 6);
}

TEST(SplashStroke, RoundCapOnZeroLengthSegmentIsADot) {
  Canvas c(32, 32, true);
  SplashRasterizer::setLineWidth(c.r.get(), 10);
  SplashRasterizer::setLineCap(c.r.get(), 1);
  PathPtr p = line(16, 16, 16, 16);
  SplashRasterizer::strokePath(c.r.get(), p.get());
  // The gamma of 1.5 thins the edge pixels, so the ink stays a little
  // below the disc's area.
  EXPECT_NEAR(ink(c.bm.get()), M_PI * 25, 0.1 * M_PI * 25);
  EXPECT_EQ(gray(c.bm.get(), 16, 16), 0);
  EXPECT_EQ(gray(c.bm.get(), 10, 16), 255);
  EXPECT_EQ(gray(c.bm.get(), 16, 22), 255);
  EXPECT_EQ(gray(c.bm.get(), 22, 16), 255);
}

TEST(SplashStroke, CapsExtendTheEnds) {
  struct Case {
    int cap;
    int darkAt;  // the first dark column left of the start at x = 8
  } cases[] = {{0, 8}, {1, 4}, {2, 4}};
  for (const Case &k : cases) {
    Canvas c(32, 16);
    SplashRasterizer::setLineWidth(c.r.get(), 8);
    SplashRasterizer::setLineCap(c.r.get(), k.cap);
    PathPtr p = line(8, 8, 24, 8);
    SplashRasterizer::strokePath(c.r.get(), p.get());
    int first = 0;
    while (first < 32 && gray(c.bm.get(), first, 8) == 255) ++first;
    EXPECT_EQ(first, k.darkAt) << "cap " << k.cap;
    // Projecting caps are square at the corners, round ones are not.
    int corner = gray(c.bm.get(), 4, 4);
    EXPECT_EQ(corner, k.cap == 2 ? 0 : 255) << "cap " << k.cap;
  }
}

TEST(SplashStroke, JoinsAndMiterLimit) {
  struct Case {
    int join;
    double miterLimit;
    int corner;  // the pixel inside the outer corner at (25, 5)
    int bulge;   // a pixel on the round join's arc, outside the bevel
  } cases[] = {{0, 10, 0, 0}, {0, 1, 255, 255}, {2, 10, 255, 255}, {1, 10, 255, 0}};
  for (const Case &k : cases) {
    Canvas c(32, 36);
    SplashRasterizer::setLineWidth(c.r.get(), 10);
    SplashRasterizer::setLineJoin(c.r.get(), k.join);
    SplashRasterizer::setMiterLimit(c.r.get(), k.miterLimit);
    PathPtr p = polygon({{4, 10}, {20, 10}, {20, 30}}, false);
    SplashRasterizer::strokePath(c.r.get(), p.get());
    EXPECT_EQ(gray(c.bm.get(), 24, 5), k.corner) << k.join << " " << k.miterLimit;
    EXPECT_EQ(gray(c.bm.get(), 23, 6), k.bulge) << k.join << " " << k.miterLimit;
    EXPECT_EQ(gray(c.bm.get(), 20, 10), 0);
  }
}

// A round join wider than the whole clip paints the clip without building
// its disc: a zigzag of such joins once took seconds per stroke.
// Widths and distances whose squares overflow (a fuzzed stroke of 1e303
// took seconds) and negative widths are measured the same way.
TEST(SplashStroke, RoundJoinsWiderThanTheClipStayCheap) {
  struct Case {
    double width, amplitude;
  } cases[] = {{1e9, 40}, {-1e9, 40}, {1e300, 1e160}};
  for (const Case &k : cases)
    for (bool aa : {false, true}) {
      Canvas c(16, 12, aa);
      SplashRasterizer::setLineWidth(c.r.get(), k.width);
      SplashRasterizer::setLineJoin(c.r.get(), 1);
      std::vector<std::pair<double, double>> zigzag;
      for (int i = 0; i < 64; ++i)
        zigzag.push_back({i * 3.0, (i & 1) ? k.amplitude : -k.amplitude});
      PathPtr p = polygon(zigzag, false);
      PathPtr outline(SplashRasterizer::buildStrokeOutline(c.r.get(), p.get(), true));
      double identity[6] = {1, 0, 0, 1, 0, 0};
      PathPtr flat(SplashRasterizer::flattenAllCurves(outline.get(), identity, 1));
      EXPECT_LT(flat->length, 64 * 16) << k.width << " " << aa;
      SplashRasterizer::strokePath(c.r.get(), p.get());
      EXPECT_EQ(countDark(c.bm.get()), 16 * 12) << k.width << " " << aa;
    }
}

TEST(SplashStroke, NegativeWidthStrokesLikeItsMagnitude) {
  // The join at (2, 18) lies near the canvas's left edge, where a round
  // join's reach must not be taken as negative.
  for (int join = 0; join < 3; ++join)
    for (int cap = 0; cap < 3; ++cap)
      for (bool aa : {false, true}) {
        std::string pics[2];
        for (int sign = 0; sign < 2; ++sign) {
          Canvas c(32, 36, aa);
          SplashRasterizer::setLineWidth(c.r.get(), sign ? -10 : 10);
          SplashRasterizer::setLineJoin(c.r.get(), join);
          SplashRasterizer::setLineCap(c.r.get(), cap);
          PathPtr p = polygon({{30, 4}, {2, 18}, {30, 32}}, false);
          SplashRasterizer::strokePath(c.r.get(), p.get());
          pics[sign] = c.pic();
        }
        EXPECT_EQ(pics[1], pics[0]) << join << " " << cap << " " << aa;
      }
}

// The other half: round joins far outside the clip are not flattened into
// circles (a fuzzed zigzag of 1024 joins spent seconds in the edge sort).
TEST(SplashStroke, RoundJoinsOutsideTheClipStayCheap) {
  Canvas c(16, 12, true);
  SplashRasterizer::setLineWidth(c.r.get(), 41.55);
  SplashRasterizer::setLineJoin(c.r.get(), 1);
  SplashRasterizer::setStrokeAdjust(c.r.get(), 1);
  std::vector<std::pair<double, double>> zigzag;
  for (int i = 0; i < 1024; ++i) zigzag.push_back({5000 + i * 3.0, (i & 1) ? 5040.0 : 4960.0});
  PathPtr p = polygon(zigzag, false);
  PathPtr outline(SplashRasterizer::buildStrokeOutline(c.r.get(), p.get(), true));
  double identity[6] = {1, 0, 0, 1, 0, 0};
  PathPtr flat(SplashRasterizer::flattenAllCurves(outline.get(), identity, 1));
  EXPECT_LT(flat->length, 1024 * 16);
  SplashRasterizer::strokePath(c.r.get(), p.get());
  EXPECT_EQ(countDark(c.bm.get()), 0);
  // A join inside the canvas is still round.
  Canvas d(40, 40);
  SplashRasterizer::setLineWidth(d.r.get(), 20);
  SplashRasterizer::setLineJoin(d.r.get(), 1);
  PathPtr v = polygon({{0, 20}, {20, 20}, {20, 0}}, false);
  SplashRasterizer::strokePath(d.r.get(), v.get());
  EXPECT_EQ(gray(d.bm.get(), 30, 29), 255);  // the round corner leaves its outside white
  EXPECT_EQ(gray(d.bm.get(), 26, 26), 0);
}

// A path of millions of segments is stroked in parts; opaque and aliased,
// it paints what the same shape of three segments paints, corners and the
// far end included.
TEST(SplashStroke, PathsOfMillionsOfSegmentsAreStrokedInParts) {
  const int pieces = 1100000;  // per long side: 2.2 million segments in all
  PathPtr many(SplashVectorPath::create());
  SplashVectorPath::beginSubpath(many.get(), 2, 10);
  for (int i = 1; i <= pieces; ++i)
    SplashVectorPath::addLine(many.get(), 2 + 58.0 * i / pieces, 10);
  SplashVectorPath::addLine(many.get(), 60, 30);
  for (int i = 1; i <= pieces; ++i)
    SplashVectorPath::addLine(many.get(), 60 - 58.0 * i / pieces, 30);
  PathPtr few = polygon({{2, 10}, {60, 10}, {60, 30}, {2, 30}}, false);
  for (int join : {0, 2}) {
    Canvas a(64, 40), b(64, 40);
    for (Canvas *c : {&a, &b}) {
      SplashRasterizer::setLineWidth(c->r.get(), 4);
      SplashRasterizer::setLineJoin(c->r.get(), join);
    }
    SplashRasterizer::strokePath(a.r.get(), many.get());
    SplashRasterizer::strokePath(b.r.get(), few.get());
    EXPECT_EQ(a.pic(), b.pic()) << join;
    EXPECT_GT(countDark(a.bm.get()), 58 * 4 * 2);
  }
}

// Stroked in parts, a path's straight runs make one rectangle each: rows
// of unit pieces joined by slanted returns (the shape of the long-path
// fixture) take a few outline points a row, not a few a piece, and fill the
// same pixels as the outline of every piece.
TEST(SplashStroke, StraightRunsMakeOneRectangleWhenStrokedInParts) {
  std::vector<std::pair<double, double>> pts;
  const int rows = 25;
  for (int k = 0; k < rows; ++k)
    for (int x = 2; x <= 60; ++x) pts.push_back({x, 4 + 2 * k});
  PathPtr p = polygon(pts, false);
  for (bool aa : {false, true}) {
    Canvas a(64, 64, aa), b(64, 64, aa);
    for (Canvas *c : {&a, &b}) SplashRasterizer::setLineWidth(c->r.get(), 1.5);
    PathPtr runs(SplashRasterizer::buildStrokeOutlinePart(a.r.get(), p.get(), 0, p->length - 1, 0,
                                                          false, true));
    PathPtr pieces(SplashRasterizer::buildStrokeOutlinePart(b.r.get(), p.get(), 0, p->length - 1, 0,
                                                            false, false));
    EXPECT_LE(runs->length, 20 * rows);
    EXPECT_GE(pieces->length, 4 * (p->length - 1));
    SplashRasterizer::fillPath(a.r.get(), runs.get(), false);
    SplashRasterizer::fillPath(b.r.get(), pieces.get(), false);
    EXPECT_EQ(a.pic(), b.pic()) << aa;
    EXPECT_GT(countDark(a.bm.get()), 58 * rows);
  }
}

// Without stroke-adjustment hints, segments whose rectangle, caps and joins
// cannot reach the clip or the bitmap give no outline at all.
TEST(SplashStroke, SegmentsBeyondTheirReachOfTheClipGiveNoOutline) {
  std::vector<std::pair<double, double>> far, near;
  for (int i = 0; i < 1000; ++i) far.push_back({i * 0.5, -50.0 - (i % 2)});
  near.push_back(far.back());
  for (auto q : {std::make_pair(10.0, 10.0), std::make_pair(50.0, 12.0)}) {
    far.push_back(q);
    near.push_back(q);
  }
  PathPtr farPath = polygon(far, false), nearPath = polygon(near, false);
  Canvas c(64, 64);
  SplashRasterizer::setLineWidth(c.r.get(), 4);
  SplashRasterizer::setMiterLimit(c.r.get(), 10);
  PathPtr a(SplashRasterizer::buildStrokeOutlinePart(c.r.get(), farPath.get(), 0,
                                                     farPath->length - 1, 0, false, false));
  PathPtr b(SplashRasterizer::buildStrokeOutlinePart(c.r.get(), nearPath.get(), 0,
                                                     nearPath->length - 1, 0, false, false));
  EXPECT_EQ(subpaths(a.get()), subpaths(b.get()));
  // With hints every segment is kept: the hints tie neighbours together.
  PathPtr hinted(SplashRasterizer::buildStrokeOutlinePart(c.r.get(), farPath.get(), 0,
                                                          farPath->length - 1, 0, true, false));
  EXPECT_GT(hinted->length, 4 * 1000);
  // A clip far from the path leaves out the segments near the bitmap too.
  PathPtr clipBox = rect(40, 40, 60, 60);
  SplashRasterizer::intersectClipWithPath(c.r.get(), clipBox.get(), false);
  PathPtr clipped(SplashRasterizer::buildStrokeOutlinePart(c.r.get(), nearPath.get(), 0,
                                                           nearPath->length - 1, 0, false, false));
  EXPECT_EQ(clipped->length, 0);
}

// Without dashes or stroke adjustment, a curve far larger than the bitmap
// is flattened finely only near it, and strokes the same pixels.
TEST(SplashStroke, CurvesAreFlattenedFinelyOnlyWithinReachOfTheBitmap) {
  PathPtr p(SplashVectorPath::create());
  SplashVectorPath::beginSubpath(p.get(), -40000, 30);
  SplashVectorPath::addCubic(p.get(), -10000, -20000, 10000, 20000, 40000, 30);
  for (bool aa : {false, true}) {
    Canvas a(64, 64, aa), b(64, 64, aa);
    for (Canvas *c : {&a, &b}) {
      SplashRasterizer::setLineWidth(c->r.get(), 3);
      SplashRasterizer::setStrokeAdjust(c->r.get(), 0);
    }
    SplashRasterizer::strokePath(a.r.get(), p.get());
    PathPtr fine(
        SplashRasterizer::flattenAllCurves(p.get(), b.r->state->matrix, b.r->state->flatness));
    PathPtr outline(SplashRasterizer::buildStrokeOutlinePart(b.r.get(), fine.get(), 0,
                                                             fine->length - 1, 0, false, false));
    SplashRasterizer::fillPath(b.r.get(), outline.get(), false);
    EXPECT_EQ(a.pic(), b.pic()) << aa;
    EXPECT_GT(countDark(a.bm.get()), 64);
  }
  const double box[4] = {-1, -1, 65, 65};
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  PathPtr all(SplashRasterizer::flattenAllCurves(p.get(), identity, 0.1));
  PathPtr near(SplashRasterizer::flattenAllCurves(p.get(), identity, 0.1, box));
  EXPECT_GT(all->length, 500);
  EXPECT_LT(near->length, 100);
}

TEST(SplashStroke, TurnBackGetsBevel) {
  Canvas c(32, 16);
  SplashRasterizer::setLineWidth(c.r.get(), 4);
  SplashRasterizer::setMiterLimit(c.r.get(), 1000);
  PathPtr p = polygon({{4, 8}, {20, 8}, {4, 8.0000001}}, false);
  SplashRasterizer::strokePath(c.r.get(), p.get());
  EXPECT_EQ(gray(c.bm.get(), 23, 8), 255);  // no miter spike past the turn
  EXPECT_EQ(gray(c.bm.get(), 19, 8), 0);
}

TEST(SplashStroke, ClosedRectangleHasNoCaps) {
  Canvas c(32, 32);
  SplashRasterizer::setLineWidth(c.r.get(), 4);
  SplashRasterizer::setLineCap(c.r.get(), 1);
  PathPtr p = rect(8, 8, 24, 24);
  SplashRasterizer::strokePath(c.r.get(), p.get());
  // Mitered corners all round, the first one included.
  EXPECT_EQ(gray(c.bm.get(), 6, 6), 0);
  EXPECT_EQ(gray(c.bm.get(), 25, 25), 0);
  EXPECT_EQ(gray(c.bm.get(), 16, 16), 255);
}

TEST(SplashStroke, StrokeAdjustSnapsToOneColumn) {
  PathPtr p = line(10.3, 2.5, 10.3, 8.5);
  // Widths far below a pixel are widened to the same column.
  for (double w : {1.0, 0.3, 0.01}) {
    Canvas c(20, 12, true);
    SplashRasterizer::setLineWidth(c.r.get(), w);
    SplashRasterizer::setStrokeAdjust(c.r.get(), 1);
    SplashRasterizer::strokePath(c.r.get(), p.get());
    for (int x = 0; x < 20; ++x) EXPECT_EQ(gray(c.bm.get(), x, 5) == 0, x == 10) << w << " " << x;
  }
  Canvas d(20, 12);
  SplashRasterizer::setLineWidth(d.r.get(), 1);
  SplashRasterizer::strokePath(d.r.get(), p.get());
  EXPECT_EQ(gray(d.bm.get(), 9, 5), 0);  // unadjusted it touches two columns
  EXPECT_EQ(gray(d.bm.get(), 10, 5), 0);
}

TEST(SplashDash, PhaseStartsInTheRightPlace) {
  struct Case {
    double phase;
    std::vector<std::pair<double, double>> dashes;  // start and end x
  } cases[] = {
      {0, {{0, 3}, {5, 8}, {10, 12}}},
      {4, {{1, 4}, {6, 9}, {11, 12}}},   // 1 unit of gap left
      {5, {{0, 3}, {5, 8}, {10, 12}}},   // the start of the first dash
      {-1, {{1, 4}, {6, 9}, {11, 12}}},  // taken modulo the total, as 4
  };
  for (const Case &k : cases) {
    Canvas c(4, 4);
    const double dash[2] = {3, 2};
    SplashRasterizer::setLineDash(c.r.get(), dash, 2, k.phase);
    PathPtr p = line(0, 0, 12, 0);
    PathPtr d(SplashRasterizer::applyDash(c.r.get(), p.get()));
    auto subs = subpaths(d.get());
    ASSERT_EQ(subs.size(), k.dashes.size()) << k.phase;
    for (size_t i = 0; i < subs.size(); ++i) {
      EXPECT_NEAR(subs[i].front().first, k.dashes[i].first, 1e-9) << k.phase;
      EXPECT_NEAR(subs[i].back().first, k.dashes[i].second, 1e-9) << k.phase;
    }
  }
}

TEST(SplashDash, DashesContinueAroundCorners) {
  Canvas c(4, 4);
  const double dash[2] = {4, 2};
  SplashRasterizer::setLineDash(c.r.get(), dash, 2, 0);
  PathPtr p = polygon({{0, 0}, {3, 0}, {3, 10}}, false);
  PathPtr d(SplashRasterizer::applyDash(c.r.get(), p.get()));
  auto subs = subpaths(d.get());
  ASSERT_GE(subs.size(), 2u);
  ASSERT_EQ(subs[0].size(), 3u);  // (0,0) (3,0) (3,1)
  EXPECT_NEAR(subs[0][2].second, 1, 1e-9);
  EXPECT_NEAR(subs[1][0].second, 3, 1e-9);
  for (int i = 0; i < d->length; ++i) EXPECT_FALSE(d->flags[i] & splashPathClosed);
}

TEST(SplashDash, DegeneratePatternsStrokeUndashedAndNeverLoop) {
  struct Case {
    std::vector<double> dash;
    double phase;
  } cases[] = {
      {{0, 0}, 0},         // zero total
      {{3, 2}, NAN},       // NaN phase: starts at 0
      {{NAN, 2}, 0},       // NaN entry
      {{INFINITY, 1}, 0},  // infinite total
      {{1e-9, 1e-9}, 0},   // billions of pieces: past the cap
      {{3, 2}, 1e300},     // phase far beyond the total
  };
  for (const Case &k : cases) {
    Canvas c(64, 8);
    SplashRasterizer::setLineDash(c.r.get(), k.dash.data(), (int)k.dash.size(), k.phase);
    PathPtr p = line(0, 4.5, 1e4, 4.5);
    PathPtr d(SplashRasterizer::applyDash(c.r.get(), p.get()));
    EXPECT_GE(d->length, 2);
    EXPECT_EQ(SplashRasterizer::strokePath(c.r.get(), p.get()), splashOk);
  }
  Canvas c(64, 8);
  const double zero[2] = {0, 0};
  SplashRasterizer::setLineDash(c.r.get(), zero, 2, 0);
  PathPtr p = line(0, 4.5, 64, 4.5);
  SplashRasterizer::strokePath(c.r.get(), p.get());
  EXPECT_EQ(countDark(c.bm.get()), 64);  // undashed hairline
}

TEST(SplashPaintPaths, HostileGeometryNeverCrashesOrHangs) {
  const double values[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, 3e9, -3e9, 7.5};
  for (int aa = 0; aa < 2; ++aa) {
    Canvas c(24, 24, aa != 0);
    PathPtr clip = polygon({{2, 2}, {22, 3}, {20, 22}, {3, 20}});
    SplashRasterizer::intersectClipWithPath(c.r.get(), clip.get(), false);
    SplashRasterizer::setLineJoin(c.r.get(), 1);
    SplashRasterizer::setLineCap(c.r.get(), 2);
    SplashRasterizer::setStrokeAdjust(c.r.get(), 1);
    const double dash[2] = {2, 1};
    for (double a : values)
      for (double b : values) {
        PathPtr p = polygon({{a, 5}, {12, b}, {b, a}, {6, 18}});
        SplashVectorPath::addCubic(p.get(), a, b, 10, 10, b, 4);
        SplashRasterizer::fillPath(c.r.get(), p.get(), aa == 1);
        for (double w : {0.0, 3.0}) {
          SplashRasterizer::setLineWidth(c.r.get(), w);
          SplashRasterizer::setLineDash(c.r.get(), dash, w > 0 ? 2 : 0, 0);
          EXPECT_EQ(SplashRasterizer::strokePath(c.r.get(), p.get()), splashOk);
        }
        const double m[6] = {a, 0.5, 0.25, b, a, 3};
        uint8_t bits[2] = {0xff, 0xff};
        RenderedGlyph g = {0, 0, 3, 2, 0, bits, 0};
        SplashRasterizer::setMatrix(c.r.get(), m);
        SplashRasterizer::drawGlyphAt(c.r.get(), 1, 1, &g);
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        SplashRasterizer::setMatrix(c.r.get(), identity);
      }
  }
}
