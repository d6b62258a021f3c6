/*
 * Checks how a scanner turns a path into runs of covered pixels under both fill rules, and into 4
 * x 4 sampled coverage for anti-aliasing. Scan takes a path through the steps in order: build the
 * edge list, scale it if anti-aliased, sort it, then make the scanner. Run ends are inclusive, and
 * a pixel that the outline merely touches counts as covered, which explains many of the expected
 * numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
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
struct ScannerDeleter {
  void operator()(SplashSpanScanner *s) const { SplashSpanScanner::destroy(s); }
};
const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

// Scans a path and returns the runs of row y.
struct Scan {
  // Declared before the scanner because members are destroyed in reverse order: the scanner goes
  // before the list it was made from.
  std::unique_ptr<SplashEdgeList, EdgesDeleter> edges;
  std::unique_ptr<SplashSpanScanner, ScannerDeleter> scanner;
  Scan(const SplashVectorPath *p, bool evenOdd, bool aa = false) {
    edges.reset(SplashEdgeList::create(p, kIdentity, 1, true));
    // Scaling comes before sorting, so the order is worked out on the sub-sample coordinates that
    // the scanner will see.
    if (aa) SplashEdgeList::scaleForAntialias(edges.get());
    SplashEdgeList::sort(edges.get());
    scanner.reset(SplashSpanScanner::create(edges.get(), evenOdd));
  }
  // Collects spans until the scanner reports no more for the row. Rows need not be asked for in
  // ascending order: the square test goes 15, 10, 20, 21, 9.
  std::vector<std::pair<int, int>> runs(int y) {
    std::vector<std::pair<int, int>> out;
    int x0, x1;
    while (SplashSpanScanner::getNextSpan(scanner.get(), y, &x0, &x1)) out.push_back({x0, x1});
    return out;
  }
};

typedef std::vector<std::pair<int, int>> Runs;

// The squares overlap for x from 5 to 10, where the winding number is 2: inside by the non-zero
// rule, outside by even-odd.
PathPtr twoSquares() {
  PathPtr p = rect(0, 0, 10, 10);
  PathPtr q = rect(5, 0, 15, 10);
  SplashVectorPath::append(p.get(), q.get());
  return p;
}

}  // namespace

TEST(SplashSpanScanner, SquareRunsIncludeTouchedEdges) {
  PathPtr p = rect(10, 10, 20, 20);
  Scan s(p.get(), false);
  EXPECT_EQ(s.runs(15), (Runs{{10, 20}}));
  EXPECT_EQ(s.runs(10), (Runs{{10, 20}}));  // top edge
  EXPECT_EQ(s.runs(20), (Runs{{10, 20}}));  // the horizontal bottom edge covers its x range
  EXPECT_EQ(s.runs(21), (Runs{}));
  EXPECT_EQ(s.runs(9), (Runs{}));
  int x0, y0, x1, y1;
  SplashSpanScanner::getBBox(s.scanner.get(), &x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, 10);
  EXPECT_EQ(y0, 10);
  EXPECT_EQ(x1, 20);
  EXPECT_EQ(y1, 20);
}

TEST(SplashSpanScanner, FillRules) {
  PathPtr p = twoSquares();
  Scan nz(p.get(), false), eo(p.get(), true);
  EXPECT_EQ(nz.runs(5), (Runs{{0, 15}}));
  // Pixels 5 and 10 stay in the runs because edges touch them, so the hole is only 6 to 9.
  EXPECT_EQ(eo.runs(5), (Runs{{0, 5}, {10, 15}}));
  struct Case {
    int x;
    int nonZero, evenOdd;
  } cases[] = {{2, 1, 1}, {5, 1, 1}, {7, 1, 0}, {10, 1, 1}, {12, 1, 1}, {16, 0, 0}, {-1, 0, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(SplashSpanScanner::test(nz.scanner.get(), c.x, 5), c.nonZero) << c.x;
    EXPECT_EQ(SplashSpanScanner::test(eo.scanner.get(), c.x, 5), c.evenOdd) << c.x;
  }
  EXPECT_EQ(SplashSpanScanner::testSpan(nz.scanner.get(), 0, 15, 5), 1);
  // A span passes only if all its pixels are inside: 0 to 15 crosses the even-odd hole, and 3 to
  // 16 below ends one pixel past the shape.
  EXPECT_EQ(SplashSpanScanner::testSpan(eo.scanner.get(), 0, 15, 5), 0);
  EXPECT_EQ(SplashSpanScanner::testSpan(eo.scanner.get(), 11, 15, 5), 1);
  EXPECT_EQ(SplashSpanScanner::testSpan(nz.scanner.get(), 3, 16, 5), 0);
}

TEST(SplashSpanScanner, EmptyListHasEmptyBox) {
  PathPtr p(SplashVectorPath::create());
  Scan s(p.get(), false);
  int x0, y0, x1, y1;
  SplashSpanScanner::getBBox(s.scanner.get(), &x0, &y0, &x1, &y1);
  EXPECT_GT(x0, x1);
  EXPECT_GT(y0, y1);
  EXPECT_EQ(s.runs(0), (Runs{}));
}

TEST(SplashSpanScanner, AntialiasedRowCoverage) {
  // 2 of the 4 sub-columns of pixel 10 on every sub-row: t = 8.
  PathPtr p = rect(0, 0, 10.375, 4);
  // The right edge falls at 10.375 * 4 = 41.5, touching sub-columns 40 and 41 of pixel 10: 2
  // columns * 4 sub-rows = 8.
  Scan s(p.get(), false, true);
  SplashRasterBitmap *buf = SplashRasterBitmap::create(4 * 16, 4, 1, splashModeMono1, false, true);
  int x0, x1;
  SplashSpanScanner::renderAARow(s.scanner.get(), buf, &x0, &x1, 0);
  EXPECT_EQ(x0, 0);
  // The range comes back in whole pixels, not sub-columns: 41 / 4 gives 10.
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(splash_aa::coverage(buf, 0), 16);
  EXPECT_EQ(splash_aa::coverage(buf, 9), 16);
  EXPECT_EQ(splash_aa::coverage(buf, 10), 8);
  EXPECT_EQ(splash_aa::coverage(buf, 11), 0);
  // Clipping the row to a narrower path keeps only the overlap.
  PathPtr clip = rect(2.5, -1, 30, 30);
  Scan c(clip.get(), false, true);
  SplashSpanScanner::clipAARow(c.scanner.get(), buf, &x0, &x1, 0);
  EXPECT_EQ(splash_aa::coverage(buf, 1), 0);
  // The clip starts at sub-column 2.5 * 4 = 10, so pixel 2, which spans 8 to 11, keeps two of its
  // four columns.
  EXPECT_EQ(splash_aa::coverage(buf, 2), 8);
  EXPECT_EQ(splash_aa::coverage(buf, 3), 16);
  // An empty row reports an empty range.
  SplashSpanScanner::renderAARow(s.scanner.get(), buf, &x0, &x1, 5);
  EXPECT_GT(x0, x1);
  SplashRasterBitmap::destroy(buf);
}

TEST(SplashSpanScanner, ClipAARowEndStaysInBuffer) {
  PathPtr clip = rect(0, 0, 3, 3);
  Scan c(clip.get(), false, true);
  SplashRasterBitmap *buf = SplashRasterBitmap::create(4 * 5, 4, 1, splashModeMono1, false, true);
  // Starts with every sample set, so whatever is zero afterwards was cleared by the clip.
  memset(buf->data, 0xff, buf->rowSize * 4);
  int x0 = 0, x1 = 100;  // past the buffer's 5 pixels
  SplashSpanScanner::clipAARow(c.scanner.get(), buf, &x0, &x1, 0);
  // Pixel 4 spans sub-columns 16 to 19, beyond the clip's edge at 3 * 4 = 12, so it must be
  // cleared although x1 lies far outside the buffer.
  EXPECT_EQ(splash_aa::coverage(buf, 4), 0);
  EXPECT_EQ(splash_aa::coverage(buf, 1), 16);
  SplashRasterBitmap::destroy(buf);
}
