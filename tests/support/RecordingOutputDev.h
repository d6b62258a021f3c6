// An output device for interpreter tests: it logs every OutputDev call with
// its arguments as one text line, e.g.
//
//   updateFillColor 32768 32768 32768
//   fill M10,10 L20,10 L20,20 Z
//   drawImageMask ref=- 16x2 invert=0 inline=1
//
// Switches set its answers to the queries, its purpose code and whether the
// image calls read the image data.  Numbers are written with %g.
#pragma once

#include <string>
#include <vector>

#include "content/OutputDev.h"

class RecordingOutputDev : public OutputDev {
 public:
  RecordingOutputDev();
  ~RecordingOutputDev() override;

  // Answers to the queries.
  bool upsideDown = true;
  bool drawCharWanted = true;
  bool type3Wanted = true;
  bool tilingWanted = false;
  bool tilingDrawn = true;  // what tilingPatternFill answers
  bool shadedWanted = false;
  bool drawFormWanted = false;
  bool nonTextNeeded = true;
  int annotTypeMask = 0x7FFFFF;
  bool pageSliceAccepted = true;
  bool type3CharCached = false;
  bool vectorAntialias = false;
  // The image calls read the whole image data (as a drawing device does)
  // instead of using the defaults, which skip only inline data.
  bool readImageData = false;

  // Every call logged since construction, clear() or not.
  long calls = 0;
  std::vector<std::string> log;
  // The bytes read by the image calls when readImageData is set.
  std::string imageData;

  void clear() { log.clear(); }
  // The log lines, one per line of the result.
  std::string text() const;
  // The log lines that start with one of the prefixes (a prefix "fill" also
  // matches "fill ..." but not "fillColor").
  std::vector<std::string> only(const std::vector<std::string> &names) const;
  int count(const std::string &name) const;

  bool isUpsideDown() override;
  bool wantsDrawChar() override;
  bool wantsTilingPatternFill() override;
  bool wantsShadedFill() override;
  bool wantsDrawForm() override;
  bool wantsType3Interpretation() override;
  bool needsNonText() override;
  int getAnnotTypeMask() override;

  void setDefaultMatrix(const double *m) override;
  bool checkPageSlice(PdfPage *page, double hDPI, double vDPI, int rotate, bool useMediaBox,
                      bool crop, int sliceX, int sliceY, int sliceW, int sliceH, bool printing,
                      DocumentCatalog *catalog, AbortCheckFunc abortCheck,
                      void *abortData) override;
  void startPage(int pageNum, GraphicsState *state) override;
  void endPage() override;
  void flush() override;

  void saveState(GraphicsState *state) override;
  void restoreState(GraphicsState *state) override;

  void updateAll(GraphicsState *state) override;
  void updateMatrix(GraphicsState *state, double a, double b, double c, double d, double e,
                    double f) override;
  void updateLineDash(GraphicsState *state) override;
  void updateFlatness(GraphicsState *state) override;
  void updateLineJoin(GraphicsState *state) override;
  void updateLineCap(GraphicsState *state) override;
  void updateMiterLimit(GraphicsState *state) override;
  void updateLineWidth(GraphicsState *state) override;
  void updateStrokeAdjust(GraphicsState *state) override;
  void updateFillColorSpace(GraphicsState *state) override;
  void updateStrokeColorSpace(GraphicsState *state) override;
  void updateFillColor(GraphicsState *state) override;
  void updateStrokeColor(GraphicsState *state) override;
  void updateBlendMode(GraphicsState *state) override;
  void updateFillOpacity(GraphicsState *state) override;
  void updateStrokeOpacity(GraphicsState *state) override;
  void updateFillOverprint(GraphicsState *state) override;
  void updateStrokeOverprint(GraphicsState *state) override;
  void updateTransfer(GraphicsState *state) override;
  void updateFont(GraphicsState *state) override;
  void updateTextMatrix(GraphicsState *state) override;
  void updateCharSpacing(GraphicsState *state) override;
  void updateRenderMode(GraphicsState *state) override;
  void updateRise(GraphicsState *state) override;
  void updateWordSpacing(GraphicsState *state) override;
  void updateHorizontalScaling(GraphicsState *state) override;
  void updateTextPosition(GraphicsState *state) override;
  void updateTextShift(GraphicsState *state, double shift) override;

