/*
 * Tests passwords against the stored owner and user keys and hands back the file key when one
 * fits. deriveFileKey turns the owner password into a candidate user password and runs it through
 * checkUserBytes; if that fails, the given user password goes the same way through checkUserKey.
 * checkUserBytes derives a key by MD5, then proves it by decrypting the user key with it and
 * comparing the result with a known value.
 */
#include "stream/FileKey.h"

#include <cstring>
#include <vector>

#include "stream/DecryptCipher.h"
#include "util/GString.h"
#include "util/MD5.h"
#include "util/Wipe.h"

const unsigned char kPasswordPadding[32] = {
    0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08,
    0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

namespace {

struct Bytes {
  const unsigned char *data;
  size_t length;
};

Bytes bytesOf(const GString *s) {
  if (!s) return {nullptr, 0};
  return {reinterpret_cast<const unsigned char *>(s->getCString()),
          static_cast<size_t>(s->getLength())};
}

// The password cut to 32 bytes and completed with the padding.
void padPassword(Bytes pw, unsigned char *out) {
  size_t n = pw.length < 32 ? pw.length : 32;
  // An empty password may come with a null pointer, so memcpy is skipped for it. A 5-byte password
  // takes the first 27 padding bytes; one of 32 or more takes none.
  if (n) memcpy(out, pw.data, n);
  memcpy(out + n, kPasswordPadding, 32 - n);
}

// RC4 over len bytes in place with the given key.
void rc4Crypt(const unsigned char *key, int keyLength, unsigned char *data, int len) {
  // RC4 XORs with a key stream, so the same call encrypts and decrypts; the fresh state makes each
  // call start the stream anew.
  unsigned char state[256];
  unsigned char x = 0, y = 0;
  rc4SetKey(state, key, keyLength);
  for (int i = 0; i < len; ++i) data[i] = rc4NextByte(&x, &y, state, data[i]);
  secureWipeValue(state);
  secureWipeValue(x);
  secureWipeValue(y);
}

// The revision-3 loop: decrypt 20 times, with the key XOR i for i from 19
// down to 0.
void rc4Crypt20(const unsigned char *key, int keyLength, unsigned char *data, int len) {
  // Callers keep keyLength within 16, the room in tmpKey. For i = 19 a key byte 5a becomes 49.
  unsigned char tmpKey[16];
  for (int i = 19; i >= 0; --i) {
    for (int j = 0; j < keyLength; ++j) tmpKey[j] = key[j] ^ static_cast<unsigned char>(i);
    rc4Crypt(tmpKey, keyLength, data, len);
  }
  secureWipeValue(tmpKey);
}

bool checkUserBytes(int revision, int keyLength, Bytes ownerKey, Bytes userKey, int permissions,
                    Bytes fileID, Bytes userPassword, unsigned char *fileKey,
                    bool encryptMetadata) {
  // Cleared before the checks, so each failing return leaves zeros.
  memset(fileKey, 0, 16);
  if (keyLength < 1 || keyLength > 16 || ownerKey.length < 32 || userKey.length < 32) return false;
  if (revision != 2 && revision != 3) return false;

  // Layout: password at 0, owner key at 32, permissions at 64 with the low byte first (-4 gives fc
  // ff ff ff), file ID at 68, then four ff bytes if the metadata is left unencrypted.
  std::vector<unsigned char> buf(32 + 32 + 4 + fileID.length + 4);
  padPassword(userPassword, buf.data());
  memcpy(buf.data() + 32, ownerKey.data, 32);
  for (int i = 0; i < 4; ++i)
    buf[64 + i] = static_cast<unsigned char>(static_cast<unsigned>(permissions) >> (8 * i));
  if (fileID.length) memcpy(buf.data() + 68, fileID.data, fileID.length);
  size_t n = 68 + fileID.length;
  if (!encryptMetadata) {
    memset(buf.data() + n, 0xff, 4);
    n += 4;
  }
  unsigned char digest[16];
  md5Digest(buf.data(), n, digest);
  if (revision == 3) {
    // Only the first keyLength bytes are hashed again, while the owner password's loop in
    // deriveFileKey takes all 16.
    for (int i = 0; i < 50; ++i) md5Digest(digest, keyLength, digest);
  }
  secureWipe(buf.data(), buf.size());

  bool ok;
  unsigned char test[32];
  memcpy(test, userKey.data, 32);
  if (revision == 2) {
    rc4Crypt(digest, keyLength, test, 32);
    ok = memcmp(test, kPasswordPadding, 32) == 0;
  } else {
    rc4Crypt20(digest, keyLength, test, 32);
    std::vector<unsigned char> idBuf(32 + fileID.length);
    memcpy(idBuf.data(), kPasswordPadding, 32);
    if (fileID.length) memcpy(idBuf.data() + 32, fileID.data, fileID.length);
    unsigned char expected[16];
    md5Digest(idBuf.data(), idBuf.size(), expected);
    // Revision 3 defines just the first 16 bytes of the user key; the other 16 are arbitrary
    // filling and are not compared.
    ok = memcmp(test, expected, 16) == 0;
  }
  if (ok) memcpy(fileKey, digest, 16);
  secureWipeValue(test);
  secureWipeValue(digest);
  return ok;
}

}  // namespace

bool checkUserKey(int /*version*/, int revision, int keyLength, const GString *ownerKey,
                  const GString *userKey, int permissions, const GString *fileID,
                  const GString *userPassword, unsigned char *fileKey, bool encryptMetadata) {
  return checkUserBytes(revision, keyLength, bytesOf(ownerKey), bytesOf(userKey), permissions,
                        bytesOf(fileID), bytesOf(userPassword), fileKey, encryptMetadata);
}

bool deriveFileKey(int version, int revision, int keyLength, const GString *ownerKey,
                   const GString *userKey, int permissions, const GString *fileID,
                   const GString *ownerPassword, const GString *userPassword,
                   unsigned char *fileKey, bool encryptMetadata, bool *ownerPasswordOk) {
  *ownerPasswordOk = false;
  Bytes owner = bytesOf(ownerKey);
  // A null owner password skips this attempt, whereas a null user password counts as empty. The
  // lengths are tested here as well because owner.data is copied before checkUserBytes can look at
  // it.
  if (ownerPassword && keyLength >= 1 && keyLength <= 16 && owner.length >= 32 &&
      (revision == 2 || revision == 3)) {
    unsigned char padded[32];
    unsigned char digest[16];
    padPassword(bytesOf(ownerPassword), padded);
    md5Digest(padded, 32, digest);
    if (revision == 3) {
      for (int i = 0; i < 50; ++i) md5Digest(digest, 16, digest);
    }
    // The owner key decrypts to the user password (padded to 32 bytes).
    unsigned char userPw[32];
    memcpy(userPw, owner.data, 32);
    if (revision == 2) {
      rc4Crypt(digest, keyLength, userPw, 32);
    } else {
      rc4Crypt20(digest, keyLength, userPw, 32);
    }
    // userPw is 32 bytes long already, so padPassword adds nothing to it.
    bool ok = checkUserBytes(revision, keyLength, owner, bytesOf(userKey), permissions,
                             bytesOf(fileID), {userPw, 32}, fileKey, encryptMetadata);
    secureWipeValue(padded);
    secureWipeValue(digest);
    secureWipeValue(userPw);
    if (ok) {
      *ownerPasswordOk = true;
      return true;
    }
  }
  return checkUserKey(version, revision, keyLength, ownerKey, userKey, permissions, fileID,
                      userPassword, fileKey, encryptMetadata);
}
