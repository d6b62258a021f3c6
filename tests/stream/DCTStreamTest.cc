#include "stream/DCTStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "StreamTestUtil.h"
#include "stream/MemStream.h"
#include "support/Fixtures.h"
#include "util/GString.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes loadFixture(const std::string &name) {
  return readFixtureBytes("dct/" + name);
}

std::unique_ptr<DCTStream> makeStream(const Bytes &data, int colorXform = -1) {
  return std::make_unique<DCTStream>(streamtest::memStreamOver(data), colorXform);
}

Bytes decode(const Bytes &data, int colorXform = -1) {
  return streamtest::readAllBytes(makeStream(data, colorXform).get());
}

int clip(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, 0, 255));
}

// The 8-point integer transform, written out plainly as a reference.
void refIdct8(int64_t *p, int stride, bool rowPass) {
  int r = rowPass ? 8 : 12;
  int64_t h = int64_t(1) << (r - 1);
  int64_t v[8];
  for (int i = 0; i < 8; ++i) v[i] = p[i * stride];
  bool dcOnly = true;
  for (int i = 1; i < 8; ++i) dcOnly = dcOnly && v[i] == 0;
  if (dcOnly) {
    int64_t t = rowPass ? (v[0] * 5793 + 512) >> 10 : (v[0] * 5793 + 8192) >> 14;
    for (int i = 0; i < 8; ++i) p[i * stride] = t;
    return;
  }
  int64_t a = (v[0] * 5793 + h) >> r, b = (v[4] * 5793 + h) >> r, c = v[2], d = v[6];
  int64_t e = (2896 * (v[1] - v[7]) + h) >> r, f = (2896 * (v[1] + v[7]) + h) >> r;
  int64_t g = v[3] * (rowPass ? 16 : 1), k = v[5] * (rowPass ? 16 : 1);
  int64_t a1 = (a + b + 1) >> 1, b1 = (a - b + 1) >> 1;
  int64_t c1 = (c * 1567 - d * 3784 + h) >> r, d1 = (c * 3784 + d * 1567 + h) >> r;
  int64_t e1 = (e + k + 1) >> 1, k1 = (e - k + 1) >> 1, f1 = (f + g + 1) >> 1,
          g1 = (f - g + 1) >> 1;
  int64_t a2 = (a1 + d1 + 1) >> 1, d2 = (a1 - d1 + 1) >> 1, b2 = (b1 + c1 + 1) >> 1,
          c2 = (b1 - c1 + 1) >> 1;
  int64_t e2 = (e1 * 3406 - f1 * 2276 + 2048) >> 12, f2 = (e1 * 2276 + f1 * 3406 + 2048) >> 12;
  int64_t g2 = (g1 * 4017 - k1 * 799 + 2048) >> 12, k2 = (g1 * 799 + k1 * 4017 + 2048) >> 12;
  int64_t out[8] = {a2 + f2, b2 + k2, c2 + g2, d2 + e2, d2 - e2, c2 - g2, b2 - k2, a2 - f2};
  for (int i = 0; i < 8; ++i) p[i * stride] = out[i];
}

// Samples of one block from dequantised coefficients in natural order.
std::vector<int> refBlock(std::vector<int64_t> p) {
  for (int row = 0; row < 8; ++row) refIdct8(&p[row * 8], 1, true);
  for (int col = 0; col < 8; ++col) refIdct8(&p[col], 8, false);
  std::vector<int> samples(64);
  for (int i = 0; i < 64; ++i) samples[i] = clip(((p[i] + 8) >> 4) + 128);
  return samples;
}

int dcOnlySample(int64_t dequantised) {
  int64_t s = (dequantised * 5793 + 512) >> 10;
  int64_t t = (s * 5793 + 8192) >> 14;
  return clip(((t + 8) >> 4) + 128);
}

