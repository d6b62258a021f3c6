#include "stream/DecryptStream.h"

#include <cstring>

#include "util/MD5.h"
#include "util/Wipe.h"

DecryptStream::DecryptStream(Stream *source, const unsigned char *fileKey,
                             EncryptionAlgorithm algorithm, int keyLength, int objNum, int objGen)
    : BufferedStream(source), algorithm_(algorithm) {
  if (keyLength < 0) keyLength = 0;
  if (keyLength > 16) keyLength = 16;
  // File key, the low three bytes of the object number and the low two of
  // the generation, lowest first; AES adds the bytes "sAlT".
  unsigned char buf[16 + 5 + 4];
  for (int i = 0; i < keyLength; ++i) buf[i] = fileKey[i];
  int n = keyLength;
  buf[n++] = static_cast<unsigned char>(objNum);
  buf[n++] = static_cast<unsigned char>(objNum >> 8);
  buf[n++] = static_cast<unsigned char>(objNum >> 16);
  buf[n++] = static_cast<unsigned char>(objGen);
  buf[n++] = static_cast<unsigned char>(objGen >> 8);
  if (algorithm_ == encryptAES128) {
    buf[n++] = 0x73;
    buf[n++] = 0x41;
    buf[n++] = 0x6c;
    buf[n++] = 0x54;
  }
  md5Digest(buf, n, objKey_);
  secureWipeValue(buf);
  objKeyLength_ = keyLength + 5 < 16 ? keyLength + 5 : 16;
  aes_.bufIdx = 16;
}

DecryptStream::~DecryptStream() {
  secureWipeValue(objKey_);
  secureWipeValue(rc4State_);
  secureWipeValue(aes_);
  delete str_;
}

void DecryptStream::reset() {
  str_->reset();
  clearWindow();
  atEnd_ = false;
  if (algorithm_ == encryptRC4) {
    rc4X_ = rc4Y_ = 0;
    rc4SetKey(rc4State_, objKey_, objKeyLength_);
  } else {
    // AES-128 always uses the whole 16-byte digest as its key; the first
    // block of the data is the initialisation vector.
    aesExpandDecryptKey(objKey_, aes_.w);
    for (int i = 0; i < 16; ++i) {
      int c = str_->getChar();
      aes_.cbc[i] = static_cast<unsigned char>(c < 0 ? 0 : c);
    }
    aes_.bufIdx = 16;
  }
}

bool DecryptStream::fillBuf() {
  if (atEnd_) return false;
  int n = 0;
  if (algorithm_ == encryptRC4) {
    n = str_->readBlock(out_, kRun);
    for (int i = 0; i < n; ++i) out_[i] = rc4NextByte(&rc4X_, &rc4Y_, rc4State_, out_[i]);
  } else {
    // Whole blocks only: an incomplete block at the end is dropped, and the
    // last block loses its padding.
    unsigned char in[16];
    while (n + 16 <= kRun) {
      int k = str_->readBlock(in, 16);
      if (k < 16) break;
      aesDecryptCbcBlock(&aes_, in, str_->lookChar() < 0);
      int len = 16 - aes_.bufIdx;
      memcpy(out_ + n, aes_.buf + aes_.bufIdx, static_cast<size_t>(len));
      n += len;
      aes_.bufIdx = 16;
    }
  }
  if (n == 0) {
    atEnd_ = true;
    return false;
  }
  setWindow(out_, n);
  return true;
}

bool DecryptStream::isBinary(bool last) {
  return str_->isBinary(last);
}
