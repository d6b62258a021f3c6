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
  a->getNF(0, &obj);
  if (obj.isInt()) {
    // A page number counts from 0 in the array; INT_MAX has no successor.
    if (obj.getInt() == INT_MAX) {
      obj.free();
      return;
    }
    pageNum = obj.getInt() + 1;
    pageIsRef = false;
  } else if (obj.isRef()) {
    pageRef.num = obj.getRefNum();
    pageRef.gen = obj.getRefGen();
    pageIsRef = true;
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
        kind = k.kind;
        found = true;
        break;
      }
    }
  }
  obj.free();
  if (!found) return;

  switch (kind) {
    case destXYZ: {
      double *fields[3] = {&left, &top, &zoom};
      bool *flags[3] = {&changeLeft, &changeTop, &changeZoom};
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
      ok = true;
      break;
    }
    case destFit:
    case destFitB:
      ok = true;
      break;
    case destFitH:
    case destFitBH:
      ok = getNumber(a, 2, &top);
      break;
    case destFitV:
    case destFitBV:
      ok = getNumber(a, 2, &left);
      break;
    case destFitR:
      ok = a->getLength() >= 6 && getNumber(a, 2, &left) && getNumber(a, 3, &bottom) &&
           getNumber(a, 4, &right) && getNumber(a, 5, &top);
      break;
  }
}

LinkDestination::LinkDestination(const LinkDestination &other)
    : kind(other.kind),
      pageIsRef(other.pageIsRef),
      left(other.left),
      bottom(other.bottom),
      right(other.right),
      top(other.top),
      zoom(other.zoom),
      changeLeft(other.changeLeft),
      changeTop(other.changeTop),
      changeZoom(other.changeZoom),
      ok(true) {
  if (pageIsRef) {
    pageRef = other.pageRef;
  } else {
    pageNum = other.pageNum;
  }
}
