// INI files read as the private-profile functions read them.
#include "platform/Profile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// One entry line of the file. Section headers are not kept here; readProfile puts their names in a
// separate list, so a section without entries is still known.
struct Line {
  std::string section;  // the section the line is in
  std::string key;      // empty for a line without "="
  std::string value;
  std::string text;  // the whole line, trimmed
};

// The casts matter: isspace is undefined for negative values, which a plain char above 0x7F can
// have.
std::string trim(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Removes one pair of the same quote character. The length test keeps a lone quote, which would
// otherwise match itself at both ends.
std::string unquote(const std::string &s) {
  if (s.size() >= 2 &&
      ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\'')))
    return s.substr(1, s.size() - 2);
  return s;
}

// The file's lines with their sections; section headers give a line with an
// empty key and text "[name]".
bool readProfile(const char *fileName, std::vector<Line> *lines,
                 std::vector<std::string> *sections) {
  if (!fileName) return false;
  FILE *f = fopen(fileName, "rb");
  if (!f) return false;
  std::string section;
  bool inSection = false;
  std::string raw;
  int c;
  // Handles the characters gathered in raw as one line and empties raw for the next. Blank lines
  // and lines starting with ";" leave no trace.
  auto finishLine = [&] {
    std::string t = trim(raw);
    raw.clear();
    if (t.empty() || t[0] == ';') return;
    if (t[0] == '[') {
      size_t close = t.find(']');
      // The name ends at the first "]" and is trimmed: "[ Font ] x" gives "Font". Without a "]"
      // the rest of the line is the name.
      section = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      inSection = true;
      sections->push_back(section);
      return;
    }
    // Entries before the first section header belong to no section and are dropped.
    if (!inSection) return;
    Line l;
    l.section = section;
    l.text = t;
    // Only the first "=" splits, so "a=b=c" has the key "a" and the value "b=c". The value is
    // trimmed before its quotes come off, so blanks inside the quotes survive.
    size_t eq = t.find('=');
    if (eq != std::string::npos) {
      l.key = trim(t.substr(0, eq));
      l.value = unquote(trim(t.substr(eq + 1)));
    }
    lines->push_back(l);
  };
  while ((c = fgetc(f)) != EOF) {
    // CR and LF each end a line; the empty line this makes between the two of a CRLF pair is
    // ignored by finishLine.
    if (c == '\n' || c == '\r')
      finishLine();
    else
      raw += static_cast<char>(c);
  }
  // The last line may lack a line end, so it is finished here.
  finishLine();
  fclose(f);
  return true;
}

// Copies a string cut to size - 1; the number copied.
DWORD copyString(const std::string &s, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// Copies a list of strings, each with its NUL, then a final NUL; cut lists
// answer size - 2 as the private-profile functions do.
DWORD copyList(const std::vector<std::string> &items, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  DWORD pos = 0;
  for (const std::string &s : items) {
    for (char c : s) {
      // Room for two NULs is kept at every step. "ab" and "cd" into 6 bytes: "ab", its NUL and "c"
      // fill positions 0 to 3, then "d" finds 4 + 2 >= 6, so positions 4 and 5 become NUL and the
      // answer is 4.
      if (pos + 2 >= size) {
        buffer[pos] = '\0';
        buffer[pos + 1] = '\0';
        return size - 2;
      }
      buffer[pos++] = c;
    }
    if (pos + 2 >= size) {
      buffer[pos] = '\0';
      buffer[pos + 1] = '\0';
      return size - 2;
    }
    buffer[pos++] = '\0';
  }
  // The answer counts each string's own NUL but not this one; an empty list writes one NUL and
  // answers 0.
  buffer[pos] = '\0';
  return pos;
}

// Searches in file order, so a section that appears twice acts as one and its earliest key wins.
// The pointer goes into lines and is valid only while that vector is unchanged.
const Line *findKey(const std::vector<Line> &lines, const char *section, const char *key) {
  for (const Line &l : lines)
    if (!l.key.empty() && !strcasecmp(l.section.c_str(), section) &&
        !strcasecmp(l.key.c_str(), key))
      return &l;
  return nullptr;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  std::vector<Line> lines;
  std::vector<std::string> sections;
  // A failed read is not an error here: the list queries then answer an empty list, and a key
  // query answers the default.
  bool read = readProfile(fileName, &lines, &sections);
  if (!section) {
    std::vector<std::string> names;
    for (const std::string &s : sections) {
      bool seen = false;
      // Names differing only in case count as one, kept in the first spelling and at the first
      // place.
      for (const std::string &n : names) seen = seen || !strcasecmp(n.c_str(), s.c_str());
      if (!seen) names.push_back(s);
    }
    return copyList(names, buffer, size);
  }
  if (!key) {
    std::vector<std::string> keys;
    for (const Line &l : lines) {
      if (l.key.empty() || strcasecmp(l.section.c_str(), section)) continue;
      bool seen = false;
      for (const std::string &k : keys) seen = seen || !strcasecmp(k.c_str(), l.key.c_str());
      if (!seen) keys.push_back(l.key);
    }
    return copyList(keys, buffer, size);
  }
  const Line *l = read ? findKey(lines, section, key) : nullptr;
  // A key that is present with an empty value gives the empty string, not the default.
  if (l) return copyString(l->value, buffer, size);
  std::string def = defaultValue ? defaultValue : "";
  while (!def.empty() && def.back() == ' ') def.pop_back();
  return copyString(def, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
  std::vector<Line> lines;
  std::vector<std::string> sections;
  if (!section || !key || !readProfile(fileName, &lines, &sections))
    return static_cast<UINT>(defaultValue);
  const Line *l = findKey(lines, section, key);
  if (!l) return static_cast<UINT>(defaultValue);
  const char *p = l->value.c_str();
  // "-5" gives 0 because of its sign, while "12px" gives 12 since the loop below stops at the
  // first other character.
  if (!isdigit(static_cast<unsigned char>(*p))) return 0;
  unsigned long long v = 0;
  for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
    v = v * 10 + static_cast<unsigned>(*p - '0');
    // Holding the value at the 32-bit maximum on each round also keeps the next multiplication
    // within 64 bits, however many digits follow.
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  }
  return static_cast<UINT>(v);
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
  std::vector<Line> lines;
  std::vector<std::string> sections;
  std::vector<std::string> items;
  if (section && readProfile(fileName, &lines, &sections)) {
    for (const Line &l : lines) {
      if (strcasecmp(l.section.c_str(), section)) continue;
      // Entries are rebuilt from their parts, so blanks around "=" and enclosing quotes are gone:
      // Name = "x y" becomes Name=x y. Repeated keys are all listed, and lines without a key are
      // given whole.
      items.push_back(l.key.empty() ? l.text : l.key + "=" + l.value);
    }
  }
  return copyList(items, buffer, size);
}
