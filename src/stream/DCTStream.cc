// JPEG decoding (ITU-T T.81, Huffman coding, 8-bit samples).
//
// The header is read at reset: quantisation tables (DQT), Huffman tables
// (DHT), the frame (SOF0, SOF1, SOF2), restart interval (DRI), the JFIF and
// Adobe segments that decide the colour transform, and the first scan header
// (SOS).  A baseline frame whose first scan interleaves every component is
// then decoded as it is read, one MCU row at a time: each 8 x 8 block is
// entropy-decoded, dequantised and inverse-transformed, its samples are
// repeated to the full resolution (sampling factors up to 4 x 4), and the row
// is colour-converted and interleaved into the output.  Any other frame has
// every scan read at reset into stored coefficients (progressive scans refine
// them band by band and bit by bit); its MCU rows are transformed the same way
// when they are read.
//
// Entropy-coded data is read a byte at a time from the source, with the
// 0xFF 0x00 stuffing removed; a marker stops it.  Huffman codes of up to 9
// bits are looked up in one step; longer ones go through the canonical code
// ranges of each length.
#include "stream/DCTStream.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "util/GString.h"

namespace {

// Natural (row-major) index of the n-th coefficient in coded order.
constexpr int kZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The last row of the block that coefficients 0..n in coded order touch.
constexpr std::array<uint8_t, 64> kLastRow = [] {
  std::array<uint8_t, 64> rows{};
  int last = 0;
  for (int i = 0; i < 64; ++i) {
    last = std::max(last, kZigZag[i] / 8);
    rows[i] = static_cast<uint8_t>(last);
  }
  return rows;
}();

inline uint8_t clip(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// YCbCr to RGB: the chroma terms of R = Y + 1.402 (Cr - 128),
// G = Y - 0.34414 (Cb - 128) - 0.71414 (Cr - 128), B = Y + 1.772 (Cb - 128),
// in 16.16 fixed point with the rounding half added.
struct ColorTables {
  int crToR[256], cbToG[256], crToG[256], cbToB[256];
};
constexpr ColorTables kColor = [] {
  ColorTables t{};
  for (int i = 0; i < 256; ++i) {
    t.crToR[i] = 91881 * (i - 128) + 32768;
    t.cbToG[i] = -22553 * (i - 128) + 32768;
    t.crToG[i] = -46802 * (i - 128);
    t.cbToB[i] = 116130 * (i - 128) + 32768;
  }
  return t;
}();

inline int extend(int bits, int size) {
  return bits < (1 << (size - 1)) ? bits - ((1 << size) - 1) : bits;
}

inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrapShift(int32_t a, int shift) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << shift);
}

// The butterflies of one 8-point inverse transform, in place over v[0..7]; T
// is a scalar or a vector of lanes.  The row pass (r = 8) keeps 4 extra bits
// of precision that the column pass (r = 12) and the final (v + 8) >> 4
// remove.
template <typename T, bool rowPass>
__attribute__((always_inline)) inline void idct8Butterflies(T *v) {
  constexpr int r = rowPass ? 8 : 12;
  constexpr int h = 1 << (r - 1);
  T a = (v[0] * 5793 + h) >> r;
  T b = (v[4] * 5793 + h) >> r;
  T c = v[2], d = v[6];
  T e = (2896 * (v[1] - v[7]) + h) >> r;
  T f = (2896 * (v[1] + v[7]) + h) >> r;
  T g = rowPass ? v[3] * 16 : v[3];
  T k = rowPass ? v[5] * 16 : v[5];
  T a1 = (a + b + 1) >> 1, b1 = (a - b + 1) >> 1;
  T c1 = (c * 1567 - d * 3784 + h) >> r, d1 = (c * 3784 + d * 1567 + h) >> r;
  T e1 = (e + k + 1) >> 1, k1 = (e - k + 1) >> 1;
  T f1 = (f + g + 1) >> 1, g1 = (f - g + 1) >> 1;
  T a2 = (a1 + d1 + 1) >> 1, d2 = (a1 - d1 + 1) >> 1;
  T b2 = (b1 + c1 + 1) >> 1, c2 = (b1 - c1 + 1) >> 1;
  T e2 = (e1 * 3406 - f1 * 2276 + 2048) >> 12, f2 = (e1 * 2276 + f1 * 3406 + 2048) >> 12;
  T g2 = (g1 * 4017 - k1 * 799 + 2048) >> 12, k2 = (g1 * 799 + k1 * 4017 + 2048) >> 12;
  v[0] = a2 + f2;
  v[7] = a2 - f2;
  v[1] = b2 + k2;
  v[6] = b2 - k2;
  v[2] = c2 + g2;
  v[5] = c2 - g2;
  v[3] = d2 + e2;
  v[4] = d2 - e2;
}

// One 8-point inverse transform over p[0], p[stride], ... p[7 * stride].
template <typename T, bool rowPass>
inline void idct8(T *p, int stride) {
  T v[8];
  for (int i = 0; i < 8; ++i) v[i] = p[i * stride];
  if ((v[1] | v[2] | v[3] | v[4] | v[5] | v[6] | v[7]) == 0) {
    T t = rowPass ? (v[0] * 5793 + 512) >> 10 : (v[0] * 5793 + 8192) >> 14;
    for (int i = 0; i < 8; ++i) p[i * stride] = t;
    return;
  }
  idct8Butterflies<T, rowPass>(v);
  for (int i = 0; i < 8; ++i) p[i * stride] = v[i];
}