constexpr int kZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Writes small JPEG files segment by segment.  Its Huffman tables make the
// entropy coding trivial: DC table 0 codes size s as s in 5 bits (sizes 0 to
// 17), AC table 0 codes every symbol but 0xFF as itself in 8 bits.
class JpegWriter {
 public:
  struct Comp {
    int id, sampling, quant;
  };
  struct ScanComp {
    int id, tables;
  };

  JpegWriter() { data_ = {0xff, 0xd8}; }

  JpegWriter &segment(int marker, const Bytes &payload) {
    flushBits();
    size_t len = payload.size() + 2;
    data_.insert(data_.end(), {0xff, static_cast<uint8_t>(marker), static_cast<uint8_t>(len >> 8),
                               static_cast<uint8_t>(len)});
    data_.insert(data_.end(), payload.begin(), payload.end());
    return *this;
  }
  JpegWriter &marker(int m) {
    flushBits();
    data_.insert(data_.end(), {0xff, static_cast<uint8_t>(m)});
    return *this;
  }
  JpegWriter &quant(int id, int value, int precision = 0) {
    Bytes p{static_cast<uint8_t>(precision << 4 | id)};
    for (int i = 0; i < 64; ++i) {
      if (precision) p.push_back(static_cast<uint8_t>(value >> 8));
      p.push_back(static_cast<uint8_t>(value));
    }
    return segment(0xdb, p);
  }
  JpegWriter &quantTable(int id, const std::vector<int> &naturalOrder) {
    Bytes p{static_cast<uint8_t>(id)};
    for (int i = 0; i < 64; ++i) p.push_back(static_cast<uint8_t>(naturalOrder[kZigZag[i]]));
    return segment(0xdb, p);
  }
  JpegWriter &frame(int marker, int width, int height, const std::vector<Comp> &comps,
                    int precision = 8) {
    Bytes p{static_cast<uint8_t>(precision), static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(height),    static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(width),     static_cast<uint8_t>(comps.size())};
    for (const Comp &c : comps) {
      p.insert(p.end(), {static_cast<uint8_t>(c.id), static_cast<uint8_t>(c.sampling),
                         static_cast<uint8_t>(c.quant)});
    }
    return segment(marker, p);
  }
  JpegWriter &huffman(int classAndId, const std::vector<int> &counts,
                      const std::vector<int> &symbols) {
    Bytes p{static_cast<uint8_t>(classAndId)};
    for (int c : counts) p.push_back(static_cast<uint8_t>(c));
    for (int s : symbols) p.push_back(static_cast<uint8_t>(s));
    return segment(0xc4, p);
  }
  JpegWriter &standardTables(int id = 0) {
    std::vector<int> dcCounts(16, 0), acCounts(16, 0), dcSyms, acSyms;
    dcCounts[4] = 18;
    for (int i = 0; i < 18; ++i) dcSyms.push_back(i);
    acCounts[7] = 255;
    for (int i = 0; i < 255; ++i) acSyms.push_back(i);
    huffman(id, dcCounts, dcSyms);
    return huffman(0x10 | id, acCounts, acSyms);
  }
  JpegWriter &scan(const std::vector<ScanComp> &comps, int first = 0, int last = 63,
                   int approx = 0) {
    Bytes p{static_cast<uint8_t>(comps.size())};
    for (const ScanComp &c : comps) {
      p.insert(p.end(), {static_cast<uint8_t>(c.id), static_cast<uint8_t>(c.tables)});
    }
    p.insert(p.end(), {static_cast<uint8_t>(first), static_cast<uint8_t>(last),
                       static_cast<uint8_t>(approx)});
    return segment(0xda, p);
  }

