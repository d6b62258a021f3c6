// Symbol dictionaries and text regions.
//
// A symbol dictionary sends symbol bitmaps in height classes: each class
// gives a height delta, then symbol widths as deltas until an out-of-band
// value.  A symbol is a generic bitmap, a refinement of an earlier symbol, or
// an aggregate (a small text region of earlier symbols); with Huffman coding
// and no refinement a class is one collective bitmap cut at the widths.  The
// dictionary exports the symbols (of its inputs and its own) chosen by
// alternating runs of not-exported and exported symbols.
//
// A text region places symbols by number in strips: each strip gives its T
// (row) position, and each instance in it an S (column) step, an optional
// offset of T within the strip and the symbol ID; an instance may refine its
// symbol first.  S advances by the symbol's extent after each placement.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "stream/ArithmeticDecoder.h"
#include "stream/DecoderBudgets.h"
#include "stream/jbig2/JBIG2Bitmap.h"
#include "stream/jbig2/JBIG2HuffmanReader.h"
#include "stream/jbig2/JBIG2Stream.h"

namespace {

// The number of bits of n (0 for 0).
uint32_t bitCount(uint64_t n) {
  // Each pass drops the lowest bit, so the loop runs up to the highest set bit: 5 (binary 101)
  // takes three passes.
  uint32_t len = 0;
  while (n) {
    ++len;
    n >>= 1;
  }
  return len;
}

// The IDs run from 0 to numSyms - 1, so the length is that of the largest ID: 4 symbols give
// bitCount(3) = 2 and 5 give bitCount(4) = 3. With fewer than two symbols the arithmetic coder
// needs no bits at all, while a Huffman ID still takes one.
uint32_t symbolCodeLength(uint64_t numSyms, bool huff) {
  if (numSyms < 2) return huff ? 1 : 0;
  return bitCount(numSyms - 1);
}

// The user tables of a segment, taken in order.
struct UserTables {
  // Borrowed pointers: the rows belong to the code table segments they were taken from.
  std::vector<const JBIG2HuffmanTableRow *> tables;
  size_t next = 0;
  // Hands out the tables in the order they were referred to and gives null once they run out. The
  // order of the calls therefore decides which selector gets which table, and callers test the
  // results for null.
  const JBIG2HuffmanTableRow *take() { return next < tables.size() ? tables[next++] : nullptr; }
};

// How many instances or symbols a segment may code per byte of its data: a
// loop counted from a header ends when it goes past this, however the data
// decodes after its end.
constexpr uint64_t kItemsPerByte = 256;

// The pixel work an instance counts for besides its placement: the
// decisions of its values.
constexpr uint64_t kInstanceWork = 32;

}  // namespace

// Puts the contexts of the integer procedures back to their starting state for a new segment and
// sizes the symbol ID contexts for its code length. Both segment handlers call it before they
// start the arithmetic decoder.
void JBIG2Stream::prepareIntegerContexts(uint32_t symCodeLen) {
  for (auto *t :
       {&iadhStats_, &iadwStats_, &iaexStats_, &iaaiStats_, &iadtStats_, &iaitStats_, &iafsStats_,
        &iadsStats_, &iardxStats_, &iardyStats_, &iardwStats_, &iardhStats_, &iariStats_}) {
    (*t)->reset();
  }
  // The ID contexts number 2 to the power symCodeLen + 1, so a code length of 3 gives 16 entries.
  int n = 1 << (std::min<uint32_t>(symCodeLen, 30) + 1);
  // A table that already has the right size is only reset; another code length needs a new one.
  if (iaidStats_->getSize() == n) {
    iaidStats_->reset();
  } else {
    iaidStats_ = std::make_unique<ArithmeticContextTable>(n);
  }
}

// The coding of a symbol dictionary: what its header gives, and the Huffman
// tables it chooses.
struct JBIG2SymbolDictCoding {
  bool huff = false;
  bool refAgg = false;
  // Selectors as they stand in the flags; selectSymbolDictTables turns them into the table
  // pointers below.
  int huffDH = 0, huffDW = 0, huffBMSize = 0, huffAggInst = 0;
  bool contextUsed = false;
  bool contextRetained = false;
  int sdTemplate = 0;
  int sdrTemplate = 0;
  // The adaptive pixel offsets keep their zeros where the header doesn't send them: these with
  // Huffman coding, the sdrAT pair without refinement or with refinement template 1.
  int sdATX[4] = {0, 0, 0, 0}, sdATY[4] = {0, 0, 0, 0};
  int sdrATX[2] = {0, 0}, sdrATY[2] = {0, 0};
  uint32_t numExSyms = 0, numNewSyms = 0;
  // Not a header field: onSymbolDictSegment sets it once the input symbols are counted, and it has
  // to be there before the contexts are prepared.
  uint32_t symCodeLen = 0;
  // Null unless the dictionary is Huffman coded.
  const JBIG2HuffmanTableRow *dhTable = nullptr, *dwTable = nullptr, *bmSizeTable = nullptr,
                             *aggInstTable = nullptr;
};

