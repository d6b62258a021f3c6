// The process's private temporary folder.  Every temporary file of the library
// lives in it and is created exclusively, so no other user can plant or read
// one under a predictable name in a shared folder.
#include "platform/win32.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex tempMutex;

// The folder's path, empty until made.  A plain array: the library's unload
// removes the folder, and at process exit that may come after the static
// destructors have run.
char tempDir[4096];

const char *baseTempDir() {
  for (const char *var : {"TMPDIR", "TMP", "TEMP"}) {
    const char *v = getenv(var);
    if (v && *v) return v;
  }
  return "/tmp";
}

void removeTree(const std::string &path) {
  if (DIR *d = opendir(path.c_str())) {
    while (dirent *e = readdir(d)) {
      if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
      std::string child = path + "/" + e->d_name;
      struct stat st;
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        removeTree(child);
      else
        unlink(child.c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

}  // namespace

const char *platformTempDir() {
  std::lock_guard<std::mutex> lock(tempMutex);
  if (!tempDir[0]) {
    std::string templ = std::string(baseTempDir()) + "/tavi-XXXXXX";
    // mkdtemp makes it with mode 0700
    if (templ.size() < sizeof(tempDir) && mkdtemp(templ.data()))
      memcpy(tempDir, templ.c_str(), templ.size() + 1);
  }
  return tempDir[0] ? tempDir : nullptr;
}

int platformCreateTempFile(const char *prefix, const char *suffix, char *path, size_t pathSize) {
  const char *dir = platformTempDir();
  if (!dir || !path || pathSize == 0) return -1;
  std::string pre = prefix ? prefix : "";
  std::string suf = suffix ? suffix : "";
  // Only plain names inside the folder.
  if (pre.find('/') != std::string::npos || suf.find('/') != std::string::npos) return -1;
  std::string templ = std::string(dir) + "/" + pre + "XXXXXX" + suf;
  if (templ.size() + 1 > pathSize) return -1;
  int fd = mkstemps(templ.data(), static_cast<int>(suf.size()));
  if (fd < 0) return -1;
  memcpy(path, templ.c_str(), templ.size() + 1);
  return fd;
}

void platformRemoveTempDir() {
  std::lock_guard<std::mutex> lock(tempMutex);
  if (tempDir[0]) {
    removeTree(tempDir);
    tempDir[0] = '\0';
  }
}
