/*
 * Turns output device callbacks into lines of text, the callback's name followed by arguments and
 * chosen parts of the graphics state, so drawing can be compared as strings. The name ends at the
 * first space or at the end of the entry, which only() and count() rely on to pick entries. The
 * helpers at the top fix how numbers, colours, references and boxes are spelt. Capability queries
 * answer from fields and leave no entry. Image data is either gathered in imageData or left to the
 * base class.
 */
#include "support/RecordingOutputDev.h"

#include <cstdio>

#include "content/GfxColorSpace.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "content/ImageColorDecoder.h"
#include "pdf/PdfObject.h"
#include "stream/Stream.h"
#include "util/GString.h"

namespace {

// Prints at most six significant digits, so tiny rounding differences vanish from the log: 0.1 +
// 0.2 becomes "0.3". Large values lose digits too, 1234567 becoming "1.23457e+06".
std::string num(double v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  snprintf(buf, sizeof(buf), "%g", v);
  return buf;
}

// Puts single spaces between the values and none at the ends, so {1, 0.5} gives "1 0.5".
std::string nums(std::initializer_list<double> vs) {
  std::string s;
  for (double v : vs) {
    if (!s.empty()) s += ' ';
    s += num(v);
  }
  return s;
}

// Gives "-" for null, "12,0" for a reference to object 12 of generation 0, and the type name for
// an object that is not a reference.
std::string refText(PdfObject *ref) {
  if (!ref) return "-";
  if (ref->isRef())
    return std::to_string(ref->getRefNum()) + "," + std::to_string(ref->getRefGen());
  return ref->getTypeName();
}

// Writes the raw fixed-point components, not values scaled to 0..1. The result is empty when there
// is no space, which includes a Pattern space without an underlying one.
std::string colorText(GfxColorSpace *cs, const GfxFixedColor &c) {
  std::string s;
  // A Pattern space's colour is the one of its underlying space.
  if (cs && cs->kind() == gfxCSPattern) cs = static_cast<GfxPatternColorSpace *>(cs)->getUnder();
  int n = cs ? cs->componentCount() : 0;
  // The second bound keeps the index inside the colour's component array whatever count the space
  // reports.
  for (int i = 0; i < n && i < gfxColorMaxComps; ++i) {
    if (i) s += ' ';
    s += std::to_string(c.c[i]);
  }
  return s;
}

// The colour space appears as the number of its kind, so expected strings depend on the order of
// that enumeration. A null decoder is allowed and gives "-".
std::string decoderText(ImageColorDecoder *d) {
  if (!d) return "-";
  return "cs=" + std::to_string(d->getColorSpace()->kind()) +
         " comps=" + std::to_string(d->getNumPixelComps()) +
         " bits=" + std::to_string(d->getBits());
}

// Reads four doubles, so b must point to a full box; null is not accepted here.
std::string boxText(const double *b) {
  return nums({b[0], b[1], b[2], b[3]});
}

}  // namespace

RecordingOutputDev::RecordingOutputDev() {
  purpose_ = purposeView;
}
RecordingOutputDev::~RecordingOutputDev() = default;

// Ends every entry with a newline, the last one included; an empty log gives an empty string.
std::string RecordingOutputDev::text() const {
  std::string s;
  for (const std::string &l : log) s += l + "\n";
  return s;
}

// Compares whole names, so "fill" picks neither "updateFillColor" nor "eoFill". Matching entries
// keep their order in the log.
std::vector<std::string> RecordingOutputDev::only(const std::vector<std::string> &names) const {
  std::vector<std::string> out;
  for (const std::string &l : log) {
    // An entry without arguments, such as "endPage", has no space; find() then returns npos and
    // substr() takes the whole line.
    std::string head = l.substr(0, l.find(' '));
    for (const std::string &n : names) {
      if (head == n) {
        out.push_back(l);
        // Stops at the first match, so a name listed twice does not add the entry twice.
        break;
      }
    }
  }
  return out;
}

int RecordingOutputDev::count(const std::string &name) const {
  return static_cast<int>(only({name}).size());
}

