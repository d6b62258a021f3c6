// tavi view: shows a document in a "TaviView" window made as any host makes
// it and sends it the viewer messages.  On a display the window stays open
// and the host runs its message loop, taking the keys a host gives its
// viewer (copy, select all, Find, page keys, zoom) before the window sees
// them; with --snapshot it lets the window paint once and writes what it
// shows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "Document.h"
#include "PageImage.h"
#include "tavi.h"
#include "tavi_window.h"

namespace {

const UINT kAttach = WM_USER + 1;
const UINT kDetach = WM_USER + 2;
const UINT kGoToPage = WM_USER + 5;
const UINT kNextPage = WM_USER + 6;
const UINT kPreviousPage = WM_USER + 7;
const UINT kGetZoom = WM_USER + 8;
const UINT kSelectAll = WM_USER + 10;
const UINT kCopy = WM_USER + 11;
const UINT kSearch = WM_USER + 13;
const UINT kCurrentPage = WM_USER + 24;
const UINT kSetLayout = WM_USER + 21;
const UINT kViewMode = WM_USER + 22;
// The message the search's progress and end come to the window with; the
// window itself ignores it.
const UINT kSearchNotice = 0x8000;

// The UTF-8 argument as UTF-16 units; false for bytes that are not UTF-8.
bool utf8ToUtf16(const std::string &s, std::vector<uint16_t> *out) {
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80                ? 0
            : b >= 0xC2 && b < 0xE0 ? 1
            : b >= 0xE0 && b < 0xF0 ? 2
            : b >= 0xF0 && b < 0xF5 ? 3
                                    : -1;
    if (n < 0 || i + static_cast<size_t>(n) >= s.size()) return false;
    uint32_t c = n == 0 ? b : b & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    if (c >= 0x10000) {
      out->push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out->push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out->push_back(static_cast<uint16_t>(c));
    }
    i += static_cast<size_t>(n) + 1;
  }
  return true;
}

// Searches downwards from the page shown and waits for the search's end;
// the page of the hit, 0 when there is none.
WPARAM findText(HWND window, const std::vector<uint16_t> &text) {
  std::vector<uint16_t> z = text;
  z.push_back(0);
  SendMessageA(window, kSearch, static_cast<WPARAM>(-3), reinterpret_cast<LPARAM>(z.data()));
  SendMessageA(window, kSearch, (static_cast<WPARAM>(1) << 16) | kSearchNotice,
               reinterpret_cast<LPARAM>(window));
  SendMessageA(window, kSearch, static_cast<WPARAM>(-1), 1);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kSearchNotice && msg.hwnd == window && msg.lParam == 0) return msg.wParam;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

const UINT kClose = 0x0010;  // WM_CLOSE
const UINT kKeyDown = 0x0100;
const UINT kKeyUp = 0x0101;
const WPARAM kVkControl = 0x11, kVkPrior = 0x21, kVkNext = 0x22, kVkAdd = 0x6B, kVkSubtract = 0x6D,
             kVkF11 = 0x7A, kVkOemPlus = 0xBB, kVkOemMinus = 0xBD;

// Full-screen presentation: F11 tells the viewer and gives the window the
// whole screen; F11 again, or Escape in the viewer, gives the window back
// its place.
class FullScreen {
 public:
  explicit FullScreen(HWND window) : window_(window) {}
  void toggle() {
    if (on_) {
      SendMessageA(window_, kViewMode, 1, 0);
      restore();
      return;
    }
    if (!GetWindowRect(window_, &restore_)) return;
    SendMessageA(window_, kViewMode, 2, 0);
    MoveWindow(window_, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 1);
    on_ = true;
  }
  // After each message: the viewer may have left full screen by itself.
  void follow() {
    if (on_ && SendMessageA(window_, kViewMode, 0, 0) != 2) restore();
  }

 private:
  void restore() {
    on_ = false;
    MoveWindow(window_, restore_.left, restore_.top, restore_.right - restore_.left,
               restore_.bottom - restore_.top, 1);
  }
  HWND window_;
  bool on_ = false;
  RECT restore_ = {0, 0, 0, 0};
};

