// Text, fonts and Type 3 glyphs of the page rendering device.
//
// The font file of a PDF font is found once: the embedded program written to
// a private temporary file, else the external file the font names, else a
// display font, for a simple font with a substitute chosen by the
// descriptor flags when its own name is unknown.  The loader follows the font
// type, and the file stays loaded while one of its scaled fonts is in the
// engine's cache, found again by the font's reference.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "util/ByteSource.h"
#include "config/DisplayFontParam.h"
#include "config/EngineSettings.h"
#include "content/GfxColorSpace.h"
#include "content/GraphicsState.h"
#include "raster/SplashFont.h"
#include "raster/SplashFontEngine.h"
#include "raster/SplashFontFile.h"
#include "raster/SplashFTFontFile.h"
#include "raster/SplashOutFontFileID.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"
#include "raster/SplashRasterizer.h"
#include "raster/SplashVectorPath.h"
#include "stream/Stream.h"
#include "util/GMem.h"
#include "util/GString.h"
#include "util/SharedRef.h"

#include "font/BuiltinFontTables.h"
#include "font/FoFiTrueType.h"
#include "font/Gfx8BitFont.h"
#include "font/GfxCIDFont.h"
#include "font/GfxFont.h"
#include "font/ToUnicodeMap.h"

// ---- Type 3 glyph caches ---------------------------------------------------

Type3GlyphCache::Type3GlyphCache(PdfRef fontID, double m11, double m12, double m21, double m22,
                                 int glyphX, int glyphY, int glyphW, int glyphH, bool validBBox,
                                 bool aa)
    : fontID_(fontID),
      m11_(m11),
      m12_(m12),
      m21_(m21),
      m22_(m22),
      glyphX_(glyphX),
      glyphY_(glyphY),
      glyphW_(glyphW),
      glyphH_(glyphH),
      validBBox_(validBBox ? 1 : 0),
      aa_(aa ? 1 : 0),
      cacheData_(nullptr),
      cacheTags_(nullptr) {
  // In 64 bits, so that a huge box cannot wrap into a small or negative size.
  int64_t w = glyphW_ < 0 ? 0 : glyphW_, h = glyphH_ < 0 ? 0 : glyphH_;
  glyphSize_ = aa_ ? w * h : ((w + 7) >> 3) * h;
  cacheSets_ = glyphSize_ <= 256 ? 8 : glyphSize_ <= 512 ? 4 : glyphSize_ <= 1024 ? 2 : 1;
  cacheAssoc_ = glyphSize_ > maxCellBytes ? 0 : 8;
  // The cell data would be filled by a cache store, which this device never
  // makes (every glyph runs its procedure), so only the tags are kept.
  int n = cacheSets_ * cacheAssoc_;
  if (n > 0) {
    cacheTags_ = static_cast<Type3GlyphCacheTag *>(gAllocArray(n, sizeof(Type3GlyphCacheTag)));
    for (int i = 0; i < n; ++i) {
      cacheTags_[i].code = 0;
      cacheTags_[i].mru = static_cast<uint16_t>(i & (cacheAssoc_ - 1));
    }
  }
}

Type3GlyphCache::~Type3GlyphCache() {
  gFree(cacheData_);
  gFree(cacheTags_);
}

void SplashOutputDev::type3SetWidth(GraphicsState *, double, double) {
  haveT3Dx_ = 1;
}

void SplashOutputDev::drawCachedType3Glyph(Type3GlyphCache *cache, Type3GlyphCacheTag *,
                                           uint8_t *data) {
  RenderedGlyph glyph;
  glyph.x = -cache->glyphX_;
  glyph.y = -cache->glyphY_;
  glyph.w = cache->glyphW_;
  glyph.h = cache->glyphH_;
  glyph.antialiased = colorMode_ != splashModeMono1;
  glyph.data = data;
  glyph.freeData = 0;
  SplashRasterizer::drawGlyphAt(rasterizer_, 0, 0, &glyph);
}

void SplashOutputDev::endType3Char(GraphicsState *) {
  if (Type3GlyphFrame *f = t3GlyphStack_) {
    t3GlyphStack_ = f->next;
    delete f;
  }
}