// Spells the state's current path with M, L, C and Z marks, in the coordinates stored there and
// without applying the matrix. An open line from the origin to 10,10 reads "M0,0 L10,10".
std::string RecordingOutputDev::pathText(GraphicsState *state) {
  std::string s;
  GraphicsPath *path = state->path;
  if (!path) return "(no path)";
  for (int i = 0; i < path->n_; ++i) {
    GraphicsSubpath *sub = path->subpaths_[i];
    if (!s.empty()) s += ' ';
    // The first point is read without looking at n_, so a subpath must hold at least one point.
    s += "M" + num(sub->x_[0]) + "," + num(sub->y_[0]);
    for (int j = 1; j < sub->n_; ++j) {
      // A flagged point starts a cubic: two control points, then the end point. With n_ = 4 and j
      // = 1 the test is 3 < 4, so points 1 to 3 form one curve. If fewer than three points remain,
      // the point is written as a line.
      if (sub->curve_[j] && j + 2 < sub->n_) {
        s += " C" + num(sub->x_[j]) + "," + num(sub->y_[j]) + " " + num(sub->x_[j + 1]) + "," +
             num(sub->y_[j + 1]) + " " + num(sub->x_[j + 2]) + "," + num(sub->y_[j + 2]);
        // Together with the loop's own increment this moves past all three points of the curve.
        j += 2;
      } else {
        s += " L" + num(sub->x_[j]) + "," + num(sub->y_[j]);
      }
    }
    if (sub->closed_) s += " Z";
  }
  return s;
}

// Appends up to limit bytes to imageData. Nothing is cleared first, so the data of several images
// runs together in call order.
void RecordingOutputDev::readAll(Stream *str, int64_t limit) {
  str->reset();
  uint8_t buf[4096];
  while (limit > 0) {
    // Compared in 64 bits before narrowing, so a large limit cannot overflow int. With full reads,
    // a limit of 10000 goes as 4096, 4096 and 1808.
    int chunk = limit < 4096 ? static_cast<int>(limit) : 4096;
    int got = str->readBlock(buf, chunk);
    // A stream shorter than expected just ends the loop; the caller can tell only from the size of
    // imageData.
    if (got <= 0) break;
    imageData.append(reinterpret_cast<char *>(buf), got);
    limit -= got;
  }
  str->close();
}

// This and the queries below return a field unchanged. They add nothing to the log, so how often
// the caller asks does not affect an expected log.
bool RecordingOutputDev::isUpsideDown() {
  return upsideDown;
}
bool RecordingOutputDev::wantsDrawChar() {
  return drawCharWanted;
}
bool RecordingOutputDev::wantsTilingPatternFill() {
  return tilingWanted;
}
bool RecordingOutputDev::wantsShadedFill() {
  return shadedWanted;
}
bool RecordingOutputDev::wantsDrawForm() {
  return drawFormWanted;
}
bool RecordingOutputDev::wantsType3Interpretation() {
  return type3Wanted;
}
bool RecordingOutputDev::needsNonText() {
  return nonTextNeeded;
}
int RecordingOutputDev::getAnnotTypeMask() {
  return annotTypeMask;
}

void RecordingOutputDev::setDefaultMatrix(const double *m) {
  // The override hides the base version, so the matrix has to be handed on explicitly.
  OutputDev::setDefaultMatrix(m);
  add("setDefaultMatrix " + nums({m[0], m[1], m[2], m[3], m[4], m[5]}));
}

// Logs the request and answers with pageSliceAccepted. Flags print as 0 or 1; the page, the
// catalog and the abort callback are left out of the entry.
bool RecordingOutputDev::checkPageSlice(PdfPage *, double hDPI, double vDPI, int rotate,
                                        bool useMediaBox, bool crop, int sliceX, int sliceY,
                                        int sliceW, int sliceH, bool printing, DocumentCatalog *,
                                        AbortCheckFunc, void *) {
  add("checkPageSlice " + nums({hDPI, vDPI, static_cast<double>(rotate)}) +
      " media=" + std::to_string(useMediaBox) + " crop=" + std::to_string(crop) +
      " slice=" + nums({double(sliceX), double(sliceY), double(sliceW), double(sliceH)}) +
      " printing=" + std::to_string(printing));
  return pageSliceAccepted;
}

void RecordingOutputDev::startPage(int pageNum, GraphicsState *state) {
  add("startPage " + std::to_string(pageNum) + " " + nums({state->pageWidth, state->pageHeight}));
}
void RecordingOutputDev::endPage() {
  add("endPage");
}
void RecordingOutputDev::flush() {
  add("flush");
}

