#include "content/GfxShading.h"

#include <cstring>

#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "pdf/PdfObject.h"
#include "stream/Stream.h"

//------------------------------------------------------------------------
// GfxShading
//------------------------------------------------------------------------

GfxShading::GfxShading(int typeA)
    : type(typeA), colorSpace(nullptr), hasBackground(false), bbox{0, 0, 0, 0}, hasBBox(false) {
  memset(&background, 0, sizeof(background));
}

GfxShading::GfxShading(const GfxShading &other)
    : type(other.type),
      colorSpace(other.colorSpace ? other.colorSpace->copy() : nullptr),
      background(other.background),
      hasBackground(other.hasBackground),
      hasBBox(other.hasBBox) {
  memcpy(bbox, other.bbox, sizeof(bbox));
}

GfxShading::~GfxShading() {
  delete colorSpace;
}

PdfDictionary *gfxObjectDict(PdfObject *obj) {
  if (obj->isDict()) return obj->getDict();
  if (obj->isStream()) return obj->getStream()->getDictionary();
  return nullptr;
}

GfxShading *GfxShading::parse(PdfObject *obj) {
  PdfDictionary *dict = gfxObjectDict(obj);
  if (!dict) return nullptr;

  ScopedPdfObject typeObj;
  dict->lookup("ShadingType", &typeObj);
  int typeA = typeObj.isInt() ? typeObj.getInt() : 0;
  typeObj.free();

  switch (typeA) {
    case 1:
      return GfxFunctionShading::parse(dict);
    case 2:
      return GfxAxialShading::parse(dict);
    case 3:
      return GfxRadialShading::parse(dict);
    case 4:
    case 5:
      return obj->isStream() ? GfxGouraudTriangleShading::parse(typeA, dict, obj->getStream())
                             : nullptr;
    case 6:
    case 7:
      return obj->isStream() ? GfxPatchMeshShading::parse(typeA, dict, obj->getStream()) : nullptr;
    default:
      return nullptr;
  }
}

bool GfxShading::init(PdfDictionary *dict) {
  ScopedPdfObject obj;
  dict->lookup("ColorSpace", &obj);
  colorSpace = GfxColorSpace::parse(&obj);
  obj.free();
  if (!colorSpace) return false;

  dict->lookup("Background", &obj);
  if (obj.isArray() && obj.arrayGetLength() == colorSpace->componentCount()) {
    hasBackground = true;
    for (int i = 0; i < obj.arrayGetLength(); ++i) {
      ScopedPdfObject elem;
      obj.arrayGet(i, &elem);
      background.c[i] = elem.isNum() ? gfxDoubleToFixed(elem.getNum()) : 0;
      elem.free();
    }
  }
  obj.free();

  dict->lookup("BBox", &obj);
  if (obj.isArray() && obj.arrayGetLength() == 4) {
    hasBBox = true;
    for (int i = 0; i < 4; ++i) {
      ScopedPdfObject elem;
      obj.arrayGet(i, &elem);
      bbox[i] = elem.isNum() ? elem.getNum() : 0;
      elem.free();
    }
  }
  obj.free();
  return true;
}

bool gfxParseShadingFunctions(PdfDictionary *dict, Function **funcs, int *nFuncs,
                              bool allowMissing) {
  *nFuncs = 0;
  ScopedPdfObject obj;
  dict->lookup("Function", &obj);
  bool good = true;
  if (obj.isArray()) {
    int len = obj.arrayGetLength();
    good = len <= gfxShadingMaxFuncs;
    for (int i = 0; good && i < len; ++i) {
      ScopedPdfObject elem;
      obj.arrayGet(i, &elem);
      Function *func = Function::createFromObject(&elem);
      elem.free();
      if (func) {
        funcs[(*nFuncs)++] = func;
      } else {
        good = false;
      }
    }
  } else if (!(allowMissing && obj.isNull())) {
    Function *func = Function::createFromObject(&obj);
    if (func) {
      funcs[(*nFuncs)++] = func;
    } else {
      good = false;
    }
  }
  obj.free();
  if (!good) {
    for (int i = 0; i < *nFuncs; ++i) delete funcs[i];
    *nFuncs = 0;
  }
  return good;
}

