// Mesh shadings (types 4 to 7): the stream holds vertices or patches packed
// bit by bit, each starting on a byte boundary.  A vertex is an optional
// edge flag, x and y, and its colour components (or the parameter t when the
// shading has functions); a patch is a flag, 12 or 16 control points (8 or
// 12 when it shares an edge with the previous patch) and 4 colours (2 when
// shared).  The whole mesh is decoded here once; the end of the data ends the
// mesh wherever it falls, dropping a partial vertex or patch.

#include <cmath>
#include <cstring>

#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "content/GfxShading.h"
#include "pdf/PdfObject.h"
#include "stream/Stream.h"
#include "util/GMem.h"

// Bounds on the decoded mesh, so that a small compressed stream cannot make
// an unbounded allocation; data past them is ignored.
static constexpr int maxMeshVertices = 1 << 20;
// The patch list doubles from 16 entries and lands exactly on this limit, so its capacity never
// passes it.
static constexpr int maxMeshPatches = 1 << 18;

//------------------------------------------------------------------------
// MeshBitReader
//------------------------------------------------------------------------

MeshBitReader::MeshBitReader(Stream *str) : str_(str), bitBuf_(0), bitsLeft_(0) {
  // Decoding starts at the beginning of the stream; close() must follow once the last bit has been
  // read.
  str_->reset();
}

// Returns the next n bits, most significant first. bitBuf_ holds the last byte read, of which only
// the low bitsLeft_ bits, at most 7, are still unread. A width outside 1 to 32 or the end of the
// data gives false and leaves *value alone; at the end of the data the leftover bits are gone too,
// so callers must stop reading there.
bool MeshBitReader::getBits(int n, unsigned int *value) {
  if (n < 1 || n > 32) return false;
  unsigned long long x;
  if (bitsLeft_ >= n) {
    // With bitsLeft_ at most 7, n is also at most 7 here, so the shift that builds the mask cannot
    // reach the width of an int.
    x = (bitBuf_ >> (bitsLeft_ - n)) & ((1u << n) - 1);
    bitsLeft_ -= n;
  } else {
    // For n = 12 with 3 bits left, those 3 bits start x and need is 9. One whole byte brings need
    // to 1, then the top bit of a further byte completes the value and its other 7 bits stay in
    // bitBuf_.
    x = bitsLeft_ > 0 ? bitBuf_ & ((1u << bitsLeft_) - 1) : 0;
    int need = n - bitsLeft_;
    bitsLeft_ = 0;
    while (need >= 8) {
      int c = str_->getChar();
      if (c < 0) return false;
      x = (x << 8) | static_cast<unsigned int>(c);
      need -= 8;
    }
    if (need > 0) {
      int c = str_->getChar();
      if (c < 0) return false;
      bitBuf_ = static_cast<unsigned int>(c);
      bitsLeft_ = 8 - need;
      x = (x << need) | (bitBuf_ >> bitsLeft_);
    }
  }
  *value = static_cast<unsigned int>(x);
  return true;
}

void MeshBitReader::close() {
  str_->close();
}

// Raises x to the power n by repeated squaring, one step per bit of the exponent. For x = 2 and n
// = 5 (binary 101), result takes in sq = 2 and later sq = 16, giving 32. A negative n gives the
// reciprocal, and n = 0 gives 1.
double integerPower(double x, int n) {
  double result = 1;
  // Negating as unsigned keeps INT_MIN defined, since its magnitude does not fit in an int.
  unsigned int e = n < 0 ? 0u - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
  double sq = x;
  while (e) {
    if (e & 1) result *= sq;
    sq *= sq;
    e >>= 1;
  }
  return n < 0 ? 1 / result : result;
}

//------------------------------------------------------------------------
// Shared parameters of the mesh parsers
//------------------------------------------------------------------------

