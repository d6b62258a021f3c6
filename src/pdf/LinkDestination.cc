/*
 * Parses a destination array in order: the page, the name of the view, then the numbers that view
 * takes. A step that fails returns with ok_ still false while fields set earlier keep their
 * values, so isOk() has to be tested before the getters are used. Coordinates a view does not use
 * stay 0.
 */
#include "pdf/LinkDestination.h"

#include <climits>
#include <cstring>

namespace {

struct KindName {
  const char *name;
  int kind;
};

constexpr KindName kKindNames[] = {{"XYZ", destXYZ},     {"Fit", destFit},    {"FitH", destFitH},
                                   {"FitV", destFitV},   {"FitR", destFitR},  {"FitB", destFitB},
                                   {"FitBH", destFitBH}, {"FitBV", destFitBV}};

// Element i as a number; false when it is missing or not a number.
bool getNumber(PdfArray *a, int i, double *out) {
  // On false *out is untouched. A null element is not a number, so FitH with null fails where XYZ
  // would accept it.
  if (i >= a->getLength()) return false;
  ScopedPdfObject obj;
  a->get(i, &obj);
  bool isNum = obj.isNum();
  if (isNum) *out = obj.getNum();
  obj.free();
  return isNum;
}

}  // namespace

LinkDestination::LinkDestination(PdfArray *a) {
  if (a->getLength() < 2) return;

  ScopedPdfObject obj;
  // Read without resolving, so that a page given by reference is still seen as a reference and not
  // as the page's dictionary.
  a->getNF(0, &obj);
  if (obj.isInt()) {
    // A page number counts from 0 in the array; INT_MAX has no successor.
    if (obj.getInt() == INT_MAX) {
      obj.free();
      return;
    }
    // [0 /Fit] therefore gives page 1.
    pageNum_ = obj.getInt() + 1;
    pageIsRef_ = false;
  } else if (obj.isRef()) {
    pageRef_.num = obj.getRefNum();
    pageRef_.gen = obj.getRefGen();
    pageIsRef_ = true;
  } else {
    obj.free();
    return;
  }
  obj.free();

  a->get(1, &obj);
  bool found = false;
  if (obj.isName()) {
    for (const KindName &k : kKindNames) {
      if (!strcmp(obj.getName(), k.name)) {
        kind_ = k.kind;
        found = true;
        break;
      }
    }
  }
  obj.free();
  if (!found) return;

  switch (kind_) {
    // For [3 0 R /XYZ 72 700 null] left is 72, top is 700 and changeZoom_ stays false. A missing
    // element counts as null; one of another type rejects the destination.
    case destXYZ: {
      double *fields[3] = {&left_, &top_, &zoom_};
      bool *flags[3] = {&changeLeft_, &changeTop_, &changeZoom_};
      for (int i = 0; i < 3; ++i) {
        *flags[i] = false;
        if (2 + i >= a->getLength()) continue;
        a->get(2 + i, &obj);
        if (obj.isNum()) {
          *fields[i] = obj.getNum();
          *flags[i] = true;
        } else if (!obj.isNull()) {
          obj.free();
          return;
        }
        obj.free();
      }
      ok_ = true;
      break;
    }
    case destFit:
    case destFitB:
      ok_ = true;
      break;
    case destFitH:
    case destFitBH:
      ok_ = getNumber(a, 2, &top_);
      break;
    case destFitV:
    case destFitBV:
      ok_ = getNumber(a, 2, &left_);
      break;
    case destFitR:
      // The array order is left, bottom, right, top; 6 is the page, the name and these four
      // numbers.
      ok_ = a->getLength() >= 6 && getNumber(a, 2, &left_) && getNumber(a, 3, &bottom_) &&
            getNumber(a, 4, &right_) && getNumber(a, 5, &top_);
      break;
  }
}

LinkDestination::LinkDestination(const LinkDestination &other)
    : kind_(other.kind_),
      pageIsRef_(other.pageIsRef_),
      left_(other.left_),
      bottom_(other.bottom_),
      right_(other.right_),
      top_(other.top_),
      zoom_(other.zoom_),
      changeLeft_(other.changeLeft_),
      changeTop_(other.changeTop_),
      changeZoom_(other.changeZoom_),
      ok_(true) {
  // Just the form of page in use is copied; the other keeps its default.
  if (pageIsRef_) {
    pageRef_ = other.pageRef_;
  } else {
    pageNum_ = other.pageNum_;
  }
}
