// Bytes as lower-case hexadecimal text and back, for test vectors.
#pragma once

#include <cstddef>
#include <string>

namespace hextest {

inline std::string hex(const unsigned char *p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The bytes of pairs of hexadecimal digits; a last odd digit is dropped.
inline std::string unhex(const std::string &s) {
  std::string v;
  for (size_t i = 0; i + 1 < s.size(); i += 2) v += (char)std::stoi(s.substr(i, 2), nullptr, 16);
  return v;
}

}  // namespace hextest
