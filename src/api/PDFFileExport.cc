// PDFFile's export and font list: the pages of a range run through a device
// made for the call.
#include <memory>
#include <utility>
#include <vector>

#include "api/PDFFile.h"
#include "config/EngineSettings.h"
#include "export/BmpOutputDev.h"
#include "export/FontOutputDev.h"
#include "export/XmlOutputDev.h"
#include "pdf/CrossRefTable.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "text/TextOutputDev.h"

namespace {

// Marks the document busy while a call can reach a host callback: the
// document must outlive the callback, also when an allocation failure leaves
// the call.
class BusyMark {
 public:
  // The counter is held by reference and must outlive the mark. Marks nest: each adds one and
  // takes one away, so the count falls back to its earlier value only when the outermost mark
  // ends.
  explicit BusyMark(int &count) : count_(count) { ++count_; }
  ~BusyMark() { --count_; }
  // A copy would count down a second time for a single count up, so copying is ruled out.
  BusyMark(const BusyMark &) = delete;
  BusyMark &operator=(const BusyMark &) = delete;

 private:
  int &count_;
};

}  // namespace

// Returns 0 without a document or when the range leaves the file, otherwise 1, even if the
// callback ended the walk early. A reversed range is put in order first: 5 to 2 runs as 2 to 5.
int PDFFile::listFonts(int firstPage, int lastPage, TVD_FontListCallback callback, void *data) {
  if (firstPage > lastPage) std::swap(firstPage, lastPage);
  RecursiveLockGuard hold(lock);
  if (!document || firstPage < 1 || lastPage > pageCount) return 0;
  std::unique_ptr<FontOutputDev> dev(new FontOutputDev(callback, data));
  BusyMark mark(busy_);
  // A stop request is tested here between pages and through abortCheck within a page, so no
  // further page starts after it.
  for (int page = firstPage; page <= lastPage && !dev->stopRequested(); ++page) {
    PdfPage *p = document->getPage(page);
    if (!p) continue;
    p->displayWhole(dev.get(), 72, 72, 0, false, true, false, document->getCatalog(),
                    &FontOutputDev::abortCheck, dev.get());
  }
  return 1;
}

// Negative results tell what failed: -10 for the document or the range, -20 for the format, -30
// for the output name or a device that is not ready. Otherwise the device's own result code comes
// back.
int PDFFile::exportPages(const char *outputName, int format, int firstPage, int lastPage,
                         TVD_ExportPageCallback pageCallback, void *pageData,
                         AbortCheckFunc abortCheck, void *abortData) {
  if (firstPage > lastPage) std::swap(firstPage, lastPage);
  if (!document || firstPage < 1 || lastPage > pageCount) return -10;
  if (format < 1 || format > 3) return -20;
  if (!outputName) return -30;
  EngineSettings *settings = getEngineSettings();
  double bitmapDPI = settings ? settings->getBitmapDPI() : 72;
  // Resolutions that are not positive give a one-pixel page, as rendering does.
  if (!(bitmapDPI > 0) || bitmapDPI > 1e5) bitmapDPI = 1e-3;
  std::vector<char> info;
  if (format == 3) {
    // One zeroed block holds all slots, so a slot left unfilled reads as an empty string. It is
    // declared ahead of the device and so outlives the pointers handed to it.
    info.assign(kInfoSlotCount * kInfoSlotSize, 0);
    getDocInfo(info.data());
  }
  RecursiveLockGuard hold(lock);
  // The first test ran without the lock, so the document may have gone since then.
  if (!document) return -10;
  std::unique_ptr<OutputDev> dev;
  double dpi = 72;
  if (format == 1) {
    dev.reset(new TextOutputDev(outputName, false, true, false));
  } else if (format == 2) {
    SplashColor white = {255, 255, 255};
    auto bmp = std::make_unique<BmpOutputDev>(outputName, white);
    bmp->startDocument(document->getXRef());
    dev = std::move(bmp);
    dpi = bitmapDPI;
  } else {
    const char *texts[kInfoSlotCount];
    for (int i = 0; i < kInfoSlotCount; ++i) texts[i] = info.data() + i * kInfoSlotSize;
    auto xml = std::make_unique<XmlOutputDev>(outputName, getFileName(), texts,
                                              document->getXRef()->getEngineSettingsRef());
    xml->setXRef(document->getXRef());
    if (settings && (settings->getExportFlags() & xmlExportEmbeddedImage)) dpi = bitmapDPI;
    dev = std::move(xml);
  }
  if (!dev) return -20;
  if (!dev->isOk()) return -30;
  BusyMark mark(busy_);
  for (int page = firstPage; page <= lastPage; ++page) {
    // A zero from the callback skips this page only: refusing page 2 of 1 to 3 still exports 1 and
    // 3.
    if (pageCallback && !pageCallback(page, pageData)) continue;
    PdfPage *p = document->getPage(page);
    if (!p) continue;
    p->displayWhole(dev.get(), dpi, dpi, 0, false, true, false, document->getCatalog(), abortCheck,
                    abortData);
  }
  return dev->getResultCode();
}
