#include "postscript/PSOutputDev.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "config/EngineSettings.h"
#include "content/GfxColorSpace.h"
#include "content/GfxFixedColor.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "content/ImageColorDecoder.h"
#include "font/GfxFont.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfPage.h"
#include "stream/ImageRowReader.h"
#include "stream/Stream.h"
#include "util/Error.h"

namespace {

// The most entries a Level 1 interpreter gives one dictionary.
constexpr long long kMaxDictSize = 65535;

// The device's dictionary, TaviDict, is made before these lines.
const char *const kProlog[] = {
    "TaviDict begin", "/m { moveto } bind def", "/l { lineto } bind def", "/c { curveto } bind def",
    "/h { closepath } bind def", "/q { gsave } bind def", "/Q { grestore } bind def",
    "/f { fill } bind def", "/f* { eofill } bind def", "/W { clip newpath } bind def",
    "/W* { eoclip newpath } bind def", "/n { newpath } bind def", "/_su { pop pop pop } bind def",
    // Fonts: a re-encoded, scaled copy of a font
    // (or of its fallback when the printer lacks
    // it), selection by name and matrix, glyphs
    // shown or added to the path.
    "/_cm matrix def", "/_mf { /_e exch def /_y exch def /_x exch def",
    "  FontDirectory 2 index known { pop } { exch pop } ifelse",
    "  findfont dup length 2 add dict begin",
    "  { 1 index dup /FID eq exch dup /UniqueID eq exch /XUID eq or or",
    "    { pop pop } { def } ifelse } forall", "  /Encoding _e def",
    "  /FontMatrix [_x 0 0 _y 0 0] FontMatrix matrix concatmatrix def",
    "  currentdict end definefont pop } bind def", "/_sf { exch dup FontDirectory exch known",
    "  { findfont exch makefont setfont true } { pop pop false } ifelse", "} bind def",
    "/_t { moveto show } bind def", "/_tc { moveto true charpath } bind def",
    // A font program leaves the operand and dictionary stacks as it found
    // them (the opening test of many fonts leaves a flag that their own
    // trailer, not copied, would take).  From Level 2 it is read as a
    // sub-file under "stopped": a damaged one leaves nothing on the stacks
    // and its remaining text unread.
    "/_fb { /_os count 1 sub def /_ds countdictstack def } bind def",
    // Pops the operands above the _os lowest.
    "/_po { count _os sub dup 0 gt { { pop } repeat } { pop } ifelse } bind def",
    "/_fe { _po countdictstack _ds sub dup 0 gt { { end } repeat } { pop } ifelse } bind def",
    "/_fs { /_ff exch def _fb _ff cvx stopped pop _fe { _ff flushfile } stopped pop } bind def",
    "/_fx { currentfile 0 (%TaviEndFont) /SubFileDecode filter _fs } bind def",
    // Images.  In-line data read from the file end at the line
    // "%TaviEndImage", which the skip after the operator looks for; lines
    // too long for its buffer are read in pieces.  The operator runs under
    // "stopped": stored data that the interpreter's decode filter cannot
    // read (a damaged stream) end the image, not the job, and what they
    // leave on the stack is dropped.
    "/_eod { { { currentfile 256 string readline } stopped { pop pop (x) true } if",
    "  not { pop exit } if (%TaviEndImage) eq { exit } if } loop } bind def",
    "/_ie { /_os count 3 sub def stopped { _po } if _eod } bind def",
    "/_im { { image } _ie } bind def", "/_imm { { imagemask } _ie } bind def",
    // Level 1: hex rows read into the string on the stack, or taken from an
    // array of strings and an index that lie under the operands.
    "/_rh { /currentfile load exch /readhexstring load /pop load 4 array astore cvx } bind def",
    "/_ar { 2 copy get exch 1 add exch } bind def", "/_im1 { _rh image } bind def",
    "/_im1a { { _ar } image pop pop } bind def", "/pdfImM1 { _rh imagemask } bind def",
    "/pdfImM1a { { _ar } imagemask pop pop } bind def",
    "/_im1s { 4 { _rh 4 1 roll } repeat true 4 colorimage } bind def",
    "/_im1sa { { _ar } false 4 colorimage pop pop } bind def",
    // x y w h: a rectangle of a mask clip added to the path.
    "/_rp { 4 2 roll moveto exch dup 0 rlineto exch 0 exch rlineto neg 0 rlineto closepath }",
    "  bind def", "end", nullptr};

// A bounding box coordinate held to what the comments can take: a damaged
// page box can hold any number.
double boxValue(double v) {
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
  std::snprintf(buf, sizeof(buf), "%.4f", v);
  std::string s(buf);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

double component(int fixed) {
  double v = gfxFixedToDouble(fixed);
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

}  // namespace

PSOutputDev::PSOutputDev(PSOutputCallback callback, void *callbackData, CrossRefTable *xref,
                         DocumentCatalog *catalog, int firstPage, int lastPage, PSOutMode mode,
                         PSLevel level, int paperWidth, int paperHeight, bool manualControl)
    : callback_(callback),
      callbackData_(callbackData),
      xref_(xref),
      catalog_(catalog),
      firstPage_(firstPage),
      lastPage_(lastPage),
      mode_(mode),
      level_(level),
      paperWidth_(paperWidth),
      paperHeight_(paperHeight),
      manualControl_(manualControl),
      ok_(callback != nullptr && catalog != nullptr && firstPage >= 1 && lastPage >= firstPage),
      seqPage_(1),
      pagesWritten_(0),
      inPage_(false) {
  purpose_ = 6;
  EngineSettings *settings = globalEngineSettings.load();
  opi_ = settings && settings->getPSOPI();
  passThroughXObjects_ = settings && settings->getPSPassThroughXObjects();
  preload_ = settings && settings->getPSForms();
  if (ok_ && !manualControl_) {
    writeHeader(firstPage, lastPage);
    writeProlog();
    writeDocSetup();
  }
}

PSOutputDev::~PSOutputDev() {
  if (ok_ && !manualControl_) writeTrailer(true);
  for (GfxFont *font : heldFonts_) font->decRefCnt();
}

void PSOutputDev::setPageHooks(PSPageHook start, void *startData, PSPageHook end, void *endData) {
  pageStart_ = start;
  pageStartData_ = startData;
  pageEnd_ = end;
  pageEndData_ = endData;
}

void PSOutputDev::write(const std::string &s) {
  if (refused_) return;
  // Captured procedures count as they grow, so that they too stay bounded
  // in memory.
  countOutput(s.size());
  if (refused_) return;
  if (capture_) {
    capture_->append(s);
  } else if (callback_) {
    callback_(callbackData_, s.data(), static_cast<int>(s.size()));
  }
}

void PSOutputDev::countOutput(size_t bytes) {
  pageBytes_ += static_cast<long long>(bytes);
  if (pageBytes_ <= pageBudget_) return;
  refused_ = true;
  reportError(-1,
              "PostScript output of page %d passes its budget of %lld bytes, far more than the "
              "page's content accounts for: the output is refused",
              budgetPage_, pageBudget_);
}

std::string PSOutputDev::num(double x) {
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
    std::snprintf(buf, sizeof(buf), "%.6f", x);
    s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s.empty() || s == "-") s = "0";
  }
  return s;
}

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

