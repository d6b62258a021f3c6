#include "content/ResourceScope.h"

#include "content/GfxPattern.h"
#include "content/GfxShading.h"
#include "font/GfxFont.h"

ResourceScope::ResourceScope(CrossRefTable *xref, PdfDictionary *resDict, ResourceScope *parentA) {
  parent = parentA;
  fonts = nullptr;
  if (!resDict) {
    xObjDict.initNull();
    colorSpaceDict.initNull();
    patternDict.initNull();
    shadingDict.initNull();
    gStateDict.initNull();
    propertiesDict_.initNull();
    return;
  }
  // The fonts are made once per scope; a Font dictionary reached through a
  // reference numbers its direct fonts after that reference.
  ScopedPdfObject fontRef, fontDict;
  resDict->lookupNF("Font", &fontRef);
  if (fontRef.fetch(xref, &fontDict)->isDict()) {
    PdfRef r = fontRef.isRef() ? fontRef.getRef() : PdfRef{0, 0};
    fonts = new FontDictionary(xref, fontRef.isRef() ? &r : nullptr, fontDict.getDict());
  }
  fontDict.free();
  fontRef.free();
  resDict->lookup("XObject", &xObjDict);
  resDict->lookup("ColorSpace", &colorSpaceDict);
  resDict->lookup("Pattern", &patternDict);
  resDict->lookup("Shading", &shadingDict);
  resDict->lookup("ExtGState", &gStateDict);
  resDict->lookup("Properties", &propertiesDict_);
}

ResourceScope::~ResourceScope() {
  delete fonts;
  xObjDict.free();
  colorSpaceDict.free();
  patternDict.free();
  shadingDict.free();
  gStateDict.free();
  propertiesDict_.free();
}

bool ResourceScope::lookup(ScopedPdfObject ResourceScope::*entry, const char *name, PdfObject *obj,
                           bool resolve) {
  for (ResourceScope *scope = this; scope; scope = scope->parent) {
    PdfObject &dict = scope->*entry;
    if (!dict.isDict()) continue;
    if (resolve) {
      dict.dictLookup(name, obj);
    } else {
      dict.dictLookupNF(name, obj);
    }
    if (!obj->isNull()) return true;
    obj->free();
  }
  obj->initNull();
  return false;
}

GfxFont *ResourceScope::lookupFont(const char *name) {
  for (ResourceScope *scope = this; scope; scope = scope->parent) {
    if (!scope->fonts) continue;
    if (GfxFont *font = scope->fonts->lookup(name)) return font;
  }
  return nullptr;
}

bool ResourceScope::lookupXObject(const char *name, PdfObject *obj) {
  return lookup(&ResourceScope::xObjDict, name, obj, true);
}

bool ResourceScope::lookupXObjectNF(const char *name, PdfObject *obj) {
  return lookup(&ResourceScope::xObjDict, name, obj, false);
}

void ResourceScope::lookupColorSpace(const char *name, PdfObject *obj) {
  lookup(&ResourceScope::colorSpaceDict, name, obj, true);
}

GfxPattern *ResourceScope::lookupPattern(const char *name) {
  ScopedPdfObject obj;
  GfxPattern *pattern = nullptr;
  if (lookup(&ResourceScope::patternDict, name, &obj, true)) pattern = GfxPattern::parse(&obj);
  obj.free();
  if (pattern && pattern->getType() == 1) {
    PdfObject ref;
    if (lookup(&ResourceScope::patternDict, name, &ref, false) && ref.isRef())
      static_cast<GfxTilingPattern *>(pattern)->setContentRef(&ref);
    ref.free();
  }
  return pattern;
}

GfxShading *ResourceScope::lookupShading(const char *name) {
  ScopedPdfObject obj;
  GfxShading *shading = nullptr;
  if (lookup(&ResourceScope::shadingDict, name, &obj, true)) shading = GfxShading::parse(&obj);
  obj.free();
  return shading;
}

bool ResourceScope::lookupGState(const char *name, PdfObject *obj) {
  return lookup(&ResourceScope::gStateDict, name, obj, true);
}

bool ResourceScope::lookupPropertiesNF(const char *name, PdfObject *obj) {
  return lookup(&ResourceScope::propertiesDict_, name, obj, false);
}
