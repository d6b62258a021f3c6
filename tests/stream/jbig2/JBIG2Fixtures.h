// The JBIG2 fixtures of tests/fixtures/jbig2, built in code: each builder
// gives the bytes of one embedded JBIG2 stream (and its globals where it has
// them).  The committed files are these bytes, and their PBM images were made
// from them by jbig2dec (tests/fixtures/jbig2/make.sh).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/JBIG2Writer.h"

namespace jbig2fixtures {

using testsupport::BitImage;
using testsupport::MQEncoder;
using testsupport::put16;
using testsupport::put32;
using testsupport::put8;
using testsupport::segment;

constexpr int kNominalAT[8] = {3, -1, -3, -1, 2, -2, -2, -2};

// A page picture with detail for every context and repeated rows for
// typical prediction.
inline BitImage picture(int w, int h) {
  BitImage b(w, h);
  for (int y = 0; y < h; ++y) {
    int sy = (y / 3) * 3 == y - 1 ? y - 1 : y;  // every third row repeats
    for (int x = 0; x < w; ++x) {
      int v = ((x * 7 + sy * 3) % 11 < 4) ^ (((x / 5) + (sy / 4)) % 3 == 0);
      if (y >= h - 4) v = 0;  // white rows at the bottom
      b.set(x, y, v);
    }
  }
  return b;
}

// An immediate generic region of the picture with the given template.
inline std::string genericStream(int templ, bool tpgd, const int *at) {
  const int w = 61, h = 23;
  BitImage img = picture(w, h);
  std::string data = testsupport::regionInfo(w, h, 2, 1, 0);
  put8(data, static_cast<uint32_t>((templ << 1) | (tpgd ? 8 : 0)));
  int n = templ == 0 ? 4 : 1;
  for (int i = 0; i < 2 * n; ++i) put8(data, static_cast<uint32_t>(at[i]));
  MQEncoder enc;
  MQEncoder::Contexts cx(1 << 16);
  testsupport::encodeGeneric(enc, cx, img, templ, tpgd, at);
  data += testsupport::bytesOf(enc.finish());
  return segment(0, 48, testsupport::pageInfo(w + 4, h + 2)) + segment(1, 38, data) +
         segment(2, 49, "");
}

// A generic region, then two refinements of the page itself: the whole page
// with template 0 and AT pixels, and a window at the page's origin refined to
// its mirror image with template 1, both replacing what they cover.
inline BitImage refinementTarget(const BitImage &base) {
  BitImage target = base;
  for (int x = 4; x < 20; ++x) target.set(x, 5, 1);
  for (int y = 0; y < target.h; ++y) target.set(25, y, 0);
  return target;
}

inline std::string refinementStream() {
  const int w = 30, h = 12;
  BitImage base = picture(w, h);
  BitImage target = refinementTarget(base);
  std::string s = segment(0, 48, testsupport::pageInfo(w, h));

  std::string gen = testsupport::regionInfo(w, h, 0, 0, 0);
  put8(gen, 0);
  for (int v : kNominalAT) put8(gen, static_cast<uint32_t>(v));
  MQEncoder e1;
  MQEncoder::Contexts c1(1 << 16);
  testsupport::encodeGeneric(e1, c1, base, 0, false, kNominalAT);
  gen += testsupport::bytesOf(e1.finish());
  s += segment(1, 38, gen);

  const int rat[4] = {-1, -1, -1, -1};
  std::string ref = testsupport::regionInfo(w, h, 0, 0, 4);
  put8(ref, 0);
  for (int v : rat) put8(ref, static_cast<uint32_t>(v));
  MQEncoder e2;
  MQEncoder::Contexts c2(1 << 13);
  testsupport::encodeRefinement(e2, c2, target, base, 0, 0, 0, rat);
  ref += testsupport::bytesOf(e2.finish());
  s += segment(2, 42, ref);

  BitImage window(10, 6), mirrored(10, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) window.set(x, y, target.get(x, y));
  }
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) mirrored.set(x, y, window.get(9 - x, y));
  }
  std::string own = testsupport::regionInfo(10, 6, 0, 0, 4);
  put8(own, 1);
  MQEncoder e3;
  MQEncoder::Contexts c3(1 << 10);
  testsupport::encodeRefinement(e3, c3, mirrored, window, 0, 0, 1, nullptr);
  own += testsupport::bytesOf(e3.finish());
  s += segment(3, 42, own);
  return s + segment(4, 49, "");
}

