#include <gtest/gtest.h>

#include <cstring>

#include "util/GMem.h"

TEST(GMem, ZeroSizesGiveNull) {
  EXPECT_EQ(gAlloc(0), nullptr);
  EXPECT_EQ(gAllocArray(0, 16), nullptr);
  EXPECT_EQ(gAllocArray(0, 0), nullptr);
  void *p = gAlloc(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(gRealloc(p, 0), nullptr);  // frees p: the sanitizer sees no leak
  p = gAllocArray(3, 4);
  EXPECT_EQ(gReallocArray(p, 0, 4), nullptr);
  gFree(nullptr);
}

TEST(GMem, InvalidSizesThrow) {
  EXPECT_THROW(gAlloc(-1), GMemException);
  EXPECT_THROW(gAlloc(int64_t{0x80000000}), GMemException);
  EXPECT_THROW(gRealloc(nullptr, -5), GMemException);
  EXPECT_THROW(gAllocArray(5, 0), GMemException);
  EXPECT_THROW(gAllocArray(-1, 8), GMemException);
  EXPECT_THROW(gAllocArray(0x10000000, 8), GMemException);
  // 0x7fffffff / 8 = 0x0fffffff: that count is already refused.
  EXPECT_THROW(gAllocArray(0x0fffffff, 8), GMemException);
  // Products that wrap in 32 bits: 0x40000000 * 16 = 2^34, and 0x10000001 * 16
  // whose low 32 bits are just 16.
  EXPECT_THROW(gAllocArray(0x40000000, 16), GMemException);
  EXPECT_THROW(gAllocArray(0x10000001, 16), GMemException);
  // A size_t that would truncate to a small int is refused as it stands.
  EXPECT_THROW(gAlloc(static_cast<size_t>(0x100000010)), GMemException);
  void *p = gAlloc(8);
  EXPECT_THROW(gReallocArray(p, 0x20000000, 4), GMemException);
  EXPECT_THROW(gReallocArray(p, 4, -4), GMemException);
  gFree(p);  // a failed reallocation leaves the block alone
}

TEST(GMem, ReallocKeepsContents) {
  char *p = static_cast<char *>(gRealloc(nullptr, 4));
  memcpy(p, "abc", 4);
  p = static_cast<char *>(gReallocArray(p, 1000, 2));
  EXPECT_STREQ(p, "abc");
  gFree(p);
}

TEST(GMem, CopyString) {
  char *s = gCopyString("hello");
  EXPECT_STREQ(s, "hello");
  gFree(s);
  s = gCopyString("");
  EXPECT_STREQ(s, "");
  gFree(s);
  EXPECT_EQ(gCopyString(nullptr), nullptr);
}
