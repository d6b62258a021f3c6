/*
 * Tavi: the window layer for hosts on systems without Windows' own.
 *
 * The library's viewer is a window of the class "TaviView" driven by
 * messages.  Where the system has no window manager of that kind, the
 * library brings its own, and a host uses it through these calls as it
 * would use the system's: create the window, send it the viewer messages,
 * run a message loop, and read what the window shows.
 */
#ifndef TAVI_WINDOW_H
#define TAVI_WINDOW_H

#include <stddef.h>
#include <stdint.h>

#include "tavi.h"

#ifndef TAVI_WINDOW_TYPES
#define TAVI_WINDOW_TYPES
typedef int BOOL;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef struct HMENU__ *HMENU;
#ifdef __cplusplus
struct PlatformModule;
typedef PlatformModule *HINSTANCE;
#else
typedef struct PlatformModule *HINSTANCE;
#endif

typedef struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;
typedef struct POINT {
  LONG x;
  LONG y;
} POINT;
typedef struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;
#endif

/* The few styles and messages a host of the viewer needs, with the
   system's values. */
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_BORDER 0x00800000L
#define WM_QUIT 0x0012
#define WM_USER 0x0400
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

/* Windows and messages, with the system's meaning. */
TVD_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                             int y, int width, int height, HWND parent, HMENU menu,
                             HINSTANCE instance, LPVOID param);
TVD_API BOOL DestroyWindow(HWND window);
TVD_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
/* The window's rectangle on the screen (a child's too). */
TVD_API BOOL GetWindowRect(HWND window, RECT *rect);
/* SM_CXSCREEN and SM_CYSCREEN: the size of the screen the windows are shown
   on (the display's, where there is one). */
TVD_API int GetSystemMetrics(int index);
TVD_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TVD_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TVD_API BOOL GetMessageA(MSG *msg, HWND window, UINT filterMin, UINT filterMax);
TVD_API BOOL PeekMessageA(MSG *msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
TVD_API BOOL TranslateMessage(const MSG *msg);
TVD_API LRESULT DispatchMessageA(const MSG *msg);
TVD_API HWND GetDlgItem(HWND dialog, int id);

/* Runs the script with each modal dialog of the library (the Print dialog
   907, the Find dialog 906) once it is set up and before it waits for a
   user, so that a host without a user answers it as one would: through its
   controls, ending with a click on OK or Cancel.  Null removes it. */
typedef void(__stdcall *TVV_DIALOG_SCRIPT)(HWND dialog, int templateId, void *data);
TVD_API void __stdcall TVV_SetDialogScript(TVV_DIALOG_SCRIPT script, void *data);

/* Answers the save-file dialog that printing opens when the Print dialog's
   "Print to file" box is ticked, as a user types a name there: the script
   writes the file name (at most size bytes with the terminator) and returns
   nonzero, or returns 0 to cancel.  Null removes it. */
typedef int(__stdcall *TVV_SAVE_FILE_SCRIPT)(char *file, unsigned size, void *data);
TVD_API void __stdcall TVV_SetSaveFileScript(TVV_SAVE_FILE_SCRIPT script, void *data);

/* What the window shows, frame included, as top-down rows of 24-bit blue,
   green, red pixels padded to 4 bytes.  Returns the bytes the rows take
   (and writes the size) when buffer is null or large enough, else 0; 0 for
   a window the library did not make. */
TVD_API size_t TVV_ReadWindowSurface(HWND window, void *buffer, size_t bufferSize, int *width,
                                     int *height);

/* Why the display that the windows were to be shown on could not be opened
   or stopped answering (after GetMessageA failed), in words: the length with
   the terminator, copied when the buffer has the room; 0 when there is no
   such failure. */
TVD_API size_t TVV_GetDisplayError(char *buffer, size_t bufferSize);

/* The clipboard's text in a format (1 CF_TEXT, 13 CF_UNICODETEXT) with its
   terminator: the bytes copied, or the size needed when buffer is null; 0
   when there is none or the buffer is too small. */
TVD_API size_t TVV_ReadClipboard(UINT format, void *buffer, size_t bufferSize);

#endif
