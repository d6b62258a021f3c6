// The XML export's vector graphics and images: each stroke, fill and clip as
// an element holding its path in device coordinates; each image resampled to
// its box in device pixels, written as a 24-bit BMP into the side folder and
// named by an Image element.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "content/ImageColorDecoder.h"
#include "export/BmpHeader.h"
#include "export/ExportPath.h"
#include "export/XmlOutputDev.h"
#include "stream/ImageRowReader.h"
#include "stream/Stream.h"

namespace {

// A BMP larger than this (256 MB), or wider or taller than kMaxImageSide
// pixels, is not written; its element still is.
const int64_t kMaxImageBytes = int64_t{1} << 28;
// The side cap also bounds the per-column sums of writeImage: at 1048576 columns with four 8-byte
// sums each, 32 MB.
const int64_t kMaxImageSide = int64_t{1} << 20;

int saturate(double v) {
  // NaN is the one value unequal to itself. Converting a double outside the range of int is
  // undefined, hence the limits before the cast.
  if (!(v == v)) return 0;
  if (v >= INT_MAX) return INT_MAX;
  if (v <= INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Takes 16.16 fixed point, where 65536 is 1.0, and rounds: 32768 gives 8388608 >> 16 = 128. The
// 64-bit argument keeps the product from overflowing, and the clamp takes care of values outside 0
// to 1.
int toByte(int64_t fixed) {
  int64_t v = (fixed * 255 + 0x8000) >> 16;
  return static_cast<int>(std::clamp<int64_t>(v, 0, 255));
}

std::string colorText(const GfxFixedRGB &rgb) {
  char buf[8];
  std::snprintf(buf, sizeof(buf), "%.2x%.2x%.2x", toByte(rgb.r), toByte(rgb.g), toByte(rgb.b));
  return buf;
}

// Where the image lands in device pixels (see XmlOutputDev::writeImage).
struct ImageGeometry {
  // True when the image's x axis runs mainly along the device's y axis.
  bool rotated;
  double shX, shY;
  int64_t width, height;  // W and H: the box in destination pixels
  int dirX, dirY;
  // Extremes of the four corner pixels, so right and bottom name the last pixel, not the one after
  // it.
  int left, top, right, bottom;
  int64_t bitmapWidth, bitmapHeight;
};

// False when the transformation collapses the image or the box is smaller
// than one pixel.
bool placeImage(const double *m, bool mask, ImageGeometry *g) {
  double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  // A nonzero determinant keeps the divisions below defined: the larger of |a| and |b| is the
  // divisor, and sy equals the determinant over it, up to sign, so neither is zero.
  if (std::fabs(a * d - b * c) < 1e-6) return false;
  g->rotated = std::fabs(b) > std::fabs(a);
  double sx, sy;
  if (!g->rotated) {
    sx = a;
    sy = b * c / a - d;
    g->shX = b / a;
    g->shY = -c / sy;
  } else {
    sx = -b;
    sy = a * d / b - c;
    g->shX = -a / b;
    g->shY = d / sy;
  }
  // The image of (0, 1), the corner of the unit square where an image's first row starts. With a =
  // 100, d = -50, e = 20, f = 80 and b = c = 0 it is (20, 30), and the box comes out as 20 to 119
  // by 30 to 79.
  double x0 = std::trunc(e + c + 0.5), y0 = std::trunc(f + d + 0.5);
  // Running backwards from an edge at x, the first pixel covered is x - 1. Masks go without this
  // step.
  if (!mask) {
    if (sx < 0) x0 -= 1;
    if (sy < 0) y0 -= 1;
  }
  double w = std::ceil(std::fabs(sx)), h = std::ceil(std::fabs(sy));
  // ceil has given a side of 0.3 one whole pixel, so thin images pass. The negated tests also turn
  // away NaN.
  if (!(w >= 1) || !(h >= 1)) return false;
  g->dirX = sx >= 0 ? 1 : -1;
  g->dirY = sy >= 0 ? 1 : -1;
  // The four corner pixels, u along the main axis and v across it, found by the same shear steps
  // that writeImage applies to each pixel; the two must change together, or the element's box and
  // the bitmap drift apart.
  double u[4], v[4];
  u[0] = 0;
  v[0] = 0;
  u[1] = (w - 1) * g->dirX;
  v[1] = std::trunc(u[1] * g->shX + 0.5);
  double t = std::trunc((h - 1) * g->dirY * g->shY + 0.5);
  u[2] = t;
  v[2] = std::trunc(t * g->shX + 0.5) + (h - 1) * g->dirY;
  u[3] = t + (w - 1) * g->dirX;
  v[3] = std::trunc(u[3] * g->shX + 0.5) + (h - 1) * g->dirY;
  double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
  for (int i = 0; i < 4; ++i) {
    double x = g->rotated ? x0 + v[i] : x0 + u[i];
    double y = g->rotated ? y0 - u[i] : y0 + v[i];
    xMin = std::min(xMin, x);
    xMax = std::max(xMax, x);
    yMin = std::min(yMin, y);
    yMax = std::max(yMax, y);
  }
  g->left = saturate(xMin);
  g->right = saturate(xMax);
  g->top = saturate(yMin);
  g->bottom = saturate(yMax);
  // Sides beyond the cap are kept at the cap + 1 so that they fail the size
  // test without overflowing.
  g->width = static_cast<int64_t>(std::min(w, static_cast<double>(kMaxImageSide + 1)));
  g->height = static_cast<int64_t>(std::min(h, static_cast<double>(kMaxImageSide + 1)));
  g->bitmapWidth = g->rotated ? g->height : g->width;
  g->bitmapHeight = g->rotated ? g->width : g->height;
  return true;
}

}  // namespace

void XmlOutputDev::updateLineWidth(GraphicsState *state) {
  if (options_ & xmlExportGraph) lineWidth_ = state->transformedLineWidth();
}

void XmlOutputDev::updateFillColor(GraphicsState *state) {
  if (!(options_ & xmlExportGraph)) return;
  GfxFixedRGB rgb;
  state->getFillRGB(&rgb);
  fillColor_ = colorText(rgb);
}

void XmlOutputDev::updateStrokeColor(GraphicsState *state) {
  if (!(options_ & xmlExportGraph)) return;
  GfxFixedRGB rgb;
  state->getStrokeRGB(&rgb);
  strokeColor_ = colorText(rgb);
}

void XmlOutputDev::writePaths(GraphicsState *state) {
  GraphicsPath *path = state->getPath();
  if (!path) return;
  std::string out;
  for (int i = 0; i < path->getNumSubpaths(); ++i) {
    GraphicsSubpath *sub = path->getSubpath(i);
    out += std::string("\t\t\t<Path Closed=\"") + (sub->isClosed() ? "true" : "false") + "\">\r\n";
    for (int j = 0; j < sub->getNumPoints(); ++j) {
      double x, y;
      state->transform(sub->getX(j), sub->getY(j), &x, &y);
      out += std::string("\t\t\t\t<Point Curve=\"") + (sub->getCurve(j) ? "true" : "false") +
             "\" x=\"" + rounded(x) + "\" y=\"" + rounded(y) + "\"/>\r\n";
    }
    out += "\t\t\t</Path>\r\n";
  }
  write(out);
}

// Page display clips to the crop box without a clip operation; the page's
// graphics start with that clip as a closed rectangle.
void XmlOutputDev::writeCropClip(GraphicsState *state) {
  // Five points, the first repeated, so the outline is closed by its points as well as by the
  // Closed attribute. The caller tests the graph flag.
  const double xs[5] = {state->px1, state->px2, state->px2, state->px1, state->px1};
  const double ys[5] = {state->py1, state->py1, state->py2, state->py2, state->py1};
  std::string out = "\t\t<Clip Rule=\"Winding\">\r\n\t\t\t<Path Closed=\"true\">\r\n";
  for (int i = 0; i < 5; ++i) {
    double x, y;
    state->transform(xs[i], ys[i], &x, &y);
    out += "\t\t\t\t<Point Curve=\"false\" x=\"" + rounded(x) + "\" y=\"" + rounded(y) + "\"/>\r\n";
  }
  write(out + "\t\t\t</Path>\r\n\t\t</Clip>\r\n");
}

void XmlOutputDev::writeGraphic(GraphicsState *state, const std::string &open, const char *close) {
  // The one flag test for all five path operators, which call this after building their opening
  // tag.
  if (!(options_ & xmlExportGraph)) return;
  write(open);
  writePaths(state);
  write(close);
}

void XmlOutputDev::stroke(GraphicsState *state) {
  // Half is added and the cast truncates: 2.6 gives 3, and a hairline of 0.2 is lifted to 1.
  int width = saturate(std::max(1.0, lineWidth_ + 0.5));
  writeGraphic(state,
               "\t\t<Stroke LineWidth=\"" + std::to_string(width) + "\" Color=\"#" + strokeColor_ +
                   "\">\r\n",
               "\t\t</Stroke>\r\n");
}

void XmlOutputDev::fill(GraphicsState *state) {
  writeGraphic(state, "\t\t<Fill Rule=\"Winding\" Color=\"#" + fillColor_ + "\">\r\n",
               "\t\t</Fill>\r\n");
}

void XmlOutputDev::eoFill(GraphicsState *state) {
  writeGraphic(state, "\t\t<Fill Rule=\"EvenOdd\" Color=\"#" + fillColor_ + "\">\r\n",
               "\t\t</Fill>\r\n");
}

void XmlOutputDev::clip(GraphicsState *state) {
  writeGraphic(state, "\t\t<Clip Rule=\"Winding\">\r\n", "\t\t</Clip>\r\n");
}

void XmlOutputDev::eoClip(GraphicsState *state) {
  writeGraphic(state, "\t\t<Clip Rule=\"EvenOdd\">\r\n", "\t\t</Clip>\r\n");
}

void XmlOutputDev::drawImageMask(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                                 int height, bool invert, bool inlineImg) {
  // An image without pixels must not reach writeImage, where a width of 0 would put box starts at
  // -1. The base class takes these cases and this class writes no element.
  if (!(options_ & xmlExportEmbeddedImage) || width < 1 || height < 1) {
    OutputDev::drawImageMask(state, ref, str, width, height, invert, inlineImg);
    return;
  }
  writeImage(state, str, width, height, nullptr, nullptr, inlineImg, true, invert);
}

void XmlOutputDev::drawImage(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                             int height, ImageColorDecoder *colorMap, const int *maskColors,
                             bool inlineImg) {
  if (!(options_ & xmlExportEmbeddedImage) || width < 1 || height < 1 || !colorMap->isOk()) {
    OutputDev::drawImage(state, ref, str, width, height, colorMap, maskColors, inlineImg);
    return;
  }
  writeImage(state, str, width, height, colorMap, maskColors, inlineImg, false, false);
}

// The image is resampled by boxes: destination row y takes ys source rows
// and destination column x xs source columns, the steps spreading the
// remainder of the integer division evenly (an enlarged image repeats a row
// or a column).  Each destination pixel is the mean of its box, and the
// sums are kept per destination column as the source rows arrive, so only
// one source row is held at a time.
void XmlOutputDev::writeImage(GraphicsState *state, Stream *str, int width, int height,
                              ImageColorDecoder *colorMap, const int *maskColors, bool inlineImg,
                              bool mask, bool invert) {
  ImageGeometry g;
  // A collapsed image has no box, so no element is written; the base class still gets the stream.
  if (!placeImage(state->getCTM(), mask, &g)) {
    if (mask)
      OutputDev::drawImageMask(state, nullptr, str, width, height, invert, inlineImg);
    else
      OutputDev::drawImage(state, nullptr, str, width, height, colorMap, maskColors, inlineImg);
    return;
  }
  int comps = mask ? 1 : colorMap->getNumPixelComps();
  int bits = mask ? 1 : colorMap->getBits();
  int64_t rowSize = BmpHeader::rowSize(g.bitmapWidth);
  int64_t dataSize = rowSize * g.bitmapHeight;
  int64_t rowValues = static_cast<int64_t>(width) * comps;
  // placeImage caps both sides at 1048577, so dataSize cannot overflow 64 bits before it is
  // tested. The test of rowValues * bits keeps the bit count of a source row within int.
  bool writeFile = g.width <= kMaxImageSide && g.height <= kMaxImageSide && rowSize > 0 &&
                   dataSize + BmpHeader::kSize <= kMaxImageBytes && rowValues * bits < INT_MAX &&
                   !folder_.empty();

  std::string fileName;
  if (writeFile) {
    // Starts white, which the pixels keep where a colour key, a mask or the slant of the image
    // leaves them unpainted.
    std::vector<uint8_t> bitmap(static_cast<size_t>(dataSize), 0xff);
    const int64_t bw = g.bitmapWidth, bh = g.bitmapHeight;
    const int64_t outW = g.width, outH = g.height;

    // Column boxes: start and width in source columns.
    std::vector<int> boxStart(static_cast<size_t>(outW)), boxWidth(static_cast<size_t>(outW));
    {
      // 10 source columns into 4: quotient 2, remainder 2, so boxes start at 0, 2, 5, 7 with
      // widths 2, 3, 2, 3. 2 into 4: the quotient is 0 and the starts are 0, 0, 1, 1, each box
      // widened to 1.
      int64_t xq = width / outW, xr = width % outW, acc = 0, cx = 0;
      for (int64_t x = 0; x < outW; ++x) {
        acc += xr;
        int64_t xs = xq;
        if (acc >= outW) {
          ++xs;
          acc -= outW;
        }
        int64_t start = std::min<int64_t>(cx, width - 1);
        boxStart[x] = static_cast<int>(start);
        boxWidth[x] = static_cast<int>(std::min<int64_t>(std::max<int64_t>(xs, 1), width - start));
        cx += xs;
      }
    }

    // Colours of single-component images of up to 8 bits, looked up.
    std::vector<GfxFixedRGB> lookup;
    // At most 256 conversions here replace one for each source pixel read below.
    if (!mask && comps == 1 && bits <= 8) {
      lookup.resize(size_t{1} << bits);
      for (size_t i = 0; i < lookup.size(); ++i) {
        uint8_t sample = static_cast<uint8_t>(i);
        colorMap->rgbOf(&sample, &lookup[i]);
      }
    }
    GfxFixedRGB fill = {0, 0, 0};
    // Taken from the state because fillColor_ is kept up only with the graph flag.
    if (mask) state->getFillRGB(&fill);

    // Per destination column: the sums of red, green, blue and the masked
    // flag (images), or of the sample (masks).
    std::vector<uint64_t> sums(static_cast<size_t>(outW) * 4, 0);
    int64_t rowsInSums = 0;
    std::unique_ptr<ImageRowReader> reader(
        new ImageRowReader(str, width, comps, bits, mask ? nullptr : colorMap->getSampleMap()));
    if (!mask) reader->setColorKey(maskColors);
    reader->reset();
    int64_t yq = height / outH, yr = height % outH, yAcc = 0, previousStep = 1;
    for (int64_t y = 0; y < outH; ++y) {
      yAcc += yr;
      int64_t ys = yq;
      if (yAcc >= outH) {
        ++ys;
        yAcc -= outH;
      }
      // When enlarging, the step is applied one row late: with 2 source rows into 4 the steps are
      // 0, 1, 0, 1 but the rows read are 1, 0, 1, 0, which shows source rows 1, 1, 2, 2. Starting
      // previousStep at 1 makes the first pass read a row.
      int64_t rows = yq > 0 ? ys : previousStep;
      previousStep = ys;
      if (rows > 0) {
        // Cleared only when new rows come: with rows at 0 the sums and rowsInSums of the last row
        // serve again, which is how an enlarged image repeats it.
        std::fill(sums.begin(), sums.end(), 0);
        rowsInSums = rows;
        for (int64_t r = 0; r < rows; ++r) {
          const uint8_t *row = reader->readRow();
          const uint8_t *keyed = reader->keyedRow();
          for (int64_t x = 0; x < outW; ++x) {
            uint64_t *s = &sums[static_cast<size_t>(x) * 4];
            int end = boxStart[x] + boxWidth[x];
            for (int sx = boxStart[x]; sx < end; ++sx) {
              const uint8_t *p = row + static_cast<size_t>(sx) * comps;
              if (mask) {
                // Counts the samples that leave the background as it is: 1, or 0 when inverted.
                s[0] += (p[0] ? 1 : 0) ^ (invert ? 1 : 0);
                continue;
              }
              GfxFixedRGB rgb;
              if (!lookup.empty())
                rgb = lookup[p[0]];
              else
                colorMap->rgbOf(p, &rgb);
              s[0] += static_cast<uint64_t>(std::max(rgb.r, 0));
              s[1] += static_cast<uint64_t>(std::max(rgb.g, 0));
              s[2] += static_cast<uint64_t>(std::max(rgb.b, 0));
              // The reader compares the full samples with the key's ranges.
              if (maskColors) s[3] += keyed[sx];
            }
          }
        }
      }
      // Slants the image: y shifts px along the main axis, then px shifts py across it, as in
      // placeImage.
      double tY = std::trunc(static_cast<double>(y) * g.dirY * g.shY + 0.5);
      for (int64_t x = 0; x < outW; ++x) {
        const uint64_t *s = &sums[static_cast<size_t>(x) * 4];
        uint64_t count = static_cast<uint64_t>(rowsInSums) * static_cast<uint64_t>(boxWidth[x]);
        if (count == 0) continue;
        double px = static_cast<double>(x) * g.dirX + tY;
        double py = std::trunc(px * g.shX + 0.5) + static_cast<double>(y) * g.dirY;
        double column, rowFromTop;
        if (!g.rotated) {
          column = px;
          rowFromTop = py;
        } else {
          column = py;
          rowFromTop = px > 0 ? static_cast<double>(bh) - px - 1 : -px;
        }
        if (column < 0) column += static_cast<double>(bw);
        if (rowFromTop < 0) rowFromTop += static_cast<double>(bh);
        // The bitmap has the unslanted sides, so a slant can carry a pixel past them; it is
        // dropped, which also keeps the write below within the buffer.
        if (column < 0 || column >= static_cast<double>(bw) || rowFromTop < 0 ||
            rowFromTop >= static_cast<double>(bh))
          continue;
        // BMP data run bottom row first: with 50 rows, the top one is data row 49.
        int64_t dataRow = bh - 1 - static_cast<int64_t>(rowFromTop);
        uint8_t *pixel =
            &bitmap[static_cast<size_t>(dataRow * rowSize + static_cast<int64_t>(column) * 3)];
        if (mask) {
          // The share of the box that keeps the background: 0.5 with black on white gives
          // trunc(127.5 + 0.5) = 128. fillParts follows the byte order of the BMP, blue first.
          double a = static_cast<double>(s[0]) / static_cast<double>(count);
          const int fillParts[3] = {fill.b, fill.g, fill.r};
          for (int k = 0; k < 3; ++k) {
            double present = pixel[k] / 255.0, f = fillParts[k] / 65536.0;
            double v = std::trunc((a * present + (1 - a) * f) * 255 + 0.5);
            pixel[k] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
          }
        } else {
          // With 4 samples in the box, 3 keyed ones leave the pixel as it is; with 2, the mean of
          // all 4 is painted, keyed ones included.
          if (maskColors && static_cast<double>(s[3]) / static_cast<double>(count) >= 0.75)
            continue;
          pixel[0] = static_cast<uint8_t>(toByte(static_cast<int64_t>(s[2] / count)));
          pixel[1] = static_cast<uint8_t>(toByte(static_cast<int64_t>(s[1] / count)));
          pixel[2] = static_cast<uint8_t>(toByte(static_cast<int64_t>(s[0] / count)));
        }
      }
    }
    // Destroys the reader, unlike reader->reset() above, before the stream it reads is closed.
    reader.reset();

    char hex[16];
    std::snprintf(hex, sizeof(hex), "%X", str->getPosition());
    fileName = folder_ + "/Image" + hex + ".bmp";
    str->close();
    uint8_t header[BmpHeader::kSize];
    int fd = -1;
    if (BmpHeader::fill(header, bw, bh, dataSize, 0))
      fd = ExportPath::createTruncated(fileName, true);
    if (fd >= 0) {
      bool ok = ExportPath::writeAll(fd, header, sizeof(header)) &&
                ExportPath::writeAll(fd, bitmap.data(), bitmap.size());
      ExportPath::finish(fd, ok);
    }
  } else {
    // Too large to write: the data are passed over and the element written.
    if (mask)
      OutputDev::drawImageMask(state, nullptr, str, width, height, invert, inlineImg);
    else
      OutputDev::drawImage(state, nullptr, str, width, height, colorMap, maskColors, inlineImg);
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%X", str->getPosition());
    fileName = (folder_.empty() ? std::string(".") : folder_) + "/Image" + hex + ".bmp";
  }

  std::string element =
      "\t\t<Image Source=\"" + escapeAttribute(fileName.c_str(), false, unicode_) + "\" Left=\"" +
      std::to_string(g.left) + "\" Top=\"" + std::to_string(g.top) + "\" Right=\"" +
      std::to_string(g.right) + "\" Bottom=\"" + std::to_string(g.bottom) + "\"";
  if (!mask) {
    // Source pixels per inch of the box: 400 columns over a difference of 99 at 72 dpi give 291.
    // Subtracting as doubles avoids int overflow with saturated edges, and a box one pixel wide
    // gives 0. Masks state no resolution.
    double dx = static_cast<double>(g.right) - g.left, dy = static_cast<double>(g.bottom) - g.top;
    element += " HorzRes=\"" + rounded(dx != 0 ? width * state->hDPI / dx : 0) +
               "dpi\" VertRes=\"" + rounded(dy != 0 ? height * state->vDPI / dy : 0) + "dpi\"";
  }
  write(element + "/>\r\n");
}
