#include "config/EngineSettings.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "util/BuiltinArchive.h"
#include "util/ByteSource.h"
#include "config/DisplayFontParam.h"
#include "font/BuiltinFontTables.h"
#include "font/CMap.h"
#include "font/CharTables.h"
#include "font/GlyphNameTable.h"
#include "font/ToUnicodeMap.h"
#include "font/UnicodeMap.h"
#include "util/GPtrList.h"
#include "util/GStrHash.h"
#include "util/GString.h"
#include "util/SharedRef.h"
#include "util/PathUtil.h"

std::atomic<EngineSettings *> globalEngineSettings{nullptr};

namespace {

// The archive's Unicode maps and the collections with CMaps and CID-to-Unicode
// files, as the configuration registers them.
const char *const kArchiveUnicodeMaps[] = {
    "Latin2",      "Big5",        "Big5ASCII",   "EUC-CN",      "EUC-JP",     "GBK",
    "ISO-2022-CN", "ISO-2022-JP", "ISO-2022-KR", "ISO-8859-7",  "ISO-8859-8", "ISO-8859-9",
    "KOI8-R",      "Shift-JIS",   "TIS-620",     "Windows-1255"};
const char *const kArchiveCollections[] = {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1",
                                           "Adobe-Korea1", "Adobe-WinCharSetFFFF"};

constexpr int kMaxPlainNameLength = 255;

bool fileOpens(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

// folder + "/" + name, without doubling a separator the folder ends with.
GString *joinPath(const GString *folder, const char *name) {
  GString *path = new GString(folder);
  int n = path->getLength();
  if (n > 0 && path->getChar(n - 1) != '/' && path->getChar(n - 1) != '\\') path->appendChar('/');
  path->appendCString(name);
  return path;
}

void deleteStringValues(GStrHash *hash) {
  if (!hash) return;
  GStrHashIter *iter;
  GString *key;
  void *val;
  hash->startIter(&iter);
  while (hash->getNext(&iter, &key, &val)) delete static_cast<GString *>(val);
}

void deleteFontValues(GStrHash *hash) {
  if (!hash) return;
  GStrHashIter *iter;
  GString *key;
  void *val;
  hash->startIter(&iter);
  while (hash->getNext(&iter, &key, &val)) delete static_cast<DisplayFontParam *>(val);
}

// Replaces the value under name (a copy of it is the key) and deletes the old
// one.  The value is the table's from the call on: when adding fails, it is
// deleted with the old one.
template <typename T>
void replaceEntry(GStrHash *hash, const char *name, std::unique_ptr<T> val) {
  auto key = std::make_unique<GString>(name);
  std::unique_ptr<T> old(static_cast<T *>(hash->removeCString(name)));
  hash->add(key.release(), val.get());
  val.release();
}

}  // namespace

bool isPlainFileName(const char *name) {
  if (!name || !*name) return false;
  size_t n = strnlen(name, kMaxPlainNameLength + 1);
  if (n > kMaxPlainNameLength) return false;
  if (strpbrk(name, "/\\:")) return false;
  if (strstr(name, "..")) return false;
  return true;
}

EngineSettings::EngineSettings() : EngineSettings(Blank{}) {
  // Built from 255 down to 0, so that a name at several codes keeps the
  // lowest.
  macRomanReverseMap = new GlyphNameTable();
  for (int code = 255; code >= 0; --code)
    if (MacRomanGlyphNames[code])
      macRomanReverseMap->add(MacRomanGlyphNames[code], static_cast<uint32_t>(code));

  nameToUnicode = new GlyphNameTable();
  cidToUnicodes = new GStrHash(true);
  residentUnicodeMaps = new GStrHash(true);
  unicodeMaps = new GStrHash(true);
  cMapDirs = new GStrHash(true);
  toUnicodeDirs = new GPtrList();
  displayFonts = new GStrHash(true);
  winFontList = nullptr;
  displayCIDFonts = new GStrHash(true);
  displayNamedCIDFonts = new GStrHash(true);
  psPaperWidth = 595;
  psPaperHeight = 842;
  psImageableLLX = psImageableLLY = 0;
  psImageableURX = psPaperWidth;
  psImageableURY = psPaperHeight;
  psExpandSmaller = false;
  psShrinkLarger = true;
  psCenter = true;
  psDuplex = false;
  psLevel = 2;
  psFonts = new GStrHash(true);
  psNamedFonts16 = new GPtrList();
  psFonts16 = new GPtrList();
  psEmbedType1 = psEmbedTrueType = psEmbedCIDPostScript = psEmbedCIDTrueType = true;
  psForms = psOPI = psASCIIHex = false;
  textEncoding = new GString("Latin1");
  textEOL = 1;
  textPageBreaks = true;
  textKeepTinyChars = false;
  fontDirs = new GPtrList();
  enableFreeType = glyphAntialias = vectorAntialias = strokeAdjust = true;
  screenType = 0;
  screenSize = -1;
  screenDotRadius = -1;
  screenGamma = 1.0;
  screenBlackThreshold = 0.0;
  screenWhiteThreshold = 1.0;
  mapNumericCharNames = true;
  mapUnknownCharNames = false;
  cidToUnicodeCache = new ToUnicodeMapCache(4);
  unicodeMapCache = new UnicodeMapCache(this);
  cMapCache = new CMapCache(this);
  processLinearized = true;
  bitmapDPI = 72;
  exportFlags = 1;
  unicodeText = true;

  // In table order, so that a name listed twice keeps its later value.
  for (const GlyphNameToUnicodeEntry *e = GlyphNameToUnicodeData; e->name; ++e)
    nameToUnicode->add(e->name, e->u);

  // Each map goes into the table as soon as it is made, which then owns it.
  auto addResident = [this](UnicodeMap *created) {
    SharedRef<UnicodeMap> map = SharedRef<UnicodeMap>::adopt(created);
    residentUnicodeMaps->add(new GString(map->getEncodingName()), map.get());
    map.release();
  };
  addResident(new UnicodeMap("Latin1", false, Latin1UnicodeMapRanges, Latin1UnicodeMapLen));
  addResident(new UnicodeMap("ASCII7", false, ASCII7UnicodeMapRanges, ASCII7UnicodeMapLen));
  addResident(new UnicodeMap("Symbol", false, SymbolUnicodeMapRanges, SymbolUnicodeMapLen));
  addResident(new UnicodeMap("ZapfDingbats", false, ZapfDingbatsUnicodeMapRanges,
                             ZapfDingbatsUnicodeMapLen));
  addResident(new UnicodeMap("UTF-8", true, &mapUTF8));
  addResident(new UnicodeMap("UCS-2", true, &mapUCS2));

  initBuiltinFontTables();
  builtinTablesHeld = true;
}

EngineSettings::~EngineSettings() {
  // Also runs for an object whose constructor failed half-way: any table may
  // still be null.
  if (builtinTablesHeld) freeBuiltinFontTables();
  delete macRomanReverseMap;
  delete nameToUnicode;
  deleteStringValues(cidToUnicodes);
  delete cidToUnicodes;
  {
    GStrHashIter *iter;
    GString *key;
    void *val;
    if (residentUnicodeMaps) {
      residentUnicodeMaps->startIter(&iter);
      while (residentUnicodeMaps->getNext(&iter, &key, &val))
        static_cast<UnicodeMap *>(val)->decRefCnt();
    }
  }
  delete residentUnicodeMaps;
  deleteStringValues(unicodeMaps);
  delete unicodeMaps;
  {
    GStrHashIter *iter;
    GString *key;
    void *val;
    if (cMapDirs) {
      cMapDirs->startIter(&iter);
      while (cMapDirs->getNext(&iter, &key, &val)) {
        GPtrList *list = static_cast<GPtrList *>(val);
        for (int i = 0; i < list->getLength(); ++i) delete static_cast<GString *>(list->get(i));
        delete list;
      }
    }
  }
  delete cMapDirs;
  for (int i = 0; toUnicodeDirs && i < toUnicodeDirs->getLength(); ++i)
    delete static_cast<GString *>(toUnicodeDirs->get(i));
  delete toUnicodeDirs;
  deleteFontValues(displayFonts);
  delete displayFonts;
  delete winFontList;
  deleteFontValues(displayCIDFonts);
  delete displayCIDFonts;
  deleteFontValues(displayNamedCIDFonts);
  delete displayNamedCIDFonts;
  deleteFontValues(psFonts);
  delete psFonts;
  delete psNamedFonts16;
  delete psFonts16;
  delete textEncoding;
  for (int i = 0; fontDirs && i < fontDirs->getLength(); ++i)
    delete static_cast<GString *>(fontDirs->get(i));
  delete fontDirs;
  delete cidToUnicodeCache;
  delete unicodeMapCache;
  delete cMapCache;
}

//------------------------------------------------------------------------
// glyph names and character maps

uint32_t EngineSettings::getMacRomanCode(const char *glyphName) {
  CriticalSectionLock lock(lockA);
  return macRomanReverseMap->lookup(glyphName);
}

uint32_t EngineSettings::mapNameToUnicode(const char *glyphName) {
  CriticalSectionLock lock(lockA);
  return nameToUnicode->lookup(glyphName);
}

UnicodeMap *EngineSettings::getResidentUnicodeMap(const char *encodingName) {
  if (!encodingName) return nullptr;
  CriticalSectionLock lock(lockA);
  UnicodeMap *map = static_cast<UnicodeMap *>(residentUnicodeMaps->lookupCString(encodingName));
  if (map) map->incRefCnt();
  return map;
}

UnicodeMap *EngineSettings::getUnicodeMap(const char *encodingName) {
  if (!encodingName) return nullptr;
  if (UnicodeMap *map = getResidentUnicodeMap(encodingName)) return map;
  CriticalSectionLock lock(lockB);
  return unicodeMapCache->getUnicodeMap(encodingName);
}

UnicodeMap *EngineSettings::getTextEncodingMap() {
  GString *name = getTextEncodingName();
  UnicodeMap *map = getUnicodeMap(name->getCString());
  delete name;
  return map;
}

CMap *EngineSettings::getCMap(const char *collection, const char *cMapName) {
  CriticalSectionLock lock(lockC);
  return cMapCache->getCMap(collection, cMapName);
}

ToUnicodeMap *EngineSettings::getCIDToUnicode(const char *collection) {
  if (!collection) return nullptr;
  CriticalSectionLock lock(lockA);
  ToUnicodeMap *map = cidToUnicodeCache->getToUnicodeMap(collection);
  if (map) return map;
  GString *fileName = static_cast<GString *>(cidToUnicodes->lookupCString(collection));
  if (!fileName) return nullptr;
  map = ToUnicodeMap::parseCidToUnicodeFile(fileName->getCString(), collection);
  if (map) cidToUnicodeCache->add(map);
  return map;
}

ByteSource *EngineSettings::openUnicodeMapFile(const char *encodingName) {
  if (!encodingName) return nullptr;
  GString *fileName;
  {
    CriticalSectionLock lock(lockA);
    GString *registered = static_cast<GString *>(unicodeMaps->lookupCString(encodingName));
    if (!registered) return nullptr;
    fileName = registered->copy();
  }
  ByteSource *f = new ByteSource();
  if (!f->open(fileName->getCString(), "r")) {
    delete f;
    f = nullptr;
  }
  delete fileName;
  return f;
}

ByteSource *EngineSettings::openCMapFile(const char *collection, const char *cMapName) {
  if (!collection || !isPlainFileName(cMapName)) return nullptr;
  // The candidate paths are made under lock A and opened after it, so that
  // extracting an entry does not hold up the other tables.
  GPtrList paths;
  {
    CriticalSectionLock lock(lockA);
    GPtrList *list = static_cast<GPtrList *>(cMapDirs->lookupCString(collection));
    if (!list) return nullptr;
    for (int i = 0; i < list->getLength(); ++i) {
      const GString *dir = static_cast<GString *>(list->get(i));
      GString *path;
      if (isArchiveEntryName(dir->getCString())) {
        // Archive entry names are joined as they stand, never resolved as paths.
        path = new GString(dir);
        int n = path->getLength();
        if (n > 0 && path->getChar(n - 1) != '\\' && path->getChar(n - 1) != '/')
          path->appendChar('\\');
        path->appendCString(cMapName);
      } else {
        path = appendToPath(new GString(dir), cMapName);
      }
      paths.append(path);
    }
  }
  ByteSource *found = nullptr;
  for (int i = 0; i < paths.getLength(); ++i) {
    GString *path = static_cast<GString *>(paths.get(i));
    if (!found) {
      ByteSource *f = new ByteSource();
      if (f->open(path->getCString(), "r"))
        found = f;
      else
        delete f;
    }
    delete path;
  }
  return found;
}

ByteSource *EngineSettings::openToUnicodeFile(const char *) {
  return nullptr;
}

//------------------------------------------------------------------------
// fonts

DisplayFontParam *EngineSettings::getDisplayFont(const char *fontName) {
  if (!fontName) return nullptr;
  CriticalSectionLock lock(lockA);
  DisplayFontParam *dfp = static_cast<DisplayFontParam *>(displayFonts->lookupCString(fontName));
  if (!dfp && winFontList) dfp = winFontList->find(fontName);
  return dfp;
}

DisplayFontParam *EngineSettings::getCIDDisplayFont(const char *fontName, const char *collection) {
  CriticalSectionLock lock(lockA);
  DisplayFontParam *dfp = nullptr;
  if (fontName)
    dfp = static_cast<DisplayFontParam *>(displayNamedCIDFonts->lookupCString(fontName));
  if (!dfp && collection)
    dfp = static_cast<DisplayFontParam *>(displayCIDFonts->lookupCString(collection));
  return dfp;
}

GString *EngineSettings::findFontFile(const char *fontName) {
  if (!isPlainFileName(fontName)) return nullptr;
  static const char *const exts[] = {".pfa", ".pfb", ".ps", ".ttf", ""};
  CriticalSectionLock lock(lockA);
  for (int i = 0; i < fontDirs->getLength(); ++i) {
    const GString *dir = static_cast<GString *>(fontDirs->get(i));
    for (const char *ext : exts) {
      GString *name = new GString(fontName);
      name->appendCString(ext);
      GString *path = joinPath(dir, name->getCString());
      delete name;
      if (fileOpens(path->getCString())) return path;
      delete path;
    }
  }
  return nullptr;
}

void EngineSettings::addDisplayFont(DisplayFontParam *param) {
  if (!param) return;
  std::unique_ptr<DisplayFontParam> owned(param);
  CriticalSectionLock lock(lockA);
  replaceEntry(displayFonts, param->getName()->getCString(), std::move(owned));
}

void EngineSettings::addCIDDisplayFont(DisplayFontParam *param) {
  if (!param) return;
  std::unique_ptr<DisplayFontParam> owned(param);
  CriticalSectionLock lock(lockA);
  replaceEntry(displayCIDFonts, param->getName()->getCString(), std::move(owned));
}

void EngineSettings::addFontDir(const char *dir) {
  if (!dir) return;
  CriticalSectionLock lock(lockA);
  auto folder = std::make_unique<GString>(dir);
  fontDirs->append(folder.get());
  folder.release();
}

void EngineSettings::addFontPath(const char *list) {
  if (!list) return;
  const char *p = list;
  while (*p) {
    const char *end = strchr(p, ';');
    if (!end) end = p + strlen(p);
    if (end > p) {
      GString *dir = new GString(p, static_cast<int>(end - p));
      char last = dir->getChar(dir->getLength() - 1);
      if (last != '/' && last != '\\') dir->appendChar('/');
      addFontDir(dir->getCString());
      delete dir;
    }
    p = *end ? end + 1 : end;
  }
}

WinFontList *EngineSettings::getWinFontList() {
  CriticalSectionLock lock(lockA);
  return winFontList;
}

void EngineSettings::setupStandardFonts(const char *dir) {
  std::unique_ptr<GString> fontsFolder(platformFontsFolder());
  for (const StandardFontFile &row : StandardFontFileTable) {
    if (getDisplayFont(row.name)) continue;
    std::unique_ptr<GString> file;
    int kind = DisplayFontParam::kType1;
    if (dir && row.type1File) {
      GString dirStr(dir);
      std::unique_ptr<GString> path(joinPath(&dirStr, row.type1File));
      if (fileOpens(path->getCString())) file = std::move(path);
    }
    if (!file && fontsFolder) {
      int k = DisplayFontParam::kType1;
      std::unique_ptr<GString> path(platformFindFontFile(row.family, row.style, &k));
      if (path && fileOpens(path->getCString())) {
        file = std::move(path);
        kind = k;
      }
    }
    for (const char *folder : StandardFontFallbackFolders) {
      if (file) break;
      GString folderStr(folder);
      std::unique_ptr<GString> path(joinPath(&folderStr, row.systemFile));
      if (fileOpens(path->getCString())) {
        file = std::move(path);
        kind = DisplayFontParam::kType1;
      }
    }
    if (file) {
      auto dfp = std::make_unique<DisplayFontParam>(new GString(row.name), kind);
      dfp->setFile(file.release());
      addDisplayFont(dfp.release());
    }
  }
  if (fontsFolder) {
    bool make;
    {
      CriticalSectionLock lock(lockA);
      make = winFontList == nullptr;
    }
    if (make) {
      auto list = std::make_unique<WinFontList>(fontsFolder->getCString());
      CriticalSectionLock lock(lockA);
      if (!winFontList) winFontList = list.release();
    }
  }
}

//------------------------------------------------------------------------
// registrations

void EngineSettings::addUnicodeMap(const char *encodingName, const char *fileName) {
  if (!encodingName || !fileName) return;
  CriticalSectionLock lock(lockA);
  replaceEntry(unicodeMaps, encodingName, std::make_unique<GString>(fileName));
}

void EngineSettings::addCMapDir(const char *collection, const char *dir) {
  if (!collection || !dir) return;
  CriticalSectionLock lock(lockA);
  GPtrList *list = static_cast<GPtrList *>(cMapDirs->lookupCString(collection));
  if (!list) {
    auto fresh = std::make_unique<GPtrList>();
    cMapDirs->add(new GString(collection), fresh.get());
    list = fresh.release();
  }
  auto folder = std::make_unique<GString>(dir);
  list->append(folder.get());
  folder.release();
}

void EngineSettings::addCIDToUnicode(const char *collection, const char *fileName) {
  if (!collection || !fileName) return;
  CriticalSectionLock lock(lockA);
  replaceEntry(cidToUnicodes, collection, std::make_unique<GString>(fileName));
}

void EngineSettings::addBuiltinArchiveFiles(const char *archivePath) {
  if (!archivePath || !*archivePath) return;
  for (const char *enc : kArchiveUnicodeMaps) {
    std::unique_ptr<GString> file(GString::format("{0:s} ext:UnicodeMap\\{1:s}", archivePath, enc));
    addUnicodeMap(enc, file->getCString());
  }
  for (const char *coll : kArchiveCollections) {
    std::unique_ptr<GString> dir(GString::format("{0:s} ext:CIDToGIDMap\\", archivePath));
    addCMapDir(coll, dir->getCString());
    std::unique_ptr<GString> file(
        GString::format("{0:s} ext:ToUnicode\\Cid\\{1:s}", archivePath, coll));
    addCIDToUnicode(coll, file->getCString());
  }
}

//------------------------------------------------------------------------
// options

void EngineSettings::setTextEncoding(const char *encodingName) {
  if (!encodingName) return;
  CriticalSectionLock lock(lockA);
  // The new name is made first: a failed allocation keeps the old one.
  GString *name = new GString(encodingName);
  delete textEncoding;
  textEncoding = name;
}

GString *EngineSettings::getTextEncodingName() {
  CriticalSectionLock lock(lockA);
  return textEncoding->copy();
}

bool EngineSettings::parseYesNo(const char *s, bool *flag) {
  if (!s) return false;
  if (!strcmp(s, "yes")) {
    *flag = true;
    return true;
  }
  if (!strcmp(s, "no")) {
    *flag = false;
    return true;
  }
  return false;
}

#define LOCKED_GETTER(type, name, field) \
  type EngineSettings::name() {          \
    CriticalSectionLock lock(lockA);     \
    return field;                        \
  }
#define LOCKED_SETTER(type, name, field) \
  void EngineSettings::name(type v) {    \
    CriticalSectionLock lock(lockA);     \
    field = v;                           \
  }

LOCKED_GETTER(int, getTextEOL, textEOL)
LOCKED_GETTER(bool, getTextPageBreaks, textPageBreaks)
LOCKED_GETTER(bool, getTextKeepTinyChars, textKeepTinyChars)
LOCKED_GETTER(int, getPSPaperWidth, psPaperWidth)
LOCKED_GETTER(int, getPSPaperHeight, psPaperHeight)
LOCKED_GETTER(bool, getPSExpandSmaller, psExpandSmaller)
LOCKED_GETTER(bool, getPSShrinkLarger, psShrinkLarger)
LOCKED_GETTER(bool, getPSCenter, psCenter)
LOCKED_GETTER(bool, getPSDuplex, psDuplex)
LOCKED_GETTER(int, getPSLevel, psLevel)
LOCKED_GETTER(bool, getPSEmbedType1, psEmbedType1)
LOCKED_GETTER(bool, getPSEmbedTrueType, psEmbedTrueType)
LOCKED_GETTER(bool, getPSEmbedCIDPostScript, psEmbedCIDPostScript)
LOCKED_GETTER(bool, getPSEmbedCIDTrueType, psEmbedCIDTrueType)
LOCKED_GETTER(bool, getPSForms, psForms)
LOCKED_GETTER(bool, getPSOPI, psOPI)
LOCKED_GETTER(bool, getPSASCIIHex, psASCIIHex)
LOCKED_GETTER(bool, getEnableFreeType, enableFreeType)
LOCKED_GETTER(bool, getGlyphAntialias, glyphAntialias)
LOCKED_GETTER(bool, getVectorAntialias, vectorAntialias)
LOCKED_GETTER(bool, getStrokeAdjust, strokeAdjust)
LOCKED_GETTER(int, getScreenType, screenType)
LOCKED_GETTER(int, getScreenSize, screenSize)
LOCKED_GETTER(int, getScreenDotRadius, screenDotRadius)
LOCKED_GETTER(double, getScreenGamma, screenGamma)
LOCKED_GETTER(double, getScreenBlackThreshold, screenBlackThreshold)
LOCKED_GETTER(double, getScreenWhiteThreshold, screenWhiteThreshold)
LOCKED_GETTER(bool, getMapNumericCharNames, mapNumericCharNames)
LOCKED_GETTER(bool, getMapUnknownCharNames, mapUnknownCharNames)
LOCKED_SETTER(bool, setPSDuplex, psDuplex)
LOCKED_SETTER(int, setPSLevel, psLevel)
LOCKED_SETTER(bool, setPSEmbedType1, psEmbedType1)
LOCKED_SETTER(bool, setPSEmbedTrueType, psEmbedTrueType)
LOCKED_SETTER(bool, setPSEmbedCIDPostScript, psEmbedCIDPostScript)
LOCKED_SETTER(bool, setPSEmbedCIDTrueType, psEmbedCIDTrueType)
LOCKED_SETTER(bool, setPSOPI, psOPI)
LOCKED_SETTER(bool, setPSASCIIHex, psASCIIHex)
LOCKED_SETTER(int, setTextEOL, textEOL)
LOCKED_SETTER(bool, setTextPageBreaks, textPageBreaks)
LOCKED_SETTER(bool, setTextKeepTinyChars, textKeepTinyChars)
LOCKED_SETTER(bool, setGlyphAntialias, glyphAntialias)
LOCKED_SETTER(bool, setVectorAntialias, vectorAntialias)

#undef LOCKED_GETTER
#undef LOCKED_SETTER

void EngineSettings::getPSImageableArea(int *llx, int *lly, int *urx, int *ury) {
  CriticalSectionLock lock(lockA);
  *llx = psImageableLLX;
  *lly = psImageableLLY;
  *urx = psImageableURX;
  *ury = psImageableURY;
}

DisplayFontParam *EngineSettings::getPSFont(const char *fontName) {
  if (!fontName) return nullptr;
  CriticalSectionLock lock(lockA);
  return static_cast<DisplayFontParam *>(psFonts->lookupCString(fontName));
}

DisplayFontParam *EngineSettings::getPSFont16(const char *, const char *, int) {
  return nullptr;
}

void EngineSettings::setPSPaperWidth(int width) {
  CriticalSectionLock lock(lockA);
  psPaperWidth = width;
  psImageableLLX = 0;
  psImageableURX = width;
}

void EngineSettings::setPSPaperHeight(int height) {
  CriticalSectionLock lock(lockA);
  psPaperHeight = height;
  psImageableLLY = 0;
  psImageableURY = height;
}

bool EngineSettings::setGlyphAntialias(const char *s) {
  CriticalSectionLock lock(lockA);
  return parseYesNo(s, &glyphAntialias);
}

bool EngineSettings::setVectorAntialias(const char *s) {
  CriticalSectionLock lock(lockA);
  return parseYesNo(s, &vectorAntialias);
}

void EngineSettings::setBitmapDPI(int dpi) {
  CriticalSectionLock lock(lockA);
  bitmapDPI = dpi;
}

void EngineSettings::setExportFlags(int flags) {
  CriticalSectionLock lock(lockA);
  exportFlags = flags;
}

void EngineSettings::setUnicodeText(bool on) {
  CriticalSectionLock lock(lockA);
  unicodeText = on;
}

void EngineSettings::setProcessLinearized(bool on) {
  CriticalSectionLock lock(lockA);
  processLinearized = on;
}
