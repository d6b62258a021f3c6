/*
 * Opens a PDF from a file or a buffer, answers page labels and copies the bytes out again. Both
 * public constructors make a base stream and hand it to setup(), where each stage builds on the
 * ones before it: the cross-reference table reads the stream, and the catalog and outline read
 * through the table. A failed stage leaves the later members null, so the page queries test
 * catalog_ first. The destructor accepts a document stopped at any stage and frees the members in
 * the reverse of their dependencies.
 */
#include "pdf/PdfDocument.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "util/ByteSource.h"
#include "pdf/AnnotLinkAction.h"
#include "pdf/LinkDestination.h"
#include "pdf/CrossRefTable.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/DocumentOutline.h"
#include "pdf/PdfObject.h"
#include "pdf/SecurityHandler.h"
#include "stream/FileStream.h"
#include "stream/MemStream.h"
#include "stream/Stream.h"
#include "util/GString.h"

namespace {

// Offsets are 32-bit: files of 4 GiB or more are refused.
constexpr int64_t kMaxFileSize = static_cast<int64_t>(1) << 32;

}  // namespace

PdfDocument::PdfDocument(GString *fileName, GString *ownerPassword, GString *userPassword)
    : PdfDocument() {
  fileName_ = fileName;
  file_ = new ByteSource();
  // Only the name as given: on a case-sensitive file system a name in another
  // case is another file, and an address is fetched once.
  bool opened = file_->open(fileName_->getCString(), "rb");
  // Seeking to the end makes tell() the file size. The limit is exclusive: 4294967296 bytes are
  // refused, one byte less is accepted.
  if (opened && (!file_->seek(0, 2) || file_->tell() >= kMaxFileSize)) opened = false;
  if (!opened) {
    errCode_ = pdfErrOpenFile;
    return;
  }
  // The size check left the position at the end.
  file_->seek(0, 0);
  ScopedPdfObject dict;
  dict.initNull();
  str_ = new FileStream(file_, 0, false, 0, &dict);
  ok_ = setup(ownerPassword, userPassword);
}

PdfDocument::PdfDocument(char *buffer, uint32_t length, GString *ownerPassword,
                         GString *userPassword)
    : PdfDocument() {
  ScopedPdfObject dict;
  dict.initNull();
  // file_ and fileName_ stay null for a memory document.
  str_ = new MemStream(buffer, 0, length, &dict);
  ok_ = setup(ownerPassword, userPassword);
}

PdfDocument::~PdfDocument() {
  // The pointer is untyped, so kind has to choose the cast; deleting it as void * would not run
  // the right destructor.
  if (openAction_) {
    if (openAction_->kind == 0) {
      delete static_cast<AnnotLinkAction *>(openAction_->pointer);
    } else {
      delete static_cast<LinkDestination *>(openAction_->pointer);
    }
    delete openAction_;
  }
  // Users go before what they use: outline items hold xref_, the catalog was built on xref_, the
  // table reads str_, and a file's str_ reads file_.
  delete outline_;
  delete catalog_;
  delete xref_;
  delete str_;
  if (file_) {
    file_->close();
    delete file_;
  }
  delete fileName_;
}

bool PdfDocument::setup(GString *ownerPassword, GString *userPassword) {
  str_->reset();
  // This may move the start of the stream, so it has to run before the table begins to read from
  // it.
  checkHeader();

  xref_ = new CrossRefTable(str_);
  if (!xref_->isOk()) {
    errCode_ = xref_->getErrorCode();
    return false;
  }

  // An empty password counts as not given. The flags are set before the check, so they also hold
  // after pdfErrEncrypted.
  ownerPasswordGiven_ = ownerPassword && ownerPassword->getLength() > 0;
  userPasswordGiven_ = userPassword && userPassword->getLength() > 0;
  // The key has to be in the table before the catalog and outline fetch objects, or their strings
  // and streams would be read still encrypted.
  if (!checkEncryption(ownerPassword, userPassword)) {
    errCode_ = pdfErrEncrypted;
    return false;
  }

  if (xref_->isLinearized() && !xref_->isLinearizationStale()) {
    xref_->readLinearizationHints(str_->getStartOffset());
  }

  catalog_ = new DocumentCatalog(xref_);
  if (!catalog_->isOk()) {
    errCode_ = pdfErrBadCatalog;
    return false;
  }

  // Made even when the document has no outline; its item list is then null. After a successful
  // setup() callers can therefore use getOutline() without a null test.
  outline_ = new DocumentOutline(catalog_->getOutlines(), xref_);

  PdfObject *action = catalog_->getOpenAction();
  // The kind stored here must agree with the casts in the destructor. A dictionary that yields no
  // action, or an object of another type, leaves openAction_ null.
  if (action->isDict()) {
    AnnotLinkAction *a = makeLinkAction(action);
    if (a) openAction_ = new PdfOpenAction{a, 0};
  } else if (action->isArray()) {
    // A destination array is kept even when it is not understood; the viewer
    // tests it before use.
    openAction_ = new PdfOpenAction{new LinkDestination(action->getArray()), 1};
  }
  return true;
}

