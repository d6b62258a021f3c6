/*
 * Checks line reading, skipping, block reads and the plain accessors through memory streams over
 * local data. The reading tests reset the stream first, and the order of their calls matters,
 * since each call continues where the one before it stopped.
 */
#include "stream/Stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "stream/MemStream.h"

namespace {

PdfObject *nullObj() {
  // Static storage keeps the returned pointer valid after the call; each thread has its own
  // object.
  static thread_local PdfObject o;
  return o.initNull();
}

}  // namespace

TEST(StreamTest, ReadLineSplitsOnEveryLineEnd) {
  const char data[] = "abc\r\ndef\rg\nh";
  MemStream s(data, 0, sizeof data - 1, nullObj());
  s.reset();
  char buf[16];
  EXPECT_STREQ(s.readLine(buf, sizeof buf), "abc");
  EXPECT_STREQ(s.readLine(buf, sizeof buf), "def");
  EXPECT_EQ(s.lookChar(), 'g');  // a lone CR leaves the next byte unread
  EXPECT_STREQ(s.readLine(buf, sizeof buf), "g");
  EXPECT_STREQ(s.readLine(buf, 1), "");  // no room: nothing consumed
  EXPECT_STREQ(s.readLine(buf, sizeof buf), "h");
  EXPECT_EQ(s.readLine(buf, sizeof buf), nullptr);
}

TEST(StreamTest, ReadLineCutsLongLines) {
  const char data[] = "abcdefg\n";
  MemStream s(data, 0, sizeof data - 1, nullObj());
  s.reset();
  char buf[4];
  // Four bytes hold three characters and the terminating NUL, so seven letters come out as 3 + 3 +
  // 1.
  EXPECT_STREQ(s.readLine(buf, sizeof buf), "abc");
  EXPECT_STREQ(s.readLine(buf, sizeof buf), "def");
  EXPECT_STREQ(s.readLine(buf, sizeof buf), "g");
  EXPECT_EQ(s.readLine(buf, sizeof buf), nullptr);
}

TEST(StreamTest, SkipAndBlockReadsStopAtTheEnd) {
  std::string data(10000, 'x');
  MemStream s(data.data(), 0, static_cast<uint32_t>(data.size()), nullObj());
  s.reset();
  EXPECT_EQ(s.skipBytes(0), 0u);
  EXPECT_EQ(s.skipBytes(9000), 9000u);
  EXPECT_EQ(s.getPosition(), 9000u);
  uint8_t buf[600];
  EXPECT_EQ(s.readBlock(buf, 600), 600);
  // Skipping 9000 and reading 600 leaves 10000 - 9600 = 400 bytes, so the count returned is
  // smaller than the one asked for.
  EXPECT_EQ(s.skipBytes(5000), 400u);
  EXPECT_EQ(s.readBlock(buf, 10), 0);
}

TEST(StreamTest, BaseStreamAnswers) {
  PdfObject dict;
  dict.initDict(static_cast<CrossRefTable *>(nullptr));
  MemStream s("", 0, 0, &dict);
  EXPECT_NE(s.getDictionary(), nullptr);
  EXPECT_FALSE(s.isBinary(false));
  EXPECT_TRUE(s.isBinary(true));
  EXPECT_EQ(s.getBaseStream(), &s);
  EXPECT_EQ(s.getUndecodedStream(), &s);
  EXPECT_EQ(s.getNextStream(), nullptr);
  EXPECT_EQ(s.readRawByte(), -1);
  MemStream bare("", 0, 0, nullObj());
  EXPECT_EQ(bare.getDictionary(), nullptr);
}
