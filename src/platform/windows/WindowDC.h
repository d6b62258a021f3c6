// The DCs of windows, between the window manager and the drawing layer.
#pragma once

#include "platform/gdi/GdiObjects.h"
#include "platform/windows/WinUser.h"

// Where a window DC draws (WindowManager.cc): the window's surface, the
// device origin inside it, and the area the DC may touch in device
// coordinates.  False for a dead window.
bool platformWindowDrawTarget(HWND window, bool wholeWindow, Surface **surface, POINT *origin,
                              Region *area);
// A window DC limited to the region (device coordinates): BeginPaint's DC.
HDC platformCreateWindowDC(HWND window, bool wholeWindow, const Region *limit);
