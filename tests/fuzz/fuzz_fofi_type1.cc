// The Type 1 font-file header parser (name and encoding).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "font/FoFiType1.h"

// Keeps the lookups from being optimised away.
static volatile size_t sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::unique_ptr<FoFiType1> font(
      FoFiType1::createFromBuffer(reinterpret_cast<const char *>(data), static_cast<int>(size)));
  if (!font) return 0;
  font->fontName();
  if (const char *const *enc = font->encodingNames()) {
    size_t total = 0;
    for (int i = 0; i < 256; ++i) total += enc[i] ? enc[i][0] : 0;
    sink = total;
  }
  return 0;
}
