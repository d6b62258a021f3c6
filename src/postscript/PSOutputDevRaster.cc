// Pages that PostScript cannot show as they are (transparency, masked
// images) are found by a pre-scan and written as one image rendered by the
// engine's own rasteriser.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "content/GraphicsState.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "postscript/PSOutputDev.h"
#include "postscript/PreScanOutputDev.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"
#include "stream/Encoders.h"
#include "stream/Stream.h"

namespace {

const char kHex[] = "0123456789abcdef";

// Appends bytes as hexadecimal, 64 digits a line.  Each line is put
// together in a local buffer and appended at once: a rasterised page is
// megabytes of digits.
void appendHex(const unsigned char *bytes, size_t n, std::string *out, int *column) {
  char line[65];
  while (n > 0) {
    size_t take = std::min(n, static_cast<size_t>(32 - *column));
    char *end = line;
    for (size_t i = 0; i < take; ++i) {
      *end++ = kHex[bytes[i] >> 4];
      *end++ = kHex[bytes[i] & 15];
    }
    bytes += take;
    n -= take;
    *column += static_cast<int>(take);
    if (*column == 32) {
      *end++ = '\n';
      *column = 0;
    }
    out->append(line, static_cast<size_t>(end - line));
  }
}

}  // namespace

namespace {

// What counting the content stops at: past it the budget is already far
// beyond any output the floor allows.
constexpr long long kContentCountCap = 64LL << 20;

// Decoded bytes of a stream, counted up to what is left of the cap.
long long streamBytes(Stream *str, long long *left) {
  long long n = 0;
  str->reset();
  unsigned char buf[16384];
  for (int got; *left > 0 && (got = str->readBlock(buf, sizeof buf)) > 0;) {
    n += got;
    *left -= got;
  }
  str->close();
  return n;
}

// The bytes of the forms, pattern cells and images a resource dictionary
// can draw, each counted once, through their own resources.
long long formBytes(PdfDictionary *resDict, CrossRefTable *xref, int depth,
                    std::set<std::pair<int, int>> *seen, long long *left) {
  if (!resDict || depth > 32) return 0;
  long long n = 0;
  for (const char *kind : {"XObject", "Pattern"}) {
    ScopedPdfObject dict;
    if (!resDict->lookup(kind, &dict)->isDict()) continue;
    PdfDictionary *entries = dict.getDict();
    for (int i = 0; i < entries->getLength() && *left > 0; ++i) {
      ScopedPdfObject ref, obj, subtype, res;
      entries->getValNF(i, &ref);
      if (!ref.isRef() || !seen->insert({ref.getRefNum(), ref.getRefGen()}).second) continue;
      if (!ref.fetch(xref, &obj)->isStream()) continue;
      PdfDictionary *objDict = obj.getStream()->getDictionary();
      if (objDict->lookup("Subtype", &subtype)->isName("Image")) {
        // An image counts by its data as stored.
        ScopedPdfObject len;
        if (objDict->lookup("Length", &len)->isInt() && len.getInt() > 0) {
          long long stored = std::min<long long>(len.getInt(), *left);
          n += stored;
          *left -= stored;
        }
        continue;
      }
      n += streamBytes(obj.getStream(), left);
      if (objDict->lookup("Resources", &res)->isDict()) {
        n += formBytes(res.getDict(), xref, depth + 1, seen, left);
      }
    }
  }
  return n;
}

}  // namespace

void PSOutputDev::startPageBudget(PdfPage *page) {
  long long left = kContentCountCap, content = 0;
  PdfObject *contents = page->getContents();
  ScopedPdfObject obj;
  if (contents->fetch(xref_, &obj)->isStream()) {
    content += streamBytes(obj.getStream(), &left);
  } else if (obj.isArray()) {
    for (int i = 0; i < obj.arrayGetLength() && left > 0; ++i) {
      ScopedPdfObject part;
      if (obj.arrayGet(i, &part)->isStream()) content += streamBytes(part.getStream(), &left);
    }
  }
  std::set<std::pair<int, int>> seen;
  content += formBytes(page->getResourceDict(), xref_, 0, &seen, &left);
  pageBytes_ = 0;
  pageBudget_ = kPageBudgetFloor + kPageBudgetPerByte * content;
  budgetPage_ = page->getNum();
  pageImages_.clear();
}

bool PSOutputDev::checkPageSlice(PdfPage *page, double, double, int rotate, bool useMediaBox,
                                 bool crop, int sliceX, int sliceY, int sliceW, int sliceH,
                                 bool printing, DocumentCatalog *catalog, AbortCheckFunc abortCheck,
                                 void *abortData) {
  if (!page || refused_) return false;
  startPageBudget(page);
  PreScanOutputDev scan;
  page->display(&scan, 72, 72, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH, printing,
                catalog, abortCheck, abortData);
  if (!scan.usesTransparency()) return true;
  writeRasterPage(page, rotate, useMediaBox, crop, printing, catalog, abortCheck, abortData);
  return false;
}