namespace {

// The Huffman tables of a dictionary's flags, standard or taken from the
// user tables in order; false when a user table is missing.
bool selectSymbolDictTables(JBIG2SymbolDictCoding &c, UserTables &user) {
  // Arithmetic coding uses no tables, so the pointers stay null and that is no failure.
  if (!c.huff) return true;
  // The four choices must stay in this order, since each one that isn't standard takes the next
  // user table. If the height and aggregate selectors both ask for one, the height gets the first
  // and the aggregate count the second.
  c.dhTable = c.huffDH == 0   ? jbig2StandardTable(4)
              : c.huffDH == 1 ? jbig2StandardTable(5)
                              : user.take();
  c.dwTable = c.huffDW == 0   ? jbig2StandardTable(2)
              : c.huffDW == 1 ? jbig2StandardTable(3)
                              : user.take();
  c.bmSizeTable = c.huffBMSize == 0 ? jbig2StandardTable(1) : user.take();
  c.aggInstTable = c.huffAggInst == 0 ? jbig2StandardTable(1) : user.take();
  // Tested after the four picks, as take() reports a missing table only by returning null.
  return c.dhTable && c.dwTable && c.bmSizeTable && c.aggInstTable;
}

}  // namespace

// Reads the header fields in the order they are stored; which offsets are present depends on the
// flags just read. False means the data ended early, with c partly filled.
bool JBIG2Stream::readSymbolDictCoding(JBIG2SymbolDictCoding &c) {
  uint32_t flags;
  if (!readU16(&flags)) return false;
  c.huff = flags & 1;
  c.refAgg = (flags >> 1) & 1;
  c.huffDH = (flags >> 2) & 3;
  c.huffDW = (flags >> 4) & 3;
  c.huffBMSize = (flags >> 6) & 1;
  c.huffAggInst = (flags >> 7) & 1;
  c.contextUsed = (flags >> 8) & 1;
  c.contextRetained = (flags >> 9) & 1;
  c.sdTemplate = (flags >> 10) & 3;
  c.sdrTemplate = (flags >> 12) & 1;
  if (!c.huff) {
    // Generic template 0 has four adaptive pixels, the other templates one.
    int n = c.sdTemplate == 0 ? 4 : 1;
    for (int i = 0; i < n; ++i) {
      if (!readS8(&c.sdATX[i]) || !readS8(&c.sdATY[i])) return false;
    }
  }
  // Refinement template 0 has two adaptive pixels and template 1 none, so nothing is stored for
  // the latter.
  if (c.refAgg && c.sdrTemplate == 0) {
    for (int i = 0; i < 2; ++i) {
      if (!readS8(&c.sdrATX[i]) || !readS8(&c.sdrATY[i])) return false;
    }
  }
  return readU32(&c.numExSyms) && readU32(&c.numNewSyms);
}

// Readies the decoders for the symbol data that follows the header. Needs c.symCodeLen. inputDict
// may be null; its statistics are carried over only when the header's contextUsed flag asks for
// it.
void JBIG2Stream::prepareSymbolDictContexts(const JBIG2SymbolDictCoding &c,
                                            JBIG2SymbolDict *inputDict) {
  if (!c.huff) {
    prepareGenericContexts(
        c.sdTemplate, c.contextUsed && inputDict ? inputDict->getGenericRegionStats() : nullptr);
    prepareIntegerContexts(c.symCodeLen);
    // Started only once the header has been read, because the arithmetic data begins right behind
    // it.
    arithDecoder_->start();
  } else {
    huffDecoder_->reset();
  }
  // Done for Huffman coding too: refinement bitmaps are arithmetic coded in both modes, and
  // decodeRefAggSymbol starts the arithmetic decoder for them.
  if (c.refAgg) {
    prepareRefinementContexts(c.sdrTemplate, c.contextUsed && inputDict
                                                 ? inputDict->getRefinementRegionStats()
                                                 : nullptr);
  }
}

