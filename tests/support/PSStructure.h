// A cheap structural check of PostScript text: procedures, dictionaries and
// arrays open and close in order, every string closes and holds no raw line
// break, hex and base-85 strings hold only their own characters, comments
// end at a line end (never at a form feed, where an interpreter would start
// reading code), DSC comment lines are short 7-bit text, the resource
// comments pair up, %%Page ordinals count up from 1 and match %%Pages, and
// nothing follows %%EOF.  Font programs (a "_fx" sub-file up to its end
// line, or a whole font resource at Level 1) are code by design and are
// skipped; their end must be there, and they stand outside any procedure.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace pstest {

namespace detail {

inline bool startsWith(const std::string &s, const char *prefix) {
  return s.rfind(prefix, 0) == 0;
}

// The offset of the first line that starts with `prefix` at or after `from`
// (a line start), or npos.
inline size_t lineStarting(const std::string &ps, size_t from, const std::string &prefix) {
  for (size_t at = ps.find(prefix, from); at != std::string::npos; at = ps.find(prefix, at + 1)) {
    if (at == 0 || ps[at - 1] == '\n' || ps[at - 1] == '\r') return at;
  }
  return std::string::npos;
}

inline size_t lineEnd(const std::string &ps, size_t from) {
  size_t end = ps.find_first_of("\r\n", from);
  return end == std::string::npos ? ps.size() : end;
}

// Past the line break at `at` (CR, LF or CR LF).
inline size_t pastBreak(const std::string &ps, size_t at) {
  if (at < ps.size() && ps[at] == '\r') ++at;
  if (at < ps.size() && ps[at] == '\n') ++at;
  return at;
}

}  // namespace detail

