// The password checks of the standard security handler (revisions 2 and 3)
// and the file key they derive.  Every intermediate buffer that holds a
// password, a padded password or a key is wiped before these return.
#pragma once

class GString;

// The 32-byte padding that completes a password shorter than 32 bytes.
extern const unsigned char kPasswordPadding[32];

// True when userPassword (null: the empty password) opens the document as
// its user; fileKey (16 bytes) then holds the file key, of which keyLength
// bytes are used.  On failure fileKey is cleared.
bool checkUserKey(int version, int revision, int keyLength, const GString *ownerKey,
                  const GString *userKey, int permissions, const GString *fileID,
                  const GString *userPassword, unsigned char *fileKey, bool encryptMetadata);

// True when either password opens the document: the owner password is tried
// first (it decrypts the owner key into the user password); ownerPasswordOk
// tells whether it was the owner password that fitted.
bool deriveFileKey(int version, int revision, int keyLength, const GString *ownerKey,
                   const GString *userKey, int permissions, const GString *fileID,
                   const GString *ownerPassword, const GString *userPassword,
                   unsigned char *fileKey, bool encryptMetadata, bool *ownerPasswordOk);