// Decodes one symbol made from earlier ones and returns a new bitmap that the caller owns, or null
// on failure. syms holds the input symbols and the new ones decoded so far, so a symbol can only
// refer to those before it.
JBIG2Bitmap *JBIG2Stream::decodeRefAggSymbol(const JBIG2SymbolDictCoding &c, int width, int height,
                                             std::vector<JBIG2Bitmap *> &syms) {
  const bool huff = c.huff;
  int32_t refAggNum = 0;
  bool ok = huff ? huffDecoder_->decodeValue(&refAggNum, c.aggInstTable)
                 : arithDecoder_->readInteger(&refAggNum, iaaiStats_.get());
  if (!ok) return nullptr;
  // Any count but one is decoded as a small text region with strips of one row, the symbol's own
  // size and fixed standard tables. The null table makes Huffman IDs plain numbers of c.symCodeLen
  // bits.
  if (refAggNum != 1) {
    return decodeTextRegionBitmap(
        huff, true, width, height, static_cast<uint32_t>(refAggNum), 0,
        static_cast<uint32_t>(syms.size()), nullptr, c.symCodeLen, syms.data(), 0, 0, false, 1, 0,
        jbig2StandardTable(6), jbig2StandardTable(8), jbig2StandardTable(11),
        jbig2StandardTable(15), jbig2StandardTable(15), jbig2StandardTable(15),
        jbig2StandardTable(15), jbig2StandardTable(1), c.sdrTemplate, c.sdrATX, c.sdrATY);
  }
  // A single instance is coded without any position: only the ID and the refinement offsets are
  // sent, and the refined symbol fills the whole bitmap.
  uint32_t symID;
  int32_t refDX = 0, refDY = 0;
  if (huff) {
    symID = huffDecoder_->readBits(c.symCodeLen);
    huffDecoder_->decodeValue(&refDX, jbig2StandardTable(15));
    huffDecoder_->decodeValue(&refDY, jbig2StandardTable(15));
    // The size of the refinement data is read to get past it; its value isn't used. The arithmetic
    // decoder then takes over from the Huffman reader.
    int32_t bmSize;
    huffDecoder_->decodeValue(&bmSize, jbig2StandardTable(1));
    huffDecoder_->reset();
    arithDecoder_->start();
  } else {
    symID = arithDecoder_->readSymbolId(c.symCodeLen, iaidStats_.get());
    arithDecoder_->readInteger(&refDX, iardxStats_.get());
    arithDecoder_->readInteger(&refDY, iardyStats_.get());
  }
  // The code length allows for symbols that aren't decoded yet, so an ID can be in range for its
  // bits and still lie past the end of syms.
  if (symID >= syms.size() || !syms[symID]) return nullptr;
  return decodeRefinementBitmap(width, height, c.sdrTemplate, false, syms[symID], refDX, refDY,
                                c.sdrATX, c.sdrATY);
}

// Decodes the one bitmap that holds the symbols first to end - 1 of a height class side by side,
// then cuts it at their widths. newSyms becomes the owner of the pieces and syms gets borrowed
// pointers in the same order.
bool JBIG2Stream::decodeCollectiveBitmap(const JBIG2SymbolDictCoding &c, int64_t symHeight,
                                         uint64_t totalWidth, uint32_t first, uint32_t end,
                                         const std::vector<uint32_t> &symWidths,
                                         std::vector<JBIG2Bitmap *> &syms,
                                         std::vector<std::unique_ptr<JBIG2Bitmap>> &newSyms) {
  int32_t bmSize = 0;
  // The size is stored even for a class without symbols, so it has to be read before the early
  // return below.
  huffDecoder_->decodeValue(&bmSize, c.bmSizeTable);
  huffDecoder_->reset();
  if (end == first) return true;
  // Widths are summed in 64 bits, and the bitmap calls below take int.
  if (totalWidth > INT_MAX) return false;
  std::unique_ptr<JBIG2Bitmap> collective;
  // A size of zero marks uncompressed rows, which are copied straight from the stream.
  if (bmSize == 0) {
    collective.reset(newBitmap(static_cast<int64_t>(totalWidth), symHeight));
    if (!collective) return false;
    const int line = collective->getLineSize();
    for (int y = 0; y < collective->getHeight(); ++y) {
      uint8_t *row = collective->getData() + static_cast<size_t>(y) * line;
      int n = curStr_->readBlock(row, line);
      // These bytes bypass the decoders, so the counter is advanced by hand.
      byteCounter_ += static_cast<uint32_t>(n);
      // Where the data ends early, the rest of the row is cleared rather than left with whatever
      // the new bitmap held.
      if (n < line) std::fill(row + n, row + line, 0);
    }
  } else {
    // Otherwise bmSize bytes of MMR data follow. The template and adaptive pixels play no part in
    // that coding, hence the zeros and nulls.
    collective.reset(decodeGenericBitmap(true, static_cast<int>(totalWidth),
                                         static_cast<int>(symHeight), 0, false, false, nullptr,
                                         nullptr, nullptr, bmSize));
    if (!collective) return false;
  }
  // x is the left edge of the next symbol: widths 5, 7 and 4 are cut at 0, 5 and 12 from a bitmap
  // 16 wide.
  int x = 0;
  for (uint32_t k = first; k < end; ++k) {
    newSyms[k].reset(
        collective->crop(x, 0, static_cast<int>(symWidths[k]), static_cast<int>(symHeight)));
    // decodeNewSymbols leaves this push to us, because in this mode the bitmaps don't exist until
    // the class is complete.
    syms.push_back(newSyms[k].get());
    x += static_cast<int>(symWidths[k]);
  }
  return true;
}

