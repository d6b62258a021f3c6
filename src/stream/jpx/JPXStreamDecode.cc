// JPXStream: code-block decoding with the MQ decoder, dequantisation, the
// inverse wavelet transforms and the inverse component transforms.
#include <algorithm>
#include <cstddef>
#include <cmath>
#include <limits>

#include "stream/ArithmeticDecoder.h"
#include "stream/jpx/JPXStream.h"

namespace {

// Sample state bits of a code-block while its passes are decoded: the
// sample's own state in the low bits, then whether each of its eight
// neighbours is significant and whether each of its four direct neighbours
// is negative, so that contexts are table look-ups.
constexpr uint32_t kSignificant = 1u << 0;
constexpr uint32_t kVisited = 1u << 1;
constexpr uint32_t kFirstRefine = 1u << 2;
constexpr uint32_t kNegative = 1u << 3;
constexpr int kNeighbourShift = 4;
constexpr uint32_t kSigW = 1u << 4, kSigE = 1u << 5, kSigN = 1u << 6, kSigS = 1u << 7;
constexpr uint32_t kSigNW = 1u << 8, kSigNE = 1u << 9, kSigSW = 1u << 10, kSigSE = 1u << 11;
constexpr uint32_t kNegW = 1u << 12, kNegE = 1u << 13, kNegN = 1u << 14, kNegS = 1u << 15;
constexpr uint32_t kNeighbourSig = 0xFF0;
constexpr uint32_t kBelow = kSigS | kSigSW | kSigSE | kNegS;

// Context numbers.
constexpr uint32_t kRunLengthContext = 17;
constexpr uint32_t kUniformContext = 18;
constexpr int kNumContexts = 19;

// Significance contexts by orientation (0 HL, 1 LL and LH, 2 HH) and the
// horizontal (0-2), vertical (0-2) and diagonal (0-4) counts.
struct SigContextTable {
  uint8_t ctx[3][3][3][5];
  constexpr SigContextTable() : ctx() {
    for (int h = 0; h < 3; ++h) {
      for (int v = 0; v < 3; ++v) {
        for (int d = 0; d < 5; ++d) {
          ctx[1][h][v][d] = lowContext(h, v, d);
          ctx[0][h][v][d] = lowContext(v, h, d);
          ctx[2][h][v][d] = diagContext(h + v, d);
        }
      }
    }
  }
  static constexpr uint8_t lowContext(int h, int v, int d) {
    if (h == 2) return 8;
    if (h == 1) return v >= 1 ? 7 : d >= 1 ? 6 : 5;
    if (v == 2) return 4;
    if (v == 1) return 3;
    return d >= 2 ? 2 : d == 1 ? 1 : 0;
  }
  static constexpr uint8_t diagContext(int hv, int d) {
    if (d >= 3) return 8;
    if (d == 2) return hv >= 1 ? 7 : 6;
    if (d == 1) return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
    return hv >= 2 ? 2 : hv == 1 ? 1 : 0;
  }
};
constexpr SigContextTable kSigContexts;

// The significance context by orientation and the eight neighbour bits.
struct NeighbourContextTable {
  uint8_t ctx[3][256];
  constexpr NeighbourContextTable() : ctx() {
    for (int o = 0; o < 3; ++o) {
      for (int n = 0; n < 256; ++n) {
        int h = (n & 1) + ((n >> 1) & 1);
        int v = ((n >> 2) & 1) + ((n >> 3) & 1);
        int d = ((n >> 4) & 1) + ((n >> 5) & 1) + ((n >> 6) & 1) + ((n >> 7) & 1);
        ctx[o][n] = kSigContexts.ctx[o][h][v][d];
      }
    }
  }
};
constexpr NeighbourContextTable kNeighbourContexts;

// Sign contexts and XOR bits by the horizontal and vertical contributions
// (-1, 0, 1 stored as 0, 1, 2).
constexpr uint8_t kSignContext[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
constexpr uint8_t kSignXor[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 0}};

// The sign context (bits 0-4) and XOR bit (bit 7) by the significance bits
// of the four direct neighbours (W, E, N, S) and their negative bits.
struct SignContextTable {
  uint8_t ctx[256];
  constexpr SignContextTable() : ctx() {
    for (int n = 0; n < 256; ++n) {
      int s[4] = {};
      for (int k = 0; k < 4; ++k) {
        if (n & (1 << k)) s[k] = (n & (16 << k)) ? -1 : 1;
      }
      int hc = std::clamp(s[0] + s[1], -1, 1) + 1;
      int vc = std::clamp(s[2] + s[3], -1, 1) + 1;
      ctx[n] = static_cast<uint8_t>(kSignContext[hc][vc] | (kSignXor[hc][vc] << 7));
    }
  }
};
constexpr SignContextTable kSignContexts;

// The bits of a raw (bypassed) codeword segment, most significant first.
// After a byte 0xFF the next byte's top bit is a stuffed 0; a 0xFF followed
// by a byte above 0x8F, and the end of the data, give 1 bits.
class RawBits {
 public:
  void setData(const uint8_t *p, size_t n) {
    p_ = p;
    end_ = p + n;
    c_ = 0;
    ct_ = 0;
  }
  uint32_t readBit() {
    if (ct_ == 0) {
      uint32_t next = p_ < end_ ? *p_ : 0xFF;
      if (c_ == 0xFF) {
        if (next > 0x8F) {
          ct_ = 8;
        } else {
          c_ = next;
          ++p_;
          ct_ = 7;
        }
      } else {
        c_ = next;
        if (p_ < end_) ++p_;
        ct_ = 8;
      }
    }
    --ct_;
    return (c_ >> ct_) & 1;
  }

