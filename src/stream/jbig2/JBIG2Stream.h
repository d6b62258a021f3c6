// The JBIG2Decode filter.
//
// A JBIG2 image embedded in PDF is a sequence of segments, each a header
// (number, type, the segments it refers to, its page and its data length)
// and its data.  The optional JBIG2Globals stream holds shared segments
// (usually symbol dictionaries) and is read first; then the image's own
// segments build one page bitmap.  Regions (generic, refinement, text and
// halftone) are decoded into bitmaps and either combined into the page at
// once (immediate) or kept for later segments (intermediate), as are symbol
// and pattern dictionaries and code tables.  All decoding happens in reset;
// the finished page is then complemented in place and delivered as one
// window, so that 1 = black in JBIG2 becomes the 0 = black of a PDF image
// mask or gray image.
//
// Bad data ends decoding in band: a damaged segment stops the segment loop
// and the page keeps what was decoded.  Every size read from the data is
// checked against the decoder budgets before anything is allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/PdfObject.h"
#include "stream/BufferedStream.h"
#include "stream/Stream.h"
#include "stream/jbig2/JBIG2Segment.h"

class ArithmeticContextTable;
class ArithmeticDecoder;
class JBIG2Bitmap;
class JBIG2HuffmanReader;
class JBIG2MMRReader;
struct JBIG2SymbolDictCoding;

class JBIG2Stream : public BufferedStream<JBIG2Stream> {
 public:
  // Takes over source; copies globals (only a stream object counts).
  JBIG2Stream(Stream *source, PdfObject *globals);
  ~JBIG2Stream() override;

  StreamKind getKind() override { return strJBIG2; }
  void reset() override;
  void close() override;
  int readBlock(uint8_t *buffer, int n) override;
  GString *getPostScriptFilter(int, const char *) override { return nullptr; }
  bool isBinary(bool) override { return str_->isBinary(true); }

  // Steps the arithmetic generic regions of the last reset took: a decision
  // each, a run of decisions taken at once, and a typical-prediction row.
  uint64_t getGenericSteps() const { return genericSteps_; }

 private:
  friend class BufferedStream<JBIG2Stream>;
  friend class JBIG2StreamTestPeer;  // inspects the segment lists in tests
  using SegmentList = std::vector<std::unique_ptr<JBIG2Segment>>;

  // The whole page is one window, set by reset: there is nothing to refill.
  bool fillBuf() { return false; }

  // The segment loop and its dispatch.
  void segmentLoop();
  bool readSegmentHeader(uint32_t segNum, uint32_t *segType, std::vector<uint32_t> *refSegs,
                         uint32_t *segLength);
  void onPageInfoSegment(uint32_t length);
  void growPageFor(int64_t y, int64_t height);
  JBIG2Segment *lookupSegment(uint32_t number);
  void dropSegment(uint32_t number);

  // Bitmaps of a size read from the data: null (and decoding stops) when the
  // size is impossible or over budget.
  JBIG2Bitmap *newBitmap(int64_t width, int64_t height);
  bool chargeBudget(uint64_t bytes);
  // Counts pixel work; false (and decoding stops) past the budget.
  bool spendWork(uint64_t pixels);
  void failSize() { sizeFailure_ = true; }

  // Generic and refinement regions.
  void onGenericRegionSegment(uint32_t segNum, bool imm, bool lossless, uint32_t length);
  void onRefinementRegionSegment(uint32_t segNum, bool imm, bool lossless, uint32_t length,
                                 const std::vector<uint32_t> &refSegs);
  JBIG2Bitmap *decodeGenericBitmap(bool mmr, int width, int height, int templ, bool tpgdOn,
                                   bool useSkip, const JBIG2Bitmap *skip, const int *atx,
                                   const int *aty, int mmrDataLength);
  JBIG2Bitmap *decodeGenericArith(JBIG2Bitmap *bitmap, int templ, bool tpgdOn, bool useSkip,
                                  const JBIG2Bitmap *skip, const int *atx, const int *aty);
  JBIG2Bitmap *decodeMMRBitmap(JBIG2Bitmap *bitmap, int mmrDataLength);
  JBIG2Bitmap *decodeRefinementBitmap(int width, int height, int templ, bool tpgrOn,
                                      const JBIG2Bitmap *refBitmap, int refDX, int refDY,
                                      const int *atx, const int *aty);
  void prepareGenericContexts(int templ, ArithmeticContextTable *prevStats);
  void prepareRefinementContexts(int templ, ArithmeticContextTable *prevStats);

