// The glyph-name tables and character maps that belong to one settings
// object: the MacRoman and glyph-name-to-Unicode tables, the resident Unicode
// maps, and the caches of Unicode maps, CMaps and CID-to-Unicode maps read
// from the files the settings register.  The settings keep the names and
// paths; this object is made from them on first use and deleted with the
// settings, so that maps already handed out stay with the settings object
// that made them.
#pragma once

#include <cstdint>
#include <memory>

#include "config/EngineSettings.h"
#include "util/RecursiveLock.h"
#include "util/SharedRef.h"

class CMap;
class CMapCache;
class GlyphNameTable;
class ToUnicodeMap;
class ToUnicodeMapCache;
class UnicodeMap;
class UnicodeMapCache;

class CharacterMaps : public SettingsAttachment {
 public:
  // The object of these settings, made on the first call.
  static CharacterMaps *of(EngineSettings *settings);

  explicit CharacterMaps(EngineSettings *settings);
  ~CharacterMaps() override;
  CharacterMaps(const CharacterMaps &) = delete;
  CharacterMaps &operator=(const CharacterMaps &) = delete;

  uint32_t getMacRomanCode(const char *glyphName);
  uint32_t mapNameToUnicode(const char *glyphName);
  // Each map comes with one reference for the caller.
  UnicodeMap *getResidentUnicodeMap(const char *encodingName);
  UnicodeMap *getUnicodeMap(const char *encodingName);
  CMap *getCMap(const char *collection, const char *cMapName);
  ToUnicodeMap *getCIDToUnicode(const char *collection);

 private:
  EngineSettings *settings_;  // borrowed: the settings own this object
  std::unique_ptr<GlyphNameTable> macRomanReverseMap_;
  std::unique_ptr<GlyphNameTable> nameToUnicode_;
  static constexpr int kResidentMaps = 6;
  SharedRef<UnicodeMap> residentUnicodeMaps_[kResidentMaps];
  std::unique_ptr<ToUnicodeMapCache> cidToUnicodeCache_;
  std::unique_ptr<UnicodeMapCache> unicodeMapCache_;
  std::unique_ptr<CMapCache> cMapCache_;
  // Each cache has its own lock, so that a long parse of one map does not
  // hold up the others; the glyph-name tables and resident maps have one.
  RecursiveLock tablesLock_;
  RecursiveLock cidToUnicodeLock_;
  RecursiveLock unicodeMapCacheLock_;
  RecursiveLock cMapCacheLock_;  // re-entered by "usecmap"
};
