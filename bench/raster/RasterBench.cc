// Rasteriser benchmark: fills and strokes a fixed set of paths on a letter
// page at 150 dpi (BGR with alpha, as the viewer renders) and prints
// operations per second for each case, so that later changes can be
// compared run against run.
//
//   tavi_bench_raster [seconds per case]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "raster/SplashPaint.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashVectorPath.h"

namespace {

// The 8.5 inch width is written as 85 / 10 to stay in integers: 85 * 150 / 10 = 1275. A resolution
// that does not divide evenly is cut down, as 75 would give 637.
const int kDpi = 150;
const int kWidth = 85 * kDpi / 10, kHeight = 11 * kDpi;  // 1275 x 1650
// Pixels per point, about 2.083.
const double kScale = kDpi / 72.0;

// A glyph-like outline in a 1000-unit em: an "o" (two contours, the inner
// one reversed) beside a stem with a curved shoulder, as fonts draw them.
SplashVectorPath *glyphOutline() {
  SplashVectorPath *p = SplashVectorPath::create();
  auto ellipse = [p](double cx, double cy, double rx, double ry, bool reverse) {
    // The usual control-point distance for drawing a quarter circle of radius 1 as one cubic.
    const double k = 0.55228475;
    // Mirrors the curve vertically, so the contour starts at the same right-hand point but runs
    // the other way round.
    double s = reverse ? -1 : 1;
    SplashVectorPath::beginSubpath(p, cx + rx, cy);
    SplashVectorPath::addCubic(p, cx + rx, cy + s * k * ry, cx + k * rx, cy + s * ry, cx,
                               cy + s * ry);
    SplashVectorPath::addCubic(p, cx - k * rx, cy + s * ry, cx - rx, cy + s * k * ry, cx - rx, cy);
    SplashVectorPath::addCubic(p, cx - rx, cy - s * k * ry, cx - k * rx, cy - s * ry, cx,
                               cy - s * ry);
    SplashVectorPath::addCubic(p, cx + k * rx, cy - s * ry, cx + rx, cy - s * k * ry, cx + rx, cy);
    SplashVectorPath::closeSubpath(p);
  };
  ellipse(250, 250, 230, 260, false);
  // The opposite direction cancels the outer contour's winding, which leaves a hole under the
  // nonzero rule as well as the even-odd one.
  ellipse(250, 250, 140, 180, true);
  SplashVectorPath::beginSubpath(p, 560, 0);
  SplashVectorPath::addLine(p, 650, 0);
  SplashVectorPath::addLine(p, 650, 350);
  SplashVectorPath::addCubic(p, 700, 440, 800, 450, 840, 420);
  SplashVectorPath::addLine(p, 840, 0);
  SplashVectorPath::addLine(p, 930, 0);
  SplashVectorPath::addLine(p, 930, 440);
  SplashVectorPath::addCubic(p, 900, 520, 760, 540, 650, 440);
  SplashVectorPath::addLine(p, 650, 520);
  SplashVectorPath::addLine(p, 560, 520);
  SplashVectorPath::closeSubpath(p);
  return p;
}

// Forty diameters of a circle of radius 280 points about the page centre (306, 396), 4.5 degrees
// apart. Half a turn is enough, as each line reaches both sides.
SplashVectorPath *longLines() {
  SplashVectorPath *p = SplashVectorPath::create();
  for (int i = 0; i < 40; ++i) {
    double a = i * M_PI / 40;
    SplashVectorPath::beginSubpath(p, 306 - 280 * cos(a), 396 - 280 * sin(a));
    SplashVectorPath::addLine(p, 306 + 280 * cos(a), 396 + 280 * sin(a));
  }
  return p;
}

// A star with twelve points, its 24 corners alternating between radius 290 and 150. The loop runs
// to i = n and so returns to the first corner before the subpath is closed.
SplashVectorPath *largeShape() {
  SplashVectorPath *p = SplashVectorPath::create();
  const int n = 24;
  for (int i = 0; i <= n; ++i) {
    double a = 2 * M_PI * i / n, rad = (i % 2) ? 150 : 290;
    double x = 306 + rad * cos(a), y = 396 + rad * sin(a);
    if (i == 0)
      SplashVectorPath::beginSubpath(p, x, y);
    else
      SplashVectorPath::addLine(p, x, y);
  }
  SplashVectorPath::closeSubpath(p);
  return p;
}

// A fresh page with its rasterizer. It owns both, and the rasterizer, which draws into the bitmap,
// is destroyed first.
struct Bench {
  SplashRasterBitmap *bitmap;
  SplashRasterizer *r;
  explicit Bench(bool aa) {
    bitmap = SplashRasterBitmap::create(kWidth, kHeight, 4, splashModeBGR8, true, true);
    r = SplashRasterizer::create(bitmap, aa, nullptr, nullptr);
    SplashColor white = {255, 255, 255};
    SplashRasterizer::eraseBitmap(r, white, 0);
    SplashColor black = {20, 30, 40};
    SplashRasterizer::setFillPaint(r, SplashPaint::makeSolid(black));
    SplashRasterizer::setStrokePaint(r, SplashPaint::makeSolid(black));
  }
  ~Bench() {
    SplashRasterizer::destroy(r);
    SplashRasterBitmap::destroy(bitmap);
  }
  // Page space (points, y up) to the device at 150 dpi.
  void pageMatrix(double scale, double x, double y) {
    // The negative y scale turns the page over: with scale 1 and no offset, y = 0 lands on 1650,
    // the bottom edge, and y = 792 on 0.
    double m[6] = {kScale * scale, 0, 0, -kScale * scale, kScale * x, kScale * (792 - y)};
    SplashRasterizer::setMatrix(r, m);
  }
};

// op returns how many operations it did. The clock is read after each call, so at least one call
// is timed and the last may run past the limit; the rate uses the time really spent.
void run(const char *name, double seconds, const std::function<int()> &op) {
  op();  // warm up
  auto start = std::chrono::steady_clock::now();
  long ops = 0;
  double elapsed = 0;
  do {
    ops += op();
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (elapsed < seconds);
  printf("%-34s %12.0f ops/s\n", name, ops / elapsed);
}

}  // namespace

int main(int argc, char **argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 1.0;
  // Written as a negation so that NaN falls back to one second too, along with the 0 that atof
  // gives for text that is no number.
  if (!(seconds > 0)) seconds = 1.0;
  SplashVectorPath *glyph = glyphOutline();
  SplashVectorPath *lines = longLines();
  SplashVectorPath *shape = largeShape();
  printf("raster benchmark: %d x %d BGR page with alpha (150 dpi)\n", kWidth, kHeight);

  for (int aa = 1; aa >= 0; --aa) {
    std::string suffix = aa ? " (aa)" : "";
    {
      // Each case builds its own Bench, so that matrix, line width and dash settings do not carry
      // over into the next.
      Bench b(aa);
      run(("glyph fills 10pt" + suffix).c_str(), seconds, [&] {
        // One line of 60 glyphs, as a text-heavy page draws them.
        for (int i = 0; i < 60; ++i) {
          // 0.01 brings the 1000-unit em to 10 points. A 9 point advance is 18.75 pixels, so
          // glyphs fall on varying fractions of a pixel; the last starts at x = 567 on the 612
          // point page.
          b.pageMatrix(0.01, 36 + i * 9, 700 - (i % 7) * 0.37);
          SplashRasterizer::fillPath(b.r, glyph, false);
        }
        return 60;
      });
    }
    {
      Bench b(aa);
      b.pageMatrix(1, 0, 0);
      SplashRasterizer::setLineWidth(b.r, 0.5);
      run(("thin strokes 0.5pt x40" + suffix).c_str(), seconds, [&] {
        SplashRasterizer::strokePath(b.r, lines);
        // The whole path of 40 lines counts as one operation, unlike the glyph case, which counts
        // single glyphs.
        return 1;
      });
    }
    {
      Bench b(aa);
      b.pageMatrix(1, 0, 0);
      run(("large fill" + suffix).c_str(), seconds, [&] {
        SplashRasterizer::fillPath(b.r, shape, true);
        return 1;
      });
    }
    {
      Bench b(aa);
      b.pageMatrix(1, 0, 0);
      SplashRasterizer::setLineWidth(b.r, 3);
      SplashRasterizer::setLineJoin(b.r, 1);
      SplashRasterizer::setLineCap(b.r, 1);
      const double dash[2] = {6, 3};
      SplashRasterizer::setLineDash(b.r, dash, 2, 0);
      run(("dashed round strokes 3pt" + suffix).c_str(), seconds, [&] {
        SplashRasterizer::strokePath(b.r, shape);
        return 1;
      });
    }
  }
  {
    // No line width is set, so this case depends on the width a new rasterizer starts with.
    Bench b(false);
    b.pageMatrix(1, 0, 0);
    run("hairlines x40", seconds, [&] {
      SplashRasterizer::strokePath(b.r, lines);
      return 1;
    });
  }
  {
    Bench b(false);
    SplashColor white = {255, 255, 255};
    run("erase and flatten page", seconds, [&] {
      // Erasing in each pass undoes the previous flattening, so that the blend meets the same page
      // every time. The figure covers both steps.
      SplashRasterizer::eraseBitmap(b.r, white, 0);
      SplashRasterizer::blendOverBackground(b.r, white);
      return 1;
    });
  }
  SplashVectorPath::destroy(glyph);
  SplashVectorPath::destroy(lines);
  SplashVectorPath::destroy(shape);
  return 0;
}
