// A path in device space as a list of line segments, ready for scan
// conversion: points transformed by the matrix, stroke adjustment applied,
// curves flattened within the flatness, and each segment annotated with its
// slope and orientation.  The span scanner and the clip region work on edge
// lists only.
#pragma once

#include <cstdint>

struct SplashVectorPath;

enum : uint32_t {
  splashEdgeHoriz = 0x040,
  splashEdgeVert = 0x080,
  splashEdgeFlip = 0x100,  // y0 > y1: the upper end is (x1, y1)
};

struct SplashEdgeSegment {
  double x0, y0;
  double x1, y1;
  double dxdy;
  uint32_t flags;

  double upperX() const { return (flags & splashEdgeFlip) ? x1 : x0; }
  double upperY() const { return (flags & splashEdgeFlip) ? y1 : y0; }
  double lowerY() const { return (flags & splashEdgeFlip) ? y0 : y1; }
};

struct SplashEdgeList {
  SplashEdgeSegment *segments;
  int32_t length;
  int32_t capacity;

  // Segments with a non-finite end are left out, so that a path with NaN or
  // infinite coordinates scans as the finite part of it.  When box is given
  // (xMin, yMin, xMax, yMax in device space), curves are flattened finely
  // only where they may reach it and segments wholly above or below it are
  // left out: the edges then serve only pixels in it.  Then too a straight
  // horizontal or vertical run of lines is taken as one segment.
  static SplashEdgeList *create(const SplashVectorPath *path, const double *matrix, double flatness,
                                bool closeSubpaths, const double *box = nullptr);
  static SplashEdgeList *copy(const SplashEdgeList *list);
  static void scaleForAntialias(SplashEdgeList *list);
  static void sort(SplashEdgeList *list);
  static int destroy(SplashEdgeList *list);

  static void addSegment(SplashEdgeList *list, double x0, double y0, double x1, double y1);
  static void addCurve(SplashEdgeList *list, double x0, double y0, double x1, double y1, double x2,
                       double y2, double x3, double y3, double flatness,
                       const double *box = nullptr);
};
