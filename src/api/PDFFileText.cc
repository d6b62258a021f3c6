// PDFFile's text work: page text, search, selection and word rectangles on
// the reading-order text device, and the conversions between device pixels
// and page space that they and the link queries use.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "api/LibraryMain.h"
#include "api/PDFFile.h"
#include "config/EngineSettings.h"
#include "content/GfxFixedColor.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "raster/SplashOutputDev.h"
#include "text/TextOutputDev.h"
#include "util/GString.h"
#include "util/Matrix.h"

namespace {

// Runs the page's content into a text device, clipped to its crop box.
void displayPageText(PdfDocument *doc, PdfPage *page, OutputDev *out, double dpi, int rotation) {
  // Written as a negation so that a NaN is caught too. Text falls back to 72 dpi, where page
  // rendering falls back to a one-pixel page.
  if (!(dpi > 0) || dpi > 1e5) dpi = 72;
  page->displayWhole(out, dpi, dpi, rotation, false, true, false, doc->getCatalog(), nullptr,
                     nullptr);
}

}  // namespace

// ---- page text

int PDFFile::getPageText(int page, float dpi, int rotation, int x0, int y0, int x1, int y1,
                         int rawOrder, int physicalLayout, void *buffer, int bufferSize) {
  // A text device of its own is made for the call, so the page held by the query device for search
  // and selection is left alone. Failures return -1, which keeps them apart from the 0 of an empty
  // text.
  RecursiveLockGuard hold(lock);
  if (!document) return -1;
  // The size counts characters, not bytes. Two is the least that holds one character and the
  // terminator.
  if (buffer && bufferSize < 2) return -1;
  PdfPage *p = document->getPage(page);
  if (!p) return -1;
  std::unique_ptr<TextOutputDev> dev(
      new TextOutputDev(nullptr, physicalLayout != 0, rawOrder != 0, false));
  if (!dev->isOk()) return -1;
  displayPageText(document.get(), p, dev.get(), dpi, rotation);
  std::unique_ptr<GString> text(dev->getText(x0, y0, x1, y1));
  if (!text) return -1;
  int c = text->getCharSize();
  int len = text->getLength();
  // Without a buffer the call only measures, in bytes and with the terminator: 10 characters of 2
  // bytes give 22.
  if (!buffer) return (len + 1) * c;
  // One place is kept for the terminator. With those 10 characters and a bufferSize of 5, n is 4:
  // 8 bytes are copied, a 2-byte zero follows and the result is 8, the terminator not counted.
  int n = (bufferSize < len + 1 ? bufferSize : len + 1) - 1;
  std::memcpy(buffer, text->getCString(), static_cast<size_t>(n) * c);
  std::memset(static_cast<char *>(buffer) + static_cast<size_t>(n) * c, 0, c);
  return n * c;
}

// ---- search, selection and words on the query device

int PDFFile::findText(int page, double dpi, int rotation, const uint32_t *text, int32_t *x0,
                      int32_t *y0, int32_t *x1, int32_t *y1, int caseSensitive, int backward,
                      int anyPosition) {
  RecursiveLockGuard hold(lock);
  // The query device exists only after createRenderDevices has succeeded.
  if (!document || !textQueryDevice || !textQueryDevice->isOk() || !text) return 0;
  PdfPage *p = document->getPage(page);
  if (!p) return 0;
  // The page is run again on each call, so the device holds this page at this resolution and
  // rotation, whatever the last query left in it.
  displayPageText(document.get(), p, textQueryDevice.get(), dpi, rotation);
  // The search text is 32-bit units ended by a zero, and the device wants its length.
  int len = 0;
  while (text[len]) ++len;
  // The rectangle is both input and output; four zeros ask for a search from the top of the page.
  bool startAtTop = !*x0 && !*y0 && !*x1 && !*y1;
  double xMin = *x0, yMin = *y0, xMax = *x1, yMax = *y1;
  // If nothing is found the caller's rectangle stays unchanged, because the results go to local
  // copies first.
  if (!textQueryDevice->findText(text, len, startAtTop, true, true, true, caseSensitive != 0,
                                 anyPosition == 0, backward != 0, &xMin, &yMin, &xMax, &yMax))
    return 0;
  double ux0, uy0, ux1, uy1;
  // The hit is given back in user space. Each corner is converted alone and the two are not put in
  // order afterwards, so y0 can be larger than y1 where the axes run opposite ways.
  textQueryDevice->deviceToUser(xMin, yMin, &ux0, &uy0);
  textQueryDevice->deviceToUser(xMax, yMax, &ux1, &uy1);
  *x0 = gfxSaturateToInt(ux0);
  *y0 = gfxSaturateToInt(uy0);
  *x1 = gfxSaturateToInt(ux1);
  *y1 = gfxSaturateToInt(uy1);
  return 1;
}

int PDFFile::reportSelectionRects(int page, float dpi, int rotation, int xMin, int yMin, int xMax,
                                  int yMax, RectReportCallback callback, void *data) {
  RecursiveLockGuard hold(lock);
  if (!document || !textQueryDevice || !textQueryDevice->isOk()) return 0;
  PdfPage *p = document->getPage(page);
  if (!p) return 0;
  // The selection corners are compared with words laid out at this dpi and rotation, so they must
  // be given in the same device pixels.
  displayPageText(document.get(), p, textQueryDevice.get(), dpi, rotation);
  return textQueryDevice->reportSelectionRects(xMin, yMin, xMax, yMax, callback, data);
}

