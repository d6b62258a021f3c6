// The interface between the content interpreter and every output device: the
// rasteriser, the text extractor, the font lister, the exporters and the
// PostScript writer.  The interpreter keeps the GraphicsState up to date and
// tells the device what changed and what to paint; the device reads the
// state it is handed.  Every operation has a default that makes it harmless
// when a device does not implement it (ignore, decline, or skip the data of
// an inline image), except the four pure queries.
//
// The order of the virtual operations is part of the contract.
#pragma once

#include <cstdint>
#include <utility>

#include "pdf/EngineContext.h"
#include "util/AbortCheck.h"

class DocumentCatalog;
class Function;
class GString;
class GfxAxialShading;
class GfxColorSpace;
class GfxFunctionShading;
class GfxRadialShading;
class GraphicsState;
class ImageColorDecoder;
class PdfDictionary;
class PdfObject;
class PdfPage;
class Stream;
struct GfxFixedColor;

// Bits of the purpose code and of the optional-content mask.
enum OutputPurpose { purposeView = 1, purposePrint = 2, purposeExport = 4 };

class OutputDev {
 public:
  OutputDev();
  virtual ~OutputDev();
  OutputDev(const OutputDev &) = delete;
  OutputDev &operator=(const OutputDev &) = delete;

  virtual bool isOk() { return true; }
  // True when device y grows downwards.
  virtual bool isUpsideDown() = 0;
  // True when text arrives glyph by glyph through drawChar, false when whole
  // strings go to drawString.
  virtual bool wantsDrawChar() = 0;
  virtual bool wantsTilingPatternFill() { return false; }
  // True: function-based, axial and radial shadings are offered to the device
  // before the interpreter subdivides them.
  virtual bool wantsShadedFill() { return false; }
  // True: form XObjects given by reference are offered whole to drawForm.
  virtual bool wantsDrawForm() { return false; }
  // True when Type 3 glyph procedures are run through the interpreter.
  virtual bool wantsType3Interpretation() = 0;
  // False: the interpreter skips image XObjects and pattern fills.
  virtual bool needsNonText() { return true; }
  // Bit n set: annotations of type n are drawn by page display.
  virtual int getAnnotTypeMask() { return 0x7FFFFF; }

  // Stores the page's initial CTM and its inverse.
  virtual void setDefaultMatrix(const double *m);
  // Page display interprets the page only when this answers true.
  virtual bool checkPageSlice(PdfPage *page, double hDPI, double vDPI, int rotate, bool useMediaBox,
                              bool crop, int sliceX, int sliceY, int sliceW, int sliceH,
                              bool printing, DocumentCatalog *catalog, AbortCheckFunc abortCheck,
                              void *abortData);
  virtual void startPage(int pageNum, GraphicsState *state);
  virtual void endPage();
  virtual void flush();

  virtual void deviceToUser(double dx, double dy, double *ux, double *uy);
  // Rounds by adding 0.5 and truncating toward zero, saturating to the int
  // range.
  virtual void userToDevice(double ux, double uy, int *dx, int *dy);

  virtual void saveState(GraphicsState *state);
  virtual void restoreState(GraphicsState *state);

  // Every update below, in a fixed order (line attributes, colours, blending,
  // transfer, font).
  virtual void updateAll(GraphicsState *state);
  // After cm: the matrix just concatenated.  Devices read the CTM itself
  // from the state.
  virtual void updateMatrix(GraphicsState *state, double a, double b, double c, double d, double e,
                            double f);
  virtual void updateLineDash(GraphicsState *state);
  virtual void updateFlatness(GraphicsState *state);
  virtual void updateLineJoin(GraphicsState *state);
  virtual void updateLineCap(GraphicsState *state);
  virtual void updateMiterLimit(GraphicsState *state);
  virtual void updateLineWidth(GraphicsState *state);
  virtual void updateStrokeAdjust(GraphicsState *state);
  virtual void updateFillColorSpace(GraphicsState *state);
  virtual void updateStrokeColorSpace(GraphicsState *state);
  virtual void updateFillColor(GraphicsState *state);
  virtual void updateStrokeColor(GraphicsState *state);
  virtual void updateBlendMode(GraphicsState *state);
  virtual void updateFillOpacity(GraphicsState *state);
  virtual void updateStrokeOpacity(GraphicsState *state);
  virtual void updateFillOverprint(GraphicsState *state);
  virtual void updateStrokeOverprint(GraphicsState *state);
  virtual void updateTransfer(GraphicsState *state);
  virtual void updateFont(GraphicsState *state);
  virtual void updateTextMatrix(GraphicsState *state);
  virtual void updateCharSpacing(GraphicsState *state);
  virtual void updateRenderMode(GraphicsState *state);
  virtual void updateRise(GraphicsState *state);
  virtual void updateWordSpacing(GraphicsState *state);
  virtual void updateHorizontalScaling(GraphicsState *state);
  virtual void updateTextPosition(GraphicsState *state);
  virtual void updateTextShift(GraphicsState *state, double shift);