  // Entropy-coded bits, with 0xFF stuffing.
  JpegWriter &bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      acc_ = (acc_ << 1) | ((value >> i) & 1);
      if (++nAcc_ == 8) emitByte();
    }
    return *this;
  }
  static int sizeOf(int v) {
    int s = 0;
    for (int a = v < 0 ? -v : v; a; a >>= 1) ++s;
    return s;
  }
  JpegWriter &value(int v) {
    int s = sizeOf(v);
    return bits(v >= 0 ? v : v + (1 << s) - 1, s);
  }
  JpegWriter &dc(int diff) { return bits(sizeOf(diff), 5).value(diff); }
  // A sequential block: the DC difference, then (coded-order index, value)
  // pairs in increasing order.
  JpegWriter &block(int dcDiff, const std::vector<std::pair<int, int>> &acs = {}) {
    dc(dcDiff);
    int prev = 0;
    for (auto [k, v] : acs) {
      int run = k - prev - 1;
      for (; run > 15; run -= 16) bits(0xf0, 8);
      bits(run << 4 | sizeOf(v), 8).value(v);
      prev = k;
    }
    if (prev < 63) bits(0x00, 8);
    return *this;
  }
  Bytes finish() {
    marker(0xd9);
    return data_;
  }

 private:
  void emitByte() {
    data_.push_back(static_cast<uint8_t>(acc_));
    if ((acc_ & 0xff) == 0xff) data_.push_back(0x00);
    acc_ = 0;
    nAcc_ = 0;
  }
  void flushBits() {
    if (nAcc_ == 0) return;
    while (nAcc_ != 0) bits(1, 1);
  }

  Bytes data_;
  uint32_t acc_ = 0;
  int nAcc_ = 0;
};

// An 8 x 8 grey image of one block with the DC difference given.
Bytes grayDC(int diff, int q, int precision = 0) {
  JpegWriter w;
  w.quant(0, q, precision).frame(0xc0, 8, 8, {{1, 0x11, 0}}).standardTables().scan({{1, 0x00}});
  w.block(diff);
  return w.finish();
}

// Offset of the first segment with the given marker, or npos.
size_t findSegment(const Bytes &d, int marker) {
  size_t i = 2;
  while (i + 3 < d.size() && d[i] == 0xff) {
    if (d[i + 1] == marker) return i;
    if (d[i + 1] == 0xda) break;
    i += 2 + (d[i + 2] << 8 | d[i + 3]);
  }
  return std::string::npos;
}

Bytes convertYCbCr(const Bytes &ycc) {
  Bytes out(ycc.size());
  for (size_t i = 0; i + 2 < ycc.size(); i += 3) {
    int y = ycc[i] << 16, cb = ycc[i + 1] - 128, cr = ycc[i + 2] - 128;
    out[i] = static_cast<uint8_t>(clip((y + 91881 * cr + 32768) >> 16));
    out[i + 1] = static_cast<uint8_t>(clip((y - 22553 * cb - 46802 * cr + 32768) >> 16));
    out[i + 2] = static_cast<uint8_t>(clip((y + 116130 * cb + 32768) >> 16));
  }
  return out;
}

// Every sampling layout, grey, RGB, CMYK, YCCK and 16-bit quantisation
// tables against libjpeg's integer decoder: its transform rounds
// differently, so a small difference is allowed.
TEST(DCTStreamTest, MatchesLibjpegWithinRounding) {
  for (const char *name : {"b420", "b444", "b422", "b440", "b411", "b4x2", "b1x4", "bmixed", "gray",
                           "rgb", "q16", "cmyk", "ycck"}) {
    SCOPED_TRACE(name);
    Bytes out = decode(loadFixture(std::string(name) + ".jpg"));
    Bytes ref = loadFixture(std::string(name) + ".raw");
    ASSERT_EQ(out.size(), ref.size());
    int maxDiff = 0;
    double squares = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      int d = std::abs(out[i] - ref[i]);
      maxDiff = std::max(maxDiff, d);
      squares += d * d;
    }
    EXPECT_LE(maxDiff, 3);
    EXPECT_GT(10 * std::log10(255.0 * 255.0 * ref.size() / std::max(squares, 1.0)), 45.0);
  }
}

