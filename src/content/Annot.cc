/*
 * Builds a page's annotation records from their dictionaries and answers lookups on them by
 * reference or by point. The list constructor resolves each array entry, makes a record from it
 * and keeps the record only if its rectangle was usable. Each record owns its border and a subtype
 * object picked by the "Subtype" name, whose own validity flag does not affect whether the record
 * is kept. Appearances are stored as references and resolved at drawing time, and attachment bytes
 * are likewise read late, on first use. Defaults set before parsing stand in for absent or
 * mistyped entries.
 */
#include "content/Annot.h"

#include <cstring>
#include <memory>
#include <utility>

#include "content/ContentInterpreter.h"
#include "pdf/AnnotLinkAction.h"
#include "stream/Stream.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

// Embedded files past this size are left unread (the attachment is then not
// ok), so that one annotation cannot exhaust memory.
const int maxAttachmentSize = 256 * 1024 * 1024;

using DashArray = std::unique_ptr<double, DestroyWith<gFree>>;

// Dash lengths of an array: numbers as they are, anything else 1.
DashArray readDashArray(PdfObject *arr, int *length) {
  // The count is stored even when the result is null, so an empty array gives a null pointer with
  // length 0.
  int n = arr->arrayGetLength();
  *length = n;
  if (n <= 0) return nullptr;
  DashArray dash(static_cast<double *>(gAllocArray(n, sizeof(double))));
  for (int i = 0; i < n; ++i) {
    ScopedPdfObject e;
    arr->arrayGet(i, &e);
    dash.get()[i] = e.isNum() ? e.getNum() : 1.0;
  }
  return dash;
}

}  // namespace

// Takes over the dash array, which must come from the gAlloc family because the destructor
// releases it with gFree.
AnnotBorder::AnnotBorder(AnnotBorderStyle style, double width, double *dash, int dashLength,
                         double r, double g, double b)
    : style(style), width(width), dash(dash), dashLength(dashLength), r(r), g(g), b(b) {}

AnnotBorder::~AnnotBorder() {
  gFree(dash);
}

// ---- subtypes

AnnotLink::AnnotLink(PdfDictionary *dict) : action_(nullptr), ok_(false) {
  ScopedPdfObject obj;
  // "Dest" takes precedence: "A" is consulted only when "Dest" is null. If neither yields an
  // action, the object still exists but reports itself as not ok.
  if (!dict->lookup("Dest", &obj)->isNull()) {
    action_ = makeGoToLinkAction(&obj);
  } else {
    obj.free();
    if (dict->lookup("A", &obj) && obj.isDict()) action_ = makeLinkAction(&obj);
  }
  obj.free();
  ok_ = action_ != nullptr;
}

AnnotLink::~AnnotLink() {
  delete action_;
}

AnnotFileAttachment::AnnotFileAttachment(PdfDictionary *dict)
    : data_(nullptr), dataLength_(0), capacity_(0), ok_(false) {
  file_.initNull();
  ScopedPdfObject fs, ef;
  // Each step needs the one before it, so a file specification that is not a dictionary leaves the
  // attachment not ok. Only the stream object is kept here; its bytes wait for load().
  if (dict->lookup("FS", &fs) && fs.isDict() && fs.dictLookup("EF", &ef) && ef.isDict() &&
      ef.dictLookup("F", &file_) && file_.isStream()) {
    ok_ = true;
  } else {
    file_.free();
    file_.initNull();
  }
}

AnnotFileAttachment::~AnnotFileAttachment() {
  gFree(data_);
}

