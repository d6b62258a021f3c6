// One opened PDF file: its bytes (a file opened by name or address, or a
// caller's memory buffer), the cross-reference table, the catalog, the
// outline and the open action.  Opening runs a fixed sequence: header check,
// cross-reference table, encryption, linearization hints, catalog, outline,
// open action; the first step that fails gives the error code.
#pragma once

#include <cstdint>

class BaseStream;
class ByteSource;
class CrossRefTable;
class DocumentCatalog;
class DocumentOutline;
class GString;
class PdfPage;

enum PdfDocumentError {
  pdfErrNone = 0,
  pdfErrOpenFile = 1,    // the file could not be opened
  pdfErrBadCatalog = 2,  // the catalog could not be read
  pdfErrDamaged = 3,     // the cross-reference data could not be read or rebuilt
  pdfErrEncrypted = 4    // encrypted, and not authorised
};

// The open action: an action (kind 0, an AnnotLinkAction) or a destination
// (kind 1, a LinkDestination).
struct PdfOpenAction {
  void *pointer;
  int kind;
};

class PdfDocument {
 public:
  // Opens a file or an "http://" address by name; takes over fileName.  The
  // passwords (each may be null) stay the caller's.
  PdfDocument(GString *fileName, GString *ownerPassword, GString *userPassword);
  // Reads a document from memory; the buffer stays the caller's and must
  // outlive the document.
  PdfDocument(char *buffer, uint32_t length, GString *ownerPassword, GString *userPassword);
  ~PdfDocument();
  PdfDocument(const PdfDocument &) = delete;
  PdfDocument &operator=(const PdfDocument &) = delete;

  bool isOk() const { return ok_; }
  int getErrorCode() const { return errCode_; }
  GString *getFileName() const { return fileName_; }
  double getVersion() const { return version_; }
  CrossRefTable *getXRef() const { return xref_; }
  DocumentCatalog *getCatalog() const { return catalog_; }
  DocumentOutline *getOutline() const { return outline_; }
  BaseStream *getBaseStream() const { return str_; }
  int getPageCount() const;
  PdfPage *getPage(int i) const;
  const PdfOpenAction *getOpenAction() const { return openAction_; }
  bool getOwnerPasswordGiven() const { return ownerPasswordGiven_; }
  bool getUserPasswordGiven() const { return userPasswordGiven_; }

  // Writes the label of page pageNum (from 1) into buffer, always
  // NUL-terminated; false when the document has no label for it.
  bool getPageLabel(int pageNum, char *buffer, int bufferSize);

  // Copies the document's bytes from its "%PDF-" header on to a file; false
  // when the file could not be made (*openFailed set, when given) or not be
  // written whole.
  bool saveAs(GString *name, bool *openFailed = nullptr);

 private:
  // Nothing opened: the public constructors start from this one, so that a
  // throw while they open the document runs the destructor.
  PdfDocument() = default;
  bool setup(GString *ownerPassword, GString *userPassword);
  void checkHeader();
  bool checkEncryption(GString *ownerPassword, GString *userPassword);

  GString *fileName_ = nullptr;
  ByteSource *file_ = nullptr;
  BaseStream *str_ = nullptr;
  double version_ = 0;
  CrossRefTable *xref_ = nullptr;
  DocumentCatalog *catalog_ = nullptr;
  DocumentOutline *outline_ = nullptr;
  PdfOpenAction *openAction_ = nullptr;
  bool ok_ = false;
  int errCode_ = pdfErrNone;
  bool ownerPasswordGiven_ = false;
  bool userPasswordGiven_ = false;
};

// The roman numeral of number (nothing for numbers below 1) appended to out,
// at most maxLength characters; false when it would be longer.
bool formatRomanNumeral(int64_t number, char *out, int maxLength, bool upperCase);