// Progressive files (spectral selection, successive approximation, restart
// markers, interleaved DC), separate sequential scans and restart intervals
// hold the same coefficients as the file they were made from, so they
// decode to exactly the same samples.
TEST(DCTStreamTest, SameCoefficientsDecodeIdentically) {
  const std::pair<const char *, const char *> pairs[] = {
      {"prog", "b420"},    {"progsel", "b420"},  {"progrst", "b420"}, {"seqscans", "b420"},
      {"prog4x2", "b4x2"}, {"proggray", "gray"}, {"rst", "b444"},
  };
  for (auto [file, base] : pairs) {
    Bytes a = decode(loadFixture(std::string(file) + ".jpg"));
    Bytes b = decode(loadFixture(std::string(base) + ".jpg"));
    ASSERT_FALSE(b.empty());
    EXPECT_TRUE(a == b) << file << " vs " << base;
  }
}

// Data that ends early: a baseline image ends at the MCU row where it
// happens; a progressive one keeps what the scans before gave.
TEST(DCTStreamTest, TruncatedData) {
  Bytes b420 = loadFixture("b420.jpg");
  Bytes full = decode(b420);
  size_t sos = findSegment(b420, 0xda);
  ASSERT_NE(sos, std::string::npos);
  Bytes cut(b420.begin(), b420.begin() + sos + (b420.size() - sos) * 3 / 4);
  Bytes out = decode(cut);
  const size_t mcuRow = 16 * 37 * 3;
  EXPECT_EQ(out.size(), mcuRow);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), full.begin()));

  Bytes prog = loadFixture("prog.jpg");
  Bytes progCut(prog.begin(), prog.begin() + prog.size() * 3 / 4);
  Bytes partial = decode(progCut);
  EXPECT_EQ(partial.size(), full.size());
  EXPECT_NE(partial, full);
}

TEST(DCTStreamTest, ArithmeticCodingIsNotDecoded) {
  EXPECT_TRUE(decode(loadFixture("arith.jpg")).empty());
}

// A block with only a DC value gives 64 equal samples.
TEST(DCTStreamTest, DCOnlyBlocks) {
  const struct {
    int diff, q, precision;
  } cases[] = {{0, 1, 0},     {1, 1, 0},    {-5, 3, 0},   {100, 8, 0},
               {-1000, 2, 0}, {127, 16, 0}, {-3, 300, 1}, {2, 65535, 1}};
  for (auto c : cases) {
    Bytes out = decode(grayDC(c.diff, c.q, c.precision));
    EXPECT_EQ(out, Bytes(64, static_cast<uint8_t>(dcOnlySample(int64_t(c.diff) * c.q))))
        << c.diff << " x " << c.q;
  }
}

// Blocks of random coefficients against the reference transform, including
// values large enough to need more than 32 bits.
TEST(DCTStreamTest, TransformMatchesReference) {
  std::mt19937 rng(11);
  const int blocks = 24;
  std::vector<int> q(64);
  for (int &v : q) v = 1 + rng() % 40;
  q[0] = 8;
  JpegWriter w;
  w.quantTable(0, q).frame(0xc0, 8 * blocks, 8, {{1, 0x11, 0}}).standardTables().scan({{1, 0}});
  std::vector<std::vector<int>> expected;
  int prevDC = 0;
  for (int b = 0; b < blocks; ++b) {
    int limit = b < 16 ? 60 : 2000;  // the last blocks go past 32-bit range
    int dc = static_cast<int>(rng() % 200) - 100;
    std::vector<std::pair<int, int>> acs;
    std::vector<int64_t> p(64, 0);
    p[0] = int64_t(dc) * q[0];
    int count = b % 4 == 0 ? 1 : 1 + rng() % 20;
    int k = 0;
    while (static_cast<int>(acs.size()) < count) {
      k += 1 + rng() % 4;
      if (k > 63) break;
      int v = static_cast<int>(rng() % (2 * limit + 1)) - limit;
      if (v == 0) v = 1;
      acs.push_back({k, v});
      p[kZigZag[k]] = int64_t(v) * q[kZigZag[k]];
    }
    w.block(dc - prevDC, acs);
    prevDC = dc;
    expected.push_back(refBlock(p));
  }
  Bytes out = decode(w.finish());
  ASSERT_EQ(out.size(), size_t(64 * blocks));
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(out[(i / 8) * 8 * blocks + b * 8 + i % 8], expected[b][i])
          << "block " << b << " sample " << i;
    }
  }
}