// The whole block, one row or column at a time: rows, then columns, then
// the samples.
template <typename T>
inline void idctBlock(T *p, uint8_t *out, int outStride) {
  for (int row = 0; row < 8; ++row) idct8<T, true>(p + 8 * row, 1);
  for (int col = 0; col < 8; ++col) idct8<T, false>(p + col, 8);
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      out[row * outStride + col] = clip(static_cast<int>(((p[row * 8 + col] + 8) >> 4) + 128));
    }
  }
}

// The 32-bit transform with eight rows or columns side by side in vector
// lanes: the arithmetic of idct8, lane by lane, with the shortcut for lanes
// without AC values chosen per lane.
typedef int32_t V8 __attribute__((vector_size(32)));
typedef uint8_t V8Bytes __attribute__((vector_size(8)));

template <bool rowPass>
__attribute__((always_inline)) inline void idct8Lanes(V8 *p) {
  V8 dcOnly = (p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7]) == 0;
  V8 t = rowPass ? (p[0] * 5793 + 512) >> 10 : (p[0] * 5793 + 8192) >> 14;
  V8 v[8];
  for (int i = 0; i < 8; ++i) v[i] = p[i];
  idct8Butterflies<V8, rowPass>(v);
  for (int i = 0; i < 8; ++i) p[i] = dcOnly ? t : v[i];
}

__attribute__((always_inline)) inline void transpose8(V8 *m) {
  V8 t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = __builtin_shufflevector(m[i], m[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = __builtin_shufflevector(m[i], m[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int i = 0; i < 4; ++i) {
    m[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    m[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// Dequantises and transforms a block whose dequantised values all lie
// within +-kSmall, where 32-bit arithmetic cannot overflow; false (nothing
// written) when some value does not.
__attribute__((target_clones("avx2", "default"))) bool idctSmallBlock(const int32_t *data,
                                                                      const int32_t *quant,
                                                                      uint8_t *out, int outStride) {
  constexpr int kSmall = 6448;
  typedef uint32_t V8U32 __attribute__((vector_size(32)));
  V8 m[8];
  V8 outOfRange = {};
  for (int i = 0; i < 8; ++i) {
    V8 d, q;
    memcpy(&d, data + 8 * i, 32);
    memcpy(&q, quant + 8 * i, 32);
    // With |d| <= 32767 the product fits in 32 bits (q <= 65535); it is
    // formed unsigned so that lanes out of range wrap harmlessly.
    outOfRange |= (d > 32767) | (d < -32767);
    m[i] = (V8)((V8U32)d * (V8U32)q);
    outOfRange |= (m[i] > kSmall) | (m[i] < -kSmall);
  }
  int bad = 0;
  for (int i = 0; i < 8; ++i) bad |= outOfRange[i];
  if (bad) return false;
  // Rows: transpose so that each vector holds one coefficient of every row.
  transpose8(m);
  idct8Lanes<true>(m);
  transpose8(m);
  idct8Lanes<false>(m);
  for (int row = 0; row < 8; ++row) {
    V8 v = ((m[row] + 8) >> 4) + 128;
    v = v < 0 ? 0 : v;
    v = v > 255 ? 255 : v;
    V8Bytes bytes = __builtin_convertvector(v, V8Bytes);
    memcpy(out + row * outStride, &bytes, 8);
  }
  return true;
}

// YCbCr to RGB for one row; with k, YCCK: the complements of R, G and B,
// then K unchanged.  out needs 32 bytes of slack past the row.
void convertRowScalar(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, const uint8_t *k,
                      uint8_t *out, int x, int width) {
  int n = k ? 4 : 3;
  uint8_t flip = k ? 255 : 0;
  for (; x < width; ++x) {
    int yy = y[x] << 16, u = cb[x], v = cr[x];
    uint8_t *o = out + x * n;
    o[0] = clip((yy + kColor.crToR[v]) >> 16) ^ flip;
    o[1] = clip((yy + kColor.cbToG[u] + kColor.crToG[v]) >> 16) ^ flip;
    o[2] = clip((yy + kColor.cbToB[u]) >> 16) ^ flip;
    if (k) o[3] = k[x];
  }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline __m256i load8(const uint8_t *p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
}

// Eight pixels at a time with the same arithmetic; the packs saturate to
// 0..255, which is the clipping.
__attribute__((target("avx2"))) void convertRowAVX2(const uint8_t *y, const uint8_t *cb,
                                                    const uint8_t *cr, const uint8_t *k,
                                                    uint8_t *out, int width) {
  const __m256i c128 = _mm256_set1_epi32(128), half = _mm256_set1_epi32(32768);
  const __m256i crR = _mm256_set1_epi32(91881), cbG = _mm256_set1_epi32(-22553);
  const __m256i crG = _mm256_set1_epi32(-46802), cbB = _mm256_set1_epi32(116130);
  const __m256i c255 = _mm256_set1_epi32(255);
  const __m256i rgbOrder = _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1, 0,
                                            4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
  const __m256i cmykOrder = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                             0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    __m256i yy = _mm256_add_epi32(_mm256_slli_epi32(load8(y + x), 16), half);
    __m256i u = _mm256_sub_epi32(load8(cb + x), c128);
    __m256i v = _mm256_sub_epi32(load8(cr + x), c128);
    __m256i r = _mm256_srai_epi32(_mm256_add_epi32(yy, _mm256_mullo_epi32(v, crR)), 16);
    __m256i g = _mm256_srai_epi32(
        _mm256_add_epi32(yy,
                         _mm256_add_epi32(_mm256_mullo_epi32(u, cbG), _mm256_mullo_epi32(v, crG))),
        16);
    __m256i b = _mm256_srai_epi32(_mm256_add_epi32(yy, _mm256_mullo_epi32(u, cbB)), 16);
    if (k) {
      r = _mm256_sub_epi32(c255, r);
      g = _mm256_sub_epi32(c255, g);
      b = _mm256_sub_epi32(c255, b);
      __m256i bytes =
          _mm256_packus_epi16(_mm256_packs_epi32(r, g), _mm256_packs_epi32(b, load8(k + x)));
      bytes = _mm256_shuffle_epi8(bytes, cmykOrder);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x), _mm256_castsi256_si128(bytes));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x + 16),
                       _mm256_extracti128_si256(bytes, 1));
    } else {
      __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(r, g), _mm256_packs_epi32(b, b));
      bytes = _mm256_shuffle_epi8(bytes, rgbOrder);
      // 12 bytes from each half; the 4 spare bytes are overwritten next.
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * x), _mm256_castsi256_si128(bytes));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * x + 12),
                       _mm256_extracti128_si256(bytes, 1));
    }
  }
  convertRowScalar(y, cb, cr, k, out, x, width);
}

