#include "content/GfxColorSpace.h"

#include <cmath>
#include <cstring>

#include "content/Function.h"
#include "stream/Stream.h"
#include "util/GMem.h"
#include "util/GString.h"

// 0x10000 - x, formed without overflow and clamped.
static int fixedInverse(int x) {
  return gfxClampFixed(0x10000LL - x);
}

static int fixedFromDouble(double x) {
  return gfxClampFixed(gfxSaturateToInt(x));
}

// Reads a numeric array element; false when it is not a number.
static bool getArrayNum(PdfObject *arr, int i, double *value) {
  ScopedPdfObject elem;
  arr->arrayGet(i, &elem);
  bool isNum = elem.isNum();
  if (isNum) *value = elem.getNum();
  elem.free();
  return isNum;
}

// Fills count doubles from an array of exactly count numbers; leaves them
// alone when the array has another length.  Non-numeric elements keep their
// value.
static void getNumArray(PdfDictionary *dict, const char *key, int count, double *values) {
  ScopedPdfObject obj;
  dict->lookup(key, &obj);
  if (obj.isArray() && obj.arrayGetLength() == count) {
    for (int i = 0; i < count; ++i) getArrayNum(&obj, i, &values[i]);
  }
  obj.free();
}

// A CIE-based space from [/Family dict]: a new CS with the dictionary's
// WhitePoint and BlackPoint, then readRest(dict, cs) for the family's own
// entries; null when the second element is not a dictionary.
template <class CS, class ReadRest>
static GfxColorSpace *parseCIEDict(PdfArray *arr, ReadRest readRest) {
  ScopedPdfObject obj;
  arr->get(1, &obj);
  if (!obj.isDict()) {
    obj.free();
    return nullptr;
  }
  CS *cs = new CS();
  PdfDictionary *dict = obj.getDict();
  double white[3] = {cs->whiteX, cs->whiteY, cs->whiteZ};
  double black[3] = {cs->blackX, cs->blackY, cs->blackZ};
  getNumArray(dict, "WhitePoint", 3, white);
  getNumArray(dict, "BlackPoint", 3, black);
  cs->whiteX = white[0];
  cs->whiteY = white[1];
  cs->whiteZ = white[2];
  cs->blackX = black[0];
  cs->blackY = black[1];
  cs->blackZ = black[2];
  readRest(dict, cs);
  obj.free();
  return cs;
}

//------------------------------------------------------------------------
// GfxColorSpace
//------------------------------------------------------------------------

GfxColorSpace::GfxColorSpace() {}

GfxColorSpace::~GfxColorSpace() {}

void GfxColorSpace::defaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) {
  (void)maxImgPixel;
  for (int i = 0; i < componentCount(); ++i) {
    decodeLow[i] = 0;
    decodeRange[i] = 1;
  }
}

GfxColorSpace *GfxColorSpace::parse(PdfObject *csObj, int depth) {
  if (depth > gfxCSMaxDepth) return nullptr;

  if (csObj->isName()) {
    if (csObj->isName("DeviceGray") || csObj->isName("G")) return new GfxDeviceGrayColorSpace();
    if (csObj->isName("DeviceRGB") || csObj->isName("RGB")) return new GfxDeviceRGBColorSpace();
    if (csObj->isName("DeviceCMYK") || csObj->isName("CMYK")) {
      return new GfxDeviceCMYKColorSpace();
    }
    if (csObj->isName("Pattern")) return new GfxPatternColorSpace(nullptr);
    return nullptr;
  }
  if (!csObj->isArray()) return nullptr;

  PdfArray *arr = csObj->getArray();
  ScopedPdfObject family;
  csObj->arrayGet(0, &family);
  GfxColorSpace *cs = nullptr;
  if (family.isName("DeviceGray") || family.isName("G")) {
    cs = new GfxDeviceGrayColorSpace();
  } else if (family.isName("DeviceRGB") || family.isName("RGB")) {
    cs = new GfxDeviceRGBColorSpace();
  } else if (family.isName("DeviceCMYK") || family.isName("CMYK")) {
    cs = new GfxDeviceCMYKColorSpace();
  } else if (family.isName("CalGray")) {
    cs = GfxCalGrayColorSpace::parse(arr);
  } else if (family.isName("CalRGB")) {
    cs = GfxCalRGBColorSpace::parse(arr);
  } else if (family.isName("Lab")) {
    cs = GfxLabColorSpace::parse(arr);
  } else if (family.isName("ICCBased")) {
    cs = GfxICCBasedColorSpace::parse(arr, depth);
  } else if (family.isName("Indexed") || family.isName("I")) {
    cs = GfxIndexedColorSpace::parse(arr, depth);
  } else if (family.isName("Separation")) {
    cs = GfxSeparationColorSpace::parse(arr, depth);
  } else if (family.isName("DeviceN")) {
    cs = GfxDeviceNColorSpace::parse(arr, depth);
  } else if (family.isName("Pattern")) {
    cs = GfxPatternColorSpace::parse(arr, depth);
  }
  family.free();
  return cs;
}

