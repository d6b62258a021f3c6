/*
 * Checks the UTF-8 encoder at the code points where the encoded length changes, then with buffers
 * one byte too short. The encoder returns the number of bytes written, and 0 means that nothing
 * was written.
 */
#include "platform/kernel/Utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST(WriteUtf8, EncodesEachLengthAtItsBounds) {
  struct Case {
    uint32_t u;
    std::string bytes;  // empty: not encodable
  } cases[] = {
      {0x00, std::string(1, '\0')},
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},              // first two-byte
      {0xE9, "\xC3\xA9"},              // é
      {0x7FF, "\xDF\xBF"},             // last two-byte
      {0x800, "\xE0\xA0\x80"},         // first three-byte
      {0x20AC, "\xE2\x82\xAC"},        // €
      {0xFFFF, "\xEF\xBF\xBF"},        // last three-byte
      {0x10000, "\xF0\x90\x80\x80"},   // first four-byte
      {0x1F600, "\xF0\x9F\x98\x80"},   // an emoji
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},  // last code point
      {0x110000, ""},                  // past Unicode
      {0xFFFFFFFF, ""},
  };
  for (const Case &c : cases) {
    char buf[kMaxUtf8Bytes + 1] = {};
    int n = writeUtf8(c.u, buf, kMaxUtf8Bytes);
    // The string is built from the returned count, not from a terminator, so U+0000 counts as one
    // byte and differs from a refusal.
    EXPECT_EQ(std::string(buf, n), c.bytes) << std::hex << c.u;
  }
}

TEST(WriteUtf8, WritesNothingWhenTheBytesDoNotFit) {
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(writeUtf8(0x41, buf, 0), 0);
  EXPECT_EQ(writeUtf8(0xE9, buf, 1), 0);
  EXPECT_EQ(writeUtf8(0x20AC, buf, 2), 0);
  EXPECT_EQ(writeUtf8(0x1F600, buf, 3), 0);
  // After four refusals the buffer is untouched: a sequence is written whole or not at all.
  EXPECT_EQ(std::string(buf, 4), "xxxx");
  EXPECT_EQ(writeUtf8(0x20AC, buf, 3), 3);
}
