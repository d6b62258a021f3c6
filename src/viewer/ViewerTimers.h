// The viewer's auto-scroll (WM_USER+27 and timer 110) and the way out of
// full-screen presentation.
#pragma once

#include "platform/windows/WinUser.h"
#include "viewer/OpenDocList.h"

const UINT kViewerAutoScroll = WM_USER + 27;
const UINT_PTR kAutoScrollTimer = 110;
const UINT_PTR kZoomCursorTimer = 120;
const UINT kZoomCursorInterval = 100;
const UINT_PTR kAreaCopyFlashTimer = 130;
const UINT kAreaCopyFlashInterval = 200;

// Auto-scroll bits of scrollState.
const uint16_t kAutoScrollRunning = 1;
const uint16_t kAutoScrollDown = 2;
const uint16_t kAutoScrollUp = 4;
const uint16_t kAutoScrollNotStepped = 128;

// WM_USER+27: 0 queries scrollState; an odd command starts the auto-scroll
// with the interval in milliseconds (3 downwards, 5 upwards, 1 on in the
// present direction); an even one is ANDed into scrollState and stops it.
LRESULT autoScrollCommand(HWND window, OpenDocEntry *entry, WPARAM command, LPARAM interval);
// WM_TIMER of the auto-scroll (110), the zoom tool's Ctrl cursor (120) and
// the area copy's flash (130); other ids are ignored.
void onViewerTimer(HWND window, OpenDocEntry *entry, UINT_PTR id);
// Escape in full-screen presentation: view mode 1, the saved parent back,
// and the page-changed notice.
void leaveFullScreen(HWND window, OpenDocEntry *entry);
