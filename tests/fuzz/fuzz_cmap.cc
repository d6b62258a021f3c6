// CMap files through the settings' cache: the input is the CMap "Fuzz-H" of an
// in-memory archive, which may use itself or "Identity-H"; the same text is
// also parsed as a document's embedded CMap.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tools/archive/RarWriter.h"
#include "util/BuiltinArchive.h"
#include "config/EngineSettings.h"
#include "font/CMap.h"
#include "util/GString.h"

// Keeps the lookups from being optimised away.
static volatile uint32_t sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 16)) return 0;
  rarwriter::RarWriter w;
  w.addFile("CMaps\\Fuzz-H", std::string(reinterpret_cast<const char *>(data), size));
  std::string archive = w.finish();
  registerArchive("fuzz:cmap", reinterpret_cast<const unsigned char *>(archive.data()),
                  archive.size());
  static EngineSettings *settings = [] {
    EngineSettings *s = new EngineSettings();
    s->addCMapDir("Fuzz", "fuzz:cmap ext:CMaps\\");
    return s;
  }();
  // Walks the input itself as a string of codes.
  auto walk = [&](CMap *cmap) {
    const char *s = reinterpret_cast<const char *>(data);
    int left = static_cast<int>(size < 4096 ? size : 4096);
    uint32_t total = 0;
    while (left > 0) {
      int used = 0;
      total += cmap->getCID(s, left, &used);
      if (used < 1) break;
      s += used;
      left -= used;
    }
    sink = total;
    cmap->decRefCnt();
  };
  {
    CMapCache cache(settings);  // a fresh cache for every input
    if (CMap *cmap = cache.getCMap("Fuzz", "Fuzz-H")) walk(cmap);
  }
  GString text(reinterpret_cast<const char *>(data), static_cast<int>(size));
  if (CMap *cmap = CMap::parseEmbedded(settings, "Fuzz", "Fuzz-H", &text, "Identity-H")) walk(cmap);
  unregisterArchive("fuzz:cmap");
  return 0;
}
