/*
 * Builds a tree of colour-space objects from a PDF object and converts fixed-point colours through
 * it to gray, RGB or CMYK. GfxColorSpace::parse picks the family and hands an array to that
 * family's parser, which calls back with depth + 1 for a nested space; a failure frees the partial
 * results and returns null. Device, CIE-based and pattern spaces compute results themselves,
 * ICCBased passes the colour unchanged to its alternate, and mapped spaces first turn it into a
 * colour of another space by palette or tint function. A space owns the spaces, names, functions
 * and tables it points to, so copies are deep.
 */
#include "content/GfxColorSpace.h"

#include <cmath>
#include <cstring>

#include "content/Function.h"
#include "stream/Stream.h"
#include "util/GMem.h"
#include "util/GString.h"

// 0x10000 - x, formed without overflow and clamped.
static int fixedInverse(int x) {
  // The LL suffix makes the subtraction 64-bit, so even the most negative int fits before
  // clamping. 0x4000 gives 0xC000, while -5 gives 0x10005, which is clamped to 0x10000.
  return gfxClampFixed(0x10000LL - x);
}

// The value is brought into int range first and into 0 .. 0x10000 second, so large or negative
// sums are acceptable input. Callers that want rounding add 0.5 themselves, as the gray
// conversions do.
static int fixedFromDouble(double x) {
  return gfxClampFixed(gfxSaturateToInt(x));
}

// Reads a numeric array element; false when it is not a number.
static bool getArrayNum(PdfObject *arr, int i, double *value) {
  ScopedPdfObject elem;
  arr->arrayGet(i, &elem);
  bool isNum = elem.isNum();
  // The output is written for a number alone, so whatever default the caller placed there survives
  // a bad element.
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
  // The length must match exactly: a Matrix of eight numbers is ignored as a whole and the
  // identity stays in place.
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
  // From here on the parse cannot fail: missing or malformed entries just leave the constructor's
  // defaults.
  CS *cs = new CS();
  PdfDictionary *dict = obj.getDict();
  // Seeded with the constructor's values because getNumArray may leave some or all of the elements
  // untouched.
  double white[3] = {cs->whiteX_, cs->whiteY_, cs->whiteZ_};
  double black[3] = {cs->blackX_, cs->blackY_, cs->blackZ_};
  getNumArray(dict, "WhitePoint", 3, white);
  getNumArray(dict, "BlackPoint", 3, black);
  cs->whiteX_ = white[0];
  cs->whiteY_ = white[1];
  cs->whiteZ_ = white[2];
  cs->blackX_ = black[0];
  cs->blackY_ = black[1];
  cs->blackZ_ = black[2];
  // Must come after the white point is stored, since the Lab reader computes its gains from
  // whiteX_, whiteY_ and whiteZ_.
  readRest(dict, cs);
  // dict belongs to obj, so obj is released after the last read from the dictionary.
  obj.free();
  return cs;
}

//------------------------------------------------------------------------
// GfxColorSpace
//------------------------------------------------------------------------

GfxColorSpace::GfxColorSpace() {}

GfxColorSpace::~GfxColorSpace() {}

// The plain 0..1 range for spaces that do not override it. The second array receives widths, not
// upper ends. A space with no components, such as Pattern, gets nothing written.
void GfxColorSpace::defaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) {
  (void)maxImgPixel;
  for (int i = 0; i < componentCount(); ++i) {
    decodeLow[i] = 0;
    decodeRange[i] = 1;
  }
}

