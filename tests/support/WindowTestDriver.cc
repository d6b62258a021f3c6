/*
 * Posts synthetic input to windows, dispatches the calling thread's messages and reads window
 * surfaces back. The input methods go through platformPostInput() and then pump(), so the handlers
 * have normally run by the time a call returns. The driver has no fields: the clock mode and the
 * dialog hook live in the platform layer, and the constructor and destructor switch them on and
 * off.
 */
#include "support/WindowTestDriver.h"

#include "platform/windows/WindowBackend.h"
#include "platform/testing/PlatformTesting.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

WindowTestDriver::WindowTestDriver() {
  platformUseManualClock(true);
}

// The hook goes first, so no script runs during the last pump. That pump still runs on the manual
// clock, before it is switched off.
WindowTestDriver::~WindowTestDriver() {
  platformSetModalDialogHook(nullptr);
  pump();
  platformUseManualClock(false);
}

int WindowTestDriver::pump(int limit) {
  int n = 0;
  MSG msg;
  // The limit is tested before PeekMessage, so a message beyond it stays queued. WM_QUIT is taken
  // off the queue but neither dispatched nor counted.
  while (n < limit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) break;
    // A WM_CHAR made here joins the queue, so this same loop dispatches and counts it.
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    ++n;
  }
  return n;
}

bool WindowTestDriver::pumpUntil(const std::function<bool()> &done, int rounds, DWORD step) {
  for (int i = 0; i < rounds; ++i) {
    pump();
    if (done()) return true;
    platformAdvanceClock(step);
  }
  // The last round ends by advancing the clock, so timers due by then need one more pump before
  // the final check. With the defaults the clock moves at most 1000 x 10 = 10000 ms.
  pump();
  return done();
}

bool WindowTestDriver::waitFor(const std::function<bool()> &done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pump();
    // Tested before the deadline, so a timeout of 0 still gives one pump and one check. The
    // timeout is real time; the manual clock is not moved here.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void WindowTestDriver::onModalDialog(int templateId, std::function<void(HWND dialog)> script) {
  // The script is captured by value because it runs after this call has returned. Dialogs of
  // another template are left alone.
  platformSetModalDialogHook([templateId, script](HWND dialog, int id) {
    if (id == templateId) script(dialog);
  });
}

void WindowTestDriver::advanceClock(DWORD milliseconds) {
  platformAdvanceClock(milliseconds);
  pump();
}

void WindowTestDriver::mouse(HWND window, UINT message, int x, int y, WPARAM keys) {
  platformPostInput(window, message, keys, MAKELPARAM(x, y));
  pump();
}

void WindowTestDriver::wheel(HWND window, int delta, WPARAM keys) {
  // Wheel messages carry screen coordinates, unlike the other mouse messages, so the cursor
  // position is used. The delta goes in the high word, 120 for one notch.
  POINT p;
  GetCursorPos(&p);
  platformPostInput(window, WM_MOUSEWHEEL, MAKEWPARAM(keys, delta), MAKELPARAM(p.x, p.y));
  pump();
}

