// JPEG decoding.  The first byte chooses the ColorTransform parameter.
#include "fuzz/FuzzSupport.h"
#include "stream/DCTStream.h"
#include "stream/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The selector byte must be there, or size - 1 below would wrap around.
  if (size < 1 || size > (1 << 20)) return 0;
  // Maps the byte to -1, 0 or 1; for example 5 gives 5 % 3 - 1 = 1.
  int colorXform = static_cast<int>(data[0] % 3) - 1;
  PdfObject none;
  none.initNull();
  auto *mem = new MemStream(reinterpret_cast<const char *>(data + 1), 0,
                            static_cast<uint32_t>(size - 1), &none);
  DCTStream dct(mem, colorXform);
  drainStream(&dct);
  return 0;
}
