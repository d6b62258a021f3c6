// Test-only JBIG2 writing: segment headers, and arithmetic coding of generic
// and refinement bitmaps, symbol dictionaries, text regions and halftone
// planes with the MQ encoder.  Contexts are formed here pixel by pixel from
// their definitions, independently of the decoder's shift registers, so a
// disagreement shows up as a wrong bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/MQEncoder.h"

namespace testsupport {

// A bitmap with 1 = black, one byte per pixel.
struct BitImage {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  BitImage() = default;
  BitImage(int width, int height) : w(width), h(height), px(size_t(width) * height, 0) {}
  // Rows of '#' (black) and '.' (white).
  static BitImage parse(const std::vector<std::string> &rows) {
    BitImage b(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < b.h; ++y) {
      for (int x = 0; x < b.w; ++x) b.set(x, y, rows[y][x] == '#');
    }
    return b;
  }
  int get(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : px[y * w + x]; }
  void set(int x, int y, int v) { px[y * w + x] = static_cast<uint8_t>(v); }
  // Packed rows, 1 = black, as a JBIG2 page bitmap holds them.
  std::vector<uint8_t> packed() const {
    int line = (w + 7) / 8;
    std::vector<uint8_t> out(size_t(line) * h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (get(x, y)) out[y * line + x / 8] |= 0x80 >> (x % 8);
      }
    }
    return out;
  }
};

// Big-endian field writers.
inline void put8(std::string &s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
}
inline void put16(std::string &s, uint32_t v) {
  put8(s, v >> 8);
  put8(s, v);
}
inline void put32(std::string &s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v);
}

// One segment: the header in its short forms (a 1-byte page association, at
// most 4 referred-to segments) and the data.
inline std::string segment(uint32_t number, int type, const std::string &data,
                           const std::vector<uint32_t> &refs = {},
                           uint32_t length = UINT32_MAX - 1) {
  std::string s;
  put32(s, number);
  put8(s, static_cast<uint32_t>(type));
  put8(s, static_cast<uint32_t>(refs.size()) << 5);
  for (uint32_t r : refs) {
    if (number <= 256) {
      put8(s, r);
    } else if (number <= 65536) {
      put16(s, r);
    } else {
      put32(s, r);
    }
  }
  put8(s, 1);
  put32(s, length == UINT32_MAX - 1 ? static_cast<uint32_t>(data.size()) : length);
  return s + data;
}

inline std::string pageInfo(uint32_t w, uint32_t h, int defPixel = 0, uint32_t striping = 0) {
  std::string d;
  put32(d, w);
  put32(d, h);
  put32(d, 0);
  put32(d, 0);
  put8(d, static_cast<uint32_t>(defPixel) << 2);
  put16(d, striping);
  return d;
}

// The region information field: width, height, x, y, combination operator.
inline std::string regionInfo(uint32_t w, uint32_t h, uint32_t x, uint32_t y, int op) {
  std::string d;
  put32(d, w);
  put32(d, h);
  put32(d, x);
  put32(d, y);
  put8(d, static_cast<uint32_t>(op));
  return d;
}

inline std::string bytesOf(const std::vector<uint8_t> &v) {
  return std::string(v.begin(), v.end());
}

