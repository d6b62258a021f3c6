// The window layer: window classes, windows, per-thread message queues,
// timers, scroll bars, painting, input state and cursors, declared with their
// Windows names and values.  Implemented in WindowClass.cc, Cursor.cc and
// WindowManager.cc; drawing is in WinGdi.h.
//
// Everything runs headless: a window is a record in the process's window
// tree with a 32-bit surface, and tests drive it with messages, synthetic
// input and a clock they advance (see WindowBackend.h for a display).
#pragma once

#include "platform/gdi/WinGdi.h"
#include "platform/kernel/win32.h"
#include "tavi_window.h"  // RECT, POINT, MSG and the calls hosts use

typedef WORD ATOM;
typedef struct HCURSOR__ *HCURSOR;
typedef HCURSOR HICON;
typedef uintptr_t UINT_PTR;
typedef LRESULT(__stdcall *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(__stdcall *TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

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

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;  // the background still needs erasing
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_GLOBALCLASS 0x4000

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_BORDER 0x00800000L
#define WS_CAPTION 0x00C00000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_TABSTOP 0x00010000L
#define WS_GROUP 0x00020000L
#define CW_USEDEFAULT (static_cast<int>(0x80000000))

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID (-12)
#define GWLP_USERDATA (-21)
#define GWLP_WNDPROC (-4)

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_NOTIFY 0x004E
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCPAINT 0x0085
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MOUSEWHEEL 0x020A
#define WM_CAPTURECHANGED 0x0215
#define WM_USER 0x0400

// WM_SIZE kinds; WM_MOUSEACTIVATE results.
#define SIZE_RESTORED 0
#define MA_ACTIVATE 1

// Mouse-message key bits.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define WHEEL_DELTA 120

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F4 0x73
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D

// Scroll bars.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

// System metrics of this layer (pixels).
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CXBORDER 5
#define SM_CYBORDER 6

// Message retrieval and window placement.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define SW_HIDE 0
#define SW_SHOW 5
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define HWND_TOP (static_cast<HWND>(nullptr))
#define SPI_GETWORKAREA 0x0030

#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_INVALID_CURSOR_HANDLE 1402
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_TIMEOUT 1460

#define MAKELONG(lo, hi) \
  (static_cast<LONG>((static_cast<WORD>(lo)) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
#define MAKELPARAM(lo, hi) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
#define LOWORD(v) (static_cast<WORD>(static_cast<uintptr_t>(v) & 0xFFFF))
#define HIWORD(v) (static_cast<WORD>((static_cast<uintptr_t>(v) >> 16) & 0xFFFF))
#define GET_X_LPARAM(l) (static_cast<int>(static_cast<short>(LOWORD(l))))
#define GET_Y_LPARAM(l) (static_cast<int>(static_cast<short>(HIWORD(l))))
#define GET_WHEEL_DELTA_WPARAM(w) (static_cast<short>(HIWORD(w)))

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
// RT_GROUP_CURSOR), null when the library has none of that number or its
// description is damaged (ERROR_INVALID_DATA).
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Frees a cursor loaded from a resource; TRUE for a system cursor too.
BOOL DestroyCursor(HCURSOR cursor);
// The cursor shown now (per process), and the one before it.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The number of a cursor: its system id or resource number; 0 for null.
int platformCursorId(HCURSOR cursor);
// The picture of a cursor made from a resource: its size, hot spot and
// pixels row by row (0 transparent, 1 black, 2 white).  False for a system
// cursor, whose picture is the display's own, and for null.
struct PlatformCursorPicture {
  int width, height;
  int hotX, hotY;
  const unsigned char *pixels;
};
bool platformCursorPicture(HCURSOR cursor, PlatformCursorPicture *picture);

// ---- WindowManager.cc: windows ---------------------------------------------------
// Every call on a handle the process has not made (or has destroyed) fails
// with ERROR_INVALID_WINDOW_HANDLE.  A window belongs to the thread that
// made it; its procedure runs on that thread only.
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
HWND SetParent(HWND window, HWND parent);
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR buffer, int size);
// Client rectangle from (0, 0); window rectangle in screen coordinates.
BOOL GetClientRect(HWND window, RECT *rect);
// (GetWindowRect is in tavi_window.h.)
BOOL ClientToScreen(HWND window, POINT *point);
BOOL ScreenToClient(HWND window, POINT *point);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL UpdateWindow(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
DWORD GetWindowThreadProcessId(HWND window, DWORD *processId);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- WindowManager.cc: messages --------------------------------------------------
// (CreateWindowExA, DestroyWindow, MoveWindow, SendMessageA, PostMessageA,
// GetMessageA, PeekMessageA, TranslateMessage and DispatchMessageA are in
// tavi_window.h.)  SendMessageA within the window's thread is a direct call
// of its procedure; from another thread the message waits in the owner's
// queue while the sender keeps serving messages sent to its own thread, so
// two threads that send to each other do not deadlock.  GetMessageA serves
// sent messages, then returns posted and input messages, then WM_QUIT, then
// WM_PAINT for a window with an update region, then WM_TIMER for a due
// timer, and waits when there is none.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Serves the messages other threads sent to this one, without waiting.
void platformServeSentMessages();
DWORD GetCurrentThreadId();
DWORD GetMessageTime();

// ---- WindowManager.cc: the clock and timers ---------------------------------------
// Milliseconds of the window layer's clock: the system's steady clock, or a
// manual clock that tests move (platform/testing/PlatformTesting.h).
DWORD GetTickCount();
// A timer posts WM_TIMER (coalesced: at most one pending per timer) each time
// its interval passes; setting an existing id restarts it.  Returns the id.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---- WindowDC.cc: the DCs of windows ---------------------------------------------
// GetDC draws into the client area, GetWindowDC into the whole window; both
// are clipped to their area.
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// The whole window's surface (non-client part included), or null.  Read it
// on the window's thread while it is not painting.
const Surface *platformWindowSurface(HWND window);

// ---- WindowManager.cc: painting --------------------------------------------------
BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase);
BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);
BOOL ValidateRect(HWND window, const RECT *rect);
BOOL GetUpdateRect(HWND window, RECT *rect, BOOL erase);
// Sends WM_ERASEBKGND first when the update region asks for erasing, then
// validates the update region; the DC is clipped to it.
HDC BeginPaint(HWND window, PAINTSTRUCT *paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT *paint);
// Moves the client area's pixels and update region by (dx, dy) within the
// scroll rectangle and the clip (the client area when null); the uncovered
// strip is invalidated (with SW_INVALIDATE; and marked for erasing with
// SW_ERASE).  ScrollWindow is the form with both flags.
int ScrollWindowEx(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN update,
                   RECT *updateRect, UINT flags);
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip);

// ---- WindowManager.cc: scroll bars -------------------------------------------------
// Showing or hiding a bar changes the client area and sends WM_SIZE at once.
BOOL ShowScrollBar(HWND window, int bar, BOOL show);
// Positions are kept within [nMin, nMax - max(nPage - 1, 0)] and the page
// within [0, nMax - nMin + 1], as Windows keeps them.  SetScrollInfo returns
// the new position.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw);
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO *info);
int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND window, int bar);

