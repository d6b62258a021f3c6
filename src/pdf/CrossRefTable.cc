#include "pdf/CrossRefTable.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "pdf/PdfParser.h"
#include "pdf/PdfTokenizer.h"
#include "stream/EmbedStream.h"
#include "stream/Stream.h"
#include "util/SharedRef.h"
#include "util/GMem.h"
#include "util/Wipe.h"

namespace {

constexpr int kMinMaxEntries = 1 << 23;
constexpr int kMaxFetchDepth = 64;
// The scan parses the dictionary after "trailer" or after an "n g obj" line
// (looking for the dictionary of a cross-reference stream) within this many
// bytes,
constexpr uint32_t kScanObjectWindow = 1 << 16;
// and parses at most this many bytes in all for each kind, so that a file of
// many such lines is scanned in linear time.
constexpr int64_t kScanParseBudget = 32 << 20;

std::atomic<LinearizationSwitch> linearizationSwitch{nullptr};

// The switch that makes the reader use the linearization dictionary (on when
// no settings have installed theirs, as in fresh settings).
bool processLinearizedSetting() {
  LinearizationSwitch readSwitch = linearizationSwitch.load();
  return readSwitch ? readSwitch() : true;
}

PdfObject *nullObject(PdfObject *obj) {
  obj->initNull();
  return obj;
}

bool isXrefSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Counts the nested fetches of one table; a fetch past the limit gives null.
class FetchDepthGuard {
 public:
  explicit FetchDepthGuard(int *depth) : depth_(depth) { ++*depth_; }
  ~FetchDepthGuard() { --*depth_; }
  bool tooDeep() const { return *depth_ > kMaxFetchDepth; }

 private:
  int *depth_;
};

}  // namespace

void setLinearizationSwitch(LinearizationSwitch readSwitch) {
  linearizationSwitch.store(readSwitch);
}

//------------------------------------------------------------------------
// construction
//------------------------------------------------------------------------

CrossRefTable::CrossRefTable(BaseStream *strA, Blank) : str(strA) {}

CrossRefTable::CrossRefTable(BaseStream *strA) : CrossRefTable(strA, Blank{}) {
  trailerDict.initNull();
  start = str->getStartOffset();
  str->setPosition(0, -1);
  streamEnd = str->getPosition();
  // Offsets are 32-bit; more entries than bytes in the file (or 2^23, for
  // small files) would be a table made up by the file.
  maxEntries = streamEnd > (uint32_t)kMinMaxEntries
                   ? (int)std::min<uint32_t>(streamEnd, INT_MAX / (int)sizeof(CrossRefEntry))
                   : kMinMaxEntries;
  str->setPosition(start, 0);

  if (processLinearizedSetting()) readLinearization();

  bool rebuilt = false;
  uint32_t pos = findStartXref();
  if (pos == 0) {
    rebuilt = true;
    if (!reconstruct()) {
      ok = false;
      errCode = 3;
      return;
    }
  } else {
    while (readSection(&pos, false)) {
    }
    if (!ok) {
      rebuilt = true;
      if (!reconstruct()) {
        ok = false;
        errCode = 3;
        return;
      }
    }
  }

  ScopedPdfObject root;
  bool haveRoot = false;
  if (trailerDict.isDict()) {
    if (trailerDict.dictLookupNF("Root", &root)->isRef()) {
      rootNum = root.getRefNum();
      rootGen = root.getRefGen();
      haveRoot = true;
    }
    root.free();
  }
  if (!haveRoot) {
    // The scan runs once: after it the root is the one it found.
    if (rebuilt || !reconstruct()) {
      ok = false;
      errCode = 3;
      return;
    }
  }

  if (linearized && linearizedN > size) {
    linearized = false;
    linearizationStale = false;
  }

  trailerDict.getDict()->setXRef(this);
}

CrossRefTable::~CrossRefTable() {
  // The attachment releases its objects while the table still stands.
  attachment.reset();
  gFree(entries);
  trailerDict.free();
  objStrCache.clear();
  secureWipeValue(fileKey);
}

DocumentAttachment *CrossRefTable::getAttachment(DocumentAttachment *(*make)()) {
  std::call_once(attachmentMade, [&] { attachment.reset(make()); });
  return attachment.get();
}

