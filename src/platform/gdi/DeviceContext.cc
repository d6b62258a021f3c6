// Device contexts over 32-bit surfaces and the GDI objects they draw with.
// Logical coordinates map to device coordinates by the viewport origin
// (MM_TEXT only); device coordinates map into the surface by the DC's own
// origin (the client area's place in the window's surface).  Every drawing
// call is clipped to the DC's area, its clip region and the surface.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/gdi/GdiObjects.h"

namespace {

enum class GdiKind { brush, pen, region };

}  // namespace

// The tag sits at the start of each brush, pen and region record, so a plain handle can be read as
// this base before its real type is known. Adding virtual functions or another base ahead of it
// would break the casts from void pointers.
struct GdiObjectBase {
  GdiKind kind;
};
struct HBRUSH__ : GdiObjectBase {
  bool hollow;
  COLORREF colour;
};
struct HPEN__ : GdiObjectBase {
  bool hollow;
  COLORREF colour;
};
struct HRGN__ : GdiObjectBase {
  Region region;
};

// The part of a DC that SaveDC copies and RestoreDC puts back. The surface, origin and area lie
// outside it, so RestoreDC has to rebuild them for memory DCs.
struct DcState {
  POINT viewportOrg = {0, 0};
  int mapMode = MM_TEXT;
  bool hasClip = false;
  Region clip;  // device coordinates
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  // Each state that names a bitmap, current or saved, holds one count in that bitmap's selection
  // total.
  HBITMAP bitmap = nullptr;
  POINT penPos = {0, 0};
  int stretchMode = COLORONCOLOR;
  COLORREF textColour = 0;
};

struct HDC__ {
  HWND window = nullptr;  // window DCs
  bool memory = false;    // draws into the selected bitmap
  // Not owned: it belongs to the selected bitmap or to whoever made the DC. Null means that
  // drawing calls succeed but touch nothing.
  Surface *surface = nullptr;
  POINT origin = {0, 0};  // device (0, 0) in the surface
  Region area;            // what the DC may touch, device coordinates
  int dpiX = 96;
  int dpiY = 96;
  bool printer = false;  // a printer page: the metrics answer GetDeviceCaps
  PrinterMetrics metrics;
  DcState state;
  std::vector<DcState> saved;
};

