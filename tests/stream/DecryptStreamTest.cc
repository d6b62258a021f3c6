#include <gtest/gtest.h>

#include <string>

#include "stream/DecryptStream.h"
#include "stream/MemStream.h"
#include "support/HexText.h"
#include "util/MD5.h"

namespace {

using hextest::unhex;

// Decrypts data (which must outlive the call) and reads it to the end.
std::string decrypt(const std::string &data, const std::string &fileKey, EncryptionAlgorithm alg,
                    int num, int gen) {
  PdfObject none;
  none.initNull();
  Stream *mem = new MemStream(data.data(), 0, (uint32_t)data.size(), &none);
  DecryptStream s(mem, (const unsigned char *)fileKey.data(), alg, (int)fileKey.size(), num, gen);
  s.reset();
  std::string out;
  int c;
  while ((c = s.readByte()) >= 0) out += (char)c;
  return out;
}

const std::string kAesKey = [] {
  std::string k;
  for (int i = 0; i < 16; ++i) k += (char)i;
  return k;
}();

}  // namespace

// The expected bytes were made with an independent implementation of the
// object key (MD5 of file key, number and generation) and of the ciphers.
TEST(DecryptStream, Rc4ObjectKey) {
  EXPECT_EQ(decrypt(unhex("b4b2be0d62beae268e9d2548448f17"), unhex("0102030405"), encryptRC4, 7, 0),
            "Hello RC4 world");
}

TEST(DecryptStream, AesRemovesPadding) {
  struct Case {
    const char *data;
    std::string plain;
  } cases[] = {
      {"6465666768696a6b6c6d6e6f707172736cd319baeb61407f3cccfdc4f71e69a8", "Secret title"},
      {"6465666768696a6b6c6d6e6f70717273de75ffde7b40080204faf1c209c1d292d3e02f54699c8021e456803"
       "875c29678",
       "0123456789abcdef"},
      // One block that is all padding (final byte 16): nothing.
      {"6465666768696a6b6c6d6e6f70717273a3058578b1a9b3cc71907faedf869120", ""},
      // Final byte 5: eleven bytes.
      {"6465666768696a6b6c6d6e6f7071727314dfe891fbaecafd69f9777f981530d6", "abcdefghijk"},
      // Only the initialisation vector, or less: nothing.
      {"6465666768696a6b6c6d6e6f70717273", ""},
      {"646566", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(decrypt(unhex(c.data), kAesKey, encryptAES128, 0x123456, 0x0102), c.plain) << c.data;
  }
}

// 40 bytes: the block after the vector is not the last one, so its padding
// stays, and the incomplete 8 bytes after it are dropped.
TEST(DecryptStream, AesIncompleteBlockIsDropped) {
  std::string data =
      unhex("6465666768696a6b6c6d6e6f7071727314dfe891fbaecafd69f9777f981530d6") + "12345678";
  std::string out = decrypt(data, kAesKey, encryptAES128, 0x123456, 0x0102);
  EXPECT_EQ(out, std::string("abcdefghijk") + std::string(5, '\x05'));
}

TEST(DecryptStream, PeekAndResetAndChain) {
  std::string data = unhex("b4b2be0d62beae268e9d2548448f17");
  PdfObject none;
  none.initNull();
  Stream *mem = new MemStream(data.data(), 0, (uint32_t)data.size(), &none);
  std::string key = unhex("0102030405");
  DecryptStream s(mem, (const unsigned char *)key.data(), encryptRC4, 5, 7, 0);
  s.reset();
  EXPECT_EQ(s.peekByte(), 'H');
  EXPECT_EQ(s.peekByte(), 'H');
  EXPECT_EQ(s.readByte(), 'H');
  EXPECT_EQ(s.readByte(), 'e');
  s.reset();  // the key stream starts over
  EXPECT_EQ(s.readByte(), 'H');
  EXPECT_EQ(s.getUndecodedStream(), &s);
  EXPECT_EQ(s.getBaseStream(), mem);
  EXPECT_EQ(s.getKind(), strWeird);
  EXPECT_TRUE(s.isBinary(true));
  EXPECT_FALSE(s.isBinary(false));
}

// Data longer than one decrypted run, read through the window, the virtual
// readers and blocks in turn: every byte comes out once, in order.
TEST(DecryptStream, LongDataAcrossRuns) {
  std::string plain;
  for (int i = 0; i < 10000; ++i) plain += static_cast<char>('a' + (i * 7) % 26);
  std::string key = unhex("0102030405");
  // RC4 is its own inverse: encrypt with the object key the stream derives.
  unsigned char keyBuf[10] = {1, 2, 3, 4, 5, 7, 0, 0, 0, 0};
  unsigned char objKey[16];
  md5Digest(keyBuf, 10, objKey);
  unsigned char state[256], x = 0, y = 0;
  rc4SetKey(state, objKey, 10);
  std::string data = plain;
  for (char &c : data) c = static_cast<char>(rc4NextByte(&x, &y, state, (unsigned char)c));

  PdfObject none;
  none.initNull();
  Stream *mem = new MemStream(data.data(), 0, (uint32_t)data.size(), &none);
  DecryptStream s(mem, (const unsigned char *)key.data(), encryptRC4, 5, 7, 0);
  s.reset();
  std::string out;
  uint8_t block[1000];
  while (true) {
    int c = s.getChar();
    if (c < 0) break;
    out += static_cast<char>(c);
    if (s.lookChar() >= 0) out += static_cast<char>(s.readByte());
    int n = s.readBlock(block, sizeof block);
    out.append(reinterpret_cast<char *>(block), static_cast<size_t>(n));
  }
  EXPECT_EQ(out, plain);
  EXPECT_EQ(s.readByte(), -1);
}
