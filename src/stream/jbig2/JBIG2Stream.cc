// The JBIG2 stream: the segment loop, page information and delivery.  The
// region and dictionary segments are read in JBIG2GenericRegion.cc,
// JBIG2TextRegion.cc and JBIG2HalftoneRegion.cc.
#include "stream/jbig2/JBIG2Stream.h"

#include <algorithm>
#include <cstring>

#include "stream/ArithmeticDecoder.h"
#include "stream/DecoderBudgets.h"
#include "stream/jbig2/JBIG2Bitmap.h"
#include "stream/jbig2/JBIG2HuffmanReader.h"
#include "stream/jbig2/JBIG2MMRReader.h"

namespace {

// Segment types.
enum {
  segSymbolDict = 0,
  segTextIntermediate = 4,
  segTextImmediate = 6,
  segTextLossless = 7,
  segPatternDict = 16,
  segHalftoneIntermediate = 20,
  segHalftoneImmediate = 22,
  segHalftoneLossless = 23,
  segGenericIntermediate = 36,
  segGenericImmediate = 38,
  segGenericLossless = 39,
  segRefinementIntermediate = 40,
  segRefinementImmediate = 42,
  segRefinementLossless = 43,
  segPageInfo = 48,
  segEndOfStripe = 50,
  segProfiles = 52,
  segCodeTable = 53,
  segExtension = 62
};

// Unread data beyond this many bytes at a segment's end means the segment
// was not understood: decoding stops rather than skip blindly.
constexpr uint32_t kMaxUnread = 0x10000;

std::unique_ptr<ArithmeticContextTable> newTable(int size) {
  return std::make_unique<ArithmeticContextTable>(size);
}

}  // namespace

JBIG2Stream::JBIG2Stream(Stream *source, PdfObject *globals)
    : BufferedStream(source),
      arithDecoder_(std::make_unique<ArithmeticDecoder>()),
      genericRegionStats_(newTable(2)),
      refinementRegionStats_(newTable(2)),
      iadhStats_(newTable(512)),
      iadwStats_(newTable(512)),
      iaexStats_(newTable(512)),
      iaaiStats_(newTable(512)),
      iadtStats_(newTable(512)),
      iaitStats_(newTable(512)),
      iafsStats_(newTable(512)),
      iadsStats_(newTable(512)),
      iardxStats_(newTable(512)),
      iardyStats_(newTable(512)),
      iardwStats_(newTable(512)),
      iardhStats_(newTable(512)),
      iariStats_(newTable(512)),
      iaidStats_(newTable(2)),
      huffDecoder_(std::make_unique<JBIG2HuffmanReader>()),
      mmrDecoder_(std::make_unique<JBIG2MMRReader>()) {
  if (globals) {
    // Either branch leaves a valid object, so isStream in reset and free in the destructor work
    // without globals too.
    globals->copy(&globalsStream_);
  } else {
    globalsStream_.initNull();
  }
}

JBIG2Stream::~JBIG2Stream() {
  // close still uses str_, so it has to run before the source is deleted.
  close();
  globalsStream_.free();
  delete str_;
}

