// Shared helpers for the fuzz targets: reading a decoded stream to its end
// with a budget, so a target never runs away on a decompression bomb, and
// the settings and abort check of the page targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "config/EngineSettings.h"
#include "pdf/PdfObject.h"
#include "stream/Stream.h"
#include "util/GMem.h"

// Reads the stream to its end or until the budget of bytes is spent.
inline void drainStream(Stream *str, long budget = 1 << 24) {
  str->reset();
  uint8_t buf[4096];
  while (budget > 0) {
    int n = str->readBlock(buf, sizeof buf);
    if (n <= 0) break;
    budget -= n;
  }
  str->close();
}

// Installs default engine settings once, before the first page.
inline void useDefaultEngineSettings() {
  static bool ready = (installEngineSettings(std::make_shared<EngineSettings>()), true);
  (void)ready;
}

// The abort check of a page: the interpreter polls it every few operators,
// and a budget of polls bounds the work on one page.  Set pagePolls to 0
// before each page.
inline int pagePolls;
inline int pagePollsSpent(void *) {
  return ++pagePolls > 2000;
}

// Adds key: an array of the n values (integers or reals, as given).
template <typename T>
void addNumberArray(PdfObject *dict, const char *key, const T *values, int n) {
  PdfObject arr, num;
  arr.initArray(nullptr);
  for (int i = 0; i < n; ++i) {
    if constexpr (std::is_integral_v<T>) {
      arr.arrayAdd(num.initInt(values[i]));
    } else {
      arr.arrayAdd(num.initReal(values[i]));
    }
  }
  dict->dictAdd(gCopyString(key), &arr);
}