std::unique_ptr<PdfParser> CrossRefTable::makeParser(uint64_t pos, bool limited, uint32_t length,
                                                     CrossRefTable *xref, bool allowStreams) {
  if (pos > streamEnd) pos = streamEnd;
  ScopedPdfObject dictObj;
  dictObj.initNull();
  Stream *sub = str->makeSubstream((uint32_t)pos, limited, length, &dictObj);
  // The tokenizer owns the substream and the parser the tokenizer, also when
  // their construction fails.
  return std::make_unique<PdfParser>(xref, new PdfTokenizer(nullptr, sub), allowStreams);
}

bool CrossRefTable::growTo(int64_t newSize) {
  if (newSize <= size) return true;
  if (newSize > maxEntries) return false;
  entries = (CrossRefEntry *)gReallocArray(entries, (int)newSize, sizeof(CrossRefEntry));
  for (int i = size; i < (int)newSize; ++i) {
    entries[i].offset = 0xffffffffu;
    entries[i].gen = 0;
    entries[i].type = xrefEntryFree;
  }
  size = (int)newSize;
  return true;
}

//------------------------------------------------------------------------
// linearization dictionary
//------------------------------------------------------------------------

void CrossRefTable::readLinearization() {
  char buf[1024];
  int n = 0;
  str->setPosition(start, 0);
  while (n < 1023) {
    int c = str->readByte();
    if (c < 0) break;
    buf[n++] = (char)c;
  }
  buf[n] = '\0';
  str->setPosition(start, 0);

  const char *match = strstr(buf, "Linearized");
  if (!match) return;
  // The nearest "obj" before the match, then the first "<<" after it.
  const char *obj = nullptr;
  for (long i = (long)(match - buf) - 3; i >= 0; --i) {
    if (!strncmp(buf + i, "obj", 3)) {
      obj = buf + i;
      break;
    }
  }
  if (!obj) return;
  const char *dictStart = strstr(obj, "<<");
  if (!dictStart) return;

  std::unique_ptr<PdfParser> parser =
      makeParser((uint64_t)start + (dictStart - buf), false, 0, nullptr, true);
  ScopedPdfObject dict, nObj, hObj, oObj, lObj;
  parser->readObject(&dict);
  parser.reset();
  if (dict.isDict()) {
    dict.dictLookupNF("N", &nObj);
    dict.dictLookupNF("H", &hObj);
    dict.dictLookupNF("O", &oObj);
    dict.dictLookupNF("L", &lObj);
    // Without usable N, O and L the file is read as not linearized.
    if (nObj.isInt() && nObj.getInt() >= 1 && nObj.getInt() <= maxEntries && oObj.isInt() &&
        lObj.isInt() && hObj.isArray()) {
      linearized = true;
      linearizedN = nObj.getInt();
      for (int i = 0; i + 1 < hObj.arrayGetLength(); i += 2) {
        ScopedPdfObject a, b;
        hObj.arrayGetNF(i, &a);
        hObj.arrayGetNF(i + 1, &b);
        hintRanges.push_back({a.isInt() ? a.getInt() : 0, b.isInt() ? b.getInt() : 0});
        a.free();
        b.free();
      }
      pageObjects.assign(linearizedN, 0);
      pageObjects[0] = oObj.getInt();
      fileLength = streamEnd;
      linearizationStale = (int64_t)fileLength != (int64_t)lObj.getInt();
    }
    nObj.free();
    hObj.free();
    oObj.free();
    lObj.free();
  }
  dict.free();
  str->setPosition(start, 0);
}

//------------------------------------------------------------------------
// the section chain
//------------------------------------------------------------------------

uint32_t CrossRefTable::findStartXref() {
  char buf[1025];
  str->setPosition(1024, -1);
  int n = 0;
  while (n < 1024) {
    int c = str->readByte();
    if (c < 0) break;
    buf[n++] = (char)c;
  }
  buf[n] = '\0';

  int i;
  for (i = n - 9; i >= 0; --i) {
    if (!memcmp(buf + i, "startxref", 9)) break;
  }
  if (i < 0) return 0;
  const char *p = buf + i + 9;
  while (isXrefSpace((unsigned char)*p)) ++p;
  // At most 10 digits, in 64 bits; an offset past the data means "rebuild".
  uint64_t offset = 0;
  for (int digits = 0; digits < 10 && *p >= '0' && *p <= '9'; ++digits, ++p) {
    offset = offset * 10 + (uint64_t)(*p - '0');
  }
  if ((uint64_t)start + offset >= streamEnd) return 0;
  lastXRefPos = (uint32_t)offset;
  return lastXRefPos;
}

