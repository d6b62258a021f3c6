/*
 * Opens a document held in memory and reads through it, counting what it meets. Objects and their
 * streams come first, then pages with their labels, then the metadata and the outline. One stats
 * structure runs through these steps, and its running counts are also what the stream and outline
 * limits are tested against. The document is deleted on both the failed and the successful path,
 * while the data stays the caller's.
 */
#include "pdf/PdfDocumentWalk.h"

#include <cstdint>
#include <vector>

#include "pdf/CrossRefTable.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/DocumentOutline.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "stream/Stream.h"
#include "util/GPtrList.h"
#include "util/GString.h"
#include "util/Wipe.h"

namespace {

// This is a total over all streams together, not a limit for one.
constexpr long long kMaxStreamBytes = 64ll << 20;
constexpr int kMaxOutlineItems = 100000;
constexpr int kMaxPages = 100000;

void readStream(Stream *s, DocumentWalkStats *stats) {
  s->reset();
  uint8_t buf[4096];
  int n;
  // The total is tested before a block is read, so it can pass the limit by up to 4095 bytes. Once
  // it is used up, later streams are still reset and closed but not read.
  while (stats->streamBytes < kMaxStreamBytes && (n = s->readBlock(buf, sizeof buf)) > 0) {
    stats->streamBytes += n;
  }
  s->close();
}

void walkOutline(GPtrList *items, DocumentWalkStats *stats) {
  if (!items) return;
  // The count covers the whole tree, so the limit also ends the loops of the outer levels.
  // Recursion ends because open() gives an empty list at its depth cap.
  for (int i = 0; i < items->getLength() && stats->outlineItems < kMaxOutlineItems; ++i) {
    OutlineItem *item = static_cast<OutlineItem *>(items->get(i));
    ++stats->outlineItems;
    item->getTitleLength();
    if (item->hasKids()) {
      item->open();
      walkOutline(item->getKids(), stats);
      // Closing straight after the visit keeps in memory just the lists on the current path.
      item->close();
    }
  }
}

}  // namespace

int walkDocument(const unsigned char *data, size_t size, DocumentWalkStats *statsOut,
                 const char *ownerPassword, const char *userPassword) {
  DocumentWalkStats local;
  DocumentWalkStats *stats = statsOut ? statsOut : &local;
  *stats = DocumentWalkStats();
  // PdfDocument takes a 32-bit length, and the cast below would cut a larger size short.
  if (size > 0xffffffffu) {
    stats->errorCode = pdfErrOpenFile;
    return stats->errorCode;
  }
  GString *owner = ownerPassword ? new GString(ownerPassword) : nullptr;
  GString *user = userPassword ? new GString(userPassword) : nullptr;
  PdfDocument *doc = new PdfDocument(const_cast<char *>(reinterpret_cast<const char *>(data)),
                                     static_cast<uint32_t>(size), owner, user);
  // The constructor was the last user of these copies, so they are wiped before their memory is
  // given back, whether or not the document opened.
  for (GString *pw : {owner, user}) {
    if (pw) secureWipe(pw->getCString(), static_cast<size_t>(pw->getLength()));
    delete pw;
  }
  stats->errorCode = doc->getErrorCode();
  // The error code was copied before this, since the document is gone on return. Past this test
  // the catalog and outline exist and are used without null tests.
  if (!doc->isOk()) {
    delete doc;
    return stats->errorCode;
  }

  CrossRefTable *xref = doc->getXRef();
  for (int i = 0; i < xref->getNumObjects(); ++i) {
    const CrossRefEntry *e = xref->getEntry(i);
    if (e->type == xrefEntryFree) continue;
    ScopedPdfObject obj;
    // An object inside an object stream has generation 0 by definition, so the entry's own gen is
    // not used for it.
    xref->fetch(i, e->type == xrefEntryCompressed ? 0 : e->gen, &obj);
    if (!obj.isNull()) ++stats->objects;
    if (obj.isStream()) {
      ++stats->streams;
      readStream(obj.getStream(), stats);
    }
    obj.free();
  }

  DocumentCatalog *catalog = doc->getCatalog();
  int numPages = catalog->getNumPages();
  char label[256];
  for (int i = 1; i <= numPages && i <= kMaxPages; ++i) {
    PdfPage *page = catalog->getPage(i);
    if (page) {
      ++stats->pages;
      double m[6];
      page->getDefaultMatrix(m, 72, 72, 0, false, true);
      ScopedPdfObject contents, annots;
      page->getContents()->fetch(xref, &contents);
      page->getAnnots()->fetch(xref, &annots);
      contents.free();
      annots.free();
    }
    // The label is asked for even when the page itself was null, so labels can exceed pages.
    if (doc->getPageLabel(i, label, sizeof label)) ++stats->labels;
  }

  GString *metadata = catalog->readMetadata();
  delete metadata;
  walkOutline(doc->getOutline()->getItems(), stats);

  delete doc;
  return stats->errorCode;
}
