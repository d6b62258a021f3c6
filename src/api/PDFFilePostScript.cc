// The PostScript set-up of a document: one PostScript device per print job,
// pages placed through the placement record and the two page hooks.
#include <algorithm>
#include <cmath>
#include <string>

#include "api/PDFFile.h"
#include "config/EngineSettings.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "postscript/PSOutputDev.h"

namespace {

// Places the page in its cell by the matrix writePSPage made; a page
// written without a cell keeps its own size and place.
void pageStartHook(PSOutputDev *dev, void *data) {
  const PDFFile *file = static_cast<const PDFFile *>(data);
  const PDFFile::PSPlacement &p = file->getPSPlacement();
  if (p.cellRight > p.cellLeft && p.cellBottom > p.cellTop) {
    dev->setPlacement(file->getPSPageMatrix());
  }
}

// Frames the page when the job asks for page borders (a dark grey hairline
// just inside the placed page), and ends the sheet when the record says the
// page completes it.
void pageEndHook(PSOutputDev *dev, void *data) {
  const PDFFile *file = static_cast<const PDFFile *>(data);
  if (file->getPSPageBorder()) {
    const double *b = file->getPSPageBox();
    const double inset = 0.25;
    const std::string x0 = PSOutputDev::num(b[0] + inset), y0 = PSOutputDev::num(b[1] + inset);
    const std::string x1 = PSOutputDev::num(b[2] - inset), y1 = PSOutputDev::num(b[3] - inset);
    dev->write("gsave 0.251 0.251 0.251 setrgbcolor 0 setlinewidth newpath " + x0 + " " + y0 +
               " moveto " + x1 + " " + y0 + " lineto " + x1 + " " + y1 + " lineto " + x0 + " " +
               y1 + " lineto closepath stroke grestore\n");
  }
  if (file->getPSPlacement().endsSheet) dev->write("showpage\n");
}

}  // namespace

int PDFFile::beginPSOutput(void (*callback)(void *data, const char *bytes, int length), void *data,
                           int firstPage, int lastPage, int pageCountOverride, int mode, int x1,
                           int y1, int x2, int y2, int pageBorder, int level) {
  CriticalSectionLock hold(lock);
  psPageBorder = pageBorder;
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
  // The page arrives as shown (its own rotation applied, 72 dpi, y up); it
  // turns clockwise by the rest of the rotation, is scaled by the
  // resolutions and set at the cell's corner plus the centring offsets.
  // The size as shown, in points and unrounded: a page a fraction of a point
  // over a whole size would otherwise stand that fraction (times the scale)
  // above its cell.
  const int own = std::max(0, getPageRotate(page));
  const bool ownTurned = own == 90 || own == 270;
  const double shownWidth = std::fabs(ownTurned ? p->getCropHeight() : p->getCropWidth());
  const double shownHeight = std::fabs(ownTurned ? p->getCropWidth() : p->getCropHeight());
  const int extra = (((rotation - own) % 360) + 360) % 360 / 90 * 90;
  double m[6];
  switch (extra) {
    case 90:
      m[0] = 0, m[1] = -1, m[2] = 1, m[3] = 0, m[4] = 0, m[5] = shownWidth;
      break;
    case 180:
      m[0] = -1, m[1] = 0, m[2] = 0, m[3] = -1, m[4] = shownWidth, m[5] = shownHeight;
      break;
    case 270:
      m[0] = 0, m[1] = 1, m[2] = -1, m[3] = 0, m[4] = shownHeight, m[5] = 0;
      break;
    default:
      m[0] = 1, m[1] = 0, m[2] = 0, m[3] = 1, m[4] = 0, m[5] = 0;
      break;
  }
  const double sx = hRes > 0 ? hRes / 72.0 : 1, sy = vRes > 0 ? vRes / 72.0 : 1;
  const bool turned = extra == 90 || extra == 270;
  const double placedWidth = (turned ? shownHeight : shownWidth) * sx;
  const double placedHeight = (turned ? shownWidth : shownHeight) * sy;
  // The sheet's y axis runs up: the page hangs from the cell's upper edge
  // (cellBottom), lowered by the centring offset, as it does on a bitmap.
  const double tx = cellLeft + centreX;
  const double ty = cellBottom - centreY - placedHeight;
  psPageBox[0] = tx;
  psPageBox[1] = ty;
  psPageBox[2] = tx + placedWidth;
  psPageBox[3] = ty + placedHeight;
  psPageMatrix[0] = m[0] * sx;
  psPageMatrix[1] = m[1] * sy;
  psPageMatrix[2] = m[2] * sx;
  psPageMatrix[3] = m[3] * sy;
  psPageMatrix[4] = m[4] * sx + tx;
  psPageMatrix[5] = m[5] * sy + ty;
  // A page whose output passes the device's budget ends the job.
  p->display(psDevice, 72, 72, 0, false, true, -1, -1, -1, -1, true, document->getCatalog(),
             PSOutputDev::refusedCheck, psDevice);
  return psDevice->isOk() ? 1 : 0;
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