//------------------------------------------------------------------------
// GfxDeviceGrayColorSpace
//------------------------------------------------------------------------

GfxDeviceGrayColorSpace::GfxDeviceGrayColorSpace() {}

GfxDeviceGrayColorSpace::~GfxDeviceGrayColorSpace() {}

GfxColorSpace *GfxDeviceGrayColorSpace::copy() {
  return new GfxDeviceGrayColorSpace();
}

void GfxDeviceGrayColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  *gray = gfxClampFixed(color->c[0]);
}

void GfxDeviceGrayColorSpace::toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) {
  rgb->r = rgb->g = rgb->b = gfxClampFixed(color->c[0]);
}

void GfxDeviceGrayColorSpace::toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) {
  cmyk->c = cmyk->m = cmyk->y = 0;
  cmyk->k = fixedInverse(color->c[0]);
}

void GfxDeviceGrayColorSpace::defaultColor(GfxFixedColor *color) {
  color->c[0] = 0;
}

//------------------------------------------------------------------------
// GfxCalGrayColorSpace
//------------------------------------------------------------------------

GfxCalGrayColorSpace::GfxCalGrayColorSpace()
    : whiteX(1), whiteY(1), whiteZ(1), blackX(0), blackY(0), blackZ(0), gamma(1) {}

GfxCalGrayColorSpace::~GfxCalGrayColorSpace() {}

GfxColorSpace *GfxCalGrayColorSpace::copy() {
  return new GfxCalGrayColorSpace(*this);
}

GfxColorSpace *GfxCalGrayColorSpace::parse(PdfArray *arr) {
  return parseCIEDict<GfxCalGrayColorSpace>(arr, [](PdfDictionary *dict, GfxCalGrayColorSpace *cs) {
    ScopedPdfObject gammaObj;
    dict->lookup("Gamma", &gammaObj);
    if (gammaObj.isNum()) cs->gamma = gammaObj.getNum();
    gammaObj.free();
  });
}

//------------------------------------------------------------------------
// GfxDeviceRGBColorSpace
//------------------------------------------------------------------------

static void rgbToCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) {
  int c = fixedInverse(color->c[0]);
  int m = fixedInverse(color->c[1]);
  int y = fixedInverse(color->c[2]);
  int k = c;
  if (m < k) k = m;
  if (y < k) k = y;
  cmyk->c = c - k;
  cmyk->m = m - k;
  cmyk->y = y - k;
  cmyk->k = k;
}

GfxDeviceRGBColorSpace::GfxDeviceRGBColorSpace() {}

GfxDeviceRGBColorSpace::~GfxDeviceRGBColorSpace() {}

GfxColorSpace *GfxDeviceRGBColorSpace::copy() {
  return new GfxDeviceRGBColorSpace();
}

void GfxDeviceRGBColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  *gray = fixedFromDouble(0.3 * color->c[0] + 0.59 * color->c[1] + 0.11 * color->c[2] + 0.5);
}

void GfxDeviceRGBColorSpace::toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) {
  rgb->r = gfxClampFixed(color->c[0]);
  rgb->g = gfxClampFixed(color->c[1]);
  rgb->b = gfxClampFixed(color->c[2]);
}

