// The dialog controls that keep lists and ranges: the drop-down list
// ("COMBOBOX") and the up-down control ("msctls_updown32"), and the painting
// of owner-drawn buttons.
//
// A drop-down list is made with the height of its open list (the template's
// height) and keeps only its field's height while closed.  A click on the
// field, F4 or Alt+Down opens it: the control grows over the controls below
// it, on top of them, and holds the mouse until a click chooses an item or
// falls outside.  Closed, the arrow keys choose the previous or next item.
// A choice made so sends CBN_SELCHANGE.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/gdi/DialogFont.h"
#include "platform/dialogs/DialogPaint.h"
#include "platform/dialogs/WinDialog.h"

namespace {

// Items a list holds at most; more are refused with CB_ERRSPACE.
const size_t kMaxListItems = 32768;

// One entry per list window, made by the first lookup in lists() and erased at WM_NCDESTROY. The
// hot item is kept apart from selection so that moving through the open list changes nothing until
// the user commits.
struct ListState {
  std::vector<std::string> items;
  // Index into items, or -1 when nothing is selected.
  int selection = -1;
  int openHeight = 0;  // the whole control's height with the list open
  bool dropped = false;
  int hot = -1;  // the item under the mouse or the arrows while open
};

// The state of one up-down window, made on first lookup like ListState. The bounds may be stored
// upside down; stepUpDown sorts them out when it uses them.
struct RangeState {
  int lower = 0, upper = 100, position = 0;
  int pressed = 0;  // 1 the upper arrow, -1 the lower one, while held
};

// Guards both maps and the states in them. It is not recursive, and the window procedures take it
// on entry, so it must be released before any call that can send a message back to these controls;
// otherwise the thread would lock itself out.
std::mutex controlsLock;
// The map is allocated once and not deleted, so it stays usable while static objects are being
// destroyed at exit.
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
  // One byte is kept for the terminator: "Hello" into a buffer of 4 gives "Hel" and returns 3.
  const size_t n = std::min(text.size(), size - 1);
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<LRESULT>(n);
}

// The closed control's height: one line of the dialog font with room.
int fieldHeight() {
  return dialogFontMetrics().height + 8;
}

int itemHeight() {
  return dialogFontMetrics().height + 2;
}

// The item under a point of the open list (client coordinates), or -1.
int itemAt(const ListState &s, HWND window, int x, int y) {
  // With a font height of 13 the field is 21 high and a row 15, so y = 40 gives (40 - 21 - 1) / 15
  // = 1, the second item. The y = 21 border line gives -1 / 15, which truncates to 0, so it counts
  // as the first item.
  RECT r;
  GetClientRect(window, &r);
  if (!s.dropped || x < 0 || x >= r.right || y < fieldHeight() || y >= r.bottom) return -1;
  int i = (y - fieldHeight() - 1) / itemHeight();
  return i >= 0 && i < static_cast<int>(s.items.size()) ? i : -1;
}

// Commits a user's choice and tells the parent. An index out of range, or the item already
// selected, ends here without a repaint or a notification.
void choose(HWND window, int item) {
  {
    std::lock_guard<std::mutex> g(controlsLock);
    ListState &s = lists()[window];
    if (item < 0 || item >= static_cast<int>(s.items.size()) || item == s.selection) return;
    s.selection = item;
  }
  // The lock is already released and the selection stored, so a parent that answers CBN_SELCHANGE
  // with CB_GETCURSEL gets the new index instead of a deadlock.
  InvalidateRect(window, nullptr, TRUE);
  if (HWND parent = GetParent(window))
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(window));
}

