/*
 * Opens a PDF from a path or a caller's buffer, saves a copy of it, and answers queries about its
 * information, pages, outline and permissions. Both ways of opening drop the previous document
 * first and end in finishOpen, which either takes over the page count or returns to the closed
 * state, keeping only whether the passwords were refused. The queries read through the parsed
 * document's catalog, cross-reference table or outline and give a fixed failure value when there
 * is no document. Locked operations may call one another because the lock is recursive.
 */
#include "api/PDFFile.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

#include "content/Annot.h"
#include "pdf/CrossRefTable.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/DocumentOutline.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "postscript/PSOutputDev.h"
#include "raster/SplashOutputDev.h"
#include "stream/DecryptStream.h"
#include "text/TextOutputDev.h"
#include "util/GPtrList.h"
#include "util/GString.h"

// The order is the layout of the information block: getDocInfo uses the index as the slot number,
// so reordering moves the text callers read. A key containing "Date" also gets its value rewritten
// as a date.
const char *const PDFFile::kInfoKeys[kInfoSlotCount] = {
    "Title", "Subject", "Keywords", "Producer", "Author", "CreationDate", "Creator", "ModDate"};

namespace {

GString *passwordString(const char *password) {
  return new GString(password ? password : "");
}

// Copies an information string into its slot: bytes up to the first zero
// byte, or for UTF-16BE text (FE FF first) the low byte of each unit; at most
// size - 1 bytes, so the slot stays NUL-terminated.
void copyInfoText(const GString *s, char *slot, int size) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(s->getCString());
  int len = s->getLength();
  int n = 0;
  if (len >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    // Index 3 is the low byte of the first unit after the FE FF mark: FE FF 00 41 00 42 gives
    // "AB".
    for (int i = 3; i < len && n < size - 1; i += 2) slot[n++] = static_cast<char>(b[i]);
  } else {
    for (int i = 0; i < len && b[i] && n < size - 1; ++i) slot[n++] = static_cast<char>(b[i]);
  }
  slot[n] = '\0';
}

// "D:YYYYMMDDHHmmSS..." becomes "YYYY.MM.DD HH:mm:SS": the first two
// characters are dropped whatever they are, the separators go at fixed
// places, and everything after the seconds is dropped.
void rewriteInfoDate(char *slot, int size) {
  const char *t = slot + 2;  // the slot is zero-filled beyond its text
  // Fourteen digits, five separators and the final zero byte fill exactly 20 bytes.
  // "D:20240315093000+01'00'" becomes "2024.03.15 09:30:00". A short "D:2024" picks up zero bytes
  // after the year and so reads as "2024.".
  char out[20];
  int n = 0;
  static const int kField[] = {4, 2, 2, 2, 2, 2};
  static const char kSep[] = {'.', '.', ' ', ':', ':', '\0'};
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < kField[f]; ++i) out[n++] = *t++;
    out[n++] = kSep[f];
  }
  // Clearing the whole slot removes the tail of the old text, which can be longer than the
  // rewritten date.
  memset(slot, 0, static_cast<size_t>(size));
  memcpy(slot, out, sizeof(out));
}

