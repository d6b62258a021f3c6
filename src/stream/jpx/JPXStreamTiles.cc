// JPXStream: tile geometry, precincts, code-blocks and tag trees, the packet
// sequence of each progression order, and the packet headers.
#include <algorithm>
#include <tuple>

#include "stream/DecoderBudgets.h"
#include "stream/jpx/JPXStream.h"

namespace {

uint32_t ceilDivPow2(uint32_t a, uint32_t n) {
  return static_cast<uint32_t>((static_cast<uint64_t>(a) + ((static_cast<uint64_t>(1) << n) - 1)) >>
                               n);
}

// ceil((a - 2^(n-1)) / 2^n) for the high-pass bands, never below 0.
uint32_t bandBound(uint32_t a, uint32_t n) {
  uint64_t half = static_cast<uint64_t>(1) << (n - 1);
  if (a <= half) return 0;
  return static_cast<uint32_t>((a - half + (static_cast<uint64_t>(1) << n) - 1) >> n);
}

// Nodes of a tag tree over a x b leaves, and its top level.
uint64_t tagTreeSize(uint32_t a, uint32_t b, uint32_t *maxLevel) {
  uint32_t levels = 0;
  while ((static_cast<uint64_t>(1) << levels) < std::max(a, b)) ++levels;
  uint64_t n = 0;
  for (uint32_t l = 0; l <= levels; ++l)
    n += static_cast<uint64_t>(ceilDivPow2(a, l)) * ceilDivPow2(b, l);
  *maxLevel = levels;
  return n;
}

}  // namespace