// Each function is evaluated into a buffer of its own and copied as far as
// the colour has room, so that several multi-output functions (or the
// 32-output identity) cannot write past the 32 components.
void gfxEvalShadingFunctions(Function **funcs, int nFuncs, const double *in, GfxFixedColor *color) {
  double out[gfxColorMaxComps] = {};
  for (int i = 0; i < nFuncs; ++i) {
    double tmp[funcMaxOutputs] = {};
    funcs[i]->transform(in, tmp);
    int n = funcs[i]->getOutputSize();
    for (int k = 0; k < n && i + k < gfxColorMaxComps; ++k) out[i + k] = tmp[k];
  }
  for (int j = 0; j < gfxColorMaxComps; ++j) color->c[j] = gfxDoubleToFixed(out[j]);
}

static void copyFunctions(Function *const *src, int n, Function **dst) {
  for (int i = 0; i < n; ++i) dst[i] = src[i]->copy();
}

// Reads an array of exactly count numbers into values; false (values left
// alone) otherwise.
static bool getNumbers(PdfDictionary *dict, const char *key, int count, double *values) {
  ScopedPdfObject obj;
  dict->lookup(key, &obj);
  bool good = obj.isArray() && obj.arrayGetLength() == count;
  double tmp[6];
  for (int i = 0; good && i < count; ++i) {
    ScopedPdfObject elem;
    obj.arrayGet(i, &elem);
    if (elem.isNum()) {
      tmp[i] = elem.getNum();
    } else {
      good = false;
    }
    elem.free();
  }
  obj.free();
  if (good) memcpy(values, tmp, count * sizeof(double));
  return good;
}

static void getExtend(PdfDictionary *dict, bool *extend0, bool *extend1) {
  *extend0 = *extend1 = false;
  ScopedPdfObject obj;
  dict->lookup("Extend", &obj);
  if (obj.isArray() && obj.arrayGetLength() == 2) {
    ScopedPdfObject elem;
    obj.arrayGet(0, &elem);
    *extend0 = elem.isBool() && elem.getBool();
    elem.free();
    obj.arrayGet(1, &elem);
    *extend1 = elem.isBool() && elem.getBool();
    elem.free();
  }
  obj.free();
}

// The entries an axial and a radial shading share.
struct GradientEntries {
  double coords[6];
  double domain[2] = {0, 1};
  Function *funcs[gfxShadingMaxFuncs];
  int nFuncs;
  bool extend0, extend1;
};

// Reads nCoords numbers of Coords, then Domain, Function and Extend; false
// when Coords or Function is unusable.
static bool getGradientEntries(PdfDictionary *dict, int nCoords, GradientEntries *e) {
  if (!getNumbers(dict, "Coords", nCoords, e->coords)) return false;
  getNumbers(dict, "Domain", 2, e->domain);
  if (!gfxParseShadingFunctions(dict, e->funcs, &e->nFuncs, false)) return false;
  getExtend(dict, &e->extend0, &e->extend1);
  return true;
}

// The new shading once it has read the common keys; null (the shading
// deleted) when they are unusable.
template <class S>
static S *initShading(S *shading, PdfDictionary *dict) {
  if (!shading->init(dict)) {
    delete shading;
    return nullptr;
  }
  return shading;
}

//------------------------------------------------------------------------
// GfxFunctionShading
//------------------------------------------------------------------------

GfxFunctionShading::GfxFunctionShading(double x0A, double y0A, double x1A, double y1A,
                                       const double *matrixA, Function **funcsA, int nFuncsA)
    : GfxShading(1), x0(x0A), y0(y0A), x1(x1A), y1(y1A), nFuncs(nFuncsA) {
  memcpy(matrix, matrixA, sizeof(matrix));
  for (int i = 0; i < nFuncs; ++i) funcs[i] = funcsA[i];
}

GfxFunctionShading::GfxFunctionShading(const GfxFunctionShading &other)
    : GfxShading(other),
      x0(other.x0),
      y0(other.y0),
      x1(other.x1),
      y1(other.y1),
      nFuncs(other.nFuncs) {
  memcpy(matrix, other.matrix, sizeof(matrix));
  copyFunctions(other.funcs, nFuncs, funcs);
}

GfxFunctionShading::~GfxFunctionShading() {
  for (int i = 0; i < nFuncs; ++i) delete funcs[i];
}

