// Images of the PostScript device: the writer by level, the Level 1
// writers (gray rows, separated planes, masks), the Level 2 and 3 writers
// with image dictionaries, stored data under their own decode filters, and
// masks as rectangle clips (Level 2) or ImageType 3 and 4 (Level 3); and
// the image data arrays "ImData_<num>_<gen>" of the document setup, which
// procedures (glyphs, pattern cells, forms) read as often as they run.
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
// Image data kept in the printer's memory for one image of the setup.
constexpr long long kMaxSetupArrayBytes = 8 << 20;
// Strings of one data array (an array holds at most 65535 elements).
constexpr size_t kMaxArrayStrings = 65000;
// A string of the setup's arrays is closed after the first whole group
// past this length; one built in place after this many characters.
constexpr size_t kSetupStringChars = 225;
constexpr size_t kInPlaceStringChars = 240;
// The most rectangles of a mask clip: PostScript arrays hold 65535 numbers.
constexpr size_t kMaxClipRects = 16000;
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
                                               colorMap_->getBits(), colorMap_->getSampleMap());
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

// An image's rows re-coded one at a time: each row of samples read from the
// source becomes a line of bytes that the subclass fills in.  A row the
// source cannot give is filled from no samples.
class RowRecoder : public FilterStream {
 public:
  // sampleMap: the palette index of each full sample of an Indexed image
  // deeper than 8 bits, or null.
  RowRecoder(Stream *source, int width, int height, int comps, int bits,
             const uint8_t *sampleMap = nullptr)
      : FilterStream(source),
        width_(width),
        height_(height),
        comps_(comps),
        bits_(bits),
        sampleMap_(sampleMap) {}

  StreamKind getKind() override { return strWeird; }
  void reset() override {
    reader_ = std::make_unique<ImageRowReader>(str_, width_, comps_, bits_, sampleMap_);
    reader_->reset();
    row_ = 0;
    idx_ = 0;
    line_.clear();
  }
  int readByte() override {
    int c = peekByte();
    if (c >= 0) ++idx_;
    return c;
  }
  int peekByte() override {
    while (idx_ >= line_.size()) {
      if (!reader_ || row_ >= height_) return -1;
      fillRow(reader_->readRow(), &line_);
      ++row_;
      idx_ = 0;
    }
    return line_[idx_];
  }
  GString *getPostScriptFilter(int, const char *) override { return nullptr; }
  bool isBinary(bool) override { return true; }
  bool isEncoder() override { return true; }

 protected:
  // The bytes of one row from its samples (null when the row is missing).
  virtual void fillRow(const uint8_t *samples, std::vector<uint8_t> *line) = 0;

  int width_, height_, comps_, bits_;
  const uint8_t *sampleMap_;

 private:
  std::unique_ptr<ImageRowReader> reader_;
  std::vector<uint8_t> line_;
  int row_ = 0;
  size_t idx_ = 0;
};

// The bits of a mask's rows, packed, rows starting at byte boundaries.
class MaskBitsRecoder : public RowRecoder {
 public:
  MaskBitsRecoder(Stream *source, int width, int height)
      : RowRecoder(source, width, height, 1, 1) {}

 protected:
  void fillRow(const uint8_t *samples, std::vector<uint8_t> *line) override {
    line->assign(static_cast<size_t>((width_ + 7) / 8), 0xff);
    for (int x = 0; samples && x < width_; ++x) {
      if (!(samples[x] & 1)) (*line)[x >> 3] &= ~(0x80 >> (x & 7));
    }
  }
};

// The samples of an image one byte each, for samples deeper than
// PostScript takes: 16-bit samples become their high bytes, in the image's
// own colour space and under its own decode ranges; those of an Indexed
// image become the palette index of the full sample (sampleMap).
class SampleByteRecoder : public RowRecoder {
 public:
  SampleByteRecoder(Stream *source, int width, int height, int comps, int bits,
                    const uint8_t *sampleMap)
      : RowRecoder(source, width, height, comps, bits, sampleMap) {}

 protected:
  void fillRow(const uint8_t *samples, std::vector<uint8_t> *line) override {
    size_t size = static_cast<size_t>(width_) * comps_;
    line->assign(size, 0);
    if (samples) std::copy(samples, samples + size, line->begin());
  }
};

