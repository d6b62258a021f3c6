// The PostScript set-up of a document: one PostScript device per print job,
// pages placed through the placement record and the two page hooks.
#include <algorithm>
#include <cmath>
#include <string>

#include "api/LibraryMain.h"
#include "api/PDFFile.h"
#include "config/EngineSettings.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "postscript/PSOutputDev.h"

namespace {

// Places the page in its cell: the matrix writePSPage made, given to the
// device as the turn, scale and translation its page setup writes; a page
// written without a cell is placed by the device (turned to fit the paper,
// shrunk and centred as the settings say).
void pageStartHook(PSOutputDev *dev, void *data) {
  const PDFFile *file = static_cast<const PDFFile *>(data);
  const PDFFile::PSPlacement &p = file->getPSPlacement();
  dev->setPageEndsSheet(p.endsSheet != 0);
  if (!(p.cellRight > p.cellLeft && p.cellBottom > p.cellTop)) return;
  const double *m = file->getPSPageMatrix();
  // The clockwise turn of the page as shown, read off the matrix.
  int turn = 0;
  double sx = std::fabs(m[0]), sy = std::fabs(m[3]);
  if (m[0] == 0 && m[3] == 0) {
    turn = m[1] < 0 ? 90 : 270;
    // The device scales before it turns: its x scale lands on the
    // sheet's y axis.
    sx = std::fabs(m[1]);
    sy = std::fabs(m[2]);
  } else if (m[0] < 0) {
    turn = 180;
  }
  const int rotation = (360 - turn) % 360;  // counter-clockwise, as written
  // The device writes "rotation rotate", then translates by (tx, ty) in
  // the turned space: (tx, ty) is the matrix's translation turned back.
  double tx = m[4], ty = m[5];
  if (rotation == 90) {
    tx = m[5], ty = -m[4];
  } else if (rotation == 180) {
    tx = -m[4], ty = -m[5];
  } else if (rotation == 270) {
    tx = -m[5], ty = m[4];
  }
  // The device adds its imageable corner and, when turned, the base
  // offset of the turn; the request is what remains.
  const int *area = dev->getImageableArea();
  const double imgW = area[2] - area[0], imgH = area[3] - area[1];
  double rx, ry;
  if (rotation == 0) {
    rx = tx - area[0];
    ry = ty - area[1];
  } else {
    double baseX = rotation == 180 ? -imgW : rotation == 270 ? -imgH : 0;
    double baseY = rotation == 90 ? -imgW : rotation == 180 ? -imgH : 0;
    ry = tx - baseX - area[1];
    rx = baseY - area[0] - ty;
  }
  dev->setRequestedPlacement(rx, ry, sx, sy, turn);
}

// Frames the page when the job asks for page borders (a dark grey hairline
// just inside the placed page, as the bitmap route draws it), and ends the
// sheet when the record says the page completes it.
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
  if (file->getPSPlacement().endsSheet) dev->writeLiteral("showpage\n");
}

}  // namespace

