// A display for top-level windows.  The window layer is headless by default:
// windows live only as records and surfaces.  A back end installed here is
// told when a top-level window appears, moves, changes its pixels or goes,
// and feeds the input it receives back through the same calls the test
// driver uses (platformPostInput and friends).
#pragma once

#include <memory>

#include "platform/WinUser.h"

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void windowCreated(HWND window) = 0;
  virtual void windowDestroyed(HWND window) = 0;
  virtual void windowMoved(HWND window, const RECT &screenRect) = 0;
  virtual void windowShown(HWND window, bool shown) = 0;
  // Pixels of the window's surface inside the rectangle (window
  // coordinates) changed.
  virtual void surfaceChanged(HWND window, const RECT &changed) = 0;
};

// Installs the back end (null: headless again).  Done before any window is
// made.
void platformSetWindowBackend(std::unique_ptr<WindowBackend> backend);
