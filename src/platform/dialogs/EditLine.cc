/*
 * Edits, scrolls and paints one line of UTF-16 text whose storage belongs to the field.
 * platformEditLineMessage turns window messages into changes run through field.edit, and paints
 * from the copy that field.current returns. Caret and anchor count UTF-16 units; boundaries maps
 * them to pixels for hit testing, scrolling and painting alike, so the three agree on where a
 * character stands.
 */
#include "platform/dialogs/EditLine.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/DialogFont.h"
#include "platform/dialogs/DialogPaint.h"
#include "platform/dialogs/WinDialog.h"

namespace {

// The text starts this far inside the field.
const int kMargin = 2;

// The x of each character boundary from the text's start: size()+1 values.
std::vector<int> boundaries(const std::u16string &text) {
  std::vector<int> a = dialogTextAdvances(dialogTextFromUnits(text));
  // dialogTextFromUnits joins surrogate pairs; the pair's second unit gets
  // no advance of its own.
  std::vector<int> edges(1, 0);
  size_t k = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A surrogate pair 10 wide followed by a letter 6 wide gives the edges 0, 10, 10, 16, so edges
    // can be indexed by unit position.
    bool second = i > 0 && text[i] >= 0xDC00 && text[i] < 0xE000 && text[i - 1] >= 0xD800 &&
                  text[i - 1] < 0xDC00;
    // k stays put on a second unit, and running out of advances counts as width 0 rather than
    // reading past the end.
    int w = second || k >= a.size() ? 0 : a[k++];
    edges.push_back(edges.back() + w);
  }
  return edges;
}

}  // namespace

void EditLine::clampPositions() {
  caret = std::min(caret, text.size());
  anchor = std::min(anchor, text.size());
}

void EditLine::select(intptr_t start, intptr_t end) {
  // Tested before the cast to size_t, which would turn a negative start into a huge position.
  if (start < 0) {
    anchor = caret;
    return;
  }
  size_t n = text.size();
  anchor = std::min(static_cast<size_t>(start), n);
  // The end may lie before the start: select(5, 2) puts the caret at 2 and the anchor at 5,
  // selecting 2 to 5.
  caret = end < 0 ? n : std::min(static_cast<size_t>(end), n);
}

bool EditLine::replaceSelection(const std::u16string &units, size_t limit) {
  clampPositions();
  size_t from = selectionStart(), to = selectionEnd();
  // The selected units free their room first: 10 units with 3 selected and a limit of 12 leave 12
  // - 7 = 5. Comparing before subtracting keeps the unsigned difference from wrapping.
  size_t room = limit > text.size() - (to - from) ? limit - (text.size() - (to - from)) : 0;
  std::u16string put = units.substr(0, std::min(units.size(), room));
  if (from == to && put.empty()) return false;
  text.replace(from, to - from, put);
  caret = anchor = from + put.size();
  return true;
}

// Moving keys set the target and share the code after the switch; the other cases return directly.
// The result says whether the key was taken, even if nothing moved.
bool EditLine::key(WPARAM k, bool shift, bool ctrl, bool *changed) {
  *changed = false;
  clampPositions();
  size_t to = caret;
  switch (k) {
    case VK_LEFT:
      // Without Shift, an arrow collapses the selection to its edge on that side instead of moving
      // on from the caret.
      if (!shift && hasSelection()) {
        caret = anchor = selectionStart();
        return true;
      }
      to = caret > 0 ? caret - 1 : 0;
      break;
    case VK_RIGHT:
      if (!shift && hasSelection()) {
        caret = anchor = selectionEnd();
        return true;
      }
      to = std::min(caret + 1, text.size());
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = text.size();
      break;
    case VK_DELETE:
      if (!hasSelection()) {
        if (caret >= text.size()) return true;
        // Selects the unit after the caret so that replaceSelection can delete it.
        anchor = caret + 1;
      }
      *changed = replaceSelection(u"", text.size());
      return true;
    case 'A':
      if (!ctrl) return false;
      anchor = 0;
      caret = text.size();
      return true;
    default:
      return false;
  }
  caret = to;
  // With Shift the anchor stays, so the selection stretches to the new caret.
  if (!shift) anchor = caret;
  return true;
}

bool EditLine::character(WPARAM c, size_t limit) {
  // Backspace is itself a control character, so it must be handled before the filter below.
  if (c == VK_BACK) {
    clampPositions();
    if (!hasSelection()) {
      if (caret == 0) return false;
      anchor = caret - 1;
    }
    return replaceSelection(u"", limit);
  }
  if (c < 0x20 || c == 0x7F || c > 0xFFFF) return false;
  return replaceSelection(std::u16string(1, static_cast<char16_t>(c)), limit);
}

size_t EditLine::positionAt(int x) const {
  std::vector<int> edges = boundaries(text);
  // Undoes the offset that paint adds. With edges 0, 10, 20, no scroll and x = 16, tx is 14 and
  // position 1 is nearest; a tie goes to the left.
  int tx = x - kMargin + scroll;
  size_t best = 0;
  for (size_t i = 0; i < edges.size(); ++i)
    if (std::abs(edges[i] - tx) < std::abs(edges[best] - tx)) best = i;
  return best;
}

