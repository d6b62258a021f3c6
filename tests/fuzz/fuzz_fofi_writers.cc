// The font converters: a CFF font written as Type 1, CIDFontType 0 and Type
// 0 fonts; a TrueType or OpenType font written as Type 42, CIDFontType 2 and
// Type 0 fonts, its CFF table converted, and the font rewritten for the
// rasteriser.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "font/FoFiTrueType.h"
#include "font/FoFiType1C.h"

namespace {

// Counts the output; the converters must finish whatever the font holds.
void countBytes(void *stream, const char *, int length) {
  *static_cast<size_t *>(stream) += static_cast<size_t>(length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) return 0;
  const char *bytes = reinterpret_cast<const char *>(data);
  int length = static_cast<int>(size);
  size_t out = 0;
  if (std::unique_ptr<FoFiType1C> cff(FoFiType1C::createFromBuffer(bytes, length)); cff) {
    cff->writeType1Font(nullptr, nullptr, true, countBytes, &out);
    cff->writeType1Font("F", nullptr, false, countBytes, &out);
    if (cff->isCIDKeyed()) {
      cff->writeCIDType0Font("F", countBytes, &out);
      cff->writeType0Font("F", countBytes, &out);
    }
  }
  if (std::unique_ptr<FoFiTrueType> tt(FoFiTrueType::createFromBuffer(bytes, length)); tt) {
    uint16_t codeToGID[256];
    for (int i = 0; i < 256; ++i) codeToGID[i] = static_cast<uint16_t>(i);
    const char *encoding[256] = {};
    encoding[65] = "A";
    encoding[66] = "a b";
    tt->writeType42("F", encoding, codeToGID, countBytes, &out);
    tt->writeCidType2("F", codeToGID, 256, true, countBytes, &out);
    tt->writeCidType2("F", nullptr, 0, false, countBytes, &out);
    tt->writeType0("F", nullptr, 0, true, countBytes, &out);
    tt->rewriteForRasterizer(countBytes, &out, nullptr, nullptr);
    tt->rewriteForRasterizer(countBytes, &out, "Name", codeToGID);
    tt->convertCffToType1(nullptr, nullptr, true, countBytes, &out);
    tt->convertCffToCIDType0("F", countBytes, &out);
    tt->convertCffToType0("F", countBytes, &out);
  }
  return 0;
}