void PSOutputDev::writeHeader(int firstPage, int lastPage) {
  double x1 = 0, y1 = 0, x2 = paperWidth_, y2 = paperHeight_;
  PdfPage *page = catalog_ ? catalog_->getPage(firstPage) : nullptr;
  if (page) {
    const PdfRectangle *box = page->getCropBox();
    x1 = 0;
    y1 = 0;
    x2 = std::fabs(box->x2 - box->x1);
    y2 = std::fabs(box->y2 - box->y1);
    if (page->getRotate() == 90 || page->getRotate() == 270) std::swap(x2, y2);
  }
  if (mode_ == psModeEPS) {
    write("%!PS-Adobe-3.0 EPSF-3.0\n");
  } else if (mode_ == psModeForm) {
    write("%!PS-Adobe-3.0 Resource-Form\n");
  } else {
    write("%!PS-Adobe-3.0\n");
  }
  write("%%Creator: Tavi\n");
  int level = level_ >= psLevel3 ? 3 : level_ >= psLevel2 ? 2 : 1;
  write("%%LanguageLevel: " + std::to_string(level) + "\n");
  if (level_ == psLevel1Sep || level_ == psLevel2Sep || level_ == psLevel3Sep) {
    write("%%DocumentProcessColors: Cyan Magenta Yellow Black\n");
  }
  write("%%BoundingBox: " + boxInteger(std::floor(x1)) + " " + boxInteger(std::floor(y1)) + " " +
        boxInteger(std::ceil(x2)) + " " + boxInteger(std::ceil(y2)) + "\n");
  // A reader that crops to the box sizes its page from the exact one: the
  // whole-point box alone would add a part-pixel strip at the top.
  if (mode_ == psModeEPS && (x1 != std::floor(x1) || y1 != std::floor(y1) || x2 != std::ceil(x2) ||
                             y2 != std::ceil(y2))) {
    write("%%HiResBoundingBox: " + boxDecimal(x1) + " " + boxDecimal(y1) + " " + boxDecimal(x2) +
          " " + boxDecimal(y2) + "\n");
  }
  if (mode_ == psModePS) {
    write("%%Pages: " + std::to_string(lastPage - firstPage + 1) + "\n");
    if (!manualControl_) write("%%DocumentSuppliedResources: (atend)\n");
  }
  write("%%EndComments\n");
}

