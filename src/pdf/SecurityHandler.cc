/*
 * Reads a document's encryption dictionary and turns passwords into the file key. make picks the
 * handler, whose constructor copies the key entries and settles version, algorithm and key length,
 * setting ok_ if they are usable. authorizeDocument then passes passwords as opaque data to
 * authorize, which hands them and the stored entries to deriveFileKey. The key and the owner flag
 * mean something only after authorize has succeeded.
 */
#include "pdf/SecurityHandler.h"

#include <cstring>

#include "pdf/CrossRefTable.h"
#include "pdf/PdfDocument.h"
#include "stream/FileKey.h"
#include "util/GString.h"
#include "util/Wipe.h"

namespace {

// The passwords given at open time, copied; wiped when freed.
struct StandardAuthData {
  GString *ownerPassword = nullptr;
  GString *userPassword = nullptr;
};

// The bytes are overwritten before the delete, since freed memory would otherwise still hold the
// password.
void wipeAndDelete(GString *s) {
  if (!s) return;
  secureWipe(s->getCString(), static_cast<size_t>(s->getLength()));
  delete s;
}

}  // namespace

// A "Standard" dictionary with unusable entries still yields a handler; its authorize then returns
// false.
SecurityHandler *SecurityHandler::make(PdfDocument *doc, PdfObject *encryptDict) {
  ScopedPdfObject filter;
  SecurityHandler *handler = nullptr;
  if (encryptDict->dictLookup("Filter", &filter)->isName("Standard")) {
    handler = new StandardSecurityHandler(doc, encryptDict);
  }
  filter.free();
  return handler;
}

bool SecurityHandler::authorizeDocument(GString *ownerPassword, GString *userPassword) {
  bool result;
  if (ownerPassword || userPassword) {
    AuthDataHolder data(this, makeAuthData(ownerPassword, userPassword));
    result = authorize(data.data);
  } else {
    // With no password given, the handler still gets one try with null data.
    result = authorize(nullptr);
  }
  // Each round's data are freed before the next is asked for. Null from getAuthData ends the
  // asking, which for the standard handler happens in the first round.
  for (int round = 0; !result && round < 3; ++round) {
    AuthDataHolder data(this, getAuthData());
    if (!data.data) break;
    result = authorize(data.data);
  }
  return result;
}

