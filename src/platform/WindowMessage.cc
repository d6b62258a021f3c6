// Calls on windows.  The process makes no window of its own here, so every
// window handle a caller holds is unknown and the calls fail as Windows fails
// them for a destroyed window.
#include "platform/WinUser.h"

BOOL ShowScrollBar(HWND, int, BOOL) {
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM) {
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}
