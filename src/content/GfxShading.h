// Smooth shadings: a colour space, an optional background and bounding box,
// and a type-specific geometry.  Types 1 to 3 (function-based, axial, radial)
// give a colour through functions of a point or a parameter:
//
//   << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0]
//      /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>
//      /Extend [true true] >>
//
// Types 4 to 7 (triangle and patch meshes) pack their vertices or patches bit
// by bit in the shading's stream; the parsers unpack the whole mesh at once.
#pragma once

#include "content/GfxFixedColor.h"

class Function;
class GfxColorSpace;
class PdfDictionary;
class PdfObject;
class Stream;

constexpr int gfxShadingMaxFuncs = 32;

class GfxShading {
 public:
  explicit GfxShading(int type);
  virtual ~GfxShading();
  virtual GfxShading *copy() = 0;

  // A new shading from a shading dictionary or stream, or null.
  static GfxShading *parse(PdfObject *obj);

  // Reads the keys common to every type; false when the colour space is not
  // usable.
  bool init(PdfDictionary *dict);

  int getType() { return type_; }
  GfxColorSpace *getColorSpace() { return colorSpace_; }
  const GfxFixedColor *getBackground() { return &background_; }
  bool getHasBackground() { return hasBackground_; }
  void getBBox(double *xMin, double *yMin, double *xMax, double *yMax) {
    *xMin = bbox_[0];
    *yMin = bbox_[1];
    *xMax = bbox_[2];
    *yMax = bbox_[3];
  }
  bool getHasBBox() { return hasBBox_; }

  int type_;
  GfxColorSpace *colorSpace_;
  GfxFixedColor background_;
  bool hasBackground_;
  double bbox_[4];
  bool hasBBox_;

 protected:
  GfxShading(const GfxShading &other);
  GfxShading &operator=(const GfxShading &) = delete;
};

// The dictionary of a dictionary or stream object (a shading, a pattern);
// null for any other object or a stream without one.
PdfDictionary *gfxObjectDict(PdfObject *obj);

// Reads a /Function entry: an array of at most 32 function objects, or one
// function object.  False when it is missing (unless allowMissing) or any
// function cannot be made; the functions made are deleted then.
bool gfxParseShadingFunctions(PdfDictionary *dict, Function **funcs, int *nFuncs,
                              bool allowMissing);

// Evaluates funcs at the input(s) into a colour: function i writes its
// outputs from component i on, as far as the 32 components go.
void gfxEvalShadingFunctions(Function **funcs, int nFuncs, const double *in, GfxFixedColor *color);

class GfxFunctionShading : public GfxShading {
 public:
  GfxFunctionShading(double x0, double y0, double x1, double y1, const double *matrix,
                     Function **funcs, int nFuncs);
  ~GfxFunctionShading() override;
  GfxShading *copy() override { return new GfxFunctionShading(*this); }

  static GfxFunctionShading *parse(PdfDictionary *dict);

  void getColor(double x, double y, GfxFixedColor *color);

  double x0_, y0_, x1_, y1_;
  double matrix_[6];
  Function *funcs_[gfxShadingMaxFuncs];
  int nFuncs_;

 private:
  GfxFunctionShading(const GfxFunctionShading &other);
};

// The shadings whose colour is a function of one parameter t along a
// geometry (axial and radial): the parameter's domain, the functions and
// whether the shading extends past each end.
class GfxUnivariateShading : public GfxShading {
 public:
  GfxUnivariateShading(int type, double t0, double t1, Function **funcs, int nFuncs, bool extend0,
                       bool extend1);
  ~GfxUnivariateShading() override;

  void getColor(double t, GfxFixedColor *color);

  double t0_, t1_;
  Function *funcs_[gfxShadingMaxFuncs];
  int nFuncs_;
  bool extend0_, extend1_;

 protected:
  GfxUnivariateShading(const GfxUnivariateShading &other);
};

class GfxAxialShading : public GfxUnivariateShading {
 public:
  GfxAxialShading(double x0, double y0, double x1, double y1, double t0, double t1,
                  Function **funcs, int nFuncs, bool extend0, bool extend1);
  GfxShading *copy() override { return new GfxAxialShading(*this); }

  static GfxAxialShading *parse(PdfDictionary *dict);

  double x0_, y0_, x1_, y1_;

 private:
  GfxAxialShading(const GfxAxialShading &other) = default;
};