// Names and arrays take separate paths: a bare name can be a device space or Pattern, while the
// other families need the parameters that follow the name in an array. The caller owns the result.
GfxColorSpace *GfxColorSpace::parse(PdfObject *csObj, int depth) {
  // A top-level call has depth 0 and each nested parse adds one, so depths 0 to 8 are accepted and
  // 9 is refused. For a self-containing Indexed space that null travels up and fails the whole
  // parse; an ICCBased space may instead fall back to a device space.
  if (depth > gfxCSMaxDepth) return nullptr;

  if (csObj->isName()) {
    if (csObj->isName("DeviceGray") || csObj->isName("G")) return new GfxDeviceGrayColorSpace();
    if (csObj->isName("DeviceRGB") || csObj->isName("RGB")) return new GfxDeviceRGBColorSpace();
    if (csObj->isName("DeviceCMYK") || csObj->isName("CMYK")) {
      return new GfxDeviceCMYKColorSpace();
    }
    // A bare Pattern name carries no underlying space, hence the null.
    if (csObj->isName("Pattern")) return new GfxPatternColorSpace(nullptr);
    return nullptr;
  }
  if (!csObj->isArray()) return nullptr;

  PdfArray *arr = csObj->getArray();
  ScopedPdfObject family;
  csObj->arrayGet(0, &family);
  // Stays null for an unknown family and when the family's own parser refuses the array.
  GfxColorSpace *cs = nullptr;
  // A device family inside an array is accepted too; elements after the name are not looked at.
  if (family.isName("DeviceGray") || family.isName("G")) {
    cs = new GfxDeviceGrayColorSpace();
  } else if (family.isName("DeviceRGB") || family.isName("RGB")) {
    cs = new GfxDeviceRGBColorSpace();
  } else if (family.isName("DeviceCMYK") || family.isName("CMYK")) {
    cs = new GfxDeviceCMYKColorSpace();
  } else if (family.isName("CalGray")) {
    // The CIE-based families hold no other space, so their parsers need no depth.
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

// Device spaces have no state, so a fresh object is a full copy.
GfxColorSpace *GfxDeviceGrayColorSpace::copy() {
  return new GfxDeviceGrayColorSpace();
}

void GfxDeviceGrayColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  *gray = gfxClampFixed(color->c[0]);
}

void GfxDeviceGrayColorSpace::toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) {
  rgb->r = rgb->g = rgb->b = gfxClampFixed(color->c[0]);
}

// Gray is expressed with black ink alone: 0x4000, a dark gray, gives k = 0xC000 and no other ink.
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
    : whiteX_(1), whiteY_(1), whiteZ_(1), blackX_(0), blackY_(0), blackZ_(0), gamma_(1) {}

GfxCalGrayColorSpace::~GfxCalGrayColorSpace() {}

// The implicit memberwise copy is enough because the fields are plain numbers with nothing owned.
GfxColorSpace *GfxCalGrayColorSpace::copy() {
  return new GfxCalGrayColorSpace(*this);
}

// Gamma is a single number here, not an array as in CalRGB; anything else leaves it at 1. It is
// stored without affecting the conversions, which are inherited.
GfxColorSpace *GfxCalGrayColorSpace::parse(PdfArray *arr) {
  return parseCIEDict<GfxCalGrayColorSpace>(arr, [](PdfDictionary *dict, GfxCalGrayColorSpace *cs) {
    ScopedPdfObject gammaObj;
    dict->lookup("Gamma", &gammaObj);
    if (gammaObj.isNum()) cs->gamma_ = gammaObj.getNum();
    gammaObj.free();
  });
}

//------------------------------------------------------------------------
// GfxDeviceRGBColorSpace
//------------------------------------------------------------------------