// Width 17 with 2 x 2 luma sampling: two MCUs across, 17 pixels delivered per
// row, the 17th from the second MCU.
TEST(DCTStreamTest, PartialMCUAtTheRightEdge) {
  JpegWriter w;
  w.quant(0, 8)
      .frame(0xc0, 17, 16, {{1, 0x22, 0}, {2, 0x11, 0}, {3, 0x11, 0}})
      .standardTables()
      .scan({{1, 0x00}, {2, 0x00}, {3, 0x00}});
  // MCU 1: luma DC 10 in all four blocks; MCU 2: luma DC -20; chroma 0.
  w.block(10).block(0).block(0).block(0).block(0).block(0);
  w.block(-30).block(0).block(0).block(0).block(0).block(0);
  Bytes out = decode(w.finish());
  ASSERT_EQ(out.size(), size_t(17 * 16 * 3));
  int left = dcOnlySample(10 * 8), right = dcOnlySample(-20 * 8);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 17; ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(out[(y * 17 + x) * 3 + c], x < 16 ? left : right) << x << "," << y;
      }
    }
  }
}

// Headers that cannot be decoded make the stream empty from the start.
TEST(DCTStreamTest, BadHeadersGiveNoData) {
  const std::vector<int> dcCounts = {0, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<int> dcSyms;
  for (int i = 0; i < 18; ++i) dcSyms.push_back(i);
  struct Case {
    const char *what;
    std::function<void(JpegWriter &)> before;  // segments before the frame
    std::vector<JpegWriter::Comp> comps;
    int frameMarker;
    int precision;
    std::vector<JpegWriter::ScanComp> scan;
  };
  const std::vector<JpegWriter::Comp> gray = {{1, 0x11, 0}};
  const std::vector<JpegWriter::ScanComp> grayScan = {{1, 0x00}};
  const std::vector<JpegWriter::Comp> ycc = {{1, 0x22, 0}, {2, 0x11, 0}, {3, 0x11, 0}};
  const std::vector<JpegWriter::ScanComp> yccScan = {{1, 0}, {2, 0}, {3, 0}};
  auto none = [](JpegWriter &) {};
  const Case cases[] = {
      {"valid", none, gray, 0xc0, 8, grayScan},
      {"257 symbols",
       [](JpegWriter &w) {
         std::vector<int> counts(16, 0);
         counts[14] = 2;
         counts[15] = 255;
         w.huffman(0x11, counts, std::vector<int>(257, 0));
       },
       gray, 0xc0, 8, grayScan},
      {"3 codes of 1 bit",
       [](JpegWriter &w) {
         std::vector<int> counts(16, 0);
         counts[0] = 3;
         w.huffman(0x11, counts, {1, 2, 3});
       },
       gray, 0xc0, 8, grayScan},
      {"Huffman table 4", [&](JpegWriter &w) { w.huffman(0x04, dcCounts, dcSyms); }, gray, 0xc0, 8,
       grayScan},
      {"quantisation precision 2", [](JpegWriter &w) { w.quant(1, 1, 2); }, gray, 0xc0, 8,
       grayScan},
      {"quantisation table 4", [](JpegWriter &w) { w.quant(4, 1); }, gray, 0xc0, 8, grayScan},
      {"DC selector 4", none, gray, 0xc0, 8, {{1, 0x40}}},
      {"AC selector 4", none, gray, 0xc0, 8, {{1, 0x04}}},
      {"undefined Huffman table", none, gray, 0xc0, 8, {{1, 0x11}}},
      {"undefined quantisation table", none, {{1, 0x11, 2}}, 0xc0, 8, grayScan},
      {"quantisation selector 4", none, {{1, 0x11, 4}}, 0xc0, 8, grayScan},
      {"sampling factor 0", none, {{1, 0x02, 0}, {2, 0x11, 0}, {3, 0x11, 0}}, 0xc0, 8, yccScan},
      {"sampling factor 5", none, {{1, 0x51, 0}, {2, 0x11, 0}, {3, 0x11, 0}}, 0xc0, 8, yccScan},
      {"non-integral ratio", none, {{1, 0x31, 0}, {2, 0x21, 0}, {3, 0x11, 0}}, 0xc0, 8, yccScan},
      {"scan component not in frame", none, gray, 0xc0, 8, {{9, 0x00}}},
      {"component twice in a scan", none, ycc, 0xc0, 8, {{1, 0}, {1, 0}, {3, 0}}},
      {"12-bit samples", none, gray, 0xc0, 12, grayScan},
      {"lossless coding", none, gray, 0xc3, 8, grayScan},
      {"APP14 that is not Adobe",
       [](JpegWriter &w) {
         w.segment(0xee, {'A', 'd', 'o', 'b', 'f', 0, 100, 0, 0, 0, 0, 1});
       },
       gray, 0xc0, 8, grayScan},
      {"DRI of length 5",
       [](JpegWriter &w) {
         w.segment(0xdd, {0, 1, 0});
       },
       gray, 0xc0, 8, grayScan},
  };
  for (const Case &c : cases) {
    JpegWriter w;
    w.quant(0, 4).standardTables();
    c.before(w);
    w.frame(c.frameMarker, 16, 16, c.comps, c.precision).scan(c.scan);
    for (int i = 0; i < 4 * 6; ++i) w.block(0);
    Bytes out = decode(w.finish());
    if (std::string(c.what) == "valid") {
      EXPECT_EQ(out.size(), 256u);
    } else {
      EXPECT_TRUE(out.empty()) << c.what;
    }
  }
}

// Frames that would need more than 1 GiB of buffers give no data, and
// nothing of that size is allocated.
TEST(DCTStreamTest, HugeFramesAreRefused) {
  for (int marker : {0xc2, 0xc0}) {
    JpegWriter w;
    w.quant(0, 4).standardTables();
    w.frame(marker, 65535, 65535, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}});
    // One component per scan keeps the sequential frame off the row path.
    w.scan({{1, 0x00}}, 0, marker == 0xc2 ? 0 : 63);
    w.block(0);
    EXPECT_TRUE(decode(w.finish()).empty()) << std::hex << marker;
  }
}