void GfxDeviceRGBColorSpace::toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) {
  rgbToCMYK(color, cmyk);
}

void GfxDeviceRGBColorSpace::defaultColor(GfxFixedColor *color) {
  color->c[0] = color->c[1] = color->c[2] = 0;
}

//------------------------------------------------------------------------
// GfxCalRGBColorSpace
//------------------------------------------------------------------------

GfxCalRGBColorSpace::GfxCalRGBColorSpace()
    : whiteX(1),
      whiteY(1),
      whiteZ(1),
      blackX(0),
      blackY(0),
      blackZ(0),
      gammaR(1),
      gammaG(1),
      gammaB(1),
      mat{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

GfxCalRGBColorSpace::~GfxCalRGBColorSpace() {}

GfxColorSpace *GfxCalRGBColorSpace::copy() {
  return new GfxCalRGBColorSpace(*this);
}

GfxColorSpace *GfxCalRGBColorSpace::parse(PdfArray *arr) {
  return parseCIEDict<GfxCalRGBColorSpace>(arr, [](PdfDictionary *dict, GfxCalRGBColorSpace *cs) {
    double gamma[3] = {cs->gammaR, cs->gammaG, cs->gammaB};
    getNumArray(dict, "Gamma", 3, gamma);
    getNumArray(dict, "Matrix", 9, cs->mat);
    cs->gammaR = gamma[0];
    cs->gammaG = gamma[1];
    cs->gammaB = gamma[2];
  });
}

void GfxCalRGBColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  *gray = fixedFromDouble(0.299 * color->c[0] + 0.587 * color->c[1] + 0.114 * color->c[2] + 0.5);
}

//------------------------------------------------------------------------
// GfxDeviceCMYKColorSpace
//------------------------------------------------------------------------

GfxDeviceCMYKColorSpace::GfxDeviceCMYKColorSpace() {}

GfxDeviceCMYKColorSpace::~GfxDeviceCMYKColorSpace() {}

GfxColorSpace *GfxDeviceCMYKColorSpace::copy() {
  return new GfxDeviceCMYKColorSpace();
}

void GfxDeviceCMYKColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  double v = (double)(0x10000LL - color->c[3]) - 0.3 * color->c[0] - 0.59 * color->c[1] -
             0.11 * color->c[2] + 0.5;
  *gray = fixedFromDouble(v);
}

// RGB of the sixteen corners of the CMYK cube, indexed by
// C * 8 + M * 4 + Y * 2 + K.
static const double cmykCornerRGB[16][3] = {
    {1, 1, 1},                 // 0 0 0 0
    {0.1373, 0.1216, 0.1255},  // 0 0 0 1
    {1, 0.949, 0},             // 0 0 1 0
    {0.1098, 0.102, 0},        // 0 0 1 1
    {0.9255, 0, 0.549},        // 0 1 0 0
    {0.1412, 0, 0},            // 0 1 0 1
    {0.9294, 0.1098, 0.1412},  // 0 1 1 0
    {0.1333, 0, 0},            // 0 1 1 1
    {0, 0.6784, 0.9373},       // 1 0 0 0
    {0, 0.0588, 0.1412},       // 1 0 0 1
    {0, 0.651, 0.3137},        // 1 0 1 0
    {0, 0.0745, 0},            // 1 0 1 1
    {0.1804, 0.1922, 0.5725},  // 1 1 0 0
    {0, 0, 0.0078},            // 1 1 0 1
    {0.2118, 0.2119, 0.2235},  // 1 1 1 0
    {0, 0, 0},                 // 1 1 1 1
};

