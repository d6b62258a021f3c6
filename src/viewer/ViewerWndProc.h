// The window procedure of "TaviView" windows: the host's messages WM_USER+1
// to WM_USER+33, the search thread's WM_USER+257 and the standard messages
// of the window's life, sizing, scrolling, painting and input.
#pragma once

#include "platform/windows/WinUser.h"
#include "viewer/OpenDocList.h"

LRESULT __stdcall ViewerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Messages of the protocol.
const UINT kViewerAttach = WM_USER + 1;
const UINT kViewerDetach = WM_USER + 2;
const UINT kViewerSetColor = WM_USER + 3;
const UINT kViewerSetFrameEdges = WM_USER + 4;
const UINT kViewerGoToPage = WM_USER + 5;
const UINT kViewerNextPage = WM_USER + 6;
const UINT kViewerPreviousPage = WM_USER + 7;
const UINT kViewerGetZoom = WM_USER + 8;
const UINT kViewerPageToClient = WM_USER + 14;
const UINT kViewerClientToPage = WM_USER + 15;
const UINT kViewerSetRotation = WM_USER + 16;
const UINT kViewerSetPageRotation = WM_USER + 17;
const UINT kViewerSetTool = WM_USER + 20;
const UINT kViewerSetLayout = WM_USER + 21;
const UINT kViewerSetViewMode = WM_USER + 22;
const UINT kViewerCurrentPage = WM_USER + 24;
const UINT kViewerVisibleRect = WM_USER + 25;
const UINT kViewerZoomToRect = WM_USER + 26;
const UINT kViewerSetHoverMask = WM_USER + 33;
const UINT kViewerSearchDone = WM_USER + 257;

// Notification codes sent to the parent with WM_NOTIFY.
const UINT kNotifyPageChanged = 2;
const UINT kNotifyScrolled = 3;

// The timer that repaints the window frame.
const UINT_PTR kFrameTimer = 100;

// WM_NOTIFY to the parent: the current page changed (the parent's reply is
// returned), and the view scrolled (0 horizontally, 1 vertically).
LRESULT notifyParentPageChanged(OpenDocEntry *entry, int page);
void notifyParentScrolled(OpenDocEntry *entry, int bar);

// The record of a WM_NOTIFY to the parent: the header and one value, a
// number or the address of a text (pointer-sized, so that a text's address
// fits; a reader of the low 32 bits sees the number).
struct ViewerNotifyRecord {
  NMHDR header;
  LPARAM value;
};
