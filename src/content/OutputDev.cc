/*
 * Gives output devices their default behaviour: nearly every drawing and state hook does nothing,
 * and the hooks that return a bool for a drawing request answer false. The real work is limited to
 * three things: converting points through the default matrix and its inverse, sending a whole
 * graphics state through the update hooks, and consuming the data of inline images that are not
 * drawn. Masked images fall back to drawImage, so a device that implements only that one still
 * receives them.
 */
#include "content/OutputDev.h"

#include <cstdint>

#include "content/GfxFixedColor.h"
#include "content/ImageColorDecoder.h"
#include "stream/Stream.h"
#include "util/Matrix.h"

namespace {

// Reads and discards n bytes of an inline image, stopping at the end of the
// data.
void skipImageData(Stream *str, int64_t n) {
  uint8_t buf[4096];
  // The stream is reset before the first read and closed on every way out of the loop, including
  // an early end of data.
  str->reset();
  while (n > 0) {
    // The comparison is made in 64 bits and only a value below 4096 is narrowed, so a huge n
    // cannot wrap. For n = 10000 the requests are 4096, 4096 and 1808 bytes, provided each read is
    // filled.
    int chunk = n < static_cast<int64_t>(sizeof(buf)) ? static_cast<int>(n) : sizeof(buf);
    int got = str->readBlock(buf, chunk);
    if (got <= 0) break;
    // Subtracts what was really read, so a short read only leads to another round.
    n -= got;
  }
  str->close();
}

}  // namespace

OutputDev::OutputDev() : resultCode_(0), purpose_(0) {
  // Entries 0 and 3 are the diagonal, so both matrices start as the identity and the conversions
  // work before setDefaultMatrix is called.
  for (int i = 0; i < 6; ++i) defCTM_[i] = defICTM_[i] = (i == 0 || i == 3) ? 1 : 0;
}

OutputDev::~OutputDev() = default;

// The matrix and its inverse are set together because userToDevice uses one and deviceToUser the
// other; changing just one would make the two conversions disagree.
void OutputDev::setDefaultMatrix(const double *m) {
  for (int i = 0; i < 6; ++i) defCTM_[i] = m[i];
  // A degenerate page matrix has no inverse: device points map to the
  // origin instead of to infinities.
  invertMatrix(m, defICTM_);
}

bool OutputDev::checkPageSlice(PdfPage *, double, double, int, bool, bool, int, int, int, int, bool,
                               DocumentCatalog *, AbortCheckFunc, void *) {
  return true;
}

void OutputDev::startPage(int, GraphicsState *) {}
void OutputDev::endPage() {}
void OutputDev::flush() {}

// Uses the default matrix, not the CTM of a graphics state, so changes made by page content have
// no effect here. The result keeps its fraction.
void OutputDev::deviceToUser(double dx, double dy, double *ux, double *uy) {
  transformPoint(defICTM_, dx, dy, ux, uy);
}

// Adding 0.5 rounds to the nearest pixel: under the identity, 2.6 becomes 3.1 and then 3.
// Converting back therefore gives 3, not 2.6. Coordinates too large for an int are saturated.
void OutputDev::userToDevice(double ux, double uy, int *dx, int *dy) {
  *dx = gfxSaturateToInt(defCTM_[0] * ux + defCTM_[2] * uy + defCTM_[4] + 0.5);
  *dy = gfxSaturateToInt(defCTM_[1] * ux + defCTM_[3] * uy + defCTM_[5] + 0.5);
}

// This class holds nothing that varies with the graphics state, so there is nothing to save or
// restore.
void OutputDev::saveState(GraphicsState *) {}
void OutputDev::restoreState(GraphicsState *) {}

