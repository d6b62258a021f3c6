#include "stream/MemStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "stream/EmbedStream.h"

namespace {

PdfObject *nullObj() {
  static thread_local PdfObject o;
  return o.initNull();
}

std::string readAll(Stream *s) {
  std::string out;
  int c;
  while ((c = s->getChar()) >= 0) out += static_cast<char>(c);
  return out;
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
  EXPECT_EQ(s.skipBytes(5000), 400u);
  EXPECT_EQ(s.readBlock(buf, 10), 0);
}

TEST(MemStreamTest, SetPositionClampsToItsRange) {
  const char data[] = "0123456789";
  MemStream s(data, 2, 6, nullObj());  // "234567"
  s.reset();
  EXPECT_EQ(s.getChar(), '2');
  s.setPosition(0, 0);
  EXPECT_EQ(s.getPosition(), 2u);
  s.setPosition(100, 0);
  EXPECT_EQ(s.getChar(), -1);
  s.setPosition(2, -1);
  EXPECT_EQ(s.getChar(), '6');
  // Counted back past the start: lands on the start, not the end.
  s.setPosition(1000, -1);
  EXPECT_EQ(s.getPosition(), 2u);
  EXPECT_EQ(s.getChar(), '2');
  s.setPosition(0xffffffffu, -1);
  EXPECT_EQ(s.getPosition(), 2u);
}

TEST(MemStreamTest, SubstreamsStayInsideTheParent) {
  const char data[] = "0123456789";
  MemStream s(data, 0, 10, nullObj());
  struct Case {
    uint32_t start;
    bool limited;
    uint32_t length;
    const char *expect;
  } cases[] = {
      {3, true, 4, "3456"},
      {3, false, 0, "3456789"},     // not limited: to the parent's end
      {8, true, 10, "89"},          // too long: to the parent's end
      {10, true, 5, ""},            // at the end
      {11, true, 5, ""},            // past the end: empty, no wrap
      {0xfffffff0u, false, 0, ""},  // far past the end
      {5, true, 0xfffffffeu, "56789"},
  };
  for (const Case &c : cases) {
    std::unique_ptr<Stream> sub(s.makeSubstream(c.start, c.limited, c.length, nullObj()));
    sub->reset();
    EXPECT_EQ(readAll(sub.get()), c.expect) << c.start << " " << c.length;
  }
}

TEST(MemStreamTest, MoveStartShiftsTheFirstByte) {
  const char data[] = "junk%PDF";
  MemStream s(data, 0, 8, nullObj());
  s.moveStart(4);
  EXPECT_EQ(s.getStartOffset(), 4u);
  s.reset();
  EXPECT_EQ(readAll(&s), "%PDF");
  s.moveStart(100);  // clamped to the length
  s.reset();
  EXPECT_EQ(readAll(&s), "");
}

TEST(EmbedStreamTest, LimitedWindowOnTheParent) {
  const char data[] = "abcdefgh";
  MemStream parent(data, 0, 8, nullObj());
  parent.reset();
  parent.getChar();
  EmbedStream e(&parent, nullObj(), true, 3);
  EXPECT_EQ(e.getKind(), strWeird);
  EXPECT_EQ(e.getChar(), 'b');
  uint8_t buf[8];
  EXPECT_EQ(e.readBlock(buf, 8), 2);
  EXPECT_EQ(e.lookChar(), -1);
  EXPECT_EQ(e.getChar(), -1);
  // Nothing remaining: the parent is not read.
  EXPECT_EQ(parent.getPosition(), 4u);
  EmbedStream open(&parent, nullObj(), false, 0);
  EXPECT_EQ(readAll(&open), "efgh");
  EXPECT_EQ(open.makeSubstream(0, false, 0, nullObj()), nullptr);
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
