// A display for top-level windows.  The window layer is headless by default:
// windows live only as records and surfaces.  A back end installed here is
// told when a top-level window appears, moves, changes its pixels or goes,
// and feeds the input it receives back through the same calls the test
// driver uses (platformPostInput and friends).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/windows/WinUser.h"

// GetMessageA's error when the display went away or never answered.
#define ERROR_CONNECTION_ABORTED 1236

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void windowCreated(HWND window) = 0;
  virtual void windowDestroyed(HWND window) = 0;
  virtual void windowMoved(HWND window, const RECT &screenRect) = 0;
  virtual void windowShown(HWND window, bool shown) = 0;
  // Pixels of the window's surface, or of its children's, inside the
  // rectangle (the top-level window's coordinates) changed.  Called with the
  // layer's lock held: the back end only takes note.
  virtual void surfaceChanged(HWND window, const RECT &changed) = 0;
  // The calling thread's queue has nothing to give: GetMessageA is about to
  // wait or PeekMessageA found nothing.  Called without the layer's lock, on
  // the thread that pumps; the place to take finished frames.
  virtual void queueIdle() {}
  // True once the display can no longer be used; GetMessageA then fails
  // with ERROR_CONNECTION_ABORTED.
  virtual bool connectionLost() const { return false; }
  // Why the display can no longer be used, in words; empty while it can.
  virtual std::string lostReason() const { return std::string(); }
  // The size of the display's screen in pixels; false when the back end
  // has no screen of its own (GetSystemMetrics then answers the layer's).
  virtual bool screenSize(int *width, int *height) const {
    (void)width;
    (void)height;
    return false;
  }
};

// Installs the back end (null: headless again).  Done before any window is
// made, or after the last one went.
void platformSetWindowBackend(std::unique_ptr<WindowBackend> backend);

// True while a back end shows the windows on a display: a dialog there
// waits for its user.
bool platformWindowsAreShown();

// The back end the environment asks for, chosen when the first top-level
// window is made: the X11 one when DISPLAY names a display and the library
// was built with it, else none.  *failed is set when a display was named
// but could not be opened, and *why (when given) then says why.
std::unique_ptr<WindowBackend> platformBackendFromEnvironment(bool *failed,
                                                              std::string *why = nullptr);

// Why the display of the top-level windows failed or was lost, in words;
// empty while there is none or it works.
std::string platformDisplayFailure();

// What a top-level window shows inside the rectangle (window coordinates):
// its surface with those of its visible children drawn over it, as rows of
// 0x00RRGGBB words, stride words apart.  Parts outside the surfaces are 0.
// False for a window that is gone or not top-level.
bool platformCopyWindowPixels(HWND window, const RECT &rect, uint32_t *out, int stride);

// Tells the back end that a window's pixels inside the rectangle (that
// window's coordinates) changed; for drawing that bypasses painting.
void platformWindowPixelsChanged(HWND window, const RECT &changed);

// The window that mouse input at a point of a top-level window (window
// coordinates) goes to: the capture, else the deepest visible child under
// it; *client is the point in that window's client coordinates.  Null when
// the window or one of its parents is disabled, or it is gone.
HWND platformMouseTarget(HWND window, POINT point, POINT *client);
