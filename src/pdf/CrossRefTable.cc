#include "pdf/CrossRefTable.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "pdf/PdfParser.h"
#include "pdf/PdfTokenizer.h"
#include "stream/EmbedStream.h"
#include "stream/MemStream.h"
#include "stream/Stream.h"
#include "util/SharedRef.h"
#include "util/Error.h"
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

CrossRefTable::CrossRefTable(BaseStream *str, Blank) : str_(str) {}

CrossRefTable::CrossRefTable(BaseStream *str) : CrossRefTable(str, Blank{}) {
  trailerDict_.initNull();
  start_ = str_->getStartOffset();
  str_->setPosition(0, -1);
  streamEnd_ = str_->getPosition();
  // Offsets are 32-bit; more entries than bytes in the file (or 2^23, for
  // small files) would be a table made up by the file.
  maxEntries_ = streamEnd_ > static_cast<uint32_t>(kMinMaxEntries)
                    ? static_cast<int>(std::min<uint32_t>(
                          streamEnd_, INT_MAX / static_cast<int>(sizeof(CrossRefEntry))))
                    : kMinMaxEntries;
  str_->setPosition(start_, 0);

  if (processLinearizedSetting()) readLinearization();

  uint32_t pos = findStartXref();
  if (pos == 0) {
    if (!repair(CrossRefRepair::noStartXref)) return;
  } else {
    while (readSection(&pos, false)) {
    }
    if (!ok_ && !repair(CrossRefRepair::damagedSections)) return;
  }

  ScopedPdfObject root;
  bool haveRoot = false;
  if (trailerDict_.isDict()) {
    if (trailerDict_.dictLookupNF("Root", &root)->isRef()) {
      rootNum_ = root.getRefNum();
      rootGen_ = root.getRefGen();
      haveRoot = true;
    }
    root.free();
  }
  const bool rebuilt = repair_ != CrossRefRepair::none;
  if (haveRoot && !rebuilt && !rootReadable()) {
    // Offsets that miss their objects (shifted by an edit, or a table from
    // another version of the file) are found again by the scan.
    if (!repair(CrossRefRepair::rootMisplaced)) return;
  } else if (!haveRoot) {
    // The scan runs once: after it the root is the one it found.
    if (rebuilt || !repair(CrossRefRepair::noRoot)) {
      ok_ = false;
      errCode_ = 3;
      return;
    }
  }

  if (linearized_ && linearizedN_ > size_) {
    linearized_ = false;
    linearizationStale_ = false;
  }

  trailerDict_.getDict()->setXRef(this);
}

bool CrossRefTable::rootReadable() {
  if (rootNum_ < 0 || rootNum_ >= size_) return false;
  if (entries_[rootNum_].type == xrefEntryCompressed) return true;
  ScopedPdfObject root;
  return fetch(rootNum_, rootGen_, &root)->isDict();
}

CrossRefTable::~CrossRefTable() {
  // The attachment releases its objects while the table still stands.
  attachment_.reset();
  gFree(entries_);
  trailerDict_.free();
  objStrCache_.clear();
  secureWipeValue(fileKey_);
}

DocumentAttachment *CrossRefTable::getAttachment(DocumentAttachment *(*make)()) {
  std::call_once(attachmentMade_, [&] { attachment_.reset(make()); });
  return attachment_.get();
}

std::unique_ptr<PdfParser> CrossRefTable::makeParser(uint64_t pos, bool limited, uint32_t length,
                                                     CrossRefTable *xref, bool allowStreams) {
  if (pos > streamEnd_) pos = streamEnd_;
  ScopedPdfObject dictObj;
  dictObj.initNull();
  Stream *sub = str_->makeSubstream(static_cast<uint32_t>(pos), limited, length, &dictObj);
  // The tokenizer owns the substream and the parser the tokenizer, also when
  // their construction fails.
  return std::make_unique<PdfParser>(xref, new PdfTokenizer(nullptr, sub), allowStreams);
}

bool CrossRefTable::growTo(int64_t newSize) {
  if (newSize <= size_) return true;
  if (newSize > maxEntries_) return false;
  entries_ = static_cast<CrossRefEntry *>(
      gReallocArray(entries_, static_cast<int>(newSize), sizeof(CrossRefEntry)));
  for (int i = size_; i < static_cast<int>(newSize); ++i) {
    entries_[i].offset = 0xffffffffu;
    entries_[i].gen = 0;
    entries_[i].type = xrefEntryFree;
  }
  size_ = static_cast<int>(newSize);
  return true;
}

