// Small builders of objects for tests; each returns a record the caller
// owns (free it, or hand it to an array or dictionary that takes it).
#pragma once

#include <initializer_list>
#include <utility>

#include "pdf/PdfObject.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace objtest {

inline PdfObject num(double v) {
  PdfObject o;
  if (v == (int)v) {
    o.initInt((int)v);
  } else {
    o.initReal(v);
  }
  return o;
}
inline PdfObject name(const char *n) {
  PdfObject o;
  o.initName(n);
  return o;
}
inline PdfObject str(const char *s) {
  PdfObject o;
  o.initString(new GString(s));
  return o;
}
inline PdfObject null() {
  PdfObject o;
  o.initNull();
  return o;
}
inline PdfObject ref(int n, int g) {
  PdfObject o;
  o.initRef(n, g);
  return o;
}
inline PdfObject arr(std::initializer_list<PdfObject> elems) {
  PdfObject o;
  o.initArray(nullptr);
  for (PdfObject e : elems) o.arrayAdd(&e);
  return o;
}
inline PdfObject dict(std::initializer_list<std::pair<const char *, PdfObject>> entries) {
  PdfObject o;
  o.initDict((CrossRefTable *)nullptr);
  for (auto e : entries) o.dictAdd(gCopyString(e.first), &e.second);
  return o;
}

}  // namespace objtest
