#include "font/Gfx8BitFont.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/EngineSettings.h"
#include "font/BuiltinFontTables.h"
#include "font/CharTables.h"
#include "font/FoFiEncodings.h"
#include "font/FoFiTrueType.h"
#include "font/FoFiType1.h"
#include "font/FoFiType1C.h"
#include "font/ToUnicodeMap.h"
#include "pdf/CrossRefTable.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

bool isHexDigit(char c) {
  return isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isHexLetter(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Names such as "G3A" or "3a": glyphs named by the hexadecimal value of
// their code.  A hex letter must be present, or decimal names would count.
bool looksLikeHexName(const char *name) {
  size_t n = strlen(name);
  if (n == 3 && isalpha(static_cast<unsigned char>(name[0])) && isHexDigit(name[1]) &&
      isHexDigit(name[2]))
    return isHexLetter(name[1]) || isHexLetter(name[2]);
  if (n == 2 && isHexDigit(name[0]) && isHexDigit(name[1]))
    return isHexLetter(name[0]) || isHexLetter(name[1]);
  return false;
}

// The code a numeric glyph name stands for ("g32", "c101", "37", "G3A"), or
// -1.
int numericNameValue(const char *name, bool hexNames) {
  int n = static_cast<int>(strlen(name));
  unsigned int x;
  if (hexNames) {
    if (n == 3 && isalpha(static_cast<unsigned char>(name[0])) && isHexDigit(name[1]) &&
        isHexDigit(name[2]))
      return sscanf(name + 1, "%x", &x) == 1 ? static_cast<int>(x) : -1;
    if (n == 2 && isHexDigit(name[0]) && isHexDigit(name[1]))
      return sscanf(name, "%x", &x) == 1 ? static_cast<int>(x) : -1;
  } else if (n >= 2 && n <= 4 && isDigit(name[0]) && isDigit(name[1])) {
    return atoi(name);
  }
  if (n >= 3 && n <= 5 && isDigit(name[1]) && isDigit(name[2])) return atoi(name + 1);
  if (n >= 4 && n <= 6 && isDigit(name[2]) && isDigit(name[3])) return atoi(name + 2);
  return -1;
}

void setStandardWidths(double *widths, char **enc, const BuiltinFont *font) {
  if (!font->widths) return;
  uint16_t w;
  if (font->widths->getWidth("space", &w)) widths[32] = 0.001 * w;
  for (int code = 0; code < 256; ++code)
    if (enc[code] && font->widths->getWidth(enc[code], &w)) widths[code] = 0.001 * w;
}

}  // namespace

Gfx8BitFont::Gfx8BitFont(CrossRefTable *xref, const char *fontTag, PdfRef fontId, GString *fontName,
                         GfxFontType fontType, PdfDictionary *fontDict)
    : GfxFont(fontTag, fontId, fontName) {
  const EngineSettingsRef settingsRef = settingsFor(xref);
  EngineSettings *settings = settingsRef.get();
  type_ = fontType;
  hasEncoding_ = false;
  usesMacRomanEnc_ = false;
  for (int i = 0; i < 256; ++i) {
    enc_[i] = nullptr;
    encFree_[i] = false;
    widths_[i] = 0;
  }

  // The names the constructor copied are given back when an allocation
  // fails on the way: the destructor does not run for a constructor that
  // throws.
  try {
    readFont(xref, fontDict, settings);
  } catch (...) {
    freeEncodingNames();
    throw;
  }
}

void Gfx8BitFont::readFont(CrossRefTable *xref, PdfDictionary *fontDict, EngineSettings *settings) {
  useStandardFontName();
  const BuiltinFont *builtinFont = name_ ? findBuiltinFont(name_->getCString()) : nullptr;
  readMetrics(xref, fontDict, settings, builtinFont);

  // ---- base encoding
  ScopedPdfObject encObj;
  fontDict->lookup("Encoding", &encObj);
  const char *const *baseEnc = namedBaseEncoding(&encObj);
  bool baseEncFromFontFile = readProgramEncoding(xref, builtinFont, baseEnc);
  if (!baseEncFromFontFile) {
    if (!baseEnc) baseEnc = defaultBaseEncoding(builtinFont);
    setBaseEncoding(baseEnc, false);
  }

  readDifferences(&encObj);
  encObj.free();
  readToUnicodeMap(fontDict, settings);
  readWidths(fontDict, builtinFont);

  if (hasEncoding_)
    encodingKind_ = baseEncFromFontFile ? fontEncodingDiffsOnFontFile : fontEncodingExplicit;
  else if (baseEncFromFontFile)
    encodingKind_ = fontEncodingFromFontFile;

  ok_ = true;
}

// Common aliases ("Arial,Bold", "TimesNewRomanPSMT") name standard fonts;
// blanks inside the name do not count.
void Gfx8BitFont::useStandardFontName() {
  if (name_) {
    GString squeezed;
    for (int i = 0; i < name_->getLength(); ++i)
      if (name_->getChar(i) != ' ') squeezed.appendChar(name_->getChar(i));
    const char *standardName = findStandardFontAlias(squeezed.getCString());
    if (standardName) {
      GString *standard = new GString(standardName);
      if (name_ != baseFontName_) delete name_;
      name_ = standard;
    }
  }
}

void Gfx8BitFont::setBuiltinMetrics(const BuiltinFont *builtinFont) {
  ascent_ = 0.001 * builtinFont->ascent;
  descent_ = 0.001 * builtinFont->descent;
  for (int i = 0; i < 4; ++i) fontBBox_[i] = 0.001 * builtinFont->bbox[i];
}

// The ascent, descent and box (a standard font's, else the defaults, then
// the descriptor's), the font file, the font matrix, and a Type 3 font's
// box, glyph procedures and resources.
void Gfx8BitFont::readMetrics(CrossRefTable *xref, PdfDictionary *fontDict,
                              EngineSettings *settings, const BuiltinFont *builtinFont) {
  if (builtinFont) {
    setBuiltinMetrics(builtinFont);
  } else {
    ascent_ = 0.95;
    descent_ = -0.35;
    fontBBox_[0] = fontBBox_[1] = fontBBox_[2] = fontBBox_[3] = 0;
  }

  readFontDescriptor(xref, fontDict);
  dropMismatchedFontFile();

  // For standard fonts that are not embedded the built-in metrics win over
  // the descriptor's.
  if (builtinFont && embFontID_.num < 0) setBuiltinMetrics(builtinFont);

  locateFontFile(settings);

  ScopedPdfObject obj, obj2;
  if (fontDict->lookup("FontMatrix", &obj)->isArray()) {
    for (int i = 0; i < 6 && i < obj.arrayGetLength(); ++i) {
      if (obj.arrayGet(i, &obj2)->isNum()) fontMat_[i] = obj2.getNum();
      obj2.free();
    }
  }
  obj.free();

  if (type_ == fontType3) {
    if (fontDict->lookup("FontBBox", &obj)->isArray()) {
      for (int i = 0; i < 4 && i < obj.arrayGetLength(); ++i) {
        if (obj.arrayGet(i, &obj2)->isNum()) fontBBox_[i] = obj2.getNum();
        obj2.free();
      }
    }
    obj.free();
    if (!fontDict->lookup("CharProcs", &charProcs_)->isDict()) charProcs_.free();
    if (!fontDict->lookup("Resources", &resources_)->isDict()) resources_.free();
  }
}

// The base encoding "Encoding" (or its "BaseEncoding") names, or null.
const char *const *Gfx8BitFont::namedBaseEncoding(PdfObject *encObj) {
  const char *const *baseEnc = nullptr;
  ScopedPdfObject baseName;
  if (encObj->isDict()) {
    encObj->dictLookup("BaseEncoding", &baseName);
  } else {
    encObj->copy(&baseName);
  }
  if (baseName.isName("MacRomanEncoding")) {
    hasEncoding_ = true;
    usesMacRomanEnc_ = true;
    baseEnc = MacRomanGlyphNames;
  } else if (baseName.isName("MacExpertEncoding")) {
    hasEncoding_ = true;
    baseEnc = macExpertEncoding;
  } else if (baseName.isName("WinAnsiEncoding")) {
    hasEncoding_ = true;
    baseEnc = winAnsiEncoding;
  }
  baseName.free();
  return baseEnc;
}

// The font program's own name and encoding.  The embedded program comes
// first: it is what the output devices draw; a file from the font folders
// only serves fonts that embed nothing.  Without a named base encoding, the
// program's becomes the base, its names copied (the program goes at the
// end): the answer is then true.
bool Gfx8BitFont::readProgramEncoding(CrossRefTable *xref, const BuiltinFont *builtinFont,
                                      const char *const *baseEnc) {
  bool baseEncFromFontFile = false;
  // The program and its bytes are held by types: the names below may fail
  // to allocate, and the encoding borrowed from the program is copied
  // before they go.
  std::unique_ptr<char, DestroyWith<gFree>> buf;
  int len = 0;
  std::unique_ptr<FoFiType1> ffT1;
  std::unique_ptr<FoFiType1C> ffT1C;
  bool haveProgram = embFontID_.num >= 0 || extFontFile_;
  if (type_ == fontType1 && haveProgram) {
    if (embFontID_.num >= 0 && (buf.reset(readEmbeddedFontFile(xref, &len)), buf))
      ffT1.reset(FoFiType1::createFromBuffer(buf.get(), len));
    else if (embFontID_.num < 0 && extFontFile_)
      ffT1.reset(FoFiType1::createFromFile(extFontFile_->getCString()));
    if (ffT1) {
      if (const char *fn = ffT1->fontName()) {
        GString *name = new GString(fn);
        delete embFontName_;
        embFontName_ = name;
      }
      if (!baseEnc) {
        baseEnc = ffT1->encodingNames();
        baseEncFromFontFile = true;
      }
    }
  } else if (type_ == fontType1C && haveProgram) {
    if (embFontID_.num >= 0 && (buf.reset(readEmbeddedFontFile(xref, &len)), buf))
      ffT1C.reset(FoFiType1C::createFromBuffer(buf.get(), len));
    else if (embFontID_.num < 0 && extFontFile_)
      ffT1C.reset(FoFiType1C::createFromFile(extFontFile_->getCString()));
    if (ffT1C) {
      if (const char *fn = ffT1C->getName()) {
        GString *name = new GString(fn);
        delete embFontName_;
        embFontName_ = name;
      }
      if (!baseEnc) {
        baseEnc = ffT1C->getEncoding();
        baseEncFromFontFile = true;
      }
    }
  }
  if (!baseEncFromFontFile) return false;

  // Names from the font program are copied: the parser goes below.
  setBaseEncoding(baseEnc ? baseEnc : defaultBaseEncoding(builtinFont), true);

  // CFF encodings often leave the standard codes unnamed.
  if (type_ == fontType1C && haveProgram) {
    for (int code = 0; code < 256; ++code)
      if (!enc_[code] && FoFiStandardEncoding[code])
        enc_[code] = const_cast<char *>(FoFiStandardEncoding[code]);
  }
  return true;
}

// The base encoding of a font that names none and whose program gives none:
// a standard font's own, else the default of the font type.
const char *const *Gfx8BitFont::defaultBaseEncoding(const BuiltinFont *builtinFont) {
  if (builtinFont && embFontID_.num < 0) {
    hasEncoding_ = true;
    return builtinFont->defaultBaseEnc;
  }
  return type_ == fontTrueType ? winAnsiEncoding : FoFiStandardEncoding;
}

// The codes' names from baseEnc: copies when they come from a font program,
// else the static table's own.
void Gfx8BitFont::setBaseEncoding(const char *const *baseEnc, bool copy) {
  for (int code = 0; code < 256; ++code) {
    if (!baseEnc[code]) continue;
    if (copy) {
      enc_[code] = gCopyString(baseEnc[code]);
      encFree_[code] = true;
    } else {
      enc_[code] = const_cast<char *>(baseEnc[code]);
    }
  }
}

// "Differences" laid over the base encoding.
void Gfx8BitFont::readDifferences(PdfObject *encObj) {
  ScopedPdfObject obj, obj2;
  if (encObj->isDict()) {
    if (encObj->dictLookup("Differences", &obj)->isArray()) {
      hasEncoding_ = true;
      int code = 0;
      for (int i = 0; i < obj.arrayGetLength(); ++i) {
        obj.arrayGet(i, &obj2);
        if (obj2.isInt()) {
          code = obj2.getInt();
        } else if (obj2.isName()) {
          if (static_cast<uint32_t>(code) < 256) {
            if (encFree_[code]) gFree(enc_[code]);
            enc_[code] = gCopyString(obj2.getName());
            encFree_[code] = true;
          }
          if (code < 256) ++code;  // past 255 every further name is unused
        }
        obj2.free();
      }
    }
    obj.free();
  }
}

// Unicode from the glyph names (known names, then numeric ones or the codes
// themselves as the settings say), with the font's ToUnicode CMap over it.
void Gfx8BitFont::readToUnicodeMap(PdfDictionary *fontDict, EngineSettings *settings) {
  uint32_t toUnicode[256];
  bool missing = false, hexNames = false;
  for (int code = 0; code < 256; ++code) {
    toUnicode[code] = 0;
    const char *n = enc_[code];
    if (!n) continue;
    if (settings) toUnicode[code] = settings->mapNameToUnicode(n);
    if (!toUnicode[code] && strcmp(n, ".notdef")) {
      missing = true;
      if (looksLikeHexName(n)) hexNames = true;
    }
  }
  if (missing && settings) {
    if (settings->getMapNumericCharNames()) {
      for (int code = 0; code < 256; ++code) {
        const char *n = enc_[code];
        if (!n || toUnicode[code] || !strcmp(n, ".notdef")) continue;
        int v = numericNameValue(n, hexNames);
        if (v >= 0 && v <= 255) toUnicode[code] = static_cast<uint32_t>(v);
      }
    } else if (settings->getMapUnknownCharNames()) {
      for (int code = 0; code < 256; ++code)
        if (!toUnicode[code]) toUnicode[code] = static_cast<uint32_t>(code);
    }
  }
  ctu_ = SharedRef<ToUnicodeMap>::adopt(ToUnicodeMap::fromArray(toUnicode));
  readToUnicode(fontDict, 8, ctu_.get());
}

// Widths from "Widths" between "FirstChar" and "LastChar", else from the
// standard font or the substitute that matches the descriptor flags.
void Gfx8BitFont::readWidths(PdfDictionary *fontDict, const BuiltinFont *builtinFont) {
  ScopedPdfObject obj, obj2;
  for (int code = 0; code < 256; ++code) widths_[code] = missingWidth_ * 0.001;
  int firstChar = 0, lastChar = 255;
  if (fontDict->lookup("FirstChar", &obj)->isInt()) firstChar = obj.getInt();
  obj.free();
  if (firstChar < 0 || firstChar > 255) firstChar = 0;
  if (fontDict->lookup("LastChar", &obj)->isInt()) lastChar = obj.getInt();
  obj.free();
  if (lastChar < 0 || lastChar > 255) lastChar = 255;
  double mul = type_ == fontType3 ? fontMat_[0] : 0.001;

  fontDict->lookup("Widths", &obj);
  if (obj.isArray()) {
    flags_ |= fontFixedWidth;
    if (obj.arrayGetLength() < lastChar - firstChar + 1)
      lastChar = firstChar + obj.arrayGetLength() - 1;
    for (int code = firstChar; code <= lastChar; ++code) {
      if (obj.arrayGet(code - firstChar, &obj2)->isNum()) {
        widths_[code] = obj2.getNum() * mul;
        if (widths_[code] != widths_[firstChar]) flags_ &= ~fontFixedWidth;
      }
      obj2.free();
    }
  } else if (builtinFont) {
    setStandardWidths(widths_, enc_, builtinFont);
  } else {
    int index = isFixedWidth() ? 0 : isSerif() ? 8 : 4;
    if (isBold()) index += 2;
    if (isItalic()) index += 1;
    setStandardWidths(widths_, enc_, BuiltinFontSubstTable[index]);
  }
  obj.free();
}

void Gfx8BitFont::freeEncodingNames() {
  for (int i = 0; i < 256; ++i) {
    if (encFree_[i]) gFree(enc_[i]);
    enc_[i] = nullptr;
    encFree_[i] = false;
  }
}

Gfx8BitFont::~Gfx8BitFont() {
  freeEncodingNames();
  charProcs_.free();
  resources_.free();
}

int Gfx8BitFont::getNextChar(const char *s, int /*len*/, uint32_t *code, uint32_t *u, int uSize,
                             int *uLen, double *dx, double *dy, double *ox, double *oy) {
  uint32_t c = static_cast<unsigned char>(s[0]);
  *code = c;
  *uLen = ctu_->mapToUnicode(c, u, uSize);
  *dx = widths_[c];
  *dy = *ox = *oy = 0;
  return 1;
}

PdfDictionary *Gfx8BitFont::getCharProcs() const {
  return charProcs_.isDict() ? charProcs_.getDict() : nullptr;
}

PdfDictionary *Gfx8BitFont::getResources() const {
  return resources_.isDict() ? resources_.getDict() : nullptr;
}

PdfObject *Gfx8BitFont::getCharProc(int code, PdfObject *out) const {
  if (enc_[code & 0xff] && charProcs_.isDict())
    charProcs_.dictLookup(enc_[code & 0xff], out);
  else
    out->initNull();
  return out;
}

uint16_t *Gfx8BitFont::buildCodeToGidMap(FoFiTrueType *ff, EngineSettings *settings) const {
  uint16_t *map = static_cast<uint16_t *>(gAllocArray(256, sizeof(uint16_t)));
  for (int i = 0; i < 256; ++i) map[i] = 0;

  int unicodeCmap = -1, macRomanCmap = -1, msSymbolCmap = -1, ucs4Cmap = -1;
  for (int i = 0; i < ff->getNumCmaps(); ++i) {
    int platform = ff->getCmapPlatform(i);
    int encoding = ff->getCmapEncoding(i);
    if ((platform == 3 && encoding == 1) || platform == 0)
      unicodeCmap = i;
    else if (platform == 1 && encoding == 0)
      macRomanCmap = i;
    else if (platform == 3 && encoding == 0)
      msSymbolCmap = i;
    else if (platform == 3 && encoding == 10)
      ucs4Cmap = i;
  }
  // A font whose only Unicode cmap is the full-repertoire (3,10) one.
  if (unicodeCmap < 0) unicodeCmap = ucs4Cmap;

  enum { passMacRoman, passUnicode, passDirect } pass;
  int cmap;
  if (hasEncoding_) {
    if (usesMacRomanEnc_ && macRomanCmap >= 0) {
      pass = passMacRoman, cmap = macRomanCmap;
    } else if (unicodeCmap >= 0) {
      pass = passUnicode, cmap = unicodeCmap;
    } else if (isSymbolic() && msSymbolCmap >= 0) {
      pass = passDirect, cmap = msSymbolCmap;
    } else if (isSerif() && msSymbolCmap >= 0) {
      pass = passDirect, cmap = msSymbolCmap;
    } else if (isSymbolic() && macRomanCmap >= 0) {
      pass = passDirect, cmap = macRomanCmap;
    } else {
      pass = passMacRoman, cmap = macRomanCmap;
    }
  } else {
    pass = passDirect;
    cmap = msSymbolCmap >= 0 ? msSymbolCmap : macRomanCmap >= 0 ? macRomanCmap : 0;
  }

  for (int code = 0; code < 256; ++code) {
    const char *n = enc_[code];
    int gid = 0;
    switch (pass) {
      case passMacRoman:
        if (n && settings) {
          uint32_t mac = settings->getMacRomanCode(n);
          if (mac) gid = ff->glyphForCode(cmap, static_cast<int>(mac));
        }
        break;
      case passUnicode: {
        uint32_t u = n && settings ? settings->mapNameToUnicode(n) : 0;
        if (!u && ctu_->mapToUnicode(static_cast<uint32_t>(code), &u, 1) < 1) u = 0;
        if (u) gid = ff->glyphForCode(cmap, static_cast<int>(u));
        break;
      }
      case passDirect:
        // Symbol cmaps put their glyphs at 0xF000 + code.
        gid = ff->glyphForCode(cmap, code);
        if (!gid) gid = ff->glyphForCode(cmap, 0xf000 + code);
        break;
    }
    map[code] = static_cast<uint16_t>(gid);
  }

  for (int code = 0; code < 256; ++code)
    if (!map[code] && enc_[code]) map[code] = static_cast<uint16_t>(ff->glyphForName(enc_[code]));
  return map;
}
