/*
 * Feeds short hand-made byte strings through the run-length decoder and compares all it delivers
 * with the expected output.
 */
#include "stream/RunLengthStream.h"

#include <gtest/gtest.h>

#include "StreamTestUtil.h"

using streamtest::bytes;
using streamtest::memStream;
using streamtest::readAll;

TEST(RunLengthStreamTest, Decodes) {
  // A length byte above 128 repeats the next byte 257 - n times: 254 gives three.
  struct Case {
    std::string in, out;
  } cases[] = {
      {bytes({2, 'a', 'b', 'c', 254, 'x', 128}), "abcxxx"},
      {bytes({2, 'a', 'b', 'c', 128, 0, 'z'}), "abc"},           // 128 ends the data
      {bytes({4, 'a', 'b'}), bytes({'a', 'b', 255, 255, 255})},  // cut inside a run
      {bytes({129}), std::string(128, '\xff')},
      {bytes({129, 'q'}), std::string(128, 'q')},
      {"", ""},
  };
  for (const Case &c : cases) {
    RunLengthStream s(memStream(c.in));
    EXPECT_EQ(readAll(&s), c.out);
  }
}
