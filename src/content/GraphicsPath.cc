#include "content/GraphicsPath.h"

#include <memory>

#include "util/DestroyWith.h"
#include "util/GMem.h"

namespace {
constexpr int pathGrowth = 16;

// The three coordinate arrays of a subpath, freed together unless handed on.
struct SubpathArrays {
  std::unique_ptr<double, DestroyWith<gFree>> x, y;
  std::unique_ptr<int, DestroyWith<gFree>> curve;
  explicit SubpathArrays(int size)
      : x(static_cast<double *>(gAllocArray(size, sizeof(double)))),
        y(static_cast<double *>(gAllocArray(size, sizeof(double)))),
        curve(static_cast<int *>(gAllocArray(size, sizeof(int)))) {}
};
}  // namespace

GraphicsSubpath::GraphicsSubpath(double x1, double y1) {
  size = pathGrowth;
  SubpathArrays arrays(size);
  x = arrays.x.release();
  y = arrays.y.release();
  curve = arrays.curve.release();
  n = 1;
  x[0] = x1;
  y[0] = y1;
  curve[0] = 0;
  closed = 0;
}

GraphicsSubpath::GraphicsSubpath(const GraphicsSubpath &other) {
  size = other.size;
  n = other.n;
  SubpathArrays arrays(size);
  x = arrays.x.release();
  y = arrays.y.release();
  curve = arrays.curve.release();
  for (int i = 0; i < n; ++i) {
    x[i] = other.x[i];
    y[i] = other.y[i];
    curve[i] = other.curve[i];
  }
  closed = other.closed;
}

GraphicsSubpath::~GraphicsSubpath() {
  gFree(x);
  gFree(y);
  gFree(curve);
}

void GraphicsSubpath::grow() {
  // The size grows once all three arrays have: a failed allocation leaves
  // each array at least as large as the size.
  int newSize = size + pathGrowth;
  x = static_cast<double *>(gReallocArray(x, newSize, sizeof(double)));
  y = static_cast<double *>(gReallocArray(y, newSize, sizeof(double)));
  curve = static_cast<int *>(gReallocArray(curve, newSize, sizeof(int)));
  size = newSize;
}

void GraphicsSubpath::lineTo(double x1, double y1) {
  if (n >= size) grow();
  x[n] = x1;
  y[n] = y1;
  curve[n] = 0;
  ++n;
}

void GraphicsSubpath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (n + 3 > size) grow();
  x[n] = x1;
  y[n] = y1;
  x[n + 1] = x2;
  y[n + 1] = y2;
  x[n + 2] = x3;
  y[n + 2] = y3;
  curve[n] = curve[n + 1] = 1;
  curve[n + 2] = 0;
  n += 3;
}

void GraphicsSubpath::close() {
  if (x[n - 1] != x[0] || y[n - 1] != y[0]) lineTo(x[0], y[0]);
  closed = 1;
}

GraphicsPath::GraphicsPath() {
  justMoved = 0;
  firstX = firstY = 0;
  size = pathGrowth;
  n = 0;
  subpaths = static_cast<GraphicsSubpath **>(gAllocArray(size, sizeof(GraphicsSubpath *)));
}

// Starts from the empty path, so that a subpath copy that fails runs the
// destructor on the subpaths copied so far.
GraphicsPath::GraphicsPath(const GraphicsPath &other) : GraphicsPath() {
  justMoved = other.justMoved;
  segments_ = other.segments_;
  firstX = other.firstX;
  firstY = other.firstY;
  if (other.size != size) {
    subpaths = static_cast<GraphicsSubpath **>(
        gReallocArray(subpaths, other.size, sizeof(GraphicsSubpath *)));
    size = other.size;
  }
  for (int i = 0; i < other.n; ++i) {
    subpaths[i] = other.subpaths[i]->copy();
    n = i + 1;
  }
}

GraphicsPath::~GraphicsPath() {
  for (int i = 0; i < n; ++i) delete subpaths[i];
  gFree(subpaths);
}

void GraphicsPath::moveTo(double x, double y) {
  justMoved = 1;
  firstX = x;
  firstY = y;
}

void GraphicsPath::openPendingSubpath() {
  if (!justMoved) return;
  if (n >= size) {
    int newSize = size + pathGrowth;
    subpaths = static_cast<GraphicsSubpath **>(
        gReallocArray(subpaths, newSize, sizeof(GraphicsSubpath *)));
    size = newSize;
  }
  subpaths[n] = new GraphicsSubpath(firstX, firstY);
  ++n;
  justMoved = 0;
}

void GraphicsPath::lineTo(double x, double y) {
  openPendingSubpath();
  if (n == 0) return;  // no current point
  subpaths[n - 1]->lineTo(x, y);
  ++segments_;
}

void GraphicsPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  openPendingSubpath();
  if (n == 0) return;  // no current point
  subpaths[n - 1]->curveTo(x1, y1, x2, y2, x3, y3);
  ++segments_;
}

void GraphicsPath::closePath() {
  openPendingSubpath();
  if (n == 0) return;  // no current point
  subpaths[n - 1]->close();
  ++segments_;
}
