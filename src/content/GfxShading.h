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
  explicit GfxShading(int typeA);
  virtual ~GfxShading();
  virtual GfxShading *copy() = 0;

  // A new shading from a shading dictionary or stream, or null.
  static GfxShading *parse(PdfObject *obj);

  // Reads the keys common to every type; false when the colour space is not
  // usable.
  bool init(PdfDictionary *dict);

  int getType() { return type; }
  GfxColorSpace *getColorSpace() { return colorSpace; }
  const GfxFixedColor *getBackground() { return &background; }
  bool getHasBackground() { return hasBackground; }
  void getBBox(double *xMin, double *yMin, double *xMax, double *yMax) {
    *xMin = bbox[0];
    *yMin = bbox[1];
    *xMax = bbox[2];
    *yMax = bbox[3];
  }
  bool getHasBBox() { return hasBBox; }

  int type;
  GfxColorSpace *colorSpace;
  GfxFixedColor background;
  bool hasBackground;
  double bbox[4];
  bool hasBBox;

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
  GfxFunctionShading(double x0A, double y0A, double x1A, double y1A, const double *matrixA,
                     Function **funcsA, int nFuncsA);
  ~GfxFunctionShading() override;
  GfxShading *copy() override { return new GfxFunctionShading(*this); }

  static GfxFunctionShading *parse(PdfDictionary *dict);

  void getColor(double x, double y, GfxFixedColor *color);

  double x0, y0, x1, y1;
  double matrix[6];
  Function *funcs[gfxShadingMaxFuncs];
  int nFuncs;

 private:
  GfxFunctionShading(const GfxFunctionShading &other);
};

// The shadings whose colour is a function of one parameter t along a
// geometry (axial and radial): the parameter's domain, the functions and
// whether the shading extends past each end.
class GfxUnivariateShading : public GfxShading {
 public:
  GfxUnivariateShading(int typeA, double t0A, double t1A, Function **funcsA, int nFuncsA,
                       bool extend0A, bool extend1A);
  ~GfxUnivariateShading() override;

  void getColor(double t, GfxFixedColor *color);

  double t0, t1;
  Function *funcs[gfxShadingMaxFuncs];
  int nFuncs;
  bool extend0, extend1;

 protected:
  GfxUnivariateShading(const GfxUnivariateShading &other);
};

class GfxAxialShading : public GfxUnivariateShading {
 public:
  GfxAxialShading(double x0A, double y0A, double x1A, double y1A, double t0A, double t1A,
                  Function **funcsA, int nFuncsA, bool extend0A, bool extend1A);
  GfxShading *copy() override { return new GfxAxialShading(*this); }

  static GfxAxialShading *parse(PdfDictionary *dict);

  double x0, y0, x1, y1;

 private:
  GfxAxialShading(const GfxAxialShading &other) = default;
};

class GfxRadialShading : public GfxUnivariateShading {
 public:
  GfxRadialShading(double x0A, double y0A, double r0A, double x1A, double y1A, double r1A,
                   double t0A, double t1A, Function **funcsA, int nFuncsA, bool extend0A,
                   bool extend1A);
  GfxShading *copy() override { return new GfxRadialShading(*this); }

  static GfxRadialShading *parse(PdfDictionary *dict);

  double x0, y0, r0;
  double x1, y1, r1;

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
  explicit MeshBitReader(Stream *strA);
  // The next n bits (1 to 32); false at the end of the data.
  bool getBits(int n, unsigned int *value);
  // Drops the bits left in the current byte.
  void flushBits() { bitsLeft = 0; }
  void close();

 private:
  Stream *str;
  unsigned int bitBuf;
  int bitsLeft;
};

// x to the integer power n, by repeated squaring.
double integerPower(double x, int n);

class GfxGouraudTriangleShading : public GfxShading {
 public:
  GfxGouraudTriangleShading(int typeA, GfxShadingVertex *verticesA, int nVerticesA,
                            int (*trianglesA)[3], int nTrianglesA, Function **funcsA, int nFuncsA);
  ~GfxGouraudTriangleShading() override;
  GfxShading *copy() override { return new GfxGouraudTriangleShading(*this); }

  static GfxGouraudTriangleShading *parse(int typeA, PdfDictionary *dict, Stream *str);

  int getNTriangles() { return nTriangles; }
  void getTriangle(int i, double *x0, double *y0, GfxFixedColor *color0, double *x1, double *y1,
                   GfxFixedColor *color1, double *x2, double *y2, GfxFixedColor *color2);

  GfxShadingVertex *vertices;
  int nVertices;
  int (*triangles)[3];
  int nTriangles;
  Function *funcs[gfxShadingMaxFuncs];
  int nFuncs;

 private:
  GfxGouraudTriangleShading(const GfxGouraudTriangleShading &other);
  void vertexColor(const GfxShadingVertex *v, GfxFixedColor *color);
};

class GfxPatchMeshShading : public GfxShading {
 public:
  GfxPatchMeshShading(int typeA, GfxPatch *patchesA, int nPatchesA, Function **funcsA, int nFuncsA);
  ~GfxPatchMeshShading() override;
  GfxShading *copy() override { return new GfxPatchMeshShading(*this); }

  static GfxPatchMeshShading *parse(int typeA, PdfDictionary *dict, Stream *str);

  int getNPatches() { return nPatches; }
  GfxPatch *getPatch(int i) { return &patches[i]; }

  GfxPatch *patches;
  int nPatches;
  Function *funcs[gfxShadingMaxFuncs];
  int nFuncs;

 private:
  GfxPatchMeshShading(const GfxPatchMeshShading &other);
};
