// Page rendering of PDFFile: the long-lived render device (made when a viewer
// takes the document, or for one page-bitmap call) and the page display into
// it.
#include "api/PDFFile.h"
#include "pdf/CrossRefTable.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "content/Annot.h"
#include "raster/SplashOutputDev.h"
#include "text/TextOutputDev.h"

int PDFFile::createRenderDevices(uint8_t paperRed, uint8_t paperGreen, uint8_t paperBlue) {
  RecursiveLockGuard hold(lock);
  if (renderDevice) return 1;
  if (!document) return 0;
  SplashColor paper = {paperRed, paperGreen, paperBlue};
  renderDevice.reset(new SplashOutputDev(splashModeBGR8, 4, false, paper, true, true, purposeView));
  // Words in reading order for the viewer's search and selection.
  textQueryDevice.reset(new TextOutputDev(nullptr, false, false, false));
  if (!textQueryDevice->isOk()) {
    textQueryDevice.reset();
    renderDevice.reset();
    return 0;
  }
  renderDevice->startDocument(document->getXRef());
  return 1;
}

void PDFFile::deleteRenderDevices() {
  RecursiveLockGuard hold(lock);
  renderDevice.reset();
  textQueryDevice.reset();
  annotList.reset();
  annotPage = 0;
}

int PDFFile::renderPage(int page, int sliceX, int sliceY, int sliceW, int sliceH, int rotation,
                        double hDPI, double vDPI, int purposeCode, AbortCheckFunc abortCheck,
                        void *abortData) {
  if (page < 1 || page > pageCount) return 0;
  RecursiveLockGuard hold(lock);
  if (!document || !renderDevice) return 0;
  PdfPage *p = document->getPage(page);
  if (!p) return 0;
  // Resolutions that are not positive numbers give a one-pixel page.
  if (!(hDPI > 0) || hDPI > 1e5) hDPI = 1e-3;
  if (!(vDPI > 0) || vDPI > 1e5) vDPI = 1e-3;
  int savedPurpose = renderDevice->getPurpose();
  renderDevice->setPurpose(purposeCode);
  p->display(renderDevice.get(), hDPI, vDPI, rotation, false, true, sliceX, sliceY, sliceW, sliceH,
             false, document->getCatalog(), abortCheck, abortData);
  renderDevice->setPurpose(savedPurpose);
  return 1;
}

SplashRasterBitmap *PDFFile::getBitmap(int take) {
  RecursiveLockGuard hold(lock);
  // A page over the bitmap budget was drawn into one pixel: no bitmap.
  if (!renderDevice || renderDevice->pageBitmapTooLarge()) return nullptr;
  return take ? renderDevice->takeBitmap() : renderDevice->getBitmap();
}