//------------------------------------------------------------------------
// linearization dictionary
//------------------------------------------------------------------------

void CrossRefTable::readLinearization() {
  char buf[1024];
  int n = 0;
  str_->setPosition(start_, 0);
  while (n < 1023) {
    int c = str_->readByte();
    if (c < 0) break;
    buf[n++] = static_cast<char>(c);
  }
  buf[n] = '\0';
  str_->setPosition(start_, 0);

  const char *match = strstr(buf, "Linearized");
  if (!match) return;
  // The nearest "obj" before the match, then the first "<<" after it.
  const char *obj = nullptr;
  for (long i = (match - buf) - 3; i >= 0; --i) {
    if (!strncmp(buf + i, "obj", 3)) {
      obj = buf + i;
      break;
    }
  }
  if (!obj) return;
  const char *dictStart = strstr(obj, "<<");
  if (!dictStart) return;

  std::unique_ptr<PdfParser> parser =
      makeParser(static_cast<uint64_t>(start_) + (dictStart - buf), false, 0, nullptr, true);
  ScopedPdfObject dict, nObj, hObj, oObj, lObj;
  parser->readObject(&dict);
  parser.reset();
  if (dict.isDict()) {
    dict.dictLookupNF("N", &nObj);
    dict.dictLookupNF("H", &hObj);
    dict.dictLookupNF("O", &oObj);
    dict.dictLookupNF("L", &lObj);
    // Without usable N, O and L the file is read as not linearized.
    if (nObj.isInt() && nObj.getInt() >= 1 && nObj.getInt() <= maxEntries_ && oObj.isInt() &&
        lObj.isInt() && hObj.isArray()) {
      linearized_ = true;
      linearizedN_ = nObj.getInt();
      for (int i = 0; i + 1 < hObj.arrayGetLength(); i += 2) {
        ScopedPdfObject a, b;
        hObj.arrayGetNF(i, &a);
        hObj.arrayGetNF(i + 1, &b);
        hintRanges_.push_back({a.isInt() ? a.getInt() : 0, b.isInt() ? b.getInt() : 0});
        a.free();
        b.free();
      }
      pageObjects_.assign(linearizedN_, 0);
      pageObjects_[0] = oObj.getInt();
      fileLength_ = streamEnd_;
      linearizationStale_ =
          static_cast<int64_t>(fileLength_) != static_cast<int64_t>(lObj.getInt());
    }
    nObj.free();
    hObj.free();
    oObj.free();
    lObj.free();
  }
  dict.free();
  str_->setPosition(start_, 0);
}

//------------------------------------------------------------------------
// the section chain
//------------------------------------------------------------------------

