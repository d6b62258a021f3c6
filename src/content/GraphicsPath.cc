/*
 * Builds and owns the subpaths of a path while drawing operators add to it. moveTo only records a
 * point; the next lineTo, curveTo or closePath calls openPendingSubpath, which starts a subpath
 * there, and then adds to the last subpath. Each subpath keeps three parallel arrays of
 * coordinates and curve flags that grow together. Copies are deep, and each object frees its own
 * arrays or subpaths.
 */
#include "content/GraphicsPath.h"

#include <memory>

#include "util/DestroyWith.h"
#include "util/GMem.h"

namespace {
constexpr int pathGrowth = 16;

// The three coordinate arrays of a subpath, freed together unless handed on.
struct SubpathArrays {
  // Separate owners, so that if a later allocation throws, the arrays already made are freed; the
  // subpath's own destructor would not run for an unfinished constructor.
  std::unique_ptr<double, DestroyWith<gFree>> x, y;
  std::unique_ptr<int, DestroyWith<gFree>> curve;
  explicit SubpathArrays(int size)
      : x(static_cast<double *>(gAllocArray(size, sizeof(double)))),
        y(static_cast<double *>(gAllocArray(size, sizeof(double)))),
        curve(static_cast<int *>(gAllocArray(size, sizeof(int)))) {}
};
}  // namespace

GraphicsSubpath::GraphicsSubpath(double x1, double y1) {
  size_ = pathGrowth;
  SubpathArrays arrays(size_);
  x_ = arrays.x.release();
  y_ = arrays.y.release();
  curve_ = arrays.curve.release();
  n_ = 1;
  x_[0] = x1;
  y_[0] = y1;
  curve_[0] = 0;
  closed_ = 0;
}

GraphicsSubpath::GraphicsSubpath(const GraphicsSubpath &other) {
  size_ = other.size_;
  n_ = other.n_;
  // Allocates the full capacity of other, not just its n_ points, so size_ stays true for the new
  // arrays.
  SubpathArrays arrays(size_);
  x_ = arrays.x.release();
  y_ = arrays.y.release();
  curve_ = arrays.curve.release();
  for (int i = 0; i < n_; ++i) {
    x_[i] = other.x_[i];
    y_[i] = other.y_[i];
    curve_[i] = other.curve_[i];
  }
  closed_ = other.closed_;
}

GraphicsSubpath::~GraphicsSubpath() {
  gFree(x_);
  gFree(y_);
  gFree(curve_);
}

void GraphicsSubpath::grow() {
  // The size grows once all three arrays have: a failed allocation leaves
  // each array at least as large as the size.
  int newSize = size_ + pathGrowth;
  x_ = static_cast<double *>(gReallocArray(x_, newSize, sizeof(double)));
  y_ = static_cast<double *>(gReallocArray(y_, newSize, sizeof(double)));
  curve_ = static_cast<int *>(gReallocArray(curve_, newSize, sizeof(int)));
  size_ = newSize;
}

void GraphicsSubpath::lineTo(double x1, double y1) {
  if (n_ >= size_) grow();
  x_[n_] = x1;
  y_[n_] = y1;
  curve_[n_] = 0;
  ++n_;
}

void GraphicsSubpath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  // One grow is enough, as it adds 16 places for 3 points: with 14 points in 16 places, 17 exceeds
  // the size and it becomes 32.
  if (n_ + 3 > size_) grow();
  x_[n_] = x1;
  y_[n_] = y1;
  x_[n_ + 1] = x2;
  y_[n_ + 1] = y2;
  x_[n_ + 2] = x3;
  y_[n_ + 2] = y3;
  curve_[n_] = curve_[n_ + 1] = 1;
  curve_[n_ + 2] = 0;
  n_ += 3;
}

void GraphicsSubpath::close() {
  // An exact comparison: an end point that differs by the least rounding still gets a closing
  // line.
  if (x_[n_ - 1] != x_[0] || y_[n_ - 1] != y_[0]) lineTo(x_[0], y_[0]);
  closed_ = 1;
}

GraphicsPath::GraphicsPath() {
  justMoved_ = 0;
  firstX_ = firstY_ = 0;
  size_ = pathGrowth;
  n_ = 0;
  subpaths_ = static_cast<GraphicsSubpath **>(gAllocArray(size_, sizeof(GraphicsSubpath *)));
}

// Starts from the empty path, so that a subpath copy that fails runs the
// destructor on the subpaths copied so far.
GraphicsPath::GraphicsPath(const GraphicsPath &other) : GraphicsPath() {
  justMoved_ = other.justMoved_;
  segments_ = other.segments_;
  firstX_ = other.firstX_;
  firstY_ = other.firstY_;
  if (other.size_ != size_) {
    subpaths_ = static_cast<GraphicsSubpath **>(
        gReallocArray(subpaths_, other.size_, sizeof(GraphicsSubpath *)));
    size_ = other.size_;
  }
  for (int i = 0; i < other.n_; ++i) {
    subpaths_[i] = other.subpaths_[i]->copy();
    n_ = i + 1;
  }
}

GraphicsPath::~GraphicsPath() {
  for (int i = 0; i < n_; ++i) delete subpaths_[i];
  gFree(subpaths_);
}

void GraphicsPath::moveTo(double x, double y) {
  justMoved_ = 1;
  firstX_ = x;
  firstY_ = y;
}

void GraphicsPath::openPendingSubpath() {
  if (!justMoved_) return;
  // The slot is made first, then the subpath, then the count, so a failed allocation leaves the
  // move pending and the path intact.
  if (n_ >= size_) {
    int newSize = size_ + pathGrowth;
    subpaths_ = static_cast<GraphicsSubpath **>(
        gReallocArray(subpaths_, newSize, sizeof(GraphicsSubpath *)));
    size_ = newSize;
  }
  subpaths_[n_] = new GraphicsSubpath(firstX_, firstY_);
  ++n_;
  justMoved_ = 0;
}

void GraphicsPath::lineTo(double x, double y) {
  openPendingSubpath();
  if (n_ == 0) return;  // no current point
  subpaths_[n_ - 1]->lineTo(x, y);
  ++segments_;
}

void GraphicsPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  openPendingSubpath();
  if (n_ == 0) return;  // no current point
  subpaths_[n_ - 1]->curveTo(x1, y1, x2, y2, x3, y3);
  ++segments_;
}

void GraphicsPath::closePath() {
  openPendingSubpath();
  if (n_ == 0) return;  // no current point
  subpaths_[n_ - 1]->close();
  // Counted even when the subpath already ended at its first point and no line was added.
  ++segments_;
}