// Decodes c.numNewSyms symbols class by class. syms comes in with the input symbols and grows with
// each new one, which keeps symbol numbers equal to positions in it; newSyms owns the new bitmaps.
// False as soon as a size, a count or a bitmap is bad.
bool JBIG2Stream::decodeNewSymbols(const JBIG2SymbolDictCoding &c, std::vector<JBIG2Bitmap *> &syms,
                                   std::vector<std::unique_ptr<JBIG2Bitmap>> &newSyms) {
  const bool huff = c.huff, refAgg = c.refAgg;
  const uint32_t numNewSyms = c.numNewSyms;
  // Widths are remembered only where a class is one collective bitmap, which is cut after its last
  // width is known.
  std::vector<uint32_t> symWidths(huff && !refAgg ? numNewSyms : 0);
  int64_t symHeight = 0;
  uint32_t i = 0;
  uint64_t classes = 0;
  while (i < numNewSyms) {
    // A class may be empty and then leaves i where it was, so the classes are counted as well: 10
    // new symbols allow 26 classes.
    if (pastSegmentEnd() || ++classes > static_cast<uint64_t>(numNewSyms) + 16) return false;
    int32_t dh = 0;
    if (huff) {
      huffDecoder_->decodeValue(&dh, c.dhTable);
    } else {
      arithDecoder_->readInteger(&dh, iadhStats_.get());
    }
    // Heights and widths must stay at 1 or more, whatever the deltas.
    symHeight += dh;
    // Deltas can be negative, so the running height is checked after each class's delta and before
    // it is narrowed to int.
    if (symHeight < 1 || symHeight > INT_MAX) return false;
    int64_t symWidth = 0;
    uint64_t totalWidth = 0;
    // Where this class begins in newSyms, for the collective bitmap after the loop.
    const uint32_t first = i;
    while (true) {
      int32_t dw = 0;
      if (huff) {
        // No value means out of band, which is the normal end of a height class.
        if (!huffDecoder_->decodeValue(&dw, c.dwTable)) break;
      } else {
        if (!arithDecoder_->readInteger(&dw, iadwStats_.get())) break;
      }
      // Widths build up within a class and start from zero in the next: deltas 8, 2 and -3 give
      // widths 8, 10 and 7.
      symWidth += dw;
      // A width that arrives after the last announced symbol fails here, before newSyms or
      // symWidths is indexed with it.
      if (symWidth < 1 || symWidth > INT_MAX || i >= numNewSyms || pastSegmentEnd()) return false;
      const int sw = static_cast<int>(symWidth), sh = static_cast<int>(symHeight);
      if (huff && !refAgg) {
        symWidths[i] = sw;
        totalWidth += symWidth;
      } else if (refAgg) {
        newSyms[i].reset(decodeRefAggSymbol(c, sw, sh, syms));
        if (!newSyms[i]) return false;
      } else {
        newSyms[i].reset(decodeGenericBitmap(false, sw, sh, c.sdTemplate, false, false, nullptr,
                                             c.sdATX, c.sdATY, 0));
        if (!newSyms[i]) return false;
      }
      // In collective mode newSyms[i] is still null here and nothing is pushed;
      // decodeCollectiveBitmap does it for the whole class.
      if (newSyms[i]) syms.push_back(newSyms[i].get());
      ++i;
    }

    // A Huffman class without refinement is one collective bitmap.
    if (huff && !refAgg &&
        !decodeCollectiveBitmap(c, symHeight, totalWidth, first, i, symWidths, syms, newSyms)) {
      return false;
    }
  }
  return true;
}

// Builds the finished dictionary from the export runs, which cover the total symbols in syms:
// inputs first, then new ones. With five symbols, runs of 2 and 3 skip symbols 0 and 1 and export
// 2, 3 and 4. Null when the runs don't fit the header's counts or the budget is spent.
std::unique_ptr<JBIG2SymbolDict> JBIG2Stream::readSymbolExports(
    const JBIG2SymbolDictCoding &c, uint32_t segNum, uint64_t total,
    const std::vector<JBIG2Bitmap *> &syms) {
  const uint32_t numExSyms = c.numExSyms;
  auto dict = std::make_unique<JBIG2SymbolDict>(segNum, numExSyms);
  uint64_t k = 0, j = 0;
  // The first run counts symbols that are not exported, so a dictionary exporting everything
  // starts with a run of 0.
  bool ex = false;
  uint64_t runs = 0;
  while (k < total) {
    // Runs of zero length don't move k, so the number of runs has a limit of its own.
    if (++runs > 2 * total + 4 || pastSegmentEnd()) return nullptr;
    int32_t run = 0;
    if (c.huff) {
      huffDecoder_->decodeValue(&run, jbig2StandardTable(1));
    } else {
      arithDecoder_->readInteger(&run, iaexStats_.get());
    }
    if (run < 0 || k + static_cast<uint64_t>(run) > total) return nullptr;
    if (ex) {
      // Checked before the copies, because dict was made for exactly numExSyms bitmaps.
      if (j + static_cast<uint64_t>(run) > numExSyms) return nullptr;
      for (int32_t r = 0; r < run; ++r) {
        JBIG2Bitmap *src = syms[static_cast<size_t>(k) + r];
        if (!chargeBudget(src->getDataSize())) return nullptr;
        // A new bitmap is made for each export, since newSyms frees the originals when
        // onSymbolDictSegment returns.
        dict->setBitmap(static_cast<uint32_t>(j++), new JBIG2Bitmap(0, src));
      }
    }
    k += static_cast<uint64_t>(run);
    ex = !ex;
  }
  // Fewer exports than announced would leave slots of the dictionary unfilled.
  if (j != numExSyms) return nullptr;
  return dict;
}

