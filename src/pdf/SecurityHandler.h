// The security handler named by the "Filter" of an encrypted document's
// "Encrypt" dictionary.  It authorises the document with the passwords given
// at open time and then yields what decryption needs (the file key, its
// length, the algorithm) and the permission word.
//   << /Filter /Standard /V 2 /R 3 /Length 128 /O <...> /U <...> /P -3904 >>
#pragma once

#include "pdf/PdfObject.h"
#include "stream/DecryptStream.h"

class GString;
class PdfDocument;

class SecurityHandler {
 public:
  // The handler for encryptDict, or null when its "Filter" is not one the
  // library knows ("Standard").
  static SecurityHandler *make(PdfDocument *doc, PdfObject *encryptDict);

  explicit SecurityHandler(PdfDocument *doc) : doc_(doc) {}
  virtual ~SecurityHandler() = default;
  SecurityHandler(const SecurityHandler &) = delete;
  SecurityHandler &operator=(const SecurityHandler &) = delete;

  // Tries the passwords (each may be null), then up to three rounds of
  // asking for authorisation data.
  bool authorizeDocument(GString *ownerPassword, GString *userPassword);

  virtual void *makeAuthData(GString *ownerPassword, GString *userPassword) = 0;
  virtual void *getAuthData() = 0;
  virtual void freeAuthData(void *authData) = 0;
  // Authorisation data freed by its handler when the holder goes.
  struct AuthDataHolder {
    SecurityHandler *handler;
    void *data;
    AuthDataHolder(SecurityHandler *h, void *d) : handler(h), data(d) {}
    ~AuthDataHolder() {
      if (data) handler->freeAuthData(data);
    }
    AuthDataHolder(const AuthDataHolder &) = delete;
    AuthDataHolder &operator=(const AuthDataHolder &) = delete;
    void *release() {
      void *d = data;
      data = nullptr;
      return d;
    }
  };
  virtual bool authorize(void *authData) = 0;
  virtual int getPermissionFlags() = 0;
  virtual bool getOwnerPasswordOk() = 0;
  virtual const unsigned char *getFileKey() = 0;
  virtual int getFileKeyLength() = 0;
  virtual int getEncVersion() = 0;
  virtual int getEncRevision() = 0;
  virtual EncryptionAlgorithm getEncAlgorithm() = 0;

 protected:
  PdfDocument *doc_;
};

// The password-based standard handler: "V" 1 and 2 with revisions 2 and 3,
// and "V" 4 / "R" 4 with the crypt filter "V2" (RC4) or "AESV2" (AES-128),
// which it reports as version 2, revision 3.
class StandardSecurityHandler : public SecurityHandler {
 public:
  StandardSecurityHandler(PdfDocument *doc, PdfObject *encryptDict);
  ~StandardSecurityHandler() override;

  void *makeAuthData(GString *ownerPassword, GString *userPassword) override;
  void *getAuthData() override { return nullptr; }
  void freeAuthData(void *authData) override;
  bool authorize(void *authData) override;
  int getPermissionFlags() override { return permFlags_; }
  bool getOwnerPasswordOk() override { return ownerPasswordOk_; }
  const unsigned char *getFileKey() override { return fileKey_; }
  int getFileKeyLength() override { return fileKeyLength_; }
  int getEncVersion() override { return encVersion_; }
  int getEncRevision() override { return encRevision_; }
  EncryptionAlgorithm getEncAlgorithm() override { return encAlgorithm_; }

  bool isOk() const { return ok_; }
  bool getEncryptMetadata() const { return encryptMetadata_; }

 private:
  // No keys yet: the public constructor starts from this one.
  explicit StandardSecurityHandler(PdfDocument *doc) : SecurityHandler(doc) {}
  int permFlags_ = 0;
  bool ownerPasswordOk_ = false;
  unsigned char fileKey_[16] = {};
  int fileKeyLength_ = 5;
  int encVersion_ = 0;
  int encRevision_ = 0;
  EncryptionAlgorithm encAlgorithm_ = encryptRC4;
  bool encryptMetadata_ = true;
  GString *ownerKey_ = nullptr;
  GString *userKey_ = nullptr;
  GString *fileID_ = nullptr;
  bool ok_ = false;
};
