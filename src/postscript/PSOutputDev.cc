/*
 * Turns interpreted page content into a PostScript job, which is a full document, an EPS picture
 * or a reusable form. Construction writes the header, procedure set and document setup, startPage
 * and endPage bracket a page's content, and destruction writes the trailer; under manual control
 * the creator makes those outer calls itself, in the same order. Text goes through write, which
 * counts it against a budget and hands it to the callback or to a procedure being captured. The
 * matrix in force on the printer is mirrored in psMatrix_, with a stack that moves with q and Q,
 * so that a matrix line can be worked out from what was really written.
 */
#include "postscript/PSOutputDev.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "config/EngineSettings.h"
#include "content/Annot.h"
#include "content/GfxColorSpace.h"
#include "content/GfxFixedColor.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "content/ImageColorDecoder.h"
#include "font/GfxFont.h"
#include "pdf/CrossRefTable.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfPage.h"
#include "postscript/PSProlog.h"
#include "stream/ImageRowReader.h"
#include "stream/Stream.h"
#include "util/Error.h"
#include "util/GString.h"

namespace {

// The most entries a Level 1 interpreter gives one dictionary.
constexpr long long kMaxDictSize = 65535;

// The version of the procedure set.
const char kPrologVersion[] = "2.00";

// The header texts of the devices made next.
std::string &headerText(int which) {
  // Shared by the whole process and created on first use; a device copies both texts in its
  // constructor, so a later change does not reach devices that already exist.
  static std::string texts[2] = {"Tavi PDF engine", "Tavi"};
  return texts[which];
}

// A bounding box coordinate held to what the comments can take: a damaged
// page box can hold any number.
double boxValue(double v) {
  // NaN and infinities become 0 before the clamp, because a comparison with NaN is false and would
  // let it through to the integer cast in boxInteger.
  if (!std::isfinite(v)) return 0;
  return v < -1e9 ? -1e9 : v > 1e9 ? 1e9 : v;
}

// A bounding box coordinate as the integer the comment takes.
std::string boxInteger(double v) {
  return std::to_string(static_cast<long long>(boxValue(v)));
}

// A bounding box coordinate to four decimals, trailing zeros trimmed.
std::string boxDecimal(double v) {
  v = boxValue(v);
  char buf[40];
  // After the clamp the longest result is a sign, ten digits, a point and four decimals, well
  // within the buffer. For example 595.2760 is trimmed to "595.276" and 612.0000 to "612".
  std::snprintf(buf, sizeof(buf), "%.4f", v);
  std::string s(buf);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative such as -0.00001 prints as "-0.0000" and trims to "-0", which is written as
  // plain zero.
  return s == "-0" ? "0" : s;
}

// Bytes a name writes as "#" and two hex digits.
bool escapedInName(unsigned char ch) {
  // The range test comes first and catches byte 0, which strchr would otherwise match against the
  // terminator of its list.
  return ch <= 0x20 || ch >= 0x7f || std::strchr("()<>[]{}/%", ch) != nullptr;
}

void multiply(const double *a, const double *b, double *out) {
  // out = a then b (PostScript order: a is applied first).
  double r[6];
  // The product is built in a local array, so out may be the same array as a or b; updateMatrix
  // depends on this when it multiplies into psMatrix_ in place.
  r[0] = a[0] * b[0] + a[1] * b[2];
  r[1] = a[0] * b[1] + a[1] * b[3];
  r[2] = a[2] * b[0] + a[3] * b[2];
  r[3] = a[2] * b[1] + a[3] * b[3];
  r[4] = a[4] * b[0] + a[5] * b[2] + b[4];
  r[5] = a[4] * b[1] + a[5] * b[3] + b[5];
  std::copy(r, r + 6, out);
}

}  // namespace

// A null argument leaves that text as it was. The call has to come before the device is
// constructed to have an effect on it.
void PSOutputDev::setHeaderTexts(const char *producer, const char *copyright) {
  if (producer) headerText(0) = producer;
  if (copyright) headerText(1) = copyright;
}

PSOutputDev::PSOutputDev(ByteOutputCallback callback, void *callbackData, CrossRefTable *xref,
                         DocumentCatalog *catalog, int firstPage, int lastPage, PSOutMode mode,
                         int imageableLLX, int imageableLLY, int imageableURX, int imageableURY,
                         bool manualControl, int pageCountOverride, bool pageBorder, int levelCode)
    : callback_(callback),
      callbackData_(callbackData),
      xref_(xref),
      catalog_(catalog),
      firstPage_(firstPage),
      lastPage_(lastPage),
      mode_(mode),
      level_(psLevel2),
      paperWidth_(612),
      paperHeight_(792),
      imageable_{imageableLLX, imageableLLY, imageableURX, imageableURY},
      manualControl_(manualControl),
      pageCountOverride_(pageCountOverride),
      pageBorder_(pageBorder),
      ok_(callback != nullptr),
      seqPage_(1),
      pagesWritten_(0),
      inPage_(false) {
  purpose_ = 6;
  // The job is written under its document's settings.
  if (xref) setEngineSettings(xref->getEngineSettingsRef());
  producer_ = headerText(0);
  copyright_ = headerText(1);
  EngineSettings *settings = getEngineSettings();
  int code = levelCode;
  // A level code outside the enum's range means "use the settings"; the settings' value is then
  // range-checked too, and Level 2 stands in when it is no better.
  if (code < psLevel1 || code > psLevel3Sep) code = settings ? settings->getPSLevel() : psLevel2;
  level_ = code >= psLevel1 && code <= psLevel3Sep ? static_cast<PSLevel>(code) : psLevel2;
  if (settings) {
    paperWidth_ = settings->getPSPaperWidth();
    paperHeight_ = settings->getPSPaperHeight();
    // Four zeros mean that the caller gave no imageable area, so the settings' area is taken, or
    // the whole paper when there are no settings.
    if (imageableLLX == 0 && imageableLLY == 0 && imageableURX == 0 && imageableURY == 0) {
      settings->getPSImageableArea(&imageable_[0], &imageable_[1], &imageable_[2], &imageable_[3]);
    }
  } else if (imageableLLX == 0 && imageableLLY == 0 && imageableURX == 0 && imageableURY == 0) {
    imageable_[2] = paperWidth_;
    imageable_[3] = paperHeight_;
  }
  // A negative paper size: the first page's media box, else one point.
  if (paperWidth_ < 0 || paperHeight_ < 0) {
    PdfPage *page = catalog_ && firstPage >= 1 && firstPage <= catalog_->getNumPages()
                        ? catalog_->getPage(firstPage)
                        : nullptr;
    if (page) {
      // The page size is rounded up to whole points and held between 1 and 1000000, so a media box
      // of 595.28 by 841.89 gives paper of 596 by 842.
      double w = std::ceil(boxValue(std::fabs(page->getMediaWidth())));
      double h = std::ceil(boxValue(std::fabs(page->getMediaHeight())));
      paperWidth_ = static_cast<int>(std::max(1.0, std::min(w, 1e6)));
      paperHeight_ = static_cast<int>(std::max(1.0, std::min(h, 1e6)));
    } else {
      paperWidth_ = paperHeight_ = 1;
    }
    // The imageable area read earlier belonged to the paper size being replaced, so it is reset to
    // cover the new paper entirely.
    imageable_[0] = imageable_[1] = 0;
    imageable_[2] = paperWidth_;
    imageable_[3] = paperHeight_;
  }
  opi_ = settings && settings->getPSOPI();
  passThroughXObjects_ = settings && settings->getPSPassThroughXObjects();
  preload_ = settings && settings->getPSForms();
  // A form holds one page.
  if (mode_ == psModeForm) lastPage_ = firstPage_;
  if (ok_ && !manualControl_) {
    // Without a first page the header still needs a box, so a unit square at the origin stands in
    // for both boxes.
    PdfPage *page = catalog_ ? catalog_->getPage(firstPage_) : nullptr;
    if (page) {
      writeHeader(firstPage_, lastPage_, page->getMediaBox(), page->getCropBox(),
                  page->getRotate());
    } else {
      PdfRectangle box;
      box.x1 = box.y1 = 0;
      box.x2 = box.y2 = 1;
      writeHeader(firstPage_, lastPage_, &box, &box, 0);
    }
    if (mode_ != psModeForm) writeLiteral("%%BeginProlog\n");
    writeProlog();
    if (mode_ != psModeForm) writeLiteral("%%EndProlog\n");
    writeDocSetup(catalog_, firstPage_, lastPage_);
  }
}