 private:
  const uint8_t *p_ = nullptr;
  const uint8_t *end_ = nullptr;
  uint32_t c_ = 0;
  int ct_ = 0;
};

// One code-block's decoding state: sample flags with a border of one
// insignificant sample on each side, so neighbours need no bounds checks,
// and the magnitude bits decoded so far at the same positions.
class CodeBlockDecoder {
 public:
  CodeBlockDecoder(uint32_t *flags, uint32_t *mag, uint32_t w, uint32_t h, int orientation,
                   bool verticallyCausal, ArithmeticDecoder *mq, uint32_t *cx)
      : f_(flags),
        mag_(mag),
        w_(w),
        h_(h),
        stride_(w + 2),
        sigCtx_(kNeighbourContexts.ctx[orientation]),
        lastRowMask_(verticallyCausal ? ~kBelow : ~0u),
        mq_(mq),
        cx_(cx) {}

  void significancePass() {
    ArithmeticDecoder mq = *mq_;
    const size_t s = stride_;
    for (uint32_t y0 = 0; y0 < h_; y0 += 4) {
      uint32_t rows = std::min<uint32_t>(4, h_ - y0);
      uint32_t *col = f_ + (y0 + 1) * s + 1;
      for (uint32_t x = 0; x < w_; ++x, ++col) {
        // A column whose samples have no significant neighbour codes
        // nothing in this pass.
        if (rows == 4 && ((col[0] | col[s] | col[2 * s] | col[3 * s]) & kNeighbourSig) == 0)
          continue;
        uint32_t *p = col;
        for (uint32_t k = 0; k < rows; ++k, p += s) {
          uint32_t f = *p;
          if (f & kSignificant) continue;
          if (k == 3) f &= lastRowMask_;
          uint32_t n = (f >> kNeighbourShift) & 0xFF;
          if (n == 0) continue;
          if (mq.readRangeBit(&cx_[sigCtx_[n]])) {
            becomeSignificant(p);
            decodeSign(f, p, &mq);
          }
          *p |= kVisited;
        }
      }
    }
    *mq_ = mq;
  }

  void refinementPass() {
    ArithmeticDecoder mq = *mq_;
    const size_t s = stride_;
    for (uint32_t y0 = 0; y0 < h_; y0 += 4) {
      uint32_t rows = std::min<uint32_t>(4, h_ - y0);
      uint32_t *col = f_ + (y0 + 1) * s + 1;
      for (uint32_t x = 0; x < w_; ++x, ++col) {
        if (rows == 4 && ((col[0] | col[s] | col[2 * s] | col[3 * s]) & kSignificant) == 0)
          continue;
        uint32_t *p = col;
        for (uint32_t k = 0; k < rows; ++k, p += s) {
          uint32_t f = *p;
          if ((f & (kSignificant | kVisited)) != kSignificant) continue;
          uint32_t ctx;
          if (f & kFirstRefine) {
            ctx = (f & kNeighbourSig) ? 15 : 14;
          } else {
            ctx = 16;
          }
          uint32_t &m = mag_[p - f_];
          m = (m << 1) | static_cast<uint32_t>(mq.readRangeBit(&cx_[ctx]));
          *p = (f & ~kFirstRefine) | kVisited;
        }
      }
    }
    *mq_ = mq;
  }

  // The significance propagation and magnitude refinement passes of a
  // bypassed bit-plane: the same scan, with each decision a raw bit and a
  // sign bit of 1 meaning negative.
  void rawSignificancePass(RawBits *raw) {
    const size_t s = stride_;
    for (uint32_t y0 = 0; y0 < h_; y0 += 4) {
      uint32_t rows = std::min<uint32_t>(4, h_ - y0);
      uint32_t *col = f_ + (y0 + 1) * s + 1;
      for (uint32_t x = 0; x < w_; ++x, ++col) {
        uint32_t *p = col;
        for (uint32_t k = 0; k < rows; ++k, p += s) {
          uint32_t f = *p;
          if (f & kSignificant) continue;
          if (k == 3) f &= lastRowMask_;
          if ((f & kNeighbourSig) == 0) continue;
          if (raw->readBit()) {
            becomeSignificant(p);
            if (raw->readBit()) setNegative(p);
          }
          *p |= kVisited;
        }
      }
    }
  }

