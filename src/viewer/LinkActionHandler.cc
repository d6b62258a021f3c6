/*
 * Turns link actions into scrolling, page changes, messages to the parent window or a shell call.
 * LinkActionHandler picks the route by kind, and value changes its meaning with it: a page number,
 * a pair of offsets, an action name, an address, or data passed on to the parent. A result of 1
 * means the action was dealt with, even when it was refused or changed nothing.
 */
#include "viewer/LinkActionHandler.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/kernel/WinShell.h"
#include "platform/windows/WinUser.h"
#include "util/Error.h"
#include "viewer/PageLayout.h"
#include "viewer/ViewerWndProc.h"

namespace {

const UINT kNotifyRemoteFile = 1;
const UINT kNotifyLaunch = 4;
const UINT kNotifyGoBack = 5;
const UINT kNotifyGoForward = 6;
const UINT kNotifyQuit = 7;

LRESULT notify(OpenDocEntry *entry, UINT code, LPARAM value) {
  HWND parent = GetParent(entry->window);
  if (!parent) return 0;
  // The record lives on the stack, which works because SendMessageA returns only after the parent
  // has handled it; the parent must not keep the pointer.
  ViewerNotifyRecord record = {
      {entry->window, static_cast<UINT_PTR>(GetWindowLongA(entry->window, GWL_ID)), code}, value};
  return SendMessageA(parent, WM_NOTIFY, record.header.idFrom, reinterpret_cast<LPARAM>(&record));
}

void goHome(HWND window) {
  SendMessageA(window, WM_VSCROLL, SB_TOP, 0);
  SendMessageA(window, WM_HSCROLL, SB_LEFT, 0);
}

int goToPage(OpenDocEntry *entry, intptr_t page) {
  int count = entry->document->getPageCount();
  // Pages count from 1. A page out of range sets the thread's last error and leaves the view
  // alone, but still counts as handled.
  if (page < 1 || page > count) {
    SetLastError(7005);
    return 1;
  }
  // The parent is asked before firstPage changes, so a refusal leaves the entry as it was.
  if (notifyParentPageChanged(entry, static_cast<int>(page))) return 1;  // the host said no
  entry->firstPage = static_cast<int32_t>(page);
  HWND w = entry->window;
  int h = 0, v = 0;
  // In a continuous view the scroll position is the page's place in the layout, so the layout is
  // computed before it is read, at index page - 1. Other views start at 0, 0.
  if (isContinuous(entry)) {
    PlaneSize s;
    layoutPages(entry, entry->firstPage, &s);
    h = entry->pageLayout[page - 1].x;
    v = entry->pageLayout[page - 1].y;
  }
  SetScrollPos(w, SB_HORZ, h, TRUE);
  SetScrollPos(w, SB_VERT, v, TRUE);
  refreshView(w);
  return 1;
}

int goToPosition(OpenDocEntry *entry, const int32_t *point) {
  HWND w = entry->window;
  LONG style = GetWindowLongA(w, GWL_STYLE);
  // An offset counts only along an axis whose scroll bar the window has.
  int32_t x = (style & WS_HSCROLL) ? point[0] : 0;
  int32_t y = (style & WS_VSCROLL) ? point[1] : 0;
  // An entry's first page can still be 0, as in a new extra view; the layout needs at least page
  // 1.
  int page = std::max(entry->firstPage, 1);
  PlaneSize s;
  layoutPages(entry, page, &s);
  RECT r = pageRectOnPlane(entry, page);
  // Adding in 64 bits keeps a large offset from overflowing: a left edge of 100 plus 2147483647 is
  // held at INT32_MAX.
  int h =
      static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(r.left) + x, INT32_MIN, INT32_MAX));
  int v =
      static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(r.top) + y, INT32_MIN, INT32_MAX));
  if (GetScrollPos(w, SB_HORZ) == h && GetScrollPos(w, SB_VERT) == v) return 1;
  SetScrollPos(w, SB_HORZ, h, TRUE);
  SetScrollPos(w, SB_VERT, v, TRUE);
  return 1;
}

int namedAction(OpenDocEntry *entry, const char *name) {
  int count = entry->document->getPageCount();
  int page = entry->firstPage;
  if (!strcmp(name, "NextPage")) {
    // On the last page NextPage changes nothing, so the parent is not told, but the view is still
    // refreshed below.
    if (page < count) ++page;
  } else if (!strcmp(name, "PrevPage")) {
    if (page > 1) --page;
  } else if (!strcmp(name, "FirstPage")) {
    page = 1;
  } else if (!strcmp(name, "LastPage")) {
    page = count;
  } else {
    UINT code = !strcmp(name, "GoBack")      ? kNotifyGoBack
                : !strcmp(name, "GoForward") ? kNotifyGoForward
                : !strcmp(name, "Quit")      ? kNotifyQuit
                                             : 0;
    // A code of 0 marks an unknown name, which the caller sees as not handled.
    if (!code) return 0;
    notify(entry, code, 0);
    return 1;
  }
  if (page != entry->firstPage) {
    entry->firstPage = page;
    notifyParentPageChanged(entry, page);
  }
  refreshView(entry->window);
  if (entry->layoutFlags == kLayoutOnePerRow) goHome(entry->window);
  return 1;
}

}  // namespace

int __stdcall LinkActionHandler(int kind, void *value, void *data) {
  OpenDocEntry *entry = static_cast<OpenDocEntry *>(data);
  if (!entry || !entry->window) return 0;
  switch (kind) {
    case 1:
      notify(entry, kNotifyRemoteFile, reinterpret_cast<LPARAM>(value));
      return 1;
    case 2:
      // Here the pointer's own value is the page number; it must not be dereferenced.
      return goToPage(entry, reinterpret_cast<intptr_t>(value));
    case 3:
      return value ? goToPosition(entry, static_cast<const int32_t *>(value)) : 1;
    case 4:
      notify(entry, kNotifyLaunch, reinterpret_cast<LPARAM>(value));
      return 1;
    case 5: {
      // Only web and mail addresses go to the opener; a file, share or
      // script address from a document is refused.
      const char *address = static_cast<const char *>(value);
      if (!isShellOpenableAddress(address)) {
        reportError(-1, "Link address refused: only http, https and mailto addresses open");
        return 1;
      }
      ShellExecuteA(entry->window, "open", address, nullptr, ".", 1);
      return 1;
    }
    case 6:
      return value ? namedAction(entry, static_cast<const char *>(value)) : 0;
    default:
      return 0;
  }
}