// Handles a symbol dictionary segment from header to exports. The new dictionary joins segments_
// only after every step has succeeded, so a failure leaves no partial one for later segments to
// find.
bool JBIG2Stream::onSymbolDictSegment(uint32_t segNum, uint32_t length,
                                      const std::vector<uint32_t> &refSegs) {
  JBIG2SymbolDictCoding c;
  if (!readSymbolDictCoding(c)) return false;

  // Input symbols from the referred-to dictionaries, and user tables.
  std::vector<JBIG2SymbolDict *> inputDicts;
  UserTables user;
  uint64_t numInputSyms = 0;
  for (uint32_t ref : refSegs) {
    JBIG2Segment *seg = lookupSegment(ref);
    // A reference that can't be found is passed over here, while onTextRegionSegment gives up on
    // one.
    if (!seg) continue;
    if (seg->getKind() == jbig2SegSymbolDict) {
      inputDicts.push_back(static_cast<JBIG2SymbolDict *>(seg));
      numInputSyms += inputDicts.back()->getSize();
    } else if (seg->getKind() == jbig2SegCodeTable) {
      user.tables.push_back(static_cast<JBIG2CodeTable *>(seg)->getHuffTable());
    }
  }
  // Summed in 64 bits so that a large count in the header can't wrap past the limits below.
  const uint64_t total = numInputSyms + c.numNewSyms;
  const uint64_t maxSyms = getDecoderBudgets().jbig2Symbols;
  if (total > 0xffffffffu || total > maxSyms || c.numExSyms > total) return false;
  // Ties the announced count to the segment's size before newSyms is allocated: 100 bytes allow
  // (100 + 16) * 256 = 29696 new symbols.
  if (c.numNewSyms > (static_cast<uint64_t>(length) + 16) * kItemsPerByte) return false;
  // Counts the new symbols before they exist, because one code length serves the whole segment.
  c.symCodeLen = symbolCodeLength(total, c.huff);

  // Input symbols first, then the new ones as they are decoded.
  std::vector<JBIG2Bitmap *> syms;
  syms.reserve(static_cast<size_t>(total));
  for (JBIG2SymbolDict *d : inputDicts) {
    for (uint32_t k = 0; k < d->getSize(); ++k) syms.push_back(d->getBitmap(k));
  }
  std::vector<std::unique_ptr<JBIG2Bitmap>> newSyms(c.numNewSyms);
  // With several input dictionaries the last one passes on its contexts.
  JBIG2SymbolDict *inputDict = inputDicts.empty() ? nullptr : inputDicts.back();

  // The tables and contexts must be ready before the first symbol, and the exports follow the
  // symbols in the same coded data.
  if (!selectSymbolDictTables(c, user)) return false;
  prepareSymbolDictContexts(c, inputDict);

  // New symbols, by height classes; then the exported ones.
  if (!decodeNewSymbols(c, syms, newSyms)) return false;
  std::unique_ptr<JBIG2SymbolDict> dict = readSymbolExports(c, segNum, total, syms);
  if (!dict) return false;

  if (!c.huff && c.contextRetained) {
    // Copies, because the decoder's own tables are reset or replaced for the next segment.
    dict->setGenericRegionStats(genericRegionStats_->copy());
    if (c.refAgg) dict->setRefinementRegionStats(refinementRegionStats_->copy());
  }
  segments_->push_back(std::move(dict));
  return true;
}

