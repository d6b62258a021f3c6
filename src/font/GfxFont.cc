#include "font/GfxFont.h"

#include <cstring>
#include <memory>

#include "config/EngineSettings.h"
#include "font/FoFiBase.h"
#include "font/Gfx8BitFont.h"
#include "font/GfxCIDFont.h"
#include "font/ToUnicodeMap.h"
#include "pdf/CrossRefTable.h"
#include "stream/Stream.h"
#include "util/GMem.h"
#include "util/GString.h"
#include "util/SharedRef.h"

namespace {

constexpr int kMaxToUnicodeLength = 16 * 1024 * 1024;

}  // namespace

//------------------------------------------------------------------------
// GfxFont

GfxFont *GfxFont::makeFont(CrossRefTable *xref, const char *tag, PdfRef id,
                           PdfDictionary *fontDict) {
  std::unique_ptr<GString> baseFont;
  ScopedPdfObject obj;
  fontDict->lookup("BaseFont", &obj);
  if (obj.isName()) baseFont = std::make_unique<GString>(obj.getName());
  obj.free();

  GfxFont *font;
  fontDict->lookup("Subtype", &obj);
  // The font takes the name over from here on.
  GString *name = baseFont.release();
  if (obj.isName("Type1") || obj.isName("MMType1"))
    font = new Gfx8BitFont(xref, tag, id, name, fontType1, fontDict);
  else if (obj.isName("Type1C"))
    font = new Gfx8BitFont(xref, tag, id, name, fontType1C, fontDict);
  else if (obj.isName("Type3"))
    font = new Gfx8BitFont(xref, tag, id, name, fontType3, fontDict);
  else if (obj.isName("TrueType"))
    font = new Gfx8BitFont(xref, tag, id, name, fontTrueType, fontDict);
  else if (obj.isName("Type0"))
    font = new GfxCIDFont(xref, tag, id, name, fontDict);
  else
    font = new Gfx8BitFont(xref, tag, id, name, fontUnknownType, fontDict);
  obj.free();
  return font;
}

GfxFont::GfxFont(const char *tagA, PdfRef idA, GString *nameA)
    : tag(nullptr),
      id(idA),
      name(nameA),
      baseFontName(nameA),
      type(fontUnknownType),
      encodingKind(fontEncodingNone),
      flags(fontSerif),
      embFontName(nullptr),
      embFontID{-1, -1},
      extFontFile(nullptr),
      fontMat{1, 0, 0, 1, 0, 0},
      fontBBox{0, 0, 0, 0},
      missingWidth(0),
      ascent(0.95),
      descent(-0.35),
      ok(false) {
  // The name is this font's from the call on, also when the tag cannot be
  // copied.
  std::unique_ptr<GString> heldName(nameA);
  tag = new GString(tagA);
  heldName.release();
}

GfxFont::~GfxFont() {
  delete tag;
  if (baseFontName != name) delete baseFontName;
  delete name;
  delete embFontName;
  delete extFontFile;
}

Gfx8BitFont *GfxFont::as8BitFont() {
  return isCIDFont() ? nullptr : static_cast<Gfx8BitFont *>(this);
}

GfxCIDFont *GfxFont::asCIDFont() {
  return isCIDFont() ? static_cast<GfxCIDFont *>(this) : nullptr;
}

bool GfxFont::typeMatchesClass() const {
  bool cidType = type >= fontCIDType0 && type <= fontCIDType2OT;
  return cidType == isCIDFont();
}

void GfxFont::dropMismatchedFontFile() {
  if (!typeMatchesClass()) embFontID = PdfRef{-1, -1};
}

