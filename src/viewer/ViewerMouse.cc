#include "viewer/ViewerMouse.h"

#include <algorithm>
#include <cmath>

#include "platform/Region.h"
#include "platform/WinGdi.h"
#include "viewer/PageLayout.h"
#include "viewer/ViewerSelection.h"
#include "viewer/ViewerState.h"
#include "viewer/ViewerTimers.h"
#include "viewer/ViewerWndProc.h"

namespace {

// The drag of the one pointer: the rubber band's corners (client
// coordinates), the hand tool's anchor and the scroll positions it started
// from, the last y of a dynamic zoom.
struct PointerState {
  RECT drag = {0, 0, 0, 0};
  bool buttonDown = false;
  POINT anchor = {0, 0};
  int anchorH = 0, anchorV = 0;
  int lastY = 0;
};

PointerState &pointer() {
  static PointerState p;
  return p;
}

POINT pointOf(LPARAM lParam) {
  return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

RECT normalised(const RECT &r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

bool autoScrollRuns(const OpenDocEntry *entry) {
  return (entry->scrollState & kAutoScrollRunning) != 0;
}

// XOR-draws the rubber band; drawn twice it is gone.
void drawRubberBand(HWND window) {
  RECT r = normalised(pointer().drag);
  HDC dc = GetDC(window);
  if (!dc) return;
  DrawFocusRect(dc, &r);
  ReleaseDC(window, dc);
}

// A client rectangle moved onto the document plane.
RECT toPlane(HWND window, OpenDocEntry *entry, RECT r) {
  POINT o = planeOrigin(window, entry);
  OffsetRect(&r, -o.x, -o.y);
  return r;
}

// The visible page whose rectangle holds the plane point; 0 when none.
int pageAt(OpenDocEntry *entry, POINT planePoint) {
  for (int p = std::max(entry->firstPage, 1);
       p <= entry->lastPage && p <= entry->document->getPageCount(); ++p) {
    RECT r = pageRectOnPlane(entry, p);
    if (PtInRect(&r, planePoint)) return p;
  }
  return 0;
}

void scrollBy(HWND window, int bar, int from, int to) {
  if (bar == SB_HORZ)
    ScrollWindow(window, from - to, 0, nullptr, nullptr);
  else
    ScrollWindow(window, 0, from - to, nullptr, nullptr);
}

// Moves a shown bar to pos (clamped as the bar clamps it) and the pixels
// with it; true when it moved.
bool moveBar(HWND window, int bar, int64_t pos) {
  SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(window, bar, &si);
  int64_t top = std::max<int64_t>(si.nMin, static_cast<int64_t>(si.nMax) - si.nPage);
  int next = static_cast<int>(std::clamp<int64_t>(pos, si.nMin, top));
  if (next == si.nPos) return false;
  SetScrollPos(window, bar, next, TRUE);
  scrollBy(window, bar, si.nPos, GetScrollPos(window, bar));
  return true;
}

void dragHand(HWND window, OpenDocEntry *entry, POINT p) {
  PointerState &s = pointer();
  int before = currentPage(window, entry);
  bool moved = false;
  if (entry->hasHorzBar) moved |= moveBar(window, SB_HORZ, s.anchorH + (s.anchor.x - p.x));
  if (entry->hasVertBar) moved |= moveBar(window, SB_VERT, s.anchorV + (s.anchor.y - p.y));
  if (!moved) return;
  UpdateWindow(window);
  if (findOpenDocByWindow(window) != entry) return;
  int after = currentPage(window, entry);
  if (after != before) notifyParentPageChanged(entry, after);
}

void dragDynamicZoom(HWND window, OpenDocEntry *entry, POINT p) {
  PointerState &s = pointer();
  entry->zoomMode = kZoomExplicit;
  entry->zoom = limitZoom(entry, static_cast<double>(entry->zoom) + (s.lastY - p.y));
  refreshView(window);
  if (entry->hasHorzBar) {
    SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(window, SB_HORZ, &si);
    RECT client;
    GetClientRect(window, &client);
    if (client.right > 0)
      moveBar(window, SB_HORZ,
              (static_cast<int64_t>(si.nMax) - si.nMin - si.nPage) * s.anchor.x / client.right);
  }
  notifyParentScrolled(entry, 0);
  s.lastY = p.y;
}

// The zoom tool's rectangle, widened where filling the window with it
// would pass the highest zoom.
void zoomToDrag(HWND window, OpenDocEntry *entry, WPARAM keys) {
  RECT r = normalised(pointer().drag);
  RECT client;
  GetClientRect(window, &client);
  int64_t w = r.right - r.left, h = r.bottom - r.top;
  double z = entry->zoom;
  if (client.right * z / w > kMaxZoom)
    r.right = r.left + static_cast<int>(z / kMaxZoom * client.right);
  if (client.bottom * z / h > kMaxZoom)
    r.bottom = r.top + static_cast<int>(z / kMaxZoom * client.bottom);
  RECT plane = toPlane(window, entry, r);
  int page = pageAt(entry, {plane.left, plane.top});
  if (!page) return;
  RECT pr = pageRectOnPlane(entry, page);
  OffsetRect(&plane, -pr.left, -pr.top);
  if (keys == MK_CONTROL)
    SendMessageA(window, kViewerGoToPage, static_cast<WPARAM>(page),
                 static_cast<LPARAM>(std::max(entry->zoom * kZoomOutFactor, 4.5f)));
  else
    SendMessageA(window, kViewerZoomToRect, static_cast<WPARAM>(page),
                 reinterpret_cast<LPARAM>(&plane));
  if (OpenDocEntry *e = findOpenDocByWindow(window)) notifyParentPageChanged(e, page);
}

void zoomClick(HWND window, OpenDocEntry *entry, WPARAM keys) {
  entry->zoomMode = kZoomExplicit;
  LPARAM zoom = keys == MK_CONTROL
                    ? static_cast<LPARAM>(std::max(entry->zoom * kZoomOutFactor, 4.5f))
                    : static_cast<LPARAM>(std::min(entry->zoom * kZoomInFactor, 1152.0f));
  SendMessageA(window, kViewerGoToPage, static_cast<WPARAM>(currentPage(window, entry)), zoom);
}

}  // namespace

void setViewerCursor(int index) {
  const ViewerGlobals &g = viewerGlobals();
  if (g.cursorAt)
    if (HCURSOR c = g.cursorAt(index)) SetCursor(c);
}

void onMouseMove(HWND window, OpenDocEntry *entry, WPARAM keys, LPARAM point) {
  PointerState &s = pointer();
  int cursor = kCursorArrow;
  if (entry->viewMode == 2) {
    cursor = kCursorPresentation;
  } else {
    switch (entry->tool) {
      case kToolHand:
        cursor = s.buttonDown ? kCursorHandClosed : kCursorHand;
        break;
      case kToolZoom:
        cursor = keys == MK_CONTROL ? kCursorZoomOut : kCursorZoomIn;
        break;
      case kToolDynamicZoom:
        cursor = kCursorDynamicZoom;
        break;
      default:
        break;
    }
  }
  setViewerCursor(cursor);
  if (!s.buttonDown || GetCapture() != window) return;
  POINT p = pointOf(point);
  switch (entry->tool) {
    case kToolHand:
      dragHand(window, entry, p);
      break;
    case kToolTextSelection:
    case kToolZoom:
    case kToolAreaCopy:
      if (autoScrollRuns(entry)) break;
      drawRubberBand(window);
      s.drag.right = p.x;
      s.drag.bottom = p.y;
      drawRubberBand(window);
      break;
    case kToolDynamicZoom:
      dragDynamicZoom(window, entry, p);
      break;
    default:
      break;
  }
}

void onLeftButtonDown(HWND window, OpenDocEntry *entry, WPARAM, LPARAM point) {
  PlaneSize plane;
  if (entry->viewMode != 1 || !layoutPages(entry, entry->firstPage, &plane)) return;
  PointerState &s = pointer();
  POINT p = pointOf(point);
  s.buttonDown = true;
  SetCapture(window);
  switch (entry->tool) {
    case kToolHand:
      s.anchor = p;
      s.anchorH = GetScrollPos(window, SB_HORZ);
      s.anchorV = GetScrollPos(window, SB_VERT);
      setViewerCursor(kCursorHandClosed);
      break;
    case kToolZoom:
      if (autoScrollRuns(entry)) break;
      s.drag = {p.x, p.y, p.x, p.y};
      drawRubberBand(window);
      break;
    case kToolDynamicZoom:
      s.drag = {p.x, p.y, p.x, p.y};
      s.anchor = p;
      s.lastY = p.y;
      break;
    case kToolTextSelection:
    case kToolAreaCopy: {
      if (autoScrollRuns(entry)) break;
      s.drag = {p.x, p.y, p.x, p.y};
      int sel = entry->selectionPage;
      if (sel >= entry->firstPage && sel <= entry->lastPage && sel >= 1)
        invertSelection(entry, sel, nullptr);
      clearSelection(entry);
      if (sel == -1) {
        InvalidateRect(window, nullptr, FALSE);
        entry->selectionPage = 0;
      }
      POINT o = planeOrigin(window, entry);
      if (int page = pageAt(entry, {p.x - o.x, p.y - o.y})) entry->selectionPage = page;
      drawRubberBand(window);
      break;
    }
    default:
      break;
  }
}

void onLeftButtonUp(HWND window, OpenDocEntry *entry, WPARAM keys, LPARAM point) {
  PointerState &s = pointer();
  bool wasDown = s.buttonDown;
  ReleaseCapture();
  s.buttonDown = false;
  if (entry->viewMode != 1 || !wasDown) return;
  POINT p = pointOf(point);
  switch (entry->tool) {
    case kToolHand: {
      if (isContinuous(entry) || isTwoPerRow(entry)) {
        int before = entry->firstPage, first = 0, last = 0;
        RECT client;
        GetClientRect(window, &client);
        findVisiblePages(entry, planeOrigin(window, entry), client, &first, &last);
        if (first && first != before) {
          entry->firstPage = first;
          entry->lastPage = last;
          notifyParentPageChanged(entry, first);
        }
      }
      notifyParentScrolled(entry, 1);
      s.anchor = {0, 0};
      setViewerCursor(kCursorHand);
      break;
    }
    case kToolTextSelection: {
      if (autoScrollRuns(entry)) break;
      drawRubberBand(window);
      s.drag.right = p.x;
      s.drag.bottom = p.y;
      RECT plane = toPlane(window, entry, normalised(s.drag));
      int sel = entry->selectionPage;
      if (sel >= 1 && sel >= entry->firstPage && sel <= entry->lastPage)
        selectTextInRect(entry, sel, plane, true);
      break;
    }
    case kToolZoom: {
      if (autoScrollRuns(entry)) break;
      drawRubberBand(window);
      RECT r = normalised(s.drag);
      if (r.right > r.left && r.bottom > r.top)
        zoomToDrag(window, entry, keys);
      else
        zoomClick(window, entry, keys);
      s.drag = {0, 0, 0, 0};
      break;
    }
    case kToolDynamicZoom:
      s.anchor = {0, 0};
      break;
    default:
      break;
  }
}

void zoomAtPointer(HWND window, OpenDocEntry *entry, bool down, LPARAM screenPoint) {
  POINT p = pointOf(screenPoint);
  ScreenToClient(window, &p);
  POINT o = planeOrigin(window, entry);
  POINT onPlane = {p.x - o.x, p.y - o.y};
  int page = pageAt(entry, onPlane);
  int before = currentPage(window, entry);
  int h = GetScrollPos(window, SB_HORZ), v = GetScrollPos(window, SB_VERT);
  entry->zoomMode = kZoomExplicit;
  entry->zoom = limitZoom(entry, entry->zoom * (down ? kZoomOutFactor : kZoomInFactor));
  refreshView(window);
  if (page) {
    if (entry->hasVertBar) {
      int pos =
          down ? v - static_cast<int>(onPlane.y * 0.2) : v + static_cast<int>(onPlane.y * 0.25);
      moveBar(window, SB_VERT, pos);
      notifyParentScrolled(entry, 1);
    }
    if (entry->hasHorzBar) {
      int pos =
          down ? h - static_cast<int>(onPlane.x * 0.2) : h + static_cast<int>(onPlane.x * 0.25);
      moveBar(window, SB_HORZ, pos);
      notifyParentScrolled(entry, 0);
    }
  }
  int after = currentPage(window, entry);
  if (after != before) notifyParentPageChanged(entry, after);
}