  void rawRefinementPass(RawBits *raw) {
    const size_t s = stride_;
    for (uint32_t y0 = 0; y0 < h_; y0 += 4) {
      uint32_t rows = std::min<uint32_t>(4, h_ - y0);
      uint32_t *col = f_ + (y0 + 1) * s + 1;
      for (uint32_t x = 0; x < w_; ++x, ++col) {
        uint32_t *p = col;
        for (uint32_t k = 0; k < rows; ++k, p += s) {
          uint32_t f = *p;
          if ((f & (kSignificant | kVisited)) != kSignificant) continue;
          uint32_t &m = mag_[p - f_];
          m = (m << 1) | raw->readBit();
          *p = (f & ~kFirstRefine) | kVisited;
        }
      }
    }
  }

  void cleanupPass() {
    ArithmeticDecoder mq = *mq_;
    const size_t s = stride_;
    constexpr uint32_t kBusy = kVisited | kSignificant | kNeighbourSig;
    for (uint32_t y0 = 0; y0 < h_; y0 += 4) {
      uint32_t rows = std::min<uint32_t>(4, h_ - y0);
      uint32_t *col = f_ + (y0 + 1) * s + 1;
      for (uint32_t x = 0; x < w_; ++x, ++col) {
        uint32_t k = 0;
        // Run mode: four unvisited, insignificant samples whose neighbours
        // are all insignificant.
        if (rows == 4 &&
            ((col[0] | col[s] | col[2 * s] | (col[3 * s] & lastRowMask_)) & kBusy) == 0) {
          if (!mq.readRangeBit(&cx_[kRunLengthContext])) continue;
          uint32_t r = static_cast<uint32_t>(mq.readRangeBit(&cx_[kUniformContext])) << 1;
          r |= static_cast<uint32_t>(mq.readRangeBit(&cx_[kUniformContext]));
          uint32_t *p = col + r * s;
          becomeSignificant(p);
          // No neighbour is significant: context 9, XOR bit 0.
          if (mq.readRangeBit(&cx_[9])) setNegative(p);
          k = r + 1;
        }
        uint32_t *p = col + k * s;
        for (; k < rows; ++k, p += s) {
          uint32_t f = *p;
          if (f & (kVisited | kSignificant)) {
            *p = f & ~kVisited;
            continue;
          }
          if (k == 3) f &= lastRowMask_;
          if (mq.readRangeBit(&cx_[sigCtx_[(f >> kNeighbourShift) & 0xFF]])) {
            becomeSignificant(p);
            decodeSign(f, p, &mq);
          }
        }
      }
    }
    *mq_ = mq;
  }

 private:
  void becomeSignificant(uint32_t *p) {
    const ptrdiff_t s = static_cast<ptrdiff_t>(stride_);
    *p |= kSignificant | kFirstRefine;
    p[-1] |= kSigE;
    p[1] |= kSigW;
    p[-s] |= kSigS;
    p[s] |= kSigN;
    p[-s - 1] |= kSigSE;
    p[-s + 1] |= kSigSW;
    p[s - 1] |= kSigNE;
    p[s + 1] |= kSigNW;
    mag_[p - f_] = 1;
  }

  void setNegative(uint32_t *p) {
    const ptrdiff_t s = static_cast<ptrdiff_t>(stride_);
    *p |= kNegative;
    p[-1] |= kNegE;
    p[1] |= kNegW;
    p[-s] |= kNegS;
    p[s] |= kNegN;
  }

  // f: the sample's flags as its context sees them.
  void decodeSign(uint32_t f, uint32_t *p, ArithmeticDecoder *mq) {
    uint32_t e = kSignContexts.ctx[((f >> 4) & 0x0F) | ((f >> 8) & 0xF0)];
    uint32_t bit = static_cast<uint32_t>(mq->readRangeBit(&cx_[e & 0x1F]));
    if (bit != (e >> 7)) setNegative(p);
  }

