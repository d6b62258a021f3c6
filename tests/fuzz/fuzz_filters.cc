// The simple decode filters (LZW with its predictors, ASCIIHex, ASCII85,
// RunLength) through the filter factory.  The first byte picks the filter and
// its parameters; the rest is the encoded data.
#include "fuzz/FuzzSupport.h"
#include "stream/FilterFactory.h"
#include "stream/MemStream.h"
#include "util/GMem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  static const char *const names[] = {"LZWDecode", "ASCIIHexDecode", "ASCII85Decode",
                                      "RunLengthDecode"};
  static const int predictors[] = {1, 2, 10, 15};
  const char *name = names[data[0] & 3];
  PdfObject params, v;
  params.initDict(static_cast<CrossRefTable *>(nullptr));
  params.dictAdd(gCopyString("Predictor"), v.initInt(predictors[(data[0] >> 2) & 3]));
  params.dictAdd(gCopyString("Columns"), v.initInt(1 + ((data[0] >> 4) & 7)));
  params.dictAdd(gCopyString("EarlyChange"), v.initInt(data[0] >> 7));
  PdfObject none;
  none.initNull();
  Stream *mem = new MemStream(reinterpret_cast<const char *>(data + 1), 0,
                              static_cast<uint32_t>(size - 1), &none);
  Stream *str = makeDecodeFilter(name, mem, &params);
  drainStream(str);
  delete str;
  params.free();
  return 0;
}
