// Page layout of a viewer window: where each page of the attached document
// lies on the document plane at the current zoom, the fit zooms, the scroll
// bars over the plane and the mapping from the plane to the client area.
#pragma once

#include <cstdint>

#include "platform/windows/WinUser.h"
#include "viewer/OpenDocList.h"

// One selection rectangle of a page, in page space (points, y upwards),
// x0 <= x1 and y0 <= y1.
struct SelectionRect {
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
};

struct PageLayoutEntry {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  SelectionRect *selRects;
  int32_t selCount;
};

// Layout flag bits.
const uint16_t kLayoutOnePerRow = 1;
const uint16_t kLayoutTwoPerRow = 2;
const uint16_t kLayoutContinuous = 4;
const uint16_t kLayoutRowGap = 16;
const uint16_t kLayoutColumnGap = 32;
const uint16_t kLayoutFirstAlone = 64;

// Zoom modes.
const int32_t kZoomExplicit = 0;
const int32_t kZoomActual = -1;
const int32_t kZoomFitWidth = -2;
const int32_t kZoomFitPage = -3;
const int32_t kZoomFitHeight = -4;

// The zoom range of every path that sets a zoom, in DPI.
const double kMinZoom = 4.5;
const double kMaxZoom = 1152.0;
// The space around the document plane on each side.
const int kPlaneMargin = 6;

// The document size of a layout.
struct PlaneSize {
  int64_t width;
  int64_t height;
};

// Lays the pages out for the page (the one shown in single-page modes) and
// gives the plane's size; 1 in the continuous modes, else the result of the
// last page-size query (0 for a page without a size).
int layoutPages(OpenDocEntry *entry, int page, PlaneSize *size);
// The page's size at the current zoom after both rotations; 0 for none.
int viewPageSize(OpenDocEntry *entry, int page, int64_t *width, int64_t *height);
// The zoom clamped to the range, and lowered so that the plane of the layout
// for the page stays within 32 bits.
float limitZoom(OpenDocEntry *entry, double zoom);
// Sets the zoom from a fit mode (-2, -3, -4) for the window's area.
void applyFitZoom(OpenDocEntry *entry);
// Shows, hides and sets the scroll bars for the layout; nothing while it
// runs already (showing a bar sends WM_SIZE) or without a document (7004).
void updateScrollBars(HWND window);
// Applies a fit zoom, updates the bars and invalidates the client area with
// erasing; 7004 without a document.
int refreshView(HWND window);
// Where document-plane (0, 0) shows in the client area.
POINT planeOrigin(HWND window, OpenDocEntry *entry);
// Sets the DC so that document-plane coordinates draw in place; 7004 without
// a document.
int setViewportMapping(HWND window, HDC dc);
// The first and last page that meet the client area (0 when none); origin is
// the viewport origin of the plane.
void findVisiblePages(OpenDocEntry *entry, POINT origin, RECT client, int *first, int *last);
// The page with the largest visible area (WM_USER+24).
int currentPage(HWND window, OpenDocEntry *entry);
// The page's rectangle on the plane: its layout entry in continuous or
// two-page layouts, else (0, 0, width, height) of the page laid out alone.
RECT pageRectOnPlane(OpenDocEntry *entry, int page);

inline bool isContinuous(const OpenDocEntry *e) {
  return (e->layoutFlags & kLayoutContinuous) != 0;
}
inline bool isTwoPerRow(const OpenDocEntry *e) {
  return (e->layoutFlags & kLayoutTwoPerRow) != 0;
}
