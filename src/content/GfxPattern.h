// The patterns a Pattern colour space paints with: a tiling pattern (a cell
// of content repeated over the plane) or a shading pattern (a shading under a
// matrix), made from a document's pattern object:
//
//   << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10]
//      /XStep 10 /YStep 10 /Resources << >> /Length 20 >> stream ... endstream
#pragma once

#include "pdf/PdfObject.h"

class GfxShading;

class GfxPattern {
 public:
  explicit GfxPattern(int typeA) : type(typeA) {}
  virtual ~GfxPattern();
  virtual GfxPattern *copy() = 0;

  // A new pattern from a pattern dictionary or stream, or null.
  static GfxPattern *parse(PdfObject *obj);

  int getType() { return type; }

  int type;
};

class GfxTilingPattern : public GfxPattern {
 public:
  ~GfxTilingPattern() override;
  GfxPattern *copy() override;

  static GfxTilingPattern *parse(PdfObject *patObj);

  int getPaintType() { return paintType; }
  int getTilingType() { return tilingType; }
  const double *getBBox() { return bbox; }
  double getXStep() { return xStep; }
  double getYStep() { return yStep; }
  // The /Resources dictionary, or null.
  PdfDictionary *getResourceDict() { return resources.isDict() ? resources.getDict() : nullptr; }
  const double *getMatrix() { return matrix; }
  PdfObject *getContentStream() { return &contentStream; }
  // The reference the pattern was found under in the resources, or null:
  // it names the cell's content so that a cell drawing itself is refused.
  const PdfObject *getContentRef() { return &contentRef; }
  void setContentRef(const PdfObject *ref) {
    contentRef.free();
    ref->copy(&contentRef);
  }
  // A zero, infinite or NaN step, or a cell box without area: such a pattern
  // cannot be tiled, and the tiling fill refuses it.
  bool isDegenerate() { return degenerate; }

  int paintType;
  int tilingType;
  double bbox[4];
  double xStep, yStep;
  ScopedPdfObject resources;
  double matrix[6];
  ScopedPdfObject contentStream;
  ScopedPdfObject contentRef;
  bool degenerate;

 private:
  GfxTilingPattern();
};

class GfxShadingPattern : public GfxPattern {
 public:
  GfxShadingPattern(GfxShading *shadingA, const double *matrixA);
  ~GfxShadingPattern() override;
  GfxPattern *copy() override;

  static GfxShadingPattern *parse(PdfObject *patObj);

  GfxShading *getShading() { return shading; }
  const double *getMatrix() { return matrix; }

  GfxShading *shading;
  double matrix[6];
};