// Fills the buffer once. The object is const to its callers, so the fields changed here are
// mutable; after a finished read file_ is null and further calls return at once.
void AnnotFileAttachment::load() const {
  if (!file_.isStream()) return;
  // The stream is dropped only once read to its end, so that a read cut
  // short by an allocation failure starts again at the next use.
  dataLength_ = 0;
  Stream *str = file_.getStream();
  str->reset();
  bool tooBig = false;
  int c;
  // The buffer doubles, so that reading is linear in the file's size.
  while ((c = str->readByte()) >= 0) {
    if (dataLength_ == capacity_) {
      // Capacities run 256, 512 and so on up to exactly 268435456, the limit, so doubling cannot
      // overflow an int. This test is reached only with another byte in hand: a file of exactly
      // the limit is accepted, one byte more is refused.
      if (capacity_ >= maxAttachmentSize) {
        tooBig = true;
        break;
      }
      int capacity = capacity_ ? capacity_ * 2 : 256;
      data_ = static_cast<char *>(gRealloc(data_, capacity));
      // Updated only after the reallocation has succeeded, so capacity_ never exceeds what data_
      // really holds.
      capacity_ = capacity;
    }
    data_[dataLength_++] = static_cast<char>(c);
  }
  str->close();
  // The stream pointer came from file_, so it must be closed before this and not used afterwards.
  file_.free();
  file_.initNull();
  if (tooBig) {
    gFree(data_);
    data_ = nullptr;
    dataLength_ = capacity_ = 0;
    ok_ = false;
  }
}

void AnnotFileAttachment::copyData(char *buffer, int size) const {
  load();
  // A negative size or an empty attachment makes n zero or less, and the copy is skipped.
  int n = size < dataLength_ ? size : dataLength_;
  if (n > 0) std::memcpy(buffer, data_, n);
}

AnnotWidget::AnnotWidget(PdfDictionary *dict)
    : fieldType_(annotFieldOther), fieldFlags_(0), ok_(false) {
  ScopedPdfObject obj;
  // "FT" of the widget itself: a field type that only a parent field
  // carries is not looked up.
  if (dict->lookup("FT", &obj) && obj.isName()) {
    if (obj.isName("Btn")) {
      fieldType_ = annotFieldButton;
    } else if (obj.isName("Tx")) {
      fieldType_ = annotFieldText;
    } else if (obj.isName("Ch")) {
      fieldType_ = annotFieldChoice;
    } else if (obj.isName("Sig")) {
      fieldType_ = annotFieldSignature;
    }
    // A name outside the four known ones still counts as ok and keeps the type annotFieldOther;
    // only a missing or non-name "FT" leaves the widget not ok.
    ok_ = true;
  }
  obj.free();
  if (dict->lookup("Ff", &obj) && obj.isInt()) fieldFlags_ = obj.getInt();
  obj.free();
}

// Never returns null: a missing or unrecognised "Subtype" gives an AnnotUnknown. The caller owns
// the result.
AnnotSubtype *makeAnnotSubtype(PdfDictionary *dict) {
  static const struct {
    const char *name;
    int type;
  } readOnlyForms[] = {{"FreeText", annotFreeText}, {"Line", annotLine},
                       {"Square", annotSquare},     {"Circle", annotCircle},
                       {"Polygon", annotPolygon},   {"PolyLine", annotPolyLine},
                       {"Stamp", annotStamp},       {"Ink", annotInk},
                       {"Popup", annotPopup}},
    markups[] = {{"Highlight", annotHighlight},
                 {"Underline", annotUnderline},
                 {"StrikeOut", annotStrikeOut}};
  ScopedPdfObject obj;
  AnnotSubtype *subtype = nullptr;
  if (dict->lookup("Subtype", &obj) && obj.isName()) {
    const char *name = obj.getName();
    if (!std::strcmp(name, "Text")) {
      subtype = new AnnotText();
    } else if (!std::strcmp(name, "Link")) {
      subtype = new AnnotLink(dict);
    } else if (!std::strcmp(name, "FileAttachment")) {
      subtype = new AnnotFileAttachment(dict);
    } else if (!std::strcmp(name, "Sound")) {
      subtype = new AnnotSound();
    } else if (!std::strcmp(name, "Movie")) {
      subtype = new AnnotMovie();
    } else if (!std::strcmp(name, "Widget")) {
      subtype = new AnnotWidget(dict);
    } else {
      for (const auto &k : readOnlyForms)
        if (!std::strcmp(name, k.name)) subtype = new AnnotReadOnlyForm(k.type);
      for (const auto &k : markups)
        if (!std::strcmp(name, k.name)) subtype = new AnnotTextMarkup(k.type);
    }
  }
  // The name compared above belongs to obj, so obj is released only after the last comparison.
  obj.free();
  return subtype ? subtype : new AnnotUnknown();
}