  // Symbol dictionaries and text regions.
  bool onSymbolDictSegment(uint32_t segNum, uint32_t length, const std::vector<uint32_t> &refSegs);
  // The phases of a symbol dictionary: its header, the contexts or the
  // Huffman decoder made ready, the new symbols by height classes (each
  // symbol a generic bitmap or, with refinement, a refinement or aggregate;
  // a Huffman class without refinement one collective bitmap) and the
  // exported symbols.  Each is false (or null) where the data goes bad.
  bool readSymbolDictCoding(JBIG2SymbolDictCoding &c);
  void prepareSymbolDictContexts(const JBIG2SymbolDictCoding &c, JBIG2SymbolDict *inputDict);
  bool decodeNewSymbols(const JBIG2SymbolDictCoding &c, std::vector<JBIG2Bitmap *> &syms,
                        std::vector<std::unique_ptr<JBIG2Bitmap>> &newSyms);
  JBIG2Bitmap *decodeRefAggSymbol(const JBIG2SymbolDictCoding &c, int width, int height,
                                  std::vector<JBIG2Bitmap *> &syms);
  // Cuts the class's symbols first .. end - 1 out of its collective bitmap.
  bool decodeCollectiveBitmap(const JBIG2SymbolDictCoding &c, int64_t symHeight,
                              uint64_t totalWidth, uint32_t first, uint32_t end,
                              const std::vector<uint32_t> &symWidths,
                              std::vector<JBIG2Bitmap *> &syms,
                              std::vector<std::unique_ptr<JBIG2Bitmap>> &newSyms);
  std::unique_ptr<JBIG2SymbolDict> readSymbolExports(const JBIG2SymbolDictCoding &c,
                                                     uint32_t segNum, uint64_t total,
                                                     const std::vector<JBIG2Bitmap *> &syms);
  void onTextRegionSegment(uint32_t segNum, bool imm, bool lossless, uint32_t length,
                           const std::vector<uint32_t> &refSegs);
  JBIG2Bitmap *decodeTextRegionBitmap(
      bool huff, bool refine, int width, int height, uint32_t numInstances, uint32_t logStrips,
      uint32_t numSyms, const JBIG2HuffmanTableRow *symCodeTab, uint32_t symCodeLen,
      JBIG2Bitmap **syms, int defPixel, int combOp, bool transposed, int refCorner, int sOffset,
      const JBIG2HuffmanTableRow *huffFSTable, const JBIG2HuffmanTableRow *huffDSTable,
      const JBIG2HuffmanTableRow *huffDTTable, const JBIG2HuffmanTableRow *huffRDWTable,
      const JBIG2HuffmanTableRow *huffRDHTable, const JBIG2HuffmanTableRow *huffRDXTable,
      const JBIG2HuffmanTableRow *huffRDYTable, const JBIG2HuffmanTableRow *huffRSizeTable,
      int templ, const int *atx, const int *aty);
  void prepareIntegerContexts(uint32_t symCodeLen);
  // Whether the readers have gone past the segment's data (plus a small
  // slack), so that a loop counted from the header must end.
  bool pastSegmentEnd() const;

  // Pattern dictionaries, halftone regions and code tables.
  void onPatternDictSegment(uint32_t segNum, uint32_t length);
  void onHalftoneRegionSegment(uint32_t segNum, bool imm, bool lossless, uint32_t length,
                               const std::vector<uint32_t> &refSegs);
  void onCodeTableSegment(uint32_t segNum, uint32_t length);

  // Byte readers on the current source; false at its end.
  bool readU8(uint32_t *x);
  bool readS8(int *x);
  bool readU16(uint32_t *x);
  bool readU32(uint32_t *x);
  bool readS32(int32_t *x);
  uint32_t skipSegmentData(uint32_t n);
  uint32_t bytesConsumed() const;

  PdfObject globalsStream_;
  uint32_t pageW_ = 0;
  uint32_t pageH_ = 0;
  uint32_t curPageH_ = 0;
  int pageDefPixel_ = 0;
  std::unique_ptr<JBIG2Bitmap> pageBitmap_;
  SegmentList *segments_ = nullptr;  // the list new segments go to
  std::unique_ptr<SegmentList> pageSegments_;
  std::unique_ptr<SegmentList> globalSegments_;
  Stream *curStr_ = nullptr;
  uint32_t byteCounter_ = 0;
  uint32_t segDataLength_ = 0;  // of the segment being read, 0xffffffff unknown
  bool sizeFailure_ = false;
  uint64_t spent_ = 0;  // bytes charged to the stream's budget in this pass
  uint64_t work_ = 0;   // pixel work in this pass
  uint64_t genericSteps_ = 0;

  std::unique_ptr<ArithmeticDecoder> arithDecoder_;
  std::unique_ptr<ArithmeticContextTable> genericRegionStats_;
  std::unique_ptr<ArithmeticContextTable> refinementRegionStats_;
  std::unique_ptr<ArithmeticContextTable> iadhStats_;
  std::unique_ptr<ArithmeticContextTable> iadwStats_;
  std::unique_ptr<ArithmeticContextTable> iaexStats_;
  std::unique_ptr<ArithmeticContextTable> iaaiStats_;
  std::unique_ptr<ArithmeticContextTable> iadtStats_;
  std::unique_ptr<ArithmeticContextTable> iaitStats_;
  std::unique_ptr<ArithmeticContextTable> iafsStats_;
  std::unique_ptr<ArithmeticContextTable> iadsStats_;
  std::unique_ptr<ArithmeticContextTable> iardxStats_;
  std::unique_ptr<ArithmeticContextTable> iardyStats_;
  std::unique_ptr<ArithmeticContextTable> iardwStats_;
  std::unique_ptr<ArithmeticContextTable> iardhStats_;
  std::unique_ptr<ArithmeticContextTable> iariStats_;
  std::unique_ptr<ArithmeticContextTable> iaidStats_;
  std::unique_ptr<JBIG2HuffmanReader> huffDecoder_;
  std::unique_ptr<JBIG2MMRReader> mmrDecoder_;
};