// Reads a text region's header, gathers its symbols and tables, decodes it, and either draws it on
// the page (imm) or stores it as a segment. Truncated headers and missing references end it
// without output.
void JBIG2Stream::onTextRegionSegment(uint32_t segNum, bool imm, bool, uint32_t length,
                                      const std::vector<uint32_t> &refSegs) {
  uint32_t w, h, x, y, segInfoFlags, flags;
  if (!readU32(&w) || !readU32(&h) || !readU32(&x) || !readU32(&y) || !readU8(&segInfoFlags) ||
      !readU16(&flags)) {
    return;
  }
  const int extCombOp = segInfoFlags & 7;
  const bool huff = flags & 1;
  const bool refine = (flags >> 1) & 1;
  const uint32_t logStrips = (flags >> 2) & 3;
  const int refCorner = (flags >> 4) & 3;
  const bool transposed = (flags >> 6) & 1;
  const int combOp = (flags >> 7) & 3;
  const int defPixel = (flags >> 9) & 1;
  int sOffset = (flags >> 10) & 0x1f;
  // The offset is a 5-bit two's complement number: 0x1f becomes -1 and 0x10 becomes -16.
  if (sOffset & 0x10) sOffset -= 0x20;
  const int templ = (flags >> 15) & 1;
  uint32_t huffFlags = 0;
  if (huff && !readU16(&huffFlags)) return;
  int atx[2] = {0, 0}, aty[2] = {0, 0};
  if (refine && templ == 0) {
    if (!readS8(&atx[0]) || !readS8(&aty[0]) || !readS8(&atx[1]) || !readS8(&aty[1])) return;
  }
  uint32_t numInstances;
  if (!readU32(&numInstances)) return;

  std::vector<JBIG2Bitmap *> syms;
  UserTables user;
  for (uint32_t ref : refSegs) {
    JBIG2Segment *seg = lookupSegment(ref);
    if (!seg) return;
    if (seg->getKind() == jbig2SegSymbolDict) {
      auto *d = static_cast<JBIG2SymbolDict *>(seg);
      // Checked per dictionary before its symbols are added, since several references can add up
      // to far more than one dictionary holds.
      if (syms.size() + d->getSize() > getDecoderBudgets().jbig2Symbols) {
        failSize();
        return;
      }
      for (uint32_t k = 0; k < d->getSize(); ++k) syms.push_back(d->getBitmap(k));
    } else if (seg->getKind() == jbig2SegCodeTable) {
      user.tables.push_back(static_cast<JBIG2CodeTable *>(seg)->getHuffTable());
    }
  }
  const uint32_t numSyms = static_cast<uint32_t>(syms.size());
  const uint32_t symCodeLen = symbolCodeLength(numSyms, huff);

  const JBIG2HuffmanTableRow *fsTable = nullptr, *dsTable = nullptr, *dtTable = nullptr,
                             *rdwTable = nullptr, *rdhTable = nullptr, *rdxTable = nullptr,
                             *rdyTable = nullptr, *rsizeTable = nullptr;
  if (huff) {
    // Selectors index the list of standard tables, and a value past its end means a user table:
    // for {6, 7}, 0 and 1 give tables 6 and 7, while 3 takes the next user table.
    auto pick = [&user](int sel, std::initializer_list<int> standard) {
      int n = static_cast<int>(standard.size());
      return sel < n ? jbig2StandardTable(standard.begin()[sel]) : user.take();
    };
    // These picks must keep their order, as it settles which user table each one takes.
    fsTable = pick(huffFlags & 3, {6, 7});
    dsTable = pick((huffFlags >> 2) & 3, {8, 9, 10});
    dtTable = pick((huffFlags >> 4) & 3, {11, 12, 13});
    rdwTable = pick((huffFlags >> 6) & 3, {14, 15});
    rdhTable = pick((huffFlags >> 8) & 3, {14, 15});
    rdxTable = pick((huffFlags >> 10) & 3, {14, 15});
    rdyTable = pick((huffFlags >> 12) & 3, {14, 15});
    rsizeTable = pick((huffFlags >> 14) & 1, {1});
    if (!fsTable || !dsTable || !dtTable || !rdwTable || !rdhTable || !rdxTable || !rdyTable ||
        !rsizeTable) {
      return;
    }
  }

  std::vector<JBIG2HuffmanTableRow> symCodeTab;
  if (!huff) {
    prepareIntegerContexts(symCodeLen);
    arithDecoder_->start();
  } else {
    // The symbol IDs' code: prefix lengths coded with a run-length table.
    huffDecoder_->reset();
    // Rows 0 to 31 stand for a prefix length themselves. The other three are runs, marked by 0x100
    // (repeat the last length) or 0x200 (zeros) with the smallest count added: 0x103 and 2 extra
    // bits repeat 3 to 6 times, 0x203 and 3 bits give 3 to 10 zeros, 0x20b and 7 bits give 11 to
    // 138.
    JBIG2HuffmanTableRow runLengthTab[36];
    for (int i = 0; i < 32; ++i) runLengthTab[i] = {i, huffDecoder_->readBits(4), 0, 0};
    runLengthTab[32] = {0x103, huffDecoder_->readBits(4), 2, 0};
    runLengthTab[33] = {0x203, huffDecoder_->readBits(4), 3, 0};
    runLengthTab[34] = {0x20b, huffDecoder_->readBits(4), 7, 0};
    runLengthTab[35] = {0, 0, jbig2HuffmanEOT, 0};
    JBIG2HuffmanReader::buildTable(runLengthTab, 35);
    // One row more than there are symbols, for the end marker set after the loop.
    symCodeTab.resize(static_cast<size_t>(numSyms) + 1);
    for (uint32_t i = 0; i < numSyms; ++i) symCodeTab[i] = {static_cast<int32_t>(i), 0, 0, 0};
    uint32_t i = 0;
    while (i < numSyms) {
      int32_t code;
      if (!huffDecoder_->decodeValue(&code, runLengthTab)) return;
      if (code > 0x200) {
        // A run that goes past the last symbol is cut there.
        for (code -= 0x200; code && i < numSyms; --code) symCodeTab[i++].prefixLen = 0;
      } else if (code > 0x100) {
        // A repeat needs a length before it.
        if (i == 0) return;
        for (code -= 0x100; code && i < numSyms; --code) {
          symCodeTab[i].prefixLen = symCodeTab[i - 1].prefixLen;
          ++i;
        }
      } else {
        symCodeTab[i++].prefixLen = static_cast<uint32_t>(code);
      }
    }
    symCodeTab[numSyms] = {0, 0, jbig2HuffmanEOT, 0};
    JBIG2HuffmanReader::buildTable(symCodeTab.data(), numSyms);
    // The reader is reset between the code lengths and the region's own data.
    huffDecoder_->reset();
  }
  if (refine) prepareRefinementContexts(templ, nullptr);

  if (w > INT_MAX || h > INT_MAX) {
    failSize();
    return;
  }
  (void)length;
  JBIG2Bitmap *bitmap = decodeTextRegionBitmap(
      huff, refine, static_cast<int>(w), static_cast<int>(h), numInstances, logStrips, numSyms,
      huff ? symCodeTab.data() : nullptr, symCodeLen, syms.data(), defPixel, combOp, transposed,
      refCorner, sOffset, fsTable, dsTable, dtTable, rdwTable, rdhTable, rdxTable, rdyTable,
      rsizeTable, templ, atx, aty);
  if (!bitmap) return;
  // An immediate region is drawn at its place and dropped. The page is grown first so that the
  // rows from y to y + h exist.
  if (imm) {
    growPageFor(y, h);
    if (pageBitmap_) pageBitmap_->blit(bitmap, x, y, extCombOp);
    delete bitmap;
  } else {
    bitmap->setSegNum(segNum);
    if (chargeBudget(bitmap->getDataSize())) {
      // segments_ takes over the bitmap, so it is deleted here only when the budget refuses it.
      segments_->emplace_back(bitmap);
    } else {
      delete bitmap;
    }
  }
}