void SplashOutputDev::endTextObject(GraphicsState *) {
  if (textClipPath_) {
    SplashRasterizer::intersectClipWithPath(rasterizer_, textClipPath_, false);
    SplashVectorPath::destroy(textClipPath_);
    textClipPath_ = nullptr;
  }
}

bool SplashOutputDev::beginType3Char(GraphicsState *state, double, double, double, double,
                                     uint32_t code, const uint32_t *, int) {
  GfxFont *gfxFont = state->font;
  if (!gfxFont) return false;
  haveT3Dx_ = 0;
  PdfRef fontID = gfxFont->getID();
  const double *ctm = state->getCTM();
  double xt = ctm[4], yt = ctm[5];

  Type3GlyphCache *cache = nullptr;
  if (nT3Fonts_ > 0 && t3GlyphCaches_[0]->matches(fontID, ctm[0], ctm[1], ctm[2], ctm[3])) {
    cache = t3GlyphCaches_[0];
  } else {
    for (int i = 1; i < nT3Fonts_; ++i) {
      if (t3GlyphCaches_[i]->matches(fontID, ctm[0], ctm[1], ctm[2], ctm[3])) {
        cache = t3GlyphCaches_[i];
        for (int j = i; j > 0; --j) t3GlyphCaches_[j] = t3GlyphCaches_[j - 1];
        t3GlyphCaches_[0] = cache;
        break;
      }
    }
  }
  if (!cache) {
    if (nT3Fonts_ == type3CacheCount) {
      delete t3GlyphCaches_[nT3Fonts_ - 1];
      --nT3Fonts_;
    }
    for (int j = nT3Fonts_; j > 0; --j) t3GlyphCaches_[j] = t3GlyphCaches_[j - 1];
    ++nT3Fonts_;
    const double *bbox = gfxFont->getFontBBox();
    double xMin, yMin, xMax, yMax;
    bool valid;
    if (bbox[0] == 0 && bbox[1] == 0 && bbox[2] == 0 && bbox[3] == 0) {
      // No box: a cell of 30 x 45 pixels around the origin.
      valid = false;
      xMin = xt - 5;
      xMax = xMin + 30;
      yMax = yt + 15;
      yMin = yMax - 45;
    } else {
      valid = true;
      double x, y;
      state->transform(bbox[0], bbox[1], &x, &y);
      xMin = xMax = x;
      yMin = yMax = y;
      const double corners[3][2] = {{bbox[0], bbox[3]}, {bbox[2], bbox[1]}, {bbox[2], bbox[3]}};
      for (const auto &c : corners) {
        state->transform(c[0], c[1], &x, &y);
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
      }
    }
    int64_t w =
        static_cast<int64_t>(splashSatInt(std::ceil(xMax))) - splashSatInt(std::floor(xMin)) + 3;
    int64_t h =
        static_cast<int64_t>(splashSatInt(std::ceil(yMax))) - splashSatInt(std::floor(yMin)) + 3;
    cache = new Type3GlyphCache(
        fontID, ctm[0], ctm[1], ctm[2], ctm[3], splashSatInt(std::floor(xMin - xt)),
        splashSatInt(std::floor(yMin - yt)), static_cast<int>(std::min<int64_t>(w, 0x7fffffff)),
        static_cast<int>(std::min<int64_t>(h, 0x7fffffff)), valid, colorMode_ != splashModeMono1);
    t3GlyphCaches_[0] = cache;
  }

  if (cache->cacheAssoc_ > 0 && cache->cacheData_) {
    int i = static_cast<int>(code & (cache->cacheSets_ - 1)) * cache->cacheAssoc_;
    for (int j = 0; j < cache->cacheAssoc_; ++j) {
      Type3GlyphCacheTag *tag = &cache->cacheTags_[i + j];
      if ((tag->mru & 0x8000) && tag->code == static_cast<uint16_t>(code)) {
        drawCachedType3Glyph(cache, tag, cache->cacheData_ + (i + j) * cache->glyphSize_);
        return true;
      }
    }
  }

  Type3GlyphFrame *f = new Type3GlyphFrame;
  f->code = static_cast<uint16_t>(code);
  f->cache = cache;
  f->cacheTag = nullptr;
  f->cacheData = nullptr;
  f->origBitmap = nullptr;
  f->origRasterizer = nullptr;
  f->origCTM4 = f->origCTM5 = 0;
  f->next = t3GlyphStack_;
  t3GlyphStack_ = f;
  return false;
}

