/*
 * Raises one flag for the page being run as soon as a graphics state change or a drawing call
 * needs transparency. startPage clears the flag and the other methods can only set it, so
 * usesTransparency gives the answer for a page once that page has been run and before the next one
 * starts.
 */
#include "postscript/PreScanOutputDev.h"

#include "content/GraphicsState.h"

void PreScanOutputDev::startPage(int, GraphicsState *) {
  transparency_ = false;
}

void PreScanOutputDev::updateBlendMode(GraphicsState *state) {
  if (state->blendMode != gfxBlendNormal) transparency_ = true;
}

void PreScanOutputDev::updateFillOpacity(GraphicsState *state) {
  // An opacity of 1 or more leaves the flag alone, while 0.5 sets it. The negated comparison also
  // catches a value that is not a number.
  if (!(state->fillOpacity >= 1)) transparency_ = true;
}

void PreScanOutputDev::updateStrokeOpacity(GraphicsState *state) {
  if (!(state->strokeOpacity >= 1)) transparency_ = true;
}

void PreScanOutputDev::drawImage(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                                 int height, ImageColorDecoder *colorMap, const int *,
                                 bool inlineImg) {
  // Colour-key and explicit masks are written as PostScript masks or clips.
  if (state->blendMode != gfxBlendNormal) transparency_ = true;
  // The base class gets a null in place of the colour key.
  OutputDev::drawImage(state, ref, str, width, height, colorMap, nullptr, inlineImg);
}

void PreScanOutputDev::drawMaskedImage(GraphicsState *state, PdfObject *, Stream *, int, int,
                                       ImageColorDecoder *, Stream *, int, int, bool) {
  if (state->blendMode != gfxBlendNormal) transparency_ = true;
}

void PreScanOutputDev::drawSoftMaskedImage(GraphicsState *, PdfObject *, Stream *, int, int,
                                           ImageColorDecoder *, Stream *, int, int,
                                           ImageColorDecoder *) {
  // The blend mode does not matter here: a soft mask needs transparency even under the normal one.
  transparency_ = true;
}

void PreScanOutputDev::beginTransparencyGroup(GraphicsState *, const double *, GfxColorSpace *,
                                              bool, bool, bool) {
  transparency_ = true;
}

void PreScanOutputDev::setSoftMask(GraphicsState *, const double *, bool, Function *,
                                   const GfxFixedColor *) {
  transparency_ = true;
}
