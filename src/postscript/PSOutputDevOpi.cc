// OPI comments around XObjects that carry an OPI dictionary, by which a
// prepress server finds and replaces the image.  Every text taken from the
// document is escaped so that it stays inside its comment line.
#include <string>

#include "content/GraphicsState.h"
#include "pdf/PdfObject.h"
#include "postscript/PSOutputDev.h"
#include "util/GString.h"

namespace {

// A file specification's name: a string as it stands, or the first string
// of a dictionary's DOS, Mac, Unix and F entries.
bool getFileSpecName(PdfObject *spec, std::string *name) {
  // The length is passed along with the pointer, so a zero byte inside the name does not end the
  // copy.
  if (spec->isString()) {
    *name = std::string(spec->getString()->getCString(), spec->getString()->getLength());
    return true;
  }
  if (!spec->isDict()) return false;
  // The first key that holds a string wins, so DOS is taken before F when both are present; an
  // entry of another type is passed over.
  for (const char *key : {"DOS", "Mac", "Unix", "F"}) {
    ScopedPdfObject value;
    if (spec->dictLookup(key, &value)->isString()) {
      *name = std::string(value.getString()->getCString(), value.getString()->getLength());
      return true;
    }
  }
  return false;
}

// The caller must have checked isString first, since the type is not tested here.
std::string stringOf(PdfObject *obj) {
  return std::string(obj->getString()->getCString(), obj->getString()->getLength());
}

// The numbers of an array of exactly n elements (at least n with atLeast),
// or false.
bool numbers(PdfObject *array, int n, double *out, bool atLeast = false) {
  if (!array->isArray()) return false;
  int length = array->arrayGetLength();
  // With atLeast a longer array passes too, and only its first n elements are read.
  if (atLeast ? length < n : length != n) return false;
  for (int i = 0; i < n; ++i) {
    ScopedPdfObject item;
    // A failure here leaves out partly filled, so callers use it only after a true result.
    if (!array->arrayGet(i, &item)->isNum()) return false;
    out[i] = item.getNum();
  }
  return true;
}

std::string integer(double v) {
  // The negated test also catches NaN, for which both comparisons are false. Casting a value
  // outside the int range would be undefined, so such values become "0". Others are truncated
  // towards zero: 2.9 gives "2".
  if (!(v > -2147483647.0 && v < 2147483647.0)) return "0";
  return std::to_string(static_cast<int>(v));
}

}  // namespace

void PSOutputDev::writeCommentLine(const std::string &prefix, const std::string &text) {
  std::string escaped = dscText(text);
  // Prefix and text together take at most 254 bytes, and the newline makes 255. "%%MainImage: "
  // has 13 bytes and so leaves 241. The test keeps the unsigned subtraction from wrapping around.
  size_t room = prefix.size() < 254 ? 254 - prefix.size() : 0;
  if (escaped.size() > room) {
    // Cut before an escape sequence that would not fit whole.
    size_t cut = room;
    size_t slash = escaped.rfind('\\', cut);
    // An escape is taken as four bytes. With a cut at 241, a backslash at 237 ends exactly there
    // and stays, while one at 238 would need 242, so the text is cut before it.
    if (slash != std::string::npos && slash + 4 > cut) cut = slash;
    escaped.resize(cut);
  }
  write(prefix + escaped + "\n");
}

void PSOutputDev::mapToPageSpace(GraphicsState *state, double x, double y, double *px,
                                 double *py) const {
  const double *m = state->getCTM();
  // The point goes through the CTM first and that result through pageMatrix_. With a CTM of [2 0 0
  // 2 10 0], the point (3, 4) becomes (16, 8) before the second step.
  double dx = m[0] * x + m[2] * y + m[4], dy = m[1] * x + m[3] * y + m[5];
  const double *p = pageMatrix_;
  *px = p[0] * dx + p[2] * dy + p[4];
  *py = p[1] * dx + p[3] * dy + p[5];
}

void PSOutputDev::beginOpi(GraphicsState *state, PdfDictionary *opiDict) {
  if (!opi_ || capture_ || !opiDict) return;
  ScopedPdfObject dict;
  // A 2.0 entry takes precedence over a 1.3 one. endOpi tests in the same order, so that the
  // closing comments and operators match those written here.
  if (opiDict->lookup("2.0", &dict)->isDict()) {
    writeOpi20Comments(dict.getDict());
    return;
  }
  dict.free();
  if (opiDict->lookup("1.3", &dict)->isDict()) writeOpi13Comments(state, dict.getDict());
}