namespace {

// Decoding parameters taken from the dictionary. A raw value maps to min + raw * mul: 8-bit
// coordinates with a Decode range of 0 to 510 have xMul = 510 / 255 = 2, so raw 255 gives 510.
struct MeshParams {
  int coordBits, compBits, flagBits, verticesPerRow;
  double xMin, xMul, yMin, yMul;
  // Number of components stored per vertex or corner, derived from the length of Decode and not
  // from the colour space.
  int nComps;
  double compMin[gfxColorMaxComps];
  double compMul[gfxColorMaxComps];
  // Only the first nFuncs entries are set. The shading built from these parameters takes them over
  // and deletes them.
  Function *funcs[gfxShadingMaxFuncs];
  int nFuncs;
};

// Leaves *value unchanged and returns false unless the key holds an integer; a real number is not
// accepted.
bool getIntKey(PdfDictionary *dict, const char *key, int *value) {
  ScopedPdfObject obj;
  dict->lookup(key, &obj);
  bool good = obj.isInt();
  if (good) *value = obj.getInt();
  obj.free();
  return good;
}

bool validBits(int bits) {
  return bits >= 1 && bits <= 32;
}

// Reads the keys of a mesh shading; false when one is missing or unusable.
bool readMeshParams(int type, PdfDictionary *dict, MeshParams *p) {
  // These get values first because a given type reads only some of them, and nFuncs must be 0
  // until functions have been parsed.
  p->flagBits = 0;
  p->verticesPerRow = 0;
  p->nFuncs = 0;
  if (!getIntKey(dict, "BitsPerCoordinate", &p->coordBits) || !validBits(p->coordBits)) {
    return false;
  }
  if (!getIntKey(dict, "BitsPerComponent", &p->compBits) || !validBits(p->compBits)) {
    return false;
  }
  // Type 5 has no edge flags. Its flagBits stays 0, a width getBits refuses, so the parser must
  // not read a flag for that type.
  if (type != 5 && (!getIntKey(dict, "BitsPerFlag", &p->flagBits) || !validBits(p->flagBits))) {
    return false;
  }
  if (type == 5 && !getIntKey(dict, "VerticesPerRow", &p->verticesPerRow)) return false;

  ScopedPdfObject obj;
  dict->lookup("Decode", &obj);
  // Six numbers are the least that can work: the x range, the y range and one component range.
  bool good = obj.isArray() && obj.arrayGetLength() >= 6;
  int len = good ? obj.arrayGetLength() : 0;
  double decode[4 + 2 * gfxColorMaxComps];
  // Entries beyond 32 component ranges are ignored, which keeps decode, compMin and compMul within
  // their bounds.
  if (len > 4 + 2 * gfxColorMaxComps) len = 4 + 2 * gfxColorMaxComps;
  for (int i = 0; good && i < len; ++i) {
    ScopedPdfObject elem;
    obj.arrayGet(i, &elem);
    if (elem.isNum()) {
      decode[i] = elem.getNum();
    } else {
      // One element that is not a number rejects the whole shading, since no later step could tell
      // that its slot was never filled.
      good = false;
    }
    elem.free();
  }
  obj.free();
  if (!good) return false;

  // The largest raw value is computed in double because a width of 32 would overflow an int shift.
  // Widths are at least 1, so the divisors below are at least 1.
  double coordMax = integerPower(2, p->coordBits) - 1;
  double compMax = integerPower(2, p->compBits) - 1;
  p->xMin = decode[0];
  p->xMul = (decode[1] - decode[0]) / coordMax;
  p->yMin = decode[2];
  p->yMul = (decode[3] - decode[2]) / coordMax;
  // Ten entries give 3 components. An odd entry left at the end is dropped: 7 entries give (7 - 4)
  // / 2 = 1.
  p->nComps = (len - 4) / 2;
  for (int i = 0; i < p->nComps; ++i) {
    p->compMin[i] = decode[4 + 2 * i];
    p->compMul[i] = (decode[5 + 2 * i] - decode[4 + 2 * i]) / compMax;
  }

  // Functions come last, so the earlier returns have none to delete.
  return gfxParseShadingFunctions(dict, p->funcs, &p->nFuncs, true);
}

void deleteFunctions(Function **funcs, int nFuncs) {
  for (int i = 0; i < nFuncs; ++i) delete funcs[i];
}

// Both raw values are read before either output is written, so a point cut off by the end of the
// data leaves *x and *y untouched.
bool readPoint(MeshBitReader *reader, const MeshParams *p, double *x, double *y) {
  unsigned int xRaw, yRaw;
  if (!reader->getBits(p->coordBits, &xRaw) || !reader->getBits(p->coordBits, &yRaw)) {
    return false;
  }
  *x = p->xMin + xRaw * p->xMul;
  *y = p->yMin + yRaw * p->yMul;
  return true;
}

bool readColor(MeshBitReader *reader, const MeshParams *p, GfxFixedColor *color) {
  // Components past nComps must be zero, because the whole structure is later copied as a colour.
  memset(color, 0, sizeof(*color));
  for (int i = 0; i < p->nComps; ++i) {
    unsigned int raw;
    if (!reader->getBits(p->compBits, &raw)) return false;
    // With 1-bit components and a range of 0 to 1, raw 1 becomes 65536, which is 1.0. When the
    // shading has functions, c[0] holds the parameter t in this same format.
    color->c[i] = gfxSaturateToInt(raw * p->compMul[i] * 65536 + p->compMin[i] * 65536);
  }
  return true;
}

}  // namespace