// Data cut into the strings of an array: run-length runs (optional), then
// ASCII base-85 or hexadecimal digits, whole groups per string, a string
// closed after the first group that takes it past its length.
class ArrayEncoder {
 public:
  ArrayEncoder(bool runLength, bool hex, size_t stringChars)
      : runLength_(runLength), hex_(hex), stringChars_(stringChars) {
    strings_.emplace_back();
  }

  void put(uint8_t b) {
    if (runLength_) {
      runByte(b);
    } else {
      codeByte(b);
    }
  }

  // Ends the data: the last run and its end-of-data byte, the last partial
  // base-85 group.
  std::vector<std::string> &finish() {
    if (runLength_) {
      flushRun();
      codeByte(128);
    }
    if (!hex_ && groupLen_ > 0) {
      uint32_t word = 0;
      for (int k = 0; k < 4; ++k) word = (word << 8) | (k < groupLen_ ? group_[k] : 0);
      char digits[5];
      for (int k = 4; k >= 0; --k) {
        digits[k] = static_cast<char>('!' + word % 85);
        word /= 85;
      }
      addGroup(std::string(digits, static_cast<size_t>(groupLen_ + 1)));
      groupLen_ = 0;
    }
    return strings_;
  }

  bool tooLarge() const { return strings_.size() > kMaxArrayStrings; }

  // The array literal, its strings one a line, with an empty last string
  // that ends the data for a reader asking for more.
  std::string literal() {
    const char *open = hex_ ? "<" : "<~";
    const char *close = hex_ ? ">\n" : "~>\n";
    std::string out = "[";
    for (const std::string &str : finish()) {
      if (str.empty()) continue;
      out += open + str + close;
    }
    return out + "<>]\n0\n";
  }

 private:
  // PostScript run-length runs: a literal run of up to 128 bytes, or a
  // repeat of 2 to 128 copies of one byte.
  void runByte(uint8_t b) {
    run_.push_back(b);
    size_t n = run_.size();
    // Three equal bytes at the end of a literal start a repeat.
    if (!repeating_ && n >= 3 && run_[n - 1] == run_[n - 2] && run_[n - 2] == run_[n - 3]) {
      if (n > 3) {
        std::vector<uint8_t> literal(run_.begin(), run_.end() - 3);
        emitLiteral(literal);
      }
      run_.assign(3, b);
      repeating_ = true;
    } else if (repeating_ && b != run_.front()) {
      run_.pop_back();
      emitRepeat(run_.front(), run_.size());
      run_.assign(1, b);
      repeating_ = false;
    }
    if (run_.size() == 128) flushRun();
  }
  void flushRun() {
    if (run_.empty()) return;
    if (repeating_) {
      emitRepeat(run_.front(), run_.size());
    } else {
      emitLiteral(run_);
    }
    run_.clear();
    repeating_ = false;
  }
  void emitLiteral(const std::vector<uint8_t> &bytes) {
    codeByte(static_cast<uint8_t>(bytes.size() - 1));
    for (uint8_t b : bytes) codeByte(b);
  }
  void emitRepeat(uint8_t b, size_t count) {
    codeByte(static_cast<uint8_t>(257 - count));
    codeByte(b);
  }

  void codeByte(uint8_t b) {
    if (hex_) {
      static const char kDigits[] = "0123456789abcdef";
      addGroup(std::string{kDigits[b >> 4], kDigits[b & 15]});
      return;
    }
    group_[groupLen_++] = b;
    if (groupLen_ < 4) return;
    groupLen_ = 0;
    uint32_t word =
        (static_cast<uint32_t>(group_[0]) << 24) | (group_[1] << 16) | (group_[2] << 8) | group_[3];
    if (word == 0) {
      addGroup("z");
      return;
    }
    char digits[5];
    for (int k = 4; k >= 0; --k) {
      digits[k] = static_cast<char>('!' + word % 85);
      word /= 85;
    }
    addGroup(std::string(digits, 5));
  }
  void addGroup(const std::string &group) {
    strings_.back() += group;
    if (strings_.back().size() > stringChars_) strings_.emplace_back();
  }

  bool runLength_, hex_;
  size_t stringChars_;
  std::vector<uint8_t> run_;
  bool repeating_ = false;
  uint8_t group_[4] = {};
  int groupLen_ = 0;
  std::vector<std::string> strings_;
};