namespace {

// Copies the stream's bytes into the file; false when nothing was written
// where bytes were read.
bool copyStreamToFile(Stream *str, ByteSource *out) {
  str->reset();
  uint8_t buf[4096];
  int n;
  bool ok = true;
  while ((n = str->readBlock(buf, sizeof(buf))) > 0) {
    if (out->write(buf, static_cast<size_t>(n)) != static_cast<size_t>(n)) ok = false;
  }
  str->close();
  return ok;
}

}  // namespace

FoFiTrueType *SplashOutputDev::installedTrueType(const char *path) {
  if (installedTrueType_ && installedTrueTypePath_ == path) return installedTrueType_.get();
  installedTrueType_.reset();
  installedTrueTypePath_.clear();
  std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::createFromFile(path));
  if (!ff) return nullptr;
  installedTrueTypePath_ = path;
  installedTrueType_ = std::move(ff);
  return installedTrueType_.get();
}

namespace {

// The Unicode value each code of a CID font's ToUnicode map is drawn by: a
// code of several values is a ligature, drawn with the face's ligature glyph
// for the f-ligatures, else with the glyph of the first value; 0 for none.
std::unique_ptr<uint32_t[]> glyphUnicodes(ToUnicodeMap *ctu, int len) {
  std::unique_ptr<uint32_t[]> unicodes(new uint32_t[static_cast<size_t>(len)]);
  for (int code = 0; code < len; ++code) {
    uint32_t u[ToUnicodeMap::kMaxValues];
    int n = ctu->mapToUnicode(static_cast<uint32_t>(code), u, ToUnicodeMap::kMaxValues);
    uint32_t v = n > 0 ? u[0] : 0;
    if (n >= 2 && u[0] == 'f') {
      static const struct {
        uint32_t second, third, ligature;
      } fLigatures[] = {{'f', 0, 0xFB00},
                        {'i', 0, 0xFB01},
                        {'l', 0, 0xFB02},
                        {'f', 'i', 0xFB03},
                        {'f', 'l', 0xFB04}};
      for (const auto &l : fLigatures)
        if (u[1] == l.second && (n == 2 ? l.third == 0 : n == 3 && u[2] == l.third)) v = l.ligature;
    }
    unicodes[code] = v;
  }
  return unicodes;
}

bool isIdentityCollection(GfxCIDFont *font) {
  GString *collection = font->getCollection();
  return collection &&
         (!collection->cmpCString("Adobe-Identity") || !collection->cmpCString("Adobe-UCS"));
}

// A Type 0 font of the Adobe-Identity (or Adobe-UCS) collection without a
// program of its own is mostly a word processor's Latin face ("Arial,Bold",
// "TimesNewRoman" with Identity-H and a ToUnicode map): it is drawn with the
// face a simple font of its name and flags gets, its codes reaching the glyphs
// through their ToUnicode values.  Null when the font is none of these, or
// the face can draw none of the values (CJK, Hangul): the CID display font
// then draws it.  A face that draws some of the values only is marked as
// lacking the others, which loadFallbackFaceForCIDFont's face then draws.
SplashFontFile *loadLatinFaceForCIDFont(SplashFontEngine *engine, EngineSettings *settings,
                                        GfxCIDFont *font, SplashOutFontFileID *id) {
  if (!isIdentityCollection(font)) return nullptr;
  ToUnicodeMap *ctu = font->getToUnicode();
  if (!ctu) return nullptr;
  SharedRef<ToUnicodeMap> heldMap = SharedRef<ToUnicodeMap>::adopt(ctu);
  DisplayFontParam *dfp = nullptr;
  if (GString *name = font->getName()) {
    // The name without a subset tag and blanks, through the standard aliases.
    const char *n = name->getCString();
    if (name->getLength() > 7 && n[6] == '+') n += 7;
    std::string squeezed;
    for (; *n; ++n)
      if (*n != ' ') squeezed += *n;
    const char *standard = findStandardFontAlias(squeezed.c_str());
    dfp = settings->getDisplayFont(standard ? standard : squeezed.c_str());
  }
  if (!dfp || !dfp->getFile()) {
    dfp = settings->getDisplayFont(substituteFonts[substituteFontIndex(font->getFlags())].name);
  }
  int len = ctu->getLength();
  if (!dfp || !dfp->getFile() || len <= 0) return nullptr;
  std::unique_ptr<uint32_t[]> unicodes = glyphUnicodes(ctu, len);
  return engine->loadUnicodeMappedFile(id, dfp->getFile()->getCString(), unicodes.get(), len, true);
}

// The CID display font of the collection, reached through the same Unicode
// values, for the glyphs the Latin face of loadLatinFaceForCIDFont lacks;
// null when it has none of them either.
SplashFontFile *loadFallbackFaceForCIDFont(SplashFontEngine *engine, EngineSettings *settings,
                                           GfxCIDFont *font, SplashOutFontFileID *id) {
  if (!settings || !isIdentityCollection(font)) return nullptr;
  DisplayFontParam *dfp =
      settings->getCIDDisplayFont(font->getName() ? font->getName()->getCString() : nullptr,
                                  font->getCollection()->getCString());
  if (!dfp || !dfp->getFile()) return nullptr;
  ToUnicodeMap *ctu = font->getToUnicode();
  if (!ctu) return nullptr;
  SharedRef<ToUnicodeMap> heldMap = SharedRef<ToUnicodeMap>::adopt(ctu);
  int len = ctu->getLength();
  if (len <= 0) return nullptr;
  std::unique_ptr<uint32_t[]> unicodes = glyphUnicodes(ctu, len);
  return engine->loadUnicodeMappedFile(id, dfp->getFile()->getCString(), unicodes.get(), len, true);
}

}  // namespace

