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
#include <unordered_map>
#include <vector>

#include "pdf/DocumentAttachment.h"
#include "pdf/EngineContext.h"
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

// Which repair rebuilt the table by scanning the file, if any.
enum class CrossRefRepair {
  none,             // the file's own sections were read as they stand
  noStartXref,      // no "startxref" pointing into the file
  damagedSections,  // a section of the chain could not be read
  rootMisplaced,    // the sections' offsets miss the root's object
  noRoot            // the trailer names no root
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

  bool isOk() const { return ok_; }
  int getErrorCode() const { return errCode_; }
  // The repair that ran while the table was read (none for a sound file).
  CrossRefRepair getRepair() const { return repair_; }
  int getRootNum() const { return rootNum_; }
  int getRootGen() const { return rootGen_; }
  // The trailer dictionary, or null.
  PdfObject *getTrailerDict() { return &trailerDict_; }
  int getNumObjects() const { return size_; }
  // Entry i (0 <= i < getNumObjects()).
  const CrossRefEntry *getEntry(int i) const { return &entries_[i]; }
  uint32_t getLastXRefPos() const { return lastXRefPos_; }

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
  bool isEncrypted() const { return encrypted_; }
  // The document's attachment, made by make on the first call; every caller
  // passes the same function.
  DocumentAttachment *getAttachment(DocumentAttachment *(*make)());
  // The engine settings the document was opened under (the settings in force
  // when the table was made); null when the engine has none.
  EngineSettings *getEngineSettings() const { return engineSettings_.get(); }
  const EngineSettingsRef &getEngineSettingsRef() const { return engineSettings_; }
  void getEncryption(const unsigned char **fileKey, EncryptionAlgorithm *alg,
                     int *keyLength) const {
    *fileKey = fileKey_;
    *alg = encAlgorithm_;
    *keyLength = keyLength_;
  }
  int getPermFlags() const { return permFlags_; }
  int getEncVersion() const { return encVersion_; }
  int getEncRevision() const { return encRevision_; }
  bool getOwnerPasswordOk() const { return ownerPasswordOk_; }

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
  bool isLinearized() const { return linearized_; }
  bool isLinearizationStale() const { return linearizationStale_; }
  int getLinearizedPageCount() const { return linearizedN_; }
  // The page object number of page i (from 1), 0 when unknown.
  int getPageObjectNum(int i) const;
  // Reads the page-offset hint table; false when the hints are rejected
  // (the file is then read as not linearized).
  bool readLinearizationHints(uint32_t startOffset);
  // The page (from 1) whose page object has number num; 0 when none.
  int findPageIndex(int num) const;

  // Files with a table of more entries are refused: max(2^23, file length).
  int getMaxEntries() const { return maxEntries_; }

 private:
  friend class CompressedObjectStream;

  void readLinearization();
  uint32_t findStartXref();
  bool readSection(uint32_t *pos, bool streamOnly);
  bool readTable(PdfParser *parser, uint32_t *pos);
  bool readStream(PdfObject *xrefStream, uint32_t *pos);
  bool readStreamSection(Stream *s, const int *w, int first, int count);
  bool reconstruct();
  // Records why the table is rebuilt, tells the error reporter and runs
  // the scan; false when the scan finds nothing to build a table from.
  bool repair(CrossRefRepair why);
  // False when the root's entry is missing, free, or does not lead to a
  // dictionary with its number and generation.  A root in an object stream
  // is not read here: the stream may need decryption, set up later.
  bool rootReadable();
  // catalog, when given, receives the number and generation of the object
  // (objNum, objGen) if its dictionary has /Type /Catalog.
  bool scanRootDict(uint64_t pos, int64_t *budget, int objNum = 0, int objGen = 0,
                    int *catalog = nullptr);
  void indexObjectStreams(const std::vector<int> &objStreams, int *catalog);
  bool growTo(int64_t newSize);
  bool isUnset(int i) const {
    return entries_[i].offset == 0xffffffffu && entries_[i].type == xrefEntryFree;
  }
  std::unique_ptr<PdfParser> makeParser(uint64_t pos, bool limited, uint32_t length,
                                        CrossRefTable *xref, bool allowStreams);
  // Empty: the public constructor starts from this one, so that a throw
  // while it reads the table runs the destructor.
  struct Blank {};
  CrossRefTable(BaseStream *str, Blank);