uint32_t CrossRefTable::findStartXref() {
  char buf[1025];
  str_->setPosition(1024, -1);
  int n = 0;
  while (n < 1024) {
    int c = str_->readByte();
    if (c < 0) break;
    buf[n++] = static_cast<char>(c);
  }
  buf[n] = '\0';

  int i;
  for (i = n - 9; i >= 0; --i) {
    if (!memcmp(buf + i, "startxref", 9)) break;
  }
  if (i < 0) return 0;
  const char *p = buf + i + 9;
  while (isXrefSpace(static_cast<unsigned char>(*p))) ++p;
  // At most 10 digits, in 64 bits; an offset past the data means "rebuild".
  uint64_t offset = 0;
  for (int digits = 0; digits < 10 && *p >= '0' && *p <= '9'; ++digits, ++p) {
    offset = offset * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (static_cast<uint64_t>(start_) + offset >= streamEnd_) return 0;
  lastXRefPos_ = static_cast<uint32_t>(offset);
  return lastXRefPos_;
}

// Reads the section at *pos; returns true when a "Prev" follows (with *pos
// updated).  A section already read ends the chain.
bool CrossRefTable::readSection(uint32_t *pos, bool streamOnly) {
  // A chain that returns to a section already read ends there.
  if (std::find(visitedSections_.begin(), visitedSections_.end(), *pos) != visitedSections_.end()) {
    return false;
  }
  visitedSections_.push_back(*pos);
  if (static_cast<uint64_t>(start_) + *pos >= streamEnd_) {
    ok_ = false;
    return false;
  }

  std::unique_ptr<PdfParser> parser =
      makeParser(static_cast<uint64_t>(start_) + *pos, false, 0, nullptr, true);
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
      ok_ = false;
    }
    gen.free();
    cmd.free();
    stream.free();
  } else {
    obj.free();
    ok_ = false;
  }
  parser.reset();
  return ok_ && more;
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
      ok_ = false;
      return false;
    }
    int64_t first = obj.getInt();
    obj.free();
    if (!parser->readObject(&obj)->isInt()) {
      obj.free();
      ok_ = false;
      return false;
    }
    int64_t n = obj.getInt();
    obj.free();
    if (first < 0 || n < 0 || first + n > INT_MAX) {
      ok_ = false;
      return false;
    }
    if (first + n > size_) {
      int64_t newSize = size_ ? 2 * static_cast<int64_t>(size_) : 1024;
      while (newSize < first + n) newSize *= 2;
      if (first + n > maxEntries_) {
        ok_ = false;
        return false;
      }
      if (!growTo(std::min<int64_t>(newSize, maxEntries_))) {
        ok_ = false;
        return false;
      }
    }
    for (int64_t i = first; i < first + n; ++i) {
      ScopedPdfObject offObj, genObj, typeObj;
      bool lineOk = parser->readObject(&offObj)->isInt() && parser->readObject(&genObj)->isInt() &&
                    parser->readObject(&typeObj)->isCmd();
      CrossRefEntry e;
      if (lineOk) {
        e.offset = static_cast<uint32_t>(offObj.getInt());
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
        ok_ = false;
        return false;
      }
      // A subsection "1 n" whose first line is the head of the free list
      // ("0000000000 65535 f") is numbered one too high.
      if (i == 1 && first == 1 && e.offset == 0 && e.gen == 65535 && e.type == xrefEntryFree) {
        first = 0;
        i = 0;
      }
      if (isUnset(static_cast<int>(i))) entries_[i] = e;
    }
  }

  if (!parser->readObject(&obj)->isDict()) {
    obj.free();
    ok_ = false;
    return false;
  }
  bool more = false;
  ScopedPdfObject prev;
  obj.dictLookupNF("Prev", &prev);
  if (prev.isInt() && prev.getInt() >= 0) {
    *pos = static_cast<uint32_t>(prev.getInt());
    more = true;
  } else if (prev.isRef() && prev.getRefNum() >= 0) {
    // Damaged files write the offset as a reference.
    *pos = static_cast<uint32_t>(prev.getRefNum());
    more = true;
  }
  prev.free();

  ScopedPdfObject xrefStm;
  obj.dictLookupNF("XRefStm", &xrefStm);
  if (trailerDict_.isNull()) {
    obj.moveTo(&trailerDict_);  // the newest trailer is kept
  } else {
    obj.free();
  }
  if (xrefStm.isInt() && xrefStm.getInt() >= 0) {
    // A hybrid file: the stream's entries fill what the table left unset;
    // its own "Prev" is not followed.
    uint32_t streamPos = static_cast<uint32_t>(xrefStm.getInt());
    readSection(&streamPos, true);
    if (!ok_) more = false;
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
    ok_ = false;
    return false;
  }
  int newSize = obj.getInt();
  obj.free();
  if (newSize > size_ && !growTo(newSize)) {
    ok_ = false;
    return false;
  }

  if (!dict->lookupNF("W", &obj)->isArray() || obj.arrayGetLength() < 3) {
    obj.free();
    ok_ = false;
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    ScopedPdfObject wi;
    bool good = obj.arrayGet(i, &wi)->isInt() && wi.getInt() >= 0 && wi.getInt() <= 4;
    if (good) w[i] = wi.getInt();
    wi.free();
    if (!good) {
      obj.free();
      ok_ = false;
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
    ok_ = false;
    return false;
  }

  bool more = false;
  if (dict->lookupNF("Prev", &obj)->isInt() && obj.getInt() >= 0) {
    *pos = static_cast<uint32_t>(obj.getInt());
    more = true;
  }
  obj.free();
  if (trailerDict_.isNull()) {
    trailerDict_.free();
    trailerDict_.initDict(dict);
  }
  return more;
}

