// JBIG2 decoding, with and without globals.  The first byte chooses: bit 0
// set means the input is cut at the position the next two bytes give, the
// first part being the globals stream and the rest the image's own data.
// Budgets are smaller than the engine's so that a run stays fast.
#include "fuzz/FuzzSupport.h"
#include "stream/DecoderBudgets.h"
#include "stream/MemStream.h"
#include "stream/jbig2/JBIG2Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3 || size > (1 << 16)) return 0;
  static bool ready = [] {
    DecoderBudgets b;
    b.jbig2BitmapBytes = 1 << 13;
    b.jbig2StreamBytes = 1 << 20;
    b.jbig2Symbols = 1 << 12;
    b.jbig2Work = 1 << 18;
    setDecoderBudgets(b);
    return true;
  }();
  (void)ready;
  PdfObject none, globals;
  none.initNull();
  const char *bytes = reinterpret_cast<const char *>(data + 3);
  uint32_t length = static_cast<uint32_t>(size - 3);
  uint32_t cut = 0;
  if (data[0] & 1) {
    cut = ((static_cast<uint32_t>(data[1]) << 8) | data[2]) % (length + 1);
    globals.initStream(new MemStream(bytes, 0, cut, &none));
  }
  JBIG2Stream s(new MemStream(bytes, cut, length - cut, &none), &globals);
  globals.free();
  drainStream(&s);
  return 0;
}
