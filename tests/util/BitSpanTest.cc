#include "util/BitSpan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

bool bitAt(const std::vector<uint8_t> &row, int x) {
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Every run of a 4-byte row, within one byte, across two and across more,
// set over a cleared row and cleared over a set one: exactly the run's bits
// change, whatever the row held.
TEST(BitSpan, SetsAndClearsExactlyTheRun) {
  const int width = 32;
  for (int x0 = 0; x0 <= width; ++x0) {
    for (int x1 = 0; x1 <= width; ++x1) {
      for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xa5}}) {
        std::vector<uint8_t> set(4, fill), cleared(4, static_cast<uint8_t>(~fill));
        const std::vector<uint8_t> setBefore = set, clearedBefore = cleared;
        setBitSpan(set.data(), x0, x1);
        clearBitSpan(cleared.data(), x0, x1);
        for (int x = 0; x < width; ++x) {
          bool inRun = x >= x0 && x < x1;
          ASSERT_EQ(bitAt(set, x), inRun || bitAt(setBefore, x)) << x0 << " " << x1 << " " << x;
          ASSERT_EQ(bitAt(cleared, x), !inRun && bitAt(clearedBefore, x))
              << x0 << " " << x1 << " " << x;
        }
      }
    }
  }
}

}  // namespace
