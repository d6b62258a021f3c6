// The cross-reference table of a document: where each indirect object lives,
// and the fetch of objects by number and generation.
#pragma once

#include <cstdint>

class PdfObject;

class CrossRefTable {
 public:
  CrossRefTable() = default;
  ~CrossRefTable() = default;

  // The object numbered num with generation gen, copied into out (which the
  // caller then owns); a null object when it does not exist.
  PdfObject *fetch(int num, int gen, PdfObject *out);
};
