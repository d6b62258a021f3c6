// ToUnicode CMaps come straight from documents: parse one as 8-bit and as
// 16-bit codes, then read every code back.
#include <cstddef>
#include <cstdint>

#include "font/ToUnicodeMap.h"
#include "util/GString.h"

// Keeps the lookups from being optimised away.
static volatile uint32_t sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) return 0;
  GString buf(reinterpret_cast<const char *>(data), static_cast<int>(size));
  for (int bits : {8, 16}) {
    ToUnicodeMap *m = ToUnicodeMap::parse(&buf, bits);
    uint32_t u[8];
    uint32_t total = 0;
    // Codes up to 16 bits: a map may reach 2^24 entries, and reading them all
    // would only time the loop.
    int n = m->getLength() < 0x10000 ? m->getLength() : 0x10000;
    for (int code = 0; code < n; ++code) {
      int k = m->mapToUnicode(static_cast<uint32_t>(code), u, 8);
      for (int i = 0; i < k; ++i) total += u[i];
    }
    sink = total;
    m->merge(&buf, 24 - bits);
    m->decRefCnt();
  }
  return 0;
}
