// Page 1 of a document from arbitrary bytes written through the PostScript
// device at a level code taken from the first byte; the output must pass the
// structural check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/PSStructureCheck.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "postscript/PSOutputDev.h"

namespace {

// Output past this is dropped, and a page whose output is cut is not checked.
const size_t kKeptBytes = 1u << 24;
// The page stops at its next poll once its output passes this: a small
// document can ask for huge images, and their hex text says nothing new.
const size_t kPageBytes = 1u << 22;

void appendTo(void *data, const char *bytes, int length) {
  std::string *out = static_cast<std::string *>(data);
  if (length > 0 && out->size() <= kKeptBytes) out->append(bytes, static_cast<size_t>(length));
}

int pageSpent(void *data) {
  return pagePollsSpent(nullptr) || static_cast<std::string *>(data)->size() > kPageBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1 << 18)) return 0;
  useDefaultEngineSettings();
  int level = data[0] % 6;
  std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  PdfDocument doc(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
  if (!doc.isOk() || doc.getPageCount() < 1) return 0;
  PdfPage *page = doc.getCatalog()->getPage(1);
  if (!page) return 0;
  std::string ps;
  {
    PSOutputDev dev(appendTo, &ps, doc.getXRef(), doc.getCatalog(), 1, 1, psModePS, 0, 0, 612, 792,
                    false, 0, false, level);
    if (!dev.isOk()) return 0;
    pagePolls = 0;
    page->display(&dev, 72, 72, 0, false, true, -1, -1, -1, -1, true, doc.getCatalog(), pageSpent,
                  &ps);
  }
  if (ps.size() <= kKeptBytes) {
    std::string fault = fuzzStructuralFault(ps);
    if (!fault.empty()) {
      std::fprintf(stderr, "PostScript output: %s\n", fault.c_str());
      std::abort();
    }
  }
  return 0;
}
