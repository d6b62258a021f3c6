#include "stream/DecryptStream.h"

#include <cstring>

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
  bufPtr_ = bufEnd_ = nullptr;
  atEnd = false;
  if (algorithm == encryptRC4) {
    rc4X = rc4Y = 0;
    rc4SetKey(rc4State, objKey, objKeyLength);
  } else {
    // AES-128 always uses the whole 16-byte digest as its key; the first
    // block of the data is the initialisation vector.
    aesExpandDecryptKey(objKey, aes.w);
    for (int i = 0; i < 16; ++i) {
      int c = str_->getChar();
      aes.cbc[i] = (unsigned char)(c < 0 ? 0 : c);
    }
    aes.bufIdx = 16;
  }
}

bool DecryptStream::fill() {
  if (atEnd) return false;
  int n = 0;
  if (algorithm == encryptRC4) {
    n = str_->readBlock(out, kRun);
    for (int i = 0; i < n; ++i) out[i] = rc4NextByte(&rc4X, &rc4Y, rc4State, out[i]);
  } else {
    // Whole blocks only: an incomplete block at the end is dropped, and the
    // last block loses its padding.
    unsigned char in[16];
    while (n + 16 <= kRun) {
      int k = str_->readBlock(in, 16);
      if (k < 16) break;
      aesDecryptCbcBlock(&aes, in, str_->lookChar() < 0);
      int len = 16 - aes.bufIdx;
      memcpy(out + n, aes.buf + aes.bufIdx, static_cast<size_t>(len));
      n += len;
      aes.bufIdx = 16;
    }
  }
  if (n == 0) {
    atEnd = true;
    return false;
  }
  bufPtr_ = out;
  bufEnd_ = out + n;
  return true;
}

int DecryptStream::peekByte() {
  if (bufPtr_ >= bufEnd_ && !fill()) return -1;
  return *bufPtr_;
}

int DecryptStream::readByte() {
  if (bufPtr_ >= bufEnd_ && !fill()) return -1;
  return *bufPtr_++;
}

bool DecryptStream::isBinary(bool last) {
  return str_->isBinary(last);
}
