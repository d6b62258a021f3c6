// The cross-reference table of a document: where each indirect object lives,
// read from the chain of sections the file ends with (classic tables after
// "xref", cross-reference streams, "Prev" and "XRefStm" links), or rebuilt by
// scanning the whole file when that chain is missing or damaged.  It fetches
// objects by number and generation, plain or from object streams, keeps the
// encryption state that decryption needs, answers the permission queries and
// holds what the linearization dictionary and hint tables tell.
//
// Offsets in the table count from the base stream's start offset, which the
// header check moves to the "%" of "%PDF-".
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pdf/DocumentAttachment.h"
#include "pdf/PdfObject.h"
#include "stream/DecryptStream.h"

class BaseStream;
class CompressedObjectStream;
class PdfParser;

enum CrossRefEntryType { xrefEntryFree = 0, xrefEntryUncompressed = 1, xrefEntryCompressed = 2 };

// offset: for an uncompressed object its position from the start offset; for
// a compressed one the number of the object stream that holds it (gen is
// then its index there).  0xFFFFFFFF while the entry is unset.
struct CrossRefEntry {
  uint32_t offset;
  int gen;
  CrossRefEntryType type;
};

struct HintRange {
  int offset;
  int length;
};

// Whether tables read from now on use a file's linearization dictionary.  The
// settings (above pdf/) install the function that reads their switch; without
// one the dictionary is used.
using LinearizationSwitch = bool (*)();
void setLinearizationSwitch(LinearizationSwitch readSwitch);

class CrossRefTable {
 public:
  // Reads the table from str (borrowed; it must outlive the table).
  explicit CrossRefTable(BaseStream *str);
  ~CrossRefTable();
  CrossRefTable(const CrossRefTable &) = delete;
  CrossRefTable &operator=(const CrossRefTable &) = delete;

  bool isOk() const { return ok; }
  int getErrorCode() const { return errCode; }
  int getRootNum() const { return rootNum; }
  int getRootGen() const { return rootGen; }
  // The trailer dictionary, or null.
  PdfObject *getTrailerDict() { return &trailerDict; }
  int getNumObjects() const { return size; }
  // Entry i (0 <= i < getNumObjects()).
  const CrossRefEntry *getEntry(int i) const { return &entries[i]; }
  uint32_t getLastXRefPos() const { return lastXRefPos; }

  // The object numbered num with generation gen, into out (which the caller
  // then owns); a null object when it cannot be fetched.
  PdfObject *fetch(int num, int gen, PdfObject *out);

  // The trailer's "Info", resolved.
  PdfObject *getDocInfo(PdfObject *out);

  // True, with the first "endstream" line at or after pos, when the
  // reconstruction scan has recorded one.  Positions are those of the base
  // stream itself.
  bool getStreamEnd(uint32_t pos, uint32_t *end) const;

  // Encryption, set once after authorisation.
  void setEncryption(int permFlags, bool ownerPasswordOk, const unsigned char *fileKey,
                     int keyLength, int encVersion, int encRevision,
                     EncryptionAlgorithm encAlgorithm);
  bool isEncrypted() const { return encrypted; }
  // The document's attachment, made by make on the first call; every caller
  // passes the same function.
  DocumentAttachment *getAttachment(DocumentAttachment *(*make)());
  void getEncryption(const unsigned char **fileKeyA, EncryptionAlgorithm *algA,
                     int *keyLengthA) const {
    *fileKeyA = fileKey;
    *algA = encAlgorithm;
    *keyLengthA = keyLength;
  }
  int getPermFlags() const { return permFlags; }
  int getEncVersion() const { return encVersion; }
  int getEncRevision() const { return encRevision; }
  bool getOwnerPasswordOk() const { return ownerPasswordOk; }

  // Permission queries; with the owner password every query allows unless
  // told to ignore it.
  bool mayPrint(bool ignoreOwnerPW = false) const;
  bool isPrintLimited(bool ignoreOwnerPW = false) const;
  bool mayChange(bool ignoreOwnerPW = false) const;
  bool mayCopy(bool ignoreOwnerPW = false) const;
  bool mayAddNotes(bool ignoreOwnerPW = false) const;
  bool mayFillForm(bool ignoreOwnerPW = false) const;
  bool mayExtractForAccessibility(bool ignoreOwnerPW = false) const;
  bool mayAssemble(bool ignoreOwnerPW = false) const;

