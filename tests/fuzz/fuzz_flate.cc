// Flate decoding, with and without the PNG and TIFF predictors.  The first
// byte chooses the predictor parameters.
#include "fuzz/FuzzSupport.h"
#include "stream/FlateStream.h"
#include "stream/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  static const int predictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
  int predictor = predictors[data[0] & 7];
  int colors = 1 + ((data[0] >> 3) & 3);
  int bits = 1 << ((data[0] >> 5) & 3);  // 1, 2, 4, 8
  PdfObject none;
  none.initNull();
  auto *mem = new MemStream(reinterpret_cast<const char *>(data + 1), 0,
                            static_cast<uint32_t>(size - 1), &none);
  FlateStream flate(mem, predictor, 7, colors, bits);
  drainStream(&flate);
  return 0;
}
