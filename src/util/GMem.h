// Checked allocation for raw buffers.  Every failure (the heap is exhausted, a
// size is negative, or a count times a size reaches 0x7fffffff) throws
// GMemException; no function here returns null for a nonzero request.
//
// Sizes are taken as 64-bit integers so that a caller's size_t or 64-bit
// product is checked as it stands instead of being wrapped into 32 bits first.
#pragma once

#include <cstdint>
#include <exception>

// Thrown by value when an allocation fails or a size is invalid.
class GMemException : public std::exception {
 public:
  const char *what() const noexcept override { return "out of memory"; }
};

// n = 0 gives null; n < 0 or n > 0x7fffffff throws.
void *gAlloc(int64_t n);
// n = 0 frees p and gives null; a null p allocates.
void *gRealloc(void *p, int64_t n);
// count = 0 gives null; size < 1, count < 0 or count * size >= 0x7fffffff throws.
void *gAllocArray(int64_t count, int64_t size);
// count = 0 frees p and gives null; otherwise checked as gAllocArray.
void *gReallocArray(void *p, int64_t count, int64_t size);
// Frees a block from the functions above; null is allowed.
void gFree(void *p);
// A gAlloc copy of a NUL-terminated string with its NUL; null gives null.
char *gCopyString(const char *s);

// Called where a GMemException is caught and the work goes on in band (a
// smaller result in place of the one that did not fit).  The failing-
// allocation test build then accepts the export's ordinary result.
#ifdef TAVI_FAIL_ALLOC
void gNoteAllocFailureHandled();
#else
inline void gNoteAllocFailureHandled() {}
#endif

#ifdef TAVI_FAIL_ALLOC
// Test builds only: the n-th checked allocation from now on (counting every
// gAlloc, gRealloc, gAllocArray, gReallocArray and gCopyString that asks for
// bytes) throws GMemException as if the heap were exhausted; n = 0 disarms.
// Only that one allocation fails, so the code after it runs as usual.
void gSetAllocFailure(int64_t n);
// The checked allocations counted since the last gSetAllocFailure.
int64_t gAllocCount();
// True once the armed allocation has failed.
bool gAllocFailureFired();
// True once that failure was handled in band (gNoteAllocFailureHandled).
bool gAllocFailureHandled();
#endif