void EditLine::reveal(int width) {
  std::vector<int> edges = boundaries(text);
  // Leaves both margins and one pixel for the caret: a width of 100 gives 95, so a caret at 120
  // scrolls the text by 25.
  int room = std::max(width - 2 * kMargin - 1, 1);
  int at = edges[std::min(caret, text.size())];
  if (at - scroll > room) scroll = at - room;
  if (at - scroll < 0) scroll = at;
  // No empty room right of the text while some is hidden on the left.
  scroll = std::max(0, std::min(scroll, std::max(edges.back() - room, 0)));
}

void EditLine::paint(HDC dc, const RECT &client, bool enabled, bool focused) const {
  dialogpaint::fill(dc, client, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  DialogFontMetrics m = dialogFontMetrics();
  std::vector<int> edges = boundaries(text);
  const int x0 = client.left + kMargin - scroll;
  const int top = client.top + std::max((client.bottom - client.top - m.height) / 2, 0);
  const int baseline = top + m.ascent;
  int saved = SaveDC(dc);
  // Keeps scrolled text out of the outermost pixel columns; the RestoreDC at the end lifts this
  // clip.
  IntersectClipRect(dc, client.left + 1, client.top, client.right - 1, client.bottom);
  COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  dialogDrawText(dc, x0, baseline, dialogTextFromUnits(text), ink);
  // Clamped here because paint is const and cannot call clampPositions.
  size_t from = std::min(selectionStart(), text.size()), to = std::min(selectionEnd(), text.size());
  // The selection shows while the field has the focus, as the system's
  // fields do without ES_NOHIDESEL.
  if (focused && from < to) {
    RECT sel = {x0 + edges[from], top, x0 + edges[to], top + m.height};
    dialogpaint::fill(dc, sel, GetSysColor(COLOR_HIGHLIGHT));
    int inner = SaveDC(dc);
    // The selected part is drawn a second time over the highlight, clipped so that its ink does
    // not spill onto the neighbouring text.
    IntersectClipRect(dc, sel.left, sel.top, sel.right, sel.bottom);
    dialogDrawText(dc, x0 + edges[from], baseline,
                   dialogTextFromUnits(text.substr(from, to - from)),
                   GetSysColor(COLOR_HIGHLIGHTTEXT));
    RestoreDC(dc, inner);
  }
  if (focused && enabled) {
    int cx = x0 + edges[std::min(caret, text.size())];
    dialogpaint::fill(dc, {cx, top, cx + 1, top + m.height}, ink);
  }
  RestoreDC(dc, saved);
}

void platformPaintFieldBorder(HWND field) {
  if (!(GetWindowLongA(field, GWL_STYLE) & WS_BORDER)) return;
  HDC dc = GetWindowDC(field);
  if (!dc) return;
  RECT r;
  GetWindowRect(field, &r);
  // GetWindowRect gives screen coordinates, while the window DC starts at the window's own corner.
  OffsetRect(&r, -r.left, -r.top);
  dialogpaint::frame(dc, r, dialogpaint::kFieldBorder);
  ReleaseDC(field, dc);
}

bool platformEditLineMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, size_t limit,
                             EditLineField &field, LRESULT *result) {
  *result = 0;
  switch (message) {
    case WM_GETDLGCODE:
      *result = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      return true;
    case WM_CHAR:
      field.edit([&](EditLine &l) { l.character(wParam, limit); });
      return true;
    case WM_KEYDOWN: {
      // GetKeyState returns a negative value while the key is down.
      bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
      field.edit([&](EditLine &l) {
        bool changed;
        l.key(wParam, shift, ctrl, &changed);
      });
      return true;
    }
    case WM_LBUTTONDOWN:
      SetFocus(window);
      // The capture keeps mouse moves coming when a drag leaves the window, and WM_MOUSEMOVE takes
      // it as the sign that a drag is on.
      SetCapture(window);
      field.edit([&](EditLine &l) {
        l.caret = l.positionAt(GET_X_LPARAM(lParam));
        // Shift with a click keeps the old anchor and so extends the selection.
        if (!(wParam & MK_SHIFT)) l.anchor = l.caret;
      });
      return true;
    case WM_MOUSEMOVE:
      if (GetCapture() == window)
        field.edit([&](EditLine &l) { l.caret = l.positionAt(GET_X_LPARAM(lParam)); });
      return true;
    case WM_LBUTTONUP:
      if (GetCapture() == window) ReleaseCapture();
      return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      // Focus and the enabled state decide the colours, the selection and the caret, so the whole
      // field is repainted.
      InvalidateRect(window, nullptr, TRUE);
      return true;
    case WM_NCPAINT:
      platformPaintFieldBorder(window);
      return true;
    case WM_PAINT: {
      // Painting works on a copy, so it leaves the stored line, scroll included, unchanged.
      EditLine line = field.current();
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (dc) {
        RECT r;
        GetClientRect(window, &r);
        line.paint(dc, r, IsWindowEnabled(window) != 0, GetFocus() == window);
        EndPaint(window, &ps);
      }
      return true;
    }
    default:
      return false;
  }
}
