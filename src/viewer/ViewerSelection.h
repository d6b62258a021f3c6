// The viewer's text selection: word-line rectangles per page in page space,
// their highlight, and their text for the clipboard and the host.
#pragma once

#include "platform/windows/WinUser.h"
#include "viewer/OpenDocList.h"

// Frees every page's rectangles; selectionPage is left alone.
void clearSelection(OpenDocEntry *entry);
// Selects the words of the page inside the rectangle (document-plane
// coordinates); with redraw the old highlight goes and the new one shows.
// The number of rectangles.
int selectTextInRect(OpenDocEntry *entry, int page, RECT planeRect, bool redraw);
// XOR-paints the page's selection; with a null DC the window's own.
void invertSelection(OpenDocEntry *entry, int page, HDC dc);
// Scrolls the page's first selection rectangle to the client area's
// top-left corner (within the bars' limits) and moves the Find dialog off
// it.
void revealSelection(OpenDocEntry *entry, int page);
// The part of the rectangle (document-plane coordinates) that lies on the
// page, rendered at the view's zoom and rotation and put on the clipboard as
// a bitmap; false when nothing of it is on the page, the bitmap cannot be
// made or the clipboard cannot be opened.
bool copyAreaAsBitmap(OpenDocEntry *entry, HDC dc, int page, const RECT &planeRect);
// The selection messages WM_USER+9, +10, +11, +28 to +32; the
// permission and argument checks are made here.
LRESULT handleSelectionMessage(HWND window, OpenDocEntry *entry, UINT message, WPARAM wParam,
                               LPARAM lParam);
