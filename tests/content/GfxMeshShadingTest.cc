/*
 * Checks the parsing of mesh shadings: free-form and lattice triangles (types 4 and 5), and Coons
 * and tensor patches (types 6 and 7). Each test packs vertex or patch records into bytes with
 * BitWriter, and parseMesh joins them with a dictionary whose Decode array maps the raw integers
 * to coordinates and colours. The tests then look at the stored vertices, triangle indices or
 * patch points. Colours are in 16.16 fixed point, and most Decode ranges are chosen so that the
 * expected numbers can be read straight from the bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/GfxShading.h"
#include "content/GfxTestObjects.h"

namespace {

// Packs values most significant bit first, the way mesh data is stored.
class BitWriter {
 public:
  // Shifts the low bits of v into acc_ from the highest down, and moves acc_ to out_ whenever
  // eight have gathered. Between calls n_ is therefore 0 to 7. For example, put(0, 2) then put(3,
  // 4) leaves the six bits 000011 pending.
  BitWriter &put(unsigned long long v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = (acc_ << 1) | ((v >> i) & 1);
      if (++n_ == 8) {
        out_ += (char)acc_;
        acc_ = 0;
        n_ = 0;
      }
    }
    return *this;
  }
  // Pads to the next byte boundary with zeros.
  BitWriter &flush() {
    // At a boundary this must add nothing; without the test, n_ = 0 would append a whole zero
    // byte.
    if (n_) put(0, 8 - n_);
    return *this;
  }
  // Holds complete bytes only. Bits still waiting in acc_ are not part of it until flush or a
  // further put completes their byte.
  const std::string &bytes() const { return out_; }

 private:
  std::string out_;
  unsigned acc_ = 0;
  int n_ = 0;
};

// Parses the stream and hands ownership to the caller as the expected class. A rejected shading
// comes back as an empty pointer without a failure here, so callers assert on the result before
// using it.
template <class T>
std::unique_ptr<T> parseMesh(GfxTestObjects &t, const std::string &dict, const std::string &data) {
  GfxShading *sh = GfxShading::parse(t.stream(dict, data));
  if (sh) {
    EXPECT_TRUE(dynamic_cast<T *>(sh));
  }
  return std::unique_ptr<T>(static_cast<T *>(sh));
}

using Triangles = std::vector<std::vector<int>>;

// Copies the index triples into vectors so that whole meshes can be compared with ==. The numbers
// are positions in the vertex array, not coordinates.
Triangles trianglesOf(GfxGouraudTriangleShading *sh) {
  Triangles tris;
  for (int i = 0; i < sh->nTriangles_; ++i) {
    tris.push_back({sh->triangles_[i][0], sh->triangles_[i][1], sh->triangles_[i][2]});
  }
  return tris;
}

// One vertex takes six bytes: flag, x, y, red, green, blue. Coordinates decode to the byte value
// itself and components to byte / 255.
const char *const freeForm8 =
    "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
    "/BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1] >>";

TEST(GfxMeshShading, FreeFormTriangles) {
  BitWriter w;
  // The first three vertices make triangle (0, 1, 2). Flag 1 keeps the last two corners, so vertex
  // 3 gives (1, 2, 3). Flag 2 keeps the first and last corners, so vertex 4 gives (1, 3, 4).
  const int flags[5] = {0, 0, 0, 1, 2};
  for (int i = 0; i < 5; ++i)
    w.put(flags[i], 8).put(i * 10, 8).put(255, 8).put(255, 8).put(0, 8).put(i, 8);
  GfxTestObjects t;
  auto sh = parseMesh<GfxGouraudTriangleShading>(t, freeForm8, w.bytes());
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->getType(), 4);
  EXPECT_EQ(sh->nVertices_, 5);
  EXPECT_EQ(trianglesOf(sh.get()), (Triangles{{0, 1, 2}, {1, 2, 3}, {1, 3, 4}}));

  double x[3], y[3];
  GfxFixedColor c[3];
  // Triangle 2 is (1, 3, 4), so its third corner is vertex 4, with x = 4 * 10 and blue = 4 / 255.
  sh->getTriangle(2, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]);
  EXPECT_EQ(x[2], 40);
  EXPECT_EQ(y[2], 255);
  EXPECT_EQ(c[2].c[0], 0x10000);
  EXPECT_EQ(c[2].c[1], 0);
  EXPECT_EQ(c[2].c[2], (int)(4 / 255.0 * 65536));

  // A flag-0 vertex after a triangle starts a new one.
  BitWriter w2;
  // The zero flags on vertices 1, 2, 4 and 5 do not restart anything, since a started triangle
  // first takes its three vertices.
  const int flags2[6] = {0, 0, 0, 0, 0, 0};
  for (int f : flags2) w2.put(f, 8).put(1, 8).put(1, 8).put(0, 8).put(0, 8).put(0, 8);
  auto restart = parseMesh<GfxGouraudTriangleShading>(t, freeForm8, w2.bytes());
  ASSERT_TRUE(restart);
  EXPECT_EQ(trianglesOf(restart.get()), (Triangles{{0, 1, 2}, {3, 4, 5}}));

  std::unique_ptr<GfxShading> copy(sh->copy());
  // The copy must keep its own vertex and triangle arrays to survive this.
  sh.reset();
  auto *cp = static_cast<GfxGouraudTriangleShading *>(copy.get());
  EXPECT_EQ(trianglesOf(cp), (Triangles{{0, 1, 2}, {1, 2, 3}, {1, 3, 4}}));
  EXPECT_EQ(cp->vertices_[4].x, 40);
}

TEST(GfxMeshShading, VerticesStartOnByteBoundaries) {
  // 2 + 4 + 4 + 4 bits: each vertex ends inside its second byte.
  BitWriter w;
  // Each vertex has 14 bits, and flush adds two zero bits. A reader that did not skip them would
  // take the next flag from the padding, and every later field would be shifted.
  for (int i = 0; i < 4; ++i) w.put(0, 2).put(i, 4).put(15 - i, 4).put(15, 4).flush();
  // And a final vertex cut short: dropped.
  w.put(0, 2).put(7, 4);
  GfxTestObjects t;
  auto sh = parseMesh<GfxGouraudTriangleShading>(
      t,
      "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 4 /BitsPerComponent 4 "
      "/BitsPerFlag 2 /Decode [0 15 0 15 0 1] >>",
      w.bytes());
  ASSERT_TRUE(sh);
  ASSERT_EQ(sh->nVertices_, 4);
  // x is 3 and y is 15 - 3 = 12; Decode 0..15 over four bits leaves the raw values unchanged.
  EXPECT_EQ(sh->vertices_[3].x, 3);
  EXPECT_EQ(sh->vertices_[3].y, 12);
  EXPECT_EQ(sh->vertices_[3].color.c[0], 0x10000);
  EXPECT_EQ(sh->vertices_[3].color.c[1], 0);  // past the decoded components
  EXPECT_EQ(sh->nTriangles_, 1);              // the fourth vertex's flag 0 starts anew
}

TEST(GfxMeshShading, Lattice) {
  // Lattice vertices carry no flag, so a record is just x, y and gray. The triangles are returned
  // by value because the shading and its test objects end with the lambda.
  auto lattice = [](int nVertices, int perRow) {
    BitWriter w;
    for (int i = 0; i < nVertices; ++i) w.put(i, 8).put(i, 8).put(0, 8);
    GfxTestObjects t;
    auto sh = parseMesh<GfxGouraudTriangleShading>(
        t,
        "<< /ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
        "/VerticesPerRow " +
            std::to_string(perRow) + " /Decode [0 255 0 255 0 1] >>",
        w.bytes());
    EXPECT_TRUE(sh);
    return sh ? trianglesOf(sh.get()) : Triangles{};
  };
  Triangles twelve = lattice(12, 4);
  // Three rows of four have 2 * 3 = 6 cells, each split into two triangles, which makes 12. Cell 0
  // has the corners 0, 1, 4, 5 and gives (0, 1, 4) and (1, 4, 5).
  ASSERT_EQ(twelve.size(), 12u);
  EXPECT_EQ(twelve[0], (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(twelve[1], (std::vector<int>{1, 4, 5}));
  EXPECT_EQ(twelve[11], (std::vector<int>{7, 10, 11}));
  // The thirteenth vertex begins a row that is never completed, so it adds no triangles.
  EXPECT_EQ(lattice(13, 4), twelve);
  EXPECT_TRUE(lattice(7, 4).empty());  // one complete row
  // A row length below 2 has no cells. The shading still parses, as the lambda expects, and is
  // simply empty.
  EXPECT_TRUE(lattice(12, 1).empty());
  EXPECT_TRUE(lattice(12, -3).empty());
}

TEST(GfxMeshShading, FunctionsGiveTheColour) {
  BitWriter w;
  // With a Function, each vertex has one parameter in place of three colour components, although
  // the space is DeviceRGB. The Decode array is shorter to match.
  for (int i = 0; i < 3; ++i) w.put(0, 8).put(i, 8).put(i, 8).put(i == 2 ? 255 : 0, 8);
  GfxTestObjects t;
  auto sh = parseMesh<GfxGouraudTriangleShading>(
      t,
      "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 255 0 255 0 1] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
      w.bytes());
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->vertices_[2].color.c[0], 0x10000);  // the parameter t
  double x[3], y[3];
  GfxFixedColor c[3];
  // The function is applied here, not during parsing: the vertices keep the parameter, and
  // getTriangle returns the colour. Parameter 0 gives red and 1 gives blue.
  sh->getTriangle(0, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]);
  EXPECT_EQ(c[0].c[0], 0x10000);
  EXPECT_EQ(c[0].c[2], 0);
  EXPECT_EQ(c[2].c[0], 0);
  EXPECT_EQ(c[2].c[2], 0x10000);
}

TEST(GfxMeshShading, RejectedParameters) {
  const char *rest = " /ColorSpace /DeviceGray /Decode [0 1 0 1 0 1]";
  // Each entry breaks one rule: bit counts that are zero, too large, missing or real, a lattice
  // without VerticesPerRow, a short or non-numeric Decode, a Function that is no function, or an
  // unknown colour space.
  const std::string dicts[] = {
      std::string("/ShadingType 4 /BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8") + rest,
      std::string("/ShadingType 4 /BitsPerCoordinate 33 /BitsPerComponent 8 /BitsPerFlag 8") + rest,
      std::string("/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 0 /BitsPerFlag 8") + rest,
      std::string("/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8") + rest,
      std::string("/ShadingType 6 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 40") + rest,
      std::string("/ShadingType 5 /BitsPerCoordinate 8 /BitsPerComponent 8") + rest,
      std::string("/ShadingType 4 /BitsPerCoordinate 8.0 /BitsPerComponent 8 /BitsPerFlag 8") +
          rest,
      "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
      "/ColorSpace /DeviceGray /Decode [0 1 0 1 0]",
      "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
      "/ColorSpace /DeviceGray /Decode [0 1 0 1 0 (x)]",
      std::string("/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                  "/Function 5") +
          rest,
      "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
      "/ColorSpace /Bogus /Decode [0 1 0 1 0 1]",
  };
  for (const std::string &d : dicts) {
    SCOPED_TRACE(d);
    GfxTestObjects t;
    // The 64 zero bytes ensure that the dictionary, not a lack of data, is the cause of the
    // rejection.
    EXPECT_FALSE(GfxShading::parse(t.stream("<< " + d + " >>", std::string(64, '\0'))));
  }
  // 32-bit coordinates and components decode over the full range.
  BitWriter w;
  // The largest 32-bit value must map exactly to the upper Decode bound, 10. This takes a divisor
  // of 2^32 - 1, which cannot be formed by shifting a 32-bit 1 by 32 places.
  for (int i = 0; i < 3; ++i) w.put(0, 8).put(0xffffffffu, 32).put(0, 32).put(0xffffffffu, 32);
  GfxTestObjects t;
  auto wide = parseMesh<GfxGouraudTriangleShading>(
      t,
      "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 32 /BitsPerComponent 32 "
      "/BitsPerFlag 8 /Decode [0 10 0 10 0 1] >>",
      w.bytes());
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->vertices_[2].x, 10);
  EXPECT_EQ(wide->vertices_[2].color.c[0], 0x10000);
}

// Coons patches over a 0..3 grid, gray colours.
const char *const coons =
    "<< /ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
    "/BitsPerFlag 8 /Decode [0 3 0 3 0 255] >>";

// The twelve boundary points of the straight-edged square with x = column and
// y = row, in the order a flag-0 patch lists them.
void putSquareBoundary(BitWriter &w, int from = 0) {
  // The pairs are (row, column), while the data wants x first, so the loop writes the second
  // number before the first. The factor 85 spreads 0..3 over a byte: 85 * 3 = 255, and Decode 0..3
  // turns 85 back into 1.
  static const int order[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                   {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
  for (int i = from; i < 12; ++i) w.put(order[i][1] * 85, 8).put(order[i][0] * 85, 8);
}

TEST(GfxMeshShading, CoonsPatches) {
  BitWriter w;
  w.put(0, 8);
  putSquareBoundary(w);
  w.put(10, 8).put(20, 8).put(30, 8).put(40, 8).flush();  // A B C D
  // Flag 3: shares the previous patch's left edge and colours D and A.
  w.put(3, 8);
  putSquareBoundary(w, 4);
  w.put(50, 8).put(60, 8).flush();
  // A third patch cut short inside its points.
  w.put(0, 8).put(1, 8).put(2, 8);
  GfxTestObjects t;
  auto sh = parseMesh<GfxPatchMeshShading>(t, coons, w.bytes());
  ASSERT_TRUE(sh);
  ASSERT_EQ(sh->nPatches_, 2);

  const GfxPatch *p = sh->getPatch(0);
  // The first index is the row and the second the column, so x grows along the second index and y
  // along the first.
  EXPECT_EQ(p->x[0][3], 3);
  EXPECT_EQ(p->y[3][0], 3);
  // A bilinear square: the interior points fall at one and two thirds.
  EXPECT_NEAR(p->x[1][1], 1, 1e-12);
  EXPECT_NEAR(p->y[1][1], 1, 1e-12);
  EXPECT_NEAR(p->x[1][2], 2, 1e-12);
  EXPECT_NEAR(p->y[1][2], 1, 1e-12);
  EXPECT_NEAR(p->x[2][1], 1, 1e-12);
  EXPECT_NEAR(p->y[2][1], 2, 1e-12);
  EXPECT_NEAR(p->x[2][2], 2, 1e-12);
  EXPECT_NEAR(p->y[2][2], 2, 1e-12);
  // A, B, C and D go around the patch to color[0][0], [0][1], [1][1] and [1][0]. Decode 0..255
  // keeps the byte value, which makes each colour easy to trace.
  EXPECT_EQ(p->color[0][0].c[0], 10 * 65536);
  EXPECT_EQ(p->color[0][1].c[0], 20 * 65536);
  EXPECT_EQ(p->color[1][1].c[0], 30 * 65536);
  EXPECT_EQ(p->color[1][0].c[0], 40 * 65536);

  const GfxPatch *q = sh->getPatch(1);
  // Flag 3 starts the new patch with the old D and A. The two colours read, 50 and 60, therefore
  // fill the places of C and D.
  EXPECT_EQ(q->color[0][0].c[0], 40 * 65536);  // D
  EXPECT_EQ(q->color[0][1].c[0], 10 * 65536);  // A
  EXPECT_EQ(q->color[1][1].c[0], 50 * 65536);
  EXPECT_EQ(q->color[1][0].c[0], 60 * 65536);
  // Row 0 is the previous patch's (3,0), (2,0), (1,0), (0,0).
  EXPECT_EQ(q->x[0][0], 0);
  EXPECT_EQ(q->y[0][0], 3);
  EXPECT_EQ(q->y[0][3], 0);
  EXPECT_EQ(q->x[1][3], 3);  // the points read

  std::unique_ptr<GfxShading> copy(sh->copy());
  sh.reset();
  auto *cp = static_cast<GfxPatchMeshShading *>(copy.get());
  EXPECT_EQ(cp->nPatches_, 2);
  EXPECT_EQ(cp->getPatch(1)->color[0][0].c[0], 40 * 65536);
}

TEST(GfxMeshShading, PatchesWithoutAPlaceAreDropped) {
  BitWriter w;
  // A first patch with flag 1 has no previous patch.
  w.put(1, 8);
  putSquareBoundary(w, 4);
  w.put(1, 8).put(2, 8).flush();
  w.put(0, 8);
  putSquareBoundary(w);
  w.put(10, 8).put(20, 8).put(30, 8).put(40, 8).flush();
  // Flag 5 names no edge.
  w.put(5, 8);
  putSquareBoundary(w, 4);
  w.put(1, 8).put(2, 8).flush();
  // The edge comes from the last patch that was kept. The dropped flag-5 patch does not take its
  // place, so C = 30 and D = 40 are the colours of the flag-0 patch.
  w.put(2, 8);
  putSquareBoundary(w, 4);
  w.put(70, 8).put(80, 8).flush();
  GfxTestObjects t;
  auto sh = parseMesh<GfxPatchMeshShading>(t, coons, w.bytes());
  ASSERT_TRUE(sh);
  ASSERT_EQ(sh->nPatches_, 2);
  EXPECT_EQ(sh->getPatch(0)->color[0][0].c[0], 10 * 65536);
  // Flag 2 takes colours C and D.
  EXPECT_EQ(sh->getPatch(1)->color[0][0].c[0], 30 * 65536);
  EXPECT_EQ(sh->getPatch(1)->color[0][1].c[0], 40 * 65536);
  EXPECT_EQ(sh->getPatch(1)->color[1][0].c[0], 80 * 65536);
}

TEST(GfxMeshShading, TensorPatches) {
  BitWriter w;
  w.put(0, 8);
  putSquareBoundary(w);
  // Interior points given explicitly: (1,1), (1,2), (2,2), (2,1).
  w.put(10, 8).put(11, 8).put(12, 8).put(13, 8).put(14, 8).put(15, 8).put(16, 8).put(17, 8);
  w.put(1, 8).put(2, 8).put(3, 8).put(4, 8).flush();
  GfxTestObjects t;
  auto sh = parseMesh<GfxPatchMeshShading>(
      t,
      "<< /ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 255 0 255 0 255] >>",
      w.bytes());
  ASSERT_TRUE(sh);
  ASSERT_EQ(sh->nPatches_, 1);
  const GfxPatch *p = sh->getPatch(0);
  EXPECT_EQ(p->x[1][1], 10);
  EXPECT_EQ(p->y[1][1], 11);
  EXPECT_EQ(p->x[2][2], 14);
  EXPECT_EQ(p->y[2][1], 17);
  // Decode is 0..255 here, so the boundary byte 3 * 85 stays 255.
  EXPECT_EQ(p->x[0][3], 255);
  EXPECT_EQ(p->color[1][0].c[0], 4 * 65536);
}

}  // namespace
