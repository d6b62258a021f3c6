// The "TaviView" window procedure: attach and detach of documents, the
// host's view messages, sizing and scroll bars, and painting of the
// background, page borders, pages (rendered slice by slice as they are
// exposed) and window frame.
#include "viewer/ViewerWndProc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gdi/Region.h"
#include "platform/gdi/WinGdi.h"
#include "print/PrintCommand.h"
#include "raster/SplashBitmapInfo.h"
#include "raster/SplashRasterBitmap.h"
#include "viewer/CancelRequest.h"
#include "viewer/LinkActionHandler.h"
#include "viewer/ViewerMouse.h"
#include "viewer/PageLayout.h"
#include "viewer/ViewerSearch.h"
#include "viewer/ViewerSelection.h"
#include "viewer/ViewerState.h"
#include "viewer/ViewerTimers.h"

namespace {

const DWORD kErrNoDocument = 7004;
const DWORD kErrBadHandle = 7003;
const DWORD kErrBadPage = 7005;
const DWORD kErrInvalidParameter = 87;
const UINT kFrameInterval = 300;
const WPARAM kKeyF3 = 0x72;

LRESULT fail(DWORD code, LRESULT result) {
  SetLastError(code);
  return result;
}

// The notice is sent, not posted: the record lives on this stack frame, and the parent's handler
// has finished when the call returns. That handler may detach the document, so a caller that goes
// on using entry has to look it up again by window first. Without a parent the result is 0.
LRESULT notifyParent(OpenDocEntry *entry, UINT code, LPARAM value) {
  HWND window = entry->window;
  HWND parent = GetParent(window);
  if (!parent) return 0;
  ViewerNotifyRecord record = {
      {window, static_cast<UINT_PTR>(GetWindowLongA(window, GWL_ID)), code}, value};
  return SendMessageA(parent, WM_NOTIFY, record.header.idFrom, reinterpret_cast<LPARAM>(&record));
}

}  // namespace

LRESULT notifyParentPageChanged(OpenDocEntry *entry, int page) {
  return notifyParent(entry, kNotifyPageChanged, page);
}

void notifyParentScrolled(OpenDocEntry *entry, int bar) {
  notifyParent(entry, kNotifyScrolled, bar);
}