// ---- Annot

Annot::Annot(CrossRefTable *xref, PdfRef ref)
    : xref_(xref),
      ref_(ref),
      subtype_(nullptr),
      x1_(0),
      y1_(0),
      x2_(0),
      y2_(0),
      flags_(0),
      border_(nullptr),
      r_(-1),
      g_(-1),
      b_(-1),
      ok_(true) {
  appearance_.initNull();
  oc_.initNull();
}

// The body runs on a constructed record, so that a throw half-way frees
// what was made.
Annot::Annot(CrossRefTable *xref, PdfDictionary *dict, PdfRef ref) : Annot(xref, ref) {
  ScopedPdfObject obj;

  if (dict->lookup("Rect", &obj) && obj.isArray() && obj.arrayGetLength() == 4) {
    double *v[4] = {&x1_, &y1_, &x2_, &y2_};
    for (int i = 0; i < 4; ++i) {
      ScopedPdfObject e;
      obj.arrayGet(i, &e);
      if (e.isNum()) *v[i] = e.getNum();
      e.free();
    }
    // Puts the corners in ascending order, which contains() relies on: [144 720 72 700] becomes
    // 72, 700, 144, 720. An element that is not a number has stayed 0 and takes part in the
    // ordering.
    if (x2_ < x1_) std::swap(x1_, x2_);
    if (y2_ < y1_) std::swap(y1_, y2_);
  } else {
    // Parsing goes on after this, but PageAnnotList discards the finished record.
    ok_ = false;
  }
  obj.free();

  if (dict->lookup("F", &obj) && obj.isInt()) flags_ = obj.getInt();
  obj.free();
  dict->lookupNF("OC", &oc_);

  AnnotBorderStyle style = annotBorderSolid;
  double width = 1;
  DashArray dash;
  int dashLength = 0;
  // A "BS" dictionary hides "Border" completely, even when it lacks a width or style; those then
  // keep the defaults, width 1 and solid.
  if (dict->lookup("BS", &obj) && obj.isDict()) {
    ScopedPdfObject e;
    if (obj.dictLookup("S", &e) && e.isName()) {
      if (e.isName("S")) {
        style = annotBorderSolid;
      } else if (e.isName("D")) {
        style = annotBorderDashed;
      } else if (e.isName("B")) {
        style = annotBorderBeveled;
      } else if (e.isName("I")) {
        style = annotBorderInset;
      } else if (e.isName("U")) {
        style = annotBorderUnderlined;
      }
    }
    e.free();
    if (obj.dictLookup("W", &e) && e.isNum()) width = e.getNum();
    e.free();
    if (obj.dictLookup("D", &e) && e.isArray()) dash = readDashArray(&e, &dashLength);
    e.free();
  } else {
    obj.free();
    if (dict->lookup("Border", &obj) && obj.isArray()) {
      // Element 2 is the width and an optional element 3 the dash array: [0 0 2 [3 2]] gives a
      // dashed border of width 2 with two lengths. Fewer than three elements, or a fourth that is
      // not an array, gives width 0.
      if (obj.arrayGetLength() < 3) {
        width = 0;
      } else {
        ScopedPdfObject e;
        obj.arrayGet(2, &e);
        if (e.isNum()) width = e.getNum();
        e.free();
        if (obj.arrayGetLength() >= 4) {
          obj.arrayGet(3, &e);
          if (e.isArray()) {
            style = annotBorderDashed;
            dash = readDashArray(&e, &dashLength);
          } else {
            width = 0;
          }
          e.free();
        }
      }
    }
  }
  obj.free();

  // Only a three-element array is taken as a colour. For other lengths the components stay -1, the
  // mark for no colour, and the border receives the same values.
  if (dict->lookup("C", &obj) && obj.isArray() && obj.arrayGetLength() == 3) {
    double *v[3] = {&r_, &g_, &b_};
    for (int i = 0; i < 3; ++i) {
      ScopedPdfObject e;
      obj.arrayGet(i, &e);
      if (e.isNum()) *v[i] = e.getNum();
      e.free();
    }
  }
  obj.free();

  border_ = new AnnotBorder(style, width, dash.get(), dashLength, r_, g_, b_);
  // Ownership is given up only once the border exists; releasing earlier would leak the array if
  // the allocation threw.
  dash.release();
  subtype_ = makeAnnotSubtype(dict);

  if (dict->lookup("AP", &obj) && obj.isDict()) {
    ScopedPdfObject as;
    // With an "AS" name, "N" is read as a dictionary of states, so /AS /On picks its "On" entry.
    // Without one, "N" itself is the appearance.
    if (dict->lookup("AS", &as) && as.isName()) {
      ScopedPdfObject n;
      if (obj.dictLookup("N", &n) && n.isDict()) {
        ScopedPdfObject app;
        // The lookup leaves the reference unresolved and only a reference is accepted; otherwise
        // the appearance stays null.
        if (n.dictLookupNF(as.getName(), &app) && app.isRef()) {
          appearance_.free();
          app.copy(&appearance_);
        }
        app.free();
      }
      n.free();
    } else {
      ScopedPdfObject app;
      if (obj.dictLookupNF("N", &app) && app.isRef()) {
        appearance_.free();
        app.copy(&appearance_);
      }
      app.free();
    }
    as.free();
  }
  obj.free();
}