  BaseStream *str_;
  uint32_t start_ = 0;
  uint32_t streamEnd_ = 0;  // position of the base stream's last byte + 1
  CrossRefEntry *entries_ = nullptr;
  int size_ = 0;
  int maxEntries_ = 0;
  int rootNum_ = -1, rootGen_ = -1;
  bool ok_ = true;
  int errCode_ = 0;
  CrossRefRepair repair_ = CrossRefRepair::none;
  ScopedPdfObject trailerDict_;
  uint32_t lastXRefPos_ = 0;
  std::vector<uint32_t> streamEnds_;
  std::vector<uint32_t> visitedSections_;
  // The object streams the reconstruction scan met.
  std::vector<int> scannedObjStreams_;

  // Object streams: the one read last, the ones being read now (a nested
  // fetch of one of those gives null) and the depth of nested fetches.
  // The object streams read last, most recent first: documents spread their
  // objects over several streams, and fetches alternate between them.
  static constexpr size_t kObjStrCacheSize = 4;
  std::vector<std::unique_ptr<CompressedObjectStream>> objStrCache_;
  std::vector<int> objStrBuilding_;
  int fetchDepth_ = 0;

  bool encrypted_ = false;
  int permFlags_ = 0xfffc;
  bool ownerPasswordOk_ = false;
  unsigned char fileKey_[16] = {};
  int keyLength_ = 0;
  int encVersion_ = 0;
  int encRevision_ = 0;
  EncryptionAlgorithm encAlgorithm_ = encryptRC4;

  std::vector<HintRange> hintRanges_;
  int linearizedN_ = 0;
  bool linearized_ = false;
  bool linearizationStale_ = false;
  uint32_t fileLength_ = 0;
  std::vector<int> pageObjects_;
  // Before the attachment, which may use the settings while it goes.
  EngineSettingsRef engineSettings_ = engineSettingsInForce();
  std::unique_ptr<DocumentAttachment> attachment_;
  std::once_flag attachmentMade_;
};

// The objects of one object stream.  The (number, offset) pairs and the
// bytes after them are read when the stream is first used; each object is
// parsed when it is first asked for.  The pairs counted are at most "N", at
// most the table's size (each member has a number of its own) and only those
// the data holds.
//   20 0 obj << /Type /ObjStm /N 2 /First 10 >> stream
//   7 0 8 12 << /A 1 >> [1 2 3] endstream
class CompressedObjectStream {
 public:
  CompressedObjectStream(CrossRefTable *xref, int objStrNum, int maxCount);
  ~CompressedObjectStream();
  CompressedObjectStream(const CompressedObjectStream &) = delete;
  CompressedObjectStream &operator=(const CompressedObjectStream &) = delete;

  int getObjStrNum() const { return objStrNum_; }
  int getCount() const { return static_cast<int>(nums_.size()); }
  // The number of member index (0 <= index < getCount()).
  int getNumber(int index) const { return nums_[index]; }
  // A copy of object index when it has number num; null otherwise.
  PdfObject *getObject(int index, int num, PdfObject *out);

 private:
  // Empty: the public constructor starts from this one.
  CompressedObjectStream(CrossRefTable *xref, int objStrNum, bool)
      : xref_(xref), objStrNum_(objStrNum) {}
  void clear();

  CrossRefTable *xref_;
  int objStrNum_;
  std::vector<int> nums_;
  // Where each member starts in data_, and the bytes from the first member on.
  std::vector<uint32_t> offsets_;
  std::vector<char> data_;
  // The members parsed so far, by index.
  std::unordered_map<int, PdfObject> parsed_;
};

// Big-endian readers of hint-table data.
inline uint32_t makeU16BE(const unsigned char *p) {
  return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}
inline uint32_t makeU32BE(const unsigned char *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
// width (at most 32) bits starting at bit position pos, bit 0 being the most
// significant bit of bytes[0].
uint32_t readHintBits(uint64_t pos, int width, const unsigned char *bytes);