// Reads the section at *pos; returns true when a "Prev" follows (with *pos
// updated).  A section already read ends the chain.
bool CrossRefTable::readSection(uint32_t *pos, bool streamOnly) {
  // A chain that returns to a section already read ends there.
  if (std::find(visitedSections.begin(), visitedSections.end(), *pos) != visitedSections.end()) {
    return false;
  }
  visitedSections.push_back(*pos);
  if ((uint64_t)start + *pos >= streamEnd) {
    ok = false;
    return false;
  }

  std::unique_ptr<PdfParser> parser = makeParser((uint64_t)start + *pos, false, 0, nullptr, true);
  bool more = false;
  ScopedPdfObject obj;
  parser->readObject(&obj);
  if (obj.isCmd("xref") && !streamOnly) {
    obj.free();
    more = readTable(parser.get(), pos);
  } else if (obj.isInt()) {
    ScopedPdfObject gen, cmd, stream;
    obj.free();
    if (parser->readObject(&gen)->isInt() && parser->readObject(&cmd)->isCmd("obj") &&
        parser->readObject(&stream)->isStream()) {
      more = readStream(&stream, pos);
    } else {
      ok = false;
    }
    gen.free();
    cmd.free();
    stream.free();
  } else {
    obj.free();
    ok = false;
  }
  parser.reset();
  return ok && more;
}

bool CrossRefTable::readTable(PdfParser *parser, uint32_t *pos) {
  ScopedPdfObject obj;
  for (;;) {
    parser->readObject(&obj);
    if (obj.isCmd("trailer")) {
      obj.free();
      break;
    }
    if (!obj.isInt()) {
      obj.free();
      ok = false;
      return false;
    }
    int64_t first = obj.getInt();
    obj.free();
    if (!parser->readObject(&obj)->isInt()) {
      obj.free();
      ok = false;
      return false;
    }
    int64_t n = obj.getInt();
    obj.free();
    if (first < 0 || n < 0 || first + n > INT_MAX) {
      ok = false;
      return false;
    }
    if (first + n > size) {
      int64_t newSize = size ? 2 * (int64_t)size : 1024;
      while (newSize < first + n) newSize *= 2;
      if (first + n > maxEntries) {
        ok = false;
        return false;
      }
      if (!growTo(std::min<int64_t>(newSize, maxEntries))) {
        ok = false;
        return false;
      }
    }
    for (int64_t i = first; i < first + n; ++i) {
      ScopedPdfObject offObj, genObj, typeObj;
      bool lineOk = parser->readObject(&offObj)->isInt() && parser->readObject(&genObj)->isInt() &&
                    parser->readObject(&typeObj)->isCmd();
      CrossRefEntry e;
      if (lineOk) {
        e.offset = (uint32_t)offObj.getInt();
        e.gen = genObj.getInt();
        if (typeObj.isCmd("n")) {
          e.type = xrefEntryUncompressed;
          // A negative offset cannot point into the file.
          if (offObj.getInt() < 0) lineOk = false;
        } else if (typeObj.isCmd("f")) {
          e.type = xrefEntryFree;
        } else {
          lineOk = false;
        }
      }
      offObj.free();
      genObj.free();
      typeObj.free();
      if (!lineOk) {
        ok = false;
        return false;
      }
      // A subsection "1 n" whose first line is the head of the free list
      // ("0000000000 65535 f") is numbered one too high.
      if (i == 1 && first == 1 && e.offset == 0 && e.gen == 65535 && e.type == xrefEntryFree) {
        first = 0;
        i = 0;
      }
      if (isUnset((int)i)) entries[i] = e;
    }
  }

  if (!parser->readObject(&obj)->isDict()) {
    obj.free();
    ok = false;
    return false;
  }
  bool more = false;
  ScopedPdfObject prev;
  obj.dictLookupNF("Prev", &prev);
  if (prev.isInt() && prev.getInt() >= 0) {
    *pos = (uint32_t)prev.getInt();
    more = true;
  } else if (prev.isRef() && prev.getRefNum() >= 0) {
    // Damaged files write the offset as a reference.
    *pos = (uint32_t)prev.getRefNum();
    more = true;
  }
  prev.free();

  ScopedPdfObject xrefStm;
  obj.dictLookupNF("XRefStm", &xrefStm);
  if (trailerDict.isNull()) {
    obj.moveTo(&trailerDict);  // the newest trailer is kept
  } else {
    obj.free();
  }
  if (xrefStm.isInt() && xrefStm.getInt() >= 0) {
    // A hybrid file: the stream's entries fill what the table left unset;
    // its own "Prev" is not followed.
    uint32_t streamPos = (uint32_t)xrefStm.getInt();
    readSection(&streamPos, true);
    if (!ok) more = false;
  }
  xrefStm.free();
  return more;
}