void PSOutputDev::endOpi(GraphicsState *, PdfDictionary *opiDict) {
  if (!opi_ || capture_ || !opiDict) return;
  ScopedPdfObject dict;
  if (opiDict->lookup("2.0", &dict)->isDict()) {
    // The counter shows that a gsave from writeOpi20Comments is still open; without it an
    // unmatched end would write a stray grestore.
    if (opi20Nest_ > 0) {
      write("%%EndIncludedImage\n%%EndOPI\ngrestore\n");
      --opi20Nest_;
    }
    return;
  }
  dict.free();
  if (opiDict->lookup("1.3", &dict)->isDict() && opi13Nest_ > 0) {
    // This restore pairs with the save at the start of writeOpi13Comments and also undoes the
    // opiMatrix2 definition, so an enclosing image gets its own value back.
    write("%%EndObject\nrestore\n");
    --opi13Nest_;
  }
}

void PSOutputDev::writeOpi20Comments(PdfDictionary *dict) {
  write("%%BeginOPI: 2.0\n%%Distilled\n");
  ScopedPdfObject obj;
  std::string name;
  if (getFileSpecName(dict->lookup("F", &obj), &name)) writeCommentLine("%%ImageFileName: ", name);
  obj.free();
  if (dict->lookup("MainImage", &obj)->isString())
    writeCommentLine("%%MainImage: ", stringOf(&obj));
  obj.free();
  double v[4];
  if (numbers(dict->lookup("Size", &obj), 2, v))
    write("%%ImageDimensions: " + num(v[0]) + " " + num(v[1]) + "\n");
  obj.free();
  if (numbers(dict->lookup("CropRect", &obj), 4, v)) {
    write("%%ImageCropRect: " + num(v[0]) + " " + num(v[1]) + " " + num(v[2]) + " " + num(v[3]) +
          "\n");
  }
  obj.free();
  if (dict->lookup("Overprint", &obj)->isBool())
    write(std::string("%%ImageOverprint: ") + (obj.getBool() ? "true" : "false") + "\n");
  obj.free();
  dict->lookup("Inks", &obj);
  if (obj.isName()) {
    writeCommentLine("%%ImageInks: ", obj.getName());
  } else if (obj.isArray() && obj.arrayGetLength() >= 1) {
    ScopedPdfObject first;
    if (obj.arrayGet(0, &first)->isName()) {
      // The first element is a name and the rest are pairs of ink string and amount. A length of 5
      // gives (5 - 1) / 2 = 2, and i takes 1 and 3; an unpaired last element is not read.
      int length = obj.arrayGetLength();
      std::string line =
          "%%ImageInks: " + dscText(first.getName()) + " " + std::to_string((length - 1) / 2);
      for (int i = 1; i + 1 < length; i += 2) {
        ScopedPdfObject ink, amount;
        if (obj.arrayGet(i, &ink)->isString() && obj.arrayGet(i + 1, &amount)->isNum()) {
          std::string item = " " + stringLiteral(stringOf(&ink)) + " " + num(amount.getNum());
          // The line ends at 255 bytes: inks past that are left out.
          if (line.size() + item.size() > 254) break;
          line += item;
        }
      }
      write(line.substr(0, 254) + "\n");
    }
  }
  obj.free();
  // This gsave stays open while the image is drawn; endOpi closes the included image, then the OPI
  // block, then the graphics state.
  write("gsave\n%%BeginIncludedImage\n");
  if (numbers(dict->lookup("IncludedImageDimensions", &obj), 2, v))
    write("%%IncludedImageDimensions: " + integer(v[0]) + " " + integer(v[1]) + "\n");
  obj.free();
  if (dict->lookup("IncludedImageQuality", &obj)->isNum())
    write("%%IncludedImageQuality: " + num(obj.getNum()) + "\n");
  ++opi20Nest_;
}

