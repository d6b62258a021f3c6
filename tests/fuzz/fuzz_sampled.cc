// Sampled functions: the first byte chooses the grid and the sample width,
// the rest is the sample data.
#include <cstddef>
#include <cstdint>

#include "content/Function.h"
#include "fuzz/FuzzSupport.h"
#include "pdf/PdfObject.h"
#include "stream/MemStream.h"
#include "util/GMem.h"

// Builds a sampled function from the first byte's parameters and the remaining bytes, then
// evaluates it at six points if creation succeeds. Domain, Range and Size take leading parts of
// fixed arrays, as long as the chosen input and output counts need. The results are discarded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  static const int widths[] = {1, 2, 4, 8, 12, 16, 24, 32};
  // Byte 0x67 gives m = 4, n = 3 and, from its top three bits, 8-bit samples.
  int m = 1 + (data[0] & 3);
  int n = 1 + ((data[0] >> 2) & 1) * 2;
  PdfObject dict, v;
  dict.initDict(static_cast<CrossRefTable *>(nullptr));
  dict.dictAdd(gCopyString("FunctionType"), v.initInt(0));
  dict.dictAdd(gCopyString("BitsPerSample"), v.initInt(widths[data[0] >> 5]));
  const int domain[] = {0, 1, 0, 1, 0, 1, 0, 1};
  const int range[] = {0, 1, 0, 1, 0, 1};
  const int sizes[] = {2, 3, 1, 5};
  addNumberArray(&dict, "Domain", domain, 2 * m);
  addNumberArray(&dict, "Range", range, 2 * n);
  addNumberArray(&dict, "Size", sizes, m);
  PdfObject obj;
  obj.initStream(new MemStream(reinterpret_cast<const char *>(data + 1), 0,
                               static_cast<uint32_t>(size - 1), &dict));
  if (Function *f = Function::createFromObject(&obj)) {
    // -1 and 2 lie outside the domain of 0 to 1; x = 2 makes the inputs 2, -1, 1 and 6.
    const double inputs[] = {-1, 0, 0.3, 0.5, 1, 2};
    for (double x : inputs) {
      double in[funcMaxInputs] = {x, 1 - x, x / 2, x * 3};
      double out[funcMaxOutputs];
      f->transform(in, out);
    }
    delete f;
  }
  obj.free();
  return 0;
}
