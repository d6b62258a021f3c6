// Generic and refinement regions, and MMR-coded bitmaps.
//
// A generic region is coded pixel by pixel, each pixel's decision taking its
// context from already decoded neighbours: up to two rows above and the
// pixels to the left, as given by one of four templates, plus adaptive
// (AT) pixels at offsets the region names.  Each row the template touches is
// walked with a pixel cursor and held in a small shift register, so that the
// context moves one pixel per step.  Typical prediction may mark a row as a
// copy of the one above.  A refinement region codes a bitmap against a
// reference bitmap (a symbol or a part of the page) and takes its context
// from both.  MMR regions are fax Group 4 coded rows of changing elements.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "stream/ArithmeticDecoder.h"
#include "stream/jbig2/JBIG2Bitmap.h"
#include "stream/jbig2/JBIG2MMRReader.h"
#include "stream/jbig2/JBIG2Stream.h"
#include "util/BitSpan.h"

namespace {

constexpr int kGenericContextBits[4] = {16, 13, 10, 10};
constexpr int kRefinementContextBits[2] = {13, 10};
constexpr uint32_t kGenericTypicalContext[4] = {0x3953, 0x079a, 0x0e3, 0x18b};

// Rows of a generic template: for rows y-2 and y-1 the first offset and the
// pixel count, for row y the count of pixels left of x, and the AT pixels.
struct GenericTemplate {
  int start2, count2, start1, count1, count0, numAT;
};
constexpr GenericTemplate kGenericTemplates[4] = {
    {-1, 3, -2, 5, 4, 4}, {-1, 4, -2, 5, 3, 1}, {-1, 3, -2, 4, 2, 1}, {0, 0, -3, 5, 4, 1}};

// What a decoded row holds: all 0, all 1, or both.
enum RowKind : uint8_t { kRowZero = 0, kRowOne = 1, kRowMixed = 2 };

RowKind rowKind(const uint8_t *row, int w) {
  int full = w >> 3, rest = w & 7;
  uint8_t first = row[0] & (full ? 0xff : static_cast<uint8_t>(0xff << (8 - rest)));
  uint8_t want = first == 0 ? 0 : 0xff;
  if (first != 0 && first != (full ? 0xff : static_cast<uint8_t>(0xff << (8 - rest))))
    return kRowMixed;
  for (int i = 0; i < full; ++i) {
    if (row[i] != want) return kRowMixed;
  }
  if (rest) {
    uint8_t m = static_cast<uint8_t>(0xff << (8 - rest));
    if ((row[full] & m) != (want & m)) return kRowMixed;
  }
  return want ? kRowOne : kRowZero;
}

// The rows are decoded with a local copy of the decoder, which stays in
// registers, and the copy is handed back at the end.
//
// Where every pixel the template reaches is one colour v (rows above all v,
// the row's last pixels v, AT pixels on rows or stretches of v) and v is
// its context's more probable symbol, a run of decisions that cannot change
// the context's state is taken in one step: uniform rows cost a few steps
// each rather than one decision per pixel.  Rows stop once pastEnd() says
// the decoder has read beyond its segment's data (the rest would be decoded
// from fill, not data): they stay 0.
template <int T, typename PastEnd>
void decodeGenericRows(ArithmeticDecoder *shared, ArithmeticContextTable *stats,
                       JBIG2Bitmap *bitmap, bool tpgdOn, bool useSkip, const JBIG2Bitmap *skip,
                       const int *atx, const int *aty, PastEnd pastEnd, uint64_t *decisions) {
  ArithmeticDecoder local = *shared;
  ArithmeticDecoder *dec = &local;
  constexpr GenericTemplate g = kGenericTemplates[T];
  constexpr uint32_t mask2 = (1u << g.count2) - 1;
  constexpr uint32_t mask1 = (1u << g.count1) - 1;
  constexpr uint32_t mask0 = (1u << g.count0) - 1;
  constexpr uint32_t allOnes = (1u << kGenericContextBits[T]) - 1;
  const int w = bitmap->getWidth();
  const int h = bitmap->getHeight();
  const int line = bitmap->getLineSize();
  uint8_t *data = bitmap->getData();
  // How far the template reaches left and right of the pixel, and how far
  // back along its own row.
  int reachLeft = std::max(-g.start1, g.count2 ? -g.start2 : 0);
  int reachRight = std::max(g.start1 + g.count1 - 1, g.count2 ? g.start2 + g.count2 - 1 : 0);
  int reachBack = g.count0;
  for (int i = 0; i < g.numAT; ++i) {
    reachLeft = std::max(reachLeft, -atx[i]);
    reachRight = std::max(reachRight, atx[i]);
    if (aty[i] == 0) reachBack = std::max(reachBack, -atx[i]);
  }
  // Kinds of the last 256 rows (AT pixels reach at most 128 rows up).
  RowKind kinds[256];
  auto kindOf = [&](int row) { return row < 0 ? kRowZero : kinds[row & 255]; };
  bool ltp = false;
  uint64_t count = 0;
  for (int y = 0; y < h; ++y) {
    *shared = local;
    if (pastEnd()) break;
    ++count;
    if (tpgdOn) {
      if (dec->readBit(kGenericTypicalContext[T], stats)) ltp = !ltp;
      if (ltp) {
        if (y > 0) bitmap->copyRow(y, y - 1);
        kinds[y & 255] = kindOf(y - 1);
        continue;
      }
    }
    // The colour the rows above hold everywhere the template reaches, if
    // they are uniform.
    int uniform = kindOf(y - 1);
    if (g.count2 && kindOf(y - 2) != uniform) uniform = kRowMixed;
    for (int i = 0; i < g.numAT; ++i) {
      if (aty[i] < 0 && kindOf(y + aty[i]) != uniform) uniform = kRowMixed;
    }
    if (useSkip) uniform = kRowMixed;
    JBIG2PixelCursor c2, c1, ca[4];
    uint32_t r2 = 0, r1 = 0, r0 = 0, at = 0;
    // Cursors and registers for the pixel at x (r0 is kept by the caller).
    auto seek = [&](int x) {
      r2 = r1 = at = 0;
      if (g.count2) {
        bitmap->cursorAt(x + g.start2, y - 2, &c2);
        for (int i = 0; i < g.count2; ++i) r2 = (r2 << 1) | bitmap->cursorNext(&c2);
      }
      bitmap->cursorAt(x + g.start1, y - 1, &c1);
      for (int i = 0; i < g.count1; ++i) r1 = (r1 << 1) | bitmap->cursorNext(&c1);
      for (int i = 0; i < g.numAT; ++i) {
        bitmap->cursorAt(x + atx[i], y + aty[i], &ca[i]);
        at = (at << 1) | bitmap->cursorNext(&ca[i]);
      }
    };
    seek(0);
    uint8_t *row = data + static_cast<size_t>(y) * line;
    // The last pixels of this row that are 0 and 1.
    int last[2] = {-1, -1};
    for (int x = 0; x < w; ++x) {
      int bit = 0;
      if (!(useSkip && skip->getPixel(x, y))) {
        uint32_t cx = ((((r2 << g.count1) | r1) << g.count0 | r0) << g.numAT) | at;
        if (uniform != kRowMixed && cx == (uniform ? allOnes : 0) &&
            last[1 - uniform] < x - reachBack && ArithmeticDecoder::mpsOf(cx, stats) == uniform) {
          // Pixels outside the bitmap are 0: a run of 1s keeps clear of
          // the edges.
          int end = uniform ? w - reachRight : w;
          if (!uniform || x >= reachLeft) {
            uint32_t n = end > x ? dec->readMPSRun(cx, stats, static_cast<uint32_t>(end - x)) : 0;
            ++count;
            if (n > 0) {
              if (uniform) setBitSpan(row, x, x + static_cast<int>(n));
              x += static_cast<int>(n);
              last[uniform] = x - 1;
              r0 = uniform ? mask0 : 0;
              seek(x);
              if (x >= w) break;
              cx = ((((r2 << g.count1) | r1) << g.count0 | r0) << g.numAT) | at;
            }
          }
        }
        bit = dec->readBit(cx, stats);
        ++count;
        if (bit) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
      last[bit] = x;
      r0 = ((r0 << 1) | bit) & mask0;
      if (g.count2) r2 = ((r2 << 1) | bitmap->cursorNext(&c2)) & mask2;
      r1 = ((r1 << 1) | bitmap->cursorNext(&c1)) & mask1;
      at = 0;
      for (int i = 0; i < g.numAT; ++i) at = (at << 1) | bitmap->cursorNext(&ca[i]);
    }
    kinds[y & 255] = rowKind(row, w);
  }
  *shared = local;
  *decisions += count;
}

}  // namespace

void JBIG2Stream::prepareGenericContexts(int templ, ArithmeticContextTable *prevStats) {
  int n = 1 << kGenericContextBits[templ & 3];
  if (prevStats && prevStats->getSize() == n) {
    if (genericRegionStats_->getSize() == n) {
      genericRegionStats_->copyFrom(prevStats);
    } else {
      genericRegionStats_.reset(prevStats->copy());
    }
  } else if (genericRegionStats_->getSize() == n) {
    genericRegionStats_->reset();
  } else {
    genericRegionStats_ = std::make_unique<ArithmeticContextTable>(n);
  }
}

void JBIG2Stream::prepareRefinementContexts(int templ, ArithmeticContextTable *prevStats) {
  int n = 1 << kRefinementContextBits[templ & 1];
  if (prevStats && prevStats->getSize() == n) {
    if (refinementRegionStats_->getSize() == n) {
      refinementRegionStats_->copyFrom(prevStats);
    } else {
      refinementRegionStats_.reset(prevStats->copy());
    }
  } else if (refinementRegionStats_->getSize() == n) {
    refinementRegionStats_->reset();
  } else {
    refinementRegionStats_ = std::make_unique<ArithmeticContextTable>(n);
  }
}

JBIG2Bitmap *JBIG2Stream::decodeGenericBitmap(bool mmr, int width, int height, int templ,
                                              bool tpgdOn, bool useSkip, const JBIG2Bitmap *skip,
                                              const int *atx, const int *aty, int mmrDataLength) {
  if (!spendWork(static_cast<uint64_t>(width > 0 ? width : 0) *
                 static_cast<uint64_t>(height > 0 ? height : 0))) {
    return nullptr;
  }
  JBIG2Bitmap *bitmap = newBitmap(width, height);
  if (!bitmap) return nullptr;
  bitmap->fillZero();
  if (mmr) return decodeMMRBitmap(bitmap, mmrDataLength);
  return decodeGenericArith(bitmap, templ, tpgdOn, useSkip && skip, skip, atx, aty);
}

JBIG2Bitmap *JBIG2Stream::decodeGenericArith(JBIG2Bitmap *bitmap, int templ, bool tpgdOn,
                                             bool useSkip, const JBIG2Bitmap *skip, const int *atx,
                                             const int *aty) {
  ArithmeticDecoder *dec = arithDecoder_.get();
  ArithmeticContextTable *stats = genericRegionStats_.get();
  auto pastEnd = [this] { return pastSegmentEnd(); };
  switch (templ & 3) {
    case 0:
      decodeGenericRows<0>(dec, stats, bitmap, tpgdOn, useSkip, skip, atx, aty, pastEnd,
                           &genericSteps_);
      break;
    case 1:
      decodeGenericRows<1>(dec, stats, bitmap, tpgdOn, useSkip, skip, atx, aty, pastEnd,
                           &genericSteps_);
      break;
    case 2:
      decodeGenericRows<2>(dec, stats, bitmap, tpgdOn, useSkip, skip, atx, aty, pastEnd,
                           &genericSteps_);
      break;
    default:
      decodeGenericRows<3>(dec, stats, bitmap, tpgdOn, useSkip, skip, atx, aty, pastEnd,
                           &genericSteps_);
      break;
  }
  return bitmap;
}

// ---------------------------------------------------------------------------
// MMR
// ---------------------------------------------------------------------------

namespace {

// The changing elements of the row being coded.  Element i ends a white run
// when i is even and a black run when it is odd; the last is the width.
struct MMRCodingLine {
  std::vector<int> line;
  int a0i = 0;
  int w = 0;