namespace {

int pageCount(const OpenDocEntry *entry) {
  return entry->document ? entry->document->getPageCount() : 0;
}

// The message word is read as signed, so -1 becomes page 1 and not a huge number. The result is at
// least 1 even for a document without pages, which still indexes pageLayout validly because attach
// allocates at least one element.
int clampPage(const OpenDocEntry *entry, WPARAM page) {
  int64_t p = static_cast<int64_t>(static_cast<intptr_t>(page));
  return static_cast<int>(std::clamp<int64_t>(p, 1, std::max(pageCount(entry), 1)));
}

// Unlike clampPage this rejects a page out of range, and with no pages it rejects everything; it
// guards the handlers that report kErrBadPage.
bool validPage(const OpenDocEntry *entry, WPARAM page) {
  int64_t p = static_cast<int64_t>(static_cast<intptr_t>(page));
  return p >= 1 && p <= pageCount(entry);
}

// clearSelection leaves selectionPage alone, and a leftover -1 would make paintPage select whole
// pages again.
void freeSelections(OpenDocEntry *entry) {
  clearSelection(entry);
  entry->selectionPage = 0;
}

// The selection counts live in the pageLayout elements, so the selections have to go before the
// array does.
void freePageLayout(OpenDocEntry *entry) {
  freeSelections(entry);
  delete[] entry->pageLayout;
  entry->pageLayout = nullptr;
}

// True when another window than this one shows the same document.
bool documentShownElsewhere(const OpenDocEntry *entry) {
  // The list stays locked for the whole walk, so that no other thread using the lock can unlink an
  // entry while it is being followed.
  auto lock = lockOpenDocList();
  for (OpenDocEntry *e = openDocList.head; e; e = e->next)
    if (e != entry && e->document == entry->document && e->window) return true;
  return false;
}

// Shows the document behind the handle in this window. The first window uses the document's own
// entry; if that already has a window, an extra view is added for this one. Returns 1, or 0 with
// the last error set.
LRESULT attach(HWND window, LPARAM handle) {
  OpenDocEntry *found = findOpenDoc(handle);
  if (!found) return fail(kErrBadHandle, 0);
  found->firstPage = 1;
  OpenDocEntry *entry = found->window ? addExtraView(found) : found;
  entry->layoutFlags = kLayoutOnePerRow | kLayoutRowGap | kLayoutColumnGap;
  entry->viewMode = 1;
  // The downward bit without the running bit: nothing scrolls yet, but a later start with command
  // 1 goes down.
  entry->scrollState = 2;
  entry->hoverMask = 7;
  freePageLayout(entry);
  int count = pageCount(entry);
  // The trailing parentheses zero the elements, so each page starts without a selection. A
  // document with no pages still gets one element, which keeps index page - 1 valid for a clamped
  // page.
  entry->pageLayout = new (std::nothrow) PageLayoutEntry[std::max(count, 1)]();
  if (!entry->pageLayout) {
    // Without its layout the window cannot show the document: it stays
    // without one.
    if (entry->isExtraView) detachOpenDocEntry(entry);
    return fail(ERROR_NOT_ENOUGH_MEMORY, 0);
  }
  entry->frameEdges = 15;
  entry->tool = 1;
  entry->window = window;
  entry->document->createRenderDevices(255, 255, 255);
  updateScrollBars(window);
  return 1;
}

// Undoes attach and returns the document's handle, read at the start because the entry is given up
// at the end. The steps in between still need the entry: the search is stopped, the layout is
// freed, and the render devices go if no other window shows the document. A non-zero
// reportFirstPage makes the message to the search's window carry the first page, otherwise it
// carries 0.
LRESULT detach(HWND window, LPARAM reportFirstPage) {
  OpenDocEntry *entry = findOpenDocByWindow(window);
  if (!entry) return fail(kErrNoDocument, 0);
  TVD_HANDLE handle = handleOfDocument(entry->document);
  forgetPointerTarget(entry);
  HWND notifyWindow = nullptr;
  UINT notifyMessage = 0;
  if (stopSearch(entry, &notifyWindow, &notifyMessage) && notifyWindow)
    PostMessageA(notifyWindow, notifyMessage,
                 reportFirstPage ? static_cast<WPARAM>(entry->firstPage) : 0, 0);
  freePageLayout(entry);
  // The render devices belong to the document: they go with its last view.
  if (!documentShownElsewhere(entry)) entry->document->deleteRenderDevices();
  detachOpenDocEntry(entry);
  return handle;
}

// Window scroll position helpers.
int scrollPos(HWND window, int bar) {
  return GetScrollPos(window, bar);
}

// Shows the page and returns the former firstPage. A positive zoomArg is an explicit zoom, kept
// within the limits by limitZoom; the named modes are stored for the refresh to apply. The order
// matters: zoom and firstPage are settled first, then the view is refreshed, and the scroll target
// is read from a layout made after that.
LRESULT goToPage(HWND window, OpenDocEntry *entry, WPARAM pageArg, LPARAM zoomArg) {
  int previous = entry->firstPage;
  int page = clampPage(entry, pageArg);
  int64_t z = static_cast<int64_t>(zoomArg);
  if (z > 0) {
    entry->zoomMode = kZoomExplicit;
    entry->zoom = limitZoom(entry, static_cast<double>(z));
  } else if (z == kZoomActual) {
    entry->zoom = 72.0f;
    entry->zoomMode = kZoomActual;
  } else if (z >= kZoomFitHeight && z <= kZoomFitWidth) {
    entry->zoomMode = static_cast<int32_t>(z);
  }
  // In a continuous layout the scroll position decides which page is first, and the next erase
  // derives firstPage from it; it is set here just when it is still 0.
  if (!isContinuous(entry) || entry->firstPage == 0) entry->firstPage = page;
  refreshView(window);
  PlaneSize s;
  layoutPages(entry, page, &s);
  const PageLayoutEntry &p = entry->pageLayout[page - 1];
  int h = 0, v = 0;
  if (isContinuous(entry)) {
    h = p.x;
    v = p.y;
  } else if (isTwoPerRow(entry)) {
    h = p.x;
  }
  // SetScrollPos clamps to the bar's range, so a page near the end may come to rest below the top
  // of the window.
  SetScrollPos(window, SB_HORZ, h, TRUE);
  SetScrollPos(window, SB_VERT, v, TRUE);
  notifyParentPageChanged(entry, page);
  return previous;
}

// Computes a page number and turns nothing. Two per row without a horizontal bar moves by a
// spread: from page 5 of 6 forwards gives 7, clamped to 6. With a horizontal bar the step is a
// single page.
LRESULT stepPage(OpenDocEntry *entry, WPARAM pageArg, int direction) {
  int page = clampPage(entry, pageArg);
  int step = isTwoPerRow(entry) && !entry->hasHorzBar ? 2 : 1;
  return std::clamp(page + direction * step, 1, std::max(pageCount(entry), 1));
}

// Converts the point in place in three steps: page units to pixels within the page, plus the
// page's corner on the plane, plus the plane's origin in the window. A device point (100, 50) on a
// page at (10, 800) with origin (0, -600) ends at (110, 250). On failure the point is left as it
// was.
LRESULT pageToClient(HWND window, OpenDocEntry *entry, WPARAM page, LPARAM lParam) {
  POINT *pt = reinterpret_cast<POINT *>(lParam);
  if (!pt) return fail(kErrInvalidParameter, -1);
  if (!validPage(entry, page)) return fail(kErrBadPage, -1);
  int p = static_cast<int>(page);
  int32_t dx = 0, dy = 0;
  entry->document->pageToDevice(p, entry->zoom, entry->rotation, pt->x, pt->y, &dx, &dy);
  RECT r = pageRectOnPlane(entry, p);
  POINT o = planeOrigin(window, entry);
  pt->x = dx + r.left + o.x;
  pt->y = dy + r.top + o.y;
  return 0;
}

// The inverse of pageToClient: origin and page corner are subtracted before the document converts.
// The casts drop the fraction, so a round trip through both can be off by a unit.
LRESULT clientToPage(HWND window, OpenDocEntry *entry, WPARAM page, LPARAM lParam) {
  POINT *pt = reinterpret_cast<POINT *>(lParam);
  if (!validPage(entry, page)) return fail(kErrBadPage, -1);
  int p = static_cast<int>(page);
  RECT r = pageRectOnPlane(entry, p);
  POINT o = planeOrigin(window, entry);
  double x = 0, y = 0;
  entry->document->deviceToPage(p, entry->zoom, entry->rotation, pt->x - (o.x + r.left),
                                pt->y - (o.y + r.top), &x, &y);
  pt->x = static_cast<LONG>(x);
  pt->y = static_cast<LONG>(y);
  return 0;
}

// Reports the visible part in pixels from the page's own top-left corner, at the current zoom.
// With origin (0, -600) a client height of 500 covers plane rows 600 to 1100; a page from 800 to
// 1800 then gives rows 0 to 300. Returns 1 if something shows, 0 with an empty rectangle if not.
LRESULT visibleRect(HWND window, OpenDocEntry *entry, WPARAM page, LPARAM lParam) {
  RECT *out = reinterpret_cast<RECT *>(lParam);
  if (!out) return fail(kErrInvalidParameter, -1);
  if (!validPage(entry, page)) return fail(kErrBadPage, -1);
  int p = static_cast<int>(page);
  RECT r = pageRectOnPlane(entry, p);
  POINT o = planeOrigin(window, entry);
  RECT client;
  GetClientRect(window, &client);
  OffsetRect(&client, -o.x, -o.y);
  RECT i = rectIntersection(client, r);
  if (rectIsEmpty(i)) {
    *out = {0, 0, 0, 0};
    return 0;
  }
  OffsetRect(&i, -r.left, -r.top);
  *out = i;
  return 1;
}

// Enlarges or shrinks the view so that the target rectangle fits the client area, then scrolls to
// its corner. The target is in pixels of the page at the zoom before the call, the unit
// visibleRect reports.
LRESULT zoomToRect(HWND window, OpenDocEntry *entry, WPARAM page, LPARAM lParam) {
  const RECT *target = reinterpret_cast<const RECT *>(lParam);
  if (!target) return fail(kErrInvalidParameter, -1);
  if (!validPage(entry, page)) return fail(kErrBadPage, -1);
  int64_t rw = static_cast<int64_t>(target->right) - target->left;
  int64_t rh = static_cast<int64_t>(target->bottom) - target->top;
  if (rw <= 0 || rh <= 0 || !(entry->zoom > 0)) return fail(kErrInvalidParameter, -1);
  int p = static_cast<int>(page);
  RECT client;
  GetClientRect(window, &client);
  // The smaller ratio wins so that both sides fit: a 200 by 100 target in an 800 by 600 window
  // gives 4 and 6, hence 4.
  double f =
      std::min(static_cast<double>(client.right) / rw, static_cast<double>(client.bottom) / rh);
  float before = entry->zoom;
  entry->zoom = limitZoom(entry, before * f);
  f = entry->zoom / before;  // what the limits left of the factor
  entry->zoomMode = kZoomExplicit;
  // Read before the refresh, which may move the bars; the pixels on screen still belong to these
  // positions.
  int oldH = scrollPos(window, SB_HORZ), oldV = scrollPos(window, SB_VERT);
  refreshView(window);
  PlaneSize s;
  layoutPages(entry, p, &s);
  RECT pr = pageRectOnPlane(entry, p);
  struct Bar {
    int which;
    bool shown;
    int old;
    int64_t target;
  } bars[] = {
      {SB_HORZ, entry->hasHorzBar != 0, oldH, static_cast<int64_t>(target->left * f) + pr.left},
      {SB_VERT, entry->hasVertBar != 0, oldV, static_cast<int64_t>(target->top * f) + pr.top}};
  for (const Bar &b : bars) {
    if (!b.shown) continue;
    SetScrollPos(window, b.which, static_cast<int>(std::clamp<int64_t>(b.target, 0, INT32_MAX)),
                 TRUE);
    // Read back because SetScrollPos clamps; the window must move by the distance really scrolled.
    int now = scrollPos(window, b.which);
    if (b.which == SB_HORZ)
      ScrollWindow(window, b.old - now, 0, nullptr, nullptr);
    else
      ScrollWindow(window, 0, b.old - now, nullptr, nullptr);
    notifyParentScrolled(entry, b.which == SB_HORZ ? 0 : 1);
  }
  InvalidateRect(window, nullptr, FALSE);
  notifyParentPageChanged(entry, p);
  return 0;
}

// Serves both bars with one switch, since the horizontal codes such as SB_LINELEFT and SB_LEFT
// have the same values as their vertical twins. The new position is computed in 64 bits, set, read
// back, and the window contents are moved by the real difference. A bar that is not shown is
// ignored.
LRESULT onScroll(HWND window, OpenDocEntry *entry, UINT message, WPARAM wParam) {
  bool vertical = message == WM_VSCROLL;
  int bar = vertical ? SB_VERT : SB_HORZ;
  if (!entry || !(vertical ? entry->hasVertBar : entry->hasHorzBar)) return 0;
  // The step grows with the zoom: 60 pixels down at zoom 72, 120 at 144, and half of that
  // sideways. While auto-scroll runs it is 2 pixels whatever the zoom, for smooth motion.
  int line = vertical ? ((entry->scrollState & 1) ? 2 : static_cast<int>(entry->zoom * 60 / 72))
                      : static_cast<int>(entry->zoom * 30 / 72);
  SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(window, bar, &si);
  int64_t pos = si.nPos, next = pos;
  // The last position a line or page step may reach: nMax 1000 with nPage 300 gives 700. onWheel
  // uses the same formula to see when it should turn the page.
  int64_t bottom = std::max<int64_t>(si.nMin, static_cast<int64_t>(si.nMax) - si.nPage);
  int code = LOWORD(wParam);
  // The distance between the tops of two pages, for page steps in
  // continuous layouts.
  auto pageDistance = [&](bool down) -> int64_t {
    int cur = currentPage(window, entry);
    int other = static_cast<int>(stepPage(entry, static_cast<WPARAM>(cur), down ? 1 : -1));
    PlaneSize s;
    layoutPages(entry, entry->firstPage, &s);
    // With page tops at 0 and 850 a page step moves 850. stepPage clamps, so beyond the first or
    // last page the distance is 0.
    int64_t d = static_cast<int64_t>(entry->pageLayout[other - 1].y) - entry->pageLayout[cur - 1].y;
    return d < 0 ? -d : d;
  };
  switch (code) {
    case SB_LINEUP:
      next = std::max<int64_t>(pos - line, 0);
      break;
    case SB_PAGEUP:
      next = std::max<int64_t>(pos - (vertical && isContinuous(entry) ? pageDistance(false) : line),
                               0);
      break;
    case SB_LINEDOWN:
      next = std::max<int64_t>(std::min<int64_t>(pos + line, bottom), si.nMin);
      break;
    case SB_PAGEDOWN:
      next = std::max<int64_t>(
          std::min<int64_t>(pos + (vertical && isContinuous(entry) ? pageDistance(true) : line),
                            bottom),
          si.nMin);
      break;
    case SB_THUMBTRACK:
      // nTrackPos carries the full 32-bit thumb position, where the message's own word would cut
      // it to 16 bits.
      next = si.nTrackPos;
      break;
    case SB_TOP:
      next = 0;
      break;
    case SB_BOTTOM:
      // Far past the usual range on purpose; SetScrollPos brings it back to the real end, and the
      // position is read again below.
      next = 0x40000000;
      break;
    default:
      return 0;
  }
  if (next == pos) return 0;
  int before = currentPage(window, entry);
  SetScrollPos(window, bar, static_cast<int>(next), TRUE);
  int now = scrollPos(window, bar);
  if (vertical)
    ScrollWindow(window, 0, static_cast<int>(pos - now), nullptr, nullptr);
  else
    ScrollWindow(window, static_cast<int>(pos - now), 0, nullptr, nullptr);
  // Paints the exposed strip at once, before the current page is compared. Painting can run the
  // host's code, hence the lookup on the next line before entry is used again.
  UpdateWindow(window);
  if (!findOpenDocByWindow(window)) return 0;
  int after = currentPage(window, entry);
  bool pageNotices = vertical ? (isContinuous(entry) || isTwoPerRow(entry)) : isTwoPerRow(entry);
  // Dragging the thumb reports the page on every move, even when it has not changed; other
  // scrolling reports it just on a change.
  if (pageNotices && (after != before || code == SB_THUMBTRACK))
    notifyParentPageChanged(entry, after);
  notifyParentScrolled(entry, vertical ? 1 : 0);
  return 0;
}

// ---- painting ---------------------------------------------------------------------------

void fillStrip(HDC dc, int x, int y, int w, int h) {
  PatBlt(dc, x, y, w, h, PATCOPY);
}

// Besides filling the background this decides which pages are shown: it stores firstPage and
// lastPage, which onPaint then draws. BeginPaint sends the erase message before it returns, so the
// values are fresh by then. With a document the drawing is in plane coordinates, since
// setViewportMapping has moved the origin.
LRESULT onEraseBackground(HWND window, OpenDocEntry *entry, HDC dc) {
  ViewerGlobals &g = viewerGlobals();
  if (entry) setViewportMapping(window, dc);
  RECT clip;
  GetClipBox(dc, &clip);
  int saved = SaveDC(dc);
  HBRUSH background = CreateSolidBrush(g.colours[1]);
  HGDIOBJ oldBrush = SelectObject(dc, background);
  if (!entry) {
    PatBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, PATCOPY);
    SelectObject(dc, oldBrush);
    RestoreDC(dc, saved);
    DeleteObject(background);
    return 1;
  }
  int first = 0, last = 0;
  if (isContinuous(entry) || isTwoPerRow(entry)) {
    PlaneSize s;
    layoutPages(entry, entry->firstPage, &s);
    RECT client;
    GetClientRect(window, &client);
    POINT o;
    GetViewportOrgEx(dc, &o);
    findVisiblePages(entry, o, client, &first, &last);
    // With no page in sight firstPage and lastPage keep their former values, and the loop below
    // draws nothing for them.
    if (first) {
      entry->firstPage = first;
      entry->lastPage = last;
    }
  } else {
    PlaneSize s;
    layoutPages(entry, entry->firstPage, &s);
    first = last = entry->lastPage = entry->firstPage;
  }
  std::vector<RECT> pages;
  for (int p = std::max(first, 1); p <= last && p <= pageCount(entry); ++p) {
    RECT r = pageRectOnPlane(entry, p);
    if (rectIsEmpty(r)) continue;
    pages.push_back(r);
    // Pages are cut out of the clip region so that the fill does not touch them; filling them
    // first and drawing the page over it would flicker.
    ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
  PatBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, PATCOPY);
  HBRUSH border = CreateSolidBrush(g.colours[3]);
  SelectObject(dc, border);
  for (const RECT &r : pages) {
    int w = r.right - r.left, h = r.bottom - r.top;
    // The border strips lie one pixel outside the page rectangle, so the exclusion above does not
    // clip them away. They come after the background fill, which would otherwise cover them.
    fillStrip(dc, r.left - 1, r.top, 1, h);
    fillStrip(dc, r.right, r.top, 1, h);
    fillStrip(dc, r.left, r.top - 1, w, 1);
    fillStrip(dc, r.left, r.bottom, w, 1);
  }
  // A brush cannot be deleted properly while it is selected, so the old one goes back before the
  // two are freed.
  SelectObject(dc, oldBrush);
  RestoreDC(dc, saved);
  DeleteObject(background);
  DeleteObject(border);
  return 1;
}

