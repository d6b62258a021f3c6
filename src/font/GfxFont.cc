/*
 * Turns the entries of a font resource dictionary into font objects and fetches their font
 * programs. A FontDictionary asks the document's cache for each referenced entry and otherwise
 * calls makeFont(), whose subtype test picks the class. readFontDescriptor() refines the type
 * number already set and records the program's reference, which readEmbeddedFontFile() later
 * follows and may clear. Fonts are reference counted, so the cache and several dictionaries can
 * hold the same one.
 */
#include "font/GfxFont.h"

#include <cstring>
#include <memory>
#include <utility>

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

// Tested before each block is read, so a text can end up to 4095 bytes past this number.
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

// The name may be null, and name_ and baseFontName_ start as one object. ok_ starts false: unless
// a derived class sets it, FontDictionary drops the font.
GfxFont::GfxFont(const char *tag, PdfRef id, GString *name)
    : tag_(nullptr),
      id_(id),
      name_(name),
      baseFontName_(name),
      type_(fontUnknownType),
      encodingKind_(fontEncodingNone),
      flags_(fontSerif),
      embFontName_(nullptr),
      embFontID_{-1, -1},
      extFontFile_(nullptr),
      fontMat_{1, 0, 0, 1, 0, 0},
      fontBBox_{0, 0, 0, 0},
      missingWidth_(0),
      ascent_(0.95),
      descent_(-0.35),
      ok_(false) {
  // The name is this font's from the call on, also when the tag cannot be
  // copied.
  std::unique_ptr<GString> heldName(name);
  tag_ = new GString(tag);
  heldName.release();
}

GfxFont::~GfxFont() {
  delete tag_;
  // Deleted separately only once the two names differ; without the test a shared string would be
  // deleted twice.
  if (baseFontName_ != name_) delete baseFontName_;
  delete name_;
  delete embFontName_;
  delete extFontFile_;
}

Gfx8BitFont *GfxFont::as8BitFont() {
  return isCIDFont() ? nullptr : static_cast<Gfx8BitFont *>(this);
}

GfxCIDFont *GfxFont::asCIDFont() {
  return isCIDFont() ? static_cast<GfxCIDFont *>(this) : nullptr;
}

// Types 7 to 11 are the composite kinds. A composite font whose descriptor refers to a FontFile
// ends with type 1, so cidType is false, isCIDFont() is true and the answer is false. As
// isCIDFont() is virtual, this cannot be asked from GfxFont's own constructor, where it answers
// false for both classes.
bool GfxFont::typeMatchesClass() const {
  bool cidType = type_ >= fontCIDType0 && type_ <= fontCIDType2OT;
  return cidType == isCIDFont();
}

void GfxFont::dropMismatchedFontFile() {
  if (!typeMatchesClass()) embFontID_ = PdfRef{-1, -1};
}

