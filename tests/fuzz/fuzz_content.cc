// Arbitrary bytes as a page's content stream, run by a page interpreter onto
// a device that overrides only the pure queries (so inline images are
// skipped by the defaults).  A fixed resource dictionary gives the names
// /F1, /G1 to /G4, /CS1, /CS2, /P1 to /P4, /Sh1 to /Sh7, /Im1, /Fm1 and /Fm2
// something to find: forms and groups, soft masks, tiling and shading
// patterns and shadings of every type.
#include "content/ContentInterpreter.h"
#include "content/OutputDev.h"
#include "fuzz/FuzzSupport.h"
#include "pdf/PdfParser.h"
#include "pdf/PdfTokenizer.h"
#include "stream/MemStream.h"

namespace {

// Answers yes to the three queries and leaves every other call to the defaults of OutputDev.
class NullOutputDev : public OutputDev {
 public:
  NullOutputDev() { purpose_ = purposeView; }
  bool isUpsideDown() override { return true; }
  bool wantsDrawChar() override { return true; }
  bool wantsType3Interpretation() override { return true; }
};

// Each /Length equals the byte count of its stream, as in "0 0 2 2 re f" with 12, so change the
// two together. In Sh4 a vertex is four bytes, flag, x, y and gray: 00640008 is the point (100, 0)
// with gray 8/255. Some values are out of the ordinary: G1 has the number 5 where the mask's form
// belongs, C1 in G3 is 1.5, Im1 has two Mask pairs for three colour components, and Fm1 ends with
// unbalanced Q and q operators.
const char resourceText[] =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /ExtGState <"
    "< /G1 << /ca 0.5 /BM [/Foo /Multiply] /OP true /TR /Identity /SMask << /S /Luminosity "
    "/BC [0.5] /G 5 >> >> /G2 << /SMask << /S /Alpha /G << /Subtype /Form /BBox [0 0 60 60]"
    " /Group << /S /Transparency /CS /DeviceGray >> /Length 20 >> stream\n0.5 g 0 0 40 40 re"
    " f\nendstream >> >> /G3 << /SMask << /S /Luminosity /TR << /FunctionType 2 /Domain [0 1"
    "] /C0 [0] /C1 [1.5] /N 1 >> /G << /Subtype /Form /BBox [0 0 60 60] /Group << /S /Trans"
    "parency /CS /DeviceRGB /I true >> /Length 25 >> stream\n1 1 0 rg 10 10 40 40 re f\nendst"
    "ream >> /BM /Luminosity /CA 0.25 >> /G4 << /SMask /None /BM /Multiply >> >> /ColorSpac"
    "e << /CS1 [/Indexed /DeviceRGB 1 <ff000000ff00>] /CS2 [/Pattern /DeviceGray] >> /Patte"
    "rn << /P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords"
    " [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >> /P2 << /PatternTyp"
    "e 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 40 /YStep 30 /Resources << >> /Len"
    "gth 12 >> stream\n0 0 2 2 re f\nendstream /P3 << /PatternType 1 /PaintType 1 /TilingType"
    " 1 /BBox [0 0 40 40] /XStep 50 /YStep 50 /Matrix [1 0.5 0 1 3 4] /Resources << /Shadin"
    "g << /Sh1 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [20 20 0 20 20 20] /Functio"
    "n << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [.9 0 .1] /N 1 >> >> >> >> /Length 7 "
    ">> stream\n/Sh1 sh\nendstream /P4 << /PatternType 2 /Matrix [2 0 0 2 5 5] /Shading << /S"
    "hadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 5 30 30 20] /Background [0 1 0] /BBox"
    " [0 0 80 80] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >"
    "> >> >> >> /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 "
    "50] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend"
    " [true true] >> /Sh2 << /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 10 80 60"
    " 40] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Extend [true "
    "true] >> /Sh3 << /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 0.02 0 0.02] /Matrix"
    " [5000 0 0 5000 0 0] /Function << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length"
    " 7 >> stream\n{ add }\nendstream >> /Sh4 << /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCo"
    "ordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1] /Filter /ASCII"
    "HexDecode /Length 27 >> stream\n00000000 00640008 00006418>\nendstream /Sh5 << /ShadingT"
    "ype 5 /VerticesPerRow 2 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent"
    " 8 /Decode [0 255 0 255 0 1] /Filter /ASCIIHexDecode /Length 28 >> stream\n000000 64000"
    "8 006410 646418>\nendstream /Sh6 << /ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoor"
    "dinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1] /Filter /ASCIIHe"
    "xDecode /Length 72 >> stream\n00 0000 001e 0046 0064 1e64 4664 6464 6446 641e 6400 4600"
    " 1e00 00100818>\nendstream /Sh7 << /ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoord"
    "inate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1] /Filter /ASCIIHex"
    "Decode /Length 92 >> stream\n00 0000 001e 0046 0064 1e64 4664 6464 6446 641e 6400 4600 "
    "1e00 2020 2040 4040 4020 00100818>\nendstream >> /XObject << /Im1 << /Subtype /Image /W"
    "idth 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 1 0 1] /Length 12"
    " >> stream\nabcdefghijkl\nendstream /Fm1 << /Subtype /Form /BBox [0 0 50 50] /Matrix [2 "
    "0 0 2 10 10] /Group << /S /Transparency /I true /CS /DeviceRGB >> /Resources << /ExtGS"
    "tate << /A << /ca 0.5 /BM /Screen >> >> >> /Length 35 >> stream\n/A gs 1 0 0 rg 0 0 30 "
    "30 re f Q Q q\nendstream /Fm2 << /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transpa"
    "rency >> /Length 23 >> stream\n/Fm1 Do /Sh2 sh /P3 scn\nendstream >> >>";

// Parses resourceText into a new object that the caller owns. The parser gets no cross-reference
// table, so the text must hold everything as direct objects, streams included, with no indirect
// references.
PdfObject *readResources() {
  PdfObject none;
  none.initNull();
  // The length leaves out the zero byte that ends the string literal.
  auto *mem = new MemStream(resourceText, 0, sizeof(resourceText) - 1, &none);
  PdfParser parser(nullptr, new PdfTokenizer(nullptr, mem), true);
  PdfObject *obj = new PdfObject();
  parser.readObject(obj);
  return obj;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Inputs above 64 KiB are skipped, which bounds the work of one run.
  if (size > (1 << 16)) return 0;
  // Parsed on the first accepted input and kept for the life of the process. All later inputs
  // share this object, so a run that changed it would make the results depend on the order of
  // inputs.
  static PdfObject *resources = readResources();
  PdfObject dict;
  dict.initNull();
  PdfObject content;
  content.initStream(
      new MemStream(reinterpret_cast<const char *>(data), 0, static_cast<uint32_t>(size), &dict));
  // The page is 612 by 792 points, US Letter, and the crop box lies inside it, so content can fall
  // on the page and yet outside the crop.
  static const double box[4] = {0, 0, 612, 792};
  static const double crop[4] = {10, 10, 600, 780};
  NullOutputDev dev;
  // If the text did not parse to a dictionary, the interpreter gets a null resource dictionary, as
  // getDict may only be asked of a dictionary.
  ContentInterpreter *interp =
      new ContentInterpreter(nullptr, &dev, 1, resources->isDict() ? resources->getDict() : nullptr,
                             72, 72, box, crop, 0, 6, nullptr, nullptr);
  interp->drawContent(&content, true);
  // The interpreter goes first, while the content object and the device it worked with still
  // exist.
  delete interp;
  content.free();
  return 0;
}
