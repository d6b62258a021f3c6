#include "content/GfxPattern.h"

#include <cmath>
#include <cstring>

#include "content/GfxShading.h"
#include "stream/Stream.h"

// Replaces each numeric element of an array of exactly count elements;
// other elements keep their defaults.
static void readNumbers(PdfDictionary *dict, const char *key, int count, double *values) {
  ScopedPdfObject obj;
  dict->lookup(key, &obj);
  if (obj.isArray() && obj.arrayGetLength() == count) {
    for (int i = 0; i < count; ++i) {
      ScopedPdfObject elem;
      obj.arrayGet(i, &elem);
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
  PdfDictionary *dict = gfxObjectDict(obj);
  if (!dict) return nullptr;
  ScopedPdfObject typeObj;
  dict->lookup("PatternType", &typeObj);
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
      paintType(1),
      tilingType(1),
      bbox{0, 0, 1, 1},
      xStep(1),
      yStep(1),
      matrix{1, 0, 0, 1, 0, 0},
      degenerate(false) {
  resources.initNull();
  contentStream.initNull();
  contentRef.initNull();
}

GfxTilingPattern::~GfxTilingPattern() {
  resources.free();
  contentStream.free();
  contentRef.free();
}

GfxTilingPattern *GfxTilingPattern::parse(PdfObject *patObj) {
  if (!patObj->isStream() || !patObj->getStream()->getDictionary()) return nullptr;
  PdfDictionary *dict = patObj->getStream()->getDictionary();
  GfxTilingPattern *pat = new GfxTilingPattern();

  ScopedPdfObject obj;
  dict->lookup("PaintType", &obj);
  if (obj.isInt()) pat->paintType = obj.getInt();
  obj.free();
  dict->lookup("TilingType", &obj);
  if (obj.isInt()) pat->tilingType = obj.getInt();
  obj.free();
  readNumbers(dict, "BBox", 4, pat->bbox);
  dict->lookup("XStep", &obj);
  if (obj.isNum()) pat->xStep = obj.getNum();
  obj.free();
  dict->lookup("YStep", &obj);
  if (obj.isNum()) pat->yStep = obj.getNum();
  obj.free();
  dict->lookup("Resources", &obj);
  if (obj.isDict()) {
    pat->resources.free();
    obj.moveTo(&pat->resources);
  } else {
    obj.free();
  }
  readNumbers(dict, "Matrix", 6, pat->matrix);
  pat->contentStream.free();
  patObj->copy(&pat->contentStream);

  bool finiteBox = std::isfinite(pat->bbox[0]) && std::isfinite(pat->bbox[1]) &&
                   std::isfinite(pat->bbox[2]) && std::isfinite(pat->bbox[3]);
  pat->degenerate = !std::isfinite(pat->xStep) || !std::isfinite(pat->yStep) || pat->xStep == 0 ||
                    pat->yStep == 0 || !finiteBox || pat->bbox[0] == pat->bbox[2] ||
                    pat->bbox[1] == pat->bbox[3];
  return pat;
}

GfxPattern *GfxTilingPattern::copy() {
  GfxTilingPattern *pat = new GfxTilingPattern();
  pat->paintType = paintType;
  pat->tilingType = tilingType;
  memcpy(pat->bbox, bbox, sizeof(bbox));
  pat->xStep = xStep;
  pat->yStep = yStep;
  resources.copy(&pat->resources);
  memcpy(pat->matrix, matrix, sizeof(matrix));
  contentStream.copy(&pat->contentStream);
  contentRef.copy(&pat->contentRef);
  pat->degenerate = degenerate;
  return pat;
}

//------------------------------------------------------------------------
// GfxShadingPattern
//------------------------------------------------------------------------

GfxShadingPattern::GfxShadingPattern(GfxShading *shadingA, const double *matrixA)
    : GfxPattern(2), shading(shadingA) {
  memcpy(matrix, matrixA, sizeof(matrix));
}

GfxShadingPattern::~GfxShadingPattern() {
  delete shading;
}

GfxPattern *GfxShadingPattern::copy() {
  return new GfxShadingPattern(shading->copy(), matrix);
}

GfxShadingPattern *GfxShadingPattern::parse(PdfObject *patObj) {
  if (!patObj->isDict()) return nullptr;
  PdfDictionary *dict = patObj->getDict();
  ScopedPdfObject obj;
  dict->lookup("Shading", &obj);
  GfxShading *shadingA = GfxShading::parse(&obj);
  obj.free();
  if (!shadingA) return nullptr;
  double matrixA[6] = {1, 0, 0, 1, 0, 0};
  readNumbers(dict, "Matrix", 6, matrixA);
  return new GfxShadingPattern(shadingA, matrixA);
}