//------------------------------------------------------------------------
// GfxGouraudTriangleShading
//------------------------------------------------------------------------

GfxGouraudTriangleShading::GfxGouraudTriangleShading(int type, GfxShadingVertex *vertices,
                                                     int nVertices, int (*triangles)[3],
                                                     int nTriangles, Function **funcs, int nFuncs)
    : GfxShading(type),
      vertices_(vertices),
      nVertices_(nVertices),
      triangles_(triangles),
      nTriangles_(nTriangles),
      nFuncs_(nFuncs) {
  // The object now owns the functions as well as both arrays, which must come from the gAllocArray
  // family because the destructor uses gFree.
  for (int i = 0; i < nFuncs_; ++i) funcs_[i] = funcs[i];
}

// Makes a deep copy: each object frees its own arrays and deletes its own functions, so sharing a
// pointer would release it twice.
GfxGouraudTriangleShading::GfxGouraudTriangleShading(const GfxGouraudTriangleShading &other)
    : GfxShading(other),
      nVertices_(other.nVertices_),
      nTriangles_(other.nTriangles_),
      nFuncs_(other.nFuncs_) {
  // An empty mesh still gets room for one element, so the allocation size is never zero.
  vertices_ = static_cast<GfxShadingVertex *>(
      gAllocArray(nVertices_ > 0 ? nVertices_ : 1, sizeof(GfxShadingVertex)));
  memcpy(vertices_, other.vertices_, nVertices_ * sizeof(GfxShadingVertex));
  triangles_ =
      static_cast<int(*)[3]>(gAllocArray(nTriangles_ > 0 ? nTriangles_ : 1, 3 * sizeof(int)));
  memcpy(triangles_, other.triangles_, nTriangles_ * 3 * sizeof(int));
  for (int i = 0; i < nFuncs_; ++i) funcs_[i] = other.funcs_[i]->copy();
}

GfxGouraudTriangleShading::~GfxGouraudTriangleShading() {
  gFree(vertices_);
  gFree(triangles_);
  deleteFunctions(funcs_, nFuncs_);
}

