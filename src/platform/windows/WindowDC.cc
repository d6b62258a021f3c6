// The DCs of windows: drawing-layer DCs over a window's surface, clipped to
// its client area or the whole window; releasing one tells a display what
// was drawn.
#include "platform/windows/WindowDC.h"

#include "platform/windows/WindowBackend.h"

HDC platformCreateWindowDC(HWND window, bool wholeWindow, const Region *limit) {
  Surface *surface;
  POINT origin;
  Region area;
  if (!platformWindowDrawTarget(window, wholeWindow, &surface, &origin, &area)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (limit) area.intersect(*limit);
  return platformCreateTargetDC(window, surface, origin, area);
}

HDC GetDC(HWND window) {
  return platformCreateWindowDC(window, false, nullptr);
}

HDC GetWindowDC(HWND window) {
  return platformCreateWindowDC(window, true, nullptr);
}

int ReleaseDC(HWND window, HDC dc) {
  RECT drawn;
  if (!platformDeleteTargetDC(window, dc, &drawn)) return 0;
  // A display shows what was drawn through the DC.
  if (!IsRectEmpty(&drawn)) platformWindowPixelsChanged(window, drawn);
  return 1;
}
