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

#include "content/ContentInterpreter.h"

int PDFFile::createRenderDevices(uint8_t paperRed, uint8_t paperGreen, uint8_t paperBlue) {
  CriticalSectionLock hold(lock);
  if (renderDevice) return 1;
  if (!document) return 0;
  SplashColor paper = {paperRed, paperGreen, paperBlue};
  renderDevice = new SplashOutputDev(splashModeBGR8, 4, false, paper, true, true, purposeView);
  // Words in reading order for the viewer's search and selection.
  textQueryDevice = new TextOutputDev(nullptr, false, false, false);
  if (!textQueryDevice->isOk()) {
    delete textQueryDevice;
    textQueryDevice = nullptr;
    delete renderDevice;
    renderDevice = nullptr;
    return 0;
  }
  renderDevice->startDocument(document->getXRef());
  return 1;
}

void PDFFile::deleteRenderDevices() {
  CriticalSectionLock hold(lock);
  delete renderDevice;
  renderDevice = nullptr;
  delete textQueryDevice;
  textQueryDevice = nullptr;
  delete annotList;
  annotList = nullptr;
  annotPage = 0;
}

namespace {

// Runs the page's content into the device over its crop box, at the
// resolutions and with the rotation added to the page's own.
void displayPage(PdfDocument *doc, PdfPage *page, int pageNum, OutputDev *out, double hDPI,
                 double vDPI, int rotation, AbortCheckFunc abortCheck, void *abortData) {
  int rotate = (page->getRotate() + rotation) % 360;
  if (rotate < 0) rotate += 360;
  const PdfRectangle *crop = page->getCropBox();
  double box[4] = {crop->x1, crop->y1, crop->x2, crop->y2};
  int ocMask = doc->getCatalog() ? (int)doc->getCatalog()->getOCMask() : 7;
  ContentInterpreter interp(doc->getXRef(), out, pageNum, page->getResourceDict(), hDPI, vDPI, box,
                            box, rotate, ocMask, abortCheck, abortData);
  PdfObject contents;
  page->getContents()->fetch(doc->getXRef(), &contents);
  interp.drawContent(&contents, true, page->getContents());
  contents.free();
}

}  // namespace

int PDFFile::renderPage(int page, int, int, int, int, int rotation, double hDPI, double vDPI,
                        int purposeCode, RenderAbortCheck abortCheck, void *abortData) {
  if (page < 1 || page > pageCount) return 0;
  CriticalSectionLock hold(lock);
  if (!document || !renderDevice) return 0;
  PdfPage *p = document->getPage(page);
  if (!p) return 0;
  // Resolutions that are not positive numbers give a one-pixel page.
  if (!(hDPI > 0) || hDPI > 1e5) hDPI = 1e-3;
  if (!(vDPI > 0) || vDPI > 1e5) vDPI = 1e-3;
  int savedPurpose = renderDevice->getPurpose();
  renderDevice->setPurpose(purposeCode);
  displayPage(document, p, page, renderDevice, hDPI, vDPI, rotation, abortCheck, abortData);
  renderDevice->setPurpose(savedPurpose);
  return 1;
}

SplashRasterBitmap *PDFFile::getBitmap(int take) {
  CriticalSectionLock hold(lock);
  if (!renderDevice) return nullptr;
  return take ? renderDevice->takeBitmap() : renderDevice->getBitmap();
}