bool CrossRefTable::readStream(PdfObject *xrefStream, uint32_t *pos) {
  PdfDictionary *dict = xrefStream->getStream()->getDictionary();
  ScopedPdfObject obj, idx;
  int w[3];

  if (!dict->lookupNF("Size", &obj)->isInt() || obj.getInt() < 0) {
    obj.free();
    ok = false;
    return false;
  }
  int newSize = obj.getInt();
  obj.free();
  if (newSize > size && !growTo(newSize)) {
    ok = false;
    return false;
  }

  if (!dict->lookupNF("W", &obj)->isArray() || obj.arrayGetLength() < 3) {
    obj.free();
    ok = false;
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    ScopedPdfObject wi;
    bool good = obj.arrayGet(i, &wi)->isInt() && wi.getInt() >= 0 && wi.getInt() <= 4;
    if (good) w[i] = wi.getInt();
    wi.free();
    if (!good) {
      obj.free();
      ok = false;
      return false;
    }
  }
  obj.free();

  Stream *s = xrefStream->getStream();
  s->reset();
  bool good = true;
  if (dict->lookupNF("Index", &idx)->isArray()) {
    for (int i = 0; good && i + 1 < idx.arrayGetLength(); i += 2) {
      ScopedPdfObject a, b;
      if (!idx.arrayGet(i, &a)->isInt() || a.getInt() < 0 || !idx.arrayGet(i + 1, &b)->isInt() ||
          b.getInt() < 0) {
        good = false;
      } else {
        good = readStreamSection(s, w, a.getInt(), b.getInt());
      }
      a.free();
      b.free();
    }
  } else {
    good = readStreamSection(s, w, 0, newSize);
  }
  idx.free();
  s->close();
  if (!good) {
    ok = false;
    return false;
  }

  bool more = false;
  if (dict->lookupNF("Prev", &obj)->isInt() && obj.getInt() >= 0) {
    *pos = (uint32_t)obj.getInt();
    more = true;
  }
  obj.free();
  if (trailerDict.isNull()) {
    trailerDict.free();
    trailerDict.initDict(dict);
  }
  return more;
}

bool CrossRefTable::readStreamSection(Stream *s, const int *w, int first, int count) {
  if ((int64_t)first + count > INT_MAX) return false;
  if (first + count > size) {
    int64_t newSize = size ? 2 * (int64_t)size : 1024;
    while (newSize < (int64_t)first + count) newSize *= 2;
    if (first + count > maxEntries) return false;
    if (!growTo(std::min<int64_t>(newSize, maxEntries))) return false;
  }
  for (int i = first; i < first + count; ++i) {
    uint32_t field[3];
    for (int f = 0; f < 3; ++f) {
      uint32_t v = 0;
      for (int k = 0; k < w[f]; ++k) {
        int c = s->readByte();
        if (c < 0) return false;
        v = (v << 8) | (uint32_t)c;
      }
      field[f] = v;
    }
    if (w[0] == 0) field[0] = 1;
    if (!isUnset(i)) continue;
    switch (field[0]) {
      case 0:
        entries[i] = {field[1], (int)field[2], xrefEntryFree};
        break;
      case 1:
        entries[i] = {field[1], (int)field[2], xrefEntryUncompressed};
        break;
      case 2:
        entries[i] = {field[1], (int)field[2], xrefEntryCompressed};
        break;
      default:
        return false;
    }
  }
  return true;
}

//------------------------------------------------------------------------
// reconstruction
//------------------------------------------------------------------------