  void stroke(GraphicsState *state) override;
  void fill(GraphicsState *state) override;
  void eoFill(GraphicsState *state) override;
  bool tilingPatternFill(GraphicsState *state, PdfObject *content, int paintType,
                         PdfDictionary *resources, const double *matrix, const double *bbox, int x0,
                         int y0, int x1, int y1, double xStep, double yStep) override;
  bool functionShadedFill(GraphicsState *state, GfxFunctionShading *shading) override;
  bool axialShadedFill(GraphicsState *state, GfxAxialShading *shading) override;
  bool radialShadedFill(GraphicsState *state, GfxRadialShading *shading) override;

  void clip(GraphicsState *state) override;
  void eoClip(GraphicsState *state) override;
  void clipToStrokePath(GraphicsState *state) override;

  void beginStringOperator(GraphicsState *state) override;
  void endStringOperator(GraphicsState *state) override;
  void beginString(GraphicsState *state, GString *s) override;
  void endString(GraphicsState *state) override;
  void drawChar(GraphicsState *state, double x, double y, double dx, double dy, double originX,
                double originY, uint32_t code, int nBytes, const uint32_t *u, int uLen) override;
  void drawString(GraphicsState *state, GString *s) override;
  bool beginType3Char(GraphicsState *state, double x, double y, double dx, double dy, uint32_t code,
                      const uint32_t *u, int uLen) override;
  void endType3Char(GraphicsState *state) override;
  void endTextObject(GraphicsState *state) override;

  void drawImageMask(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                     bool invert, bool inlineImg) override;
  void drawImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                 ImageColorDecoder *colorMap, const int *maskColors, bool inlineImg) override;
  void drawMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                       ImageColorDecoder *colorMap, Stream *maskStr, int maskWidth, int maskHeight,
                       bool maskInvert) override;
  void drawSoftMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                           ImageColorDecoder *colorMap, Stream *maskStr, int maskWidth,
                           int maskHeight, ImageColorDecoder *maskColorMap) override;

  void beginOpi(GraphicsState *state, PdfDictionary *opiDict) override;
  void endOpi(GraphicsState *state, PdfDictionary *opiDict) override;
  void type3SetWidth(GraphicsState *state, double wx, double wy) override;
  void type3SetWidthAndBBox(GraphicsState *state, double wx, double wy, double llx, double lly,
                            double urx, double ury) override;
  bool drawForm(GraphicsState *state, int num, int gen) override;
  void drawPostScriptXObject(Stream *psStream, Stream *level1Stream) override;
  void beginTransparencyGroup(GraphicsState *state, const double *bbox,
                              GfxColorSpace *blendingColorSpace, bool isolated, bool knockout,
                              bool forSoftMask) override;
  void endTransparencyGroup(GraphicsState *state) override;
  void paintTransparencyGroup(GraphicsState *state, const double *bbox) override;
  void setSoftMask(GraphicsState *state, const double *bbox, bool alpha, Function *transferFunc,
                   const GfxFixedColor *backdropColor) override;
  void clearSoftMask(GraphicsState *state) override;
  bool getVectorAntialias() override;
  void setVectorAntialias(bool vaa) override;

  // The path of the state as text: "M x,y", "L x,y", "C x1,y1 x2,y2 x3,y3"
  // and "Z" after a closed subpath.
  static std::string pathText(GraphicsState *state);

 private:
  void add(const std::string &line) {
    ++calls;
    log.push_back(line);
  }
  void readAll(Stream *str, int64_t limit);
};