// Empty when the text is sound; otherwise what is wrong.
inline std::string structuralFault(const std::string &ps) {
  using namespace detail;
  std::vector<char> open;  // '{', '[' or '<' (for "<<")
  int resources = 0, pageLines = 0, pagesValue = -1;
  size_t i = 0, n = ps.size();
  bool lineStart = true;
  while (i < n) {
    unsigned char ch = static_cast<unsigned char>(ps[i]);
    if (lineStart && ps.compare(i, 4, "_fx\n") == 0) {
      // A font program read as a sub-file up to the first end string.
      if (!open.empty()) return "a font program inside a procedure, array or dictionary";
      size_t end = ps.find("%TaviEndFont", i + 4);
      if (end == std::string::npos) return "a font program runs past the end";
      i = detail::lineEnd(ps, end);
      continue;
    }
    if (ch == '%') {
      size_t end = ps.find_first_of("\r\n\f", i);
      if (end == std::string::npos) end = n;
      if (end < n && ps[end] == '\f') return "a comment ends at a form feed";
      std::string line = ps.substr(i, end - i);
      if (lineStart && startsWith(line, "%%")) {
        if (line.size() > 255) return "a DSC comment line over 255 bytes";
        for (unsigned char c : line) {
          if ((c < 0x20 && c != '\t') || c >= 0x7f) return "a DSC comment line holds a raw byte";
        }
        if (startsWith(line, "%%BeginResource:")) {
          // A resource read from the file cannot sit inside a procedure or
          // a dictionary: it would run when that runs, or never.
          if (!open.empty()) return "a resource inside a procedure, array or dictionary";
          ++resources;
          if (startsWith(line, "%%BeginResource: font") && ps.compare(end, 5, "\n_fx\n") != 0) {
            // A font program written as it stands: skipped up to its end.
            size_t close = lineStarting(ps, end, "%%EndResource");
            if (close == std::string::npos) return "%%BeginResource without %%EndResource";
            i = close;
            continue;
          }
        } else if (startsWith(line, "%%EndResource")) {
          if (--resources < 0) return "%%EndResource without %%BeginResource";
        } else if (startsWith(line, "%%Page:")) {
          // "%%Page: label ordinal": the ordinal is the last word.
          size_t at = line.find_last_of(' ');
          if (std::atoi(line.c_str() + at + 1) != ++pageLines)
            return "%%Page ordinals out of order";
        } else if (startsWith(line, "%%Pages:") && line.find("(atend)") == std::string::npos) {
          pagesValue = std::atoi(line.c_str() + 8);
        } else if (line == "%%EOF") {
          if (pastBreak(ps, end) != n) return "text after %%EOF";
        }
      }
      i = end;
      continue;
    }
    lineStart = ch == '\n' || ch == '\r';
    // The image operators that read in-line data: the data (ASCII-encoded,
    // any characters) run to the line "%-EOD-".
    if (ch == '\n' && ((i >= 4 && ps.compare(i - 4, 5, "\n_im\n") == 0) ||
                       (i >= 5 && ps.compare(i - 5, 6, "\n_imm\n") == 0) ||
                       (i >= 5 && ps.compare(i - 5, 6, "\n_ims\n") == 0))) {
      size_t end = ps.find("\n%-EOD-\n", i);
      if (end == std::string::npos) return "image data without their end line";
      i = end + 1;
      continue;
    }
    // A rendered page's image (or a mask read with an image from an
    // array) reads its data from the file after the dictionary: base-85
    // data end at "~>", hexadecimal data at ">".
    if (ch == '\n' && i >= 9 && ps.compare(i - 9, 10, "\n>>\nimage\n") == 0 &&
        ps.find("/DataSource currentfile", ps.rfind("<<", i)) < i) {
      size_t dict = ps.rfind("<<", i);
      bool hex = dict != std::string::npos && ps.find("/ASCIIHexDecode", dict) < i &&
                 ps.find("/ASCII85Decode", dict) > i;
      size_t end = ps.find(hex ? ">" : "~>", i);
      if (end == std::string::npos) return "image data without their end marker";
      i = end + (hex ? 1 : 2);
      continue;
    }
    if ((ch < 0x20 && !std::isspace(ch)) || ch >= 0x7f) return "a raw byte outside strings";
    if (ch == '(') {
      int depth = 1;
      for (++i; i < n && depth > 0; ++i) {
        if (ps[i] == '\\') {
          ++i;
        } else if (ps[i] == '\n' || ps[i] == '\r') {
          return "a line break inside a string";
        } else if (ps[i] == '(') {
          ++depth;
        } else if (ps[i] == ')') {
          --depth;
        }
      }
      if (depth > 0) return "a string runs past the end";
      continue;
    }
    if (ch == '<' && ps.compare(i, 2, "<~") == 0) {
      size_t end = ps.find("~>", i + 2);
      if (end == std::string::npos) return "a base-85 string runs past the end";
      for (size_t k = i + 2; k < end; ++k) {
        unsigned char c = static_cast<unsigned char>(ps[k]);
        if (!std::isspace(c) && (c < '!' || c > 'u') && c != 'z')
          return "a base-85 string holds a foreign byte";
      }
      i = end + 2;
      continue;
    }
    if (ch == '<' && ps.compare(i, 2, "<<") == 0) {
      open.push_back('<');
      i += 2;
      continue;
    }
    if (ch == '>' && ps.compare(i, 2, ">>") == 0) {
      if (open.empty() || open.back() != '<') return "an unbalanced '>>'";
      open.pop_back();
      i += 2;
      continue;
    }
    if (ch == '<') {
      size_t end = ps.find('>', i);
      if (end == std::string::npos) return "a hex string runs past the end";
      for (size_t k = i + 1; k < end; ++k) {
        if (!std::isxdigit(static_cast<unsigned char>(ps[k])) &&
            !std::isspace(static_cast<unsigned char>(ps[k])))
          return "a hex string holds a non-hex byte";
      }
      i = end + 1;
      continue;
    }
    if (ch == ')') return "an unbalanced ')'";
    if (ch == '{' || ch == '[') open.push_back(static_cast<char>(ch));
    if (ch == '}' || ch == ']') {
      char want = ch == '}' ? '{' : '[';
      if (open.empty() || open.back() != want) return std::string("an unbalanced '") + ps[i] + "'";
      open.pop_back();
    }
    ++i;
  }
  if (!open.empty()) {
    return open.back() == '{'   ? "a procedure is not closed"
           : open.back() == '[' ? "an array is not closed"
                                : "a dictionary is not closed";
  }
  if (resources != 0) return "%%BeginResource without %%EndResource";
  if (pagesValue >= 0 && pagesValue != pageLines) return "%%Pages differs from the %%Page count";
  return "";
}

