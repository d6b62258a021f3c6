/*
 * Builds tiling and shading patterns from their PDF objects. GfxPattern::parse picks the kind from
 * PatternType and hands the same object on, giving null when it cannot build a pattern. A tiling
 * pattern starts from defaults that well-formed keys replace, then records whether its box and
 * steps can form a tiling. A shading pattern is a shading plus a matrix and exists only if the
 * shading parses. Each pattern owns its parts, so copy gives the new pattern its own.
 */
#include "content/GfxPattern.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "content/GfxShading.h"
#include "stream/Stream.h"

// Replaces each numeric element of an array of exactly count elements;
// other elements keep their defaults.
static void readNumbers(PdfDictionary *dict, const char *key, int count, double *values) {
  ScopedPdfObject obj;
  dict->lookup(key, &obj);
  // An array of another length changes nothing.
  if (obj.isArray() && obj.arrayGetLength() == count) {
    for (int i = 0; i < count; ++i) {
      ScopedPdfObject elem;
      obj.arrayGet(i, &elem);
      // With defaults 0 0 1 1, an array of 5, 5, a name and 20 gives 5 5 1 20.
      if (elem.isNum()) values[i] = elem.getNum();
      elem.free();
    }
  }
  obj.free();
}

//------------------------------------------------------------------------
// GfxPattern
//------------------------------------------------------------------------

GfxPattern::~GfxPattern() {}

GfxPattern *GfxPattern::parse(PdfObject *obj) {
  // Works for both forms a pattern can take: the tiling parser requires a stream, the shading
  // parser a plain dictionary.
  PdfDictionary *dict = gfxObjectDict(obj);
  if (!dict) return nullptr;
  ScopedPdfObject typeObj;
  dict->lookup("PatternType", &typeObj);
  // A missing or non-integer type becomes 0, which matches neither kind and ends in null.
  int patternType = typeObj.isInt() ? typeObj.getInt() : 0;
  typeObj.free();
  if (patternType == 1) return GfxTilingPattern::parse(obj);
  if (patternType == 2) return GfxShadingPattern::parse(obj);
  return nullptr;
}

//------------------------------------------------------------------------
// GfxTilingPattern
//------------------------------------------------------------------------

GfxTilingPattern::GfxTilingPattern()
    : GfxPattern(1),
      paintType_(1),
      tilingType_(1),
      bbox_{0, 0, 1, 1},
      xStep_(1),
      yStep_(1),
      matrix_{1, 0, 0, 1, 0, 0},
      degenerate_(false) {
  // The destructor frees these three objects whatever happened since, so they must be valid from
  // the start.
  resources_.initNull();
  contentStream_.initNull();
  contentRef_.initNull();
}

GfxTilingPattern::~GfxTilingPattern() {
  resources_.free();
  contentStream_.free();
  contentRef_.free();
}

GfxTilingPattern *GfxTilingPattern::parse(PdfObject *patObj) {
  if (!patObj->isStream() || !patObj->getStream()->getDictionary()) return nullptr;
  PdfDictionary *dict = patObj->getStream()->getDictionary();
  GfxTilingPattern *pat = new GfxTilingPattern();

  ScopedPdfObject obj;
  dict->lookup("PaintType", &obj);
  // A key of the wrong type counts as missing and leaves the constructor's value in place.
  if (obj.isInt()) pat->paintType_ = obj.getInt();
  obj.free();
  dict->lookup("TilingType", &obj);
  if (obj.isInt()) pat->tilingType_ = obj.getInt();
  obj.free();
  readNumbers(dict, "BBox", 4, pat->bbox_);
  dict->lookup("XStep", &obj);
  if (obj.isNum()) pat->xStep_ = obj.getNum();
  obj.free();
  dict->lookup("YStep", &obj);
  if (obj.isNum()) pat->yStep_ = obj.getNum();
  obj.free();
  dict->lookup("Resources", &obj);
  if (obj.isDict()) {
    // The placeholder is released before the dictionary moves in; obj gives up its value here, so
    // this branch does not free it.
    pat->resources_.free();
    obj.moveTo(&pat->resources_);
  } else {
    obj.free();
  }
  readNumbers(dict, "Matrix", 6, pat->matrix_);
  pat->contentStream_.free();
  // The pattern keeps its own object for the content stream, so patObj stays the caller's to free.
  patObj->copy(&pat->contentStream_);

  bool finiteBox = std::isfinite(pat->bbox_[0]) && std::isfinite(pat->bbox_[1]) &&
                   std::isfinite(pat->bbox_[2]) && std::isfinite(pat->bbox_[3]);
  // Runs after all keys are read. The finite tests are needed because NaN compares unequal to
  // everything and would pass the tests for zero and equality. A box of 0 0 0 10 has no width and
  // is degenerate; a negative step is not. The pattern is returned either way, with the flag set.
  pat->degenerate_ = !std::isfinite(pat->xStep_) || !std::isfinite(pat->yStep_) ||
                     pat->xStep_ == 0 || pat->yStep_ == 0 || !finiteBox ||
                     pat->bbox_[0] == pat->bbox_[2] || pat->bbox_[1] == pat->bbox_[3];
  return pat;
}

GfxPattern *GfxTilingPattern::copy() {
  // A new pattern holds only null objects, so the copies below have no earlier values to release.
  GfxTilingPattern *pat = new GfxTilingPattern();
  pat->paintType_ = paintType_;
  pat->tilingType_ = tilingType_;
  memcpy(pat->bbox_, bbox_, sizeof(bbox_));
  pat->xStep_ = xStep_;
  pat->yStep_ = yStep_;
  resources_.copy(&pat->resources_);
  memcpy(pat->matrix_, matrix_, sizeof(matrix_));
  contentStream_.copy(&pat->contentStream_);
  contentRef_.copy(&pat->contentRef_);
  pat->degenerate_ = degenerate_;
  return pat;
}

//------------------------------------------------------------------------
// GfxShadingPattern
//------------------------------------------------------------------------

GfxShadingPattern::GfxShadingPattern(GfxShading *shading, const double *matrix)
    : GfxPattern(2), shading_(shading) {
  // matrix must point to as many numbers as matrix_ holds. The shading passed in belongs to this
  // pattern from now on.
  memcpy(matrix_, matrix, sizeof(matrix_));
}

GfxShadingPattern::~GfxShadingPattern() {
  delete shading_;
}

GfxPattern *GfxShadingPattern::copy() {
  // The destructor deletes the shading, so the copy needs its own. It is held here until the new
  // pattern exists, so a failed allocation does not leak it.
  std::unique_ptr<GfxShading> shading(shading_->copy());
  GfxPattern *pattern = new GfxShadingPattern(shading.get(), matrix_);
  shading.release();
  return pattern;
}

GfxShadingPattern *GfxShadingPattern::parse(PdfObject *patObj) {
  if (!patObj->isDict()) return nullptr;
  PdfDictionary *dict = patObj->getDict();
  ScopedPdfObject obj;
  dict->lookup("Shading", &obj);
  // Held until the pattern owns it: the pattern's allocation may fail.
  std::unique_ptr<GfxShading> shading(GfxShading::parse(&obj));
  obj.free();
  if (!shading) return nullptr;
  // The identity matrix applies when Matrix is missing or has the wrong length.
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  readNumbers(dict, "Matrix", 6, matrix);
  GfxShadingPattern *pattern = new GfxShadingPattern(shading.get(), matrix);
  // Giving up ownership only now leaves exactly one owner at each step; doing it earlier would
  // lose the shading if the allocation threw.
  shading.release();
  return pattern;
}