void PSOutputDev::writeOpi13Comments(GraphicsState *state, PdfDictionary *dict) {
  // The current matrix is kept in opiMatrix2 while the comments are written under opiMatrix. The
  // save stays open until endOpi.
  write("save\n/opiMatrix2 matrix currentmatrix def\nopiMatrix setmatrix\n");
  ScopedPdfObject obj;
  std::string name;
  if (getFileSpecName(dict->lookup("F", &obj), &name))
    writeCommentLine("%ALDImageFileName: ", name);
  obj.free();
  // Eight places are needed for Position; the shorter arrays reuse the front of the buffer.
  double v[8];
  if (numbers(dict->lookup("CropRect", &obj), 4, v)) {
    write("%ALDImageCropRect: " + integer(v[0]) + " " + integer(v[1]) + " " + integer(v[2]) + " " +
          integer(v[3]) + "\n");
  }
  obj.free();
  dict->lookup("Color", &obj);
  if (obj.isArray() && obj.arrayGetLength() == 5) {
    ScopedPdfObject colorant;
    double c[4];
    // Four numbers are followed by the colorant string. The string is checked first, and the loop
    // stops at the first element that is not a number, so c is read only when completely filled.
    bool ok = obj.arrayGet(4, &colorant)->isString();
    for (int i = 0; ok && i < 4; ++i) {
      ScopedPdfObject item;
      ok = obj.arrayGet(i, &item)->isNum();
      if (ok) c[i] = item.getNum();
    }
    if (ok) {
      std::string line = "%ALDImageColor: " + num(c[0]) + " " + num(c[1]) + " " + num(c[2]) + " " +
                         num(c[3]) + " " + stringLiteral(stringOf(&colorant));
      write(line.substr(0, 254) + "\n");
    }
  }
  obj.free();
  if (dict->lookup("ColorType", &obj)->isName())
    writeCommentLine("%ALDImageColorType: ", obj.getName());
  obj.free();
  if (numbers(dict->lookup("CropFixed", &obj), 4, v, true)) {
    write("%ALDImageCropFixed: " + num(v[0]) + " " + num(v[1]) + " " + num(v[2]) + " " + num(v[3]) +
          "\n");
  }
  obj.free();
  if (dict->lookup("GrayMap", &obj)->isArray()) {
    std::string line = "%ALDImageGrayMap:";
    int length = obj.arrayGetLength();
    for (int i = 0; i < length && i < 65536; ++i) {
      // A continuation line starts after every 16 values, which keeps lines short: 40 values break
      // before indexes 16 and 32 and give three lines.
      if (i > 0 && i % 16 == 0) line += "\n%%+";
      ScopedPdfObject item;
      line += ' ';
      // An element that is not a number is written as 0, so the values after it keep their places
      // in the map.
      line += obj.arrayGet(i, &item)->isNum() ? integer(item.getNum()) : "0";
    }
    write(line + "\n");
  }
  obj.free();
  if (dict->lookup("ID", &obj)->isString()) writeCommentLine("%ALDImageID: ", stringOf(&obj));
  obj.free();
  if (numbers(dict->lookup("ImageType", &obj), 2, v))
    write("%ALDImageType: " + integer(v[0]) + " " + integer(v[1]) + "\n");
  obj.free();
  if (dict->lookup("Overprint", &obj)->isBool())
    write(std::string("%ALDImageOverprint: ") + (obj.getBool() ? "true" : "false") + "\n");
  obj.free();
  if (numbers(dict->lookup("Position", &obj), 8, v)) {
    std::string line = "%ALDImagePosition:";
    // The eight numbers are four x, y pairs. Each is taken through the CTM to page space, so the
    // written position does not depend on the matrix in force at the image.
    for (int i = 0; i < 8; i += 2) {
      double x, y;
      mapToPageSpace(state, v[i], v[i + 1], &x, &y);
      line += ' ';
      line += num(x);
      line += ' ';
      line += num(y);
    }
    write(line + "\n");
  }
  obj.free();
  if (numbers(dict->lookup("Resolution", &obj), 2, v))
    write("%ALDImageResolution: " + num(v[0]) + " " + num(v[1]) + "\n");
  obj.free();
  if (numbers(dict->lookup("Size", &obj), 2, v))
    write("%ALDImageDimensions: " + integer(v[0]) + " " + integer(v[1]) + "\n");
  obj.free();
  if (dict->lookup("Tint", &obj)->isNum()) write("%ALDImageTint: " + num(obj.getNum()) + "\n");
  obj.free();
  if (dict->lookup("Transparency", &obj)->isBool())
    write(std::string("%ALDImageTransparency: ") + (obj.getBool() ? "true" : "false") + "\n");
  // The saved matrix must be back in force before the image is drawn, or it would be placed by
  // opiMatrix instead.
  write("%%BeginObject: image\nopiMatrix2 setmatrix\n");
  // endOpi writes its restore only while this count is above zero.
  ++opi13Nest_;
}