namespace {

// A temporary copy of an embedded font, removed unless a font file takes it
// over, also when an allocation fails on the way.
struct TemporaryFontFile {
  GString *name = nullptr;
  bool handedOver = false;
  TemporaryFontFile() = default;
  TemporaryFontFile(const TemporaryFontFile &) = delete;
  TemporaryFontFile &operator=(const TemporaryFontFile &) = delete;
  ~TemporaryFontFile() {
    if (name && !handedOver) unlink(name->getCString());
    delete name;
  }
};

// The scaled font's matrix: size, horizontal scaling and text matrix.  A
// substitute (substIdx, an index of substituteFonts, or -1) is narrowed to
// the real font's width of "m"; a wider real font is not widened.
void scaledFontMatrix(GraphicsState *state, GfxFont *gfxFont, int substIdx, double *textMat) {
  double s = state->fontSize, h = state->horizScaling;
  const double *tm = state->textMatrix;
  double m11 = h * (s * tm[0]), m12 = h * (tm[1] * s), m21 = tm[2] * s, m22 = s * tm[3];
  if (substIdx >= 0 && substIdx < substituteFontCount) {
    if (Gfx8BitFont *f8 = gfxFont->as8BitFont()) {
      if (!gfxFont->isSymbolic()) {
        char **enc = f8->getEncoding();
        for (int code = 0; code < 256; ++code) {
          if (enc[code] && !strcmp(enc[code], "m")) {
            double w1 = f8->getWidth(code), w2 = substituteFonts[substIdx].mWidth;
            if (w1 > 0.01 && w1 < 0.9 * w2) {
              m11 *= w1 / w2;
              m21 *= w1 / w2;
            }
            break;
          }
        }
      }
    }
  }
  textMat[0] = m11;
  textMat[1] = m12;
  textMat[2] = m21;
  textMat[3] = m22;
}

}  // namespace