bool JPXStream::setupTile(JPXTile *tile, uint32_t tileIdx) {
  const JPXImageInfo &im = img_;
  uint32_t col = tileIdx % im.nXTiles, row = tileIdx / im.nXTiles;
  tile->x0 = static_cast<uint32_t>(
      std::max<uint64_t>(im.xTileOffset + static_cast<uint64_t>(col) * im.xTileSize, im.xOffset));
  tile->y0 = static_cast<uint32_t>(
      std::max<uint64_t>(im.yTileOffset + static_cast<uint64_t>(row) * im.yTileSize, im.yOffset));
  tile->x1 = static_cast<uint32_t>(
      std::min<uint64_t>(im.xTileOffset + static_cast<uint64_t>(col + 1) * im.xTileSize, im.xSize));
  tile->y1 = static_cast<uint32_t>(
      std::min<uint64_t>(im.yTileOffset + static_cast<uint64_t>(row + 1) * im.yTileSize, im.ySize));
  if (tile->x1 <= tile->x0 || tile->y1 <= tile->y0) return false;
  tile->maxNDecompLevels = 0;
  for (auto &tc : tile->tileComps)
    tile->maxNDecompLevels = std::max(tile->maxNDecompLevels, tc.cp.nDecompLevels);
  uint64_t tileSamples = 0;

  for (auto &tc : tile->tileComps) {
    const JPXCodingParams &cp = tc.cp;
    uint32_t levels = cp.nDecompLevels;
    // Each band needs its quantisation step.
    uint32_t qs = cp.quantStyle & 0x1F;
    size_t needSteps = qs == 1 ? 1 : 3 * static_cast<size_t>(levels) + 1;
    if (cp.quantSteps.size() < needSteps) return false;

    tc.x0 = static_cast<uint32_t>((static_cast<uint64_t>(tile->x0) + tc.hSep - 1) / tc.hSep);
    tc.y0 = static_cast<uint32_t>((static_cast<uint64_t>(tile->y0) + tc.vSep - 1) / tc.vSep);
    tc.x1 = static_cast<uint32_t>((static_cast<uint64_t>(tile->x1) + tc.hSep - 1) / tc.hSep);
    tc.y1 = static_cast<uint32_t>((static_cast<uint64_t>(tile->y1) + tc.vSep - 1) / tc.vSep);
    tc.cbW = 1u << cp.codeBlockW;
    tc.cbH = 1u << cp.codeBlockH;
    // The decoded samples are kept at 1, 2 or 4 bytes by precision, in
    // bytes within the samples budget; a tile's 32-bit working samples,
    // made only while the tile is decoded, within their own.
    uint64_t w = tc.x1 - tc.x0, h = tc.y1 - tc.y0;
    samplesUsed_ += static_cast<int64_t>(w * h * (tc.prec <= 8 ? 1 : tc.prec <= 16 ? 2 : 4));
    if (static_cast<uint64_t>(samplesUsed_) > getDecoderBudgets().jpxSamples) return false;
    tileSamples += w * h;
    if (tileSamples > JPXBudgets::kMaxTileSamples) return false;

    tc.resLevels.resize(levels + 1);
    for (uint32_t r = 0; r <= levels; ++r) {
      JPXResolution &res = tc.resLevels[r];
      uint32_t n = levels - r;  // decompositions below this resolution
      res.precinctWidth = cp.precinctSizes[r] & 0x0F;
      res.precinctHeight = cp.precinctSizes[r] >> 4;
      if (!(cp.style & 1)) res.precinctWidth = res.precinctHeight = 15;
      res.x0 = ceilDivPow2(tc.x0, n);
      res.y0 = ceilDivPow2(tc.y0, n);
      res.x1 = ceilDivPow2(tc.x1, n);
      res.y1 = ceilDivPow2(tc.y1, n);
      int nBands = r == 0 ? 1 : 3;
      if (r == 0) {
        res.bx0[0] = res.x0;
        res.by0[0] = res.y0;
        res.bx1[0] = res.x1;
        res.by1[0] = res.y1;
      } else {
        // The bands of decomposition level n + 1: HL, LH, HH.
        uint32_t nb = n + 1;
        for (int b = 0; b < 3; ++b) {
          bool shiftX = b != 1, shiftY = b != 0;
          res.bx0[b] = shiftX ? bandBound(tc.x0, nb) : ceilDivPow2(tc.x0, nb);
          res.bx1[b] = shiftX ? bandBound(tc.x1, nb) : ceilDivPow2(tc.x1, nb);
          res.by0[b] = shiftY ? bandBound(tc.y0, nb) : ceilDivPow2(tc.y0, nb);
          res.by1[b] = shiftY ? bandBound(tc.y1, nb) : ceilDivPow2(tc.y1, nb);
        }
      }

      // Precincts on the resolution's grid; in the bands they are half as
      // large above resolution 0.
      uint32_t ppx = res.precinctWidth, ppy = res.precinctHeight;
      res.nPrecinctsX = res.x1 > res.x0 ? ceilDivPow2(res.x1, ppx) - (res.x0 >> ppx) : 0;
      res.nPrecinctsY = res.y1 > res.y0 ? ceilDivPow2(res.y1, ppy) - (res.y0 >> ppy) : 0;
      uint64_t nPrecincts = static_cast<uint64_t>(res.nPrecinctsX) * res.nPrecinctsY;
      recordsUsed_ += static_cast<int64_t>(nPrecincts * (1 + nBands));
      if (recordsUsed_ > JPXBudgets::kMaxRecords) return false;
      res.precincts.resize(static_cast<size_t>(nPrecincts));
      uint32_t bppx = r == 0 ? ppx : ppx - 1, bppy = r == 0 ? ppy : ppy - 1;
      uint32_t cbwExp = std::min(cp.codeBlockW, bppx), cbhExp = std::min(cp.codeBlockH, bppy);
      uint32_t cbw = 1u << cbwExp, cbh = 1u << cbhExp;
      for (uint32_t py = 0; py < res.nPrecinctsY; ++py) {
        for (uint32_t px = 0; px < res.nPrecinctsX; ++px) {
          JPXPrecinct &pre = res.precincts[static_cast<size_t>(py) * res.nPrecinctsX + px];
          uint64_t kx = (res.x0 >> ppx) + px, ky = (res.y0 >> ppy) + py;
          pre.x0 = static_cast<uint32_t>(std::max<uint64_t>(res.x0, kx << ppx));
          pre.y0 = static_cast<uint32_t>(std::max<uint64_t>(res.y0, ky << ppy));
          pre.x1 = static_cast<uint32_t>(std::min<uint64_t>(res.x1, (kx + 1) << ppx));
          pre.y1 = static_cast<uint32_t>(std::min<uint64_t>(res.y1, (ky + 1) << ppy));
          pre.subbands.resize(nBands);
          for (int b = 0; b < nBands; ++b) {
            JPXSubband &sb = pre.subbands[b];
            sb.x0 = static_cast<uint32_t>(std::clamp<uint64_t>(kx << bppx, res.bx0[b], res.bx1[b]));
            sb.x1 = static_cast<uint32_t>(
                std::clamp<uint64_t>((kx + 1) << bppx, res.bx0[b], res.bx1[b]));
            sb.y0 = static_cast<uint32_t>(std::clamp<uint64_t>(ky << bppy, res.by0[b], res.by1[b]));
            sb.y1 = static_cast<uint32_t>(
                std::clamp<uint64_t>((ky + 1) << bppy, res.by0[b], res.by1[b]));
            if (sb.x1 <= sb.x0 || sb.y1 <= sb.y0) continue;
            sb.nXCBs = ((sb.x1 + cbw - 1) >> cbwExp) - (sb.x0 >> cbwExp);
            sb.nYCBs = ((sb.y1 + cbh - 1) >> cbhExp) - (sb.y0 >> cbhExp);
            uint64_t nCBs = static_cast<uint64_t>(sb.nXCBs) * sb.nYCBs;
            uint64_t nNodes = tagTreeSize(sb.nXCBs, sb.nYCBs, &sb.maxTTLevel);
            recordsUsed_ += static_cast<int64_t>(nCBs + 2 * nNodes);
            if (recordsUsed_ > JPXBudgets::kMaxRecords) return false;
            sb.inclusion.assign(static_cast<size_t>(nNodes), JPXTagTreeNode());
            sb.zeroBitPlane.assign(static_cast<size_t>(nNodes), JPXTagTreeNode());
            sb.cbs.resize(static_cast<size_t>(nCBs));
            for (uint32_t j = 0; j < sb.nYCBs; ++j) {
              for (uint32_t i = 0; i < sb.nXCBs; ++i) {
                JPXCodeBlock &cb = sb.cbs[static_cast<size_t>(j) * sb.nXCBs + i];
                uint64_t cx = static_cast<uint64_t>((sb.x0 >> cbwExp) + i) << cbwExp;
                uint64_t cy = static_cast<uint64_t>((sb.y0 >> cbhExp) + j) << cbhExp;
                cb.x0 = static_cast<uint32_t>(std::max<uint64_t>(cx, sb.x0));
                cb.y0 = static_cast<uint32_t>(std::max<uint64_t>(cy, sb.y0));
                cb.x1 = static_cast<uint32_t>(std::min<uint64_t>(cx + cbw, sb.x1));
                cb.y1 = static_cast<uint32_t>(std::min<uint64_t>(cy + cbh, sb.y1));
              }
            }
          }
        }
      }
    }
  }
  if (!buildPacketSequence(tile)) return false;
  tile->init = true;
  return true;
}

