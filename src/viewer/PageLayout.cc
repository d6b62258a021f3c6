// Page layout, fit zooms, scroll bars and plane mapping of the viewer.  The
// layout is computed again for every use from the page sizes at the current
// zoom; sizes and positions are worked out in 64 bits and the zoom is kept
// low enough that the plane fits in 32.
#include "viewer/PageLayout.h"

#include <algorithm>
#include <climits>

#include "platform/gdi/Region.h"
#include "platform/gdi/WinGdi.h"
#include "viewer/ViewerState.h"

namespace {

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647, so an oversized position
// stays at the far edge and does not turn negative.
int32_t to32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Writes the geometry alone; the selection rectangles kept in the same entry stay as they are, so
// laying out again does not lose a selection.
void place(PageLayoutEntry &e, int64_t x, int64_t y, int64_t w, int64_t h) {
  e.x = to32(x);
  e.y = to32(y);
  e.width = to32(w);
  e.height = to32(h);
}

// The page's size at the zoom before the view rotation's swap.
int rawPageSize(OpenDocEntry *entry, int page, int64_t *w, int64_t *h) {
  int32_t pw = 0, ph = 0;
  int ok = entry->document->getPageSize(page, &pw, &ph, entry->zoom, 1);
  if (!ok) pw = ph = 0;
  *w = std::max(pw, 0);
  *h = std::max(ph, 0);
  return ok;
}

int layoutSingle(OpenDocEntry *entry, int page, PlaneSize *size) {
  int64_t w, h;
  int ok = viewPageSize(entry, page, &w, &h);
  place(entry->pageLayout[page - 1], 0, 0, w, h);
  *size = {w, h};
  return ok;
}

// Lays out the pair that holds the page, side by side. Pairs are 1-2, 3-4 and so on, so page 4
// gives left 3; with kLayoutFirstAlone they are 1, 2-3, 4-5, so page 5 gives left 4. The result is
// that of the last page placed.
int layoutSpread(OpenDocEntry *entry, int page, int count, PlaneSize *size) {
  uint16_t flags = entry->layoutFlags;
  int64_t g32 = (flags & kLayoutColumnGap) ? 6 : 1;
  int left = page;
  if (!(flags & kLayoutFirstAlone)) {
    if (page % 2 == 0) left = page - 1;
  } else if (page % 2 == 1 && page >= 2) {
    left = page - 1;
  }
  // findVisiblePages skips entries of zero size, so this keeps the pages of an earlier spread from
  // being taken as visible.
  for (int i = 0; i < count; ++i) entry->pageLayout[i].width = entry->pageLayout[i].height = 0;
  int64_t width = 0, height = 0;
  int ok = 0;
  int last = (flags & kLayoutFirstAlone) && left == 1 ? 1 : std::min(left + 1, count);
  for (int p = left; p <= last; ++p) {
    int64_t w, h;
    ok = viewPageSize(entry, p, &w, &h);
    place(entry->pageLayout[p - 1], width, 0, w, h);
    width += w + g32;
    height = std::max(height, h);
  }
  width -= g32;
  if (left < count && last == left + 1) {
    PageLayoutEntry &a = entry->pageLayout[left - 1], &b = entry->pageLayout[left];
    PageLayoutEntry &lower = a.height < b.height ? a : b;
    lower.y = to32((static_cast<int64_t>(std::max(a.height, b.height)) - lower.height) / 2);
  }
  *size = {std::max<int64_t>(width, 0), height};
  return ok;
}

// Works in two passes: the first stacks the rows and finds the plane's width, the second shifts
// each row sideways. The shift depends on the widest row, which is not known until the rows have
// been measured.
int layoutTwoContinuous(OpenDocEntry *entry, int count, PlaneSize *size) {
  uint16_t flags = entry->layoutFlags;
  int64_t g16 = (flags & kLayoutRowGap) ? 6 : 1;
  int64_t g32 = (flags & kLayoutColumnGap) ? 6 : 1;
  bool firstAlone = (flags & kLayoutFirstAlone) != 0;
  PageLayoutEntry *L = entry->pageLayout;
  int64_t width = 0, height = 0;
  int64_t w1 = 0, h1 = 0;
  if (firstAlone) {
    int64_t rawW, rawH;
    rawPageSize(entry, 1, &rawW, &rawH);
    viewPageSize(entry, 1, &w1, &h1);
    int64_t x = rawW + g16;
    place(L[0], x, 0, w1, h1);
    height += h1 + g16;
    width = std::max(width, x + w1);
  }
  int64_t lastShift = 0;
  int i = firstAlone ? 1 : 0;
  for (; i < count - 1; i += 2) {
    int64_t lw, lh, rw, rh;
    viewPageSize(entry, i + 1, &lw, &lh);
    viewPageSize(entry, i + 2, &rw, &rh);
    place(L[i], 0, height, lw, lh);
    place(L[i + 1], lw + g32, height, rw, rh);
    height += std::max(lh, rh) + g16;
    width = std::max(width, lw + g32 + rw);
  }
  // A last page without a partner: with the first page alone, 6 pages make 1, 2-3, 4-5 and 6;
  // otherwise 5 pages make 1-2, 3-4 and 5.
  bool leftover = firstAlone ? count % 2 == 0 : count % 2 == 1;
  if (leftover) {
    int64_t w, h;
    viewPageSize(entry, count, &w, &h);
    place(L[count - 1], 0, height, w, h);
    height += h + g16;
    width = std::max(width, w);
  }
  height -= g16;
  // Centre each row in the plane's width; the shorter page of a pair is
  // moved down by half the difference.
  if (firstAlone) {
    int64_t w2 = count >= 2 ? L[1].width : 0;
    L[0].x = to32(L[0].x + (width - (w1 + w2 + g16)) / 2);
  }
  for (int k = firstAlone ? 1 : 0; k < count - 1; k += 2) {
    PageLayoutEntry &a = L[k], &b = L[k + 1];
    lastShift = (width - (static_cast<int64_t>(a.width) + b.width + g16)) / 2;
    a.x = to32(a.x + lastShift);
    b.x = to32(b.x + lastShift);
    PageLayoutEntry &lower = a.height < b.height ? a : b;
    lower.y =
        to32(lower.y + (static_cast<int64_t>(std::max(a.height, b.height)) - lower.height) / 2);
  }
  // The leftover page takes the shift of the last pair, so it lines up with that pair's left page
  // and is not centred by itself.
  if (leftover) L[count - 1].x = to32(L[count - 1].x + lastShift);
  *size = {width, std::max<int64_t>(height, 0)};
  return 1;
}

// The window rectangle's size.
void windowSize(HWND window, int *w, int *h) {
  // Starts as zeros so that a call that fills nothing in gives a size of 0. The window rectangle
  // includes the scroll bars, so the callers have to take their thickness off themselves.
  RECT r = {0, 0, 0, 0};
  GetWindowRect(window, &r);
  *w = r.right - r.left;
  *h = r.bottom - r.top;
}

// The plane size at 72 DPI for the page, with the given layout flags.
PlaneSize measureAt72(OpenDocEntry *entry, uint16_t flags) {
  // The layout reads zoom and flags from the entry, so both are swapped for the measurement and
  // put back. The page entries keep their 72 DPI geometry, and the caller must lay out again
  // before using them.
  float zoom = entry->zoom;
  uint16_t saved = entry->layoutFlags;
  entry->zoom = 72.0f;
  entry->layoutFlags = flags;
  PlaneSize s;
  layoutPages(entry, entry->firstPage, &s);
  entry->layoutFlags = saved;
  entry->zoom = zoom;
  // The column gap is a fixed 6 pixels at every zoom, so it must not be scaled with the pages;
  // applyFitZoom takes the same 6 off the space. With 1006 pixels and two pages of 612, 1000 * 72
  // / 1224 gives about 58.8, which makes each page about 500 wide and leaves 6 for the gap.
  if ((flags & kLayoutTwoPerRow) && (flags & kLayoutColumnGap)) s.width -= 6;
  return s;
}

}  // namespace

