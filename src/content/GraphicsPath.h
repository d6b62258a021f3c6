// The current path of the graphics state: a list of subpaths, each a list of
// user-space points where Bezier control points are flagged.  The content
//
//   10 10 m 20 10 l 20 20 15 25 10 20 c h
//
// builds one closed subpath of the points (10,10) (20,10), the control points
// (20,20) (15,25), the end point (10,20) and the closing point (10,10).
//
// A move is kept pending (justMoved) until a segment follows, so repeated
// moves never leave subpaths of a single point.  The output devices read the
// fields directly.
#pragma once

#include <cstdint>

class GraphicsSubpath {
 public:
  // One on-curve point, capacity 16, open.
  GraphicsSubpath(double x1, double y1);
  ~GraphicsSubpath();
  GraphicsSubpath &operator=(const GraphicsSubpath &) = delete;

  GraphicsSubpath *copy() const { return new GraphicsSubpath(*this); }

  void lineTo(double x1, double y1);
  // Two control points and the end point.
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Appends a line back to the first point unless the last point already is
  // the first point, then marks the subpath closed.
  void close();

  int getNumPoints() const { return n_; }
  double getX(int i) const { return x_[i]; }
  double getY(int i) const { return y_[i]; }
  bool getCurve(int i) const { return curve_[i]; }
  double getLastX() const { return x_[n_ - 1]; }
  double getLastY() const { return y_[n_ - 1]; }
  bool isClosed() const { return closed_; }

  double *x_;
  double *y_;
  int *curve_;  // per point: nonzero for a Bezier control point
  int n_;       // number of points, at least 1
  int size_;    // capacity of the three arrays
  int closed_;

 private:
  GraphicsSubpath(const GraphicsSubpath &other);
  void grow();
};

class GraphicsPath {
 public:
  GraphicsPath();
  ~GraphicsPath();
  GraphicsPath &operator=(const GraphicsPath &) = delete;

  // A deep copy: the copy shares no subpath with this path.
  GraphicsPath *copy() const { return new GraphicsPath(*this); }

  // A subpath exists or a move is pending.
  bool hasCurrentPoint() const { return n_ > 0 || justMoved_; }
  // At least one subpath has been opened.
  bool isPath() const { return n_ > 0; }

  void moveTo(double x, double y);
  // The three below open a subpath at a pending move first; without a
  // current point they do nothing.
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void closePath();

  int getNumSubpaths() const { return n_; }
  GraphicsSubpath *getSubpath(int i) const { return subpaths_[i]; }
  // The segments added so far (lines, curves and closes).
  int64_t getSegmentCount() const { return segments_; }
  // The last point of the last subpath, or the pending move point.
  double getLastX() const {
    return justMoved_ || n_ == 0 ? firstX_ : subpaths_[n_ - 1]->getLastX();
  }
  double getLastY() const {
    return justMoved_ || n_ == 0 ? firstY_ : subpaths_[n_ - 1]->getLastY();
  }

  int justMoved_;
  double firstX_, firstY_;
  GraphicsSubpath **subpaths_;
  int n_;
  int size_;

 private:
  GraphicsPath(const GraphicsPath &other);
  int64_t segments_ = 0;
  void openPendingSubpath();
};