bool SplashOutputDev::copyEmbeddedFont(GfxFont *gfxFont, GString **tmpName) {
  ByteSource tmp;
  if (!ByteSource::openTempFile(tmpName, &tmp, "wb", nullptr)) return false;
  bool ok = true;
  ScopedPdfObject refObj, strObj;
  PdfRef emb = gfxFont->getEmbeddedFontID();
  refObj.initRef(emb.num, emb.gen);
  refObj.fetch(xref_, &strObj);
  refObj.free();
  if (!strObj.isStream()) {
    ok = false;
  } else if (!copyStreamToFile(strObj.getStream(), &tmp)) {
    ok = false;
  }
  strObj.free();
  tmp.close();
  return ok;
}

DisplayFontParam *SplashOutputDev::chooseDisplayFont(GfxFont *gfxFont, SplashOutFontFileID *id,
                                                     SplashFontFile **latinFace) {
  EngineSettings *settings = getEngineSettings();
  if (!settings) return nullptr;
  DisplayFontParam *dfp = nullptr;
  if (gfxFont->isCIDFont()) {
    GString *collection = gfxFont->asCIDFont() ? gfxFont->asCIDFont()->getCollection() : nullptr;
    if (!collection) return nullptr;
    *latinFace = loadLatinFaceForCIDFont(fontEngine_, settings, gfxFont->asCIDFont(), id);
    if (*latinFace) return nullptr;
    dfp = settings->getCIDDisplayFont(
        gfxFont->getName() ? gfxFont->getName()->getCString() : nullptr, collection->getCString());
  } else {
    if (gfxFont->getName()) dfp = settings->getDisplayFont(gfxFont->getName()->getCString());
    if (!dfp) {
      int row = substituteFontIndex(gfxFont->getFlags());
      dfp = settings->getDisplayFont(substituteFonts[row].name);
      id->setSubstIdx(row);
    }
  }
  return dfp && dfp->getFile() ? dfp : nullptr;
}

uint16_t *SplashOutputDev::trueTypeCodeToGid(Gfx8BitFont *f8, const char *path, bool temporary,
                                             int *len) {
  *len = 0;
  if (!f8) return nullptr;
  // A temporary copy of an embedded font is parsed once, here.
  std::unique_ptr<FoFiTrueType> own;
  FoFiTrueType *ff;
  if (temporary) {
    own.reset(FoFiTrueType::createFromFile(path));
    ff = own.get();
  } else {
    ff = installedTrueType(path);
  }
  if (!ff) return nullptr;
  uint16_t *map = f8->buildCodeToGidMap(ff, getEngineSettings());
  *len = 256;
  return map;
}

uint16_t *SplashOutputDev::cidToGid(GfxCIDFont *fCID, const char *path, bool displayFont,
                                    int *len) {
  *len = 0;
  uint16_t *map = nullptr;
  if (!displayFont) {
    if (fCID && fCID->getCIDToGID() && fCID->getCIDToGIDLen() > 0) {
      *len = fCID->getCIDToGIDLen();
      map = static_cast<uint16_t *>(gAllocArray(*len, sizeof(uint16_t)));
      memcpy(map, fCID->getCIDToGID(), static_cast<size_t>(*len) * sizeof(uint16_t));
    }
  } else if (fCID) {
    // A display font is reached through Unicode: code, ToUnicode, then the
    // font's Unicode cmap.
    if (SharedRef<ToUnicodeMap> ctu = SharedRef<ToUnicodeMap>::adopt(fCID->getToUnicode())) {
      if (FoFiTrueType *ff = installedTrueType(path)) {
        int cmap = -1;
        for (int i = 0; i < ff->getNumCmaps(); ++i) {
          if ((ff->getCmapPlatform(i) == 3 && ff->getCmapEncoding(i) == 1) ||
              ff->getCmapPlatform(i) == 0) {
            cmap = i;
            break;
          }
        }
        if (cmap >= 0 && ctu->getLength() > 0) {
          *len = ctu->getLength();
          map = static_cast<uint16_t *>(gAllocArray(*len, sizeof(uint16_t)));
          for (int code = 0; code < *len; ++code) {
            uint32_t u[8];
            map[code] = ctu->mapToUnicode(static_cast<uint32_t>(code), u, 8) > 0
                            ? static_cast<uint16_t>(ff->glyphForCode(cmap, static_cast<int>(u[0])))
                            : 0;
          }
        }
      }
    }
  }
  return map;
}