int viewPageSize(OpenDocEntry *entry, int page, int64_t *width, int64_t *height) {
  int ok = rawPageSize(entry, page, width, height);
  if (entry->rotation == 90 || entry->rotation == 270) std::swap(*width, *height);
  return ok;
}

// The size is zeroed before the checks because callers here ignore the result and read the size
// alone; a failed check then reads as an empty plane.
int layoutPages(OpenDocEntry *entry, int page, PlaneSize *size) {
  *size = {0, 0};
  if (!entry || !entry->document || !entry->pageLayout) return 0;
  int count = entry->document->getPageCount();
  if (count <= 0) return 0;
  page = std::clamp(page, 1, count);
  uint16_t flags = entry->layoutFlags;
  bool one = flags & kLayoutOnePerRow, two = flags & kLayoutTwoPerRow;
  // Just one of the two row bits must be set; with both or neither nothing is laid out.
  if (one == two) return 0;
  if (one) {
    if (!(flags & kLayoutContinuous)) return layoutSingle(entry, page, size);
    int64_t g16 = (flags & kLayoutRowGap) ? 6 : 1;
    int64_t width = 0, height = 0;
    for (int p = 1; p <= count; ++p) {
      int64_t w, h;
      viewPageSize(entry, p, &w, &h);
      place(entry->pageLayout[p - 1], 0, height, w, h);
      height += h + g16;
      width = std::max(width, w);
    }
    height -= g16;
    for (int p = 0; p < count; ++p)
      entry->pageLayout[p].x = to32((width - entry->pageLayout[p].width) / 2);
    *size = {width, std::max<int64_t>(height, 0)};
    return 1;
  }
  if (count == 1) return layoutSingle(entry, 1, size);
  if (!(flags & kLayoutContinuous)) return layoutSpread(entry, page, count, size);
  return layoutTwoContinuous(entry, count, size);
}