inline std::vector<BitImage> glyphs() {
  return {BitImage::parse({".##.", "#..#", "####", "#..#", "#..#"}),
          BitImage::parse({"###.", "#..#", "###.", "#..#", "###."}),
          BitImage::parse({"#...#", "##.##", "#.#.#", "#...#"})};
}

// A symbol dictionary of the three glyphs (two height classes), coded with
// generic template 0, all exported.
inline std::string symbolDict(uint32_t number) {
  std::vector<BitImage> g = glyphs();
  std::string d;
  put16(d, 0);  // arithmetic, generic template 0
  for (int v : kNominalAT) put8(d, static_cast<uint32_t>(v));
  put32(d, 3);
  put32(d, 3);
  MQEncoder enc;
  MQEncoder::Contexts gen(1 << 16), iadh(512), iadw(512), iaex(512);
  // Class of height 4: glyph 2; class of height 5: glyphs 0 and 1.
  enc.encodeInteger(iadh, 4);
  enc.encodeInteger(iadw, 5);
  testsupport::encodeGeneric(enc, gen, g[2], 0, false, kNominalAT);
  enc.encodeOOB(iadw);
  enc.encodeInteger(iadh, 1);
  enc.encodeInteger(iadw, 4);
  testsupport::encodeGeneric(enc, gen, g[0], 0, false, kNominalAT);
  enc.encodeInteger(iadw, 0);
  testsupport::encodeGeneric(enc, gen, g[1], 0, false, kNominalAT);
  enc.encodeOOB(iadw);
  enc.encodeInteger(iaex, 0);
  enc.encodeInteger(iaex, 3);
  d += testsupport::bytesOf(enc.finish());
  return segment(number, 0, d);
}

// Symbol numbers in the dictionary: glyph 2 first (its class came first).
struct Placement {
  int stripT, tOffset, s, id;
};

// A text region placing symbols in two strips of two rows, bottom-left
// corner, OR.
inline std::string textRegion(uint32_t number, uint32_t dict) {
  const std::vector<Placement> strips[2] = {{{6, 0, 1, 1}, {6, 1, 7, 2}, {6, 0, 14, 0}},
                                            {{14, 1, 3, 0}, {14, 0, 9, 2}}};
  const int widths[3] = {5, 4, 4};
  std::string d = testsupport::regionInfo(24, 16, 3, 2, 0);
  put16(d, 1 << 2);  // arithmetic, log strips 1, bottom-left, OR
  put32(d, 5);
  MQEncoder enc;
  MQEncoder::Contexts iadt(512), iafs(512), iads(512), iait(512), iaid(1 << 3);
  enc.encodeInteger(iadt, 0);
  int t = 0, firstS = 0;
  for (const auto &strip : strips) {
    enc.encodeInteger(iadt, (strip[0].stripT - t) / 2);
    t = strip[0].stripT;
    enc.encodeInteger(iafs, strip[0].s - firstS);
    firstS = strip[0].s;
    int s = 0;
    for (size_t i = 0; i < strip.size(); ++i) {
      if (i > 0) enc.encodeInteger(iads, strip[i].s - s);
      enc.encodeInteger(iait, strip[i].tOffset);
      enc.encodeSymbolId(iaid, 2, static_cast<uint32_t>(strip[i].id));
      s = strip[i].s + widths[strip[i].id] - 1;
    }
    enc.encodeOOB(iads);
  }
  d += testsupport::bytesOf(enc.finish());
  return segment(number, 6, d, {dict});
}

