// The document outline (bookmarks): a tree of items hanging from the
// catalog's "Outlines" dictionary.  The top level is read when the document
// opens; each item reads its children when they are asked for.
//   9 0 obj << /First 10 0 R /Last 11 0 R >> endobj
//   10 0 obj << /Title (Intro) /Dest [3 0 R /Fit] /Next 11 0 R /Count 2
//               /First 12 0 R /Last 13 0 R >> endobj
#pragma once

#include <vector>

#include "pdf/PdfObject.h"

class AnnotLinkAction;
class CrossRefTable;
class GPtrList;

// PDFDocEncoding: the code point of each byte of a text string that is not
// UTF-16.
extern const unsigned int PdfDocEncodingTable[256];

class OutlineItem {
 public:
  // parent is null for the top level; ref is the item's own reference.
  OutlineItem(PdfDictionary *dict, CrossRefTable *xref, OutlineItem *parent = nullptr,
              PdfRef ref = PdfRef{-1, -1});
  ~OutlineItem();
  OutlineItem(const OutlineItem &) = delete;
  OutlineItem &operator=(const OutlineItem &) = delete;

  // The chain of siblings from first to last, as a new list of new items.
  // The chain ends at an item that is not a dictionary, at last, at a "Next"
  // that is not a reference or that repeats an item of the chain, and before
  // an item that is one of parent's ancestors (or parent itself).
  static GPtrList *readItemList(PdfObject *firstRef, PdfObject *lastRef, CrossRefTable *xref,
                                OutlineItem *parent = nullptr);

  // Reads the children once; close() deletes them so that a later open()
  // reads them again.  Below a depth of 64 nothing more is read.
  void open();
  void close();

  const unsigned int *getTitle() const { return title_.data(); }
  int getTitleLength() const { return static_cast<int>(title_.size()); }
  AnnotLinkAction *getAction() const { return action_; }
  // Whether the children are shown open ("Count" above 0).
  bool isOpen() const { return startsOpen_; }
  bool hasKids() const { return firstRef_.isRef(); }
  GPtrList *getKids() const { return kids_; }
  OutlineItem *getParent() const { return parent_; }
  PdfRef getRef() const { return ref_; }
  int getDepth() const { return depth_; }

 private:
  CrossRefTable *xref_;
  std::vector<unsigned int> title_;
  AnnotLinkAction *action_ = nullptr;
  ScopedPdfObject firstRef_;
  ScopedPdfObject lastRef_;
  ScopedPdfObject nextRef_;
  bool startsOpen_ = false;
  GPtrList *kids_ = nullptr;
  OutlineItem *parent_;
  PdfRef ref_;
  int depth_;
};

class DocumentOutline {
 public:
  DocumentOutline(PdfObject *outlineObj, CrossRefTable *xref);
  ~DocumentOutline();
  DocumentOutline(const DocumentOutline &) = delete;
  DocumentOutline &operator=(const DocumentOutline &) = delete;

  // The top-level items, or null when the document has no outline.
  GPtrList *getItems() const { return items_; }

 private:
  GPtrList *items_ = nullptr;
};