void RecordingOutputDev::saveState(GraphicsState *) {
  add("saveState");
}
void RecordingOutputDev::restoreState(GraphicsState *) {
  add("restoreState");
}

void RecordingOutputDev::updateAll(GraphicsState *state) {
  // Logged before the base call, so entries from any update hooks the base invokes come after this
  // one.
  add("updateAll");
  OutputDev::updateAll(state);
}
void RecordingOutputDev::updateMatrix(GraphicsState *state, double a, double b, double c, double d,
                                      double e, double f) {
  // The entry holds both the matrix passed in and the state's CTM at the moment of the call, so a
  // test can check how the two relate.
  const double *m = state->ctm;
  add("updateMatrix " + nums({a, b, c, d, e, f}) +
      " ctm=" + nums({m[0], m[1], m[2], m[3], m[4], m[5]}));
}
// A dash of 3 on, 2 off with start 1 gives "updateLineDash [3 2] 1"; a solid line gives empty
// brackets, "updateLineDash [] 0".
void RecordingOutputDev::updateLineDash(GraphicsState *state) {
  std::string s = "updateLineDash [";
  for (int i = 0; i < state->lineDashLength; ++i) s += (i ? " " : "") + num(state->lineDash[i]);
  add(s + "] " + num(state->lineDashStart));
}
void RecordingOutputDev::updateFlatness(GraphicsState *state) {
  add("updateFlatness " + std::to_string(state->flatness));
}
void RecordingOutputDev::updateLineJoin(GraphicsState *state) {
  add("updateLineJoin " + std::to_string(state->lineJoin));
}
void RecordingOutputDev::updateLineCap(GraphicsState *state) {
  add("updateLineCap " + std::to_string(state->lineCap));
}
void RecordingOutputDev::updateMiterLimit(GraphicsState *state) {
  add("updateMiterLimit " + num(state->miterLimit));
}
void RecordingOutputDev::updateLineWidth(GraphicsState *state) {
  add("updateLineWidth " + num(state->lineWidth));
}
void RecordingOutputDev::updateStrokeAdjust(GraphicsState *state) {
  add("updateStrokeAdjust " + std::to_string(state->strokeAdjust));
}
void RecordingOutputDev::updateFillColorSpace(GraphicsState *state) {
  // The space is dereferenced directly, so it must be set by now; colorText() below accepts null.
  add("updateFillColorSpace " + std::to_string(state->fillColorSpace->kind()));
}
void RecordingOutputDev::updateStrokeColorSpace(GraphicsState *state) {
  add("updateStrokeColorSpace " + std::to_string(state->strokeColorSpace->kind()));
}
void RecordingOutputDev::updateFillColor(GraphicsState *state) {
  add("updateFillColor " + colorText(state->fillColorSpace, state->fillColor));
}
void RecordingOutputDev::updateStrokeColor(GraphicsState *state) {
  add("updateStrokeColor " + colorText(state->strokeColorSpace, state->strokeColor));
}
void RecordingOutputDev::updateBlendMode(GraphicsState *state) {
  add("updateBlendMode " + std::to_string(state->blendMode));
}
void RecordingOutputDev::updateFillOpacity(GraphicsState *state) {
  add("updateFillOpacity " + num(state->fillOpacity));
}
void RecordingOutputDev::updateStrokeOpacity(GraphicsState *state) {
  add("updateStrokeOpacity " + num(state->strokeOpacity));
}
void RecordingOutputDev::updateFillOverprint(GraphicsState *state) {
  add("updateFillOverprint " + std::to_string(state->fillOverprint));
}
void RecordingOutputDev::updateStrokeOverprint(GraphicsState *state) {
  add("updateStrokeOverprint " + std::to_string(state->strokeOverprint));
}
// Adds one mark per transfer slot, "f" for a function and "-" for none. Which function it is does
// not show.
void RecordingOutputDev::updateTransfer(GraphicsState *state) {
  std::string s = "updateTransfer";
  for (Function *f : state->transfer) s += f ? " f" : " -";
  add(s);
}
void RecordingOutputDev::updateFont(GraphicsState *state) {
  // Only the presence of a font is recorded, for example "updateFont font 12", or "updateFont -
  // 12" with none set.
  add("updateFont " + std::string(state->font ? "font " : "- ") + num(state->fontSize));
}
void RecordingOutputDev::updateTextMatrix(GraphicsState *state) {
  const double *m = state->textMatrix;
  add("updateTextMatrix " + nums({m[0], m[1], m[2], m[3], m[4], m[5]}));
}
void RecordingOutputDev::updateCharSpacing(GraphicsState *state) {
  add("updateCharSpacing " + num(state->charSpacing));
}
void RecordingOutputDev::updateRenderMode(GraphicsState *state) {
  add("updateRenderMode " + std::to_string(state->renderMode));
}
void RecordingOutputDev::updateRise(GraphicsState *state) {
  add("updateRise " + num(state->rise));
}
void RecordingOutputDev::updateWordSpacing(GraphicsState *state) {
  add("updateWordSpacing " + num(state->wordSpacing));
}
void RecordingOutputDev::updateHorizontalScaling(GraphicsState *state) {
  add("updateHorizontalScaling " + num(state->horizScaling));
}
// Logs the current point and, after "line=", the start of the line, since text operators move the
// two separately.
void RecordingOutputDev::updateTextPosition(GraphicsState *state) {
  add("updateTextPosition " + nums({state->curX, state->curY}) +
      " line=" + nums({state->lineX, state->lineY}));
}
void RecordingOutputDev::updateTextShift(GraphicsState *, double shift) {
  add("updateTextShift " + num(shift));
}