namespace {

// Pixels of one band of a rendered page: the raster of a large page never
// stands in memory whole.
constexpr long long kBandPixels = 1 << 22;
// Pixels of a whole rendered page: an A0 sheet at full resolution.  Only a
// larger page is rendered at a lower resolution.
constexpr double kMaxRasterPixels = 150e6;

// A page rendered band by band, each band the page displayed again into a
// slice of rows.
class BandRenderer {
 public:
  BandRenderer(PdfPage *page, CrossRefTable *xref, bool gray, double dpi, int rotate,
               bool useMediaBox, bool crop, bool printing, DocumentCatalog *catalog,
               AbortCheckFunc abortCheck, void *abortData, int width, int height)
      : page_(page),
        dpi_(dpi),
        rotate_(rotate),
        useMediaBox_(useMediaBox),
        crop_(crop),
        printing_(printing),
        catalog_(catalog),
        abortCheck_(abortCheck),
        abortData_(abortData),
        width_(width),
        height_(height),
        comps_(gray ? 1 : 3) {
    SplashColor paper = {255, 255, 255};
    splash_ = std::make_unique<SplashOutputDev>(gray ? splashModeMono8 : splashModeRGB8, 1, false,
                                                paper, true, false, purposePrint);
    splash_->startDocument(xref);
    bandRows_ = static_cast<int>(std::max<long long>(1, kBandPixels / width));
  }

  int comps() const { return comps_; }
  // Renders the band that holds row y (0 at the top) and answers its
  // first row and row count.
  void renderBandAt(int y, int *first, int *rows) {
    int y0 = y / bandRows_ * bandRows_;
    int n = std::min(bandRows_, height_ - y0);
    if (y0 != bandFirst_) {
      page_->display(splash_.get(), dpi_, dpi_, rotate_, useMediaBox_, crop_, 0, y0, width_, n,
                     printing_, catalog_, abortCheck_, abortData_);
      bandFirst_ = y0;
    }
    *first = y0;
    *rows = n;
  }
  // Row y of the page, comps() bytes a pixel (white where the band came out
  // short).
  const uint8_t *row(int y) {
    int first, rows;
    renderBandAt(y, &first, &rows);
    SplashRasterBitmap *bm = splash_->getBitmap();
    int r = y - first;
    if (bm && bm->width >= width_ && r < bm->height) return bm->row(r);
    blank_.assign(static_cast<size_t>(width_) * comps_, 0xff);
    return blank_.data();
  }

 private:
  PdfPage *page_;
  double dpi_;
  int rotate_;
  bool useMediaBox_, crop_, printing_;
  DocumentCatalog *catalog_;
  AbortCheckFunc abortCheck_;
  void *abortData_;
  int width_, height_, comps_;
  int bandRows_ = 1;
  int bandFirst_ = -1;
  std::unique_ptr<SplashOutputDev> splash_;
  std::vector<uint8_t> blank_;
};

// The rendered page's samples, row by row, as a stream for the encoders.
class RasterStream : public Stream {
 public:
  RasterStream(BandRenderer *bands, int width, int height)
      : bands_(bands), rowBytes_(static_cast<size_t>(width) * bands->comps()), height_(height) {}

  StreamKind getKind() override { return strWeird; }
  void reset() override {
    y_ = 0;
    bufPtr_ = bufEnd_ = nullptr;
  }
  int readByte() override { return fill() ? *bufPtr_++ : -1; }
  int peekByte() override { return fill() ? *bufPtr_ : -1; }
  uint32_t getPosition() override { return 0; }
  void setPosition(uint32_t, int) override {}
  bool isBinary(bool) override { return true; }
  BaseStream *getBaseStream() override { return nullptr; }
  Stream *getUndecodedStream() override { return this; }
  PdfDictionary *getDictionary() override { return nullptr; }

 private:
  bool fill() {
    if (bufPtr_ < bufEnd_) return true;
    if (y_ >= height_) return false;
    bufPtr_ = bands_->row(y_++);
    bufEnd_ = bufPtr_ + rowBytes_;
    return true;
  }

  BandRenderer *bands_;
  size_t rowBytes_;
  int height_;
  int y_ = 0;
};

}  // namespace

