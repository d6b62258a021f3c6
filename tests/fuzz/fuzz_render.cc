// Page 1 of a document from arbitrary bytes, rendered at 9 dpi.  The
// interpreter polls the abort check every few operators; a budget of polls
// bounds the work on one page.
#include <cstddef>
#include <cstdint>

#include "api/PDFFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 18)) return 0;
  useDefaultEngineSettings();
  PDFFile file;
  if (!file.openFromMemory(reinterpret_cast<const char *>(data), static_cast<int>(size), nullptr,
                           nullptr))
    return 0;
  pagePolls = 0;
  if (file.getPageCount() > 0 && file.createRenderDevices(255, 255, 255))
    file.renderPage(1, -1, -1, -1, -1, 0, 9, 9, 1, pagePollsSpent, nullptr);
  return 0;
}
