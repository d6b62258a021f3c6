// The PDF value.  Every token of the tokenizer, every object of the parser and
// every element of an array or a dictionary is a PdfObject:
//
//   12  3.5  (text)  /Name  null  [1 2]  << /Type /Page >>  7 0 R  BT
//
// A PdfObject is a plain record (a type tag and one value) that is set in place
// by an init operation and released by free().  Strings, names and commands
// are owned by the object; arrays, dictionaries and streams are shared by
// reference count, so copy() of a dictionary object shares the dictionary.
// Whoever holds a PdfObject frees it exactly once; handing the record to an
// array, a dictionary or an init that takes over moves the ownership with it.
#pragma once

#include <cstdint>

#include "util/RefCounted.h"

class GString;
class Stream;
class CrossRefTable;
class PdfArray;
class PdfDictionary;

// The type tag; the numbers are part of the engine's vocabulary.
enum PdfObjectType : int32_t {
  objBool = 0,
  objInt = 1,
  objReal = 2,
  objString = 3,
  objName = 4,
  objNull = 5,
  objArray = 6,
  objDict = 7,
  objStream = 8,
  objRef = 9,
  objCmd = 10,  // an operator or keyword: "obj", "R", "[", "<<", "BT", ...
  objError = 11,
  objEOF = 12,
  objNone = 13  // not set yet, or freed
};

// Object number and generation of an indirect object.
struct PdfRef {
  int32_t num;
  int32_t gen;
  bool operator==(const PdfRef &) const = default;
};

class PdfObject {
 public:
  PdfObject() : type_(objNone) {}

  // Init operations overwrite the record without freeing what was there.
  PdfObject *initBool(bool b) { return set(objBool)->setInt(b ? 1 : 0); }
  PdfObject *initInt(int32_t i) { return set(objInt)->setInt(i); }
  PdfObject *initReal(double r) {
    set(objReal)->real_ = r;
    return this;
  }
  PdfObject *initNull() { return set(objNull); }
  PdfObject *initError() { return set(objError); }
  PdfObject *initEOF() { return set(objEOF); }
  // Takes over the string.
  PdfObject *initString(GString *s) {
    set(objString)->string_ = s;
    return this;
  }
  // Names and commands keep a copy of the text, cut at its NUL.
  PdfObject *initName(const char *name);
  PdfObject *initCmd(const char *cmd);
  // A new empty array or dictionary with reference count 1.
  PdfObject *initArray(CrossRefTable *xref);
  PdfObject *initDict(CrossRefTable *xref);
  // Shares an existing dictionary: adds one to its count.
  PdfObject *initDict(PdfDictionary *dict);
  // Takes over the caller's reference to the stream; no count is added.
  PdfObject *initStream(Stream *stream) {
    set(objStream)->stream_ = stream;
    return this;
  }
  PdfObject *initRef(int32_t num, int32_t gen) {
    set(objRef)->ref_ = PdfRef{num, gen};
    return this;
  }

  // A copy the receiver owns: strings and names are duplicated, containers and
  // streams shared.  Returns out.
  PdfObject *copy(PdfObject *out) const;
  // A reference resolved through xref (when xref is not null), else a copy.
  PdfObject *fetch(CrossRefTable *xref, PdfObject *out) const;
  // Releases the value; the tag becomes none.  Freeing twice is harmless.
  void free();
  // Hands the value to out, which holds none, and leaves this record none.
  void moveTo(PdfObject *out) {
    *out = *this;
    *this = PdfObject();
  }

  PdfObjectType getType() const { return type_; }
  // The type's name, for diagnostics ("integer", "dictionary", ...).
  const char *getTypeName() const;

  bool isBool() const { return type_ == objBool; }
  bool isInt() const { return type_ == objInt; }
  bool isReal() const { return type_ == objReal; }
  bool isNum() const { return type_ == objInt || type_ == objReal; }
  bool isString() const { return type_ == objString; }
  bool isName() const { return type_ == objName; }
  bool isNull() const { return type_ == objNull; }
  bool isArray() const { return type_ == objArray; }
  bool isDict() const { return type_ == objDict; }
  bool isStream() const { return type_ == objStream; }
  bool isRef() const { return type_ == objRef; }
  bool isCmd() const { return type_ == objCmd; }
  bool isError() const { return type_ == objError; }
  bool isEOF() const { return type_ == objEOF; }
  bool isNone() const { return type_ == objNone; }

  // Byte-for-byte tests of names, commands and a dictionary's /Type.
  bool isName(const char *name) const;
  bool isCmd(const char *cmd) const;
  bool isDict(const char *type) const;

