// Scan conversion of a sorted edge list, row by row.
//
// For each row the scanner collects the crossings of the segments that meet
// it: the pixel columns a segment touches inside the row, and its winding
// contribution when it crosses the row's top line.  Runs are then taken left
// to right: every pixel touched by a crossing is covered, whatever the fill
// rule, and the gaps between crossings are covered while the running winding
// count is inside (odd for even-odd, non-zero for non-zero winding).  The
// crossings of one row are kept.  Going down, the scanner keeps the segments
// that meet the current row (the active ones, in edge-list order): a row
// drops those that end above it and takes in those that start in it, so a
// row's work is the segments that meet it, and scanning down a path of n
// segments costs O(n) plus the crossings.  A row above the current one
// starts the active list again from the top.
//
// For anti-aliasing the edge list is scaled by 4 and the scanner's rows and
// columns are sub-samples; renderAARow fills a 1-bit buffer of 4 sub-rows.
#pragma once

#include <cstdint>

struct SplashEdgeList;
struct SplashRasterBitmap;

struct SplashIntersection {
  int32_t x0, x1;
  int32_t count;
};

struct SplashSpanScanner {
  const SplashEdgeList *edges;
  int32_t evenOdd;
  int32_t xMin, yMin, xMax, yMax;
  SplashIntersection *intersections;
  int32_t capacity;
  int32_t count;
  int32_t winding;
  int32_t nextIndex;
  int32_t currentRow;
  // The segments meeting currentRow, by index in edge-list order, and the
  // first segment not yet taken in.
  int32_t *active;
  int32_t activeCount;
  int32_t activeCapacity;
  int32_t nextSegment;

  static SplashSpanScanner *create(const SplashEdgeList *edges, bool evenOdd);
  static int destroy(SplashSpanScanner *scanner);
  static void getBBox(const SplashSpanScanner *s, int *xMin, int *yMin, int *xMax, int *yMax);
  static void getBBoxAA(const SplashSpanScanner *s, int *xMin, int *yMin, int *xMax, int *yMax);
  static int test(SplashSpanScanner *s, int x, int y);
  static int testSpan(SplashSpanScanner *s, int x0, int x1, int y);
  static int getNextSpan(SplashSpanScanner *s, int y, int *x0, int *x1);
  static void renderAARow(SplashSpanScanner *s, SplashRasterBitmap *buffer, int *x0, int *x1,
                          int y);
  static void clipAARow(SplashSpanScanner *s, SplashRasterBitmap *buffer, int *x0, int *x1, int y);

  bool inside(int w) const { return evenOdd ? (w & 1) != 0 : w != 0; }
  static void computeRow(SplashSpanScanner *s, int y);
  // Makes the next getNextSpan answer the first run of row y.
  static void restartRow(SplashSpanScanner *s, int y);
};

// Bit operations on the rows of an anti-aliasing buffer (mode 0, one bit per
// sub-sample), with ranges clamped to the row.
namespace splash_aa {
void setBits(uint8_t *row, int widthBits, int x0, int x1);    // [x0, x1)
void clearBits(uint8_t *row, int widthBits, int x0, int x1);  // [x0, x1)
// Coverage 0..16 of pixel x from the 4 rows of the buffer.
int coverage(const SplashRasterBitmap *buffer, int x);
}  // namespace splash_aa
