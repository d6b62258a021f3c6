#include "PageImage.h"

#include <png.h>
#include <strings.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tavi_bitmap.h"

namespace {

struct FormatName {
  const char *name;
  ImageFormat format;
};
const FormatName kFormats[] = {{"png", ImageFormat::kPng},
                               {"bmp", ImageFormat::kBmp},
                               {"ppm", ImageFormat::kPpm},
                               {"pam", ImageFormat::kPam}};

void put16(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// 24-bit BMP with the rows bottom-up and a positive height, as most readers
// expect.
bool writeBmp(FILE *f, int w, int h, int rowBytes, const uint8_t *rows, double dpi) {
  std::vector<uint8_t> head;
  uint32_t imageSize = static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(h);
  uint32_t ppm = static_cast<uint32_t>(std::lround(dpi / 0.0254));
  head.push_back('B');
  head.push_back('M');
  put32(head, 54 + imageSize);
  put32(head, 0);
  put32(head, 54);
  put32(head, 40);
  put32(head, static_cast<uint32_t>(w));
  put32(head, static_cast<uint32_t>(h));
  put16(head, 1);
  put16(head, 24);
  put32(head, 0);
  put32(head, imageSize);
  put32(head, ppm);
  put32(head, ppm);
  put32(head, 0);
  put32(head, 0);
  if (fwrite(head.data(), 1, head.size(), f) != head.size()) return false;
  for (int y = h - 1; y >= 0; --y)
    if (fwrite(rows + static_cast<size_t>(y) * rowBytes, 1, rowBytes, f) !=
        static_cast<size_t>(rowBytes))
      return false;
  return true;
}

// Binary PPM (P6) or PAM (P7, RGB): both want red, green, blue.
bool writeNetpbm(FILE *f, int w, int h, int rowBytes, const uint8_t *rows, bool pam) {
  if (pam)
    fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", w, h);
  else
    fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t *src = rows + static_cast<size_t>(y) * rowBytes;
    for (int x = 0; x < w; ++x) {
      rgb[3 * x] = src[3 * x + 2];
      rgb[3 * x + 1] = src[3 * x + 1];
      rgb[3 * x + 2] = src[3 * x];
    }
    if (fwrite(rgb.data(), 1, rgb.size(), f) != rgb.size()) return false;
  }
  return true;
}

// PNG tuned for rendered pages: their large areas of one colour compress
// well without a row filter at zlib's fastest level, five times faster than
// the library's defaults (adaptive filters, level 6) and a few per cent
// smaller on text pages.
bool writePng(FILE *f, int w, int h, int rowBytes, uint8_t *rows, double dpi) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_uint_32 ppm = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
  png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_set_bgr(png);  // the bitmap's rows are blue, green, red
  for (int y = 0; y < h; ++y) png_write_row(png, rows + static_cast<size_t>(y) * rowBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool imageFormatFromName(const std::string &name, ImageFormat *format) {
  for (const FormatName &f : kFormats)
    if (strcasecmp(name.c_str(), f.name) == 0) {
      *format = f.format;
      return true;
    }
  return false;
}

bool imageFormatFromPath(const std::string &path, ImageFormat *format) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return imageFormatFromName(path.substr(dot + 1), format);
}

bool writePageImage(HBITMAP bitmap, const std::string &path, ImageFormat format, double dpi,
                    std::string *error) {
  BITMAP rec;
  if (GetObjectA(bitmap, sizeof(rec), &rec) != static_cast<int>(sizeof(rec))) {
    *error = "not a bitmap";
    return false;
  }
  int w = rec.bmWidth, h = rec.bmHeight, rowBytes = rec.bmWidthBytes;
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * h);
  BITMAPINFO info;
  memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  if (GetDIBits(nullptr, bitmap, 0, static_cast<unsigned>(h), rows.data(), &info, DIB_RGB_COLORS) !=
      h) {
    *error = "could not read the bitmap";
    return false;
  }
  return writeImageRows(rows.data(), w, h, rowBytes, path, format, dpi, error);
}

bool writeImageRows(uint8_t *rows, int w, int h, int rowBytes, const std::string &path,
                    ImageFormat format, double dpi, std::string *error) {
  bool toStdout = path == "-";
  FILE *f = toStdout ? stdout : fopen(path.c_str(), "wb");
  if (!f) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  bool ok = false;
  switch (format) {
    case ImageFormat::kPng:
      ok = writePng(f, w, h, rowBytes, rows, dpi);
      break;
    case ImageFormat::kBmp:
      ok = writeBmp(f, w, h, rowBytes, rows, dpi);
      break;
    case ImageFormat::kPpm:
    case ImageFormat::kPam:
      ok = writeNetpbm(f, w, h, rowBytes, rows, format == ImageFormat::kPam);
      break;
  }
  if (toStdout ? fflush(f) != 0 : fclose(f) != 0) ok = false;
  if (!ok) *error = "could not write " + (toStdout ? std::string("standard output") : path);
  return ok;
}
