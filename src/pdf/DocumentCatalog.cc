/*
 * Reads the document's root dictionary once, when the object is built, and keeps its entries for
 * later queries. The page tree is either flattened there into two parallel lists, pages and their
 * references, or, for a file read through its linearization hints, left unwalked, with getPage
 * filling one slot at a time. Failures leave a cleared ok flag rather than an exception, so
 * callers check it before using the pages. Named destinations are looked up on demand, first in
 * the plain dictionary and then in the name tree. Page numbers count from 1 at the interface and
 * from 0 in the lists.
 */
#include "pdf/DocumentCatalog.h"

#include <memory>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pdf/LinkDestination.h"
#include "pdf/CrossRefTable.h"
#include "pdf/PdfPage.h"
#include "stream/Stream.h"
#include "util/GString.h"

namespace {

// Page trees deeper than this are cut there (their pages are left out);
// real trees are a few levels deep.
constexpr int kMaxPageTreeDepth = 256;
// Compared with the number of references on the search path, so kids written directly into their
// parent do not count towards it.
constexpr size_t kMaxNameTreeDepth = 64;
// The metadata stream is read into memory; past this it is cut.
constexpr int kMaxMetadataBytes = 64 << 20;

}  // namespace

DocumentCatalog::DocumentCatalog(CrossRefTable *xref) : DocumentCatalog() {
  xref_ = xref;
  // The getters hand out pointers to these members even after an early return below, so each must
  // already be a null object by then.
  dests_.initNull();
  nameTreeDests_.initNull();
  metadata_.initNull();
  structTreeRoot_.initNull();
  outlines_.initNull();
  acroForm_.initNull();
  openAction_.initNull();
  pageLabels_.initNull();
  perms_.initNull();

  ScopedPdfObject catDict, pagesDict, pagesRef, obj, obj2;
  xref_->fetch(xref_->getRootNum(), xref_->getRootGen(), &catDict);
  if (!catDict.isDict()) {
    catDict.free();
    ok_ = false;
    return;
  }

  catDict.dictLookup("Pages", &pagesDict);
  // getPage and findPage repeat this test; the three have to agree, because here the lists are
  // only sized, and the empty slots are filled by getPage alone.
  bool linearized = xref_->isLinearized() && !xref_->isLinearizationStale();
  if (linearized) {
    numPages_ = xref_->getLinearizedPageCount();
    pages_.assign(numPages_, nullptr);
    pageRefs_.assign(numPages_, PdfRef{-1, -1});
  } else {
    if (!pagesDict.isDict() || !pagesDict.dictLookup("Count", &obj)->isNum()) {
      obj.free();
      pagesDict.free();
      catDict.free();
      ok_ = false;
      return;
    }
    // The capacity is only a hint: bounded by the table, empty when negative.
    double count = obj.getNum();
    obj.free();
    int capacity = 0;
    // With /Count 1000000 in a table of 50 objects, 50 slots are reserved. The count that is
    // reported comes from the walk below, not from this entry.
    if (count > 0)
      capacity = static_cast<int>(std::min<double>(std::trunc(count), xref_->getNumObjects()));
    pages_.reserve(capacity);
    pageRefs_.reserve(capacity);

    std::vector<char> visited(xref_->getNumObjects(), 0);
    // The root node is flagged before the walk, so a kid that refers back to it is skipped. The
    // unresolved lookup is needed because pagesDict no longer tells its object number.
    if (catDict.dictLookupNF("Pages", &pagesRef)->isRef() && pagesRef.getRefNum() >= 0 &&
        pagesRef.getRefNum() < xref_->getNumObjects()) {
      visited[pagesRef.getRefNum()] = 1;
    }
    pagesRef.free();
    numPages_ = readPageTree(pagesDict.getDict(), nullptr, 0, visited, 0);
    // Pages stored before the walk failed stay in pages_ for the destructor to delete, but a count
    // of 0 keeps getPage from returning them. The other catalog entries are still read.
    if (numPages_ < 0) {
      numPages_ = 0;
      ok_ = false;
    }
  }
  pagesDict.free();

  catDict.dictLookup("Dests", &dests_);
  if (catDict.dictLookup("Names", &obj)->isDict()) {
    obj.dictLookup("Dests", &nameTreeDests_);
  } else {
    nameTreeDests_.initNull();
  }
  obj.free();

  catDict.dictLookup("OpenAction", &openAction_);
  if (catDict.dictLookup("URI", &obj)->isDict()) {
    if (obj.dictLookup("Base", &obj2)->isString()) baseURI_ = obj2.getString()->copy();
    obj2.free();
  }
  obj.free();

  catDict.dictLookup("Metadata", &metadata_);
  catDict.dictLookup("StructTreeRoot", &structTreeRoot_);
  catDict.dictLookup("Outlines", &outlines_);
  catDict.dictLookup("AcroForm", &acroForm_);
  catDict.dictLookup("PageLabels", &pageLabels_);
  catDict.dictLookup("Perms", &perms_);

  readOptionalContent(&catDict);
  catDict.free();
}