static void rgbToCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) {
  // Moves the part common to all three inks into black, so at least one of c, m and y ends up 0.
  // RGB (0x8000, 0x4000, 0) inverts to (0x8000, 0xC000, 0x10000); k is the smallest, 0x8000,
  // leaving c = 0, m = 0x4000, y = 0x8000. The inverses are already clamped, so the differences
  // stay within 0 .. 0x10000.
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

// The weights add up to 1, so white stays at 0x10000, and the 0.5 is for rounding. Components are
// weighted unclamped; the sum alone is clamped.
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

// All components at zero, which is black in an additive space.
void GfxDeviceRGBColorSpace::defaultColor(GfxFixedColor *color) {
  color->c[0] = color->c[1] = color->c[2] = 0;
}

//------------------------------------------------------------------------
// GfxCalRGBColorSpace
//------------------------------------------------------------------------

GfxCalRGBColorSpace::GfxCalRGBColorSpace()
    : whiteX_(1),
      whiteY_(1),
      whiteZ_(1),
      blackX_(0),
      blackY_(0),
      blackZ_(0),
      gammaR_(1),
      gammaG_(1),
      gammaB_(1),
      mat_{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

GfxCalRGBColorSpace::~GfxCalRGBColorSpace() {}

GfxColorSpace *GfxCalRGBColorSpace::copy() {
  return new GfxCalRGBColorSpace(*this);
}

GfxColorSpace *GfxCalRGBColorSpace::parse(PdfArray *arr) {
  return parseCIEDict<GfxCalRGBColorSpace>(arr, [](PdfDictionary *dict, GfxCalRGBColorSpace *cs) {
    // The three gammas are separate members, so they pass through a local array; mat_ is an array
    // already and is filled in place.
    double gamma[3] = {cs->gammaR_, cs->gammaG_, cs->gammaB_};
    getNumArray(dict, "Gamma", 3, gamma);
    getNumArray(dict, "Matrix", 9, cs->mat_);
    cs->gammaR_ = gamma[0];
    cs->gammaG_ = gamma[1];
    cs->gammaB_ = gamma[2];
  });
}

// The one conversion that differs from DeviceRGB. Gamma, matrix and white point play no part in
// it.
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

// Ink darkens: black is subtracted at full weight and the other inks at their luminance weights. k
// = 0x4000 alone gives 0xC000; all four inks at full give about -0x10000, which the clamp turns
// into 0. The 64-bit constant keeps the first subtraction from overflowing.
void GfxDeviceCMYKColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  double v = static_cast<double>(0x10000LL - color->c[3]) - 0.3 * color->c[0] - 0.59 * color->c[1] -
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
  // v[i][1] is the share of ink i and v[i][0] the share left without it, so a corner's bit can
  // serve directly as the second index.
  double v[4][2];
  for (int i = 0; i < 4; ++i) {
    v[i][1] = color->c[i] / 65536.0;
    v[i][0] = 1 - v[i][1];
  }
  double r = 0, g = 0, b = 0;
  for (int corner = 0; corner < 16; ++corner) {
    // The bits of corner select a factor per ink: corner 9, binary 1001, takes C * (1 - M) * (1 -
    // Y) * K. The sixteen weights add up to 1. With K = 0.5 and no other ink, corners 0 and 1
    // weigh 0.5 each, so red is 0.5 * 1 + 0.5 * 0.1373 = 0.56865. The shifts must match the index
    // order of cmykCornerRGB.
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

// Full black ink and no other. toRGB maps it to the dark gray of corner 1 (0.1373, 0.1216,
// 0.1255), not to zero.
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

// The gains of 1 are only starting values; parse replaces them with ones derived from the white
// point. The a and b limits hold when the dictionary has no usable Range.
GfxLabColorSpace::GfxLabColorSpace()
    : whiteX_(1),
      whiteY_(1),
      whiteZ_(1),
      blackX_(0),
      blackY_(0),
      blackZ_(0),
      aMin_(-100),
      aMax_(100),
      bMin_(-100),
      bMax_(100),
      kr_(1),
      kg_(1),
      kb_(1) {}

GfxLabColorSpace::~GfxLabColorSpace() {}

// The memberwise copy carries the computed gains along, so they need no recomputation.
GfxColorSpace *GfxLabColorSpace::copy() {
  return new GfxLabColorSpace(*this);
}

GfxColorSpace *GfxLabColorSpace::parse(PdfArray *arr) {
  return parseCIEDict<GfxLabColorSpace>(arr, [](PdfDictionary *dict, GfxLabColorSpace *cs) {
    // Range lists the a limits before the b limits, in the same order as this array.
    double ab[4] = {cs->aMin_, cs->aMax_, cs->bMin_, cs->bMax_};
    getNumArray(dict, "Range", 4, ab);
    cs->aMin_ = ab[0];
    cs->aMax_ = ab[1];
    cs->bMin_ = ab[2];
    cs->bMax_ = ab[3];
    // Gains that map the white point to RGB white.
    double gains[3];
    // Each gain is the reciprocal of what the matrix row yields for the white point, so white
    // comes out as 1 in that channel. For the default white (1, 1, 1) the red row sums to
    // 1.204782, giving a gain of about 0.83. A later change to the white point would need new
    // gains.
    for (int i = 0; i < 3; ++i) {
      gains[i] = 1 / (xyzToRGB[i][0] * cs->whiteX_ + xyzToRGB[i][1] * cs->whiteY_ +
                      xyzToRGB[i][2] * cs->whiteZ_);
    }
    cs->kr_ = gains[0];
    cs->kg_ = gains[1];
    cs->kb_ = gains[2];
  });
}

// Inverse of the CIE Lab companding curve: a cube above 6/29 and a straight line below. The two
// pieces meet at 6/29 with the value 216/24389, so there is no jump; for the Y value this is
// lightness 8, as (8 + 16) / 116 = 6/29.
static double labInverse(double t) {
  return t >= 6.0 / 29.0 ? t * t * t : (108.0 / 841.0) * (t - 4.0 / 29.0);
}

// Clamped to 0..1 (NaN to 0), gamma 0.5, as a 16.16 component.
static int labComponent(double v) {
  // NaN fails both range comparisons, so it needs its own test to be caught before the square root
  // and the conversion to int.
  if (std::isnan(v) || v < 0) v = 0;
  if (v > 1) v = 1;
  // The square root is the gamma of 0.5: a linear 0.25 becomes 0.5, or 0x8000.
  return gfxSaturateToInt(std::sqrt(v) * 65536);
}

// Goes from Lab to XYZ, then to linear RGB, then applies gain, clamp and gamma. The components
// hold real Lab units in 16.16, so lightness 100 is 100 * 65536. The black point is not used.
void GfxLabColorSpace::toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) {
  double l = color->c[0] / 65536.0;
  double a = color->c[1] / 65536.0;
  double b = color->c[2] / 65536.0;
  // t0 depends on lightness alone and gives Y; a shifts it for X and b shifts it for Z. With
  // lightness 100 and a = b = 0 all three arguments are 1, so XYZ equals the white point and the
  // result is RGB white.
  double t0 = (l + 16) / 116;
  double x = whiteX_ * labInverse(t0 + a / 500);
  double y = whiteY_ * labInverse(t0);
  double z = whiteZ_ * labInverse(t0 - b / 200);
  const double(*mm)[3] = xyzToRGB;
  rgb->r = labComponent(kr_ * (mm[0][0] * x + mm[0][1] * y + mm[0][2] * z));
  rgb->g = labComponent(kg_ * (mm[1][0] * x + mm[1][1] * y + mm[1][2] * z));
  rgb->b = labComponent(kb_ * (mm[2][0] * x + mm[2][1] * y + mm[2][2] * z));
}

// Weighs the RGB components after gamma, with the same weights as CalRGB, so Lab gray follows any
// change to toRGB.
void GfxLabColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  GfxFixedRGB rgb;
  toRGB(color, &rgb);
  *gray = fixedFromDouble(0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b + 0.5);
}

void GfxLabColorSpace::toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) {
  GfxFixedRGB rgb;
  toRGB(color, &rgb);
  // Repacked as a colour because rgbToCMYK takes one; it reads just these three components.
  GfxFixedColor rgbColor;
  rgbColor.c[0] = rgb.r;
  rgbColor.c[1] = rgb.g;
  rgbColor.c[2] = rgb.b;
  rgbToCMYK(&rgbColor, cmyk);
}

