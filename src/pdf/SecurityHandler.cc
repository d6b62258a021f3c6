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

void wipeAndDelete(GString *s) {
  if (!s) return;
  secureWipe(s->getCString(), (size_t)s->getLength());
  delete s;
}

}  // namespace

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
    result = authorize(nullptr);
  }
  for (int round = 0; !result && round < 3; ++round) {
    AuthDataHolder data(this, getAuthData());
    if (!data.data) break;
    result = authorize(data.data);
  }
  return result;
}

// Starts from the empty handler, so that a throw while the keys are read runs
// the destructor.
StandardSecurityHandler::StandardSecurityHandler(PdfDocument *docA, PdfObject *encryptDict)
    : StandardSecurityHandler(docA) {
  ScopedPdfObject vObj, rObj, lengthObj, oObj, uObj, pObj, idObj;
  encryptDict->dictLookup("V", &vObj);
  encryptDict->dictLookup("R", &rObj);
  encryptDict->dictLookup("Length", &lengthObj);
  encryptDict->dictLookup("O", &oObj);
  encryptDict->dictLookup("U", &uObj);
  encryptDict->dictLookup("P", &pObj);
  PdfObject *trailer = doc->getXRef()->getTrailerDict();
  if (trailer->isDict()) {
    trailer->dictLookup("ID", &idObj);
  } else {
    idObj.initNull();
  }

  if (vObj.isInt() && rObj.isInt() && oObj.isString() && oObj.getString()->getLength() == 32 &&
      uObj.isString() && uObj.getString()->getLength() == 32 && pObj.isInt()) {
    encVersion = vObj.getInt();
    encRevision = rObj.getInt();
    encAlgorithm = encryptRC4;
    encryptMetadata = true;
    // "Length" counts bits.
    if (encRevision == 2 || !lengthObj.isInt()) {
      fileKeyLength = 5;
    } else {
      fileKeyLength = lengthObj.getInt() / 8;
    }

    if (encVersion == 4 && encRevision == 4) {
      ScopedPdfObject cf, stmF, strF, filter, cfm, cfLength, encMeta;
      encryptDict->dictLookup("CF", &cf);
      encryptDict->dictLookup("StmF", &stmF);
      encryptDict->dictLookup("StrF", &strF);
      if (cf.isDict() && stmF.isName() && strF.isName() &&
          !strcmp(stmF.getName(), strF.getName())) {
        if (cf.dictLookup(stmF.getName(), &filter)->isDict()) {
          filter.dictLookup("CFM", &cfm);
          if (cfm.isName("V2") || cfm.isName("AESV2")) {
            encVersion = 2;
            encRevision = 3;
            encAlgorithm = cfm.isName("AESV2") ? encryptAES128 : encryptRC4;
            // The crypt filter's "Length" counts bytes; a value above 16 can
            // only have been meant as bits.
            if (filter.dictLookup("Length", &cfLength)->isInt()) {
              fileKeyLength = cfLength.getInt();
              if (fileKeyLength > 16) fileKeyLength /= 8;
            }
          }
        }
      }
      if (encryptDict->dictLookup("EncryptMetadata", &encMeta)->isBool()) {
        encryptMetadata = encMeta.getBool();
      }
      cf.free();
      stmF.free();
      strF.free();
      filter.free();
      cfm.free();
      cfLength.free();
      encMeta.free();
    }

    permFlags = pObj.getInt();
    ownerKey = oObj.getString()->copy();
    userKey = uObj.getString()->copy();
    if ((encVersion == 1 || encVersion == 2) && (encRevision == 2 || encRevision == 3)) {
      ScopedPdfObject first;
      if (idObj.isArray() && idObj.arrayGet(0, &first)->isString()) {
        fileID = first.getString()->copy();
      } else {
        fileID = new GString();
      }
      first.free();
      ok = true;
    }
  }
  // A key of fewer than 5 or more than 16 bytes is not one the format
  // allows: read it as the 40-bit default.
  if (fileKeyLength < 5 || fileKeyLength > 16) fileKeyLength = 5;

  vObj.free();
  rObj.free();
  lengthObj.free();
  oObj.free();
  uObj.free();
  pObj.free();
  idObj.free();
}

StandardSecurityHandler::~StandardSecurityHandler() {
  secureWipeValue(fileKey);
  delete ownerKey;
  delete userKey;
  delete fileID;
}

void *StandardSecurityHandler::makeAuthData(GString *ownerPassword, GString *userPassword) {
  AuthDataHolder data(this, new StandardAuthData);
  StandardAuthData *passwords = static_cast<StandardAuthData *>(data.data);
  passwords->ownerPassword = ownerPassword ? ownerPassword->copy() : nullptr;
  passwords->userPassword = userPassword ? userPassword->copy() : nullptr;
  return data.release();
}

void StandardSecurityHandler::freeAuthData(void *authData) {
  StandardAuthData *data = (StandardAuthData *)authData;
  if (!data) return;
  wipeAndDelete(data->ownerPassword);
  wipeAndDelete(data->userPassword);
  delete data;
}

bool StandardSecurityHandler::authorize(void *authData) {
  if (!ok) return false;
  StandardAuthData *data = (StandardAuthData *)authData;
  return deriveFileKey(encVersion, encRevision, fileKeyLength, ownerKey, userKey, permFlags, fileID,
                       data ? data->ownerPassword : nullptr, data ? data->userPassword : nullptr,
                       fileKey, encryptMetadata, &ownerPasswordOk);
}
