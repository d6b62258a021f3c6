// Images of the PostScript device: the writer by level, the Level 1
// writers (gray rows, separated planes, masks), and the Level 2 and 3
// writers with image dictionaries, stored data under their own decode
// filters, and masks as rectangle clips (Level 2) or ImageType 3 and 4
// (Level 3).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "config/EngineSettings.h"
#include "content/GfxColorSpace.h"
#include "content/GraphicsState.h"
#include "content/ImageColorDecoder.h"
#include "postscript/DeviceNRecoder.h"
#include "postscript/PSOutputDev.h"
#include "stream/Encoders.h"
#include "stream/ImageRowReader.h"
#include "util/GString.h"

namespace {

// The largest image data written into a captured procedure: what one
// string could hold, so procedures stay within what printers take.
constexpr long long kMaxArrayBytes = 65535;
// The most rectangles of a mask clip: PostScript arrays hold 65535 numbers.
constexpr size_t kMaxClipRects = 16000;
// Hex digits per string of a data array.
constexpr int kArrayDigits = 240;

const char *const kEndOfImage = "%-EOD-";

// A fixed 16.16 component as a byte.
int toByte(int v) {
  int b = (v * 255LL + 0x8000) >> 16;
  return b < 0 ? 0 : b > 255 ? 255 : b;
}

// The pixels of an image as 8-bit gray (1), RGB (3) or CMYK (4) samples.
class ProcessColorRecoder : public FilterStream {
 public:
  ProcessColorRecoder(Stream *source, int width, int height, ImageColorDecoder *colorMap, int comps)
      : FilterStream(source), width_(width), height_(height), colorMap_(colorMap), comps_(comps) {}

  StreamKind getKind() override { return strWeird; }
  void reset() override {
    reader_ = std::make_unique<ImageRowReader>(str_, width_, colorMap_->getNumPixelComps(),
                                               colorMap_->getBits());
    reader_->reset();
    pixelIdx_ = 0;
    bufIdx_ = bufSize_ = 0;
  }
  int readByte() override {
    if (bufIdx_ >= bufSize_ && !fillBuf()) return -1;
    return buf_[bufIdx_++];
  }
  int peekByte() override {
    if (bufIdx_ >= bufSize_ && !fillBuf()) return -1;
    return buf_[bufIdx_];
  }
  GString *getPostScriptFilter(int, const char *) override { return nullptr; }
  bool isBinary(bool) override { return true; }
  bool isEncoder() override { return true; }

 private:
  bool fillBuf() {
    if (!reader_ || pixelIdx_ >= static_cast<long long>(width_) * height_) return false;
    unsigned char pixel[gfxColorMaxComps] = {0};
    reader_->readPixel(pixel);
    if (comps_ == 1) {
      int gray;
      colorMap_->grayOf(pixel, &gray);
      buf_[0] = toByte(gray);
    } else if (comps_ == 3) {
      GfxFixedRGB rgb;
      colorMap_->rgbOf(pixel, &rgb);
      buf_[0] = toByte(rgb.r);
      buf_[1] = toByte(rgb.g);
      buf_[2] = toByte(rgb.b);
    } else {
      GfxFixedCMYK cmyk;
      colorMap_->cmykOf(pixel, &cmyk);
      buf_[0] = toByte(cmyk.c);
      buf_[1] = toByte(cmyk.m);
      buf_[2] = toByte(cmyk.y);
      buf_[3] = toByte(cmyk.k);
    }
    ++pixelIdx_;
    bufIdx_ = 0;
    bufSize_ = comps_;
    return true;
  }

  int width_, height_;
  ImageColorDecoder *colorMap_;
  int comps_;
  std::unique_ptr<ImageRowReader> reader_;
  unsigned char buf_[4];
  long long pixelIdx_ = 0;
  int bufIdx_ = 0, bufSize_ = 0;
};

// The bits of a mask's rows, packed, rows starting at byte boundaries.
class MaskBitsRecoder : public FilterStream {
 public:
  MaskBitsRecoder(Stream *source, int width, int height)
      : FilterStream(source), width_(width), height_(height), bytes_((width + 7) / 8) {}