// The component nearest to 0 inside [lo, hi].
static int nearestToZero(double lo, double hi) {
  // The limits -100..100 give 0, 10..50 gives 10 and -50..-10 gives -10.
  if (lo > 0) return gfxDoubleToFixed(lo);
  if (hi < 0) return gfxDoubleToFixed(hi);
  return 0;
}

// Zero may lie outside the a or b limits, so those two take the allowed value closest to it;
// lightness starts at 0.
void GfxLabColorSpace::defaultColor(GfxFixedColor *color) {
  color->c[0] = 0;
  color->c[1] = nearestToZero(aMin_, aMax_);
  color->c[2] = nearestToZero(bMin_, bMax_);
}

// Lightness spans 0..100, unlike the 0..1 of the base version. For the default a limits of -100
// and 100 the low end is -100 and the width 200.
void GfxLabColorSpace::defaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) {
  (void)maxImgPixel;
  decodeLow[0] = 0;
  decodeRange[0] = 100;
  decodeLow[1] = aMin_;
  decodeRange[1] = aMax_ - aMin_;
  decodeLow[2] = bMin_;
  decodeRange[2] = bMax_ - bMin_;
}

//------------------------------------------------------------------------
// GfxICCBasedColorSpace
//------------------------------------------------------------------------

GfxICCBasedColorSpace::GfxICCBasedColorSpace(int nComps, GfxColorSpace *alt,
                                             const PdfRef *iccProfileStream)
    : nComps_(nComps), alt_(alt), iccProfileStream_(*iccProfileStream) {
  // Fills the whole arrays and not just nComps entries, so copy can duplicate them in full without
  // reading unset values.
  for (int i = 0; i < gfxColorMaxComps; ++i) {
    rangeMin_[i] = 0;
    rangeMax_[i] = 1;
  }
}