const bool kHaveAVX2 = __builtin_cpu_supports("avx2");
#endif

void convertRow(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, const uint8_t *k,
                uint8_t *out, int width) {
#if defined(__x86_64__) || defined(__i386__)
  if (kHaveAVX2) {
    convertRowAVX2(y, cb, cr, k, out, width);
    return;
  }
#endif
  convertRowScalar(y, cb, cr, k, out, 0, width);
}

// Calls f(length, symbol, first, n) for each code no longer than the
// look-up bits: the code fills the n look-up entries from first on.
template <typename F>
void forEachShortCode(const DCTHuffTable *table, const int *counts, F f) {
  for (int len = 1; len <= DCTHuffTable::kLookupBits; ++len) {
    for (int i = 0; i < counts[len]; ++i) {
      int first = (table->firstCode[len] + i) << (DCTHuffTable::kLookupBits - len);
      f(len, table->sym[table->firstSym[len] + i], first, 1 << (DCTHuffTable::kLookupBits - len));
    }
  }
}

// Reads n bytes of a marker segment; false when the data ends first.
bool readSegmentBytes(Stream *str, uint8_t *buf, int n) {
  for (int i = 0; i < n; ++i) {
    int c = str->getChar();
    if (c < 0) return false;
    buf[i] = static_cast<uint8_t>(c);
  }
  return true;
}

// Skips the n bytes left of a marker segment (none for n <= 0); false when
// the data ends first.
bool skipSegmentBytes(Stream *str, int n) {
  for (; n > 0; --n) {
    if (str->getChar() < 0) return false;
  }
  return true;
}

// Dequantised coefficients of more than 6448 could overflow 32-bit
// arithmetic in the transform; such blocks (never seen in valid 8-bit data)
// are transformed in 64 bits, their values capped where the samples are
// saturated anyway.
constexpr int64_t kMaxCoef = static_cast<int64_t>(1) << 31;

}  // namespace

DCTStream::DCTStream(Stream *source, int colorXform)
    : BufferedStream(source), colorXformParam_(colorXform), colorXform_(colorXform) {
  for (Component &c : comps_) {
    c.id = c.hSample = c.vSample = c.quantTable = c.prevDC = 0;
    c.hUp = c.vUp = 1;
    c.blocksPerLine = c.blockLines = 0;
  }
  memset(&scan_, 0, sizeof(scan_));
  memset(block_, 0, sizeof(block_));
  memset(quantTables_, 0, sizeof(quantTables_));
  memset(quant32_, 0, sizeof(quant32_));
  memset(quantDefined_, 0, sizeof(quantDefined_));
  memset(dcHuffTables_, 0, sizeof(dcHuffTables_));
  memset(acHuffTables_, 0, sizeof(acHuffTables_));
}

DCTStream::~DCTStream() {
  close();
  delete str_;
}

void DCTStream::close() {
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t>().swap(rowBuf_[i]);
    std::vector<int32_t>().swap(comps_[i].coefs);
  }
  std::vector<uint8_t>().swap(outBuf_);
  clearWindow();
  ok_ = false;
  FilterStream::close();
}

void DCTStream::reset() {
  str_->reset();
  progressive_ = interleaved_ = false;
  width_ = height_ = 0;
  numComps_ = 0;
  gotJFIFMarker_ = gotAdobeMarker_ = false;
  frameInUse_ = false;
  restartInterval_ = 0;
  colorXform_ = colorXformParam_;
  memset(quantDefined_, 0, sizeof(quantDefined_));
  for (int i = 0; i < 4; ++i) {
    dcHuffTables_[i].defined = acHuffTables_[i].defined = false;
    std::vector<int32_t>().swap(comps_[i].coefs);
  }
  bitBuf_ = 0;
  bitCount_ = 0;
  bitsStopped_ = markerPending_ = false;
  ok_ = false;
  clearWindow();
  mcuRow_ = 0;

  if (!readHeader()) return;

  // A single component is one block per MCU whatever its sampling factors.
  if (numComps_ == 1) comps_[0].hSample = comps_[0].vSample = 1;
  int hMax = 1, vMax = 1;
  for (int i = 0; i < numComps_; ++i) {
    hMax = std::max(hMax, comps_[i].hSample);
    vMax = std::max(vMax, comps_[i].vSample);
  }
  for (int i = 0; i < numComps_; ++i) {
    if (hMax % comps_[i].hSample || vMax % comps_[i].vSample) return;
    comps_[i].hUp = hMax / comps_[i].hSample;
    comps_[i].vUp = vMax / comps_[i].vSample;
  }
  mcuWidth_ = 8 * hMax;
  mcuHeight_ = 8 * vMax;
  if (width_ < 1 || height_ < 1) return;

  if (colorXform_ == -1) {
    if (numComps_ == 3) {
      bool rgbIds = comps_[0].id == 'R' && comps_[1].id == 'G' && comps_[2].id == 'B';
      colorXform_ = gotJFIFMarker_ || !rgbIds ? 1 : 0;
    } else {
      colorXform_ = 0;
    }
  }

  bufWidth_ = (width_ + mcuWidth_ - 1) / mcuWidth_ * mcuWidth_;
  bufHeight_ = (height_ + mcuHeight_ - 1) / mcuHeight_ * mcuHeight_;
  rowByRow_ = !progressive_ && interleaved_;
  if (!rowByRow_) {
    // The frame is held whole: refuse sizes past the cap before allocating.
    int64_t frameBytes = static_cast<int64_t>(numComps_) * bufWidth_ * bufHeight_ * 4;
    if (frameBytes > kMaxFrameBytes) return;
    for (int i = 0; i < numComps_; ++i) {
      Component &c = comps_[i];
      c.blocksPerLine = bufWidth_ / (8 * c.hUp);
      c.blockLines = bufHeight_ / (8 * c.vUp);
      c.coefs.assign(static_cast<size_t>(c.blocksPerLine) * c.blockLines * 64, 0);
    }
  }
  for (int i = 0; i < numComps_; ++i)
    rowBuf_[i].assign(static_cast<size_t>(mcuHeight_) * bufWidth_, 0);
  // Slack for the vector colour conversion's spare bytes.
  outBuf_.resize(static_cast<size_t>(mcuHeight_) * width_ * numComps_ + 32);
  memset(block_, 0, sizeof(block_));

  if (rowByRow_) {
    restartMarker_ = 0xd0;
    restart();
  } else {
    do {
      restartMarker_ = 0xd0;
      restart();
      readScan();
    } while (readHeader());
  }
  ok_ = true;
}

