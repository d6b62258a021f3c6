// The in-process clipboard and the movable memory blocks it holds, with the
// Windows names: CF_TEXT, CF_UNICODETEXT and CF_BITMAP.  One clipboard per
// process; a window opens it, empties it, sets data and closes it.
#pragma once

#include <cstddef>

#include "platform/windows/WinUser.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_UNICODETEXT 13
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

// Memory blocks for clipboard data; null when the size cannot be had.
HANDLE GlobalAlloc(UINT flags, size_t bytes);
LPVOID GlobalLock(HANDLE block);
BOOL GlobalUnlock(HANDLE block);
// Null on success, as Windows returns it.
HANDLE GlobalFree(HANDLE block);
size_t GlobalSize(HANDLE block);

// Fails (FALSE) while another window holds it open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes the block (or bitmap) over; null on failure.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// Grows by one with every change of the clipboard's content.
DWORD GetClipboardSequenceNumber();
