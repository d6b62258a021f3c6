// The rich edit field ("RichEdit20A"): one line of UTF-16 text, set and read
// whole as UTF-16 (code page 1200) or as 8-bit text, typed into with
// WM_CHAR, and EN_CHANGE to the parent only while the event mask holds
// ENM_CHANGE.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "platform/WinDialog.h"

namespace {

// The field's limit, as the system's default for rich edit fields.
const size_t kMaxLength = 32767;

struct RichEditState {
  std::u16string text;
  DWORD eventMask = 0;
};

std::mutex richEditLock;
std::map<HWND, RichEditState> &fields() {
  static auto *m = new std::map<HWND, RichEditState>;
  return *m;
}

// Replaces or extends the text; EN_CHANGE when it changed and the mask asks.
void changeText(HWND window, const std::u16string &text, bool append) {
  bool notify;
  {
    std::lock_guard<std::mutex> g(richEditLock);
    RichEditState &s = fields()[window];
    std::u16string next = append ? s.text + text : text;
    if (next.size() > kMaxLength) next.resize(kMaxLength);
    if (next == s.text) return;
    s.text = next;
    notify = (s.eventMask & ENM_CHANGE) != 0;
  }
  HWND parent = GetParent(window);
  if (notify && parent)
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), EN_CHANGE),
                 reinterpret_cast<LPARAM>(window));
}

std::u16string textOf(HWND window) {
  std::lock_guard<std::mutex> g(richEditLock);
  auto it = fields().find(window);
  return it == fields().end() ? std::u16string() : it->second.text;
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
      fields()[window].text = fromBytes(cs ? cs->lpszName : nullptr);
      return 0;
    }
    case WM_SETTEXT:
      changeText(window, fromBytes(reinterpret_cast<const char *>(lParam)), false);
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
      // Without a caret of its own the field puts a selection's
      // replacement at its end.
      changeText(window, text, how && (how->flags & ST_SELECTION));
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
    case WM_CHAR: {
      if (wParam == VK_BACK) {
        std::u16string text = textOf(window);
        if (!text.empty()) text.pop_back();
        changeText(window, text, false);
      } else if (wParam >= 0x20 && wParam <= 0xFFFF) {
        changeText(window, std::u16string(1, static_cast<char16_t>(wParam)), true);
      }
      return 0;
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> g(richEditLock);
      fields().erase(window);
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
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