// Renders and copies just the part of the page that lies in the paint rectangle; 0 when there is
// none. paint is in client coordinates, while drawing on the DC is in plane coordinates, which is
// why both r and onClient are kept.
int paintPage(OpenDocEntry *entry, HDC dc, int page, const RECT &paint) {
  RECT r = pageRectOnPlane(entry, page);
  POINT o;
  GetViewportOrgEx(dc, &o);
  RECT onClient = r;
  OffsetRect(&onClient, o.x, o.y);
  if (entry->selectionPage == -1 && entry->pageLayout[page - 1].selCount == 0)
    selectTextInRect(entry, page, r, false);  // select-all fills each page as it is first drawn
  RECT part = rectIntersection(paint, onClient);
  if (rectIsEmpty(part)) return 0;
  // The slice is measured from the page's corner: a page starting at client row -200, painted for
  // rows 0 to 100, gives sliceY 200 and sliceH 100.
  int sliceX = part.left - onClient.left, sliceY = part.top - onClient.top;
  int sliceW = part.right - part.left, sliceH = part.bottom - part.top;
  ViewerDocument *doc = entry->document;
  // Held from rendering to the end of the copy: the bitmap belongs to the document, and another
  // thread taking this lock could otherwise render over it in between.
  RecursiveLockGuard hold(*doc->getLock());
  doc->renderPage(page, sliceX, sliceY, sliceW, sliceH, entry->rotation, entry->zoom, entry->zoom,
                  1, pollCancelRequest, entry);
  if (SplashRasterBitmap *bm = doc->getBitmap(0)) {
    BITMAPINFO info = splashBitmapInfo(*bm);
    // The bitmap holds the slice alone, so the source starts at 0, 0 while the target is the
    // slice's place on the plane.
    SetDIBitsToDevice(dc, r.left + sliceX, r.top + sliceY, sliceW, sliceH, 0, 0, 0, sliceH,
                      bm->data, &info, DIB_RGB_COLORS);
  }
  // Must follow the copy, as XOR painting needs fresh page pixels. The paint DC is clipped to the
  // update region, so highlight already on screen is not inverted back.
  invertSelection(entry, page, dc);
  return 1;
}

