// The rasteriser driven by a byte program: path building, state changes,
// clips, fills, strokes, glyphs and image masks on a small bitmap.  Each
// operation takes an opcode byte and its operands; coordinates are read as
// raw doubles (so NaN, infinities and huge values all occur) or as small
// integers.  Painting operations are limited per input: a stroke of a long
// path as wide as the bitmap costs every edge on every row, and twenty of
// them in one input find nothing that one does not.
#include <cstring>

#include "raster/RenderedGlyph.h"
#include "raster/SplashPaint.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashVectorPath.h"

namespace {

struct Reader {
  const uint8_t *p, *end;
  bool more() const { return p < end; }
  uint8_t byte() { return p < end ? *p++ : 0; }
  double num() {
    uint8_t tag = byte();
    if (tag & 0x80) {
      double v = 0;
      if (end - p >= 8) {
        memcpy(&v, p, 8);
        p += 8;
      }
      return v;
    }
    return (int8_t)byte() * 0.5 + (tag & 0x7f) * 0.01;
  }
};

bool maskRow(void *data, uint8_t *row) {
  Reader *r = (Reader *)data;
  uint8_t b = r->byte();
  for (int i = 0; i < 8; ++i) row[i] = (b >> i) & 1;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  Reader in{data, data + size};
  uint8_t mode = in.byte() & 3;
  bool aa = in.byte() & 1;
  SplashRasterBitmap *bm = SplashRasterBitmap::create(33, 29, 4, mode, true, mode & 1);
  SplashRasterizer *r = SplashRasterizer::create(bm, aa, nullptr, nullptr);
  SplashColor white = {255, 255, 255};
  SplashRasterizer::eraseBitmap(r, white, 0);
  SplashVectorPath *path = SplashVectorPath::create();
  int ops = 0, paints = 0;
  const int kMaxPaints = 6;
  while (in.more() && ++ops < 200) {
    uint8_t op = in.byte() % 20;
    bool painting = op == 4 || op == 5 || op == 6 || op == 17 || op == 18;
    if (painting && ++paints > kMaxPaints) break;
    switch (op) {
      case 0:
        SplashVectorPath::beginSubpath(path, in.num(), in.num());
        break;
      case 1:
        SplashVectorPath::addLine(path, in.num(), in.num());
        break;
      case 2: {
        double v[6];
        for (double &x : v) x = in.num();
        SplashVectorPath::addCubic(path, v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      }
      case 3:
        SplashVectorPath::closeSubpath(path);
        break;
      case 4:
        SplashRasterizer::fillPath(r, path, in.byte() & 1);
        break;
      case 5:
        SplashRasterizer::strokePath(r, path);
        break;
      case 6:
        SplashRasterizer::intersectClipWithPath(r, path, in.byte() & 1);
        break;
      case 7:
        SplashRasterizer::setLineWidth(r, in.num());
        break;
      case 8:
        SplashRasterizer::setLineCap(r, in.byte() % 4);
        break;
      case 9:
        SplashRasterizer::setLineJoin(r, in.byte() % 4);
        break;
      case 10:
        SplashRasterizer::setMiterLimit(r, in.num());
        break;
      case 11: {
        double dash[4];
        int n = in.byte() % 5;
        for (int i = 0; i < n; ++i) dash[i] = in.num();
        SplashRasterizer::setLineDash(r, dash, n, in.num());
        break;
      }
      case 12: {
        double m[6];
        for (double &x : m) x = in.num();
        SplashRasterizer::setMatrix(r, m);
        break;
      }
      case 13:
        SplashRasterizer::pushState(r);
        break;
      case 14:
        SplashRasterizer::popState(r);
        break;
      case 15:
        SplashRasterizer::setFillAlpha(r, in.num());
        break;
      case 16:
        SplashRasterizer::setStrokeAdjust(r, in.byte() & 1);
        break;
      case 17: {
        double m[6];
        for (double &x : m) x = in.num();
        int h = 1 + in.byte() % 8;
        SplashRasterizer::fillMaskImage(r, maskRow, &in, 8, h, m, in.byte() & 1);
        break;
      }
      case 18: {
        uint8_t bits[8];
        for (uint8_t &b : bits) b = in.byte();
        RenderedGlyph g = {(int8_t)in.byte(), (int8_t)in.byte(), 4, 8, in.byte() & 1, bits, 0};
        if (g.antialiased) g.w = 1;
        SplashRasterizer::drawGlyphAt(r, in.num(), in.num(), &g);
        break;
      }
      case 19: {
        SplashColor c = {in.byte(), in.byte(), in.byte()};
        SplashRasterizer::setFillPaint(r, SplashPaint::makeSolid(c));
        SplashRasterizer::setStrokePaint(r, SplashPaint::makeSolid(c));
        break;
      }
    }
  }
  SplashRasterizer::blendOverBackground(r, white);
  SplashVectorPath::destroy(path);
  SplashRasterizer::destroy(r);
  SplashRasterBitmap::destroy(bm);
  return 0;
}
