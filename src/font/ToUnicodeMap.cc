/*
 * Turns character codes into Unicode values, using a direct array for single values and an indexed
 * side table for sequences. CMap text passes through a tokenizer into parseCMap, whose addMapping
 * calls decode the hex digits and store into one of the two tables. A zero in the direct array
 * means "look in the side table", so lookups try the array first and writers of sequences clear
 * it. Parsing and merging share one work counter per map, which is not reset between calls. The
 * cache at the end keeps finished maps by tag in order of use; its caller adds a map after a miss.
 */
#include "font/ToUnicodeMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "util/ByteSource.h"
#include "font/PostScriptTokenizer.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

// Read position over a string it does not own; the string must outlive the tokenizer reading
// through it.
struct StringReader {
  const GString *str;
  int pos;
};

// Tokenizer callback: one byte per call, then -1 at the end. The cast to unsigned char keeps a
// 0xFF byte at 255, distinct from the end mark.
int getCharFromString(void *data) {
  StringReader *r = static_cast<StringReader *>(data);
  if (r->pos >= r->str->getLength()) return -1;
  return static_cast<unsigned char>(r->str->getChar(r->pos++));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// n hexadecimal digits (1 to 8) as a number.
bool parseHexN(const char *s, int n, uint32_t *value) {
  // Eight digits fill 32 bits, so the shifts below cannot lose any. An empty string "<>" arrives
  // as n = 0 and is refused here; *value is written only on success.
  if (n < 1 || n > 8) return false;
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    int d = hexDigit(s[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *value = v;
  return true;
}

// A hex string token "<...>".
bool isHexString(const char *tok, int n) {
  return n >= 2 && tok[0] == '<' && tok[n - 1] == '>';
}

}  // namespace

ToUnicodeMap::ToUnicodeMap(GString *tag)
    : tag_(tag), mapLen_(256), sMap_(nullptr), sMapLen_(0), sMapSize_(0) {
  // Zero marks a code without a direct value, so the new array has to be cleared before any
  // lookup.
  map_ = static_cast<uint32_t *>(gAllocArray(mapLen_, sizeof(uint32_t)));
  memset(map_, 0, sizeof(uint32_t) * static_cast<size_t>(mapLen_));
}

ToUnicodeMap::ToUnicodeMap(GString *tag, uint32_t *map, int len, bool copy,
                           ToUnicodeMultiEntry *sMap, int sMapLen, int sMapSize)
    : tag_(tag), mapLen_(len), sMap_(sMap), sMapLen_(sMapLen), sMapSize_(sMapSize) {
  if (copy) {
    map_ = static_cast<uint32_t *>(gAllocArray(mapLen_, sizeof(uint32_t)));
    if (mapLen_) memcpy(map_, map, sizeof(uint32_t) * static_cast<size_t>(mapLen_));
  } else {
    map_ = map;
  }
  // emplace leaves an existing key alone, so with duplicate codes in sMap the first entry is the
  // one found.
  for (int i = 0; i < sMapLen_; ++i) sMapIndex_.emplace(sMap_[i].code, i);
}

ToUnicodeMap::~ToUnicodeMap() {
  delete tag_;
  gFree(map_);
  gFree(sMap_);
}

// The const_cast is harmless because copy is true: the constructor only reads the caller's array.
ToUnicodeMap *ToUnicodeMap::fromArray(const uint32_t *values256) {
  return new ToUnicodeMap(nullptr, const_cast<uint32_t *>(values256), 256, true, nullptr, 0, 0);
}

// The map has no tag, so match() answers false for it. A null buf gives a map of 256 unmapped
// codes rather than null.
ToUnicodeMap *ToUnicodeMap::parse(const GString *buf, int nBits) {
  ToUnicodeMap *m = new ToUnicodeMap(static_cast<GString *>(nullptr));
  if (buf) m->parseCMap(buf, nBits);
  return m;
}

void ToUnicodeMap::merge(const GString *buf, int nBits) {
  if (buf) parseCMap(buf, nBits);
}

ToUnicodeMap *ToUnicodeMap::parseCidToUnicodeFile(const char *fileName, const char *collection) {
  if (!fileName || !collection) return nullptr;
  ByteSource f;
  if (!f.open(fileName, "r")) return nullptr;
  int size = 32768;
  uint32_t *values = static_cast<uint32_t *>(gAllocArray(size, sizeof(uint32_t)));
  int len = 0;
  char line[64];
  while (ByteSource::getLine(line, sizeof(line), &f)) {
    if (len == size) {
      size *= 2;
      values = static_cast<uint32_t *>(gReallocArray(values, size, sizeof(uint32_t)));
    }
    unsigned int u;
    // A line that does not parse still takes a slot, with 0, because the line's position is the
    // CID; skipping it would shift all later CIDs.
    values[len++] = sscanf(line, "%x", &u) == 1 ? u : 0;
  }
  // The constructor copies exactly len values, so the larger growth buffer can be freed right
  // after.
  ToUnicodeMap *m = new ToUnicodeMap(new GString(collection), values, len, true, nullptr, 0, 0);
  gFree(values);
  return m;
}

// Operators come after their operand in a CMap, so the loop keeps a window of two tokens: tok1 is
// the previous one and tok2 the candidate operator. In "2 beginbfchar", tok1 holds "2" when the
// operator is recognized. Each handled operator refills tok1 so that the window is whole again.
void ToUnicodeMap::parseCMap(const GString *buf, int nBits) {
  StringReader reader{buf, 0};
  PostScriptTokenizer tok(getCharFromString, &reader);
  const int nDigits = nBits == 8 ? 2 : 4;  // 8- or 16-bit codes
  char tok1[256], tok2[256], tok3[256];
  int n1, n2, n3;
  // A source code: exactly nDigits hex digits in angle brackets.
  auto sourceCode = [&](const char *t, int n, uint32_t *code) {
    return n == nDigits + 2 && isHexString(t, n) && parseHexN(t + 1, nDigits, code);
  };

  if (!tok.nextToken(tok1, sizeof(tok1), &n1)) return;
  while (tok.nextToken(tok2, sizeof(tok2), &n2)) {
    if (!strcmp(tok2, "usecmap")) {
      // ToUnicode CMaps named by "usecmap" have no folder to come from.
      if (!tok.nextToken(tok1, sizeof(tok1), &n1)) break;
    } else if (!strcmp(tok2, "beginbfchar")) {
      while (tok.nextToken(tok1, sizeof(tok1), &n1)) {
        if (!strcmp(tok1, "endbfchar")) break;
        // An end operator in the place of a destination closes the block, so an odd number of
        // tokens does not run on into the following text.
        if (!tok.nextToken(tok2, sizeof(tok2), &n2) || !strcmp(tok2, "endbfchar")) break;
        uint32_t code;
        if (sourceCode(tok1, n1, &code) && isHexString(tok2, n2) &&
            !addMapping(code, tok2 + 1, n2 - 2, 0))
          return;
      }
      if (!tok.nextToken(tok1, sizeof(tok1), &n1)) break;
    } else if (!strcmp(tok2, "beginbfrange")) {
      while (tok.nextToken(tok1, sizeof(tok1), &n1)) {
        if (!strcmp(tok1, "endbfrange")) break;
        if (!tok.nextToken(tok2, sizeof(tok2), &n2) || !strcmp(tok2, "endbfrange") ||
            !tok.nextToken(tok3, sizeof(tok3), &n3) || !strcmp(tok3, "endbfrange"))
          break;
        uint32_t code1 = 0, code2 = 0;
        // A range with bad codes is still read to its end, including a bracketed list, which keeps
        // the tokenizer in step with the next triple.
        bool valid = sourceCode(tok1, n1, &code1) && sourceCode(tok2, n2, &code2);
        if (!strcmp(tok3, "[")) {
          // One destination per code, up to "]"; strings past the end code
          // are read and dropped.
          uint32_t i = 0;
          while (tok.nextToken(tok1, sizeof(tok1), &n1)) {
            if (!strcmp(tok1, "]")) break;
            if (valid && code1 + i <= code2 && isHexString(tok1, n1) &&
                !addMapping(code1 + i, tok1 + 1, n1 - 2, 0))
              return;
            // Counted for every string, even one that is not hex, so that later strings stay with
            // their own codes.
            ++i;
          }
        } else if (valid && isHexString(tok3, n3)) {
          // Codes have at most 16 bits, so code1 + i cannot wrap; a reversed range runs zero
          // times. For <0010> <0012> <0041> the offsets 0, 1, 2 give 0x41, 0x42, 0x43.
          for (uint32_t i = 0; code1 + i <= code2; ++i)
            if (!addMapping(code1 + i, tok3 + 1, n3 - 2, static_cast<int>(i))) return;
        }
      }
      if (!tok.nextToken(tok1, sizeof(tok1), &n1)) break;
    } else {
      // Slides the window by one token; the extra byte is the terminating null that strcmp relies
      // on.
      memcpy(tok1, tok2, static_cast<size_t>(n2) + 1);
      n1 = n2;
    }
  }
}

// Returns true for digits it cannot use as well, since false makes parseCMap give up the rest of
// the text. Each call costs one unit of work, whether or not it stores anything.
bool ToUnicodeMap::addMapping(uint32_t code, const char *uStr, int n, int offset) {
  if (work_ >= kMaxMappingWork) return false;
  ++work_;
  if (code >= static_cast<uint32_t>(mapLen_)) {
    if (code > 0xFFFFFF) return true;  // source codes have at most 16 bits
    int oldLen = mapLen_;
    // Rounds up to a multiple of 256 above code: 0x1234 gives a length of 0x1300. The added part
    // is cleared so that its codes read as unmapped.
    mapLen_ = static_cast<int>((code + 256) & ~255u);
    map_ = static_cast<uint32_t *>(gReallocArray(map_, mapLen_, sizeof(uint32_t)));
    memset(map_ + oldLen, 0, sizeof(uint32_t) * static_cast<size_t>(mapLen_ - oldLen));
  }
  uint32_t u[kMaxValues];
  int len = 0;
  // Up to four digits are one number, so the short form <41> works like <0041>.
  if (n <= 4) {
    if (!parseHexN(uStr, n, &u[0])) return true;
    len = 1;
  } else {
    // UTF-16 units of 4 digits; a high surrogate followed by a low one is
    // one code point outside the Basic Multilingual Plane.
    for (int j = 0; j + 4 <= n && len < kMaxValues; j += 4) {
      uint32_t unit;
      if (!parseHexN(uStr + j, 4, &unit)) return true;
      if (len > 0 && unit >= 0xDC00 && unit <= 0xDFFF && u[len - 1] >= 0xD800 &&
          u[len - 1] <= 0xDBFF) {
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, replacing the high
        // surrogate in place, so the pair uses one of the eight slots.
        u[len - 1] = 0x10000 + ((u[len - 1] - 0xD800) << 10) + (unit - 0xDC00);
      } else {
        u[len++] = unit;
      }
    }
    if (len == 0) return true;
  }
  // In a range only the last value advances: with destination <00660069>, the third code gets 0066
  // 006B.
  u[len - 1] += static_cast<uint32_t>(offset);
  if (len == 1) {
    map_[code] = u[0];
    return true;
  }
  setMultiEntry(code, u, len);
  return true;
}

// len must be at most kMaxValues, the size of an entry's array; both callers limit it.
void ToUnicodeMap::setMultiEntry(uint32_t code, const uint32_t *u, int len) {
  // A code mapped again has its entry replaced, so that a map repeating a
  // range holds one entry per code.
  auto it = sMapIndex_.find(code);
  int i;
  if (it != sMapIndex_.end()) {
    i = it->second;
  } else {
    // Growth may move the array, so the entry is addressed by index, and only after room has been
    // made.
    growMultiEntries();
    i = sMapLen_++;
    sMapIndex_.emplace(code, i);
  }
  // A direct value left here would hide the new entry from mapToUnicode.
  map_[code] = 0;
  sMap_[i].code = code;
  sMap_[i].len = len;
  memcpy(sMap_[i].u, u, sizeof(uint32_t) * static_cast<size_t>(len));
}

void ToUnicodeMap::growMultiEntries() {
  if (sMapLen_ < sMapSize_) return;
  // Doubling from 16 keeps the cost of many additions linear: 16, 32, 64 and so on.
  int newSize = sMapSize_ < 16 ? 16 : 2 * sMapSize_;
  sMap_ = static_cast<ToUnicodeMultiEntry *>(
      gReallocArray(sMap_, newSize, sizeof(ToUnicodeMultiEntry)));
  sMapSize_ = newSize;
}

bool ToUnicodeMap::match(const char *tag) const {
  return tag_ && tag && tag_->cmpCString(tag) == 0;
}

int ToUnicodeMap::mapToUnicode(uint32_t code, uint32_t *u, int size) const {
  if (code >= static_cast<uint32_t>(mapLen_) || size < 1) return 0;
  // A nonzero direct value wins, so a single value stored after a sequence for the same code takes
  // over although the old entry remains.
  if (map_[code]) {
    u[0] = map_[code];
    return 1;
  }
  auto it = sMapIndex_.find(code);
  if (it == sMapIndex_.end()) return 0;
  const ToUnicodeMultiEntry &e = sMap_[it->second];
  // A sequence longer than the caller's buffer is cut to size, and the count returned is that of
  // the values written.
  int n = e.len < size ? e.len : size;
  memcpy(u, e.u, sizeof(uint32_t) * static_cast<size_t>(n));
  return n;
}

// Unlike addMapping, this neither extends the array nor spends the work budget.
void ToUnicodeMap::setMapping(uint32_t code, const uint32_t *u, int len) {
  if (code >= static_cast<uint32_t>(mapLen_) || !u || len < 1) return;
  if (len == 1) {
    map_[code] = u[0];
    return;
  }
  setMultiEntry(code, u, len > kMaxValues ? kMaxValues : len);
}

//------------------------------------------------------------------------

ToUnicodeMapCache::ToUnicodeMapCache(int size)
    : size_(size < 1 ? 1 : size), cache_(new SharedRef<ToUnicodeMap>[static_cast<size_t>(size_)]) {}

ToUnicodeMapCache::~ToUnicodeMapCache() = default;

ToUnicodeMap *ToUnicodeMapCache::getToUnicodeMap(const char *tag) {
  SharedRef<ToUnicodeMap> *cache = cache_.get();
  for (int i = 0; i < size_; ++i) {
    if (cache[i] && cache[i]->match(tag)) {
      // Moves the hit to the front and shifts those before it: A B C with a hit on C becomes C A
      // B.
      std::rotate(cache, cache + i, cache + i + 1);
      return cache[0].shareRaw();
    }
  }
  return nullptr;
}

void ToUnicodeMapCache::add(ToUnicodeMap *map) {
  if (!map) return;
  SharedRef<ToUnicodeMap> *cache = cache_.get();
  // With four slots, A B C D becomes E A B C and the cache's reference to D is dropped. The
  // constructor keeps size_ at 1 or more, so slot 0 exists.
  std::move_backward(cache, cache + size_ - 1, cache + size_);  // the oldest goes
  cache[0] = SharedRef<ToUnicodeMap>::share(map);
}