// The scan reads the file line by line (at most 255 bytes a line) and
// records every "n g obj" header, every "endstream" line and the last
// dictionary whose "Root" is a reference ("trailer" dictionaries, and, until
// one is found, the dictionaries of cross-reference streams).  When no such
// dictionary survives, the last object whose dictionary has /Type /Catalog
// becomes the root.
bool CrossRefTable::reconstruct() {
  gFree(entries);
  entries = nullptr;
  size = 0;
  streamEnds.clear();
  linearizationStale = false;
  objStrCache.clear();

  str->reset();
  bool rootFound = false;
  // Trailers and object dictionaries draw on budgets of their own, so that
  // many broken objects cannot hide the trailer.
  int64_t trailerBudget = kScanParseBudget;
  int64_t objectBudget = kScanParseBudget;
  int catalog[2] = {-1, -1};
  char buf[256];
  uint32_t pos = str->getPosition();
  if (!str->readLine(buf, sizeof buf)) return false;
  do {
    const char *p = buf;
    while (*p && PdfTokenizer::isWhitespace((unsigned char)*p)) ++p;

    if (!strncmp(p, "trailer", 7)) {
      if (scanRootDict((uint64_t)pos + (uint64_t)(p + 7 - buf), &trailerBudget)) rootFound = true;
    } else if (strstr(buf, "obj") && *p >= '0' && *p <= '9') {
      const char *q = p;
      int64_t num = 0;
      while (*q >= '0' && *q <= '9' && num <= INT_MAX) num = num * 10 + (*q++ - '0');
      bool good = num > 0 && num <= INT_MAX && (*q < '0' || *q > '9');
      int64_t gen = 0;
      if (good) {
        good = PdfTokenizer::isWhitespace((unsigned char)*q);
        while (*q && PdfTokenizer::isWhitespace((unsigned char)*q)) ++q;
      }
      if (good) {
        good = *q >= '0' && *q <= '9';
        while (*q >= '0' && *q <= '9' && gen <= INT_MAX) gen = gen * 10 + (*q++ - '0');
        good = good && gen <= INT_MAX;
      }
      if (good) {
        good = PdfTokenizer::isWhitespace((unsigned char)*q);
        while (*q && PdfTokenizer::isWhitespace((unsigned char)*q)) ++q;
        good = good && !strncmp(q, "obj", 3);
      }
      if (good) {
        q += 3;
        if (!rootFound) {
          // Only a dictionary can carry the root; it starts on this line or
          // the next.
          const char *r = q;
          while (*r && PdfTokenizer::isWhitespace((unsigned char)*r)) ++r;
          if ((!*r || !strncmp(r, "<<", 2)) &&
              scanRootDict((uint64_t)pos + (uint64_t)(q - buf), &objectBudget,
                           static_cast<int>(num), static_cast<int>(gen), catalog)) {
            rootFound = true;
          }
        }
        // An object number past the cap is a stray line, not a reason to
        // give up the scan.
        bool inTable = num < size;
        if (!inTable) {
          int64_t newSize = (num + 256) & ~(int64_t)255;
          inTable = newSize <= maxEntries && growTo(newSize);
        }
        if (inTable) {
          CrossRefEntry &e = entries[num];
          if (e.type == xrefEntryFree || e.gen <= gen) {
            e.offset = pos - start;
            e.gen = (int)gen;
            e.type = xrefEntryUncompressed;
          }
        }
      }
    } else if (!strncmp(p, "endstream", 9)) {
      streamEnds.push_back(pos);
    }
    pos = str->getPosition();
  } while (str->readLine(buf, sizeof buf));
  if (!rootFound && catalog[0] > 0) {
    rootNum = catalog[0];
    rootGen = catalog[1];
    trailerDict.free();
    trailerDict.initDict(this);
    PdfObject ref;
    ref.initRef(rootNum, rootGen);
    trailerDict.dictAdd(gCopyString("Root"), &ref);
    rootFound = true;
  }
  if (rootFound) ok = true;
  return rootFound;
}

// Parses the object at pos (within a window, and while the scan's budget
// lasts); a dictionary whose "Root" is a reference gives the root and
// becomes the trailer.
bool CrossRefTable::scanRootDict(uint64_t pos, int64_t *budget, int objNum, int objGen,
                                 int *catalog) {
  if (*budget <= 0) return false;
  std::unique_ptr<PdfParser> parser = makeParser(pos, true, kScanObjectWindow, nullptr, false);
  ScopedPdfObject dict, root, type;
  bool found = false;
  if (parser->readObject(&dict)->isDict() && dict.dictLookupNF("Root", &root)->isRef()) {
    rootNum = root.getRefNum();
    rootGen = root.getRefGen();
    trailerDict.free();
    dict.moveTo(&trailerDict);
    found = true;
  } else if (catalog && dict.isDict() && dict.dictLookupNF("Type", &type)->isName("Catalog")) {
    catalog[0] = objNum;
    catalog[1] = objGen;
  }
  type.free();
  root.free();
  dict.free();
  Stream *s = parser->getStream();
  int64_t used = s ? (int64_t)s->getPosition() - (int64_t)pos : 0;
  *budget -= used > 0 ? used : 1;
  parser.reset();
  return found;
}