// A multilinear blend of the corner colours: inks printed on white paper,
// which looks better than the naive 1 - (c + k).  Inputs are not clamped, so
// values outside 0..1 extrapolate before the result is clamped.
void GfxDeviceCMYKColorSpace::toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) {
  double v[4][2];
  for (int i = 0; i < 4; ++i) {
    v[i][1] = color->c[i] / 65536.0;
    v[i][0] = 1 - v[i][1];
  }
  double r = 0, g = 0, b = 0;
  for (int corner = 0; corner < 16; ++corner) {
    double w = v[0][(corner >> 3) & 1] * v[1][(corner >> 2) & 1] * v[2][(corner >> 1) & 1] *
               v[3][corner & 1];
    r += w * cmykCornerRGB[corner][0];
    g += w * cmykCornerRGB[corner][1];
    b += w * cmykCornerRGB[corner][2];
  }
  rgb->r = fixedFromDouble(r * 65536);
  rgb->g = fixedFromDouble(g * 65536);
  rgb->b = fixedFromDouble(b * 65536);
}

void GfxDeviceCMYKColorSpace::toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) {
  cmyk->c = gfxClampFixed(color->c[0]);
  cmyk->m = gfxClampFixed(color->c[1]);
  cmyk->y = gfxClampFixed(color->c[2]);
  cmyk->k = gfxClampFixed(color->c[3]);
}

void GfxDeviceCMYKColorSpace::defaultColor(GfxFixedColor *color) {
  color->c[0] = color->c[1] = color->c[2] = 0;
  color->c[3] = 0x10000;
}

//------------------------------------------------------------------------
// GfxLabColorSpace
//------------------------------------------------------------------------

// XYZ to linear sRGB.
static const double xyzToRGB[3][3] = {{3.240449, -1.537136, -0.498531},
                                      {-0.969265, 1.876011, 0.041556},
                                      {0.055643, -0.204026, 1.057229}};

GfxLabColorSpace::GfxLabColorSpace()
    : whiteX(1),
      whiteY(1),
      whiteZ(1),
      blackX(0),
      blackY(0),
      blackZ(0),
      aMin(-100),
      aMax(100),
      bMin(-100),
      bMax(100),
      kr(1),
      kg(1),
      kb(1) {}

GfxLabColorSpace::~GfxLabColorSpace() {}

GfxColorSpace *GfxLabColorSpace::copy() {
  return new GfxLabColorSpace(*this);
}

GfxColorSpace *GfxLabColorSpace::parse(PdfArray *arr) {
  return parseCIEDict<GfxLabColorSpace>(arr, [](PdfDictionary *dict, GfxLabColorSpace *cs) {
    double ab[4] = {cs->aMin, cs->aMax, cs->bMin, cs->bMax};
    getNumArray(dict, "Range", 4, ab);
    cs->aMin = ab[0];
    cs->aMax = ab[1];
    cs->bMin = ab[2];
    cs->bMax = ab[3];
    // Gains that map the white point to RGB white.
    double gains[3];
    for (int i = 0; i < 3; ++i) {
      gains[i] = 1 / (xyzToRGB[i][0] * cs->whiteX + xyzToRGB[i][1] * cs->whiteY +
                      xyzToRGB[i][2] * cs->whiteZ);
    }
    cs->kr = gains[0];
    cs->kg = gains[1];
    cs->kb = gains[2];
  });
}

static double labInverse(double t) {
  return t >= 6.0 / 29.0 ? t * t * t : (108.0 / 841.0) * (t - 4.0 / 29.0);
}

// Clamped to 0..1 (NaN to 0), gamma 0.5, as a 16.16 component.
static int labComponent(double v) {
  if (std::isnan(v) || v < 0) v = 0;
  if (v > 1) v = 1;
  return gfxSaturateToInt(std::sqrt(v) * 65536);
}

void GfxLabColorSpace::toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) {
  double l = color->c[0] / 65536.0;
  double a = color->c[1] / 65536.0;
  double b = color->c[2] / 65536.0;
  double t0 = (l + 16) / 116;
  double x = whiteX * labInverse(t0 + a / 500);
  double y = whiteY * labInverse(t0);
  double z = whiteZ * labInverse(t0 - b / 200);
  const double(*mm)[3] = xyzToRGB;
  rgb->r = labComponent(kr * (mm[0][0] * x + mm[0][1] * y + mm[0][2] * z));
  rgb->g = labComponent(kg * (mm[1][0] * x + mm[1][1] * y + mm[1][2] * z));
  rgb->b = labComponent(kb * (mm[2][0] * x + mm[2][1] * y + mm[2][2] * z));
}

void GfxLabColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  GfxFixedRGB rgb;
  toRGB(color, &rgb);
  *gray = fixedFromDouble(0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b + 0.5);
}

void GfxLabColorSpace::toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) {
  GfxFixedRGB rgb;
  toRGB(color, &rgb);
  GfxFixedColor rgbColor;
  rgbColor.c[0] = rgb.r;
  rgbColor.c[1] = rgb.g;
  rgbColor.c[2] = rgb.b;
  rgbToCMYK(&rgbColor, cmyk);
}

// The component nearest to 0 inside [lo, hi].
static int nearestToZero(double lo, double hi) {
  if (lo > 0) return gfxDoubleToFixed(lo);
  if (hi < 0) return gfxDoubleToFixed(hi);
  return 0;
}

void GfxLabColorSpace::defaultColor(GfxFixedColor *color) {
  color->c[0] = 0;
  color->c[1] = nearestToZero(aMin, aMax);
  color->c[2] = nearestToZero(bMin, bMax);
}

void GfxLabColorSpace::defaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) {
  (void)maxImgPixel;
  decodeLow[0] = 0;
  decodeRange[0] = 100;
  decodeLow[1] = aMin;
  decodeRange[1] = aMax - aMin;
  decodeLow[2] = bMin;
  decodeRange[2] = bMax - bMin;
}

//------------------------------------------------------------------------
// GfxICCBasedColorSpace
//------------------------------------------------------------------------

GfxICCBasedColorSpace::GfxICCBasedColorSpace(int nCompsA, GfxColorSpace *altA,
                                             const PdfRef *iccProfileStreamA)
    : nComps(nCompsA), alt(altA), iccProfileStream(*iccProfileStreamA) {
  for (int i = 0; i < gfxColorMaxComps; ++i) {
    rangeMin[i] = 0;
    rangeMax[i] = 1;
  }
}

GfxICCBasedColorSpace::~GfxICCBasedColorSpace() {
  delete alt;
}

GfxColorSpace *GfxICCBasedColorSpace::copy() {
  GfxICCBasedColorSpace *cs = new GfxICCBasedColorSpace(nComps, alt->copy(), &iccProfileStream);
  memcpy(cs->rangeMin, rangeMin, sizeof(rangeMin));
  memcpy(cs->rangeMax, rangeMax, sizeof(rangeMax));
  return cs;
}

GfxColorSpace *GfxICCBasedColorSpace::parse(PdfArray *arr, int depth) {
  PdfRef ref = {0, 0};
  ScopedPdfObject obj;
  arr->getNF(1, &obj);
  if (obj.isRef()) {
    ref.num = obj.getRefNum();
    ref.gen = obj.getRefGen();
  }
  obj.free();

  arr->get(1, &obj);
  if (!obj.isStream() || !obj.getStream()->getDictionary()) {
    obj.free();
    return nullptr;
  }
  PdfDictionary *dict = obj.getStream()->getDictionary();
  ScopedPdfObject nObj;
  dict->lookup("N", &nObj);
  int nCompsA = nObj.isInt() ? nObj.getInt() : 0;
  bool good = nObj.isInt() && nCompsA >= 1;
  nObj.free();
  if (!good) {
    obj.free();
    return nullptr;
  }
  if (nCompsA > gfxColorMaxComps) nCompsA = gfxColorMaxComps;

  GfxColorSpace *altA = nullptr;
  ScopedPdfObject altObj;
  dict->lookup("Alternate", &altObj);
  if (!altObj.isNull()) altA = GfxColorSpace::parse(&altObj, depth + 1);
  altObj.free();
  if (!altA) {
    switch (nCompsA) {
      case 1:
        altA = new GfxDeviceGrayColorSpace();
        break;
      case 3:
        altA = new GfxDeviceRGBColorSpace();
        break;
      case 4:
        altA = new GfxDeviceCMYKColorSpace();
        break;
      default:
        obj.free();
        return nullptr;
    }
  }

  GfxICCBasedColorSpace *cs = new GfxICCBasedColorSpace(nCompsA, altA, &ref);
  ScopedPdfObject rangeObj;
  dict->lookup("Range", &rangeObj);
  if (rangeObj.isArray() && rangeObj.arrayGetLength() == 2 * nCompsA) {
    for (int i = 0; i < nCompsA; ++i) {
      getArrayNum(&rangeObj, 2 * i, &cs->rangeMin[i]);
      getArrayNum(&rangeObj, 2 * i + 1, &cs->rangeMax[i]);
    }
  }
  rangeObj.free();
  obj.free();
  return cs;
}

void GfxICCBasedColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  alt->toGray(color, gray);
}

void GfxICCBasedColorSpace::toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) {
  alt->toRGB(color, rgb);
}

void GfxICCBasedColorSpace::toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) {
  alt->toCMYK(color, cmyk);
}

void GfxICCBasedColorSpace::defaultColor(GfxFixedColor *color) {
  for (int i = 0; i < nComps; ++i) color->c[i] = nearestToZero(rangeMin[i], rangeMax[i]);
}

void GfxICCBasedColorSpace::defaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) {
  alt->defaultRanges(decodeLow, decodeRange, maxImgPixel);
}

//------------------------------------------------------------------------
// GfxMappedColorSpace
//------------------------------------------------------------------------

void GfxMappedColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  GfxFixedColor mapped = {};
  mapColor(color, &mapped);
  mappedSpace()->toGray(&mapped, gray);
}

void GfxMappedColorSpace::toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) {
  GfxFixedColor mapped = {};
  mapColor(color, &mapped);
  mappedSpace()->toRGB(&mapped, rgb);
}

void GfxMappedColorSpace::toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) {
  GfxFixedColor mapped = {};
  mapColor(color, &mapped);
  mappedSpace()->toCMYK(&mapped, cmyk);
}

//------------------------------------------------------------------------
// GfxIndexedColorSpace
//------------------------------------------------------------------------

GfxIndexedColorSpace::GfxIndexedColorSpace(GfxColorSpace *baseA, int indexHighA)
    : base(baseA), indexHigh(indexHighA) {
  int size = (indexHigh + 1) * base->componentCount();
  lookup = (unsigned char *)gAllocArray(size > 0 ? size : 1, 1);
  memset(lookup, 0, size > 0 ? size : 1);
}

GfxIndexedColorSpace::~GfxIndexedColorSpace() {
  delete base;
  gFree(lookup);
}

GfxColorSpace *GfxIndexedColorSpace::copy() {
  GfxIndexedColorSpace *cs = new GfxIndexedColorSpace(base->copy(), indexHigh);
  memcpy(cs->lookup, lookup, (indexHigh + 1) * base->componentCount());
  return cs;
}

GfxColorSpace *GfxIndexedColorSpace::parse(PdfArray *arr, int depth) {
  if (arr->getLength() != 4) return nullptr;

  ScopedPdfObject obj;
  arr->get(1, &obj);
  GfxColorSpace *baseA = GfxColorSpace::parse(&obj, depth + 1);
  obj.free();
  if (!baseA) return nullptr;

  arr->get(2, &obj);
  if (!obj.isInt() || obj.getInt() < 0 || obj.getInt() > 255) {
    obj.free();
    delete baseA;
    return nullptr;
  }
  int indexHighA = obj.getInt();
  obj.free();

  GfxIndexedColorSpace *cs = new GfxIndexedColorSpace(baseA, indexHighA);
  int size = (indexHighA + 1) * baseA->componentCount();
  bool good = true;
  arr->get(3, &obj);
  if (obj.isStream()) {
    Stream *str = obj.getStream();
    str->reset();
    for (int i = 0; i < size; ++i) {
      int c = str->getChar();
      if (c < 0) {
        good = false;
        break;
      }
      cs->lookup[i] = (unsigned char)c;
    }
    str->close();
  } else if (obj.isString() && obj.getString()->getLength() >= size) {
    memcpy(cs->lookup, obj.getString()->getCString(), size);
  } else {
    good = false;
  }
  obj.free();
  if (!good) {
    delete cs;
    return nullptr;
  }
  return cs;
}

