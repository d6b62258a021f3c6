// PostScript calculator functions: the input is the program text.
#include <cstddef>
#include <cstdint>

#include "content/Function.h"
#include "fuzz/FuzzSupport.h"
#include "pdf/PdfObject.h"
#include "stream/MemStream.h"
#include "util/GMem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  PdfObject dict, type;
  dict.initDict(static_cast<CrossRefTable *>(nullptr));
  dict.dictAdd(gCopyString("FunctionType"), type.initInt(4));
  // Two pairs in Domain make two inputs, and three pairs in Range make three outputs.
  const double domain[] = {0, 1, -10, 10};
  const double range[] = {-100, 100, -100, 100, -100, 100};
  addNumberArray(&dict, "Domain", domain, 4);
  addNumberArray(&dict, "Range", range, 6);
  PdfObject obj;
  obj.initStream(new MemStream(reinterpret_cast<const char *>(data), 0, (uint32_t)size, &dict));
  if (Function *f = Function::createFromObject(&obj)) {
    // All three points lie within Domain, the last at its upper corner.
    const double inputs[][2] = {{0, 0}, {0.5, -3}, {1, 10}};
    for (const auto &in : inputs) {
      // The arrays have the full maximum sizes because transform is given no lengths; the inputs
      // after the first two are zero.
      double x[funcMaxInputs] = {in[0], in[1]};
      double out[funcMaxOutputs];
      f->transform(x, out);
    }
    delete f;
  }
  obj.free();
  return 0;
}
