// An explicit destination: a page and a view of it, from an array such as
//   [3 0 R /XYZ 72 700 null]   or   [0 /Fit]
// The page is either the page object's reference or, in destinations of
// other files, a page number.
#pragma once

#include "pdf/PdfObject.h"

enum LinkDestinationKind {
  destXYZ = 0,
  destFit = 1,
  destFitH = 2,
  destFitV = 3,
  destFitR = 4,
  destFitB = 5,
  destFitBH = 6,
  destFitBV = 7
};

class LinkDestination {
 public:
  // Parses a destination array; isOk tells whether it was understood.
  explicit LinkDestination(PdfArray *a);
  LinkDestination(const LinkDestination &other);
  LinkDestination &operator=(const LinkDestination &) = delete;

  bool isOk() const { return ok_; }
  int getKind() const { return kind_; }
  bool isPageRef() const { return pageIsRef_; }
  // The page number from 1 (when !isPageRef).
  int getPageNum() const { return pageNum_; }
  // The page object's reference (when isPageRef).
  PdfRef getPageRef() const { return pageRef_; }
  double getLeft() const { return left_; }
  double getBottom() const { return bottom_; }
  double getRight() const { return right_; }
  double getTop() const { return top_; }
  double getZoom() const { return zoom_; }
  // For XYZ: whether left, top and zoom were given (null keeps the viewer's).
  bool getChangeLeft() const { return changeLeft_; }
  bool getChangeTop() const { return changeTop_; }
  bool getChangeZoom() const { return changeZoom_; }

 private:
  int kind_ = destXYZ;
  bool pageIsRef_ = false;
  int pageNum_ = 0;
  PdfRef pageRef_ = {0, 0};
  double left_ = 0, bottom_ = 0, right_ = 0, top_ = 0, zoom_ = 0;
  bool changeLeft_ = false, changeTop_ = false, changeZoom_ = false;
  bool ok_ = false;
};
