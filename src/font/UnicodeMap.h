// Unicode to the bytes of an output encoding ("Latin1", "UTF-8", "Shift-JIS",
// ...), for 8-bit text output and the PostScript device.  Six maps are built
// in (resident in every EngineSettings); the others are read from Unicode-map
// files of the built-in archive, text lines of hexadecimal tokens:
//
//   0020 007e 20        a range: U+0020..U+007E to 0x20.. (1 byte each)
//   3000 8140           one code point to two bytes
//   3042 1b244224221b2842   an exception: one code point to 5..16 bytes
//
// Maps are shared by reference count between documents and threads.
#pragma once

#include <cstdint>

#include "util/RefCounted.h"
#include "util/SharedRef.h"

class ByteSource;
class EngineSettings;
class GString;

// The output for code point u in [start, end] is code + (u - start), written
// big-endian in nBytes bytes.
struct UnicodeMapRange {
  uint32_t start;
  uint32_t end;
  uint32_t code;
  int nBytes;
};

// An encoder function: writes the bytes of u into buf, answering their number,
// or 0 when u has none or they do not fit in bufSize.
typedef int (*UnicodeMapFunc)(uint32_t u, char *buf, int bufSize);

class UnicodeMap : public RefCounted<UnicodeMap, RefCountThreads::kShared> {
 public:
  enum Kind { kFile = 0, kResident = 1, kFunc = 2 };

  // A built-in range table (not owned).
  UnicodeMap(const char *encodingName, bool unicodeOut, const UnicodeMapRange *ranges, int len);
  // An encoder function.
  UnicodeMap(const char *encodingName, bool unicodeOut, UnicodeMapFunc func);

  // The map of the file registered for encodingName in settings, or null when
  // none opens.
  static UnicodeMap *parseFile(const char *encodingName, EngineSettings *settings);
  // The map read from source (left open), named encodingName.
  static UnicodeMap *parseSource(const char *encodingName, ByteSource *source);

  GString *getEncodingName() const { return encodingName_; }
  bool isUnicode() const { return unicodeOut_; }
  bool match(const char *name) const;
  Kind getKind() const { return kind_; }
  int getRangeCount() const { return len_; }

  // The bytes of u in buf; their number, or 0 when u is unmapped or they do
  // not fit in bufSize.
  int mapUnicode(uint32_t u, char *buf, int bufSize) const;

 private:
  struct ExceptionEntry {
    uint32_t u;
    char bytes[16];
    int nBytes;
  };

  friend class RefCounted<UnicodeMap, RefCountThreads::kShared>;
  explicit UnicodeMap(const char *encodingName);  // an empty file map
  ~UnicodeMap();
  UnicodeMap(const UnicodeMap &) = delete;
  UnicodeMap &operator=(const UnicodeMap &) = delete;

  GString *encodingName_;
  Kind kind_;
  bool unicodeOut_;
  const UnicodeMapRange *ranges_;  // owned for file maps
  UnicodeMapFunc func_;
  int len_;
  ExceptionEntry *exceptions_;
  int exceptionCount_;
};

// The four most recently used file maps of one settings object, most recent
// first; each cached map holds one reference for the cache.  The owner guards
// it with its lock B.
class UnicodeMapCache {
 public:
  static constexpr int kSize = 4;

  explicit UnicodeMapCache(EngineSettings *owner);
  ~UnicodeMapCache();
  UnicodeMapCache(const UnicodeMapCache &) = delete;
  UnicodeMapCache &operator=(const UnicodeMapCache &) = delete;

  // The map of that encoding with one reference for the caller, parsed on a
  // miss; null when no file gives it.
  UnicodeMap *getUnicodeMap(const char *encodingName);

 private:
  EngineSettings *owner_;
  SharedRef<UnicodeMap> cache_[kSize];
};

// The resident maps' tables and encoders.
extern const UnicodeMapRange Latin1UnicodeMapRanges[];
extern const int Latin1UnicodeMapLen;
extern const UnicodeMapRange ASCII7UnicodeMapRanges[];
extern const int ASCII7UnicodeMapLen;
extern const UnicodeMapRange SymbolUnicodeMapRanges[];
extern const int SymbolUnicodeMapLen;
extern const UnicodeMapRange ZapfDingbatsUnicodeMapRanges[];
extern const int ZapfDingbatsUnicodeMapLen;
int mapUTF8(uint32_t u, char *buf, int bufSize);
int mapUCS2(uint32_t u, char *buf, int bufSize);