DocumentCatalog::~DocumentCatalog() {
  for (PdfPage *p : pages_) delete p;
  dests_.free();
  nameTreeDests_.free();
  delete baseURI_;
  metadata_.free();
  structTreeRoot_.free();
  outlines_.free();
  acroForm_.free();
  openAction_.free();
  pageLabels_.free();
  perms_.free();
}

// Bits are only ever cleared, so one group that is OFF is enough: a group with ViewState OFF takes
// the mask from 7 to 6, and another with PrintState OFF takes it on to 4. Within a group, Print is
// examined only when View is absent, and Export only when both are.
void DocumentCatalog::readOptionalContent(PdfObject *catDict) {
  ScopedPdfObject ocProps, ocgs;
  if (catDict->dictLookup("OCProperties", &ocProps)->isDict() &&
      ocProps.dictLookup("OCGs", &ocgs)->isArray()) {
    for (int i = 0; i < ocgs.arrayGetLength(); ++i) {
      ScopedPdfObject ocg, usage, entry, state;
      if (ocgs.arrayGet(i, &ocg)->isDict("OCG") && ocg.dictLookup("Usage", &usage)->isDict()) {
        if (!usage.dictLookup("View", &entry)->isNull()) {
          if (entry.isDict() && entry.dictLookup("ViewState", &state)->isName("OFF")) {
            ocMask_ &= ~1;
          }
        } else {
          entry.free();
          if (!usage.dictLookup("Print", &entry)->isNull()) {
            if (entry.isDict() && entry.dictLookup("PrintState", &state)->isName("OFF")) {
              ocMask_ &= ~2;
            }
          } else {
            entry.free();
            if (!usage.dictLookup("Export", &entry)->isNull()) {
              if (entry.isDict() && entry.dictLookup("ExportState", &state)->isName("OFF")) {
                ocMask_ &= ~4;
              }
            }
          }
        }
      }
      state.free();
      entry.free();
      usage.free();
      ocg.free();
    }
  }
  ocgs.free();
  ocProps.free();
}

// Takes ownership of page, but only once both lists have grown; if growing throws, the page still
// belongs to the caller.
void DocumentCatalog::storePage(int index, PdfPage *page, PdfRef ref) {
  if (index >= static_cast<int>(pages_.size())) {
    pages_.resize(index + 1, nullptr);
    pageRefs_.resize(index + 1, PdfRef{-1, -1});
  }
  pages_[index] = page;
  pageRefs_[index] = ref;
}

