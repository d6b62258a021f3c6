#include "PageImage.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
// The drawing layer's calls for reading a bitmap, as the library provides
// them where the system has none.
extern "C" {
struct HostBitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct HostBitmapInfo {
  HostBitmapInfoHeader bmiHeader;
  uint8_t bmiColors[4];
};
struct HostBitmap {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void *bmBits;
};
int GetObjectA(void *object, int size, void *buffer);
int GetDIBits(HDC dc, HBITMAP bitmap, unsigned start, unsigned lines, void *bits,
              HostBitmapInfo *info, unsigned usage);
}
typedef HostBitmap BITMAP;
typedef HostBitmapInfo BITMAPINFO;
#define BI_RGB 0
#define DIB_RGB_COLORS 0
#endif

namespace {

bool endsWith(const std::string &s, const char *suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

void put16(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

bool writeBmp(FILE *f, int w, int h, int rowBytes, const std::vector<uint8_t> &rows) {
  // Rows go bottom-up with a positive height, as most readers expect.
  std::vector<uint8_t> head;
  uint32_t imageSize = (uint32_t)rowBytes * (uint32_t)h;
  head.push_back('B');
  head.push_back('M');
  put32(head, 54 + imageSize);
  put32(head, 0);
  put32(head, 54);
  put32(head, 40);
  put32(head, (uint32_t)w);
  put32(head, (uint32_t)h);
  put16(head, 1);
  put16(head, 24);
  put32(head, 0);
  put32(head, imageSize);
  for (int i = 0; i < 4; ++i) put32(head, 0);
  if (fwrite(head.data(), 1, head.size(), f) != head.size()) return false;
  for (int y = h - 1; y >= 0; --y)
    if (fwrite(rows.data() + (size_t)y * rowBytes, 1, rowBytes, f) != (size_t)rowBytes)
      return false;
  return true;
}

bool writePng(FILE *f, int w, int h, int rowBytes, const std::vector<uint8_t> &rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<uint8_t> rgb((size_t)w * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    const uint8_t *src = rows.data() + (size_t)y * rowBytes;
    for (int x = 0; x < w; ++x) {
      rgb[3 * x] = src[3 * x + 2];
      rgb[3 * x + 1] = src[3 * x + 1];
      rgb[3 * x + 2] = src[3 * x];
    }
    png_write_row(png, rgb.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writePageImage(HBITMAP bitmap, const std::string &path, std::string *error) {
  BITMAP rec;
  if (GetObjectA(bitmap, sizeof(rec), &rec) != (int)sizeof(rec)) {
    *error = "not a bitmap";
    return false;
  }
  int w = rec.bmWidth, h = rec.bmHeight, rowBytes = rec.bmWidthBytes;
  std::vector<uint8_t> rows((size_t)rowBytes * h);
  BITMAPINFO info;
  memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  if (GetDIBits(nullptr, bitmap, 0, (unsigned)h, rows.data(), &info, DIB_RGB_COLORS) != h) {
    *error = "could not read the bitmap";
    return false;
  }
  return writeImageRows(rows, w, h, rowBytes, path, error);
}

bool writeImageRows(const std::vector<uint8_t> &rows, int w, int h, int rowBytes,
                    const std::string &path, std::string *error) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) {
    *error = "could not open " + path;
    return false;
  }
  bool ok = endsWith(path, ".png") ? writePng(f, w, h, rowBytes, rows)
                                   : writeBmp(f, w, h, rowBytes, rows);
  if (fclose(f) != 0) ok = false;
  if (!ok) *error = "could not write " + path;
  return ok;
}
