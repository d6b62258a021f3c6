/*
 * Compares md5Digest with known digests for short texts and for lengths at the edges of the
 * 64-byte block. Digests are compared as lowercase hex, except in the in-place test, which
 * compares raw bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/HexText.h"
#include "util/MD5.h"

namespace {

using hextest::hex;

// The 16 raw digest bytes become 32 hex digits.
std::string md5Hex(const std::string &text) {
  unsigned char out[16];
  md5Digest((const unsigned char *)text.data(), text.size(), out);
  return hex(out, 16);
}

}  // namespace

TEST(MD5, RfcVectors) {
  struct Case {
    const char *text;
    const char *digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case &c : cases) EXPECT_EQ(md5Hex(c.text), c.digest) << c.text;
}

// Lengths around the 56-byte boundary where the bit count moves to a second
// final block.
TEST(MD5, PaddingBoundaries) {
  // Padding adds one marker byte and an 8-byte bit count. 55 + 9 = 64 just fills a block, while 56
  // spills into another; 119 and 120 repeat this one block later.
  struct Case {
    size_t length;
    const char *digest;
  } cases[] = {
      {55, "8d24280288a696559fd8d5aa1b6d8c6e"},  {56, "ef2c72b7254c92459e498eddd4ace573"},
      {63, "c4c8c6d513f4e1604eb18508a1769364"},  {64, "a2fcb39a253b9b785b1f97518fa37683"},
      {65, "e49fe82d0bb12967a196c85de313e446"},  {119, "1640deea49ebb258ec6ede18d4b2d2d7"},
      {120, "05f879f7b542a7ebf0605adff67d4423"}, {128, "fe942895e9aae953f3e246e5fd00739d"},
  };
  for (const Case &c : cases) {
    std::vector<unsigned char> data(c.length);
    // The cast keeps the low 8 bits, so i = 37 gives 259 - 256 = 3.
    for (size_t i = 0; i < c.length; ++i) data[i] = (unsigned char)(i * 7);
    unsigned char out[16];
    md5Digest(data.data(), data.size(), out);
    EXPECT_EQ(hex(out, 16), c.digest) << c.length;
  }
}

// The digest overwrites the text, so the input must be consumed before the first output byte is
// written. The reference run uses separate buffers.
TEST(MD5, OutputMayBeTheInput) {
  unsigned char buf[16];
  memcpy(buf, "abcdefghijklmnop", 16);
  md5Digest(buf, 16, buf);
  unsigned char ref[16];
  md5Digest((const unsigned char *)"abcdefghijklmnop", 16, ref);
  EXPECT_EQ(memcmp(buf, ref, 16), 0);
}
