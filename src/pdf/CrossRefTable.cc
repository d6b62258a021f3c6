#include "pdf/CrossRefTable.h"

#include "pdf/PdfObject.h"

PdfObject *CrossRefTable::fetch(int, int, PdfObject *out) {
  // No entries are read yet: every object is missing.
  out->initNull();
  return out;
}
