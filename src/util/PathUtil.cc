/*
 * Builds and splits path text and formats short strings. getHomeDir and grabPath return a new
 * GString that the caller must delete, while appendToPath edits and returns the one it was given.
 * Components are resolved purely as text, so symbolic links are not followed and missing folders
 * go unnoticed.
 */
#include "util/PathUtil.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/win32.h"
#include "util/GString.h"

GString *getHomeDir() {
  if (const char *home = getenv("HOME")) return new GString(home);
  char buf[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  // buf has one element more than MAX_PATH, so a name that fills the limit still gets its
  // terminator; a length of 0 gives an empty string.
  buf[n < MAX_PATH ? n : MAX_PATH] = '\0';
  const char *slash = strrchr(buf, '/');
  return slash ? new GString(buf, static_cast<int>(slash - buf + 1)) : new GString();
}

GString *appendToPath(GString *path, const char *name) {
  std::string joined(path->getCString(), path->getLength());
  joined += '/';
  joined += name;
  if (joined[0] != '/') {
    std::vector<char> cwd(4096);
    while (!getcwd(cwd.data(), cwd.size())) {
      // Only a buffer that is too small is worth another try: the size doubles from 4096 up to 1
      // MiB, and any other error gives up at once.
      if (errno != ERANGE || cwd.size() >= (1u << 20)) {
        cwd.clear();
        break;
      }
      cwd.resize(cwd.size() * 2);
    }
    // Without a current folder the joined path stays relative.
    if (!cwd.empty()) {
      std::string absolute(cwd.data());
      absolute += '/';
      absolute += joined;
      joined.swap(absolute);
    }
  }

  // Resolve the components: "" and "." vanish, ".." drops the one before it
  // (and stays at the root).  A trailing "/" is kept, as it names a folder.
  bool absolute = joined[0] == '/';
  bool trailingSlash = joined.size() > 1 && joined.back() == '/';
  std::vector<std::string_view> parts;
  // The parts are views into joined, so joined must stay unchanged until they have been copied
  // into path.
  std::string_view rest(joined);
  while (true) {
    size_t end = rest.find('/');
    std::string_view part = rest.substr(0, end);
    if (part == "..") {
      // "/a/b" with "../c" drops b and gives "/a/c"; a relative "../x" has nothing to drop, so its
      // ".." is kept.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  path->clear();
  if (absolute) path->appendChar('/');
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) path->appendChar('/');
    path->appendBytes(parts[i].data(), static_cast<int>(parts[i].size()));
  }
  // Without parts the root is already written as "/", and a second slash would make it "//".
  if (trailingSlash && !parts.empty()) path->appendChar('/');
  if (path->getLength() == 0) path->appendChar('.');
  return path;
}

GString *grabPath(const char *path) {
  if (const char *p = strrchr(path, '/')) return new GString(path, static_cast<int>(p - path));
  if (const char *p = strrchr(path, '\\')) return new GString(path, static_cast<int>(p - path));
  if (const char *p = strrchr(path, ':')) return new GString(path, static_cast<int>(p + 1 - path));
  return new GString();
}

bool isAbsolutePath(const char *path) {
  return path[0] == '/' || path[0] == '\\' || (path[0] != '\0' && path[1] == ':');
}

void formatToBuffer256(char *buf, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vsnprintf(buf, 256, fmt, args);
  va_end(args);
}
