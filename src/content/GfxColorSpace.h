// Colour spaces of the graphics model.  A colour space tells how many
// components a colour has, what its initial colour and default image decode
// ranges are, and converts a colour to gray, RGB or CMYK for the output
// devices.  GfxColorSpace::parse makes one from a document's colour-space
// object: a name (/DeviceRGB) or an array whose first element is the family
// name ([/Indexed /DeviceRGB 1 <FF000000FF00>]).
//
// Components are 16.16 fixed-point numbers (GfxFixedColor); conversions clamp
// their results to 0 .. 0x10000.
#pragma once

#include "content/GfxFixedColor.h"
#include "pdf/PdfObject.h"

class Function;
class GString;

enum GfxColorSpaceKind {
  gfxCSDeviceGray = 0,
  gfxCSCalGray = 1,
  gfxCSDeviceRGB = 2,
  gfxCSCalRGB = 3,
  gfxCSDeviceCMYK = 4,
  gfxCSLab = 5,
  gfxCSICCBased = 6,
  gfxCSIndexed = 7,
  gfxCSSeparation = 8,
  gfxCSDeviceN = 9,
  gfxCSPattern = 10
};

// How deeply colour spaces may nest (Indexed bases, alternates, a Pattern's
// underlying space); a colour space that contains itself fails at this depth.
constexpr int gfxCSMaxDepth = 8;

class GfxColorSpace {
 public:
  GfxColorSpace();
  virtual ~GfxColorSpace();

  virtual GfxColorSpace *copy() = 0;
  virtual GfxColorSpaceKind kind() = 0;
  virtual void toGray(const GfxFixedColor *color, int *gray) = 0;
  virtual void toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) = 0;
  virtual void toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) = 0;
  virtual int componentCount() = 0;
  // The colour set when the space is selected.
  virtual void defaultColor(GfxFixedColor *color) = 0;
  // Per component, the low end and the width of the default image decode
  // range.
  virtual void defaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel);
  // True for a space that must not mark the page (a /None separation).
  virtual bool marksNothing() { return false; }

  // A new colour space from a colour-space object, or null.  Resource names
  // are resolved by the caller.  depth counts the enclosing spaces.
  static GfxColorSpace *parse(PdfObject *csObj, int depth = 0);
};

class GfxDeviceGrayColorSpace : public GfxColorSpace {
 public:
  GfxDeviceGrayColorSpace();
  ~GfxDeviceGrayColorSpace() override;
  GfxColorSpace *copy() override;
  GfxColorSpaceKind kind() override { return gfxCSDeviceGray; }
  void toGray(const GfxFixedColor *color, int *gray) override;
  void toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) override;
  void toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) override;
  int componentCount() override { return 1; }
  void defaultColor(GfxFixedColor *color) override;
};

// CIE-based gray; the parameters are kept for devices that reproduce them,
// the conversions are those of DeviceGray.
class GfxCalGrayColorSpace : public GfxDeviceGrayColorSpace {
 public:
  GfxCalGrayColorSpace();
  ~GfxCalGrayColorSpace() override;
  GfxColorSpace *copy() override;
  GfxColorSpaceKind kind() override { return gfxCSCalGray; }

  static GfxColorSpace *parse(PdfArray *arr);

  double whiteX_, whiteY_, whiteZ_;
  double blackX_, blackY_, blackZ_;
  double gamma_;
};

class GfxDeviceRGBColorSpace : public GfxColorSpace {
 public:
  GfxDeviceRGBColorSpace();
  ~GfxDeviceRGBColorSpace() override;
  GfxColorSpace *copy() override;
  GfxColorSpaceKind kind() override { return gfxCSDeviceRGB; }
  void toGray(const GfxFixedColor *color, int *gray) override;
  void toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) override;
  void toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) override;
  int componentCount() override { return 3; }
  void defaultColor(GfxFixedColor *color) override;
};

// CIE-based RGB; converts like DeviceRGB except for its gray weights.
class GfxCalRGBColorSpace : public GfxDeviceRGBColorSpace {
 public:
  GfxCalRGBColorSpace();
  ~GfxCalRGBColorSpace() override;
  GfxColorSpace *copy() override;
  GfxColorSpaceKind kind() override { return gfxCSCalRGB; }
  void toGray(const GfxFixedColor *color, int *gray) override;

  static GfxColorSpace *parse(PdfArray *arr);

  double whiteX_, whiteY_, whiteZ_;
  double blackX_, blackY_, blackZ_;
  double gammaR_, gammaG_, gammaB_;
  double mat_[9];
};

class GfxDeviceCMYKColorSpace : public GfxColorSpace {
 public:
  GfxDeviceCMYKColorSpace();
  ~GfxDeviceCMYKColorSpace() override;
  GfxColorSpace *copy() override;
  GfxColorSpaceKind kind() override { return gfxCSDeviceCMYK; }
  void toGray(const GfxFixedColor *color, int *gray) override;
  void toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) override;
  void toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) override;
  int componentCount() override { return 4; }
  void defaultColor(GfxFixedColor *color) override;
};

class GfxLabColorSpace : public GfxColorSpace {
 public:
  GfxLabColorSpace();
  ~GfxLabColorSpace() override;
  GfxColorSpace *copy() override;
  GfxColorSpaceKind kind() override { return gfxCSLab; }
  void toGray(const GfxFixedColor *color, int *gray) override;
  void toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) override;
  void toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) override;
  int componentCount() override { return 3; }
  void defaultColor(GfxFixedColor *color) override;
  void defaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) override;

  static GfxColorSpace *parse(PdfArray *arr);

  double whiteX_, whiteY_, whiteZ_;
  double blackX_, blackY_, blackZ_;
  double aMin_, aMax_, bMin_, bMax_;
  double kr_, kg_, kb_;
};

