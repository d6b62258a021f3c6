/*
 * Encodes code points as bytes through one of three sources: an encoder function, a built-in range
 * table or a table read from a text file. mapUnicode hides the difference: it calls the function,
 * or searches the ranges and then the exceptions. File maps start empty and are filled by
 * parseSource, which sorts each line into a range or an exception by its token count and output
 * length. The cache looks up file maps by encoding name, parses on a miss and keeps the latest
 * few.
 */
#include "font/UnicodeMap.h"

#include <algorithm>
#include <cstring>

#include "util/ByteSource.h"
#include "config/EngineSettings.h"
#include "platform/kernel/Utf8.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A token of at most 8 hexadecimal digits as a number.
bool parseHex32(const char *tok, uint32_t *value) {
  size_t n = strlen(tok);
  if (n == 0 || n > 8) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    int d = hexDigit(tok[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *value = v;
  return true;
}

// Checks digits without building a number, since an exception's output can have up to 32 digits
// and would not fit in 32 bits.
bool isHexToken(const char *tok) {
  if (!*tok) return false;
  for (; *tok; ++tok)
    if (hexDigit(*tok) < 0) return false;
  return true;
}

}  // namespace

UnicodeMap::UnicodeMap(const char *encoding)
    : encodingName_(new GString(encoding)),
      kind_(kFile),
      unicodeOut_(false),
      ranges_(nullptr),
      func_(nullptr),
      len_(0),
      exceptions_(nullptr),
      exceptionCount_(0) {}

UnicodeMap::UnicodeMap(const char *encoding, bool unicodeOutput, const UnicodeMapRange *rangeTable,
                       int rangeCount)
    : encodingName_(new GString(encoding)),
      kind_(kResident),
      unicodeOut_(unicodeOutput),
      ranges_(rangeTable),
      func_(nullptr),
      len_(rangeCount),
      exceptions_(nullptr),
      exceptionCount_(0) {}

UnicodeMap::UnicodeMap(const char *encoding, bool unicodeOutput, UnicodeMapFunc mapFunc)
    : encodingName_(new GString(encoding)),
      kind_(kFunc),
      unicodeOut_(unicodeOutput),
      ranges_(nullptr),
      func_(mapFunc),
      len_(0),
      exceptions_(nullptr),
      exceptionCount_(0) {}

UnicodeMap::~UnicodeMap() {
  delete encodingName_;
  // Only a file map allocated its ranges; a resident map points to a table it does not own, which
  // must not be freed.
  if (kind_ == kFile) gFree(const_cast<UnicodeMapRange *>(ranges_));
  gFree(exceptions_);
}

UnicodeMap *UnicodeMap::parseFile(const char *encoding, EngineSettings *settings) {
  if (!encoding || !settings) return nullptr;
  // The source opened here is deleted here, because parseSource leaves it open.
  ByteSource *source = settings->openUnicodeMapFile(encoding);
  if (!source) return nullptr;
  UnicodeMap *map = parseSource(encoding, source);
  delete source;
  return map;
}

// Lines that fit no form are skipped, so a readable source without usable lines gives an empty
// map, not null. Ranges are kept in file order, and mapUnicode's binary search needs them
// ascending by start, so the file has to be sorted that way.
UnicodeMap *UnicodeMap::parseSource(const char *encoding, ByteSource *source) {
  if (!source || !source->isOk()) return nullptr;
  UnicodeMap *map = new UnicodeMap(encoding);
  UnicodeMapRange *rangeArr = nullptr;
  int rangeSize = 0;
  int exceptionSize = 0;
  char line[256];
  while (ByteSource::getLine(line, sizeof(line), source)) {
    char *save = nullptr;
    const char *tok[4] = {nullptr, nullptr, nullptr, nullptr};
    int nTok = 0;
    // strtok_r cuts the tokens inside line, so they are valid until the next line is read.
    // Stopping at four is enough to tell that a line has too many tokens; it then matches neither
    // form.
    for (char *t = strtok_r(line, " \t\r\n", &save); t && nTok < 4;
         t = strtok_r(nullptr, " \t\r\n", &save))
      tok[nTok++] = t;
    UnicodeMapRange range;
    if (nTok == 3) {
      // start end code
      size_t digits = strlen(tok[2]);
      if (digits < 2 || digits > 8 || !parseHex32(tok[0], &range.start) ||
          !parseHex32(tok[1], &range.end) || !parseHex32(tok[2], &range.code))
        continue;
      // Two digits make one byte, so leading zeros count: "0041" is written as two bytes, "41" as
      // one.
      range.nBytes = static_cast<int>(digits / 2);
    } else if (nTok == 2) {
      size_t digits = strlen(tok[1]);
      if (digits < 2 || !parseHex32(tok[0], &range.start) || !isHexToken(tok[1])) continue;
      int nBytes = static_cast<int>(digits / 2);
      // Sixteen bytes is the room in an ExceptionEntry; a longer output drops the line.
      if (nBytes > 16) continue;
      if (nBytes > 4) {
        // An output too long for a range: an exception entry.
        if (map->exceptionCount_ == exceptionSize) {
          exceptionSize = exceptionSize ? 2 * exceptionSize : 16;
          map->exceptions_ = static_cast<ExceptionEntry *>(
              gReallocArray(map->exceptions_, exceptionSize, sizeof(ExceptionEntry)));
        }
        ExceptionEntry &e = map->exceptions_[map->exceptionCount_++];
        e.u = range.start;
        e.nBytes = nBytes;
        // Joins digit pairs into bytes: "1b24..." gives 0x1B, 0x24 and so on. isHexToken has
        // already passed, so hexDigit cannot return -1 here.
        for (int i = 0; i < nBytes; ++i)
          e.bytes[i] =
              static_cast<char>((hexDigit(tok[1][2 * i]) << 4) | hexDigit(tok[1][2 * i + 1]));
        continue;
      }
      // An output of up to 4 bytes is a number of at most 8 digits: a line
      // of 9 digits is refused.
      if (!parseHex32(tok[1], &range.code)) continue;
      // A single code point is stored as a range of length one, so it shares the binary search
      // with real ranges.
      range.end = range.start;
      range.nBytes = nBytes;
    } else {
      continue;
    }
    if (map->len_ == rangeSize) {
      rangeSize = rangeSize ? 2 * rangeSize : 64;
      rangeArr = static_cast<UnicodeMapRange *>(
          gReallocArray(rangeArr, rangeSize, sizeof(UnicodeMapRange)));
      // ranges_ points to const, so rangeArr is the writable alias of the same block. Both must be
      // updated after each growth, as reallocation may move the block.
      map->ranges_ = rangeArr;
    }
    rangeArr[map->len_++] = range;
  }
  return map;
}

bool UnicodeMap::match(const char *name) const {
  return name && encodingName_->cmpCString(name) == 0;
}

// The ranges are tried first, so an exception counts only for a code point that the range found
// does not cover.
int UnicodeMap::mapUnicode(uint32_t u, char *buf, int bufSize) const {
  if (kind_ == kFunc) return func_(u, buf, bufSize);
  if (len_ > 0 && u >= ranges_[0].start) {
    int a = 0, b = len_;
    // Narrows to the last range whose start is at most u. The test above ensures that range 0
    // qualifies, so ranges_[a].start <= u holds throughout.
    while (b - a > 1) {
      int m = (a + b) / 2;
      if (ranges_[m].start <= u)
        a = m;
      else
        b = m;
    }
    if (u <= ranges_[a].end) {
      int n = ranges_[a].nBytes;
      if (n > bufSize) return 0;
      uint32_t code = ranges_[a].code + (u - ranges_[a].start);
      // Writes from the last byte back, taking the low byte each time: code 0x8140 in two bytes
      // puts 0x40 in buf[1], then 0x81 in buf[0].
      for (int i = n - 1; i >= 0; --i) {
        buf[i] = static_cast<char>(code & 0xFF);
        code >>= 8;
      }
      return n;
    }
  }
  // Exceptions may be in any order; the first match is used.
  for (int i = 0; i < exceptionCount_; ++i) {
    if (exceptions_[i].u == u) {
      if (exceptions_[i].nBytes > bufSize) return 0;
      memcpy(buf, exceptions_[i].bytes, static_cast<size_t>(exceptions_[i].nBytes));
      return exceptions_[i].nBytes;
    }
  }
  return 0;
}

int mapUTF8(uint32_t u, char *buf, int bufSize) {
  return writeUtf8(u, buf, bufSize);
}

// Big-endian, so U+3042 becomes 30 42. Code points above U+FFFF give 0; no surrogate pair is
// written.
int mapUCS2(uint32_t u, char *buf, int bufSize) {
  if (u > 0xFFFF || bufSize < 2) return 0;
  buf[0] = static_cast<char>(u >> 8);
  buf[1] = static_cast<char>(u & 0xFF);
  return 2;
}

//------------------------------------------------------------------------

UnicodeMapCache::UnicodeMapCache(EngineSettings *settings) : owner_(settings) {}

UnicodeMapCache::~UnicodeMapCache() = default;

UnicodeMap *UnicodeMapCache::getUnicodeMap(const char *encodingName) {
  if (!encodingName) return nullptr;
  for (int i = 0; i < kSize; ++i) {
    if (cache_[i] && cache_[i]->match(encodingName)) {
      // Moves the hit to slot 0 and shifts the more recent ones down by one, keeping the order of
      // use.
      std::rotate(cache_, cache_ + i, cache_ + i + 1);
      return cache_[0].shareRaw();
    }
  }
  // map holds the caller's reference from here on. A failed parse is not remembered, so asking for
  // the same name again tries the file again.
  SharedRef<UnicodeMap> map =
      SharedRef<UnicodeMap>::adopt(UnicodeMap::parseFile(encodingName, owner_));
  if (!map) return nullptr;
  std::move_backward(cache_, cache_ + kSize - 1, cache_ + kSize);  // the oldest goes
  // The assignment gives the cache its own reference; release() then hands the local one to the
  // caller without dropping it.
  cache_[0] = map;
  return map.release();
}