// Starts from the empty handler, so that a throw while the keys are read runs
// the destructor.
StandardSecurityHandler::StandardSecurityHandler(PdfDocument *doc, PdfObject *encryptDict)
    : StandardSecurityHandler(doc) {
  ScopedPdfObject vObj, rObj, lengthObj, oObj, uObj, pObj, idObj;
  encryptDict->dictLookup("V", &vObj);
  encryptDict->dictLookup("R", &rObj);
  encryptDict->dictLookup("Length", &lengthObj);
  encryptDict->dictLookup("O", &oObj);
  encryptDict->dictLookup("U", &uObj);
  encryptDict->dictLookup("P", &pObj);
  PdfObject *trailer = doc_->getXRef()->getTrailerDict();
  if (trailer->isDict()) {
    trailer->dictLookup("ID", &idObj);
  } else {
    idObj.initNull();
  }

  // If an entry is absent or has the wrong type or size, ok_ stays false and no key is derived.
  if (vObj.isInt() && rObj.isInt() && oObj.isString() && oObj.getString()->getLength() == 32 &&
      uObj.isString() && uObj.getString()->getLength() == 32 && pObj.isInt()) {
    encVersion_ = vObj.getInt();
    encRevision_ = rObj.getInt();
    encAlgorithm_ = encryptRC4;
    encryptMetadata_ = true;
    // "Length" counts bits.
    if (encRevision_ == 2 || !lengthObj.isInt()) {
      fileKeyLength_ = 5;
    } else {
      fileKeyLength_ = lengthObj.getInt() / 8;
    }

    // The handler holds a single algorithm, so streams and strings must name the same crypt
    // filter. When that or the "CFM" does not fit, version 4 stands and fails the version test
    // below, leaving ok_ false.
    if (encVersion_ == 4 && encRevision_ == 4) {
      ScopedPdfObject cf, stmF, strF, filter, cfm, cfLength, encMeta;
      encryptDict->dictLookup("CF", &cf);
      encryptDict->dictLookup("StmF", &stmF);
      encryptDict->dictLookup("StrF", &strF);
      if (cf.isDict() && stmF.isName() && strF.isName() &&
          !strcmp(stmF.getName(), strF.getName())) {
        if (cf.dictLookup(stmF.getName(), &filter)->isDict()) {
          filter.dictLookup("CFM", &cfm);
          if (cfm.isName("V2") || cfm.isName("AESV2")) {
            encVersion_ = 2;
            encRevision_ = 3;
            encAlgorithm_ = cfm.isName("AESV2") ? encryptAES128 : encryptRC4;
            // The crypt filter's "Length" counts bytes; a value above 16 can
            // only have been meant as bits.
            if (filter.dictLookup("Length", &cfLength)->isInt()) {
              // So 16 stays 16 and 128 becomes 16. Without an integer here, the length taken from
              // the outer dictionary stands.
              fileKeyLength_ = cfLength.getInt();
              if (fileKeyLength_ > 16) fileKeyLength_ /= 8;
            }
          }
        }
      }
      if (encryptDict->dictLookup("EncryptMetadata", &encMeta)->isBool()) {
        encryptMetadata_ = encMeta.getBool();
      }
      cf.free();
      stmF.free();
      strF.free();
      filter.free();
      cfm.free();
      cfLength.free();
      encMeta.free();
    }

    permFlags_ = pObj.getInt();
    ownerKey_ = oObj.getString()->copy();
    userKey_ = uObj.getString()->copy();
    if ((encVersion_ == 1 || encVersion_ == 2) && (encRevision_ == 2 || encRevision_ == 3)) {
      ScopedPdfObject first;
      if (idObj.isArray() && idObj.arrayGet(0, &first)->isString()) {
        fileID_ = first.getString()->copy();
      } else {
        // Without an ID string an empty one is used, so fileID_ is never null once ok_ is set.
        fileID_ = new GString();
      }
      first.free();
      ok_ = true;
    }
  }
  // Keys are at most 16 bytes: a longer "Length" (256 bits with V 2) gives
  // 16.  Fewer than 5 bytes (zero, negative) is no length the format allows:
  // read it as the 40-bit default.
  if (fileKeyLength_ > 16) fileKeyLength_ = 16;
  // Now the length lies between 5 and 16 and fits fileKey_: 32 has become 16, and 0 becomes 5.
  if (fileKeyLength_ < 5) fileKeyLength_ = 5;

  vObj.free();
  rObj.free();
  lengthObj.free();
  oObj.free();
  uObj.free();
  pObj.free();
  idObj.free();
}

StandardSecurityHandler::~StandardSecurityHandler() {
  secureWipeValue(fileKey_);
  delete ownerKey_;
  delete userKey_;
  delete fileID_;
}

void *StandardSecurityHandler::makeAuthData(GString *ownerPassword, GString *userPassword) {
  // The holder owns the record while the copies are made, so if the second copy throws, the first
  // is wiped and freed. release then passes the record to the caller, who returns it through
  // freeAuthData.
  AuthDataHolder data(this, new StandardAuthData);
  StandardAuthData *passwords = static_cast<StandardAuthData *>(data.data);
  passwords->ownerPassword = ownerPassword ? ownerPassword->copy() : nullptr;
  passwords->userPassword = userPassword ? userPassword->copy() : nullptr;
  return data.release();
}

void StandardSecurityHandler::freeAuthData(void *authData) {
  StandardAuthData *data = static_cast<StandardAuthData *>(authData);
  if (!data) return;
  wipeAndDelete(data->ownerPassword);
  wipeAndDelete(data->userPassword);
  delete data;
}

bool StandardSecurityHandler::authorize(void *authData) {
  // Without ok_ the key strings may be null, so they are not passed on.
  if (!ok_) return false;
  StandardAuthData *data = static_cast<StandardAuthData *>(authData);
  // Null data count as two null passwords. The call writes its results straight into fileKey_ and
  // ownerPasswordOk_.
  return deriveFileKey(encVersion_, encRevision_, fileKeyLength_, ownerKey_, userKey_, permFlags_,
                       fileID_, data ? data->ownerPassword : nullptr,
                       data ? data->userPassword : nullptr, fileKey_, encryptMetadata_,
                       &ownerPasswordOk_);
}
