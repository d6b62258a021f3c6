// Mesh shadings (types 4 to 7): the first two bytes choose the type and the
// bit widths, the rest is the mesh data.
#include <cstddef>
#include <cstdint>

#include "content/GfxShading.h"
#include "pdf/PdfObject.h"
#include "stream/MemStream.h"
#include "util/GMem.h"

// Turns the first two input bytes into a shading dictionary, attaches it to a stream of the
// remaining bytes and parses the result. A shading that parses is copied, and if it is a triangle
// mesh its triangles are read from the copy. The integer entries go in through addInt, which
// allocates a new key string for each.
static void addInt(PdfObject *dict, const char *key, int value) {
  PdfObject v;
  dict->dictAdd(gCopyString(key), v.initInt(value));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > (1 << 16)) return 0;
  static const int widths[] = {1, 2, 4, 8, 12, 16, 24, 32};
  int type = 4 + (data[0] & 3);
  PdfObject dict, v;
  dict.initDict(static_cast<CrossRefTable *>(nullptr));
  addInt(&dict, "ShadingType", type);
  dict.dictAdd(gCopyString("ColorSpace"), v.initName((data[0] & 4) ? "DeviceRGB" : "DeviceGray"));
  addInt(&dict, "BitsPerCoordinate", widths[data[1] & 7]);
  addInt(&dict, "BitsPerComponent", widths[(data[1] >> 3) & 7]);
  addInt(&dict, "BitsPerFlag", widths[(data[0] >> 3) & 3]);
  // The top two bits give 1, 4, 7 or 10; a lattice row needs at least 2 vertices, so 1 is an
  // invalid case.
  addInt(&dict, "VerticesPerRow", 1 + (data[1] >> 6) * 3);
  PdfObject decode, num;
  decode.initArray(nullptr);
  // Pairs for x, y and one colour value make 6 numbers; with three colour values they make 10. The
  // colour space has its own bit, so the two can disagree.
  int nDecode = (data[0] & 0x20) ? 6 : 10;
  for (int i = 0; i < nDecode; ++i) decode.arrayAdd(num.initReal(i & 1 ? 1.0 : 0.0));
  dict.dictAdd(gCopyString("Decode"), &decode);
  if (data[0] & 0x40) dict.dictAdd(gCopyString("Function"), v.initName("Identity"));

  PdfObject obj;
  obj.initStream(new MemStream(reinterpret_cast<const char *>(data + 2), 0,
                               static_cast<uint32_t>(size - 2), &dict));
  if (GfxShading *sh = GfxShading::parse(&obj)) {
    GfxShading *copy = sh->copy();
    if (auto *tri = dynamic_cast<GfxGouraudTriangleShading *>(copy)) {
      for (int i = 0; i < tri->getNTriangles(); ++i) {
        double x[3], y[3];
        GfxFixedColor c[3];
        tri->getTriangle(i, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]);
      }
    }
    delete copy;
    delete sh;
  }
  obj.free();
  return 0;
}
