// FoFiNameMap: glyph and font names as they may be written into PostScript.
//
// The font writers put names from font files and from PDF files after "/"
// and into comments. A name with white space, a delimiter or a byte outside
// the printable ASCII range would end the name early and let the rest of it
// be read as PostScript. Such a name is replaced by a generated one, the
// same every time the same name is asked for, and distinct from every name
// that is written as it stands.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

class FoFiNameMap {
 public:
  // True for a non-empty name of the bytes 0x21-0x7E without any of the
  // PostScript delimiters ()<>[]{}/%.
  static bool isSafeName(const char *name);
  // A font name with every unsafe byte left out ("Font" when none is left).
  static std::string safeFontName(const char *name);
  // Text for a "%" comment line: CR, LF and FF become blanks.
  static std::string commentText(const char *text);

  // Marks a name as written elsewhere, so no generated name takes it. Every
  // safe name in use must be added before the first nameFor call.
  void addUsed(const char *name);
  // The name to write for a name: itself when it is safe; otherwise a
  // generated name made of hint (a safe name) and, when that is taken, a
  // numbered suffix.
  const std::string &nameFor(const char *name, const std::string &hint);

 private:
  std::unordered_set<std::string> used_;
  std::unordered_map<std::string, std::string> generated_;
  std::string scratch_;
};