inline std::string textStream() {
  return segment(0, 48, testsupport::pageInfo(30, 20)) + symbolDict(1) + textRegion(2, 1) +
         segment(3, 49, "");
}

// The same page with the dictionary in the globals stream.
inline std::string textGlobals() {
  return symbolDict(1);
}
inline std::string textPageStream() {
  return segment(2, 48, testsupport::pageInfo(30, 20)) + textRegion(3, 1) + segment(4, 49, "");
}

// Four 4 x 4 patterns and a 5 x 3 halftone grid drawing them by gray value.
inline std::string halftoneStream() {
  const char *pats[4][4] = {{"....", "....", "....", "...."},
                            {"....", ".#..", "....", "...."},
                            {"....", ".##.", ".##.", "...."},
                            {"####", "#..#", "#..#", "####"}};
  BitImage collective(16, 4);
  for (int p = 0; p < 4; ++p) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) collective.set(p * 4 + x, y, pats[p][y][x] == '#');
    }
  }
  std::string pd;
  put8(pd, 0);
  put8(pd, 4);
  put8(pd, 4);
  put32(pd, 3);
  MQEncoder e1;
  MQEncoder::Contexts c1(1 << 16);
  const int pat[8] = {-4, 0, -3, -1, 2, -2, -2, -2};
  testsupport::encodeGeneric(e1, c1, collective, 0, false, pat);
  pd += testsupport::bytesOf(e1.finish());

  const int gw = 5, gh = 3;
  const int gray[gh][gw] = {{0, 1, 2, 3, 2}, {3, 3, 1, 0, 1}, {2, 0, 3, 1, 2}};
  std::string hd = testsupport::regionInfo(22, 14, 1, 1, 0);
  put8(hd, 0);  // arithmetic, template 0, no skip, OR, default 0
  put32(hd, gw);
  put32(hd, gh);
  put32(hd, 256);  // grid origin (1, 1)
  put32(hd, 256);
  put16(hd, 4 * 256);
  put16(hd, 0);
  MQEncoder e2;
  MQEncoder::Contexts c2(1 << 16);
  const int gat[8] = {3, -1, -3, -1, 2, -2, -2, -2};
  for (int j = 1; j >= 0; --j) {
    BitImage plane(gw, gh);
    for (int m = 0; m < gh; ++m) {
      for (int n = 0; n < gw; ++n) {
        int g = gray[m][n];
        plane.set(n, m, ((g >> j) & 1) ^ ((g >> (j + 1)) & 1));
      }
    }
    testsupport::encodeGeneric(e2, c2, plane, 0, false, gat);
  }
  hd += testsupport::bytesOf(e2.finish());
  return segment(0, 48, testsupport::pageInfo(24, 16)) + segment(1, 16, pd) +
         segment(2, 22, hd, {1}) + segment(3, 49, "");
}

// Bits written most significant first.
struct BitWriter {
  std::string bytes;
  int n = 0;
  void put(const char *bits) {
    for (const char *p = bits; *p; ++p) {
      if (n % 8 == 0) bytes += '\0';
      if (*p == '1') bytes.back() = static_cast<char>(bytes.back() | (0x80 >> (n % 8)));
      ++n;
    }
  }
};

// A 16 x 4 MMR region coded by hand: horizontal and vertical modes, a pass.
inline std::string mmrStream() {
  BitWriter b;
  b.put(
      "001"
      "1000"
      "10"
      "1");  // H(white 3, black 3), V0: pixels 3-5
  b.put(
      "1"
      "1"
      "1");  // the same row again
  b.put(
      "010"
      "011"
      "1");  // VL1, VR1, V0: pixels 2-6
  b.put(
      "0001"
      "1");  // pass, V0: white
  b.put(
      "000000000001"
      "000000000001");  // end of block
  std::string d = testsupport::regionInfo(16, 4, 0, 0, 0);
  put8(d, 1);  // MMR
  d += b.bytes;
  return segment(0, 48, testsupport::pageInfo(16, 4)) + segment(1, 38, d) + segment(2, 49, "");
}

