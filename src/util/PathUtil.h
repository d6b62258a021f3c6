// Small helpers for file paths and fixed-size dialog text.  Folders are
// separated by "/" on this system; grabPath and isAbsolutePath also know "\"
// and drive letters, as found in names written on other systems.
#pragma once

class GString;

// The HOME environment variable when it is set; else the folder of the
// program's executable, up to and including its last "/".
GString *getHomeDir();

// path + "/" + name, made absolute without touching the file system: a
// relative result is taken from the current folder, and "." and ".."
// components are resolved.  Writes the result back into path and returns it.
GString *appendToPath(GString *path, const char *name);

// The text before the last "/"; without one, before the last "\"; without
// either, up to and including the last ":"; without any, empty.
GString *grabPath(const char *path);

// True when the path starts with "/" or "\", or its second character is ":".
bool isAbsolutePath(const char *path);

// vsnprintf into a caller's buffer of 256 bytes.
void formatToBuffer256(char *buf, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
