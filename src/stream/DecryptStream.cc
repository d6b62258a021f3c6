#include "stream/DecryptStream.h"

#include "util/MD5.h"
#include "util/Wipe.h"

DecryptStream::DecryptStream(Stream *source, const unsigned char *fileKey,
                             EncryptionAlgorithm algorithmA, int keyLength, int objNum, int objGen)
    : FilterStream(source), algorithm(algorithmA) {
  if (keyLength < 0) keyLength = 0;
  if (keyLength > 16) keyLength = 16;
  // File key, the low three bytes of the object number and the low two of
  // the generation, lowest first; AES adds the bytes "sAlT".
  unsigned char buf[16 + 5 + 4];
  for (int i = 0; i < keyLength; ++i) buf[i] = fileKey[i];
  int n = keyLength;
  buf[n++] = (unsigned char)objNum;
  buf[n++] = (unsigned char)(objNum >> 8);
  buf[n++] = (unsigned char)(objNum >> 16);
  buf[n++] = (unsigned char)objGen;
  buf[n++] = (unsigned char)(objGen >> 8);
  if (algorithm == encryptAES128) {
    buf[n++] = 0x73;
    buf[n++] = 0x41;
    buf[n++] = 0x6c;
    buf[n++] = 0x54;
  }
  md5Digest(buf, n, objKey);
  secureWipeValue(buf);
  objKeyLength = keyLength + 5 < 16 ? keyLength + 5 : 16;
  aes.bufIdx = 16;
}

DecryptStream::~DecryptStream() {
  secureWipeValue(objKey);
  secureWipeValue(rc4State);
  secureWipeValue(aes);
  delete str_;
}

void DecryptStream::reset() {
  str_->reset();
  if (algorithm == encryptRC4) {
    rc4X = rc4Y = 0;
    rc4SetKey(rc4State, objKey, objKeyLength);
    rc4Buffered = -1;
  } else {
    // AES-128 always uses the whole 16-byte digest as its key.
    aesExpandDecryptKey(objKey, aes.w);
    for (int i = 0; i < 16; ++i) {
      int c = str_->readByte();
      aes.cbc[i] = (unsigned char)(c < 0 ? 0 : c);
    }
    aes.bufIdx = 16;
  }
}

int DecryptStream::peekByte() {
  if (algorithm == encryptRC4) {
    if (rc4Buffered < 0) {
      int c = str_->readByte();
      if (c >= 0) rc4Buffered = rc4NextByte(&rc4X, &rc4Y, rc4State, (unsigned char)c);
    }
    return rc4Buffered;
  }
  if (aes.bufIdx == 16) {
    unsigned char in[16];
    for (int i = 0; i < 16; ++i) {
      int c = str_->readByte();
      if (c < 0) return -1;  // an incomplete block is dropped
      in[i] = (unsigned char)c;
    }
    aesDecryptCbcBlock(&aes, in, str_->peekByte() < 0);
  }
  return aes.bufIdx == 16 ? -1 : aes.buf[aes.bufIdx];
}

int DecryptStream::readByte() {
  int c = peekByte();
  if (c >= 0) {
    if (algorithm == encryptRC4) {
      rc4Buffered = -1;
    } else {
      ++aes.bufIdx;
    }
  }
  return c;
}

bool DecryptStream::isBinary(bool last) {
  return str_->isBinary(last);
}
