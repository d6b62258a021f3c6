// Pattern dictionaries, halftone regions and code tables.
//
// A pattern dictionary is one collective bitmap of equally sized patterns
// side by side.  A halftone region is a grid of gray values, sent as
// Gray-coded bit planes (each a generic bitmap); every grid point draws the
// pattern its value selects at a position the grid vector gives, in 1/256
// pixel.  A code table segment gives the rows of a user Huffman table.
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

// Grid points a halftone region may have per byte of its data.
constexpr uint64_t kGridPointsPerByte = 4096;

}  // namespace

// Decodes all patterns in one call, then cuts the strip into count pieces and stores them as a
// segment that onHalftoneRegionSegment looks up by number. A failed read, size check or decode
// returns before the push, so segments_ gets no half-built dictionary.
void JBIG2Stream::onPatternDictSegment(uint32_t segNum, uint32_t length) {
  uint32_t flags, patternW, patternH, grayMax;
  if (!readU8(&flags) || !readU8(&patternW) || !readU8(&patternH) || !readU32(&grayMax)) return;
  const bool mmr = flags & 1;
  const int templ = (flags >> 1) & 3;
  // Added in 64 bits, since a grayMax of 0xffffffff would otherwise wrap to a count of 0.
  const uint64_t count = static_cast<uint64_t>(grayMax) + 1;
  const uint64_t width = count * patternW;
  // The width must fit an int because it is cast to one below; this also keeps i * patternW from
  // wrapping. The budget is charged last, so a header refused for its size costs nothing.
  if (patternW == 0 || patternH == 0 || count > getDecoderBudgets().jbig2Symbols ||
      width > INT_MAX || !chargeBudget(count * JBIG2Bitmap::dataSize(patternW, patternH))) {
    failSize();
    return;
  }
  if (!mmr) {
    prepareGenericContexts(templ, nullptr);
    arithDecoder_->start();
  }
  // The first adaptive pixel lies one pattern width to the left: with patterns 8 wide, the context
  // sees the same spot in the previous pattern.
  int atx[4] = {-static_cast<int>(patternW), -3, 2, -2};
  int aty[4] = {0, -1, -2, -2};
  // Seven header bytes are already read: three single bytes and the 4-byte grayMax. A shorter
  // length gives 0 instead of wrapping.
  int mmrLength = length >= 7 ? static_cast<int>(std::min<uint32_t>(length - 7, INT_MAX)) : 0;
  std::unique_ptr<JBIG2Bitmap> collective(
      decodeGenericBitmap(mmr, static_cast<int>(width), static_cast<int>(patternH), templ, false,
                          false, nullptr, atx, aty, mmrLength));
  if (!collective) return;
  auto dict = std::make_unique<JBIG2PatternDict>(segNum, static_cast<uint32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    dict->setBitmap(i, collective->crop(static_cast<int>(i * patternW), 0,
                                        static_cast<int>(patternW), static_cast<int>(patternH)));
  }
  segments_->push_back(std::move(dict));
}

