/*
 * Splits a resource dictionary into its categories once, at construction, and answers each name by
 * walking from this scope outwards through parent_. Fonts are searched in the FontDictionary a
 * scope owns; the other categories share the private lookup(), which is told which member to
 * search. The parent is only borrowed: the destructor leaves it alone, so it has to outlive its
 * inner scopes.
 */
#include "content/ResourceScope.h"

#include "content/GfxPattern.h"
#include "content/GfxShading.h"
#include "font/GfxFont.h"

ResourceScope::ResourceScope(CrossRefTable *xref, PdfDictionary *resDict, ResourceScope *parent) {
  parent_ = parent;
  fonts_ = nullptr;
  // Null entries fail the isDict() test in lookup(), so a scope without resources is passed over
  // and its parents answer.
  if (!resDict) {
    xObjDict_.initNull();
    colorSpaceDict_.initNull();
    patternDict_.initNull();
    shadingDict_.initNull();
    gStateDict_.initNull();
    propertiesDict_.initNull();
    return;
  }
  // The fonts are made once per scope; a Font dictionary reached through a
  // reference numbers its direct fonts after that reference.
  ScopedPdfObject fontRef, fontDict;
  // Fetched unresolved first, because the reference itself is needed below and resolving would
  // lose it.
  resDict->lookupNF("Font", &fontRef);
  if (fontRef.fetch(xref, &fontDict)->isDict()) {
    PdfRef r = fontRef.isRef() ? fontRef.getRef() : PdfRef{0, 0};
    fonts_ = new FontDictionary(xref, fontRef.isRef() ? &r : nullptr, fontDict.getDict());
  }
  fontDict.free();
  fontRef.free();
  resDict->lookup("XObject", &xObjDict_);
  resDict->lookup("ColorSpace", &colorSpaceDict_);
  resDict->lookup("Pattern", &patternDict_);
  resDict->lookup("Shading", &shadingDict_);
  resDict->lookup("ExtGState", &gStateDict_);
  resDict->lookup("Properties", &propertiesDict_);
}

ResourceScope::~ResourceScope() {
  delete fonts_;
  xObjDict_.free();
  colorSpaceDict_.free();
  patternDict_.free();
  shadingDict_.free();
  gStateDict_.free();
  propertiesDict_.free();
}

// The entry argument is a pointer to member, so one loop serves all categories: scope->*entry
// picks the same dictionary in every scope visited. On a miss obj is left as a null object, so
// callers may free it either way.
bool ResourceScope::lookup(ScopedPdfObject ResourceScope::*entry, const char *name, PdfObject *obj,
                           bool resolve) {
  for (ResourceScope *scope = this; scope; scope = scope->parent_) {
    PdfObject &dict = scope->*entry;
    if (!dict.isDict()) continue;
    if (resolve) {
      dict.dictLookup(name, obj);
    } else {
      dict.dictLookupNF(name, obj);
    }
    // A null value counts as missing, so it does not hide an entry of the same name further out.
    // Without resolve a stored reference is not null and ends the search.
    if (!obj->isNull()) return true;
    // Released before the next scope's lookup writes into obj again.
    obj->free();
  }
  obj->initNull();
  return false;
}

GfxFont *ResourceScope::lookupFont(const char *name) {
  for (ResourceScope *scope = this; scope; scope = scope->parent_) {
    if (!scope->fonts_) continue;
    if (GfxFont *font = scope->fonts_->lookup(name)) return font;
  }
  return nullptr;
}

bool ResourceScope::lookupXObject(const char *name, PdfObject *obj) {
  return lookup(&ResourceScope::xObjDict_, name, obj, true);
}

bool ResourceScope::lookupXObjectNF(const char *name, PdfObject *obj) {
  return lookup(&ResourceScope::xObjDict_, name, obj, false);
}

// The found flag is dropped; a caller tells a miss by the null object.
void ResourceScope::lookupColorSpace(const char *name, PdfObject *obj) {
  lookup(&ResourceScope::colorSpaceDict_, name, obj, true);
}

GfxPattern *ResourceScope::lookupPattern(const char *name) {
  ScopedPdfObject obj;
  GfxPattern *pattern = nullptr;
  if (lookup(&ResourceScope::patternDict_, name, &obj, true)) pattern = GfxPattern::parse(&obj);
  obj.free();
  // Tiling patterns (type 1) also get the reference they were stored under. Parsing saw only the
  // resolved object, so the name is looked up a second time without resolving; a pattern stored
  // directly has no reference and is left as parsed.
  if (pattern && pattern->getType() == 1) {
    PdfObject ref;
    if (lookup(&ResourceScope::patternDict_, name, &ref, false) && ref.isRef())
      static_cast<GfxTilingPattern *>(pattern)->setContentRef(&ref);
    ref.free();
  }
  return pattern;
}

GfxShading *ResourceScope::lookupShading(const char *name) {
  ScopedPdfObject obj;
  GfxShading *shading = nullptr;
  if (lookup(&ResourceScope::shadingDict_, name, &obj, true)) shading = GfxShading::parse(&obj);
  obj.free();
  return shading;
}

bool ResourceScope::lookupGState(const char *name, PdfObject *obj) {
  return lookup(&ResourceScope::gStateDict_, name, obj, true);
}

bool ResourceScope::lookupPropertiesNF(const char *name, PdfObject *obj) {
  return lookup(&ResourceScope::propertiesDict_, name, obj, false);
}
