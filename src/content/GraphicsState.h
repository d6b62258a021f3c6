// The complete graphics state of the content interpreter: transformation,
// colours and colour spaces, patterns, transparency, line style, text state,
// the current path and current point, and a device-space clip box.
//
// "q" pushes a copy (pushCopy) and "Q" pops back to the older state
// (popRestore), so the states form a chain through `saved`.  The path and
// the current point are not part of what q/Q save: the newest state of a
// chain owns the path, pushCopy hands it to the copy and popRestore hands it
// back, so a path built inside q ... Q survives the Q.
//
// Devices read the fields directly and call the derived computations.
#pragma once

#include "content/GfxFixedColor.h"

class Function;
class GfxColorSpace;
class GfxFont;
class GfxPattern;
class GraphicsPath;
class PdfObject;

enum GfxBlendMode {
  gfxBlendNormal = 0,
  gfxBlendMultiply = 1,
  gfxBlendScreen = 2,
  gfxBlendOverlay = 3,
  gfxBlendDarken = 4,
  gfxBlendLighten = 5,
  gfxBlendColorDodge = 6,
  gfxBlendColorBurn = 7,
  gfxBlendHardLight = 8,
  gfxBlendSoftLight = 9,
  gfxBlendDifference = 10,
  gfxBlendExclusion = 11,
  gfxBlendHue = 12,
  gfxBlendSaturation = 13,
  gfxBlendColor = 14,
  gfxBlendLuminosity = 15
};

class GraphicsState {
 public:
  // The initial state of a page: the page box (x1 y1 x2 y2) in user space at
  // hDpi x vDpi, rotated by rotation degrees (90, 180, 270; anything else
  // counts as 0), for a device whose y axis runs downwards when upsideDown.
  GraphicsState(double hDpi, double vDpi, const double *pageBox, int rotation, bool upsideDown);
  ~GraphicsState();
  GraphicsState &operator=(const GraphicsState &) = delete;

  // An independent copy, with its own copy of the path; not chained.
  GraphicsState *copy() const { return new GraphicsState(*this, true); }
  // A copy chained to this state, which hands it the path.
  GraphicsState *pushCopy();
  // The older state, which takes back the path and the current point; this
  // state is deleted.  Without an older state, this state unchanged.
  GraphicsState *popRestore();
  bool hasSaves() const { return saved != nullptr; }
  GraphicsState *getSaved() const { return saved; }

  // Setters of owned parts delete the old part and take over the new one.
  void setFillColorSpace(GfxColorSpace *cs);
  void setStrokeColorSpace(GfxColorSpace *cs);
  void setFillPattern(GfxPattern *p);
  void setStrokePattern(GfxPattern *p);
  // Four functions, each may be null (identity).
  void setTransfer(Function **funcs);
  // Takes over dash (gAlloc'ed; null for a solid line).
  void setLineDash(double *dash, int length, double start);
  void setPath(GraphicsPath *p);
  void clearPath();
  // Closes the last subpath and moves the current point to its end.
  void closePath();

  // The six entries are clamped to +-1e10 afterwards.
  void setMatrix(double a, double b, double c, double d, double e, double f);
  // ctm := [a b c d e f] x ctm, then clamped.
  void concatMatrix(double a, double b, double c, double d, double e, double f);
  void translateMatrix(double dx, double dy);
  // Moves the current point by (tx, ty) in text space (TJ adjustments).
  void textShift(double tx, double ty);
  void shiftCurrentPoint(double dx, double dy);

  // Intersects the clip box with the device-space box of the current path,
  // or of the path widened by the line width.
  void clipToPathBox();
  void clipToStrokeBox();
  // The clip box in user space; (0, 0, 0, 0) under a singular CTM.
  void userClipBox(double *xMin, double *yMin, double *xMax, double *yMax) const;

  void transform(double x1, double y1, double *x2, double *y2) const {
    *x2 = ctm[0] * x1 + ctm[2] * y1 + ctm[4];
    *y2 = ctm[1] * x1 + ctm[3] * y1 + ctm[5];
  }
  void transformDelta(double x1, double y1, double *x2, double *y2) const {
    *x2 = ctm[0] * x1 + ctm[2] * y1;
    *y2 = ctm[1] * x1 + ctm[3] * y1;
  }
  double transformedLineWidth(double w) const;
  double transformedLineWidth() const { return transformedLineWidth(lineWidth); }
  double transformedFontSize() const;
  void fontTransform(double *m11, double *m12, double *m21, double *m22) const;
  void getFillRGB(GfxFixedRGB *rgb) const;
  void getStrokeRGB(GfxFixedRGB *rgb) const;

  // A name of the blend-mode table, or an array of names whose first known
  // name counts (an array of unknown names gives Normal).
  static bool parseBlendMode(PdfObject *obj, GfxBlendMode *mode);

  const double *getCTM() const { return ctm; }
  GraphicsPath *getPath() const { return path; }

  double hDPI, vDPI;
  double ctm[6];
  double px1, py1, px2, py2;
  double pageWidth, pageHeight;
  int rotate;
  GfxColorSpace *fillColorSpace;
  GfxColorSpace *strokeColorSpace;
  GfxFixedColor fillColor;
  GfxFixedColor strokeColor;
  GfxPattern *fillPattern;
  GfxPattern *strokePattern;
  GfxBlendMode blendMode;
  double fillOpacity, strokeOpacity;
  int fillOverprint, strokeOverprint;
  Function *transfer[4];
  double lineWidth;
  double *lineDash;
  int lineDashLength;
  double lineDashStart;
  int flatness;
  int lineJoin;
  int lineCap;
  double miterLimit;
  int strokeAdjust;
  GfxFont *font;  // borrowed from a font dictionary
  double fontSize;
  double textMatrix[6];
  double charSpacing, wordSpacing;
  double horizScaling;
  double leading, rise;
  int renderMode;
  GraphicsPath *path;
  double curX, curY;
  double lineX, lineY;
  double clipXMin, clipYMin, clipXMax, clipYMax;
  GraphicsState *saved;

 private:
  // Deletes the owned parts (colour spaces, patterns, transfer functions,
  // dash, path) and leaves them null.
  void deleteParts();
  // Deletes the parts of a state whose constructor is cut short by a throw.
  struct PartsGuard {
    GraphicsState *state;
    bool done = false;
    ~PartsGuard() {
      if (!done) state->deleteParts();
    }
  };
  void clearParts();
  // copyPath: the copy gets its own copy of the path; otherwise it refers to
  // the same path object, for pushCopy to hand over.
  GraphicsState(const GraphicsState &other, bool copyPath);
  void clampMatrix();
  void pathBox(double *xMin, double *yMin, double *xMax, double *yMax) const;
  void intersectClip(double xMin, double yMin, double xMax, double yMax);
};