LRESULT onPaint(HWND window, OpenDocEntry *entry) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return 0;
  entry = findOpenDocByWindow(window);  // the erase may have run the host's code
  if (!entry) {
    EndPaint(window, &ps);
    return fail(kErrNoDocument, 0);
  }
  setViewportMapping(window, dc);
  for (int p = std::max(entry->firstPage, 1); p <= entry->lastPage && p <= pageCount(entry); ++p)
    paintPage(entry, dc, p, ps.rcPaint);
  EndPaint(window, &ps);
  return 0;
}

// Draws one-pixel lines on the window's outer edge through the window DC, whose origin is the
// window's corner and not the client area's. The bits of edges are 1 left, 2 top, 4 right and 8
// bottom, so 15 draws all four and 5 the two sides.
void paintWindowFrame(OpenDocEntry *entry, COLORREF colour, uint16_t edges) {
  RECT r;
  GetWindowRect(entry->window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC dc = GetWindowDC(entry->window);
  if (!dc) return;
  HBRUSH brush = CreateSolidBrush(colour);
  RECT strips[4] = {{0, 0, 1, h}, {0, 0, w, 1}, {w - 1, 0, w, h}, {0, h - 1, w, h}};
  for (int i = 0; i < 4; ++i)
    if (edges & (1 << i)) FillRect(dc, &strips[i], brush);
  DeleteObject(brush);
  ReleaseDC(entry->window, dc);
}

// Repaints the frame on each tick instead of tracking focus and pointer messages, so a change
// shows up at the next tick. Focus takes precedence over the pointer being inside.
void onFrameTimer(HWND window, OpenDocEntry *entry) {
  if (!entry) {
    SetLastError(kErrNoDocument);
    return;
  }
  const ViewerGlobals &g = viewerGlobals();
  COLORREF colour = g.colours[4];
  POINT cursor;
  RECT r;
  if (GetFocus() == window) {
    colour = g.colours[5];
  } else if (GetCursorPos(&cursor) && GetWindowRect(window, &r) && PtInRect(&r, cursor)) {
    colour = g.colours[6];
  }
  paintWindowFrame(entry, colour, entry->frameEdges);
}

// Returns 0 for a key it took and -1 for one it left alone, which includes any key pressed with
// Shift or Alt. Scrolling keys are sent as scroll messages, so they share onScroll's limits and
// notices.
LRESULT onKeyDown(HWND window, OpenDocEntry *entry, WPARAM key) {
  if (!entry || (GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return -1;
  if (entry->tool == kToolZoom && (GetKeyState(VK_CONTROL) & 0x8000)) {
    // The zoom-out cursor shows while Ctrl is held; timer 120 watches for
    // its release.
    setViewerCursor(kCursorZoomOut);
    SetTimer(window, kZoomCursorTimer, kZoomCursorInterval, nullptr);
    return 0;
  }
  switch (key) {
    case VK_ESCAPE:
      if (entry->viewMode == 2) {
        leaveFullScreen(window, entry);
      } else if (entry->scrollState & kAutoScrollRunning) {
        autoScrollCommand(window, entry, static_cast<WPARAM>(-2), 0);
        notifyParentScrolled(entry, 1);
      }
      return 0;
    case VK_HOME:
      SendMessageA(window, WM_VSCROLL, SB_TOP, 0);
      SendMessageA(window, WM_HSCROLL, SB_LEFT, 0);
      return 0;
    case VK_END:
      SendMessageA(window, WM_VSCROLL, SB_BOTTOM, 0);
      SendMessageA(window, WM_HSCROLL, SB_RIGHT, 0);
      return 0;
    case VK_UP:
    case VK_DOWN:
      SendMessageA(window, WM_VSCROLL, key == VK_UP ? SB_LINEUP : SB_LINEDOWN, 0);
      return 0;
    case VK_LEFT:
    case VK_RIGHT:
      SendMessageA(window, WM_HSCROLL, key == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT, 0);
      return 0;
    case kKeyF3:
      if (!searchText().empty()) startSearchThread(entry);
      return 0;
    default:
      return -1;
  }
}

// Just the sign of the wheel delta counts, and 0 is taken as down; autoScrollStep relies on this
// by sending 1 or -1. Outside continuous layouts the wheel scrolls within the page first and turns
// it when the bar has reached its end or is not shown.
LRESULT onWheel(HWND window, OpenDocEntry *entry, WPARAM wParam, LPARAM lParam) {
  if (!entry) return 0;
  bool down = GET_WHEEL_DELTA_WPARAM(wParam) <= 0;
  if (entry->viewMode == 1 && entry->tool == kToolDynamicZoom) {
    zoomAtPointer(window, entry, down, lParam);
    return 0;
  }
  SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(window, SB_VERT, &si);
  int before = currentPage(window, entry);
  int first = entry->firstPage;
  int count = pageCount(entry);
  int step = entry->layoutFlags & 3;
  if (isContinuous(entry)) {
    SendMessageA(window, WM_VSCROLL, down ? SB_LINEDOWN : SB_LINEUP, 0);
  } else if (down) {
    // The end is where SB_LINEDOWN stops, so that a step there turns the
    // page rather than moving nothing.
    int64_t bottom = std::max<int64_t>(si.nMin, static_cast<int64_t>(si.nMax) - si.nPage);
    if (entry->hasVertBar && si.nPos < bottom)
      SendMessageA(window, WM_VSCROLL, SB_LINEDOWN, 0);
    else if (first <= count - step)
      entry->firstPage += step;
  } else {
    if (entry->hasVertBar && si.nPos > si.nMin)
      SendMessageA(window, WM_VSCROLL, SB_LINEUP, 0);
    else if (first > step)
      entry->firstPage -= step;
    else if ((entry->layoutFlags & kLayoutFirstAlone) && isTwoPerRow(entry) && first == 2)
      entry->firstPage = 1;
  }
  if (!findOpenDocByWindow(window)) return 0;
  if (currentPage(window, entry) != before)
    notifyParentPageChanged(entry, currentPage(window, entry));
  if (entry->firstPage != first) {
    refreshView(window);
    if (!isContinuous(entry)) {
      SCROLLINFO now = {sizeof(now), SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(window, SB_VERT, &now);
      // A page reached downwards opens at its top and one reached upwards at its bottom, so
      // reading continues where it left off.
      SetScrollPos(window, SB_VERT, down ? now.nMin : now.nMax, TRUE);
    }
  }
  notifyParentScrolled(entry, 1);
  return 0;
}

// Pointer moves and left-button messages go on to the parent, so that a
// host sees them too.
void passToParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (HWND parent = GetParent(window)) SendMessageA(parent, message, wParam, lParam);
}

// The messages that need a document, with their result without one.
bool needsDocument(UINT message, LRESULT *noEntry) {
  // Colours are shared by the process and may be set before a document is attached. For the
  // messages in this range viewerCommand uses entry without a test of its own; a message added
  // outside it has to check entry itself.
  if (message < WM_USER + 2 || message > WM_USER + 33 || message == kViewerSetColor) return false;
  switch (message - WM_USER) {
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 20:
    case 21:
    case 22:
    case 24:
    case 28:
    case 31:
    case 33:
      *noEntry = 0;
      break;
    default:
      *noEntry = -1;
      break;
  }
  return true;
}

// Returns the old value and stores the new one unless value asks for a query. Normally 0 queries;
// for a field where 0 is a meaningful setting, such as the hover mask, -1 does so instead. Nothing
// is redrawn here.
LRESULT queryOrSet(uint16_t *field, WPARAM value, bool minusOneQueries) {
  uint16_t old = *field;
  intptr_t v = static_cast<intptr_t>(value);
  if (minusOneQueries ? v != -1 : v != 0) *field = static_cast<uint16_t>(v);
  return old;
}

// The viewer's protocol: the messages a host sends the window, each with
// its result.  *handled becomes false for any other message.
LRESULT viewerCommand(HWND window, OpenDocEntry *entry, UINT message, WPARAM wParam, LPARAM lParam,
                      bool *handled) {
  ViewerGlobals &g = viewerGlobals();
  switch (message) {
    case kViewerAttach:
      return attach(window, lParam);
    case kViewerDetach:
      return detach(window, lParam);
    case kViewerSetColor: {
      if (wParam < 1 || wParam > 6) return 0;
      COLORREF old = g.colours[wParam];
      g.colours[wParam] = static_cast<COLORREF>(lParam) & 0xFFFFFF;
      return old;
    }
    case kViewerSetFrameEdges: {
      uint16_t old = entry->frameEdges;
      entry->frameEdges = static_cast<uint16_t>(wParam);
      return old;
    }
    case kViewerGoToPage:
      return goToPage(window, entry, wParam, lParam);
    case kViewerNextPage:
      return stepPage(entry, wParam, 1);
    case kViewerPreviousPage:
      return stepPage(entry, wParam, -1);
    case kViewerGetZoom:
      if (lParam) *reinterpret_cast<int *>(lParam) = entry->zoomMode;
      return static_cast<LRESULT>(entry->zoom);
    case kViewerPageToClient:
      return pageToClient(window, entry, wParam, lParam);
    case kViewerClientToPage:
      return clientToPage(window, entry, wParam, lParam);
    case kViewerSetRotation: {
      int32_t old = entry->rotation;
      intptr_t r = static_cast<intptr_t>(wParam);
      if (r != -1) {
        // Brings any angle to 0, 90, 180 or 270: -90 becomes 270, 450 becomes 90, and 100 is
        // rounded down to 90.
        entry->rotation = static_cast<int32_t>(((r % 360) + 360) % 360 / 90 * 90);
        SendMessageA(window, kViewerGoToPage, static_cast<WPARAM>(entry->firstPage),
                     entry->zoomMode);
      }
      return old;
    }
    case kViewerSetPageRotation: {
      int page = clampPage(entry, wParam);
      LRESULT old = entry->document->getPageRotate(page);
      if (lParam != -1) {
        entry->document->setPageRotate(page, static_cast<int>(lParam));
        // Going to the page again lays it out with its new rotation; an lParam of -1 is a query
        // and skips this.
        SendMessageA(window, kViewerGoToPage, static_cast<WPARAM>(page), entry->zoomMode);
      }
      return old;
    }
    case WM_USER + 18:
    case WM_USER + 23: {
      AnnotLinkAction *action = reinterpret_cast<AnnotLinkAction *>(lParam);
      if (!action) return fail(kErrInvalidParameter, -1);
      if (message == WM_USER + 23) return entry->document->getLinkTargetPage(action);
      entry->document->performLinkAction(entry->zoom, entry->rotation, action, LinkActionHandler,
                                         entry);
      return 0;
    }
    case WM_USER + 12: {
      // Print: wParam the printer options (0 for the default word), lParam
      // a page range or 0.
      if (!entry->document->mayPrint(false)) return fail(7007, -1);
      const uint16_t options = static_cast<uint16_t>(wParam) ? static_cast<uint16_t>(wParam)
                                                             : static_cast<uint16_t>(3874);
      printDocument(entry->document, window, currentPage(window, entry),
                    reinterpret_cast<const char *>(lParam), options);
      return 0;
    }
    case WM_USER + 19:
      entry->document->performOpenAction(entry->zoom, entry->rotation, LinkActionHandler, entry);
      // The open action may run the host's code and lose the document, so the window is looked up
      // before the view is scrolled to its start.
      if (findOpenDocByWindow(window)) onKeyDown(window, entry, VK_HOME);
      return 0;
    case kViewerSearch:
      return handleSearchCommand(window, entry, wParam, lParam);
    case kViewerSearchDone:
      return entry ? onSearchDone(window, entry) : 0;
    case WM_USER + 9:
    case WM_USER + 10:
    case WM_USER + 11:
    case WM_USER + 28:
    case WM_USER + 29:
    case WM_USER + 30:
    case WM_USER + 31:
    case WM_USER + 32:
      return handleSelectionMessage(window, entry, message, wParam, lParam);
    case kViewerSetTool:
      return queryOrSet(&entry->tool, wParam, false);
    case kViewerSetLayout:
      return queryOrSet(&entry->layoutFlags, wParam, false);
    case kViewerSetViewMode:
      // The parent is saved while the window still has it; leaveFullScreen gives it back when the
      // presentation ends.
      if (wParam) g.fullScreenParent = GetParent(window);
      return queryOrSet(&entry->viewMode, wParam, false);
    case kViewerCurrentPage:
      return currentPage(window, entry);
    case kViewerVisibleRect:
      return visibleRect(window, entry, wParam, lParam);
    case kViewerZoomToRect:
      return zoomToRect(window, entry, wParam, lParam);
    case kViewerSetHoverMask:
      return queryOrSet(&entry->hoverMask, wParam, true);
    case kViewerAutoScroll:
      return autoScrollCommand(window, entry, wParam, lParam);
    default:
      *handled = false;
      return 0;
  }
}

}  // namespace

// Works in stages: argument checks, lookup of the window's entry, refusal of messages that need a
// document, the host's protocol in viewerCommand, and then the ordinary window messages. From the
// last switch on entry may be null, so a case that uses it has to allow for that.
LRESULT __stdcall ViewerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ViewerGlobals &g = viewerGlobals();
  if (message == WM_USER + 15 && !lParam) return fail(kErrInvalidParameter, -1);
  if (message == WM_USER + 18 && !lParam) return fail(kErrInvalidParameter, -1);
  OpenDocEntry *entry = findOpenDocByWindow(window);
  LRESULT noEntry;
  if (!entry && needsDocument(message, &noEntry)) return fail(kErrNoDocument, noEntry);
  bool handled = true;
  LRESULT result = viewerCommand(window, entry, message, wParam, lParam, &handled);
  if (handled) return result;
  switch (message) {
    case WM_CREATE:
      SetTimer(window, kFrameTimer, kFrameInterval, nullptr);
      // The first live window resets the shared search parameters; later windows join with
      // whatever is set.
      if (g.liveWindows++ == 0) resetSearchParameters();
      return 0;
    case WM_DESTROY:
      KillTimer(window, kFrameTimer);
      KillTimer(window, kAutoScrollTimer);
      KillTimer(window, kZoomCursorTimer);
      // Detaches through the window's own message. The handle serves as a non-zero lParam, so a
      // running search's window is told the first page.
      if (entry) SendMessageA(window, kViewerDetach, 0, handleOfDocument(entry->document));
      --g.liveWindows;
      return 0;
    case WM_KEYDOWN:
      return onKeyDown(window, entry, wParam);
    case WM_MOUSEWHEEL:
      return onWheel(window, entry, wParam, lParam);
    case WM_SIZE:
      if (entry) {
        // A fitted zoom depends on the client size and needs the full refresh; an explicit zoom
        // stays, and just the bars change.
        if (entry->zoomMode != kZoomExplicit)
          refreshView(window);
        else
          updateScrollBars(window);
      }
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      return onScroll(window, entry, message, wParam);
    case WM_ERASEBKGND:
      return onEraseBackground(window, entry, reinterpret_cast<HDC>(wParam));
    case WM_PAINT:
      if (!entry) {
        // Without this the update region would stay and Windows would keep sending WM_PAINT.
        ValidateRect(window, nullptr);
        return fail(kErrNoDocument, 0);
      }
      return onPaint(window, entry);
    case WM_NCPAINT:
      DefWindowProcA(window, message, wParam, lParam);
      if (!entry) return fail(kErrNoDocument, 0);
      // All four edges are first painted in the background colour, which removes a frame line from
      // edges that frameEdges no longer names; the wanted edges follow in the frame colour.
      paintWindowFrame(entry, g.colours[1], 15);
      paintWindowFrame(entry, g.colours[4], entry->frameEdges);
      return 0;
    case WM_TIMER:
      if (wParam == kFrameTimer)
        onFrameTimer(window, entry);
      else
        onViewerTimer(window, entry, wParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // Full-screen presentation: a click turns to the next page, a right
      // click to the one before.
      if (!entry) return 0;
      // A link or other target under the pointer takes the click first, so that it works in
      // full-screen presentation too instead of turning the page.
      if (message == WM_LBUTTONDOWN && clickHoverTarget(window, entry, lParam)) {
        // a link, widget or web address took the click
      } else if (entry->viewMode == 2) {
        int count = pageCount(entry);
        if (message == WM_LBUTTONDOWN && entry->firstPage < count)
          ++entry->firstPage;
        else if (message == WM_RBUTTONDOWN && entry->firstPage >= 2)
          --entry->firstPage;
        refreshView(window);
      } else if (message == WM_LBUTTONDOWN) {
        onLeftButtonDown(window, entry, wParam, lParam);
      }
      // The click may have closed the document, in which case the parent is not told. Right clicks
      // are not passed on.
      if (message == WM_LBUTTONDOWN && findOpenDocByWindow(window))
        passToParent(window, message, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      if (!entry) return 0;
      if (message == WM_MOUSEMOVE)
        onMouseMove(window, entry, wParam, lParam);
      else
        onLeftButtonUp(window, entry, wParam, lParam);
      if (findOpenDocByWindow(window)) passToParent(window, message, wParam, lParam);
      return 0;
    case WM_MOUSEACTIVATE:
      // The viewer takes the focus on a click so that the keyboard messages come to it.
      SetFocus(window);
      return 0;
    case WM_COMMAND: {
      // Commands climb to the outermost window, past any host windows in between. A viewer with no
      // parent answers 0 instead of sending the message to itself again.
      HWND top = window;
      while (HWND up = GetParent(top)) top = up;
      return top == window ? 0 : SendMessageA(top, message, wParam, lParam);
    }
    default:
      if (message > WM_USER && message <= WM_USER + 33) return 0;
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