bool CrossRefTable::getStreamEnd(uint32_t pos, uint32_t *end) const {
  if (streamEnds.empty() || pos > streamEnds.back()) return false;
  *end = *std::lower_bound(streamEnds.begin(), streamEnds.end(), pos);
  return true;
}

//------------------------------------------------------------------------
// fetch
//------------------------------------------------------------------------

PdfObject *CrossRefTable::fetch(int num, int gen, PdfObject *out) {
  FetchDepthGuard guard(&fetchDepth);
  if (guard.tooDeep() || num < 0 || num >= size) return nullObject(out);
  const CrossRefEntry e = entries[num];

  if (e.type == xrefEntryUncompressed && e.gen == gen) {
    std::unique_ptr<PdfParser> parser =
        makeParser((uint64_t)start + e.offset, false, 0, this, true);
    ScopedPdfObject n1, n2, cmd;
    if (parser->readObject(&n1)->isInt() && n1.getInt() == num &&
        parser->readObject(&n2)->isInt() && n2.getInt() == gen &&
        parser->readObject(&cmd)->isCmd("obj")) {
      if (encrypted) {
        parser->readObject(out, fileKey, encAlgorithm, keyLength, num, gen);
      } else {
        parser->readObject(out, nullptr, encryptRC4, 0, num, gen);
      }
    } else {
      out->initNull();
    }
    return out;
  }

  if (e.type == xrefEntryCompressed && gen == 0) {
    int objStrNum = (int)e.offset;
    auto hit = std::find_if(objStrCache.begin(), objStrCache.end(),
                            [&](const auto &s) { return s->getObjStrNum() == objStrNum; });
    if (hit != objStrCache.end()) {
      std::rotate(objStrCache.begin(), hit, hit + 1);
    } else {
      // An object stream that is being read cannot hold its own pieces.
      if (std::find(objStrBuilding.begin(), objStrBuilding.end(), objStrNum) !=
          objStrBuilding.end()) {
        return nullObject(out);
      }
      objStrBuilding.push_back(objStrNum);
      struct PopBuilding {
        std::vector<int> *building;
        ~PopBuilding() { building->pop_back(); }
      } popBuilding{&objStrBuilding};
      auto fresh = std::make_unique<CompressedObjectStream>(this, objStrNum);
      // Built into a local first, then swapped in: a nested read during the
      // build may have changed the cache.
      if (objStrCache.size() >= kObjStrCacheSize) objStrCache.pop_back();
      objStrCache.insert(objStrCache.begin(), std::move(fresh));
    }
    return objStrCache.front()->getObject(e.gen, num, out);
  }

  return nullObject(out);
}

PdfObject *CrossRefTable::getDocInfo(PdfObject *out) {
  if (!trailerDict.isDict()) return nullObject(out);
  return trailerDict.dictLookup("Info", out);
}

//------------------------------------------------------------------------
// encryption and permissions
//------------------------------------------------------------------------

void CrossRefTable::setEncryption(int permFlagsA, bool ownerPasswordOkA,
                                  const unsigned char *fileKeyA, int keyLengthA, int encVersionA,
                                  int encRevisionA, EncryptionAlgorithm encAlgorithmA) {
  encrypted = true;
  permFlags = permFlagsA;
  ownerPasswordOk = ownerPasswordOkA;
  keyLength = keyLengthA < 0 ? 0 : keyLengthA > 16 ? 16 : keyLengthA;
  memcpy(fileKey, fileKeyA, keyLength);
  encVersion = encVersionA;
  encRevision = encRevisionA;
  encAlgorithm = encAlgorithmA;
  objStrCache.clear();  // objects read before now were read without the key
}

bool CrossRefTable::mayPrint(bool ignoreOwnerPW) const {
  return (!ignoreOwnerPW && ownerPasswordOk) || (permFlags & 0x4);
}

bool CrossRefTable::isPrintLimited(bool ignoreOwnerPW) const {
  if (!ignoreOwnerPW && ownerPasswordOk) return false;
  return encRevision >= 3 && !(permFlags & 0x800);
}

bool CrossRefTable::mayChange(bool ignoreOwnerPW) const {
  return (!ignoreOwnerPW && ownerPasswordOk) || (permFlags & 0x8);
}

bool CrossRefTable::mayCopy(bool ignoreOwnerPW) const {
  return (!ignoreOwnerPW && ownerPasswordOk) || (permFlags & 0x10);
}