// The keys the host takes before the viewer: Ctrl+C copies the selection,
// Ctrl+A selects all, Ctrl+F opens the Find dialog, Page Down and Page Up
// turn pages, Ctrl with + or - zooms.  True when the key was taken.
bool hostKey(HWND window, WPARAM key, bool control) {
  if (control && key == 'C') {
    SendMessageA(window, kCopy, 0, 0);
    return true;
  }
  if (control && key == 'A') {
    SendMessageA(window, kSelectAll, 1, 0);
    return true;
  }
  if (control && key == 'F') {
    SendMessageA(window, kSearch, 0, 0);
    return true;
  }
  if (key == kVkNext || key == kVkPrior) {
    LRESULT page = SendMessageA(window, kCurrentPage, 0, 0);
    LRESULT to = SendMessageA(window, key == kVkNext ? kNextPage : kPreviousPage,
                              static_cast<WPARAM>(page), 0);
    if (to != page) SendMessageA(window, kGoToPage, static_cast<WPARAM>(to), 0);
    return true;
  }
  bool in = key == kVkAdd || key == kVkOemPlus, out = key == kVkSubtract || key == kVkOemMinus;
  if (control && (in || out)) {
    double zoom = static_cast<double>(SendMessageA(window, kGetZoom, 0, 0));
    zoom = std::clamp(in ? zoom * 1.25 : zoom * 0.8, 4.5, 1152.0);
    SendMessageA(window, kGoToPage, static_cast<WPARAM>(SendMessageA(window, kCurrentPage, 0, 0)),
                 static_cast<LPARAM>(zoom));
    return true;
  }
  return false;
}

// The host's message loop while the window is open; false when the display
// failed.
bool runWindow(HWND window) {
  MSG msg;
  BOOL got;
  bool control = false;
  FullScreen fullScreen(window);
  while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
    if (msg.hwnd == window && msg.message == kClose) break;
    if (msg.message == kKeyDown || msg.message == kKeyUp) {
      if (msg.wParam == kVkControl) control = msg.message == kKeyDown;
      if (msg.message == kKeyDown && msg.wParam == kVkF11) {
        fullScreen.toggle();
        continue;
      }
      if (msg.message == kKeyDown && hostKey(window, msg.wParam, control)) continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    fullScreen.follow();
  }
  return got >= 0;
}

