// File names of the exports: the side folder of the XML export, the base
// name of the BMP page files, names from document data made into one safe
// path component, and the creation of the files.  Both "/" and "\" count as
// separators in the names given; the names made use "/".
#pragma once

#include <cstddef>
#include <string>

class ExportPath {
 public:
  // Longest component made from document data, in bytes.
  static constexpr size_t kMaxComponent = 200;

  // name as one path component: separators, control characters and DEL
  // become "_", the length is capped; an empty name, "." and ".." give
  // fallback.
  static std::string safeComponent(const std::string &name, const std::string &fallback);
  // The folder part of a path without its last separator; "." when the path
  // has none, "/" for a name right under the root.
  static std::string folderOf(const std::string &path);
  // The part after the last separator.
  static std::string lastComponent(const std::string &path);
  // The folder beside the output that holds the embedded images and fonts:
  // the output's folder, "ElementsOf." and the document's file name without
  // folder and last extension ("document" without a file name).
  static std::string sideFolder(const std::string &outputName, const char *documentName);
  // The output name cut at its last point, when that point lies inside the
  // last component after its first character.
  static std::string baseName(const std::string &outputName);

  // A new file for writing; -1 when it exists already, is a link or cannot
  // be made.
  static int createExclusive(const std::string &path);
  // A file for writing, truncated when it exists; with noFollow a link is
  // refused.
  static int createTruncated(const std::string &path, bool noFollow);
  // Writes all bytes; false on a write error.
  static bool writeAll(int fd, const void *data, size_t size);
  // Closes fd; false when writing or closing failed.
  static bool finish(int fd, bool ok);
};