float limitZoom(OpenDocEntry *entry, double zoom) {
  if (!(zoom >= kMinZoom)) zoom = kMinZoom;  // NaN too
  if (zoom > kMaxZoom) zoom = kMaxZoom;
  if (!entry || !entry->pageLayout) return static_cast<float>(zoom);
  float saved = entry->zoom;
  // Page sizes follow the zoom but the gaps do not, so one proportional step can fall short and
  // the layout is measured again. The factor 0.99 aims a little under the limit: a plane twice too
  // large multiplies the zoom by about 0.495.
  for (int round = 0; round < 8; ++round) {
    entry->zoom = static_cast<float>(zoom);
    PlaneSize s;
    layoutPages(entry, entry->firstPage, &s);
    int64_t biggest = std::max(s.width, s.height) + 2 * kPlaneMargin;
    if (biggest <= INT32_MAX) break;
    zoom *= 0.99 * static_cast<double>(INT32_MAX) / static_cast<double>(biggest);
  }
  entry->zoom = saved;
  return static_cast<float>(zoom);
}

void applyFitZoom(OpenDocEntry *entry) {
  if (!entry || !entry->window || entry->zoomMode >= kZoomActual) return;
  int ww, wh;
  windowSize(entry->window, &ww, &wh);
  double a = ww - 2.0 * (GetSystemMetrics(SM_CXBORDER) + kPlaneMargin);
  double b = wh - 2.0 * (GetSystemMetrics(SM_CYBORDER) + kPlaneMargin);
  uint16_t flags = entry->layoutFlags;
  PlaneSize m = measureAt72(entry, flags);
  if ((flags & kLayoutTwoPerRow) && (flags & kLayoutColumnGap)) a -= 6;
  bool continuous = flags & kLayoutContinuous;
  // In a continuous layout the plane is as high as the whole column of pages, so fitting a height
  // needs the first page, or its spread, measured without kLayoutContinuous.
  PlaneSize alone = continuous ? measureAt72(entry, flags & ~kLayoutContinuous) : m;
  int mode = entry->zoomMode;
  // A page without a size gives no fit: the zoom stays.
  auto fitWidth = [&](double avail, const PlaneSize &s) {
    return s.width > 0 ? avail * 72.0 / s.width : entry->zoom;
  };
  auto fitHeight = [&](double avail, const PlaneSize &s) {
    return s.height > 0 ? avail * 72.0 / s.height : entry->zoom;
  };
  // The smaller of both fits lets the whole page show: 612 by 792 in 1000 by 700 gives 63.6 for
  // the height and 117.6 for the width, so 63.6 is taken.
  auto fitPage = [&](double availW, double availH) {
    if (continuous && (flags & kLayoutTwoPerRow)) return fitWidth(availW, m);
    const PlaneSize &s = continuous ? alone : m;
    return std::min(fitHeight(availH, s), fitWidth(availW, s));
  };
  double zoom;
  if (mode == kZoomFitHeight)
    zoom = fitHeight(b, alone);
  else if (mode == kZoomFitPage)
    zoom = fitPage(a, b);
  else
    zoom = fitWidth(a, m);
  // A first try as if there were no scroll bars. The layout at this zoom shows whether a bar is
  // needed; its thickness then comes off the space and the fit is computed again.
  entry->zoom = limitZoom(entry, zoom);
  PlaneSize s;
  layoutPages(entry, entry->firstPage, &s);
  if (s.height > b) {
    a -= GetSystemMetrics(SM_CXVSCROLL);
    if (mode == kZoomFitPage) zoom = fitPage(a, b);
    if (mode == kZoomFitWidth) zoom = fitWidth(a, m);
  }
  if (s.width > a) {
    b -= GetSystemMetrics(SM_CYHSCROLL);
    if (mode == kZoomFitHeight) zoom = fitHeight(b, alone);
    if (mode == kZoomFitPage) zoom = fitPage(a, b);
  }
  entry->zoom = limitZoom(entry, zoom);
}

