/*
 * Keeps pointers in one array in which the first length of size slots are in use. append and
 * insert call grow when no slot is free; del closes the gap and may give one step of capacity
 * back.
 */
#include "util/GPtrList.h"

#include <cstring>

#include "util/GMem.h"

GPtrList::GPtrList() : data(nullptr), size(8), length(0), increment(0) {
  data = static_cast<void **>(gAllocArray(size, sizeof(void *)));
}

GPtrList::~GPtrList() {
  gFree(data);
}

void GPtrList::grow() {
  int64_t newSize = increment > 0 ? static_cast<int64_t>(size) + increment : 2 * int64_t{size};
  data = static_cast<void **>(gReallocArray(data, newSize, sizeof(void *)));
  size = static_cast<int>(newSize);
}

void GPtrList::append(void *p) {
  if (length >= size) grow();
  data[length++] = p;
}

void GPtrList::insert(int index, void *p) {
  if (length >= size) grow();
  if (index < length) {
    memmove(data + index + 1, data + index, static_cast<size_t>(length - index) * sizeof(void *));
  }
  data[index] = p;
  ++length;
}

void *GPtrList::del(int index) {
  void *p = data[index];
  if (index < length - 1) {
    memmove(data + index, data + index + 1,
            static_cast<size_t>(length - index - 1) * sizeof(void *));
  }
  --length;
  // With increment 0 and size 8, the deletion that leaves 4 entries shrinks the array to 4. At
  // size 1 the step is 0, so halving stops there.
  int step = increment > 0 ? increment : size / 2;
  if (step > 0 && size - length >= step) {
    size -= step;
    data = static_cast<void **>(gReallocArray(data, size, sizeof(void *)));
  }
  return p;
}
