// Bitmap objects of the drawing layer: 32-bit surfaces in a process-wide
// table of live handles, so that a stale or foreign handle is refused rather
// than followed.  The exported readers hand out 24-bit rows as Windows does
// for a 24-bit request.
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/gdi/GdiObjects.h"
#include "platform/testing/PlatformTesting.h"

// The count keeps a bitmap from being deleted while a DC state, current or saved, still refers to
// it.
struct HBITMAP__ {
  Surface surface;
  int selected = 0;  // memory DCs that hold it
};

namespace {

// Guards the table and the selection counts. It is not recursive, so code that holds it must not
// call the exported functions here.
std::mutex bitmapLock;
// The set is never destroyed, so handles can still be looked up and released while other static
// objects are torn down at exit.
std::unordered_set<HBITMAP> &liveBitmaps() {
  static std::unordered_set<HBITMAP> *set = new std::unordered_set<HBITMAP>;
  return *set;
}

// Rows are padded to whole 32-bit words. Five pixels at 24 bits are 120 bits, which round up to 4
// words, or 16 bytes.
int64_t rowBytes(int64_t width, int bits) {
  return ((width * bits + 31) / 32) * 4;
}

// The caller must hold bitmapLock. Only the address is looked up, so a stale handle is never read.
bool isLive(HBITMAP bm) {
  return bm && liveBitmaps().count(bm) != 0;
}

HBITMAP registerBitmap(HBITMAP bm) {
  std::lock_guard<std::mutex> g(bitmapLock);
  liveBitmaps().insert(bm);
  return bm;
}

}  // namespace

size_t platformLiveBitmapCount() {
  std::lock_guard<std::mutex> g(bitmapLock);
  return liveBitmaps().size();
}

HBITMAP platformCreateBitmap(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  HBITMAP bm = new (std::nothrow) HBITMAP__;
  if (!bm) return nullptr;
  if (!bm->surface.resize(width, height, 0)) {
    delete bm;
    return nullptr;
  }
  return registerBitmap(bm);
}

HBITMAP platformBitmapFromSurface(const Surface &surface) {
  if (surface.empty()) return nullptr;
  HBITMAP bm = new (std::nothrow) HBITMAP__;
  if (!bm) return nullptr;
  // The pixels are copied, so the bitmap does not depend on the caller's surface. If the copy runs
  // out of memory the record is not yet in the table and can simply be deleted.
  try {
    bm->surface = surface;
  } catch (const std::bad_alloc &) {
    delete bm;
    return nullptr;
  }
  return registerBitmap(bm);
}

// The lock is released on return, so the pointer lasts only as long as the bitmap does.
Surface *platformBitmapSurface(HBITMAP bitmap) {
  std::lock_guard<std::mutex> g(bitmapLock);
  return isLive(bitmap) ? &bitmap->surface : nullptr;
}

// The caller passes 1 to add a holder and -1 to remove one; the two must balance or the bitmap can
// never be deleted.
bool platformSelectBitmap(HBITMAP bitmap, int delta) {
  std::lock_guard<std::mutex> g(bitmapLock);
  if (!isLive(bitmap)) return false;
  bitmap->selected += delta;
  return true;
}

// With a false result, wasBitmap tells the caller why: true means the bitmap is still selected,
// false means the handle is none of this table's and may be another kind of object.
bool platformDeleteBitmap(HGDIOBJ object, bool *wasBitmap) {
  HBITMAP bm = static_cast<HBITMAP>(object);
  {
    std::lock_guard<std::mutex> g(bitmapLock);
    *wasBitmap = isLive(bm);
    if (!*wasBitmap || bm->selected > 0) return false;
    // The handle leaves the table under the lock before its memory is freed, so no lookup can find
    // a freed record.
    liveBitmaps().erase(bm);
  }
  delete bm;
  return true;
}

HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *info, UINT usage) {
  if (!header || header->biWidth <= 0 || header->biHeight == 0) return nullptr;
  int64_t w = header->biWidth;
  // Widened before the sign is changed, since the lowest 32-bit value has no positive counterpart.
  int64_t h = header->biHeight < 0 ? -static_cast<int64_t>(header->biHeight) : header->biHeight;
  if (w > Surface::kMaxSide || h > Surface::kMaxSide) return nullptr;
  if (init & CBM_INIT) {
    if (!bits || !info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER &src = info->bmiHeader;
    // The rows are copied without scaling or conversion, so the source must be uncompressed 24-bit
    // of the same width. Its height may differ; rows beyond it keep their initial value.
    if (src.biBitCount != 24 || src.biCompression != BI_RGB || src.biWidth != header->biWidth ||
        src.biHeight == 0)
      return nullptr;
  }
  HBITMAP bm = platformCreateBitmap(static_cast<int>(w), static_cast<int>(h));
  if (!bm) return nullptr;
  if (init & CBM_INIT) {
    const BITMAPINFOHEADER &src = info->bmiHeader;
    int64_t srcH = src.biHeight < 0 ? -static_cast<int64_t>(src.biHeight) : src.biHeight;
    bool srcTopDown = src.biHeight < 0;
    int64_t row = rowBytes(w, 24);
    const uint8_t *p = static_cast<const uint8_t *>(bits);
    for (int64_t y = 0; y < h && y < srcH; ++y) {
      // A bottom-up source stores its last row first: with 4 rows, surface row 0 comes from stored
      // row 3.
      const uint8_t *s = p + (srcTopDown ? y : srcH - 1 - y) * row;
      uint32_t *d = bm->surface.row(static_cast<int>(y));
      // The first byte, blue, goes into the low bits: bytes 10, 20, 30 (hex) become 0x302010.
      for (int64_t x = 0; x < w; ++x, s += 3)
        d[x] = static_cast<uint32_t>(s[0]) | (static_cast<uint32_t>(s[1]) << 8) |
               (static_cast<uint32_t>(s[2]) << 16);
    }
  }
  return bm;
}

int GetObjectA(HANDLE object, int size, LPVOID buffer) {
  HBITMAP bm = static_cast<HBITMAP>(object);
  std::lock_guard<std::mutex> g(bitmapLock);
  if (!isLive(bm)) return 0;
  // A null buffer asks only for the size of the record.
  if (!buffer) return static_cast<int>(sizeof(BITMAP));
  BITMAP rec;
  memset(&rec, 0, sizeof(rec));
  rec.bmWidth = bm->surface.width();
  rec.bmHeight = bm->surface.height();
  rec.bmWidthBytes = static_cast<LONG>(rowBytes(bm->surface.width(), 24));
  rec.bmPlanes = 1;
  rec.bmBitsPixel = 24;
  // A short buffer receives the start of the record, and the result is the number of bytes
  // written.
  int n = size < static_cast<int>(sizeof(rec)) ? size : static_cast<int>(sizeof(rec));
  if (n <= 0) return 0;
  memcpy(buffer, &rec, static_cast<size_t>(n));
  return n;
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO *info,
              UINT usage) {
  std::lock_guard<std::mutex> g(bitmapLock);
  if (!isLive(bitmap) || !info || usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER &h = info->bmiHeader;
  const Surface &s = bitmap->surface;
  // Without a buffer the call only describes the bitmap in the caller's header. A negative height
  // is left alone, and a depth of 0 becomes 24.
  if (!bits) {
    h.biWidth = s.width();
    if (h.biHeight >= 0) h.biHeight = s.height();
    h.biPlanes = 1;
    if (h.biBitCount == 0) h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(rowBytes(s.width(), h.biBitCount) * s.height());
    return s.height();
  }
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB ||
      h.biWidth != s.width())
    return 0;
  int bpp = h.biBitCount / 8;
  int64_t row = rowBytes(s.width(), h.biBitCount);
  bool topDown = h.biHeight < 0;
  uint8_t *out = static_cast<uint8_t *>(bits);
  int copied = 0;
  for (int64_t i = 0; i < lines; ++i) {
    int64_t line = static_cast<int64_t>(start) + i;  // counted from the top when top-down
    if (line >= s.height()) break;
    // For bottom-up output scan 0 is the lowest row: with height 10 and start 2, the first row
    // copied is surface row 7.
    const uint32_t *src = s.row(static_cast<int>(topDown ? line : s.height() - 1 - line));
    uint8_t *d = out + i * row;
    for (int x = 0; x < s.width(); ++x, d += bpp) {
      d[0] = static_cast<uint8_t>(src[x]);
      d[1] = static_cast<uint8_t>(src[x] >> 8);
      d[2] = static_cast<uint8_t>(src[x] >> 16);
      if (bpp == 4) d[3] = 0;
    }
    // Clears the padding so no stale bytes remain; a 5-pixel row at 24 bits has 15 bytes of colour
    // and 1 of padding.
    for (int64_t pad = static_cast<int64_t>(s.width()) * bpp; pad < row; ++pad)
      out[i * row + pad] = 0;
    ++copied;
  }
  return copied;
}
