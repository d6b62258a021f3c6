// JPEG 2000 decoding: JP2 files and bare codestreams, with the image
// parameters asked first as the image code does.
#include "fuzz/FuzzSupport.h"
#include "stream/DecoderBudgets.h"
#include "stream/MemStream.h"
#include "stream/jpx/JPXStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) return 0;
  // Images of at most 4 million samples keep every run short.
  static bool ready = [] {
    DecoderBudgets b = getDecoderBudgets();
    b.jpxSamples = uint64_t(1) << 22;
    setDecoderBudgets(b);
    return true;
  }();
  (void)ready;
  PdfObject none;
  none.initNull();
  auto *mem =
      new MemStream(reinterpret_cast<const char *>(data), 0, static_cast<uint32_t>(size), &none);
  JPXStream jpx(mem);
  int bits = 0, mode = 0;
  jpx.getImageParameters(&bits, &mode);
  // The decoding happens at reset; 64 KB of output show the rows.
  drainStream(&jpx, 1 << 16);
  return 0;
}