// The condition matches the constructor's: the trailer is written just when the constructor wrote
// the header. A device under manual control must have had writeTrailer called before this point,
// since nothing is written for it here.
PSOutputDev::~PSOutputDev() {
  if (ok_ && !manualControl_) {
    if (mode_ != psModeForm) writeLiteral("%%Trailer\n");
    writeTrailer();
    if (mode_ != psModeForm) writeLiteral("%%EOF\n");
  }
}

// Set the hooks between pages. startPage writes an extra q when an end hook is present and endPage
// writes the matching Q on the same test, so adding or removing that hook in mid-page would
// unbalance them.
void PSOutputDev::setPageHooks(PSPageHook start, void *startData, PSPageHook end, void *endData) {
  pageStart_ = start;
  pageStartData_ = startData;
  pageEnd_ = end;
  pageEndData_ = endData;
}

// Sizes below one point are raised to one, and the imageable area is reset to the whole sheet,
// dropping any margins set earlier.
void PSOutputDev::setPaper(int width, int height) {
  paperWidth_ = std::max(1, width);
  paperHeight_ = std::max(1, height);
  imageable_[0] = imageable_[1] = 0;
  imageable_[2] = paperWidth_;
  imageable_[3] = paperHeight_;
}

// The request holds for one page: startPage clears it before calling the start hook, so it has to
// be made from that hook. A negative rotation means no request, and the scales count only when
// both are above zero.
void PSOutputDev::setRequestedPlacement(double tx, double ty, double xScale, double yScale,
                                        int rotation) {
  reqTx_ = tx;
  reqTy_ = ty;
  reqXScale_ = xScale;
  reqYScale_ = yScale;
  reqRotation_ = rotation;
}

// Cleared and read by startPage like the placement. A rectangle whose second corner is not above
// and to the right of the first counts as no request.
void PSOutputDev::setRequestedClip(double x1, double y1, double x2, double y2) {
  reqClip_[0] = x1;
  reqClip_[1] = y1;
  reqClip_[2] = x2;
  reqClip_[3] = y2;
}

void PSOutputDev::write(const std::string &s) {
  // Once refused_ is set nothing more goes out, neither the rest of the page nor the trailer. The
  // second test below drops the very piece that passed the budget, so the output never exceeds it.
  if (refused_) return;
  // Captured procedures count as they grow, so that they too stay bounded
  // in memory.
  countOutput(s.size());
  if (refused_) return;
  if (capture_) {
    // While a capture is active the text is held back from the callback, to be placed in the job
    // by whoever set capture_.
    capture_->append(s);
  } else if (callback_) {
    callback_(callbackData_, s.data(), static_cast<int>(s.size()));
  }
}

void PSOutputDev::writeChar(char c) {
  write(std::string(1, c));
}

void PSOutputDev::writeLiteral(const char *s) {
  write(s);
}

void PSOutputDev::writeFormatted(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The format uses numbered fields such as {0:d}, not printf's percent signs, which is why DSC
  // lines can be written with a bare "%%". The returned string is owned here and freed through the
  // unique_ptr.
  GString *text = GString::formatv(fmt, args);
  va_end(args);
  std::unique_ptr<GString> hold(text);
  write(std::string(text->getCString(), static_cast<size_t>(text->getLength())));
}

void PSOutputDev::writeString(const std::string &s) {
  std::string out = "(";
  int column = 1;
  for (unsigned char ch : s) {
    // A backslash before a newline is dropped by the PostScript scanner, so long strings are split
    // without changing their value. The test runs before a character is added and an escape is
    // never split, so a line can run a few columns past 64.
    if (column >= 64) {
      out += "\\\n";
      column = 0;
    }
    if (ch == '(' || ch == ')' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
      column += 2;
    } else if (ch < 0x20 || ch >= 0x80) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\%03o", ch);
      out += buf;
      column += 4;
    } else {
      out += static_cast<char>(ch);
      ++column;
    }
  }
  out += ')';
  write(out);
}

// Writes the name without a leading slash, so the caller chooses between a literal and an
// executable name. The text ends at the first zero byte.
void PSOutputDev::writeName(const char *s) {
  std::string out;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
    if (escapedInName(*p)) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "#%02x", *p);
      out += buf;
    } else {
      out += static_cast<char>(*p);
    }
  }
  write(out);
}