void GfxIndexedColorSpace::mapColorToBase(const GfxFixedColor *color, GfxFixedColor *baseColor) {
  double low[gfxColorMaxComps], range[gfxColorMaxComps];
  base->defaultRanges(low, range, indexHigh);
  int n = base->componentCount();
  int index = gfxSaturateToInt(color->c[0] / 65536.0 + 0.5);
  if (index < 0) index = 0;
  if (index > indexHigh) index = indexHigh;
  const unsigned char *entry = &lookup[index * n];
  for (int j = 0; j < n; ++j) {
    baseColor->c[j] = gfxSaturateToInt((entry[j] / 255.0) * range[j] * 65536 + low[j] * 65536);
  }
}

void GfxIndexedColorSpace::mapColor(const GfxFixedColor *color, GfxFixedColor *mapped) {
  mapColorToBase(color, mapped);
}

void GfxIndexedColorSpace::defaultColor(GfxFixedColor *color) {
  color->c[0] = 0;
}

void GfxIndexedColorSpace::defaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) {
  decodeLow[0] = 0;
  decodeRange[0] = maxImgPixel;
}

// The first nIn components through the tint transform, as a colour of the
// alternate space.  Both buffers start zeroed, so a function with more
// inputs, or with fewer outputs than the alternate has components, reads and
// leaves zeros.
static void tintToAlt(Function *func, int nIn, GfxColorSpace *alt, const GfxFixedColor *color,
                      GfxFixedColor *altColor) {
  double in[funcMaxInputs] = {};
  double out[funcMaxOutputs] = {};
  for (int i = 0; i < nIn; ++i) in[i] = color->c[i] / 65536.0;
  func->transform(in, out);
  int n = alt->componentCount();
  for (int i = 0; i < gfxColorMaxComps; ++i) altColor->c[i] = i < n ? gfxDoubleToFixed(out[i]) : 0;
}

//------------------------------------------------------------------------
// GfxSeparationColorSpace
//------------------------------------------------------------------------

GfxSeparationColorSpace::GfxSeparationColorSpace(GString *nameA, GfxColorSpace *altA,
                                                 Function *funcA)
    : name(nameA), alt(altA), func(funcA) {
  nonMarking = !strcmp(name->getCString(), "None");
}

GfxSeparationColorSpace::~GfxSeparationColorSpace() {
  delete name;
  delete alt;
  delete func;
}

GfxColorSpace *GfxSeparationColorSpace::copy() {
  return new GfxSeparationColorSpace(name->copy(), alt->copy(), func->copy());
}

GfxColorSpace *GfxSeparationColorSpace::parse(PdfArray *arr, int depth) {
  if (arr->getLength() != 4) return nullptr;

  ScopedPdfObject obj;
  arr->get(1, &obj);
  if (!obj.isName()) {
    obj.free();
    return nullptr;
  }
  GString *nameA = new GString(obj.getName());
  obj.free();

  arr->get(2, &obj);
  GfxColorSpace *altA = GfxColorSpace::parse(&obj, depth + 1);
  obj.free();
  if (!altA) {
    delete nameA;
    return nullptr;
  }

  arr->get(3, &obj);
  Function *funcA = Function::createFromObject(&obj);
  obj.free();
  if (!funcA) {
    delete nameA;
    delete altA;
    return nullptr;
  }
  return new GfxSeparationColorSpace(nameA, altA, funcA);
}

void GfxSeparationColorSpace::mapColor(const GfxFixedColor *color, GfxFixedColor *mapped) {
  tintToAlt(func, 1, alt, color, mapped);
}

void GfxSeparationColorSpace::defaultColor(GfxFixedColor *color) {
  color->c[0] = 0x10000;
}

//------------------------------------------------------------------------
// GfxDeviceNColorSpace
//------------------------------------------------------------------------

GfxDeviceNColorSpace::GfxDeviceNColorSpace(int nCompsA, GString **namesA, GfxColorSpace *altA,
                                           Function *funcA)
    : nComps(nCompsA), alt(altA), func(funcA) {
  nonMarking = true;
  for (int i = 0; i < gfxColorMaxComps; ++i) {
    names[i] = i < nComps ? namesA[i] : nullptr;
    if (i < nComps && strcmp(names[i]->getCString(), "None")) nonMarking = false;
  }
}