class GfxRadialShading : public GfxUnivariateShading {
 public:
  GfxRadialShading(double x0, double y0, double r0, double x1, double y1, double r1, double t0,
                   double t1, Function **funcs, int nFuncs, bool extend0, bool extend1);
  GfxShading *copy() override { return new GfxRadialShading(*this); }

  static GfxRadialShading *parse(PdfDictionary *dict);

  // The range of the circles' parameter s (0 at the first circle, 1 at the
  // second) whose circles can reach into the box xMin..xMax, yMin..yMax:
  // 0 to 1 when one circle encloses the other (enclosed), else widened by
  // each side of the box and kept on the side of sz (where the radius would
  // be zero) the circles grow from.  An end that does not extend stops at
  // its circle.  sMin may come out above sMax when no circle reaches in.
  void getParameterRange(bool enclosed, double sz, double xMin, double yMin, double xMax,
                         double yMax, double *sMin, double *sMax) const;

  double x0_, y0_, r0_;
  double x1_, y1_, r1_;

 private:
  GfxRadialShading(const GfxRadialShading &other) = default;
};

//------------------------------------------------------------------------
// Mesh shadings
//------------------------------------------------------------------------

struct GfxShadingVertex {
  double x, y;
  // With functions, component 0 holds the parameter t.
  GfxFixedColor color;
};

struct GfxPatch {
  // Control points, first index the row, second the column.
  double x[4][4];
  double y[4][4];
  // Corner colours: [0][0] at point (0, 0), [0][1] at (0, 3), [1][1] at
  // (3, 3), [1][0] at (3, 0).
  GfxFixedColor color[2][2];
};

// Reads the bit-packed mesh data of a shading stream, most significant bit
// first.  The stream stays the caller's.
class MeshBitReader {
 public:
  explicit MeshBitReader(Stream *str);
  // The next n bits (1 to 32); false at the end of the data.
  bool getBits(int n, unsigned int *value);
  // Drops the bits left in the current byte.
  void flushBits() { bitsLeft_ = 0; }
  void close();

 private:
  Stream *str_;
  unsigned int bitBuf_;
  int bitsLeft_;
};

// x to the integer power n, by repeated squaring.
double integerPower(double x, int n);

class GfxGouraudTriangleShading : public GfxShading {
 public:
  GfxGouraudTriangleShading(int type, GfxShadingVertex *vertices, int nVertices,
                            int (*triangles)[3], int nTriangles, Function **funcs, int nFuncs);
  ~GfxGouraudTriangleShading() override;
  GfxShading *copy() override { return new GfxGouraudTriangleShading(*this); }

  static GfxGouraudTriangleShading *parse(int type, PdfDictionary *dict, Stream *str);

  int getNTriangles() { return nTriangles_; }
  void getTriangle(int i, double *x0, double *y0, GfxFixedColor *color0, double *x1, double *y1,
                   GfxFixedColor *color1, double *x2, double *y2, GfxFixedColor *color2);

  GfxShadingVertex *vertices_;
  int nVertices_;
  int (*triangles_)[3];
  int nTriangles_;
  Function *funcs_[gfxShadingMaxFuncs];
  int nFuncs_;

 private:
  GfxGouraudTriangleShading(const GfxGouraudTriangleShading &other);
  void vertexColor(const GfxShadingVertex *v, GfxFixedColor *color);
};

class GfxPatchMeshShading : public GfxShading {
 public:
  GfxPatchMeshShading(int type, GfxPatch *patches, int nPatches, Function **funcs, int nFuncs);
  ~GfxPatchMeshShading() override;
  GfxShading *copy() override { return new GfxPatchMeshShading(*this); }

  static GfxPatchMeshShading *parse(int type, PdfDictionary *dict, Stream *str);

  int getNPatches() { return nPatches_; }
  GfxPatch *getPatch(int i) { return &patches_[i]; }
  // With functions, component 0 of every corner colour holds the parameter t
  // (16.16) and the colour is the functions' value at t.
  bool isParameterized() { return nFuncs_ > 0; }
  void getParameterizedColor(double t, GfxFixedColor *color);
  // The width of the first function's domain: the span of t that the
  // patch fill divides into steps.
  double getParameterSpan();

  GfxPatch *patches_;
  int nPatches_;
  Function *funcs_[gfxShadingMaxFuncs];
  int nFuncs_;

 private:
  GfxPatchMeshShading(const GfxPatchMeshShading &other);
};
