// JPXStream: fixtures made by another encoder against that encoder's
// decoded samples, hand-made codestreams and JP2 files for the headers and
// their faults, and the packet-header and wavelet pieces on their own.
#include "stream/jpx/JPXStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "stream/FilterFactory.h"
#include "stream/StreamTestUtil.h"
#include "support/JP2BoxWriter.h"

using streamtest::memStream;

// Reaches the packet-header bit reader and the tag trees.
class JPXStreamTestPeer {
 public:
  explicit JPXStreamTestPeer(const std::vector<uint8_t> &bytes) : s_(memStream("")) {
    s_.in_ = bytes;
    s_.pos_ = 0;
    s_.end_ = bytes.size();
    s_.startBitBuf(bytes.size());
  }
  bool bits(int n, uint32_t *v) { return s_.readBits(n, v); }
  bool passes(uint32_t *p) { return s_.readPassCount(p); }
  uint64_t finish() { return s_.finishBitBuf(); }
  bool componentTransform(JPXTile *tile) { return s_.inverseComponentTransform(tile); }
  size_t pos() const { return s_.pos_; }
  bool tagTree(std::vector<JPXTagTreeNode> &tree, uint32_t nx, uint32_t ny, uint32_t maxLevel,
               uint32_t x, uint32_t y, uint32_t limit, bool limited, uint32_t *value,
               bool *passed) {
    return s_.readTagTree(tree, nx, ny, maxLevel, x, y, limit, limited, value, passed);
  }

 private:
  JPXStream s_;
};