void PSOutputDev::writeProlog() {
  write("%%BeginProlog\n%%BeginResource: procset TaviProcs 1 0\n");
  // At Level 1 the dictionary keeps the size it is made with: room for
  // every resource the setup of the pages may define, at most what an
  // interpreter allows.
  int size = 256;
  if (level_ <= psLevel1Sep) {
    ResourceCount count;
    bool arrays = mode_ == psModeForm || preload_;
    for (int pageNum = firstPage_; catalog_ && pageNum <= lastPage_; ++pageNum) {
      PdfPage *page = catalog_->getPage(pageNum);
      if (page) countResources(page->getResourceDict(), 0, arrays, &count);
    }
    long long wanted = kFixedEntries + static_cast<long long>(count.defined.size());
    size = static_cast<int>(std::min<long long>(std::max<long long>(wanted, size), kMaxDictSize));
  }
  resourceRoom_ = size - kFixedEntries;
  write("/TaviDict " + std::to_string(size) + " dict def\n");
  for (int i = 0; kProlog[i]; ++i) write(std::string(kProlog[i]) + "\n");
  if (level_ >= psLevel2) {
    write("TaviDict begin\n");
    for (int i = 0; kPSShadingProlog[i]; ++i) write(std::string(kPSShadingProlog[i]) + "\n");
    write("end\n");
  }
  write("%%EndResource\n%%EndProlog\n");
}

void PSOutputDev::writeDocSetup() {
  write("%%BeginSetup\nTaviDict begin\n");
  // The fonts of every page to be written, defined once.
  for (int pageNum = firstPage_; catalog_ && pageNum <= lastPage_; ++pageNum) {
    PdfPage *page = catalog_->getPage(pageNum);
    if (page) scanResources(page->getResourceDict());
  }
  // OPI 1.3 comments are written under the initial matrix.
  if (opi_) write("/opiMatrix matrix currentmatrix def\n");
  write("%%EndSetup\n");
}

void PSOutputDev::writeTrailer(bool withEndLines) {
  if (withEndLines) {
    write("%%Trailer\n");
    if (!suppliedFonts_.empty()) {
      std::string lines;
      size_t at = 0;
      bool first = true;
      while (at < suppliedFonts_.size()) {
        size_t end = suppliedFonts_.find('\n', at);
        lines += (first ? "%%DocumentSuppliedResources: font " : "%%+ font ") +
                 dscText(suppliedFonts_.substr(at, end - at)) + "\n";
        first = false;
        at = end + 1;
      }
      write(lines);
    }
  }
  write("end\n");
  if (withEndLines) write("%%EOF\n");
}

void PSOutputDev::setPlacement(const double *matrix) {
  hasPlacement_ = matrix != nullptr;
  if (matrix) std::copy(matrix, matrix + 6, placement_);
}