  uint32_t *f_;
  uint32_t *mag_;
  uint32_t w_, h_;
  size_t stride_;
  const uint8_t *sigCtx_;
  // Applied to the flags of a stripe's last row: with vertically causal
  // contexts the stripe below counts as insignificant.
  uint32_t lastRowMask_;
  ArithmeticDecoder *mq_;
  uint32_t *cx_;
};

// Context states are (state index << 1) | MPS.
void initContexts(uint32_t *cx) {
  std::fill(cx, cx + kNumContexts, 0);
  cx[0] = 4 << 1;
  cx[kRunLengthContext] = 3 << 1;
  cx[kUniformContext] = 46 << 1;
}

// Saturating conversion of a 64-bit or floating value to int32.
int32_t saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t saturate(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Fraction bits of the irreversible path: 16, fewer for precisions where
// 16 would overflow 32-bit samples.
int fractionBits(uint32_t prec) {
  return std::clamp(28 - static_cast<int>(prec), 0, 16);
}

// Lifting constants of the irreversible 9/7 transform.
constexpr double kK = 1.230174104914001;
constexpr double kInvK = 0.8128930661159609;
constexpr double kDelta = 0.443506852043971;
constexpr double kGamma = 0.882911075530934;
constexpr double kBeta = 0.052980118572961;
constexpr double kAlpha = 1.586134342059924;

// Lifting arithmetic: wrapping integer sums (damaged data may overflow
// them), floating products clamped to 32 bits.
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t clampToInt(double v) {
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}
inline int32_t lift53Low(int32_t x, int32_t a, int32_t b) {
  return wrapAdd(x, -(wrapAdd(wrapAdd(a, b), 2) >> 2));
}
inline int32_t lift53High(int32_t x, int32_t a, int32_t b) {
  return wrapAdd(x, wrapAdd(a, b) >> 1);
}
inline int32_t lift97(int32_t x, int32_t a, int32_t b, double f) {
  return clampToInt(x + f * wrapAdd(a, b));
}

// One lifting step over the positions start, start + 2, ... of n >= 2
// lines with symmetric extension: a neighbour outside 0..n-1 is its mirror
// image, which lifting keeps equal.  op(k, a, b) updates line k from lines
// a and b.
template <typename Op>
void liftStep(int start, int n, Op op) {
  int k = start;
  if (k == 0) {
    op(0, 1, 1);
    k = 2;
  }
  for (; k < n - 1; k += 2) op(k, k - 1, k + 1);
  if (k == n - 1) op(k, k - 1, k - 1);
}

// The inverse 5/3 or 9/7 transform of n >= 2 lines; first is the parity of
// the first line's absolute index (0: low-pass).  Line supplies the
// per-line operations, for single samples or whole rows.
template <typename Line>
void liftLines(Line &line, int n, int first, bool reversible, bool scaled = false) {
  int low = first, high = 1 - first;
  if (reversible) {
    liftStep(low, n, [&](int k, int a, int b) { line.op53Low(k, a, b); });
    liftStep(high, n, [&](int k, int a, int b) { line.op53High(k, a, b); });
    return;
  }
  if (!scaled) {
    for (int k = low; k < n; k += 2) line.scale(k, kK);
    for (int k = high; k < n; k += 2) line.scale(k, kInvK);
  }
  liftStep(low, n, [&](int k, int a, int b) { line.op97(k, a, b, -kDelta); });
  liftStep(high, n, [&](int k, int a, int b) { line.op97(k, a, b, -kGamma); });
  liftStep(low, n, [&](int k, int a, int b) { line.op97(k, a, b, kBeta); });
  liftStep(high, n, [&](int k, int a, int b) { line.op97(k, a, b, kAlpha); });
}

// Samples of one column, stride apart.
struct SampleLine {
  int32_t *d;
  int stride;
  int32_t &at(int k) { return d[static_cast<ptrdiff_t>(k) * stride]; }
  void op53Low(int k, int a, int b) { at(k) = lift53Low(at(k), at(a), at(b)); }
  void op53High(int k, int a, int b) { at(k) = lift53High(at(k), at(a), at(b)); }
  void scale(int k, double f) { at(k) = clampToInt(at(k) * f); }
  void op97(int k, int a, int b, double f) { at(k) = lift97(at(k), at(a), at(b), f); }
};

// Whole rows of a 2-D block, for the vertical pass.
struct RowLines {
  int32_t *d;
  size_t stride;
  int w;
  int32_t *row(int k) { return d + static_cast<size_t>(k) * stride; }
  void op53Low(int k, int a, int b) {
    int32_t *r = row(k), *ra = row(a), *rb = row(b);
    for (int i = 0; i < w; ++i) r[i] = lift53Low(r[i], ra[i], rb[i]);
  }
  void op53High(int k, int a, int b) {
    int32_t *r = row(k), *ra = row(a), *rb = row(b);
    for (int i = 0; i < w; ++i) r[i] = lift53High(r[i], ra[i], rb[i]);
  }
  void scale(int k, double f) {
    int32_t *r = row(k);
    for (int i = 0; i < w; ++i) r[i] = clampToInt(r[i] * f);
  }
  void op97(int k, int a, int b, double f) {
    int32_t *r = row(k), *ra = row(a), *rb = row(b);
    for (int i = 0; i < w; ++i) r[i] = lift97(r[i], ra[i], rb[i], f);
  }
};

// One lifting step on split lines: each sample of dst is updated from the
// samples off and off + 1 of src, whose element -1 and element n are copies
// of their neighbours (the symmetric extension).
template <typename Op>
void liftSplit(int32_t *dst, int n, const int32_t *src, int off, Op op) {
  for (int j = 0; j < n; ++j) dst[j] = op(dst[j], src[j + off], src[j + off + 1]);
}

// The inverse transform of one row of n >= 2 samples, as liftLines does it,
// with the low-pass and high-pass samples split into two arrays of buf so
// that every step runs over consecutive samples.
void liftRow(int32_t *x, int n, int first, bool reversible, std::vector<int32_t> *buf) {
  int low = first, high = 1 - first;
  int nLow = (n - low + 1) / 2, nHigh = (n - high + 1) / 2;
  buf->resize(static_cast<size_t>(n) + 4);
  int32_t *l = buf->data() + 1;
  int32_t *h = l + nLow + 2;
  // A low sample's neighbours are the high samples before and after it.
  int offLow = low == 0 ? -1 : 0, offHigh = high == 0 ? -1 : 0;
  auto padLow = [&] {
    l[-1] = l[0];
    l[nLow] = l[nLow - 1];
  };
  auto padHigh = [&] {
    h[-1] = h[0];
    h[nHigh] = h[nHigh - 1];
  };
  if (reversible) {
    for (int j = 0; j < nLow; ++j) l[j] = x[low + 2 * j];
    for (int j = 0; j < nHigh; ++j) h[j] = x[high + 2 * j];
    padHigh();
    liftSplit(l, nLow, h, offLow,
              [](int32_t v, int32_t a, int32_t b) { return lift53Low(v, a, b); });
    padLow();
    liftSplit(h, nHigh, l, offHigh,
              [](int32_t v, int32_t a, int32_t b) { return lift53High(v, a, b); });
  } else {
    for (int j = 0; j < nLow; ++j) l[j] = clampToInt(x[low + 2 * j] * kK);
    for (int j = 0; j < nHigh; ++j) h[j] = clampToInt(x[high + 2 * j] * kInvK);
    constexpr double kFactors[4] = {-kDelta, -kGamma, kBeta, kAlpha};
    for (int step = 0; step < 4; ++step) {
      double f = kFactors[step];
      auto op = [f](int32_t v, int32_t a, int32_t b) { return lift97(v, a, b, f); };
      if (step % 2 == 0) {
        padHigh();
        liftSplit(l, nLow, h, offLow, op);
      } else {
        padLow();
        liftSplit(h, nHigh, l, offHigh, op);
      }
    }
  }
  for (int j = 0; j < nLow; ++j) x[low + 2 * j] = l[j];
  for (int j = 0; j < nHigh; ++j) x[high + 2 * j] = h[j];
}

}  // namespace

void JPXStream::inverseWavelet1D(JPXTileComponent *tileComp, int32_t *data, int stride, int i0,
                                 int i1) {
  int n = i1 - i0;
  if (n <= 0) return;
  if (n == 1) {
    // A single sample at an odd index is a high-pass sample at twice its
    // value.
    if (i0 & 1) data[0] >>= 1;
    return;
  }
  bool reversible = tileComp->cp.transform == 1;
  if (stride == 1) {
    liftRow(data, n, i0 & 1, reversible, &tileComp->buf);
  } else {
    SampleLine line{data, stride};
    liftLines(line, n, i0 & 1, reversible);
  }
}

void JPXStream::decodeCodeBlock(JPXTileComponent *tileComp, uint32_t r, uint32_t sb,
                                JPXCodeBlock *cb) {
  uint32_t w = cb->x1 - cb->x0, h = cb->y1 - cb->y0;
  size_t n = static_cast<size_t>(w + 2) * (h + 2);
  // The flags are all 0 between blocks: the buffer grows with zeros, and
  // decodeSubband clears what a block used as it reads it.  A magnitude is
  // written when its sample becomes significant and read only for
  // significant samples, so magnitudes need no clearing.
  if (cbFlags_.size() < n) cbFlags_.resize(n);
  if (cbMag_.size() < n) cbMag_.resize(n);
  if (cb->totalPasses == 0) return;
  // Each codeword segment starts a new code stream (a raw one for the
  // bypassed passes); the contexts carry over unless reset.  A marker in a
  // segment's bytes is data: its length is known.
  ArithmeticDecoder mq;
  RawBits raw;
  uint32_t cx[kNumContexts];
  initContexts(cx);
  int orientation = r == 0 ? 1 : static_cast<int>(sb);
  uint32_t style = tileComp->cp.codeBlockStyle;
  CodeBlockDecoder blk(cbFlags_.data(), cbMag_.data(), w, h, orientation, (style & 0x08) != 0, &mq,
                       cx);
  const uint8_t *seg = cb->data.data();
  const uint8_t *dataEnd = seg + cb->data.size();
  size_t segIdx = 0;
  int pass = 2;  // a block starts with cleanup
  for (uint32_t i = 0; i < cb->totalPasses; ++i) {
    bool bypassed = codeBlockPassIsRaw(style, i);
    if (i == 0 || codeBlockPassEndsSegment(style, i - 1)) {
      size_t len = segIdx < cb->segLens.size() ? cb->segLens[segIdx] : 0;
      len = std::min<size_t>(len, static_cast<size_t>(dataEnd - seg));
      ++segIdx;
      if (bypassed) {
        raw.setData(seg, len);
      } else {
        mq.setData(seg, len);
        mq.start();
      }
      seg += len;
    }
    switch (pass) {
      case 0:
        if (bypassed) {
          blk.rawSignificancePass(&raw);
        } else {
          blk.significancePass();
        }
        break;
      case 1:
        if (bypassed) {
          blk.rawRefinementPass(&raw);
        } else {
          blk.refinementPass();
        }
        break;
      default:
        blk.cleanupPass();
        // Segmentation symbol: four uniform decisions after each cleanup.
        if (style & 0x20) {
          for (int k = 0; k < 4; ++k) mq.readRangeBit(&cx[kUniformContext]);
        }
        break;
    }
    // Context reset after each pass.
    if (style & 0x02) initContexts(cx);
    pass = pass == 2 ? 0 : pass + 1;
  }
}

// Decodes the code-blocks of band sb of resolution r and writes the
// dequantised coefficients at dest (the band's first sample), step samples
// apart in both directions of the component buffer.
void JPXStream::decodeSubband(JPXTileComponent *tc, uint32_t r, uint32_t sb, int32_t *dest,
                              uint32_t bandX0, uint32_t bandY0, int step) {
  const JPXCodingParams &cp = tc->cp;
  JPXResolution &res = tc->resLevels[r];
  uint32_t qStyle = cp.quantStyle & 0x1F;
  int guard = static_cast<int>(cp.quantStyle >> 5);
  int gain = r == 0 ? 0 : sb == 2 ? 2 : 1;
  size_t stepIdx = qStyle == 1 || r == 0 ? 0 : 3 * static_cast<size_t>(r) - 2 + sb;
  uint32_t stepValue = cp.quantSteps[std::min(stepIdx, cp.quantSteps.size() - 1)];
  bool irreversible = cp.transform == 0;
  int fb = irreversible ? fractionBits(tc->prec) : 0;
  int baseShift;
  double factor = 1;
  if (qStyle == 0) {
    baseShift = static_cast<int>((stepValue >> 3) & 0x1F) + guard - 1;
  } else {
    baseShift = static_cast<int>(tc->prec) + guard - 1 + gain;
    factor = static_cast<double>((stepValue & 0x7FF) + 2048) / 2048.0;
  }
  baseShift += fb;
  size_t w = tc->x1 - tc->x0;
  for (auto &pre : res.precincts) {
    if (sb >= pre.subbands.size()) continue;
    for (auto &cb : pre.subbands[sb].cbs) {
      uint32_t cw = cb.x1 - cb.x0, ch = cb.y1 - cb.y0;
      if (cw == 0 || ch == 0) continue;
      decodeCodeBlock(tc, r, sb, &cb);
      cb.data.clear();
      cb.data.shrink_to_fit();
      // Every sample is coded once in each bit-plane: a cleanup pass, then
      // significance, refinement and cleanup passes.  Of a last, unfinished
      // plane, the significant samples have their bit when the refinement
      // pass ran, or when the significance pass coded them (they are still
      // marked visited).
      uint32_t passes = cb.totalPasses;
      int planes = passes == 0 ? 0 : 1 + static_cast<int>((passes - 1) / 3);
      uint32_t rest = passes == 0 ? 0 : (passes - 1) % 3;
      int shift0 = baseShift - static_cast<int>(cb.zeroBitPlanes) - planes;
      // The flags are cleared for the next block as they are read: the
      // border rows here, the samples and the border columns row by row.
      const size_t stride = cw + 2;
      std::fill_n(cbFlags_.data(), stride, 0);
      std::fill_n(cbFlags_.data() + (ch + 1) * stride, stride, 0);
      for (uint32_t y = 0; y < ch; ++y) {
        int32_t *out = dest + (static_cast<size_t>(cb.y0 - bandY0 + y) * step) * w +
                       static_cast<size_t>(cb.x0 - bandX0) * step;
        size_t i = static_cast<size_t>(y + 1) * stride + 1;
        uint32_t *flags = cbFlags_.data() + i;
        const uint32_t *mag = cbMag_.data() + i;
        flags[-1] = 0;
        flags[cw] = 0;
        for (uint32_t x = 0; x < cw; ++x, out += step) {
          uint32_t f = flags[x];
          flags[x] = 0;
          uint32_t m = (f & kSignificant) ? mag[x] : 0;
          if (m == 0) {
            *out = 0;
            continue;
          }
          int s = shift0 - (rest == 2 || (rest == 1 && (f & kVisited)) ? 1 : 0);
          int64_t v;
          if (s > 0) {
            v = s > 31 ? std::numeric_limits<int32_t>::max()
                       : (static_cast<int64_t>(m) << s) + (static_cast<int64_t>(1) << (s - 1));
          } else {
            v = -s > 31 ? 0 : static_cast<int64_t>(m >> -s);
          }
          int32_t val;
          if (qStyle != 0) {
            val = saturate(static_cast<double>(v) * factor);
          } else {
            val = saturate(v);
            if (irreversible && fb > 0) val &= ~((1 << fb) - 1);
          }
          *out = (f & kNegative) ? -val : val;
        }
      }
    }
  }
}

void JPXStream::inverseTransform(JPXTileComponent *tc) {
  size_t w = tc->x1 - tc->x0;
  if (w == 0 || tc->y1 == tc->y0) return;
  tc->data.assign(w * (tc->y1 - tc->y0), 0);
  tc->buf.assign(std::max<size_t>(w, tc->y1 - tc->y0) + 8, 0);
  int32_t *data = tc->data.data();
  JPXResolution &res0 = tc->resLevels[0];
  decodeSubband(tc, 0, 0, data, res0.x0, res0.y0, 1);
  for (uint32_t r = 1; r < tc->resLevels.size(); ++r) {
    const JPXResolution &ll = tc->resLevels[r - 1];
    JPXResolution &out = tc->resLevels[r];
    uint32_t nx0 = out.x0, ny0 = out.y0, nx1 = out.x1, ny1 = out.y1;
    // The LL samples move to the even positions, last first.  The first LL
    // column lands at column 0 or 1: the LL origin is half the next one's,
    // rounded up.
    const size_t llw = ll.x1 - ll.x0;
    for (int64_t y = static_cast<int64_t>(ll.y1) - 1; y >= static_cast<int64_t>(ll.y0); --y) {
      int32_t *dst = data + static_cast<size_t>(2 * y - ny0) * w +
                     static_cast<size_t>(2 * static_cast<int64_t>(ll.x0) - nx0);
      const int32_t *src = data + static_cast<size_t>(y - ll.y0) * w;
      for (size_t i = llw; i-- > 0;) dst[2 * i] = src[i];
    }
    // HL to odd columns of even rows, LH to even columns of odd rows, HH
    // to odd columns of odd rows.
    for (uint32_t b = 0; b < 3; ++b) {
      if (out.bx1[b] <= out.bx0[b] || out.by1[b] <= out.by0[b]) continue;
      uint32_t ox = b != 1 ? 1 : 0, oy = b != 0 ? 1 : 0;
      int64_t col = 2 * static_cast<int64_t>(out.bx0[b]) + ox - nx0;
      int64_t row = 2 * static_cast<int64_t>(out.by0[b]) + oy - ny0;
      decodeSubband(tc, r, b, data + static_cast<size_t>(row) * w + static_cast<size_t>(col),
                    out.bx0[b], out.by0[b], 2);
    }
    int nw = static_cast<int>(nx1 - nx0), nh = static_cast<int>(ny1 - ny0);
    for (int y = 0; y < nh; ++y)
      inverseWavelet1D(tc, data + static_cast<size_t>(y) * w, 1, static_cast<int>(nx0),
                       static_cast<int>(nx1));
    if (nh == 1) {
      if (ny0 & 1)
        for (int x = 0; x < nw; ++x) data[x] >>= 1;
    } else if (nh > 1) {
      // Strips of columns are copied out to consecutive rows, lifted and
      // copied back: the component's rows, often a power of two apart,
      // would share a few cache sets.
      constexpr int kStrip = 32;
      tc->buf.resize(static_cast<size_t>(nh) * kStrip);
      int32_t *strip = tc->buf.data();
      bool reversible = tc->cp.transform == 1;
      int first = static_cast<int>(ny0 & 1);
      for (int x = 0; x < nw; x += kStrip) {
        int sw = std::min(kStrip, nw - x);
        // The 9/7 scaling of each row is done on the way in.
        for (int y = 0; y < nh; ++y) {
          const int32_t *src = data + static_cast<size_t>(y) * w + x;
          int32_t *dst = strip + static_cast<size_t>(y) * sw;
          if (reversible) {
            std::copy_n(src, sw, dst);
          } else {
            double f = ((y & 1) == first) ? kK : kInvK;
            for (int i = 0; i < sw; ++i) dst[i] = clampToInt(src[i] * f);
          }
        }
        RowLines lines{strip, static_cast<size_t>(sw), sw};
        liftLines(lines, nh, first, reversible, true);
        for (int y = 0; y < nh; ++y)
          std::copy_n(strip + static_cast<size_t>(y) * sw, sw,
                      data + static_cast<size_t>(y) * w + x);
      }
    }
  }
  tc->resLevels.clear();
  tc->resLevels.shrink_to_fit();
}

namespace {

// The level shift of one component: fraction bits dropped, the sample
// clamped to the signed range of the precision, the unsigned offset added.
// Precisions run to 31 bits, so every step stays within 32 bits.
struct LevelShift {
  int shift;
  int32_t lo, hi, add;
  explicit LevelShift(const JPXTileComponent &tc) {
    shift = tc.cp.transform == 0 ? fractionBits(tc.prec) : 0;
    hi = static_cast<int32_t>((1u << (tc.prec - 1)) - 1);
    lo = -hi - 1;
    add = tc.sgned ? 0 : hi + 1;
  }
  int32_t operator()(int32_t s) const { return std::clamp(s >> shift, lo, hi) + add; }
  void apply(int32_t *d, size_t n) const {
    for (size_t i = 0; i < n; ++i) d[i] = (*this)(d[i]);
  }
};

// a + b, saturated to the int32 range.
inline int32_t saturatingAdd(int32_t a, int32_t b) {
  int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  int32_t limit = static_cast<int32_t>(0x7FFFFFFFu + (static_cast<uint32_t>(a) >> 31));
  return ((a ^ sum) & (b ^ sum)) < 0 ? limit : sum;
}

// floor((a + b) / 4) without overflow.
inline int32_t quarterSum(int32_t a, int32_t b) {
  return (a >> 2) + (b >> 2) + (((a & 3) + (b & 3)) >> 2);
}

// A finite floating value clamped to int32, truncated.
inline int32_t clampFinite(double v) {
  return static_cast<int32_t>(std::min(std::max(v, -2147483648.0), 2147483647.0));
}

// The inverse reversible and irreversible component transforms of n samples
// in place.  The loops have no branches, so that the compiler vectorises
// them.
void inverseRCT(int32_t *__restrict d0, int32_t *__restrict d1, int32_t *__restrict d2, size_t n,
                const LevelShift s0, const LevelShift s1, const LevelShift s2) {
  for (size_t i = 0; i < n; ++i) {
    int32_t y = d0[i], u = d1[i], v = d2[i];
    int32_t g =
        static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(quarterSum(u, v)));
    d0[i] = s0(saturatingAdd(g, v));
    d1[i] = s1(g);
    d2[i] = s2(saturatingAdd(g, u));
  }
}

void inverseICT(int32_t *__restrict d0, int32_t *__restrict d1, int32_t *__restrict d2, size_t n,
                const LevelShift s0, const LevelShift s1, const LevelShift s2) {
  for (size_t i = 0; i < n; ++i) {
    double y = d0[i], u = d1[i], v = d2[i];
    d0[i] = s0(clampFinite(y + 1.402 * v + 0.5));
    d1[i] = s1(clampFinite(y - 0.34413 * u - 0.71414 * v + 0.5));
    d2[i] = s2(clampFinite(y + 1.772 * u + 0.5));
  }
}

}  // namespace

