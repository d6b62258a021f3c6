// A glyph bitmap handed from the glyph layer to the rasteriser.  The glyph's
// origin lies x pixels right of the bitmap's left column and y rows below
// its top row, so a glyph drawn at (x0, y0) has its top-left pixel at
// (x0 - x, y0 - y).
#pragma once

#include <cstdint>

struct RenderedGlyph {
  int32_t x, y;
  int32_t w, h;
  int32_t antialiased;  // 1: a coverage byte per pixel; 0: 1 bit per pixel, high bit first
  uint8_t *data;        // h rows, top first: w bytes, or (w + 7) >> 3 bytes
  int32_t freeData;     // the receiver frees data (with gFree) after drawing
};
