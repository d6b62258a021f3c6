// Helpers for JBIG2 tests: decoding a stream (with or without globals) to
// its page bitmap with 1 = black, and reading PBM files.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "../StreamTestUtil.h"
#include "pdf/PdfObject.h"
#include "stream/jbig2/JBIG2Stream.h"
#include "support/Fixtures.h"

namespace jbig2test {

// The delivered bytes of a JBIG2Stream over data, complemented back to
// 1 = black.
inline std::vector<uint8_t> decodeBlack(const std::string &data,
                                        const std::string *globals = nullptr) {
  PdfObject g;
  if (globals) g.initStream(streamtest::memStream(*globals));
  JBIG2Stream s(streamtest::memStream(data), &g);
  g.free();
  std::vector<uint8_t> out = streamtest::readAllBytes(&s);
  for (uint8_t &b : out) b ^= 0xff;
  return out;
}

struct Pbm {
  int width = 0, height = 0;
  std::vector<uint8_t> raster;
};

inline Pbm readPbm(const std::string &path) {
  std::string f = readFile(path);
  Pbm p;
  size_t pos = 0;
  std::vector<std::string> fields;
  while (pos < f.size() && fields.size() < 3) {
    if (f[pos] == '#') {
      while (pos < f.size() && f[pos] != '\n') ++pos;
    } else if (isspace(static_cast<unsigned char>(f[pos]))) {
      ++pos;
    } else {
      size_t start = pos;
      while (pos < f.size() && !isspace(static_cast<unsigned char>(f[pos]))) ++pos;
      fields.push_back(f.substr(start, pos - start));
    }
  }
  if (fields.size() < 3 || fields[0] != "P4") return p;
  p.width = std::stoi(fields[1]);
  p.height = std::stoi(fields[2]);
  p.raster.assign(f.begin() + static_cast<long>(pos + 1), f.end());
  return p;
}

}  // namespace jbig2test
