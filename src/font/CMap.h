// A CMap turns the bytes of a composite font's strings into CIDs.  It is a
// 256-way tree over the code bytes: the first byte indexes the top array, a
// subtree entry continues with the next byte, and a leaf holds the CID (0 for
// unmapped).  The code space ranges make the subtrees, so in
//
//   1 begincodespacerange <8140> <9FFC> endcodespacerange
//   1 begincidrange <8140> <817E> 633 endcidrange
//
// the bytes 0x81 0x41 walk into the 0x81 subtree and give CID 634.  CMaps
// come from the CMap files registered with the settings, or are the built-in
// identity CMaps (two bytes, high first, give the CID).
#pragma once

#include <cstdint>

#include "util/RefCounted.h"
#include "util/SharedRef.h"

class CMapCache;
class EngineSettings;
class GString;
struct CMapVectorEntry;

// Shared between the documents and threads of one settings object.
class CMap : public RefCounted<CMap, RefCountThreads::kShared> {
 public:
  // Reads the CMap file of that name registered for the collection with the
  // cache's settings; without a file, "Identity" and "Identity-H" give the
  // horizontal and "Identity-V" the vertical identity CMap, other names null.
  static CMap *parse(CMapCache *cache, const char *collection, const char *cMapName);
  // A CMap from the text of a document's embedded CMap stream, named
  // cMapName; useCMapName (the stream's "UseCMap", or null) and the text's
  // "usecmap" take the predefined CMaps of the collection from the settings.
  // Document data is bounded: at most kMaxEmbeddedSubtrees subtrees of its
  // own and kMaxEmbeddedCodes codes mapped.  Null when the text maps no code
  // and uses no other CMap.
  static CMap *parseEmbedded(EngineSettings *settings, const char *collection, const char *cMapName,
                             const GString *text, const char *useCMapName);
  static constexpr int kMaxEmbeddedSubtrees = 8192;
  static constexpr int64_t kMaxEmbeddedCodes = 1 << 20;

  bool match(const char *collection, const char *cMapName) const;
  GString *getCollection() const { return collection_; }
  GString *getCMapName() const { return cMapName_; }
  int getWMode() const { return wMode_; }
  bool isIdentity() const { return vector_ == nullptr; }

  // The CID of the code at the start of s (len bytes); *nUsed is the number
  // of bytes the code took.
  uint32_t getCID(const char *s, int len, int *nUsed) const;

 private:
  friend class RefCounted<CMap, RefCountThreads::kShared>;
  CMap(GString *collection, GString *cMapName);             // an empty tree
  CMap(GString *collection, GString *cMapName, int wMode);  // identity
  ~CMap();
  CMap(const CMap &) = delete;
  CMap &operator=(const CMap &) = delete;

  void parseTokens(CMapCache *cache, class PostScriptTokenizer *tok);
  void useCMap(CMapCache *cache, const char *useName);
  void addCodeSpace(CMapVectorEntry *vec, uint32_t start, uint32_t end, int nBytes);
  void addCIDs(uint32_t start, uint32_t end, int nBytes, uint32_t firstCID);
  // One leaf run: codes prefix..lo to prefix..hi under the code space.
  void addCIDRun(uint32_t start, int nBytes, uint32_t first, uint32_t last, uint32_t firstCID);
  CMapVectorEntry *newSubtree();
  static void copyVector(CMapVectorEntry *dest, const CMapVectorEntry *src);
  static void freeCMapVector(CMapVectorEntry *vec);

  GString *collection_;
  GString *cMapName_;
  int wMode_;
  CMapVectorEntry *vector_;  // null for an identity CMap
  // Set for a CMap parsed from document data: its "usecmap"s go to these
  // settings, and its work is bounded by the two budgets.
  EngineSettings *embeddedSettings_ = nullptr;
  int subtreeBudget_ = -1;  // -1: no bound
  int64_t codeBudget_ = -1;
  bool mapsAny_ = false;
};

// The four most recently used CMaps of one settings object, most recent first;
// each cached CMap holds one reference for the cache.  The owner guards it
// with its lock C, which a "usecmap" inside a parse enters again.
class CMapCache {
 public:
  static constexpr int kSize = 4;

  explicit CMapCache(class EngineSettings *owner);
  ~CMapCache();
  CMapCache(const CMapCache &) = delete;
  CMapCache &operator=(const CMapCache &) = delete;

  // The CMap with one reference for the caller, parsed on a miss; null when
  // no file gives it.
  CMap *getCMap(const char *collection, const char *cMapName);

  class EngineSettings *getSettings() const {
    return owner_;
  }

 private:
  class EngineSettings *owner_;
  SharedRef<CMap> cache_[kSize];
};
