/*
 * Keeps, draws and copies the text selection of a document view. Each page's layout entry owns an
 * array of rectangles in page space, while selectionPage names the selected page, or -1 for the
 * whole document, and selectionRect keeps the area it was made from. Rectangles are turned into
 * page pixels, then moved by the page's place on the plane and the plane's origin when they are
 * drawn. Drawing is an inversion, so a highlight must be inverted again before its rectangles
 * change, or the window repainted. handleSelectionMessage is the way in for window messages; the
 * search and the mouse tools can call the public functions directly.
 */
#include "viewer/ViewerSelection.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "platform/gdi/Region.h"
#include "platform/windows/WinClipboard.h"
#include "platform/gdi/WinGdi.h"
#include "raster/SplashBitmapInfo.h"
#include "raster/SplashRasterBitmap.h"
#include "viewer/CancelRequest.h"
#include "viewer/PageLayout.h"
#include "viewer/ViewerSearch.h"

namespace {

const DWORD kErrCopyDenied = 7006;
const DWORD kErrBadPage = 7005;
const DWORD kErrInvalidParameter = 87;
// XORed onto the page: white 0xFFFFFF turns into 0x7F0000, a dark blue, and black text into
// 0x80FFFF, a light yellow. The same XOR again brings back the old colours.
const COLORREF kHighlight = 0x80FFFF;

LRESULT fail(DWORD code, LRESULT result) {
  SetLastError(code);
  return result;
}

// The size of one text unit of the document's text: 2 for UTF-16.
int charSize(const OpenDocEntry *entry) {
  EngineSettings *s = entry->document->getEngineSettings();
  // Without engine settings the text is taken as UTF-16.
  return !s || s->getUnicodeText() ? 2 : 1;
}

// The callback that gathers reported boxes into the vector behind data. Each box goes to the place
// of its index, so the order of the calls does not matter, and the limit on the index bounds the
// memory one call can claim.
void collectRect(int index, int x0, int y0, int x1, int y1, void *data) {
  auto *rects = static_cast<std::vector<SelectionRect> *>(data);
  if (index < 0 || index > (1 << 24)) return;
  if (static_cast<size_t>(index) >= rects->size()) rects->resize(static_cast<size_t>(index) + 1);
  (*rects)[static_cast<size_t>(index)] = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                                          std::max(y0, y1)};
}