// Also runs on a record whose parsing threw half-way; the pointers start null, so deleting them
// then does nothing.
Annot::~Annot() {
  appearance_.free();
  oc_.free();
  delete border_;
  delete subtype_;
}

void Annot::drawAppearance(ContentInterpreter *interp) {
  ScopedPdfObject obj;
  // Resolved anew at each call through the stored table, which must therefore outlive the record.
  appearance_.fetch(xref_, &obj);
  interp->drawAnnotationAppearance(&obj, this);
}

// ---- PageAnnotList

PageAnnotList::PageAnnotList() : annots_(nullptr), numAnnots_(0), capacity_(0) {}

PageAnnotList::PageAnnotList(CrossRefTable *xref, DocumentCatalog *, PdfObject *annotsObj)
    : PageAnnotList() {
  if (!annotsObj || !annotsObj->isArray()) return;
  int n = annotsObj->arrayGetLength();
  for (int i = 0; i < n; ++i) {
    ScopedPdfObject stored, obj;
    PdfRef ref{-1, -1};
    // The raw entry is read first because resolving it loses the reference that findAnnotByRef
    // compares.
    annotsObj->arrayGetNF(i, &stored);
    if (stored.isRef()) ref = stored.getRef();
    annotsObj->arrayGet(i, &obj);
    if (obj.isDict()) {
      // The unique_ptr deletes a rejected record, and also an accepted one if growing the array
      // below throws.
      auto annot = std::make_unique<Annot>(xref, obj.getDict(), ref);
      if (annot->isOk()) {
        if (numAnnots_ == capacity_) {
          // Grows by 16 slots, so the 17th record raises the capacity from 16 to 32.
          annots_ = static_cast<Annot **>(gReallocArray(annots_, capacity_ + 16, sizeof(Annot *)));
          capacity_ += 16;
        }
        annots_[numAnnots_++] = annot.release();
      }
    }
  }
}

// Records and their subtypes go with the list, so pointers obtained from its lookups must not
// outlive it.
PageAnnotList::~PageAnnotList() {
  for (int i = 0; i < numAnnots_; ++i) delete annots_[i];
  gFree(annots_);
}

Annot *PageAnnotList::findAnnotByRef(int num, int gen) const {
  // A direct annotation has no reference to find it by.
  if (num < 0) return nullptr;
  for (int i = 0; i < numAnnots_; ++i) {
    PdfRef r = annots_[i]->getRef();
    if (r.num == num && r.gen == gen) return annots_[i];
  }
  return nullptr;
}

AnnotSubtype *PageAnnotList::findAnnotAt(double x, double y) const {
  for (int i = 0; i < numAnnots_; ++i) {
    // The search stops at the first hit: where an unknown annotation at index 0 overlaps a link at
    // index 1, the result is null, not the link.
    if (annots_[i]->contains(x, y)) {
      AnnotSubtype *s = annots_[i]->getSubtype();
      return s->getType() == annotUnknown ? nullptr : s;
    }
  }
  return nullptr;
}