bool CrossRefTable::readStreamSection(Stream *s, const int *w, int first, int count) {
  if (static_cast<int64_t>(first) + count > INT_MAX) return false;
  if (first + count > size_) {
    int64_t newSize = size_ ? 2 * static_cast<int64_t>(size_) : 1024;
    while (newSize < static_cast<int64_t>(first) + count) newSize *= 2;
    if (first + count > maxEntries_) return false;
    if (!growTo(std::min<int64_t>(newSize, maxEntries_))) return false;
  }
  for (int i = first; i < first + count; ++i) {
    uint32_t field[3];
    for (int f = 0; f < 3; ++f) {
      uint32_t v = 0;
      for (int k = 0; k < w[f]; ++k) {
        int c = s->readByte();
        if (c < 0) return false;
        v = (v << 8) | static_cast<uint32_t>(c);
      }
      field[f] = v;
    }
    if (w[0] == 0) field[0] = 1;
    if (!isUnset(i)) continue;
    switch (field[0]) {
      case 0:
        entries_[i] = {field[1], static_cast<int>(field[2]), xrefEntryFree};
        break;
      case 1:
        entries_[i] = {field[1], static_cast<int>(field[2]), xrefEntryUncompressed};
        break;
      case 2:
        entries_[i] = {field[1], static_cast<int>(field[2]), xrefEntryCompressed};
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
bool CrossRefTable::repair(CrossRefRepair why) {
  static const char *const kReasons[] = {"", "no startxref pointing into the file",
                                         "a damaged cross-reference section",
                                         "offsets that miss the catalog", "no root in the trailer"};
  repair_ = why;
  reportError(-1, "Damaged cross-reference data (%s): rebuilding the table from the file",
              kReasons[static_cast<int>(why)]);
  if (reconstruct()) return true;
  ok_ = false;
  errCode_ = 3;
  return false;
}

bool CrossRefTable::reconstruct() {
  gFree(entries_);
  entries_ = nullptr;
  size_ = 0;
  streamEnds_.clear();
  linearizationStale_ = false;
  objStrCache_.clear();
  scannedObjStreams_.clear();

  str_->reset();
  bool rootFound = false;
  // Trailers and object dictionaries draw on budgets of their own, so that
  // many broken objects cannot hide the trailer.
  int64_t trailerBudget = kScanParseBudget;
  int64_t objectBudget = kScanParseBudget;
  int catalog[2] = {-1, -1};
  // The object whose header was read last (-1 after its stream ended), the
  // lines read since, and the object streams met.
  int lastObjNum = -1;
  int lastObjLines = 0;
  std::vector<int> objStreams;
  char buf[256];
  uint32_t pos = str_->getPosition();
  if (!str_->readLine(buf, sizeof buf)) return false;
  do {
    const char *p = buf;
    while (*p && PdfTokenizer::isWhitespace(static_cast<unsigned char>(*p))) ++p;

    if (!strncmp(p, "trailer", 7)) {
      if (scanRootDict(static_cast<uint64_t>(pos) + static_cast<uint64_t>(p + 7 - buf),
                       &trailerBudget))
        rootFound = true;
    } else if (strstr(buf, "obj") && *p >= '0' && *p <= '9') {
      const char *q = p;
      int64_t num = 0;
      while (*q >= '0' && *q <= '9' && num <= INT_MAX) num = num * 10 + (*q++ - '0');
      bool good = num > 0 && num <= INT_MAX && (*q < '0' || *q > '9');
      int64_t gen = 0;
      if (good) {
        good = PdfTokenizer::isWhitespace(static_cast<unsigned char>(*q));
        while (*q && PdfTokenizer::isWhitespace(static_cast<unsigned char>(*q))) ++q;
      }
      if (good) {
        good = *q >= '0' && *q <= '9';
        while (*q >= '0' && *q <= '9' && gen <= INT_MAX) gen = gen * 10 + (*q++ - '0');
        good = good && gen <= INT_MAX;
      }
      if (good) {
        good = PdfTokenizer::isWhitespace(static_cast<unsigned char>(*q));
        while (*q && PdfTokenizer::isWhitespace(static_cast<unsigned char>(*q))) ++q;
        good = good && !strncmp(q, "obj", 3);
      }
      if (good) {
        q += 3;
        if (!rootFound) {
          // Only a dictionary can carry the root; it starts on this line or
          // the next.
          const char *r = q;
          while (*r && PdfTokenizer::isWhitespace(static_cast<unsigned char>(*r))) ++r;
          if ((!*r || !strncmp(r, "<<", 2)) &&
              scanRootDict(static_cast<uint64_t>(pos) + static_cast<uint64_t>(q - buf),
                           &objectBudget, static_cast<int>(num), static_cast<int>(gen), catalog)) {
            rootFound = true;
          }
        }
        // An object number past the cap is a stray line, not a reason to
        // give up the scan.
        bool inTable = num < size_;
        if (!inTable) {
          int64_t newSize = (num + 256) & ~static_cast<int64_t>(255);
          inTable = newSize <= maxEntries_ && growTo(newSize);
        }
        if (inTable) {
          CrossRefEntry &e = entries_[num];
          if (e.type == xrefEntryFree || e.gen <= gen) {
            e.offset = pos - start_;
            e.gen = static_cast<int>(gen);
            e.type = xrefEntryUncompressed;
          }
        }
        lastObjNum = inTable ? static_cast<int>(num) : -1;
        lastObjLines = 0;
      }
    } else if (!strncmp(p, "endstream", 9)) {
      streamEnds_.push_back(pos);
      lastObjNum = -1;
    }
    // An object stream's dictionary names its type within a few lines of
    // the object's header.
    if (lastObjNum > 0 && lastObjLines++ < 4 && strstr(buf, "/ObjStm") &&
        (objStreams.empty() || objStreams.back() != lastObjNum)) {
      objStreams.push_back(lastObjNum);
    }
    pos = str_->getPosition();
  } while (str_->readLine(buf, sizeof buf));
  indexObjectStreams(objStreams, rootFound ? nullptr : catalog);
  scannedObjStreams_ = std::move(objStreams);
  if (!rootFound && catalog[0] > 0) {
    rootNum_ = catalog[0];
    rootGen_ = catalog[1];
    trailerDict_.free();
    trailerDict_.initDict(this);
    ScopedPdfObject ref;
    ref.initRef(rootNum_, rootGen_);
    trailerDict_.dictAdd(gCopyString("Root"), &ref);
    rootFound = true;
  }
  if (rootFound) ok_ = true;
  return rootFound;
}

// Members of the object streams met by the scan get entries where no plain
// object of their number was found.  Without a root yet, the last member
// whose dictionary has /Type /Catalog is taken when no plain object was.
void CrossRefTable::indexObjectStreams(const std::vector<int> &objStreams, int *catalog) {
  int memberCatalog[2] = {-1, -1};
  for (int objStrNum : objStreams) {
    if (objStrNum >= size_ || entries_[objStrNum].type != xrefEntryUncompressed) continue;
    CompressedObjectStream members(this, objStrNum, maxEntries_);
    for (int i = 0; i < members.getCount(); ++i) {
      int num = members.getNumber(i);
      if (num <= 0 || num == objStrNum) continue;
      if (num >= size_ &&
          !growTo(std::min<int64_t>((num + 256) & ~static_cast<int64_t>(255), maxEntries_)))
        continue;
      if (num >= size_) continue;
      CrossRefEntry &e = entries_[num];
      if (e.type != xrefEntryFree) continue;  // a plain object of the number wins
      e.offset = static_cast<uint32_t>(objStrNum);
      e.gen = i;
      e.type = xrefEntryCompressed;
      if (catalog) {
        ScopedPdfObject obj, type;
        if (members.getObject(i, num, &obj)->isDict() &&
            obj.dictLookupNF("Type", &type)->isName("Catalog")) {
          memberCatalog[0] = num;
          memberCatalog[1] = 0;
        }
      }
    }
  }
  if (catalog && catalog[0] <= 0 && memberCatalog[0] > 0) {
    catalog[0] = memberCatalog[0];
    catalog[1] = memberCatalog[1];
  }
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
    rootNum_ = root.getRefNum();
    rootGen_ = root.getRefGen();
    trailerDict_.free();
    dict.moveTo(&trailerDict_);
    found = true;
  } else if (catalog && dict.isDict() && dict.dictLookupNF("Type", &type)->isName("Catalog")) {
    catalog[0] = objNum;
    catalog[1] = objGen;
  }
  type.free();
  root.free();
  dict.free();
  Stream *s = parser->getStream();
  int64_t used = s ? static_cast<int64_t>(s->getPosition()) - static_cast<int64_t>(pos) : 0;
  *budget -= used > 0 ? used : 1;
  parser.reset();
  return found;
}

bool CrossRefTable::getStreamEnd(uint32_t pos, uint32_t *end) const {
  if (streamEnds_.empty() || pos > streamEnds_.back()) return false;
  *end = *std::lower_bound(streamEnds_.begin(), streamEnds_.end(), pos);
  return true;
}

//------------------------------------------------------------------------
// fetch
//------------------------------------------------------------------------

PdfObject *CrossRefTable::fetch(int num, int gen, PdfObject *out) {
  FetchDepthGuard guard(&fetchDepth_);
  if (guard.tooDeep() || num < 0 || num >= size_) return nullObject(out);
  const CrossRefEntry e = entries_[num];

  if (e.type == xrefEntryUncompressed && e.gen == gen) {
    std::unique_ptr<PdfParser> parser =
        makeParser(static_cast<uint64_t>(start_) + e.offset, false, 0, this, true);
    ScopedPdfObject n1, n2, cmd;
    if (parser->readObject(&n1)->isInt() && n1.getInt() == num &&
        parser->readObject(&n2)->isInt() && n2.getInt() == gen &&
        parser->readObject(&cmd)->isCmd("obj")) {
      if (encrypted_) {
        parser->readObject(out, fileKey_, encAlgorithm_, keyLength_, num, gen);
      } else {
        parser->readObject(out, nullptr, encryptRC4, 0, num, gen);
      }
    } else {
      out->initNull();
    }
    return out;
  }

  if (e.type == xrefEntryCompressed && gen == 0) {
    int objStrNum = static_cast<int>(e.offset);
    auto hit = std::find_if(objStrCache_.begin(), objStrCache_.end(),
                            [&](const auto &s) { return s->getObjStrNum() == objStrNum; });
    if (hit != objStrCache_.end()) {
      std::rotate(objStrCache_.begin(), hit, hit + 1);
    } else {
      // An object stream that is being read cannot hold its own pieces.
      if (std::find(objStrBuilding_.begin(), objStrBuilding_.end(), objStrNum) !=
          objStrBuilding_.end()) {
        return nullObject(out);
      }
      objStrBuilding_.push_back(objStrNum);
      struct PopBuilding {
        std::vector<int> *building;
        ~PopBuilding() { building->pop_back(); }
      } popBuilding{&objStrBuilding_};
      // Each member has a number of its own below the table's size.
      auto fresh = std::make_unique<CompressedObjectStream>(this, objStrNum, size_);
      // Built into a local first, then swapped in: a nested read during the
      // build may have changed the cache.
      if (objStrCache_.size() >= kObjStrCacheSize) objStrCache_.pop_back();
      objStrCache_.insert(objStrCache_.begin(), std::move(fresh));
    }
    return objStrCache_.front()->getObject(e.gen, num, out);
  }

  return nullObject(out);
}

PdfObject *CrossRefTable::getDocInfo(PdfObject *out) {
  if (!trailerDict_.isDict()) return nullObject(out);
  return trailerDict_.dictLookup("Info", out);
}

//------------------------------------------------------------------------
// encryption and permissions
//------------------------------------------------------------------------

void CrossRefTable::setEncryption(int permFlags, bool ownerPasswordOk, const unsigned char *fileKey,
                                  int keyLength, int encVersion, int encRevision,
                                  EncryptionAlgorithm encAlgorithm) {
  encrypted_ = true;
  permFlags_ = permFlags;
  ownerPasswordOk_ = ownerPasswordOk;
  keyLength_ = keyLength < 0 ? 0 : keyLength > 16 ? 16 : keyLength;
  memcpy(fileKey_, fileKey, keyLength_);
  encVersion_ = encVersion;
  encRevision_ = encRevision;
  encAlgorithm_ = encAlgorithm;
  objStrCache_.clear();  // objects read before now were read without the key
  if (!scannedObjStreams_.empty()) {
    // The scan read the object streams without the key: their members are
    // indexed again from the decrypted data.
    for (int i = 0; i < size_; ++i) {
      if (entries_[i].type == xrefEntryCompressed) entries_[i] = {0xffffffffu, 0, xrefEntryFree};
    }
    indexObjectStreams(scannedObjStreams_, nullptr);
  }
}

bool CrossRefTable::mayPrint(bool ignoreOwnerPW) const {
  return (!ignoreOwnerPW && ownerPasswordOk_) || (permFlags_ & 0x4);
}

bool CrossRefTable::isPrintLimited(bool ignoreOwnerPW) const {
  if (!ignoreOwnerPW && ownerPasswordOk_) return false;
  return encRevision_ >= 3 && !(permFlags_ & 0x800);
}

bool CrossRefTable::mayChange(bool ignoreOwnerPW) const {
  return (!ignoreOwnerPW && ownerPasswordOk_) || (permFlags_ & 0x8);
}

bool CrossRefTable::mayCopy(bool ignoreOwnerPW) const {
  return (!ignoreOwnerPW && ownerPasswordOk_) || (permFlags_ & 0x10);
}

bool CrossRefTable::mayAddNotes(bool ignoreOwnerPW) const {
  return (!ignoreOwnerPW && ownerPasswordOk_) || (permFlags_ & 0x20);
}

bool CrossRefTable::mayFillForm(bool ignoreOwnerPW) const {
  if (!ignoreOwnerPW && ownerPasswordOk_) return true;
  return (permFlags_ & 0x20) && (encRevision_ < 3 || (permFlags_ & 0x100));
}

bool CrossRefTable::mayExtractForAccessibility(bool ignoreOwnerPW) const {
  if (!ignoreOwnerPW && ownerPasswordOk_) return true;
  return encRevision_ < 3 || (permFlags_ & 0x200);
}

bool CrossRefTable::mayAssemble(bool ignoreOwnerPW) const {
  if (!ignoreOwnerPW && ownerPasswordOk_) return true;
  return (permFlags_ & 0x8) && (encRevision_ < 3 || (permFlags_ & 0x400));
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
  if (i < 1 || i > static_cast<int>(pageObjects_.size())) return 0;
  return pageObjects_[i - 1];
}

int CrossRefTable::findPageIndex(int num) const {
  for (size_t i = 0; i < pageObjects_.size(); ++i) {
    if (pageObjects_[i] == num) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool CrossRefTable::readLinearizationHints(uint32_t startOffset) {
  auto reject = [this]() {
    linearized_ = false;
    linearizationStale_ = false;
    return false;
  };
  auto isPage = [this](int num) {
    ScopedPdfObject obj;
    bool page = fetch(num, 0, &obj)->isDict("Page");
    obj.free();
    return page;
  };

  // Without a hint table the pages after the first cannot be found.
  if (hintRanges_.empty()) return reject();
  for (const HintRange &range : hintRanges_) {
    if (range.offset < 0 || range.length < 0) return reject();
    std::unique_ptr<PdfParser> parser =
        makeParser(static_cast<uint64_t>(startOffset) + static_cast<uint32_t>(range.offset), true,
                   static_cast<uint32_t>(range.length), this, true);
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
        header[i] = static_cast<unsigned char>(c);
      }
    }
    uint32_t leastObjs = 0;
    int width = 0;
    if (good) {
      leastObjs = makeU32BE(header);
      uint32_t firstPageLoc = makeU32BE(header + 4);
      width = static_cast<int16_t>(makeU16BE(header + 8));
      good =
          width >= 0 && width <= 32 && makeU16BE(header + 34) != 1 && firstPageLoc <= fileLength_;
    }
    if (!good) {
      s->close();
      hint.free();
      return reject();
    }

    if (!isPage(pageObjects_[0])) {
      linearized_ = false;
      s->close();
      hint.free();
      continue;
    }

    // The entries: width bits per page, whole bytes at a time when the
    // width allows.
    int n = linearizedN_;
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
          v = (v << 8) | static_cast<uint32_t>(c);
        }
        entryValues[i] = v;
      }
    } else {
      uint64_t bytes = (static_cast<uint64_t>(n) * static_cast<uint64_t>(width) + 7) / 8;
      std::vector<unsigned char> table(bytes);
      for (uint64_t i = 0; i < bytes && good; ++i) {
        int c = s->readByte();
        if (c < 0) {
          good = false;
        } else {
          table[i] = static_cast<unsigned char>(c);
        }
      }
      for (int i = 0; i < n && good; ++i) {
        entryValues[i] = readHintBits(static_cast<uint64_t>(i) * width, width, table.data());
      }
    }
    s->close();
    hint.free();
    if (!good) return reject();

    // Pages 2 to N hold the objects from 1 on, in page order.
    int64_t running = 1;
    for (int i = 1; i < n; ++i) {
      if (running >= size_ || !isPage(static_cast<int>(running))) {
        linearized_ = false;
        break;
      }
      pageObjects_[i] = static_cast<int>(running);
      running += static_cast<int64_t>(leastObjs) + entryValues[i];
    }
  }
  return true;
}