// Brings a device in line with a complete state. Each colour space is announced before its colour,
// so a device can interpret the new components in the right space. The matrix and the text hooks
// other than updateFont are not called, so a device that caches those values must refresh them in
// another way.
void OutputDev::updateAll(GraphicsState *state) {
  updateLineDash(state);
  updateFlatness(state);
  updateLineJoin(state);
  updateLineCap(state);
  updateMiterLimit(state);
  updateLineWidth(state);
  updateStrokeAdjust(state);
  updateFillColorSpace(state);
  updateFillColor(state);
  updateStrokeColorSpace(state);
  updateStrokeColor(state);
  updateBlendMode(state);
  updateFillOpacity(state);
  updateStrokeOpacity(state);
  updateFillOverprint(state);
  updateStrokeOverprint(state);
  updateTransfer(state);
  updateFont(state);
}

// Empty update hooks suit a device that reads the GraphicsState fields at the moment it draws; one
// that caches a value needs the matching hook.
void OutputDev::updateMatrix(GraphicsState *, double, double, double, double, double, double) {}
void OutputDev::updateLineDash(GraphicsState *) {}
void OutputDev::updateFlatness(GraphicsState *) {}
void OutputDev::updateLineJoin(GraphicsState *) {}
void OutputDev::updateLineCap(GraphicsState *) {}
void OutputDev::updateMiterLimit(GraphicsState *) {}
void OutputDev::updateLineWidth(GraphicsState *) {}
void OutputDev::updateStrokeAdjust(GraphicsState *) {}
void OutputDev::updateFillColorSpace(GraphicsState *) {}
void OutputDev::updateStrokeColorSpace(GraphicsState *) {}
void OutputDev::updateFillColor(GraphicsState *) {}
void OutputDev::updateStrokeColor(GraphicsState *) {}
void OutputDev::updateBlendMode(GraphicsState *) {}
void OutputDev::updateFillOpacity(GraphicsState *) {}
void OutputDev::updateStrokeOpacity(GraphicsState *) {}
void OutputDev::updateFillOverprint(GraphicsState *) {}
void OutputDev::updateStrokeOverprint(GraphicsState *) {}
void OutputDev::updateTransfer(GraphicsState *) {}
void OutputDev::updateFont(GraphicsState *) {}
void OutputDev::updateTextMatrix(GraphicsState *) {}
void OutputDev::updateCharSpacing(GraphicsState *) {}
void OutputDev::updateRenderMode(GraphicsState *) {}
void OutputDev::updateRise(GraphicsState *) {}
void OutputDev::updateWordSpacing(GraphicsState *) {}
void OutputDev::updateHorizontalScaling(GraphicsState *) {}
void OutputDev::updateTextPosition(GraphicsState *) {}
void OutputDev::updateTextShift(GraphicsState *, double) {}

void OutputDev::stroke(GraphicsState *) {}
void OutputDev::fill(GraphicsState *) {}
void OutputDev::eoFill(GraphicsState *) {}
// This and the three shading fills below return false without having painted anything or touched
// the state.
bool OutputDev::tilingPatternFill(GraphicsState *, PdfObject *, int, PdfDictionary *,
                                  const double *, const double *, int, int, int, int, double,
                                  double) {
  return false;
}
bool OutputDev::functionShadedFill(GraphicsState *, GfxFunctionShading *) {
  return false;
}
bool OutputDev::axialShadedFill(GraphicsState *, GfxAxialShading *) {
  return false;
}
bool OutputDev::radialShadedFill(GraphicsState *, GfxRadialShading *) {
  return false;
}

// Ignoring these does not affect the clip box in GraphicsState, which has its own methods for
// intersecting it.
void OutputDev::clip(GraphicsState *) {}
void OutputDev::eoClip(GraphicsState *) {}
void OutputDev::clipToStrokePath(GraphicsState *) {}

void OutputDev::beginStringOperator(GraphicsState *) {}
void OutputDev::beginTextRun(GraphicsState *, GString *) {}
void OutputDev::endStringOperator(GraphicsState *) {}
void OutputDev::beginString(GraphicsState *, GString *) {}
void OutputDev::endString(GraphicsState *) {}
void OutputDev::drawChar(GraphicsState *, double, double, double, double, double, double, uint32_t,
                         int, const uint32_t *, int) {}