// Dispatches messages until none is waiting; a bound keeps a window that
// keeps asking to repaint from holding the snapshot up forever.
void pumpUntilIdle() {
  MSG msg;
  for (int i = 0; i < 100000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

bool parseSize(const std::string &s, long *w, long *h) {
  size_t x = s.find('x');
  return x != std::string::npos && parseInt(s.substr(0, x), w) && parseInt(s.substr(x + 1), h) &&
         *w >= 16 && *h >= 16 && *w <= 8192 && *h <= 8192;
}

}  // namespace

int runView(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv,
                  {{"--snapshot", true},
                   {"--size", true},
                   {"--page", true},
                   {"--zoom", true},
                   {"--layout", true},
                   {"--find", true}},
                  true))
    return refuse("view", args.error());
  if (args.help()) return commandHelp("view", false);
  if (args.operands().size() != 1) return refuse("view", "expected one FILE");
  bool snapshot = args.has("--snapshot");
  if (!snapshot) {
#ifdef TAVI_HAVE_X11
    const char *display = getenv("DISPLAY");
    if (!display || !*display)
      return refuse("view",
                    "DISPLAY is not set: there is no display to show the window on "
                    "(--snapshot OUT writes what it would show)");
#else
    return refuse("view", "this build shows no windows (--snapshot OUT writes what it would show)");
#endif
  }
  // A snapshot is drawn off screen whatever display there is: the library
  // picks its display when the first window is made.
  if (snapshot) unsetenv("DISPLAY");
  std::string out = args.value("--snapshot");
  ImageFormat format;
  if (!imageFormatFromPath(out, &format)) format = ImageFormat::kPng;
  long width = 800, height = 1000, page = 1;
  if (args.has("--size") && !parseSize(args.value("--size"), &width, &height))
    return refuse("view", "--size needs WxH, each from 16 to 8192");
  if (args.has("--page") && (!parseInt(args.value("--page"), &page) || page < 1))
    return refuse("view", "--page needs a page number");
  LPARAM zoom = -2;
  std::string z = args.value("--zoom", "width");
  long percent = 0;
  if (z == "page")
    zoom = -3;
  else if (z != "width" && parseInt(z, &percent) && percent >= 7 && percent <= 1600)
    zoom = static_cast<LPARAM>(std::lround(percent * 0.72));
  else if (z != "width")
    return refuse("view", "--zoom needs a percentage from 7 to 1600, width or page");
  static const struct {
    const char *name;
    WPARAM flags;
  } layouts[] = {{"single", 0x31}, {"continuous", 0x35}, {"two", 0x32}, {"two-continuous", 0x36}};
  WPARAM layout = 0;
  for (const auto &l : layouts)
    if (args.value("--layout", "single") == l.name) layout = l.flags;
  if (!layout) return refuse("view", "--layout needs single, continuous, two or two-continuous");

  std::vector<uint16_t> find;
  if (args.has("--find") &&
      (!utf8ToUtf16(args.value("--find"), &find) || find.empty() || find.size() > 127))
    return refuse("view", "--find needs a text of 1 to 127 characters");
  if (!find.empty() && !snapshot) return refuse("view", "--find needs --snapshot");

  TVD_HANDLE doc = openPagedDocument(args.operands()[0], args);
  if (!doc) return 1;
  if (page > TVD_GetPageCount(doc)) {
    int count = TVD_GetPageCount(doc);
    TVD_Close(doc);
    return refuse("view", "page " + std::to_string(page) + " is outside the document (1-" +
                              std::to_string(count) + ")");
  }
  std::string title = "Tavi - " + args.operands()[0];
  HWND window = CreateWindowExA(0, "TaviView", title.c_str(), WS_VISIBLE | WS_BORDER, 0, 0,
                                static_cast<int>(width), static_cast<int>(height), nullptr, nullptr,
                                nullptr, nullptr);
  int rc = 0;
  if (!window || SendMessageA(window, kAttach, 0, doc) != 1) {
    reportLibraryError("the viewer window", TVD_GetLastError());
    rc = 1;
  } else if (!snapshot) {
    SendMessageA(window, kSetLayout, layout, 0);
    SendMessageA(window, kGoToPage, static_cast<WPARAM>(page), zoom);
    if (!runWindow(window)) {
      char why[512] = "";
      if (!TVV_GetDisplayError(why, sizeof why)) snprintf(why, sizeof why, "for no known reason");
      fprintf(stderr, "tavi: the display could not be opened or stopped answering: %s\n", why);
      rc = 1;
    }
    SendMessageA(window, kDetach, 0, 0);
  } else {
    SendMessageA(window, kSetLayout, layout, 0);
    SendMessageA(window, kGoToPage, static_cast<WPARAM>(page), zoom);
    pumpUntilIdle();
    if (!find.empty()) {
      WPARAM hit = findText(window, find);
      if (hit)
        printf("found on page %lu\n", static_cast<unsigned long>(hit));
      else
        printf("not found\n");
      pumpUntilIdle();
    }
    int w = 0, h = 0;
    size_t size = TVV_ReadWindowSurface(window, nullptr, 0, &w, &h);
    std::vector<uint8_t> rows(size);
    std::string error;
    if (!size || TVV_ReadWindowSurface(window, rows.data(), rows.size(), &w, &h) != size) {
      fprintf(stderr, "tavi: could not read the viewer window\n");
      rc = 1;
    } else if (!writeImageRows(rows.data(), w, h, static_cast<int>(size / static_cast<size_t>(h)),
                               out, format, 96, &error)) {
      fprintf(stderr, "tavi: %s\n", error.c_str());
      rc = 1;
    }
    SendMessageA(window, kDetach, 0, 0);
  }
  if (window) DestroyWindow(window);
  pumpUntilIdle();
  TVD_Close(doc);
  return rc;
}
