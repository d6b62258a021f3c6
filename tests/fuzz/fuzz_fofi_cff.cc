// The CFF font-program parser: names, dictionaries, charsets, encodings and
// the CID-keyed maps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "font/FoFiType1C.h"
#include "util/GMem.h"

// Parses the whole input as one CFF font and, if that succeeds, calls its lookups and discards
// their results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::unique_ptr<FoFiType1C> font(
      FoFiType1C::createFromBuffer(reinterpret_cast<const char *>(data), static_cast<int>(size)));
  if (!font) return 0;
  font->getName();
  font->getEncoding();
  // The cap of 4096 bounds the loop whatever glyph count the font reports.
  for (int gid = 0; gid < font->getNumGlyphs() && gid < 4096; ++gid) {
    font->charsetSid(gid);
    font->fdForGlyph(gid);
  }
  int count = 0;
  gFree(font->cidToGlyphMap(&count));
  return 0;
}