void WindowTestDriver::keyDown(HWND window, int key) {
  platformPostInput(window, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
  pump();
}

void WindowTestDriver::keyUp(HWND window, int key) {
  // Bits 30 and 31 say that the key was down and is being released; the low word is a repeat count
  // of 1.
  platformPostInput(window, WM_KEYUP, static_cast<WPARAM>(key), static_cast<LPARAM>(0xC0000001u));
  pump();
}

void WindowTestDriver::key(HWND window, int key) {
  keyDown(window, key);
  keyUp(window, key);
}

void WindowTestDriver::typeText(HWND window, const std::string &text) {
  // The index is the digit: '!' at 1 is Shift+1 and ')' at 0 is Shift+0.
  static const char kShiftedDigits[] = ")!@#$%^&*(";
  static const struct {
    int key;
    char plain, shifted;
  } kSymbols[] = {{0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'},
                  {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'},
                  {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}};
  for (char c : text) {
    int vk = 0;
    bool shift = false;
    if (c >= 'a' && c <= 'z') {
      vk = c - 'a' + 'A';
    } else if (c >= 'A' && c <= 'Z') {
      vk = c;
      shift = true;
    } else if (c >= '0' && c <= '9') {
      vk = c;
    } else if (c == ' ') {
      // strchr would also find the terminator for a zero character and give index 10, hence the
      // test of c first.
      vk = VK_SPACE;
    } else if (const char *d = c ? strchr(kShiftedDigits, c) : nullptr) {
      vk = '0' + static_cast<int>(d - kShiftedDigits);
      shift = true;
    } else {
      for (const auto &s : kSymbols) {
        if (s.plain == c || s.shifted == c) {
          vk = s.key;
          shift = s.shifted == c;
        }
      }
    }
    // Characters without a key here, such as a newline or a non-ASCII byte, are skipped silently.
    if (!vk) continue;
    // Shift goes down before the key and up after it, so that it is held when the key is
    // translated.
    if (shift) platformPostInput(window, WM_KEYDOWN, VK_SHIFT, 1);
    platformPostInput(window, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
    platformPostInput(window, WM_KEYUP, static_cast<WPARAM>(vk), static_cast<LPARAM>(0xC0000001u));
    if (shift) platformPostInput(window, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u));
  }
  pump();
}

Surface WindowTestDriver::capture(HWND window) {
  const Surface *s = platformWindowSurface(window);
  return s ? *s : Surface();
}

Surface WindowTestDriver::captureShown(HWND window) {
  Surface out;
  RECT frame;
  if (!GetWindowRect(window, &frame)) return out;
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  if (!out.resize(w, h)) return out;
  RECT all = {0, 0, w, h};
  // A failed copy gives an empty surface, so it can't be mistaken for a blank window.
  if (!platformCopyWindowPixels(window, all, out.row(0), w)) out.resize(0, 0);
  return out;
}

RECT WindowTestDriver::placeIn(HWND control, HWND top) {
  RECT r = {0, 0, 0, 0}, frame = {0, 0, 0, 0};
  GetWindowRect(control, &r);
  GetWindowRect(top, &frame);
  OffsetRect(&r, -frame.left, -frame.top);
  return r;
}

int WindowTestDriver::inkIn(const Surface &surface, const RECT &rect) {
  int n = 0;
  for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, surface.height()); ++y)
    for (int x = std::max<int>(rect.left, 0); x < std::min<int>(rect.right, surface.width()); ++x) {
      uint32_t p = surface.pixel(x, y);
      // All three channels must be dark: 0x8F8F8F counts, pure red 0xFF0000 does not.
      n += ((p >> 16) & 0xFF) < 0x90 && ((p >> 8) & 0xFF) < 0x90 && (p & 0xFF) < 0x90;
    }
  return n;
}

Surface WindowTestDriver::captureClient(HWND window) {
  Surface out;
  const Surface *s = platformWindowSurface(window);
  RECT client, frame;
  if (!s || !GetClientRect(window, &client) || !GetWindowRect(window, &frame)) return out;
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  // The surface starts at the window frame. With the frame at (100, 50) and the client origin at
  // (104, 73) on screen, client pixel (0, 0) is surface pixel (4, 23).
  int ox = origin.x - frame.left, oy = origin.y - frame.top;
  out.resize(client.right, client.bottom);
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) out.row(y)[x] = s->pixel(x + ox, y + oy);
  return out;
}

uint32_t WindowTestDriver::pixelAt(HWND window, int x, int y) {
  const Surface *s = platformWindowSurface(window);
  // The top byte is set, so this value can't equal a 0x00RRGGBB pixel.
  if (!s || x < 0 || y < 0 || x >= s->width() || y >= s->height()) return 0xFFFFFFFF;
  return s->pixel(x, y);
}