// The alternate was handed over to the constructor and is freed with this space.
GfxICCBasedColorSpace::~GfxICCBasedColorSpace() {
  delete alt_;
}

GfxColorSpace *GfxICCBasedColorSpace::copy() {
  GfxICCBasedColorSpace *cs = new GfxICCBasedColorSpace(nComps_, alt_->copy(), &iccProfileStream_);
  // The constructor has just reset the ranges to 0..1, so they have to be copied over afterwards.
  memcpy(cs->rangeMin_, rangeMin_, sizeof(rangeMin_));
  memcpy(cs->rangeMax_, rangeMax_, sizeof(rangeMax_));
  return cs;
}

// Needs a stream with a dictionary and an integer N of at least 1. The alternate comes from the
// dictionary, or from N when that yields none.
GfxColorSpace *GfxICCBasedColorSpace::parse(PdfArray *arr, int depth) {
  PdfRef ref = {0, 0};
  ScopedPdfObject obj;
  // Fetched without following the reference, because the object number is lost once it is
  // resolved. A direct object leaves ref at 0, 0. The second fetch gets the stream itself.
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
  int nComps = nObj.isInt() ? nObj.getInt() : 0;
  bool good = nObj.isInt() && nComps >= 1;
  nObj.free();
  if (!good) {
    obj.free();
    return nullptr;
  }
  // The range arrays and GfxFixedColor have room for gfxColorMaxComps components, so a larger N is
  // cut to that.
  if (nComps > gfxColorMaxComps) nComps = gfxColorMaxComps;

  GfxColorSpace *alt = nullptr;
  ScopedPdfObject altObj;
  dict->lookup("Alternate", &altObj);
  // An alternate that fails to parse, including one nested too deeply, is not an error; the switch
  // below then picks a substitute.
  if (!altObj.isNull()) alt = GfxColorSpace::parse(&altObj, depth + 1);
  altObj.free();
  if (!alt) {
    switch (nComps) {
      case 1:
        alt = new GfxDeviceGrayColorSpace();
        break;
      case 3:
        alt = new GfxDeviceRGBColorSpace();
        break;
      case 4:
        alt = new GfxDeviceCMYKColorSpace();
        break;
      // No device space has this number of components, so such a profile is usable just with an
      // alternate of its own.
      default:
        obj.free();
        return nullptr;
    }
  }

  GfxICCBasedColorSpace *cs = new GfxICCBasedColorSpace(nComps, alt, &ref);
  ScopedPdfObject rangeObj;
  dict->lookup("Range", &rangeObj);
  // Range holds min and max pairs, two numbers per component: component 1 reads elements 2 and 3.
  // Another length leaves all ranges at 0..1, and a non-numeric element keeps its own default.
  if (rangeObj.isArray() && rangeObj.arrayGetLength() == 2 * nComps) {
    for (int i = 0; i < nComps; ++i) {
      getArrayNum(&rangeObj, 2 * i, &cs->rangeMin_[i]);
      getArrayNum(&rangeObj, 2 * i + 1, &cs->rangeMax_[i]);
    }
  }
  rangeObj.free();
  obj.free();
  return cs;
}

void GfxICCBasedColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  alt_->toGray(color, gray);
}

void GfxICCBasedColorSpace::toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) {
  alt_->toRGB(color, rgb);
}

void GfxICCBasedColorSpace::toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) {
  alt_->toCMYK(color, cmyk);
}

// Zero unless a component's range excludes it, in which case the nearer limit is used.
void GfxICCBasedColorSpace::defaultColor(GfxFixedColor *color) {
  for (int i = 0; i < nComps_; ++i) color->c[i] = nearestToZero(rangeMin_[i], rangeMax_[i]);
}