// Draws into a bitmap of its own: first the skip mask, then the gray values, then the patterns.
// The mask must be complete before the planes because decodeGenericBitmap takes it as input.
void JBIG2Stream::onHalftoneRegionSegment(uint32_t segNum, bool imm, bool, uint32_t length,
                                          const std::vector<uint32_t> &refSegs) {
  uint32_t w, h, x, y, segInfoFlags, flags, gridW, gridH, stepX, stepY;
  int32_t gridX, gridY;
  if (!readU32(&w) || !readU32(&h) || !readU32(&x) || !readU32(&y) || !readU8(&segInfoFlags) ||
      !readU8(&flags) || !readU32(&gridW) || !readU32(&gridH) || !readS32(&gridX) ||
      !readS32(&gridY) || !readU16(&stepX) || !readU16(&stepY)) {
    return;
  }
  // Two operators are in play: combOp joins patterns within the region, extCombOp joins the
  // finished region to the page.
  const int extCombOp = segInfoFlags & 7;
  const bool mmr = flags & 1;
  const int templ = (flags >> 1) & 3;
  const bool enableSkip = (flags >> 3) & 1;
  const int combOp = (flags >> 4) & 7;
  const int defPixel = (flags >> 7) & 1;
  // An empty grid is a bad size too: a grid 0 points wide would still walk
  // its (up to 2^32) rows in every plane and loop.
  if (w == 0 || h == 0 || w >= 0x7fffffff / h || gridW == 0 || gridH == 0 ||
      gridW >= 0x7fffffff / gridH) {
    return;
  }
  if (refSegs.size() != 1) return;
  JBIG2Segment *seg = lookupSegment(refSegs[0]);
  if (!seg || seg->getKind() != jbig2SegPatternDict) return;
  auto *patterns = static_cast<JBIG2PatternDict *>(seg);
  const uint32_t numPatterns = patterns->getSize();
  if (numPatterns == 0 || !patterns->getBitmap(0)) return;

  // The gray array and the planes are checked before they are made.
  const uint64_t points = static_cast<uint64_t>(gridW) * gridH;
  // Each gray value takes 4 bytes. The second test ties the grid to the data sent: a length of 84
  // allows (84 + 16) * 4096 = 409600 points.
  if (points * 4 > getDecoderBudgets().jbig2BitmapBytes ||
      points > (static_cast<uint64_t>(length) + 16) * kGridPointsPerByte) {
    failSize();
    return;
  }
  // Counts the bits of the highest index: 16 patterns give 4 planes, 17 give 5, and a single
  // pattern gives none, leaving all gray values 0. With 5 patterns the 3 bits can reach 7, hence
  // the clamp when drawing.
  uint32_t bpp = 0;
  for (uint32_t n = numPatterns - 1; n; n >>= 1) ++bpp;
  const int patternW = patterns->getBitmap(0)->getWidth();
  const int patternH = patterns->getBitmap(0)->getHeight();

  // Started once for all planes; a start inside the plane loop would begin a new arithmetic run in
  // the middle of the data.
  if (!mmr) {
    prepareGenericContexts(templ, nullptr);
    arithDecoder_->start();
  }
  std::unique_ptr<JBIG2Bitmap> bitmap(newBitmap(w, h));
  if (!bitmap) return;
  bitmap->setSegNum(segNum);
  if (defPixel) {
    bitmap->fillOne();
  } else {
    bitmap->fillZero();
  }

  // Grid positions in 1/256 pixel, in 64 bits.
  auto gridPos = [&](uint32_t m, uint32_t n, int64_t *xx, int64_t *yy) {
    *xx = static_cast<int64_t>(gridX) + static_cast<int64_t>(m) * stepY +
          static_cast<int64_t>(n) * stepX;
    *yy = static_cast<int64_t>(gridY) + static_cast<int64_t>(m) * stepX -
          static_cast<int64_t>(n) * stepY;
  };
  std::unique_ptr<JBIG2Bitmap> skipBitmap;
  if (enableSkip) {
    if (!spendWork(points)) return;
    skipBitmap.reset(newBitmap(gridW, gridH));
    if (!skipBitmap) return;
    skipBitmap->fillZero();
    for (uint32_t m = 0; m < gridH; ++m) {
      for (uint32_t n = 0; n < gridW; ++n) {
        int64_t xx, yy;
        gridPos(m, n, &xx, &yy);
        // Marks points whose pattern falls wholly outside the region. The shift rounds down, so
        // with patterns 8 wide, xx = -2048 gives -8 + 8 = 0 and is skipped, while xx = -1792 gives
        // 1 and is kept.
        if ((xx >> 8) + patternW <= 0 || (xx >> 8) >= w || (yy >> 8) + patternH <= 0 ||
            (yy >> 8) >= h) {
          skipBitmap->setPixel(static_cast<int>(n), static_cast<int>(m));
        }
      }
    }
  }

  // Gray-coded planes, most significant first.
  std::vector<uint32_t> grayImg(static_cast<size_t>(points), 0);
  int atx[4] = {templ <= 1 ? 3 : 2, -3, 2, -2};
  int aty[4] = {-1, -1, -2, -2};
  for (int j = static_cast<int>(bpp) - 1; j >= 0; --j) {
    std::unique_ptr<JBIG2Bitmap> plane(
        decodeGenericBitmap(mmr, static_cast<int>(gridW), static_cast<int>(gridH), templ, false,
                            enableSkip, skipBitmap.get(), atx, aty, -1));
    if (!plane) return;
    size_t i = 0;
    for (uint32_t m = 0; m < gridH; ++m) {
      for (uint32_t n = 0; n < gridW; ++n, ++i) {
        uint32_t bit =
            static_cast<uint32_t>(plane->getPixel(static_cast<int>(n), static_cast<int>(m)));
        // The lowest bit so far is the previous plane's decoded bit, and XOR with it undoes the
        // Gray code: plane bits 1, 1, 0 become 1, 0, 0, which is 4.
        grayImg[i] = (grayImg[i] << 1) | (bit ^ (grayImg[i] & 1));
      }
    }
    // When the data runs out, the remaining planes are not read and drawing goes on with the bits
    // gathered so far.
    if (pastSegmentEnd()) break;
  }

  // Charged per point by pattern area: an 8 by 8 pattern costs 64 / 8 + 1 = 9. The added 1 keeps
  // tiny patterns from counting as free.
  if (!spendWork(points * (static_cast<uint64_t>(patternW) * patternH / 8 + 1))) return;
  size_t i = 0;
  for (uint32_t m = 0; m < gridH; ++m) {
    for (uint32_t n = 0; n < gridW; ++n, ++i) {
      if (enableSkip && skipBitmap->getPixel(static_cast<int>(n), static_cast<int>(m))) continue;
      int64_t xx, yy;
      gridPos(m, n, &xx, &yy);
      // A gray value past the dictionary draws its last pattern.
      uint32_t g = std::min(grayImg[i], numPatterns - 1);
      if (const JBIG2Bitmap *p = patterns->getBitmap(g)) bitmap->blit(p, xx >> 8, yy >> 8, combOp);
    }
  }

  if (imm) {
    growPageFor(y, h);
    if (pageBitmap_) pageBitmap_->blit(bitmap.get(), x, y, extCombOp);
  } else if (chargeBudget(bitmap->getDataSize())) {
    segments_->push_back(std::move(bitmap));
  }
}

