// One level of the resource stack of the content interpreter: the Font,
// XObject, ColorSpace, Pattern, Shading, ExtGState and Properties entries of a resource
// dictionary.  A form, pattern or Type 3 glyph with resources pushes a scope
// over its own dictionary; lookups walk from the top scope through the
// parents, so names missing from an inner dictionary are found in the outer
// ones.
#pragma once

#include "pdf/PdfObject.h"

class CrossRefTable;
class FontDictionary;
class GfxFont;
class GfxPattern;
class GfxShading;
class PdfDictionary;

class ResourceScope {
 public:
  // resDict may be null: a scope without resources.
  ResourceScope(CrossRefTable *xref, PdfDictionary *resDict, ResourceScope *parent);
  ~ResourceScope();
  ResourceScope(const ResourceScope &) = delete;
  ResourceScope &operator=(const ResourceScope &) = delete;

  ResourceScope *getParent() const { return parent_; }

  // Null when no scope has the font.
  GfxFont *lookupFont(const char *name);
  // The XObject resolved, or as stored (a reference stays a reference); true
  // when found.
  bool lookupXObject(const char *name, PdfObject *obj);
  bool lookupXObjectNF(const char *name, PdfObject *obj);
  // The ColorSpace entry; a null object when none has it.
  void lookupColorSpace(const char *name, PdfObject *obj);
  // New objects owned by the caller; null when no scope has the name or the
  // value does not parse.
  GfxPattern *lookupPattern(const char *name);
  GfxShading *lookupShading(const char *name);
  bool lookupGState(const char *name, PdfObject *obj);
  // A Properties entry as stored (a reference stays a reference).
  bool lookupPropertiesNF(const char *name, PdfObject *obj);

 private:
  // The value of name in the first scope whose entry dictionary has it.
  bool lookup(ScopedPdfObject ResourceScope::*entry, const char *name, PdfObject *obj,
              bool resolve);

  FontDictionary *fonts_;  // null without a Font dictionary
  ScopedPdfObject xObjDict_;
  ScopedPdfObject colorSpaceDict_;
  ScopedPdfObject patternDict_;
  ScopedPdfObject shadingDict_;
  ScopedPdfObject gStateDict_;
  ScopedPdfObject propertiesDict_;
  ResourceScope *parent_;
};