  void addPixels(int64_t a1, int blackPixels) {
    if (a1 > line[a0i]) {
      if (a1 > w) a1 = w;
      if (((a0i & 1) ^ blackPixels) && a0i < w) ++a0i;
      line[a0i] = static_cast<int>(a1);
    }
  }
  void addPixelsNeg(int64_t a1, int blackPixels) {
    if (a1 > line[a0i]) {
      addPixels(a1, blackPixels);
    } else if (a1 < line[a0i]) {
      if (a1 < 0) a1 = 0;
      while (a0i > 0 && a1 <= line[a0i - 1]) --a0i;
      line[a0i] = static_cast<int>(a1);
    }
  }
};

// A run: make-up codes (64 and more) until a terminating code.
template <typename Read>
int64_t readRun(Read read) {
  int64_t run = 0;
  int code;
  do {
    code = read();
    run += code;
  } while (code >= 64 && run < INT_MAX);
  return run;
}

}  // namespace

JBIG2Bitmap *JBIG2Stream::decodeMMRBitmap(JBIG2Bitmap *bitmap, int mmrDataLength) {
  JBIG2MMRReader *mmr = mmrDecoder_.get();
  mmr->reset();
  const int w = bitmap->getWidth();
  const int h = bitmap->getHeight();
  // Two lines of changing elements; the bitmap's size was checked, so the
  // width is far below the int limit.
  MMRCodingLine coding;
  coding.w = w;
  coding.line.assign(static_cast<size_t>(w) + 1, 0);
  std::vector<int> refLine(static_cast<size_t>(w) + 2, 0);
  coding.line[0] = w;
  for (int y = 0; y < h; ++y) {
    // The previous row becomes the reference, ended by two width entries.
    int n = 0;
    while (n < w && coding.line[n] < w) {
      refLine[n] = coding.line[n];
      ++n;
    }
    refLine[n] = w;
    refLine[n + 1] = w;
    const int refLast = n + 1;
    coding.line[0] = 0;
    coding.a0i = 0;
    int b1i = 0;
    int blackPixels = 0;
    auto advanceB1 = [&] {
      while (b1i <= refLast - 2 && refLine[b1i] <= coding.line[coding.a0i] && refLine[b1i] < w) {
        b1i += 2;
      }
      if (b1i > refLast) b1i = refLast;
    };
    while (coding.line[coding.a0i] < w) {
      int code = mmr->readModeCode();
      switch (code) {
        case 0:  // pass
          if (b1i + 1 <= refLast) {
            coding.addPixels(refLine[b1i + 1], blackPixels);
            if (refLine[b1i + 1] < w) b1i = std::min(b1i + 2, refLast);
          }
          break;
        case 1: {  // horizontal
          int64_t run1, run2;
          if (blackPixels) {
            run1 = readRun([mmr] { return mmr->readBlackRun(); });
            run2 = readRun([mmr] { return mmr->readWhiteRun(); });
          } else {
            run1 = readRun([mmr] { return mmr->readWhiteRun(); });
            run2 = readRun([mmr] { return mmr->readBlackRun(); });
          }
          coding.addPixels(coding.line[coding.a0i] + run1, blackPixels);
          if (coding.line[coding.a0i] < w) {
            coding.addPixels(coding.line[coding.a0i] + run2, blackPixels ^ 1);
          }
          advanceB1();
          break;
        }
        case 2:  // V0, VR1, VR2, VR3
        case 3:
        case 5:
        case 7: {
          int d = code == 2 ? 0 : code == 3 ? 1 : code == 5 ? 2 : 3;
          coding.addPixels(static_cast<int64_t>(refLine[b1i]) + d, blackPixels);
          blackPixels ^= 1;
          if (coding.line[coding.a0i] < w) {
            if (b1i < refLast) ++b1i;
            advanceB1();
          }
          break;
        }
        case 4:  // VL1, VL2, VL3
        case 6:
        case 8: {
          int d = code == 4 ? 1 : code == 6 ? 2 : 3;
          coding.addPixelsNeg(static_cast<int64_t>(refLine[b1i]) - d, blackPixels);
          blackPixels ^= 1;
          if (coding.line[coding.a0i] < w) {
            if (b1i > 0) {
              --b1i;
            } else {
              ++b1i;
            }
            advanceB1();
          }
          break;
        }
        default:  // an invalid code ends the row in white
          coding.addPixels(w, 0);
          break;
      }
    }
    uint8_t *row = bitmap->getData() + static_cast<size_t>(y) * bitmap->getLineSize();
    for (int i = 0; i + 1 <= coding.a0i && coding.line[i] < w; i += 2) {
      setBitSpan(row, coding.line[i], coding.line[i + 1]);
    }
  }
  if (mmrDataLength < 0) {
    mmr->peek24();
  } else {
    mmr->skipToLength(static_cast<uint32_t>(mmrDataLength));
  }
  return bitmap;
}

// ---------------------------------------------------------------------------
// Refinement
// ---------------------------------------------------------------------------

JBIG2Bitmap *JBIG2Stream::decodeRefinementBitmap(int width, int height, int templ, bool tpgrOn,
                                                 const JBIG2Bitmap *ref, int refDX, int refDY,
                                                 const int *atx, const int *aty) {
  if (!spendWork(static_cast<uint64_t>(width > 0 ? width : 0) *
                 static_cast<uint64_t>(height > 0 ? height : 0))) {
    return nullptr;
  }
  JBIG2Bitmap *bitmap = newBitmap(width, height);
  if (!bitmap) return nullptr;
  bitmap->fillZero();
  // A local copy of the decoder stays in registers; it is handed back at
  // the end.
  ArithmeticDecoder local = *arithDecoder_;
  ArithmeticDecoder *dec = &local;
  ArithmeticContextTable *stats = refinementRegionStats_.get();
  const int w = width, h = height;
  // The typical-row decision's context: only the reference pixel at the
  // decoded pixel (template 0), or the one right of it (template 1), set.
  const uint32_t typical = templ ? 0x004 : 0x040;
  bool ltp = false;
  for (int y = 0; y < h; ++y) {
    if (tpgrOn && dec->readBit(typical, stats)) ltp = !ltp;
    const int ry = y - refDY;
    JBIG2PixelCursor cUp, rUp, rMid, rDown, cAT, rAT;
    uint32_t up = 0, refUp = 0, refMid = 0, refDown = 0, left = 0, at1 = 0, at2 = 0;
    if (templ) {
      bitmap->cursorAt(-1, y - 1, &cUp);
      for (int i = 0; i < 3; ++i) up = (up << 1) | bitmap->cursorNext(&cUp);
      ref->cursorAt(-refDX, ry - 1, &rUp);
      refUp = ref->cursorNext(&rUp);
      ref->cursorAt(-refDX - 1, ry, &rMid);
      for (int i = 0; i < 3; ++i) refMid = (refMid << 1) | ref->cursorNext(&rMid);
      ref->cursorAt(-refDX, ry + 1, &rDown);
      for (int i = 0; i < 2; ++i) refDown = (refDown << 1) | ref->cursorNext(&rDown);
    } else {
      bitmap->cursorAt(0, y - 1, &cUp);
      for (int i = 0; i < 2; ++i) up = (up << 1) | bitmap->cursorNext(&cUp);
      ref->cursorAt(-refDX, ry - 1, &rUp);
      for (int i = 0; i < 2; ++i) refUp = (refUp << 1) | ref->cursorNext(&rUp);
      ref->cursorAt(-refDX - 1, ry, &rMid);
      for (int i = 0; i < 3; ++i) refMid = (refMid << 1) | ref->cursorNext(&rMid);
      ref->cursorAt(-refDX - 1, ry + 1, &rDown);
      for (int i = 0; i < 3; ++i) refDown = (refDown << 1) | ref->cursorNext(&rDown);
      bitmap->cursorAt(atx[0], y + aty[0], &cAT);
      at1 = bitmap->cursorNext(&cAT);
      ref->cursorAt(atx[1] - refDX, ry + aty[1], &rAT);
      at2 = ref->cursorNext(&rAT);
    }
    uint8_t *row = bitmap->getData() + static_cast<size_t>(y) * bitmap->getLineSize();
    for (int x = 0; x < w; ++x) {
      int bit = -1;
      if (ltp) {
        // Inside a typical row a pixel whose reference neighbourhood is all
        // one colour takes that colour without a decision.
        const int rx = x - refDX;
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) sum += ref->getPixel(rx + dx, ry + dy);
        }
        if (sum == 0) bit = 0;
        if (sum == 9) bit = 1;
      }
      if (bit < 0) {
        uint32_t cx;
        if (templ) {
          cx = (up << 7) | (left << 6) | (refUp << 5) | (refMid << 2) | refDown;
        } else {
          cx = (up << 11) | (left << 10) | (refUp << 8) | (refMid << 5) | (refDown << 2) |
               (at1 << 1) | at2;
        }
        bit = dec->readBit(cx, stats);
      }
      if (bit) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      left = static_cast<uint32_t>(bit);
      if (templ) {
        up = ((up << 1) | bitmap->cursorNext(&cUp)) & 7;
        refUp = ref->cursorNext(&rUp);
        refMid = ((refMid << 1) | ref->cursorNext(&rMid)) & 7;
        refDown = ((refDown << 1) | ref->cursorNext(&rDown)) & 3;
      } else {
        up = ((up << 1) | bitmap->cursorNext(&cUp)) & 3;
        refUp = ((refUp << 1) | ref->cursorNext(&rUp)) & 3;
        refMid = ((refMid << 1) | ref->cursorNext(&rMid)) & 7;
        refDown = ((refDown << 1) | ref->cursorNext(&rDown)) & 7;
        at1 = bitmap->cursorNext(&cAT);
        at2 = ref->cursorNext(&rAT);
      }
    }
  }
  *arithDecoder_ = local;
  return bitmap;
}