void PSOutputDev::startPage(int, GraphicsState *state) {
  hasPlacement_ = false;
  if (pageStart_) pageStart_(this, pageStartData_);
  double w = state ? state->pageWidth : paperWidth_;
  double h = state ? state->pageHeight : paperHeight_;
  if (mode_ == psModePS) {
    write("%%Page: " + std::to_string(seqPage_) + " " + std::to_string(seqPage_) + "\n");
    ++seqPage_;
    write("%%BeginPageSetup\n");
    if (level_ >= psLevel2 && !hasPlacement_) {
      write("<< /PageSize [" + num(w) + " " + num(h) + "] >> setpagedevice\n");
    }
    write("%%EndPageSetup\n");
  }
  write("gsave\n");
  if (hasPlacement_) {
    writeMatrix(placement_);
    write(" concat\n");
  }
  write("newpath 0 0 m " + num(w) + " 0 l " + num(w) + " " + num(h) + " l 0 " + num(h) +
        " l h W\n");
  inPage_ = true;
}

void PSOutputDev::endPage() {
  if (!inPage_) return;
  inPage_ = false;
  write("grestore\n");
  ++pagesWritten_;
  if (pageEnd_) {
    pageEnd_(this, pageEndData_);
  } else if (mode_ != psModeForm) {
    write("showpage\n");
  }
  if (mode_ == psModePS) write("%%PageTrailer\n");
  pageBytes_ = 0;
  pageBudget_ = kPageBudgetFloor;
  pageImages_.clear();
}

