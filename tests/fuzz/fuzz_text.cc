// The text of page 1 of a document from arbitrary bytes: the page's content
// through the text device, then the page's text in reading order.  A budget
// of abort polls bounds the work on the page.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "content/ContentInterpreter.h"
#include "fuzz/FuzzSupport.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "text/TextOutputDev.h"
#include "util/GString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 18)) return 0;
  useDefaultEngineSettings();
  PdfDocument doc(reinterpret_cast<char *>(const_cast<uint8_t *>(data)),
                  static_cast<uint32_t>(size), nullptr, nullptr);
  if (!doc.isOk() || doc.getPageCount() < 1) return 0;
  PdfPage *page = doc.getPage(1);
  if (!page) return 0;
  TextOutputDev out(nullptr, false, false, false);
  const PdfRectangle *crop = page->getCropBox();
  double box[4] = {crop->x1, crop->y1, crop->x2, crop->y2};
  pagePolls = 0;
  {
    ContentInterpreter interp(doc.getXRef(), &out, 1, page->getResourceDict(), 72, 72, box, box,
                              page->getRotate(), out.getPurpose(), pagePollsSpent, nullptr);
    interp.drawContent(page->getContents(), true);
  }
  std::unique_ptr<GString> text(out.getText(-1e9, -1e9, 1e9, 1e9));
  return 0;
}
