// Pages that PostScript cannot show as they are (transparency, masked
// images) are found by a pre-scan and written as one image rendered by the
// engine's own rasteriser.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/GraphicsState.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "postscript/PSOutputDev.h"
#include "postscript/PreScanOutputDev.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"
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

// Run-length codes of one row (RunLengthDecode's form): runs of 2 to 128
// equal bytes as 257 - n and the byte, other bytes as literal blocks.
void appendRunLength(const unsigned char *row, size_t n, std::string *out) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      *out += static_cast<char>(257 - run);
      *out += static_cast<char>(row[i]);
      i += run;
      continue;
    }
    size_t start = i, len = 0;
    while (i < n && len < 128 && !(i + 1 < n && row[i + 1] == row[i])) {
      ++i;
      ++len;
    }
    if (len == 0) {
      len = 1;
      ++i;
    }
    *out += static_cast<char>(len - 1);
    out->append(reinterpret_cast<const char *>(row + start), len);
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

void PSOutputDev::writeRasterPage(PdfPage *page, int rotate, bool useMediaBox, bool crop,
                                  bool printing, DocumentCatalog *catalog,
                                  AbortCheckFunc abortCheck, void *abortData) {
  // The resolution, lowered for large pages so the image stays within
  // about 16 million pixels.
  const PdfRectangle *pageBox = useMediaBox ? page->getMediaBox() : page->getCropBox();
  double area = std::fabs((pageBox->x2 - pageBox->x1) * (pageBox->y2 - pageBox->y1)) / (72.0 * 72);
  double dpi = kRasterDpi;
  if (std::isfinite(area) && area * dpi * dpi > 16e6) dpi = std::sqrt(16e6 / area);
  if (!std::isfinite(dpi) || dpi < 1) dpi = 1;
  SplashColor white = {255, 255, 255};
  std::unique_ptr<SplashOutputDev> splash(
      new SplashOutputDev(splashModeRGB8, 1, false, white, true, true, purposePrint));
  splash->startDocument(xref_);
  page->display(splash.get(), dpi, dpi, rotate, useMediaBox, crop, -1, -1, -1, -1, printing,
                catalog, abortCheck, abortData);
  SplashRasterBitmap *bm = splash->getBitmap();

  // The page in PostScript page space, as the interpreted pages have it.
  int total = rotate + page->getRotate();
  total = ((total % 360) + 360) % 360;
  const PdfRectangle *box = useMediaBox ? page->getMediaBox() : page->getCropBox();
  double boxArray[4] = {box->x1, box->y1, box->x2, box->y2};
  GraphicsState state(72, 72, boxArray, total, false);
  startPage(page->getNum(), &state);
  int w = bm ? bm->width : 0, h = bm ? bm->height : 0;
  // Hex digits of four components a pixel at most, and the run-length
  // codes' overhead.
  allowPageOutput(9LL * w * h + 65536);
  if (w > 0 && h > 0) {
    write("gsave " + num(state.pageWidth) + " " + num(state.pageHeight) + " scale\n" +
          std::to_string(w) + " " + std::to_string(h) + " 8 [" + std::to_string(w) + " 0 0 -" +
          std::to_string(h) + " 0 " + std::to_string(h) + "]\n");
    std::string out;
    int column = 0;
    // Gray at Level 1, CMYK at the separation levels, RGB otherwise.
    int comps = level_ == psLevel1 ? 1 : separations() ? 4 : 3;
    size_t rowBytes = static_cast<size_t>(w) * comps;
    std::vector<unsigned char> converted(rowBytes);
    auto rowOf = [&](int y) {
      const unsigned char *rgb = bm->row(y);
      if (comps == 3) return rgb;
      for (int x = 0; x < w; ++x) {
        int r = rgb[3 * x], g = rgb[3 * x + 1], b = rgb[3 * x + 2];
        if (comps == 1) {
          converted[x] = static_cast<unsigned char>((r * 77 + g * 151 + b * 28) >> 8);
        } else {
          int c = 255 - r, m = 255 - g, ye = 255 - b;
          int k = std::min(c, std::min(m, ye));
          converted[4 * x] = static_cast<unsigned char>(c - k);
          converted[4 * x + 1] = static_cast<unsigned char>(m - k);
          converted[4 * x + 2] = static_cast<unsigned char>(ye - k);
          converted[4 * x + 3] = static_cast<unsigned char>(k);
        }
      }
      return static_cast<const unsigned char *>(converted.data());
    };
    std::string imageOp = comps == 1 ? "image" : "false " + std::to_string(comps) + " colorimage";
    if (level_ >= psLevel2) {
      write("currentfile /ASCIIHexDecode filter /RunLengthDecode filter " + imageOp + "\n");
      std::string codes;
      for (int y = 0; y < h; ++y) {
        codes.clear();
        appendRunLength(rowOf(y), rowBytes, &codes);
        appendHex(reinterpret_cast<const unsigned char *>(codes.data()), codes.size(), &out,
                  &column);
        if (out.size() > 1 << 16) {
          write(out);
          out.clear();
        }
      }
      const unsigned char end = 128;
      appendHex(&end, 1, &out, &column);
      out += column ? "\n>\n" : ">\n";
    } else {
      write("{ currentfile " + std::to_string(rowBytes) + " string readhexstring pop } " + imageOp +
            "\n");
      for (int y = 0; y < h; ++y) {
        appendHex(rowOf(y), rowBytes, &out, &column);
        if (out.size() > 1 << 16) {
          write(out);
          out.clear();
        }
      }
      if (column) out += '\n';
    }
    write(out);
    write("grestore\n");
  }
  endPage();
}
