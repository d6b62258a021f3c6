// Arbitrary bytes as a page's content stream, run by a page interpreter onto
// a device that overrides only the pure queries (so inline images are
// skipped by the defaults).  A fixed resource dictionary gives the names
// /F1, /G1, /CS1, /P1, /Sh1 and /Im1 something to find.
#include "content/ContentInterpreter.h"
#include "content/OutputDev.h"
#include "fuzz/FuzzSupport.h"
#include "pdf/PdfParser.h"
#include "pdf/PdfTokenizer.h"
#include "stream/MemStream.h"

namespace {

class NullOutputDev : public OutputDev {
 public:
  NullOutputDev() { purpose = purposeView; }
  bool isUpsideDown() override { return true; }
  bool wantsDrawChar() override { return true; }
  bool wantsType3Interpretation() override { return true; }
};

const char resourceText[] =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"
    " /ExtGState << /G1 << /ca 0.5 /BM [/Foo /Multiply] /OP true /TR /Identity"
    " /SMask << /S /Luminosity /BC [0.5] /G 5 >> >> >>"
    " /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <ff000000ff00>] /CS2 [/Pattern /DeviceGray] >>"
    " /Pattern << /P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray"
    " /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >> >>"
    " /XObject << /Im1 << /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB"
    " /BitsPerComponent 8 /Mask [0 1 0 1] /Length 12 >> stream\n"
    "abcdefghijkl\nendstream >> >>\n";

PdfObject *readResources() {
  PdfObject none;
  none.initNull();
  auto *mem = new MemStream(resourceText, 0, sizeof(resourceText) - 1, &none);
  PdfParser parser(nullptr, new PdfTokenizer(nullptr, mem), true);
  PdfObject *obj = new PdfObject();
  parser.readObject(obj);
  return obj;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 16)) return 0;
  static PdfObject *resources = readResources();
  PdfObject dict;
  dict.initNull();
  PdfObject content;
  content.initStream(
      new MemStream(reinterpret_cast<const char *>(data), 0, static_cast<uint32_t>(size), &dict));
  static const double box[4] = {0, 0, 612, 792};
  static const double crop[4] = {10, 10, 600, 780};
  NullOutputDev dev;
  ContentInterpreter *interp =
      new ContentInterpreter(nullptr, &dev, 1, resources->isDict() ? resources->getDict() : nullptr,
                             72, 72, box, crop, 0, 6, nullptr, nullptr);
  interp->drawContent(&content, true);
  delete interp;
  content.free();
  return 0;
}
