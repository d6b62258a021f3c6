// JPXStream: code-block decoding with the MQ decoder, dequantisation, the
// inverse wavelet transforms and the inverse component transforms.
#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/PdfObject.h"
#include "stream/ArithmeticDecoder.h"
#include "stream/MemStream.h"
#include "stream/jpx/JPXStream.h"

namespace {

constexpr uint16_t kSignificant = 0x01;
constexpr uint16_t kVisited = 0x02;
constexpr uint16_t kFirstRefine = 0x04;
constexpr uint16_t kNegative = 0x80;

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

// Sign contexts and XOR bits by the horizontal and vertical contributions
// (-1, 0, 1 stored as 0, 1, 2).
constexpr uint8_t kSignContext[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
constexpr uint8_t kSignXor[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 0}};

// One code-block's decoding state: coefficients with a border of one
// insignificant sample on each side, so neighbours need no bounds checks.
class CodeBlockDecoder {
 public:
  CodeBlockDecoder(std::vector<JPXCoefficient> *coeffs, uint32_t w, uint32_t h, int orientation,
                   ArithmeticDecoder *dec, ArithmeticContextTable *ctx)
      : c_(*coeffs), w_(w), h_(h), stride_(w + 2), orient_(orientation), dec_(dec), cx_(ctx) {}

  JPXCoefficient &at(uint32_t x, uint32_t y) { return c_[(y + 1) * stride_ + x + 1]; }

  int significance(const JPXCoefficient *p) const {
    int h = (p[-1].flags & kSignificant) + (p[1].flags & kSignificant);
    const JPXCoefficient *up = p - stride_, *dn = p + stride_;
    int v = (up->flags & kSignificant) + (dn->flags & kSignificant);
    int d = (up[-1].flags & kSignificant) + (up[1].flags & kSignificant) +
            (dn[-1].flags & kSignificant) + (dn[1].flags & kSignificant);
    return kSigContexts.ctx[orient_][h][v][d];
  }

  static int contribution(const JPXCoefficient &a, const JPXCoefficient &b) {
    int s = 0;
    if (a.flags & kSignificant) s += (a.flags & kNegative) ? -1 : 1;
    if (b.flags & kSignificant) s += (b.flags & kNegative) ? -1 : 1;
    return std::clamp(s, -1, 1) + 1;
  }

  void decodeSign(JPXCoefficient *p) {
    int hc = contribution(p[-1], p[1]);
    int vc = contribution(p[-static_cast<int>(stride_)], p[stride_]);
    int bit = dec_->readBit(kSignContext[hc][vc], cx_);
    if (bit != kSignXor[hc][vc]) p->flags |= kNegative;
  }

  void becomeSignificant(JPXCoefficient *p) {
    p->flags |= kSignificant | kFirstRefine;
    p->mag = (p->mag << 1) | 1;
  }

  void significancePass() {
    for (uint32_t y0 = 0; y0 < h_; y0 += 4) {
      uint32_t yEnd = std::min(y0 + 4, h_);
      for (uint32_t x = 0; x < w_; ++x) {
        for (uint32_t y = y0; y < yEnd; ++y) {
          JPXCoefficient *p = &at(x, y);
          if (p->flags & kSignificant) continue;
          int ctx = significance(p);
          if (ctx == 0) continue;
          if (dec_->readBit(ctx, cx_)) {
            becomeSignificant(p);
            decodeSign(p);
          }
          ++p->len;
          p->flags |= kVisited;
        }
      }
    }
  }

  void refinementPass() {
    for (uint32_t y0 = 0; y0 < h_; y0 += 4) {
      uint32_t yEnd = std::min(y0 + 4, h_);
      for (uint32_t x = 0; x < w_; ++x) {
        for (uint32_t y = y0; y < yEnd; ++y) {
          JPXCoefficient *p = &at(x, y);
          if ((p->flags & (kSignificant | kVisited)) != kSignificant) continue;
          uint32_t ctx;
          if (p->flags & kFirstRefine) {
            ctx = significance(p) ? 15 : 14;
          } else {
            ctx = 16;
          }
          p->mag = (p->mag << 1) | static_cast<uint32_t>(dec_->readBit(ctx, cx_));
          ++p->len;
          p->flags = static_cast<uint16_t>((p->flags & ~kFirstRefine) | kVisited);
        }
      }
    }
  }