// The inverse component transform of the first three components, if any,
// and the level shift of every component, in one pass over the samples the
// transform covers.
bool JPXStream::inverseComponentTransform(JPXTile *tile) {
  std::vector<JPXTileComponent> &comps = tile->tileComps;
  size_t done = 0;  // samples of components 0-2 already shifted
  if (tile->multiComp == 1) {
    if (comps.size() < 3 || comps[1].hSep != comps[0].hSep || comps[2].hSep != comps[0].hSep ||
        comps[1].vSep != comps[0].vSep || comps[2].vSep != comps[0].vSep)
      return false;
    size_t n = comps[0].data.size();
    if (comps[1].data.size() < n || comps[2].data.size() < n) return false;
    int32_t *d0 = comps[0].data.data(), *d1 = comps[1].data.data(), *d2 = comps[2].data.data();
    const LevelShift s0(comps[0]), s1(comps[1]), s2(comps[2]);
    bool reversible = comps[0].cp.transform == 1;
    if (reversible) {
      inverseRCT(d0, d1, d2, n, s0, s1, s2);
    } else {
      inverseICT(d0, d1, d2, n, s0, s1, s2);
    }
    done = n;
  }
  for (size_t c = 0; c < comps.size(); ++c) {
    JPXTileComponent &tc = comps[c];
    size_t i = c < 3 ? std::min(done, tc.data.size()) : 0;
    LevelShift(tc).apply(tc.data.data() + i, tc.data.size() - i);
  }
  return true;
}

