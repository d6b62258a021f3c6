/*
 * Wraps malloc, realloc and free so that a failed or oversized request throws GMemException, while
 * a request for zero bytes gives null. The array forms check the product first and then go through
 * gAlloc or gRealloc. With TAVI_FAIL_ALLOC defined, both of these also count their requests and
 * can be made to throw at a chosen one.
 */
#include "util/GMem.h"

#include <cstdlib>
#include <cstring>

#ifdef TAVI_FAIL_ALLOC
#include <atomic>
#endif

namespace {

constexpr int64_t kMaxAlloc = 0x7fffffff;

// The byte count of an array, or a throw when it does not fit in 31 bits.
// The division form cannot overflow whatever the operands are.
int64_t arrayBytes(int64_t count, int64_t size) {
  // Testing size first keeps the division from dividing by zero. The bound is slightly strict: for
  // size 4 the quotient is 536870911, and that count is already refused.
  if (size < 1 || count < 0 || count >= kMaxAlloc / size) throw GMemException();
  return count * size;
}

#ifdef TAVI_FAIL_ALLOC
std::atomic<int64_t> failAt{0};
std::atomic<int64_t> allocCount{0};
std::atomic<bool> failureFired{false};
std::atomic<bool> failureHandled{false};

// Counts one allocation and throws when it is the armed one.
void countAllocation() {
  // fetch_add returns the old value, so numbering starts at 1 and a failAt of 0 matches nothing.
  // After gSetAllocFailure(3) the third request throws and the fourth proceeds.
  int64_t n = allocCount.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n == failAt.load(std::memory_order_relaxed)) {
    failureFired.store(true, std::memory_order_relaxed);
    throw GMemException();
  }
}
#else
inline void countAllocation() {}
#endif

}  // namespace

#ifdef TAVI_FAIL_ALLOC
void gSetAllocFailure(int64_t n) {
  // Disarmed first and armed last, so the old target is gone before the count restarts.
  failAt.store(0, std::memory_order_relaxed);
  allocCount.store(0, std::memory_order_relaxed);
  failureFired.store(false, std::memory_order_relaxed);
  failureHandled.store(false, std::memory_order_relaxed);
  failAt.store(n, std::memory_order_relaxed);
}

int64_t gAllocCount() {
  return allocCount.load(std::memory_order_relaxed);
}

bool gAllocFailureFired() {
  return failureFired.load(std::memory_order_relaxed);
}

void gNoteAllocFailureHandled() {
  failureHandled.store(true, std::memory_order_relaxed);
}

bool gAllocFailureHandled() {
  return failureHandled.load(std::memory_order_relaxed);
}
#endif

void *gAlloc(int64_t n) {
  if (n == 0) return nullptr;
  if (n < 0 || n > kMaxAlloc) throw GMemException();
  countAllocation();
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
  countAllocation();
  // When this throws, realloc has left the old block intact and the caller still owns p.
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
  // Counting the NUL makes n at least 1, so an empty string yields a real block rather than null.
  size_t n = strlen(s) + 1;
  char *copy = static_cast<char *>(gAlloc(static_cast<int64_t>(n)));
  memcpy(copy, s, n);
  return copy;
}
