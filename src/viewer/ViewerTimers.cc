/*
 * Drives the auto-scroll by timer: a command sets the running and direction bits in scrollState
 * and starts the timer, and a tick becomes a wheel message, so that scrolling and page turning
 * follow the same path as the mouse. At either end of the document the step stops the timer and
 * stores the opposite direction for the next start. The timer handler also ends the area-copy
 * flash and puts the zoom cursor back.
 */
#include "viewer/ViewerTimers.h"

#include "viewer/PageLayout.h"
#include "viewer/ViewerMouse.h"
#include "viewer/ViewerState.h"
#include "viewer/ViewerWndProc.h"

namespace {

const DWORD kErrNoDocument = 7004;

void autoScrollStep(HWND window, OpenDocEntry *entry) {
  SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(window, SB_VERT, &si);
  int page = currentPage(window, entry);
  PlaneSize plane = {0, 0};
  layoutPages(entry, entry->firstPage, &plane);
  int64_t height = plane.height + 12;
  int count = entry->document->getPageCount();
  bool up = (entry->scrollState & kAutoScrollUp) != 0;
  bool atEnd = !entry->hasVertBar ||
               static_cast<int64_t>(si.nPos) >= static_cast<int64_t>(si.nMax) - si.nPage ||
               si.nMax > height;
  // Outside continuous layouts the last page is reached when the wheel has
  // no page or spread left to turn to (in a spread the current page is its
  // left page).
  int step = entry->layoutFlags & 3;
  // With 10 pages and a step of 2, firstPage 9 counts as the last spread, the same bound at which
  // onWheel stops turning pages.
  bool lastShown = isContinuous(entry) ? page == count : entry->firstPage > count - step;
  if (up && page == 1 && si.nPos == 0) {
    // Plain assignment drops the running bit as well; a later start with command 1 then runs
    // downwards.
    entry->scrollState = kAutoScrollDown;
    autoScrollCommand(window, entry, static_cast<WPARAM>(-2), 0);
    notifyParentScrolled(entry, 1);
  } else if (!up && lastShown && atEnd) {
    entry->scrollState = kAutoScrollUp;
    autoScrollCommand(window, entry, static_cast<WPARAM>(-2), 0);
    notifyParentScrolled(entry, 1);
  } else {
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, up ? 1 : -1), 0);
    // The wheel message can run the host's code, which may detach the document; entry must not be
    // touched after that.
    if (findOpenDocByWindow(window) != entry) return;
  }
  entry->scrollState &= static_cast<uint16_t>(~kAutoScrollNotStepped);
}

}  // namespace

LRESULT autoScrollCommand(HWND window, OpenDocEntry *entry, WPARAM command, LPARAM interval) {
  if (!entry) {
    SetLastError(kErrNoDocument);
    return -1;
  }
  uint16_t c = static_cast<uint16_t>(command);
  // Tested first, because ANDing a zero into scrollState below would wipe it.
  if (command == 0) return entry->scrollState;
  if (c & kAutoScrollRunning) {
    // A command that names a direction replaces the present one.
    if (c & (kAutoScrollDown | kAutoScrollUp))
      entry->scrollState &= static_cast<uint16_t>(~(kAutoScrollDown | kAutoScrollUp));
    entry->scrollState |= static_cast<uint16_t>(c | kAutoScrollNotStepped);
    UINT ms = interval > 0 && interval < 0x7FFFFFFF ? static_cast<UINT>(interval) : 1;
    SetTimer(window, kAutoScrollTimer, ms, nullptr);
  } else {
    // The stop command -2 arrives as 0xFFFE and clears just the running bit, so the direction
    // survives.
    entry->scrollState &= c;
    KillTimer(window, kAutoScrollTimer);
  }
  return 0;
}

void onViewerTimer(HWND window, OpenDocEntry *entry, UINT_PTR id) {
  if (id == kAreaCopyFlashTimer) {
    endAreaCopyFlash(window, entry);
    return;
  }
  if (id != kAutoScrollTimer && id != kZoomCursorTimer) return;
  if (!entry) {
    SetLastError(kErrNoDocument);
    return;
  }
  if (id == kAutoScrollTimer) {
    autoScrollStep(window, entry);
  } else if (!(GetKeyState(VK_CONTROL) & 0x8000)) {
    // Ctrl is up again: the zoom tool zooms in.
    setViewerCursor(kCursorZoomIn);
    KillTimer(window, kZoomCursorTimer);
  }
}

void leaveFullScreen(HWND window, OpenDocEntry *entry) {
  entry->viewMode = 1;
  HWND parent = viewerGlobals().fullScreenParent;
  if (parent && IsWindow(parent)) SetParent(window, parent);
  notifyParentPageChanged(entry, entry->firstPage);
}