GfxDeviceNColorSpace::~GfxDeviceNColorSpace() {
  for (int i = 0; i < nComps; ++i) delete names[i];
  delete alt;
  delete func;
}

GfxColorSpace *GfxDeviceNColorSpace::copy() {
  GString *namesA[gfxColorMaxComps];
  for (int i = 0; i < nComps; ++i) namesA[i] = names[i]->copy();
  return new GfxDeviceNColorSpace(nComps, namesA, alt->copy(), func->copy());
}

GfxColorSpace *GfxDeviceNColorSpace::parse(PdfArray *arr, int depth) {
  if (arr->getLength() != 4 && arr->getLength() != 5) return nullptr;

  ScopedPdfObject obj;
  arr->get(1, &obj);
  if (!obj.isArray()) {
    obj.free();
    return nullptr;
  }
  int nCompsA = obj.arrayGetLength();
  if (nCompsA > gfxColorMaxComps) nCompsA = gfxColorMaxComps;
  GString *namesA[gfxColorMaxComps];
  int nNames = 0;
  bool good = true;
  for (int i = 0; i < nCompsA; ++i) {
    ScopedPdfObject elem;
    obj.arrayGet(i, &elem);
    if (elem.isName()) {
      namesA[nNames++] = new GString(elem.getName());
    } else {
      good = false;
    }
    elem.free();
    if (!good) break;
  }
  obj.free();

  GfxColorSpace *altA = nullptr;
  Function *funcA = nullptr;
  if (good) {
    arr->get(2, &obj);
    altA = GfxColorSpace::parse(&obj, depth + 1);
    obj.free();
    good = altA != nullptr;
  }
  if (good) {
    arr->get(3, &obj);
    funcA = Function::createFromObject(&obj);
    obj.free();
    good = funcA != nullptr;
  }
  if (!good) {
    for (int i = 0; i < nNames; ++i) delete namesA[i];
    delete altA;
    return nullptr;
  }
  return new GfxDeviceNColorSpace(nCompsA, namesA, altA, funcA);
}

void GfxDeviceNColorSpace::mapColor(const GfxFixedColor *color, GfxFixedColor *mapped) {
  tintToAlt(func, nComps, alt, color, mapped);
}

void GfxDeviceNColorSpace::defaultColor(GfxFixedColor *color) {
  for (int i = 0; i < nComps; ++i) color->c[i] = 0x10000;
}

//------------------------------------------------------------------------
// GfxPatternColorSpace
//------------------------------------------------------------------------

GfxPatternColorSpace::GfxPatternColorSpace(GfxColorSpace *underA) : under(underA) {}

GfxPatternColorSpace::~GfxPatternColorSpace() {
  delete under;
}

GfxColorSpace *GfxPatternColorSpace::copy() {
  return new GfxPatternColorSpace(under ? under->copy() : nullptr);
}

GfxColorSpace *GfxPatternColorSpace::parse(PdfArray *arr, int depth) {
  if (arr->getLength() != 1 && arr->getLength() != 2) return nullptr;
  GfxColorSpace *underA = nullptr;
  if (arr->getLength() == 2) {
    ScopedPdfObject obj;
    arr->get(1, &obj);
    underA = GfxColorSpace::parse(&obj, depth + 1);
    obj.free();
    if (!underA) return nullptr;
  }
  return new GfxPatternColorSpace(underA);
}

// A pattern colour seen as a plain colour is black.
void GfxPatternColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  (void)color;
  *gray = 0;
}

void GfxPatternColorSpace::toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) {
  (void)color;
  rgb->r = rgb->g = rgb->b = 0;
}

void GfxPatternColorSpace::toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) {
  (void)color;
  cmyk->c = cmyk->m = cmyk->y = 0;
  cmyk->k = 0x10000;
}

void GfxPatternColorSpace::defaultColor(GfxFixedColor *color) {
  (void)color;
}
