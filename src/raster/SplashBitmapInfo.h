// The GDI description of a page bitmap (top-down rows of 24-bit pixels, no
// compression) for the calls that copy it into a device context or make a
// bitmap object of it.
#pragma once

#include "platform/gdi/WinGdi.h"
#include "raster/SplashRasterBitmap.h"

inline BITMAPINFO splashBitmapInfo(const SplashRasterBitmap &bitmap) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = bitmap.width;
  info.bmiHeader.biHeight = -bitmap.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}