  void cleanupPass() {
    for (uint32_t y0 = 0; y0 < h_; y0 += 4) {
      uint32_t yEnd = std::min(y0 + 4, h_);
      for (uint32_t x = 0; x < w_; ++x) {
        uint32_t y = y0;
        if (yEnd - y0 == 4 && runModeApplies(x, y0)) {
          if (!dec_->readBit(kRunLengthContext, cx_)) {
            for (uint32_t k = 0; k < 4; ++k) ++at(x, y0 + k).len;
            continue;
          }
          uint32_t r = static_cast<uint32_t>(dec_->readBit(kUniformContext, cx_)) << 1;
          r |= static_cast<uint32_t>(dec_->readBit(kUniformContext, cx_));
          for (uint32_t k = 0; k < r; ++k) ++at(x, y0 + k).len;
          JPXCoefficient *p = &at(x, y0 + r);
          becomeSignificant(p);
          ++p->len;
          // No neighbour is significant: context 9, XOR bit 0.
          if (dec_->readBit(9, cx_)) p->flags |= kNegative;
          y = y0 + r + 1;
        }
        for (; y < yEnd; ++y) {
          JPXCoefficient *p = &at(x, y);
          if (p->flags & (kVisited | kSignificant)) {
            p->flags &= static_cast<uint16_t>(~kVisited);
            continue;
          }
          if (dec_->readBit(significance(p), cx_)) {
            becomeSignificant(p);
            decodeSign(p);
          }
          ++p->len;
        }
        // Visited flags of the rows coded by run mode are clear already.
      }
    }
  }

  // Four unvisited, insignificant rows whose neighbours are all
  // insignificant.
  bool runModeApplies(uint32_t x, uint32_t y0) {
    for (uint32_t k = 0; k < 4; ++k) {
      const JPXCoefficient *p = &at(x, y0 + k);
      if (p->flags & (kVisited | kSignificant)) return false;
      if (significance(p) != 0) return false;
    }
    return true;
  }