// The packets of the tile in the order of its progression, or of its
// progression changes: each change runs one order over a range of
// resolutions, components and layers, and a packet that an earlier one has
// sent (or whose layer below is not sent yet) is passed over.  Components
// that lack a resolution have no packets for it.
bool JPXStream::buildPacketSequence(JPXTile *tile) {
  uint32_t nComps = static_cast<uint32_t>(tile->tileComps.size());
  uint64_t nPrecincts = 0;
  for (auto &tc : tile->tileComps)
    for (auto &res : tc.resLevels) nPrecincts += res.precincts.size();
  uint64_t total = nPrecincts * tile->nLayers;
  if (!tile->packetsCounted) {
    packetsUsed_ += static_cast<int64_t>(total);
    tile->packetsCounted = true;
  }
  if (packetsUsed_ > JPXBudgets::kMaxPackets) return false;
  std::vector<JPXPacketPos> &seq = tile->packets;
  seq.clear();
  seq.reserve(static_cast<size_t>(total));
  uint32_t maxRes = tile->maxNDecompLevels;

  // Layers sent so far per precinct, indexed from each (component,
  // resolution) pair's first precinct.
  std::vector<size_t> firstPrecinct;
  std::vector<uint16_t> sent(static_cast<size_t>(nPrecincts), 0);
  size_t nextIdx = 0;
  for (auto &tc : tile->tileComps) {
    for (uint32_t r = 0; r <= maxRes; ++r) {
      firstPrecinct.push_back(nextIdx);
      if (r < tc.resLevels.size()) nextIdx += tc.resLevels[r].precincts.size();
    }
  }
  auto add = [&](uint32_t l, uint32_t r, uint32_t c, uint32_t p) {
    uint16_t &done = sent[firstPrecinct[static_cast<size_t>(c) * (maxRes + 1) + r] + p];
    if (done != l) return;
    ++done;
    seq.push_back({static_cast<uint16_t>(l), static_cast<uint8_t>(r), static_cast<uint16_t>(c), p});
  };
  auto precinctsOf = [&](uint32_t c, uint32_t r) -> uint32_t {
    const JPXTileComponent &tc = tile->tileComps[c];
    return r < tc.resLevels.size() ? static_cast<uint32_t>(tc.resLevels[r].precincts.size()) : 0;
  };

  std::vector<JPXProgressionChange> changes = tile->progChanges;
  if (changes.empty())
    changes.push_back({0, 0, tile->nLayers, maxRes + 1, nComps, tile->progOrder});
  for (const JPXProgressionChange &pc : changes) {
    uint32_t r0 = pc.resStart, r1 = std::min(pc.resEnd, maxRes + 1);
    uint32_t c0 = pc.compStart, c1 = std::min(pc.compEnd, nComps);
    uint32_t layers = std::min(pc.layerEnd, tile->nLayers);
    if (r0 >= r1 || c0 >= c1 || layers == 0) continue;
    // Each change walks at most every packet of the tile.
    packetOrderSteps_ += static_cast<int64_t>(total) + 1;
    if (packetOrderSteps_ > JPXBudgets::kMaxPacketOrderSteps) return false;
    switch (pc.order) {
      case 0:  // LRCP
        for (uint32_t l = 0; l < layers; ++l)
          for (uint32_t r = r0; r < r1; ++r)
            for (uint32_t c = c0; c < c1; ++c)
              for (uint32_t p = 0; p < precinctsOf(c, r); ++p) add(l, r, c, p);
        continue;
      case 1:  // RLCP
        for (uint32_t r = r0; r < r1; ++r)
          for (uint32_t l = 0; l < layers; ++l)
            for (uint32_t c = c0; c < c1; ++c)
              for (uint32_t p = 0; p < precinctsOf(c, r); ++p) add(l, r, c, p);
        continue;
      default:
        break;
    }

    // Position-driven orders: each precinct is visited at the first point
    // of the reference grid inside the tile where it starts.
    struct Visit {
      uint64_t y, x;
      uint32_t c = 0, r = 0, p = 0;
    };
    std::vector<Visit> visits;
    for (uint32_t c = c0; c < c1; ++c) {
      const JPXTileComponent &tc = tile->tileComps[c];
      uint32_t levels = tc.cp.nDecompLevels;
      for (uint32_t r = r0; r < std::min<uint32_t>(r1, static_cast<uint32_t>(tc.resLevels.size()));
           ++r) {
        const JPXResolution &res = tc.resLevels[r];
        uint32_t n = levels - r;
        for (uint32_t py = 0; py < res.nPrecinctsY; ++py) {
          uint64_t y = tile->y0;
          if (py > 0 || (res.y0 & ((1u << res.precinctHeight) - 1)) == 0)
            y = std::max<uint64_t>(tile->y0,
                                   (((static_cast<uint64_t>(res.y0) >> res.precinctHeight) + py)
                                    << (res.precinctHeight + n)) *
                                       tc.vSep);
          for (uint32_t px = 0; px < res.nPrecinctsX; ++px) {
            uint64_t x = tile->x0;
            if (px > 0 || (res.x0 & ((1u << res.precinctWidth) - 1)) == 0)
              x = std::max<uint64_t>(tile->x0,
                                     (((static_cast<uint64_t>(res.x0) >> res.precinctWidth) + px)
                                      << (res.precinctWidth + n)) *
                                         tc.hSep);
            visits.push_back({y, x, c, r, py * res.nPrecinctsX + px});
          }
        }
      }
    }
    switch (pc.order) {
      case 2:  // RPCL
        std::stable_sort(visits.begin(), visits.end(), [](const Visit &a, const Visit &b) {
          return std::tie(a.r, a.y, a.x, a.c) < std::tie(b.r, b.y, b.x, b.c);
        });
        break;
      case 3:  // PCRL
        std::stable_sort(visits.begin(), visits.end(), [](const Visit &a, const Visit &b) {
          return std::tie(a.y, a.x, a.c, a.r) < std::tie(b.y, b.x, b.c, b.r);
        });
        break;
      default:  // CPRL
        std::stable_sort(visits.begin(), visits.end(), [](const Visit &a, const Visit &b) {
          return std::tie(a.c, a.y, a.x, a.r) < std::tie(b.c, b.y, b.x, b.r);
        });
        break;
    }
    for (const Visit &v : visits)
      for (uint32_t l = 0; l < layers; ++l) add(l, v.r, v.c, v.p);
  }
  return true;
}

