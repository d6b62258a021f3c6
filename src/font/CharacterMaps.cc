#include "font/CharacterMaps.h"

#include "font/CMap.h"
#include "font/CharTables.h"
#include "font/GlyphNameTable.h"
#include "font/ToUnicodeMap.h"
#include "font/UnicodeMap.h"
#include "util/GStrHash.h"
#include "util/GString.h"

namespace {

SettingsAttachment *makeCharacterMaps(EngineSettings *settings) {
  return new CharacterMaps(settings);
}

}  // namespace

CharacterMaps *CharacterMaps::of(EngineSettings *settings) {
  return static_cast<CharacterMaps *>(settings->getAttachment(&makeCharacterMaps));
}

CharacterMaps::CharacterMaps(EngineSettings *settings) : settings_(settings) {
  // Built from 255 down to 0, so that a name at several codes keeps the
  // lowest.
  macRomanReverseMap_ = new GlyphNameTable();
  for (int code = 255; code >= 0; --code)
    if (MacRomanGlyphNames[code])
      macRomanReverseMap_->add(MacRomanGlyphNames[code], static_cast<uint32_t>(code));

  // In table order, so that a name listed twice keeps its later value.
  nameToUnicode_ = new GlyphNameTable();
  for (const GlyphNameToUnicodeEntry *e = GlyphNameToUnicodeData; e->name; ++e)
    nameToUnicode_->add(e->name, e->u);

  residentUnicodeMaps_ = new GStrHash(true);
  UnicodeMap *resident[] = {
      new UnicodeMap("Latin1", false, Latin1UnicodeMapRanges, Latin1UnicodeMapLen),
      new UnicodeMap("ASCII7", false, ASCII7UnicodeMapRanges, ASCII7UnicodeMapLen),
      new UnicodeMap("Symbol", false, SymbolUnicodeMapRanges, SymbolUnicodeMapLen),
      new UnicodeMap("ZapfDingbats", false, ZapfDingbatsUnicodeMapRanges,
                     ZapfDingbatsUnicodeMapLen),
      new UnicodeMap("UTF-8", true, &mapUTF8),
      new UnicodeMap("UCS-2", true, &mapUCS2),
  };
  for (UnicodeMap *map : resident)
    residentUnicodeMaps_->add(new GString(map->getEncodingName()), map);

  cidToUnicodeCache_ = new ToUnicodeMapCache(4);
  unicodeMapCache_ = new UnicodeMapCache(settings);
  cMapCache_ = new CMapCache(settings);
}

CharacterMaps::~CharacterMaps() {
  delete macRomanReverseMap_;
  delete nameToUnicode_;
  GStrHashIter *iter;
  GString *key;
  void *val;
  residentUnicodeMaps_->startIter(&iter);
  while (residentUnicodeMaps_->getNext(&iter, &key, &val))
    static_cast<UnicodeMap *>(val)->decRefCnt();
  delete residentUnicodeMaps_;
  delete cidToUnicodeCache_;
  delete unicodeMapCache_;
  delete cMapCache_;
}

uint32_t CharacterMaps::getMacRomanCode(const char *glyphName) {
  RecursiveLockGuard guard(tablesLock_);
  return macRomanReverseMap_->lookup(glyphName);
}

uint32_t CharacterMaps::mapNameToUnicode(const char *glyphName) {
  RecursiveLockGuard guard(tablesLock_);
  return nameToUnicode_->lookup(glyphName);
}

UnicodeMap *CharacterMaps::getResidentUnicodeMap(const char *encodingName) {
  if (!encodingName) return nullptr;
  RecursiveLockGuard guard(tablesLock_);
  UnicodeMap *map = static_cast<UnicodeMap *>(residentUnicodeMaps_->lookupCString(encodingName));
  if (map) map->incRefCnt();
  return map;
}

UnicodeMap *CharacterMaps::getUnicodeMap(const char *encodingName) {
  if (!encodingName) return nullptr;
  if (UnicodeMap *map = getResidentUnicodeMap(encodingName)) return map;
  RecursiveLockGuard guard(unicodeMapCacheLock_);
  return unicodeMapCache_->getUnicodeMap(encodingName);
}

CMap *CharacterMaps::getCMap(const char *collection, const char *cMapName) {
  RecursiveLockGuard guard(cMapCacheLock_);
  return cMapCache_->getCMap(collection, cMapName);
}

ToUnicodeMap *CharacterMaps::getCIDToUnicode(const char *collection) {
  if (!collection) return nullptr;
  RecursiveLockGuard guard(cidToUnicodeLock_);
  ToUnicodeMap *map = cidToUnicodeCache_->getToUnicodeMap(collection);
  if (map) return map;
  GString *fileName = settings_->getCIDToUnicodeFile(collection);
  if (!fileName) return nullptr;
  map = ToUnicodeMap::parseCidToUnicodeFile(fileName->getCString(), collection);
  delete fileName;
  if (map) cidToUnicodeCache_->add(map);
  return map;
}
