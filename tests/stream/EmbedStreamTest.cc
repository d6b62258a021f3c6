/*
 * Checks that an embedded stream reads on from wherever its parent stands, stopping at its byte
 * limit when it has one and at the parent's end when it does not.
 */
#include "stream/EmbedStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StreamTestUtil.h"
#include "stream/MemStream.h"

namespace {

using streamtest::nullObj;
using streamtest::readRest;

}  // namespace

TEST(EmbedStreamTest, LimitedWindowOnTheParent) {
  const char data[] = "abcdefgh";
  MemStream parent(data, 0, 8, nullObj());
  parent.reset();
  parent.getChar();
  EmbedStream e(&parent, nullObj(), true, 3);
  EXPECT_EQ(e.getKind(), strWeird);
  EXPECT_EQ(e.getChar(), 'b');
  uint8_t buf[8];
  // 'b' used one of the three allowed bytes, so a request for eight gets only "cd".
  EXPECT_EQ(e.readBlock(buf, 8), 2);
  EXPECT_EQ(e.lookChar(), -1);
  EXPECT_EQ(e.getChar(), -1);
  // Nothing remaining: the parent is not read.
  EXPECT_EQ(parent.getPosition(), 4u);
  EmbedStream open(&parent, nullObj(), false, 0);
  EXPECT_EQ(readRest(&open), "efgh");
  EXPECT_EQ(open.makeSubstream(0, false, 0, nullObj()), nullptr);
}
