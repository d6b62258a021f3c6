/*
 * Turns a shading dictionary or stream into an object that gives colours, and holds the geometry
 * of the function-based, axial and radial types. GfxShading::parse picks a parser by /ShadingType;
 * for types 1 to 3 that parser reads geometry and functions first, builds the shading, then lets
 * initShading run init for the colour space, background and box, so a caller gets a finished
 * shading or null. The Function objects pass from the parse step to the shading, whose destructor
 * deletes them, and a copied shading gets its own functions and colour space. Painting calls
 * getColor, which runs the functions through gfxEvalShadingFunctions.
 */
#include "content/GfxShading.h"

#include <cstring>
#include <memory>

#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "pdf/PdfObject.h"
#include "stream/Stream.h"

//------------------------------------------------------------------------
// GfxShading
//------------------------------------------------------------------------

GfxShading::GfxShading(int type)
    : type_(type), colorSpace_(nullptr), hasBackground_(false), bbox_{0, 0, 0, 0}, hasBBox_(false) {
  memset(&background_, 0, sizeof(background_));
}

GfxShading::GfxShading(const GfxShading &other)
    : type_(other.type_),
      colorSpace_(other.colorSpace_ ? other.colorSpace_->copy() : nullptr),
      background_(other.background_),
      hasBackground_(other.hasBackground_),
      hasBBox_(other.hasBBox_) {
  memcpy(bbox_, other.bbox_, sizeof(bbox_));
}

GfxShading::~GfxShading() {
  delete colorSpace_;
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
  // A missing or non-integer type becomes 0, which falls to the default case and gives null.
  int type = typeObj.isInt() ? typeObj.getInt() : 0;
  typeObj.free();

  switch (type) {
    case 1:
      return GfxFunctionShading::parse(dict);
    case 2:
      return GfxAxialShading::parse(dict);
    case 3:
      return GfxRadialShading::parse(dict);
    case 4:
    case 5:
      // Mesh data lives in the stream, so a plain dictionary of type 4 to 7 gives null.
      return obj->isStream() ? GfxGouraudTriangleShading::parse(type, dict, obj->getStream())
                             : nullptr;
    case 6:
    case 7:
      return obj->isStream() ? GfxPatchMeshShading::parse(type, dict, obj->getStream()) : nullptr;
    default:
      return nullptr;
  }
}

// The colour space comes first: without it the shading is refused, and its component count decides
// whether Background is accepted. Background and BBox are optional, so a wrong type or length
// leaves them unset instead of failing.
bool GfxShading::init(PdfDictionary *dict) {
  ScopedPdfObject obj;
  dict->lookup("ColorSpace", &obj);
  colorSpace_ = GfxColorSpace::parse(&obj);
  obj.free();
  if (!colorSpace_) return false;

  dict->lookup("Background", &obj);
  if (obj.isArray() && obj.arrayGetLength() == colorSpace_->componentCount()) {
    hasBackground_ = true;
    for (int i = 0; i < obj.arrayGetLength(); ++i) {
      ScopedPdfObject elem;
      obj.arrayGet(i, &elem);
      background_.c[i] = elem.isNum() ? gfxDoubleToFixed(elem.getNum()) : 0;
      elem.free();
    }
  }
  obj.free();

  dict->lookup("BBox", &obj);
  if (obj.isArray() && obj.arrayGetLength() == 4) {
    hasBBox_ = true;
    for (int i = 0; i < 4; ++i) {
      ScopedPdfObject elem;
      obj.arrayGet(i, &elem);
      bbox_[i] = elem.isNum() ? elem.getNum() : 0;
      elem.free();
    }
  }
  obj.free();
  return true;
}

