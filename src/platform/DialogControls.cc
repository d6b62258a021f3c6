// The dialog controls that keep lists and ranges: the drop-down list
// ("COMBOBOX") and the up-down control ("msctls_updown32"), and the painting
// of owner-drawn buttons.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/WinDialog.h"

namespace {

// Items a list holds at most; more are refused with CB_ERRSPACE.
const size_t kMaxListItems = 32768;

// The selection is -1 or a valid index into items. Items are appended or cleared all together, and
// clearing resets the selection, so WM_GETTEXT can index with it unchecked. Code that removes
// single items would have to adjust it.
struct ListState {
  std::vector<std::string> items;
  int selection = -1;
};

struct RangeState {
  int lower = 0, upper = 100, position = 0;
};

// Guards both maps and the states inside them. Each window procedure takes it before looking up
// its window and holds it while it uses the state.
std::mutex controlsLock;
// Made on first use and never freed, so messages that arrive while static destructors run still
// find the map.
std::map<HWND, ListState> &lists() {
  static auto *m = new std::map<HWND, ListState>;
  return *m;
}
std::map<HWND, RangeState> &ranges() {
  static auto *m = new std::map<HWND, RangeState>;
  return *m;
}

// Copies text into a caller's buffer of size bytes; the characters copied.
LRESULT copyOut(const std::string &text, char *buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  // One byte is kept for the terminator: "Hello" into 4 bytes gives n = min(5, 3) = 3 and the
  // buffer holds "Hel".
  const size_t n = std::min(text.size(), size - 1);
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT __stdcall comboBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::unique_lock<std::mutex> g(controlsLock);
  // The first message for a window creates its entry, an empty list with no selection, so no
  // creation message is needed.
  ListState &s = lists()[window];
  switch (message) {
    case CB_ADDSTRING: {
      if (!lParam) return CB_ERR;
      if (s.items.size() >= kMaxListItems) return CB_ERRSPACE;
      s.items.emplace_back(reinterpret_cast<const char *>(lParam));
      return static_cast<LRESULT>(s.items.size() - 1);
    }
    case CB_RESETCONTENT:
      s.items.clear();
      s.selection = -1;
      return 0;
    case CB_GETCOUNT:
      return static_cast<LRESULT>(s.items.size());
    case CB_GETCURSEL:
      return s.selection;
    case CB_SETCURSEL: {
      const intptr_t i = static_cast<intptr_t>(wParam);
      // An index of -1, the usual way to clear a selection, takes this path like any index out of
      // range: the selection is dropped and the answer is CB_ERR.
      if (i < 0 || static_cast<size_t>(i) >= s.items.size()) {
        s.selection = -1;
        return CB_ERR;
      }
      s.selection = static_cast<int>(i);
      return s.selection;
    }
    case CB_GETLBTEXTLEN:
    case CB_GETLBTEXT: {
      const intptr_t i = static_cast<intptr_t>(wParam);
      if (i < 0 || static_cast<size_t>(i) >= s.items.size()) return CB_ERR;
      const std::string &item = s.items[static_cast<size_t>(i)];
      if (message == CB_GETLBTEXTLEN) return static_cast<LRESULT>(item.size());
      // The caller's buffer holds the item's length and its terminator.
      return copyOut(item, reinterpret_cast<char *>(lParam), item.size() + 1);
    }
    // Compares whole strings without case from the first item on; wParam is not used as a starting
    // point.
    case CB_FINDSTRINGEXACT: {
      if (!lParam) return CB_ERR;
      const char *text = reinterpret_cast<const char *>(lParam);
      for (size_t i = 0; i < s.items.size(); ++i)
        if (strcasecmp(s.items[i].c_str(), text) == 0) return static_cast<LRESULT>(i);
      return CB_ERR;
    }
    case WM_GETTEXTLENGTH:
      return s.selection < 0 ? 0 : static_cast<LRESULT>(s.items[s.selection].size());
    case WM_GETTEXT:
      // With nothing selected the empty string is copied, so a buffer with room still gets its
      // terminator.
      return copyOut(s.selection < 0 ? std::string() : s.items[s.selection],
                     reinterpret_cast<char *>(lParam), static_cast<size_t>(wParam));
    case WM_NCDESTROY:
      // This ends the life of the state that s refers to, so nothing after it may use s.
      lists().erase(window);
      return 0;
    default:
      // DefWindowProcA can send further messages to this same procedure, and the mutex is not
      // recursive: holding it here could deadlock.
      g.unlock();
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

LRESULT __stdcall upDownWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::unique_lock<std::mutex> g(controlsLock);
  RangeState &s = ranges()[window];
  switch (message) {
    case UDM_SETRANGE:
      // The upper bound travels in the low word and the lower bound in the high word. The cast to
      // short restores the sign, so a high word of 0xFFFB becomes a lower bound of -5.
      s.upper = static_cast<short>(LOWORD(lParam));
      s.lower = static_cast<short>(HIWORD(lParam));
      return 0;
    case UDM_GETRANGE:
      // Packed in the order UDM_SETRANGE unpacks, so the answer can be passed back to it
      // unchanged.
      return MAKELONG(s.upper, s.lower);
    case UDM_SETPOS: {
      const int old = s.position;
      s.position = static_cast<short>(LOWORD(lParam));
      return old;
    }
    case UDM_GETPOS:
      return s.position;
    case WM_NCDESTROY:
      ranges().erase(window);
      return 0;
    default:
      g.unlock();
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

void platformRegisterListControlClasses() {
  struct Class {
    const char *name;
    WNDPROC proc;
  };
  const Class classes[] = {{"COMBOBOX", comboBoxWndProc}, {UPDOWN_CLASSA, upDownWndProc}};
  for (const Class &c : classes) {
    WNDCLASSA wc = {};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = c.proc;
    // A class brush may be a system colour index plus one; the one keeps colour index 0 apart from
    // a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = c.name;
    RegisterClassA(&wc);
  }
}

// Paints by asking the parent: the button's state is packed into a DRAWITEMSTRUCT and sent as
// WM_DRAWITEM. SendMessageA returns only after the parent has handled it, so the structure can
// live on the stack and the DC stays valid meanwhile.
LRESULT platformPaintOwnerDrawButton(HWND button) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(button, &paint);
  HWND parent = GetParent(button);
  if (dc && parent) {
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(button));
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = IsWindowEnabled(button) ? 0 : ODS_DISABLED;
    item.hwndItem = button;
    item.hDC = dc;
    GetClientRect(button, &item.rcItem);
    SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  }
  // Runs even when nothing was drawn, because BeginPaint must be paired with EndPaint.
  EndPaint(button, &paint);
  return 0;
}