bool CrossRefTable::mayAddNotes(bool ignoreOwnerPW) const {
  return (!ignoreOwnerPW && ownerPasswordOk) || (permFlags & 0x20);
}

bool CrossRefTable::mayFillForm(bool ignoreOwnerPW) const {
  if (!ignoreOwnerPW && ownerPasswordOk) return true;
  return (permFlags & 0x20) && (encRevision < 3 || (permFlags & 0x100));
}

bool CrossRefTable::mayExtractForAccessibility(bool ignoreOwnerPW) const {
  if (!ignoreOwnerPW && ownerPasswordOk) return true;
  return encRevision < 3 || (permFlags & 0x200);
}

bool CrossRefTable::mayAssemble(bool ignoreOwnerPW) const {
  if (!ignoreOwnerPW && ownerPasswordOk) return true;
  return (permFlags & 0x8) && (encRevision < 3 || (permFlags & 0x400));
}

//------------------------------------------------------------------------
// linearization hints
//------------------------------------------------------------------------

uint32_t readHintBits(uint64_t pos, int width, const unsigned char *bytes) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i, ++pos) {
    v = (v << 1) | ((bytes[pos >> 3] >> (7 - (pos & 7))) & 1);
  }
  return v;
}

int CrossRefTable::getPageObjectNum(int i) const {
  if (i < 1 || i > (int)pageObjects.size()) return 0;
  return pageObjects[i - 1];
}

int CrossRefTable::findPageIndex(int num) const {
  for (size_t i = 0; i < pageObjects.size(); ++i) {
    if (pageObjects[i] == num) return (int)i + 1;
  }
  return 0;
}

bool CrossRefTable::readLinearizationHints(uint32_t startOffset) {
  auto reject = [this]() {
    linearized = false;
    linearizationStale = false;
    return false;
  };
  auto isPage = [this](int num) {
    ScopedPdfObject obj;
    bool page = fetch(num, 0, &obj)->isDict("Page");
    obj.free();
    return page;
  };

  // Without a hint table the pages after the first cannot be found.
  if (hintRanges.empty()) return reject();
  for (const HintRange &range : hintRanges) {
    if (range.offset < 0 || range.length < 0) return reject();
    std::unique_ptr<PdfParser> parser = makeParser((uint64_t)startOffset + (uint32_t)range.offset,
                                                   true, (uint32_t)range.length, this, true);
    ScopedPdfObject numObj, hint;
    parser->readObject(&numObj);
    parser.reset();
    if (!numObj.isInt()) {
      numObj.free();
      return reject();
    }
    fetch(numObj.getInt(), 0, &hint);
    numObj.free();
    if (!hint.isStream()) {
      hint.free();
      return reject();
    }

    Stream *s = hint.getStream();
    s->reset();
    unsigned char header[36];
    bool good = true;
    for (int i = 0; i < 36 && good; ++i) {
      int c = s->readByte();
      if (c < 0) {
        good = false;
      } else {
        header[i] = (unsigned char)c;
      }
    }
    uint32_t leastObjs = 0;
    int width = 0;
    if (good) {
      leastObjs = makeU32BE(header);
      uint32_t firstPageLoc = makeU32BE(header + 4);
      width = (int16_t)makeU16BE(header + 8);
      good = width >= 0 && width <= 32 && makeU16BE(header + 34) != 1 && firstPageLoc <= fileLength;
    }
    if (!good) {
      s->close();
      hint.free();
      return reject();
    }

    if (!isPage(pageObjects[0])) {
      linearized = false;
      s->close();
      hint.free();
      continue;
    }

    // The entries: width bits per page, whole bytes at a time when the
    // width allows.
    int n = linearizedN;
    std::vector<uint32_t> entryValues(n, 0);
    if (width % 8 == 0) {
      for (int i = 0; i < n && good; ++i) {
        uint32_t v = 0;
        for (int k = 0; k < width / 8; ++k) {
          int c = s->readByte();
          if (c < 0) {
            good = false;
            break;
          }
          v = (v << 8) | (uint32_t)c;
        }
        entryValues[i] = v;
      }
    } else {
      uint64_t bytes = ((uint64_t)n * (uint64_t)width + 7) / 8;
      std::vector<unsigned char> table(bytes);
      for (uint64_t i = 0; i < bytes && good; ++i) {
        int c = s->readByte();
        if (c < 0) {
          good = false;
        } else {
          table[i] = (unsigned char)c;
        }
      }
      for (int i = 0; i < n && good; ++i) {
        entryValues[i] = readHintBits((uint64_t)i * width, width, table.data());
      }
    }
    s->close();
    hint.free();
    if (!good) return reject();

    // Pages 2 to N hold the objects from 1 on, in page order.
    int64_t running = 1;
    for (int i = 1; i < n; ++i) {
      if (running >= size || !isPage((int)running)) {
        linearized = false;
        break;
      }
      pageObjects[i] = (int)running;
      running += (int64_t)leastObjs + entryValues[i];
    }
  }
  return true;
}

