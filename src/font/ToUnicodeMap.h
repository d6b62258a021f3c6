// The Unicode text of a font's character codes (or CIDs), for text
// extraction and search.  Built from a font's ToUnicode CMap, e.g.
//
//   2 beginbfchar <0041> <0066006C> <0042> <0042> endbfchar
//   1 beginbfrange <0010> <0012> <0041> endbfrange
//
// (code 0x41 gives "fl", codes 0x10..0x12 give "A".."C"), from a simple
// font's encoding, or from the CID-to-Unicode file of a character collection:
// one hexadecimal value per line, the first line for CID 0.
//
// A code has one direct value, or an entry of up to 8 values; values are
// code points (a UTF-16 surrogate pair in the CMap is one value).  Maps are
// shared by reference count between fonts, documents and threads.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "util/RefCounted.h"
#include "util/SharedRef.h"

class GString;

struct ToUnicodeMultiEntry {
  uint32_t code;
  uint32_t u[8];
  int len;
};

class ToUnicodeMap : public RefCounted<ToUnicodeMap, RefCountThreads::kShared> {
 public:
  static constexpr int kMaxValues = 8;
  // Codes mapped from CMap text per map, over all its parses: four times
  // every 16-bit code.  Past it the rest of the text is not read, so that
  // repeated full ranges cost bounded time.
  static constexpr int64_t kMaxMappingWork = 4 * 65536;

  // 256 codes without values.
  explicit ToUnicodeMap(GString *tag);
  // tag (taken), the direct array of len values (copied, or taken when copy is
  // false; it must then be a gAlloc block) and the multi-value entries (taken).
  ToUnicodeMap(GString *tag, uint32_t *map, int len, bool copy, ToUnicodeMultiEntry *sMap,
               int sMapLen, int sMapSize);

  // A map of the 256 given values.
  static ToUnicodeMap *fromArray(const uint32_t *values256);
  // A map from ToUnicode CMap text with codes of nBits (8 or 16) bits.
  static ToUnicodeMap *parse(const GString *buf, int nBits);
  // A map read from a CID-to-Unicode file, tagged with the collection; null
  // when the file does not open.
  static ToUnicodeMap *parseCidToUnicodeFile(const char *fileName, const char *collection);

  // Adds the mappings of ToUnicode CMap text.
  void merge(const GString *buf, int nBits);

  bool match(const char *tag) const;
  GString *getTag() const { return tag_; }
  int getLength() const { return mapLen_; }
  int getMultiEntryCount() const { return sMapLen_; }

  // The values of code in u, at most size of them; their number.
  int mapToUnicode(uint32_t code, uint32_t *u, int size) const;
  // One value goes into the direct array; several replace or add the code's
  // entry.  Codes at or past the length are ignored.
  void setMapping(uint32_t code, const uint32_t *u, int len);

 private:
  friend class RefCounted<ToUnicodeMap, RefCountThreads::kShared>;
  ~ToUnicodeMap();
  ToUnicodeMap(const ToUnicodeMap &) = delete;
  ToUnicodeMap &operator=(const ToUnicodeMap &) = delete;

  void parseCMap(const GString *buf, int nBits);
  // Maps code to the UTF-16 hex digits uStr (n of them, surrogate pairs
  // joined), offset added to the last value; false once the work budget is
  // spent.
  bool addMapping(uint32_t code, const char *uStr, int n, int offset);
  // Sets or replaces the multi-value entry of code.
  void setMultiEntry(uint32_t code, const uint32_t *u, int len);
  // Room for one more multi-value entry.
  void growMultiEntries();

  GString *tag_;
  uint32_t *map_;
  int mapLen_;
  ToUnicodeMultiEntry *sMap_;
  int sMapLen_;
  int sMapSize_;
  // The first multi-value entry of each code, so that a lookup costs the same
  // however many entries a hostile map holds.
  std::unordered_map<uint32_t, int> sMapIndex_;
  int64_t work_ = 0;  // codes mapped from CMap text so far
};

// The most recently used maps, most recent first; each cached map holds one
// reference for the cache.  A lookup does not load.
class ToUnicodeMapCache {
 public:
  explicit ToUnicodeMapCache(int size);
  ~ToUnicodeMapCache();
  ToUnicodeMapCache(const ToUnicodeMapCache &) = delete;
  ToUnicodeMapCache &operator=(const ToUnicodeMapCache &) = delete;

  // The map of that tag with one reference for the caller, or null.
  ToUnicodeMap *getToUnicodeMap(const char *tag);
  // Puts map first, with a reference for the cache.
  void add(ToUnicodeMap *map);

 private:
  int size_;
  std::unique_ptr<SharedRef<ToUnicodeMap>[]> cache_;
};