namespace {

std::string readFile(const std::string &name) {
  std::ifstream f(std::string(TAVI_FIXTURES_DIR) + "/jpx/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Packet-header bytes of a bit string: after a byte 0xFF the next byte
// holds a stuffed 0 bit and 7 bits.
std::vector<uint8_t> bitBytes(const std::string &bits) {
  std::vector<uint8_t> out;
  size_t i = 0;
  bool afterFF = false;
  while (i < bits.size()) {
    int n = afterFF ? 7 : 8;
    uint8_t b = 0;
    for (int k = 0; k < n; ++k, ++i)
      b = static_cast<uint8_t>((b << 1) | (i < bits.size() && bits[i] == '1'));
    out.push_back(b);
    afterFF = b == 0xFF;
  }
  return out;
}

// Decoded output of data through a JPXStream.
std::string decode(const std::string &data) {
  JPXStream s(memStream(data));
  return streamtest::readAll(&s);
}

// Unpacks interleaved samples of the given precisions.
std::vector<int> unpack(const std::string &bytes, const std::vector<int> &prec,
                        const std::vector<bool> &sgned, size_t nPixels) {
  std::vector<int> out;
  size_t bitPos = 0;
  for (size_t p = 0; p < nPixels; ++p) {
    for (size_t c = 0; c < prec.size(); ++c) {
      uint32_t v = 0;
      for (int b = 0; b < prec[c]; ++b, ++bitPos) {
        size_t byte = bitPos / 8;
        int bit =
            byte < bytes.size() ? (static_cast<uint8_t>(bytes[byte]) >> (7 - bitPos % 8)) & 1 : 0;
        v = (v << 1) | static_cast<uint32_t>(bit);
      }
      int s = static_cast<int>(v);
      if (sgned[c] && (v >> (prec[c] - 1)) & 1) s -= 1 << prec[c];
      out.push_back(s);
    }
  }
  return out;
}

struct FixtureCase {
  const char *name;
  int width, height, nComps, prec;
  bool sgned;
  int xOffset, yOffset;
  std::vector<int> hSep, vSep;
  int tolerance;
  const char *ref = nullptr;  // the reference's base name, when not the fixture's
};

// The reference: components one after another at their own sizes, one byte
// per sample up to 8 bits, two little-endian bytes above (the inputs used
// as references are 8-bit).
int refSample(const std::string &ref, const FixtureCase &fc, int c, int x, int y) {
  size_t offset = 0;
  int bytes = fc.prec > 8 ? 2 : 1;
  int cw = 0, ch = 0;
  for (int k = 0; k <= c; ++k) {
    int hs = fc.hSep.empty() ? 1 : fc.hSep[k], vs = fc.vSep.empty() ? 1 : fc.vSep[k];
    cw = (fc.xOffset + fc.width + hs - 1) / hs - (fc.xOffset + hs - 1) / hs;
    ch = (fc.yOffset + fc.height + vs - 1) / vs - (fc.yOffset + vs - 1) / vs;
    if (k < c) offset += static_cast<size_t>(cw) * ch * bytes;
  }
  // A pixel takes the sample at or after it on the grid, or the last one.
  int hs = fc.hSep.empty() ? 1 : fc.hSep[c], vs = fc.vSep.empty() ? 1 : fc.vSep[c];
  int cx = std::min(cw - 1, (fc.xOffset + x + hs - 1) / hs - (fc.xOffset + hs - 1) / hs);
  int cy = std::min(ch - 1, (fc.yOffset + y + vs - 1) / vs - (fc.yOffset + vs - 1) / vs);
  size_t at = offset + (static_cast<size_t>(cy) * cw + cx) * bytes;
  if (at + bytes > ref.size()) return -99999;
  int v = static_cast<uint8_t>(ref[at]);
  if (bytes == 2) v |= static_cast<uint8_t>(ref[at + 1]) << 8;
  if (fc.sgned && (v >> (bytes * 8 - 1)) & 1) v -= 1 << (bytes * 8);
  return v;
}

TEST(JPXStreamTest, FixturesMatchTheReferenceDecoder) {
  const FixtureCase cases[] = {
      {"gray8.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"rgb8.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 0},
      {"rgb8.jp2", 37, 29, 3, 8, false, 0, 0, {}, {}, 0},
      {"rgb97.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 2},
      {"gray97.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 2},
      {"layers.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"lrcp.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 0},
      {"rlcp.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 0},
      {"rpcl.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 0},
      {"pcrl.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 0},
      {"cprl.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 0},
      {"tiles.j2k", 37, 29, 3, 8, false, 7, 5, {}, {}, 0},
      {"tileparts.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 0},
      {"sopeph.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"markers.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"modes.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      // Each code-block mode and combinations of them (bypass 1, context
      // reset 2, termination on each pass 4, vertically causal contexts 8,
      // predictable termination 16, segmentation symbols 32).
      {"mode1.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode2.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode4.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode8.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode16.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode32.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode5.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode9.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode12.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode17.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode20.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode63.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode1-lossy.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode5-lossy.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"mode63-lossy.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"poc.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 0},
      // The same progression changes in the headers of later tile-parts:
      // each in the tile-part it starts, and the last two in the last one.
      {"poc-later.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 0, "poc"},
      {"poc-last.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 0, "poc"},
      // Passes that end inside a bit-plane: one block per band, and many
      // small blocks, some with a last stripe of fewer than four rows.
      {"truncated.j2k", 37, 29, 1, 8, false, 0, 0, {}, {}, 0},
      {"truncblocks.j2k", 37, 29, 3, 8, false, 0, 0, {}, {}, 0},
      // Lossless, against the input: components sampled 1x1 and 2x2,
      // and the same at an odd image offset.
      {"subsampled.j2k", 37, 29, 2, 8, false, 0, 0, {1, 2}, {1, 2}, 0},
      {"suboffset.j2k", 37, 29, 2, 8, false, 1, 1, {1, 2}, {1, 2}, 0},
      {"prec2.j2k", 37, 29, 1, 2, false, 0, 0, {}, {}, 0},
      {"prec4.j2k", 37, 29, 1, 4, false, 0, 0, {}, {}, 0},
      {"prec12.j2k", 37, 29, 1, 12, false, 0, 0, {}, {}, 0},
      {"prec16.j2k", 37, 29, 1, 16, false, 0, 0, {}, {}, 0},
      {"prec12i.j2k", 37, 29, 1, 12, false, 0, 0, {}, {}, 2},
      {"signed8.j2k", 37, 29, 1, 8, true, 0, 0, {}, {}, 0},
      {"signed12.j2k", 37, 29, 1, 12, true, 0, 0, {}, {}, 2},
      {"tiny8.j2k", 3, 2, 1, 8, false, 0, 0, {}, {}, 0},
      {"packed4.j2k", 3, 2, 1, 4, false, 0, 0, {}, {}, 0},
  };
  for (const FixtureCase &fc : cases) {
    SCOPED_TRACE(fc.name);
    std::string data = readFile(fc.name);
    std::string base =
        fc.ref ? fc.ref : std::string(fc.name).substr(0, std::string(fc.name).rfind('.'));
    std::string ref = readFile(base + ".ref");
    ASSERT_FALSE(data.empty());
    ASSERT_FALSE(ref.empty());
    JPXStream s(memStream(data));
    s.reset();
    EXPECT_EQ(s.getWidth(), static_cast<uint32_t>(fc.width));
    EXPECT_EQ(s.getHeight(), static_cast<uint32_t>(fc.height));
    std::string out = streamtest::readRest(&s);
    s.close();
    size_t nPixels = static_cast<size_t>(fc.width) * fc.height;
    size_t bits = nPixels * fc.nComps * fc.prec;
    // Rows are not padded: only the very end is.
    ASSERT_EQ(out.size(), (bits + 7) / 8);
    std::vector<int> prec(fc.nComps, fc.prec);
    std::vector<bool> sgned(fc.nComps, fc.sgned);
    std::vector<int> got = unpack(out, prec, sgned, nPixels);
    int worst = 0, mismatches = 0;
    for (int y = 0; y < fc.height; ++y) {
      for (int x = 0; x < fc.width; ++x) {
        for (int c = 0; c < fc.nComps; ++c) {
          int want = refSample(ref, fc, c, x, y);
          int have = got[(static_cast<size_t>(y) * fc.width + x) * fc.nComps + c];
          int diff = std::abs(want - have);
          worst = std::max(worst, diff);
          if (diff > fc.tolerance && mismatches++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << " comp " << c << ": " << have << " want "
                          << want;
        }
      }
    }
    EXPECT_LE(worst, fc.tolerance);
  }
}

TEST(JPXStreamTest, PacksSamplesAtTheirPrecisionWithoutRowPadding) {
  // 3 x 2 samples: 8 bits give 6 bytes, 4 bits give 3.
  EXPECT_EQ(decode(readFile("tiny8.j2k")).size(), 6u);
  EXPECT_EQ(decode(readFile("packed4.j2k")).size(), 3u);
}

//------------------------------------------------------------------------
// hand-made codestreams

using jp2::put16;
using jp2::put32;
using jp2::put8;

// The offset of the first marker m (0xFF m) at or after from.
size_t findMarker(const std::string &cs, uint8_t m, size_t from = 0) {
  for (size_t i = from; i + 1 < cs.size(); ++i)
    if (static_cast<uint8_t>(cs[i]) == 0xFF && static_cast<uint8_t>(cs[i + 1]) == m) return i;
  return std::string::npos;
}

// A one-component w x h codestream with no decomposition, one layer and
// one tile whose data is packets.
std::string codestream(uint32_t w, uint32_t h, const std::string &packets,
                       const std::string &tileHeader = "") {
  std::string s = "\xFF\x4F";
  s += "\xFF\x51";
  put16(s, 41);
  put16(s, 0);
  put32(s, w);
  put32(s, h);
  put32(s, 0);
  put32(s, 0);
  put32(s, w);
  put32(s, h);
  put32(s, 0);
  put32(s, 0);
  put16(s, 1);
  put8(s, 7);
  put8(s, 1);
  put8(s, 1);
  s += "\xFF\x52";
  put16(s, 12);
  put8(s, 0);
  put8(s, 0);
  put16(s, 1);
  put8(s, 0);
  put8(s, 0);
  put8(s, 4);
  put8(s, 4);
  put8(s, 0);
  put8(s, 1);
  s += "\xFF\x5C";
  put16(s, 4);
  put8(s, 0x40);
  put8(s, 8 << 3);
  s += "\xFF\x90";
  put16(s, 10);
  put16(s, 0);
  put32(s, static_cast<uint32_t>(12 + tileHeader.size() + 2 + packets.size()));
  put8(s, 0);
  put8(s, 1);
  s += tileHeader;
  s += "\xFF\x93";
  s += packets;
  s += "\xFF\xD9";
  return s;
}

std::string bytesOf(const std::vector<uint8_t> &v) {
  return std::string(v.begin(), v.end());
}

TEST(JPXStreamTest, BareCodestreamAndEmptyPacket) {
  // One empty packet: nothing coded, every sample is the level shift.
  std::string out = decode(codestream(3, 2, std::string(1, '\0')));
  EXPECT_EQ(out, std::string(6, '\x80'));
}

TEST(JPXStreamTest, MalformedPacketsEndTheTileSoftly) {
  struct Case {
    const char *what;
    std::string bits;
  };
  const Case cases[] = {
      // Present, included, zero bit-planes 0, one pass, then Lblock grows
      // past 32 bits.
      {"Lblock beyond 32 bits",
       "1"
       "1"
       "1"
       "0" +
           std::string(40, '1')},
      // A data length larger than the bytes left.
      {"data beyond the tile-part",
       "1"
       "1"
       "1"
       "0"
       "0"
       "111"},
      // The zero bit-plane tree never finishes.
      {"endless zero bit-planes",
       "1"
       "1" +
           std::string(300, '0')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = decode(codestream(3, 2, bytesOf(bitBytes(c.bits))));
    // The codestream itself is sound: the samples stand at the level shift
    // or whatever the cut data gave, and the stream is whole.
    EXPECT_EQ(out.size(), 6u);
  }
}

TEST(JPXStreamTest, HeaderFaultsFailTheCodestream) {
  const std::string good = readFile("gray8.j2k");
  ASSERT_FALSE(good.empty());
  size_t siz = findMarker(good, 0x51), cod = findMarker(good, 0x52), qcd = findMarker(good, 0x5C);
  size_t sot = findMarker(good, 0x90);
  ASSERT_NE(sot, std::string::npos);
  auto patched = [&](size_t at, std::initializer_list<int> bytes) {
    std::string s = good;
    size_t i = at;
    for (int b : bytes) s[i++] = static_cast<char>(b);
    return s;
  };
  // SIZ fields: caps at +4, xsize +6, ysize +10, xoff +14, yoff +18, tile
  // w +22, tile h +26, tile x off +30, tile y off +34, count +38, then
  // precision and sub-sampling per component.
  std::string cocBeforeCod = good.substr(0, cod) +
                             std::string("\xFF\x53\x00\x09\x00\x00\x02\x04\x04\x00\x01", 11) +
                             good.substr(cod);
  std::string qccBeforeQcd =
      good.substr(0, qcd) + std::string("\xFF\x5D\x00\x05\x00\x40\x40", 7) + good.substr(qcd);
  // A QCD with a style byte only: no step for any band.
  std::string qcdNoSteps =
      good.substr(0, qcd) + std::string("\xFF\x5C\x00\x03\x40", 5) +
      good.substr(
          qcd + 4 +
          ((static_cast<uint8_t>(good[qcd + 2]) << 8) | static_cast<uint8_t>(good[qcd + 3])) - 2);
  struct Case {
    const char *what;
    std::string data;
  };
  const Case cases[] = {
      {"tile width 0", patched(siz + 22, {0, 0, 0, 0})},
      {"tile height 0", patched(siz + 26, {0, 0, 0, 0})},
      {"horizontal sub-sampling 0", patched(siz + 41, {0})},
      {"vertical sub-sampling 0", patched(siz + 42, {0})},
      {"x size at the x offset", patched(siz + 14, {0, 0, 0, 37})},
      {"tile offset beyond the image offset", patched(siz + 30, {0, 0, 0, 1})},
      {"2^32 tiles",
       patched(siz + 6, {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1})},
      {"component count 0", patched(siz + 38, {0, 0})},
      {"33 decomposition levels", patched(cod + 9, {33})},
      {"code-block width exponent 11", patched(cod + 10, {9})},
      {"code-block area above 4096", patched(cod + 10, {6, 6})},
      {"unknown wavelet", patched(cod + 13, {2})},
      {"unknown quantisation style", patched(qcd + 4, {0x43})},
      {"COC before COD", cocBeforeCod},
      {"QCC before QCD", qccBeforeQcd},
      {"QCD without steps", qcdNoSteps},
      {"tile-part shorter than its header", patched(sot + 6, {0, 0, 0, 11})},
      {"tile index beyond the tiles", patched(sot + 4, {0, 5})},
      {"component transform with one component", patched(cod + 8, {1})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Inside a JP2 file a failed codestream leaves the stream empty.
    EXPECT_EQ(decode(jp2::file(jp2::ihdr(37, 29, 1, 7), c.data)), "");
  }
  EXPECT_EQ(decode(jp2::file(jp2::ihdr(37, 29, 1, 7), good)).size(), 37u * 29);
}

TEST(JPXStreamTest, PrecisionsAbove31BitsDecodeAs31) {
  // The 8-bit image declared as 128 bits: decoded at 31 bits, the samples
  // are the 8-bit ones moved by the larger level shift.
  std::string data = readFile("gray8.j2k");
  std::string ref = decode(data);
  size_t siz = findMarker(data, 0x51);
  data[siz + 40] = '\x7F';
  std::string out = decode(data);
  size_t n = 37u * 29;
  ASSERT_EQ(out.size(), (n * 31 + 7) / 8);
  std::vector<int> wide = unpack(out, {31}, {false}, n);
  for (size_t i = 0; i < n; ++i)
    ASSERT_EQ(wide[i] - (1 << 30), static_cast<uint8_t>(ref[i]) - 128) << i;
}

TEST(JPXStreamTest, ComponentsWithFewerLevelsHaveNoPacketsForTheMissingResolutions) {
  // Two components, one decomposition level for the first and none for
  // the second: three empty packets in all.
  std::string s = "\xFF\x4F\xFF\x51";
  put16(s, 44);
  put16(s, 0);
  for (uint32_t v : {3u, 2u, 0u, 0u, 3u, 2u, 0u, 0u}) put32(s, v);
  put16(s, 2);
  for (int c = 0; c < 2; ++c) {
    put8(s, 7);
    put8(s, 1);
    put8(s, 1);
  }
  s += std::string("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x01\x04\x04\x00\x01", 14);
  s += std::string("\xFF\x53\x00\x09\x01\x00\x00\x04\x04\x00\x01", 11);
  s += std::string("\xFF\x5C\x00\x07\x40\x40\x48\x48\x50", 9);
  s += "\xFF\x90";
  put16(s, 10);
  put16(s, 0);
  put32(s, 12 + 2 + 3);
  put8(s, 0);
  put8(s, 1);
  s += std::string("\xFF\x93\x00\x00\x00\xFF\xD9", 7);
  EXPECT_EQ(decode(s), std::string(12, '\x80'));
}

TEST(JPXStreamTest, HugeHeadersFailWithinBudget) {
  const std::string good = readFile("gray8.j2k");
  size_t siz = findMarker(good, 0x51);
  std::string s = good;
  // 2^31 x 2^31 samples in tiles of 65536 x 65536: too many samples.
  const char big[] = {'\x7F', '\xFF', '\xFF', '\xFF', '\x7F', '\xFF', '\xFF', '\xFF'};
  s.replace(siz + 6, 8, big, 8);
  s.replace(siz + 22, 8, std::string("\x00\x01\x00\x00\x00\x01\x00\x00", 8));
  EXPECT_EQ(decode(jp2::file(jp2::ihdr(37, 29, 1, 7), s)), "");
  // One huge tile.
  std::string t = good;
  t.replace(siz + 6, 8, big, 8);
  t.replace(siz + 22, 8, big, 8);
  EXPECT_EQ(decode(jp2::file(jp2::ihdr(37, 29, 1, 7), t)), "");
  // A bare codestream whose one tile is too large ends at once, instead of
  // delivering a row of 2^31 empty samples.
  std::string wide = good;
  wide.replace(siz + 6, 8, std::string("\x7F\xFF\xFF\xFF\x00\x00\x00\x01", 8));
  wide.replace(siz + 22, 8, std::string("\x7F\xFF\xFF\xFF\x00\x00\x00\x01", 8));
  JPXStream w(memStream(wide));
  w.reset();
  EXPECT_EQ(w.getWidth(), 0x7FFFFFFFu);
  EXPECT_EQ(w.getChar(), -1);
  w.close();
}

TEST(JPXStreamTest, TruncationAtEveryByteNeverFails) {
  for (const char *name : {"rgb8.jp2", "tileparts.j2k", "sopeph.j2k"}) {
    std::string data = readFile(name);
    for (size_t n = 0; n < data.size(); n += (n < 200 ? 1 : 7)) {
      std::string out = decode(data.substr(0, n));
      // A JP2 file is all or nothing; a bare codestream delivers the whole
      // rows of the tiles it began to read.
      size_t row = 37u * (name[0] == 'r' || name[0] == 't' ? 3 : 1);
      EXPECT_TRUE(out.size() % row == 0 && out.size() <= 29 * row) << name << " cut at " << n;
      if (name[0] == 'r') {
        EXPECT_TRUE(out.empty() || out.size() == 29 * row);
      }
    }
  }
}

TEST(JPXStreamTest, TilePartCodingMarkersCountOnlyInTheFirstPart) {
  // A COD in a later tile-part is ignored: the image still matches.
  std::string data = readFile("tileparts.j2k");
  std::string ref = decode(data);
  ASSERT_FALSE(ref.empty());
  size_t first = findMarker(data, 0x90);
  size_t second = findMarker(data, 0x90, first + 2);
  ASSERT_NE(second, std::string::npos);
  // Insert a COD with 5 levels after the second SOT segment and fix Psot.
  std::string cod("\xFF\x52\x00\x0C\x00\x00\x00\x01\x01\x05\x04\x04\x00\x01", 14);
  std::string s = data.substr(0, second + 12) + cod + data.substr(second + 12);
  uint32_t psot = (static_cast<uint8_t>(s[second + 6]) << 24) |
                  (static_cast<uint8_t>(s[second + 7]) << 16) |
                  (static_cast<uint8_t>(s[second + 8]) << 8) | static_cast<uint8_t>(s[second + 9]);
  if (psot != 0) {
    psot += 14;
    for (int i = 0; i < 4; ++i) s[second + 6 + i] = static_cast<char>(psot >> (24 - 8 * i));
  }
  EXPECT_EQ(decode(s), ref);
}

TEST(JPXStreamTest, PackedPacketHeadersFailTheImageWithoutOutputOfItsOwn) {
  // Packet headers gathered in a tile-part header (PPT) or the main header
  // (PPM) are not decoded: the image fails and its stream ends at once,
  // with one line through the error reporter that names no marker.
  std::string ppt("\xFF\x61\x00\x04\x00\x00", 6);
  std::string cs = codestream(3, 2, std::string(1, '\0'), ppt);
  std::string ppm = cs;
  ppm.insert(ppm.find("\xFF\x90"), std::string("\xFF\x60\x00\x04\x00\x00", 6));
  ppm.replace(ppm.find(ppt), ppt.size(), "");
  for (const std::string &data : {cs, ppm}) {
    testing::internal::CaptureStderr();
    std::string out = decode(data);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.find("PP"), std::string::npos) << err;
    EXPECT_NE(err.find("packet headers"), std::string::npos) << err;
  }
}

// A gray image of n x n tiles of 64 x 64 samples, one resolution, every
// packet empty (all samples 128); with failFirst the first tile-part names a
// tile beyond the count.
std::string tiledCodestream(uint32_t n, bool failFirst) {
  std::string s = "\xFF\x4F\xFF\x51";
  put16(s, 41);
  put16(s, 0);
  for (uint32_t v : {64 * n, 64 * n, 0u, 0u, 64u, 64u, 0u, 0u}) put32(s, v);
  put16(s, 1);
  put8(s, 7);
  put8(s, 1);
  put8(s, 1);
  s += "\xFF\x52";
  put16(s, 12);
  for (uint32_t v : {0u, 0u}) put8(s, v);
  put16(s, 1);
  for (uint32_t v : {0u, 0u, 4u, 4u, 0u, 1u}) put8(s, v);
  s += "\xFF\x5C";
  put16(s, 4);
  put8(s, 0x40);
  put8(s, 8 << 3);
  for (uint32_t t = 0; t < n * n; ++t) {
    s += "\xFF\x90";
    put16(s, 10);
    put16(s, failFirst && t == 0 ? 0xFFFF : t);
    put32(s, 12 + 2 + 1);
    put8(s, 0);
    put8(s, 1);
    s += std::string("\xFF\x93\x00", 3);
  }
  return s + "\xFF\xD9";
}

TEST(JPXStreamTest, TilesAreDecodedOneAtATimeIntoSamplesOfTheirPrecision) {
  // 16 x 16 tiles: only one tile's 32-bit samples exist at a time, and the
  // image keeps one byte per sample.
  JPXStream s(memStream(tiledCodestream(16, false)));
  std::string out = streamtest::readAll(&s);
  EXPECT_EQ(out, std::string(1024u * 1024, '\x80'));
  EXPECT_EQ(s.getPeakWorkSamples(), 64u * 64);
}

TEST(JPXStreamTest, AFailedCodestreamEndsAfterTheTilesItRead) {
  // 255 x 255 tiles of 64 x 64 samples whose first tile-part fails: the
  // stream ends at once instead of delivering 2.6 x 10^8 empty samples.
  JPXStream s(memStream(tiledCodestream(255, true)));
  s.reset();
  EXPECT_EQ(s.getWidth(), 255u * 64);
  EXPECT_EQ(s.readByte(), -1);
  s.close();
}

//------------------------------------------------------------------------
// boxes and image parameters

TEST(JPXStreamTest, BoxesAreReadAndKept) {
  const std::string cs = readFile("rgb8.j2k");
  // Two colour specifications: the higher precedence wins, equal keeps the
  // first.
  {
    JPXStream s(
        memStream(jp2::file(jp2::ihdr(37, 29, 3, 7) + jp2::colr(16, 1) + jp2::colr(17, 2), cs)));
    s.reset();
    EXPECT_EQ(s.getColorSpec().enumCS, 17u);
  }
  {
    JPXStream s(
        memStream(jp2::file(jp2::ihdr(37, 29, 3, 7) + jp2::colr(16, 0) + jp2::colr(17, 0), cs)));
    s.reset();
    EXPECT_EQ(s.getColorSpec().enumCS, 16u);
  }
  // CIELab of 7 bytes takes the defaults and D50; of 35 the values given.
  {
    JPXStream s(memStream(jp2::file(jp2::ihdr(37, 29, 3, 7) + jp2::colr(14), cs)));
    s.reset();
    const JPXColorSpec &c = s.getColorSpec();
    EXPECT_EQ(c.rl, 100u);
    EXPECT_EQ(c.ra, 255u);
    EXPECT_EQ(c.oa, 128u);
    EXPECT_EQ(c.ob, 96u);
    EXPECT_EQ(c.il, 0x443530u);
  }
  {
    std::string lab;
    for (uint32_t v : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) put32(lab, v);
    JPXStream s(memStream(jp2::file(jp2::ihdr(37, 29, 3, 7) + jp2::colr(14, 0, lab), cs)));
    s.reset();
    EXPECT_EQ(s.getColorSpec().rl, 1u);
    EXPECT_EQ(s.getColorSpec().il, 7u);
  }
  // Palette, component map and channel definitions are kept.
  {
    std::string boxes = jp2::ihdr(37, 29, 3, 7) + jp2::colr(16) +
                        jp2::pclr(2, {7, 0x8F, 0x7F}, {1, 0xFFFF, 0xFFFFFFFF, 200, 2, 3}) +
                        jp2::cmap({{0, 1, 0}, {0, 1, 1}, {0, 1, 2}}) +
                        jp2::cdef({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}});
    JPXStream s(memStream(jp2::file(boxes, cs)));
    s.reset();
    EXPECT_EQ(s.getNumComps(), 3u);
    ASSERT_TRUE(s.hasPalette());
    const JPXPalette &p = s.getPalette();
    EXPECT_EQ(p.nEntries, 2u);
    ASSERT_EQ(p.c.size(), 6u);
    EXPECT_EQ(p.c[0], 1);
    // A signed 16-bit column is sign-extended; a 128-bit column is read in
    // at most 4 bytes.
    EXPECT_EQ(p.c[1], -1);
    EXPECT_EQ(p.c[4], 2);
    ASSERT_TRUE(s.hasComponentMap());
    EXPECT_EQ(s.getComponentMap().pComp[2], 2);
    ASSERT_TRUE(s.hasChannelDefinition());
    EXPECT_EQ(s.getChannelDefinition().assoc[2], 3);
  }
}

TEST(JPXStreamTest, PalettesAreAppliedThroughTheComponentMap) {
  // A gray image's samples index a palette of 256 entries: (v, 255 - v,
  // v / 2) at 8 bits and v % 16 at 4 bits.
  const std::string cs = readFile("gray8.j2k");
  const std::string gray = decode(cs);
  ASSERT_EQ(gray.size(), 37u * 29);
  std::vector<uint32_t> values;
  for (uint32_t v = 0; v < 256; ++v) {
    for (uint32_t x : {v, 255 - v, v / 2, v % 16}) values.push_back(x);
  }
  std::string pal = jp2::pclr(256, {7, 7, 7, 3}, values);
  struct Case {
    std::string map;
    std::vector<int> columns;  // -1: the component itself
  };
  const Case cases[] = {
      {jp2::cmap({{0, 1, 0}, {0, 1, 1}, {0, 1, 2}}), {0, 1, 2}},
      {jp2::cmap({{0, 1, 1}, {0, 0, 0}}), {1, -1}},
      {jp2::cmap({{0, 1, 3}}), {3}},
  };
  for (const Case &c : cases) {
    std::string want;
    uint32_t bits = 0, acc = 0;
    for (char g : gray) {
      uint32_t v = static_cast<uint8_t>(g);
      for (int col : c.columns) {
        uint32_t x = col < 0 ? v : values[v * 4 + static_cast<uint32_t>(col)];
        uint32_t n = col == 3 ? 4 : 8;
        acc = (acc << n) | x;
        bits += n;
        if (bits >= 8) {
          bits -= 8;
          want += static_cast<char>(acc >> bits);
        }
      }
    }
    if (bits) want += static_cast<char>(acc << (8 - bits));
    JPXStream s(memStream(jp2::file(jp2::ihdr(37, 29, 1, 7) + jp2::colr(16) + pal + c.map, cs)));
    EXPECT_EQ(streamtest::readAll(&s), want) << c.columns.size();
  }
  // A map naming a palette column or component that is not there fails.
  for (const std::string &bad : {jp2::cmap({{0, 1, 4}}), jp2::cmap({{1, 1, 0}})})
    EXPECT_EQ(decode(jp2::file(jp2::ihdr(37, 29, 1, 7) + pal + bad, cs)), "");
  // The image parameters give the palette's depth.
  JPXStream s(memStream(jp2::file(
      jp2::ihdr(37, 29, 1, 7) + jp2::colr(16) + jp2::pclr(2, {3}, {1, 2}) + jp2::cmap({{0, 1, 0}}),
      cs)));
  int bpc = 0, mode = 0;
  s.getImageParameters(&bpc, &mode);
  EXPECT_EQ(bpc, 4);
  EXPECT_EQ(mode, 2);
}

TEST(JPXStreamTest, AnOpacityChannelIsDeliveredApartFromTheColour) {
  // Four components, the fourth opacity: found through the channel
  // definitions, or, in a bare codestream, only when the image says its
  // data carries a soft mask.
  const std::string cs = readFile("rgba.j2k");
  const std::string ref = readFile("rgba.ref");
  const size_t n = 37u * 29;
  ASSERT_EQ(ref.size(), 4 * n);
  std::string colour, opacity(ref, 3 * n, n);
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 3; ++c) colour += ref[c * n + i];
  const std::string jp2 = jp2::file(jp2::ihdr(37, 29, 4, 7) + jp2::colr(16) +
                                        jp2::cdef({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}}),
                                    cs);
  struct Case {
    const std::string *data;
    bool smaskInData;
    int want;
  };
  const Case cases[] = {{&jp2, false, 3}, {&cs, true, 3}, {&cs, false, -1}};
  for (const Case &c : cases) {
    JPXStream s(memStream(*c.data));
    int nChannels = 0;
    int found = s.findOpacityChannel(3, c.smaskInData, &nChannels);
    EXPECT_EQ(nChannels, 4);
    ASSERT_EQ(found, c.want);
    s.selectColourChannels(found, 3);
    std::unique_ptr<JPXStream> alpha(s.makeOpacityStream(found));
    // Either may be read first; the image is decoded once for both.
    if (c.smaskInData) {
      EXPECT_EQ(streamtest::readAll(&s), colour);
      if (found >= 0) {
        EXPECT_EQ(streamtest::readAll(alpha.get()), opacity);
      }
    } else {
      if (found >= 0) {
        EXPECT_EQ(streamtest::readAll(alpha.get()), opacity);
      }
      EXPECT_EQ(streamtest::readAll(&s), colour);
    }
    s.dropKeptImage();
    s.selectAllChannels();
    EXPECT_EQ(streamtest::readAll(&s).size(), 4 * n);
  }
}

TEST(JPXStreamTest, BadBoxesLeaveTheStreamEmpty) {
  const std::string cs = readFile("rgb8.j2k");
  std::string shortBox;
  put32(shortBox, 5);
  shortBox += "abcd";
  struct Case {
    const char *what;
    std::string data;
  };
  const Case cases[] = {
      {"compression type 6", jp2::file(jp2::ihdr(37, 29, 3, 7, 6), cs)},
      {"box length 5", shortBox + jp2::box("jp2c", cs)},
      {"64-bit length below 16",
       std::string("\x00\x00\x00\x01jp2c\x00\x00\x00\x00\x00\x00\x00\x08", 16) + cs},
      {"64-bit length above 32 bits",
       std::string("\x00\x00\x00\x01jp2c\x00\x00\x00\x01\x00\x00\x00\x10", 16) + cs},
      {"unknown enumerated space", jp2::file(jp2::ihdr(37, 29, 3, 7) + jp2::colr(2), cs)},
      {"CIELab of 11 bytes", jp2::file(jp2::ihdr(37, 29, 3, 7) + jp2::colr(14, 0, "abcd"), cs)},
      {"colr method 2 cut short", jp2::file(jp2::box("colr", std::string("\x02", 1)), cs)},
      {"component count unlike the header", jp2::file(jp2::ihdr(37, 29, 1, 7), cs)},
      {"bpcc of the wrong length", jp2::file(jp2::ihdr(37, 29, 3, 7) + jp2::box("bpcc", "ab"), cs)},
      {"palette longer than its box",
       jp2::file(jp2::box("pclr", std::string("\x10\x00\x01\x07\x01", 5)), cs)},
      {"no codestream", jp2::file(jp2::ihdr(37, 29, 3, 7), "").substr(0, 40)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.data), "");
  }
  // Sound variants of the same boxes decode.
  EXPECT_EQ(decode(jp2::box64("jp2c", cs)).size(), 37u * 29 * 3);
  EXPECT_EQ(decode(jp2::file(jp2::colrMethod(2, "icc-profile-bytes"), cs)).size(), 37u * 29 * 3);
}

TEST(JPXStreamTest, ImageParameters) {
  const std::string cs = readFile("rgb8.j2k");
  const std::string gray = readFile("prec12.j2k");
  struct Case {
    const char *what;
    std::string data;
    int bits, mode;
  };
  const Case cases[] = {
      {"sRGB and 8 bits", jp2::file(jp2::ihdr(37, 29, 3, 7) + jp2::colr(16), cs), 8, 2},
      {"gray space wins by precedence",
       jp2::file(jp2::ihdr(37, 29, 3, 7) + jp2::colr(16) + jp2::colr(17, 3), cs), 8, 1},
      {"CMYK", jp2::file(jp2::ihdr(37, 29, 3, 7) + jp2::colr(12), cs), 8, 3},
      {"bare codestream", cs, 8, 2},
      {"bare gray 12 bits", gray, 12, 1},
      // Bits 0xFF (components differ): the codestream answers.
      {"ihdr bits vary", jp2::file(jp2::ihdr(37, 29, 1, 0xFF) + jp2::colr(16), gray), 12, 1},
      {"no colour box", jp2::file(jp2::ihdr(37, 29, 1, 11), gray), 12, 1},
      {"nothing", "", -1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    JPXStream s(memStream(c.data));
    int bits = -1, mode = -1;
    s.getImageParameters(&bits, &mode);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(mode, c.mode);
  }
}

TEST(JPXStreamTest, FilterFactoryMakesTheDecoder) {
  PdfObject none;
  none.initNull();
  std::unique_ptr<Stream> s(makeDecodeFilter("JPXDecode", memStream(readFile("gray8.j2k")), &none));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getKind(), strJPX);
  EXPECT_EQ(streamtest::readAll(s.get()).size(), 37u * 29);
  EXPECT_EQ(s->getPostScriptFilter(3, ""), nullptr);
}

//------------------------------------------------------------------------
// packet headers and tag trees

TEST(JPXStreamTest, PassCounts) {
  struct Case {
    const char *bits;
    uint32_t passes;
  };
  const Case cases[] = {
      {"0", 1},
      {"10", 2},
      {"1100", 3},
      {"1101", 4},
      {"1110", 5},
      {"111100000", 6},
      {"111111110", 36},
      {"1111111110000000", 37},
      {"1111111111111111", 164},
  };
  for (const Case &c : cases) {
    JPXStreamTestPeer peer(bitBytes(c.bits));
    uint32_t n = 0;
    ASSERT_TRUE(peer.passes(&n)) << c.bits;
    EXPECT_EQ(n, c.passes) << c.bits;
  }
  // A code cut short fails.
  JPXStreamTestPeer cut(std::vector<uint8_t>{0xFF});
  uint32_t n;
  EXPECT_FALSE(cut.passes(&n));
}

TEST(JPXStreamTest, BitReaderSkipsStuffedBits) {
  // After 0xFF the next byte gives 7 bits.
  JPXStreamTestPeer peer({0xFF, 0x55, 0xAA});
  uint32_t v;
  ASSERT_TRUE(peer.bits(8, &v));
  EXPECT_EQ(v, 0xFFu);
  ASSERT_TRUE(peer.bits(7, &v));
  EXPECT_EQ(v, 0x55u);
  ASSERT_TRUE(peer.bits(8, &v));
  EXPECT_EQ(v, 0xAAu);
  EXPECT_FALSE(peer.bits(1, &v));
  // A header ending on 0xFF skips the byte after it.
  JPXStreamTestPeer end({0xFF, 0x00, 0x12});
  ASSERT_TRUE(end.bits(3, &v));
  EXPECT_EQ(end.finish(), 1u);
  EXPECT_EQ(end.pos(), 2u);
  // Otherwise nothing more is taken.
  JPXStreamTestPeer plain({0x80, 0x12});
  ASSERT_TRUE(plain.bits(1, &v));
  EXPECT_EQ(plain.finish(), 1u);
}

TEST(JPXStreamTest, TagTrees) {
  // One leaf first included in layer 2: its value grows to 2, then the bit 1.
  {
    JPXStreamTestPeer peer(bitBytes("001"));
    std::vector<JPXTagTreeNode> tree(1);
    uint32_t v;
    bool passed;
    for (uint32_t layer = 0; layer < 2; ++layer) {
      ASSERT_TRUE(peer.tagTree(tree, 1, 1, 0, 0, 0, layer, true, &v, &passed));
      EXPECT_FALSE(passed);
    }
    ASSERT_TRUE(peer.tagTree(tree, 1, 1, 0, 0, 0, 2, true, &v, &passed));
    EXPECT_TRUE(passed);
    EXPECT_EQ(v, 2u);
  }
  // Two leaves of values 1 and 3 under a root of 1, walked layer by layer.
  {
    JPXStreamTestPeer peer(bitBytes("011001"));
    std::vector<JPXTagTreeNode> tree(3);
    uint32_t v;
    bool passed;
    struct Step {
      uint32_t leaf, layer;
      bool passed;
    };
    const Step steps[] = {{0, 0, false}, {1, 0, false}, {0, 1, true},
                          {1, 1, false}, {1, 2, false}, {1, 3, true}};
    for (const Step &s : steps) {
      ASSERT_TRUE(peer.tagTree(tree, 2, 1, 1, s.leaf, 0, s.layer, true, &v, &passed));
      EXPECT_EQ(passed, s.passed) << "leaf " << s.leaf << " layer " << s.layer;
    }
    EXPECT_EQ(v, 3u);
  }
  // Without a limit the whole value is read: 4 zeros then a 1.
  {
    JPXStreamTestPeer peer(bitBytes("000011"));
    std::vector<JPXTagTreeNode> tree(1);
    uint32_t v;
    bool passed;
    ASSERT_TRUE(peer.tagTree(tree, 1, 1, 0, 0, 0, 0, false, &v, &passed));
    EXPECT_EQ(v, 4u);
  }
}

//------------------------------------------------------------------------
// wavelets

// The forward 5/3 transform of T.800 with symmetric extension.
void forward53(std::vector<int> &x, int i0) {
  int n = static_cast<int>(x.size());
  if (n == 1) {
    if (i0 & 1) x[0] *= 2;
    return;
  }
  auto m = [n](int k) { return k < 0 ? -k : k >= n ? 2 * (n - 1) - k : k; };
  int first = i0 & 1;
  for (int k = 1 - first; k < n; k += 2)
    x[k] -= static_cast<int>(std::floor((x[m(k - 1)] + x[m(k + 1)]) / 2.0));
  for (int k = first; k < n; k += 2)
    x[k] += static_cast<int>(std::floor((x[m(k - 1)] + x[m(k + 1)] + 2) / 4.0));
}

void forward97(std::vector<double> &x, int i0) {
  int n = static_cast<int>(x.size());
  if (n == 1) {
    if (i0 & 1) x[0] *= 2;
    return;
  }
  auto m = [n](int k) { return k < 0 ? -k : k >= n ? 2 * (n - 1) - k : k; };
  int low = i0 & 1, high = 1 - low;
  auto step = [&](int start, double f) {
    for (int k = start; k < n; k += 2) x[k] += f * (x[m(k - 1)] + x[m(k + 1)]);
  };
  step(high, -1.586134342059924);
  step(low, -0.052980118572961);
  step(high, 0.882911075530934);
  step(low, 0.443506852043971);
  for (int k = high; k < n; k += 2) x[k] *= 1.230174104914001;
  for (int k = low; k < n; k += 2) x[k] /= 1.230174104914001;
}

TEST(JPXStreamTest, InverseWaveletUndoesTheForwardTransform) {
  JPXTileComponent tc;
  for (int n = 1; n <= 9; ++n) {
    for (int i0 = 0; i0 < 4; ++i0) {
      SCOPED_TRACE(testing::Message() << "n " << n << " start " << i0);
      std::vector<int> orig;
      for (int k = 0; k < n; ++k) orig.push_back((k * 37 + 11) % 256 - 100);
      // 5/3: exact.
      std::vector<int> x = orig;
      forward53(x, i0);
      std::vector<int32_t> samples(x.begin(), x.end());
      tc.cp.transform = 1;
      JPXStream::inverseWavelet1D(&tc, samples.data(), 1, i0, i0 + n);
      EXPECT_EQ(std::vector<int>(samples.begin(), samples.end()), orig);
      // The same along a column.
      std::vector<int32_t> column(static_cast<size_t>(n) * 3, 0);
      for (int k = 0; k < n; ++k) column[static_cast<size_t>(k) * 3] = x[k];
      JPXStream::inverseWavelet1D(&tc, column.data(), 3, i0, i0 + n);
      for (int k = 0; k < n; ++k) EXPECT_EQ(column[static_cast<size_t>(k) * 3], orig[k]);
      // 9/7 in 16.16 fixed point: within a small fraction.
      std::vector<double> f(orig.begin(), orig.end());
      forward97(f, i0);
      std::vector<int32_t> fixed;
      for (double v : f) fixed.push_back(static_cast<int32_t>(std::lround(v * 65536)));
      tc.cp.transform = 0;
      JPXStream::inverseWavelet1D(&tc, fixed.data(), 1, i0, i0 + n);
      for (int k = 0; k < n; ++k) EXPECT_NEAR(fixed[k] / 65536.0, orig[k], 0.01);
    }
  }
  // One sample: halved at an odd start, unchanged at an even one.
  int32_t one = 10;
  tc.cp.transform = 1;
  JPXStream::inverseWavelet1D(&tc, &one, 1, 5, 6);
  EXPECT_EQ(one, 5);
  JPXStream::inverseWavelet1D(&tc, &one, 1, 4, 5);
  EXPECT_EQ(one, 5);
}

// The level shift in wide arithmetic: fraction bits dropped, the offset of
// an unsigned component added, the result clamped to the component's range.
int64_t wideLevelShift(int64_t v, uint32_t prec, bool sgned, bool reversible) {
  int shift = reversible ? 0 : std::clamp(28 - static_cast<int>(prec), 0, 16);
  int64_t half = int64_t{1} << (prec - 1);
  int64_t lo = sgned ? -half : 0, hi = sgned ? half - 1 : 2 * half - 1;
  return std::clamp((v >> shift) + (sgned ? 0 : half), lo, hi);
}

int64_t saturate32(int64_t v) {
  return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

TEST(JPXStreamTest, ComponentTransformsMatchWideArithmetic) {
  // Samples at and near the int32 limits, where sums in 32 bits overflow,
  // through both component transforms at the extreme precisions; a fourth
  // component takes only the level shift.
  const std::vector<int32_t> values = {
      0,      1,       -1,         3,         -3,        1000,          -1000,        65535,
      -65536, 1 << 30, -(1 << 30), INT32_MAX, INT32_MIN, INT32_MAX - 2, INT32_MIN + 3};
  std::vector<std::array<int32_t, 3>> triples;
  for (int32_t y : values)
    for (int32_t u : values)
      for (int32_t v : values) triples.push_back({y, u, v});
  for (bool reversible : {true, false}) {
    for (uint32_t prec : {1u, 8u, 12u, 16u, 30u, 31u}) {
      for (bool sgned : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << "reversible " << reversible << " prec " << prec << " signed " << sgned);
        JPXTile tile;
        tile.multiComp = 1;
        tile.tileComps.resize(4);
        for (JPXTileComponent &tc : tile.tileComps) {
          tc.prec = prec;
          tc.sgned = sgned;
          tc.cp.transform = reversible ? 1 : 0;
          tc.data.resize(triples.size());
        }
        for (size_t i = 0; i < triples.size(); ++i) {
          for (int c = 0; c < 3; ++c) tile.tileComps[c].data[i] = triples[i][c];
          tile.tileComps[3].data[i] = triples[i][1];
        }
        JPXStreamTestPeer peer({});
        ASSERT_TRUE(peer.componentTransform(&tile));
        for (size_t i = 0; i < triples.size(); ++i) {
          int64_t y = triples[i][0], u = triples[i][1], v = triples[i][2];
          int64_t out[3];
          if (reversible) {
            int64_t g = static_cast<int32_t>(y - ((u + v) >> 2));
            out[0] = saturate32(g + v);
            out[1] = g;
            out[2] = saturate32(g + u);
          } else {
            auto clampTo32 = [](double d) {
              return static_cast<int64_t>(std::clamp(d, -2147483648.0, 2147483647.0));
            };
            out[0] = clampTo32(y + 1.402 * v + 0.5);
            out[1] = clampTo32(y - 0.34413 * u - 0.71414 * v + 0.5);
            out[2] = clampTo32(y + 1.772 * u + 0.5);
          }
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(tile.tileComps[c].data[i], wideLevelShift(out[c], prec, sgned, reversible))
                << "component " << c << " samples " << y << " " << u << " " << v;
          }
          ASSERT_EQ(tile.tileComps[3].data[i], wideLevelShift(u, prec, sgned, reversible));
        }
      }
    }
  }
}

}  // namespace
