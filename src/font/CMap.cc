/*
 * Turns CMap programs, read from a file or from text embedded in a document, into a lookup from
 * character codes to CIDs. The codes are kept in a tree of 256-entry vectors, one level per code
 * byte: code space ranges create the inner vectors, CID ranges fill the leaves, and getCID walks
 * down one byte at a time. A code space must therefore come before the CIDs that lie in it.
 * "usecmap" merges another CMap's tree into the current one, with limits on nesting and on the
 * number of loads. CMapCache keeps recently used CMaps, and both it and its callers hold counted
 * references.
 */
#include "font/CMap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "util/ByteSource.h"
#include "config/EngineSettings.h"
#include "font/PostScriptTokenizer.h"
#include "util/GMem.h"
#include "util/GString.h"

// isVector tells which union member is valid, so it must be tested before either is read and
// changed along with it. A leaf with CID 0 is also what an unmapped code looks like.
struct CMapVectorEntry {
  bool isVector;
  union {
    CMapVectorEntry *vector;
    uint32_t cid;
  };
};

namespace {

// "usecmap" chains deeper than this are not followed.
constexpr int kMaxUseCMapDepth = 4;
// Is above 0 only while useCMap is fetching another CMap, so a parse that sees 0 knows it is the
// outermost one. Being per thread, parses in different threads do not use up each other's limits.
thread_local int useCMapDepth = 0;
// A CMap and the ones it uses follow at most this many "usecmap"s in all:
// the depth bound alone lets a CMap naming many others, each naming many
// more, parse a number of files exponential in the depth.
constexpr int kMaxUseCMapLoads = 16;
// Reset only by an outermost parse and never counted down, so it covers the whole tree of nested
// CMaps, not one branch of it.
thread_local int useCMapLoads = 0;

CMapVectorEntry *newVector() {
  CMapVectorEntry *v = static_cast<CMapVectorEntry *>(gAllocArray(256, sizeof(CMapVectorEntry)));
  for (int i = 0; i < 256; ++i) {
    v[i].isVector = false;
    v[i].cid = 0;
  }
  return v;
}

int getCharFromSource(void *data) {
  return static_cast<ByteSource *>(data)->getChar();
}

struct TextReader {
  const GString *text;
  int pos;
};

int getCharFromText(void *data) {
  TextReader *r = static_cast<TextReader *>(data);
  // -1 is the end mark. The cast below it keeps a byte of 0xFF at 255, where a signed char would
  // give -1 and end the text early.
  if (r->pos >= r->text->getLength()) return -1;
  return static_cast<unsigned char>(r->text->getChar(r->pos++));
}

// A code token "<hex>" of 1 to 4 bytes: its value and byte count.
bool parseCode(const char *tok, int n, uint32_t *code, int *nBytes) {
  // n includes the two brackets, so 4 to 10 characters are 2 to 8 hex digits, and an odd count is
  // refused. "<8140>" has n = 6 and gives code 0x8140 with 2 bytes. The byte count matters apart
  // from the value, as <41> and <0041> are different codes.
  if (n < 4 || n > 10 || (n & 1) || tok[0] != '<' || tok[n - 1] != '>') return false;
  uint32_t v = 0;
  for (int i = 1; i < n - 1; ++i) {
    char c = tok[i];
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *code = v;
  *nBytes = (n - 2) / 2;
  return true;
}

// A decimal CID.
bool parseCID(const char *tok, uint32_t *cid) {
  if (!*tok) return false;
  char *end = nullptr;
  unsigned long v = strtoul(tok, &end, 10);
  // strtoul accepts a minus sign and wraps the value round, so the sign is refused here. The upper
  // bound matters where unsigned long has 64 bits.
  if (*end || tok[0] == '-' || v > 0xFFFFFFFFul) return false;
  *cid = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

CMap::CMap(GString *collection, GString *cMapName)
    : collection_(collection), cMapName_(cMapName), wMode_(0), vector_(newVector()) {}

// A null vector_ marks an identity CMap, which getCID computes without any tree.
CMap::CMap(GString *collection, GString *cMapName, int wMode)
    : collection_(collection), cMapName_(cMapName), wMode_(wMode), vector_(nullptr) {}

CMap::~CMap() {
  delete collection_;
  delete cMapName_;
  if (vector_) freeCMapVector(vector_);
}

// A file is tried first even for the Identity names; the built-in ones are used only if none can
// be opened.
CMap *CMap::parse(CMapCache *cache, const char *collection, const char *cMapName) {
  if (!collection || !cMapName) return nullptr;
  EngineSettings *settings = cache ? cache->getSettings() : nullptr;
  ByteSource *f = settings ? settings->openCMapFile(collection, cMapName) : nullptr;
  if (!f) {
    if (!strcmp(cMapName, "Identity") || !strcmp(cMapName, "Identity-H"))
      return new CMap(new GString(collection), new GString(cMapName), 0);
    if (!strcmp(cMapName, "Identity-V"))
      return new CMap(new GString(collection), new GString(cMapName), 1);
    return nullptr;
  }
  CMap *cmap = new CMap(new GString(collection), new GString(cMapName));
  if (useCMapDepth == 0) useCMapLoads = 0;
  PostScriptTokenizer tok(getCharFromSource, f);
  cmap->parseTokens(cache, &tok);
  // The tokenizer reads through f, so the source can go only after parsing is done.
  delete f;
  return cmap;
}

CMap *CMap::parseEmbedded(EngineSettings *settings, const char *collection, const char *cMapName,
                          const GString *text, const char *useCMapName) {
  if (!collection || !cMapName || !text) return nullptr;
  SharedRef<CMap> cmap =
      SharedRef<CMap>::adopt(new CMap(new GString(collection), new GString(cMapName)));
  cmap->embeddedSettings_ = settings;
  // The budgets must be set before anything is added, since the text comes from the document and
  // can ask for very large ranges.
  cmap->subtreeBudget_ = kMaxEmbeddedSubtrees;
  cmap->codeBudget_ = kMaxEmbeddedCodes;
  if (useCMapDepth == 0) useCMapLoads = 0;
  // The base CMap goes in before the text is parsed, so the text's own entries overwrite the
  // inherited ones.
  if (useCMapName) cmap->useCMap(nullptr, useCMapName);
  TextReader reader{text, 0};
  PostScriptTokenizer tok(getCharFromText, &reader);
  cmap->parseTokens(nullptr, &tok);
  // With no CID entry and no CMap used there is nothing to look up; cmap drops its reference on
  // this return.
  if (!cmap->mapsAny_) return nullptr;
  return cmap.release();
}

// A budget of 0 is spent, a positive one is counted down, and a negative one means no limit.
// Subtrees made by useCMap and copyVector do not pass through here and cost nothing.
CMapVectorEntry *CMap::newSubtree() {
  if (subtreeBudget_ == 0) return nullptr;
  if (subtreeBudget_ > 0) --subtreeBudget_;
  return newVector();
}

// Keeps a window of two tokens, tok1 before tok2, because operators follow their operand ("/Name
// usecmap") while "/WMode" precedes its value. Each handled construct uses up both tokens, so tok1
// is read afresh after it. The entry count before a "begin..." operator is ignored; sections run
// to their end token.
void CMap::parseTokens(CMapCache *cache, PostScriptTokenizer *tok) {
  char tok1[256], tok2[256], tok3[256];
  int n1, n2, n3;
  if (!tok->nextToken(tok1, sizeof(tok1), &n1)) return;
  while (tok->nextToken(tok2, sizeof(tok2), &n2)) {
    if (!strcmp(tok2, "usecmap")) {
      if (tok1[0] == '/') useCMap(cache, tok1 + 1);
      if (!tok->nextToken(tok1, sizeof(tok1), &n1)) break;
    } else if (!strcmp(tok1, "/WMode")) {
      wMode_ = atoi(tok2);
      if (!tok->nextToken(tok1, sizeof(tok1), &n1)) break;
    } else if (!strcmp(tok2, "begincodespacerange")) {
      while (tok->nextToken(tok1, sizeof(tok1), &n1)) {
        if (!strcmp(tok1, "endcodespacerange")) break;
        // An end token in the middle of a pair still closes the section, so an incomplete entry
        // does not swallow what follows.
        if (!tok->nextToken(tok2, sizeof(tok2), &n2) || !strcmp(tok2, "endcodespacerange")) break;
        uint32_t start, end;
        int nb1, nb2;
        if (parseCode(tok1, n1, &start, &nb1) && parseCode(tok2, n2, &end, &nb2) && nb1 == nb2)
          addCodeSpace(vector_, start, end, nb1);
      }
      if (!tok->nextToken(tok1, sizeof(tok1), &n1)) break;
    } else if (!strcmp(tok2, "begincidchar")) {
      while (tok->nextToken(tok1, sizeof(tok1), &n1)) {
        if (!strcmp(tok1, "endcidchar")) break;
        if (!tok->nextToken(tok2, sizeof(tok2), &n2) || !strcmp(tok2, "endcidchar")) break;
        uint32_t code, cid;
        int nb;
        if (parseCode(tok1, n1, &code, &nb) && parseCID(tok2, &cid)) addCIDs(code, code, nb, cid);
      }
      if (!tok->nextToken(tok1, sizeof(tok1), &n1)) break;
    } else if (!strcmp(tok2, "begincidrange")) {
      while (tok->nextToken(tok1, sizeof(tok1), &n1)) {
        if (!strcmp(tok1, "endcidrange")) break;
        if (!tok->nextToken(tok2, sizeof(tok2), &n2) || !strcmp(tok2, "endcidrange") ||
            !tok->nextToken(tok3, sizeof(tok3), &n3) || !strcmp(tok3, "endcidrange"))
          break;
        uint32_t start, end, cid;
        int nb1, nb2;
        if (parseCode(tok1, n1, &start, &nb1) && parseCode(tok2, n2, &end, &nb2) && nb1 == nb2 &&
            parseCID(tok3, &cid))
          addCIDs(start, end, nb1, cid);
      }
      if (!tok->nextToken(tok1, sizeof(tok1), &n1)) break;
    } else {
      // Nothing recognised: the window slides by one token. The extra byte copies the terminating
      // null.
      memcpy(tok1, tok2, static_cast<size_t>(n2) + 1);
      n1 = n2;
    }
  }
}

void CMap::useCMap(CMapCache *cache, const char *useName) {
  // A CMap that uses itself, or a chain deeper than the bound, is not
  // followed.  An embedded CMap is in no cache, so it may use the predefined
  // CMap of its own name.
  bool embedded = embeddedSettings_ != nullptr;
  if ((!cache && !embedded) || (!embedded && cMapName_->cmpCString(useName) == 0) ||
      useCMapDepth >= kMaxUseCMapDepth || useCMapLoads >= kMaxUseCMapLoads)
    return;
  ++useCMapLoads;
  ++useCMapDepth;
  // Depth is raised just around this call, as it may parse a file that has a "usecmap" of its own.
  // sub holds the reference until its entries have been copied.
  SharedRef<CMap> sub = SharedRef<CMap>::adopt(
      embedded ? embeddedSettings_->getCMap(collection_->getCString(), useName)
               : cache->getCMap(collection_->getCString(), useName));
  --useCMapDepth;
  if (!sub) return;
  mapsAny_ = true;
  if (sub->vector_) {
    copyVector(vector_, sub->vector_);
  } else if (embedded) {
    // An identity CMap used by an embedded one: its 2-byte code space, with
    // the identity mapping under the embedded one's own entries.
    for (int hi = 0; hi < 256; ++hi) {
      if (!vector_[hi].isVector) {
        vector_[hi].isVector = true;
        vector_[hi].vector = newVector();
      }
      CMapVectorEntry *v = vector_[hi].vector;
      // Only entries still at 0 are filled, so earlier mappings stay. High byte 0x12 and low byte
      // 0x34 give CID 0x1234.
      for (int lo = 0; lo < 256; ++lo)
        if (!v[lo].isVector && !v[lo].cid) v[lo].cid = static_cast<uint32_t>(hi << 8 | lo);
    }
    wMode_ = sub->wMode_;
  }
}

// Merges src into dest with new vectors throughout, so the two trees share nothing and each can be
// freed alone. A dest subtree is kept where src has only a leaf; where both have leaves, the src
// CID replaces the other.
void CMap::copyVector(CMapVectorEntry *dest, const CMapVectorEntry *src) {
  for (int i = 0; i < 256; ++i) {
    if (src[i].isVector) {
      if (!dest[i].isVector) {
        dest[i].isVector = true;
        dest[i].vector = newVector();
      }
      copyVector(dest[i].vector, src[i].vector);
    } else if (!dest[i].isVector) {
      dest[i].cid = src[i].cid;
    }
  }
}

// Makes the inner vectors for all bytes but the last, whose entries are already leaves. <8140>
// <9FFC> creates subtrees under 0x81 to 0x9F. Each byte is treated as a range of its own.
void CMap::addCodeSpace(CMapVectorEntry *vec, uint32_t start, uint32_t end, int nBytes) {
  if (nBytes < 2) return;
  int shift = 8 * (nBytes - 1);
  uint32_t startByte = (start >> shift) & 0xFF;
  uint32_t endByte = (end >> shift) & 0xFF;
  uint32_t mask = (1u << shift) - 1;
  for (uint32_t i = startByte; i <= endByte; ++i) {
    if (!vec[i].isVector) {
      CMapVectorEntry *sub = newSubtree();
      if (!sub) return;  // an embedded CMap's subtree budget is spent
      vec[i].isVector = true;
      vec[i].vector = sub;
    }
    addCodeSpace(vec[i].vector, start & mask, end & mask, nBytes - 1);
  }
}

void CMap::addCIDs(uint32_t start, uint32_t end, int nBytes, uint32_t firstCID) {
  if (codeBudget_ < 0 || nBytes < 2 || (start >> 8) == (end >> 8) || end < start) {
    addCIDRun(start, nBytes, start & 0xFF, end & 0xFF, firstCID);
    return;
  }
  // Embedded CMaps may write one range over several upper bytes
  // (<0000> <FFFF> 0): every code from start to end, in runs of one upper
  // prefix each.
  for (uint32_t prefix = start >> 8; prefix <= (end >> 8) && codeBudget_ > 0; ++prefix) {
    --codeBudget_;  // each prefix is work, also outside the code space
    uint32_t lo = prefix == (start >> 8) ? (start & 0xFF) : 0;
    uint32_t hi = prefix == (end >> 8) ? (end & 0xFF) : 0xFF;
    uint32_t code = (prefix << 8) | lo;
    addCIDRun(code, nBytes, lo, hi, firstCID + (code - start));
  }
}

void CMap::addCIDRun(uint32_t start, int nBytes, uint32_t first, uint32_t last, uint32_t firstCID) {
  CMapVectorEntry *vec = vector_;
  for (int i = nBytes - 1; i >= 1; --i) {
    uint32_t b = (start >> (8 * i)) & 0xFF;
    if (!vec[b].isVector) return;  // outside the code space
    vec = vec[b].vector;
  }
  if (codeBudget_ >= 0) {
    if (codeBudget_ == 0 || last < first) return;
    int64_t n = static_cast<int64_t>(last - first) + 1;
    // Cuts the run to what the budget allows: with 10 left, 16 codes from 0x20 end at 0x29 and the
    // budget drops to 0.
    if (n > codeBudget_) last = first + static_cast<uint32_t>(codeBudget_) - 1;
    codeBudget_ -= n < codeBudget_ ? n : codeBudget_;
  }
  for (uint32_t b = first; b <= last; ++b) {
    // A subtree here means longer codes begin with this byte; it is kept, as overwriting the union
    // would lose it.
    if (!vec[b].isVector) {
      vec[b].cid = firstCID + (b - first);
      mapsAny_ = true;
    }
  }
}

void CMap::freeCMapVector(CMapVectorEntry *vec) {
  for (int i = 0; i < 256; ++i)
    if (vec[i].isVector) freeCMapVector(vec[i].vector);
  gFree(vec);
}

bool CMap::match(const char *collection, const char *cMapName) const {
  return collection && cMapName && collection_->cmpCString(collection) == 0 &&
         cMapName_->cmpCString(cMapName) == 0;
}

// *nUsed is the number of bytes to step over. An empty string gives 0, so a caller looping over
// text must stop by length. A string that ends inside a code uses up all its bytes and gives CID
// 0.
uint32_t CMap::getCID(const char *s, int len, int *nUsed) const {
  if (!vector_) {
    // Identity: two bytes, high first; a lone last byte is used up as CID 0.
    if (len < 2) {
      *nUsed = len > 0 ? len : 0;
      return 0;
    }
    *nUsed = 2;
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 8) |
           static_cast<unsigned char>(s[1]);
  }
  const CMapVectorEntry *vec = vector_;
  int n = 0;
  while (n < len) {
    const CMapVectorEntry &e = vec[static_cast<unsigned char>(s[n++])];
    if (!e.isVector) {
      *nUsed = n;
      return e.cid;
    }
    vec = e.vector;
  }
  *nUsed = len > 0 ? len : 0;
  return 0;
}

//------------------------------------------------------------------------

CMapCache::CMapCache(EngineSettings *owner) : owner_(owner) {}

CMapCache::~CMapCache() = default;

CMap *CMapCache::getCMap(const char *collection, const char *cMapName) {
  if (!collection || !cMapName) return nullptr;
  for (int i = 0; i < kSize; ++i) {
    if (cache_[i] && cache_[i]->match(collection, cMapName)) {
      // Moves the hit to the front and keeps the others in order: a hit on C in A B C D gives C A
      // B D. The last slot is thus the least recently used.
      std::rotate(cache_, cache_ + i, cache_ + i + 1);
      return cache_[0].shareRaw();
    }
  }
  // Parsing can call getCMap again through "usecmap" and reorder the slots, so room is made only
  // afterwards. A failed parse is not remembered and is tried again next time.
  SharedRef<CMap> cmap = SharedRef<CMap>::adopt(CMap::parse(this, collection, cMapName));
  if (!cmap) return nullptr;
  std::move_backward(cache_, cache_ + kSize - 1, cache_ + kSize);  // the oldest goes
  // The copy gives the cache its own reference, and release then hands the original one to the
  // caller.
  cache_[0] = cmap;
  return cmap.release();
}