// Generic region coding with template templ and AT pixels at[0..7] (x, y
// pairs), optionally with typical prediction and a skip mask.
inline void encodeGeneric(MQEncoder &enc, MQEncoder::Contexts &cx, const BitImage &image, int templ,
                          bool tpgd, const int *at, const BitImage *skip = nullptr) {
  // Skipped pixels are not coded and count as 0 for the others.
  BitImage b = image;
  if (skip) {
    for (int y = 0; y < b.h; ++y) {
      for (int x = 0; x < b.w; ++x) {
        if (skip->get(x, y)) b.set(x, y, 0);
      }
    }
  }
  static const uint32_t typical[4] = {0x3953, 0x079a, 0x0e3, 0x18b};
  int ltp = 0;
  for (int y = 0; y < b.h; ++y) {
    if (tpgd) {
      int same = 1;
      for (int x = 0; x < b.w; ++x) same &= b.get(x, y) == b.get(x, y - 1);
      enc.encodeBit(cx, typical[templ], same != ltp);
      ltp = same;
      if (ltp) continue;
    }
    for (int x = 0; x < b.w; ++x) {
      if (skip && skip->get(x, y)) continue;
      auto p = [&](int dx, int dy) { return static_cast<uint32_t>(b.get(x + dx, y + dy)); };
      uint32_t c = 0;
      auto push = [&c](uint32_t bit) { c = (c << 1) | bit; };
      if (templ == 0) {
        for (int dx = -1; dx <= 1; ++dx) push(p(dx, -2));
        for (int dx = -2; dx <= 2; ++dx) push(p(dx, -1));
        for (int dx = -4; dx <= -1; ++dx) push(p(dx, 0));
        for (int i = 0; i < 4; ++i) push(p(at[2 * i], at[2 * i + 1]));
      } else if (templ == 1) {
        for (int dx = -1; dx <= 2; ++dx) push(p(dx, -2));
        for (int dx = -2; dx <= 2; ++dx) push(p(dx, -1));
        for (int dx = -3; dx <= -1; ++dx) push(p(dx, 0));
        push(p(at[0], at[1]));
      } else if (templ == 2) {
        for (int dx = -1; dx <= 1; ++dx) push(p(dx, -2));
        for (int dx = -2; dx <= 1; ++dx) push(p(dx, -1));
        for (int dx = -2; dx <= -1; ++dx) push(p(dx, 0));
        push(p(at[0], at[1]));
      } else {
        for (int dx = -3; dx <= 1; ++dx) push(p(dx, -1));
        for (int dx = -4; dx <= -1; ++dx) push(p(dx, 0));
        push(p(at[0], at[1]));
      }
      enc.encodeBit(cx, c, b.get(x, y));
    }
  }
}

// Refinement coding of b against ref displaced by (dx, dy).
// A refinement bitmap b against ref at (dx, dy).  With typicalContext >= 0
// typical prediction is on: each row begins with a decision under that
// context that toggles whether the row is typical; a typical row codes only
// the pixels whose 3 x 3 reference neighbourhood is not all one colour (the
// others take that colour).  A row is made typical whenever it may be.
inline void encodeRefinement(MQEncoder &enc, MQEncoder::Contexts &cx, const BitImage &b,
                             const BitImage &ref, int dx, int dy, int templ, const int *at,
                             int typicalContext = -1) {
  auto uniform = [&](int x, int y) {
    int sum = 0;
    for (int oy = -1; oy <= 1; ++oy) {
      for (int ox = -1; ox <= 1; ++ox) sum += ref.get(x - dx + ox, y - dy + oy);
    }
    return sum == 0 ? 0 : sum == 9 ? 1 : -1;
  };
  bool ltp = false;
  for (int y = 0; y < b.h; ++y) {
    if (typicalContext >= 0) {
      bool typical = true;
      for (int x = 0; x < b.w && typical; ++x) {
        int u = uniform(x, y);
        if (u >= 0 && u != b.get(x, y)) typical = false;
      }
      enc.encodeBit(cx, static_cast<uint32_t>(typicalContext), typical != ltp);
      ltp = typical;
    }
    for (int x = 0; x < b.w; ++x) {
      if (ltp && uniform(x, y) >= 0) continue;
      auto d = [&](int ox, int oy) { return static_cast<uint32_t>(b.get(x + ox, y + oy)); };
      auto r = [&](int ox, int oy) {
        return static_cast<uint32_t>(ref.get(x - dx + ox, y - dy + oy));
      };
      uint32_t c = 0;
      auto push = [&c](uint32_t bit) { c = (c << 1) | bit; };
      if (templ == 0) {
        push(d(0, -1));
        push(d(1, -1));
        push(d(-1, 0));
        push(r(0, -1));
        push(r(1, -1));
        for (int ox = -1; ox <= 1; ++ox) push(r(ox, 0));
        for (int ox = -1; ox <= 1; ++ox) push(r(ox, 1));
        push(d(at[0], at[1]));
        push(r(at[2], at[3]));
      } else {
        for (int ox = -1; ox <= 1; ++ox) push(d(ox, -1));
        push(d(-1, 0));
        push(r(0, -1));
        for (int ox = -1; ox <= 1; ++ox) push(r(ox, 0));
        push(r(0, 1));
        push(r(1, 1));
      }
      enc.encodeBit(cx, c, b.get(x, y));
    }
  }
}

}  // namespace testsupport
