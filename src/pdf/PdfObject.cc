/*
 * Carries out the ownership rules of the tagged value record and of the growable array and
 * dictionary built on it. Records copy bitwise, so copy() and free() switch on the tag to
 * duplicate or delete texts and to count containers and streams up or down. The plain value
 * getters of both containers go through fetch(), which resolves a reference with the container's
 * xref, while the NF getters hand out the stored value through copy(). A getter does not free its
 * out record before overwriting it, so out must hold nothing that still needs releasing.
 */
#include "pdf/PdfObject.h"

#include <cstring>
#include <memory>

#include "pdf/CrossRefTable.h"
#include "stream/Stream.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

const char *const kTypeNames[] = {"boolean", "integer", "real",       "string", "name",
                                  "null",    "array",   "dictionary", "stream", "ref",
                                  "cmd",     "error",   "eof",        "none"};

}  // namespace

// ---- PdfObject ---------------------------------------------------------------

PdfObject *PdfObject::initName(const char *name) {
  set(objName)->text_ = gCopyString(name);
  return this;
}

PdfObject *PdfObject::initCmd(const char *cmd) {
  set(objCmd)->text_ = gCopyString(cmd);
  return this;
}

// The right side of the assignment is evaluated before set(), so when the allocation throws the
// tag keeps its former value and no later free() acts on a pointer that was not stored.
PdfObject *PdfObject::initArray(CrossRefTable *xref) {
  set(objArray)->array_ = new PdfArray(xref);
  return this;
}

PdfObject *PdfObject::initDict(CrossRefTable *xref) {
  set(objDict)->dict_ = new PdfDictionary(xref);
  return this;
}

PdfObject *PdfObject::initDict(PdfDictionary *dict) {
  dict->incRefCnt();  // the value union holds it raw: free() drops it
  set(objDict)->dict_ = dict;
  return this;
}

PdfObject *PdfObject::copy(PdfObject *out) const {
  // Texts are duplicated before out is written: a failed allocation leaves
  // out as it was, never sharing this object's text.
  switch (type_) {
    case objString: {
      GString *duplicate = string_->copy();
      *out = *this;
      // The bitwise copy has just put this object's own pointer in out; without the replacement
      // both records would delete the same string.
      out->string_ = duplicate;
      return out;
    }
    case objName:
    case objCmd: {
      char *duplicate = gCopyString(text_);
      *out = *this;
      out->text_ = duplicate;
      return out;
    }
    default:
      break;
  }
  *out = *this;
  // The copy shares the container: the union's references are counted by
  // hand.
  switch (type_) {
    case objArray:
      array_->incRefCnt();
      break;
    case objDict:
      dict_->incRefCnt();
      break;
    case objStream:
      stream_->incRefCnt();
      break;
    default:
      break;
  }
  return out;
}

// With a null xref a reference such as 7 0 R comes back as a reference, so callers that pass none
// must expect isRef().
PdfObject *PdfObject::fetch(CrossRefTable *xref, PdfObject *out) const {
  if (type_ == objRef && xref) return xref->fetch(ref_.num, ref_.gen, out);
  return copy(out);
}

void PdfObject::free() {
  // Texts are owned; containers drop the union's counted reference.
  switch (type_) {
    case objString:
      delete string_;
      break;
    case objName:
    case objCmd:
      gFree(text_);
      break;
    case objArray:
      array_->decRefCnt();
      break;
    case objDict:
      dict_->decRefCnt();
      break;
    case objStream:
      stream_->decRefCnt();
      break;
    default:
      break;
  }
  // The union keeps its stale pointer; the none tag alone sends a second free() to the default
  // case, as when ScopedPdfObject's destructor follows an explicit free().
  type_ = objNone;
}

const char *PdfObject::getTypeName() const {
  int t = static_cast<int>(type_);
  return t >= 0 && t <= objNone ? kTypeNames[t] : "unknown";
}

bool PdfObject::isName(const char *name) const {
  return type_ == objName && strcmp(text_, name) == 0;
}

bool PdfObject::isCmd(const char *cmd) const {
  return type_ == objCmd && strcmp(text_, cmd) == 0;
}

bool PdfObject::isDict(const char *type) const {
  return type_ == objDict && dict_->isType(type);
}

// This and the array and dictionary calls below use the union member without testing the tag, so
// the caller checks isArray() or isDict() first.
int PdfObject::arrayGetLength() const {
  return array_->getLength();
}

void PdfObject::arrayAdd(PdfObject *elem) {
  array_->add(elem);
}

