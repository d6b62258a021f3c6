/*
 * Turns mouse input on a viewer window into the work of the active tool: hand scrolling, zooming
 * by click, rectangle, drag or wheel, text selection, area copy, and clicks on links and form
 * fields. One shared pointer state carries a drag from button down through the moves to button up,
 * and carries the target found by a move to the next cursor choice or click. Client points are
 * moved onto the document plane with planeOrigin and from there into a page's own pixels.
 * Painting, messages and link actions can run other code in between, so several paths look the
 * document up again before going on.
 */
#include "viewer/ViewerMouse.h"

#include <algorithm>
#include <cmath>

#include <cctype>
#include <cstring>

#include "config/EngineSettings.h"
#include "platform/gdi/Region.h"
#include "platform/kernel/WinShell.h"
#include "platform/gdi/WinGdi.h"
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
  // In client coordinates while a band is being drawn. After an area copy it holds plane
  // coordinates instead, until endAreaCopyFlash has used and cleared it.
  RECT drag = {0, 0, 0, 0};
  bool buttonDown = false;
  POINT anchor = {0, 0};
  int anchorH = 0, anchorV = 0;
  int lastY = 0;
  // The target under the pointer: its page (0 none), annotation type and
  // the page-text word there.
  int hoverPage = 0;
  OpenDocEntry *hoverEntry = nullptr;  // the view the target was found in
  int hoverKind = -1;
  std::u16string hoverText;
};

const int kAnnotLink = 1;
const int kAnnotWidget = 19;
// Bits of the entry's hoverMask, which choose the targets that count: inside covers link kinds 2,
// 3 and 6, outside covers 1, 4 and 5 as well as web addresses found in the page text.
const uint16_t kHoverInside = 1;
const uint16_t kHoverOutside = 2;
const uint16_t kHoverWidgets = 4;
const int kHoverTextUnits = 255;

// One state serves every window, which is why a target is checked against hoverEntry before it is
// used.
PointerState &pointer() {
  static PointerState p;
  return p;
}