// The path is turned into text at once, so later changes to the state's path do not alter the
// entry. The same holds for the fills and clips below.
void RecordingOutputDev::stroke(GraphicsState *state) {
  add("stroke " + pathText(state));
}
void RecordingOutputDev::fill(GraphicsState *state) {
  add("fill " + pathText(state));
}
// Differs from fill() in the logged name alone, which is how a test tells the even-odd rule from
// the nonzero one.
void RecordingOutputDev::eoFill(GraphicsState *state) {
  add("eoFill " + pathText(state));
}
bool RecordingOutputDev::tilingPatternFill(GraphicsState *, PdfObject *, int paintType,
                                           PdfDictionary *, const double *matrix,
                                           const double *bbox, int x0, int y0, int x1, int y1,
                                           double xStep, double yStep) {
  add("tilingPatternFill paint=" + std::to_string(paintType) +
      " m=" + nums({matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]}) + " bbox=" +
      boxText(bbox) + " tiles=" + nums({double(x0), double(y0), double(x1), double(y1)}) +
      " step=" + nums({xStep, yStep}));
  // Separate from tilingWanted, so the device can claim to want tiling fills and still report this
  // one as not drawn.
  return tilingDrawn;
}
bool RecordingOutputDev::functionShadedFill(GraphicsState *, GfxFunctionShading *) {
  add("functionShadedFill");
  // The flag behind wantsShadedFill() is also the result of the three shading hooks, so a call
  // made while it is off reports the shading as not handled.
  return shadedWanted;
}
bool RecordingOutputDev::axialShadedFill(GraphicsState *, GfxAxialShading *) {
  add("axialShadedFill");
  return shadedWanted;
}
bool RecordingOutputDev::radialShadedFill(GraphicsState *, GfxRadialShading *) {
  add("radialShadedFill");
  return shadedWanted;
}

// Writes the path and then the state's clip bounds as they stand during the call.
void RecordingOutputDev::clip(GraphicsState *state) {
  add("clip " + pathText(state) +
      " box=" + nums({state->clipXMin, state->clipYMin, state->clipXMax, state->clipYMax}));
}
void RecordingOutputDev::eoClip(GraphicsState *state) {
  add("eoClip " + pathText(state) +
      " box=" + nums({state->clipXMin, state->clipYMin, state->clipXMax, state->clipYMax}));
}
void RecordingOutputDev::clipToStrokePath(GraphicsState *state) {
  add("clipToStrokePath " + pathText(state));
}