// Decodes everything in two passes of segmentLoop: the globals fill globalSegments_, then the
// image's own source fills pageSegments_ and draws the page. segments_ is switched before each
// pass so that new segments land in the right list.
void JBIG2Stream::reset() {
  pageBitmap_.reset();
  pageSegments_.reset();
  globalSegments_ = std::make_unique<SegmentList>();
  clearWindow();
  pageW_ = pageH_ = curPageH_ = 0;
  pageDefPixel_ = 0;
  sizeFailure_ = false;
  spent_ = 0;
  work_ = 0;
  genericSteps_ = 0;

  // The three decoders and the byte readers share one source and one read position, so all of them
  // must be switched together.
  auto setSource = [this](Stream *s) {
    curStr_ = s;
    s->reset();
    arithDecoder_->setStream(s);
    arithDecoder_->setDataLength(0);
    arithDecoder_->setLimitLength(false);
    huffDecoder_->setStream(s);
    mmrDecoder_->setStream(s);
  };

  if (globalsStream_.isStream()) {
    segments_ = globalSegments_.get();
    Stream *g = globalsStream_.getStream();
    setSource(g);
    segmentLoop();
    g->close();
  }

  pageSegments_ = std::make_unique<SegmentList>();
  segments_ = pageSegments_.get();
  // A size failure in the globals does not stop the page's own pass, but spent_ and work_ carry
  // over: both passes draw on one budget.
  sizeFailure_ = false;
  setSource(str_);
  segmentLoop();

  if (pageBitmap_) {
    uint8_t *data = pageBitmap_->getData();
    // The count covers whole lines as stored, so any padding bits at line ends are inverted along
    // with the pixels.
    size_t n = static_cast<size_t>(pageBitmap_->getHeight()) * pageBitmap_->getLineSize();
    for (size_t i = 0; i < n; ++i) data[i] ^= 0xff;
    setWindow(data, n);
  }
}

void JBIG2Stream::close() {
  pageBitmap_.reset();
  pageSegments_.reset();
  globalSegments_.reset();
  // segments_ only borrows one of the two lists just freed, so it must not outlive them.
  segments_ = nullptr;
  clearWindow();
  curStr_ = nullptr;
  if (str_) str_->close();
}

// Copies what is left of the window, up to n bytes. With 10 bytes left, a request for 16 gives 10
// and the next one gives 0.
int JBIG2Stream::readBlock(uint8_t *buffer, int n) {
  if (n < 1) return 0;
  int count = std::min(n, bufferedLength());
  if (count > 0) memcpy(buffer, bufferedData(), static_cast<size_t>(count));
  consumeBuffered(count);
  return count;
}

// ---------------------------------------------------------------------------
// Byte readers
// ---------------------------------------------------------------------------

bool JBIG2Stream::readU8(uint32_t *x) {
  int c0 = curStr_->getChar();
  if (c0 < 0) return false;
  ++byteCounter_;
  *x = static_cast<uint32_t>(c0);
  return true;
}

// Reads a two's complement byte: 0xfe is 254, has its top bit set and becomes 254 - 256 = -2.
bool JBIG2Stream::readS8(int *x) {
  int c0 = curStr_->getChar();
  if (c0 < 0) return false;
  ++byteCounter_;
  *x = c0 & 0x80 ? c0 - 256 : c0;
  return true;
}

// Big-endian, as is readU32. A short read leaves the output and byteCounter_ unchanged, though the
// bytes before the end are already gone from the source.
bool JBIG2Stream::readU16(uint32_t *x) {
  int c0 = curStr_->getChar();
  int c1 = curStr_->getChar();
  if (c0 < 0 || c1 < 0) return false;
  byteCounter_ += 2;
  *x = (static_cast<uint32_t>(c0) << 8) | static_cast<uint32_t>(c1);
  return true;
}

bool JBIG2Stream::readU32(uint32_t *x) {
  int c[4];
  for (int &b : c) b = curStr_->getChar();
  if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[3] < 0) return false;
  byteCounter_ += 4;
  *x = (static_cast<uint32_t>(c[0]) << 24) | (static_cast<uint32_t>(c[1]) << 16) |
       (static_cast<uint32_t>(c[2]) << 8) | static_cast<uint32_t>(c[3]);
  return true;
}

bool JBIG2Stream::readS32(int32_t *x) {
  uint32_t u;
  if (!readU32(&u)) return false;
  *x = static_cast<int32_t>(u);
  return true;
}

uint32_t JBIG2Stream::skipSegmentData(uint32_t n) {
  uint32_t skipped = curStr_->skipBytes(n);
  // Counts the bytes really skipped, which are fewer than n when the source ends early.
  byteCounter_ += skipped;
  return skipped;
}