// ---------------------------------------------------------------------------
// Segment handlers
// ---------------------------------------------------------------------------

void JBIG2Stream::onGenericRegionSegment(uint32_t segNum, bool imm, bool, uint32_t length) {
  uint32_t w, h, x, y, segInfoFlags, flags;
  if (!readU32(&w) || !readU32(&h) || !readU32(&x) || !readU32(&y) || !readU8(&segInfoFlags) ||
      !readU8(&flags)) {
    return;
  }
  int extCombOp = segInfoFlags & 7;
  bool mmr = flags & 1;
  int templ = (flags >> 1) & 3;
  bool tpgdOn = (flags >> 3) & 1;
  int atx[4] = {0, 0, 0, 0}, aty[4] = {0, 0, 0, 0};
  if (!mmr) {
    int n = templ == 0 ? 4 : 1;
    for (int i = 0; i < n; ++i) {
      if (!readS8(&atx[i]) || !readS8(&aty[i])) return;
    }
  }
  int mmrDataLength = 0;
  if (!mmr) {
    prepareGenericContexts(templ, nullptr);
    arithDecoder_->start();
  } else if (length == 0xffffffff) {
    mmrDataLength = -1;  // unknown: the rows end with an end-of-block code
  } else {
    mmrDataLength = length >= 18 ? static_cast<int>(std::min<uint32_t>(length - 18, INT_MAX)) : 0;
  }
  JBIG2Bitmap *bitmap = decodeGenericBitmap(mmr, static_cast<int>(std::min<uint32_t>(w, INT_MAX)),
                                            static_cast<int>(std::min<uint32_t>(h, INT_MAX)), templ,
                                            tpgdOn, false, nullptr, atx, aty, mmrDataLength);
  if (!bitmap) return;
  if (imm) {
    growPageFor(y, h);
    if (pageBitmap_) pageBitmap_->blit(bitmap, x, y, extCombOp);
    delete bitmap;
    if (length == 0xffffffff) {
      uint32_t rowCount;
      readU32(&rowCount);
    }
  } else {
    bitmap->setSegNum(segNum);
    if (!chargeBudget(bitmap->getDataSize())) {
      delete bitmap;
      return;
    }
    segments_->emplace_back(bitmap);
  }
}

