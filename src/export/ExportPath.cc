/*
 * Cuts path strings and wraps the POSIX calls that write a file. A descriptor goes from one of the
 * create functions through writeAll() to finish(), which has to be called after a failed write
 * too, since it closes the descriptor.
 */
#include "export/ExportPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

size_t lastSeparator(const std::string &path) {
  return path.find_last_of("/\\");
}

}  // namespace

std::string ExportPath::safeComponent(const std::string &name, const std::string &fallback) {
  std::string out;
  for (char c : name) {
    if (out.size() >= kMaxComponent) break;
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // unsigned, they are kept.
    unsigned char u = static_cast<unsigned char>(c);
    out += isSeparator(c) || u < 0x20 || u == 0x7f ? '_' : c;
  }
  if (out.empty() || out == "." || out == "..") return fallback;
  return out;
}

std::string ExportPath::folderOf(const std::string &path) {
  size_t sep = lastSeparator(path);
  if (sep == std::string::npos) return ".";
  // Cutting at position 0 would give an empty string instead of the root.
  if (sep == 0) return "/";
  return path.substr(0, sep);
}

std::string ExportPath::lastComponent(const std::string &path) {
  size_t sep = lastSeparator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string ExportPath::sideFolder(const std::string &outputName, const char *documentName) {
  std::string stem = documentName ? lastComponent(documentName) : std::string();
  size_t dot = stem.rfind('.');
  // A leading point is no extension: ".abc" stays whole, while "report.v2.pdf" becomes
  // "report.v2".
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  std::string folder = folderOf(outputName);
  if (folder != "/") folder += '/';
  return folder + "ElementsOf." + safeComponent(stem, "document");
}

std::string ExportPath::baseName(const std::string &outputName) {
  size_t sep = lastSeparator(outputName);
  size_t start = sep == std::string::npos ? 0 : sep + 1;
  size_t dot = outputName.rfind('.');
  // A point in a folder name does not count: "out.d/page" is returned unchanged, as is "out/.bmp".
  if (dot == std::string::npos || dot <= start) return outputName;
  return outputName.substr(0, dot);
}

int ExportPath::createExclusive(const std::string &path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

int ExportPath::createTruncated(const std::string &path, bool noFollow) {
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
  return open(path.c_str(), flags, 0644);
}

bool ExportPath::writeAll(int fd, const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    // A signal can interrupt the write before any byte is taken, so it is tried again. A short
    // write just moves p forward, and zero bytes written counts as failure, which keeps the loop
    // from spinning.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ExportPath::finish(int fd, bool ok) {
  // Closes whatever ok says; some write errors are reported only here.
  if (close(fd) != 0) ok = false;
  return ok;
}