  StreamKind getKind() override { return strWeird; }
  void reset() override {
    reader_ = std::make_unique<ImageRowReader>(str_, width_, 1, 1);
    reader_->reset();
    row_ = 0;
    idx_ = bytes_;
  }
  int readByte() override {
    int c = peekByte();
    if (c >= 0) ++idx_;
    return c;
  }
  int peekByte() override {
    if (idx_ >= bytes_) {
      if (!reader_ || row_ >= height_) return -1;
      uint8_t *samples = reader_->readRow();
      line_.assign(static_cast<size_t>(bytes_), 0xff);
      for (int x = 0; samples && x < width_; ++x) {
        if (!(samples[x] & 1)) line_[x >> 3] &= ~(0x80 >> (x & 7));
      }
      ++row_;
      idx_ = 0;
    }
    return line_[idx_];
  }
  GString *getPostScriptFilter(int, const char *) override { return nullptr; }
  bool isBinary(bool) override { return true; }
  bool isEncoder() override { return true; }

 private:
  int width_, height_, bytes_;
  std::unique_ptr<ImageRowReader> reader_;
  std::vector<uint8_t> line_;
  int row_ = 0, idx_ = 0;
};

bool isDeviceSpace(GfxColorSpaceKind kind, bool separations) {
  return kind == gfxCSDeviceGray || kind == gfxCSDeviceCMYK ||
         (kind == gfxCSDeviceRGB && !separations);
}

const char *deviceSpaceName(GfxColorSpaceKind kind) {
  return kind == gfxCSDeviceGray  ? "/DeviceGray"
         : kind == gfxCSDeviceRGB ? "/DeviceRGB"
                                  : "/DeviceCMYK";
}

}  // namespace

// One image as the writers see it.
struct PSOutputDev::ImageArgs {
  PdfObject *ref = nullptr;
  Stream *str = nullptr;
  int width = 0, height = 0;
  bool invert = false;
  bool inlineImg = false;
  long long length = 0;  // bytes of the samples as stored, width x height of them
  ImageColorDecoder *colorMap = nullptr;
  const int *maskColors = nullptr;
  Stream *maskStr = nullptr;
  int maskWidth = 0, maskHeight = 0;
  bool maskInvert = false;

  // How a colour image's samples are written at Levels 2 and 3: as they
  // are (native), through the DeviceN re-coder into the alternate space,
  // or converted to the level's process colours.
  enum Coding { kNative, kDeviceN, kProcess } coding = kNative;
  const char *space = nullptr;        // the device colour space written, or
  GfxColorSpace *ownSpace = nullptr;  // the image's own space, written as it is
  int comps = 1;                      // components per pixel as written
  int bits = 1;                       // bits per component as written
  // What the page's output budget was raised by for this image; what it
  // does not write is taken back.
  long long allowance = 0;
};

bool PSOutputDev::setUpImageArgs(PdfObject *ref, Stream *str, int width, int height, bool mask,
                                 ImageColorDecoder *colorMap, bool inlineImg, ImageArgs *args) {
  args->ref = ref;
  args->str = str;
  args->width = width;
  args->height = height;
  args->inlineImg = inlineImg;
  args->colorMap = mask ? nullptr : colorMap;
  // Four bytes a pixel at most as written for a colour image; the products
  // stay in 64 bits.
  long long written;
  bool ok = width >= 1 && height >= 1 && width <= 1 << 16 && height <= 1 << 16;
  if (mask) {
    args->length = (static_cast<long long>(width) + 7) / 8 * height;
    written = args->length;
  } else {
    int comps = colorMap ? colorMap->getNumPixelComps() : 0;
    int bits = colorMap ? colorMap->getBits() : 0;
    args->length = (static_cast<long long>(comps) * bits * width + 7) / 8 * height;
    written = 4LL * width * height;
    ok = ok && comps >= 1 && comps <= gfxColorMaxComps && written <= 1LL << 28;
  }
  // A procedure being written holds its images as data arrays of limited
  // size, unless the setup defined one.
  if (ok && capture_ && written > kMaxArrayBytes && !hasImageArray(ref)) ok = false;
  if (!ok && capture_) captureFailed_ = true;
  if (ok && ref && ref->isRef() &&
      pageImages_.insert({ref->getRefNum(), ref->getRefGen()}).second) {
    // The first use of an image XObject on the page may write its samples
    // re-coded and hex-encoded, or its stored data; later uses of the same
    // image count against the page's budget alone, as in-line images do.
    long long stored = 0;
    PdfDictionary *dict = str->getDictionary();
    ScopedPdfObject len;
    if (dict && dict->lookup("Length", &len)->isInt() && len.getInt() > 0) stored = len.getInt();
    args->allowance = written * 9 / 4 + 3 * std::min(stored, 1LL << 30) + 4096;
    allowPageOutput(args->allowance);
  }
  return ok;
}