void PdfDocument::checkHeader() {
  version_ = 0;
  char hdr[1025];
  for (int i = 0; i < 1024; ++i) {
    int c = str_->readByte();
    // Past the end of the stream the block is filled with 0xff, which cannot match the header
    // text.
    hdr[i] = static_cast<char>(c < 0 ? 0xff : c);
  }
  hdr[1024] = '\0';
  int i;
  // The last start tried is 1018, whose five characters end at 1022, inside the block. With three
  // stray bytes in front, i ends at 3 and the start moves past them. When nothing matches,
  // version_ stays 0, the start stays put and opening goes on.
  for (i = 0; i <= 1018; ++i) {
    if (!strncmp(hdr + i, "%PDF-", 5)) break;
  }
  if (i > 1018) return;
  str_->moveStart(i);
  // The version is the first word after "%PDF-".
  const char *p = hdr + i + 5;
  const char *end = hdr + 1024;
  char word[32];
  int n = 0;
  // The word ends at white space, after 31 characters or at the end of the block. "1.7" gives 1.7;
  // text that does not begin with a number gives 0.
  while (p < end && n < 31 && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
    word[n++] = *p++;
  }
  word[n] = '\0';
  version_ = atof(word);
}

bool PdfDocument::checkEncryption(GString *ownerPassword, GString *userPassword) {
  ScopedPdfObject encrypt;
  PdfObject *trailer = xref_->getTrailerDict();
  // No encryption dictionary means there is nothing to authorise, which counts as success.
  if (!trailer->isDict() || !trailer->dictLookup("Encrypt", &encrypt)->isDict()) {
    encrypt.free();
    return true;
  }
  bool result = false;
  std::unique_ptr<SecurityHandler> handler(SecurityHandler::make(this, &encrypt));
  // A null handler, or one that turns the passwords down, leaves result false, and setup() then
  // stops before the catalog.
  if (handler) {
    if (handler->authorizeDocument(ownerPassword, userPassword)) {
      xref_->setEncryption(handler->getPermissionFlags(), handler->getOwnerPasswordOk(),
                           handler->getFileKey(), handler->getFileKeyLength(),
                           handler->getEncVersion(), handler->getEncRevision(),
                           handler->getEncAlgorithm());
      result = true;
    }
  }
  encrypt.free();
  return result;
}

int PdfDocument::getPageCount() const {
  // A document whose opening stopped before the catalog answers 0 pages.
  return catalog_ ? catalog_->getNumPages() : 0;
}

PdfPage *PdfDocument::getPage(int i) const {
  return catalog_ ? catalog_->getPage(i) : nullptr;
}

//------------------------------------------------------------------------
// page labels
//------------------------------------------------------------------------

bool formatRomanNumeral(int64_t number, char *out, int maxLength, bool upperCase) {
  // Values run downwards with the subtractive pairs in their places, so taking the largest that
  // fits is enough: 1994 gives M, CM, XC, IV, which is MCMXCIV. out needs room for maxLength
  // characters and the NUL.
  static const struct {
    int value;
    const char *upper;
    const char *lower;
  } groups[] = {{1000, "M", "m"}, {900, "CM", "cm"}, {500, "D", "d"}, {400, "CD", "cd"},
                {100, "C", "c"},  {90, "XC", "xc"},  {50, "L", "l"},  {40, "XL", "xl"},
                {10, "X", "x"},   {9, "IX", "ix"},   {5, "V", "v"},   {4, "IV", "iv"},
                {1, "I", "i"}};
  int n = 0;
  out[0] = '\0';
  if (number < 1) return true;
  for (const auto &g : groups) {
    while (number >= g.value) {
      const char *s = upperCase ? g.upper : g.lower;
      int len = static_cast<int>(strlen(s));
      // Tested before the copy, so a huge number stops after at most maxLength characters. The
      // text is cleared, so no partial numeral is left.
      if (n + len > maxLength) {
        out[0] = '\0';
        return false;
      }
      memcpy(out + n, s, len);
      n += len;
      number -= g.value;
    }
  }
  out[n] = '\0';
  return true;
}