bool JPXStream::readTilePartData(JPXTile *tile, uint32_t, uint64_t tilePartLen, bool) {
  uint64_t bytesLeft = tilePartLen;
  while (bytesLeft > 0 && tile->nextPacket < tile->packets.size()) {
    if (!readPacket(tile, tile->packets[tile->nextPacket], &bytesLeft, false)) {
      // The rest of the tile's data is lost; what was read is kept.
      tile->done = true;
      return false;
    }
    ++tile->nextPacket;
  }
  return true;
}

//------------------------------------------------------------------------
// packet headers

void JPXStream::startBitBuf(uint64_t byteCount) {
  bitBuf_ = 0;
  bitBufLen_ = 0;
  bitBufSkip_ = false;
  byteCount_ = byteCount;
}

bool JPXStream::readBits(int n, uint32_t *x) {
  while (bitBufLen_ < n) {
    if (byteCount_ == 0 || pos_ >= end_) return false;
    uint32_t c = in_[pos_++];
    --byteCount_;
    // After 0xFF the top bit of the next byte is a stuffed 0.
    if (bitBufSkip_) {
      bitBuf_ = (bitBuf_ << 7) | (c & 0x7F);
      bitBufLen_ += 7;
    } else {
      bitBuf_ = (bitBuf_ << 8) | c;
      bitBufLen_ += 8;
    }
    bitBufSkip_ = c == 0xFF;
  }
  bitBufLen_ -= n;
  *x = static_cast<uint32_t>((bitBuf_ >> bitBufLen_) & ((static_cast<uint64_t>(1) << n) - 1));
  return true;
}