  // Linearization.
  bool isLinearized() const { return linearized; }
  bool isLinearizationStale() const { return linearizationStale; }
  int getLinearizedPageCount() const { return linearizedN; }
  // The page object number of page i (from 1), 0 when unknown.
  int getPageObjectNum(int i) const;
  // Reads the page-offset hint table; false when the hints are rejected
  // (the file is then read as not linearized).
  bool readLinearizationHints(uint32_t startOffset);
  // The page (from 1) whose page object has number num; 0 when none.
  int findPageIndex(int num) const;

  // Files with a table of more entries are refused: max(2^23, file length).
  int getMaxEntries() const { return maxEntries; }

 private:
  friend class CompressedObjectStream;

  void readLinearization();
  uint32_t findStartXref();
  bool readSection(uint32_t *pos, bool streamOnly);
  bool readTable(PdfParser *parser, uint32_t *pos);
  bool readStream(PdfObject *xrefStream, uint32_t *pos);
  bool readStreamSection(Stream *s, const int *w, int first, int count);
  bool reconstruct();
  // catalog, when given, receives the number and generation of the object
  // (objNum, objGen) if its dictionary has /Type /Catalog.
  bool scanRootDict(uint64_t pos, int64_t *budget, int objNum = 0, int objGen = 0,
                    int *catalog = nullptr);
  bool growTo(int64_t newSize);
  bool isUnset(int i) const {
    return entries[i].offset == 0xffffffffu && entries[i].type == xrefEntryFree;
  }
  std::unique_ptr<PdfParser> makeParser(uint64_t pos, bool limited, uint32_t length,
                                        CrossRefTable *xref, bool allowStreams);
  // Empty: the public constructor starts from this one, so that a throw
  // while it reads the table runs the destructor.
  struct Blank {};
  CrossRefTable(BaseStream *strA, Blank);

  BaseStream *str;
  uint32_t start = 0;
  uint32_t streamEnd = 0;  // position of the base stream's last byte + 1
  CrossRefEntry *entries = nullptr;
  int size = 0;
  int maxEntries = 0;
  int rootNum = -1, rootGen = -1;
  bool ok = true;
  int errCode = 0;
  ScopedPdfObject trailerDict;
  uint32_t lastXRefPos = 0;
  std::vector<uint32_t> streamEnds;
  std::vector<uint32_t> visitedSections;

  // Object streams: the one read last, the ones being read now (a nested
  // fetch of one of those gives null) and the depth of nested fetches.
  // The object streams read last, most recent first: documents spread their
  // objects over several streams, and fetches alternate between them.
  static constexpr size_t kObjStrCacheSize = 4;
  std::vector<std::unique_ptr<CompressedObjectStream>> objStrCache;
  std::vector<int> objStrBuilding;
  int fetchDepth = 0;

  bool encrypted = false;
  int permFlags = 0xfffc;
  bool ownerPasswordOk = false;
  unsigned char fileKey[16] = {};
  int keyLength = 0;
  int encVersion = 0;
  int encRevision = 0;
  EncryptionAlgorithm encAlgorithm = encryptRC4;

  std::vector<HintRange> hintRanges;
  int linearizedN = 0;
  bool linearized = false;
  bool linearizationStale = false;
  uint32_t fileLength = 0;
  std::vector<int> pageObjects;
  std::unique_ptr<DocumentAttachment> attachment;
  std::once_flag attachmentMade;
};

// The objects of one object stream, read at once.
//   20 0 obj << /Type /ObjStm /N 2 /First 10 >> stream
//   7 0 8 12 << /A 1 >> [1 2 3] endstream
class CompressedObjectStream {
 public:
  CompressedObjectStream(CrossRefTable *xref, int objStrNum);
  ~CompressedObjectStream();
  CompressedObjectStream(const CompressedObjectStream &) = delete;
  CompressedObjectStream &operator=(const CompressedObjectStream &) = delete;

  int getObjStrNum() const { return objStrNum; }
  int getCount() const { return (int)objs.size(); }
  // A copy of object index when it has number num; null otherwise.
  PdfObject *getObject(int index, int num, PdfObject *out);

 private:
  explicit CompressedObjectStream(int objStrNumA) : objStrNum(objStrNumA) {}
  void clear();

  int objStrNum;
  std::vector<PdfObject> objs;
  std::vector<int> nums;
};

// Big-endian readers of hint-table data.
inline uint32_t makeU16BE(const unsigned char *p) {
  return ((uint32_t)p[0] << 8) | p[1];
}
inline uint32_t makeU32BE(const unsigned char *p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
// width (at most 32) bits starting at bit position pos, bit 0 being the most
// significant bit of bytes[0].
uint32_t readHintBits(uint64_t pos, int width, const unsigned char *bytes);