//------------------------------------------------------------------------
// Output
//------------------------------------------------------------------------

bool DCTStream::fillBuf() {
  if (!ok_) return false;
  int mcuRows = (height_ + mcuHeight_ - 1) / mcuHeight_;
  if (mcuRow_ >= mcuRows) {
    // The image is done; take the EOI marker.
    if (rowByRow_) readMarker();
    ok_ = false;
    return false;
  }
  if (rowByRow_) {
    if (!decodeMCURow()) {
      ok_ = false;
      return false;
    }
  } else {
    transformMCURow();
  }
  convertAndInterleave();
  int rows = std::min(mcuHeight_, height_ - mcuRow_ * mcuHeight_);
  setWindow(outBuf_.data(), static_cast<size_t>(rows) * width_ * numComps_);
  ++mcuRow_;
  return true;
}

void DCTStream::convertAndInterleave() {
  int rows = std::min(mcuHeight_, height_ - mcuRow_ * mcuHeight_);
  uint8_t *out = outBuf_.data();
  for (int y = 0; y < rows; ++y) {
    const uint8_t *s0 = rowBuf_[0].data() + static_cast<size_t>(y) * bufWidth_;
    if (numComps_ == 1) {
      memcpy(out, s0, width_);
      out += width_;
      continue;
    }
    const uint8_t *s1 = rowBuf_[1].data() + static_cast<size_t>(y) * bufWidth_;
    if (numComps_ == 2) {
      for (int x = 0; x < width_; ++x) {
        *out++ = s0[x];
        *out++ = s1[x];
      }
      continue;
    }
    const uint8_t *s2 = rowBuf_[2].data() + static_cast<size_t>(y) * bufWidth_;
    if (numComps_ == 3) {
      if (colorXform_) {
        convertRow(s0, s1, s2, nullptr, out, width_);
        out += 3 * width_;
      } else {
        for (int x = 0; x < width_; ++x) {
          out[0] = s0[x];
          out[1] = s1[x];
          out[2] = s2[x];
          out += 3;
        }
      }
      continue;
    }
    const uint8_t *s3 = rowBuf_[3].data() + static_cast<size_t>(y) * bufWidth_;
    if (colorXform_) {
      // YCCK: the YCbCr part gives the complements of C, M and Y.
      convertRow(s0, s1, s2, s3, out, width_);
      out += 4 * width_;
    } else {
      for (int x = 0; x < width_; ++x) {
        out[0] = s0[x];
        out[1] = s1[x];
        out[2] = s2[x];
        out[3] = s3[x];
        out += 4;
      }
    }
  }
}

//------------------------------------------------------------------------
// MCU rows and scans
//------------------------------------------------------------------------

// First path: entropy-decode and transform the next MCU row.
bool DCTStream::decodeMCURow() {
  for (int x0 = 0; x0 < width_; x0 += mcuWidth_) {
    if (!checkRestart()) return false;
    for (int cc = 0; cc < numComps_; ++cc) {
      Component &c = comps_[cc];
      const DCTHuffTable *dc = &dcHuffTables_[scan_.dcTable[cc]];
      const DCTHuffTable *ac = &acHuffTables_[scan_.acTable[cc]];
      for (int by = 0; by < c.vSample; ++by) {
        for (int bx = 0; bx < c.hSample; ++bx) {
          int lastIndex;
          if (!readDataUnit(dc, ac, &c.prevDC, block_, &lastIndex)) return false;
          transformBlock(cc, block_, lastIndex, x0 + bx * 8 * c.hUp, by * 8 * c.vUp);
          // Leave the block zero for the next one.
          memset(block_, 0, (kLastRow[lastIndex] + 1) * 8 * sizeof(int32_t));
        }
      }
    }
    --restartCtr_;
  }
  return true;
}

