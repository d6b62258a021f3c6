// Page display: the page's content run through the content interpreter onto
// an output device.
#include <memory>

#include "content/ContentInterpreter.h"
#include "content/OutputDev.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfPage.h"

void PdfPage::display(OutputDev *out, double hDPI, double vDPI, int rotation, bool useMediaBox,
                      bool crop, int sliceX, int sliceY, int sliceW, int sliceH, bool printing,
                      DocumentCatalog *catalog, AbortCheckFunc abortCheck, void *abortData) {
  if (!out->checkPageSlice(this, hDPI, vDPI, rotation, useMediaBox, crop, sliceX, sliceY, sliceW,
                           sliceH, printing, catalog, abortCheck, abortData)) {
    return;
  }
  int rotate = rotation + getRotate();
  if (rotate >= 360) {
    rotate -= 360;
  } else if (rotate < 0) {
    rotate += 360;
  }

  PdfRectangle box;
  getBoxForRotation(hDPI, vDPI, rotate, useMediaBox, out->isUpsideDown(), sliceX, sliceY, sliceW,
                    sliceH, &box, &crop);
  const PdfRectangle *cropBox = getCropBox();
  const double boxCoords[4] = {box.x1, box.y1, box.x2, box.y2};
  const double cropCoords[4] = {cropBox->x1, cropBox->y1, cropBox->x2, cropBox->y2};
  auto interp = std::make_unique<ContentInterpreter>(
      xref, out, num, getResourceDict(), hDPI, vDPI, boxCoords, crop ? cropCoords : nullptr, rotate,
      catalog ? catalog->getOCMask() : 7, abortCheck, abortData);

  // The page shows its content alone; annotations are not drawn here.
  ScopedPdfObject obj;
  contents.fetch(xref, &obj);
  if (!obj.isNull()) {
    interp->pushGraphicsState();
    interp->drawContent(&obj, true, contents.isRef() ? &contents : nullptr);
    interp->popGraphicsState();
  }
}
