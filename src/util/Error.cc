#include "util/Error.h"

#include <cstdarg>
#include <cstdio>

void reportError(int pos, const char *fmt, ...) {
  // One lock for the whole line, so lines from different threads do not mix.
  flockfile(stderr);
  if (pos >= 0) {
    fprintf(stderr, "Error (%d): ", pos);
  } else {
    fprintf(stderr, "Error: ");
  }
  va_list args;
  va_start(args, fmt);
  vfprintf(stderr, fmt, args);
  va_end(args);
  fputc('\n', stderr);
  fflush(stderr);
  funlockfile(stderr);
}