// A frame header after the first scan ends the scans: the image keeps its
// size and what the first scan gave.
TEST(DCTStreamTest, SecondFrameHeaderEndsTheScans) {
  JpegWriter w;
  w.quant(0, 8).standardTables().frame(0xc2, 8, 8, {{1, 0x11, 0}}).scan({{1, 0}}, 0, 0);
  w.dc(12);
  w.frame(0xc2, 4096, 4096, {{1, 0x44, 0}});
  w.scan({{1, 0}}, 0, 0);
  w.dc(1);
  for (int i = 0; i < 100; ++i) w.bits(0, 8);
  EXPECT_EQ(decode(w.finish()), Bytes(64, static_cast<uint8_t>(dcOnlySample(12 * 8))));
}

// A DC size above 16 fails the block; in a baseline image the data ends at
// that MCU row.  Huge coefficients and quantisers decode without overflow.
TEST(DCTStreamTest, BadAndHugeCoefficients) {
  {
    JpegWriter w;
    w.quant(0, 1).standardTables().frame(0xc0, 8, 16, {{1, 0x11, 0}}).scan({{1, 0}});
    w.block(5);
    w.bits(17, 5).bits(0x1ffff, 17).bits(0, 8);
    EXPECT_EQ(decode(w.finish()), Bytes(64, static_cast<uint8_t>(dcOnlySample(5))));
  }
  {
    JpegWriter w;
    w.quant(0, 65535, 1).standardTables().frame(0xc0, 32, 8, {{1, 0x11, 0}}).scan({{1, 0}});
    w.block(32767).block(32767, {{1, 32767}, {63, -32767}});
    w.block(-32767, {{5, -32767}}).block(-65534);
    Bytes out = decode(w.finish());
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[24], 0);
  }
}