PdfObject *PdfObject::arrayGet(int i, PdfObject *out) const {
  return array_->get(i, out);
}

PdfObject *PdfObject::arrayGetNF(int i, PdfObject *out) const {
  return array_->getNF(i, out);
}

int PdfObject::dictGetLength() const {
  return dict_->getLength();
}

void PdfObject::dictAdd(char *key, PdfObject *val) {
  dict_->add(key, val);
}

PdfObject *PdfObject::dictLookup(const char *key, PdfObject *out) const {
  return dict_->lookup(key, out);
}

PdfObject *PdfObject::dictLookupNF(const char *key, PdfObject *out) const {
  return dict_->lookupNF(key, out);
}

// ---- PdfArray ----------------------------------------------------------------

PdfArray::PdfArray(CrossRefTable *xref) : xref_(xref), elems_(nullptr), capacity_(0), length_(0) {}

PdfArray::~PdfArray() {
  for (int i = 0; i < length_; ++i) elems_[i].free();
  gFree(elems_);
}

void PdfArray::add(PdfObject *elem) {
  if (length_ == capacity_) {
    int newCapacity = capacity_ == 0 ? 8 : 2 * capacity_;
    // Records hold no pointers into themselves, so the block may move. Capacity goes 8, 16, 32 and
    // is updated only after the call, so that a throw leaves the array as it was.
    elems_ = static_cast<PdfObject *>(gReallocArray(elems_, newCapacity, sizeof(PdfObject)));
    capacity_ = newCapacity;
  }
  elems_[length_++] = *elem;
  *elem = PdfObject();
}

PdfObject *PdfArray::get(int i, PdfObject *out) const {
  if (i < 0 || i >= length_) return out->initNull();
  return elems_[i].fetch(xref_, out);
}

PdfObject *PdfArray::getNF(int i, PdfObject *out) const {
  if (i < 0 || i >= length_) return out->initNull();
  return elems_[i].copy(out);
}

// ---- PdfDictionary -----------------------------------------------------------

PdfDictionary::PdfDictionary(CrossRefTable *xref)
    : xref_(xref), entries_(nullptr), capacity_(0), length_(0) {}

PdfDictionary::~PdfDictionary() {
  for (int i = 0; i < length_; ++i) {
    gFree(entries_[i].key);
    entries_[i].val.free();
  }
  gFree(entries_);
}

void PdfDictionary::add(char *key, PdfObject *val) {
  if (length_ == capacity_) {
    int newCapacity = capacity_ == 0 ? 8 : 2 * capacity_;
    // The key is the dictionary's from the call on, also when growing fails.
    std::unique_ptr<char, void (*)(void *)> ownedKey(key, gFree);
    entries_ = static_cast<Entry *>(gReallocArray(entries_, newCapacity, sizeof(Entry)));
    // The guard lets go only once the block has grown; otherwise it would free the key stored
    // below.
    ownedKey.release();
    capacity_ = newCapacity;
  }
  entries_[length_].key = key;
  entries_[length_].val = *val;
  *val = PdfObject();
  ++length_;
}

// A linear scan in the order added: with keys A, B, A it returns entry 0, and the second A is
// reached only by index.
const PdfDictionary::Entry *PdfDictionary::find(const char *key) const {
  for (int i = 0; i < length_; ++i) {
    if (strcmp(entries_[i].key, key) == 0) return &entries_[i];
  }
  return nullptr;
}

// The stored value is tested without resolving it, so a /Type given as 7 0 R is false even when
// object 7 is the right name.
bool PdfDictionary::isType(const char *type) const {
  const Entry *e = find("Type");
  return e && e->val.isName(type);
}

PdfObject *PdfDictionary::lookup(const char *key, PdfObject *out) const {
  const Entry *e = find(key);
  return e ? e->val.fetch(xref_, out) : out->initNull();
}

PdfObject *PdfDictionary::lookupNF(const char *key, PdfObject *out) const {
  const Entry *e = find(key);
  return e ? e->val.copy(out) : out->initNull();
}

// Points at the dictionary's own key, so the caller must not free it or keep it past the
// dictionary's life.
const char *PdfDictionary::getKey(int i) const {
  return i >= 0 && i < length_ ? entries_[i].key : nullptr;
}

PdfObject *PdfDictionary::getVal(int i, PdfObject *out) const {
  if (i < 0 || i >= length_) return out->initNull();
  return entries_[i].val.fetch(xref_, out);
}

PdfObject *PdfDictionary::getValNF(int i, PdfObject *out) const {
  if (i < 0 || i >= length_) return out->initNull();
  return entries_[i].val.copy(out);
}