// Whether the settings ask for hexadecimal rather than base-85 data.
bool asciiHex(EngineSettings *settings) {
  return settings && settings->getPSASCIIHex();
}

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
  // are (native), one byte each (samples deeper than 8 bits), through the
  // DeviceN re-coder into the alternate space, or converted to the level's
  // process colours.
  enum Coding { kNative, kSampleBytes, kDeviceN, kProcess } coding = kNative;
  const char *space = nullptr;        // the device colour space written, or
  GfxColorSpace *ownSpace = nullptr;  // the image's own space, written as it is
  GfxLabColorSpace *lab = nullptr;    // a DeviceN image's Lab alternate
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
  // The mask's stored data may be written as well.
  PdfDictionary *maskDict = maskStr->getDictionary();
  ScopedPdfObject len;
  if (args.allowance > 0 && maskDict && maskDict->lookup("Length", &len)->isInt() &&
      len.getInt() > 0) {
    long long more = 3 * std::min<long long>(len.getInt(), 1LL << 30);
    args.allowance += more;
    allowPageOutput(more);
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

bool PSOutputDev::writeDataArray(Stream *data, long long bytes, bool runLength) {
  if (bytes > kMaxArrayBytes) {
    captureFailed_ = true;
    return false;
  }
  // Hexadecimal at Level 1, which has no base-85 strings.
  ArrayEncoder encoder(runLength, level_ <= psLevel1Sep || asciiHex(getEngineSettings()),
                       kInPlaceStringChars);
  data->reset();
  // No more than the image needs, whatever the stream holds.
  long long count = 0;
  for (int c; count < bytes && (c = data->getChar()) >= 0; ++count) {
    encoder.put(static_cast<uint8_t>(c));
  }
  data->close();
  write(encoder.literal());
  return true;
}

void PSOutputDev::writeImageLevel1(ImageArgs &args) {
  const int w = args.width, h = args.height;
  const std::string matrix =
      " [" + std::to_string(w) + " 0 0 " + std::to_string(-h) + " 0 " + std::to_string(h) + "]";
  const std::string size = std::to_string(w) + " " + std::to_string(h);
  const std::string invert = args.invert ? " true" : " false";
  const std::string op = args.colorMap ? size + " 8" + matrix : size + invert + matrix;
  if (dataArrayMode() && writeArraySource(args, nullptr)) {
    write(op + (args.colorMap ? " _im1a\n" : " pdfImM1a\n"));
    return;
  }
  if (capture_) return;
  if (args.colorMap) {
    write(op + " _im1\n");
  } else {
    write(op + " pdfImM1\n");
  }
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
  if (dataArrayMode() && writeArraySource(args, nullptr)) {
    write(head + " _im1sa\n");
    return;
  }
  if (capture_) return;
  ProcessColorRecoder data(args.str, w, h, args.colorMap, 4);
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
  ImageRowReader reader(str, w, comps, colorKey ? args.colorMap->getBits() : 1,
                        colorKey ? args.colorMap->getSampleMap() : nullptr);
  if (colorKey) reader.setColorKey(args.maskColors);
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
  // A sample is visible when a colour-key component lies outside its range
  // (the reader compares the full samples), or when its mask bit is the
  // painting value.
  auto visibleAt = [&](const uint8_t *row, int x) {
    if (!colorKey) return (row[x] & 1) == (args.maskInvert ? 1 : 0);
    return reader.keyedRow()[x] == 0;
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
      if (args.coding == ImageArgs::kNative || args.coding == ImageArgs::kSampleBytes) {
        out += num(args.colorMap->getDecodeLow(i)) + " " + num(args.colorMap->getDecodeHigh(i));
      } else if (args.lab) {
        // The re-coder gives Lab components in 0-1 of the space's ranges.
        const double low[3] = {0, args.lab->aMin_, args.lab->bMin_};
        const double high[3] = {100, args.lab->aMax_, args.lab->bMax_};
        out += num(low[i % 3]) + " " + num(high[i % 3]);
      } else {
        out += "0 1";
      }
    }
  }
  out += "]\n";
  if (dataArray) {
    out += "  /DataSource { 2 copy get exch 1 add exch }\n" + filters;
  } else {
    out += "  /DataSource currentfile\n" + filters;
  }
  write(out);
}