// Empty when the document structuring comments are sound; otherwise what
// is wrong.  The first line names the kind; the header ends once; bounding
// boxes are whole numbers; prolog and setup come once each, in order,
// before the pages; every page has its setup and its trailer before the
// next page; every "(atend)" value comes after "%%Trailer" when there is
// one; and every font resource the output defines is listed in the
// trailer's supplied resources.
inline std::string dscFault(const std::string &ps) {
  using namespace detail;
  if (!startsWith(ps, "%!PS-Adobe-3.0\n") && !startsWith(ps, "%!PS-Adobe-3.0 EPSF-3.0\n") &&
      !startsWith(ps, "%!PS-Adobe-3.0 Resource-Form\n"))
    return "the first line names no kind";
  std::vector<std::string> lines;
  for (size_t at = 0; at < ps.size();) {
    size_t end = lineEnd(ps, at);
    if (ps.compare(at, 2, "%%") == 0) lines.push_back(ps.substr(at, end - at));
    at = pastBreak(ps, end);
    if (at == end) ++at;
  }
  int endComments = 0, prolog = 0, endProlog = 0, setup = 0, endSetup = 0;
  bool inPage = false, inPageSetup = false, trailer = false;
  std::vector<std::string> atend, fonts, supplied, trailerKeys;
  bool inSupplied = false;
  for (const std::string &line : lines) {
    const std::string key = line.substr(0, line.find(':'));
    if (line != "%%+" && !startsWith(line, "%%+ ")) inSupplied = false;
    if (line == "%%EndComments") {
      ++endComments;
    } else if (startsWith(line, "%%BoundingBox:") && line.find("(atend)") == std::string::npos) {
      int count = 0;
      size_t at = 14;
      while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        size_t start = at;
        if (at < line.size() && line[at] == '-') ++at;
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
        if (at < line.size() && line[at] != ' ') return "a bounding box that is not whole numbers";
        if (at > start) ++count;
      }
      if (count != 4) return "a bounding box of other than four numbers";
    } else if (line == "%%BeginProlog") {
      if (++prolog > 1 || setup > 0) return "a second or late prolog";
    } else if (line == "%%EndProlog") {
      if (++endProlog != prolog) return "%%EndProlog without %%BeginProlog";
    } else if (line == "%%BeginSetup") {
      if (++setup > 1 || inPage) return "a second or late setup";
    } else if (line == "%%EndSetup") {
      if (++endSetup != setup) return "%%EndSetup without %%BeginSetup";
    } else if (startsWith(line, "%%Page:")) {
      if (inPage) return "a page without its trailer";
      if (setup != endSetup) return "a page inside the setup";
      inPage = inPageSetup = true;
    } else if (line == "%%BeginPageSetup") {
      if (!inPage) return "a page setup outside a page";
    } else if (line == "%%EndPageSetup") {
      if (!inPageSetup) return "%%EndPageSetup outside a page setup";
      inPageSetup = false;
    } else if (line == "%%PageTrailer") {
      if (!inPage) return "%%PageTrailer outside a page";
      inPage = false;
    } else if (line == "%%Trailer") {
      if (inPage) return "the trailer inside a page";
      trailer = true;
    } else if (startsWith(line, "%%BeginResource: font ")) {
      fonts.push_back(line.substr(22));
    } else if (startsWith(line, "%%DocumentSuppliedResources:") && trailer) {
      inSupplied = true;
    } else if (inSupplied && startsWith(line, "%%+ font ")) {
      supplied.push_back(line.substr(9));
    }
    if (line.find("(atend)") != std::string::npos) {
      atend.push_back(key);
    } else if (trailer) {
      trailerKeys.push_back(key);
    }
  }
  if (endComments != 1) return "the header does not end once";
  if (inPage && trailer) return "the last page has no trailer";
  if (trailer) {
    for (const std::string &key : atend) {
      bool found = false;
      for (const std::string &k : trailerKeys) found = found || k == key;
      if (!found) return key + " (atend) has no value in the trailer";
    }
    for (const std::string &font : fonts) {
      bool found = false;
      for (const std::string &f : supplied) found = found || f == font;
      if (!found) return "font " + font + " is not among the supplied resources";
    }
  }
  return "";
}

}  // namespace pstest
