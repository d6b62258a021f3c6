// The tokenizer and the parser over arbitrary bytes, with every stream
// object's filter chain (the dictionary names the filters) read to its end.
#include "fuzz/FuzzSupport.h"
#include "pdf/PdfParser.h"
#include "pdf/PdfTokenizer.h"
#include "stream/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) return 0;
  PdfObject none;
  none.initNull();
  auto *mem =
      new MemStream(reinterpret_cast<const char *>(data), 0, static_cast<uint32_t>(size), &none);
  PdfParser parser(nullptr, new PdfTokenizer(nullptr, mem), true);
  for (int i = 0; i < 10000; ++i) {
    PdfObject obj;
    parser.readObject(&obj);
    bool eof = obj.isEOF();
    if (obj.isStream()) drainStream(obj.getStream());
    obj.free();
    if (eof) break;
  }
  return 0;
}
