/* Reading the pixels of a page bitmap from TVD_GetPageBitmap.
 *
 * On Windows these are the system's GDI calls and records (windows.h).  On
 * other systems the library itself provides them, with the same names and
 * layouts, so a host reads a bitmap handle the same way everywhere:
 *
 *   BITMAP bm;
 *   GetObjectA(handle, sizeof bm, &bm);            // width, height, row size
 *   BITMAPINFO info = {0};
 *   info.bmiHeader.biSize = sizeof info.bmiHeader;
 *   info.bmiHeader.biWidth = bm.bmWidth;
 *   info.bmiHeader.biHeight = -bm.bmHeight;        // negative: top row first
 *   info.bmiHeader.biPlanes = 1;
 *   info.bmiHeader.biBitCount = 24;
 *   GetDIBits(NULL, handle, 0, bm.bmHeight, rows, &info, DIB_RGB_COLORS);
 *
 * Rows are 24-bit blue, green, red, each padded to a multiple of 4 bytes
 * (bm.bmWidthBytes).  The handle stays the caller's until
 * TVD_ReleasePageBitmap. */
#ifndef TAVI_BITMAP_H
#define TAVI_BITMAP_H

#include "tavi.h"

#ifdef _WIN32
#include <windows.h>
#else

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight; /* negative: rows run top-down */
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
} BITMAPINFOHEADER;

typedef struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
} RGBQUAD;

typedef struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct BITMAP {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void *bmBits;
} BITMAP;

#define BI_RGB 0
#define DIB_RGB_COLORS 0

/* Writes the bitmap's BITMAP record (at most size bytes); with a null buffer
   answers the record's size.  0 when the handle is not a live bitmap. */
TVD_API int GetObjectA(void *object, int size, void *buffer);

/* Copies lines start .. start + lines - 1 (counted from the bottom, or from the
   top when the header's height is negative) as 24-bit (or, with biBitCount 32,
   32-bit) rows padded to 4 bytes;
   with null bits fills the header's size fields.  The number of lines copied,
   0 on failure. */
TVD_API int GetDIBits(HDC dc, HBITMAP bitmap, unsigned int start, unsigned int lines, void *bits,
                      BITMAPINFO *info, unsigned int usage);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */
#endif /* TAVI_BITMAP_H */
