// The window layer shown through an X server: each top-level window is one
// X window.  One thread of the back end owns the connection: it makes, moves
// and maps the X windows, puts the frames the pumping thread hands it, and
// turns the server's events into the input messages of the layer.  The
// thread that pumps a window's queue never calls the X library, so a server
// that stops answering cannot hold it up: its frames and pings go
// unanswered, and after a few seconds the connection counts as lost and
// GetMessageA fails.
#pragma once

#include <memory>
#include <string>

#include "platform/windows/WindowBackend.h"

class X11Backend : public WindowBackend {
 public:
  // Connects to the display (null: the one DISPLAY names); null with the
  // reason in *error when it cannot, or when the library was built without
  // X11.
  static std::unique_ptr<X11Backend> connect(const char *displayName, std::string *error);
  ~X11Backend() override;

  void windowCreated(HWND window) override;
  void windowDestroyed(HWND window) override;
  void windowMoved(HWND window, const RECT &screenRect) override;
  void windowShown(HWND window, bool shown) override;
  void surfaceChanged(HWND window, const RECT &changed) override;
  void queueIdle() override;
  bool connectionLost() const override;
  std::string lostReason() const override;
  bool screenSize(int *width, int *height) const override;

  // The X window that shows a top-level window; 0 while it has none.
  unsigned long xWindowOf(HWND window) const;
  // Waits until every frame handed on so far has been put and the server
  // has answered after it; false when that takes longer than the timeout.
  bool waitShown(int timeoutMs) const;
  // How long the server may leave a ping unanswered before the connection
  // counts as lost (5 s at first); until it has answered one, the set-up's
  // longer time holds.
  void setAnswerTimeout(int milliseconds);

  struct State;

 private:
  X11Backend() = default;
  std::unique_ptr<State> state_;
};
