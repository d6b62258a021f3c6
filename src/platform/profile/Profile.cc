// INI files, read the way the Windows private-profile functions read them.
#include "platform/kernel/win32.h"

#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Values are cut to this many characters, as the profile functions do.
const size_t kMaxValue = 32766;
// A larger file, or one that is no regular file (a device, a FIFO), is not
// read: it would be read without end or until memory runs out.
constexpr off_t kDefaultMaxFileBytes = 1 << 20;
std::atomic<off_t> maxFileBytes{kDefaultMaxFileBytes};

struct Line {
  std::string key;    // trimmed; empty for a line without "="
  std::string value;  // trimmed, quotes removed
  std::string raw;    // the whole trimmed line
};

struct Section {
  std::string name;
  std::vector<Line> lines;
};

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string unquote(const std::string &s) {
  if (s.size() >= 2 &&
      ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\''))) {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

std::vector<Section> readFile(LPCSTR fileName) {
  std::vector<Section> sections;
  if (!fileName) return sections;
  struct stat info;
  const off_t limit = maxFileBytes.load();
  if (stat(fileName, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) return sections;
  FILE *f = fopen(fileName, "rb");
  if (!f) return sections;
  std::string line;
  Section *current = nullptr;
  auto flush = [&]() {
    std::string t = trim(line);
    line.clear();
    if (t.empty() || t[0] == ';') return;
    if (t[0] == '[') {
      size_t close = t.find(']');
      sections.push_back(Section{
          trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
      current = &sections.back();
      return;
    }
    if (!current) return;
    Line l;
    l.raw = t;
    size_t eq = t.find('=');
    if (eq != std::string::npos) {
      l.key = trim(t.substr(0, eq));
      l.value = unquote(trim(t.substr(eq + 1)));
      if (l.value.size() > kMaxValue) l.value.resize(kMaxValue);
    }
    current->lines.push_back(std::move(l));
  };
  int c;
  off_t count = 0;
  // A file that grows while it is read is still read only up to the bound.
  while (count++ < limit && (c = fgetc(f)) != EOF) {
    if (c == '\n' || c == '\r') {
      flush();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  flush();
  fclose(f);
  return sections;
}

const Section *findSection(const std::vector<Section> &sections, LPCSTR name) {
  for (const Section &s : sections) {
    if (strcasecmp(s.name.c_str(), name) == 0) return &s;
  }
  return nullptr;
}

const Line *findKey(const Section *s, LPCSTR key) {
  if (!s) return nullptr;
  for (const Line &l : s->lines) {
    if (!l.key.empty() && strcasecmp(l.key.c_str(), key) == 0) return &l;
  }
  return nullptr;
}

// Copies one string cut to size - 1 characters.
DWORD copyString(const std::string &s, LPSTR buffer, DWORD size) {
  if (size == 0) return 0;
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// Copies a list of strings, each NUL-terminated, with a final NUL; a list
// that does not fit is cut, and the result is size - 2.
DWORD copyList(const std::vector<std::string> &items, LPSTR buffer, DWORD size) {
  if (size == 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  DWORD pos = 0;
  for (const std::string &item : items) {
    if (pos + item.size() + 2 > size) {
      // Fill what fits, then end the list.
      size_t room = size - 2 - pos;
      memcpy(buffer + pos, item.data(), room);
      buffer[size - 2] = '\0';
      buffer[size - 1] = '\0';
      return size - 2;
    }
    memcpy(buffer + pos, item.data(), item.size());
    pos += static_cast<DWORD>(item.size());
    buffer[pos++] = '\0';
  }
  buffer[pos] = '\0';
  if (pos == 0 && size > 1) buffer[1] = '\0';
  return pos;
}

}  // namespace

void platformSetProfileMaxBytes(int64_t bytes) {
  maxFileBytes = bytes > 0 ? static_cast<off_t>(bytes) : kDefaultMaxFileBytes;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  if (!buffer) return 0;
  std::vector<Section> sections = readFile(fileName);
  if (!section) {
    std::vector<std::string> names;
    for (const Section &s : sections) names.push_back(s.name);
    return copyList(names, buffer, size);
  }
  const Section *s = findSection(sections, section);
  if (!key) {
    std::vector<std::string> keys;
    if (s) {
      for (const Line &l : s->lines) {
        if (!l.key.empty()) keys.push_back(l.key);
      }
    }
    return copyList(keys, buffer, size);
  }
  if (const Line *l = findKey(s, key)) return copyString(l->value, buffer, size);
  // The default loses its trailing blanks.
  std::string def = defaultValue ? defaultValue : "";
  while (!def.empty() && def.back() == ' ') def.pop_back();
  return copyString(def, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
  if (!section || !key) return static_cast<UINT>(defaultValue);
  std::vector<Section> sections = readFile(fileName);
  const Line *l = findKey(findSection(sections, section), key);
  if (!l) return static_cast<UINT>(defaultValue);
  uint64_t v = 0;
  for (char c : l->value) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  }
  return static_cast<UINT>(v);
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
  if (!buffer || !section) return 0;
  std::vector<Section> sections = readFile(fileName);
  std::vector<std::string> lines;
  if (const Section *s = findSection(sections, section)) {
    for (const Line &l : s->lines) lines.push_back(l.key.empty() ? l.raw : l.key + "=" + l.value);
  }
  return copyList(lines, buffer, size);
}
