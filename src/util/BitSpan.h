// Runs of bits in a packed 1-bit row, most significant bit first: bit x of
// the row is bit 7 - (x & 7) of byte x >> 3.  The run is [x0, x1) and must
// lie within the row (0 <= x0, x1 <= the row's width in bits); an empty or
// reversed run changes nothing.
#pragma once

#include <cstdint>
#include <cstring>

// Sets bits x0 .. x1 - 1 of the row to 1.
inline void setBitSpan(uint8_t *row, int x0, int x1) {
  if (x0 >= x1) return;
  int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  uint8_t m0 = static_cast<uint8_t>(0xff >> (x0 & 7));
  uint8_t m1 = static_cast<uint8_t>(0xff << (7 - ((x1 - 1) & 7)));
  if (b0 == b1) {
    row[b0] |= m0 & m1;
    return;
  }
  row[b0] |= m0;
  if (b1 > b0 + 1) memset(row + b0 + 1, 0xff, b1 - b0 - 1);
  row[b1] |= m1;
}

// Clears bits x0 .. x1 - 1 of the row to 0.
inline void clearBitSpan(uint8_t *row, int x0, int x1) {
  if (x0 >= x1) return;
  int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  uint8_t m0 = static_cast<uint8_t>(0xff >> (x0 & 7));
  uint8_t m1 = static_cast<uint8_t>(0xff << (7 - ((x1 - 1) & 7)));
  if (b0 == b1) {
    row[b0] &= static_cast<uint8_t>(~(m0 & m1));
    return;
  }
  row[b0] &= static_cast<uint8_t>(~m0);
  if (b1 > b0 + 1) memset(row + b0 + 1, 0, b1 - b0 - 1);
  row[b1] &= static_cast<uint8_t>(~m1);
}
