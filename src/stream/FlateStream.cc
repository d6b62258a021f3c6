// The inflater.
//
// Output goes to one linear buffer: 32 KiB of history (zero in a fresh
// stream, so that distances reaching before the first byte copy zeros)
// followed by up to 64 KiB of new output.  Readers take the new bytes in
// place; when they have taken them all the last 32 KiB slide to the front
// and decoding goes on behind them.  Match copies therefore never wrap.
//
// Huffman codes are read through two-level tables: a root table indexed by
// the next 10 (literal/length) or 8 (distance) bits, and subtables for the
// longer codes.  An oversubscribed code is refused; an incomplete code is
// allowed, and its unused entries end the data when met.
//
// Input is taken in two ways.  When the source's window holds 8 bytes or
// more, the fast loop takes them straight from it, 64 bits at a time.  Near
// the end of the window (or over a source without one, such as an inline
// image's window on its content stream) symbols are read the careful way, a
// byte at a time, never past what the code needs.  Whole bytes the fast loop
// took ahead of need are given back to the source's window at the end of
// each fill.
#include "stream/FlateStream.h"

#include <cstring>

#include "stream/PredictorDecoder.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

constexpr int kHistory = 32768;
constexpr int kOutArea = 65536;
constexpr int kOutLimit = kHistory + kOutArea;
// A match started just below the limit may write 258 bytes, and the 8-byte
// copy loop up to 7 more.
constexpr int kBufSize = kOutLimit + 258 + 16;

constexpr int kLitRootBits = 10;
constexpr int kDistRootBits = 8;
constexpr uint32_t kSubFlag = 0x100;

// Codes 257-287; 286 and 287 also mean 258.
constexpr uint16_t kLenBase[31] = {3,  4,   5,   6,   7,   8,   9,   10,  11, 13, 15,
                                   17, 19,  23,  27,  31,  35,  43,  51,  59, 67, 83,
                                   99, 115, 131, 163, 195, 227, 258, 258, 258};
constexpr uint8_t kLenExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                   3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLenOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

