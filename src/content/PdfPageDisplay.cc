// Page display: the page's content run through the content interpreter onto
// an output device, with the annotations the device accepts: highlights
// below the content, every other kind above it.
#include <memory>

#include "content/Annot.h"
#include "content/ContentInterpreter.h"
#include "content/OutputDev.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfPage.h"

// Draws one page in three passes through a single interpreter: highlight annotations, then the
// page content, then the other annotations. Nothing is drawn when the device's checkPageSlice
// answers false. Every drawing step is bracketed by pushGraphicsState and popGraphicsState, so
// that no item inherits state left behind by the one before it. The annotation list is built
// before the first pass, so generated field appearances are in place by the time the last pass
// draws them.
void PdfPage::display(OutputDev *out, double hDPI, double vDPI, int rotation, bool useMediaBox,
                      bool crop, int sliceX, int sliceY, int sliceW, int sliceH, bool printing,
                      DocumentCatalog *catalog, AbortCheckFunc abortCheck, void *abortData) {
  if (!out->checkPageSlice(this, hDPI, vDPI, rotation, useMediaBox, crop, sliceX, sliceY, sliceW,
                           sliceH, printing, catalog, abortCheck, abortData)) {
    return;
  }
  // A single correction by 360 is enough for sums from -360 to 719: a rotation of 270 on a page
  // turned by 180 gives 450, then 90.
  int rotate = rotation + getRotate();
  if (rotate >= 360) {
    rotate -= 360;
  } else if (rotate < 0) {
    rotate += 360;
  }

  PdfRectangle box;
  // crop goes in by address and may come back changed, so the interpreter gets the crop box only
  // if the flag is still set after this call.
  getBoxForRotation(hDPI, vDPI, rotate, useMediaBox, out->isUpsideDown(), sliceX, sliceY, sliceW,
                    sliceH, &box, &crop);
  const PdfRectangle *cropBox = getCropBox();
  const double boxCoords[4] = {box.x1, box.y1, box.x2, box.y2};
  const double cropCoords[4] = {cropBox->x1, cropBox->y1, cropBox->x2, cropBox->y2};
  // Without a catalog the optional-content mask is 7, the view, print and export bits together.
  auto interp = std::make_unique<ContentInterpreter>(
      xref_, out, num_, getResourceDict(), hDPI, vDPI, boxCoords, crop ? cropCoords : nullptr,
      rotate, catalog ? catalog->getOCMask() : 7, abortCheck, abortData);

  std::unique_ptr<PageAnnotList> annotList;
  if (out->getAnnotTypeMask() != 0) {
    ScopedPdfObject annotsObj;
    annots_.fetch(xref_, &annotsObj);
    annotList = std::make_unique<PageAnnotList>(xref_, catalog, &annotsObj);
    // Widgets get generated appearances: all of them when the form asks
    // for new ones, else those that have none.
    PdfObject *acroForm = catalog ? catalog->getAcroForm() : nullptr;
    if (acroForm && acroForm->isDict()) {
      ScopedPdfObject need;
      acroForm->dictLookup("NeedAppearances", &need);
      annotList->generateFieldAppearances(acroForm->getDict(), need.isBool() && need.getBool());
    }
  }

  if (annotList && annotList->getNumAnnots() > 0) {
    int mask = out->getAnnotTypeMask();
    for (int i = 0; i < annotList->getNumAnnots(); ++i) {
      Annot *annot = annotList->getAnnot(i);
      interp->pushGraphicsState();
      if (!annot->isInvisible() && !annot->isHidden() && !annot->isNoView() &&
          annot->getSubtype()->getType() == annotHighlight && (mask & 0x100)) {
        annot->drawAppearance(interp.get());
      }
      interp->popGraphicsState();
    }
    out->flush();
  }

  // A page whose contents are null still gets its remaining annotations and the closing endPage.
  ScopedPdfObject obj;
  contents_.fetch(xref_, &obj);
  if (!obj.isNull()) {
    interp->pushGraphicsState();
    interp->drawContent(&obj, true, contents_.isRef() ? &contents_ : nullptr);
    interp->popGraphicsState();
  }

  if (annotList && annotList->getNumAnnots() > 0) {
    int mask = out->getAnnotTypeMask();
    // The device's purpose, not the printing argument, selects the visibility test of this pass.
    bool print = out->getPurpose() == purposePrint;
    for (int i = 0; i < annotList->getNumAnnots(); ++i) {
      Annot *annot = annotList->getAnnot(i);
      interp->pushGraphicsState();
      bool shown = print ? annot->isPrintable() != 0
                         : !annot->isInvisible() && !annot->isHidden() && !annot->isNoView();
      int type = annot->getSubtype()->getType();
      // The range test comes before the shift, which keeps 1 << type within an int; type 2 tests
      // mask value 4.
      if (shown && type >= 0 && type <= 24 && type != annotHighlight && (mask & (1 << type))) {
        annot->drawAppearance(interp.get());
      }
      interp->popGraphicsState();
    }
    out->flush();
  }
  interp->endPage();
}
