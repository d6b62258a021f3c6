// The process's private temporary folder.  Every temporary file of the library
// lives in it and is created exclusively, so no other user can plant or read
// one under a predictable name in a shared folder.  The folder holds a lock
// file locked for the life of the process; a folder of this user whose lock
// is free belonged to a process that died, and is removed when a later
// process makes its own.  Looking for such folders reads the whole base
// folder, so it is done at most once a minute for each user: the time of the
// last look is the modification time of an empty stamp file beside the
// folders.
#include "platform/kernel/win32.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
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
// The open lock file of the folder, or -1.
int lockFd = -1;

const char kDirPrefix[] = "tavi-";
const char kLockName[] = "lock";
// The stamp's name is kStampPrefix and the user's id: longer than a folder's
// name, so that it never looks like one.
const char kStampPrefix[] = "tavi-swept-";
// Seconds between two looks for stale folders.
const time_t kSweepInterval = 60;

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

// Removes the folders of this user under base whose lock file is there and
// free.  A folder without a lock file is left: its process may be making it.
void removeStaleDirs(const std::string &base) {
  DIR *d = opendir(base.c_str());
  if (!d) return;
  const size_t nameLength = strlen(kDirPrefix) + 6;
  while (dirent *e = readdir(d)) {
    if (strlen(e->d_name) != nameLength || strncmp(e->d_name, kDirPrefix, strlen(kDirPrefix)))
      continue;
    std::string dir = base + "/" + e->d_name;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    std::string lockPath = dir + "/" + kLockName;
    int fd = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) removeTree(dir);
    close(fd);
  }
  closedir(d);
}

std::string stampPath(const std::string &base) {
  return base + "/" + kStampPrefix + std::to_string(getuid());
}

// True when this user looked for stale folders under base less than
// kSweepInterval seconds ago.  Only a plain file of this user counts: a stamp
// that another user planted makes every start look, as without one.
bool sweptRecently(const std::string &base) {
  struct stat st;
  if (lstat(stampPath(base).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())
    return false;
  time_t now = time(nullptr);
  return st.st_mtime <= now && now - st.st_mtime < kSweepInterval;
}

// Records the time of a look in the stamp, made empty when missing.  Its
// bytes are never read or written, and a link in its place is not followed.
void markSwept(const std::string &base) {
  int fd = open(stampPath(base).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid()) futimens(fd, nullptr);
  close(fd);
}

// Puts a locked lock file into dir.  The file is locked under a passing name
// and then renamed, so that no other process ever sees it unlocked.
bool lockDir(const std::string &dir) {
  std::string templ = dir + "/lockXXXXXX";
  int fd = mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      rename(templ.c_str(), (dir + "/" + kLockName).c_str()) != 0) {
    close(fd);
    unlink(templ.c_str());
    return false;
  }
  lockFd = fd;
  return true;
}

}  // namespace

const char *platformTempDir() {
  std::lock_guard<std::mutex> lock(tempMutex);
  if (!tempDir[0]) {
    std::string base = baseTempDir();
    if (!sweptRecently(base)) {
      removeStaleDirs(base);
      markSwept(base);
    }
    std::string templ = base + "/" + kDirPrefix + "XXXXXX";
    // mkdtemp makes it with mode 0700
    if (templ.size() < sizeof(tempDir) && mkdtemp(templ.data())) {
      if (lockDir(templ))
        memcpy(tempDir, templ.c_str(), templ.size() + 1);
      else
        removeTree(templ);
    }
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
  if (lockFd >= 0) {
    close(lockFd);
    lockFd = -1;
  }
}