// type_ is an input as well as a result: the caller sets it first, since the FontFile2 and
// FontFile3 cases choose by it. Flags, missing width and program reference are reset at once, so
// they hold defaults when there is no descriptor; ascent, descent and box keep what they had.
void GfxFont::readFontDescriptor(CrossRefTable *xref, PdfDictionary *fontDict) {
  (void)xref;
  missingWidth_ = 0;
  flags_ = fontSerif;
  embFontID_ = PdfRef{-1, -1};

  ScopedPdfObject desc;
  if (!fontDict->lookup("FontDescriptor", &desc)->isDict()) {
    desc.free();
    return;
  }
  ScopedPdfObject obj, obj2;

  if (desc.dictLookup("Flags", &obj)->isInt()) flags_ = obj.getInt();
  obj.free();

  if (desc.dictLookup("FontName", &obj)->isName()) {
    // Copied before the old name is deleted, so a failed allocation leaves embFontName_ pointing
    // at a live string.
    GString *name = new GString(obj.getName());
    delete embFontName_;
    embFontName_ = name;
  }
  obj.free();

  // The first of FontFile, FontFile2 and FontFile3 that is a reference names
  // the program and decides the type.
  if (desc.dictLookupNF("FontFile", &obj)->isRef()) {
    embFontID_ = obj.getRef();
    type_ = fontType1;
  }
  obj.free();
  if (embFontID_.num == -1 && desc.dictLookupNF("FontFile2", &obj)->isRef()) {
    embFontID_ = obj.getRef();
    // A composite font of type 7 becomes 10 and so stays a composite kind; 5 and 10 are left
    // alone, and the rest become 5.
    if (type_ != fontTrueType && type_ != fontCIDType2)
      type_ = type_ == fontCIDType0 ? fontCIDType2 : fontTrueType;
  }
  obj.free();
  if (embFontID_.num == -1 && desc.dictLookupNF("FontFile3", &obj)->isRef()) {
    // The stream is opened here because its own Subtype, not the key, tells the format. With a
    // Subtype not listed below, or no stream, the reference stays at -1 and the font counts as not
    // embedded.
    if (obj.fetch(xref, &obj2)->isStream()) {
      ScopedPdfObject sub;
      PdfDictionary *sdict = obj2.getStream()->getDictionary();
      if (sdict) sdict->lookup("Subtype", &sub);
      if (sub.isName("Type1")) {
        embFontID_ = obj.getRef();
        type_ = fontType1;
      } else if (sub.isName("Type1C")) {
        embFontID_ = obj.getRef();
        if (type_ != fontCIDType0) type_ = fontType1C;
      } else if (sub.isName("TrueType")) {
        embFontID_ = obj.getRef();
        type_ = fontTrueType;
      } else if (sub.isName("CIDFontType0C")) {
        embFontID_ = obj.getRef();
        type_ = fontCIDType0C;
      } else if (sub.isName("OpenType")) {
        embFontID_ = obj.getRef();
        // The OpenType wrapper is recorded by moving to the matching kind: 5 to 6, 1 to 3, 7 to 9,
        // 10 to 11. Other types keep their number, though the reference is set.
        switch (type_) {
          case fontTrueType:
            type_ = fontTrueTypeOT;
            break;
          case fontType1:
            type_ = fontType1COT;
            break;
          case fontCIDType0:
            type_ = fontCIDType0COT;
            break;
          case fontCIDType2:
            type_ = fontCIDType2OT;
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

  if (desc.dictLookup("MissingWidth", &obj)->isNum()) missingWidth_ = obj.getNum();
  obj.free();

  // The file gives thousandths: 750 becomes 0.75. Zero counts as not given and leaves the
  // constructor's 0.95.
  if (desc.dictLookup("Ascent", &obj)->isNum()) {
    double t = 0.001 * obj.getNum();
    if (t != 0) ascent_ = t;
  }
  obj.free();
  if (desc.dictLookup("Descent", &obj)->isNum()) {
    double t = 0.001 * obj.getNum();
    if (t != 0) descent_ = t;
    // Kept at or below zero whichever sign the file uses: 250 becomes 0.25, then -0.25.
    if (descent_ > 0) descent_ = -descent_;
  }
  obj.free();

  if (desc.dictLookup("FontBBox", &obj)->isArray()) {
    for (int i = 0; i < 4 && i < obj.arrayGetLength(); ++i) {
      if (obj.arrayGet(i, &obj2)->isNum()) fontBBox_[i] = 0.001 * obj2.getNum();
      obj2.free();
    }
  }
  obj.free();
  desc.free();
}

// The null returned for an entry that is no stream says nothing about a map passed in: that map is
// neither changed nor released, so the caller must keep its own pointer to it.
ToUnicodeMap *GfxFont::readToUnicode(PdfDictionary *fontDict, int nBits, ToUnicodeMap *ctu) {
  ScopedPdfObject obj;
  if (!fontDict->lookup("ToUnicode", &obj)->isStream()) {
    obj.free();
    return nullptr;
  }
  std::unique_ptr<GString> buf(readCMapText(&obj));
  obj.free();
  if (ctu) {
    ctu->merge(buf.get(), nBits);
  } else {
    ctu = ToUnicodeMap::parse(buf.get(), nBits);
  }
  return ctu;
}

GString *GfxFont::readCMapText(PdfObject *streamObj) {
  // Held until handed on: reading the stream may run out of memory.
  std::unique_ptr<GString> held(new GString());
  GString *buf = held.get();
  Stream *str = streamObj->getStream();
  str->reset();
  uint8_t block[4096];
  int n;
  // A full 16-bit map takes about a megabyte; more is not a CMap.
  while (buf->getLength() < kMaxToUnicodeLength && (n = str->readBlock(block, sizeof(block))) > 0)
    buf->appendBytes(reinterpret_cast<const char *>(block), n);
  str->close();
  return held.release();
}

EngineSettingsRef GfxFont::settingsFor(CrossRefTable *xref) {
  return xref ? xref->getEngineSettingsRef() : engineSettingsInForce();
}

void GfxFont::locateFontFile(EngineSettings *settings) {
  if (!name_ || !settings) return;
  delete extFontFile_;
  extFontFile_ = settings->findFontFile(name_->getCString());
}

char *GfxFont::readExternalFontFile(int *len) {
  *len = 0;
  if (!extFontFile_) return nullptr;
  // Checks the size against the font-file cap and the count read.
  return FoFiBase::loadWholeFile(extFontFile_->getCString(), len);
}

char *GfxFont::readEmbeddedFontFile(CrossRefTable *xref, int *len) {
  *len = 0;
  ScopedPdfObject refObj, obj;
  refObj.initRef(embFontID_.num, embFontID_.gen);
  refObj.fetch(xref, &obj);
  refObj.free();
  if (!obj.isStream()) {
    obj.free();
    embFontID_.num = -1;
    return nullptr;
  }
  Stream *str = obj.getStream();
  str->reset();
  char *buf = nullptr;
  int64_t size = 0, n = 0;
  bool tooBig = false;
  while (true) {
    if (n == size) {
      // The buffer doubles from 4096 up to the cap. A program of exactly the cap's length is
      // accepted, so one more byte is read there to tell an exact fit from a longer stream.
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
    embFontID_.num = -1;
    return nullptr;
  }
  // Unlike the two failures above, an empty stream leaves embFontID_ set, so isEmbedded() stays
  // true.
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
  fonts_.resize(static_cast<size_t>(count > 0 ? count : 0));
  numFonts_ = count > 0 ? count : 0;
  GfxFontCache *cache = xref ? GfxFontCache::of(xref) : nullptr;
  for (int i = 0; i < numFonts_; ++i) {
    ScopedPdfObject ref, obj;
    fontDict->getValNF(i, &ref);
    if (cache && ref.isRef()) {
      if ((fonts_[i] = SharedRef<GfxFont>::adopt(cache->find(ref.getRef(), fontDict->getKey(i))))) {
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
      // A font that is not usable leaves its slot null and is released with this holder, so
      // getFont() can return null for an index below getNumFonts().
      if (font->isOk()) {
        if (cache && ref.isRef()) cache->add(font.get());
        fonts_[i] = std::move(font);
      }
    }
    obj.free();
    ref.free();
  }
}

FontDictionary::~FontDictionary() = default;

//------------------------------------------------------------------------
// GfxFontCache

GfxFontCache *GfxFontCache::of(CrossRefTable *xref) {
  return static_cast<GfxFontCache *>(
      xref->getAttachment([]() -> DocumentAttachment * { return new GfxFontCache(); }));
}

GfxFontCache::~GfxFontCache() = default;

GfxFont *GfxFontCache::find(PdfRef id, const char *tag) {
  // The caller's hold is taken under the lock; otherwise an add() on another thread could replace
  // the slot and delete the font before it is returned. The tag must match too, since
  // FontDictionary::lookup() searches by the tag stored in the font: one object used under two
  // keys gives two fonts.
  std::lock_guard<std::mutex> hold(lock_);
  for (const SharedRef<GfxFont> &font : fonts_)
    if (font && font->getID() == id && !font->getTag()->cmpCString(tag)) return font.shareRaw();
  return nullptr;
}

void GfxFontCache::add(GfxFont *font) {
  std::lock_guard<std::mutex> hold(lock_);
  // The slots form a ring: the 65th font overwrites slot 0 and ends the cache's hold on the first.
  // find() moves nothing, so age counts from add().
  fonts_[next_] = SharedRef<GfxFont>::share(font);
  next_ = (next_ + 1) % maxFonts;
}

GfxFont *FontDictionary::lookup(const char *tag) const {
  for (int i = 0; i < numFonts_; ++i)
    if (fonts_[i] && !fonts_[i]->getTag()->cmpCString(tag)) return fonts_[i].get();
  return nullptr;
}