void GfxFont::readFontDescriptor(CrossRefTable *xref, PdfDictionary *fontDict) {
  (void)xref;
  missingWidth = 0;
  flags = fontSerif;
  embFontID = PdfRef{-1, -1};

  ScopedPdfObject desc;
  if (!fontDict->lookup("FontDescriptor", &desc)->isDict()) {
    desc.free();
    return;
  }
  ScopedPdfObject obj, obj2;

  if (desc.dictLookup("Flags", &obj)->isInt()) flags = obj.getInt();
  obj.free();

  if (desc.dictLookup("FontName", &obj)->isName()) {
    GString *name = new GString(obj.getName());
    delete embFontName;
    embFontName = name;
  }
  obj.free();

  // The first of FontFile, FontFile2 and FontFile3 that is a reference names
  // the program and decides the type.
  if (desc.dictLookupNF("FontFile", &obj)->isRef()) {
    embFontID = obj.getRef();
    type = fontType1;
  }
  obj.free();
  if (embFontID.num == -1 && desc.dictLookupNF("FontFile2", &obj)->isRef()) {
    embFontID = obj.getRef();
    if (type != fontTrueType && type != fontCIDType2)
      type = type == fontCIDType0 ? fontCIDType2 : fontTrueType;
  }
  obj.free();
  if (embFontID.num == -1 && desc.dictLookupNF("FontFile3", &obj)->isRef()) {
    if (obj.fetch(xref, &obj2)->isStream()) {
      ScopedPdfObject sub;
      PdfDictionary *sdict = obj2.getStream()->getDictionary();
      if (sdict) sdict->lookup("Subtype", &sub);
      if (sub.isName("Type1")) {
        embFontID = obj.getRef();
        type = fontType1;
      } else if (sub.isName("Type1C")) {
        embFontID = obj.getRef();
        if (type != fontCIDType0) type = fontType1C;
      } else if (sub.isName("TrueType")) {
        embFontID = obj.getRef();
        type = fontTrueType;
      } else if (sub.isName("CIDFontType0C")) {
        embFontID = obj.getRef();
        type = fontCIDType0C;
      } else if (sub.isName("OpenType")) {
        embFontID = obj.getRef();
        switch (type) {
          case fontTrueType:
            type = fontTrueTypeOT;
            break;
          case fontType1:
            type = fontType1COT;
            break;
          case fontCIDType0:
            type = fontCIDType0COT;
            break;
          case fontCIDType2:
            type = fontCIDType2OT;
            break;
          default:
            break;
        }
      }
      sub.free();
    }
    obj2.free();
  }
  obj.free();

  if (desc.dictLookup("MissingWidth", &obj)->isNum()) missingWidth = obj.getNum();
  obj.free();

  if (desc.dictLookup("Ascent", &obj)->isNum()) {
    double t = 0.001 * obj.getNum();
    if (t != 0) ascent = t;
  }
  obj.free();
  if (desc.dictLookup("Descent", &obj)->isNum()) {
    double t = 0.001 * obj.getNum();
    if (t != 0) descent = t;
    if (descent > 0) descent = -descent;
  }
  obj.free();

  if (desc.dictLookup("FontBBox", &obj)->isArray()) {
    for (int i = 0; i < 4 && i < obj.arrayGetLength(); ++i) {
      if (obj.arrayGet(i, &obj2)->isNum()) fontBBox[i] = 0.001 * obj2.getNum();
      obj2.free();
    }
  }
  obj.free();
  desc.free();
}

ToUnicodeMap *GfxFont::readToUnicode(PdfDictionary *fontDict, int nBits, ToUnicodeMap *ctu) {
  ScopedPdfObject obj;
  if (!fontDict->lookup("ToUnicode", &obj)->isStream()) {
    obj.free();
    return nullptr;
  }
  GString *buf = new GString();
  Stream *str = obj.getStream();
  str->reset();
  uint8_t block[4096];
  int n;
  // A full 16-bit map takes about a megabyte; more is not a CMap.
  while (buf->getLength() < kMaxToUnicodeLength && (n = str->readBlock(block, sizeof(block))) > 0)
    buf->appendBytes(reinterpret_cast<const char *>(block), n);
  str->close();
  obj.free();
  if (ctu) {
    ctu->merge(buf, nBits);
  } else {
    ctu = ToUnicodeMap::parse(buf, nBits);
  }
  delete buf;
  return ctu;
}

void GfxFont::locateFontFile() {
  if (!name) return;
  EngineSettings *settings = globalEngineSettings.load();
  if (!settings) return;
  delete extFontFile;
  extFontFile = settings->findFontFile(name->getCString());
}

char *GfxFont::readExternalFontFile(int *len) {
  *len = 0;
  if (!extFontFile) return nullptr;
  // Checks the size against the font-file cap and the count read.
  return FoFiBase::loadWholeFile(extFontFile->getCString(), len);
}

