/*
 * Builds and answers from the character maps of one settings object. The constructor fills two
 * name tables and six resident maps that no method here changes afterwards, and creates three
 * caches that start without files read. Lookups by glyph name go to the tables; an encoding name
 * is tried against the resident maps before the file-backed cache. Each query holds the lock of
 * the part it uses, so a slow parse in one cache leaves queries on the others free to run.
 */
#include "font/CharacterMaps.h"

#include "font/CMap.h"
#include "font/CharTables.h"
#include "font/GlyphNameTable.h"
#include "font/ToUnicodeMap.h"
#include "font/UnicodeMap.h"
#include "util/GString.h"

namespace {

SettingsAttachment *makeCharacterMaps(EngineSettings *settings) {
  return new CharacterMaps(settings);
}

}  // namespace

// The cast holds because the attachment is asked for by the factory above, which makes nothing but
// CharacterMaps objects.
CharacterMaps *CharacterMaps::of(EngineSettings *settings) {
  return static_cast<CharacterMaps *>(settings->getAttachment(&makeCharacterMaps));
}

CharacterMaps::CharacterMaps(EngineSettings *settings) : settings_(settings) {
  // Built from 255 down to 0, so that a name at several codes keeps the
  // lowest.
  macRomanReverseMap_.reset(new GlyphNameTable());
  for (int code = 255; code >= 0; --code)
    if (MacRomanGlyphNames[code])
      macRomanReverseMap_->add(MacRomanGlyphNames[code], static_cast<uint32_t>(code));

  // In table order, so that a name listed twice keeps its later value.
  nameToUnicode_.reset(new GlyphNameTable());
  for (const GlyphNameToUnicodeEntry *e = GlyphNameToUnicodeData; e->name; ++e)
    nameToUnicode_->add(e->name, e->u);

  // All six slots must be filled here: getResidentUnicodeMap calls match on each slot without a
  // null test. A further map needs kResidentMaps raised as well.
  SharedRef<UnicodeMap> *resident = residentUnicodeMaps_;
  resident[0] = SharedRef<UnicodeMap>::adopt(
      new UnicodeMap("Latin1", false, Latin1UnicodeMapRanges, Latin1UnicodeMapLen));
  resident[1] = SharedRef<UnicodeMap>::adopt(
      new UnicodeMap("ASCII7", false, ASCII7UnicodeMapRanges, ASCII7UnicodeMapLen));
  resident[2] = SharedRef<UnicodeMap>::adopt(
      new UnicodeMap("Symbol", false, SymbolUnicodeMapRanges, SymbolUnicodeMapLen));
  resident[3] = SharedRef<UnicodeMap>::adopt(new UnicodeMap(
      "ZapfDingbats", false, ZapfDingbatsUnicodeMapRanges, ZapfDingbatsUnicodeMapLen));
  resident[4] = SharedRef<UnicodeMap>::adopt(new UnicodeMap("UTF-8", true, &mapUTF8));
  resident[5] = SharedRef<UnicodeMap>::adopt(new UnicodeMap("UCS-2", true, &mapUCS2));

  cidToUnicodeCache_.reset(new ToUnicodeMapCache(4));
  unicodeMapCache_.reset(new UnicodeMapCache(settings));
  cMapCache_.reset(new CMapCache(settings));
}

CharacterMaps::~CharacterMaps() = default;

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
  for (const SharedRef<UnicodeMap> &map : residentUnicodeMaps_)
    if (map->match(encodingName)) return map.shareRaw();
  return nullptr;
}

// The resident maps come first, so a registered file cannot replace "UTF-8" or "Latin1". That
// search has released tablesLock_ by the time the cache lock is taken, so the two locks are not
// held together here.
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
  std::unique_ptr<GString> fileName(settings_->getCIDToUnicodeFile(collection));
  if (!fileName) return nullptr;
  // The lock stays held over the parse, so a second thread asking for the same collection waits
  // and then finds the cached map. The reference from the parse stays in made until release passes
  // it to the caller.
  SharedRef<ToUnicodeMap> made = SharedRef<ToUnicodeMap>::adopt(
      ToUnicodeMap::parseCidToUnicodeFile(fileName->getCString(), collection));
  if (made) cidToUnicodeCache_->add(made.get());
  return made.release();
}