TEST(DCTStreamTest, RestartMarkers) {
  Bytes rst = loadFixture("rst.jpg");
  Bytes base = decode(loadFixture("b444.jpg"));
  // 37 x 29 at 1x1: five MCUs a row, a marker after each, D0..D7 repeating.
  ASSERT_EQ(decode(rst), base);
  // The marker before the eighth MCU (the third of the second MCU row) is
  // wrong: the data ends after the first MCU row.
  size_t sos = findSegment(rst, 0xda);
  ASSERT_NE(sos, std::string::npos);
  int seen = 0;
  for (size_t i = sos + 2; i + 1 < rst.size(); ++i) {
    if (rst[i] == 0xff && rst[i + 1] >= 0xd0 && rst[i + 1] <= 0xd7 && ++seen == 7) {
      ASSERT_EQ(rst[i + 1], 0xd6);
      rst[i + 1] = 0xd7;
      break;
    }
  }
  Bytes cut = decode(rst);
  ASSERT_EQ(cut.size(), size_t(37 * 8 * 3));
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), base.begin()));
}

TEST(DCTStreamTest, ColorTransformChoice) {
  // The parameter 0 keeps YCbCr samples as they are; converting them gives
  // the default decode of a JFIF file.
  Bytes b420 = loadFixture("b420.jpg");
  Bytes ycc = decode(b420, 0);
  EXPECT_EQ(convertYCbCr(ycc), decode(b420));
  EXPECT_NE(ycc, decode(b420));

  // ids R G B with an Adobe transform 0: not converted; without the Adobe
  // segment (and no JFIF) still not converted.
  Bytes rgb = loadFixture("rgb.jpg");
  Bytes plain = decode(rgb);
  size_t adobe = findSegment(rgb, 0xee);
  ASSERT_NE(adobe, std::string::npos);
  Bytes noAdobe = rgb;
  noAdobe.erase(noAdobe.begin() + adobe,
                noAdobe.begin() + adobe + 2 + (rgb[adobe + 2] << 8 | rgb[adobe + 3]));
  EXPECT_EQ(decode(noAdobe), plain);
  // An Adobe transform byte of 1 overrides the parameter 0.
  Bytes adobe1 = rgb;
  adobe1[adobe + 4 + 11] = 1;
  EXPECT_EQ(decode(adobe1, 0), convertYCbCr(plain));
  // The parameter 1 converts when no Adobe segment says otherwise.
  EXPECT_EQ(decode(noAdobe, 1), convertYCbCr(plain));
}

TEST(DCTStreamTest, StreamInterface) {
  Bytes data = loadFixture("b420.jpg");
  auto s = makeStream(data);
  EXPECT_EQ(s->getKind(), strDCT);
  EXPECT_TRUE(s->isBinary(false));
  std::unique_ptr<GString> ps(s->getPostScriptFilter(2, "  "));
  ASSERT_NE(ps, nullptr);
  EXPECT_STREQ(ps->getCString(), "  << >> /DCTDecode filter\n");
  EXPECT_EQ(s->getPostScriptFilter(1, ""), nullptr);

  Bytes first = decode(data);
  for (int pass = 0; pass < 2; ++pass) {
    s->reset();
    EXPECT_EQ(s->peekByte(), first[0]);
    Bytes out(first.size() + 10);
    int n = s->readBlock(out.data(), 1000);
    n += s->readBlock(out.data() + n, static_cast<int>(out.size()) - n);
    out.resize(n);
    EXPECT_EQ(out, first);
    EXPECT_EQ(s->readByte(), -1);
  }
  s->close();
  EXPECT_EQ(s->readByte(), -1);
}

}  // namespace
