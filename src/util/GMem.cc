#include "util/GMem.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kMaxAlloc = 0x7fffffff;

// The byte count of an array, or a throw when it does not fit in 31 bits.
// The division form cannot overflow whatever the operands are.
int64_t arrayBytes(int64_t count, int64_t size) {
  if (size < 1 || count < 0 || count >= kMaxAlloc / size) throw GMemException();
  return count * size;
}

}  // namespace

void *gAlloc(int64_t n) {
  if (n == 0) return nullptr;
  if (n < 0 || n > kMaxAlloc) throw GMemException();
  void *p = malloc(static_cast<size_t>(n));
  if (!p) throw GMemException();
  return p;
}

void *gRealloc(void *p, int64_t n) {
  if (n == 0) {
    free(p);
    return nullptr;
  }
  if (n < 0 || n > kMaxAlloc) throw GMemException();
  void *q = p ? realloc(p, static_cast<size_t>(n)) : malloc(static_cast<size_t>(n));
  if (!q) throw GMemException();
  return q;
}

void *gAllocArray(int64_t count, int64_t size) {
  if (count == 0) return nullptr;
  return gAlloc(arrayBytes(count, size));
}

void *gReallocArray(void *p, int64_t count, int64_t size) {
  if (count == 0) {
    free(p);
    return nullptr;
  }
  return gRealloc(p, arrayBytes(count, size));
}

void gFree(void *p) {
  free(p);
}

char *gCopyString(const char *s) {
  if (!s) return nullptr;
  size_t n = strlen(s) + 1;
  char *copy = static_cast<char *>(gAlloc(static_cast<int64_t>(n)));
  memcpy(copy, s, n);
  return copy;
}
