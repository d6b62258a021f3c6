// The rich edit field ("RichEdit20A"): one line of UTF-16 text, set and read
// whole as UTF-16 (code page 1200) or as 8-bit text, typed into with
// WM_CHAR and edited with the caret keys and the mouse, and EN_CHANGE to the
// parent only while the event mask holds ENM_CHANGE.
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/dialogs/EditLine.h"
#include "platform/dialogs/WinDialog.h"

namespace {

// The field's limit, as the system's default for rich edit fields.
const size_t kMaxLength = 32767;

struct RichEditState {
  EditLine line;
  DWORD eventMask = 0;
};

std::mutex richEditLock;
std::map<HWND, RichEditState> &fields() {
  static auto *m = new std::map<HWND, RichEditState>;
  return *m;
}

// Runs f on the field's line under the lock, keeps the caret in view and
// repaints; EN_CHANGE when the text changed and the mask asks.
template <typename F>
void edit(HWND window, F f) {
  RECT r;
  GetClientRect(window, &r);
  bool notify = false;
  {
    std::lock_guard<std::mutex> g(richEditLock);
    RichEditState &s = fields()[window];
    std::u16string before = s.line.text;
    f(s.line);
    s.line.clampPositions();
    s.line.reveal(r.right - r.left);
    notify = s.line.text != before && (s.eventMask & ENM_CHANGE) != 0;
  }
  InvalidateRect(window, nullptr, TRUE);
  HWND parent = GetParent(window);
  if (notify && parent)
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), EN_CHANGE),
                 reinterpret_cast<LPARAM>(window));
}

// The field's line for the message handling it shares with the plain edit
// field.
class RichEditField : public EditLineField {
 public:
  explicit RichEditField(HWND window) : window_(window) {}
  void edit(const std::function<void(EditLine &)> &change) override { ::edit(window_, change); }
  EditLine current() override {
    std::lock_guard<std::mutex> g(richEditLock);
    return fields()[window_].line;
  }

 private:
  HWND window_;
};

// Replaces the whole text; the caret goes to its end.
void setText(HWND window, const std::u16string &text) {
  edit(window, [&](EditLine &l) {
    if (text == l.text) return;
    l.text = text;
    l.caret = l.anchor = text.size();
  });
}

std::u16string textOf(HWND window) {
  std::lock_guard<std::mutex> g(richEditLock);
  auto it = fields().find(window);
  return it == fields().end() ? std::u16string() : it->second.line.text;
}

// 8-bit text is taken byte for byte as the first 256 code points.
std::u16string fromBytes(const char *bytes) {
  std::u16string out;
  for (const char *p = bytes; p && *p && out.size() < kMaxLength; ++p)
    out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

std::u16string fromUnits(const char16_t *units) {
  std::u16string out;
  for (const char16_t *p = units; p && *p && out.size() < kMaxLength; ++p) out += *p;
  return out;
}

// Writes the text as 8-bit bytes ('?' for what has no byte) into a buffer of
// size bytes with its terminator; the bytes written without it.
LRESULT toBytes(const std::u16string &text, char *buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  size_t n = std::min(text.size(), size - 1);
  for (size_t i = 0; i < n; ++i) buffer[i] = text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
  buffer[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT __stdcall richEditWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
      std::lock_guard<std::mutex> g(richEditLock);
      fields()[window].line.text = fromBytes(cs ? cs->lpszName : nullptr);
      return 0;
    }
    case WM_SETTEXT:
      setText(window, fromBytes(reinterpret_cast<const char *>(lParam)));
      return TRUE;
    case WM_GETTEXT:
      return toBytes(textOf(window), reinterpret_cast<char *>(lParam), wParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(textOf(window).size());
    case EM_SETTEXTEX: {
      const auto *how = reinterpret_cast<const SETTEXTEX *>(wParam);
      bool unicode = how && how->codepage == CP_UNICODE;
      std::u16string text = unicode ? fromUnits(reinterpret_cast<const char16_t *>(lParam))
                                    : fromBytes(reinterpret_cast<const char *>(lParam));
      if (how && (how->flags & ST_SELECTION))
        edit(window, [&](EditLine &l) { l.replaceSelection(text, kMaxLength); });
      else
        setText(window, text);
      return 1;
    }
    case EM_GETTEXTEX: {
      const auto *how = reinterpret_cast<const GETTEXTEX *>(wParam);
      if (!how || !lParam || how->cb == 0) return 0;
      std::u16string text = textOf(window);
      if (how->codepage != CP_UNICODE)
        return toBytes(text, reinterpret_cast<char *>(lParam), how->cb);
      size_t room = how->cb / sizeof(char16_t);
      if (room == 0) return 0;
      size_t n = std::min(text.size(), room - 1);
      auto *out = reinterpret_cast<char16_t *>(lParam);
      text.copy(out, n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case EM_GETTEXTLENGTHEX:
      return static_cast<LRESULT>(textOf(window).size());
    case EM_GETEVENTMASK: {
      std::lock_guard<std::mutex> g(richEditLock);
      return static_cast<LRESULT>(fields()[window].eventMask);
    }
    case EM_SETEVENTMASK: {
      std::lock_guard<std::mutex> g(richEditLock);
      DWORD &mask = fields()[window].eventMask;
      DWORD old = mask;
      mask = static_cast<DWORD>(lParam);
      return static_cast<LRESULT>(old);
    }
    case EM_SETSEL:
      edit(window, [&](EditLine &l) {
        l.select(static_cast<intptr_t>(wParam), static_cast<intptr_t>(lParam));
      });
      return 0;
    case EM_GETSEL: {
      std::lock_guard<std::mutex> g(richEditLock);
      const EditLine &l = fields()[window].line;
      return MAKELONG(l.selectionStart(), l.selectionEnd());
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> g(richEditLock);
      fields().erase(window);
      return 0;
    }
    default: {
      RichEditField field(window);
      LRESULT result;
      if (platformEditLineMessage(window, message, wParam, lParam, kMaxLength, field, &result))
        return result;
      return DefWindowProcA(window, message, wParam, lParam);
    }
  }
}

}  // namespace

void platformRegisterRichEditClass() {
  WNDCLASSA wc = {};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = richEditWndProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = "RichEdit20A";
  RegisterClassA(&wc);
}