void JBIG2Stream::onRefinementRegionSegment(uint32_t segNum, bool imm, bool, uint32_t,
                                            const std::vector<uint32_t> &refSegs) {
  uint32_t w, h, x, y, segInfoFlags, flags;
  if (!readU32(&w) || !readU32(&h) || !readU32(&x) || !readU32(&y) || !readU8(&segInfoFlags) ||
      !readU8(&flags)) {
    return;
  }
  int extCombOp = segInfoFlags & 7;
  int templ = flags & 1;
  bool tpgrOn = (flags >> 1) & 1;
  int atx[2] = {0, 0}, aty[2] = {0, 0};
  if (templ == 0) {
    if (!readS8(&atx[0]) || !readS8(&aty[0]) || !readS8(&atx[1]) || !readS8(&aty[1])) return;
  }
  if (refSegs.empty() || imm) growPageFor(y, h);
  if (refSegs.size() > 1) return;
  std::unique_ptr<JBIG2Bitmap> cropped;
  const JBIG2Bitmap *ref;
  if (refSegs.size() == 1) {
    JBIG2Segment *seg = lookupSegment(refSegs[0]);
    if (!seg || seg->getKind() != jbig2SegBitmap) return;
    ref = static_cast<JBIG2Bitmap *>(seg);
  } else {
    if (!pageBitmap_ || x > INT_MAX || y > INT_MAX) return;
    std::unique_ptr<JBIG2Bitmap> check(newBitmap(w, h));
    if (!check) return;
    check.reset();
    cropped.reset(pageBitmap_->crop(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                                    static_cast<int>(h)));
    ref = cropped.get();
  }
  prepareRefinementContexts(templ, nullptr);
  arithDecoder_->start();
  JBIG2Bitmap *bitmap = decodeRefinementBitmap(static_cast<int>(std::min<uint32_t>(w, INT_MAX)),
                                               static_cast<int>(std::min<uint32_t>(h, INT_MAX)),
                                               templ, tpgrOn, ref, 0, 0, atx, aty);
  if (bitmap) {
    if (imm) {
      if (pageBitmap_) pageBitmap_->blit(bitmap, x, y, extCombOp);
      delete bitmap;
    } else {
      bitmap->setSegNum(segNum);
      if (chargeBudget(bitmap->getDataSize())) {
        segments_->emplace_back(bitmap);
      } else {
        delete bitmap;
      }
    }
  }
  if (!cropped) dropSegment(refSegs[0]);
}
