#include "stream/ASCIIStreams.h"

#include <gtest/gtest.h>

#include <memory>

#include "StreamTestUtil.h"

using streamtest::memStream;
using streamtest::readAll;

TEST(ASCIIHexStreamTest, Decodes) {
  struct Case {
    const char *in;
    std::string out;
  } cases[] = {
      {"6162>", "ab"},
      {"6162", "ab"},           // end of the source instead of '>'
      {"616>", "a\x60"},        // an odd digit is the high half
      {"6 1\n6\v2 >zz", "ab"},  // white space anywhere, nothing after '>'
      {"4G>", "\x40"},          // a non-digit counts as 0
      {">", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    ASCIIHexStream s(memStream(c.in));
    EXPECT_EQ(readAll(&s), c.out) << c.in;
  }
}

TEST(ASCII85StreamTest, Decodes) {
  struct Case {
    const char *in;
    std::string out;
  } cases[] = {
      {"9jqo^~>", "Man "},
      {"z~>", std::string(4, '\0')},
      {"9j~>", "M"},  // a final group of two gives one byte
      {"9~>", ""},    // a single character gives nothing
      {"9j qo\n^ z~>", std::string("Man ") + std::string(4, '\0')},
      {"87cURDZ", "Hello"},  // the end of the source ends the last group
      {"", ""},
  };
  for (const Case &c : cases) {
    ASCII85Stream s(memStream(c.in));
    EXPECT_EQ(readAll(&s), c.out) << c.in;
  }
}

TEST(ASCIIStreamsTest, PeekAgreesWithRead) {
  ASCII85Stream s(memStream("9jqo^~>"));
  s.reset();
  EXPECT_EQ(s.peekByte(), 'M');
  EXPECT_EQ(s.peekByte(), 'M');
  EXPECT_EQ(s.readByte(), 'M');
  EXPECT_EQ(s.readByte(), 'a');
  ASCIIHexStream h(memStream("4142"));
  h.reset();
  EXPECT_EQ(h.peekByte(), 'A');
  EXPECT_EQ(h.readByte(), 'A');
  EXPECT_EQ(h.readByte(), 'B');
  EXPECT_EQ(h.peekByte(), -1);
}