// Every tile is decoded after the last tile-part: its code-blocks, inverse
// wavelets, then its component transform and level shift; then its samples
// are kept at the size their precision needs, so that only one tile holds
// 32-bit samples at a time.
bool JPXStream::decodeTiles() {
  peakWorkSamples_ = 0;
  for (auto &tile : img_.tiles) {
    if (!tile || !tile->init) continue;
    uint64_t work = 0;
    for (auto &tc : tile->tileComps) {
      inverseTransform(&tc);
      work += tc.data.size();
    }
    peakWorkSamples_ = std::max(peakWorkSamples_, work);
    tile->packets.clear();
    tile->packets.shrink_to_fit();
    if (!inverseComponentTransform(tile.get())) return false;
    for (auto &tc : tile->tileComps) {
      // The low bits are what the output packs: signed samples keep
      // their two's complement.
      if (tc.prec <= 8) {
        tc.out8.resize(tc.data.size());
        for (size_t i = 0; i < tc.data.size(); ++i) tc.out8[i] = static_cast<uint8_t>(tc.data[i]);
      } else if (tc.prec <= 16) {
        tc.out16.resize(tc.data.size());
        for (size_t i = 0; i < tc.data.size(); ++i) tc.out16[i] = static_cast<uint16_t>(tc.data[i]);
      } else {
        continue;
      }
      tc.data.clear();
      tc.data.shrink_to_fit();
      tc.buf.clear();
      tc.buf.shrink_to_fit();
    }
  }
  decoded_ = true;
  return true;
}