namespace {

// The number text of a label, at most maxLength characters; false when it
// would be longer.
bool formatLabelNumber(int64_t number, char style, char *out, int maxLength) {
  out[0] = '\0';
  switch (style) {
    case 'D': {
      // The longest 64-bit value takes 20 characters with its sign, so tmp always holds it.
      char tmp[32];
      int len = snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(number));
      if (len > maxLength) return false;
      memcpy(out, tmp, len + 1);
      return true;
    }
    case 'R':
    case 'r':
      return formatRomanNumeral(number, out, maxLength, style == 'R');
    case 'A':
    case 'a': {
      if (number < 1) return true;
      // Letters repeat instead of counting in base 26: 26 is Z, 27 is AA, 28 is BB. For 28, reps
      // is 27 / 26 + 1 = 2 and the letter is A + 27 % 26 = B.
      int64_t reps = (number - 1) / 26 + 1;
      if (reps > maxLength) return false;
      char letter = static_cast<char>((style == 'A' ? 'A' : 'a') + (number - 1) % 26);
      memset(out, letter, reps);
      out[reps] = '\0';
      return true;
    }
    default:
      // An unknown style gives no number text, which leaves the prefix alone as the label.
      return true;
  }
}

}  // namespace

bool PdfDocument::getPageLabel(int pageNum, char *buffer, int bufferSize) {
  if (!catalog_ || bufferSize < 1) return false;
  PdfObject *labels = catalog_->getPageLabels();
  ScopedPdfObject nums;
  if (!labels->isDict() || !labels->dictLookup("Nums", &nums)->isArray()) {
    nums.free();
    return false;
  }
  int64_t index = static_cast<int64_t>(pageNum) - 1;

  // The entry of the last key not greater than the index; pages before the
  // first key use the first entry.
  int found = -1;
  int64_t foundKey = 0;
  int64_t prevKey = 0;
  int len = nums.arrayGetLength();
  // Nums alternates a key, the page index from 0 where a range starts, with its label dictionary.
  // With keys 0 and 4, page 6 has index 5: the first round sees next 4 and goes on, the second has
  // no next key and picks key 4.
  for (int i = 0; i < len; i += 2) {
    ScopedPdfObject key, nextKey;
    // Just the first key can fail here, since a later one was already tested as nextKey in the
    // round before.
    if (!nums.arrayGet(i, &key)->isInt()) {
      key.free();
      break;
    }
    int64_t k = key.getInt();
    key.free();
    // Stands in for the key after the last entry; index is at most 2147483646, so the last range
    // has no upper end.
    int64_t next = 2147483647;
    if (i + 2 < len) {
      if (!nums.arrayGet(i + 2, &nextKey)->isInt()) {
        nextKey.free();
        nums.free();
        return false;
      }
      next = nextKey.getInt();
      nextKey.free();
    }
    if (next > index && prevKey <= index) {
      found = i;
      foundKey = k;
      break;
    }
    prevKey = k;
  }
  ScopedPdfObject entry;
  if (found < 0 || !nums.arrayGet(found + 1, &entry)->isDict()) {
    entry.free();
    nums.free();
    return false;
  }
  nums.free();

  ScopedPdfObject st, prefix, style;
  int64_t start = entry.dictLookup("St", &st)->isInt() ? st.getInt() : 1;
  st.free();
  // Continuing the example, a range starting at key 4 without St gives 1 + 5 - 4 = 2. The sum is
  // 64-bit, so a large St does not overflow.
  int64_t number = start + index - foundKey;

  int n = 0;
  buffer[0] = '\0';
  // A prefix that does not fit is left out whole, not cut. n is then the place where the number
  // text begins.
  if (entry.dictLookup("P", &prefix)->isString() &&
      prefix.getString()->getLength() < bufferSize - 1) {
    // Up to the prefix's first NUL byte.
    const char *p = prefix.getString()->getCString();
    n = static_cast<int>(strnlen(p, prefix.getString()->getLength()));
    memcpy(buffer, p, n);
    buffer[n] = '\0';
  }
  prefix.free();

  if (entry.dictLookup("S", &style)->isName()) {
    // Only what fits after the prefix is generated.
    char *text = new char[bufferSize];
    // With 8 bytes and the prefix "A-", n is 2 and the number may take 4 characters. A longer
    // number is left out, and the call still returns true with the prefix alone.
    if (formatLabelNumber(number, style.getName()[0], text, bufferSize - 2 - n)) {
      int tlen = static_cast<int>(strlen(text));
      if (n + tlen + 1 < bufferSize) {
        memcpy(buffer + n, text, tlen + 1);
      }
    }
    delete[] text;
  }
  style.free();
  entry.free();
  return true;
}

bool PdfDocument::saveAs(GString *name, bool *openFailed) {
  if (openFailed) *openFailed = false;
  FILE *f = fopen(name->getCString(), "wb");
  if (!f) {
    if (openFailed) *openFailed = true;
    return false;
  }
  // This moves the read position of the document's own stream, so no other reader may be in the
  // middle of it.
  str_->reset();
  unsigned char buf[4096];
  int n;
  bool written = true;
  while (written && (n = str_->readBlock(buf, sizeof buf)) > 0)
    written = fwrite(buf, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
  str_->close();
  // A full disk may show only when the buffered bytes are flushed.
  bool closed = fclose(f) == 0;
  // A failed copy leaves on disk whatever was written so far.
  return written && closed;
}