void PSOutputDev::drawImageMask(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                                int height, bool invert, bool inlineImg) {
  ImageArgs args;
  if (!setUpImageArgs(ref, str, width, height, true, nullptr, inlineImg, &args)) {
    OutputDev::drawImageMask(state, ref, str, width, height, invert, inlineImg);
    return;
  }
  args.invert = invert;
  writeFillColor(state);
  writeImage(state, args);
}

void PSOutputDev::drawImage(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                            int height, ImageColorDecoder *colorMap, const int *maskColors,
                            bool inlineImg) {
  ImageArgs args;
  if (!setUpImageArgs(ref, str, width, height, false, colorMap, inlineImg, &args)) {
    OutputDev::drawImage(state, ref, str, width, height, colorMap, nullptr, inlineImg);
    return;
  }
  args.maskColors = maskColors;
  writeImage(state, args);
}

void PSOutputDev::drawMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                                  int height, ImageColorDecoder *colorMap, Stream *maskStr,
                                  int maskWidth, int maskHeight, bool maskInvert) {
  if (maskWidth < 1 || maskHeight < 1 || maskWidth > 1 << 16 || maskHeight > 1 << 16) {
    drawImage(state, ref, str, width, height, colorMap, nullptr, false);
    return;
  }
  ImageArgs args;
  if (!setUpImageArgs(ref, str, width, height, false, colorMap, false, &args)) {
    OutputDev::drawImage(state, ref, str, width, height, colorMap, nullptr, false);
    return;
  }
  args.maskStr = maskStr;
  args.maskWidth = maskWidth;
  args.maskHeight = maskHeight;
  args.maskInvert = maskInvert;
  writeImage(state, args);
}

void PSOutputDev::writeImage(GraphicsState *state, ImageArgs &args) {
  const long long before = pageBytes_;
  writeImageAt(state, args);
  pageBudget_ -= args.allowance - std::min(args.allowance, pageBytes_ - before);
}

void PSOutputDev::writeImageAt(GraphicsState *, ImageArgs &args) {
  write("gsave\n");
  bool clip = false;
  // An image XObject defined as a data array in the setup reads it.
  std::string source;
  int comps = args.colorMap ? args.colorMap->getNumPixelComps() : 1;
  int bits = args.colorMap ? args.colorMap->getBits() : 1;
  if (imageArraySource(args.ref, args.width, args.height, comps, bits, !args.colorMap, &source)) {
    if (args.colorMap && args.maskColors) {
      clip = writeMaskClip(args);
    } else if (args.maskStr) {
      clip = writeMaskClip(args);
    }
    const std::string head = std::to_string(args.width) + " " + std::to_string(args.height);
    const std::string matrix = " [" + std::to_string(args.width) + " 0 0 " +
                               std::to_string(-args.height) + " 0 " + std::to_string(args.height) +
                               "] ";
    int out = imageOutComps();
    if (!args.colorMap) {
      write(head + (args.invert ? " true" : " false") + matrix + source + " imagemask pop pop\n");
    } else {
      write(head + " 8" + matrix + source +
            (out == 1 ? " image" : " false " + std::to_string(out) + " colorimage") + " pop pop\n");
    }
    if (clip) write("grestore\n");
    write("grestore\n");
    return;
  }
  switch (level_) {
    case psLevel1:
    case psLevel1Sep:
      // Masks become a clip of rectangles around the visible samples.
      if (args.colorMap && args.maskColors && !args.inlineImg) {
        clip = writeMaskClip(args);
      } else if (args.maskStr) {
        clip = writeMaskClip(args);
      }
      if (args.colorMap && level_ == psLevel1Sep) {
        writeImageLevel1Sep(args);
      } else {
        writeImageLevel1(args);
      }
      if (clip) write("grestore\n");
      break;
    case psLevel2:
    case psLevel2Sep:
      writeImageLevel2(args);
      break;
    default:
      writeImageLevel3(args);
      break;
  }
  write("grestore\n");
}

