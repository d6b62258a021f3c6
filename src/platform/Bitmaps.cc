// Bitmap objects of the drawing layer: 24-bit pixels in a process-wide table
// of live handles, so that a stale or foreign handle is refused rather than
// followed.
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/win32.h"

// Makes, describes, reads and deletes 24-bit bitmaps held in ordinary memory. CreateDIBitmap
// builds the object and enters its address in the live set as its last step; GetObjectA, GetDIBits
// and DeleteObject look the handle up there before they follow it. One lock guards the set, and
// the readers hold it through their copy, so a bitmap can't be freed under them.
struct HBITMAP__ {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> pixels;  // top-down rows of B, G, R, padded to 4 bytes
};

namespace {

std::mutex bitmapLock;
std::unordered_set<HBITMAP> &liveBitmaps() {
  static std::unordered_set<HBITMAP> *set = new std::unordered_set<HBITMAP>;
  return *set;
}

// Rounds up to whole 32-bit words: width 5 needs 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes
// for 15 bytes of colour.
int64_t rowBytes24(int64_t width) {
  return ((width * 24 + 31) / 32) * 4;
}

// The caller must hold bitmapLock.
bool isLive(HBITMAP bm) {
  return bm && liveBitmaps().count(bm) != 0;
}

}  // namespace

HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *info, UINT usage) {
  if (!header || header->biWidth <= 0 || header->biHeight == 0) return nullptr;
  int64_t w = header->biWidth;
  int64_t h = header->biHeight < 0 ? -(int64_t)header->biHeight : header->biHeight;
  int64_t row = rowBytes24(w);
  // The row is tested first so that row * h stays within 64 bits; the limit on the product also
  // keeps h within int32_t, even for the most negative biHeight.
  if (row > ((int64_t)1 << 31) || row * h > ((int64_t)1 << 31)) return nullptr;
  if (init & CBM_INIT) {
    if (!bits || !info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER &src = info->bmiHeader;
    if (src.biBitCount != 24 || src.biCompression != BI_RGB || src.biWidth != header->biWidth ||
        src.biHeight == 0)
      return nullptr;
  }
  HBITMAP bm = new (std::nothrow) HBITMAP__;
  if (!bm) return nullptr;
  bm->width = (int32_t)w;
  bm->height = (int32_t)h;
  try {
    bm->pixels.assign((size_t)(row * h), 0);
  } catch (const std::bad_alloc &) {
    delete bm;
    return nullptr;
  }
  if (init & CBM_INIT) {
    const BITMAPINFOHEADER &src = info->bmiHeader;
    int64_t srcH = src.biHeight < 0 ? -(int64_t)src.biHeight : src.biHeight;
    bool srcTopDown = src.biHeight < 0;
    const uint8_t *p = (const uint8_t *)bits;
    // Rows beyond a shorter source stay zero. With srcH = 3 and a bottom-up source, y = 0 reads
    // row 2.
    for (int64_t y = 0; y < h && y < srcH; ++y) {
      int64_t srcRow = srcTopDown ? y : srcH - 1 - y;
      memcpy(bm->pixels.data() + y * row, p + srcRow * row, (size_t)row);
    }
  }
  std::lock_guard<std::mutex> g(bitmapLock);
  liveBitmaps().insert(bm);
  return bm;
}

BOOL DeleteObject(HGDIOBJ object) {
  HBITMAP bm = (HBITMAP)object;
  {
    std::lock_guard<std::mutex> g(bitmapLock);
    if (!isLive(bm)) return FALSE;
    liveBitmaps().erase(bm);
  }
  // Once erased, the handle is refused everywhere, so the memory can be released outside the lock;
  // a second delete gets FALSE.
  delete bm;
  return TRUE;
}

int GetObjectA(HANDLE object, int size, LPVOID buffer) {
  HBITMAP bm = (HBITMAP)object;
  std::lock_guard<std::mutex> g(bitmapLock);
  if (!isLive(bm)) return 0;
  if (!buffer) return (int)sizeof(BITMAP);
  BITMAP rec;
  memset(&rec, 0, sizeof(rec));
  rec.bmWidth = bm->width;
  rec.bmHeight = bm->height;
  rec.bmWidthBytes = (LONG)rowBytes24(bm->width);
  rec.bmPlanes = 1;
  rec.bmBitsPixel = 24;
  int n = size < (int)sizeof(rec) ? size : (int)sizeof(rec);
  if (n <= 0) return 0;
  memcpy(buffer, &rec, (size_t)n);
  return n;
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO *info,
              UINT usage) {
  std::lock_guard<std::mutex> g(bitmapLock);
  if (!isLive(bitmap) || !info || usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER &h = info->bmiHeader;
  int64_t row = rowBytes24(bitmap->width);
  if (!bits) {
    h.biWidth = bitmap->width;
    // A negative height is left as it is, since its sign asks for top-down rows.
    if (h.biHeight >= 0) h.biHeight = bitmap->height;
    h.biPlanes = 1;
    if (h.biBitCount == 0) h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = (DWORD)(row * bitmap->height);
    return bitmap->height;
  }
  if (h.biBitCount != 24 || h.biCompression != BI_RGB || h.biWidth != bitmap->width) return 0;
  bool topDown = h.biHeight < 0;
  uint8_t *out = (uint8_t *)bits;
  int copied = 0;
  for (int64_t i = 0; i < lines; ++i) {
    int64_t line = (int64_t)start + i;  // counted from the top when top-down
    if (line >= bitmap->height) break;
    int64_t srcRow = topDown ? line : bitmap->height - 1 - line;
    memcpy(out + i * row, bitmap->pixels.data() + srcRow * row, (size_t)row);
    ++copied;
  }
  return copied;
}
