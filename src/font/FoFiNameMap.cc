#include "font/FoFiNameMap.h"

#include <cstring>

namespace {

bool isSafeByte(unsigned char c) {
  return c >= 0x21 && c <= 0x7e && !strchr("()<>[]{}/%", c);
}

}  // namespace

bool FoFiNameMap::isSafeName(const char *name) {
  if (!name || !*name) return false;
  for (const char *p = name; *p; ++p) {
    if (!isSafeByte(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

std::string FoFiNameMap::safeFontName(const char *name) {
  std::string s;
  if (name) {
    for (const char *p = name; *p; ++p) {
      if (isSafeByte(static_cast<unsigned char>(*p))) s += *p;
    }
  }
  return s.empty() ? std::string("Font") : s;
}

std::string FoFiNameMap::commentText(const char *text) {
  std::string s = text ? text : "";
  for (char &c : s) {
    if (c == '\r' || c == '\n' || c == '\f') c = ' ';
  }
  return s;
}

void FoFiNameMap::addUsed(const char *name) {
  if (isSafeName(name)) used_.insert(name);
}

// For a safe name the result refers to scratch_, which the next safe name overwrites, so callers
// copy it. A null name and an empty one share one replacement.
const std::string &FoFiNameMap::nameFor(const char *name, const std::string &hint) {
  if (isSafeName(name)) {
    scratch_ = name;
    return scratch_;
  }
  std::string key = name ? name : "";
  auto it = generated_.find(key);
  if (it != generated_.end()) return it->second;
  std::string candidate = hint;
  // With "g41" and "g41_1" both taken, the loop settles on "g41_2".
  for (int n = 1; used_.count(candidate); ++n) candidate = hint + "_" + std::to_string(n);
  used_.insert(candidate);
  return generated_.emplace(key, candidate).first->second;
}