// Opens the list below the field: as tall as its items need, at most the
// template's height and never past the parent's bottom.
void openList(HWND window) {
  int height;
  {
    std::lock_guard<std::mutex> g(controlsLock);
    ListState &s = lists()[window];
    if (s.dropped || !IsWindowEnabled(window)) return;
    s.dropped = true;
    s.hot = s.selection;
    // An empty list still opens with room for one blank row.
    int rows = std::max(static_cast<int>(s.items.size()), 1);
    // With a font height of 13, three items need 21 + 3 * 15 + 2 = 68; a template height of 60
    // cuts that to 60.
    height = std::min(fieldHeight() + rows * itemHeight() + 2, std::max(s.openHeight, 0));
  }
  RECT r, parent = {0, 0, 0, 0};
  GetWindowRect(window, &r);
  // GetWindowRect answers in screen coordinates, so the corner is converted to the parent's client
  // area before the room below it is measured.
  POINT corner = {r.left, r.top};
  if (HWND p = GetParent(window)) {
    GetClientRect(p, &parent);
    ScreenToClient(p, &corner);
    height = std::min<int>(height, parent.bottom - corner.y);
  }
  // Applied last, so the field and one row win over both limits above.
  height = std::max(height, fieldHeight() + itemHeight() + 2);
  // HWND_TOP lifts the control over its siblings, which the grown window would otherwise share
  // space with. SWP_NOMOVE makes the two zeros irrelevant.
  SetWindowPos(window, HWND_TOP, 0, 0, r.right - r.left, height, SWP_NOMOVE);
  // With the capture held, a click outside the control still arrives here as WM_LBUTTONDOWN, which
  // is how the list learns to close.
  SetCapture(window);
  InvalidateRect(window, nullptr, TRUE);
}

// Shrinks the control back to its field and drops the hot item without choosing it. Callers that
// want that item must read it first.
void closeList(HWND window) {
  {
    std::lock_guard<std::mutex> g(controlsLock);
    ListState &s = lists()[window];
    if (!s.dropped) return;
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED, whose
    // handler calls closeList again, and that nested call must find the list closed and return.
    s.dropped = false;
    s.hot = -1;
  }
  if (GetCapture() == window) ReleaseCapture();
  RECT r;
  GetWindowRect(window, &r);
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, fieldHeight(), SWP_NOMOVE | SWP_NOZORDER);
  InvalidateRect(window, nullptr, TRUE);
}

// The lock is not held between the test and the action, but openList and closeList both test
// dropped again, so a change in between turns the call into a no-op.
void toggleList(HWND window) {
  bool dropped;
  {
    std::lock_guard<std::mutex> g(controlsLock);
    dropped = lists()[window].dropped;
  }
  if (dropped)
    closeList(window);
  else
    openList(window);
}