// Each decoder counts the bytes it fetches itself, and byteCounter_ holds those read or skipped
// directly. segmentLoop zeroes all four before a segment's data, so the sum is the use of the
// current segment.
uint32_t JBIG2Stream::bytesConsumed() const {
  return byteCounter_ + static_cast<uint32_t>(arithDecoder_->getBytesRead()) +
         huffDecoder_->getByteCounter() + mmrDecoder_->getByteCounter();
}

// Past the end: the readers took more than the segment's data, counting the
// 1-bits the arithmetic decoder feeds itself at a marker as bytes too.
bool JBIG2Stream::pastSegmentEnd() const {
  // An unknown length is never passed. Otherwise 4 bytes of slack are allowed: for a length of
  // 100, a total of 104 is still inside and 105 is past. The sums are 64-bit so that a length near
  // the 32-bit limit cannot wrap.
  return segDataLength_ != 0xffffffff &&
         static_cast<uint64_t>(bytesConsumed()) +
                 static_cast<uint64_t>(arithDecoder_->getBytesReadWithFill() -
                                       arithDecoder_->getBytesRead()) >
             static_cast<uint64_t>(segDataLength_) + 4;
}

// ---------------------------------------------------------------------------
// Segments
// ---------------------------------------------------------------------------

JBIG2Segment *JBIG2Stream::lookupSegment(uint32_t number) {
  // The globals are searched first, so a global segment hides a page segment of the same number.
  // During the globals pass the page list is still null and is skipped. The result stays owned by
  // its list.
  for (SegmentList *list : {globalSegments_.get(), pageSegments_.get()}) {
    if (!list) continue;
    for (auto &seg : *list) {
      if (seg->getSegNum() == number) return seg.get();
    }
  }
  return nullptr;
}

void JBIG2Stream::dropSegment(uint32_t number) {
  for (SegmentList *list : {globalSegments_.get(), pageSegments_.get()}) {
    if (!list) continue;
    for (auto it = list->begin(); it != list->end(); ++it) {
      if ((*it)->getSegNum() == number) {
        // Erasing destroys the segment, so pointers to it from lookupSegment become invalid. The
        // iterator is invalid as well, hence the immediate return.
        list->erase(it);
        return;
      }
    }
  }
}

// Checks the size against the limit for one bitmap and against what remains for the stream, before
// the dimensions are narrowed to int. It does not charge the bytes: a caller that keeps the bitmap
// has to call chargeBudget, and owns the returned pointer.
JBIG2Bitmap *JBIG2Stream::newBitmap(int64_t width, int64_t height) {
  const DecoderBudgets &budgets = getDecoderBudgets();
  uint64_t size = JBIG2Bitmap::dataSize(width, height);
  if (size == 0 || size > budgets.jbig2BitmapBytes || spent_ + size > budgets.jbig2StreamBytes) {
    failSize();
    return nullptr;
  }
  return new JBIG2Bitmap(0, static_cast<int>(width), static_cast<int>(height));
}

// A refused charge leaves spent_ as it was, but sizeFailure_ still ends the segment loop.
bool JBIG2Stream::chargeBudget(uint64_t bytes) {
  if (spent_ + bytes > getDecoderBudgets().jbig2StreamBytes) {
    failSize();
    return false;
  }
  spent_ += bytes;
  return true;
}

bool JBIG2Stream::spendWork(uint64_t pixels) {
  // The work is added even when it goes over the budget, so every later call in the same reset
  // fails too.
  work_ += pixels;
  if (work_ > getDecoderBudgets().jbig2Work) {
    failSize();
    return false;
  }
  return true;
}

