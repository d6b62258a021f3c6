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

// The rows of an image, top row 0, each of 24-bit blue, green, red pixels
// padded to rowBytes.  row() answers null when the row cannot be read.
class RowSource {
 public:
  RowSource(int width, int height, int rowBytes)
      : width_(width), height_(height), rowBytes_(rowBytes) {}
  virtual ~RowSource() = default;
  virtual const uint8_t *row(int y) = 0;
  int width() const { return width_; }
  int height() const { return height_; }
  int rowBytes() const { return rowBytes_; }

 protected:
  const int width_, height_, rowBytes_;
};

// Rows that are all in memory already.
class MemoryRows : public RowSource {
 public:
  MemoryRows(const uint8_t *rows, int w, int h, int rowBytes)
      : RowSource(w, h, rowBytes), rows_(rows) {}
  const uint8_t *row(int y) override { return rows_ + static_cast<size_t>(y) * rowBytes_; }

 private:
  const uint8_t *rows_;
};

// The rows of a page bitmap, read with GetDIBits a band at a time: a page
// is never copied whole, and the band stays in the cache while it is
// written.
class BitmapRows : public RowSource {
 public:
  static constexpr int kBandRows = 32;
  BitmapRows(HBITMAP bitmap, int w, int h, int rowBytes)
      : RowSource(w, h, rowBytes),
        bitmap_(bitmap),
        band_(static_cast<size_t>(rowBytes) * static_cast<size_t>(h < kBandRows ? h : kBandRows)) {}
  const uint8_t *row(int y) override {
    if (y < bandStart_ || y >= bandStart_ + bandRows_) {
      // A band that ends or starts at y, whichever way the writer walks.
      int start = y < bandStart_ ? y - kBandRows + 1 : y;
      if (start < 0) start = 0;
      int rows = height_ - start < kBandRows ? height_ - start : kBandRows;
      BITMAPINFO info;
      memset(&info, 0, sizeof(info));
      info.bmiHeader.biSize = sizeof(info.bmiHeader);
      info.bmiHeader.biWidth = width_;
      info.bmiHeader.biHeight = -height_;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 24;
      info.bmiHeader.biCompression = BI_RGB;
      bandRows_ = 0;
      if (GetDIBits(nullptr, bitmap_, static_cast<unsigned>(start), static_cast<unsigned>(rows),
                    band_.data(), &info, DIB_RGB_COLORS) != rows)
        return nullptr;
      bandStart_ = start;
      bandRows_ = rows;
    }
    return band_.data() + static_cast<size_t>(y - bandStart_) * rowBytes_;
  }

 private:
  HBITMAP bitmap_;
  std::vector<uint8_t> band_;
  int bandStart_ = 0;
  int bandRows_ = 0;
};

// 24-bit BMP with the rows bottom-up and a positive height, as most readers
// expect.
bool writeBmp(FILE *f, RowSource &src, double dpi) {
  std::vector<uint8_t> head;
  uint32_t imageSize = static_cast<uint32_t>(src.rowBytes()) * static_cast<uint32_t>(src.height());
  uint32_t ppm = static_cast<uint32_t>(std::lround(dpi / 0.0254));
  head.push_back('B');
  head.push_back('M');
  put32(head, 54 + imageSize);
  put32(head, 0);
  put32(head, 54);
  put32(head, 40);
  put32(head, static_cast<uint32_t>(src.width()));
  put32(head, static_cast<uint32_t>(src.height()));
  put16(head, 1);
  put16(head, 24);
  put32(head, 0);
  put32(head, imageSize);
  put32(head, ppm);
  put32(head, ppm);
  put32(head, 0);
  put32(head, 0);
  if (fwrite(head.data(), 1, head.size(), f) != head.size()) return false;
  size_t rowBytes = static_cast<size_t>(src.rowBytes());
  for (int y = src.height() - 1; y >= 0; --y) {
    const uint8_t *row = src.row(y);
    if (!row || fwrite(row, 1, rowBytes, f) != rowBytes) return false;
  }
  return true;
}

// Binary PPM (P6) or PAM (P7, RGB): both want red, green, blue.
bool writeNetpbm(FILE *f, RowSource &src, bool pam) {
  int w = src.width(), h = src.height();
  if (pam)
    fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", w, h);
  else
    fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t *row = src.row(y);
    if (!row) return false;
    for (int x = 0; x < w; ++x) {
      rgb[3 * x] = row[3 * x + 2];
      rgb[3 * x + 1] = row[3 * x + 1];
      rgb[3 * x + 2] = row[3 * x];
    }
    if (fwrite(rgb.data(), 1, rgb.size(), f) != rgb.size()) return false;
  }
  return true;
}

// PNG tuned for rendered pages: their large areas of one colour compress
// well without a row filter at zlib's fastest level, five times faster than
// the library's defaults (adaptive filters, level 6) and a few per cent
// smaller on text pages.
bool writePng(FILE *f, RowSource &src, double dpi) {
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(src.width()),
               static_cast<png_uint_32>(src.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_uint_32 ppm = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
  png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_set_bgr(png);  // the rows are blue, green, red
  bool ok = true;
  for (int y = 0; ok && y < src.height(); ++y) {
    const uint8_t *row = src.row(y);
    if (row)
      png_write_row(png, row);
    else
      ok = false;
  }
  if (ok) png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return ok;
}

bool writeImage(RowSource &src, const std::string &path, ImageFormat format, double dpi,
                std::string *error) {
  bool toStdout = path == "-";
  FILE *f = toStdout ? stdout : fopen(path.c_str(), "wb");
  if (!f) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  bool ok = false;
  switch (format) {
    case ImageFormat::kPng:
      ok = writePng(f, src, dpi);
      break;
    case ImageFormat::kBmp:
      ok = writeBmp(f, src, dpi);
      break;
    case ImageFormat::kPpm:
    case ImageFormat::kPam:
      ok = writeNetpbm(f, src, format == ImageFormat::kPam);
      break;
  }
  if (toStdout ? fflush(f) != 0 : fclose(f) != 0) ok = false;
  if (!ok) *error = "could not write " + (toStdout ? std::string("standard output") : path);
  return ok;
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
  BitmapRows rows(bitmap, rec.bmWidth, rec.bmHeight, rec.bmWidthBytes);
  // The first band is read before the file is made, so that a bitmap that
  // cannot be read leaves no file.
  if (rec.bmHeight > 0 && !rows.row(0)) {
    *error = "could not read the bitmap";
    return false;
  }
  return writeImage(rows, path, format, dpi, error);
}

bool writeImageRows(uint8_t *rows, int w, int h, int rowBytes, const std::string &path,
                    ImageFormat format, double dpi, std::string *error) {
  MemoryRows src(rows, w, h, rowBytes);
  return writeImage(src, path, format, dpi, error);
}