//------------------------------------------------------------------------
// CompressedObjectStream
//------------------------------------------------------------------------

// Starts from the empty stream, so that a throw while the pairs are read runs
// the destructor.
CompressedObjectStream::CompressedObjectStream(CrossRefTable *xref, int objStrNum, int maxCount)
    : CompressedObjectStream(xref, objStrNum, true) {
  // The object stream itself must be stored plainly, else it could be asked
  // to hold itself.
  if (objStrNum_ < 0 || objStrNum_ >= xref->size_ ||
      xref->entries_[objStrNum_].type != xrefEntryUncompressed) {
    return;
  }
  ScopedPdfObject strObj, nObj, firstObj;
  if (!xref->fetch(objStrNum_, 0, &strObj)->isStream()) return;
  PdfDictionary *dict = strObj.getStream()->getDictionary();
  dict->lookup("N", &nObj);
  dict->lookup("First", &firstObj);
  if (!nObj.isInt() || nObj.getInt() < 1 || !firstObj.isInt() || firstObj.getInt() < 0) return;
  const int n = std::min(nObj.getInt(), maxCount);
  const uint32_t first = static_cast<uint32_t>(firstObj.getInt());

  Stream *s = strObj.getStream();
  s->reset();
  {
    // The pairs fill the first "First" bytes.  The lists grow as pairs are
    // read, so a huge "N" allocates nothing; a pair that is not two numbers
    // in order makes the stream hold nothing.
    ScopedPdfObject none;
    none.initNull();
    // This function keeps a reference of its own: the rest of the pairs'
    // bytes are skipped through the stream once the parser has gone.
    SharedRef<Stream> embed = SharedRef<Stream>::adopt(new EmbedStream(s, &none, true, first));
    auto parser = std::make_unique<PdfParser>(
        xref, new PdfTokenizer(nullptr, SharedRef<Stream>(embed).release()), false);
    int last = 0;
    for (int i = 0; i < n; ++i) {
      ScopedPdfObject a, b;
      if (!parser->readObject(&a)->isInt() || !parser->readObject(&b)->isInt() || a.getInt() < 0 ||
          b.getInt() < last) {
        nums_.clear();
        offsets_.clear();
        break;
      }
      nums_.push_back(a.getInt());
      offsets_.push_back(static_cast<uint32_t>(b.getInt()));
      last = b.getInt();
    }
    parser.reset();
    uint8_t skip[4096];
    while (embed->readBlock(skip, sizeof skip) > 0) {
    }
  }
  if (nums_.empty()) {
    s->close();
    return;
  }

  // The bytes before the first member, then the members' bytes.
  const uint32_t base = offsets_[0];
  for (uint32_t i = 0; i < base; ++i) {
    if (s->readByte() < 0) break;
  }
  for (uint32_t &offset : offsets_) offset -= base;
  char block[4096];
  for (;;) {
    int got = s->readBlock(reinterpret_cast<uint8_t *>(block), sizeof block);
    if (got <= 0) break;
    data_.insert(data_.end(), block, block + got);
  }
  s->close();
}

