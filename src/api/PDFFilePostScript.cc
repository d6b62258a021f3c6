// The PostScript set-up of a document: one PostScript device per print job,
// pages placed through the placement record and the two page hooks.
#include <string>

#include "api/PDFFile.h"
#include "config/EngineSettings.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "postscript/PSOutputDev.h"

namespace {

void pageStartHook(PSOutputDev *, void *) {}

// Ends the sheet when the record says the page completes it.
void pageEndHook(PSOutputDev *dev, void *data) {
  const PDFFile *file = static_cast<const PDFFile *>(data);
  if (file->getPSPlacement().endsSheet) dev->write("showpage\n");
}

}  // namespace

int PDFFile::beginPSOutput(void (*callback)(void *data, const char *bytes, int length), void *data,
                           int firstPage, int lastPage, int pageCountOverride, int mode, int x1,
                           int y1, int x2, int y2, int, int level) {
  CriticalSectionLock hold(lock);
  delete psDevice;
  psDevice = nullptr;
  if (!document || !document->getCatalog() || !callback) return 0;
  if (firstPage < 1 || lastPage > pageCount || firstPage > lastPage) return 0;
  EngineSettings *settings = globalEngineSettings.load();
  if (level < 0) level = settings ? settings->getPSLevel() : psLevel2;
  if (level < psLevel1 || level > psLevel3Sep) level = psLevel2;
  int paperWidth = settings ? settings->getPSPaperWidth() : 612;
  int paperHeight = settings ? settings->getPSPaperHeight() : 792;
  if (x2 > x1 && y2 > y1) {
    paperWidth = x2 - x1;
    paperHeight = y2 - y1;
  }
  PSOutMode outMode = mode == 1 ? psModeEPS : psModePS;
  psDevice = new PSOutputDev(callback, data, document->getXRef(), document->getCatalog(), firstPage,
                             lastPage, outMode, static_cast<PSLevel>(level), paperWidth,
                             paperHeight, true);
  if (!psDevice->isOk()) return 0;
  psPlacement = {};
  int shownLast = lastPage;
  if (pageCountOverride > 0 && pageCountOverride < 1 << 20) {
    shownLast = firstPage + pageCountOverride - 1;
  }
  psDevice->writeHeader(firstPage, shownLast);
  psDevice->writeProlog();
  psDevice->writeDocSetup();
  if (outMode == psModePS) {
    bool duplex = settings && settings->getPSDuplex();
    psDevice->write(std::to_string(paperWidth) + " " + std::to_string(paperHeight) +
                    (duplex ? " true" : " false") + " _su\n");
    if (settings && settings->getPSOPI()) psDevice->write("/opiMatrix matrix currentmatrix def\n");
  }
  psDevice->setPageHooks(pageStartHook, this, pageEndHook, this);
  return 1;
}

int PDFFile::writePSPage(int page, int rotation, float hRes, float vRes, int cellLeft, int cellTop,
                         int cellRight, int cellBottom, int centreX, int centreY, int endsSheet) {
  CriticalSectionLock hold(lock);
  if (!document || !psDevice || page < 1 || page > pageCount) return 0;
  psPlacement = {rotation,
                 static_cast<int32_t>(hRes),
                 static_cast<int32_t>(vRes),
                 cellLeft,
                 cellTop,
                 cellRight,
                 cellBottom,
                 centreX,
                 centreY,
                 endsSheet};
  PdfPage *p = document->getCatalog()->getPage(page);
  if (!p) return 0;
  p->display(psDevice, 72, 72, 0, false, true, -1, -1, -1, -1, true, document->getCatalog(),
             nullptr, nullptr);
  return 1;
}

int PDFFile::endPSOutput() {
  CriticalSectionLock hold(lock);
  if (!psDevice) return 0;
  int ok = psDevice->isOk() ? 1 : 0;
  if (ok) psDevice->writeTrailer(false);
  delete psDevice;
  psDevice = nullptr;
  return ok;
}
