// The GDI objects behind brush, pen, region and bitmap handles, shared by
// DeviceContext.cc and Bitmaps.cc.
#pragma once

#include "platform/gdi/Region.h"
#include "platform/gdi/WinGdi.h"

// Bitmaps (Bitmaps.cc).  A black bitmap of the size; null when it cannot be
// held.
HBITMAP platformCreateBitmap(int width, int height);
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

// A DC of a window (the window layer's GetDC and BeginPaint): it draws into
// the surface with device (0, 0) at origin, touching only the area (device
// coordinates); the window layer keeps the surface alive until the DC is
// released.  Null when no DC can be had.
HDC platformCreateTargetDC(HWND window, Surface *surface, POINT origin, const Region &area);
// Ends a DC made by platformCreateTargetDC for the window: *drawn (when
// given) is the area it could touch in surface coordinates, empty for none.
// False, with nothing done, when the DC is not a live DC of that window.
bool platformDeleteTargetDC(HWND window, HDC dc, RECT *drawn);
// The region behind a region handle, or null.
Region *platformRegionOf(HRGN region);

// Blends a coverage mask (0 none to 255 full, rows pitch bytes apart) in the
// colour into the DC at logical (x, y), through its clip: the text path.
void platformBlendCoverage(HDC dc, int x, int y, int width, int height, const uint8_t *coverage,
                           int pitch, COLORREF colour);