// Decodes all vertices in one pass and records triangles as indices into that list, so shared
// corners are stored once. Type 4 forms triangles while reading; type 5 forms them afterwards,
// when the number of rows is known. Returns null when the parameters or init fail; a mesh cut
// short is still kept, even with no triangles. The caller owns the result.
GfxGouraudTriangleShading *GfxGouraudTriangleShading::parse(int type, PdfDictionary *dict,
                                                            Stream *str) {
  MeshParams p;
  // Nothing has been allocated yet, so this return has no arrays to free.
  if (!readMeshParams(type, dict, &p)) return nullptr;

  int vertCap = 16, nVerts = 0;
  GfxShadingVertex *verts =
      static_cast<GfxShadingVertex *>(gAllocArray(vertCap, sizeof(GfxShadingVertex)));
  int triCap = 16, nTris = 0;
  int(*tris)[3] = static_cast<int(*)[3]>(gAllocArray(triCap, 3 * sizeof(int)));

  // Type 4 edge flags: 0 starts a new triangle, 1 continues from the last
  // triangle's second and third corners, 2 from its first and third.
  int state = 0;
  // Captures by reference because growing may move tris. The corners arrive by value, so indices
  // read from the last triangle stay valid across the move.
  auto addTriangle = [&](int a, int b, int c) {
    if (nTris == triCap) {
      triCap *= 2;
      tris = static_cast<int(*)[3]>(gReallocArray(tris, triCap, 3 * sizeof(int)));
    }
    tris[nTris][0] = a;
    tris[nTris][1] = b;
    tris[nTris][2] = c;
    ++nTris;
  };

  MeshBitReader reader(str);
  // Each vertex is built in a local and stored only when complete, so leaving the loop at any
  // point keeps verts consistent.
  while (nVerts < maxMeshVertices) {
    unsigned int flag = 0;
    if (type == 4 && !reader.getBits(p.flagBits, &flag)) break;
    GfxShadingVertex v;
    if (!readPoint(&reader, &p, &v.x, &v.y) || !readColor(&reader, &p, &v.color)) break;
    if (nVerts == vertCap) {
      vertCap *= 2;
      verts =
          static_cast<GfxShadingVertex *>(gReallocArray(verts, vertCap, sizeof(GfxShadingVertex)));
    }
    verts[nVerts++] = v;
    // Drops the padding bits left in the current byte; without this the next vertex would be read
    // from the wrong bit position.
    reader.flushBits();

    if (type == 4) {
      int last = nVerts - 1;
      // state counts the corners collected for a new triangle, and 3 means one is complete. The
      // flags of a new triangle's second and third vertices are read but not used.
      if (state < 2) {
        ++state;
      } else if (state == 2) {
        addTriangle(last - 2, last - 1, last);
        // From here on at least one triangle exists, so the branches below can use tris[nTris -
        // 1].
        state = 3;
      } else if (flag == 0) {
        // This vertex is the first corner of a new triangle, and the next two complete it.
        state = 1;
      } else if (flag == 1) {
        addTriangle(tris[nTris - 1][1], tris[nTris - 1][2], last);
      } else {
        // Any flag of 2 or more lands here.
        addTriangle(tris[nTris - 1][0], tris[nTris - 1][2], last);
      }
    }
  }
  reader.close();

  // Type 5: a lattice of rows of verticesPerRow vertices, two triangles per
  // cell; an incomplete last row is ignored.
  if (type == 5 && p.verticesPerRow >= 2) {
    int w = p.verticesPerRow;
    // With w = 3 and 7 vertices there are 2 full rows and vertex 6 is unused. The two cells give
    // triangles (0,1,3), (1,3,4), (1,2,4) and (2,4,5).
    int rows = nVerts / w;
    for (int r = 0; r + 1 < rows; ++r) {
      for (int j = 0; j + 1 < w; ++j) {
        int i = r * w + j;
        addTriangle(i, i + 1, i + w);
        addTriangle(i + 1, i + w, i + w + 1);
      }
    }
  }

  GfxGouraudTriangleShading *shading =
      new GfxGouraudTriangleShading(type, verts, nVerts, tris, nTris, p.funcs, p.nFuncs);
  // The shading already owns the arrays and functions, so deleting it releases everything after a
  // failed init.
  if (!shading->init(dict)) {
    delete shading;
    return nullptr;
  }
  return shading;
}

// Gives the colour to paint at a vertex: the stored components, or the functions evaluated at t,
// converted back from 16.16.
void GfxGouraudTriangleShading::vertexColor(const GfxShadingVertex *v, GfxFixedColor *color) {
  if (nFuncs_ > 0) {
    double in[funcMaxInputs] = {};
    in[0] = v->color.c[0] / 65536.0;
    gfxEvalShadingFunctions(funcs_, nFuncs_, in, color);
  } else {
    *color = v->color;
  }
}

// i must lie in 0 .. nTriangles_ - 1. Colours are worked out at each call, since the vertices keep
// t rather than the function results.
void GfxGouraudTriangleShading::getTriangle(int i, double *x0, double *y0, GfxFixedColor *color0,
                                            double *x1, double *y1, GfxFixedColor *color1,
                                            double *x2, double *y2, GfxFixedColor *color2) {
  const GfxShadingVertex *v0 = &vertices_[triangles_[i][0]];
  const GfxShadingVertex *v1 = &vertices_[triangles_[i][1]];
  const GfxShadingVertex *v2 = &vertices_[triangles_[i][2]];
  *x0 = v0->x;
  *y0 = v0->y;
  vertexColor(v0, color0);
  *x1 = v1->x;
  *y1 = v1->y;
  vertexColor(v1, color1);
  *x2 = v2->x;
  *y2 = v2->y;
  vertexColor(v2, color2);
}

//------------------------------------------------------------------------
// GfxPatchMeshShading
//------------------------------------------------------------------------

GfxPatchMeshShading::GfxPatchMeshShading(int type, GfxPatch *patches, int nPatches,
                                         Function **funcs, int nFuncs)
    : GfxShading(type), patches_(patches), nPatches_(nPatches), nFuncs_(nFuncs) {
  // Takes over the functions and the patch array; the destructor deletes the former and releases
  // the latter with gFree.
  for (int i = 0; i < nFuncs_; ++i) funcs_[i] = funcs[i];
}