void PSOutputDev::saveState(GraphicsState *) {
  write("q\n");
}
void PSOutputDev::restoreState(GraphicsState *) {
  write("Q\n");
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

void PSOutputDev::writePath(GraphicsState *state) {
  GraphicsPath *path = state->getPath();
  if (!path) return;
  std::string out;
  for (int i = 0; i < path->getNumSubpaths(); ++i) {
    GraphicsSubpath *sub = path->getSubpath(i);
    int n = sub->getNumPoints();
    if (n < 1) continue;
    double x, y;
    state->transform(sub->getX(0), sub->getY(0), &x, &y);
    out += num(x) + " " + num(y) + " m\n";
    int j = 1;
    while (j < n) {
      if (sub->getCurve(j) && j + 2 < n) {
        double x1, y1, x2, y2, x3, y3;
        state->transform(sub->getX(j), sub->getY(j), &x1, &y1);
        state->transform(sub->getX(j + 1), sub->getY(j + 1), &x2, &y2);
        state->transform(sub->getX(j + 2), sub->getY(j + 2), &x3, &y3);
        out += num(x1) + " " + num(y1) + " " + num(x2) + " " + num(y2) + " " + num(x3) + " " +
               num(y3) + " c\n";
        j += 3;
      } else {
        state->transform(sub->getX(j), sub->getY(j), &x, &y);
        out += num(x) + " " + num(y) + " l\n";
        ++j;
      }
    }
    if (sub->isClosed()) out += "h\n";
    if (out.size() > 60000) {
      write(out);
      out.clear();
    }
  }
  write(out);
}

std::string PSOutputDev::colorOperator(GraphicsState *state, bool fill, bool noteUse) {
  if (noteUse && formUse_) noteFormUse(state, fill ? FormUse::kFill : FormUse::kStroke);
  if ((capture_ && !captureColor_) || uncolouredCell_) return "";
  GfxColorSpace *space = fill ? state->fillColorSpace : state->strokeColorSpace;
  const GfxFixedColor *color = fill ? &state->fillColor : &state->strokeColor;
  if (level_ == psLevel1) {
    int gray = 0;
    space->toGray(color, &gray);
    return num(component(gray)) + " setgray\n";
  }
  if (separations()) {
    GfxFixedCMYK cmyk;
    space->toCMYK(color, &cmyk);
    return num(component(cmyk.c)) + " " + num(component(cmyk.m)) + " " + num(component(cmyk.y)) +
           " " + num(component(cmyk.k)) + " setcmykcolor\n";
  }
  GfxFixedRGB rgb;
  space->toRGB(color, &rgb);
  return num(component(rgb.r)) + " " + num(component(rgb.g)) + " " + num(component(rgb.b)) +
         " setrgbcolor\n";
}

void PSOutputDev::writeFillColor(GraphicsState *state) {
  write(colorOperator(state, true));
}

void PSOutputDev::fill(GraphicsState *state) {
  writeFillColor(state);
  writePath(state);
  write("f\n");
}

void PSOutputDev::eoFill(GraphicsState *state) {
  writeFillColor(state);
  writePath(state);
  write("f*\n");
}

void PSOutputDev::stroke(GraphicsState *state) {
  if (formUse_) noteFormUse(state, FormUse::kLine);
  write("gsave " + colorOperator(state, false));
  writePath(state);
  // The line attributes are in user space: stroke under the CTM.
  double det = state->ctm[0] * state->ctm[3] - state->ctm[1] * state->ctm[2];
  if (std::isfinite(det) && std::fabs(det) > 1e-12) {
    writeMatrix(state->getCTM());
    write(" concat\n");
    write(num(state->lineWidth) + " setlinewidth\n");
  } else {
    write(num(state->transformedLineWidth()) + " setlinewidth\n");
  }
  int cap = state->lineCap >= 0 && state->lineCap <= 2 ? state->lineCap : 0;
  int join = state->lineJoin >= 0 && state->lineJoin <= 2 ? state->lineJoin : 0;
  double miter = state->miterLimit >= 1 ? state->miterLimit : 1;
  write(std::to_string(cap) + " setlinecap " + std::to_string(join) + " setlinejoin " + num(miter) +
        " setmiterlimit\n[");
  bool dashOk = state->lineDashLength > 0 && state->lineDash;
  double dashSum = 0;
  for (int i = 0; dashOk && i < state->lineDashLength && i < 64; ++i) {
    double d = state->lineDash[i];
    if (!std::isfinite(d) || d < 0)
      dashOk = false;
    else
      dashSum += d;
  }
  if (dashOk && dashSum > 0) {
    for (int i = 0; i < state->lineDashLength && i < 64; ++i) write(num(state->lineDash[i]) + " ");
    write("] " + num(state->lineDashStart) + " setdash\n");
  } else {
    write("] 0 setdash\n");
  }
  write("stroke grestore\n");
}

void PSOutputDev::clip(GraphicsState *state) {
  writePath(state);
  write("W\n");
}

void PSOutputDev::eoClip(GraphicsState *state) {
  writePath(state);
  write("W*\n");
}

void PSOutputDev::convertImageRow(const uint8_t *row, int width, ImageColorDecoder *colorMap,
                                  int outComps, uint8_t *out) {
  int nComps = colorMap->getNumPixelComps();
  unsigned char pixel[gfxColorMaxComps] = {0};
  for (int x = 0; x < width; ++x) {
    int values[4] = {0, 0, 0, 0};
    if (row) {
      for (int k = 0; k < nComps && k < gfxColorMaxComps; ++k) pixel[k] = row[x * nComps + k];
      if (outComps == 1) {
        colorMap->grayOf(pixel, &values[0]);
      } else if (outComps == 4) {
        GfxFixedCMYK cmyk;
        colorMap->cmykOf(pixel, &cmyk);
        values[0] = cmyk.c;
        values[1] = cmyk.m;
        values[2] = cmyk.y;
        values[3] = cmyk.k;
      } else {
        GfxFixedRGB rgb;
        colorMap->rgbOf(pixel, &rgb);
        values[0] = rgb.r;
        values[1] = rgb.g;
        values[2] = rgb.b;
      }
    } else if (outComps == 4) {
      values[3] = 0x10000;
    }
    for (int k = 0; k < outComps; ++k) {
      out[x * outComps + k] = static_cast<uint8_t>(component(values[k]) * 255 + 0.5);
    }
  }
}

void PSOutputDev::packMaskRow(const uint8_t *row, int width, uint8_t *out) {
  int rowBytes = (width + 7) / 8;
  for (int b = 0; b < rowBytes; ++b) {
    int v = 0;
    for (int k = 0; k < 8; ++k) {
      int x = b * 8 + k;
      int bit = row && x < width ? row[x] & 1 : 1;
      v = (v << 1) | bit;
    }
    out[b] = static_cast<uint8_t>(v);
  }
}

void PSOutputDev::drawPostScriptXObject(Stream *psStream, Stream *level1Stream) {
  if (!passThroughXObjects_) return;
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
    if (chunk.size() >= 65536) {
      write(chunk);
      chunk.clear();
    }
  }
  write(chunk);
  str->close();
}
