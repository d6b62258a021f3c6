#include "stream/MemStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StreamTestUtil.h"

namespace {

using streamtest::nullObj;
using streamtest::readRest;

}  // namespace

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
    EXPECT_EQ(readRest(sub.get()), c.expect) << c.start << " " << c.length;
  }
}

TEST(MemStreamTest, MoveStartShiftsTheFirstByte) {
  const char data[] = "junk%PDF";
  MemStream s(data, 0, 8, nullObj());
  s.moveStart(4);
  EXPECT_EQ(s.getStartOffset(), 4u);
  s.reset();
  EXPECT_EQ(readRest(&s), "%PDF");
  s.moveStart(100);  // clamped to the length
  s.reset();
  EXPECT_EQ(readRest(&s), "");
}
