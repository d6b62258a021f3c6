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

  bool isOk() const { return ok; }
  int getKind() const { return kind; }
  bool isPageRef() const { return pageIsRef; }
  // The page number from 1 (when !isPageRef).
  int getPageNum() const { return pageNum; }
  // The page object's reference (when isPageRef).
  PdfRef getPageRef() const { return pageRef; }
  double getLeft() const { return left; }
  double getBottom() const { return bottom; }
  double getRight() const { return right; }
  double getTop() const { return top; }
  double getZoom() const { return zoom; }
  // For XYZ: whether left, top and zoom were given (null keeps the viewer's).
  bool getChangeLeft() const { return changeLeft; }
  bool getChangeTop() const { return changeTop; }
  bool getChangeZoom() const { return changeZoom; }

 private:
  int kind = destXYZ;
  bool pageIsRef = false;
  int pageNum = 0;
  PdfRef pageRef = {0, 0};
  double left = 0, bottom = 0, right = 0, top = 0, zoom = 0;
  bool changeLeft = false, changeTop = false, changeZoom = false;
  bool ok = false;
};