void GfxPatchMeshShading::getParameterizedColor(double t, GfxFixedColor *color) {
  double in[funcMaxInputs] = {};
  in[0] = t;
  gfxEvalShadingFunctions(funcs_, nFuncs_, in, color);
}

// Width of the first function's domain, for example 100 for a domain of 0 to 100. Without
// functions, or when the width is zero or not finite, the result is 1, so it can be used as a
// divisor.
double GfxPatchMeshShading::getParameterSpan() {
  if (nFuncs_ == 0) return 1;
  double span = std::fabs(funcs_[0]->getDomainMax(0) - funcs_[0]->getDomainMin(0));
  return std::isfinite(span) && span > 0 ? span : 1;
}

GfxPatchMeshShading::GfxPatchMeshShading(const GfxPatchMeshShading &other)
    : GfxShading(other), nPatches_(other.nPatches_), nFuncs_(other.nFuncs_) {
  patches_ = static_cast<GfxPatch *>(gAllocArray(nPatches_ > 0 ? nPatches_ : 1, sizeof(GfxPatch)));
  // Patches hold their points and colours directly, so a byte copy is enough; functions need their
  // own copies.
  memcpy(patches_, other.patches_, nPatches_ * sizeof(GfxPatch));
  for (int i = 0; i < nFuncs_; ++i) funcs_[i] = other.funcs_[i]->copy();
}

GfxPatchMeshShading::~GfxPatchMeshShading() {
  gFree(patches_);
  deleteFunctions(funcs_, nFuncs_);
}

