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
  explicit GfxPattern(int type) : type_(type) {}
  virtual ~GfxPattern();
  virtual GfxPattern *copy() = 0;

  // A new pattern from a pattern dictionary or stream, or null.
  static GfxPattern *parse(PdfObject *obj);

  int getType() { return type_; }

  int type_;
};

class GfxTilingPattern : public GfxPattern {
 public:
  ~GfxTilingPattern() override;
  GfxPattern *copy() override;

  static GfxTilingPattern *parse(PdfObject *patObj);

  int getPaintType() { return paintType_; }
  int getTilingType() { return tilingType_; }
  const double *getBBox() { return bbox_; }
  double getXStep() { return xStep_; }
  double getYStep() { return yStep_; }
  // The /Resources dictionary, or null.
  PdfDictionary *getResourceDict() { return resources_.isDict() ? resources_.getDict() : nullptr; }
  const double *getMatrix() { return matrix_; }
  PdfObject *getContentStream() { return &contentStream_; }
  // The reference the pattern was found under in the resources, or null:
  // it names the cell's content so that a cell drawing itself is refused.
  const PdfObject *getContentRef() { return &contentRef_; }
  void setContentRef(const PdfObject *ref) {
    contentRef_.free();
    ref->copy(&contentRef_);
  }
  // A zero, infinite or NaN step, or a cell box without area: such a pattern
  // cannot be tiled, and the tiling fill refuses it.
  bool isDegenerate() { return degenerate_; }

  int paintType_;
  int tilingType_;
  double bbox_[4];
  double xStep_, yStep_;
  ScopedPdfObject resources_;
  double matrix_[6];
  ScopedPdfObject contentStream_;
  ScopedPdfObject contentRef_;
  bool degenerate_;

 private:
  GfxTilingPattern();
};

class GfxShadingPattern : public GfxPattern {
 public:
  GfxShadingPattern(GfxShading *shading, const double *matrix);
  ~GfxShadingPattern() override;
  GfxPattern *copy() override;

  static GfxShadingPattern *parse(PdfObject *patObj);

  GfxShading *getShading() { return shading_; }
  const double *getMatrix() { return matrix_; }

  GfxShading *shading_;
  double matrix_[6];
};