//------------------------------------------------------------------------
// CompressedObjectStream
//------------------------------------------------------------------------

// Starts from the empty stream, so that a throw while the objects are read
// runs the destructor, which frees the objects read so far.
CompressedObjectStream::CompressedObjectStream(CrossRefTable *xref, int objStrNumA)
    : CompressedObjectStream(objStrNumA) {
  // The object stream itself must be stored plainly, else it could be asked
  // to hold itself.
  if (objStrNum < 0 || objStrNum >= xref->size ||
      xref->entries[objStrNum].type != xrefEntryUncompressed) {
    return;
  }
  ScopedPdfObject strObj, nObj, firstObj;
  if (!xref->fetch(objStrNum, 0, &strObj)->isStream()) {
    strObj.free();
    return;
  }
  PdfDictionary *dict = strObj.getStream()->getDictionary();
  dict->lookup("N", &nObj);
  dict->lookup("First", &firstObj);
  bool good = nObj.isInt() && nObj.getInt() >= 1 && firstObj.isInt() && firstObj.getInt() >= 0;
  int n = good ? nObj.getInt() : 0;
  int first = good ? firstObj.getInt() : 0;
  nObj.free();
  firstObj.free();
  if (!good) {
    strObj.free();
    return;
  }

  Stream *s = strObj.getStream();
  s->reset();
  std::vector<int> offsets;
  {
    // The pairs (number, offset) fill the first "First" bytes.  The counts
    // grow as pairs are read, so a huge "N" allocates nothing.
    ScopedPdfObject none;
    none.initNull();
    // This function keeps a reference of its own: the data after the pairs
    // are read through the stream once the parser has gone.
    SharedRef<Stream> embed =
        SharedRef<Stream>::adopt(new EmbedStream(s, &none, true, (uint32_t)first));
    auto parser = std::make_unique<PdfParser>(
        xref, new PdfTokenizer(nullptr, SharedRef<Stream>(embed).release()), false);
    int last = 0;
    for (int i = 0; i < n && good; ++i) {
      ScopedPdfObject a, b;
      if (parser->readObject(&a)->isInt() && parser->readObject(&b)->isInt() && a.getInt() >= 0 &&
          b.getInt() >= last) {
        nums.push_back(a.getInt());
        offsets.push_back(b.getInt());
        last = b.getInt();
      } else {
        good = false;
      }
      a.free();
      b.free();
    }
    parser.reset();
    while (embed->readByte() >= 0) {
    }
  }
  if (!good) {
    s->close();
    strObj.free();
    clear();
    return;
  }

  // The bytes before the first object.
  for (int i = 0; i < offsets[0]; ++i) {
    if (s->readByte() < 0) break;
  }
  objs.resize(n);
  for (PdfObject &o : objs) o.initNull();
  for (int i = 0; i < n; ++i) {
    ScopedPdfObject none;
    none.initNull();
    bool limited = i < n - 1;
    uint32_t len = limited ? (uint32_t)(offsets[i + 1] - offsets[i]) : 0;
    SharedRef<Stream> embed = SharedRef<Stream>::adopt(new EmbedStream(s, &none, limited, len));
    auto parser = std::make_unique<PdfParser>(
        xref, new PdfTokenizer(nullptr, SharedRef<Stream>(embed).release()), false);
    objs[i].free();
    parser->readObject(&objs[i]);
    parser.reset();
    while (embed->readByte() >= 0) {
    }
  }
  s->close();
  strObj.free();
}

CompressedObjectStream::~CompressedObjectStream() {
  clear();
}

void CompressedObjectStream::clear() {
  for (PdfObject &o : objs) o.free();
  objs.clear();
  nums.clear();
}

PdfObject *CompressedObjectStream::getObject(int index, int num, PdfObject *out) {
  if (index < 0 || index >= (int)objs.size() || nums[index] != num) return nullObject(out);
  return objs[index].copy(out);
}
