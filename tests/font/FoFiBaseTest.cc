/*
 * Checks three parts of FoFiBase: reads of integers from a byte buffer, checkRegion, and loading a
 * whole file into memory. The readers share one ok flag with the caller: a failed read returns 0
 * and clears it, and nothing but the caller sets it again, so a run of reads can be checked once
 * at the end. The loader reports failure by a null pointer and a length of 0.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "font/FoFiBase.h"
#include "util/GMem.h"

namespace {

// Both tests that use it keep the string in a local declared before the reader, so the bytes
// outlive it.
class Bytes : public FoFiBase {
 public:
  Bytes(const std::string &s) : FoFiBase(s.data(), static_cast<int>(s.size()), false) {}
};

TEST(FoFiBase, ReadersCheckBoundsAndClearOk) {
  const std::string s("\xff\xfe\x01\x02\x80", 5);
  Bytes b(s);
  bool ok = true;
  EXPECT_EQ(b.getU16(3, ok), 0x0280);  // length - 2: the last pair
  EXPECT_TRUE(ok);
  EXPECT_EQ(b.getU16(4, ok), 0);  // length - 1
  EXPECT_FALSE(ok);

  ok = true;
  EXPECT_EQ(b.getS16(0, ok), -2);
  EXPECT_EQ(b.getU16(0, ok), 65534);
  EXPECT_EQ(b.getU32(0, ok), 0xfffe0102u);
  EXPECT_EQ(b.getU32(1, ok), 0xfe010280u);
  EXPECT_EQ(b.getU8(4, ok), 0x80);
  EXPECT_EQ(b.getUVar(2, 3, ok), 0x010280u);
  // A size of 0 reads nothing, gives 0 and is not a failure: ok is still true below.
  EXPECT_EQ(b.getUVar(2, 0, ok), 0u);
  EXPECT_TRUE(ok);

  // Each failure returns 0 and clears the flag, which a later good read
  // does not set again.
  struct Case {
    const char *what;
    // Lambdas without captures convert to this pointer type; the casts to uint32_t let readers of
    // different return types share one table.
    uint32_t (*read)(const Bytes &, bool &);
  } cases[] = {
      {"u8 at length", [](const Bytes &x, bool &f) { return uint32_t(x.getU8(5, f)); }},
      {"u8 negative", [](const Bytes &x, bool &f) { return uint32_t(x.getU8(-1, f)); }},
      {"u32 past end", [](const Bytes &x, bool &f) { return x.getU32(2, f); }},
      {"u32 near INT_MAX", [](const Bytes &x, bool &f) { return x.getU32(0x7ffffffe, f); }},
      {"s16 at INT_MAX", [](const Bytes &x, bool &f) { return uint32_t(x.getS16(0x7fffffff, f)); }},
      {"var past end", [](const Bytes &x, bool &f) { return x.getUVar(3, 3, f); }},
      {"var negative", [](const Bytes &x, bool &f) { return x.getUVar(-2, 2, f); }},
  };
  for (const Case &c : cases) {
    ok = true;
    EXPECT_EQ(c.read(b, ok), 0u) << c.what;
    EXPECT_FALSE(ok) << c.what;
    b.getU8(0, ok);
    EXPECT_FALSE(ok) << c.what;
  }
}

TEST(FoFiBase, CheckRegion) {
  const std::string s(10, 'x');
  Bytes b(s);
  EXPECT_TRUE(b.checkRegion(10, 0));
  EXPECT_FALSE(b.checkRegion(10, 1));
  EXPECT_TRUE(b.checkRegion(0, 10));
  EXPECT_TRUE(b.checkRegion(3, 7));
  EXPECT_FALSE(b.checkRegion(3, 8));
  EXPECT_FALSE(b.checkRegion(-1, 1));
  EXPECT_FALSE(b.checkRegion(5, -1));
  // Sums that would wrap in 32 bits stay outside.
  EXPECT_FALSE(b.checkRegion(0x7fffffff, 0x7fffffff));
  // 1 + INT64_MAX overflows even 64 bits, so a check that simply added the two would go wrong
  // here.
  EXPECT_FALSE(b.checkRegion(1, INT64_MAX));
}

TEST(FoFiBase, LoadWholeFile) {
  std::string dir = testing::TempDir();
  // Starts at -1 so that the 0 below shows that a failed load writes the length.
  int len = -1;
  EXPECT_EQ(FoFiBase::loadWholeFile((dir + "/fofi-missing-file").c_str(), &len), nullptr);
  EXPECT_EQ(len, 0);

  std::string path = dir + "/fofi-load-test";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(FoFiBase::loadWholeFile(path.c_str(), &len), nullptr);  // empty

  f = fopen(path.c_str(), "wb");
  // The count is explicit because the data holds a zero byte, where string functions would stop.
  fwrite("OTTO\0\1", 1, 6, f);
  fclose(f);
  char *buf = FoFiBase::loadWholeFile(path.c_str(), &len);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(len, 6);
  EXPECT_EQ(std::string(buf, 6), std::string("OTTO\0\1", 6));
  gFree(buf);

  // A file over the cap is refused before anything is allocated (a sparse
  // file, so the test writes nothing).
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, FoFiBase::maxFileLength + 1), 0);
  close(fd);
  EXPECT_EQ(FoFiBase::loadWholeFile(path.c_str(), &len), nullptr);
  // The load before this one left 6 here.
  EXPECT_EQ(len, 0);
  unlink(path.c_str());
}

}  // namespace
