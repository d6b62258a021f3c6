// tavi view: shows a document in a "TaviView" window made as any host makes
// it, sends it the viewer messages, lets it paint and writes what it shows.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PageImage.h"
#include "tavi.h"
#include "tavi_window.h"

namespace {

const char kUsage[] =
    "usage: tavi view FILE --snapshot OUT.png [--size WxH] [--page N] [--zoom Z|width|page]\n"
    "                 [--layout single|continuous|two|two-continuous]\n"
    "Shows FILE in a viewer window of W x H pixels (800 x 1000 by default) at page N,\n"
    "lets it paint and writes the window as PNG (\".png\") or else as BMP.\n"
    "  --zoom Z     Z percent, or width or page to fit them (width by default)\n"
    "  --layout L   one page, pages one under another, two side by side, or two\n"
    "               side by side one row under another (single by default)\n"
    "  --user PW, --owner PW   passwords of an encrypted document\n";

const UINT kAttach = WM_USER + 1;
const UINT kDetach = WM_USER + 2;
const UINT kGoToPage = WM_USER + 5;
const UINT kSetLayout = WM_USER + 21;

int fail(const char *message) {
  fprintf(stderr, "tavi view: %s\n%s", message, kUsage);
  return 2;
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

bool parseInt(const char *s, long lo, long hi, long *out) {
  char *end = nullptr;
  errno = 0;
  long v = strtol(s, &end, 10);
  if (!*s || *end || errno || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int runViewCommand(int argc, char **argv) {
  const char *file = nullptr, *snapshot = nullptr, *user = nullptr, *owner = nullptr;
  long width = 800, height = 1000, page = 1;
  LPARAM zoom = -2;
  WPARAM layout = 0x31;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--snapshot" || a == "--size" || a == "--page" || a == "--zoom" || a == "--layout" ||
        a == "--user" || a == "--owner") {
      if (!hasValue) return fail((a + " needs a value").c_str());
      const char *v = argv[++i];
      if (a == "--snapshot") {
        snapshot = v;
      } else if (a == "--user") {
        user = v;
      } else if (a == "--owner") {
        owner = v;
      } else if (a == "--size") {
        const char *x = strchr(v, 'x');
        if (!x) return fail("--size needs WxH");
        std::string w(v, x);
        if (!parseInt(w.c_str(), 16, 8192, &width) || !parseInt(x + 1, 16, 8192, &height))
          return fail("--size needs WxH, each from 16 to 8192");
      } else if (a == "--page") {
        if (!parseInt(v, 1, 0x7FFFFFFF, &page)) return fail("--page needs a page number");
      } else if (a == "--zoom") {
        long percent;
        if (!strcmp(v, "width"))
          zoom = -2;
        else if (!strcmp(v, "page"))
          zoom = -3;
        else if (parseInt(v, 7, 1600, &percent))
          zoom = static_cast<LPARAM>(std::lround(percent * 0.72));
        else
          return fail("--zoom needs a percentage from 7 to 1600, width or page");
      } else {
        static const struct {
          const char *name;
          WPARAM flags;
        } layouts[] = {
            {"single", 0x31}, {"continuous", 0x35}, {"two", 0x32}, {"two-continuous", 0x36}};
        bool known = false;
        for (const auto &l : layouts)
          if (!strcmp(v, l.name)) {
            layout = l.flags;
            known = true;
          }
        if (!known) return fail("--layout needs single, continuous, two or two-continuous");
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return fail(("unknown option " + a).c_str());
    } else if (!file) {
      file = argv[i];
    } else {
      return fail("expected one FILE");
    }
  }
  if (!file) return fail("expected a FILE");
  if (!snapshot)
    return fail("--snapshot OUT is needed (there is no display to show the window on)");

  TVD_HANDLE doc = TVD_Open(file, user, owner);
  if (!doc) {
    fprintf(stderr, "tavi view: %s: %s\n", file,
            TVD_GetLastError() == TVD_ERR_NOT_AUTHORIZED ? "password not accepted"
                                                         : "not a PDF, or damaged beyond repair");
    return 1;
  }
  HWND window =
      CreateWindowExA(0, "TaviView", "", WS_VISIBLE | WS_BORDER, 0, 0, static_cast<int>(width),
                      static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
  int rc = 0;
  if (!window || SendMessageA(window, kAttach, 0, doc) != 1) {
    fprintf(stderr, "tavi view: the viewer window could not be made\n");
    rc = 1;
  } else {
    SendMessageA(window, kSetLayout, layout, 0);
    SendMessageA(window, kGoToPage, static_cast<WPARAM>(page), zoom);
    pumpUntilIdle();
    int w = 0, h = 0;
    size_t size = TVV_ReadWindowSurface(window, nullptr, 0, &w, &h);
    std::vector<uint8_t> rows(size);
    std::string error;
    if (!size || TVV_ReadWindowSurface(window, rows.data(), rows.size(), &w, &h) != size ||
        !writeImageRows(rows, w, h, static_cast<int>(size / static_cast<size_t>(h)), snapshot,
                        &error)) {
      fprintf(stderr, "tavi view: %s\n",
              error.empty() ? "could not read the window" : error.c_str());
      rc = 1;
    }
    SendMessageA(window, kDetach, 0, 0);
  }
  if (window) DestroyWindow(window);
  pumpUntilIdle();
  TVD_Close(doc);
  return rc;
}