// Reads the rest of a header after its number: flags, reference count, referred-to numbers, page
// and data length. False means the source ended early, and the outputs may then be partly set.
bool JBIG2Stream::readSegmentHeader(uint32_t segNum, uint32_t *segType,
                                    std::vector<uint32_t> *refSegs, uint32_t *segLength) {
  uint32_t segFlags, refFlags;
  if (!readU8(&segFlags) || !readU8(&refFlags)) return false;
  *segType = segFlags & 0x3f;
  // The top three bits hold a small count directly; 7 marks the long form, where the count takes
  // 29 bits of a four-byte field.
  uint32_t nRefSegs = refFlags >> 5;
  if (nRefSegs == 7) {
    int c1 = curStr_->getChar();
    int c2 = curStr_->getChar();
    int c3 = curStr_->getChar();
    if (c1 < 0 || c2 < 0 || c3 < 0) return false;
    refFlags = (refFlags << 24) | (static_cast<uint32_t>(c1) << 16) |
               (static_cast<uint32_t>(c2) << 8) | static_cast<uint32_t>(c3);
    nRefSegs = refFlags & 0x1fffffff;
    // The long form has one retain bit per reference plus one, rounded up to bytes. The bytes e0
    // 00 00 09 give 9 references, so (9 + 9) >> 3 = 2 bytes are skipped.
    uint32_t retain = static_cast<uint32_t>((static_cast<uint64_t>(nRefSegs) + 9) >> 3);
    if (curStr_->skipBytes(retain) != retain) return false;
  }
  // The referred-to numbers are read into a growing array: a huge count
  // from damaged data ends at the end of the data, not in one allocation.
  refSegs->clear();
  // The width of the references follows from this segment's own number: segment 256 uses one byte
  // for each, segment 257 two and segment 65537 four.
  uint32_t numSize = segNum <= 256 ? 1 : segNum <= 65536 ? 2 : 4;
  for (uint32_t i = 0; i < nRefSegs; ++i) {
    uint32_t n;
    bool ok = numSize == 1 ? readU8(&n) : numSize == 2 ? readU16(&n) : readU32(&n);
    if (!ok) return false;
    refSegs->push_back(n);
  }
  // The page number is read only to get past it: four bytes when flag 0x40 is set, otherwise one.
  uint32_t page;
  if (!(segFlags & 0x40 ? readU32(&page) : readU8(&page))) return false;
  return readU32(segLength);
}

// Reads headers and hands each segment's data to its handler until the source ends, a size fails
// or the data goes bad. Segments finished before that stay in their lists, and the page keeps its
// pixels.
void JBIG2Stream::segmentLoop() {
  std::vector<uint32_t> refSegs;
  uint32_t segNum;
  byteCounter_ = 0;
  while (!sizeFailure_ && readU32(&segNum)) {
    uint32_t segType, segLength;
    if (!readSegmentHeader(segNum, &segType, &refSegs, &segLength)) break;

    bool region = (segType >= 4 && segType <= 7) || (segType >= 20 && segType <= 43);
    // Regions need a page to exist, even intermediate ones, so a region ahead of the page
    // information ends the loop.
    if (region && !pageBitmap_) break;

    // Zeroed after the header, because the data length does not include the header's bytes.
    byteCounter_ = 0;
    arithDecoder_->resetBytesRead();
    huffDecoder_->resetByteCounter();
    mmrDecoder_->resetByteCounter();
    segDataLength_ = segLength;

    bool imm = false, lossless = false;
    switch (segType) {
      case segSymbolDict:
        // This handler reports bad data by its result; the others return nothing, so their
        // failures show only in sizeFailure_ or in the byte count checked below.
        if (!onSymbolDictSegment(segNum, segLength, refSegs)) return;
        break;
      case segTextIntermediate:
      case segTextImmediate:
      case segTextLossless:
        imm = segType != segTextIntermediate;
        lossless = segType == segTextLossless;
        onTextRegionSegment(segNum, imm, lossless, segLength, refSegs);
        break;
      case segPatternDict:
        onPatternDictSegment(segNum, segLength);
        break;
      case segHalftoneIntermediate:
      case segHalftoneImmediate:
      case segHalftoneLossless:
        imm = segType != segHalftoneIntermediate;
        lossless = segType == segHalftoneLossless;
        onHalftoneRegionSegment(segNum, imm, lossless, segLength, refSegs);
        break;
      case segGenericIntermediate:
      case segGenericImmediate:
      case segGenericLossless:
        imm = segType != segGenericIntermediate;
        lossless = segType == segGenericLossless;
        onGenericRegionSegment(segNum, imm, lossless, segLength);
        break;
      case segRefinementIntermediate:
      case segRefinementImmediate:
      case segRefinementLossless:
        imm = segType != segRefinementIntermediate;
        lossless = segType == segRefinementLossless;
        onRefinementRegionSegment(segNum, imm, lossless, segLength, refSegs);
        break;
      case segPageInfo:
        onPageInfoSegment(segLength);
        break;
      case segEndOfStripe:
      case segProfiles:
      case segExtension:
        skipSegmentData(segLength);
        break;
      case segCodeTable:
        onCodeTableSegment(segNum, segLength);
        break;
      default:
        // An unknown type is passed over only if all its data is there.
        if (skipSegmentData(segLength) != segLength) return;
        break;
    }
    if (sizeFailure_) break;

    // Check how much of the segment was used, then skip to its end.
    if (!(segType == segGenericImmediate && segLength == 0xffffffff)) {
      uint32_t consumed = bytesConsumed();
      // With a length of 500 and 480 bytes used, the remaining 20 are skipped and the next header
      // follows. Using 501, or leaving more than kMaxUnread, means the position cannot be relied
      // on, so the loop ends. The first test also keeps the subtraction from wrapping.
      if (consumed > segLength || segLength - consumed > kMaxUnread) break;
      skipSegmentData(segLength - consumed);
    }
    byteCounter_ = 0;
  }
}

