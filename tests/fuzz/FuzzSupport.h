// Shared helpers for the fuzz targets: reading a decoded stream to its end
// with a budget, so a target never runs away on a decompression bomb.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/Stream.h"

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