std::string PSOutputDev::filterName(const std::string &s) {
  std::string out;
  // A name that begins with a digit could be scanned as a number, so "12" becomes "f12". The
  // prefix is counted in the length limit below.
  if (!s.empty() && s[0] >= '0' && s[0] <= '9') out += 'f';
  for (unsigned char ch : s) {
    // PostScript names have at most 127 bytes; an escape is never cut.
    if (out.size() + (escapedInName(ch) ? 3 : 1) > 127) break;
    if (escapedInName(ch)) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "#%02x", ch);
      out += buf;
    } else {
      out += static_cast<char>(ch);
    }
  }
  // An empty input gives "x", because the callers need a name that can stand after a slash.
  return out.empty() ? "x" : out;
}

void PSOutputDev::writeTextLine(const std::string &s) {
  size_t at = 0, step = 1;
  if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xfe &&
      static_cast<unsigned char>(s[1]) == 0xff) {
    // A leading FE FF marks UTF-16 with the high byte first. Starting at index 3 and stepping by 2
    // takes the low bytes alone, so FE FF 00 41 00 42 is written as "AB".
    at = 3;
    step = 2;
  }
  std::string out;
  int columns = 0;
  for (; at < s.size() && columns < 200; at += step) {
    unsigned char ch = static_cast<unsigned char>(s[at]);
    if (ch == '\\') {
      out += "\\\\";
      // The 200-column limit counts written characters, not input bytes, and is tested before each
      // input byte, so the last escape may pass it by a few columns. An opening parenthesis is
      // escaped just at the start, where a DSC reader would take it as the start of a delimited
      // string.
      columns += 2;
    } else if (ch < 0x20 || ch > 0x7e || (ch == '(' && columns == 0)) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\%03o", ch);
      out += buf;
      columns += 4;
    } else {
      out += static_cast<char>(ch);
      ++columns;
    }
  }
  out += '\n';
  write(out);
}

void PSOutputDev::countOutput(size_t bytes) {
  pageBytes_ += static_cast<long long>(bytes);
  // The count covers what is written since the last reset, captured text included. endPage puts it
  // back to zero and the budget to its floor. Reaching the budget exactly is still allowed.
  if (pageBytes_ <= pageBudget_) return;
  refused_ = true;
  reportError(-1,
              "PostScript output of page %d passes its budget of %lld bytes, far more than the "
              "page's content accounts for: the output is refused",
              budgetPage_, pageBudget_);
}

std::string PSOutputDev::num(double x) {
  // Readers of the job cannot parse "nan" or "inf", so a non-finite value becomes 0, and
  // magnitudes are held to 1e9. Values under 1e-6 are written as 0, since the fixed form below has
  // no more decimals than that.
  if (!std::isfinite(x)) x = 0;
  if (x > 1e9) x = 1e9;
  if (x < -1e9) x = -1e9;
  if (std::fabs(x) < 1e-6) return "0";
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%.6g", x);
  std::string s(buf);
  // %g may choose an exponent form; PostScript reads it, but keep it plain
  // for magnitudes where a fixed form is short.
  if (s.find('e') != std::string::npos) {
    // With six significant digits, %g turns 1234567 into "1.23457e+06"; the fixed form gives
    // "1234567.000000", trimmed to "1234567". A small value such as 0.00001234 becomes "0.000012".
    std::snprintf(buf, sizeof(buf), "%.6f", x);
    s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s.empty() || s == "-") s = "0";
  }
  return s;
}

// Unlike writeString this returns the literal and never breaks it across lines, as needed inside a
// comment line, where a newline would end the comment.
std::string PSOutputDev::stringLiteral(const std::string &s) {
  std::string out = "(";
  for (unsigned char ch : s) {
    if (ch == '(' || ch == ')' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20 || ch >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\%03o", ch);
      out += buf;
    } else {
      out += static_cast<char>(ch);
    }
  }
  out += ')';
  return out;
}