// A page-space rectangle in page pixels at the entry's zoom and rotation.
RECT toPagePixels(OpenDocEntry *entry, int page, const SelectionRect &r) {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  entry->document->pageRectToDevice(page, entry->zoom, entry->rotation, r.x0, r.y0, r.x1, r.y1, &x0,
                                    &y0, &x1, &y1);
  // Conversion and rotation can exchange the corners, and the region and intersection code that
  // uses the result needs left <= right and top <= bottom.
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The raw-order text inside the page-pixel rectangle, without terminator.
std::string textIn(OpenDocEntry *entry, int page, const RECT &r, int *sizeWithTerminator) {
  // The first call has no buffer and only asks for the size; the second fills a buffer of that
  // size and returns the bytes of text.
  int size = entry->document->getPageText(page, entry->zoom, entry->rotation, r.left, r.top,
                                          r.right, r.bottom, 1, 0, nullptr, 0);
  if (sizeWithTerminator) *sizeWithTerminator = size;
  if (size < 2) return std::string();
  std::string buf(static_cast<size_t>(size), '\0');
  int n = entry->document->getPageText(page, entry->zoom, entry->rotation, r.left, r.top, r.right,
                                       r.bottom, 1, 0, buf.data(), size);
  // Cut to the bytes written, so that pieces can be joined without terminators in between; a
  // failed call gives an empty string.
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buf;
}

int pageCount(const OpenDocEntry *entry) {
  return entry->document->getPageCount();
}

bool anySelection(const OpenDocEntry *entry) {
  if (!entry->pageLayout) return false;
  for (int i = 0; i < pageCount(entry); ++i)
    if (entry->pageLayout[i].selCount > 0) return true;
  return false;
}

// Puts the text with its terminator on the clipboard; the result or -1.
LRESULT putOnClipboard(HWND window, const OpenDocEntry *entry, const std::string &text,
                       LRESULT result) {
  int c = charSize(entry);
  // GHND zeroes the block, so the extra bytes already are the terminator: 5 UTF-16 units take 10 +
  // 2 = 12 bytes.
  HANDLE block = GlobalAlloc(GHND, text.size() + static_cast<size_t>(c));
  if (!block) return -1;
  if (void *p = GlobalLock(block)) {
    memcpy(p, text.data(), text.size());
    GlobalUnlock(block);
  }
  if (!OpenClipboard(window)) {
    // The block still belongs to this code when the clipboard cannot be opened.
    GlobalFree(block);
    return -1;
  }
  EmptyClipboard();
  // Once the clipboard has taken the block, the system owns it and it must not be freed here.
  SetClipboardData(c == 2 ? CF_UNICODETEXT : CF_TEXT, block);
  CloseClipboard();
  return result;
}

// Copies every page when selectionPage is -1, else the text under selectionRect on the selected
// page. The results differ: the whole document gives the bytes of text alone, a single page counts
// the terminator too.
LRESULT copyToClipboard(HWND window, OpenDocEntry *entry, WPARAM progressMessage,
                        LPARAM progressWindow) {
  std::string text;
  LRESULT result;
  if (entry->selectionPage == -1) {
    for (int p = 1; p <= pageCount(entry); ++p) {
      int32_t w = 0, h = 0;
      // The size is asked for at zoom 72, as is the text below, so that the rectangle from 0, 0 to
      // w, h fits the page.
      entry->document->getPageSize(p, &w, &h, 72, 1);
      int size = entry->document->getPageText(p, 72, 0, 0, 0, w, h, 1, 0, nullptr, 0);
      if (size >= 2) {
        std::string buf(static_cast<size_t>(size), '\0');
        int n = entry->document->getPageText(p, 72, 0, 0, 0, w, h, 1, 0, buf.data(), size);
        if (n > 0) text.append(buf.data(), static_cast<size_t>(n));
      }
      // The progress window gets each page number as that page is done, then a 0 when all are
      // through.
      if (progressMessage && progressWindow)
        SendMessageA(reinterpret_cast<HWND>(progressWindow), static_cast<UINT>(progressMessage),
                     static_cast<WPARAM>(p), 0);
    }
    if (progressMessage && progressWindow)
      SendMessageA(reinterpret_cast<HWND>(progressWindow), static_cast<UINT>(progressMessage), 0,
                   0);
    result = static_cast<LRESULT>(text.size());
  } else {
    int page = entry->selectionPage;
    // Nothing selected: the clipboard keeps what it holds.
    if (page < 1 || page > pageCount(entry) || entry->pageLayout[page - 1].selCount < 1) return 0;
    SelectionRect r = {entry->selectionRect[0], entry->selectionRect[1], entry->selectionRect[2],
                       entry->selectionRect[3]};
    int size = 0;
    text = textIn(entry, page, toPagePixels(entry, page, r), &size);
    if (size < 2) return size;
    result = static_cast<LRESULT>(text.size()) + charSize(entry);
  }
  return putOnClipboard(window, entry, text, result);
}

}  // namespace