namespace {

// The space a written space stands for: an ICC-based space is written as
// its alternate.
GfxColorSpace *writtenSpace(GfxColorSpace *space) {
  for (int depth = 0; space && space->kind() == gfxCSICCBased && depth < gfxCSMaxDepth; ++depth) {
    space = static_cast<GfxICCBasedColorSpace *>(space)->getAlt();
  }
  return space;
}

bool postScriptDepth(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

void chooseCoding(PSOutputDev::ImageArgs &args, bool separations) {
  using Args = PSOutputDev::ImageArgs;
  if (!args.colorMap) {
    args.coding = Args::kNative;
    args.comps = args.bits = 1;
    return;
  }
  GfxColorSpace *space = args.colorMap->getColorSpace();
  GfxColorSpaceKind kind = space->kind();
  int bits = args.colorMap->getBits();
  // Samples deeper than PostScript takes are sent as their high bytes, in
  // their own space.
  Args::Coding ownCoding = postScriptDepth(bits) ? Args::kNative : Args::kSampleBytes;
  bool depthOk = postScriptDepth(bits) || bits == 16;
  if (isDeviceSpace(kind, separations) && depthOk) {
    args.coding = ownCoding;
    args.space = deviceSpaceName(kind);
    args.comps = args.colorMap->getNumPixelComps();
    args.bits = postScriptDepth(bits) ? bits : 8;
    return;
  }
  // Spaces beyond the device ones are written as themselves and the samples
  // sent as they are; RGB images at the separation levels are converted to
  // CMYK.
  if (kind != gfxCSDeviceN && kind != gfxCSDeviceRGB && depthOk &&
      PSOutputDev::colorSpaceWritable(space)) {
    args.coding = ownCoding;
    args.ownSpace = space;
    args.comps = args.colorMap->getNumPixelComps();
    args.bits = postScriptDepth(bits) ? bits : 8;
    return;
  }
  // A DeviceN image is re-coded into its alternate space, written as that
  // space, 8 bits a component (a Lab alternate's over its own ranges).
  if (kind == gfxCSDeviceN) {
    GfxColorSpace *alt = static_cast<GfxDeviceNColorSpace *>(space)->getAlt();
    GfxColorSpace *written = writtenSpace(alt);
    DeviceNRecoder probe(args.str, args.width, args.height, args.colorMap);
    bool labThroughIcc = written && written->kind() == gfxCSLab && alt->kind() != gfxCSLab;
    if (alt && written && probe.getOutputComps() > 0 && PSOutputDev::colorSpaceWritable(alt) &&
        !labThroughIcc && !(separations && written->kind() == gfxCSDeviceRGB)) {
      args.coding = Args::kDeviceN;
      args.ownSpace = space;
      if (alt->kind() == gfxCSLab) args.lab = static_cast<GfxLabColorSpace *>(alt);
      args.comps = probe.getOutputComps();
      args.bits = 8;
      return;
    }
  }
  args.coding = Args::kProcess;
  args.space = separations ? "/DeviceCMYK" : "/DeviceRGB";
  args.comps = separations ? 4 : 3;
  args.bits = 8;
}

// The samples as the dictionary describes them, before any encoding: the
// cut to the image's size and the re-coder, both held in held (neither
// deletes its source).
Stream *decodedData(PSOutputDev::ImageArgs &args, std::vector<std::unique_ptr<Stream>> *held) {
  using Args = PSOutputDev::ImageArgs;
  Stream *data = args.str;
  // No more than the image's own width x height samples, whatever the
  // stream holds: in-line data end where the content goes on, and a
  // decoder may deliver more rows than the image has.
  if (args.inlineImg || args.coding == Args::kNative) {
    held->push_back(std::make_unique<FixedLengthEncoder>(
        data, static_cast<int>(std::min<long long>(args.length, INT_MAX))));
    data = held->back().get();
  }
  if (args.coding == Args::kSampleBytes) {
    held->push_back(std::make_unique<SampleByteRecoder>(
        data, args.width, args.height, args.colorMap->getNumPixelComps(), args.colorMap->getBits(),
        args.colorMap->getSampleMap()));
    data = held->back().get();
  } else if (args.coding == Args::kDeviceN) {
    held->push_back(std::make_unique<DeviceNRecoder>(data, args.width, args.height, args.colorMap));
    data = held->back().get();
  } else if (args.coding == Args::kProcess) {
    held->push_back(std::make_unique<ProcessColorRecoder>(data, args.width, args.height,
                                                          args.colorMap, args.comps));
    data = held->back().get();
  }
  return data;
}

// The samples as the Level 1 writers send them: packed mask bits, 8-bit
// gray, or CMYK at Level 1 separation.
std::unique_ptr<Stream> level1Data(PSOutputDev::ImageArgs &args, bool separations,
                                   long long *bytes) {
  if (!args.colorMap) {
    *bytes = (static_cast<long long>(args.width) + 7) / 8 * args.height;
    return std::make_unique<MaskBitsRecoder>(args.str, args.width, args.height);
  }
  int comps = separations ? 4 : 1;
  *bytes = static_cast<long long>(comps) * args.width * args.height;
  return std::make_unique<ProcessColorRecoder>(args.str, args.width, args.height, args.colorMap,
                                               comps);
}

// An encoder over data; the encoder deletes data when it is an encoder, so
// the holder lets go of it.
Stream *encodeOver(Stream *encoder, Stream *data, std::vector<std::unique_ptr<Stream>> *held) {
  if (!held->empty() && held->back().get() == data) held->back().release();
  if (!held->empty() && !held->back()) held->pop_back();
  return encoder;
}

std::string asciiFilterLine(EngineSettings *settings) {
  return asciiHex(settings) ? "    /ASCIIHexDecode filter\n" : "    /ASCII85Decode filter\n";
}

// The decode filters of a stream's stored data at the level, or null when
// PostScript has none for them.
GString *storedFilters(Stream *str, PSLevel level) {
  return str->getPostScriptFilter(level >= psLevel3 ? 3 : 2, "    ");
}

bool maskStoredExactly(PSOutputDev::ImageArgs &mask) {
  // The mask's data are read from the file ahead of the image's: only data
  // that decode to exactly the mask's own rows leave the image's data where
  // the interpreter looks for them.
  Stream *str = mask.str;
  str->reset();
  long long count = 0;
  while (count <= mask.length && str->getChar() >= 0) ++count;
  str->close();
  return count == mask.length;
}

}  // namespace

void PSOutputDev::setupImage(PdfRef ref, PdfObject *image) {
  auto key = std::make_pair(ref.num, ref.gen);
  if (!imageIds_.insert(key).second || !resourceRoom()) return;
  PdfDictionary *dict = image->isStream() ? image->getStream()->getDictionary() : nullptr;
  if (!dict) return;
  ImageArray info;
  ScopedPdfObject obj;
  if (!dict->lookup("Width", &obj)->isInt()) return;
  info.width = obj.getInt();
  obj.free();
  if (!dict->lookup("Height", &obj)->isInt()) return;
  info.height = obj.getInt();
  obj.free();
  info.mask = dict->lookup("ImageMask", &obj)->isBool() && obj.getBool();
  obj.free();
  if (info.width < 1 || info.height < 1 || info.width > 1 << 15 || info.height > 1 << 15) return;

  // The image as the writers will see it, with the colour map the
  // interpreter makes of the same entries.
  std::unique_ptr<ImageColorDecoder> colorMap;
  if (info.mask) {
    info.nComps = info.bits = 1;
  } else {
    if (!dict->lookup("BitsPerComponent", &obj)->isInt()) return;
    info.bits = obj.getInt();
    obj.free();
    dict->lookup("ColorSpace", &obj);
    GfxColorSpace *space = obj.isNull() ? nullptr : GfxColorSpace::parse(&obj);
    obj.free();
    if (!space) return;
    ScopedPdfObject decode;
    dict->lookup("Decode", &decode);
    colorMap = ImageColorDecoder::make(info.bits, &decode, space);
    if (!colorMap->isOk()) return;
    info.nComps = colorMap->getNumPixelComps();
    if (info.nComps < 1 || info.nComps > gfxColorMaxComps) return;
  }
  Stream *str = image->getStream();
  ImageArgs args;
  args.str = str;
  args.width = info.width;
  args.height = info.height;
  args.colorMap = colorMap.get();
  args.length = info.mask ? (static_cast<long long>(info.width) + 7) / 8 * info.height
                          : (static_cast<long long>(info.nComps) * info.bits * info.width + 7) / 8 *
                                info.height;

  const bool level1 = level_ <= psLevel1Sep;
  std::vector<std::unique_ptr<Stream>> held;
  std::unique_ptr<Stream> level1Stream;
  Stream *data = nullptr;
  long long bytes = 0;
  GString *filters = nullptr;
  if (level1) {
    level1Stream = level1Data(args, level_ == psLevel1Sep, &bytes);
    data = level1Stream.get();
  } else {
    chooseCoding(args, separations());
    info.coding = args.coding;
    // Samples sent as they are come as stored, under their own decode
    // filters, where PostScript has those filters.
    if (args.coding == ImageArgs::kNative) filters = storedFilters(str, level_);
    if (filters) {
      info.stored = true;
      info.filters.assign(filters->getCString(), filters->getLength());
      delete filters;
      data = str->getUndecodedStream();
    } else {
      data = decodedData(args, &held);
      bytes = (static_cast<long long>(args.comps) * args.bits * args.width + 7) / 8 * args.height;
    }
  }
  if (!info.stored && bytes > kMaxSetupArrayBytes) return;

  info.runLength = !level1 && !info.stored;
  ArrayEncoder encoder(info.runLength, level1 || asciiHex(getEngineSettings()), kSetupStringChars);
  data->reset();
  // The stored data as they are in the file, or the image's own samples
  // and no more.
  long long count = 0;
  for (int c; !encoder.tooLarge() && (info.stored || count < bytes) && (c = data->getChar()) >= 0;
       ++count) {
    encoder.put(static_cast<uint8_t>(c));
    if (info.stored && count >= kMaxSetupArrayBytes) break;
  }
  data->close();
  std::vector<std::string> &strings = encoder.finish();
  if (encoder.tooLarge() || (info.stored && count >= kMaxSetupArrayBytes)) return;

  // An empty last string ends the data for a filter that asks for more.
  std::string name = "ImData_" + std::to_string(ref.num) + "_" + std::to_string(ref.gen);
  const bool hex = level1 || asciiHex(getEngineSettings());
  std::string out = std::to_string(strings.size() + 1) + " array dup /" + name + " exch def\n";
  const char *open = hex ? " <" : " <~";
  const char *close = hex ? "> put\n" : "~> put\n";
  for (size_t i = 0; i < strings.size(); ++i) {
    out += "dup " + std::to_string(i) + open + strings[i] + close;
    if (out.size() > 60000) {
      write(out);
      out.clear();
    }
  }
  out += std::to_string(strings.size()) + " <> put\n";
  write(out);
  imageArrays_[key] = info;
  ++resourcesDefined_;
}

bool PSOutputDev::hasImageArray(PdfObject *ref) const {
  return ref && ref->isRef() && dataArrayMode() &&
         imageArrays_.count(std::make_pair(ref->getRefNum(), ref->getRefGen())) != 0;
}

const PSOutputDev::ImageArray *PSOutputDev::imageArrayFor(const ImageArgs &args) const {
  if (!args.ref || !args.ref->isRef() || args.inlineImg || !dataArrayMode()) return nullptr;
  auto it = imageArrays_.find(std::make_pair(args.ref->getRefNum(), args.ref->getRefGen()));
  if (it == imageArrays_.end()) return nullptr;
  const ImageArray &info = it->second;
  const bool mask = !args.colorMap;
  // The array holds the samples the writer sends: the same image, coded
  // the same way.
  if (info.mask != mask || info.width != args.width || info.height != args.height) return nullptr;
  if (!mask &&
      (info.nComps != args.colorMap->getNumPixelComps() || info.bits != args.colorMap->getBits() ||
       (level_ > psLevel1Sep && info.coding != args.coding))) {
    return nullptr;
  }
  return &info;
}

bool PSOutputDev::writeArraySource(ImageArgs &args, std::string *filters) {
  // The array of the setup and the index of its next string lie under the
  // dictionary (or the operands); the data source hands out one string a
  // call.
  if (const ImageArray *info = imageArrayFor(args)) {
    write("ImData_" + std::to_string(args.ref->getRefNum()) + "_" +
          std::to_string(args.ref->getRefGen()) + " 0\n");
    if (filters) *filters = info->stored ? info->filters : "    /RunLengthDecode filter\n";
    return true;
  }
  if (!capture_) return false;
  // Inside a procedure without an array of the setup: an array literal of
  // the image's own samples.
  if (level_ <= psLevel1Sep) {
    // In-line data end where the content goes on.
    std::unique_ptr<Stream> cut;
    ImageArgs source = args;
    if (args.inlineImg) {
      cut = std::make_unique<FixedLengthEncoder>(
          args.str, static_cast<int>(std::min<long long>(args.length, INT_MAX)));
      source.str = cut.get();
    }
    long long bytes;
    std::unique_ptr<Stream> data = level1Data(source, level_ == psLevel1Sep, &bytes);
    return writeDataArray(data.get(), bytes, false);
  }
  std::vector<std::unique_ptr<Stream>> held;
  Stream *data = decodedData(args, &held);
  long long bytes =
      (static_cast<long long>(args.comps) * args.bits * args.width + 7) / 8 * args.height;
  if (!writeDataArray(data, bytes, true)) return false;
  if (filters) *filters = "    /RunLengthDecode filter\n";
  return true;
}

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
  // An image read from an array has no data in the file after it: its
  // mask is clipped to as well.
  bool masked = args.maskStr && !capture_ && !imageArrayFor(args);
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
  const bool keyed = level3 && args.colorMap && args.maskColors;
  const bool masked = level3 && args.maskStr;
  // Image XObjects with a data array of the setup read it wherever arrays
  // are used; inside a procedure every image reads an array.
  const bool dataArray = capture_ != nullptr || imageArrayFor(args) != nullptr;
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
    writeColorSpace(args.ownSpace, false, true);
    write(" setcolorspace\n");
  } else if (args.colorMap) {
    write(std::string(args.space) + " setcolorspace\n");
  }
  std::string filters;
  bool stored = false;
  if (dataArray) {
    // A mark under the array and its index, so that whatever a failed
    // image leaves on the stack can be cleared.
    write("mark\n");
    if (!writeArraySource(args, &filters)) {
      write("pop\n");
      return;
    }
  } else {
    // Stored data go out as they are in the file, under their own decode
    // filters; everything else is run-length encoded.  Both are ASCII
    // encoded by the device, so no document byte can end the data early.
    GString *psFilter = nullptr;
    if (args.coding == ImageArgs::kNative && !args.inlineImg) {
      psFilter = storedFilters(args.str, level_);
    }
    stored = psFilter != nullptr;
    filters = asciiFilterLine(getEngineSettings());
    filters += stored ? std::string(psFilter->getCString(), psFilter->getLength())
                      : "    /RunLengthDecode filter\n";
    delete psFilter;
  }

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
  // The mask's data as stored, under the mask stream's own decode filters,
  // or re-coded.
  ImageArgs mask;
  bool maskStored = false;
  if (masked) {
    mask.str = args.maskStr;
    mask.width = args.maskWidth;
    mask.height = args.maskHeight;
    mask.length = (static_cast<long long>(mask.width) + 7) / 8 * mask.height;
    GString *maskFilter = storedFilters(args.maskStr, psLevel3);
    maskStored = maskFilter && maskStoredExactly(mask);
    std::string maskFilters = asciiFilterLine(getEngineSettings());
    maskFilters += maskStored ? std::string(maskFilter->getCString(), maskFilter->getLength())
                              : "    /RunLengthDecode filter\n";
    delete maskFilter;
    out += "  /MaskDict\n<<\n  /ImageType 1\n  /Width " + std::to_string(args.maskWidth) +
           "\n  /Height " + std::to_string(args.maskHeight) + "\n  /ImageMatrix [" +
           std::to_string(args.maskWidth) + " 0 0 " + std::to_string(-args.maskHeight) + " 0 " +
           std::to_string(args.maskHeight) + "]\n  /BitsPerComponent 1\n  /Decode [" +
           (args.maskInvert ? "1 0" : "0 1") + "]\n  /DataSource currentfile\n" + maskFilters +
           ">>\n>>\n";
  }
  if (dataArray) {
    // Stored data the interpreter's decode filter cannot read end the
    // image, not the job.
    write(out + (args.colorMap ? "{ image }" : "{ imagemask }") +
          " stopped { cleartomark } { pop pop pop } ifelse\n");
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
    write("%%BeginData: " + std::to_string(n) +
          (asciiHex(getEngineSettings()) ? " Hex" : " ASCII") + " Bytes\n");
  }
  write(opLine);
  // The mask's data come first, then the image's.
  if (masked) writeImageData(mask, maskStored);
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
  Stream *ascii = asciiHex(getEngineSettings()) ? static_cast<Stream *>(new ASCIIHexEncoder(data))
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