// Returns the next free page index, or -1 when the tree is broken.  Each
// kid reference is followed once (the visited flags break loops), and the
// depth is capped.
int DocumentCatalog::readPageTree(PdfDictionary *pagesDict, PageAttributes *parentAttrs, int index,
                                  std::vector<char> &visited, int depth) {
  // Reaching the cap is not an error: the unchanged index lets the walk go on with the next
  // sibling, whereas -1 ends the whole walk.
  if (depth > kMaxPageTreeDepth) return index;
  // Held until this call returns, since the calls for the kids use the raw pointer as their parent
  // attributes.
  auto held = std::make_unique<PageAttributes>(parentAttrs, pagesDict);
  PageAttributes *attrs = held.get();
  ScopedPdfObject kids;
  if (!pagesDict->lookup("Kids", &kids)->isArray()) {
    kids.free();
    ok_ = false;
    return -1;
  }
  for (int i = 0; i < kids.arrayGetLength(); ++i) {
    ScopedPdfObject kidRef, kid;
    // Stays {-1, -1} for a kid written directly in the array, which has no reference to record.
    PdfRef ref = {-1, -1};
    if (kids.arrayGetNF(i, &kidRef)->isRef()) {
      ref = kidRef.getRef();
      if (ref.num >= 0 && ref.num < static_cast<int>(visited.size())) {
        // A page listed twice by reference therefore appears once, at its first position.
        if (visited[ref.num]) {
          kidRef.free();
          continue;
        }
        visited[ref.num] = 1;
      }
    }
    kidRef.free();
    kids.arrayGet(i, &kid);
    // Any other dictionary is taken for an inner node whatever its type, so it needs a "Kids"
    // array; a kid that is no dictionary is passed over without using up an index.
    if (kid.isDict("Page")) {
      auto pageAttrs = std::make_unique<PageAttributes>(attrs, kid.getDict());
      auto page = std::make_unique<PdfPage>(xref_, index + 1, kid.getDict(), pageAttrs.release());
      if (!page->isOk()) {
        kid.free();
        kids.free();
        ok_ = false;
        return -1;
      }
      // Released only after storePage returns, so that a throw inside it deletes the page exactly
      // once.
      storePage(index, page.get(), ref);
      page.release();
      ++index;
    } else if (kid.isDict()) {
      // The index runs through the recursion: for kids A, a node holding B and C, then D, it is 1
      // after A, the nested call returns 3, and D is stored at 3.
      index = readPageTree(kid.getDict(), attrs, index, visited, depth + 1);
      if (index < 0) {
        kid.free();
        kids.free();
        return -1;
      }
    }
    kid.free();
  }
  kids.free();
  return index;
}

PdfPage *DocumentCatalog::getPage(int i) {
  if (i < 1 || i > numPages_) return nullptr;
  // With hints, the page is fetched by the number they give, at generation 0, and gets no parent
  // attributes because no tree node was read. If the fetch yields no dictionary the slot stays
  // null and the next call tries again.
  if (!pages_[i - 1] && xref_->isLinearized() && !xref_->isLinearizationStale()) {
    int num = xref_->getPageObjectNum(i);
    ScopedPdfObject pageDict;
    if (num > 0 && xref_->fetch(num, 0, &pageDict)->isDict()) {
      auto attrs = std::make_unique<PageAttributes>(nullptr, pageDict.getDict());
      pages_[i - 1] = new PdfPage(xref_, i, pageDict.getDict(), attrs.release());
      pageRefs_[i - 1] = PdfRef{num, 0};
    }
    pageDict.free();
  }
  return pages_[i - 1];
}

// For a file read through its hints, the reference is known only after getPage(i) has built the
// page.
PdfRef DocumentCatalog::getPageRef(int i) const {
  if (i < 1 || i > static_cast<int>(pageRefs_.size())) return PdfRef{-1, -1};
  return pageRefs_[i - 1];
}

int DocumentCatalog::findPage(int num, int gen) const {
  // The hints answer for pages not built yet, which pageRefs_ could not; the generation is not
  // compared on this path.
  if (xref_->isLinearized() && !xref_->isLinearizationStale()) return xref_->findPageIndex(num);
  for (int i = 0; i < numPages_; ++i) {
    if (pageRefs_[i].num == num && pageRefs_[i].gen == gen) return i + 1;
  }
  return 0;
}

