// Page 1 of a document from arbitrary bytes written through the PostScript
// device at a level code taken from the first byte; the output must pass the
// structural check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "postscript/PSOutputDev.h"
#include "support/PSStructure.h"

namespace {

void appendTo(void *data, const char *bytes, int length) {
  std::string *out = static_cast<std::string *>(data);
  if (length > 0 && out->size() < (1u << 26)) out->append(bytes, static_cast<size_t>(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1 << 18)) return 0;
  useDefaultEngineSettings();
  int level = data[0] % 6;
  std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  PdfDocument doc(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
  if (!doc.isOk() || doc.getPageCount() < 1) return 0;
  std::string ps;
  {
    PSOutputDev dev(appendTo, &ps, doc.getXRef(), doc.getCatalog(), 1, 1, psModePS,
                    static_cast<PSLevel>(level), 612, 792, false);
    if (!dev.isOk()) return 0;
    PdfPage *page = doc.getCatalog()->getPage(1);
    pagePolls = 0;
    if (page) {
      page->display(&dev, 72, 72, 0, false, true, -1, -1, -1, -1, true, doc.getCatalog(),
                    pagePollsSpent, nullptr);
    }
  }
  if (ps.size() < (1u << 26) && !pstest::structuralFault(ps).empty()) std::abort();
  return 0;
}