void paintComboBox(HWND window) {
  ListState s;
  {
    std::lock_guard<std::mutex> g(controlsLock);
    // Drawing works on a copy, so the lock is not held during the GDI and window calls below.
    s = lists()[window];
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  RECT r;
  GetClientRect(window, &r);
  const bool enabled = IsWindowEnabled(window) != 0;
  const bool focused = GetFocus() == window;
  const int fh = std::min<int>(fieldHeight(), r.bottom);
  RECT field = {0, 0, r.right, fh};
  using namespace dialogpaint;
  fill(dc, field, enabled ? kButtonFill : kDisabledFill);
  frame(dc, field, !enabled ? kDisabledBorder : s.dropped ? kPressedBorder : kButtonBorder);
  arrow(dc, r.right - 9, fh / 2, true, enabled ? kArrow : kDisabledBorder);
  // The 18 pixels left free on the right hold the arrow, which is centred 9 pixels from the edge.
  RECT textArea = {3, 3, r.right - 18, fh - 3};
  COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  // Only the closed field shows the focus highlight; while the list is open the highlight belongs
  // to the hot row.
  if (focused && enabled && !s.dropped) {
    fill(dc, textArea, GetSysColor(COLOR_HIGHLIGHT));
    ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  if (s.selection >= 0 && s.selection < static_cast<int>(s.items.size())) {
    RECT t = {textArea.left + 2, textArea.top, textArea.right, textArea.bottom};
    SetTextColor(dc, ink);
    const std::string &item = s.items[static_cast<size_t>(s.selection)];
    DrawTextA(dc, item.c_str(), static_cast<int>(item.size()), &t,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (focused && enabled && !s.dropped) DrawFocusRect(dc, &textArea);
  if (s.dropped && r.bottom > fh) {
    RECT list = {0, fh, r.right, r.bottom};
    fill(dc, list, GetSysColor(COLOR_WINDOW));
    frame(dc, list, kFieldBorder);
    for (size_t i = 0; i < s.items.size(); ++i) {
      // The extra pixel skips the list's top border and matches the offset in itemAt; change both
      // together or clicks will miss the rows drawn.
      int top = fh + 1 + static_cast<int>(i) * itemHeight();
      if (top >= r.bottom - 1) break;
      // The last row is cut at the bottom border. With a field of 21, rows of 15 and a bottom of
      // 60, the third row runs from 52 to 59, and a fourth would start at 67 and is not drawn.
      RECT row = {1, top, r.right - 1, std::min<int>(top + itemHeight(), r.bottom - 1)};
      bool hot = static_cast<int>(i) == s.hot;
      if (hot) fill(dc, row, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      RECT t = {row.left + 3, row.top, row.right - 2, row.bottom};
      DrawTextA(dc, s.items[i].c_str(), static_cast<int>(s.items[i].size()), &t,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  EndPaint(window, &ps);
}

// Every message starts with the lock held and s bound to the window's entry. Cases that only touch
// s return under the lock; the others copy what they need, unlock, and leave s alone from then on.
LRESULT __stdcall comboBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::unique_lock<std::mutex> g(controlsLock);
  ListState &s = lists()[window];
  switch (message) {
    case CB_ADDSTRING: {
      if (!lParam) return CB_ERR;
      if (s.items.size() >= kMaxListItems) return CB_ERRSPACE;
      // Items are kept in the order added, and the text is copied, so the caller may free its
      // string.
      s.items.emplace_back(reinterpret_cast<const char *>(lParam));
      return static_cast<LRESULT>(s.items.size() - 1);
    }
    case CB_RESETCONTENT:
      s.items.clear();
      s.selection = -1;
      g.unlock();
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case CB_GETCOUNT:
      return static_cast<LRESULT>(s.items.size());
    case CB_GETCURSEL:
      return s.selection;
    case CB_SETCURSEL: {
      // Read as signed so that -1, the usual way to clear the selection, is seen as negative. It
      // and any index past the end both deselect and return CB_ERR. No CBN_SELCHANGE is sent for a
      // selection made by message.
      const intptr_t i = static_cast<intptr_t>(wParam);
      if (i < 0 || static_cast<size_t>(i) >= s.items.size()) {
        s.selection = -1;
        return CB_ERR;
      }
      s.selection = static_cast<int>(i);
      g.unlock();
      InvalidateRect(window, nullptr, TRUE);
      return static_cast<LRESULT>(i);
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
    case CB_FINDSTRINGEXACT: {
      if (!lParam) return CB_ERR;
      const char *text = reinterpret_cast<const char *>(lParam);
      // The whole text must match, ignoring letter case; among duplicates the lowest index is
      // returned.
      for (size_t i = 0; i < s.items.size(); ++i)
        if (strcasecmp(s.items[i].c_str(), text) == 0) return static_cast<LRESULT>(i);
      return CB_ERR;
    }
    case WM_GETTEXTLENGTH:
      return s.selection < 0 ? 0 : static_cast<LRESULT>(s.items[s.selection].size());
    // The selected item serves as the window's text, empty when there is none. wParam is the
    // buffer size including the terminator.
    case WM_GETTEXT:
      return copyOut(s.selection < 0 ? std::string() : s.items[s.selection],
                     reinterpret_cast<char *>(lParam), static_cast<size_t>(wParam));
    case WM_CREATE: {
      const auto *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
      // The created height is the open list's height and must be saved before the resize below,
      // which leaves only the field.
      s.openHeight = cs ? cs->cy : 0;
      // SetWindowPos sends size and position messages back to this procedure, which would block on
      // a held lock.
      g.unlock();
      SetWindowPos(window, nullptr, 0, 0, cs ? cs->cx : 0, fieldHeight(),
                   SWP_NOMOVE | SWP_NOZORDER);
      return 0;
    }
    case WM_GETDLGCODE:
      // While open, the list claims all keys so that Enter and Escape reach it rather than the
      // dialog's default and cancel buttons. Closed, it claims just the arrows.
      return s.dropped ? DLGC_WANTALLKEYS | DLGC_WANTARROWS : DLGC_WANTARROWS;
    case WM_PAINT:
      g.unlock();
      paintComboBox(window);
      return 0;
    case WM_SETFOCUS:
    case WM_ENABLE:
      g.unlock();
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
      g.unlock();
      // Losing the focus closes the list in any case; a capture message does so only if the
      // capture is really no longer ours.
      if (message == WM_KILLFOCUS || GetCapture() != window) closeList(window);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      const bool dropped = s.dropped;
      // Looked up before anything closes, because itemAt needs the list still open and at its full
      // height.
      const int item = itemAt(s, window, x, y);
      g.unlock();
      if (!dropped) {
        SetFocus(window);
        openList(window);
      } else if (y >= 0 && y < fieldHeight()) {
        closeList(window);
      } else if (item >= 0) {
        // Closing comes first, so the parent handles CBN_SELCHANGE with the list already shut and
        // the capture released.
        closeList(window);
        choose(window, item);
      } else {
        closeList(window);  // a click outside
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!s.dropped) return 0;
      int item = itemAt(s, window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      // Off the rows the last hot item stays lit, so Enter can still choose it.
      if (item < 0 || item == s.hot) return 0;
      s.hot = item;
      g.unlock();
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONUP: {
      // Releasing over an item chooses it, as the system's lists do after
      // a press on the field and a drag into the list.
      if (!s.dropped) return 0;
      const int y = GET_Y_LPARAM(lParam);
      const int item = itemAt(s, window, GET_X_LPARAM(lParam), y);
      g.unlock();
      // The release that ends the opening click lands on the field, where itemAt gives -1, so the
      // list stays open.
      if (item >= 0 && y >= fieldHeight()) {
        closeList(window);
        choose(window, item);
      }
      return 0;
    }
    case WM_SYSKEYDOWN:
      g.unlock();
      // Both Alt+Down and Alt+Up toggle the list; other system keys keep their default handling.
      if (wParam != VK_DOWN && wParam != VK_UP)
        return DefWindowProcA(window, message, wParam, lParam);
      toggleList(window);
      return 0;
    case WM_KEYDOWN: {
      const int count = static_cast<int>(s.items.size());
      const bool dropped = s.dropped;
      // Keys move the hot item while open and the selection itself while closed. This copy also
      // outlives closeList, which resets hot to -1 before Enter commits the item.
      int at = dropped ? s.hot : s.selection;
      switch (wParam) {
        case VK_F4:
          g.unlock();
          toggleList(window);
          return 0;
        case VK_RETURN:
        case VK_ESCAPE:
          if (!dropped) return 0;
          g.unlock();
          closeList(window);
          if (wParam == VK_RETURN && at >= 0) choose(window, at);
          return 0;
        case VK_UP:
        case VK_LEFT:
          at = at < 0 ? 0 : std::max(at - 1, 0);
          break;
        case VK_DOWN:
        case VK_RIGHT:
          // From no item (-1) this gives 0. On the last of three items min(2 + 1, 2) stays at 2,
          // and choose then ignores the unchanged index, so the parent hears nothing.
          at = std::min(at + 1, count - 1);
          break;
        case VK_HOME:
          at = 0;
          break;
        case VK_END:
          at = count - 1;
          break;
        default:
          return 0;
      }
      // With no items the arithmetic above can leave 0 or -1, neither of which is an item, so it
      // is discarded here.
      if (count == 0) return 0;
      if (dropped) {
        s.hot = at;
        g.unlock();
        InvalidateRect(window, nullptr, TRUE);
      } else {
        g.unlock();
        choose(window, at);
      }
      return 0;
    }
    case WM_NCDESTROY:
      // s refers to the erased entry from here on and must not be used.
      lists().erase(window);
      return 0;
    default:
      g.unlock();
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// One step of an up-down control: the position moves within the range
// (from the buddy field's number when it holds one), the buddy field (the
// control made just before it) shows it, and the parent gets WM_VSCROLL.
void stepUpDown(HWND window, int step) {
  HWND buddy = platformDialogBuddyOf(window);
  // Stays FALSE without a buddy or when its text is not a number; the stored position is then the
  // starting point. The field is read before locking because that sends it a message.
  BOOL read = FALSE;
  int typed = 0;
  if (buddy)
    typed = static_cast<int>(GetDlgItemInt(GetParent(buddy), GetDlgCtrlID(buddy), &read, TRUE));
  int position;
  {
    std::lock_guard<std::mutex> g(controlsLock);
    RangeState &s = ranges()[window];
    if (read) s.position = typed;
    int lo = std::min(s.lower, s.upper), hi = std::max(s.lower, s.upper);
    // A range given upside down counts the other way.
    if (s.lower > s.upper) step = -step;
    // A typed number outside the range is pulled back too: 250 in a range of 0 to 100 steps to 251
    // and ends at 100.
    s.position = std::clamp(s.position + step, lo, hi);
    position = s.position;
  }
  // The field is updated before the parent is told, so a parent that reads it in WM_VSCROLL finds
  // the new number.
  if (buddy) SetWindowTextA(buddy, std::to_string(position).c_str());
  // The position travels in the high word as 16 bits. Bounds set by UDM_SETRANGE fit, but a
  // negative position must be read back as a signed short.
  if (HWND parent = GetParent(window))
    SendMessageA(parent, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position),
                 reinterpret_cast<LPARAM>(window));
}

void paintUpDown(HWND window) {
  int pressed;
  {
    std::lock_guard<std::mutex> g(controlsLock);
    pressed = ranges()[window].pressed;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  RECT r;
  GetClientRect(window, &r);
  const bool enabled = IsWindowEnabled(window) != 0;
  using namespace dialogpaint;
  // An odd height gives the spare pixel to the lower half: 21 splits into 10 and 11.
  // WM_LBUTTONDOWN divides the control at the same line.
  const int mid = r.bottom / 2;
  const RECT halves[2] = {{0, 0, r.right, mid}, {0, mid, r.right, r.bottom}};
  for (int i = 0; i < 2; ++i) {
    const bool down = pressed == (i == 0 ? 1 : -1);
    fill(dc, halves[i], !enabled ? kDisabledFill : down ? kPressedFill : kButtonFill);
    frame(dc, halves[i], !enabled ? kDisabledBorder : down ? kPressedBorder : kButtonBorder);
    arrow(dc, r.right / 2, (halves[i].top + halves[i].bottom) / 2, i == 1,
          enabled ? kArrow : kDisabledBorder);
  }
  EndPaint(window, &ps);
}

LRESULT __stdcall upDownWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::unique_lock<std::mutex> g(controlsLock);
  RangeState &s = ranges()[window];
  switch (message) {
    case UDM_SETRANGE:
      // The low word is the upper bound and the high word the lower one, both signed: 0xFFFB means
      // -5. UDM_GETRANGE packs them the same way.
      s.upper = static_cast<short>(LOWORD(lParam));
      s.lower = static_cast<short>(HIWORD(lParam));
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(s.upper, s.lower);
    case UDM_SETPOS: {
      const int old = s.position;
      s.position = static_cast<short>(LOWORD(lParam));
      return old;
    }
    case UDM_GETPOS:
      return s.position;
    case WM_PAINT:
      g.unlock();
      paintUpDown(window);
      return 0;
    case WM_ENABLE:
      g.unlock();
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(window)) return 0;
      RECT r;
      GetClientRect(window, &r);
      s.pressed = GET_Y_LPARAM(lParam) < r.bottom / 2 ? 1 : -1;
      // Copied while locked, since stepUpDown runs unlocked and its messages to the parent may
      // change the state.
      const int step = s.pressed;
      g.unlock();
      // The capture brings the button's release here even if the mouse has left the control, so
      // the arrow does not stay drawn as pressed.
      SetCapture(window);
      stepUpDown(window, step);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      // ReleaseCapture below brings WM_CAPTURECHANGED back into this same case; it only clears
      // pressed again and repaints.
      s.pressed = 0;
      g.unlock();
      if (message == WM_LBUTTONUP && GetCapture() == window) ReleaseCapture();
      InvalidateRect(window, nullptr, TRUE);
      return 0;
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
    // A global class can be used by windows created from any module in the process, not only the
    // one that registers it.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = c.proc;
    // Windows takes a system colour index plus one in place of a brush handle; the one keeps index
    // 0 distinct from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = c.name;
    RegisterClassA(&wc);
  }
}

// Answers a button's paint by having the parent draw it through WM_DRAWITEM. SendMessageA returns
// only when the parent is done, so item and the paint DC stay valid for the whole drawing.
LRESULT platformPaintOwnerDrawButton(HWND button) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(button, &paint);
  HWND parent = GetParent(button);
  if (dc && parent) {
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(button));
    item.itemAction = ODA_DRAWENTIRE;
    // Disabled is the only state passed on; focus and a pressed button are not reported to the
    // parent.
    item.itemState = IsWindowEnabled(button) ? 0 : ODS_DISABLED;
    item.hwndItem = button;
    item.hDC = dc;
    GetClientRect(button, &item.rcItem);
    SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  }
  // Called even when there is no parent to draw, since ending the paint pairs with BeginPaint
  // above.
  EndPaint(button, &paint);
  return 0;
}
