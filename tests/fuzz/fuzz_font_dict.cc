// Font dictionaries: the input is one PDF object (a simple or Type 0 font
// dictionary, say) and, after a NUL, a string shown with the font.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/EngineSettings.h"
#include "font/GfxFont.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfParser.h"
#include "pdf/PdfTokenizer.h"
#include "stream/MemStream.h"

// Parses the bytes before the first NUL as one object and, when it is a dictionary, builds a font
// from it. The bytes after the NUL are then walked as a string, one character at a time. Without a
// NUL the font is only built and destroyed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 16)) return 0;
  static EngineSettings *settings = [] {
    auto s = std::make_shared<EngineSettings>();
    installEngineSettings(s);
    return s.get();
  }();
  (void)settings;
  const char *bytes = reinterpret_cast<const char *>(data);
  const char *nul = static_cast<const char *>(memchr(bytes, 0, size));
  // For the 7 bytes "<<>>", NUL, "AB", dictLen is 4 and the string length below is 7 - 4 - 1 = 2.
  size_t dictLen = nul ? static_cast<size_t>(nul - bytes) : size;
  PdfObject none;
  none.initNull();
  Stream *str = new MemStream(bytes, 0, static_cast<uint32_t>(dictLen), &none);
  PdfParser parser(nullptr, new PdfTokenizer(nullptr, str), true);
  PdfObject obj;
  parser.readObject(&obj);
  if (obj.isDict()) {
    std::unique_ptr<GfxFont> font(GfxFont::makeFont(nullptr, "F", PdfRef{1, 0}, obj.getDict()));
    if (font->isOk() && nul) {
      const char *s = nul + 1;
      int len = static_cast<int>(size - dictLen - 1);
      uint32_t code, u[8];
      int uLen;
      double dx, dy, ox, oy;
      while (len > 0) {
        int n = font->getNextChar(s, len, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
        // A step of 0 would never end the loop, and one past len would carry s beyond the input.
        if (n < 1 || n > len) abort();
        s += n;
        len -= n;
      }
    }
  }
  obj.free();
  return 0;
}