// Where symbols land on the page of the corner fixtures: top-left corner
// and symbol number (glyph sizes: 0 is 5 x 4, 1 and 2 are 4 x 5).
struct Spot {
  int x, y, id;
};
inline const std::vector<Spot> &cornerSpots() {
  static const std::vector<Spot> spots = {{2, 3, 1},  {8, 3, 2},   {15, 4, 0},  {21, 2, 1},
                                          {4, 12, 0}, {12, 11, 1}, {18, 13, 2}, {1, 20, 2},
                                          {9, 21, 0}, {20, 19, 1}};
  return spots;
}

// A text region that places cornerSpots() with the given reference corner
// (0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right), strip size
// 2^logStrips, S offset and orientation.  The coded S and T values are
// worked out from where each symbol's reference corner lies.
inline std::string cornerTextRegion(uint32_t number, uint32_t dict, int corner, int logStrips,
                                    int sOffset, bool transposed) {
  const int widths[3] = {5, 4, 4}, heights[3] = {4, 5, 5};
  const int strips = 1 << logStrips;
  struct Inst {
    int t, s, id;
  };
  std::map<int, std::vector<Inst>> byStrip;
  for (const Spot &p : cornerSpots()) {
    int bw = widths[p.id] - 1, bh = heights[p.id] - 1;
    Inst in;
    in.id = p.id;
    if (!transposed) {
      in.s = p.x;
      in.t = (corner == 0 || corner == 2) ? p.y + bh : p.y;
    } else {
      in.s = p.y;
      in.t = (corner == 2 || corner == 3) ? p.x + bw : p.x;
    }
    byStrip[in.t / strips].push_back(in);
  }
  std::string d = testsupport::regionInfo(32, 30, 3, 2, 0);
  uint32_t flags = static_cast<uint32_t>((logStrips << 2) | (corner << 4) | (transposed << 6) |
                                         ((sOffset & 0x1f) << 10));
  put16(d, flags);
  put32(d, static_cast<uint32_t>(cornerSpots().size()));
  MQEncoder enc;
  MQEncoder::Contexts iadt(512), iafs(512), iads(512), iait(512), iaid(1 << 3);
  enc.encodeInteger(iadt, 0);
  int stripT = 0, firstS = 0;
  for (auto &[key, insts] : byStrip) {
    std::sort(insts.begin(), insts.end(), [](const Inst &a, const Inst &b) { return a.s < b.s; });
    enc.encodeInteger(iadt, key - stripT / strips);
    stripT = key * strips;
    enc.encodeInteger(iafs, insts[0].s - firstS);
    firstS = insts[0].s;
    int cur = 0;
    for (size_t i = 0; i < insts.size(); ++i) {
      if (i > 0) enc.encodeInteger(iads, insts[i].s - cur - sOffset);
      if (strips > 1) enc.encodeInteger(iait, insts[i].t - stripT);
      enc.encodeSymbolId(iaid, 2, static_cast<uint32_t>(insts[i].id));
      int advance = transposed ? heights[insts[i].id] - 1 : widths[insts[i].id] - 1;
      cur = insts[i].s + advance;
    }
    enc.encodeOOB(iads);
  }
  d += testsupport::bytesOf(enc.finish());
  return segment(number, 6, d, {dict});
}

inline std::string cornerStream(int corner, int logStrips, int sOffset, bool transposed) {
  return segment(0, 48, testsupport::pageInfo(38, 34)) + symbolDict(1) +
         cornerTextRegion(2, 1, corner, logStrips, sOffset, transposed) + segment(3, 49, "");
}