// An ICC profile stream with its alternate space.  The profile itself is not
// read: every conversion goes through the alternate.
class GfxICCBasedColorSpace : public GfxColorSpace {
 public:
  GfxICCBasedColorSpace(int nComps, GfxColorSpace *alt, const PdfRef *iccProfileStream);
  ~GfxICCBasedColorSpace() override;
  GfxColorSpace *copy() override;
  GfxColorSpaceKind kind() override { return gfxCSICCBased; }
  void toGray(const GfxFixedColor *color, int *gray) override;
  void toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) override;
  void toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) override;
  int componentCount() override { return nComps_; }
  void defaultColor(GfxFixedColor *color) override;
  void defaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) override;

  static GfxColorSpace *parse(PdfArray *arr, int depth);

  GfxColorSpace *getAlt() { return alt_; }

  int nComps_;
  GfxColorSpace *alt_;
  // One range per component, for all 32 components that N may give.
  double rangeMin_[gfxColorMaxComps];
  double rangeMax_[gfxColorMaxComps];
  PdfRef iccProfileStream_;
};

// A space whose colours convert through a colour of another space: an
// Indexed palette's base, the alternate of a tint transform.
class GfxMappedColorSpace : public GfxColorSpace {
 public:
  void toGray(const GfxFixedColor *color, int *gray) override;
  void toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) override;
  void toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) override;

 protected:
  // The colour of mappedSpace() that color stands for; mapped starts zeroed.
  virtual void mapColor(const GfxFixedColor *color, GfxFixedColor *mapped) = 0;
  virtual GfxColorSpace *mappedSpace() = 0;
};

class GfxIndexedColorSpace : public GfxMappedColorSpace {
 public:
  GfxIndexedColorSpace(GfxColorSpace *base, int indexHigh);
  ~GfxIndexedColorSpace() override;
  GfxColorSpace *copy() override;
  GfxColorSpaceKind kind() override { return gfxCSIndexed; }
  int componentCount() override { return 1; }
  void defaultColor(GfxFixedColor *color) override;
  void defaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) override;

  static GfxColorSpace *parse(PdfArray *arr, int depth);

  // The base-space colour of the palette entry that color[0] selects.
  void mapColorToBase(const GfxFixedColor *color, GfxFixedColor *baseColor);

  GfxColorSpace *getBase() { return base_; }
  int getIndexHigh() { return indexHigh_; }
  const unsigned char *getLookup() { return lookup_; }

  GfxColorSpace *base_;
  int indexHigh_;
  // (indexHigh + 1) x base components bytes: entry i, component j at
  // i * n + j.
  unsigned char *lookup_;

 private:
  void mapColor(const GfxFixedColor *color, GfxFixedColor *mapped) override;
  GfxColorSpace *mappedSpace() override { return base_; }
};

class GfxSeparationColorSpace : public GfxMappedColorSpace {
 public:
  GfxSeparationColorSpace(GString *name, GfxColorSpace *alt, Function *func);
  ~GfxSeparationColorSpace() override;
  GfxColorSpace *copy() override;
  GfxColorSpaceKind kind() override { return gfxCSSeparation; }
  int componentCount() override { return 1; }
  void defaultColor(GfxFixedColor *color) override;
  bool marksNothing() override { return nonMarking_; }

  static GfxColorSpace *parse(PdfArray *arr, int depth);

  GString *getName() { return name_; }
  GfxColorSpace *getAlt() { return alt_; }
  Function *getFunc() { return func_; }

  GString *name_;
  GfxColorSpace *alt_;
  Function *func_;
  bool nonMarking_;

 private:
  void mapColor(const GfxFixedColor *color, GfxFixedColor *mapped) override;
  GfxColorSpace *mappedSpace() override { return alt_; }
};

class GfxDeviceNColorSpace : public GfxMappedColorSpace {
 public:
  GfxDeviceNColorSpace(int nComps, GString **names, GfxColorSpace *alt, Function *func);
  ~GfxDeviceNColorSpace() override;
  GfxColorSpace *copy() override;
  GfxColorSpaceKind kind() override { return gfxCSDeviceN; }
  int componentCount() override { return nComps_; }
  void defaultColor(GfxFixedColor *color) override;
  bool marksNothing() override { return nonMarking_; }

  static GfxColorSpace *parse(PdfArray *arr, int depth);

  GString *getColorantName(int i) { return names_[i]; }
  GfxColorSpace *getAlt() { return alt_; }
  Function *getTintTransformFunc() { return func_; }

  int nComps_;
  GString *names_[gfxColorMaxComps];
  GfxColorSpace *alt_;
  Function *func_;
  bool nonMarking_;

 private:
  void mapColor(const GfxFixedColor *color, GfxFixedColor *mapped) override;
  GfxColorSpace *mappedSpace() override { return alt_; }
};

class GfxPatternColorSpace : public GfxColorSpace {
 public:
  explicit GfxPatternColorSpace(GfxColorSpace *under);
  ~GfxPatternColorSpace() override;
  GfxColorSpace *copy() override;
  GfxColorSpaceKind kind() override { return gfxCSPattern; }
  void toGray(const GfxFixedColor *color, int *gray) override;
  void toRGB(const GfxFixedColor *color, GfxFixedRGB *rgb) override;
  void toCMYK(const GfxFixedColor *color, GfxFixedCMYK *cmyk) override;
  int componentCount() override { return 0; }
  void defaultColor(GfxFixedColor *color) override;

  static GfxColorSpace *parse(PdfArray *arr, int depth);

  GfxColorSpace *getUnder() { return under_; }

  GfxColorSpace *under_;
};
