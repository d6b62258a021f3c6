// The settings' glyph-name and character-map queries, answered by the
// CharacterMaps object that font/ keeps with each settings object.
#include "config/EngineSettings.h"

#include <memory>

#include "font/CharacterMaps.h"
#include "util/GString.h"

// Like the queries below, this goes through CharacterMaps::of, so whichever query comes first
// builds the tables and caches.
uint32_t EngineSettings::getMacRomanCode(const char *glyphName) {
  return CharacterMaps::of(this)->getMacRomanCode(glyphName);
}

uint32_t EngineSettings::mapNameToUnicode(const char *glyphName) {
  return CharacterMaps::of(this)->mapNameToUnicode(glyphName);
}

UnicodeMap *EngineSettings::getResidentUnicodeMap(const char *encodingName) {
  return CharacterMaps::of(this)->getResidentUnicodeMap(encodingName);
}

UnicodeMap *EngineSettings::getUnicodeMap(const char *encodingName) {
  return CharacterMaps::of(this)->getUnicodeMap(encodingName);
}

// The settings hand out a name that the caller must delete; the unique_ptr keeps it alive until
// the lookup by its characters is done. The result follows getUnicodeMap: resident maps first,
// then files, with one reference for the caller.
UnicodeMap *EngineSettings::getTextEncodingMap() {
  std::unique_ptr<GString> name(getTextEncodingName());
  return getUnicodeMap(name->getCString());
}

CMap *EngineSettings::getCMap(const char *collection, const char *cMapName) {
  return CharacterMaps::of(this)->getCMap(collection, cMapName);
}

ToUnicodeMap *EngineSettings::getCIDToUnicode(const char *collection) {
  return CharacterMaps::of(this)->getCIDToUnicode(collection);
}
