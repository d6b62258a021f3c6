// The TrueType/OpenType parser: the table directory, cmaps, post names and
// the glyph lookups.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "font/FoFiTrueType.h"
#include "util/GMem.h"

// Parses the whole input as one font, then looks up glyphs by code and by name, discarding the
// results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::unique_ptr<FoFiTrueType> font(
      FoFiTrueType::createFromBuffer(reinterpret_cast<const char *>(data), static_cast<int>(size)));
  if (!font) return 0;
  for (int i = 0; i < font->getNumCmaps(); ++i) {
    // 0xF041 is 0x41 moved into the private use area, and 0x1F600 does not fit in 16 bits.
    for (int code : {0, 0x20, 0x41, 0xFF, 0xF041, 0x4E00, 0x1F600}) font->glyphForCode(i, code);
  }
  font->glyphForName("A");
  font->glyphForName(".notdef");
  int count = 0;
  gFree(font->cffCidToGlyphMap(&count));
  return 0;
}