// ---- WindowManager.cc: focus, capture, input state --------------------------------
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
// Bit 15 set while the key is down.  GetKeyState reads the state the calling
// thread's input messages have shown so far; GetAsyncKeyState the present
// state, from any thread.
short GetKeyState(int key);
short GetAsyncKeyState(int key);
BOOL GetCursorPos(POINT *point);
BOOL SetCursorPos(int x, int y);
// (GetSystemMetrics is in tavi_window.h.)
BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID value, UINT winIni);

// ---- WindowManager.cc: input and waiting for the test driver and back ends -------
// Posts an input message to the window's thread as the system would: mouse
// messages (client coordinates in lParam) move the pointer and set the
// button state, key messages set the key state (GetAsyncKeyState at once,
// GetKeyState when the message is taken from the queue).
BOOL platformPostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A key press with the text the display's keyboard layout made of it (UTF-16,
// u"" for none): TranslateMessage turns it into WM_CHAR messages.  Key
// presses posted without text are translated by the layer's own layout
// (the US one).
BOOL platformPostKeyInput(HWND window, UINT message, WPARAM key, LPARAM keyData,
                          const char16_t *text);
// The position a scroll bar's thumb is being dragged to (SIF_TRACKPOS).
BOOL platformSetScrollTrackPos(HWND window, int bar, int pos);
// Waits until ready() holds, serving the messages other threads send to
// this one meanwhile; false when the timeout (INFINITE: none) passes first.
typedef bool (*PlatformReadyCheck)(void *data);
bool platformWaitServingSent(PlatformReadyCheck ready, void *data, DWORD timeout);
#define INFINITE 0xFFFFFFFFu