void RecordingOutputDev::beginStringOperator(GraphicsState *) {
  add("beginStringOperator");
}
void RecordingOutputDev::endStringOperator(GraphicsState *) {
  add("endStringOperator");
}
void RecordingOutputDev::beginString(GraphicsState *, GString *s) {
  // The explicit length keeps zero bytes in the string. The bytes go in unescaped, so a newline
  // among them would split the entry in text(), though only() still sees the name first.
  add("beginString " + std::string(s->getCString(), s->getLength()));
}
void RecordingOutputDev::endString(GraphicsState *) {
  add("endString");
}
void RecordingOutputDev::drawChar(GraphicsState *, double x, double y, double dx, double dy,
                                  double originX, double originY, uint32_t code, int nBytes,
                                  const uint32_t *u, int uLen) {
  // The code is followed by its byte count and the Unicode values, so a one-byte "A" ends in
  // "code=65/1 u=65". With uLen 0 nothing follows "u=" and u is not read.
  std::string s = "drawChar " + nums({x, y, dx, dy, originX, originY}) +
                  " code=" + std::to_string(code) + "/" + std::to_string(nBytes) + " u=";
  for (int i = 0; i < uLen; ++i) s += (i ? "," : "") + std::to_string(u[i]);
  add(s);
}
void RecordingOutputDev::drawString(GraphicsState *, GString *s) {
  add("drawString " + std::string(s->getCString(), s->getLength()));
}
bool RecordingOutputDev::beginType3Char(GraphicsState *, double x, double y, double dx, double dy,
                                        uint32_t code, const uint32_t *, int) {
  // The Unicode arguments are not logged. The result is type3CharCached for every glyph, not a
  // record of glyphs seen before.
  add("beginType3Char " + nums({x, y, dx, dy}) + " code=" + std::to_string(code));
  return type3CharCached;
}
void RecordingOutputDev::endType3Char(GraphicsState *) {
  add("endType3Char");
}
void RecordingOutputDev::endTextObject(GraphicsState *) {
  add("endTextObject");
}

void RecordingOutputDev::drawImageMask(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                                       int height, bool invert, bool inlineImg) {
  add("drawImageMask ref=" + refText(ref) + " " + std::to_string(width) + "x" +
      std::to_string(height) + " invert=" + std::to_string(invert) +
      " inline=" + std::to_string(inlineImg));
  // Either the stream is read here or the base class gets it, never both, as reading uses the
  // stream up.
  if (readImageData) {
    // A mask has one bit per pixel and its rows are padded to whole bytes: width 10 needs 2 bytes,
    // so 3 rows make 6. Widening first keeps the product out of int.
    readAll(str, static_cast<int64_t>(height) * ((static_cast<int64_t>(width) + 7) / 8));
  } else {
    OutputDev::drawImageMask(state, ref, str, width, height, invert, inlineImg);
  }
}

// With maskColors or readImageData set, colorMap must not be null, since its component count is
// needed; otherwise decoderText() copes with null.
void RecordingOutputDev::drawImage(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                                   int height, ImageColorDecoder *colorMap, const int *maskColors,
                                   bool inlineImg) {
  std::string s = "drawImage ref=" + refText(ref) + " " + std::to_string(width) + "x" +
                  std::to_string(height) + " " + decoderText(colorMap) + " mask=";
  if (maskColors) {
    s += "[";
    // Colour key masks hold a lower and an upper bound per component, so three components give six
    // numbers.
    for (int i = 0; i < 2 * colorMap->getNumPixelComps(); ++i)
      s += (i ? " " : "") + std::to_string(maskColors[i]);
    s += "]";
  } else {
    s += "-";
  }
  add(s + " inline=" + std::to_string(inlineImg));
  if (readImageData) {
    // Rows are padded to whole bytes here too: width 5 with 3 components of 4 bits is 60 bits,
    // hence 8 bytes a row. The cast on width makes the whole product 64-bit.
    int64_t rowBits =
        static_cast<int64_t>(width) * colorMap->getNumPixelComps() * colorMap->getBits();
    readAll(str, static_cast<int64_t>(height) * ((rowBits + 7) / 8));
  } else {
    OutputDev::drawImage(state, ref, str, width, height, colorMap, maskColors, inlineImg);
  }
}