void updateScrollBars(HWND window) {
  ViewerGlobals &g = viewerGlobals();
  if (g.scrollBarUpdateRunning) return;
  OpenDocEntry *entry = findOpenDocByWindow(window);
  if (!entry) {
    SetLastError(7004);
    return;
  }
  g.scrollBarUpdateRunning = true;
  int ww, wh;
  windowSize(window, &ww, &wh);
  int64_t a = ww - 2 * GetSystemMetrics(SM_CXBORDER);
  int64_t b = wh - 2 * GetSystemMetrics(SM_CYBORDER);
  PlaneSize s;
  layoutPages(entry, entry->firstPage, &s);
  int64_t dw = s.width + 2 * kPlaneMargin, dh = s.height + 2 * kPlaneMargin;
  // One bar can make the other necessary. With 800 by 600 free, a plane of 790 by 700 needs the
  // vertical bar; if that is 17 wide, 783 remain, so the horizontal bar is needed too.
  bool horz = dw > a, vert = dh > b;
  if (vert) {
    a -= GetSystemMetrics(SM_CXVSCROLL);
    horz = dw > a;
  }
  if (horz) {
    b -= GetSystemMetrics(SM_CYHSCROLL);
    vert = dh > b;
  }
  struct Bar {
    int which;
    bool needed;
    int64_t extent, page;
    int32_t *shown;
  } bars[] = {{SB_HORZ, horz, dw, a, &entry->hasHorzBar},
              {SB_VERT, vert, dh, b, &entry->hasVertBar}};
  for (Bar &bar : bars) {
    bool changed = (*bar.shown != 0) != bar.needed;
    if (bar.needed) {
      SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
      // The present position is read first so that a new range keeps the place scrolled to; it is
      // cut back to nMax if the plane has shrunk.
      GetScrollInfo(window, bar.which, &si);
      si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      si.nMin = 0;
      si.nMax = to32(bar.extent);
      si.nPage = static_cast<UINT>(std::clamp<int64_t>(bar.page, 0, INT32_MAX));
      si.nPos = std::min(si.nPos, si.nMax);
      SetScrollInfo(window, bar.which, &si, changed);
    }
    *bar.shown = bar.needed ? 1 : 0;
  }
  // The bars are shown after both states are recorded, since each change
  // sends WM_SIZE at once.
  for (Bar &bar : bars) ShowScrollBar(window, bar.which, *bar.shown);
  g.scrollBarUpdateRunning = false;
}

int refreshView(HWND window) {
  OpenDocEntry *entry = findOpenDocByWindow(window);
  if (!entry) {
    SetLastError(7004);
    return 0;
  }
  // The zoom must be settled before the bars are set, since their ranges come from the layout at
  // that zoom.
  if (entry->zoomMode < kZoomActual) applyFitZoom(entry);
  updateScrollBars(window);
  InvalidateRect(window, nullptr, TRUE);
  return 1;
}

