// Shared helpers for the fuzz targets: reading a decoded stream to its end
// with a budget, so a target never runs away on a decompression bomb, and
// the settings and abort check of the page targets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/EngineSettings.h"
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

// Installs default engine settings once, before the first page.
inline void useDefaultEngineSettings() {
  static bool ready = (globalEngineSettings.store(new EngineSettings()), true);
  (void)ready;
}

// The abort check of a page: the interpreter polls it every few operators,
// and a budget of polls bounds the work on one page.  Set pagePolls to 0
// before each page.
inline int pagePolls;
inline int pagePollsSpent(void *) {
  return ++pagePolls > 2000;
}