SplashFontFile *SplashOutputDev::loadFontFile(GfxFont *gfxFont, SplashOutFontFileID *id) {
  // Where the font's program is: a temporary copy of the embedded one, the
  // external file the font names, or a display font.
  TemporaryFontFile temporary;
  GString *fileName = nullptr;
  GfxFontType type = gfxFont->getType();
  DisplayFontParam *dfp = nullptr;
  if (gfxFont->isEmbedded()) {
    if (!copyEmbeddedFont(gfxFont, &temporary.name)) return nullptr;
    fileName = temporary.name;
  } else if (gfxFont->getExtFontFile()) {
    fileName = gfxFont->getExtFontFile();
  } else {
    SplashFontFile *latinFace = nullptr;
    dfp = chooseDisplayFont(gfxFont, id, &latinFace);
    if (latinFace) return latinFace;
    if (!dfp) return nullptr;
    fileName = dfp->getFile();
    if (dfp->getKind() == DisplayFontParam::kType1)
      type = gfxFont->isCIDFont() ? fontCIDType0 : fontType1;
    else
      type = gfxFont->isCIDFont() ? fontCIDType2 : fontTrueType;
  }

  // The loader of the program's type.
  bool del = temporary.name != nullptr;
  const char *path = fileName->getCString();
  Gfx8BitFont *f8 = gfxFont->as8BitFont();
  SplashFontFile *fontFile = nullptr;
  switch (type) {
    case fontType1:
    case fontType1C:
    case fontType1COT:
      fontFile = f8 ? fontEngine_->loadType1File(id, path, del,
                                                 const_cast<const char **>(f8->getEncoding()))
                    : nullptr;
      break;
    case fontTrueType:
    case fontTrueTypeOT: {
      int len;
      uint16_t *map = trueTypeCodeToGid(f8, path, del, &len);
      fontFile = fontEngine_->loadTrueTypeFile(id, path, del, map, len);
      break;
    }
    case fontCIDType0:
    case fontCIDType0C:
      fontFile = fontEngine_->loadCffCidFile(id, path, del);
      break;
    case fontCIDType0COT:
      fontFile = fontEngine_->loadOpenTypeCffFile(id, path, del);
      break;
    case fontCIDType2:
    case fontCIDType2OT: {
      int len;
      uint16_t *map = cidToGid(gfxFont->asCIDFont(), path, dfp != nullptr, &len);
      fontFile = fontEngine_->loadTrueTypeFile(id, path, del, map, len);
      break;
    }
    default:
      break;
  }
  if (fontFile) temporary.handedOver = true;
  return fontFile;
}

void SplashOutputDev::loadFallbackFont(GfxFont *gfxFont, SplashFontFile *fontFile,
                                       const double *textMat) {
  // A face that lacks some of the font's glyphs leaves them to the CID
  // display font, glyph by glyph.  Loaded after font_ holds the face, so that
  // a failing allocation here leaks neither.
  auto *ftFile = dynamic_cast<SplashFTFontFile *>(fontFile);
  fontLacksGlyphs_ = ftFile && ftFile->lacksGlyphs();
  if (!fontLacksGlyphs_ || !gfxFont->asCIDFont()) return;
  PdfRef ref = gfxFont->getID();
  auto fallbackId = std::make_unique<SplashOutFontFileID>(ref.num, ref.gen, true);
  SplashFontFile *fallbackFile = fontEngine_->findFontFile(fallbackId.get());
  if (!fallbackFile &&
      (fallbackFile = loadFallbackFaceForCIDFont(fontEngine_, getEngineSettings(),
                                                 gfxFont->asCIDFont(), fallbackId.get())))
    fallbackId.release();
  if (fallbackFile)
    fallbackFont_ =
        fontEngine_->getScaledFont(fallbackFile, textMat, SplashRasterizer::getMatrix(rasterizer_));
}