// Only the sizes and the decoder are logged. Neither stream is read and the base class is not
// called, so readImageData has no effect here.
void RecordingOutputDev::drawMaskedImage(GraphicsState *, PdfObject *ref, Stream *, int width,
                                         int height, ImageColorDecoder *colorMap, Stream *,
                                         int maskWidth, int maskHeight, bool maskInvert) {
  add("drawMaskedImage ref=" + refText(ref) + " " + std::to_string(width) + "x" +
      std::to_string(height) + " " + decoderText(colorMap) + " mask=" + std::to_string(maskWidth) +
      "x" + std::to_string(maskHeight) + " invert=" + std::to_string(maskInvert));
}

// Like drawMaskedImage(), but the mask has a decoder of its own, described after the mask's size
// in the same form as the image's.
void RecordingOutputDev::drawSoftMaskedImage(GraphicsState *, PdfObject *ref, Stream *, int width,
                                             int height, ImageColorDecoder *colorMap, Stream *,
                                             int maskWidth, int maskHeight,
                                             ImageColorDecoder *maskColorMap) {
  add("drawSoftMaskedImage ref=" + refText(ref) + " " + std::to_string(width) + "x" +
      std::to_string(height) + " " + decoderText(colorMap) + " smask=" + std::to_string(maskWidth) +
      "x" + std::to_string(maskHeight) + " " + decoderText(maskColorMap));
}

void RecordingOutputDev::beginOpi(GraphicsState *, PdfDictionary *) {
  add("beginOpi");
}
void RecordingOutputDev::endOpi(GraphicsState *, PdfDictionary *) {
  add("endOpi");
}
void RecordingOutputDev::type3SetWidth(GraphicsState *, double wx, double wy) {
  add("type3SetWidth " + nums({wx, wy}));
}
void RecordingOutputDev::type3SetWidthAndBBox(GraphicsState *, double wx, double wy, double llx,
                                              double lly, double urx, double ury) {
  add("type3SetWidthAndBBox " + nums({wx, wy, llx, lly, urx, ury}));
}
// The parameter num hides the helper num() in this body, hence std::to_string. The result is
// always true, unlike the hooks whose answer comes from a field.
bool RecordingOutputDev::drawForm(GraphicsState *, int num, int gen) {
  add("drawForm " + std::to_string(num) + "," + std::to_string(gen));
  return true;
}
void RecordingOutputDev::drawPostScriptXObject(Stream *, Stream *level1Stream) {
  // Records only whether a level 1 stream was given; neither stream is read.
  add(std::string("drawPostScriptXObject level1=") + (level1Stream ? "1" : "0"));
}
void RecordingOutputDev::beginTransparencyGroup(GraphicsState *, const double *bbox,
                                                GfxColorSpace *blendingColorSpace, bool isolated,
                                                bool knockout, bool forSoftMask) {
  // A group without a blending space shows "cs=-", otherwise the number of the space's kind.
  add("beginTransparencyGroup " + boxText(bbox) + " cs=" +
      (blendingColorSpace ? std::to_string(blendingColorSpace->kind()) : std::string("-")) +
      " isolated=" + std::to_string(isolated) + " knockout=" + std::to_string(knockout) +
      " softMask=" + std::to_string(forSoftMask));
}
void RecordingOutputDev::endTransparencyGroup(GraphicsState *) {
  add("endTransparencyGroup");
}
void RecordingOutputDev::paintTransparencyGroup(GraphicsState *, const double *bbox) {
  add("paintTransparencyGroup " + boxText(bbox));
}
void RecordingOutputDev::setSoftMask(GraphicsState *, const double *bbox, bool alpha,
                                     Function *transferFunc, const GfxFixedColor *backdropColor) {
  // Just the first backdrop component is logged, as a raw fixed-point number. backdropColor must
  // not be null, while transferFunc may be.
  add("setSoftMask " + boxText(bbox) + " alpha=" + std::to_string(alpha) + " transfer=" +
      (transferFunc ? "f" : "-") + " backdrop=" + std::to_string(backdropColor->c[0]));
}
void RecordingOutputDev::clearSoftMask(GraphicsState *) {
  add("clearSoftMask");
}
bool RecordingOutputDev::getVectorAntialias() {
  return vectorAntialias;
}
void RecordingOutputDev::setVectorAntialias(bool vaa) {
  // The value is kept for getVectorAntialias() to return. Setting it leaves an entry, reading it
  // does not.
  vectorAntialias = vaa;
  add("setVectorAntialias " + std::to_string(vaa));
}
