// The window-layer services the library's load and unload and the document
// calls use: window classes, cursors, and the two calls a closing document
// makes on the windows that show it.  Declared with their Windows names;
// implemented in WindowClass.cc, Cursor.cc and WindowMessage.cc.
#pragma once

#include "platform/win32.h"

typedef WORD ATOM;
typedef struct HCURSOR__ *HCURSOR;
typedef HCURSOR HICON;
typedef struct HBRUSH__ *HBRUSH;
typedef LRESULT(__stdcall *WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;  // a brush, or a system colour number plus one
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_GLOBALCLASS 0x4000
#define COLOR_APPWORKSPACE 12

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)

#define WM_USER 0x0400
#define SB_HORZ 0
#define SB_VERT 1
#define SB_BOTH 3

#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_INVALID_CURSOR_HANDLE 1402
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411

// ---- WindowClass.cc: the process's window classes ------------------------------
// Class names match without case.  RegisterClassA copies the record (and its
// name) and returns the class atom, 0 when the name is taken or missing.
ATOM RegisterClassA(const WNDCLASSA *wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
// Fills *wc with the registered record; its class name points at the
// registry's copy.  FALSE when no class has the name.
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA *wc);

// ---- Cursor.cc: cursors ---------------------------------------------------------
// With a null instance, a system cursor (IDC_ARROW and its kin), shared and
// never freed; with an instance, a cursor resource of the library (type
// RT_GROUP_CURSOR), null when the library has none of that number.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Frees a cursor loaded from a resource; TRUE for a system cursor too.
BOOL DestroyCursor(HCURSOR cursor);

// ---- WindowMessage.cc: windows ---------------------------------------------------
// Both fail with ERROR_INVALID_WINDOW_HANDLE for a window the process has not
// made.
BOOL ShowScrollBar(HWND window, int bar, BOOL show);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