// Second path: transform the stored coefficients of the next MCU row.
void DCTStream::transformMCURow() {
  for (int mx = 0; mx * mcuWidth_ < bufWidth_; ++mx) {
    for (int cc = 0; cc < numComps_; ++cc) {
      Component &c = comps_[cc];
      for (int by = 0; by < c.vSample; ++by) {
        for (int bx = 0; bx < c.hSample; ++bx) {
          size_t blockIndex =
              static_cast<size_t>(mcuRow_ * c.vSample + by) * c.blocksPerLine + mx * c.hSample + bx;
          transformBlock(cc, &c.coefs[blockIndex * 64], 63, mx * mcuWidth_ + bx * 8 * c.hUp,
                         by * 8 * c.vUp);
        }
      }
    }
  }
}

// Reads one scan into the stored coefficients.  A single-component scan
// codes that component's blocks one by one, as far as the image reaches; a
// scan of several components codes whole MCUs.  A failed block stops the
// scan and keeps what was decoded.
bool DCTStream::readScan() {
  auto decode = [&](int cc, int32_t *data) {
    Component &c = comps_[cc];
    const DCTHuffTable *dc = &dcHuffTables_[scan_.dcTable[cc]];
    const DCTHuffTable *ac = &acHuffTables_[scan_.acTable[cc]];
    if (progressive_) return readProgressiveDataUnit(dc, ac, &c.prevDC, data);
    int lastIndex;
    return readDataUnit(dc, ac, &c.prevDC, data, &lastIndex);
  };
  if (scan_.numComps == 1) {
    int cc = 0;
    while (!scan_.comp[cc]) ++cc;
    Component &c = comps_[cc];
    int dx = 8 * c.hUp, dy = 8 * c.vUp;
    for (int y = 0; y < height_; y += dy) {
      for (int x = 0; x < width_; x += dx) {
        if (!checkRestart()) return false;
        size_t blockIndex = static_cast<size_t>(y / dy) * c.blocksPerLine + x / dx;
        if (!decode(cc, &c.coefs[blockIndex * 64])) return false;
        --restartCtr_;
      }
    }
    return true;
  }
  for (int y = 0; y < height_; y += mcuHeight_) {
    for (int x = 0; x < width_; x += mcuWidth_) {
      if (!checkRestart()) return false;
      for (int cc = 0; cc < numComps_; ++cc) {
        if (!scan_.comp[cc]) continue;
        Component &c = comps_[cc];
        for (int by = 0; by < c.vSample; ++by) {
          for (int bx = 0; bx < c.hSample; ++bx) {
            size_t blockIndex =
                static_cast<size_t>(y / mcuHeight_ * c.vSample + by) * c.blocksPerLine +
                x / mcuWidth_ * c.hSample + bx;
            if (!decode(cc, &c.coefs[blockIndex * 64])) return false;
          }
        }
      }
      --restartCtr_;
    }
  }
  return true;
}

bool DCTStream::checkRestart() {
  if (restartInterval_ > 0 && restartCtr_ == 0) {
    if (readMarker() != restartMarker_) return false;
    restartMarker_ = restartMarker_ == 0xd7 ? 0xd0 : restartMarker_ + 1;
    restart();
  }
  return true;
}

void DCTStream::restart() {
  restartCtr_ = restartInterval_;
  bitBuf_ = 0;
  bitCount_ = 0;
  bitsStopped_ = false;
  for (Component &c : comps_) c.prevDC = 0;
  eobRun_ = 0;
}

//------------------------------------------------------------------------
// Data units
//------------------------------------------------------------------------

// A sequential data unit.  data must be zero on entry in the first path; the
// coefficients set are written in natural order and lastIndex is the last
// coded-order position written.
bool DCTStream::readDataUnit(const DCTHuffTable *dc, const DCTHuffTable *ac, int *prevDC,
                             int32_t *data, int *lastIndex) {
  int size = decodeHuffSym(dc);
  if (size < 0 || size > 16) return false;
  int diff = 0;
  if (size > 0) {
    int bits = readBits(size);
    if (bits < 0) return false;
    diff = extend(bits, size);
  }
  *prevDC = wrapAdd(*prevDC, diff);
  data[0] = *prevDC;
  if (!rowByRow_) memset(data + 1, 0, 63 * sizeof(int32_t));
  int last = 0;
  int i = 1;
  while (i < 64) {
    // Most codes and their value bits fit in the look-up bits together.
    if (bitCount_ < 16) fillBits();
    int32_t fast = ac->fastAC[bitBuf_ >> (64 - DCTHuffTable::kLookupBits)];
    if (fast && (fast & 15) <= bitCount_) {
      bitBuf_ <<= fast & 15;
      bitCount_ -= fast & 15;
      i += (fast >> 4) & 15;
      if (i < 64) {
        data[kZigZag[i]] = fast >> 8;
        last = i;
        ++i;
      }
      continue;
    }
    int run = 0;
    int sym;
    // Up to three ZRL codes (16 zeros each) combine with the next code.
    while ((sym = decodeHuffSym(ac)) == 0xf0 && run < 0x30) run += 0x10;
    if (sym < 0) return false;
    if (sym == 0) break;
    run += sym >> 4;
    size = sym & 0x0f;
    int amp = 0;
    if (size > 0) {
      int bits = readBits(size);
      if (bits < 0) return false;
      amp = extend(bits, size);
    }
    i += run;
    if (i < 64) {
      data[kZigZag[i]] = amp;
      last = i;
      ++i;
    }
  }
  *lastIndex = last;
  return true;
}

