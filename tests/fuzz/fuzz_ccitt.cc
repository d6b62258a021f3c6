// Fax decoding.  The first three bytes choose K, the flags, the width and the
// row count.
#include "fuzz/FuzzSupport.h"
#include "stream/CCITTFaxStream.h"
#include "stream/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3 || size > (1 << 20)) return 0;
  int k = static_cast<int>(data[0] % 3) - 1;
  bool endOfLine = data[0] & 0x04, byteAlign = data[0] & 0x08;
  bool endOfBlock = !(data[0] & 0x10), blackIs1 = data[0] & 0x20;
  int columns = data[1] * 9 + (data[0] >> 6);
  int rows = data[2];
  PdfObject none;
  none.initNull();
  auto *mem = new MemStream(reinterpret_cast<const char *>(data + 3), 0,
                            static_cast<uint32_t>(size - 3), &none);
  CCITTFaxStream fax(mem, k, endOfLine, byteAlign, columns, rows, endOfBlock, blackIs1);
  drainStream(&fax);
  return 0;
}