inline uint64_t load64le(const uint8_t *p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Builds the canonical Huffman code of lengths[0..n) (each 0-15) into buf.
// Entries: bits 0-7 the bits this level consumes (0: no code), bit 8 a
// subtable pointer, bits 9-12 the subtable's index bits, bits 16-31 the
// symbol or the subtable's offset.  False for an oversubscribed code.
bool buildHuffTable(const uint8_t *lengths, int n, int maxRootBits, std::vector<uint32_t> &buf,
                    FlateStream::HuffTable *table) {
  int count[16] = {};
  for (int i = 0; i < n; ++i) ++count[lengths[i] & 15];
  count[0] = 0;
  int left = 1;
  for (int len = 1; len <= 15; ++len) {
    left = (left << 1) - count[len];
    if (left < 0) return false;
  }
  int maxLen = 0;
  for (int len = 15; len >= 1; --len) {
    if (count[len]) {
      maxLen = len;
      break;
    }
  }
  int root = maxLen < maxRootBits ? maxLen : maxRootBits;
  int rootSize = 1 << root;
  int next[16];
  int code = 0;
  for (int len = 1; len <= 15; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  // Each symbol's code, bit-reversed: input arrives lowest bit first.
  uint16_t rev[320];
  uint8_t subBits[1 << 10] = {};
  for (int sym = 0; sym < n; ++sym) {
    int len = lengths[sym];
    if (!len) continue;
    int c = next[len]++;
    int r = 0;
    for (int b = 0; b < len; ++b) r |= ((c >> b) & 1) << (len - 1 - b);
    rev[sym] = static_cast<uint16_t>(r);
    if (len > root) {
      int prefix = r & (rootSize - 1);
      if (len - root > subBits[prefix]) subBits[prefix] = static_cast<uint8_t>(len - root);
    }
  }
  size_t total = rootSize;
  for (int i = 0; i < rootSize; ++i) {
    if (subBits[i]) total += size_t{1} << subBits[i];
  }
  buf.assign(total, 0);
  uint32_t offset = rootSize;
  for (int i = 0; i < rootSize; ++i) {
    if (subBits[i]) {
      buf[i] =
          (offset << 16) | (uint32_t{subBits[i]} << 9) | kSubFlag | static_cast<uint32_t>(root);
      offset += 1u << subBits[i];
    }
  }
  for (int sym = 0; sym < n; ++sym) {
    int len = lengths[sym];
    if (!len) continue;
    int r = rev[sym];
    if (len <= root) {
      uint32_t e = (static_cast<uint32_t>(sym) << 16) | static_cast<uint32_t>(len);
      for (int k = r; k < rootSize; k += 1 << len) buf[k] = e;
    } else {
      uint32_t ptr = buf[r & (rootSize - 1)];
      uint32_t base = ptr >> 16;
      int sb = (ptr >> 9) & 15;
      int sl = len - root;
      uint32_t e = (static_cast<uint32_t>(sym) << 16) | static_cast<uint32_t>(sl);
      for (int k = r >> root; k < (1 << sb); k += 1 << sl) buf[base + k] = e;
    }
  }
  table->entries = buf.data();
  table->rootBits = root;
  table->maxLen = maxLen;
  return true;
}

// The fixed codes of DEFLATE, built once and shared by every stream.
struct FixedTables {
  std::vector<uint32_t> litBuf, distBuf;
  FlateStream::HuffTable lit, dist;
  FixedTables() {
    uint8_t lengths[288];
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    buildHuffTable(lengths, 288, kLitRootBits, litBuf, &lit);
    // Values 30 and 31 have no entry, so meeting them ends the data.
    for (int i = 0; i < 30; ++i) lengths[i] = 5;
    buildHuffTable(lengths, 30, kDistRootBits, distBuf, &dist);
  }
};

const FixedTables &fixedTables() {
  static const FixedTables tables;
  return tables;
}

}  // namespace

FlateStream::FlateStream(Stream *source, int predictor, int columns, int colors, int bits)
    : BufferedStream(source),
      pred_(PredictorDecoder::make(this, predictor, columns, colors, bits)) {}

FlateStream::~FlateStream() {
  delete pred_;
  gFree(out_);
  delete str_;
}

void FlateStream::reset() {
  if (!out_) out_ = static_cast<uint8_t *>(gAlloc(kBufSize));
  memset(out_, 0, kHistory);
  rawPos_ = outPos_ = kHistory;
  if (pred_) {
    pred_->reset();
    clearWindow();
  } else {
    setWindow(out_ + kHistory, 0);
  }
  bitBuf_ = 0;
  bitCnt_ = 0;
  held_ = 0;
  compressed_ = false;
  storedRemain_ = 0;
  eob_ = eod_ = true;
  str_->reset();

  // The zlib header: deflate, a check multiple of 31, no preset dictionary.
  // The window size is not checked and the Adler-32 trailer is never read.
  int cmf = str_->getChar();
  int flg = str_->getChar();
  if (cmf < 0 || flg < 0) return;
  if ((cmf & 0x0f) != 8 || ((cmf << 8) + flg) % 31 != 0 || (flg & 0x20)) return;
  eod_ = false;
}

bool FlateStream::fillBuf() {
  if (pred_) {
    if (!pred_->nextRow()) return false;
    setWindow(pred_->rowData(), pred_->rowLength());
    return true;
  }
  rawPos_ = outPos_;
  if (!fillRaw()) return false;
  setWindow(out_ + rawPos_, outPos_ - rawPos_);
  return true;
}

// Decodes more raw bytes once those waiting are used up.
bool FlateStream::fillRaw() {
  if (!out_) return false;
  if (outPos_ > kHistory + kOutArea / 2) {
    memmove(out_, out_ + outPos_ - kHistory, kHistory);
    outPos_ = rawPos_ = kHistory;
  }
  while (rawPos_ == outPos_) {
    if (eob_ && eod_) return false;
    decode();
  }
  return true;
}

int FlateStream::readRawByte() {
  if (!pred_) return readByte();
  if (rawPos_ >= outPos_ && !fillRaw()) return -1;
  return out_[rawPos_++];
}

int FlateStream::readRawBlock(uint8_t *buffer, int n) {
  if (!pred_) return readBlock(buffer, n);
  int done = 0;
  while (done < n) {
    if (rawPos_ >= outPos_ && !fillRaw()) break;
    int k = outPos_ - rawPos_;
    if (k > n - done) k = n - done;
    memcpy(buffer + done, out_ + rawPos_, k);
    rawPos_ += k;
    done += k;
  }
  return done;
}

GString *FlateStream::getPostScriptFilter(int psLevel, const char *indent) {
  if (psLevel < 3 || pred_) return nullptr;
  GString *s = str_->getPostScriptFilter(psLevel, indent);
  if (!s) return nullptr;
  s->appendCString(indent)->appendCString("<< >> /FlateDecode filter\n");
  return s;
}

// Fills the output area, block after block, until it is full or the data
// ends.
void FlateStream::decode() {
  while (outPos_ < kOutLimit) {
    if (eob_) {
      if (eod_ || !startBlock()) break;
      continue;
    }
    if (compressed_) {
      inflateFast();
      if (eob_ || outPos_ >= kOutLimit) continue;
      // The fast loop stopped for want of input: one symbol the careful way.
      inflateSlow();
    } else {
      copyStored();
    }
  }
  giveBack();
}

bool FlateStream::startBlock() {
  int hdr = getBitsSlow(3);
  if (hdr < 0) {
    endData();
    return false;
  }
  if (hdr & 1) eod_ = true;
  switch (hdr >> 1) {
    case 0: {
      // A stored block starts at a byte boundary.  Its length and complement
      // come from bytes already in the bit buffer first: after a compressed
      // block the buffer may hold whole bytes read ahead.
      int drop = bitCnt_ & 7;
      bitBuf_ >>= drop;
      bitCnt_ -= drop;
      int len = getBitsSlow(16);
      int nlen = getBitsSlow(16);
      if (len < 0 || nlen < 0) {
        endData();
        return false;
      }
      storedRemain_ = len;
      compressed_ = false;
      break;
    }
    case 1:
      lit_ = fixedTables().lit;
      dist_ = fixedTables().dist;
      compressed_ = true;
      break;
    case 2:
      if (!readDynamicTables()) {
        endData();
        return false;
      }
      compressed_ = true;
      break;
    default:
      endData();
      return false;
  }
  eob_ = false;
  return true;
}

bool FlateStream::readDynamicTables() {
  int hlit = getBitsSlow(5);
  int hdist = getBitsSlow(5);
  int hclen = getBitsSlow(4);
  if (hlit < 0 || hdist < 0 || hclen < 0) return false;
  hlit += 257;
  hdist += 1;
  hclen += 4;
  if (hlit > 288 || hdist > 30 || hclen > 19) return false;

  uint8_t codeLenLengths[19] = {};
  for (int i = 0; i < hclen; ++i) {
    int v = getBitsSlow(3);
    if (v < 0) return false;
    codeLenLengths[kCodeLenOrder[i]] = static_cast<uint8_t>(v);
  }
  HuffTable codeLenTable;
  if (!buildHuffTable(codeLenLengths, 19, 7, codeLenBuf_, &codeLenTable)) return false;

  uint8_t lengths[288 + 30];
  int total = hlit + hdist;
  int prev = 0;
  for (int i = 0; i < total;) {
    int sym = getCodeSlow(codeLenTable);
    if (sym < 0) return false;
    if (sym < 16) {
      lengths[i++] = static_cast<uint8_t>(sym);
      prev = sym;
      continue;
    }
    int repeat, value;
    if (sym == 16) {
      repeat = getBitsSlow(2);
      if (repeat < 0) return false;
      repeat += 3;
      value = prev;
    } else if (sym == 17) {
      repeat = getBitsSlow(3);
      if (repeat < 0) return false;
      repeat += 3;
      value = prev = 0;
    } else {
      repeat = getBitsSlow(7);
      if (repeat < 0) return false;
      repeat += 11;
      value = prev = 0;
    }
    if (i + repeat > total) return false;
    memset(lengths + i, value, repeat);
    i += repeat;
  }
  return buildHuffTable(lengths, hlit, kLitRootBits, litBuf_, &lit_) &&
         buildHuffTable(lengths + hlit, hdist, kDistRootBits, distBuf_, &dist_);
}

void FlateStream::inflateFast() {
  const uint8_t *const inStart = str_->bufferedData();
  const int avail = str_->bufferedLength();
  if (avail < 8) return;
  const uint8_t *in = inStart;
  const uint8_t *const inLast = inStart + avail - 8;  // last place a 64-bit load fits

  uint64_t bb = bitBuf_;
  int bc = bitCnt_;
  uint8_t *out = out_ + outPos_;
  uint8_t *const outLim = out_ + kOutLimit;
  const uint32_t *const lt = lit_.entries;
  const uint32_t lmask = (1u << lit_.rootBits) - 1;
  const int lroot = lit_.rootBits;
  const uint32_t *const dt = dist_.entries;
  const uint32_t dmask = (1u << dist_.rootBits) - 1;
  const int droot = dist_.rootBits;

  while (out < outLim && in <= inLast) {
    // Refill to 56-63 bits: enough for a length code, its extra bits, a
    // distance code and its extra bits (15 + 5 + 15 + 13).  Bits loaded
    // above the count are the next bytes' own, so loading them again later
    // changes nothing.
    bb |= load64le(in) << bc;
    in += (63 - bc) >> 3;
    bc |= 56;

    uint32_t e = lt[bb & lmask];
    if (e & kSubFlag) {
      bb >>= lroot;
      bc -= lroot;
      e = lt[(e >> 16) + (bb & ((1u << ((e >> 9) & 15)) - 1))];
    }
    int n = e & 0xff;
    if (n == 0) {
      endData();
      break;
    }
    bb >>= n;
    bc -= n;
    uint32_t sym = e >> 16;
    if (sym < 256) {
      *out++ = static_cast<uint8_t>(sym);
      continue;
    }
    if (sym == 256) {
      eob_ = true;
      break;
    }
    sym -= 257;
    int x = kLenExtra[sym];
    int len = kLenBase[sym] + static_cast<int>(bb & ((1u << x) - 1));
    bb >>= x;
    bc -= x;

    e = dt[bb & dmask];
    if (e & kSubFlag) {
      bb >>= droot;
      bc -= droot;
      e = dt[(e >> 16) + (bb & ((1u << ((e >> 9) & 15)) - 1))];
    }
    n = e & 0xff;
    sym = e >> 16;
    if (n == 0 || sym >= 30) {
      endData();
      break;
    }
    bb >>= n;
    bc -= n;
    x = kDistExtra[sym];
    int dist = kDistBase[sym] + static_cast<int>(bb & ((1u << x) - 1));
    bb >>= x;
    bc -= x;

    const uint8_t *src = out - dist;
    if (dist >= 8) {
      uint8_t *end = out + len;
      do {
        memcpy(out, src, 8);
        out += 8;
        src += 8;
      } while (out < end);
      out = end;
    } else if (dist == 1) {
      memset(out, out[-1], len);
      out += len;
    } else {
      for (int i = 0; i < len; ++i) out[i] = src[i];
      out += len;
    }
  }

  bitBuf_ = bb & ((uint64_t{1} << bc) - 1);
  bitCnt_ = bc;
  int used = static_cast<int>(in - inStart);
  str_->consumeBuffered(used);
  held_ += used;
  outPos_ = static_cast<int>(out - out_);
}

// One symbol of a compressed block, reading no input beyond the code's own.
bool FlateStream::inflateSlow() {
  int sym = getCodeSlow(lit_);
  if (sym < 0) {
    endData();
    return false;
  }
  if (sym < 256) {
    out_[outPos_++] = static_cast<uint8_t>(sym);
    return true;
  }
  if (sym == 256) {
    eob_ = true;
    return false;
  }
  sym -= 257;
  int len = kLenBase[sym];
  if (kLenExtra[sym]) {
    int x = getBitsSlow(kLenExtra[sym]);
    if (x < 0) {
      endData();
      return false;
    }
    len += x;
  }
  int dsym = getCodeSlow(dist_);
  if (dsym < 0 || dsym >= 30) {
    endData();
    return false;
  }
  int dist = kDistBase[dsym];
  if (kDistExtra[dsym]) {
    int x = getBitsSlow(kDistExtra[dsym]);
    if (x < 0) {
      endData();
      return false;
    }
    dist += x;
  }
  uint8_t *out = out_ + outPos_;
  const uint8_t *src = out - dist;
  for (int i = 0; i < len; ++i) out[i] = src[i];
  outPos_ += len;
  return true;
}

void FlateStream::copyStored() {
  int n = kOutLimit - outPos_;
  if (storedRemain_ < n) n = storedRemain_;
  uint8_t *dst = out_ + outPos_;
  int got = 0;
  // Whole bytes already in the bit buffer are the block's first bytes.
  while (got < n && bitCnt_ >= 8) {
    dst[got++] = static_cast<uint8_t>(bitBuf_);
    bitBuf_ >>= 8;
    bitCnt_ -= 8;
  }
  if (got < n) {
    held_ = 0;
    got += str_->readBlock(dst + got, n - got);
  }
  outPos_ += got;
  storedRemain_ -= got;
  if (got < n) {
    endData();
  } else if (storedRemain_ == 0) {
    eob_ = true;
  }
}

// Returns whole bytes taken ahead from the source's window.
void FlateStream::giveBack() {
  int k = bitCnt_ >> 3;
  if (k > held_) k = held_;
  if (k > 0) {
    str_->unconsumeBuffered(k);
    bitCnt_ -= 8 * k;
    bitBuf_ &= (uint64_t{1} << bitCnt_) - 1;
  }
  held_ = 0;
}

int FlateStream::nextByteSlow() {
  // Bytes held ahead must go back first: the next byte read has to sit above
  // them in the source, and the source's window may move.
  if (held_) giveBack();
  return str_->getChar();
}

bool FlateStream::needBitsSlow(int n) {
  while (bitCnt_ < n) {
    int c = nextByteSlow();
    if (c < 0) return false;
    bitBuf_ |= static_cast<uint64_t>(c) << bitCnt_;
    bitCnt_ += 8;
  }
  return true;
}

int FlateStream::getBitsSlow(int n) {
  if (!needBitsSlow(n)) return -1;
  int v = static_cast<int>(bitBuf_ & ((1u << n) - 1));
  bitBuf_ >>= n;
  bitCnt_ -= n;
  return v;
}

int FlateStream::getCodeSlow(const HuffTable &table) {
  while (bitCnt_ < table.maxLen) {
    int c = nextByteSlow();
    if (c < 0) break;
    bitBuf_ |= static_cast<uint64_t>(c) << bitCnt_;
    bitCnt_ += 8;
  }
  if (bitCnt_ == 0) return -1;
  uint32_t e = table.entries[bitBuf_ & ((1u << table.rootBits) - 1)];
  int n;
  if (e & kSubFlag) {
    int sb = (e >> 9) & 15;
    e = table.entries[(e >> 16) + ((bitBuf_ >> table.rootBits) & ((1u << sb) - 1))];
    n = e & 0xff;
    if (n == 0) return -1;
    n += table.rootBits;
  } else {
    n = e & 0xff;
    if (n == 0) return -1;
  }
  if (n > bitCnt_) return -1;
  bitBuf_ >>= n;
  bitCnt_ -= n;
  return static_cast<int>(e >> 16);
}
