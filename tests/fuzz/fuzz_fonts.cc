// The font list of the first pages of a document from arbitrary bytes: each
// page's content through the font listing device, with a callback that reads
// every string it is given.  A budget of abort polls bounds the work on a
// page.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "content/ContentInterpreter.h"
#include "export/FontOutputDev.h"
#include "fuzz/FuzzSupport.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"

namespace {

int __stdcall readFont(const char *name, int flags, const char *substitute, int kind, int page,
                       void *data) {
  size_t *sum = static_cast<size_t *>(data);
  *sum += strlen(name) + static_cast<size_t>(flags) + static_cast<size_t>(kind) +
          static_cast<size_t>(page) + (substitute ? strlen(substitute) : 0);
  return 0;
}

}  // namespace

// Keeps the listing's results alive, so the compiler cannot drop the work.
volatile size_t fontListSink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 18)) return 0;
  useDefaultEngineSettings();
  PdfDocument doc(reinterpret_cast<char *>(const_cast<uint8_t *>(data)),
                  static_cast<uint32_t>(size), nullptr, nullptr);
  if (!doc.isOk() || doc.getPageCount() < 1) return 0;
  size_t sum = 0;
  FontOutputDev out(readFont, &sum);
  int last = doc.getPageCount() < 3 ? doc.getPageCount() : 3;
  for (int n = 1; n <= last; ++n) {
    PdfPage *page = doc.getPage(n);
    if (!page) continue;
    const PdfRectangle *crop = page->getCropBox();
    double box[4] = {crop->x1, crop->y1, crop->x2, crop->y2};
    pagePolls = 0;
    out.startPage(n, nullptr);
    ContentInterpreter interp(doc.getXRef(), &out, 1, page->getResourceDict(), 72, 72, box, box,
                              page->getRotate(), out.getPurpose(), pagePollsSpent, nullptr);
    interp.drawContent(page->getContents(), true);
  }
  fontListSink = sum;
  return 0;
}
