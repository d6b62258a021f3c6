// Drives the headless window layer from tests: pumps the calling thread's
// messages, moves the manual clock, sends synthetic input and reads window
// surfaces back.
#pragma once

#include <functional>
#include <string>

#include "platform/dialogs/WinDialog.h"
#include "platform/gdi/WinGdi.h"

class WindowTestDriver {
 public:
  // Puts the layer on the manual clock for the life of the driver.
  WindowTestDriver();
  ~WindowTestDriver();

  // Dispatches the thread's messages until none is left (paints and due
  // timers included); returns how many ran.  Stops after limit messages.
  int pump(int limit = 100000);
  // Pumps and advances the clock by step until the condition holds; false
  // when it still fails after rounds rounds.
  bool pumpUntil(const std::function<bool()> &done, int rounds = 1000, DWORD step = 10);
  // Pumps while other threads work (a search thread), waiting a
  // millisecond of real time between rounds; false when the condition still
  // fails after timeoutMs.
  bool waitFor(const std::function<bool()> &done, int timeoutMs = 30000);
  // Runs the script with each modal dialog of the template once its
  // WM_INITDIALOG has run; the script clicks, types and ends the dialog.
  // Removed when the driver goes.
  void onModalDialog(int templateId, std::function<void(HWND dialog)> script);
  // Moves the clock and pumps.
  void advanceClock(DWORD milliseconds);

  // Input at client coordinates of the window, delivered by pumping.
  void mouse(HWND window, UINT message, int x, int y, WPARAM keys = 0);
  void wheel(HWND window, int delta, WPARAM keys = 0);
  void keyDown(HWND window, int key);
  void keyUp(HWND window, int key);
  void key(HWND window, int key);
  // Types the text key by key on the US layout (letters, digits, space and
  // the punctuation of the main block), with Shift where a character needs
  // it; the characters come from TranslateMessage.
  void typeText(HWND window, const std::string &text);

  // What a top-level window shows: its surface with its visible children
  // drawn over it (a dialog with its controls).
  static Surface captureShown(HWND window);
  // A control's rectangle in its top-level window's coordinates.
  static RECT placeIn(HWND control, HWND top);
  // Pixels darker than the faces and frames of controls (every channel
  // below 0x90) inside the rectangle: their text and marks.
  static int inkIn(const Surface &surface, const RECT &rect);
  // A copy of the window's surface, and its client area alone.
  static Surface capture(HWND window);
  static Surface captureClient(HWND window);
  // The pixel as 0x00RRGGBB at window (not client) coordinates.
  static uint32_t pixelAt(HWND window, int x, int y);
};