// A progressive data unit: one band of coefficients, or one more bit of
// them, added to what earlier scans gave.
bool DCTStream::readProgressiveDataUnit(const DCTHuffTable *dc, const DCTHuffTable *ac, int *prevDC,
                                        int32_t *data) {
  const int last = scan_.lastCoeff;
  const int al = scan_.al;
  int k = scan_.firstCoeff;

  // A correction bit moves a coefficient that is already non-zero one step
  // of the current precision away from zero.
  auto refine = [&](int32_t *coef) {
    int bit = readBit();
    if (bit < 0) return false;
    if (bit) {
      uint32_t step = static_cast<uint32_t>(1) << al;
      *coef = static_cast<int32_t>(*coef >= 0 ? static_cast<uint32_t>(*coef) + step
                                              : static_cast<uint32_t>(*coef) - step);
    }
    return true;
  };
  auto refineRest = [&]() {
    for (; k <= last; ++k) {
      int32_t *coef = &data[kZigZag[k]];
      if (*coef != 0 && !refine(coef)) return false;
    }
    return true;
  };

  if (k == 0) {
    if (scan_.ah == 0) {
      int size = decodeHuffSym(dc);
      if (size < 0 || size > 16) return false;
      int diff = 0;
      if (size > 0) {
        int bits = readBits(size);
        if (bits < 0) return false;
        diff = extend(bits, size);
      }
      *prevDC = wrapAdd(*prevDC, diff);
      data[0] = wrapAdd(data[0], wrapShift(*prevDC, al));
    } else {
      int bit = readBit();
      if (bit < 0) return false;
      data[0] = wrapAdd(data[0], wrapShift(bit, al));
    }
    if (last == 0) return true;
    k = 1;
  }

  if (eobRun_ > 0) {
    if (!refineRest()) return false;
    --eobRun_;
    return true;
  }

  while (k <= last) {
    int sym = decodeHuffSym(ac);
    if (sym < 0) return false;
    int run = sym >> 4;
    int size = sym & 0x0f;
    if (size == 0 && run != 15) {
      // End of band, here and in the next (2^run + more bits - 1) blocks.
      eobRun_ = 1 << run;
      if (run > 0) {
        int bits = readBits(run);
        if (bits < 0) return false;
        eobRun_ += bits;
      }
      if (!refineRest()) return false;
      --eobRun_;
      return true;
    }
    int value = 0;
    if (size > 0) {
      int bits = readBits(size);
      if (bits < 0) return false;
      value = extend(bits, size);
    }
    // Skip `run` zero coefficients (ZRL: 15, and the 16th below), giving
    // each non-zero one passed its correction bit.
    while (k <= last) {
      int32_t *coef = &data[kZigZag[k]];
      if (*coef != 0) {
        if (!refine(coef)) return false;
      } else {
        if (run == 0) break;
        --run;
      }
      ++k;
    }
    if (k <= last && size > 0) data[kZigZag[k]] = wrapShift(value, al);
    ++k;
  }
  return true;
}

// Dequantises and inverse-transforms one block and writes its samples into
// the component's row buffer at (x, y), each repeated hUp x vUp times.
void DCTStream::transformBlock(int cc, const int32_t *data, int lastIndex, int x, int y) {
  Component &c = comps_[cc];
  const uint16_t *quant = quantTables_[c.quantTable];
  uint8_t samples[64];
  uint8_t *dst = rowBuf_[cc].data() + static_cast<size_t>(y) * bufWidth_ + x;
  bool direct = c.hUp == 1 && c.vUp == 1;
  uint8_t *out = direct ? dst : samples;
  int outStride = direct ? bufWidth_ : 8;

  if (lastIndex == 0) {
    // DC only: every sample of the block is the same.
    int64_t v = std::clamp<int64_t>(static_cast<int64_t>(data[0]) * quant[0], -kMaxCoef, kMaxCoef);
    int64_t s = (v * 5793 + 512) >> 10;
    int64_t t = (s * 5793 + 8192) >> 14;
    uint8_t sample = clip(static_cast<int>(std::clamp<int64_t>(((t + 8) >> 4) + 128, -1, 256)));
    for (int row = 0; row < 8; ++row) memset(out + row * outStride, sample, 8);
  } else if (!idctSmallBlock(data, quant32_[c.quantTable], out, outStride)) {
    int64_t p64[64];
    for (int i = 0; i < 64; ++i) {
      p64[i] = std::clamp<int64_t>(static_cast<int64_t>(data[i]) * quant[i], -kMaxCoef, kMaxCoef);
    }
    idctBlock<int64_t>(p64, out, outStride);
  }
  if (direct) return;

  int hUp = c.hUp, vUp = c.vUp;
  uint8_t line[32];
  for (int row = 0; row < 8; ++row) {
    const uint8_t *src = samples + row * 8;
    if (hUp == 1) {
      memcpy(line, src, 8);
    } else if (hUp == 2) {
      for (int i = 0; i < 8; ++i) line[2 * i] = line[2 * i + 1] = src[i];
    } else {
      for (int i = 0; i < 8; ++i) memset(line + i * hUp, src[i], hUp);
    }
    for (int dy = 0; dy < vUp; ++dy) {
      memcpy(dst + static_cast<size_t>(row * vUp + dy) * bufWidth_, line, 8 * hUp);
    }
  }
}

//------------------------------------------------------------------------
// Entropy-coded bits
//------------------------------------------------------------------------

void DCTStream::fillBits() {
  while (bitCount_ <= 56 && !bitsStopped_) {
    int c = str_->getChar();
    if (c < 0) {
      bitsStopped_ = true;
      break;
    }
    if (c == 0xff) {
      // 0xFF 0x00 is a data byte 0xFF (extra 0xFF fill bytes may come
      // between); 0xFF and anything else is a marker, which ends the data.
      int next;
      while ((next = str_->lookChar()) == 0xff) str_->getChar();
      if (next != 0) {
        bitsStopped_ = true;
        markerPending_ = true;
        break;
      }
      str_->getChar();
    }
    bitBuf_ |= static_cast<uint64_t>(c) << (56 - bitCount_);
    bitCount_ += 8;
  }
}

