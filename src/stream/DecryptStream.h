// Decryption of the data of one stream object, or of the bytes of one
// string, of an encrypted document: RC4 or AES-128 in CBC mode with the
// object's own key, made from the file key and the object's number and
// generation.  The decrypted bytes count as stored data: the stream is the
// bottom of the decoder chain that PostScript passthrough re-encodes.
#pragma once

#include "stream/BufferedStream.h"
#include "stream/DecryptCipher.h"

enum EncryptionAlgorithm { encryptRC4 = 0, encryptAES128 = 1 };

class DecryptStream : public BufferedStream<DecryptStream> {
 public:
  // Takes over source; fileKey holds keyLength bytes.
  DecryptStream(Stream *source, const unsigned char *fileKey, EncryptionAlgorithm algorithm,
                int keyLength, int objNum, int objGen);
  ~DecryptStream() override;
  StreamKind getKind() override { return strWeird; }
  void reset() override;
  bool isBinary(bool last) override;
  Stream *getUndecodedStream() override { return this; }

 private:
  friend class BufferedStream<DecryptStream>;

  // Decrypts the next run of bytes into out_ and points the window at it;
  // false at the end of the data.
  bool fillBuf();

  EncryptionAlgorithm algorithm_;
  int objKeyLength_;
  unsigned char objKey_[16];
  // RC4
  unsigned char rc4State_[256];
  unsigned char rc4X_ = 0, rc4Y_ = 0;
  // AES-128
  AesDecryptState aes_;
  // Decrypted bytes, read through the window; decrypting a run at a time
  // keeps the decoders above on their fast paths.
  static constexpr int kRun = 4096;
  uint8_t out_[kRun];
  bool atEnd_ = false;
};
