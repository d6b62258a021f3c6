// Builds PdfObjects from PDF syntax for the graphics-model tests, so that a
// case reads like the document it stands for:
//
//   GfxTestObjects t;
//   PdfObject *f = t.obj("<< /FunctionType 2 /Domain [0 1] /N 2 >>");
//   PdfObject *s = t.stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 2 mul }");
//
// Every object made is freed when the builder goes out of scope.  Supported:
// numbers, booleans, null, names, literal strings without escapes, hex
// strings, arrays, dictionaries and "n g R" references.
#pragma once

#include <deque>
#include <string>

#include "pdf/PdfObject.h"

class GfxTestObjects {
 public:
  GfxTestObjects() = default;
  ~GfxTestObjects();
  GfxTestObjects(const GfxTestObjects &) = delete;
  GfxTestObjects &operator=(const GfxTestObjects &) = delete;

  PdfObject *obj(const std::string &text);
  // A stream object over a copy of data, with the dictionary given.
  PdfObject *stream(const std::string &dictText, const std::string &data);

  // Parses text into out (which the caller then owns).
  static void parse(const std::string &text, PdfObject *out);

 private:
  std::deque<PdfObject> objs_;
  std::deque<std::string> buffers_;
};

// Bytes from a string of hex digits (white space ignored): "00 ff 80".
std::string hexBytes(const std::string &hex);