// The decoder needed bits beyond a marker or the end of the data: the read
// fails, and the marker's code is taken with it.
void DCTStream::bitsFailed() {
  if (markerPending_) {
    str_->getChar();
    markerPending_ = false;
  }
}

int DCTStream::readBits(int n) {
  if (bitCount_ < n) {
    fillBits();
    if (bitCount_ < n) {
      bitsFailed();
      return -1;
    }
  }
  int v = static_cast<int>(bitBuf_ >> (64 - n));
  bitBuf_ <<= n;
  bitCount_ -= n;
  return v;
}

int DCTStream::decodeHuffSym(const DCTHuffTable *table) {
  if (bitCount_ < 16) fillBits();
  unsigned entry = table->lookup[bitBuf_ >> (64 - DCTHuffTable::kLookupBits)];
  if (entry) {
    int len = entry >> 8;
    if (len > bitCount_) {
      bitsFailed();
      return -1;
    }
    bitBuf_ <<= len;
    bitCount_ -= len;
    return entry & 0xff;
  }
  unsigned code16 = static_cast<unsigned>(bitBuf_ >> 48);
  for (int len = DCTHuffTable::kLookupBits + 1; len <= 16; ++len) {
    unsigned diff = (code16 >> (16 - len)) - table->firstCode[len];
    if (diff < table->numCodes[len]) {
      if (len > bitCount_) break;
      bitBuf_ <<= len;
      bitCount_ -= len;
      return table->sym[(table->firstSym[len] + diff) & 0xff];
    }
  }
  // No code in 16 bits; when fewer were there, the read ran into the end.
  if (bitCount_ < 16) bitsFailed();
  return -1;
}

//------------------------------------------------------------------------
// Headers
//------------------------------------------------------------------------

// Reads markers up to the next scan header.  False at EOI, at the end of the
// data, and at anything that cannot be decoded.
bool DCTStream::readHeader() {
  for (;;) {
    int c = readMarker();
    switch (c) {
      case 0xc0:  // baseline
      case 0xc1:  // extended sequential, Huffman
      case 0xc2:  // progressive, Huffman
        // A second frame after the first scan would change the size of
        // buffers in use: the scans end there.
        if (frameInUse_ || !readFrameInfo(c == 0xc2)) return false;
        break;
      case 0xc4:
        if (!readHuffmanTables()) return false;
        break;
      case 0xd8:
        break;
      case 0xda:
        return readScanInfo();
      case 0xdb:
        if (!readQuantTables()) return false;
        break;
      case 0xdd:
        if (!readRestartInterval()) return false;
        break;
      case 0xe0:
        if (!readJFIFMarker()) return false;
        break;
      case 0xee:
        if (!readAdobeMarker()) return false;
        break;
      default:
        // EOI, the end of the data, and codings other than Huffman
        // sequential and progressive.
        if (c < 0xe0) return false;
        if (!skipSegment()) return false;
        break;
    }
  }
}

bool DCTStream::readFrameInfo(bool progressive) {
  int length = read16();
  int precision = str_->getChar();
  int height = read16();
  int width = read16();
  int numComps = str_->getChar();
  if (length < 0 || precision != 8 || height < 0 || width < 0) return false;
  if (numComps < 1 || numComps > 4) {
    numComps_ = 0;
    return false;
  }
  numComps_ = numComps;
  height_ = height;
  width_ = width;
  for (int i = 0; i < numComps; ++i) {
    int id = str_->getChar();
    int sampling = str_->getChar();
    int quant = str_->getChar();
    if (id < 0 || sampling < 0 || quant < 0) return false;
    Component &c = comps_[i];
    c.id = id;
    c.hSample = sampling >> 4;
    c.vSample = sampling & 0x0f;
    c.quantTable = quant;
    if (c.hSample < 1 || c.hSample > 4 || c.vSample < 1 || c.vSample > 4 || quant > 3) return false;
  }
  progressive_ = progressive;
  return true;
}

bool DCTStream::readScanInfo() {
  int length = read16();
  int n = str_->getChar();
  if (n < 1 || n > 4) {
    scan_.numComps = 0;
    return false;
  }
  if (length != 6 + 2 * n) return false;
  scan_.numComps = n;
  interleaved_ = n == numComps_;
  for (int j = 0; j < 4; ++j) scan_.comp[j] = false;
  for (int i = 0; i < n; ++i) {
    int id = str_->getChar();
    int tables = str_->getChar();
    if (id < 0 || tables < 0) return false;
    int j = -1;
    if (i < numComps_ && comps_[i].id == id) {
      j = i;
    } else {
      for (int k = 0; k < numComps_; ++k) {
        if (comps_[k].id == id) {
          j = k;
          break;
        }
      }
    }
    if (j < 0 || scan_.comp[j]) return false;
    scan_.comp[j] = true;
    scan_.dcTable[j] = tables >> 4;
    scan_.acTable[j] = tables & 0x0f;
    if (scan_.dcTable[j] > 3 || scan_.acTable[j] > 3) return false;
  }
  int first = str_->getChar();
  int last = str_->getChar();
  int approx = str_->getChar();
  if (first < 0 || last < first || last > 63 || approx < 0) return false;
  scan_.firstCoeff = first;
  scan_.lastCoeff = last;
  scan_.ah = approx >> 4;
  scan_.al = approx & 0x0f;

  // Every table the scan uses must be there.
  bool needDC = first == 0 && (!progressive_ || scan_.ah == 0);
  bool needAC = !progressive_ || last > 0;
  for (int j = 0; j < numComps_; ++j) {
    if (!scan_.comp[j]) continue;
    if (!quantDefined_[comps_[j].quantTable]) return false;
    if (needDC && !dcHuffTables_[scan_.dcTable[j]].defined) return false;
    if (needAC && !acHuffTables_[scan_.acTable[j]].defined) return false;
  }
  frameInUse_ = true;
  return true;
}

