/*
 * Drives a pointer list through growth, shifting and shrinking, checking its capacity and the
 * order of its entries. Small integers cast to pointers stand as entries; they are compared but
 * never dereferenced. Each test builds its own list, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "util/GPtrList.h"

namespace {

void *ptr(intptr_t i) {
  return reinterpret_cast<void *>(i);
}

}  // namespace

TEST(GPtrList, DoublesAndHalves) {
  GPtrList list;
  EXPECT_EQ(list.getCapacity(), 8);
  for (int i = 0; i < 9; ++i) list.append(ptr(i + 1));
  EXPECT_EQ(list.getCapacity(), 16);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(list.get(i), ptr(i + 1));
  // 16 entries of room, 9 used: the delete that leaves 8 free slots shrinks.
  EXPECT_EQ(list.del(0), ptr(1));
  EXPECT_EQ(list.getLength(), 8);
  EXPECT_EQ(list.getCapacity(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list.get(i), ptr(i + 2));
  while (list.getLength() > 0) list.del(list.getLength() - 1);
  EXPECT_GE(list.getCapacity(), 1);
  list.append(ptr(42));
  EXPECT_EQ(list.get(0), ptr(42));
}

TEST(GPtrList, InsertAndDeleteMoveEntries) {
  GPtrList list;
  list.append(ptr(1));
  list.append(ptr(3));
  list.insert(1, ptr(2));
  list.insert(0, ptr(0));
  list.insert(4, ptr(4));  // at the length: appends
  ASSERT_EQ(list.getLength(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.get(i), ptr(i));
  EXPECT_EQ(list.del(2), ptr(2));
  EXPECT_EQ(list.get(2), ptr(3));
  EXPECT_EQ(list.get(3), ptr(4));
  // Each insert goes in front of the last, so 100 + 19 = 119 ends up first and the old tail 4
  // moves to index 4 - 1 + 20 = 23.
  for (int i = 0; i < 20; ++i) list.insert(0, ptr(100 + i));  // grows while inserting
  EXPECT_EQ(list.getLength(), 24);
  EXPECT_EQ(list.get(0), ptr(119));
  EXPECT_EQ(list.get(23), ptr(4));
}

TEST(GPtrList, FixedIncrement) {
  GPtrList list;
  list.setIncrement(4);
  for (int i = 0; i < 9; ++i) list.append(ptr(i));
  // The ninth append finds 8 slots full and adds 4, where doubling would give 16.
  EXPECT_EQ(list.getCapacity(), 12);
  list.del(0);  // 12 - 8 = 4 free: shrinks by one step
  EXPECT_EQ(list.getCapacity(), 8);
  while (list.getLength() > 0) list.del(0);
  EXPECT_EQ(list.getCapacity(), 0);
  list.append(ptr(7));  // an emptied list grows again by one step
  EXPECT_EQ(list.getCapacity(), 4);
  EXPECT_EQ(list.get(0), ptr(7));
}