// A generic region, then the page refined with typical prediction: most
// rows are typical, a few change pixels inside one-colour areas.
inline std::string tpgronStream(int templ) {
  const int w = 30, h = 14;
  BitImage base = picture(w, h);
  // Isolated pixels: their neighbours are coded with contexts that hold a
  // single reference pixel.
  for (int y = 1; y < h - 4; y += 4) {
    for (int x = 0; x < w; ++x) base.set(x, y, 0), base.set(x, y + 1, 0);
    for (int x = 2; x < w; x += 5) base.set(x, y, 1);
  }
  BitImage target = base;
  target.set(12, 1, 1);     // rows with isolated pixels are not typical
  target.set(7, h - 2, 1);  // inside the white rows at the bottom
  target.set(20, h - 3, 1);
  for (int x = 0; x < w; ++x) {
    if (base.get(x, 4) && base.get(x - 1, 4) && base.get(x + 1, 4)) target.set(x, 4, 0);
  }
  std::string s = segment(0, 48, testsupport::pageInfo(w, h));
  std::string gen = testsupport::regionInfo(w, h, 0, 0, 0);
  put8(gen, 0);
  for (int v : kNominalAT) put8(gen, static_cast<uint32_t>(v));
  MQEncoder e1;
  MQEncoder::Contexts c1(1 << 16);
  testsupport::encodeGeneric(e1, c1, base, 0, false, kNominalAT);
  gen += testsupport::bytesOf(e1.finish());
  s += segment(1, 38, gen);
  const int rat[4] = {-1, -1, -1, -1};
  std::string ref = testsupport::regionInfo(w, h, 0, 0, 4);
  put8(ref, static_cast<uint32_t>(templ | 2));  // typical prediction on
  if (templ == 0) {
    for (int v : rat) put8(ref, static_cast<uint32_t>(v));
  }
  MQEncoder e2;
  MQEncoder::Contexts c2(1 << 13);
  // The row decision's context: the reference pixel at the decoded pixel
  // (template 0) or right of it (template 1) alone set.
  testsupport::encodeRefinement(e2, c2, target, base, 0, 0, templ, rat, templ ? 0x004 : 0x040);
  ref += testsupport::bytesOf(e2.finish());
  s += segment(2, 42, ref);
  return s + segment(3, 49, "");
}

struct Fixture {
  std::string name;
  std::string data;
  std::string globals;  // empty when the stream has none
};

inline std::vector<Fixture> all() {
  const int at9[2] = {9, -1};
  const int at2[2] = {2, -1};
  const int at3[2] = {-2, -1};
  std::vector<Fixture> list = {
      {"generic-t0", genericStream(0, true, kNominalAT), ""},
      {"generic-t1", genericStream(1, false, kNominalAT), ""},
      {"generic-t2-at9", genericStream(2, true, at9), ""},
      {"generic-t2", genericStream(2, false, at2), ""},
      {"generic-t3", genericStream(3, true, at3), ""},
      {"refinement", refinementStream(), ""},
      {"text", textStream(), ""},
      {"text-globals", textPageStream(), textGlobals()},
      {"halftone", halftoneStream(), ""},
      {"mmr", mmrStream(), ""},
      {"tpgron-t0", tpgronStream(0), ""},
      {"tpgron-t1", tpgronStream(1), ""},
  };
  // Each reference corner with each strip size, S offsets among them, and
  // transposed.
  const char *cornerNames[4] = {"bl", "tl", "br", "tr"};
  for (int corner = 0; corner < 4; ++corner) {
    for (int logStrips = 0; logStrips < 4; ++logStrips) {
      int sOffset = logStrips == 2 ? 2 : logStrips == 3 ? -1 : 0;
      list.push_back(
          {std::string("text-") + cornerNames[corner] + "-s" + std::to_string(1 << logStrips),
           cornerStream(corner, logStrips, sOffset, false), ""});
    }
    list.push_back({std::string("text-") + cornerNames[corner] + "-transposed",
                    cornerStream(corner, 2, 1, true), ""});
  }
  return list;
}

}  // namespace jbig2fixtures