// The caller owns the result. A name's value may be the destination array itself or a dictionary
// holding it under "D"; a value of another kind, or an array that gives no valid destination,
// yields null.
LinkDestination *DocumentCatalog::findDest(GString *name) {
  ScopedPdfObject obj1, obj2;
  bool found = false;
  if (dests_.isDict()) {
    if (!dests_.dictLookup(name->getCString(), &obj1)->isNull()) found = true;
  }
  if (!found) {
    obj1.free();
    if (nameTreeDests_.isDict()) {
      std::vector<PdfRef> path;
      if (findInNameTree(&nameTreeDests_, name, &obj1, path) && !obj1.isNull()) found = true;
    } else {
      obj1.initNull();
    }
  }
  if (!found) {
    obj1.free();
    return nullptr;
  }

  LinkDestination *dest = nullptr;
  if (obj1.isArray()) {
    dest = new LinkDestination(obj1.getArray());
  } else if (obj1.isDict()) {
    if (obj1.dictLookup("D", &obj2)->isArray()) dest = new LinkDestination(obj2.getArray());
    obj2.free();
  }
  obj1.free();
  if (dest && !dest->isOk()) {
    delete dest;
    dest = nullptr;
  }
  return dest;
}

// Looks name up below node; path holds the references of the nodes on the
// way down, so that a tree leading back to one of them ends.
PdfObject *DocumentCatalog::findInNameTree(PdfObject *node, GString *name, PdfObject *out,
                                           std::vector<PdfRef> &path) {
  ScopedPdfObject names, kids;
  out->initNull();
  // A node with "Names" is treated as a leaf, and its "Kids" are not looked at.
  if (node->dictLookup("Names", &names)->isArray()) {
    // The array alternates keys and values; the bound drops a last key without a value, so an
    // array of length 3 gives one pair.
    for (int i = 0; i + 1 < names.arrayGetLength(); i += 2) {
      ScopedPdfObject key;
      if (names.arrayGet(i, &key)->isString()) {
        int cmp = name->cmp(key.getString());
        if (cmp == 0) {
          names.arrayGet(i + 1, out);
          key.free();
          break;
        }
        // Relies on ascending keys: once a key is greater than the name, no later one can match.
        if (cmp < 0) {
          key.free();
          break;
        }
      }
      key.free();
    }
    names.free();
    return out;
  }
  names.free();

  if (node->dictLookup("Kids", &kids)->isArray() && path.size() < kMaxNameTreeDepth) {
    for (int i = 0; i < kids.arrayGetLength(); ++i) {
      ScopedPdfObject kidRef, kid, limits, low, high;
      bool searched = false;
      kids.arrayGetNF(i, &kidRef);
      bool onPath =
          kidRef.isRef() && std::find(path.begin(), path.end(), kidRef.getRef()) != path.end();
      // Kids without a pair of string limits are skipped. With limits (a)(f) and (g)(m), the name
      // "h" fails the first range and enters the second.
      if (!onPath && kids.arrayGet(i, &kid)->isDict() &&
          kid.dictLookup("Limits", &limits)->isArray() && limits.arrayGet(0, &low)->isString() &&
          limits.arrayGet(1, &high)->isString() && name->cmp(low.getString()) >= 0 &&
          name->cmp(high.getString()) <= 0) {
        if (kidRef.isRef()) path.push_back(kidRef.getRef());
        findInNameTree(&kid, name, out, path);
        if (kidRef.isRef()) path.pop_back();
        searched = true;
      }
      high.free();
      low.free();
      limits.free();
      kid.free();
      kidRef.free();
      // Only the first kid whose range covers the name is searched; if the name is not there, out
      // stays null.
      if (searched) break;
    }
  }
  kids.free();
  return out;
}

// The caller owns the returned string, which is empty rather than null when there is no stream.
GString *DocumentCatalog::readMetadata() {
  auto held = std::make_unique<GString>();
  GString *s = held.get();
  if (!metadata_.isStream()) return held.release();
  Stream *str = metadata_.getStream();
  str->reset();
  char buf[4096];
  int n;
  // The request shrinks near the limit so the string never passes it: with 67108000 bytes read, at
  // most 864 more are asked for.
  while (s->getLength() < kMaxMetadataBytes &&
         (n = str->readBlock(reinterpret_cast<unsigned char *>(buf),
                             std::min<int>(sizeof buf, kMaxMetadataBytes - s->getLength()))) > 0) {
    s->appendBytes(buf, n);
  }
  str->close();
  return held.release();
}
