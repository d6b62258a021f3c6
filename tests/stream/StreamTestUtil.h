// Helpers for stream tests: memory streams over test data that outlive the
// streams made on them, and reading a stream to its end.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pdf/PdfObject.h"
#include "stream/MemStream.h"

namespace streamtest {

// A MemStream over a copy of data; the copy lives as long as the test
// process, so filters may own the stream freely.
inline MemStream *memStream(const std::string &data) {
  static std::deque<std::string> keep;
  keep.push_back(data);
  PdfObject none;
  none.initNull();
  return new MemStream(keep.back().data(), 0, static_cast<uint32_t>(keep.back().size()), &none);
}

// A MemStream over the caller's bytes, which must outlive it.
inline MemStream *memStreamOver(const std::vector<uint8_t> &data) {
  PdfObject none;
  none.initNull();
  return new MemStream(reinterpret_cast<const char *>(data.data()), 0,
                       static_cast<uint32_t>(data.size()), &none);
}

// Resets s and reads it to the end with getChar, as bytes.
inline std::vector<uint8_t> readAllBytes(Stream *s) {
  s->reset();
  std::vector<uint8_t> out;
  int c;
  while ((c = s->getChar()) >= 0) out.push_back(static_cast<uint8_t>(c));
  s->close();
  return out;
}

// A null object for the dictionary of a stream made in a test.
inline PdfObject *nullObj() {
  static thread_local PdfObject o;
  return o.initNull();
}

// Reads s from where it stands to the end with getChar.
inline std::string readRest(Stream *s) {
  std::string out;
  int c;
  while ((c = s->getChar()) >= 0) out += static_cast<char>(c);
  return out;
}

// Resets s and reads it to the end with getChar.
inline std::string readAll(Stream *s) {
  s->reset();
  std::string out;
  int c;
  while ((c = s->getChar()) >= 0) out += static_cast<char>(c);
  s->close();
  return out;
}

inline std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

}  // namespace streamtest