bool copyAreaAsBitmap(OpenDocEntry *entry, HDC dc, int page, const RECT &planeRect) {
  if (page < 1 || page > pageCount(entry)) return false;
  RECT onPage = pageRectOnPlane(entry, page);
  RECT part = rectIntersection(planeRect, onPage);
  if (rectIsEmpty(part)) return false;
  // From plane to page coordinates: with the page's left edge at 100, a part from 150 to 250
  // becomes 50 to 150.
  OffsetRect(&part, -onPage.left, -onPage.top);
  ViewerDocument *doc = entry->document;
  HBITMAP bitmap = nullptr;
  {
    // Held from the rendering until the pixels are copied, because the bitmap is the document's
    // own and another rendering could replace it.
    RecursiveLockGuard hold(*doc->getLock());
    doc->renderPage(page, part.left, part.top, part.right - part.left, part.bottom - part.top,
                    entry->rotation, entry->zoom, entry->zoom, 1, pollCancelRequest, entry);
    SplashRasterBitmap *bm = doc->getBitmap(0);
    if (!bm) return false;
    BITMAPINFO info = splashBitmapInfo(*bm);
    // Copies the pixels into a bitmap of its own, which is used after the lock is gone.
    bitmap = CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, bm->data, &info, DIB_RGB_COLORS);
  }
  if (!bitmap) return false;
  if (!OpenClipboard(entry->window)) {
    DeleteObject(bitmap);
    return false;
  }
  EmptyClipboard();
  // On success the system owns the bitmap; only a refused one is deleted.
  if (!SetClipboardData(CF_BITMAP, bitmap)) DeleteObject(bitmap);
  CloseClipboard();
  return true;
}