CompressedObjectStream::~CompressedObjectStream() {
  clear();
}

void CompressedObjectStream::clear() {
  for (auto &member : parsed_) member.second.free();
  parsed_.clear();
  nums_.clear();
  offsets_.clear();
  data_.clear();
}

PdfObject *CompressedObjectStream::getObject(int index, int num, PdfObject *out) {
  if (index < 0 || index >= getCount() || nums_[index] != num) return nullObject(out);
  auto found = parsed_.find(index);
  if (found == parsed_.end()) {
    // A member runs to the next one's start; the last one to the end.
    const uint32_t begin = std::min<size_t>(offsets_[index], data_.size());
    uint32_t end = static_cast<uint32_t>(data_.size());
    if (index + 1 < getCount()) end = std::min(end, std::max(begin, offsets_[index + 1]));
    ScopedPdfObject none;
    none.initNull();
    auto parser = std::make_unique<PdfParser>(
        xref_, new PdfTokenizer(nullptr, new MemStream(data_.data(), begin, end - begin, &none)),
        false);
    ScopedPdfObject obj;
    parser->readObject(&obj);
    parser.reset();
    PdfObject &slot = parsed_[index];
    slot.initNull();
    obj.moveTo(&slot);
    found = parsed_.find(index);
  }
  return found->second.copy(out);
}
