/*
 * Exercises the byte string and the 16-bit string through their buffer sizes, contents and return
 * values. Two helpers copy a string out by its stated length, so zero bytes inside it take part in
 * the comparison. Edits change the object in place, and the terminator after the last character is
 * checked along with the text. The 16-bit tests also cover how a code point becomes one or two
 * units, since appendCodePoint and encodeUTF16 are expected to agree on pairs and replacements.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "util/GMem.h"
#include "util/GString.h"

namespace {

// Built from pointer and length: building from the pointer alone would stop at the first zero
// byte.
std::string text(const GString &s) {
  return std::string(s.getCString(), s.getLength());
}

// The length here counts 16-bit units, not bytes, which is what the u16string constructor expects.
std::u16string units(const GString16 &s) {
  return std::u16string(reinterpret_cast<const char16_t *>(s.getUnits()), s.getLength());
}

}  // namespace

// The argument is the content size without the terminator, so the result must be strictly larger.
// Below 1 MiB it is the next power of two, at least 8: 7 gives 8, but 8 gives 16.
TEST(GString, BufferSizeRule) {
  struct {
    int64_t bytes;
    int size;
  } cases[] = {
      {0, 8},
      {7, 8},
      {8, 16},
      {9, 16},
      {15, 16},
      {16, 32},
      {17, 32},
      {1000, 1024},
      {0x7ffff, 0x80000},
      {0x80000, 0x100000},
      {0xfffff, 0x100000},
      {0x100000, 0x200000},  // from 1 MiB on, 1 MiB steps
      {0x180000, 0x200000},
      {0x200000, 0x300000},
  };
  for (const auto &c : cases) EXPECT_EQ(GString::bufferSizeFor(c.bytes), c.size) << c.bytes;
  EXPECT_THROW(GString::bufferSizeFor(-1), GMemException);
  // The next 1 MiB step would be 0x80000000, one more than a 32-bit int can hold.
  EXPECT_THROW(GString::bufferSizeFor(0x7ff00000), GMemException);
}

TEST(GString, GrowsOnlyWhenTheSizeClassChanges) {
  GString s;
  EXPECT_EQ(s.getBufferSize(), 8);
  EXPECT_EQ(s.getCString()[0], '\0');
  s.appendBytes("1234567", 7);
  EXPECT_EQ(s.getBufferSize(), 8);
  s.appendChar('8');  // the terminator needs a ninth byte
  EXPECT_EQ(s.getBufferSize(), 16);
  // Ends at 8 + 0x180000 characters, so the loop passes through the doubling sizes and on into the
  // 1 MiB steps.
  for (int i = 0; i < 0x180000; ++i) {
    s.appendChar('x');
    ASSERT_EQ(s.getBufferSize(), GString::bufferSizeFor(s.getLength())) << i;
  }
  EXPECT_EQ(s.getBufferSize(), 0x200000);
  EXPECT_EQ(s.getCString()[s.getLength()], '\0');
  // 20 bytes stay, and the smallest size above 20 is 32.
  s.del(0, s.getLength() - 20);  // shrinking gives the memory back
  EXPECT_EQ(s.getBufferSize(), 32);
  s.clear();
  EXPECT_EQ(s.getLength(), 0);
  EXPECT_EQ(s.getBufferSize(), 8);
  EXPECT_STREQ(s.getCString(), "");
}

TEST(GString, Constructors) {
  GString a("hello");
  EXPECT_EQ(text(a), "hello");
  GString b("a\0b", 3);  // zero bytes are kept and counted
  EXPECT_EQ(b.getLength(), 3);
  EXPECT_EQ(text(b), std::string("a\0b", 3));
  EXPECT_EQ(b.getCString()[3], '\0');
  // Takes 3 bytes from index 1 of the other string.
  GString c(&a, 1, 3);
  EXPECT_EQ(text(c), "ell");
  GString d(&b);
  EXPECT_EQ(text(d), text(b));
  std::unique_ptr<GString> e(a.copy());
  EXPECT_EQ(text(*e), "hello");
  // Different addresses show that the copy has its own buffer.
  EXPECT_NE(e->getCString(), a.getCString());
  GString empty("", 0);
  EXPECT_EQ(empty.getBufferSize(), 8);
  EXPECT_THROW(GString("x", -1), GMemException);
}

TEST(GString, Appends) {
  GString s("ab");
  // Source and destination share one buffer and one length, so the source length must be fixed
  // before the string grows.
  s.append(&s);  // appending a string to itself
  EXPECT_EQ(text(s), "abab");
  GString t("cd");
  // The appends return the string, which allows the chain. The length becomes 4 + 2 + 2 + 1 + 3 =
  // 12, with the zero byte counted.
  s.append(&t)->appendCString("ef")->appendChar('g')->appendBytes("h\0i", 3);
  EXPECT_EQ(text(s), std::string("ababcdefgh\0i", 12));
  EXPECT_EQ(s.appendCodePoint(0x41), nullptr);  // byte strings take no code points
  EXPECT_EQ(s.getLength(), 12);
  EXPECT_EQ(s.getByteLength(), 12);
  EXPECT_EQ(s.getCharSize(), 1);
}

TEST(GString, InsertAndDelete) {
  GString s("ab");
  s.insertChar(0, 'x');
  EXPECT_EQ(text(s), "xab");
  s.insertChar(3, 'y');  // at the length: appends
  EXPECT_EQ(text(s), "xaby");
  s.insertChar(2, 'z');
  EXPECT_EQ(text(s), "xazby");

  // The start is clipped to the length first and the count to what is left: on six characters, (2,
  // 100) removes four and (9, 2) removes none.
  struct {
    int index, count;
    const char *result;
  } cases[] = {
      {2, 100, "ab"},     // count clipped to the end
      {1, 0, "abcdef"},   // nothing
      {1, -3, "abcdef"},  // nothing
      {0, 1, "bcdef"},   {5, 1, "abcde"}, {1, 4, "af"}, {6, 2, "abcdef"},  // at the length: nothing
      {9, 2, "abcdef"},  // past the length: clipped, not a negative count
  };
  for (const auto &c : cases) {
    GString d("abcdef");
    d.del(c.index, c.count);
    EXPECT_EQ(text(d), c.result) << c.index << "," << c.count;
    EXPECT_EQ(d.getCString()[d.getLength()], '\0');
  }
}

TEST(GString, CaseChanges) {
  GString s("aZ9\xe9\xc9-q");
  s.upperCase();
  EXPECT_EQ(text(s), "AZ9\xe9\xc9-Q");  // bytes above 0x7f are left alone
  s.lowerCase();
  EXPECT_EQ(text(s), "az9\xe9\xc9-q");
}

// The result is the difference of the first unequal bytes, or 1 or -1 when one string is a prefix
// of the other. 'c' against 'Z' shows that it is a difference and not just a sign: 99 - 90 = 9.
TEST(GString, Comparisons) {
  GString abc("abc"), abd("abd"), ab("ab"), high("a\xe9");
  EXPECT_EQ(abc.cmp(&abd), -1);
  EXPECT_EQ(abc.cmp(&ab), 1);
  EXPECT_EQ(ab.cmp(&abc), -1);
  EXPECT_EQ(abc.cmp(&abc), 0);
  // Bytes above 0x7f are negative: 0xe9 (-23) sorts before 'b'.
  GString ab2("ab");
  EXPECT_EQ(high.cmp(&ab2), -23 - 'b');

  EXPECT_EQ(ab.cmpCString("abc"), -1);
  EXPECT_EQ(ab.cmpCString("a"), 1);
  EXPECT_EQ(ab.cmpCString("ab"), 0);
  EXPECT_EQ(abc.cmpCString("abd"), -1);
  EXPECT_EQ(abc.cmpCString("abZ"), 'c' - 'Z');

  // At most the given number of bytes is compared. A string that ends inside that range still
  // sorts first, so "ab" equals "abc" for 2 bytes but not for 3.
  EXPECT_EQ(abc.cmpN("abd", 2), 0);
  EXPECT_EQ(abc.cmpN("abd", 3), -1);
  EXPECT_EQ(ab.cmpN("abc", 2), 0);
  EXPECT_EQ(ab.cmpN("abc", 3), -1);
  EXPECT_EQ(abc.cmpN("ab", 5), 1);
  EXPECT_EQ(abc.cmpN("x", 0), 0);
}

TEST(GString16, AppendsCodePointsAndUnits) {
  GString16 s;
  EXPECT_EQ(s.getLength(), 0);
  // Index 0 of an empty string reads the terminating zero unit.
  EXPECT_EQ(s.getUnit(0), 0);
  EXPECT_EQ(s.getCharSize(), 2);
  EXPECT_EQ(s.appendCodePoint(0x41), &s);
  // 0x1f600 takes two units and the lone surrogate 0xdc00 is replaced by 0xfffd, which makes five
  // units, or 10 bytes, with the 'A'.
  s.appendCodePoint(0x1f600)->appendCodePoint(0xdc00)->appendCodePoint(0x20ac);
  EXPECT_EQ(units(s), u"A\xd83d\xde00\xfffd\x20ac");
  EXPECT_EQ(s.getByteLength(), 10);
  EXPECT_EQ(s.getUnit(s.getLength()), 0);

  s.append(&s);
  EXPECT_EQ(units(s),
            u"A\xd83d\xde00\xfffd\x20ac"
            u"A\xd83d\xde00\xfffd\x20ac");
  GString bytes("b\xe9");
  s.append(&bytes);  // bytes widen to one unit each
  EXPECT_EQ(s.getLength(), 12);
  EXPECT_EQ(s.getUnit(10), u'b');
  // The byte must widen as unsigned; sign extension would give 0xffe9.
  EXPECT_EQ(s.getUnit(11), 0xe9);
}

TEST(GString16, BufferCountsBytesAndShrinkTerminates) {
  GString16 s;
  for (int i = 0; i < 10; ++i) s.appendCodePoint('a' + i);
  EXPECT_EQ(s.getBufferSize(), 32);  // 20 bytes
  // Three units are 6 bytes, so the 8-byte buffer has exactly the two bytes the zero unit needs.
  s.del(3, 7);
  EXPECT_EQ(units(s), u"abc");
  EXPECT_EQ(s.getUnit(3), 0);
  EXPECT_EQ(s.getBufferSize(), 8);
  s.clear();
  EXPECT_EQ(s.getLength(), 0);
  EXPECT_EQ(s.getUnit(0), 0);

  // Cutting through resize keeps the first units and a zero unit.
  struct Probe : GString16 {
    void cut(int n) {
      // Called while length still holds the old 10, so resize must limit what it keeps by the new
      // size rather than by length.
      resize(n);
      length = n;
    }
  } p;
  for (int i = 0; i < 10; ++i) p.appendCodePoint(0x400 + i);
  p.cut(3);
  EXPECT_EQ(units(p), u"\x400\x401\x402");
  EXPECT_EQ(p.getUnit(3), 0);
}

// Above 0xffff, 0x10000 is subtracted and the rest is split into two 10-bit halves: 0x1f600 leaves
// 0xf600, whose halves 0x3d and 0x200 give 0xd83d and 0xde00.
TEST(GString16, EncodeUTF16) {
  struct {
    int c;
    int count;
    uint16_t u0, u1;
  } cases[] = {
      {0, 1, 0, 0},
      {0x41, 1, 0x41, 0},
      {0xd7ff, 1, 0xd7ff, 0},
      {0xd800, 1, 0xfffd, 0},  // lone surrogates
      {0xdfff, 1, 0xfffd, 0},
      {0xe000, 1, 0xe000, 0},
      {0xffff, 1, 0xffff, 0},
      {0x10000, 2, 0xd800, 0xdc00},
      {0x1f600, 2, 0xd83d, 0xde00},
      {0x10ffff, 2, 0xdbff, 0xdfff},
      {0x110000, 1, 0xfffd, 0},  // out of range
      {-1, 1, 0xfffd, 0},
  };
  for (const auto &c : cases) {
    uint16_t u[2] = {0, 0};
    int count = 0;
    encodeUTF16(c.c, u, &count);
    EXPECT_EQ(count, c.count) << std::hex << c.c;
    EXPECT_EQ(u[0], c.u0) << std::hex << c.c;
    // For one-unit results the u1 column is only a filler and is not compared.
    if (count == 2) {
      EXPECT_EQ(u[1], c.u1) << std::hex << c.c;
    }
  }
}