void OutputDev::drawString(GraphicsState *, GString *) {}
bool OutputDev::beginType3Char(GraphicsState *, double, double, double, double, uint32_t,
                               const uint32_t *, int) {
  return false;
}
void OutputDev::endType3Char(GraphicsState *) {}
void OutputDev::endTextObject(GraphicsState *) {}

// Unlike drawImageMask, this leaves the stream unread.
bool OutputDev::beginImageMaskClip(GraphicsState *, Stream *, int, int, bool, bool) {
  return false;
}

void OutputDev::endImageMaskClip(GraphicsState *) {}

void OutputDev::drawImageMask(GraphicsState *, PdfObject *, Stream *str, int width, int height,
                              bool, bool inlineImg) {
  // Inline image data sits within the content stream, so it must be consumed even when nothing is
  // drawn; otherwise the bytes would be parsed as operators. Other images have a stream of their
  // own, which can stay unread.
  if (!inlineImg || width <= 0 || height <= 0) return;
  // A mask has one bit per pixel and its rows are padded to whole bytes: 10 pixels take 2 bytes,
  // so 3 rows take 6.
  skipImageData(str, static_cast<int64_t>(height) * ((static_cast<int64_t>(width) + 7) / 8));
}

void OutputDev::drawImage(GraphicsState *, PdfObject *, Stream *str, int width, int height,
                          ImageColorDecoder *colorMap, const int *, bool inlineImg) {
  if (!inlineImg || width <= 0 || height <= 0) return;
  // Uses the stored depth, not getSampleBits, because 16-bit samples occupy two bytes in the
  // stream. Five pixels of three 1-bit components make 15 bits, so 2 bytes a row. colorMap must
  // not be null for an inline image.
  int64_t rowBits =
      static_cast<int64_t>(width) * colorMap->getNumPixelComps() * colorMap->getBits();
  skipImageData(str, static_cast<int64_t>(height) * ((rowBits + 7) / 8));
}

void OutputDev::drawMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                                int height, ImageColorDecoder *colorMap, Stream *, int, int, bool) {
  // The mask is dropped and the image goes on as an ordinary one. Passing false for inlineImg
  // means the default drawImage returns at once without reading str.
  drawImage(state, ref, str, width, height, colorMap, nullptr, false);
}

void OutputDev::drawSoftMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                                    int height, ImageColorDecoder *colorMap, Stream *, int, int,
                                    ImageColorDecoder *) {
  // As for drawMaskedImage, neither the soft mask's stream nor its decoder is used, so a device
  // relying on this default shows the image fully unmasked.
  drawImage(state, ref, str, width, height, colorMap, nullptr, false);
}

void OutputDev::beginOpi(GraphicsState *, PdfDictionary *) {}
void OutputDev::endOpi(GraphicsState *, PdfDictionary *) {}
void OutputDev::type3SetWidth(GraphicsState *, double, double) {}
void OutputDev::type3SetWidthAndBBox(GraphicsState *, double, double, double, double, double,
                                     double) {}
bool OutputDev::drawForm(GraphicsState *, int, int) {
  return false;
}
void OutputDev::drawPostScriptXObject(Stream *, Stream *) {}
// No separate surface is set up, so whatever is drawn between begin and end reaches the ordinary
// drawing hooks.
void OutputDev::beginTransparencyGroup(GraphicsState *, const double *, GfxColorSpace *, bool, bool,
                                       bool) {}
void OutputDev::endTransparencyGroup(GraphicsState *) {}
void OutputDev::paintTransparencyGroup(GraphicsState *, const double *) {}
// The mask is not recorded, which leaves clearSoftMask nothing to undo.
void OutputDev::setSoftMask(GraphicsState *, const double *, bool, Function *,
                            const GfxFixedColor *) {}
void OutputDev::clearSoftMask(GraphicsState *) {}
void OutputDev::setVectorAntialias(bool) {}