void SplashOutputDev::doUpdateFont(GraphicsState *state) {
  needFontUpdate_ = 0;
  font_ = nullptr;
  fontLacksGlyphs_ = false;
  fallbackFont_ = nullptr;
  GfxFont *gfxFont = state->font;
  if (!gfxFont || gfxFont->getType() == fontType3 || !fontEngine_) return;

  PdfRef ref = gfxFont->getID();
  // The identity is this function's until a font file takes it over.
  auto idHolder = std::make_unique<SplashOutFontFileID>(ref.num, ref.gen);
  SplashOutFontFileID *id = idHolder.get();
  SplashFontFile *fontFile = fontEngine_->findFontFile(id);
  if (fontFile) {
    idHolder.reset();
    id = static_cast<SplashOutFontFileID *>(fontFile->getID());
  } else {
    fontFile = loadFontFile(gfxFont, id);
    if (!fontFile) return;
    idHolder.release();
  }

  double textMat[4];
  scaledFontMatrix(state, gfxFont, id->getSubstIdx(), textMat);
  font_ = fontEngine_->getScaledFont(fontFile, textMat, SplashRasterizer::getMatrix(rasterizer_));
  loadFallbackFont(gfxFont, fontFile, textMat);
}

void SplashOutputDev::drawChar(GraphicsState *state, double x, double y, double dx, double dy,
                               double originX, double originY, uint32_t code, int, const uint32_t *,
                               int) {
  int render = state->renderMode;
  if (render == 3) return;
  if (needFontUpdate_) doUpdateFont(state);
  if (!font_) return;
  SplashFont *font = font_;
  // What the face lacks is drawn by the fallback face, or left out: its
  // glyph 0 would draw a box.
  if (fontLacksGlyphs_ && static_cast<SplashFTFontFile *>(font_->getFontFile())
                              ->lacksGlyphFor(static_cast<int32_t>(code))) {
    if (!fallbackFont_ || static_cast<SplashFTFontFile *>(fallbackFont_->getFontFile())
                              ->lacksGlyphFor(static_cast<int32_t>(code)))
      return;
    font = fallbackFont_;
  }
  x -= originX;
  y -= originY;

  // Glyphs that cannot reach the clip box are not drawn at all.
  double tx, ty, tdx, tdy;
  state->transform(x, y, &tx, &ty);
  state->transformDelta(dx, dy, &tdx, &tdy);
  double S = 1.3 * state->transformedFontSize();
  double xMin = state->clipXMin, yMin = state->clipYMin, xMax = state->clipXMax,
         yMax = state->clipYMax;
  if (tdx != 0 && (ty - S > yMax || ty + S < yMin)) return;
  if (tdx > 0 && (tx > xMax || tx + tdx < xMin)) return;
  if (tdx < 0 && (tx < xMin || tx + tdx > xMax)) return;
  if (tdy != 0 && (tx - S > xMax || tx + S < xMin)) return;
  if (tdy > 0 && (ty > yMax || ty + tdy < yMin)) return;
  if (tdy < 0 && (ty < yMin || ty + tdy > yMax)) return;

  if (!(render & 1) && !(state->fillColorSpace && state->fillColorSpace->marksNothing())) {
    if (SplashRasterizer::drawCharacter(rasterizer_, x, y, static_cast<int32_t>(code), font) ==
            splashErrNoGlyph &&
        font->isTooLargeForBitmaps()) {
      // Past the largest bitmap the glyph is filled from its outline, so
      // that huge text is not lost.
      if (SplashVectorPathHolder path{font->glyphOutline(static_cast<int32_t>(code))}) {
        SplashVectorPath::offset(path.get(), x, y);
        SplashRasterizer::fillPath(rasterizer_, path.get(), false);
      }
    }
  }
  if (((render & 3) == 1 || (render & 3) == 2) &&
      !(state->strokeColorSpace && state->strokeColorSpace->marksNothing())) {
    if (SplashVectorPathHolder path{font->glyphOutline(static_cast<int32_t>(code))}) {
      SplashVectorPath::offset(path.get(), x, y);
      SplashRasterizer::strokePath(rasterizer_, path.get());
    }
  }
  if (render & 4) {
    if (SplashVectorPathHolder path{font->glyphOutline(static_cast<int32_t>(code))}) {
      SplashVectorPath::offset(path.get(), x, y);
      if (textClipPath_)
        SplashVectorPath::append(textClipPath_, path.get());
      else
        textClipPath_ = path.release();
    }
  }
}