bool DCTStream::readHuffmanTables() {
  int length = read16();
  if (length < 0) return false;
  length -= 2;
  while (length > 0) {
    int index = str_->getChar();
    if (index < 0 || (index & 0x0f) > 3) return false;
    DCTHuffTable *table =
        (index & 0x10) ? &acHuffTables_[index & 0x0f] : &dcHuffTables_[index & 0x0f];
    int counts[17];
    int total = 0;
    for (int len = 1; len <= 16; ++len) {
      counts[len] = str_->getChar();
      if (counts[len] < 0) return false;
      total += counts[len];
    }
    // At most 256 symbols, and no more codes of a length than it has room
    // for: anything else is not a prefix code.
    if (total > 256) return false;
    int symIndex = 0;
    int code = 0;
    for (int len = 1; len <= 16; ++len) {
      if (code + counts[len] > (1 << len)) return false;
      table->firstSym[len] = static_cast<uint8_t>(symIndex);
      table->firstCode[len] = static_cast<uint16_t>(code);
      table->numCodes[len] = static_cast<uint16_t>(counts[len]);
      symIndex += counts[len];
      code = (code + counts[len]) << 1;
    }
    for (int i = 0; i < total; ++i) {
      int sym = str_->getChar();
      if (sym < 0) return false;
      table->sym[i] = static_cast<uint8_t>(sym);
    }
    memset(table->lookup, 0, sizeof(table->lookup));
    forEachShortCode(table, counts, [&](int len, int sym, int first, int n) {
      for (int j = 0; j < n; ++j)
        table->lookup[first + j] = static_cast<uint16_t>((len << 8) | sym);
    });
    // AC codes followed by their value bits within the look-up bits:
    // (value << 8) | (run << 4) | (code length + value size).
    memset(table->fastAC, 0, sizeof(table->fastAC));
    forEachShortCode(table, counts, [&](int len, int sym, int first, int n) {
      int size = sym & 0x0f;
      int codeBits = len + size;
      if (size == 0 || codeBits > DCTHuffTable::kLookupBits) return;
      for (int j = 0; j < n; ++j) {
        int bits = (j >> (DCTHuffTable::kLookupBits - codeBits)) & ((1 << size) - 1);
        table->fastAC[first + j] = extend(bits, size) * 256 + ((sym >> 4) << 4) + codeBits;
      }
    });
    table->defined = true;
    length -= 17 + total;
  }
  return true;
}

bool DCTStream::readQuantTables() {
  int length = read16();
  if (length < 0) return false;
  length -= 2;
  while (length > 0) {
    int index = str_->getChar();
    if (index < 0) return false;
    int precision = index >> 4;
    int table = index & 0x0f;
    if (precision > 1 || table > 3) return false;
    for (int i = 0; i < 64; ++i) {
      int v = precision ? read16() : str_->getChar();
      if (v < 0) return false;
      quantTables_[table][kZigZag[i]] = static_cast<uint16_t>(v);
      quant32_[table][kZigZag[i]] = v;
    }
    quantDefined_[table] = true;
    length -= precision ? 129 : 65;
  }
  return true;
}

bool DCTStream::readRestartInterval() {
  if (read16() != 4) return false;
  int interval = read16();
  if (interval < 0) return false;
  restartInterval_ = interval;
  return true;
}

bool DCTStream::readJFIFMarker() {
  int length = read16();
  if (length < 0) return false;
  length -= 2;
  if (length >= 5) {
    uint8_t buf[5];
    if (!readSegmentBytes(str_, buf, 5)) return false;
    if (memcmp(buf, "JFIF\0", 5) == 0) gotJFIFMarker_ = true;
    length -= 5;
  }
  return skipSegmentBytes(str_, length);
}

bool DCTStream::readAdobeMarker() {
  int length = read16();
  if (length < 14) return false;
  uint8_t buf[12];
  if (!readSegmentBytes(str_, buf, 12)) return false;
  if (memcmp(buf, "Adobe", 5) != 0) return false;
  colorXform_ = static_cast<int8_t>(buf[11]);
  gotAdobeMarker_ = true;
  return skipSegmentBytes(str_, length - 14);
}

bool DCTStream::skipSegment() {
  int length = read16();
  if (length < 0) return false;
  return skipSegmentBytes(str_, length - 2);
}

// The next marker code: bytes up to a 0xFF are skipped, then any further
// 0xFF bytes; 0xFF 0x00 is data and the search goes on.  -1 at the end.
int DCTStream::readMarker() {
  bool haveFF = markerPending_;
  markerPending_ = false;
  for (;;) {
    int c;
    if (!haveFF) {
      do {
        c = str_->getChar();
        if (c < 0) return -1;
      } while (c != 0xff);
    }
    haveFF = false;
    do {
      c = str_->getChar();
    } while (c == 0xff);
    if (c < 0) return -1;
    if (c != 0) return c;
  }
}

int DCTStream::read16() {
  int c1 = str_->getChar();
  if (c1 < 0) return -1;
  int c2 = str_->getChar();
  if (c2 < 0) return -1;
  return (c1 << 8) | c2;
}

GString *DCTStream::getPostScriptFilter(int level, const char *indent) {
  if (level < 2) return nullptr;
  GString *s = str_->getPostScriptFilter(level, indent);
  if (!s) return nullptr;
  s->appendCString(indent)->appendCString("<< >> /DCTDecode filter\n");
  return s;
}

bool DCTStream::isBinary(bool) {
  return str_->isBinary(true);
}
