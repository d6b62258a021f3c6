// Small helpers shared by the rasteriser tests: owned bitmaps and
// rasterisers, paths built from point lists, and pixel reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "raster/SplashPaint.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashVectorPath.h"

namespace raster_test {

struct BitmapDeleter {
  void operator()(SplashRasterBitmap *b) const { SplashRasterBitmap::destroy(b); }
};
struct RasterizerDeleter {
  void operator()(SplashRasterizer *r) const { SplashRasterizer::destroy(r); }
};
struct PathDeleter {
  void operator()(SplashVectorPath *p) const { SplashVectorPath::destroy(p); }
};
typedef std::unique_ptr<SplashRasterBitmap, BitmapDeleter> BitmapPtr;
typedef std::unique_ptr<SplashRasterizer, RasterizerDeleter> RasterizerPtr;
typedef std::unique_ptr<SplashVectorPath, PathDeleter> PathPtr;

inline BitmapPtr makeBitmap(int w, int h, SplashPixelMode mode, bool alpha = false,
                            int padding = 1) {
  return BitmapPtr(SplashRasterBitmap::create(w, h, padding, mode, alpha, true));
}

// A rasteriser on the bitmap, erased to white with the given alpha.
inline RasterizerPtr makeRasterizer(SplashRasterBitmap *bm, bool aa = false, uint8_t alpha = 255) {
  RasterizerPtr r(SplashRasterizer::create(bm, aa, nullptr, nullptr));
  SplashColor white = {255, 255, 255};
  SplashRasterizer::eraseBitmap(r.get(), white, alpha);
  return r;
}

inline void setFill(SplashRasterizer *r, uint8_t red, uint8_t green, uint8_t blue) {
  SplashColor c = {red, green, blue};
  SplashRasterizer::setFillPaint(r, SplashPaint::makeSolid(c));
}

inline void setStroke(SplashRasterizer *r, uint8_t red, uint8_t green, uint8_t blue) {
  SplashColor c = {red, green, blue};
  SplashRasterizer::setStrokePaint(r, SplashPaint::makeSolid(c));
}

// A path of closed polygons (closed = true) or open polylines.
inline PathPtr polygon(const std::vector<std::pair<double, double>> &pts, bool closed = true) {
  PathPtr p(SplashVectorPath::create());
  for (size_t i = 0; i < pts.size(); ++i) {
    if (i == 0)
      SplashVectorPath::beginSubpath(p.get(), pts[i].first, pts[i].second);
    else
      SplashVectorPath::addLine(p.get(), pts[i].first, pts[i].second);
  }
  if (closed) SplashVectorPath::closeSubpath(p.get());
  return p;
}

inline PathPtr rect(double x0, double y0, double x1, double y1) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Four cubic arcs approximating a circle.
inline PathPtr circle(double cx, double cy, double rad) {
  const double k = 0.55228475 * rad;
  PathPtr p(SplashVectorPath::create());
  SplashVectorPath::beginSubpath(p.get(), cx + rad, cy);
  SplashVectorPath::addCubic(p.get(), cx + rad, cy + k, cx + k, cy + rad, cx, cy + rad);
  SplashVectorPath::addCubic(p.get(), cx - k, cy + rad, cx - rad, cy + k, cx - rad, cy);
  SplashVectorPath::addCubic(p.get(), cx - rad, cy - k, cx - k, cy - rad, cx, cy - rad);
  SplashVectorPath::addCubic(p.get(), cx + k, cy - rad, cx + rad, cy - k, cx + rad, cy);
  SplashVectorPath::closeSubpath(p.get());
  return p;
}

inline int gray(const SplashRasterBitmap *bm, int x, int y) {
  SplashColor c = {0, 0, 0};
  SplashRasterBitmap::readPixel(bm, x, y, c);
  return c[0];
}

// Rows of a mono 8-bit bitmap as text: '#' black, '.' white, '+' anything else.
inline std::string picture(const SplashRasterBitmap *bm) {
  std::string s;
  for (int y = 0; y < bm->height; ++y) {
    for (int x = 0; x < bm->width; ++x) {
      int v = gray(bm, x, y);
      s += v == 0 ? '#' : v == 255 ? '.' : '+';
    }
    s += '\n';
  }
  return s;
}

inline int countDark(const SplashRasterBitmap *bm) {
  int n = 0;
  for (int y = 0; y < bm->height; ++y)
    for (int x = 0; x < bm->width; ++x) n += gray(bm, x, y) != 255;
  return n;
}

// Total ink of a mono 8-bit bitmap erased to white, in pixels of full black.
inline double ink(const SplashRasterBitmap *bm) {
  double t = 0;
  for (int y = 0; y < bm->height; ++y)
    for (int x = 0; x < bm->width; ++x) t += (255 - gray(bm, x, y)) / 255.0;
  return t;
}

}  // namespace raster_test