char *GfxFont::readEmbeddedFontFile(CrossRefTable *xref, int *len) {
  *len = 0;
  ScopedPdfObject refObj, obj;
  refObj.initRef(embFontID.num, embFontID.gen);
  refObj.fetch(xref, &obj);
  refObj.free();
  if (!obj.isStream()) {
    obj.free();
    embFontID.num = -1;
    return nullptr;
  }
  Stream *str = obj.getStream();
  str->reset();
  char *buf = nullptr;
  int64_t size = 0, n = 0;
  bool tooBig = false;
  while (true) {
    if (n == size) {
      if (size >= FoFiBase::maxFileLength) {
        tooBig = str->getChar() != -1;
        break;
      }
      size = size ? size * 2 : 4096;
      if (size > FoFiBase::maxFileLength) size = FoFiBase::maxFileLength;
      buf = static_cast<char *>(gRealloc(buf, size));
    }
    int got = str->readBlock(reinterpret_cast<uint8_t *>(buf + n), static_cast<int>(size - n));
    if (got <= 0) break;
    n += got;
  }
  str->close();
  obj.free();
  if (tooBig) {
    // Larger than any font parser accepts: the font is drawn as not embedded.
    gFree(buf);
    embFontID.num = -1;
    return nullptr;
  }
  if (n == 0) {
    gFree(buf);
    return nullptr;
  }
  *len = static_cast<int>(n);
  return buf;
}

//------------------------------------------------------------------------
// FontDictionary

FontDictionary::FontDictionary(CrossRefTable *xref, const PdfRef *fontDictRef,
                               PdfDictionary *fontDict)
    : FontDictionary() {
  int count = fontDict->getLength();
  fonts = static_cast<GfxFont **>(gAllocArray(count > 0 ? count : 1, sizeof(GfxFont *)));
  for (int i = 0; i < count; ++i) fonts[i] = nullptr;
  numFonts = count;
  GfxFontCache *cache = xref ? GfxFontCache::of(xref) : nullptr;
  for (int i = 0; i < numFonts; ++i) {
    ScopedPdfObject ref, obj;
    fontDict->getValNF(i, &ref);
    if (cache && ref.isRef()) {
      if ((fonts[i] = cache->find(ref.getRef(), fontDict->getKey(i)))) {
        ref.free();
        continue;
      }
    }
    ref.fetch(xref, &obj);
    if (obj.isDict()) {
      PdfRef id;
      if (ref.isRef()) {
        id = ref.getRef();
      } else {
        // A direct font dictionary gets a made-up identity, unique within
        // its resource dictionary.
        id.num = i;
        id.gen = fontDictRef ? 100000 + fontDictRef->num : 999999;
      }
      SharedRef<GfxFont> font = SharedRef<GfxFont>::adopt(
          GfxFont::makeFont(xref, fontDict->getKey(i), id, obj.getDict()));
      if (font->isOk()) {
        if (cache && ref.isRef()) cache->add(font.get());
        fonts[i] = font.release();
      }
    }
    obj.free();
    ref.free();
  }
}

FontDictionary::~FontDictionary() {
  for (int i = 0; i < numFonts; ++i)
    if (fonts[i]) fonts[i]->decRefCnt();
  gFree(fonts);
}

//------------------------------------------------------------------------
// GfxFontCache

GfxFontCache *GfxFontCache::of(CrossRefTable *xref) {
  return static_cast<GfxFontCache *>(
      xref->getAttachment([]() -> DocumentAttachment * { return new GfxFontCache(); }));
}

GfxFontCache::~GfxFontCache() {
  for (GfxFont *font : fonts)
    if (font) font->decRefCnt();
}

GfxFont *GfxFontCache::find(PdfRef id, const char *tag) {
  const void *current = globalEngineSettings.load();
  std::lock_guard<std::mutex> hold(lock);
  for (int i = 0; i < maxFonts; ++i) {
    GfxFont *font = fonts[i];
    if (font && settings[i] == current && font->getID() == id && !font->getTag()->cmpCString(tag)) {
      font->incRefCnt();
      return font;
    }
  }
  return nullptr;
}

void GfxFontCache::add(GfxFont *font) {
  std::lock_guard<std::mutex> hold(lock);
  if (fonts[next]) fonts[next]->decRefCnt();
  font->incRefCnt();
  fonts[next] = font;
  settings[next] = globalEngineSettings.load();
  next = (next + 1) % maxFonts;
}

GfxFont *FontDictionary::lookup(const char *tag) const {
  for (int i = 0; i < numFonts; ++i)
    if (fonts[i] && !fonts[i]->getTag()->cmpCString(tag)) return fonts[i];
  return nullptr;
}