// Draws the instances of a text region, or of an aggregate symbol, into a new bitmap that the
// caller owns. Null only when the bitmap can't be made; damaged data ends the loops early and what
// was drawn so far is returned. The refinement tables may be null when refine is false.
JBIG2Bitmap *JBIG2Stream::decodeTextRegionBitmap(
    bool huff, bool refine, int width, int height, uint32_t numInstances, uint32_t logStrips,
    uint32_t numSyms, const JBIG2HuffmanTableRow *symCodeTab, uint32_t symCodeLen,
    JBIG2Bitmap **syms, int defPixel, int combOp, bool transposed, int refCorner, int sOffset,
    const JBIG2HuffmanTableRow *huffFSTable, const JBIG2HuffmanTableRow *huffDSTable,
    const JBIG2HuffmanTableRow *huffDTTable, const JBIG2HuffmanTableRow *huffRDWTable,
    const JBIG2HuffmanTableRow *huffRDHTable, const JBIG2HuffmanTableRow *huffRDXTable,
    const JBIG2HuffmanTableRow *huffRDYTable, const JBIG2HuffmanTableRow *huffRSizeTable, int templ,
    const int *atx, const int *aty) {
  JBIG2Bitmap *bitmap = newBitmap(width, height);
  if (!bitmap) return nullptr;
  if (defPixel) {
    bitmap->fillOne();
  } else {
    bitmap->fillZero();
  }
  // Rows in a strip: 1, 2, 4 or 8. T values are coded in units of it.
  const int64_t strips = static_cast<int64_t>(1) << logStrips;
  // 0xffffffff stands for a segment of unknown length, which gives nothing to derive a limit from.
  const uint64_t maxInstances = segDataLength_ == 0xffffffff
                                    ? UINT64_MAX
                                    : (static_cast<uint64_t>(segDataLength_) + 16) * kItemsPerByte;
  // Reads one value with an integer context table or a Huffman table; false
  // for out of band.
  auto readValue = [this, huff](int32_t *v, ArithmeticContextTable *stats,
                                const JBIG2HuffmanTableRow *table) {
    *v = 0;
    return huff ? huffDecoder_->decodeValue(v, table) : arithDecoder_->readInteger(v, stats);
  };

  int32_t v;
  readValue(&v, iadtStats_.get(), huffDTTable);
  // Positions are kept in 64 bits: deltas from damaged data may sum past
  // the int range, and such placements fall outside the region.
  int64_t t = -static_cast<int64_t>(v) * strips;
  // Each strip's first S is a delta from the first S of the strip before, not from where that
  // strip ended: 10 and then -3 start the strips at 10 and 7.
  int64_t firstS = 0;
  uint64_t inst = 0;
  while (inst < numInstances) {
    if (inst > maxInstances || pastSegmentEnd()) break;
    readValue(&v, iadtStats_.get(), huffDTTable);
    // The starting T is negated, then each strip adds its delta: with strips of 4 rows, a first
    // value of 2 and a delta of 3 give -8 + 12 = 4.
    t += static_cast<int64_t>(v) * strips;
    readValue(&v, iafsStats_.get(), huffFSTable);
    firstS += v;
    int64_t s = firstS;
    while (inst < numInstances) {
      // Counted before decoding, so instances with an unusable symbol ID use up the total and the
      // work budget too.
      if (++inst > maxInstances || pastSegmentEnd() || !spendWork(kInstanceWork)) break;
      int64_t tt = t;
      // With one-row strips there is no offset within the strip, and none is coded.
      if (strips > 1) {
        if (huff) {
          tt += huffDecoder_->readBits(logStrips);
        } else {
          int32_t curT = 0;
          arithDecoder_->readInteger(&curT, iaitStats_.get());
          tt += curT;
        }
      }
      uint32_t symID;
      if (huff) {
        // Text region segments bring a code table for their IDs; aggregate symbols pass null and
        // use IDs of fixed length.
        if (symCodeTab) {
          int32_t id = -1;
          huffDecoder_->decodeValue(&id, symCodeTab);
          symID = static_cast<uint32_t>(id);
        } else {
          symID = huffDecoder_->readBits(symCodeLen);
        }
      } else {
        symID = arithDecoder_->readSymbolId(symCodeLen, iaidStats_.get());
      }

      // An unusable ID draws nothing, and decoding goes on with the next S step.
      if (symID < numSyms && syms[symID]) {
        JBIG2Bitmap *sym = syms[symID];
        // Owns a refined symbol until the end of this pass, after the blit; unrefined ones stay
        // with their dictionary.
        std::unique_ptr<JBIG2Bitmap> refined;
        int32_t ri = 0;
        if (refine) {
          if (huff) {
            ri = static_cast<int32_t>(huffDecoder_->readBit());
          } else {
            arithDecoder_->readInteger(&ri, iariStats_.get());
          }
        }
        if (ri) {
          int32_t rdw, rdh, rdx, rdy;
          readValue(&rdw, iardwStats_.get(), huffRDWTable);
          readValue(&rdh, iardhStats_.get(), huffRDHTable);
          readValue(&rdx, iardxStats_.get(), huffRDXTable);
          readValue(&rdy, iardyStats_.get(), huffRDYTable);
          if (huff) {
            int32_t bmSize;
            // As in decodeRefAggSymbol, the data size is only read past, and the arithmetic
            // decoder takes over for the refinement bitmap.
            huffDecoder_->decodeValue(&bmSize, huffRSizeTable);
            huffDecoder_->reset();
            arithDecoder_->start();
          }
          // floor(rdw / 2) + rdx, as an arithmetic shift does it.
          int64_t refW = static_cast<int64_t>(sym->getWidth()) + rdw;
          int64_t refH = static_cast<int64_t>(sym->getHeight()) + rdh;
          // A width change of -3 with rdx = 1 gives -2 + 1 = -1, where dividing by 2 would round
          // -3 to -1 and give 0.
          int64_t refDX = (static_cast<int64_t>(rdw) >> 1) + rdx;
          int64_t refDY = (static_cast<int64_t>(rdh) >> 1) + rdy;
          if (refW < 1 || refH < 1 || refW > INT_MAX || refH > INT_MAX || refDX < -(1 << 30) ||
              refDX > (1 << 30) || refDY < -(1 << 30) || refDY > (1 << 30)) {
            failSize();
            break;
          }
          refined.reset(decodeRefinementBitmap(static_cast<int>(refW), static_cast<int>(refH),
                                               templ, false, sym, static_cast<int>(refDX),
                                               static_cast<int>(refDY), atx, aty));
          if (!refined) break;
          sym = refined.get();
        }
        // Drawing is charged by area, at a byte for 8 pixels: a 16 by 16 symbol costs 33.
        if (!spendWork(static_cast<uint64_t>(sym->getWidth()) * sym->getHeight() / 8 + 1)) break;
        // Extents less one: the distance from a symbol's first row or column to its last.
        const int64_t bw = sym->getWidth() - 1;
        const int64_t bh = sym->getHeight() - 1;
        if (!transposed) {
          // Bit 0 of the corner says that T is the top row. Otherwise it is the bottom row, so a
          // symbol 8 high at T = 20 is drawn from row 13.
          bitmap->blit(sym, s, (refCorner & 1) ? tt : tt - bh, combOp);
          s += bw;
        } else {
          // Transposed regions run S down the page and T across it, and bit 1 of the corner says
          // that T is the right column.
          bitmap->blit(sym, (refCorner & 2) ? tt - bw : tt, s, combOp);
          s += bh;
        }
      }

      // The S step to the next instance; out of band ends the strip.
      if (!readValue(&v, iadsStats_.get(), huffDSTable)) break;
      // S already stands on the last column (or row) of the symbol just drawn, and the region's
      // fixed offset comes on top of each coded step.
      s += sOffset + static_cast<int64_t>(v);
    }
    // The breaks above leave only the inner loop; a size failure has to end the strips as well.
    if (sizeFailure_) break;
  }
  return bitmap;
}