bool PSOutputDev::writeDataArray(Stream *data, long long bytes) {
  if (bytes > kMaxArrayBytes) {
    captureFailed_ = true;
    return false;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "[<";
  int digits = 0;
  data->reset();
  // No more than the image needs, whatever the stream holds.
  long long count = 0;
  for (int c; count < bytes && (c = data->getChar()) >= 0; ++count) {
    if (digits >= kArrayDigits) {
      out += ">\n<";
      digits = 0;
    }
    out += kDigits[(c >> 4) & 15];
    out += kDigits[c & 15];
    digits += 2;
  }
  data->close();
  // An empty last string ends the data for a reader that asks for more.
  out += "> <>] 0\n";
  write(out);
  return true;
}

void PSOutputDev::writeImageLevel1(ImageArgs &args) {
  const int w = args.width, h = args.height;
  const std::string matrix =
      " [" + std::to_string(w) + " 0 0 " + std::to_string(-h) + " 0 " + std::to_string(h) + "]";
  const std::string size = std::to_string(w) + " " + std::to_string(h);
  std::unique_ptr<Stream> data;
  int rowBytes;
  if (args.colorMap) {
    // Gray, one byte a pixel.
    data = std::make_unique<ProcessColorRecoder>(args.str, w, h, args.colorMap, 1);
    rowBytes = w;
  } else {
    data = std::make_unique<MaskBitsRecoder>(args.str, w, h);
    rowBytes = (w + 7) / 8;
  }
  const std::string invert = args.invert ? " true" : " false";
  if (capture_) {
    if (writeDataArray(data.get(), static_cast<long long>(rowBytes) * h)) {
      write(size + (args.colorMap ? " 8" + matrix + " _im1a\n" : invert + matrix + " pdfImM1a\n"));
    }
    return;
  }
  if (args.colorMap) {
    write(size + " 8" + matrix + " _im1\n");
  } else {
    write(size + invert + matrix + " pdfImM1\n");
  }
  HexLines hex(this);
  data->reset();
  // Exactly rowBytes x h bytes: missing data read as ones.
  for (long long i = 0, n = static_cast<long long>(rowBytes) * h; i < n; ++i) {
    int c = data->getChar();
    hex.put(c < 0 ? 0xff : c);
    hex.mayBreak();
  }
  hex.finish();
  data->close();
}

void PSOutputDev::writeImageLevel1Sep(ImageArgs &args) {
  const int w = args.width, h = args.height;
  const std::string head = std::to_string(w) + " " + std::to_string(h) + " 8 [" +
                           std::to_string(w) + " 0 0 " + std::to_string(-h) + " 0 " +
                           std::to_string(h) + "]";
  ProcessColorRecoder data(args.str, w, h, args.colorMap, 4);
  if (capture_) {
    if (writeDataArray(&data, 4LL * w * h)) write(head + " _im1sa\n");
    return;
  }
  write(head + " _im1s\n");
  // Each row as four planes: cyan, magenta, yellow, black.
  std::vector<uint8_t> pixels(4 * static_cast<size_t>(w));
  HexLines hex(this);
  data.reset();
  for (int y = 0; y < h; ++y) {
    for (size_t i = 0; i < pixels.size(); ++i) {
      int c = data.getChar();
      pixels[i] = static_cast<uint8_t>(c < 0 ? 0 : c);
    }
    for (int plane = 0; plane < 4; ++plane) {
      for (int x = 0; x < w; ++x) {
        hex.put(pixels[4 * x + plane]);
        hex.mayBreak();
      }
    }
  }
  hex.finish();
  data.close();
}

bool PSOutputDev::writeMaskClip(ImageArgs &args) {
  // Colour-key ranges on the image's own samples, or an explicit mask.
  bool colorKey = args.maskColors && args.colorMap;
  int w = colorKey ? args.width : args.maskWidth;
  int h = colorKey ? args.height : args.maskHeight;
  Stream *str = colorKey ? args.str : args.maskStr;
  int comps = colorKey ? args.colorMap->getNumPixelComps() : 1;
  ImageRowReader reader(str, w, comps, colorKey ? args.colorMap->getBits() : 1);
  str->reset();
  reader.reset();

  struct Rect {
    int x0, x1, y0, y1;
  };
  struct Open {
    int x0, x1, start;
  };
  std::vector<Rect> rects;
  std::vector<Open> open, next;
  std::vector<std::pair<int, int>> runs;
  bool tooMany = false;
  auto finish = [&](const Open &o, int lastRow) {
    rects.push_back({o.x0, o.x1, h - lastRow - 1, h - o.start});
    if (rects.size() > kMaxClipRects) tooMany = true;
  };
  // A sample is visible when a colour-key component lies outside its
  // range, or when its mask bit is the painting value.
  auto visibleAt = [&](const uint8_t *row, int x) {
    if (!colorKey) return (row[x] & 1) == (args.maskInvert ? 1 : 0);
    for (int k = 0; k < comps; ++k) {
      int v = row[x * comps + k];
      if (v < args.maskColors[2 * k] || v > args.maskColors[2 * k + 1]) return true;
    }
    return false;
  };
  int y = 0;
  for (; y < h && !tooMany; ++y) {
    uint8_t *row = reader.readRow();
    if (!row) break;
    runs.clear();
    int x = 0;
    while (x < w) {
      while (x < w && !visibleAt(row, x)) ++x;
      if (x >= w) break;
      int start = x;
      while (x < w && visibleAt(row, x)) ++x;
      runs.emplace_back(start, x);
    }
    // Runs that continue a rectangle of the row above (same columns) keep
    // it open; the others finish it or open new ones.
    next.clear();
    size_t i = 0, j = 0;
    while (i < open.size() || j < runs.size()) {
      if (j >= runs.size() || (i < open.size() && open[i].x0 < runs[j].first)) {
        finish(open[i++], y - 1);
      } else if (i >= open.size() || runs[j].first < open[i].x0) {
        next.push_back({runs[j].first, runs[j].second, y});
        ++j;
      } else {
        if (open[i].x1 == runs[j].second) {
          next.push_back(open[i]);
        } else {
          finish(open[i], y - 1);
          next.push_back({runs[j].first, runs[j].second, y});
        }
        ++i;
        ++j;
      }
    }
    open.swap(next);
  }
  for (const Open &o : open) finish(o, y - 1);
  str->close();
  if (tooMany) return false;

  // The union of the rectangles as a path, usable at every level.
  std::string out = "gsave matrix currentmatrix 1 " + std::to_string(w) + " div 1 " +
                    std::to_string(h) + " div scale newpath\n";
  if (rects.empty()) out += "0 0 0 0 _rp\n";
  for (const Rect &r : rects) {
    out += std::to_string(r.x0) + " " + std::to_string(r.y0) + " " + std::to_string(r.x1 - r.x0) +
           " " + std::to_string(r.y1 - r.y0) + " _rp\n";
    if (out.size() >= 65536) {
      write(out);
      out.clear();
    }
  }
  out += "clip newpath setmatrix\n";
  write(out);
  return true;
}

void PSOutputDev::writeImageDict(ImageArgs &args, bool dataArray, const std::string &filters) {
  std::string out = "  /Width " + std::to_string(args.width) + "\n  /Height " +
                    std::to_string(args.height) + "\n  /ImageMatrix [" +
                    std::to_string(args.width) + " 0 0 " + std::to_string(-args.height) + " 0 " +
                    std::to_string(args.height) + "]\n  /BitsPerComponent " +
                    std::to_string(args.bits) + "\n  /Decode [";
  if (!args.colorMap) {
    out += args.invert ? "1 0" : "0 1";
  } else {
    for (int i = 0; i < args.comps; ++i) {
      if (i > 0) out += ' ';
      if (args.coding == ImageArgs::kNative) {
        out += num(args.colorMap->getDecodeLow(i)) + " " + num(args.colorMap->getDecodeHigh(i));
      } else {
        out += "0 1";
      }
    }
  }
  out += "]\n";
  if (dataArray) {
    out += "  /DataSource { _ar }\n";
  } else {
    out += "  /DataSource currentfile\n" + filters;
  }
  write(out);
}

namespace {

void chooseCoding(PSOutputDev::ImageArgs &args, bool separations) {
  if (!args.colorMap) {
    args.coding = PSOutputDev::ImageArgs::kNative;
    args.comps = args.bits = 1;
    return;
  }
  GfxColorSpace *space = args.colorMap->getColorSpace();
  int bits = args.colorMap->getBits();
  if (isDeviceSpace(space->kind(), separations) &&
      (bits == 1 || bits == 2 || bits == 4 || bits == 8)) {
    args.coding = PSOutputDev::ImageArgs::kNative;
    args.space = deviceSpaceName(space->kind());
    args.comps = args.colorMap->getNumPixelComps();
    args.bits = bits;
    return;
  }
  // Spaces beyond the device ones are written as themselves and the samples
  // sent as they are; RGB images at the separation levels and DeviceN
  // images are re-coded.
  GfxColorSpaceKind kind = space->kind();
  if (kind != gfxCSDeviceN && kind != gfxCSDeviceRGB && !isDeviceSpace(kind, separations) &&
      (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
      PSOutputDev::colorSpaceWritable(space)) {
    args.coding = PSOutputDev::ImageArgs::kNative;
    args.ownSpace = space;
    args.comps = args.colorMap->getNumPixelComps();
    args.bits = bits;
    return;
  }
  if (space->kind() == gfxCSDeviceN) {
    GfxColorSpace *alt = static_cast<GfxDeviceNColorSpace *>(space)->getAlt();
    DeviceNRecoder probe(args.str, args.width, args.height, args.colorMap);
    if (alt && isDeviceSpace(alt->kind(), separations) && probe.getOutputComps() > 0) {
      args.coding = PSOutputDev::ImageArgs::kDeviceN;
      args.space = deviceSpaceName(alt->kind());
      args.comps = probe.getOutputComps();
      args.bits = 8;
      return;
    }
  }
  args.coding = PSOutputDev::ImageArgs::kProcess;
  args.space = separations ? "/DeviceCMYK" : "/DeviceRGB";
  args.comps = separations ? 4 : 3;
  args.bits = 8;
}

// The samples as the dictionary describes them, before any encoding: the
// cut of in-line data and the re-coder, both held in held (neither deletes
// its source).
Stream *decodedData(PSOutputDev::ImageArgs &args, std::vector<std::unique_ptr<Stream>> *held) {
  Stream *data = args.str;
  // No more than the image's own width x height samples, whatever the
  // stream holds: in-line data end where the content goes on, and a
  // decoder may deliver more rows than the image has.
  if (args.inlineImg || args.coding == PSOutputDev::ImageArgs::kNative) {
    held->push_back(std::make_unique<FixedLengthEncoder>(
        data, static_cast<int>(std::min<long long>(args.length, INT_MAX))));
    data = held->back().get();
  }
  if (args.coding == PSOutputDev::ImageArgs::kDeviceN) {
    held->push_back(std::make_unique<DeviceNRecoder>(data, args.width, args.height, args.colorMap));
    data = held->back().get();
  } else if (args.coding == PSOutputDev::ImageArgs::kProcess) {
    held->push_back(std::make_unique<ProcessColorRecoder>(data, args.width, args.height,
                                                          args.colorMap, args.comps));
    data = held->back().get();
  }
  return data;
}

// An encoder over data; the encoder deletes data when it is an encoder, so
// the holder lets go of it.
Stream *encodeOver(Stream *encoder, Stream *data, std::vector<std::unique_ptr<Stream>> *held) {
  if (!held->empty() && held->back().get() == data) held->back().release();
  if (!held->empty() && !held->back()) held->pop_back();
  return encoder;
}

std::string asciiFilterLine() {
  EngineSettings *settings = globalEngineSettings.load();
  bool hex = settings && settings->getPSASCIIHex();
  return hex ? "    /ASCIIHexDecode filter\n" : "    /ASCII85Decode filter\n";
}

}  // namespace

void PSOutputDev::writeImageLevel2(ImageArgs &args) {
  chooseCoding(args, separations());
  bool clip = false;
  if (args.colorMap && args.maskColors && !args.inlineImg) {
    clip = writeMaskClip(args);
  } else if (args.maskStr) {
    clip = writeMaskClip(args);
  }
  writeImageBody(args, false);
  if (clip) write("grestore\n");
}

void PSOutputDev::writeImageLevel3(ImageArgs &args) {
  chooseCoding(args, separations());
  bool colorKey = args.colorMap && args.maskColors;
  // Colour-key ranges apply to the samples as stored; re-coded samples and
  // masks read inside a procedure are clipped instead.
  bool keyed = colorKey && args.coding == ImageArgs::kNative;
  bool masked = args.maskStr && !capture_;
  bool clip = false;
  if (colorKey && !keyed && !args.inlineImg) {
    clip = writeMaskClip(args);
  } else if (args.maskStr && !masked) {
    clip = writeMaskClip(args);
  }
  if (!keyed) args.maskColors = nullptr;
  if (!masked) args.maskStr = nullptr;
  writeImageBody(args, true);
  if (clip) write("grestore\n");
}

void PSOutputDev::writeImageBody(ImageArgs &args, bool level3) {
  const bool dataArray = capture_ != nullptr;
  const bool keyed = level3 && args.colorMap && args.maskColors;
  const bool masked = level3 && args.maskStr;
  // At the separation levels a Separation image is painted in its colorant
  // with the colorant's process equivalent ("_ims"); any other image sets
  // its colour space first.
  GfxSeparationColorSpace *separation =
      !dataArray && separations() && args.ownSpace && args.ownSpace->kind() == gfxCSSeparation
          ? static_cast<GfxSeparationColorSpace *>(args.ownSpace)
          : nullptr;
  if (separation) {
    // The colorant's process equivalent at full tint and its name, which
    // "_ims" takes from under the image's dictionary.
    registerCustomColor(separation);
    GfxFixedColor full;
    full.c[0] = 0x10000;
    GfxFixedCMYK cmyk;
    separation->toCMYK(&full, &cmyk);
    GString *name = separation->getName();
    std::string colorant = "[";
    for (int v : {cmyk.c, cmyk.m, cmyk.y, cmyk.k}) {
      colorant += num(gfxFixedToDouble(v));
      colorant += ' ';
    }
    colorant += stringLiteral(name ? std::string(name->getCString(), name->getLength()) : "");
    colorant += "]\n";
    write(colorant);
  } else if (args.colorMap && args.ownSpace) {
    writeColorSpace(args.ownSpace, false, true, false);
    write(" setcolorspace\n");
  } else if (args.colorMap && !separation) {
    write(std::string(args.space) + " setcolorspace\n");
  }
  std::vector<std::unique_ptr<Stream>> held;
  if (dataArray) {
    Stream *data = decodedData(args, &held);
    long long bytes =
        (static_cast<long long>(args.comps) * args.bits * args.width + 7) / 8 * args.height;
    if (!writeDataArray(data, bytes)) return;
  }
  // Stored data go out as they are in the file, under their own decode
  // filters; everything else is run-length encoded.  Both are ASCII
  // encoded by the device, so no document byte can end the data early.
  GString *psFilter = nullptr;
  if (!dataArray && args.coding == ImageArgs::kNative && !args.inlineImg) {
    psFilter = args.str->getPostScriptFilter(level_ >= psLevel3 ? 3 : 2, "    ");
  }
  bool stored = psFilter != nullptr;
  std::string filters = asciiFilterLine();
  filters += stored ? std::string(psFilter->getCString(), psFilter->getLength())
                    : "    /RunLengthDecode filter\n";
  delete psFilter;

  std::string out;
  if (masked) out += "<<\n  /ImageType 3\n  /InterleaveType 3\n  /DataDict\n";
  out += "<<\n  /ImageType " + std::string(keyed ? "4" : "1") + "\n";
  if (keyed) {
    out += "  /MaskColor [\n";
    for (int i = 0; i < args.colorMap->getNumPixelComps(); ++i) {
      out += "    " + std::to_string(args.maskColors[2 * i]) + " " +
             std::to_string(args.maskColors[2 * i + 1]) + "\n";
    }
    out += "  ]\n";
  }
  write(out);
  writeImageDict(args, dataArray, filters);
  out = ">>\n";
  if (masked) {
    out += "  /MaskDict\n<<\n  /ImageType 1\n  /Width " + std::to_string(args.maskWidth) +
           "\n  /Height " + std::to_string(args.maskHeight) + "\n  /ImageMatrix [" +
           std::to_string(args.maskWidth) + " 0 0 " + std::to_string(-args.maskHeight) + " 0 " +
           std::to_string(args.maskHeight) + "]\n  /BitsPerComponent 1\n  /Decode [" +
           (args.maskInvert ? "1 0" : "0 1") + "]\n  /DataSource currentfile\n" +
           asciiFilterLine() + "    /RunLengthDecode filter\n>>\n>>\n";
  }
  const char *op = args.colorMap ? "image" : "imagemask";
  if (dataArray) {
    write(out + op + "\npop pop\n");
    return;
  }
  const std::string opLine = separation ? "_ims\n" : args.colorMap ? "_im\n" : "_imm\n";
  write(out);
  // Inside an OPI 1.3 block the Level 2 image's data are framed for the
  // prepress server: their count is the bytes from the operator line
  // through the end line, found by reading the data once.
  const bool framed = opi13Nest_ > 0 && !level3 && !args.inlineImg;
  if (framed) {
    long long n = static_cast<long long>(opLine.size()) + writeImageData(args, stored, true) +
                  static_cast<long long>(std::string(kEndOfImage).size()) + 1;
    EngineSettings *settings = globalEngineSettings.load();
    bool hex = settings && settings->getPSASCIIHex();
    write("%%BeginData: " + std::to_string(n) + (hex ? " Hex" : " ASCII") + " Bytes\n");
  }
  write(opLine);
  if (masked) {
    // The mask's data come first, then the image's.
    ImageArgs mask;
    mask.str = args.maskStr;
    mask.width = args.maskWidth;
    mask.height = args.maskHeight;
    mask.length = (static_cast<long long>(mask.width) + 7) / 8 * mask.height;
    writeImageData(mask, false);
  }
  writeImageData(args, stored);
  write(std::string(kEndOfImage) + "\n");
  if (framed) write("%%EndData\n");
}

long long PSOutputDev::writeImageData(ImageArgs &args, bool stored, bool countOnly) {
  std::vector<std::unique_ptr<Stream>> held;
  Stream *data;
  if (stored) {
    data = args.str->getUndecodedStream();
  } else {
    data = decodedData(args, &held);
    data = encodeOver(new RunLengthEncoder(data), data, &held);
  }
  EngineSettings *settings = globalEngineSettings.load();
  bool hex = settings && settings->getPSASCIIHex();
  Stream *ascii = hex ? static_cast<Stream *>(new ASCIIHexEncoder(data))
                      : static_cast<Stream *>(new ASCII85Encoder(data));
  std::unique_ptr<Stream> top(encodeOver(ascii, data, &held));
  top->reset();
  std::string out;
  long long count = 0;
  for (int c; !refused_ && (c = top->getChar()) >= 0;) {
    ++count;
    if (countOnly) continue;
    out += static_cast<char>(c);
    if (out.size() >= 65536) {
      write(out);
      out.clear();
    }
  }
  top->close();
  // The line end after the data.
  ++count;
  if (!countOnly) write(out + "\n");
  return count;
}