// Control characters become octal escapes, so document text holding a newline cannot end its
// comment and start a line of its own. A backslash becomes \134.
std::string PSOutputDev::dscText(const std::string &s) {
  std::string out;
  for (unsigned char ch : s) {
    if (ch < 0x20 || ch >= 0x7f || ch == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\%03o", ch);
      out += buf;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

void PSOutputDev::writeHeader(int firstPage, int lastPage, const PdfRectangle *mediaBox,
                              const PdfRectangle *cropBox, int pageRotate) {
  if (mode_ == psModeEPS) {
    writeLiteral("%!PS-Adobe-3.0 EPSF-3.0\n");
  } else if (mode_ == psModeForm) {
    writeLiteral("%!PS-Adobe-3.0 Resource-Form\n");
  } else {
    writeLiteral("%!PS-Adobe-3.0\n");
  }
  writeLiteral("% Produced by ");
  write(dscText(producer_));
  writeFormatted(" {0:s}\n", kPrologVersion);
  if (xref_) {
    ScopedPdfObject info;
    // The information dictionary may be absent or hold other types, so a line is written just for
    // entries that are strings.
    if (xref_->getDocInfo(&info)->isDict()) {
      const char *keys[2][2] = {{"Creator", "%%Creator: "}, {"Title", "%%Title: "}};
      for (auto &key : keys) {
        ScopedPdfObject value;
        if (info.getDict()->lookup(key[0], &value)->isString()) {
          writeLiteral(key[1]);
          GString *text = value.getString();
          writeTextLine(std::string(text->getCString(), static_cast<size_t>(text->getLength())));
        }
      }
    }
  }
  writeFormatted("%%LanguageLevel: {0:d}\n", level_ >= psLevel3 ? 3 : level_ >= psLevel2 ? 2 : 1);
  if (separations()) {
    writeLiteral("%%DocumentProcessColors: (atend)\n");
    writeLiteral("%%DocumentCustomColors: (atend)\n");
  }
  // The fonts are not known until the pages have been written, so the comment is deferred and
  // writeTrailer supplies the list. The colour comments above are deferred in the same way.
  writeLiteral("%%DocumentSuppliedResources: (atend)\n");
  if (mode_ == psModePS) {
    writeFormatted("%%DocumentMedia: plain {0:d} {1:d} 0 () ()\n", paperWidth_, paperHeight_);
    writeFormatted("%%BoundingBox: 0 0 {0:d} {1:d}\n", paperWidth_, paperHeight_);
    int pages = pageCountOverride_ > 0 ? pageCountOverride_ : lastPage - firstPage + 1;
    writeFormatted("%%Pages: {0:d}\n", pages);
    writeLiteral("%%EndComments\n%%BeginDefaults\n%%PageMedia: plain\n%%EndDefaults\n");
  } else if (mode_ == psModeEPS) {
    // Under manual control no box is given: the first page's crop box.
    PdfPage *page = catalog_ ? catalog_->getPage(firstPage) : nullptr;
    if (!cropBox && page) {
      cropBox = page->getCropBox();
      pageRotate = page->getRotate();
    }
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    if (cropBox) {
      x1 = boxValue(std::min(cropBox->x1, cropBox->x2));
      y1 = boxValue(std::min(cropBox->y1, cropBox->y2));
      x2 = boxValue(std::max(cropBox->x1, cropBox->x2));
      y2 = boxValue(std::max(cropBox->y1, cropBox->y2));
    }
    // Brings negative angles into range, so -90 becomes 270.
    int rotate = ((pageRotate % 360) + 360) % 360;
    // A quarter turn swaps the sides and moves the corner to the origin, as the page is shown. A
    // crop box from (10, 20) to (110, 220) turned by 90 gives the box 0 0 200 100.
    if (rotate == 90 || rotate == 270) {
      double w = x2 - x1, h = y2 - y1;
      x1 = y1 = 0;
      x2 = h;
      y2 = w;
    }
    // Kept for startPage, which moves the content to this corner, so the header has to be written
    // before the first page.
    epsBox_[0] = x1;
    epsBox_[1] = y1;
    epsBox_[2] = x2;
    epsBox_[3] = y2;
    // The lower corner is rounded down and the upper one up, so the whole-point box never cuts off
    // part of the page.
    write("%%BoundingBox: " + boxInteger(std::floor(x1)) + " " + boxInteger(std::floor(y1)) + " " +
          boxInteger(std::ceil(x2)) + " " + boxInteger(std::ceil(y2)) + "\n");
    // A reader that crops to the box sizes its page from the exact one: the
    // whole-point box alone would add a part-pixel strip at the top.
    if (x1 != std::floor(x1) || y1 != std::floor(y1) || x2 != std::ceil(x2) ||
        y2 != std::ceil(y2)) {
      write("%%HiResBoundingBox: " + boxDecimal(x1) + " " + boxDecimal(y1) + " " + boxDecimal(x2) +
            " " + boxDecimal(y2) + "\n");
    }
    writeLiteral("%%EndComments\n");
  } else {
    PdfPage *page = catalog_ ? catalog_->getPage(firstPage) : nullptr;
    if (!mediaBox && page) mediaBox = page->getMediaBox();
    double b[4] = {0, 0, 1, 1};
    if (mediaBox) {
      b[0] = boxValue(mediaBox->x1);
      b[1] = boxValue(mediaBox->y1);
      b[2] = boxValue(mediaBox->x2);
      b[3] = boxValue(mediaBox->y2);
    }
    // The duplicate leaves the form dictionary on the operand stack as well as making it current.
    // It stays there through setup and page until writeTrailer passes it to defineresource.
    writeLiteral("%%EndComments\n32 dict dup begin\n");
    write("/BBox [" + boxInteger(std::floor(b[0])) + " " + boxInteger(std::floor(b[1])) + " " +
          boxInteger(std::ceil(b[2])) + " " + boxInteger(std::ceil(b[3])) + "] def\n");
    writeLiteral("/FormType 1 def\n/Matrix [1 0 0 1 0 0] def\n");
  }
}

void PSOutputDev::writeProlog() {
  writeFormatted("%%BeginResource: procset PDF {0:s} 0\n", kPrologVersion);
  writeLiteral("%%Copyright: ");
  write(dscText(copyright_));
  writeLiteral("\n");
  // At Level 1 the dictionary keeps the size it is made with: room for
  // every resource the setup of the pages may define, at most what an
  // interpreter allows.
  int size = psPrologDictSize;
  if (level_ <= psLevel1Sep) {
    // A Level 2 dictionary grows by itself, but at Level 1 a definition too many raises dictfull.
    // The pages are therefore counted before the dictionary is written.
    ResourceCount count;
    bool arrays = mode_ == psModeForm || preload_;
    for (int pageNum = firstPage_; catalog_ && pageNum <= lastPage_; ++pageNum) {
      PdfPage *page = catalog_->getPage(pageNum);
      if (page) countResources(page->getResourceDict(), 0, arrays, &count);
    }
    long long wanted = kFixedEntries + static_cast<long long>(count.defined.size());
    // The size never falls below the table's default nor rises above the Level 1 limit.
    size = static_cast<int>(std::min<long long>(std::max<long long>(wanted, size), kMaxDictSize));
  }
  resourceRoom_ = size - kFixedEntries;
  const char *condition = "123sn";
  for (int i = 0; PsPrologTable[i]; ++i) {
    const char *line = PsPrologTable[i];
    // A line that starts with "~" is not written: the rest of it names the levels for which the
    // lines after it hold, until the next such line.
    if (line[0] == '~') {
      condition = line + 1;
      continue;
    }
    if (!psPrologConditionHolds(condition, level_)) continue;
    // The first table entry is replaced by a definition with the size worked out above, so the
    // table has to keep its dictionary line first.
    if (i == 0) {
      writeFormatted("/PDF {0:d} dict def\n", size);
    } else {
      writeFormatted("{0:s}\n", line);
    }
  }
  writeLiteral("%%EndResource\n");
  if (level_ >= psLevel3) {
    for (int i = 0; PsIdentityCMapLines[i]; ++i) writeFormatted("{0:s}\n", PsIdentityCMapLines[i]);
  }
}

void PSOutputDev::writeDocSetup(DocumentCatalog *catalog, int firstPage, int lastPage) {
  writeLiteral("%%BeginSetup\n");
  // The form variant swaps the order of the dictionaries: PDF is fetched from the form dictionary,
  // which is then closed, PDF is opened and the form dictionary goes on top of it. Later
  // definitions such as PaintProc therefore land in the form. endPage closes both.
  writeLiteral(mode_ == psModeForm ? "PDF end begin dup begin\n" : "PDF begin\n");
  // The fonts, and where asked forms and images, of every page to be
  // written and of its annotations' appearances, defined once.
  if (!catalog) catalog = catalog_;
  for (int pageNum = firstPage; catalog && pageNum <= lastPage; ++pageNum) {
    PdfPage *page = catalog->getPage(pageNum);
    if (!page) continue;
    if (PdfDictionary *resources = page->getResourceDict()) scanResources(resources);
    PageAnnotList annots(xref_, catalog, page->getAnnots());
    for (int i = 0; i < annots.getNumAnnots(); ++i) {
      PdfObject *appearance = annots.getAnnot(i)->getAppearance();
      ScopedPdfObject stream;
      // An annotation whose appearance does not resolve to a stream has no resources to define and
      // is passed over.
      if (!appearance->fetch(xref_, &stream)->isStream()) continue;
      ScopedPdfObject resources;
      if (stream.getStream()->getDictionary()->lookup("Resources", &resources)->isDict()) {
        scanResources(resources.getDict());
      }
    }
  }
  if (mode_ != psModeForm) {
    if (mode_ == psModePS && !manualControl_) {
      EngineSettings *settings = getEngineSettings();
      // Under manual control the paper is left to the creator, and EPS must not set up a device,
      // so just a plain PostScript job gets this line.
      writeFormatted("{0:d} {1:d} {2:s} _su\n", paperWidth_, paperHeight_,
                     settings && settings->getPSDuplex() ? "true" : "false");
    }
    // OPI 1.3 comments are written under the initial matrix.
    if (opi_) writeLiteral("/opiMatrix matrix currentmatrix def\n");
  }
  writeLiteral("%%EndSetup\n");
}

void PSOutputDev::writePageTrailer() {
  if (mode_ != psModeForm) writeLiteral("_ep\n");
}

void PSOutputDev::writeTrailer() {
  if (mode_ == psModeForm) {
    // Takes the form dictionary that writeHeader left on the operand stack and registers it as a
    // resource.
    writeLiteral("/Foo exch /Form defineresource pop\n");
    return;
  }
  // A sheet the job's closing page ends without a page trailer of its own.
  if (sheetOpen_ && mode_ == psModePS) {
    writeLiteral("%%PageTrailer\n");
    sheetOpen_ = false;
  }
  // Closes the "PDF begin" written by writeDocSetup.
  writeLiteral("end\n");
  std::string lines = "%%DocumentSuppliedResources:\n";
  size_t at = 0;
  // suppliedFonts_ is one string with a name on each line. A last name without a newline is taken
  // too, and an empty list leaves the heading alone.
  while (at < suppliedFonts_.size()) {
    size_t end = suppliedFonts_.find('\n', at);
    if (end == std::string::npos) end = suppliedFonts_.size();
    lines += "%%+ font " + dscText(suppliedFonts_.substr(at, end - at)) + "\n";
    at = end + 1;
  }
  write(lines);
  if (separations()) {
    std::string colors = "%%DocumentProcessColors:";
    if (processColors_ & 1) colors += " Cyan";
    if (processColors_ & 2) colors += " Magenta";
    if (processColors_ & 4) colors += " Yellow";
    if (processColors_ & 8) colors += " Black";
    colors += "\n%%DocumentCustomColors:";
    // Colorant names are document text: escaped as DSC text, in a string
    // literal whose delimiters are escaped too.
    for (auto c = customColors_.rbegin(); c != customColors_.rend(); ++c) {
      colors += " " + dscText(stringLiteral(c->name));
    }
    colors += "\n%%CMYKCustomColor:\n";
    for (auto c = customColors_.rbegin(); c != customColors_.rend(); ++c) {
      colors += "%%+ " + num(c->c) + " " + num(c->m) + " " + num(c->y) + " " + num(c->k) + " " +
                dscText(stringLiteral(c->name)) + "\n";
    }
    write(colors);
  }
}

void PSOutputDev::writePageBorder(double width, double height) {
  // The bare q and Q bypass saveState and restoreState because the border does not change the
  // matrix, so psMatrix_ needs no saving.
  writeLiteral("q\n1 w\n10 M\n1 j\n0 J\n[] 0 d\n");
  if (level_ == psLevel1) {
    writeLiteral("0 G\n");
  } else if (separations()) {
    writeLiteral("0 0 0 1 K\n");
  } else {
    writeLiteral("/DeviceRGB {} CS\n[0 0 0] SC\n[0 0 0] SC\n");
  }
  writeFormatted("{0:d} {1:d} {2:d} {3:d} re\n", 0, 0, static_cast<int>(std::ceil(width)),
                 static_cast<int>(std::ceil(height)));
  writeLiteral("S\nQ\n");
}

void PSOutputDev::startPage(int pageNum, GraphicsState *state) {
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  // The placing of the page on the sheet is kept apart in pageMatrix_. psMatrix_ starts as
  // identity after it and describes the content alone.
  std::copy(identity, identity + 6, psMatrix_);
  psMatrixStack_.clear();
  textClipPending_ = false;
  // These values mean "no request". They are set before the hook runs, so what the hook asks for
  // survives and nothing carries over from the page before.
  reqTx_ = reqTy_ = -1;
  reqXScale_ = reqYScale_ = 0;
  reqRotation_ = -1;
  reqClip_[0] = reqClip_[1] = 0;
  reqClip_[2] = reqClip_[3] = -1;
  pageEndsSheet_ = true;
  // The page as shown: the state's matrix has turned it by its own
  // rotation and put its lower-left corner at the origin.
  double width = state ? boxValue(state->pageWidth) : paperWidth_;
  double height = state ? boxValue(state->pageHeight) : paperHeight_;
  // Several pages can share a sheet: the sheet stays open when a page ends with pageEndsSheet_
  // false, and the next page then writes no new page comments.
  const bool opensSheet = mode_ == psModePS && !sheetOpen_;
  if (opensSheet) {
    // The hook says whether this page ends its sheet; the label is the
    // page number for a page on a sheet of its own.
    if (pageStart_) pageStart_(this, pageStartData_);
    int label = pageEndsSheet_ ? pageNum : seqPage_;
    writeFormatted("%%Page: {0:d} {1:d}\n", label, seqPage_);
    writeLiteral("%%BeginPageSetup\n");
    sheetOpen_ = true;
  } else if (pageStart_) {
    pageStart_(this, pageStartData_);
  }
  double tx = 0, ty = 0, xScale = 1, yScale = 1;
  int rotation = 0;
  if (mode_ == psModePS) {
    const double imgW = imageable_[2] - imageable_[0], imgH = imageable_[3] - imageable_[1];
    const char *orientation = "Portrait";
    if (reqRotation_ >= 0) {
      // The requested angle is turned to the opposite sense and cut down to a multiple of 90: a
      // request for 90 gives 270, one for 270 gives 90, and 0 stays 0.
      rotation = (360 - reqRotation_ % 360) % 360 / 90 * 90;
      if (paperWidth_ > paperHeight_) orientation = "Landscape";
    } else if (width > height && width > imgW) {
      rotation = 90;
      orientation = "Landscape";
    }
    if (opensSheet) writeFormatted("%%PageOrientation: {0:s}\n", orientation);
    writeLiteral("_sp\n");
    // Saves the state before the page is placed, so that endPage can go back to it and the end
    // hook draws in sheet space rather than in the page's.
    if (pageEnd_) saveState(state);
    double targetW = imgW, targetH = imgH;
    // Turning the axes throws the page off the sheet, so the origin moves back and the target's
    // sides swap. On an area of 612 by 792, "90 rotate" with ty = -612 puts the origin at the
    // lower right corner and leaves 792 by 612 for the page.
    if (rotation == 90) {
      writeLiteral("90 rotate\n");
      ty = -imgW;
      targetW = imgH;
      targetH = imgW;
    } else if (rotation == 180) {
      writeLiteral("180 rotate\n");
      tx = -imgW;
      ty = -imgH;
    } else if (rotation == 270) {
      writeLiteral("270 rotate\n");
      tx = -imgH;
      targetW = imgH;
      targetH = imgW;
    }
    EngineSettings *settings = getEngineSettings();
    // An explicit scale wins over the shrink and expand settings. Those use one factor for both
    // axes to keep the proportions: a page of 1224 by 1000 on 612 by 792 gets the smaller of 0.5
    // and 0.792, which is 0.5.
    if (reqXScale_ > 0 && reqYScale_ > 0) {
      xScale = reqXScale_;
      yScale = reqYScale_;
    } else if (width > 0 && height > 0 &&
               ((settings && settings->getPSShrinkLarger() &&
                 (width > targetW || height > targetH)) ||
                (settings && settings->getPSExpandSmaller() && width < targetW &&
                 height < targetH))) {
      xScale = yScale = std::min(targetW / width, targetH / height);
    }
    const bool clipValid = reqClip_[2] > reqClip_[0] && reqClip_[3] > reqClip_[1];
    if (clipValid) {
      // Moves the requested rectangle's lower left corner, after scaling, to the point where the
      // page's own corner would have been.
      tx -= xScale * reqClip_[0];
      ty -= yScale * reqClip_[1];
    }
    if (manualControl_) {
      // The creator places the page; without a request it stays at the
      // imageable area's corner.
      if (reqRotation_ >= 0) {
        tx += rotation == 0 ? reqTx_ : reqTy_;
        ty += rotation == 0 ? reqTy_ : -reqTx_;
      }
    } else if (settings && settings->getPSCenter()) {
      double w = clipValid ? reqClip_[2] - reqClip_[0] : width;
      double h = clipValid ? reqClip_[3] - reqClip_[1] : height;
      // Half of the space left over goes before the page. A page of 500 by 700 on 612 by 792 moves
      // by 56 and 46; a page larger than the target gets a negative shift.
      tx += (targetW - xScale * w) / 2;
      ty += (targetH - yScale * h) / 2;
    }
    tx += rotation == 0 ? imageable_[0] : imageable_[1];
    ty += rotation == 0 ? imageable_[1] : -imageable_[0];
    if (!std::isfinite(xScale) || xScale <= 0) xScale = 1;
    if (!std::isfinite(yScale) || yScale <= 0) yScale = 1;
    if (tx != 0 || ty != 0) write(num(tx) + " " + num(ty) + " translate\n");
    if (xScale != 1 || yScale != 1) writeFormatted("{0:.4f} {1:.4f} scale\n", xScale, yScale);
  } else if (mode_ == psModeEPS) {
    writeLiteral("_sp\n");
    if (pageEnd_) saveState(state);
    // The page as shown sits at the origin; the box of an unturned page
    // keeps the crop box's own corner.
    int rotate = state ? ((state->rotate % 360) + 360) % 360 : 0;
    if (rotate == 0 || rotate == 180) {
      tx = epsBox_[0];
      ty = epsBox_[1];
    }
    if (tx != 0 || ty != 0) write(num(tx) + " " + num(ty) + " translate\n");
  } else {
    // When the form is executed its dictionary is on the operand stack: "begin" opens it, which
    // makes the PDF entry visible for the second "begin". endPage closes both and ends the
    // procedure.
    writeLiteral("/PaintProc {\nbegin PDF begin\n_sp\n");
    if (pageEnd_) saveState(state);
  }
  placedTx_ = tx;
  placedTy_ = ty;
  placedXScale_ = xScale;
  placedYScale_ = yScale;
  placedRotation_ = rotation;
  // Builds as one matrix what the operators above do. The written order is rotate, translate,
  // scale, and PostScript applies the last one to a point first, so scale and shift come before
  // the turn in this product.
  double scale[6] = {xScale, 0, 0, yScale, tx, ty};
  double turn[6] = {1, 0, 0, 1, 0, 0};
  if (rotation == 90) {
    turn[0] = 0, turn[1] = 1, turn[2] = -1, turn[3] = 0;
  } else if (rotation == 180) {
    turn[0] = -1, turn[3] = -1;
  } else if (rotation == 270) {
    turn[0] = 0, turn[1] = -1, turn[2] = 1, turn[3] = 0;
  }
  multiply(scale, turn, pageMatrix_);
  // Nothing of the page reaches beyond its box: a neighbour on the sheet
  // or the paper's margin.
  write("0 0 " + num(width) + " " + num(height) + " re W\n");
  if (pageBorder_) writePageBorder(width, height);
  // From here the output's matrix is the page's: user space as the content
  // starts with it.
  if (state)
    updateMatrix(state, state->ctm[0], state->ctm[1], state->ctm[2], state->ctm[3], state->ctm[4],
                 state->ctm[5]);
  if (opensSheet) {
    writeLiteral("%%EndPageSetup\n");
    // Counts sheets, not pages, as the ordinal in the page comment needs.
    ++seqPage_;
  }
  inPage_ = true;
}

void PSOutputDev::endPage() {
  // A second call, or one without startPage, writes nothing and leaves the page count alone.
  if (!inPage_) return;
  inPage_ = false;
  ++pagesWritten_;
  if (pageEnd_) {
    // Undoes the q of startPage before the hook runs, so the hook no longer sees the page's
    // placing, clip or matrix.
    restoreState(nullptr);
    pageEnd_(this, pageEndData_);
  }
  if (mode_ == psModeForm) {
    // Ends in the reverse of the opening order: the page state, the two dictionaries opened inside
    // PaintProc, the procedure itself, then the form and PDF dictionaries opened by the setup.
    writeLiteral("_ep\nend end\n} def\nend end\n");
    return;
  }
  if (!manualControl_) writeLiteral("showpage\n");
  if (mode_ == psModePS && pageEndsSheet_ && sheetOpen_) {
    writeLiteral("%%PageTrailer\n");
    sheetOpen_ = false;
  }
  writePageTrailer();
  // The next page starts with a fresh count and the smallest budget.
  pageBytes_ = 0;
  pageBudget_ = kPageBudgetFloor;
  pageImages_.clear();
}

// The printer's q and the copy of psMatrix_ have to stay paired; a q written without this call
// must not have a matrix change before its Q. The state argument is not used, so restoreState can
// be given null.
void PSOutputDev::saveState(GraphicsState *) {
  write("q\n");
  std::array<double, 6> m;
  std::copy(psMatrix_, psMatrix_ + 6, m.begin());
  psMatrixStack_.push_back(m);
}
void PSOutputDev::restoreState(GraphicsState *) {
  write("Q\n");
  if (psMatrixStack_.empty()) return;
  std::copy(psMatrixStack_.back().begin(), psMatrixStack_.back().end(), psMatrix_);
  psMatrixStack_.pop_back();
}

// Call before writing a procedure with its own coordinate space and give the mark to endSubContent
// afterwards. Nothing is written here: just the tracked matrix changes. A box with its corner at
// (10, 20) starts it as [1 0 0 1 -10 -20], and a null box as identity.
PSOutputDev::MatrixMark PSOutputDev::beginSubContent(const double *box) {
  MatrixMark mark;
  std::copy(psMatrix_, psMatrix_ + 6, mark.matrix);
  mark.depth = psMatrixStack_.size();
  // A sub-page interpreter's matrix moves its box's corner to the origin;
  // the procedure's own space is the content's, so the output's matrix is
  // that one seen from the sub-page.
  const double start[6] = {1, 0, 0, 1, box ? -box[0] : 0, box ? -box[1] : 0};
  std::copy(start, start + 6, psMatrix_);
  return mark;
}

void PSOutputDev::endSubContent(const MatrixMark &mark) {
  std::copy(mark.matrix, mark.matrix + 6, psMatrix_);
  // Saves the sub-content left open are dropped, so that the enclosing content's next restore
  // finds its own matrix.
  if (psMatrixStack_.size() > mark.depth) psMatrixStack_.resize(mark.depth);
}

void PSOutputDev::writeMatrix(const double *m) {
  std::string text = "[";
  for (int i = 0; i < 6; ++i) {
    if (i > 0) text += ' ';
    text += num(m[i]);
  }
  text += ']';
  write(text);
}

namespace {

// The value the printer reads back from what num writes.
double printed(double x) {
  return std::strtod(PSOutputDev::num(x).c_str(), nullptr);
}

// Returns false and leaves out untouched when the matrix is singular or the inverse is not finite.
// The result is built locally, so out may be m itself.
bool invert(const double *m, double *out) {
  double det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || std::fabs(det) < 1e-300) return false;
  double r[6] = {m[3] / det,
                 -m[1] / det,
                 -m[2] / det,
                 m[0] / det,
                 (m[2] * m[5] - m[3] * m[4]) / det,
                 (m[1] * m[4] - m[0] * m[5]) / det};
  for (double v : r) {
    if (!std::isfinite(v)) return false;
  }
  std::copy(r, r + 6, out);
  return true;
}

}  // namespace

// The line is the change from the matrix the output has set to the state's
// one: the operands of "cm" as given when they are that change, else the
// change itself (a matrix set outright, such as a glyph's, or the rounding
// of earlier lines made up for).
void PSOutputDev::updateMatrix(GraphicsState *state, double a, double b, double c, double d,
                               double e, double f) {
  const double given[6] = {a, b, c, d, e, f};
  double change[6];
  std::copy(given, given + 6, change);
  double inverse[6];
  // A singular matrix on the printer cannot be undone, so no change can be worked out and the
  // given operands are written as they are.
  if (invert(psMatrix_, inverse)) {
    // Solves change times psMatrix_ = state matrix, so the state must already hold the new matrix.
    // With [2 0 0 2 0 0] on the printer and [6 0 0 6 0 0] in the state, the change is [3 0 0 3 0
    // 0].
    multiply(state->getCTM(), inverse, change);
    bool same = true;
    for (int i = 0; i < 6; ++i) {
      if (!std::isfinite(change[i])) change[i] = given[i];
      // The tolerance is relative for large operands and absolute near zero: 0.000001 at 0, but
      // about 0.001 at 1000.
      if (std::fabs(change[i] - given[i]) > 1e-6 * (1 + std::fabs(given[i]))) same = false;
    }
    if (same) std::copy(given, given + 6, change);
  }
  double written[6];
  // The tracked matrix is multiplied by the rounded numbers the printer reads, not by the exact
  // ones. One third is written and tracked as 0.333333, so the next line sees the small difference
  // and can correct it instead of letting it add up.
  for (int i = 0; i < 6; ++i) written[i] = printed(change[i]);
  writeMatrix(written);
  write(" cm\n");
  multiply(written, psMatrix_, psMatrix_);
}

void PSOutputDev::updateLineDash(GraphicsState *state) {
  // A pattern of no length would stop the printer's stroke: it is solid.
  double total = 0;
  // A missing array counts as no pattern, and at most 4096 entries are used.
  int count = state->lineDash ? std::min(state->lineDashLength, 4096) : 0;
  for (int i = 0; i < count; ++i) {
    double v = state->lineDash[i];
    if (std::isfinite(v) && v > 0) total += v;
  }
  std::string out = "[";
  if (total > 0 && std::isfinite(total)) {
    for (int i = 0; i < count; ++i) {
      double v = state->lineDash[i];
      // An invalid or negative entry is written as 0 rather than left out, which keeps the dashes
      // and gaps in their places: [3 -1 2] becomes "[3 0 2]".
      out += num(std::isfinite(v) && v > 0 ? v : 0);
      if (i + 1 < count) out += ' ';
    }
    out += "] " + num(state->lineDashStart) + " d\n";
  } else {
    out += "] 0 d\n";
  }
  write(out);
}

void PSOutputDev::updateLineJoin(GraphicsState *state) {
  // A value outside 0 to 2 falls back to 0, the miter join, since the printer would raise an error
  // on it.
  int join = state->lineJoin >= 0 && state->lineJoin <= 2 ? state->lineJoin : 0;
  write(std::to_string(join) + " j\n");
}

void PSOutputDev::updateLineCap(GraphicsState *state) {
  int cap = state->lineCap >= 0 && state->lineCap <= 2 ? state->lineCap : 0;
  write(std::to_string(cap) + " J\n");
}

void PSOutputDev::updateMiterLimit(GraphicsState *state) {
  // The printer refuses limits below 1.
  double miter = state->miterLimit >= 1 ? state->miterLimit : 1;
  write(num(miter) + " M\n");
}

void PSOutputDev::updateLineWidth(GraphicsState *state) {
  // A negative width counts by its size and a non-finite one as 0, which PostScript draws as the
  // thinnest line the device can make.
  double width = std::isfinite(state->lineWidth) ? std::fabs(state->lineWidth) : 0;
  write(num(width) + " w\n");
}

// Writes the path's construction alone; the caller follows it with the operator that paints or
// clips. With no path nothing is written, yet the caller's operator still is.
void PSOutputDev::writePath(GraphicsState *state) {
  GraphicsPath *path = state->getPath();
  if (!path) return;
  // One subpath of five points whose last repeats the first and whose
  // sides run along the axes is a rectangle.
  if (path->getNumSubpaths() == 1 && path->getSubpath(0)->getNumPoints() == 5) {
    GraphicsSubpath *sub = path->getSubpath(0);
    double x[5], y[5];
    for (int k = 0; k < 5; ++k) {
      x[k] = sub->getX(k);
      y[k] = sub->getY(k);
    }
    if (x[4] == x[0] && y[4] == y[0]) {
      // The first case starts with a vertical side, the second with a horizontal one, and the
      // opposite corner is the third point in both. Points (10,10), (10,50), (30,50), (30,10),
      // (10,10) match the first case and give "10 10 20 40 re".
      bool across = x[0] == x[1] && x[2] == x[3] && y[0] == y[3] && y[1] == y[2];
      bool along = x[0] == x[3] && x[1] == x[2] && y[0] == y[1] && y[2] == y[3];
      if (across || along) {
        double xb = across ? x[2] : x[1], yb = across ? y[1] : y[2];
        write(num(std::min(x[0], xb)) + " " + num(std::min(y[0], yb)) + " " +
              num(std::fabs(xb - x[0])) + " " + num(std::fabs(yb - y[0])) + " re\n");
        return;
      }
    }
  }
  std::string out;
  for (int i = 0; i < path->getNumSubpaths(); ++i) {
    GraphicsSubpath *sub = path->getSubpath(i);
    int n = sub->getNumPoints();
    if (n < 1) continue;
    out += num(sub->getX(0)) + " " + num(sub->getY(0)) + " m\n";
    int j = 1;
    while (j < n) {
      // A curve takes three points: two controls and the end. If fewer are left, the remaining
      // points are written as lines, so the loop never reads past the subpath.
      if (sub->getCurve(j) && j + 2 < n) {
        out += num(sub->getX(j)) + " " + num(sub->getY(j)) + " " + num(sub->getX(j + 1)) + " " +
               num(sub->getY(j + 1)) + " " + num(sub->getX(j + 2)) + " " + num(sub->getY(j + 2)) +
               " c\n";
        j += 3;
      } else {
        out += num(sub->getX(j)) + " " + num(sub->getY(j)) + " l\n";
        ++j;
      }
    }
    if (sub->isClosed()) out += "h\n";
    // Long paths go out in pieces cut between subpaths, which keeps the buffer from growing with
    // the whole path.
    if (out.size() > 60000) {
      write(out);
      out.clear();
    }
  }
  write(out);
}

void PSOutputDev::writeFillColor(GraphicsState *state) {
  write(colorOperator(state, true));
}

void PSOutputDev::fill(GraphicsState *state) {
  // While a form's use is being recorded, the kind of painting is noted before anything is
  // written; stroke notes line use as well, and clipToStrokePath notes line use alone.
  if (formUse_) noteFormUse(state, FormUse::kFill);
  writePath(state);
  write("f\n");
}

void PSOutputDev::eoFill(GraphicsState *state) {
  if (formUse_) noteFormUse(state, FormUse::kFill);
  writePath(state);
  write("f*\n");
}

void PSOutputDev::stroke(GraphicsState *state) {
  if (formUse_) noteFormUse(state, FormUse::kLine | FormUse::kStroke);
  writePath(state);
  // A stroke inside a glyph procedure that began with a bounding box takes
  // the colour of the text.
  write(capture_ && captureCached_ ? "Sf\n" : "S\n");
}

void PSOutputDev::clip(GraphicsState *state) {
  writePath(state);
  write("W\n");
}

void PSOutputDev::eoClip(GraphicsState *state) {
  writePath(state);
  write("W*\n");
}

void PSOutputDev::clipToStrokePath(GraphicsState *state) {
  if (formUse_) noteFormUse(state, FormUse::kLine);
  writePath(state);
  write("Ws\n");
}

void PSOutputDev::drawPostScriptXObject(Stream *psStream, Stream *level1Stream) {
  if (!passThroughXObjects_) return;
  // The Level 1 variant is used at the Level 1 settings when there is one; otherwise the main
  // stream serves at any level.
  Stream *str = level_ <= psLevel1Sep && level1Stream ? level1Stream : psStream;
  if (!str) return;
  str->reset();
  std::string chunk;
  long long total = 0;
  int ch;
  // A bound on what one object may add to the job.
  while ((ch = str->getChar()) != EOF && total < (1LL << 28)) {
    chunk += static_cast<char>(ch);
    ++total;
    // The data is copied unchanged in blocks of 64 KiB, so memory stays small however long the
    // stream is, and each block counts against the page's budget in write.
    if (chunk.size() >= 65536) {
      write(chunk);
      chunk.clear();
    }
  }
  write(chunk);
  str->close();
}