// Boundary positions in the order the points of a flag-0 patch come.
static const int patchBoundary[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                         {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
// Continues the point order after the boundary: the last four points of a type 7 patch go to these
// positions.
static const int patchInterior[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};

// The coefficient pattern of a Coons patch's interior point, written for
// P(1,1); the other three corners are its rotations.
static double coonsInterior(double p00, double p01, double p10, double p03, double p30, double p31,
                            double p13, double p33) {
  // The weights add up to 9, so moving all points moves the result equally. On an even grid where
  // each coordinate equals its first index, this gives (6 * 1 - 2 * 3 + 3 * (3 + 1) - 3) / 9 = 1,
  // as P(1,1) should.
  return (-4 * p00 + 6 * (p01 + p10) - 2 * (p03 + p30) + 3 * (p31 + p13) - p33) / 9;
}

// Reads only the 12 boundary values, so the order of the four assignments does not matter. Called
// once for x and once for y.
static void fillCoonsInterior(double (*v)[4]) {
  v[1][1] = coonsInterior(v[0][0], v[0][1], v[1][0], v[0][3], v[3][0], v[3][1], v[1][3], v[3][3]);
  v[1][2] = coonsInterior(v[0][3], v[0][2], v[1][3], v[0][0], v[3][3], v[3][2], v[1][0], v[3][0]);
  v[2][1] = coonsInterior(v[3][0], v[3][1], v[2][0], v[3][3], v[0][0], v[0][1], v[2][3], v[0][3]);
  v[2][2] = coonsInterior(v[3][3], v[3][2], v[2][3], v[3][0], v[0][3], v[2][0], v[0][2], v[0][0]);
}

// Reads each patch into local arrays, then places its points on a 4 by 4 grid, taking one edge
// from the patch before it when the flag says so. Type 6 interiors are computed at the end.
// Returns null when the parameters or init fail; otherwise the caller owns the result.
GfxPatchMeshShading *GfxPatchMeshShading::parse(int type, PdfDictionary *dict, Stream *str) {
  MeshParams p;
  if (!readMeshParams(type, dict, &p)) return nullptr;

  int cap = 16, n = 0;
  GfxPatch *list = static_cast<GfxPatch *>(gAllocArray(cap, sizeof(GfxPatch)));

  MeshBitReader reader(str);
  while (n < maxMeshPatches) {
    unsigned int flag;
    if (!reader.getBits(p.flagBits, &flag)) break;
    // Flags above 3 are sized like shared patches, so that dropping one leaves the reader at the
    // start of the next patch.
    int nPoints = flag == 0 ? (type == 6 ? 12 : 16) : (type == 6 ? 8 : 12);
    int nColors = flag == 0 ? 4 : 2;
    double xs[16], ys[16];
    GfxFixedColor colors[4];
    bool good = true;
    for (int i = 0; good && i < nPoints; ++i) good = readPoint(&reader, &p, &xs[i], &ys[i]);
    for (int i = 0; good && i < nColors; ++i) good = readColor(&reader, &p, &colors[i]);
    if (!good) break;
    reader.flushBits();

    // A patch that continues an edge needs a previous patch, and flags above
    // 3 name no edge: such patches are read and dropped.
    if (flag > 3 || (flag != 0 && n == 0)) continue;

    // Growing may move the list, so patch and prev must be taken after this step.
    if (n == cap) {
      cap *= 2;
      list = static_cast<GfxPatch *>(gReallocArray(list, cap, sizeof(GfxPatch)));
    }
    GfxPatch *patch = &list[n];
    // Index of the next unread point in xs and ys. It ends the boundary at 12 for a flag-0 patch
    // and at 8 for a shared one, which is where type 7 interior points begin.
    int next = 0;
    if (flag == 0) {
      for (int i = 0; i < 12; ++i, ++next) {
        patch->x[patchBoundary[i][0]][patchBoundary[i][1]] = xs[next];
        patch->y[patchBoundary[i][0]][patchBoundary[i][1]] = ys[next];
      }
      // color[i][j] belongs to the corner point (3i, 3j), so the four colours follow the corners
      // in boundary order.
      patch->color[0][0] = colors[0];
      patch->color[0][1] = colors[1];
      patch->color[1][1] = colors[2];
      patch->color[1][0] = colors[3];
    } else {
      // This is the last patch kept, as dropped ones never enter the list.
      const GfxPatch *prev = &list[n - 1];
      // The shared edge, as positions of the previous patch, in the order
      // they become (0,0) .. (0,3); then its two shared corner colours.
      static const int shared[3][4][2] = {{{0, 3}, {1, 3}, {2, 3}, {3, 3}},
                                          {{3, 3}, {3, 2}, {3, 1}, {3, 0}},
                                          {{3, 0}, {2, 0}, {1, 0}, {0, 0}}};
      static const int sharedColor[3][2][2] = {
          {{0, 1}, {1, 1}}, {{1, 1}, {1, 0}}, {{1, 0}, {0, 0}}};
      const int(*edge)[2] = shared[flag - 1];
      for (int j = 0; j < 4; ++j) {
        patch->x[0][j] = prev->x[edge[j][0]][edge[j][1]];
        patch->y[0][j] = prev->y[edge[j][0]][edge[j][1]];
      }
      const int(*corner)[2] = sharedColor[flag - 1];
      GfxFixedColor c00 = prev->color[corner[0][0]][corner[0][1]];
      GfxFixedColor c01 = prev->color[corner[1][0]][corner[1][1]];
      patch->color[0][0] = c00;
      patch->color[0][1] = c01;
      // Entries 0 to 3 of patchBoundary are the shared edge copied above, so the new points start
      // at entry 4.
      for (int i = 4; i < 12; ++i, ++next) {
        patch->x[patchBoundary[i][0]][patchBoundary[i][1]] = xs[next];
        patch->y[patchBoundary[i][0]][patchBoundary[i][1]] = ys[next];
      }
      patch->color[1][1] = colors[0];
      patch->color[1][0] = colors[1];
    }
    if (type == 7) {
      for (int i = 0; i < 4; ++i, ++next) {
        patch->x[patchInterior[i][0]][patchInterior[i][1]] = xs[next];
        patch->y[patchInterior[i][0]][patchInterior[i][1]] = ys[next];
      }
    } else {
      // Placeholders until the Coons fill below. Later patches copy only boundary points from this
      // one, so they never pick up these zeros.
      for (int i = 0; i < 4; ++i) {
        patch->x[patchInterior[i][0]][patchInterior[i][1]] = 0;
        patch->y[patchInterior[i][0]][patchInterior[i][1]] = 0;
      }
    }
    ++n;
  }
  reader.close();

  if (type == 6) {
    for (int i = 0; i < n; ++i) {
      fillCoonsInterior(list[i].x);
      fillCoonsInterior(list[i].y);
    }
  }

  GfxPatchMeshShading *shading = new GfxPatchMeshShading(type, list, n, p.funcs, p.nFuncs);
  if (!shading->init(dict)) {
    delete shading;
    return nullptr;
  }
  return shading;
}