  bool getBool() const { return int_ != 0; }
  int32_t getInt() const { return int_; }
  double getReal() const { return real_; }
  double getNum() const { return type_ == objInt ? static_cast<double>(int_) : real_; }
  GString *getString() const { return string_; }
  const char *getName() const { return text_; }
  const char *getCmd() const { return text_; }
  PdfArray *getArray() const { return array_; }
  PdfDictionary *getDict() const { return dict_; }
  Stream *getStream() const { return stream_; }
  PdfRef getRef() const { return ref_; }
  int32_t getRefNum() const { return ref_.num; }
  int32_t getRefGen() const { return ref_.gen; }

  // Array objects.
  int arrayGetLength() const;
  void arrayAdd(PdfObject *elem);
  PdfObject *arrayGet(int i, PdfObject *out) const;
  PdfObject *arrayGetNF(int i, PdfObject *out) const;

  // Dictionary objects.
  int dictGetLength() const;
  // Takes over the key (made with gCopyString) and the value.
  void dictAdd(char *key, PdfObject *val);
  PdfObject *dictLookup(const char *key, PdfObject *out) const;
  PdfObject *dictLookupNF(const char *key, PdfObject *out) const;

 private:
  PdfObject *set(PdfObjectType t) {
    type_ = t;
    return this;
  }
  PdfObject *setInt(int32_t i) {
    int_ = i;
    return this;
  }

  PdfObjectType type_;
  // The value is a plain union that records copy bitwise, so the array,
  // dictionary and stream references in it are counted by hand: copy()
  // adds one, free() drops it (the one place outside SharedRef).
  union {
    int32_t int_;  // bool and integer
    double real_;
    GString *string_;
    char *text_;  // name and command
    PdfArray *array_;
    PdfDictionary *dict_;
    Stream *stream_;
    PdfRef ref_;
  };
};

// A PdfObject that frees its value when it goes out of scope: the holder for
// locals and members, so that an allocation failure thrown between the init
// and the free leaks nothing.  It is used as a PdfObject everywhere
// (&holder is a PdfObject *); an explicit free() before the end stays
// harmless.
//
//   ScopedPdfObject length;
//   if (dict->lookup("Length", &length)->isInt()) n = length.getInt();
class ScopedPdfObject : public PdfObject {
 public:
  ScopedPdfObject() = default;
  ~ScopedPdfObject() { free(); }
  ScopedPdfObject(const ScopedPdfObject &) = delete;
  ScopedPdfObject &operator=(const ScopedPdfObject &) = delete;
};

// An array of objects, shared by reference count (a new array has one
// reference, its maker's).  Its xref resolves elements that are indirect
// references on get().
class PdfArray : public RefCounted<PdfArray> {
 public:
  explicit PdfArray(CrossRefTable *xref);
  ~PdfArray();
  PdfArray(const PdfArray &) = delete;
  PdfArray &operator=(const PdfArray &) = delete;

  int getLength() const { return length_; }
  // Appends the record, taking over its value: elem is left none.  When the
  // array cannot grow, elem keeps its value.
  void add(PdfObject *elem);
  // Element i resolved through the xref; null outside 0..length-1.
  PdfObject *get(int i, PdfObject *out) const;
  // Element i as stored (a copy); null outside 0..length-1.
  PdfObject *getNF(int i, PdfObject *out) const;

 private:
  CrossRefTable *xref_;
  PdfObject *elems_;
  int capacity_;
  int length_;
};

// A dictionary: keys with values, in the order added, shared by reference
// count (a new dictionary has one reference, its maker's).  Keys need not be
// unique; lookups find the first entry added.
class PdfDictionary : public RefCounted<PdfDictionary> {
 public:
  explicit PdfDictionary(CrossRefTable *xref);
  ~PdfDictionary();
  PdfDictionary(const PdfDictionary &) = delete;
  PdfDictionary &operator=(const PdfDictionary &) = delete;

  int getLength() const { return length_; }
  // Appends the entry, taking over the key (made with gCopyString) and the
  // value: val is left none.  When the dictionary cannot grow, the key is
  // freed and val keeps its value.
  void add(char *key, PdfObject *val);
  // True when the /Type entry is the name given.
  bool isType(const char *type) const;
  // The value resolved through the xref; null when the key is missing.
  PdfObject *lookup(const char *key, PdfObject *out) const;
  // The value as stored (a copy); null when the key is missing.
  PdfObject *lookupNF(const char *key, PdfObject *out) const;
  // Entry i; a null key or null object for i outside 0..length-1.
  const char *getKey(int i) const;
  PdfObject *getVal(int i, PdfObject *out) const;
  PdfObject *getValNF(int i, PdfObject *out) const;
  // Replaces the table that resolves references.
  void setXRef(CrossRefTable *xref) { xref_ = xref; }
  CrossRefTable *getXRef() const { return xref_; }

  struct Entry {
    char *key;
    PdfObject val;
  };
  // The first entry whose key equals key byte for byte; null when none.
  const Entry *find(const char *key) const;

 private:
  CrossRefTable *xref_;
  Entry *entries_;
  int capacity_;
  int length_;
};