// True when both names lead to one existing file.
bool sameFile(const char *a, const char *b) {
  // Comparing device and inode also catches links and different spellings of one path. An output
  // that does not exist yet fails stat and counts as a different file.
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// A page count of -1 marks the closed state, so a check such as page > getPageCount() refuses
// every page from 1 up.
PDFFile::PDFFile() : pageCount(-1), encrypted(0) {}

PDFFile::~PDFFile() {
  close();
}

int PDFFile::open(const char *fileName, const char *ownerPassword, const char *userPassword) {
  RecursiveLockGuard hold(lock);
  close();
  // The check follows close(), so a null name still drops the document held before.
  if (!fileName) return 0;
  std::unique_ptr<GString> owner(passwordString(ownerPassword));
  std::unique_ptr<GString> user(passwordString(userPassword));
  document.reset(new PdfDocument(new GString(fileName), owner.get(), user.get()));
  return finishOpen();
}

int PDFFile::openFromMemory(const char *buffer, int length, const char *ownerPassword,
                            const char *userPassword) {
  RecursiveLockGuard hold(lock);
  close();
  if (!buffer || length < 0) return 0;
  std::unique_ptr<GString> owner(passwordString(ownerPassword));
  std::unique_ptr<GString> user(passwordString(userPassword));
  document.reset(new PdfDocument(const_cast<char *>(buffer), static_cast<uint32_t>(length),
                                 owner.get(), user.get()));
  return finishOpen();
}

int PDFFile::finishOpen() {
  if (document->isOk()) {
    pageCount = document->getPageCount();
    return 1;
  }
  // The error code must be read before close() destroys the document, and the flag set after it,
  // because close() resets encrypted to 0.
  bool refused = document->getErrorCode() == pdfErrEncrypted;
  close();
  encrypted = refused ? 1 : 0;
  return 0;
}

void PDFFile::close() {
  RecursiveLockGuard hold(lock);
  // The render and PostScript devices go before the document; endPSOutput still has a trailer to
  // write for an unfinished job.
  deleteRenderDevices();
  endPSOutput();
  document.reset();
  encrypted = 0;
  pageCount = -1;
}

int PDFFile::saveAs(const char *outputFile) {
  RecursiveLockGuard hold(lock);
  if (!document || !outputFile) {
    setErrorCode(TVD_ERR_INVALID_PARAMETER);
    return 0;
  }
  // Writing over the file the document is read from would destroy it.
  const char *source = getFileName();
  // A document read from memory has no file name, so there is nothing to compare and the check is
  // skipped.
  if (source && sameFile(source, outputFile)) {
    setErrorCode(TVD_ERR_INVALID_PARAMETER);
    return 0;
  }
  GString name(outputFile);
  bool openFailed = false;
  if (document->saveAs(&name, &openFailed)) return 1;
  setErrorCode(openFailed ? TVD_ERR_EXPORT_OPEN : TVD_ERR_WRITE_FAILED);
  return 0;
}

double PDFFile::getVersion() const {
  return document ? document->getVersion() : 0.0;
}

const char *PDFFile::getFileName() const {
  if (!document || !document->getFileName()) return nullptr;
  return document->getFileName()->getCString();
}

//------------------------------------------------------------------------
// queries

int PDFFile::getDocInfo(char *block) {
  if (!block) return 0;
  // The caller's block must hold 8 * 1024 = 8192 bytes. It is cleared before the document is
  // checked, so a failed call leaves empty strings rather than old data.
  memset(block, 0, kInfoSlotCount * kInfoSlotSize);
  RecursiveLockGuard hold(lock);
  if (!document) return 0;
  ScopedPdfObject info;
  if (!document->getXRef()->getDocInfo(&info)->isDict()) {
    info.free();
    return 0;
  }
  for (int i = 0; i < kInfoSlotCount; ++i) {
    char *slot = block + i * kInfoSlotSize;
    ScopedPdfObject value;
    // A missing key, a value that is no string or an empty string leaves the slot blank; the call
    // still succeeds.
    if (info.dictLookup(kInfoKeys[i], &value)->isString() && value.getString()->getLength() > 0) {
      copyInfoText(value.getString(), slot, kInfoSlotSize);
      if (strstr(kInfoKeys[i], "Date")) rewriteInfoDate(slot, kInfoSlotSize);
    }
    value.free();
  }
  info.free();
  return 1;
}

int PDFFile::getMetadata(char *buffer, int bufferSize) {
  RecursiveLockGuard hold(lock);
  if (!document) return -1;
  std::unique_ptr<GString> meta(document->getCatalog()->readMetadata());
  int length = meta ? meta->getLength() : 0;
  if (!buffer || bufferSize <= 0) return length + 1;
  // One byte is kept for the terminator. With 100 bytes of metadata, a buffer of 50 receives 49
  // and a buffer of 200 receives all 100, while a null buffer was answered 101 above. Without
  // metadata n is 0, so meta is not dereferenced.
  int n = (bufferSize < length + 1 ? bufferSize : length + 1) - 1;
  if (n > 0) memcpy(buffer, meta->getCString(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

int PDFFile::getPageSize(int page, int32_t *width, int32_t *height, double dpi, int rotationAware) {
  RecursiveLockGuard hold(lock);
  if (!document || !document->getCatalog()) return 0;
  PdfPage *p = document->getCatalog()->getPage(page);
  int rotate = getPageRotate(page);
  if (!p || rotate < 0) return 0;
  double scale = dpi / 72.0;
  double w = p->getCropWidth() * scale, h = p->getCropHeight() * scale;
  // A 612 x 792 page turned by 90 gives 1584 x 1224 at 144 dpi when rotationAware is set, and 1224
  // x 1584 otherwise.
  bool turned = rotationAware && (rotate == 90 || rotate == 270);
  // A size that is no int32 (a huge dpi or page) is a failure, not a wrapped value.
  const double limit = 2147483647.0;
  // The condition is written as a negated range test so that a NaN, which fails every comparison,
  // is refused too.
  if (!(w >= 0 && w <= limit && h >= 0 && h <= limit)) return 0;
  if (width) *width = static_cast<int32_t>(turned ? h : w);
  if (height) *height = static_cast<int32_t>(turned ? w : h);
  return 1;
}

EngineSettings *PDFFile::getEngineSettings() const {
  return document && document->getXRef() ? document->getXRef()->getEngineSettings() : nullptr;
}

int PDFFile::getPageRotate(int page) {
  RecursiveLockGuard hold(lock);
  if (!document || !document->getCatalog()) return -1;
  PdfPage *p = document->getCatalog()->getPage(page);
  return p ? p->getRotate() : -1;
}

int PDFFile::setPageRotate(int page, int rotation) {
  RecursiveLockGuard hold(lock);
  if (document && document->getCatalog()) {
    if (PdfPage *p = document->getCatalog()->getPage(page)) p->setRotate(rotation);
  }
  return 0;
}

int PDFFile::getPageLabel(int page, char *buffer, int bufferSize) {
  RecursiveLockGuard hold(lock);
  if (!document || !buffer || bufferSize < 1) return 0;
  if (!document->getPageLabel(page, buffer, bufferSize)) return 0;
  return static_cast<int>(strlen(buffer));
}

int PDFFile::walkOutline(TVD_OutlineCallback callback, void *data) {
  RecursiveLockGuard hold(lock);
  if (!document) return -1;
  DocumentOutline *outline = document->getOutline();
  if (!outline || !outline->getItems()) return 0;
  return walkOutlineList(outline->getItems(), 0, callback, data);
}

// Visits each item before its kids and adds the kids' count to its own list's: two top items, the
// first with three kids, give 5. A null callback only counts. When the callback answers 0, the
// refused item and its kids are left out and the current list ends there.
int PDFFile::walkOutlineList(GPtrList *items, int level, TVD_OutlineCallback callback, void *data) {
  int count = 0;
  for (int i = 0; i < items->getLength(); ++i) {
    OutlineItem *item = static_cast<OutlineItem *>(items->get(i));
    if (callback) {
      // The low 16 bits of each code point, then two zero units.
      std::vector<uint16_t> title(static_cast<size_t>(item->getTitleLength()) + 2, 0);
      for (int k = 0; k < item->getTitleLength(); ++k)
        title[static_cast<size_t>(k)] = static_cast<uint16_t>(item->getTitle()[k] & 0xFFFF);
      // The title buffer lives only for this call, so a callback that wants to keep the text must
      // copy it.
      if (!callback(title.data(), level, item->getAction(), item->isOpen() ? 1 : 0, data))
        return count;
    }
    if (item->hasKids()) {
      item->open();
      if (item->getKids()) count += walkOutlineList(item->getKids(), level + 1, callback, data);
    }
    ++count;
  }
  return count;
}

//------------------------------------------------------------------------
// encryption and permissions

bool PDFFile::isEncrypted() const {
  // After a refused open there is no document left to ask, so the flag kept by finishOpen answers
  // instead.
  return document ? document->getXRef()->isEncrypted() : encrypted != 0;
}

int PDFFile::getKeyLength() const {
  if (!document) return 0;
  const unsigned char *key;
  EncryptionAlgorithm alg;
  int length;
  document->getXRef()->getEncryption(&key, &alg, &length);
  // The length comes in bytes: 16 becomes 128.
  return length * 8;
}

bool PDFFile::getOwnerPasswordGiven() const {
  return document && document->getOwnerPasswordGiven();
}

bool PDFFile::getUserPasswordGiven() const {
  return document && document->getUserPasswordGiven();
}

bool PDFFile::getOwnerPasswordAccepted() const {
  return document && document->getXRef()->getOwnerPasswordOk();
}

int PDFFile::getEncryptionAlgorithm() const {
  if (!document) return 0;
  const unsigned char *key;
  EncryptionAlgorithm alg;
  int length;
  document->getXRef()->getEncryption(&key, &alg, &length);
  // The enumerator's number goes straight to the caller, so the values of EncryptionAlgorithm are
  // part of the interface. The 0 given without a document is also the code for RC4.
  return alg;
}

// Like the other may... queries below, this answers false without a document, so a closed object
// grants no permission.
bool PDFFile::mayPrint(bool ignore) const {
  return document && document->getXRef()->mayPrint(ignore);
}

bool PDFFile::mayChange(bool ignore) const {
  return document && document->getXRef()->mayChange(ignore);
}

bool PDFFile::mayCopy(bool ignore) const {
  return document && document->getXRef()->mayCopy(ignore);
}

bool PDFFile::mayAddNotes(bool ignore) const {
  return document && document->getXRef()->mayAddNotes(ignore);
}

bool PDFFile::mayFillForm(bool ignore) const {
  return document && document->getXRef()->mayFillForm(ignore);
}

bool PDFFile::mayExtractForAccessibility(bool ignore) const {
  return document && document->getXRef()->mayExtractForAccessibility(ignore);
}

bool PDFFile::mayAssemble(bool ignore) const {
  return document && document->getXRef()->mayAssemble(ignore);
}

// Here false means no limit was found, which is also the answer without a document; whether
// printing is allowed at all is mayPrint's to say.
bool PDFFile::isPrintLowQualityOnly(bool ignore) const {
  return document && document->getXRef()->isPrintLimited(ignore);
}