// Finds the first word touching the given device rectangle and reports up to count words after it,
// or before it when backward is set. The found word itself is never reported. Returns the number
// of words reported.
int PDFFile::reportWordRects(int page, float dpi, int rotation, int x0, int y0, int x1, int y1,
                             int count, int backward, RectReportCallback callback, void *data) {
  RecursiveLockGuard hold(lock);
  if (!document || !textQueryDevice || !textQueryDevice->isOk()) return 0;
  PdfPage *p = document->getPage(page);
  if (!p) return 0;
  displayPageText(document.get(), p, textQueryDevice.get(), dpi, rotation);
  std::unique_ptr<TextWordList> words(textQueryDevice->makeWordList());
  if (!words) return 0;
  int n = words->getLength();
  int found = -1;
  for (int i = 0; i < n && found < 0; ++i) {
    TextWord *w = words->get(i);
    // Touching edges count as overlap, so a rectangle without width or height can still hit a
    // word.
    if (w->yMin_ <= y1 && w->yMax_ >= y0 && w->xMin_ <= x1 && w->xMax_ >= x0) found = i;
  }
  if (found < 0) return 0;
  int from, to;
  if (!backward) {
    from = found + 1;
    // Comparing with the words left avoids adding a large count to from, which could overflow.
    // With 10 words, found 7 and count 5, from is 8 and only 2 are left, so words 8 and 9 are
    // reported.
    to = count > n - from ? n : from + count;
  } else {
    // With found 7 and count 3 this gives words 4, 5 and 6, still in rising order. Near the start
    // the range is cut at word 0.
    from = found - count < 1 ? 0 : found - count;
    to = found;
  }
  int reported = 0;
  for (int i = from; i < to; ++i) {
    TextWord *w = words->get(i);
    double px0, py0, px1, py1;
    // Word boxes are in device pixels, and the caller gets page coordinates measured from the crop
    // box corner. The dpi and rotation must be those the text was run with.
    deviceRectToPage(page, dpi, rotation, gfxSaturateToInt(w->xMin_), gfxSaturateToInt(w->yMin_),
                     gfxSaturateToInt(w->xMax_), gfxSaturateToInt(w->yMax_), &px0, &py0, &px1,
                     &py1);
    // Turning or flipping the page can exchange the corners, so they are put in order again.
    if (px1 < px0) std::swap(px0, px1);
    if (py1 < py0) std::swap(py0, py1);
    // The callback is optional: without one the words are only counted.
    if (callback)
      callback(reported, gfxSaturateToInt(px0), gfxSaturateToInt(py0), gfxSaturateToInt(px1),
               gfxSaturateToInt(py1), data);
    ++reported;
  }
  return reported;
}

// ---- coordinates

int PDFFile::deviceToPage(int page, double dpi, int rotation, int dx, int dy, double *x,
                          double *y) {
  // On failure x and y are not written, so callers must test the result before using them.
  RecursiveLockGuard hold(lock);
  if (!document || !renderDevice) return 0;
  PdfPage *p = document->getPage(page);
  if (!p) return 0;
  double ctm[6], inv[6];
  // The matrix follows the render device's y direction, so the point is read in the same
  // orientation as the rendered bitmap.
  p->getDefaultMatrix(ctm, dpi, dpi, rotation, false, renderDevice->isUpsideDown());
  // A degenerate matrix maps every device point to the page origin.
  invertMatrix(ctm, inv);
  transformPoint(inv, dx, dy, x, y);
  *x -= p->getCropBox()->x1;
  *y -= p->getCropBox()->y1;
  return 1;
}

int PDFFile::deviceRectToPage(int page, double dpi, int rotation, int x0, int y0, int x1, int y1,
                              double *px0, double *py0, double *px1, double *py1) {
  RecursiveLockGuard hold(lock);
  // The second corner is converted only if the first succeeded. The corners keep their order, so a
  // caller that needs the smaller one first must sort them.
  return deviceToPage(page, dpi, rotation, x0, y0, px0, py0) &&
         deviceToPage(page, dpi, rotation, x1, y1, px1, py1);
}

int PDFFile::pageToDevice(int page, double dpi, int rotation, double x, double y, int32_t *dx,
                          int32_t *dy) {
  RecursiveLockGuard hold(lock);
  if (!document || !renderDevice) return 0;
  PdfPage *p = document->getPage(page);
  if (!p) return 0;
  double ctm[6];
  p->getDefaultMatrix(ctm, dpi, dpi, rotation, false, renderDevice->isUpsideDown());
  // Input counts from the crop box corner, as the output of deviceToPage does, while the matrix
  // expects page space, so the corner is added back first.
  x += gfxSaturateToInt(p->getCropBox()->x1);
  y += gfxSaturateToInt(p->getCropBox()->y1);
  *dx = gfxSaturateToInt(ctm[0] * x + ctm[2] * y + ctm[4] + 0.5);
  *dy = gfxSaturateToInt(ctm[1] * x + ctm[3] * y + ctm[5] + 0.5);
  return 1;
}

int PDFFile::pageRectToDevice(int page, double dpi, int rotation, double x0, double y0, double x1,
                              double y1, int32_t *dx0, int32_t *dy0, int32_t *dx1, int32_t *dy1) {
  RecursiveLockGuard hold(lock);
  // As in deviceRectToPage, a failure on the first corner leaves the second unwritten, and the
  // corners are not sorted.
  return pageToDevice(page, dpi, rotation, x0, y0, dx0, dy0) &&
         pageToDevice(page, dpi, rotation, x1, y1, dx1, dy1);
}