int PDFFile::beginPSOutput(ByteOutputCallback callback, void *data, int firstPage, int lastPage,
                           int pageCountOverride, int mode, int x1, int y1, int x2, int y2,
                           int pageBorder, int level) {
  RecursiveLockGuard hold(lock);
  psPageBorder = pageBorder;
  psDevice.reset();
  if (!document || !document->getCatalog() || !callback) return 0;
  if (firstPage < 1 || lastPage > pageCount || firstPage > lastPage) return 0;
  EngineSettings *settings = getEngineSettings();
  PSOutMode outMode = mode == 1 ? psModeEPS : mode == 2 ? psModeForm : psModePS;
  if (pageCountOverride < 0 || pageCountOverride >= 1 << 20) pageCountOverride = 0;
  PSOutputDev::setHeaderTexts(libraryPSHeaderText(0), libraryPSHeaderText(1));
  // The imageable box, in the sheet's points: y runs down from its top, so
  // only its size counts, measured from the paper's corner.
  int ix1 = 0, iy1 = 0, ix2 = 0, iy2 = 0;
  if (x2 > x1 && y2 > y1) {
    ix2 = x2 - x1;
    iy2 = y2 - y1;
  }
  psDevice.reset(new PSOutputDev(callback, data, document->getXRef(), document->getCatalog(),
                                 firstPage, lastPage, outMode, ix1, iy1, ix2, iy2, true,
                                 pageCountOverride, false, level));
  if (!psDevice->isOk()) return 0;
  psPlacement = {};
  psJobPaperFromPage = psPaperFromPage;
  if (psPaperFromPage) {
    // The page as shown: its own rotation turns the paper too.
    PdfPage *first = document->getCatalog()->getPage(firstPage);
    double w = first ? std::fabs(first->getMediaWidth()) : 1;
    double h = first ? std::fabs(first->getMediaHeight()) : 1;
    if (first && (first->getRotate() == 90 || first->getRotate() == 270)) std::swap(w, h);
    const double most = 14400;
    psDevice->setPaper(static_cast<int>(std::ceil(std::isfinite(w) ? std::min(w, most) : 1)),
                       static_cast<int>(std::ceil(std::isfinite(h) ? std::min(h, most) : 1)));
  }
  psDevice->writeHeader(firstPage, lastPage, nullptr, nullptr, 0);
  if (outMode != psModeForm) psDevice->writeLiteral("%%BeginProlog\n");
  psDevice->writeProlog();
  if (outMode != psModeForm) psDevice->writeLiteral("%%EndProlog\n");
  psDevice->writeDocSetup(document->getCatalog(), firstPage, lastPage);
  if (outMode == psModePS) {
    bool duplex = settings && settings->getPSDuplex();
    psDevice->writeFormatted("{0:d} {1:d} {2:s} _su\n", psDevice->getPaperWidth(),
                             psDevice->getPaperHeight(), duplex ? "true" : "false");
  }
  psDevice->setPageHooks(pageStartHook, this, pageEndHook, this);
  return 1;
}

int PDFFile::writePSPage(int page, int rotation, float hRes, float vRes, int cellLeft, int cellTop,
                         int cellRight, int cellBottom, int centreX, int centreY, int endsSheet) {
  RecursiveLockGuard hold(lock);
  if (!document || !psDevice || page < 1 || page > pageCount) return 0;
  PdfPage *shown = document->getCatalog()->getPage(page);
  if (psJobPaperFromPage && shown && !(cellRight > cellLeft && cellBottom > cellTop) &&
      psDevice->getMode() == psModePS) {
    // On paper made from the first page, a page that fits hangs from the
    // paper's top-left corner as it does on the screen, unturned, the whole
    // points of paper rounding up below it.
    const int own = std::max(0, getPageRotate(page));
    const bool turned = own == 90 || own == 270;
    const double w = std::fabs(turned ? shown->getCropHeight() : shown->getCropWidth());
    const double h = std::fabs(turned ? shown->getCropWidth() : shown->getCropHeight());
    if (w <= psDevice->getPaperWidth() && h <= psDevice->getPaperHeight()) {
      rotation = own;
      hRes = vRes = 72;
      cellLeft = cellTop = 0;
      cellRight = psDevice->getPaperWidth();
      cellBottom = psDevice->getPaperHeight();
      centreX = centreY = 0;
    }
  }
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
  p->display(psDevice.get(), 72, 72, 0, false, true, -1, -1, -1, -1, true, document->getCatalog(),
             PSOutputDev::refusedCheck, psDevice.get());
  return psDevice->isOk() ? 1 : 0;
}

int PDFFile::endPSOutput() {
  RecursiveLockGuard hold(lock);
  if (!psDevice) return 0;
  int ok = psDevice->isOk() ? 1 : 0;
  if (ok) psDevice->writeTrailer();
  psDevice.reset();
  return ok;
}

int PDFFile::endPSFile() {
  RecursiveLockGuard hold(lock);
  if (!psDevice) return 0;
  int ok = psDevice->isOk() ? 1 : 0;
  const bool form = psDevice->getMode() == psModeForm;
  if (ok) {
    if (!form) psDevice->writeLiteral("%%Trailer\n");
    psDevice->writeTrailer();
    if (!form) psDevice->writeLiteral("%%EOF\n");
  }
  psDevice.reset();
  return ok;
}