// Reads the rows, lets buildTable assign their codes and keeps the result as a segment. Any early
// return drops the rows.
void JBIG2Stream::onCodeTableSegment(uint32_t segNum, uint32_t) {
  uint32_t flags;
  int32_t lowVal, highVal;
  if (!readU8(&flags) || !readS32(&lowVal) || !readS32(&highVal)) return;
  const bool oob = flags & 1;
  // Both widths are stored less one: flags 0x35 means an OOB row, 3-bit prefix lengths and 4-bit
  // range lengths.
  const uint32_t prefixBits = ((flags >> 1) & 7) + 1;
  const uint32_t rangeBits = ((flags >> 4) & 7) + 1;
  huffDecoder_->reset();
  std::vector<JBIG2HuffmanTableRow> rows;
  const uint64_t maxRows = getDecoderBudgets().jbig2TableRows;
  // Values step in 64 bits: a range length of 32 must not wrap.
  int64_t val = lowVal;
  while (val < highVal) {
    // A row may advance val by just 1, so the span from lowVal to highVal alone would allow
    // billions of rows.
    if (rows.size() >= maxRows || pastSegmentEnd()) return;
    uint32_t prefixLen = huffDecoder_->readBits(prefixBits);
    uint32_t rangeLen = huffDecoder_->readBits(rangeBits);
    if (prefixLen > 32 || rangeLen > 32) return;
    rows.push_back({static_cast<int32_t>(val), prefixLen, rangeLen, 0});
    val += static_cast<int64_t>(1) << rangeLen;
  }
  uint32_t lowPrefix = huffDecoder_->readBits(prefixBits);
  uint32_t highPrefix = huffDecoder_->readBits(prefixBits);
  if (lowPrefix > 32 || highPrefix > 32) return;
  // The lower range counts down from lowVal - 1; the unsigned subtraction avoids signed overflow
  // at the smallest int32.
  rows.push_back(
      {static_cast<int32_t>(static_cast<uint32_t>(lowVal) - 1), lowPrefix, jbig2HuffmanLOW, 0});
  rows.push_back({highVal, highPrefix, 32, 0});
  if (oob) {
    uint32_t oobPrefix = huffDecoder_->readBits(prefixBits);
    if (oobPrefix > 32) return;
    rows.push_back({0, oobPrefix, jbig2HuffmanOOB, 0});
  }
  const uint32_t n = static_cast<uint32_t>(rows.size());
  // The end row is left out of n but must be present, since buildTable reads the row at index n.
  rows.push_back({0, 0, jbig2HuffmanEOT, 0});
  if (!JBIG2HuffmanReader::buildTable(rows.data(), n)) return;
  huffDecoder_->reset();
  if (!chargeBudget(rows.size() * sizeof(JBIG2HuffmanTableRow))) return;
  segments_->push_back(std::make_unique<JBIG2CodeTable>(segNum, std::move(rows)));
}