// The decode range is the alternate's own, so a Lab alternate gives Lab limits; rangeMin_ and
// rangeMax_ are not consulted.
void GfxICCBasedColorSpace::defaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) {
  alt_->defaultRanges(decodeLow, decodeRange, maxImgPixel);
}

//------------------------------------------------------------------------
// GfxMappedColorSpace
//------------------------------------------------------------------------

void GfxMappedColorSpace::toGray(const GfxFixedColor *color, int *gray) {
  // Zeroed first so that components mapColor does not set are defined when the other space reads
  // them. The RGB and CMYK versions follow the same two steps.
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

GfxIndexedColorSpace::GfxIndexedColorSpace(GfxColorSpace *base, int indexHigh)
    : base_(base), indexHigh_(indexHigh) {
  // indexHigh is the last valid index, so there is one more entry than that: an RGB base with
  // indexHigh 1 needs 2 * 3 = 6 bytes.
  int size = (indexHigh_ + 1) * base_->componentCount();
  // A base without components, such as Pattern, makes size 0; one byte is still allocated so that
  // lookup_ points to real storage.
  lookup_ = static_cast<unsigned char *>(gAllocArray(size > 0 ? size : 1, 1));
  memset(lookup_, 0, size > 0 ? size : 1);
}

GfxIndexedColorSpace::~GfxIndexedColorSpace() {
  delete base_;
  gFree(lookup_);
}

GfxColorSpace *GfxIndexedColorSpace::copy() {
  GfxIndexedColorSpace *cs = new GfxIndexedColorSpace(base_->copy(), indexHigh_);
  // Same size formula as in the constructor, which allocated the new table from equal values.
  memcpy(cs->lookup_, lookup_, (indexHigh_ + 1) * base_->componentCount());
  return cs;
}

// Expects the family name, base, highest index and table. The table may be a stream or a string,
// and must hold at least the needed bytes; extra ones are ignored.
GfxColorSpace *GfxIndexedColorSpace::parse(PdfArray *arr, int depth) {
  if (arr->getLength() != 4) return nullptr;

  ScopedPdfObject obj;
  arr->get(1, &obj);
  GfxColorSpace *base = GfxColorSpace::parse(&obj, depth + 1);
  obj.free();
  if (!base) return nullptr;

  arr->get(2, &obj);
  // With at most 256 entries and a bounded component count, the table size cannot overflow.
  if (!obj.isInt() || obj.getInt() < 0 || obj.getInt() > 255) {
    obj.free();
    delete base;
    return nullptr;
  }
  int indexHigh = obj.getInt();
  obj.free();

  // cs owns base from here on, so later failures delete cs alone; deleting base as well would free
  // it twice.
  GfxIndexedColorSpace *cs = new GfxIndexedColorSpace(base, indexHigh);
  int size = (indexHigh + 1) * base->componentCount();
  bool good = true;
  arr->get(3, &obj);
  if (obj.isStream()) {
    Stream *str = obj.getStream();
    str->reset();
    for (int i = 0; i < size; ++i) {
      int c = str->getChar();
      // A negative value marks the end of the data. A table that ends early fails the parse,
      // though the stream is still closed below.
      if (c < 0) {
        good = false;
        break;
      }
      cs->lookup_[i] = static_cast<unsigned char>(c);
    }
    str->close();
  } else if (obj.isString() && obj.getString()->getLength() >= size) {
    memcpy(cs->lookup_, obj.getString()->getCString(), size);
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

// For an RGB base and table bytes FF 00 00 00 FF 00, a colour of 0x10000 means index 1, whose
// entry starts at byte 3 and gives (0, 0x10000, 0).
void GfxIndexedColorSpace::mapColorToBase(const GfxFixedColor *color, GfxFixedColor *baseColor) {
  double low[gfxColorMaxComps], range[gfxColorMaxComps];
  // Table bytes are scaled over the base's decode range, not always 0..1: with a Lab base, byte
  // 255 for a of -100..100 becomes 200 - 100 = 100.
  base_->defaultRanges(low, range, indexHigh_);
  int n = base_->componentCount();
  // The index is a whole number in 16.16; adding 0.5 rounds to the nearest entry. The two limits
  // below keep the table access in bounds for any input.
  int index = gfxSaturateToInt(color->c[0] / 65536.0 + 0.5);
  if (index < 0) index = 0;
  if (index > indexHigh_) index = indexHigh_;
  const unsigned char *entry = &lookup_[index * n];
  for (int j = 0; j < n; ++j) {
    // Left unclamped because a base such as Lab has valid values below 0 and above 1.
    baseColor->c[j] = gfxSaturateToInt((entry[j] / 255.0) * range[j] * 65536 + low[j] * 65536);
  }
}

void GfxIndexedColorSpace::mapColor(const GfxFixedColor *color, GfxFixedColor *mapped) {
  mapColorToBase(color, mapped);
}

void GfxIndexedColorSpace::defaultColor(GfxFixedColor *color) {
  color->c[0] = 0;
}

// A sample decodes to itself as an index: for 4-bit samples maxImgPixel is 15, so the range is
// 0..15 and sample 7 selects entry 7.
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
  // Tint functions work on plain doubles, so 0x8000 goes in as 0.5.
  for (int i = 0; i < nIn; ++i) in[i] = color->c[i] / 65536.0;
  func->transform(in, out);
  int n = alt->componentCount();
  // Writes all components, with zeros past the alternate's count, so nothing stale remains in
  // altColor.
  for (int i = 0; i < gfxColorMaxComps; ++i) altColor->c[i] = i < n ? gfxDoubleToFixed(out[i]) : 0;
}

//------------------------------------------------------------------------
// GfxSeparationColorSpace
//------------------------------------------------------------------------

GfxSeparationColorSpace::GfxSeparationColorSpace(GString *name, GfxColorSpace *alt, Function *func)
    : name_(name), alt_(alt), func_(func) {
  // Derived from the name, so copy gets it right through the constructor. It affects marksNothing
  // alone; the conversions still work.
  nonMarking_ = !strcmp(name_->getCString(), "None");
}

GfxSeparationColorSpace::~GfxSeparationColorSpace() {
  delete name_;
  delete alt_;
  delete func_;
}

// Name, alternate and function are all duplicated because each object deletes its own.
GfxColorSpace *GfxSeparationColorSpace::copy() {
  return new GfxSeparationColorSpace(name_->copy(), alt_->copy(), func_->copy());
}

// Collects name, alternate and function in array order. Until the constructor takes them over,
// each early return frees what has been gathered so far.
GfxColorSpace *GfxSeparationColorSpace::parse(PdfArray *arr, int depth) {
  if (arr->getLength() != 4) return nullptr;

  ScopedPdfObject obj;
  arr->get(1, &obj);
  if (!obj.isName()) {
    obj.free();
    return nullptr;
  }
  GString *name = new GString(obj.getName());
  obj.free();

  arr->get(2, &obj);
  GfxColorSpace *alt = GfxColorSpace::parse(&obj, depth + 1);
  obj.free();
  if (!alt) {
    delete name;
    return nullptr;
  }

  arr->get(3, &obj);
  Function *func = Function::createFromObject(&obj);
  obj.free();
  if (!func) {
    delete name;
    delete alt;
    return nullptr;
  }
  return new GfxSeparationColorSpace(name, alt, func);
}

void GfxSeparationColorSpace::mapColor(const GfxFixedColor *color, GfxFixedColor *mapped) {
  tintToAlt(func_, 1, alt_, color, mapped);
}

void GfxSeparationColorSpace::defaultColor(GfxFixedColor *color) {
  // A tint of 1 is full ink, the opposite sense of an additive component.
  color->c[0] = 0x10000;
}

//------------------------------------------------------------------------
// GfxDeviceNColorSpace
//------------------------------------------------------------------------

GfxDeviceNColorSpace::GfxDeviceNColorSpace(int nComps, GString **names, GfxColorSpace *alt,
                                           Function *func)
    : nComps_(nComps), alt_(alt), func_(func) {
  // Assumes no marks until a colorant other than None turns up; one real colorant is enough to
  // clear the flag.
  nonMarking_ = true;
  for (int i = 0; i < gfxColorMaxComps; ++i) {
    // Takes over the strings but not the caller's array, which can therefore be a local. Unused
    // slots are null.
    names_[i] = i < nComps_ ? names[i] : nullptr;
    if (i < nComps_ && strcmp(names_[i]->getCString(), "None")) nonMarking_ = false;
  }
}

GfxDeviceNColorSpace::~GfxDeviceNColorSpace() {
  for (int i = 0; i < nComps_; ++i) delete names_[i];
  delete alt_;
  delete func_;
}

GfxColorSpace *GfxDeviceNColorSpace::copy() {
  GString *names[gfxColorMaxComps];
  for (int i = 0; i < nComps_; ++i) names[i] = names_[i]->copy();
  return new GfxDeviceNColorSpace(nComps_, names, alt_->copy(), func_->copy());
}

GfxColorSpace *GfxDeviceNColorSpace::parse(PdfArray *arr, int depth) {
  // A fifth element is allowed but not read.
  if (arr->getLength() != 4 && arr->getLength() != 5) return nullptr;

  ScopedPdfObject obj;
  arr->get(1, &obj);
  if (!obj.isArray()) {
    obj.free();
    return nullptr;
  }
  int nComps = obj.arrayGetLength();
  if (nComps > gfxColorMaxComps) nComps = gfxColorMaxComps;
  GString *names[gfxColorMaxComps];
  // Counts the strings really created, so the cleanup below frees exactly those and does not touch
  // unset slots.
  int nNames = 0;
  bool good = true;
  for (int i = 0; i < nComps; ++i) {
    ScopedPdfObject elem;
    obj.arrayGet(i, &elem);
    if (elem.isName()) {
      names[nNames++] = new GString(elem.getName());
    } else {
      good = false;
    }
    elem.free();
    if (!good) break;
  }
  obj.free();

  GfxColorSpace *alt = nullptr;
  Function *func = nullptr;
  // Each stage runs only if the previous one succeeded, which leaves a single cleanup block for
  // all failures.
  if (good) {
    arr->get(2, &obj);
    alt = GfxColorSpace::parse(&obj, depth + 1);
    obj.free();
    good = alt != nullptr;
  }
  if (good) {
    arr->get(3, &obj);
    func = Function::createFromObject(&obj);
    obj.free();
    good = func != nullptr;
  }
  // alt may still be null here, which delete accepts. func needs no cleanup: creating it is the
  // last step that can fail, so it is null on this path.
  if (!good) {
    for (int i = 0; i < nNames; ++i) delete names[i];
    delete alt;
    return nullptr;
  }
  return new GfxDeviceNColorSpace(nComps, names, alt, func);
}

void GfxDeviceNColorSpace::mapColor(const GfxFixedColor *color, GfxFixedColor *mapped) {
  tintToAlt(func_, nComps_, alt_, color, mapped);
}

void GfxDeviceNColorSpace::defaultColor(GfxFixedColor *color) {
  // Full tint for all colorants, as for a Separation.
  for (int i = 0; i < nComps_; ++i) color->c[i] = 0x10000;
}

//------------------------------------------------------------------------
// GfxPatternColorSpace
//------------------------------------------------------------------------

GfxPatternColorSpace::GfxPatternColorSpace(GfxColorSpace *under) : under_(under) {}

GfxPatternColorSpace::~GfxPatternColorSpace() {
  delete under_;
}

GfxColorSpace *GfxPatternColorSpace::copy() {
  // The underlying space is optional, so null has to be carried over without calling copy.
  return new GfxPatternColorSpace(under_ ? under_->copy() : nullptr);
}

// One element means a pattern without an underlying space. With two, the second must parse: a bad
// underlying space fails the whole pattern space instead of being dropped.
GfxColorSpace *GfxPatternColorSpace::parse(PdfArray *arr, int depth) {
  if (arr->getLength() != 1 && arr->getLength() != 2) return nullptr;
  GfxColorSpace *under = nullptr;
  if (arr->getLength() == 2) {
    ScopedPdfObject obj;
    arr->get(1, &obj);
    under = GfxColorSpace::parse(&obj, depth + 1);
    obj.free();
    if (!under) return nullptr;
  }
  return new GfxPatternColorSpace(under);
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
  // Black ink alone, matching the zeros that the gray and RGB versions return.
  cmyk->k = 0x10000;
}

// There are no components to set, so the caller's colour is left as it was.
void GfxPatternColorSpace::defaultColor(GfxFixedColor *color) {
  (void)color;
}
