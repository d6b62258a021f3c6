// The document catalog, the trailer's "Root": the page tree flattened into a
// list of pages, named destinations (the "Dests" dictionary and the "Dests"
// name tree), page labels, metadata, the outline root, the interactive form,
// the open action and the optional-content mask.
//   1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 9 0 R
//              /PageLabels << /Nums [0 << /S /r >>] >> >> endobj
// In a linearized file read through its hints the tree is not walked: each
// page is built the first time it is asked for.
#pragma once

#include <vector>

#include "pdf/PdfObject.h"

class CrossRefTable;
class GString;
class LinkDestination;
class PageAttributes;
class PdfPage;

// The purposes for which optional content is drawn: bit 1 viewing, 2
// printing, 4 export.
typedef int OptionalContentMask;

class DocumentCatalog {
 public:
  explicit DocumentCatalog(CrossRefTable *xref);
  ~DocumentCatalog();
  DocumentCatalog(const DocumentCatalog &) = delete;
  DocumentCatalog &operator=(const DocumentCatalog &) = delete;

  bool isOk() const { return ok_; }
  int getNumPages() const { return numPages_; }
  // Page i (from 1), or null.
  PdfPage *getPage(int i);
  // The reference of page i's page object ({-1, -1} when unknown).
  PdfRef getPageRef(int i) const;
  // The page number (from 1) of a page object; 0 when it is not a page.
  int findPage(int num, int gen) const;
  // A new destination for a named destination, or null.
  LinkDestination *findDest(GString *name);
  // All the bytes of the "Metadata" stream (empty when there is none).
  GString *readMetadata();

  PdfObject *getDests() { return &dests_; }
  PdfObject *getNameTreeDests() { return &nameTreeDests_; }
  PdfObject *getOutlines() { return &outlines_; }
  PdfObject *getAcroForm() { return &acroForm_; }
  PdfObject *getOpenAction() { return &openAction_; }
  PdfObject *getPageLabels() { return &pageLabels_; }
  PdfObject *getMetadata() { return &metadata_; }
  PdfObject *getStructTreeRoot() { return &structTreeRoot_; }
  PdfObject *getPerms() { return &perms_; }
  GString *getBaseURI() const { return baseURI_; }
  OptionalContentMask getOCMask() const { return ocMask_; }

 private:
  // Empty: the public constructor starts from this one, so that a throw
  // while it reads the page tree runs the destructor.
  DocumentCatalog() = default;
  int readPageTree(PdfDictionary *pagesDict, PageAttributes *parentAttrs, int index,
                   std::vector<char> &visited, int depth);
  PdfObject *findInNameTree(PdfObject *node, GString *name, PdfObject *out,
                            std::vector<PdfRef> &path);
  void storePage(int index, PdfPage *page, PdfRef ref);
  void readOptionalContent(PdfObject *catDict);

  CrossRefTable *xref_ = nullptr;
  std::vector<PdfPage *> pages_;
  std::vector<PdfRef> pageRefs_;
  int numPages_ = 0;
  ScopedPdfObject dests_;
  ScopedPdfObject nameTreeDests_;
  GString *baseURI_ = nullptr;
  ScopedPdfObject metadata_;
  ScopedPdfObject structTreeRoot_;
  ScopedPdfObject outlines_;
  ScopedPdfObject acroForm_;
  bool ok_ = true;
  ScopedPdfObject openAction_;
  ScopedPdfObject pageLabels_;
  ScopedPdfObject perms_;
  OptionalContentMask ocMask_ = 7;
};