// A scrolled plane starts at minus the scroll position, and one smaller than the client area is
// centred: 600 wide in 800 gives (800 - 612) / 2 + 6 = 100, while a position of 150 gives -144. It
// relies on the bar states recorded by updateScrollBars. Its layout call also brings the page
// entries to the current zoom for callers that read them next.
POINT planeOrigin(HWND window, OpenDocEntry *entry) {
  int64_t ox = entry->hasHorzBar ? -static_cast<int64_t>(GetScrollPos(window, SB_HORZ)) : 0;
  int64_t oy = entry->hasVertBar ? -static_cast<int64_t>(GetScrollPos(window, SB_VERT)) : 0;
  PlaneSize s;
  layoutPages(entry, entry->firstPage, &s);
  RECT client;
  GetClientRect(window, &client);
  if (s.width + 2 * kPlaneMargin < client.right)
    ox = (client.right - (s.width + 2 * kPlaneMargin)) / 2;
  if (s.height + 2 * kPlaneMargin < client.bottom)
    oy = (client.bottom - (s.height + 2 * kPlaneMargin)) / 2;
  return {to32(ox + kPlaneMargin), to32(oy + kPlaneMargin)};
}

int setViewportMapping(HWND window, HDC dc) {
  OpenDocEntry *entry = findOpenDocByWindow(window);
  if (!entry) {
    SetLastError(7004);
    return 0;
  }
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  POINT o = planeOrigin(window, entry);
  SetViewportOrgEx(dc, o.x, o.y, nullptr);
  return 1;
}

namespace {

RECT entryRect(const PageLayoutEntry &e) {
  return {e.x, e.y, to32(static_cast<int64_t>(e.x) + e.width),
          to32(static_cast<int64_t>(e.y) + e.height)};
}

}  // namespace

// Reads the page entries as they stand, so the layout must be current; getting the origin from
// planeOrigin sees to that.
void findVisiblePages(OpenDocEntry *entry, POINT origin, RECT client, int *first, int *last) {
  OffsetRect(&client, -origin.x, -origin.y);
  int found = 0, end = 0;
  int count = entry->document ? entry->document->getPageCount() : 0;
  for (int p = 1; p <= count && entry->pageLayout; ++p) {
    const PageLayoutEntry &e = entry->pageLayout[p - 1];
    bool meets =
        e.width > 0 && e.height > 0 && !rectIsEmpty(rectIntersection(entryRect(e), client));
    if (!found) {
      if (meets) {
        found = p;
        if (!last) break;
      }
    } else if (meets) {
      end = p;
    } else if (p > found + 4) {
      // One miss does not end the scan, since in a row of two one page can be out of sight while
      // the other shows. With page 3 found, misses on 4 to 7 are passed over and a miss on 8 stops
      // it.
      break;
    }
  }
  *first = found;
  if (last) *last = end ? end : found;
}

RECT pageRectOnPlane(OpenDocEntry *entry, int page) {
  if (isContinuous(entry) || isTwoPerRow(entry)) return entryRect(entry->pageLayout[page - 1]);
  PlaneSize s;
  layoutPages(entry, page, &s);
  return {0, 0, to32(s.width), to32(s.height)};
}

int currentPage(HWND window, OpenDocEntry *entry) {
  if (!isContinuous(entry) && !isTwoPerRow(entry)) return entry->firstPage;
  PlaneSize s;
  layoutPages(entry, entry->firstPage, &s);
  POINT o = planeOrigin(window, entry);
  RECT client;
  GetClientRect(window, &client);
  OffsetRect(&client, -o.x, -o.y);
  int best = entry->firstPage;
  long long bestArea = 0;
  int count = entry->document->getPageCount();
  // Pages outside firstPage to lastPage are not weighed, so those fields must follow the
  // scrolling. Of two equal areas the lower page wins, and firstPage is the answer when nothing is
  // visible.
  for (int p = std::max(entry->firstPage, 1); p <= entry->lastPage && p <= count; ++p) {
    RECT i = rectIntersection(entryRect(entry->pageLayout[p - 1]), client);
    long long area = static_cast<long long>(i.right - i.left) * (i.bottom - i.top);
    if (area > bestArea) {
      bestArea = area;
      best = p;
    }
  }
  return best;
}
