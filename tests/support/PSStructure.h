// A cheap structural check of PostScript text: every procedure brace and
// every string (literal, hexadecimal or base-85) closes, no string runs past the end, and the DSC
// resource comments pair up.  It reads tokens only as far as those need.
#pragma once

#include <string>

namespace pstest {

// Empty when the text is sound; otherwise what is wrong.
inline std::string structuralFault(const std::string &ps) {
  int braces = 0, resources = 0;
  size_t i = 0, n = ps.size();
  bool lineStart = true;
  while (i < n) {
    char ch = ps[i];
    if (ch == '%') {
      size_t end = ps.find_first_of("\r\n", i);
      if (end == std::string::npos) end = n;
      std::string line = ps.substr(i, end - i);
      if (lineStart && line.rfind("%%BeginResource", 0) == 0) ++resources;
      if (lineStart && line.rfind("%%EndResource", 0) == 0 && --resources < 0)
        return "%%EndResource without %%BeginResource";
      i = end;
      continue;
    }
    lineStart = ch == '\n' || ch == '\r';
    if (ch == '(') {
      int depth = 1;
      for (++i; i < n && depth > 0; ++i) {
        if (ps[i] == '\\') {
          ++i;
        } else if (ps[i] == '(') {
          ++depth;
        } else if (ps[i] == ')') {
          --depth;
        }
      }
      if (depth > 0) return "a string runs past the end";
      continue;
    }
    if (ch == '<' && i + 1 < n && ps[i + 1] == '<') {
      i += 2;
      continue;
    }
    if (ch == '<' && i + 1 < n && ps[i + 1] == '~') {
      size_t end = ps.find("~>", i + 2);
      if (end == std::string::npos) return "a base-85 string runs past the end";
      for (size_t k = i + 2; k < end; ++k) {
        char c = ps[k];
        if (!(c >= '!' && c <= 'u') && c != 'z' && !isspace(static_cast<unsigned char>(c)))
          return "a base-85 string holds a byte outside its alphabet";
      }
      i = end + 2;
      continue;
    }
    if (ch == '<') {
      size_t end = ps.find('>', i);
      if (end == std::string::npos) return "a hex string runs past the end";
      for (size_t k = i + 1; k < end; ++k) {
        if (!isxdigit(static_cast<unsigned char>(ps[k])) &&
            !isspace(static_cast<unsigned char>(ps[k])))
          return "a hex string holds a non-hex byte";
      }
      i = end + 1;
      continue;
    }
    if (ch == ')') return "an unbalanced ')'";
    if (ch == '{') ++braces;
    if (ch == '}' && --braces < 0) return "an unbalanced '}'";
    ++i;
  }
  if (braces != 0) return "a procedure is not closed";
  if (resources != 0) return "%%BeginResource without %%EndResource";
  return "";
}

}  // namespace pstest