// Creates the page that later regions are drawn into. The resolutions are read only to reach the
// flags. If the data ends early, an existing page bitmap is left in place.
void JBIG2Stream::onPageInfoSegment(uint32_t) {
  uint32_t xRes, yRes, flags, striping;
  if (!readU32(&pageW_) || !readU32(&pageH_) || !readU32(&xRes) || !readU32(&yRes) ||
      !readU8(&flags) || !readU16(&striping)) {
    return;
  }
  pageDefPixel_ = (flags >> 2) & 1;
  // With an unknown height the page starts at the low 15 bits of the striping field: 0x8100 gives
  // 256 rows, and growPageFor adds more as regions need them.
  curPageH_ = pageH_ == 0xffffffff ? (striping & 0x7fff) : pageH_;
  // A second page information segment replaces the page; the old bitmap is freed before the new
  // one is allocated, but its bytes stay charged.
  pageBitmap_.reset();
  JBIG2Bitmap *page = newBitmap(pageW_, curPageH_);
  if (!page) return;
  pageBitmap_.reset(page);
  chargeBudget(page->getDataSize());
  if (pageDefPixel_) {
    page->fillOne();
  } else {
    page->fillZero();
  }
}

// Makes room for a region ending at y + height, only on a page of unknown height. A 256-row page
// with a region at y = 200 and height 100 grows to 300 rows.
void JBIG2Stream::growPageFor(int64_t y, int64_t height) {
  if (pageH_ != 0xffffffff || !pageBitmap_) return;
  int64_t bottom = y + height;
  if (bottom <= pageBitmap_->getHeight()) return;
  uint64_t before = pageBitmap_->getDataSize();
  uint64_t after = JBIG2Bitmap::dataSize(pageBitmap_->getWidth(), bottom);
  // Only the added bytes are charged, since the existing rows were paid for when the page was made
  // or last grown.
  if (after == 0 || after > getDecoderBudgets().jbig2BitmapBytes || !chargeBudget(after - before)) {
    failSize();
    return;
  }
  // New rows get the page's default pixel, to match the fill of the first ones.
  pageBitmap_->growRows(static_cast<int>(bottom), pageDefPixel_);
}