GfxFunctionShading *GfxFunctionShading::parse(PdfDictionary *dict) {
  double domainA[4] = {0, 1, 0, 1};
  getNumbers(dict, "Domain", 4, domainA);
  double matrixA[6] = {1, 0, 0, 1, 0, 0};
  getNumbers(dict, "Matrix", 6, matrixA);
  Function *funcsA[gfxShadingMaxFuncs];
  int nFuncsA;
  if (!gfxParseShadingFunctions(dict, funcsA, &nFuncsA, false)) return nullptr;

  return initShading(new GfxFunctionShading(domainA[0], domainA[2], domainA[1], domainA[3], matrixA,
                                            funcsA, nFuncsA),
                     dict);
}

void GfxFunctionShading::getColor(double x, double y, GfxFixedColor *color) {
  double in[funcMaxInputs] = {};
  in[0] = x;
  in[1] = y;
  gfxEvalShadingFunctions(funcs, nFuncs, in, color);
}

//------------------------------------------------------------------------
// GfxUnivariateShading
//------------------------------------------------------------------------

GfxUnivariateShading::GfxUnivariateShading(int typeA, double t0A, double t1A, Function **funcsA,
                                           int nFuncsA, bool extend0A, bool extend1A)
    : GfxShading(typeA), t0(t0A), t1(t1A), nFuncs(nFuncsA), extend0(extend0A), extend1(extend1A) {
  for (int i = 0; i < nFuncs; ++i) funcs[i] = funcsA[i];
}

GfxUnivariateShading::GfxUnivariateShading(const GfxUnivariateShading &other)
    : GfxShading(other),
      t0(other.t0),
      t1(other.t1),
      nFuncs(other.nFuncs),
      extend0(other.extend0),
      extend1(other.extend1) {
  copyFunctions(other.funcs, nFuncs, funcs);
}

GfxUnivariateShading::~GfxUnivariateShading() {
  for (int i = 0; i < nFuncs; ++i) delete funcs[i];
}

void GfxUnivariateShading::getColor(double t, GfxFixedColor *color) {
  double in[funcMaxInputs] = {};
  in[0] = t;
  gfxEvalShadingFunctions(funcs, nFuncs, in, color);
}

//------------------------------------------------------------------------
// GfxAxialShading
//------------------------------------------------------------------------

GfxAxialShading::GfxAxialShading(double x0A, double y0A, double x1A, double y1A, double t0A,
                                 double t1A, Function **funcsA, int nFuncsA, bool extend0A,
                                 bool extend1A)
    : GfxUnivariateShading(2, t0A, t1A, funcsA, nFuncsA, extend0A, extend1A),
      x0(x0A),
      y0(y0A),
      x1(x1A),
      y1(y1A) {}

GfxAxialShading *GfxAxialShading::parse(PdfDictionary *dict) {
  GradientEntries e;
  if (!getGradientEntries(dict, 4, &e)) return nullptr;
  return initShading(
      new GfxAxialShading(e.coords[0], e.coords[1], e.coords[2], e.coords[3], e.domain[0],
                          e.domain[1], e.funcs, e.nFuncs, e.extend0, e.extend1),
      dict);
}

//------------------------------------------------------------------------
// GfxRadialShading
//------------------------------------------------------------------------

GfxRadialShading::GfxRadialShading(double x0A, double y0A, double r0A, double x1A, double y1A,
                                   double r1A, double t0A, double t1A, Function **funcsA,
                                   int nFuncsA, bool extend0A, bool extend1A)
    : GfxUnivariateShading(3, t0A, t1A, funcsA, nFuncsA, extend0A, extend1A),
      x0(x0A),
      y0(y0A),
      r0(r0A),
      x1(x1A),
      y1(y1A),
      r1(r1A) {}

GfxRadialShading *GfxRadialShading::parse(PdfDictionary *dict) {
  GradientEntries e;
  if (!getGradientEntries(dict, 6, &e)) return nullptr;
  return initShading(new GfxRadialShading(e.coords[0], e.coords[1], e.coords[2], e.coords[3],
                                          e.coords[4], e.coords[5], e.domain[0], e.domain[1],
                                          e.funcs, e.nFuncs, e.extend0, e.extend1),
                     dict);
}