bool gfxParseShadingFunctions(PdfDictionary *dict, Function **funcs, int *nFuncs,
                              bool allowMissing) {
  *nFuncs = 0;
  // funcs needs room for gfxShadingMaxFuncs entries. On success the caller owns the functions and
  // must delete them or pass them to a shading; on failure nothing is left to free.
  ScopedPdfObject obj;
  dict->lookup("Function", &obj);
  bool good = true;
  if (obj.isArray()) {
    int len = obj.arrayGetLength();
    // Checked before the loop, so an array of 33 fails without making a function. An empty array
    // succeeds with no functions.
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
    // Three one-output functions fill components 0, 1 and 2; a single three-output function fills
    // the same three. Where ranges overlap, the later function overwrites. Components no function
    // reaches stay 0.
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
  // The size of tmp limits count to 6. Values are gathered there and copied only when all are
  // numbers, so callers can preset defaults: a Domain of [0 /X] leaves 0 and 1 in place.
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

// An end extends only on an explicit true; a missing array, a wrong length or a non-boolean
// element gives false.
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
  // Functions are made after Coords has passed, and no step after them returns false, so no
  // failing return here leaves functions to delete. The result for Domain is ignored because it
  // has a default.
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
  // Held while init reads the dictionary: a failed allocation there frees
  // the shading too.
  std::unique_ptr<S> held(shading);
  // On failure held deletes the shading, and with it the functions its constructor took over.
  if (!held->init(dict)) return nullptr;
  return held.release();
}

//------------------------------------------------------------------------
// GfxFunctionShading
//------------------------------------------------------------------------

GfxFunctionShading::GfxFunctionShading(double x0, double y0, double x1, double y1,
                                       const double *matrix, Function **funcs, int nFuncs)
    : GfxShading(1), x0_(x0), y0_(y0), x1_(x1), y1_(y1), nFuncs_(nFuncs) {
  memcpy(matrix_, matrix, sizeof(matrix_));
  for (int i = 0; i < nFuncs_; ++i) funcs_[i] = funcs[i];
}

GfxFunctionShading::GfxFunctionShading(const GfxFunctionShading &other)
    : GfxShading(other),
      x0_(other.x0_),
      y0_(other.y0_),
      x1_(other.x1_),
      y1_(other.y1_),
      nFuncs_(other.nFuncs_) {
  memcpy(matrix_, other.matrix_, sizeof(matrix_));
  copyFunctions(other.funcs_, nFuncs_, funcs_);
}

GfxFunctionShading::~GfxFunctionShading() {
  for (int i = 0; i < nFuncs_; ++i) delete funcs_[i];
}

GfxFunctionShading *GfxFunctionShading::parse(PdfDictionary *dict) {
  double domain[4] = {0, 1, 0, 1};
  getNumbers(dict, "Domain", 4, domain);
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  getNumbers(dict, "Matrix", 6, matrix);
  Function *funcs[gfxShadingMaxFuncs];
  int nFuncs;
  if (!gfxParseShadingFunctions(dict, funcs, &nFuncs, false)) return nullptr;

  // Domain lists x0 x1 y0 y1 while the constructor wants two corners, hence the order 0, 2, 1, 3:
  // [0 2 0 5] becomes (0,0) and (2,5).
  return initShading(
      new GfxFunctionShading(domain[0], domain[2], domain[1], domain[3], matrix, funcs, nFuncs),
      dict);
}

// x and y go to the functions as they are: matrix_ is not applied and the domain is not checked
// here, so the caller passes domain coordinates.
void GfxFunctionShading::getColor(double x, double y, GfxFixedColor *color) {
  double in[funcMaxInputs] = {};
  in[0] = x;
  in[1] = y;
  gfxEvalShadingFunctions(funcs_, nFuncs_, in, color);
}

//------------------------------------------------------------------------
// GfxUnivariateShading
//------------------------------------------------------------------------

GfxUnivariateShading::GfxUnivariateShading(int type, double t0, double t1, Function **funcs,
                                           int nFuncs, bool extend0, bool extend1)
    : GfxShading(type), t0_(t0), t1_(t1), nFuncs_(nFuncs), extend0_(extend0), extend1_(extend1) {
  for (int i = 0; i < nFuncs_; ++i) funcs_[i] = funcs[i];
}

GfxUnivariateShading::GfxUnivariateShading(const GfxUnivariateShading &other)
    : GfxShading(other),
      t0_(other.t0_),
      t1_(other.t1_),
      nFuncs_(other.nFuncs_),
      extend0_(other.extend0_),
      extend1_(other.extend1_) {
  copyFunctions(other.funcs_, nFuncs_, funcs_);
}

GfxUnivariateShading::~GfxUnivariateShading() {
  for (int i = 0; i < nFuncs_; ++i) delete funcs_[i];
}

// Wants t on the t0_ to t1_ scale, not the 0 to 1 parameter s of getParameterRange. The unused
// inputs are zero.
void GfxUnivariateShading::getColor(double t, GfxFixedColor *color) {
  double in[funcMaxInputs] = {};
  in[0] = t;
  gfxEvalShadingFunctions(funcs_, nFuncs_, in, color);
}

//------------------------------------------------------------------------
// GfxAxialShading
//------------------------------------------------------------------------

GfxAxialShading::GfxAxialShading(double x0, double y0, double x1, double y1, double t0, double t1,
                                 Function **funcs, int nFuncs, bool extend0, bool extend1)
    : GfxUnivariateShading(2, t0, t1, funcs, nFuncs, extend0, extend1),
      x0_(x0),
      y0_(y0),
      x1_(x1),
      y1_(y1) {}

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

GfxRadialShading::GfxRadialShading(double x0, double y0, double r0, double x1, double y1, double r1,
                                   double t0, double t1, Function **funcs, int nFuncs, bool extend0,
                                   bool extend1)
    : GfxUnivariateShading(3, t0, t1, funcs, nFuncs, extend0, extend1),
      x0_(x0),
      y0_(y0),
      r0_(r0),
      x1_(x1),
      y1_(y1),
      r1_(r1) {}

GfxRadialShading *GfxRadialShading::parse(PdfDictionary *dict) {
  GradientEntries e;
  if (!getGradientEntries(dict, 6, &e)) return nullptr;
  return initShading(new GfxRadialShading(e.coords[0], e.coords[1], e.coords[2], e.coords[3],
                                          e.coords[4], e.coords[5], e.domain[0], e.domain[1],
                                          e.funcs, e.nFuncs, e.extend0, e.extend1),
                     dict);
}

void GfxRadialShading::getParameterRange(bool enclosed, double sz, double xMin, double yMin,
                                         double xMax, double yMax, double *sMin,
                                         double *sMax) const {
  double x0 = x0_, y0 = y0_, r0 = r0_, x1 = x1_, y1 = y1_, r1 = r1_;
  double lo, hi;
  if (enclosed) {
    lo = 0;
    hi = 1;
  } else {
    // Starts reversed, so that the range stays empty, lo above hi, unless the sides of the box
    // widen it.
    lo = 1;
    hi = 0;
    auto widen = [&](double num, double den) {
      // An edge that sits at the same coordinate for both circles says nothing about s, and
      // dividing would give infinity or NaN.
      if (den == 0) return;
      double s = num / den;
      if (s < lo) {
        lo = s;
      } else if (s > hi) {
        hi = s;
      }
    };
    // Each call solves for the s at which one extreme of the moving circle meets a side of the
    // box. With radius 10 at both ends, centres at x 0 and 100 and a box from 20 to 60, the right
    // edge reaches 20 at s = (20 - 10) / 100 = 0.1 and the left edge reaches 60 at s = (60 + 10) /
    // 100 = 0.7.
    widen(xMin - (x0 + r0), (x1 + r1) - (x0 + r0));
    widen(xMax - (x0 - r0), (x1 - r1) - (x0 - r0));
    widen(yMin - (y0 + r0), (y1 + r1) - (y0 + r0));
    widen(yMax - (y0 - r0), (y1 - r1) - (y0 - r0));
    // The radius r0 + s * (r1 - r0) is negative beyond sz. Radii 10 and 20 give sz = -1, so a lo
    // of -3 is raised to -1; shrinking circles are cut at the upper end instead.
    if (r0 < r1 && lo < sz) lo = sz;
    if (r0 > r1 && hi > sz) hi = sz;
  }
  if (!extend0_ && lo < 0) lo = 0;
  if (!extend1_ && hi > 1) hi = 1;
  *sMin = lo;
  *sMax = hi;
}