namespace {

LRESULT copyToBuffer(OpenDocEntry *entry, WPARAM size, LPARAM buffer) {
  if (!size || !buffer) return fail(kErrInvalidParameter, 0);
  int page = entry->selectionPage;
  if (page < 1 || page > pageCount(entry)) return 0;
  const PageLayoutEntry &pl = entry->pageLayout[page - 1];
  std::string text;
  for (int i = 0; i < pl.selCount; ++i) {
    RECT r = toPagePixels(entry, page, pl.selRects[i]);
    // A rectangle without height keeps text of the lines above and below out.
    r.top = r.bottom = (r.top + r.bottom) / 2;  // a line through the middle
    text += textIn(entry, page, r, nullptr);
  }
  if (text.empty()) return 0;
  // One byte is left for a zero: a 64-byte buffer and 100 bytes of text give 63 bytes copied and a
  // result of 64.
  size_t k = std::min(static_cast<size_t>(size) - 1, text.size());
  memset(reinterpret_cast<void *>(buffer), 0, static_cast<size_t>(size));
  memcpy(reinterpret_cast<void *>(buffer), text.data(), k);
  return static_cast<LRESULT>(k) + 1;
}

// Adds up to count word boxes before and after the page's selection and
// merges boxes of one line; the new rectangle count.
LRESULT extendByWords(OpenDocEntry *entry, LPARAM words) {
  int page = entry->selectionPage;
  if (page < 1 || page > pageCount(entry)) return 0;
  PageLayoutEntry &pl = entry->pageLayout[page - 1];
  if (pl.selCount < 1) return pl.selCount;
  // A negative count becomes 0, and the upper limit makes the cast to int lossless.
  int count = static_cast<int>(std::clamp<LPARAM>(words, 0, 1 << 20));
  auto wordsBeside = [&](const SelectionRect &r, bool backward) {
    RECT line = toPagePixels(entry, page, r);
    line.top = line.bottom = (line.top + line.bottom) / 2;
    std::vector<SelectionRect> found;
    entry->document->reportWordRects(page, entry->zoom, entry->rotation, line.left, line.top,
                                     line.right, line.bottom, count, backward ? 1 : 0, collectRect,
                                     &found);
    return found;
  };
  // The new list is built as words before, present rectangles, words after, so neighbours in it
  // can be merged pairwise.
  std::vector<SelectionRect> rects = wordsBeside(pl.selRects[0], true);
  rects.insert(rects.end(), pl.selRects, pl.selRects + pl.selCount);
  std::vector<SelectionRect> after = wordsBeside(pl.selRects[pl.selCount - 1], false);
  rects.insert(rects.end(), after.begin(), after.end());
  for (size_t i = 0; i + 1 < rects.size();) {
    SelectionRect &a = rects[i];
    const SelectionRect &b = rects[i + 1];
    // Tops or bottoms at most 1 unit apart count as one line: boxes from 10 to 50 and 55 to 90
    // with tops 700 and 701 become one from 10 to 90. The index stays put after a merge, so the
    // grown box is compared with the next one too.
    if (std::abs(a.y0 - b.y0) <= 1 || std::abs(a.y1 - b.y1) <= 1) {
      a.x0 = std::min(a.x0, b.x0);
      a.x1 = std::max(a.x1, b.x1);
      rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
  // Freed only now, since both word searches and the copy above read the old array.
  delete[] pl.selRects;
  pl.selRects = new SelectionRect[rects.size()];
  std::copy(rects.begin(), rects.end(), pl.selRects);
  pl.selCount = static_cast<int32_t>(rects.size());
  return pl.selCount;
}

// Goes to the selection's page when another page is asked for, then shows
// the selection's highlight and scrolls it into view.
LRESULT showSelection(HWND window, OpenDocEntry *entry, WPARAM page) {
  int sel = entry->selectionPage;
  if (static_cast<intptr_t>(page) != entry->firstPage && sel >= 1)
    SendMessageA(window, WM_USER + 5, static_cast<WPARAM>(sel), static_cast<LPARAM>(entry->zoom));
  // The page change may have run other code, so the entry is touched again only while it is still
  // the window's.
  if (findOpenDocByWindow(window) != entry) return 0;
  invertSelection(entry, sel, nullptr);
  revealSelection(entry, sel);
  return 0;
}

}  // namespace

// Frees the rectangles of all pages but neither repaints nor changes selectionPage; both are left
// to the caller.
void clearSelection(OpenDocEntry *entry) {
  if (!entry->pageLayout) return;
  for (int i = 0; i < pageCount(entry); ++i) {
    delete[] entry->pageLayout[i].selRects;
    entry->pageLayout[i].selRects = nullptr;
    entry->pageLayout[i].selCount = 0;
  }
}

int selectTextInRect(OpenDocEntry *entry, int page, RECT planeRect, bool redraw) {
  if (!entry->pageLayout || page < 1 || page > pageCount(entry)) return 0;
  RECT pr = pageRectOnPlane(entry, page);
  // The document is asked in coordinates relative to the page, both here and for selectionRect
  // below.
  OffsetRect(&planeRect, -pr.left, -pr.top);
  std::vector<SelectionRect> rects;
  int count = entry->document->reportSelectionRects(page, entry->zoom, entry->rotation,
                                                    planeRect.left, planeRect.top, planeRect.right,
                                                    planeRect.bottom, collectRect, &rects);
  if (redraw) {
    // Inverts the old highlights on the visible pages away while their rectangles still exist.
    for (int p = std::max(entry->firstPage, 1); p <= entry->lastPage && p <= pageCount(entry); ++p)
      if (entry->pageLayout[p - 1].selCount > 0) invertSelection(entry, p, nullptr);
  }
  PageLayoutEntry &pl = entry->pageLayout[page - 1];
  delete[] pl.selRects;
  pl.selRects = nullptr;
  pl.selCount = 0;
  // The reported count may exceed the boxes gathered, and the copy below must stay inside the
  // vector.
  count = std::min<int>(count, static_cast<int>(rects.size()));
  // The page's rectangles are gone by now, but selectionRect and selectionPage keep their old
  // values.
  if (count < 1) return 0;
  pl.selRects = new SelectionRect[static_cast<size_t>(count)];
  std::copy(rects.begin(), rects.begin() + count, pl.selRects);
  pl.selCount = count;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  entry->document->deviceRectToPage(page, entry->zoom, entry->rotation, planeRect.left,
                                    planeRect.top, planeRect.right, planeRect.bottom, &x0, &y0, &x1,
                                    &y1);
  // Converting a double outside the int32 range is undefined, so it is clamped first. The fraction
  // is dropped: 72.9 gives 72.
  auto clampInt = [](double v) {
    return static_cast<int32_t>(
        std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
  };
  entry->selectionRect[0] = clampInt(x0);
  entry->selectionRect[1] = clampInt(y0);
  entry->selectionRect[2] = clampInt(x1);
  entry->selectionRect[3] = clampInt(y1);
  // Without redraw the screen and selectionPage are left alone; message 29 sets the page itself
  // beforehand.
  if (redraw) {
    invertSelection(entry, page, nullptr);
    entry->selectionPage = page;
  }
  return count;
}

// Toggles the highlight: one call shows it, the next removes it. With a null dc it borrows the
// window's and sets the mapping; a dc passed in must already be mapped by the caller.
void invertSelection(OpenDocEntry *entry, int page, HDC dc) {
  if (!entry->pageLayout || page < 1 || page > pageCount(entry)) return;
  const PageLayoutEntry &pl = entry->pageLayout[page - 1];
  if (pl.selCount < 1) return;
  HDC own = nullptr;
  if (!dc) {
    own = dc = GetDC(entry->window);
    if (!dc) return;
    setViewportMapping(entry->window, dc);
  }
  POINT o;
  GetViewportOrgEx(dc, &o);
  RECT pr = pageRectOnPlane(entry, page);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  for (int i = 0; i < pl.selCount; ++i) {
    RECT r = toPagePixels(entry, page, pl.selRects[i]);
    // Clip regions are in device units, which the viewport origin does not shift, so it is added
    // by hand. With a page at 20, an origin of -100 and a box at 150, the region starts at 70.
    OffsetRect(&r, pr.left + o.x, pr.top + o.y);
    HRGN one = CreateRectRgnIndirect(&r);
    // Joined into one region so that overlapping boxes are inverted once; twice would cancel out.
    CombineRgn(region, region, one, RGN_OR);
    DeleteObject(one);
  }
  RECT box;
  GetRgnBox(region, &box);
  // PatBlt takes logical coordinates, so the origin comes off again: 70 goes back to 170.
  OffsetRect(&box, -o.x, -o.y);
  int saved = SaveDC(dc);
  HBRUSH brush = CreateSolidBrush(kHighlight);
  SelectObject(dc, brush);
  SelectClipRgn(dc, region);
  PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
  // Takes the brush and the clip region out of the DC; a brush should not be deleted while it is
  // selected.
  RestoreDC(dc, saved);
  DeleteObject(brush);
  DeleteObject(region);
  if (own) ReleaseDC(entry->window, own);
}

void revealSelection(OpenDocEntry *entry, int page) {
  if (!entry->pageLayout || page < 1 || page > pageCount(entry)) return;
  const PageLayoutEntry &pl = entry->pageLayout[page - 1];
  if (pl.selCount < 1) return;
  HWND window = entry->window;
  // Worked out on each call, because scrolling moves the plane's origin and an earlier result
  // would be out of date.
  auto onClient = [&] {
    RECT r = toPagePixels(entry, page, pl.selRects[0]);
    RECT pr = pageRectOnPlane(entry, page);
    POINT o = planeOrigin(window, entry);
    OffsetRect(&r, pr.left + o.x, pr.top + o.y);
    return r;
  };
  RECT r = onClient();
  // Adding the client position to the scroll position brings the selection to the left and top
  // edges: at 200 with the selection at 150, the bar goes to 350. Windows keeps the value inside
  // the bar's range.
  if (entry->hasHorzBar || entry->hasVertBar) {
    if (entry->hasHorzBar)
      SetScrollPos(window, SB_HORZ, GetScrollPos(window, SB_HORZ) + r.left, TRUE);
    if (entry->hasVertBar)
      SetScrollPos(window, SB_VERT, GetScrollPos(window, SB_VERT) + r.top, TRUE);
    InvalidateRect(window, nullptr, TRUE);
  }
  HWND dialog = findDialog();
  if (!dialog) return;
  r = onClient();
  POINT a = {r.left, r.top}, b = {r.right, r.bottom};
  ClientToScreen(window, &a);
  ClientToScreen(window, &b);
  RECT onScreen = {a.x, a.y, b.x, b.y};
  RECT d;
  // The Find dialog moves only when it covers the selection.
  if (!GetWindowRect(dialog, &d) || rectIsEmpty(rectIntersection(onScreen, d))) return;
  // The whole screen serves as the work area should the query fail.
  RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  int w = d.right - d.left, h = d.bottom - d.top;
  // The dialog goes to the right of the selection if it fits, else to the left. With a width of
  // 300 and a work area ending at 1280, a selection ending at 900 puts it at 900, but one ending
  // at 1000 puts it left. The height works the same way.
  int x = onScreen.right + w >= work.right ? onScreen.left - w : onScreen.right;
  int y = onScreen.bottom + h >= work.bottom ? onScreen.top - h : onScreen.bottom;
  POINT cursor;
  bool inside = GetCursorPos(&cursor) && PtInRect(&d, cursor);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The pointer moves by the same distance as the dialog, so it stays over the same spot in it.
  if (inside) SetCursorPos(cursor.x + x - d.left, cursor.y + y - d.top);
}

LRESULT handleSelectionMessage(HWND window, OpenDocEntry *entry, UINT message, WPARAM wParam,
                               LPARAM lParam) {
  bool mayCopy = entry->document->mayCopy(false);
  switch (message - WM_USER) {
    case 9:
      if (!mayCopy) return fail(kErrCopyDenied, -1);
      return anySelection(entry) ? 1 : 0;
    case 10:
      if (!mayCopy) return fail(kErrCopyDenied, 0);
      clearSelection(entry);
      // -1 selects the whole document without any rectangles; copyToClipboard reads that value.
      entry->selectionPage = wParam ? -1 : 0;
      InvalidateRect(window, nullptr, FALSE);
      return 1;
    case 11:
      if (!mayCopy) return fail(kErrCopyDenied, -1);
      return copyToClipboard(window, entry, wParam, lParam);
    case 28: {
      RECT *out = reinterpret_cast<RECT *>(lParam);
      if (!out) return fail(kErrInvalidParameter, 0);
      // Starts inside out so that the first rectangle sets the edges. With no selection it is
      // returned like this, its left edge beyond its right.
      RECT box = {0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
      int page = entry->selectionPage;
      if (page >= 1 && page <= pageCount(entry)) {
        const PageLayoutEntry &pl = entry->pageLayout[page - 1];
        for (int i = 0; i < pl.selCount; ++i) {
          box.left = std::min(box.left, pl.selRects[i].x0);
          box.top = std::min(box.top, pl.selRects[i].y0);
          box.right = std::max(box.right, pl.selRects[i].x1);
          box.bottom = std::max(box.bottom, pl.selRects[i].y1);
        }
      }
      *out = box;
      return entry->selectionPage;
    }
    case 29: {
      const RECT *r = reinterpret_cast<const RECT *>(lParam);
      if (!r) return fail(kErrInvalidParameter, -1);
      // Read as signed, so that a negative page fails the range check instead of turning into a
      // huge number.
      int64_t p = static_cast<int64_t>(static_cast<intptr_t>(wParam));
      if (p < 1 || p > pageCount(entry)) return fail(kErrBadPage, -1);
      int page = static_cast<int>(p);
      clearSelection(entry);
      entry->selectionPage = page;
      SelectionRect sr = {std::min(r->left, r->right), std::min(r->top, r->bottom),
                          std::max(r->left, r->right), std::max(r->top, r->bottom)};
      PlaneSize s;
      // The layout is brought up to date for this page before its place on the plane is read
      // below.
      layoutPages(entry, page, &s);
      RECT device = toPagePixels(entry, page, sr);
      RECT pr = pageRectOnPlane(entry, page);
      // selectTextInRect expects plane coordinates and takes the page's offset off again itself.
      OffsetRect(&device, pr.left, pr.top);
      // Only stores the selection; message 30 draws it and scrolls to it.
      selectTextInRect(entry, page, device, false);
      return 0;
    }
    case 30:
      return showSelection(window, entry, wParam);
    case 31:
      if (!wParam || !lParam) return fail(kErrInvalidParameter, 0);
      return copyToBuffer(entry, wParam, lParam);
    case 32:
      return extendByWords(entry, lParam);
    default:
      return 0;
  }
}