 private:
  std::vector<JPXCoefficient> &c_;
  uint32_t w_, h_, stride_;
  int orient_;
  ArithmeticDecoder *dec_;
  ArithmeticContextTable *cx_;
};

void initContexts(ArithmeticContextTable *ctx) {
  ctx->reset();
  ctx->setEntry(0, 4, 0);
  ctx->setEntry(kRunLengthContext, 3, 0);
  ctx->setEntry(kUniformContext, 46, 0);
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
void liftLines(Line &line, int n, int first, bool reversible) {
  int low = first, high = 1 - first;
  if (reversible) {
    liftStep(low, n, [&](int k, int a, int b) { line.op53Low(k, a, b); });
    liftStep(high, n, [&](int k, int a, int b) { line.op53High(k, a, b); });
    return;
  }
  for (int k = low; k < n; k += 2) line.scale(k, kK);
  for (int k = high; k < n; k += 2) line.scale(k, kInvK);
  liftStep(low, n, [&](int k, int a, int b) { line.op97(k, a, b, -kDelta); });
  liftStep(high, n, [&](int k, int a, int b) { line.op97(k, a, b, -kGamma); });
  liftStep(low, n, [&](int k, int a, int b) { line.op97(k, a, b, kBeta); });
  liftStep(high, n, [&](int k, int a, int b) { line.op97(k, a, b, kAlpha); });
}

// Samples of one row or column, stride apart.
template <bool kUnitStride>
struct SampleLine {
  int32_t *d;
  int stride;
  int32_t &at(int k) { return kUnitStride ? d[k] : d[static_cast<ptrdiff_t>(k) * stride]; }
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
    SampleLine<true> line{data, 1};
    liftLines(line, n, i0 & 1, reversible);
  } else {
    SampleLine<false> line{data, stride};
    liftLines(line, n, i0 & 1, reversible);
  }
}

void JPXStream::decodeCodeBlock(JPXTileComponent *tileComp, uint32_t r, uint32_t sb,
                                JPXCodeBlock *cb, std::vector<JPXCoefficient> *coeffs) {
  uint32_t w = cb->x1 - cb->x0, h = cb->y1 - cb->y0;
  coeffs->assign(static_cast<size_t>(w + 2) * (h + 2), JPXCoefficient{0, 0, 0});
  if (cb->totalPasses == 0) return;
  PdfObject none;
  none.initNull();
  // The decoder reads 0xFF past the block's data.
  MemStream source(reinterpret_cast<const char *>(cb->data.data()), 0,
                   static_cast<uint32_t>(cb->data.size()), &none);
  source.reset();
  ArithmeticDecoder dec;
  dec.setStream(&source);
  dec.setDataLength(static_cast<int>(cb->data.size()));
  dec.setLimitLength(true);
  dec.start();
  ArithmeticContextTable ctx(kNumContexts);
  initContexts(&ctx);
  int orientation = r == 0 ? 1 : static_cast<int>(sb);
  CodeBlockDecoder blk(coeffs, w, h, orientation, &dec, &ctx);
  uint32_t style = tileComp->cp.codeBlockStyle;
  int pass = 2;  // a block starts with cleanup
  for (uint32_t i = 0; i < cb->totalPasses; ++i) {
    switch (pass) {
      case 0:
        blk.significancePass();
        break;
      case 1:
        blk.refinementPass();
        break;
      default:
        blk.cleanupPass();
        // Segmentation symbol: four uniform decisions after each cleanup.
        if (style & 0x20) {
          for (int k = 0; k < 4; ++k) dec.readBit(kUniformContext, &ctx);
        }
        break;
    }
    // Context reset after each pass.
    if (style & 0x02) initContexts(&ctx);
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
  std::vector<JPXCoefficient> coeffs;
  for (auto &pre : res.precincts) {
    if (sb >= pre.subbands.size()) continue;
    for (auto &cb : pre.subbands[sb].cbs) {
      uint32_t cw = cb.x1 - cb.x0, ch = cb.y1 - cb.y0;
      if (cw == 0 || ch == 0) continue;
      decodeCodeBlock(tc, r, sb, &cb, &coeffs);
      cb.data.clear();
      cb.data.shrink_to_fit();
      for (uint32_t y = 0; y < ch; ++y) {
        int32_t *out = dest + (static_cast<size_t>(cb.y0 - bandY0 + y) * step) * w +
                       static_cast<size_t>(cb.x0 - bandX0) * step;
        const JPXCoefficient *c = &coeffs[static_cast<size_t>(y + 1) * (cw + 2) + 1];
        for (uint32_t x = 0; x < cw; ++x, out += step, ++c) {
          if (c->mag == 0) {
            *out = 0;
            continue;
          }
          int s = baseShift - static_cast<int>(cb.zeroBitPlanes) - static_cast<int>(c->len);
          int64_t v;
          if (s > 0) {
            v = s > 31 ? std::numeric_limits<int32_t>::max()
                       : (static_cast<int64_t>(c->mag) << s) + (static_cast<int64_t>(1) << (s - 1));
          } else {
            v = -s > 31 ? 0 : static_cast<int64_t>(c->mag >> -s);
          }
          int32_t val;
          if (qStyle != 0) {
            val = saturate(static_cast<double>(v) * factor);
          } else {
            val = saturate(v);
            if (irreversible && fb > 0) val &= ~((1 << fb) - 1);
          }
          *out = (c->flags & kNegative) ? -val : val;
        }
      }
    }
  }
}

void JPXStream::inverseTransform(JPXTileComponent *tc) {
  size_t w = tc->x1 - tc->x0;
  if (w == 0 || tc->y1 == tc->y0) return;
  int32_t *data = tc->data.data();
  JPXResolution &res0 = tc->resLevels[0];
  decodeSubband(tc, 0, 0, data, res0.x0, res0.y0, 1);
  for (uint32_t r = 1; r < tc->resLevels.size(); ++r) {
    const JPXResolution &ll = tc->resLevels[r - 1];
    JPXResolution &out = tc->resLevels[r];
    uint32_t nx0 = out.x0, ny0 = out.y0, nx1 = out.x1, ny1 = out.y1;
    // The LL samples move to the even positions, last first.
    for (int64_t y = static_cast<int64_t>(ll.y1) - 1; y >= static_cast<int64_t>(ll.y0); --y) {
      for (int64_t x = static_cast<int64_t>(ll.x1) - 1; x >= static_cast<int64_t>(ll.x0); --x) {
        data[static_cast<size_t>(2 * y - ny0) * w + static_cast<size_t>(2 * x - nx0)] =
            data[static_cast<size_t>(y - ll.y0) * w + static_cast<size_t>(x - ll.x0)];
      }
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
      RowLines lines{data, w, nw};
      liftLines(lines, nh, static_cast<int>(ny0 & 1), tc->cp.transform == 1);
    }
  }
  tc->resLevels.clear();
  tc->resLevels.shrink_to_fit();
}

bool JPXStream::inverseComponentTransform(JPXTile *tile) {
  std::vector<JPXTileComponent> &comps = tile->tileComps;
  if (tile->multiComp == 1) {
    if (comps.size() < 3 || comps[1].hSep != comps[0].hSep || comps[2].hSep != comps[0].hSep ||
        comps[1].vSep != comps[0].vSep || comps[2].vSep != comps[0].vSep)
      return false;
    size_t n = comps[0].data.size();
    if (comps[1].data.size() < n || comps[2].data.size() < n) return false;
    int32_t *d0 = comps[0].data.data(), *d1 = comps[1].data.data(), *d2 = comps[2].data.data();
    if (comps[0].cp.transform == 1) {
      for (size_t i = 0; i < n; ++i) {
        int32_t y = d0[i], u = d1[i], v = d2[i];
        int32_t g =
            static_cast<int32_t>(static_cast<int64_t>(y) - ((static_cast<int64_t>(u) + v) >> 2));
        d0[i] = saturate(static_cast<int64_t>(g) + v);
        d1[i] = g;
        d2[i] = saturate(static_cast<int64_t>(g) + u);
      }
    } else {
      for (size_t i = 0; i < n; ++i) {
        double y = d0[i], u = d1[i], v = d2[i];
        d0[i] = saturate(y + 1.402 * v + 0.5);
        d1[i] = saturate(y - 0.34413 * u - 0.71414 * v + 0.5);
        d2[i] = saturate(y + 1.772 * u + 0.5);
      }
    }
  }
  for (auto &tc : comps) {
    int shift = tc.cp.transform == 0 ? fractionBits(tc.prec) : 0;
    int64_t lo, hi, add;
    if (tc.sgned) {
      lo = -(static_cast<int64_t>(1) << (tc.prec - 1));
      hi = (static_cast<int64_t>(1) << (tc.prec - 1)) - 1;
      add = 0;
    } else {
      lo = 0;
      hi = (static_cast<int64_t>(1) << tc.prec) - 1;
      add = static_cast<int64_t>(1) << (tc.prec - 1);
    }
    for (int32_t &s : tc.data) {
      int64_t v = (static_cast<int64_t>(s) >> shift) + add;
      s = static_cast<int32_t>(std::clamp(v, lo, hi));
    }
  }
  return true;
}

// Every tile is decoded after the last tile-part: its code-blocks, inverse
// wavelets, then its component transform and level shift.
bool JPXStream::decodeTiles() {
  for (auto &tile : img_.tiles) {
    if (!tile || !tile->init) continue;
    for (auto &tc : tile->tileComps) inverseTransform(&tc);
    tile->packets.clear();
    tile->packets.shrink_to_fit();
    if (!inverseComponentTransform(tile.get())) return false;
  }
  decoded_ = true;
  return true;
}
