// The GDI objects behind brush, pen, region and bitmap handles, shared by
// DeviceContext.cc and Bitmaps.cc.
#pragma once

#include "platform/Region.h"
#include "platform/WinGdi.h"

// Bitmaps (Bitmaps.cc).  A black bitmap of the size; null when it cannot be
// held.
HBITMAP platformCreateBitmap(int width, int height);
// How many bitmaps are alive.
size_t platformLiveBitmapCount();
// Counts a memory DC's hold on the bitmap; false for a dead handle.
bool platformSelectBitmap(HBITMAP bitmap, int delta);
// Deletes a live bitmap no DC holds; wasBitmap tells whether the handle was
// a live bitmap at all.
bool platformDeleteBitmap(HGDIOBJ object, bool *wasBitmap);

// A DC that draws into the surface at the given resolution (printer pages
// and tests); the caller keeps the surface alive until DeleteDC.
HDC platformCreateSurfaceDC(Surface *surface, int dpiX, int dpiY);

// A printer page's metrics in device pixels: the paper, the printable area
// and its offset on the paper.
struct PrinterMetrics {
  int dpiX = 300, dpiY = 300;
  int paperWidth = 0, paperHeight = 0;
  int offsetX = 0, offsetY = 0;
  int printWidth = 0, printHeight = 0;
  bool stretchBlt = true;
};
// A printer DC over a paper-sized surface: device (0, 0) is the printable
// area's corner, drawing is clipped to that area, and GetDeviceCaps answers
// the metrics.  The caller keeps the surface alive until DeleteDC, which
// tells the spooler (platformPrinterDCDeleted, Spooler.cc).
HDC platformCreatePrinterDC(Surface *surface, const PrinterMetrics &metrics);
// New metrics for a printer DC, after its surface was resized.
void platformSetPrinterMetrics(HDC dc, const PrinterMetrics &metrics);
void platformPrinterDCDeleted(HDC dc);

// Where a window DC draws (WindowManager.cc): the window's surface, the
// device origin inside it, and the area the DC may touch in device
// coordinates.  False for a dead window.
bool platformWindowDrawTarget(HWND window, bool wholeWindow, Surface **surface, POINT *origin,
                              Region *area);
// A window DC limited to the region (device coordinates): BeginPaint's DC.
HDC platformCreateWindowDC(HWND window, bool wholeWindow, const Region *limit);
// The region behind a region handle, or null.
Region *platformRegionOf(HRGN region);

// Blends a coverage mask (0 none to 255 full, rows pitch bytes apart) in the
// colour into the DC at logical (x, y), through its clip: the text path.
void platformBlendCoverage(HDC dc, int x, int y, int width, int height, const uint8_t *coverage,
                           int pitch, COLORREF colour);
