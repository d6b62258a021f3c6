// A device that draws nothing and notes whether a page needs what
// PostScript cannot show: transparency (opacity, blend modes, soft masks,
// groups) and images masked by another image or by a colour key.  The
// PostScript device then writes such a page as one rendered image.
#pragma once

#include "content/OutputDev.h"

class PreScanOutputDev : public OutputDev {
 public:
  PreScanOutputDev() { purpose_ = 1; }

  bool isUpsideDown() override { return false; }
  bool wantsDrawChar() override { return false; }
  bool wantsType3Interpretation() override { return true; }

  // Clears the finding before each page.
  void startPage(int pageNum, GraphicsState *state) override;

  void updateBlendMode(GraphicsState *state) override;
  void updateFillOpacity(GraphicsState *state) override;
  void updateStrokeOpacity(GraphicsState *state) override;
  void drawImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                 ImageColorDecoder *colorMap, const int *maskColors, bool inlineImg) override;
  void drawMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                       ImageColorDecoder *colorMap, Stream *maskStr, int maskWidth, int maskHeight,
                       bool maskInvert) override;
  void drawSoftMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                           ImageColorDecoder *colorMap, Stream *maskStr, int maskWidth,
                           int maskHeight, ImageColorDecoder *maskColorMap) override;
  void beginTransparencyGroup(GraphicsState *state, const double *bbox,
                              GfxColorSpace *blendingColorSpace, bool isolated, bool knockout,
                              bool forSoftMask) override;
  void setSoftMask(GraphicsState *state, const double *bbox, bool alpha, Function *transferFunc,
                   const GfxFixedColor *backdropColor) override;

  bool usesTransparency() const { return transparency_; }

 private:
  bool transparency_ = false;
};