namespace {

// The stock objects are static and never enter the live table. isStock recognises them by address,
// and DeleteObject leaves them alone.
HBRUSH__ stockWhiteBrush = {{GdiKind::brush}, false, 0xFFFFFF};
HBRUSH__ stockBlackBrush = {{GdiKind::brush}, false, 0x000000};
HBRUSH__ stockNullBrush = {{GdiKind::brush}, true, 0};
HPEN__ stockWhitePen = {{GdiKind::pen}, false, 0xFFFFFF};
HPEN__ stockBlackPen = {{GdiKind::pen}, false, 0x000000};
HPEN__ stockNullPen = {{GdiKind::pen}, true, 0};

// Guards both tables below. It is not recursive, so liveObject, kindOf, track and liveDC must not
// be called while it is held; isStock takes no lock and may be.
std::mutex gdiLock;
std::unordered_set<const void *> &liveObjects() {
  static auto *set = new std::unordered_set<const void *>;
  return *set;
}
std::unordered_set<HDC> &liveDCs() {
  static auto *set = new std::unordered_set<HDC>;
  return *set;
}

bool isStock(const void *p) {
  return p == &stockWhiteBrush || p == &stockBlackBrush || p == &stockNullBrush ||
         p == &stockWhitePen || p == &stockBlackPen || p == &stockNullPen;
}

// A live brush, pen or region of the kind, or null.
GdiObjectBase *liveObject(const void *p, GdiKind kind) {
  if (!p) return nullptr;
  // The address is checked against the tables before the record is read, so a stale handle gives
  // null. A live object of another kind gives null too. The pointer is used after the lock is
  // released.
  std::lock_guard<std::mutex> g(gdiLock);
  if (!isStock(p) && !liveObjects().count(p)) return nullptr;
  auto *o = static_cast<GdiObjectBase *>(const_cast<void *>(p));
  return o->kind == kind ? o : nullptr;
}

// When known comes back false the returned kind is only a filler and must be ignored.
GdiKind kindOf(const void *p, bool *known) {
  std::lock_guard<std::mutex> g(gdiLock);
  *known = isStock(p) || liveObjects().count(p);
  return *known ? static_cast<const GdiObjectBase *>(p)->kind : GdiKind::brush;
}

template <typename T>
T *track(T *o) {
  // A failed allocation passes through as null, so the create functions need no check of their
  // own.
  if (!o) return nullptr;
  std::lock_guard<std::mutex> g(gdiLock);
  liveObjects().insert(o);
  return o;
}

// The exported calls that take a DC start here, so a deleted or foreign handle ends in their
// failure value instead of being followed.
HDC liveDC(HDC dc) {
  if (!dc) return nullptr;
  std::lock_guard<std::mutex> g(gdiLock);
  return liveDCs().count(dc) ? dc : nullptr;
}

HDC trackDC(HDC dc) {
  std::lock_guard<std::mutex> g(gdiLock);
  liveDCs().insert(dc);
  return dc;
}

// Gives back one count for the current state and one for each saved level, matching what
// SelectObject and SaveDC added.
void releaseSelections(HDC dc) {
  if (dc->state.bitmap) platformSelectBitmap(dc->state.bitmap, -1);
  for (DcState &s : dc->saved)
    if (s.bitmap) platformSelectBitmap(s.bitmap, -1);
}

// The region the DC draws in, device coordinates, cut to the surface.
Region effectiveClip(HDC dc) {
  Region r = dc->area;
  if (dc->state.hasClip) r.intersect(dc->state.clip);
  if (dc->surface) {
    // The surface's bounds expressed in device coordinates. With origin (10, 20) and a surface of
    // 100 by 80 they are -10, -20, 90, 60.
    RECT s = {-dc->origin.x, -dc->origin.y, dc->surface->width() - dc->origin.x,
              dc->surface->height() - dc->origin.y};
    r.intersect(s);
  }
  return r;
}

// Calls f(row pointer, x0, x1) for every clipped span of the logical
// rectangle; x0..x1 are surface columns of that row.
template <typename F>
void forEachSpan(HDC dc, RECT logical, F f) {
  if (!dc->surface) return;
  // Swapped edges are put in order first, so a negative width or height covers the same pixels as
  // the rectangle drawn the other way round.
  if (logical.right < logical.left) std::swap(logical.left, logical.right);
  if (logical.bottom < logical.top) std::swap(logical.top, logical.bottom);
  RECT dev = {logical.left + dc->state.viewportOrg.x, logical.top + dc->state.viewportOrg.y,
              logical.right + dc->state.viewportOrg.x, logical.bottom + dc->state.viewportOrg.y};
  Region clip = effectiveClip(dc);
  // The callback runs for each row of each clip rectangle. Inverting callbacks rely on those
  // rectangles not overlapping, since a pixel visited twice would return to its old value.
  for (const RECT &c : clip.rects()) {
    RECT i = rectIntersection(c, dev);
    if (rectIsEmpty(i)) continue;
    for (LONG y = i.top; y < i.bottom; ++y) {
      uint32_t *row = dc->surface->row(y + dc->origin.y);
      f(row, i.left + dc->origin.x, i.right + dc->origin.x, y + dc->origin.y);
    }
  }
}

// Applies the tests of effectiveClip to a single pixel without building a region, so the two must
// be kept in step. The pointer is written only when the result is true.
bool pixelVisible(HDC dc, int lx, int ly, uint32_t **at) {
  if (!dc->surface) return false;
  int dx = lx + dc->state.viewportOrg.x, dy = ly + dc->state.viewportOrg.y;
  if (!dc->area.contains(dx, dy)) return false;
  if (dc->state.hasClip && !dc->state.clip.contains(dx, dy)) return false;
  int sx = dx + dc->origin.x, sy = dy + dc->origin.y;
  if (sx < 0 || sy < 0 || sx >= dc->surface->width() || sy >= dc->surface->height()) return false;
  *at = dc->surface->row(sy) + sx;
  return true;
}

uint32_t brushPixel(HDC dc, bool *hollow) {
  // A state without a brush paints white. The caller must test hollow before using the pixel,
  // because a hollow brush still returns a colour.
  const HBRUSH__ *b = dc->state.brush ? dc->state.brush : &stockWhiteBrush;
  *hollow = b->hollow;
  return pixelOfColorref(b->colour);
}

int regionKind(const Region &r) {
  if (r.empty()) return NULLREGION;
  return r.rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The new DC is not yet in the live table. The creators fill it in and then call trackDC, so other
// calls never find a half-made one.
HDC makeDC() {
  HDC dc = new (std::nothrow) HDC__;
  if (!dc) return nullptr;
  dc->state.brush = &stockWhiteBrush;
  dc->state.pen = &stockBlackPen;
  return dc;
}

// Draws the pixel at logical (x, y) with the pen colour.
void plot(HDC dc, int x, int y, uint32_t p) {
  uint32_t *at;
  if (pixelVisible(dc, x, y, &at)) *at = p;
}

}  // namespace

// ---- rectangles -------------------------------------------------------------------

BOOL SetRect(RECT *rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = {left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT *rect) {
  return SetRect(rect, 0, 0, 0, 0);
}

BOOL IsRectEmpty(const RECT *rect) {
  return !rect || rectIsEmpty(*rect);
}

BOOL IntersectRect(RECT *out, const RECT *a, const RECT *b) {
  if (!out || !a || !b) return FALSE;
  *out = rectIntersection(*a, *b);
  return !rectIsEmpty(*out);
}

BOOL UnionRect(RECT *out, const RECT *a, const RECT *b) {
  if (!out || !a || !b) return FALSE;
  // An empty rectangle adds nothing, so the other is returned as it stands. Without this, joining
  // an empty rectangle at (0, 0) with {50, 50, 60, 60} would stretch the result to the corner.
  if (rectIsEmpty(*a)) {
    *out = rectIsEmpty(*b) ? RECT{0, 0, 0, 0} : *b;
  } else if (rectIsEmpty(*b)) {
    *out = *a;
  } else {
    *out = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
  }
  return !rectIsEmpty(*out);
}

BOOL OffsetRect(RECT *rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Negative amounts shrink the rectangle; nothing stops the edges from crossing.
BOOL InflateRect(RECT *rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

// The right and bottom edges lie outside: {0, 0, 10, 10} contains (9, 9) but not (10, 10).
BOOL PtInRect(const RECT *rect, POINT p) {
  return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL EqualRect(const RECT *a, const RECT *b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}

// ---- device contexts ----------------------------------------------------------------

HDC platformCreateSurfaceDC(Surface *surface, int dpiX, int dpiY) {
  if (!surface) return nullptr;
  HDC dc = makeDC();
  if (!dc) return nullptr;
  dc->surface = surface;
  // The area is fixed at the surface's size now; a later change of that size does not widen it.
  dc->area.setRect({0, 0, surface->width(), surface->height()});
  dc->dpiX = dpiX > 0 ? dpiX : 96;
  dc->dpiY = dpiY > 0 ? dpiY : 96;
  return trackDC(dc);
}

HDC platformCreatePrinterDC(Surface *surface, const PrinterMetrics &metrics) {
  if (!surface) return nullptr;
  HDC dc = makeDC();
  if (!dc) return nullptr;
  dc->surface = surface;
  // The flag must be set before platformSetPrinterMetrics, which ignores a DC that is not a
  // printer's.
  dc->printer = true;
  dc->metrics = metrics;
  platformSetPrinterMetrics(dc, metrics);
  return trackDC(dc);
}

void platformSetPrinterMetrics(HDC dc, const PrinterMetrics &metrics) {
  // The handle is used directly instead of through liveDC, since the first call comes before the
  // DC is in the table. The caller must pass a DC that still exists.
  if (!dc || !dc->printer) return;
  dc->metrics = metrics;
  dc->dpiX = metrics.dpiX > 0 ? metrics.dpiX : 300;
  dc->dpiY = metrics.dpiY > 0 ? metrics.dpiY : 300;
  // Device (0, 0) is the corner of the printable area, not of the sheet: with offsets 50 and 40
  // the first pixel lands at surface column 50, row 40.
  dc->origin = {metrics.offsetX, metrics.offsetY};
  dc->area.setRect({0, 0, metrics.printWidth, metrics.printHeight});
}

HDC platformCreateTargetDC(HWND window, Surface *surface, POINT origin, const Region &area) {
  HDC dc = makeDC();
  if (!dc) return nullptr;
  dc->window = window;
  dc->surface = surface;
  dc->origin = origin;
  dc->area = area;
  return trackDC(dc);
}

bool platformDeleteTargetDC(HWND window, HDC dc, RECT *drawn) {
  HDC d = liveDC(dc);
  // Memory DCs and DCs of another window are refused, so a mismatched release leaves the DC alive.
  if (!d || d->memory || d->window != window) return false;
  // Reports the bounds of the area the DC could touch, moved into surface coordinates; what was
  // really drawn is not recorded.
  if (drawn) {
    *drawn = {0, 0, 0, 0};
    if (!d->area.empty()) {
      *drawn = d->area.bounds();
      OffsetRect(drawn, d->origin.x, d->origin.y);
    }
  }
  {
    std::lock_guard<std::mutex> g(gdiLock);
    liveDCs().erase(d);
  }
  // There is no selection count to give back here, because SelectObject puts bitmaps only into
  // memory DCs.
  delete d;
  return true;
}

HDC CreateCompatibleDC(HDC) {
  HDC dc = makeDC();
  if (!dc) return nullptr;
  dc->memory = true;
  dc->surface = nullptr;  // nothing is drawn until a bitmap is selected
  // One pixel until a bitmap is selected, when SelectObject sets the area to the bitmap's size.
  dc->area.setRect({0, 0, 1, 1});
  return trackDC(dc);
}

BOOL DeleteDC(HDC dc) {
  HDC d = liveDC(dc);
  if (!d) return FALSE;
  // Must come before the delete, or the selected bitmaps would keep their counts and could never
  // be deleted.
  releaseSelections(d);
  {
    std::lock_guard<std::mutex> g(gdiLock);
    liveDCs().erase(d);
  }
  // Called after the handle has left the table but before the record is freed, so the pointer is
  // still valid while liveDC already refuses it.
  if (d->printer) platformPrinterDCDeleted(d);
  delete d;
  return TRUE;
}

int SaveDC(HDC dc) {
  HDC d = liveDC(dc);
  if (!d) return 0;
  d->saved.push_back(d->state);
  // The saved copy names the bitmap as well, so it takes a count of its own. The result is the
  // level number, starting at 1, that RestoreDC accepts.
  if (d->state.bitmap) platformSelectBitmap(d->state.bitmap, 1);
  return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
  HDC d = liveDC(dc);
  if (!d) return FALSE;
  int depth = static_cast<int>(d->saved.size());
  // Negative values count back from the newest level. With three levels saved, -1 gives 3 and -3
  // gives 1, while a positive 2 stays 2.
  int target = saved < 0 ? depth + saved + 1 : saved;  // the level to return to
  if (saved == 0 || target < 1 || target > depth) return FALSE;
  // The current state gives up its count, and the restored one takes over the count its saved copy
  // already holds. Only the levels above the target are then released: with depth 3 and target 2,
  // level 2 becomes current, level 3 is released and level 1 remains saved.
  if (d->state.bitmap) platformSelectBitmap(d->state.bitmap, -1);
  d->state = d->saved[target - 1];
  for (int i = target; i < depth; ++i)
    if (d->saved[i].bitmap) platformSelectBitmap(d->saved[i].bitmap, -1);
  d->saved.resize(target - 1);
  if (d->memory) {
    // The surface follows the bitmap, so it is looked up again after the state changes. With no
    // bitmap in the restored state the DC draws nothing.
    d->surface = d->state.bitmap ? platformBitmapSurface(d->state.bitmap) : nullptr;
    if (d->surface) d->area.setRect({0, 0, d->surface->width(), d->surface->height()});
  }
  return TRUE;
}

int SetMapMode(HDC dc, int mode) {
  HDC d = liveDC(dc);
  // Other mapping modes are refused, since the drawing code only ever adds the viewport origin and
  // never scales.
  if (!d || mode != MM_TEXT) return 0;
  int old = d->state.mapMode;
  d->state.mapMode = mode;
  return old;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT *old) {
  HDC d = liveDC(dc);
  if (!d) return FALSE;
  if (old) *old = d->state.viewportOrg;
  d->state.viewportOrg = {x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT *origin) {
  HDC d = liveDC(dc);
  if (!d || !origin) return FALSE;
  *origin = d->state.viewportOrg;
  return TRUE;
}

// Adds to the present origin, unlike SetViewportOrgEx, which replaces it.
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT *old) {
  HDC d = liveDC(dc);
  if (!d) return FALSE;
  if (old) *old = d->state.viewportOrg;
  d->state.viewportOrg.x += dx;
  d->state.viewportOrg.y += dy;
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  HDC d = liveDC(dc);
  if (!d) return 0;
  // A DC without a surface reports a size of 1 by 1.
  int w = d->surface ? d->surface->width() : 1, h = d->surface ? d->surface->height() : 1;
  if (d->printer) {
    const PrinterMetrics &m = d->metrics;
    switch (index) {
      case HORZRES:
        return m.printWidth;
      case VERTRES:
        return m.printHeight;
      case PHYSICALWIDTH:
        return m.paperWidth;
      case PHYSICALHEIGHT:
        return m.paperHeight;
      case PHYSICALOFFSETX:
        return m.offsetX;
      case PHYSICALOFFSETY:
        return m.offsetY;
      case RASTERCAPS:
        return m.stretchBlt ? RC_BITBLT | RC_STRETCHBLT | RC_DIBTODEV : RC_BITBLT | RC_DIBTODEV;
      // Indexes not answered from the metrics go on to the common switch with the printable size,
      // so HORZSIZE and VERTSIZE describe the printable area and not the sheet.
      default:
        w = m.printWidth;
        h = m.printHeight;
        break;
    }
  }
  switch (index) {
    case LOGPIXELSX:
      return d->dpiX;
    case LOGPIXELSY:
      return d->dpiY;
    case HORZRES:
    case PHYSICALWIDTH:
      return w;
    case VERTRES:
    case PHYSICALHEIGHT:
      return h;
    case HORZSIZE:
      // Pixels to millimetres at 25.4 to the inch, with both factors scaled by ten to stay in
      // integers: 960 pixels at 96 dpi give 960 * 254 / 960 = 254.
      return MulDiv(w, 254, d->dpiX * 10);
    case VERTSIZE:
      return MulDiv(h, 254, d->dpiY * 10);
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case RASTERCAPS:
      return RC_BITBLT | RC_STRETCHBLT | RC_DIBTODEV;
    default:
      return 0;
  }
}

int SetStretchBltMode(HDC dc, int mode) {
  HDC d = liveDC(dc);
  if (!d) return 0;
  int old = d->state.stretchMode;
  d->state.stretchMode = mode;
  return old;
}

// ---- objects --------------------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF colour) {
  return track(new (std::nothrow) HBRUSH__{{GdiKind::brush}, false, colour & 0xFFFFFF});
}

// The width is ignored; lines and frames are drawn one pixel wide. PS_NULL makes a pen that draws
// nothing.
HPEN CreatePen(int style, int, COLORREF colour) {
  return track(new (std::nothrow) HPEN__{{GdiKind::pen}, style == PS_NULL, colour & 0xFFFFFF});
}

HGDIOBJ GetStockObject(int which) {
  switch (which) {
    case WHITE_BRUSH:
      return &stockWhiteBrush;
    case BLACK_BRUSH:
      return &stockBlackBrush;
    case NULL_BRUSH:
      return &stockNullBrush;
    case WHITE_PEN:
      return &stockWhitePen;
    case BLACK_PEN:
      return &stockBlackPen;
    case NULL_PEN:
      return &stockNullPen;
    default:
      return nullptr;
  }
}

COLORREF platformBrushColor(HBRUSH brush) {
  auto *b = static_cast<HBRUSH__ *>(liveObject(brush, GdiKind::brush));
  // A handle that is not a live brush gives 0, which is also the value of black.
  return b ? b->colour : 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  HDC d = liveDC(dc);
  if (!d || !object) return nullptr;
  // Bitmaps live in a table of their own, so they are tried before the other kinds. On a DC that
  // is not a memory DC a bitmap falls through to kindOf, is unknown there, and the call returns
  // null.
  if (d->memory && platformBitmapSurface(static_cast<HBITMAP>(object))) {
    HBITMAP bm = static_cast<HBITMAP>(object);
    HBITMAP old = d->state.bitmap;
    // The new bitmap is counted before the old one is released, so selecting the same bitmap again
    // never drops its count to zero.
    platformSelectBitmap(bm, 1);
    if (old) platformSelectBitmap(old, -1);
    d->state.bitmap = bm;
    d->surface = platformBitmapSurface(bm);
    d->area.setRect({0, 0, d->surface->width(), d->surface->height()});
    // The previous clip is dropped and the area reset, so drawing covers the whole of the new
    // bitmap. The first selection returns null, as there was no bitmap to hand back.
    d->state.hasClip = false;
    return old;
  }
  bool known;
  GdiKind kind = kindOf(object, &known);
  if (!known) return nullptr;
  switch (kind) {
    case GdiKind::brush: {
      HBRUSH old = d->state.brush;
      d->state.brush = static_cast<HBRUSH>(object);
      return old;
    }
    case GdiKind::pen: {
      HPEN old = d->state.pen;
      d->state.pen = static_cast<HPEN>(object);
      return old;
    }
    case GdiKind::region:
      // A region is copied into the clip and not kept, so what comes back is the region kind in
      // handle form, not a previous object to select again.
      return reinterpret_cast<HGDIOBJ>(
          static_cast<intptr_t>(SelectClipRgn(dc, static_cast<HRGN>(object))));
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!object) return FALSE;
  bool wasBitmap = false;
  if (platformDeleteBitmap(object, &wasBitmap)) return TRUE;
  // A bitmap still selected somewhere is refused and stays alive; the caller must select it out or
  // delete the DC first.
  if (wasBitmap) return FALSE;
  bool known;
  GdiKind kind = kindOf(object, &known);
  // Deleting a stock object reports success and does nothing; an unknown handle reports failure.
  if (!known || isStock(object)) return isStock(object) ? TRUE : FALSE;
  {
    std::lock_guard<std::mutex> g(gdiLock);
    liveObjects().erase(object);
  }
  // DCs keep brush and pen handles; a deleted one draws as the stock white
  // brush or black pen, never through the freed record.
  {
    std::lock_guard<std::mutex> g(gdiLock);
    for (HDC d : liveDCs()) {
      if (d->state.brush == object) d->state.brush = &stockWhiteBrush;
      if (d->state.pen == object) d->state.pen = &stockBlackPen;
      // Saved levels are swept too, otherwise a later RestoreDC would bring the freed handle back.
      for (DcState &s : d->saved) {
        if (s.brush == object) s.brush = &stockWhiteBrush;
        if (s.pen == object) s.pen = &stockBlackPen;
      }
    }
  }
  // The records have no virtual destructor, so each must be deleted as its real type, using the
  // kind read while the object was still live.
  switch (kind) {
    case GdiKind::brush:
      delete static_cast<HBRUSH__ *>(object);
      break;
    case GdiKind::pen:
      delete static_cast<HPEN__ *>(object);
      break;
    case GdiKind::region:
      delete static_cast<HRGN__ *>(object);
      break;
  }
  return TRUE;
}

// ---- regions ----------------------------------------------------------------------------

Region *platformRegionOf(HRGN region) {
  auto *r = static_cast<HRGN__ *>(liveObject(region, GdiKind::region));
  return r ? &r->region : nullptr;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  HRGN r = new (std::nothrow) HRGN__;
  if (!r) return nullptr;
  r->kind = GdiKind::region;
  // The edges may come in either order: (10, 10, 0, 0) makes the region {0, 0, 10, 10}.
  r->region.setRect(
      {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
  return track(r);
}

HRGN CreateRectRgnIndirect(const RECT *rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  Region *r = platformRegionOf(region);
  if (!r) return FALSE;
  r->setRect(
      {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
  return TRUE;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  Region *d = platformRegionOf(dest), *ra = platformRegionOf(a);
  // RGN_COPY never looks at the second source, so it may be null there; the other modes fail
  // without it.
  Region *rb = mode == RGN_COPY ? nullptr : platformRegionOf(b);
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  // The result is built in a copy, so the destination may be one of the sources, and an unknown
  // mode leaves it unchanged.
  Region out = *ra;
  switch (mode) {
    case RGN_AND:
      out.intersect(*rb);
      break;
    case RGN_OR:
      out.unite(*rb);
      break;
    case RGN_XOR:
      out.exclusiveOr(*rb);
      break;
    case RGN_DIFF:
      out.subtract(*rb);
      break;
    case RGN_COPY:
      break;
    default:
      return ERROR;
  }
  *d = out;
  return regionKind(*d);
}

int OffsetRgn(HRGN region, int dx, int dy) {
  Region *r = platformRegionOf(region);
  if (!r) return ERROR;
  r->offset(dx, dy);
  return regionKind(*r);
}

int GetRgnBox(HRGN region, RECT *rect) {
  Region *r = platformRegionOf(region);
  if (!r || !rect) return ERROR;
  *rect = r->bounds();
  return regionKind(*r);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  Region *r = platformRegionOf(region);
  return r && r->contains(x, y);
}

int SelectClipRgn(HDC dc, HRGN region) {
  HDC d = liveDC(dc);
  if (!d) return ERROR;
  // A null region removes the clip, and the DC can draw in its whole area again.
  if (!region) {
    d->state.hasClip = false;
    d->state.clip.clear();
    return regionKind(effectiveClip(d));
  }
  Region *r = platformRegionOf(region);
  if (!r) return ERROR;
  d->state.hasClip = true;
  // The region is copied, so it may be changed or deleted afterwards. Its coordinates are taken as
  // device coordinates; the viewport origin is not added.
  d->state.clip = *r;
  return regionKind(effectiveClip(d));
}

namespace {

// The start of changing a DC's clip by a rectangle: a DC with no clip yet
// starts from its whole area, and the rectangle, in logical units, is moved
// by the viewport origin into the DC's pixels.
RECT startClipEdit(HDC d, int left, int top, int right, int bottom) {
  if (!d->state.hasClip) {
    d->state.clip = d->area;
    d->state.hasClip = true;
  }
  return {left + d->state.viewportOrg.x, top + d->state.viewportOrg.y,
          right + d->state.viewportOrg.x, bottom + d->state.viewportOrg.y};
}

}  // namespace

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  HDC d = liveDC(dc);
  if (!d) return ERROR;
  // This has to run before the subtraction: without a clip the state's region is not in use, and
  // cutting from it would not start from the DC's area.
  RECT r = startClipEdit(d, left, top, right, bottom);
  d->state.clip.subtract(r);
  return regionKind(effectiveClip(d));
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  HDC d = liveDC(dc);
  if (!d) return ERROR;
  RECT r = startClipEdit(d, left, top, right, bottom);
  // Intersecting can only shrink the clip; SelectClipRgn with null, or RestoreDC, widens it again.
  d->state.clip.intersect(r);
  return regionKind(effectiveClip(d));
}

int GetClipBox(HDC dc, RECT *rect) {
  HDC d = liveDC(dc);
  if (!d || !rect) return ERROR;
  Region r = effectiveClip(d);
  *rect = r.bounds();
  // Back to logical coordinates: with a viewport origin of 10, device columns 0 to 100 are
  // reported as -10 to 90. An empty box is not moved.
  if (!r.empty()) OffsetRect(rect, -d->state.viewportOrg.x, -d->state.viewportOrg.y);
  return regionKind(r);
}

// ---- drawing ------------------------------------------------------------------------------

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  HDC d = liveDC(dc);
  if (!d) return FALSE;
  bool hollow;
  uint32_t p = brushPixel(d, &hollow);
  RECT r = {x, y, x + width, y + height};
  switch (rop) {
    case PATCOPY:
      // A hollow brush paints nothing, yet the call still succeeds.
      if (!hollow)
        forEachSpan(d, r,
                    [p](uint32_t *row, int x0, int x1, int) { std::fill(row + x0, row + x1, p); });
      return TRUE;
    case PATINVERT:
      if (!hollow)
        forEachSpan(d, r, [p](uint32_t *row, int x0, int x1, int) {
          // Exclusive-or with the same brush a second time restores the old pixels.
          for (int i = x0; i < x1; ++i) row[i] ^= p;
        });
      return TRUE;
    case DSTINVERT:
      forEachSpan(d, r, [](uint32_t *row, int x0, int x1, int) {
        for (int i = x0; i < x1; ++i) row[i] ^= 0xFFFFFF;
      });
      return TRUE;
    case BLACKNESS:
    case WHITENESS: {
      // Black and white have equal colour channels, so they need no conversion from COLORREF to
      // pixel order.
      uint32_t v = rop == WHITENESS ? 0xFFFFFF : 0;
      forEachSpan(d, r,
                  [v](uint32_t *row, int x0, int x1, int) { std::fill(row + x0, row + x1, v); });
      return TRUE;
    }
    default:
      return FALSE;
  }
}

int FillRect(HDC dc, const RECT *rect, HBRUSH brush) {
  HDC d = liveDC(dc);
  if (!d || !rect) return 0;
  const HBRUSH__ *b = nullptr;
  // The brush argument may be a small number instead of a handle: 6 asks for system colour 5. It
  // must be sorted out before any lookup as an object.
  uintptr_t sysColour = reinterpret_cast<uintptr_t>(brush);
  COLORREF c;
  if (sysColour > 0 && sysColour <= 31) {
    c = GetSysColor(static_cast<int>(sysColour - 1));  // a system colour number plus one
  } else {
    b = static_cast<HBRUSH__ *>(liveObject(brush, GdiKind::brush));
    if (!b) return 0;
    if (b->hollow) return 1;
    c = b->colour;
  }
  uint32_t p = pixelOfColorref(c);
  forEachSpan(d, *rect,
              [p](uint32_t *row, int x0, int x1, int) { std::fill(row + x0, row + x1, p); });
  return 1;
}

BOOL InvertRect(HDC dc, const RECT *rect) {
  if (!rect) return FALSE;
  // The width and height are passed as they are, so swapped edges are put in order by forEachSpan;
  // a second call restores the pixels.
  return PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                DSTINVERT);
}

BOOL DrawFocusRect(HDC dc, const RECT *rect) {
  HDC d = liveDC(dc);
  if (!d || !rect || rectIsEmpty(*rect)) return FALSE;
  auto dot = [d](int x, int y) {
    uint32_t *at;
    // Every other pixel is inverted, chosen by its logical position, so the same call made again
    // with the same origin erases the frame.
    if (((x + y) & 1) == 0 && pixelVisible(d, x, y, &at)) *at ^= 0xFFFFFF;
  };
  const RECT &r = *rect;
  for (int x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    // In a rectangle one row high the top and bottom are the same row; inverting it twice would
    // leave nothing visible.
    if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
  }
  // The corner rows were done above, so the sides start one row in and end one row early, for the
  // same reason.
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    if (r.right - 1 > r.left) dot(r.right - 1, y);
  }
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  HDC d = liveDC(dc);
  if (!d) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const HPEN__ *pen = d->state.pen ? d->state.pen : &stockBlackPen;
  // The fill leaves room for the one-pixel frame: for 0, 0, 10, 10 it covers 1 up to but not
  // including 9. With a hollow pen it reaches the edges.
  int inset = pen->hollow ? 0 : 1;
  bool hollow;
  uint32_t bp = brushPixel(d, &hollow);
  if (!hollow) {
    RECT in = {left + inset, top + inset, right - inset, bottom - inset};
    if (!rectIsEmpty(in))
      forEachSpan(d, in,
                  [bp](uint32_t *row, int x0, int x1, int) { std::fill(row + x0, row + x1, bp); });
  }
  if (!pen->hollow) {
    uint32_t p = pixelOfColorref(pen->colour);
    auto fill = [p](uint32_t *row, int x0, int x1, int) { std::fill(row + x0, row + x1, p); };
    // The limits keep the frame inside a rectangle that has no height or width, and the sides
    // leave out the rows already drawn.
    forEachSpan(d, {left, top, right, std::min(top + 1, bottom)}, fill);
    if (bottom - 1 > top) forEachSpan(d, {left, bottom - 1, right, bottom}, fill);
    forEachSpan(d, {left, top + 1, std::min(left + 1, right), bottom - 1}, fill);
    if (right - 1 > left) forEachSpan(d, {right - 1, top + 1, right, bottom - 1}, fill);
  }
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT *old) {
  HDC d = liveDC(dc);
  if (!d) return FALSE;
  if (old) *old = d->state.penPos;
  d->state.penPos = {x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  HDC d = liveDC(dc);
  if (!d) return FALSE;
  const HPEN__ *pen = d->state.pen ? d->state.pen : &stockBlackPen;
  int x0 = d->state.penPos.x, y0 = d->state.penPos.y;
  // The position moves even if the pen is hollow. The end point is not drawn, so the next LineTo
  // starts with it and no pixel of a joined line is drawn twice at the joint.
  d->state.penPos = {x, y};
  if (pen->hollow) return TRUE;
  uint32_t p = pixelOfColorref(pen->colour);
  // Bresenham from (x0, y0) towards (x, y), the end point left out.
  int64_t dx = std::llabs(static_cast<int64_t>(x) - x0),
          dy = -std::llabs(static_cast<int64_t>(y) - y0);
  int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  int64_t err = dx + dy;
  // One pixel is drawn for each step along the longer axis. From (0, 0) to (5, 2) that is five:
  // (0, 0), (1, 0), (2, 1), (3, 1) and (4, 2).
  int64_t steps = std::max(dx, -dy);
  for (int64_t i = 0; i < steps; ++i) {
    plot(d, x0, y0, p);
    // The doubled error decides each axis on its own, so a step may move across, down or both; the
    // value taken before either change serves both tests.
    int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  HDC d = liveDC(dc);
  uint32_t *at;
  // A pixel outside the clip or the surface gives the invalid colour and nothing is written.
  if (!d || !pixelVisible(d, x, y, &at)) return static_cast<COLORREF>(-1);
  *at = pixelOfColorref(colour);
  return colour & 0xFFFFFF;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  HDC d = liveDC(dc);
  if (!d) return 0xFFFFFFFF;  // CLR_INVALID
  COLORREF old = d->state.textColour;
  d->state.textColour = colour & 0xFFFFFF;
  return old;
}

COLORREF GetTextColor(HDC dc) {
  HDC d = liveDC(dc);
  return d ? d->state.textColour : 0;
}

// The mask has one byte per pixel, from 0 for untouched to 255 for the full colour, with pitch
// bytes between row starts. It must cover the whole width and height, as only clipping decides
// which part is read.
void platformBlendCoverage(HDC dc, int x, int y, int width, int height, const uint8_t *coverage,
                           int pitch, COLORREF colour) {
  HDC d = liveDC(dc);
  if (!d || !coverage || width <= 0 || height <= 0) return;
  const uint32_t p = pixelOfColorref(colour);
  forEachSpan(d, {x, y, x + width, y + height}, [&](uint32_t *row, int x0, int x1, int sy) {
    // Back from surface to mask coordinates.
    const int my = sy - d->origin.y - d->state.viewportOrg.y - y;
    // Clipping may start the span inside the mask: with zero origins, x = 10 and a span from
    // column 15, reading starts at mask column 5.
    const int mx = x0 - d->origin.x - d->state.viewportOrg.x - x;
    const uint8_t *a = coverage + static_cast<ptrdiff_t>(my) * pitch + mx;
    for (int i = x0; i < x1; ++i, ++a) {
      const uint32_t alpha = *a;
      if (alpha == 0) continue;
      const uint32_t q = row[i];
      uint32_t out = 0;
      // Blue, green and red are blended in turn and put back in place; the top byte of the result
      // is 0.
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t fg = (p >> shift) & 0xFF, bg = (q >> shift) & 0xFF;
        uint32_t v = bg * (255 - alpha) + fg * alpha;
        // Half coverage of 255 over 0 gives 255 * 128 = 32640, which this turns into 128; full
        // coverage gives the colour itself.
        v = (v + (v >> 8) + 0x80) >> 8;  // divided by 255
        out |= v << shift;
      }
      row[i] = out;
    }
  });
}

COLORREF GetPixel(HDC dc, int x, int y) {
  HDC d = liveDC(dc);
  uint32_t *at;
  if (!d || !pixelVisible(d, x, y, &at)) return 0xFFFFFFFF;  // CLR_INVALID
  return colorrefOfPixel(*at);
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY,
                      UINT startScan, UINT lines, const void *bits, const BITMAPINFO *info,
                      UINT usage) {
  HDC d = liveDC(dc);
  if (!d || !bits || !info || usage != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER &h = info->bmiHeader;
  // The sizes are unsigned, so values beyond the signed range are refused before they are used as
  // coordinates.
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth <= 0 ||
      h.biHeight == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    return 0;
  int bpp = h.biBitCount / 8;
  int64_t rowBytes = ((static_cast<int64_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  bool topDown = h.biHeight < 0;
  int64_t dibHeight = topDown ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  const uint8_t *src = static_cast<const uint8_t *>(bits);
  RECT dest = {x, y, static_cast<LONG>(x + static_cast<int64_t>(width)),
               static_cast<LONG>(y + static_cast<int64_t>(height))};
  forEachSpan(d, dest, [&](uint32_t *row, int x0, int x1, int surfaceY) {
    // Back from the surface row to the destination row and the DIB's row.
    int64_t j = surfaceY - d->origin.y - d->state.viewportOrg.y - y;
    // For a bottom-up image srcY counts from the lowest row: with height 10 and srcY 0, the top
    // destination row (j = 0) reads row 9.
    int64_t dibRow = topDown ? srcY + j : srcY + (static_cast<int64_t>(height) - 1 - j);
    if (dibRow < 0 || dibRow >= dibHeight) return;
    // The buffer holds only the given number of rows, beginning with startScan. Rows outside that
    // band are skipped, so an image can be sent in several calls with the same destination.
    int64_t scan = dibRow - startScan;
    if (scan < 0 || scan >= lines) return;
    const uint8_t *line = src + scan * rowBytes;
    // The span's columns in the DIB, cut to its width, then one straight run.
    int64_t col0 = srcX + (x0 - d->origin.x - d->state.viewportOrg.x - x);
    // Destination columns left of the image are skipped: with col0 at -3 the first three pixels
    // stay as they are and the fourth gets image column 0.
    int64_t first = std::max<int64_t>(0, -col0);
    int64_t last = std::min<int64_t>(x1 - x0, h.biWidth - col0);
    uint32_t *out = row + x0;
    const uint8_t *p = line + (col0 + first) * bpp;
    for (int64_t i = first; i < last; ++i, p += bpp)
      out[i] = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16);
  });
  // The count is that of the rows passed in, even if clipping kept some or all of them from being
  // drawn.
  return static_cast<int>(lines);
}

namespace {

// The source pixel at logical (x, y) of a DC, false outside its surface.
bool sourcePixel(HDC s, int x, int y, uint32_t *out) {
  // Only the surface's bounds limit reading; the source DC's clip and area are not applied.
  if (!s->surface) return false;
  int sx = x + s->state.viewportOrg.x + s->origin.x, sy = y + s->state.viewportOrg.y + s->origin.y;
  if (sx < 0 || sy < 0 || sx >= s->surface->width() || sy >= s->surface->height()) return false;
  *out = s->surface->pixel(sx, sy);
  return true;
}

// Copies with nearest-pixel scaling; src and dest may share a surface.
BOOL stretchCopy(HDC d, int x, int y, int w, int h, HDC s, int sx, int sy, int sw, int sh,
                 DWORD rop) {
  // An empty destination counts as done, while negative sizes or an empty source fail.
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return w == 0 || h == 0;
  if (rop != SRCCOPY && rop != SRCINVERT && rop != SRCAND) return FALSE;
  // Read the source first so that overlapping copies see the old pixels.
  int64_t area = static_cast<int64_t>(w) * h;
  if (area > Surface::kMaxArea) return FALSE;
  std::vector<uint32_t> copy;
  // Marks the pixels whose source lay inside the surface. The others are left unchanged in the
  // destination instead of being filled.
  std::vector<uint8_t> have;
  try {
    copy.resize(static_cast<size_t>(area));
    have.resize(static_cast<size_t>(area));
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
  for (int j = 0; j < h; ++j) {
    // Whole-number scaling picks the source row, computed in 64 bits so the product cannot
    // overflow: stretching 2 rows to 4 reads rows 0, 0, 1, 1. Columns work the same way.
    int srcRow = sy + static_cast<int>(static_cast<int64_t>(j) * sh / h);
    for (int i = 0; i < w; ++i) {
      int srcCol = sx + static_cast<int>(static_cast<int64_t>(i) * sw / w);
      size_t k = static_cast<size_t>(j) * w + i;
      have[k] = sourcePixel(s, srcCol, srcRow, &copy[k]);
    }
  }
  forEachSpan(d, {x, y, x + w, y + h}, [&](uint32_t *row, int x0, int x1, int surfaceY) {
    int j = surfaceY - d->origin.y - d->state.viewportOrg.y - y;
    for (int c = x0; c < x1; ++c) {
      int i = c - d->origin.x - d->state.viewportOrg.x - x;
      // Must match the index used when the copy was filled: row times the full width plus column,
      // whatever part of it is clipped.
      size_t k = static_cast<size_t>(j) * w + i;
      if (!have[k]) continue;
      if (rop == SRCCOPY)
        row[c] = copy[k];
      else if (rop == SRCINVERT)
        row[c] ^= copy[k];
      else
        row[c] &= copy[k];
    }
  });
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  HDC d = liveDC(dest);
  if (!d) return FALSE;
  // These operations use no source, so they are handled before the source handle is checked and it
  // may be null.
  if (rop == PATCOPY || rop == PATINVERT || rop == DSTINVERT || rop == BLACKNESS ||
      rop == WHITENESS)
    return PatBlt(dest, x, y, width, height, rop);
  HDC s = liveDC(src);
  if (!s) return FALSE;
  // Equal source and destination sizes make the scaling one to one.
  return stretchCopy(d, x, y, width, height, s, srcX, srcY, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop) {
  HDC d = liveDC(dest), s = liveDC(src);
  if (!d || !s || rop != SRCCOPY) return FALSE;
  return stretchCopy(d, x, y, width, height, s, srcX, srcY, srcWidth, srcHeight, rop);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  return platformCreateBitmap(width, height);
}

DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_APPWORKSPACE:
      return 0xABABAB;
    case COLOR_BTNFACE:
      return 0xF0F0F0;
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
      return 0xFFFFFF;
    case COLOR_HIGHLIGHT:
      // The values are COLORREFs with red in the low byte, so this is red 0, green 0x78, blue
      // 0xD7. An index not listed gives black.
      return 0xD77800;
    case COLOR_BTNSHADOW:
      return 0xA0A0A0;
    case COLOR_GRAYTEXT:
      return 0x6D6D6D;
    default:
      return 0;
  }
}