uint64_t JPXStream::finishBitBuf() {
  if (bitBufSkip_ && byteCount_ > 0 && pos_ < end_) {
    ++pos_;
    --byteCount_;
  }
  bitBufLen_ = 0;
  bitBufSkip_ = false;
  return byteCount_;
}

// The number of coding passes: 0 -> 1, 10 -> 2, 11xx -> 3 + xx (xx < 3),
// 1111 xxxxx -> 6 + xxxxx (< 31), 1111 11111 xxxxxxx -> 37 + xxxxxxx.
bool JPXStream::readPassCount(uint32_t *passes) {
  uint32_t v = 0;
  if (!readBits(1, &v)) return false;
  if (!v) return *passes = 1, true;
  if (!readBits(1, &v)) return false;
  if (!v) return *passes = 2, true;
  if (!readBits(2, &v)) return false;
  if (v < 3) return *passes = 3 + v, true;
  if (!readBits(5, &v)) return false;
  if (v < 31) return *passes = 6 + v, true;
  if (!readBits(7, &v)) return false;
  *passes = 37 + v;
  return true;
}

// Decodes the tag tree's value at leaf (cbX, cbY) as far as it is at most
// limit (or completely when not limited).  passed: the leaf's value is
// known and at most the limit.
bool JPXStream::readTagTree(std::vector<JPXTagTreeNode> &tree, uint32_t nXCBs, uint32_t nYCBs,
                            uint32_t maxLevel, uint32_t cbX, uint32_t cbY, uint32_t limit,
                            bool limited, uint32_t *value, bool *passed) {
  // A zero bit-plane count beyond this cannot be met: the value read
  // without a limit stops there.  (With a limit the layer bounds it.)
  constexpr uint32_t kMaxValue = 255;
  // Level offsets, root first.
  uint64_t offset = 0;
  uint32_t lowest = 0;
  *passed = false;
  for (int l = static_cast<int>(maxLevel); l >= 0; --l) {
    uint32_t w = static_cast<uint32_t>(
        (static_cast<uint64_t>(nXCBs) + (static_cast<uint64_t>(1) << l) - 1) >> l);
    uint32_t h = static_cast<uint32_t>(
        (static_cast<uint64_t>(nYCBs) + (static_cast<uint64_t>(1) << l) - 1) >> l);
    JPXTagTreeNode &node =
        tree[static_cast<size_t>(offset + static_cast<uint64_t>(cbY >> l) * w + (cbX >> l))];
    if (node.value < lowest) node.value = lowest;
    while (!node.finished && (!limited || node.value <= limit)) {
      uint32_t bit = 0;
      if (!readBits(1, &bit)) return false;
      if (bit) {
        node.finished = true;
      } else if (++node.value > kMaxValue && !limited) {
        return false;
      }
    }
    lowest = node.value;
    if (!node.finished) {
      *value = node.value;
      return true;
    }
    offset += static_cast<uint64_t>(w) * h;
  }
  *value = lowest;
  *passed = !limited || lowest <= limit;
  return true;
}

