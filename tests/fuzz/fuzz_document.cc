// A whole document from arbitrary bytes: the cross-reference table (read or
// rebuilt), every object and stream, every page, outline item and label, with
// the passwords of the encrypted fixtures so that decryption runs too.
#include <cstddef>
#include <cstdint>

#include "pdf/PdfDocumentWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) return 0;
  if (walkDocument(data, size) == 4) walkDocument(data, size, nullptr, nullptr, "user");
  return 0;
}