void PSOutputDev::writeRasterPage(PdfPage *page, int rotate, bool useMediaBox, bool crop,
                                  bool printing, DocumentCatalog *catalog,
                                  AbortCheckFunc abortCheck, void *abortData) {
  int total = rotate + page->getRotate();
  total = ((total % 360) + 360) % 360;
  const PdfRectangle *box = useMediaBox ? page->getMediaBox() : page->getCropBox();
  double boxArray[4] = {box->x1, box->y1, box->x2, box->y2};
  // The page as shown, in points; only a page past an A0 sheet is rendered
  // below the full resolution.
  GraphicsState shown(72, 72, boxArray, total, false);
  double pixels = shown.pageWidth * shown.pageHeight * (kRasterDpi / 72) * (kRasterDpi / 72);
  double dpi = kRasterDpi;
  if (!std::isfinite(pixels)) pixels = 0;
  if (pixels > kMaxRasterPixels) dpi = kRasterDpi * std::sqrt(kMaxRasterPixels / pixels);
  if (!std::isfinite(dpi) || dpi < 1) dpi = 1;
  GraphicsState full(dpi, dpi, boxArray, total, true);
  int w = std::max(1, static_cast<int>(std::min(full.pageWidth + 0.5, 1e6)));
  int h = std::max(1, static_cast<int>(std::min(full.pageHeight + 0.5, 1e6)));

  startPage(page->getNum(), &shown);
  // Hex digits of four components a pixel at most, and the run-length
  // codes' overhead.
  allowPageOutput(9LL * w * h + 65536);
  BandRenderer bands(page, xref_, level_ == psLevel1, dpi, rotate, useMediaBox, crop, printing,
                     catalog, abortCheck, abortData, w, h);
  const std::string size = std::to_string(w) + " " + std::to_string(h);
  const std::string matrix =
      " [" + std::to_string(w) + " 0 0 " + std::to_string(-h) + " 0 " + std::to_string(h) + "]";
  write("gsave " + num(shown.pageWidth) + " " + num(shown.pageHeight) + " scale\n");
  std::string out;
  auto flush = [&](bool always) {
    if (always || out.size() >= 1 << 16) {
      write(out);
      out.clear();
    }
  };
  if (level_ == psLevel1 || level_ == psLevel1Sep) {
    const bool sep = level_ == psLevel1Sep;
    // The operator line, built by appending.
    std::string line = size;
    line += " 8";
    line += matrix;
    line += sep ? " _im1s\n" : " _im1\n";
    write(line);
    // 32 bytes a line, counted over the whole image.
    int column = 0;
    auto put = [&](const unsigned char *bytes, size_t n) { appendHex(bytes, n, &out, &column); };
    std::vector<unsigned char> planes(sep ? 4 * static_cast<size_t>(w) : 0);
    bool inked[4] = {false, false, false, false};
    for (int y = 0; y < h && !refused_; ++y) {
      const uint8_t *src = bands.row(y);
      if (!sep) {
        put(src, static_cast<size_t>(w));
      } else {
        // Each row as four planes: cyan, magenta, yellow, black.
        for (int x = 0; x < w; ++x) {
          int c = 255 - src[3 * x], m = 255 - src[3 * x + 1], ye = 255 - src[3 * x + 2];
          int k = std::min(c, std::min(m, ye));
          const int cmyk[4] = {c - k, m - k, ye - k, k};
          for (int p = 0; p < 4; ++p) {
            planes[p * static_cast<size_t>(w) + x] = static_cast<unsigned char>(cmyk[p]);
            inked[p] = inked[p] || cmyk[p] != 0;
          }
        }
        put(planes.data(), planes.size());
      }
      flush(false);
    }
    if (column) out += '\n';
    flush(true);
    if (sep) {
      recordProcessColors(inked[0] ? 1 : 0, inked[1] ? 1 : 0, inked[2] ? 1 : 0, inked[3] ? 1 : 0);
    }
  } else {
    EngineSettings *settings = getEngineSettings();
    const bool hex = settings && settings->getPSASCIIHex();
    write("/DeviceRGB setcolorspace\n<<\n  /ImageType 1\n  /Width " + std::to_string(w) +
          "\n  /Height " + std::to_string(h) + "\n  /ImageMatrix [" + std::to_string(w) + " 0 0 " +
          std::to_string(-h) + " 0 " + std::to_string(h) +
          "]\n  /BitsPerComponent 8\n  /Decode [0 1 0 1 0 1]\n  /DataSource currentfile\n" +
          (hex ? "    /ASCIIHexDecode filter\n" : "    /ASCII85Decode filter\n") +
          "    /RunLengthDecode filter\n>>\nimage\n");
    // The encoders write their own end markers; the run-length encoder is
    // deleted by the ASCII encoder over it.
    RasterStream raster(&bands, w, h);
    Stream *runLength = new RunLengthEncoder(&raster);
    std::unique_ptr<Stream> ascii(hex ? static_cast<Stream *>(new ASCIIHexEncoder(runLength))
                                      : static_cast<Stream *>(new ASCII85Encoder(runLength)));
    ascii->reset();
    for (int c; !refused_ && (c = ascii->getChar()) >= 0;) {
      out += static_cast<char>(c);
      flush(false);
    }
    ascii->close();
    out += '\n';
    flush(true);
    recordProcessColors(1, 1, 1, 1);
  }
  write("grestore\n");
  endPage();
}