bool JPXStream::readPacket(JPXTile *tile, const JPXPacketPos &pp, uint64_t *bytesLeft, bool) {
  // An SOP marker segment before the packet is skipped.
  if (*bytesLeft >= 6 && end_ - pos_ >= 6 && in_[pos_] == 0xFF && in_[pos_ + 1] == 0x91) {
    pos_ += 6;
    *bytesLeft -= 6;
  }
  JPXTileComponent &tc = tile->tileComps[pp.comp];
  JPXResolution &res = tc.resLevels[pp.res];
  JPXPrecinct &pre = res.precincts[pp.precinct];
  startBitBuf(*bytesLeft);
  pieces_.clear();
  uint32_t present = 0;
  if (!readBits(1, &present)) return false;
  // The most passes a block can use: three per bit-plane of a 32-bit value.
  constexpr uint32_t kMaxPasses = 3 * 40;
  for (auto &sb : pre.subbands) {
    for (uint32_t j = 0; j < sb.nYCBs; ++j) {
      for (uint32_t i = 0; i < sb.nXCBs; ++i) {
        JPXCodeBlock &cb = sb.cbs[static_cast<size_t>(j) * sb.nXCBs + i];
        cb.included = false;
        cb.nPasses = 0;
        cb.dataLen = 0;
        if (!present || cb.x1 <= cb.x0 || cb.y1 <= cb.y0) continue;
        uint32_t bit = 0;
        if (!cb.seen) {
          uint32_t v = 0;
          bool passed;
          if (!readTagTree(sb.inclusion, sb.nXCBs, sb.nYCBs, sb.maxTTLevel, i, j, pp.layer, true,
                           &v, &passed))
            return false;
          cb.included = passed;
        } else {
          if (!readBits(1, &bit)) return false;
          cb.included = bit != 0;
        }
        if (!cb.included) continue;
        if (!cb.seen) {
          uint32_t v = 0;
          bool passed;
          if (!readTagTree(sb.zeroBitPlane, sb.nXCBs, sb.nYCBs, sb.maxTTLevel, i, j, 0, false, &v,
                           &passed))
            return false;
          cb.zeroBitPlanes = v;
        }
        uint32_t passes = 0;
        if (!readPassCount(&passes)) return false;
        cb.nPasses = passes;
        // Lblock, then each codeword segment's byte count in
        // Lblock + floor(log2(its passes in this packet)) bits.
        for (;;) {
          if (!readBits(1, &bit)) return false;
          if (!bit) break;
          ++cb.lBlock;
          if (cb.lBlock > 32) return false;
        }
        uint32_t style = tc.cp.codeBlockStyle;
        uint32_t p = cb.totalPasses;
        for (uint32_t left = passes; left > 0;) {
          uint32_t n = 0;
          bool ends = false;
          while (n < left && !ends) ends = codeBlockPassEndsSegment(style, p + n++);
          uint32_t log2Passes = 0;
          while ((2u << log2Passes) <= n) ++log2Passes;
          uint32_t nBits = cb.lBlock + log2Passes;
          if (nBits > 32) return false;
          uint32_t len = 0;
          if (!readBits(static_cast<int>(nBits), &len)) return false;
          pieces_.push_back({&cb, len, ends});
          cb.dataLen += len;
          p += n;
          left -= n;
        }
      }
    }
  }
  *bytesLeft = finishBitBuf();
  // An EPH marker after the header is skipped.
  if (*bytesLeft >= 2 && end_ - pos_ >= 2 && in_[pos_] == 0xFF && in_[pos_ + 1] == 0x92) {
    pos_ += 2;
    *bytesLeft -= 2;
  }
  // The code-block data, in the same order.
  const JPXCodeBlock *last = nullptr;
  for (const JPXPacketPiece &piece : pieces_) {
    JPXCodeBlock &cb = *piece.cb;
    if (&cb != last) {
      cb.seen = true;
      cb.totalPasses = std::min(kMaxPasses, cb.totalPasses + cb.nPasses);
      last = &cb;
    }
    uint64_t avail = std::min<uint64_t>(*bytesLeft, end_ - pos_);
    bool whole = piece.len <= avail;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(piece.len, avail));
    cb.data.insert(cb.data.end(), in_.begin() + pos_, in_.begin() + pos_ + n);
    if (cb.segOpen) {
      cb.segLens.back() += n;
    } else {
      cb.segLens.push_back(n);
    }
    cb.segOpen = !piece.ends;
    pos_ += n;
    *bytesLeft -= n;
    // Data that ends early ends the tile.
    if (!whole) return false;
  }
  return true;
}
