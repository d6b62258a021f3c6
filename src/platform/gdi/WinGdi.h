// The drawing layer: device contexts over 32-bit surfaces with the subset of
// GDI the viewer and the print path use, declared with the Windows names and
// values.  Implemented in DeviceContext.cc (the bitmap objects in
// Bitmaps.cc, the text calls in DialogFont.cc).  Text is drawn in the one
// dialog font; there are no font objects, palettes or metafiles.  The DCs of
// windows (GetDC, BeginPaint) are the window layer's, in WinUser.h.
#pragma once

#include "platform/gdi/Surface.h"
#include "platform/kernel/win32.h"
#include "tavi_bitmap.h"  // bitmap records and readers
#include "tavi_window.h"  // RECT and POINT

// ---- Bitmaps.cc: bitmap objects ----------------------------------------------
// Device-dependent bitmaps are kept as 32-bit top-down surfaces here, whatever
// the device context; the caller owns a bitmap until DeleteObject.  GetObjectA
// and GetDIBits are exported for hosts, which read pages through them.
typedef void *HGDIOBJ;

// BITMAPINFOHEADER, RGBQUAD, BITMAPINFO, BITMAP, GetObjectA and GetDIBits are
// the public header's, so hosts and the library share one layout.
#define CBM_INIT 4

// A bitmap of the header's size; with CBM_INIT its pixels come from bits,
// laid out as info describes (24 bits, BI_RGB, rows padded to 4 bytes).
// Null for any other layout or a size that cannot be allocated.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *info, UINT usage);
// Frees a bitmap, brush, pen or region; 0 when the handle is not a live
// object or is a bitmap selected into a DC.
BOOL DeleteObject(HGDIOBJ object);

typedef struct HBRUSH__ *HBRUSH;
typedef struct HRGN__ *HRGN;
typedef struct HPEN__ *HPEN;
typedef DWORD COLORREF;

// System colours (GetSysColor); a brush handle may be one of them plus one.
#define COLOR_APPWORKSPACE 12
#define COLOR_BTNFACE 15
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
DWORD GetSysColor(int index);

#define RGB(r, g, b)                                                                             \
  (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c)&0xFF))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xFF))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xFF))

// Raster operations.
#define SRCCOPY 0x00CC0020
#define SRCINVERT 0x00660046
#define SRCAND 0x008800C6
#define PATCOPY 0x00F00021
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

// Region results and combine modes.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

#define MM_TEXT 1
#define PS_SOLID 0
#define PS_NULL 5
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define COLORONCOLOR 3
#define HALFTONE 4

// Device capabilities.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define RC_BITBLT 1
#define RC_STRETCHBLT 0x0800
#define RC_DIBTODEV 0x0200

// ---- rectangles ----------------------------------------------------------------
BOOL SetRect(RECT *rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT *rect);
BOOL IsRectEmpty(const RECT *rect);
BOOL IntersectRect(RECT *out, const RECT *a, const RECT *b);
BOOL UnionRect(RECT *out, const RECT *a, const RECT *b);
BOOL OffsetRect(RECT *rect, int dx, int dy);
BOOL InflateRect(RECT *rect, int dx, int dy);
BOOL PtInRect(const RECT *rect, POINT point);
BOOL EqualRect(const RECT *a, const RECT *b);

// ---- device contexts -------------------------------------------------------------
// A memory DC draws into the bitmap selected into it (one pixel, black,
// until then).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Saves the DC's origin, clip, objects and pen position; RestoreDC(dc, -n)
// goes back n levels, a positive level returns to that saved state.  0 on
// failure.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
int SetMapMode(HDC dc, int mode);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT *old);
BOOL GetViewportOrgEx(HDC dc, POINT *origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT *old);
// 96 dpi on screens, the printer's own on printer DCs.
int GetDeviceCaps(HDC dc, int index);
int SetStretchBltMode(HDC dc, int mode);

// ---- objects ----------------------------------------------------------------------
HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour);
HGDIOBJ GetStockObject(int which);
// A brush, pen, bitmap (memory DCs) or region (as SelectClipRgn); returns the
// object it replaces (a region: the region kind).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// The colour of a solid brush; 0 for anything else.
COLORREF platformBrushColor(HBRUSH brush);

// ---- regions ----------------------------------------------------------------------
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT *rect);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT *rect);
BOOL PtInRegion(HRGN region, int x, int y);
// Region coordinates are device coordinates; a null region removes the
// clip.  Exclude and intersect take logical coordinates.
int SelectClipRgn(HDC dc, HRGN region);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// The bounding box of the visible, clipped area in logical coordinates.
int GetClipBox(HDC dc, RECT *rect);

// ---- drawing ----------------------------------------------------------------------
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
int FillRect(HDC dc, const RECT *rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT *rect);
// A dotted frame drawn by XOR: drawn twice it is gone.
BOOL DrawFocusRect(HDC dc, const RECT *rect);
// The outline with the pen, inside filled with the brush; right and bottom
// exclusive.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, POINT *old);
// A one-pixel line from the pen position to (x, y), the end point excluded.
BOOL LineTo(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
// Copies the lines of a 24- or 32-bit BI_RGB bitmap to the device; the number
// of lines given.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY,
                      UINT startScan, UINT lines, const void *bits, const BITMAPINFO *info,
                      UINT usage);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// Scales by the nearest pixel; SRCCOPY only.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// ---- text ------------------------------------------------------------------------------
// Text is drawn without a background in the DC's text colour (black at
// first), anti-aliased, in the dialog font.
struct SIZE {
  LONG cx;
  LONG cy;
};
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_SINGLELINE 0x0020
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800
#define DT_HIDEPREFIX 0x00100000
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
// Draws the text in the rectangle (clipped to it), line by line at "\n"
// unless DT_SINGLELINE; "&" underlines the next character and "&&" is one
// "&" unless DT_NOPREFIX.  DT_CALCRECT only sets the rectangle's right and
// bottom to the text's extent.  The text's height, 0 on failure.
int DrawTextA(HDC dc, LPCSTR text, int length, RECT *rect, UINT format);
// One line with its top-left corner at (x, y).
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE *size);

// ---- surfaces -----------------------------------------------------------------------
// The surface of a bitmap, or null.
Surface *platformBitmapSurface(HBITMAP bitmap);
// A bitmap holding a copy of the surface, owned by the caller.
HBITMAP platformBitmapFromSurface(const Surface &surface);