  virtual void stroke(GraphicsState *state);
  virtual void fill(GraphicsState *state);
  virtual void eoFill(GraphicsState *state);
  // The tiles x0 <= column < x1, y0 <= row < y1 of a pattern cell.  True
  // when the device drew them; false lets the interpreter draw each cell.
  virtual bool tilingPatternFill(GraphicsState *state, PdfObject *content, int paintType,
                                 PdfDictionary *resources, const double *matrix, const double *bbox,
                                 int x0, int y0, int x1, int y1, double xStep, double yStep);
  // True when the device drew the shading itself; false lets the interpreter
  // subdivide it.
  virtual bool functionShadedFill(GraphicsState *state, GfxFunctionShading *shading);
  virtual bool axialShadedFill(GraphicsState *state, GfxAxialShading *shading);
  virtual bool radialShadedFill(GraphicsState *state, GfxRadialShading *shading);

  virtual void clip(GraphicsState *state);
  virtual void eoClip(GraphicsState *state);
  virtual void clipToStrokePath(GraphicsState *state);

  virtual void beginStringOperator(GraphicsState *state);
  // Each string of a text operator, before its glyphs are drawn (and before
  // wantsType3Interpretation is asked for it).
  virtual void beginTextRun(GraphicsState *state, GString *s);
  virtual void endStringOperator(GraphicsState *state);
  virtual void beginString(GraphicsState *state, GString *s);
  virtual void endString(GraphicsState *state);
  virtual void drawChar(GraphicsState *state, double x, double y, double dx, double dy,
                        double originX, double originY, uint32_t code, int nBytes,
                        const uint32_t *u, int uLen);
  virtual void drawString(GraphicsState *state, GString *s);
  // True when the device already has the glyph: its procedure is not run.
  virtual bool beginType3Char(GraphicsState *state, double x, double y, double dx, double dy,
                              uint32_t code, const uint32_t *u, int uLen);
  virtual void endType3Char(GraphicsState *state);
  virtual void endTextObject(GraphicsState *state);
  // Whether glyphs drawn in a clipping render mode since the text clip was
  // last applied gave any outline; devices that cannot tell answer true.
  virtual bool hasTextClipGlyphs() { return true; }

  // The image calls take the stream still unread.  With inlineImg set the
  // defaults read and discard exactly the image's data, so that the
  // interpreter finds "EI" right after it.
  // An image mask as a clip: what is painted until endImageMaskClip shows
  // only where the mask paints (used to fill a mask with a pattern).  False
  // when the device cannot, without reading the stream; the mask is then
  // drawn in one colour.
  virtual bool beginImageMaskClip(GraphicsState *state, Stream *str, int width, int height,
                                  bool invert, bool inlineImg);
  virtual void endImageMaskClip(GraphicsState *state);
  virtual void drawImageMask(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                             int height, bool invert, bool inlineImg);
  // maskColors: minimum and maximum per component of a colour-key mask, or
  // null.
  virtual void drawImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                         ImageColorDecoder *colorMap, const int *maskColors, bool inlineImg);
  // Defaults: drawImage without the mask.
  virtual void drawMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                               int height, ImageColorDecoder *colorMap, Stream *maskStr,
                               int maskWidth, int maskHeight, bool maskInvert);
  virtual void drawSoftMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width,
                                   int height, ImageColorDecoder *colorMap, Stream *maskStr,
                                   int maskWidth, int maskHeight, ImageColorDecoder *maskColorMap);

  virtual void beginOpi(GraphicsState *state, PdfDictionary *opiDict);
  virtual void endOpi(GraphicsState *state, PdfDictionary *opiDict);

  virtual void type3SetWidth(GraphicsState *state, double wx, double wy);
  virtual void type3SetWidthAndBBox(GraphicsState *state, double wx, double wy, double llx,
                                    double lly, double urx, double ury);

  // A form XObject drawn by the device under the state's matrix; false
  // when the device cannot, and the interpreter then draws its content.
  virtual bool drawForm(GraphicsState *state, int num, int gen);
  virtual void drawPostScriptXObject(Stream *psStream, Stream *level1Stream);

  virtual void beginTransparencyGroup(GraphicsState *state, const double *bbox,
                                      GfxColorSpace *blendingColorSpace, bool isolated,
                                      bool knockout, bool forSoftMask);
  virtual void endTransparencyGroup(GraphicsState *state);
  virtual void paintTransparencyGroup(GraphicsState *state, const double *bbox);
  virtual void setSoftMask(GraphicsState *state, const double *bbox, bool alpha,
                           Function *transferFunc, const GfxFixedColor *backdropColor);
  virtual void clearSoftMask(GraphicsState *state);

  virtual bool getVectorAntialias() { return false; }
  virtual void setVectorAntialias(bool vaa);

  virtual int getResultCode() { return resultCode_; }

  int getPurpose() const { return purpose_; }
  void setPurpose(int p) { purpose_ = p; }
  const double *getDefaultCTM() const { return defCTM_; }
  const double *getDefaultInverseCTM() const { return defICTM_; }

  // The engine settings of the document being drawn.  The interpreter sets
  // them before each page (and whoever drives a device without one sets them
  // first); devices read these, never a process-wide object.  Null when the
  // engine has no settings.
  void setEngineSettings(EngineSettingsRef settings) { engineSettings_ = std::move(settings); }
  EngineSettings *getEngineSettings() const { return engineSettings_.get(); }
  const EngineSettingsRef &getEngineSettingsRef() const { return engineSettings_; }

 protected:
  int resultCode_;
  // Bit set of what the output is for (view, print, export); each device's
  // constructor sets it.
  int purpose_;
  double defCTM_[6];
  double defICTM_[6];

 private:
  EngineSettingsRef engineSettings_;
};