// The coordinates are signed: with the mouse captured, a point left of or above the client area is
// negative.
POINT pointOf(LPARAM lParam) {
  return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// Dragging up or left leaves the corners exchanged: {50, 80, 10, 20} becomes {10, 20, 50, 80}.
RECT normalised(const RECT &r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

bool autoScrollRuns(const OpenDocEntry *entry) {
  return (entry->scrollState & kAutoScrollRunning) != 0;
}

// XOR-draws the rubber band; drawn twice it is gone.
void drawRubberBand(HWND window) {
  // Erasing needs the same corners as drawing did, so callers erase the band before they change
  // the drag rectangle.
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
  // Reads the page entries in continuous and two-page layouts, so the callers go through
  // planeOrigin first to bring them up to date. A point in a gap or margin belongs to no page.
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
  // The highest position still fills the window: a range up to 1000 with a page of 300 stops at
  // 700. If the page is larger than the range, nMin is used.
  int64_t top = std::max<int64_t>(si.nMin, static_cast<int64_t>(si.nMax) - si.nPage);
  int next = static_cast<int>(std::clamp<int64_t>(pos, si.nMin, top));
  if (next == si.nPos) return false;
  SetScrollPos(window, bar, next, TRUE);
  // The pixels move by what the bar really did, read back from it, so picture and bar cannot drift
  // apart.
  scrollBy(window, bar, si.nPos, GetScrollPos(window, bar));
  return true;
}

void dragHand(HWND window, OpenDocEntry *entry, POINT p) {
  PointerState &s = pointer();
  int before = currentPage(window, entry);
  bool moved = false;
  // Each position is worked out from where the drag began, not from the last move, so clamping at
  // an edge does not add up. With a start position of 50 and the pointer 100 pixels above the
  // anchor, the vertical bar goes to 150.
  if (entry->hasHorzBar) moved |= moveBar(window, SB_HORZ, s.anchorH + (s.anchor.x - p.x));
  if (entry->hasVertBar) moved |= moveBar(window, SB_VERT, s.anchorV + (s.anchor.y - p.y));
  if (!moved) return;
  UpdateWindow(window);
  // UpdateWindow paints at once and may run other code, so the entry is used again only if it
  // still belongs to the window.
  if (findOpenDocByWindow(window) != entry) return;
  int after = currentPage(window, entry);
  if (after != before) notifyParentPageChanged(entry, after);
}

void dragDynamicZoom(HWND window, OpenDocEntry *entry, POINT p) {
  PointerState &s = pointer();
  // Without this, refreshView would apply the fit mode again and overwrite the dragged zoom.
  entry->zoomMode = kZoomExplicit;
  // One pixel of movement is one DPI, upwards enlarging: from y 300 to 290 adds 10. The last y is
  // stored at the end, so each move adds just its own distance.
  entry->zoom = limitZoom(entry, static_cast<double>(entry->zoom) + (s.lastY - p.y));
  refreshView(window);
  if (entry->hasHorzBar) {
    SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(window, SB_HORZ, &si);
    RECT client;
    GetClientRect(window, &client);
    // Keeps the view in proportion to where the drag began: a range of 1000 with a page of 400
    // leaves 600 to scroll, and an anchor at 200 in a client width of 800 gives position 150.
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
  // Both sides must be above zero, since they divide below; onLeftButtonUp sends an empty
  // rectangle to zoomClick instead.
  int64_t w = r.right - r.left, h = r.bottom - r.top;
  double z = entry->zoom;
  // Filling 800 pixels with 50 at zoom 144 would need 2304, so the width grows to 144 / 1152 * 800
  // = 100, which needs just 1152.
  if (client.right * z / w > kMaxZoom)
    r.right = r.left + static_cast<int>(z / kMaxZoom * client.right);
  if (client.bottom * z / h > kMaxZoom)
    r.bottom = r.top + static_cast<int>(z / kMaxZoom * client.bottom);
  RECT plane = toPlane(window, entry, r);
  int page = pageAt(entry, {plane.left, plane.top});
  if (!page) return;
  RECT pr = pageRectOnPlane(entry, page);
  // Makes the rectangle relative to the page's corner. SendMessageA returns after the message has
  // been handled, so passing the address of this local is enough.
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

// The client point in the page's pixels.
POINT inPage(HWND window, OpenDocEntry *entry, int page, POINT p) {
  // The result is not limited to the page: a point beside it gives negative or too large
  // coordinates.
  POINT o = planeOrigin(window, entry);
  RECT r = pageRectOnPlane(entry, page);
  return {p.x - o.x - r.left, p.y - o.y - r.top};
}

// The page text of the one-point rectangle at the point, as UTF-16.
std::u16string wordAt(OpenDocEntry *entry, int page, POINT p) {
  EngineSettings *settings = entry->document->getEngineSettings();
  // Text comes as two-byte units unless the settings turn Unicode off. The buffer is sized for the
  // wider case, and the size passed on is 512 or 256 bytes to match.
  size_t unit = !settings || settings->getUnicodeText() ? 2 : 1;
  char buf[(kHoverTextUnits + 1) * 2];
  int n =
      entry->document->getPageText(page, entry->zoom, entry->rotation, p.x, p.y, p.x + 1, p.y + 1,
                                   1, 0, buf, static_cast<int>((kHoverTextUnits + 1) * unit));
  std::u16string text;
  for (int i = 0; n > 0 && i + static_cast<int>(unit) <= n; i += static_cast<int>(unit)) {
    // The cast through unsigned char keeps bytes above 127 from being sign-extended into wrong
    // characters.
    char16_t c = static_cast<unsigned char>(buf[i]);
    if (unit == 2) memcpy(&c, buf + i, 2);
    text += c;
  }
  return text;
}

bool holdsWebMarker(const std::u16string &text) {
  return text.find(u"www.") != std::u16string::npos ||
         text.find(u"http:\\") != std::u16string::npos;
}

// Finds the first visible page with a clickable target under the pointer.
void detectHover(HWND window, OpenDocEntry *entry, POINT client) {
  PointerState &s = pointer();
  s.hoverPage = 0;
  s.hoverEntry = entry;
  for (int p = std::max(entry->firstPage, 1);
       p <= entry->lastPage && p <= entry->document->getPageCount() && !s.hoverPage; ++p) {
    POINT at = inPage(window, entry, p, client);
    s.hoverKind = entry->document->getAnnotTypeAt(p, entry->zoom, entry->rotation, at.x, at.y);
    s.hoverText.clear();
    // With no annotation there, a word that looks like a web address is treated as a link. Its
    // text is kept, and text that is not empty is what tells such a word from a real link
    // annotation later.
    if (s.hoverKind == -1) {
      s.hoverText = wordAt(entry, p, at);
      if (holdsWebMarker(s.hoverText))
        s.hoverKind = kAnnotLink;
      else
        s.hoverText.clear();
    }
    if (s.hoverKind == kAnnotLink) {
      if (!s.hoverText.empty()) {
        if (entry->hoverMask & kHoverOutside) s.hoverPage = p;
        continue;
      }
      int kind = entry->document->getLinkKindAt(p, entry->zoom, entry->rotation, at.x, at.y);
      bool outside = kind == 1 || kind == 4 || kind == 5;
      bool inside = kind == 2 || kind == 3 || kind == 6;
      if ((outside && (entry->hoverMask & kHoverOutside)) ||
          (inside && (entry->hoverMask & kHoverInside)))
        s.hoverPage = p;
    } else if (s.hoverKind == kAnnotWidget && (entry->hoverMask & kHoverWidgets)) {
      s.hoverPage = p;
    }
  }
}

bool isAddressChar(char16_t c) {
  // Zero is ruled out because strchr would match the list's own terminator, and the limit of 0x80
  // keeps isalnum within its valid range.
  return c != 0 && c < 0x80 &&
         (isalnum(static_cast<int>(c)) || strchr("-._~:/?#[]@!$&'()*+,;=%", c));
}

}  // namespace

std::string webAddressInWord(const std::u16string &word) {
  size_t www = word.find(u"www."), http = word.find(u"http:\\");
  // npos is the largest value, so the minimum picks the marker that comes first, or npos when
  // neither occurs.
  size_t at = std::min(www, http);
  if (at == std::u16string::npos) return "";
  size_t from = at == http ? at + 6 : at;
  std::string rest;
  for (size_t i = from; i < word.size() && isAddressChar(word[i]); ++i)
    rest += static_cast<char>(word[i]);
  while (!rest.empty() && strchr(".,;:!?)]}'\"", rest.back())) rest.pop_back();
  // Past "www." a host name must be left.
  if (rest.empty() || (at == www && rest.size() <= 4)) return "";
  return "http://" + rest;
}

bool clickHoverTarget(HWND window, OpenDocEntry *entry, LPARAM point) {
  PointerState &s = pointer();
  int page = s.hoverEntry == entry ? s.hoverPage : 0;
  if (!page || page > entry->document->getPageCount()) return false;
  POINT at = inPage(window, entry, page, pointOf(point));
  // A copy, because the click may run link actions that reach forgetPointerTarget and clear the
  // shared text.
  std::u16string text = s.hoverText;
  int handled = entry->document->clickAt(page, entry->zoom, entry->rotation, at.x, at.y, entry);
  // The click may have detached the document, so the entry must not be touched again; the click
  // still counts as used.
  if (!findOpenDocByWindow(window)) return true;
  if (handled) {
    setViewerCursor(kCursorArrow);
  } else if (!text.empty()) {
    // Only a web address made from the word goes to the opener, never the
    // word itself.
    std::string address = webAddressInWord(text);
    if (!address.empty()) ShellExecuteA(window, "open", address.c_str(), nullptr, ".", 1);
  } else {
    int kind = entry->document->getAnnotTypeAt(page, entry->zoom, entry->rotation, at.x, at.y);
    if (kind != kAnnotLink && kind != kAnnotWidget) setViewerCursor(kCursorArrow);
  }
  return true;
}

// Clears the target if it was found in this view, so that no pointer to the entry stays behind. A
// target in another view is left alone.
void forgetPointerTarget(OpenDocEntry *entry) {
  PointerState &s = pointer();
  if (s.hoverEntry != entry) return;
  s.hoverEntry = nullptr;
  s.hoverPage = 0;
  s.hoverText.clear();
}

void setViewerCursor(int index) {
  const ViewerGlobals &g = viewerGlobals();
  if (g.cursorAt)
    if (HCURSOR c = g.cursorAt(index)) SetCursor(c);
}

void onMouseMove(HWND window, OpenDocEntry *entry, WPARAM keys, LPARAM point) {
  PointerState &s = pointer();
  int cursor = kCursorArrow;
  // The cursor follows the target found by the move before, since detectHover runs further down. A
  // cursor of -1 leaves the present one unchanged.
  if (s.hoverEntry == entry && s.hoverPage && s.hoverPage <= entry->document->getPageCount()) {
    cursor = -1;
    if (s.hoverKind == kAnnotLink) {
      cursor = kCursorLink;
    } else if (s.hoverKind == kAnnotWidget) {
      POINT at = inPage(window, entry, s.hoverPage, pointOf(point));
      int field = entry->document->getFormFieldTypeAt(s.hoverPage, entry->zoom, entry->rotation,
                                                      at.x, at.y);
      cursor = field == 0 ? kCursorLink : field == 1 ? kCursorTextField : -1;
    }
  } else if (entry->viewMode == 2) {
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
  if (cursor >= 0) setViewerCursor(cursor);
  POINT p = pointOf(point);
  if (!s.buttonDown) {
    detectHover(window, entry, p);
    return;
  }
  // If another window has taken the capture, the drag no longer acts.
  if (GetCapture() != window) return;
  switch (entry->tool) {
    case kToolHand:
      dragHand(window, entry, p);
      break;
    case kToolTextSelection:
    case kToolZoom:
    case kToolAreaCopy:
      if (autoScrollRuns(entry)) break;
      // Erase, change, redraw: in another order the old band would stay on the screen.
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
  // With the capture, the moves and the release reach this window even when the pointer leaves it.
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
      // An empty band is drawn at the press so that the first move has something to erase.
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
      // Read before clearSelection, as the old value decides what follows: a page in view has its
      // selection inverted while it still exists, and -1 has the whole client area painted again.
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
  // Taken before ReleaseCapture, which sends a message at once whose handling could change the
  // state.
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
        // The arguments make the order work: planeOrigin lays the pages out again before
        // findVisiblePages reads their entries.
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
      // The page was fixed when the button went down, so a drag that ends over another page still
      // selects on the first one.
      if (sel >= 1 && sel >= entry->firstPage && sel <= entry->lastPage)
        selectTextInRect(entry, sel, plane, true);
      break;
    }
    case kToolZoom: {
      if (autoScrollRuns(entry)) break;
      drawRubberBand(window);
      RECT r = normalised(s.drag);
      // A rectangle without width or height counts as a click.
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
    case kToolAreaCopy: {
      if (autoScrollRuns(entry)) break;
      drawRubberBand(window);
      s.drag.right = p.x;
      s.drag.bottom = p.y;
      // Stored in plane coordinates to match the mapped DC, and kept because endAreaCopyFlash must
      // invert exactly the same area. Disabling the window keeps a new press from overwriting it.
      s.drag = toPlane(window, entry, normalised(s.drag));
      HDC dc = GetDC(window);
      if (!dc) break;
      setViewportMapping(window, dc);
      if (entry->selectionPage > 0 && copyAreaAsBitmap(entry, dc, entry->selectionPage, s.drag)) {
        // The copied area flashes until timer 130 inverts it back; the
        // window takes no input meanwhile.
        InvertRect(dc, &s.drag);
        SetTimer(window, kAreaCopyFlashTimer, kAreaCopyFlashInterval, nullptr);
        EnableWindow(window, FALSE);
      }
      ReleaseDC(window, dc);
      break;
    }
    default:
      break;
  }
}

void endAreaCopyFlash(HWND window, OpenDocEntry *entry) {
  PointerState &s = pointer();
  // Without a document the view was painted afresh, and nothing is left to
  // invert back.
  if (HDC dc = entry ? GetDC(window) : nullptr) {
    setViewportMapping(window, dc);
    InvertRect(dc, &s.drag);
    ReleaseDC(window, dc);
  }
  s.drag = {0, 0, 0, 0};
  // Done with or without a document, since the window would otherwise stay disabled.
  EnableWindow(window, TRUE);
  KillTimer(window, kAreaCopyFlashTimer);
}

void zoomAtPointer(HWND window, OpenDocEntry *entry, bool down, LPARAM screenPoint) {
  POINT p = pointOf(screenPoint);
  ScreenToClient(window, &p);
  // Point, page and scroll positions are all taken at the old zoom, before the layout changes.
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
      // Keeps the point under the pointer in place, for a plane that grows by a quarter or shrinks
      // by a fifth. A point at 400 moves to 500 or 320, so the view scrolls on by 100 or back by
      // 80; moveBar limits the result to the new range.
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
