#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stream/DecryptCipher.h"
#include "support/HexText.h"

namespace {

std::vector<unsigned char> unhex(const std::string &s) {
  std::string b = hextest::unhex(s);
  return std::vector<unsigned char>(b.begin(), b.end());
}

using hextest::hex;

std::string rc4Stream(const std::vector<unsigned char> &key, size_t skip, size_t n) {
  unsigned char state[256];
  unsigned char x = 0, y = 0;
  rc4SetKey(state, key.data(), (int)key.size());
  for (size_t i = 0; i < skip; ++i) rc4NextByte(&x, &y, state, 0);
  std::vector<unsigned char> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = rc4NextByte(&x, &y, state, 0);
  return hex(out.data(), n);
}

AesDecryptState aesState(const std::string &key, const std::string &iv) {
  AesDecryptState s;
  std::vector<unsigned char> k = unhex(key), v = unhex(iv);
  aesExpandDecryptKey(k.data(), s.w);
  memcpy(s.cbc, v.data(), 16);
  s.bufIdx = 16;
  return s;
}

}  // namespace

// Key-stream vectors for 40-bit and 128-bit keys, at offsets 0, 16 and 4080.
TEST(RC4, KeyStreamVectors) {
  EXPECT_EQ(rc4Stream({1, 2, 3, 4, 5}, 0, 32),
            "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919");
  std::vector<unsigned char> key128;
  for (int i = 1; i <= 16; ++i) key128.push_back((unsigned char)i);
  EXPECT_EQ(rc4Stream(key128, 0, 16), "9ac7cc9a609d1ef7b2932899cde41b97");
  EXPECT_EQ(rc4Stream(key128, 4080, 16), "ff38265c1642c1abe8d3c2fe5e572bf8");
}

TEST(RC4, DecryptingTwiceRestores) {
  std::vector<unsigned char> key = {0xde, 0xad, 0xbe, 0xef, 0x01};
  std::string text = "attack at dawn";
  std::string work = text;
  for (int round = 0; round < 2; ++round) {
    unsigned char state[256], x = 0, y = 0;
    rc4SetKey(state, key.data(), (int)key.size());
    for (char &c : work) c = (char)rc4NextByte(&x, &y, state, (unsigned char)c);
    if (round == 0) {
      EXPECT_NE(work, text);
    }
  }
  EXPECT_EQ(work, text);
}

TEST(AES, InverseCipherVector) {
  // The cipher example with the key 000102...0f: decrypting the ciphertext
  // with a zero chaining block gives the plaintext.
  AesDecryptState s = aesState("000102030405060708090a0b0c0d0e0f", std::string(32, '0'));
  std::vector<unsigned char> ct = unhex("69c4e0d86a7b0430d8cdb78070b4c55a");
  aesDecryptCbcBlock(&s, ct.data(), false);
  EXPECT_EQ(hex(s.buf, 16), "00112233445566778899aabbccddeeff");
  EXPECT_EQ(s.bufIdx, 0);
}

TEST(AES, CbcDecryptChainsBlocks) {
  AesDecryptState s =
      aesState("2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f");
  std::vector<unsigned char> ct =
      unhex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
  aesDecryptCbcBlock(&s, ct.data(), false);
  EXPECT_EQ(hex(s.buf, 16), "6bc1bee22e409f96e93d7e117393172a");
  aesDecryptCbcBlock(&s, ct.data() + 16, false);
  EXPECT_EQ(hex(s.buf, 16), "ae2d8a571e03ac9c9eb76fac45af8e51");
}

// The last block's final byte n removes n bytes; 0 and values above 16 remove
// nothing.  The data is kept at the end of the block.  Each case flips the
// chaining block so that the known plaintext ends with the wanted byte.
TEST(AES, LastBlockPadding) {
  const std::string key = "2b7e151628aed2a6abf7158809cf4f3c";
  const std::string iv = "000102030405060708090a0b0c0d0e0f";
  std::vector<unsigned char> ct = unhex("7649abac8119b246cee98e9b12e9197d");
  std::vector<unsigned char> known = unhex("6bc1bee22e409f96e93d7e117393172a");
  for (int pad : {0, 1, 5, 16, 17, 255}) {
    AesDecryptState s = aesState(key, iv);
    s.cbc[15] ^= (unsigned char)(known[15] ^ pad);
    std::vector<unsigned char> plain = known;
    plain[15] = (unsigned char)pad;
    aesDecryptCbcBlock(&s, ct.data(), true);
    int removed = (pad >= 1 && pad <= 16) ? pad : 0;
    EXPECT_EQ(s.bufIdx, removed) << pad;
    EXPECT_EQ(memcmp(s.buf + removed, plain.data(), 16 - removed), 0) << pad;
  }
}
