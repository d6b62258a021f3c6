// Helpers for the font-file tests: fixture loading and small builders that
// write CFF and sfnt data in memory, so that damaged fonts are made in code.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fonttest {

inline std::string fixturePath(const std::string &name) {
  return std::string(TAVI_FIXTURES_DIR) + "/fonts/" + name;
}

inline std::string readFixture(const std::string &name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A parser with its own copy of the bytes, which parsers borrow.
template <class T>
struct Parsed {
  std::unique_ptr<std::string> bytes;
  std::unique_ptr<T> font;  // destroyed before the bytes
  T *operator->() const { return font.get(); }
  T &operator*() const { return *font; }
  explicit operator bool() const { return font != nullptr; }
};

template <class T>
Parsed<T> parseCopy(const std::string &s) {
  Parsed<T> p;
  p.bytes = std::make_unique<std::string>(s);
  p.font.reset(T::createFromBuffer(p.bytes->data(), static_cast<int>(p.bytes->size())));
  return p;
}

inline std::string u8(int v) {
  return std::string(1, static_cast<char>(v & 0xff));
}
inline std::string be16(int v) {
  return u8(v >> 8) + u8(v);
}
inline std::string be32(uint32_t v) {
  return u8(static_cast<int>(v >> 24)) + u8(static_cast<int>(v >> 16)) +
         u8(static_cast<int>(v >> 8)) + u8(static_cast<int>(v));
}

//------------------------------------------------------------------------
// CFF
//------------------------------------------------------------------------

// An INDEX of the entries with offsets of offSize bytes (0: the fewest
// that hold the last offset).
inline std::string cffIndex(const std::vector<std::string> &entries, int offSize = 0) {
  if (entries.empty()) return be16(0);
  if (offSize == 0) {
    size_t total = 1;
    for (const std::string &e : entries) total += e.size();
    offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
  }
  std::string s = be16(static_cast<int>(entries.size())) + u8(offSize);
  uint32_t off = 1;
  auto putOffset = [&](uint32_t v) {
    for (int i = offSize - 1; i >= 0; --i) s += u8(static_cast<int>(v >> (8 * i)));
  };
  putOffset(off);
  for (const std::string &e : entries) {
    off += static_cast<uint32_t>(e.size());
    putOffset(off);
  }
  for (const std::string &e : entries) s += e;
  return s;
}

// DICT numbers: the shortest integer forms, the fixed five-byte form (whose
// size does not depend on the value, for offsets), and operators.
inline std::string cffInt(int v) {
  if (v >= -107 && v <= 107) return u8(v + 139);
  if (v >= 108 && v <= 1131) return u8(((v - 108) >> 8) + 247) + u8((v - 108) & 0xff);
  if (v >= -1131 && v <= -108) return u8(((-v - 108) >> 8) + 251) + u8((-v - 108) & 0xff);
  if (v >= -32768 && v <= 32767) return u8(28) + be16(v);
  return u8(29) + be32(static_cast<uint32_t>(v));
}
inline std::string cffInt5(int v) {
  return u8(29) + be32(static_cast<uint32_t>(v));
}
inline std::string cffOp(int code) {
  return code >= 0x0C00 ? u8(12) + u8(code - 0x0C00) : u8(code);
}
// A real number in nibbles, from its decimal text ("-2.5", "1e-3").
inline std::string cffReal(const std::string &text) {
  std::vector<int> nibbles;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      nibbles.push_back(c - '0');
    } else if (c == '.') {
      nibbles.push_back(0xa);
    } else if (c == '-') {
      nibbles.push_back(0xe);
    } else if (c == 'e' && i + 1 < text.size() && text[i + 1] == '-') {
      nibbles.push_back(0xc);
      ++i;
    } else if (c == 'e') {
      nibbles.push_back(0xb);
    }
  }
  nibbles.push_back(0xf);
  if (nibbles.size() % 2) nibbles.push_back(0xf);
  std::string s = u8(30);
  for (size_t i = 0; i < nibbles.size(); i += 2) s += u8((nibbles[i] << 4) | nibbles[i + 1]);
  return s;
}
inline std::string cffInts(std::initializer_list<int> vs) {
  std::string s;
  for (int v : vs) s += cffInt(v);
  return s;
}

// A CFF font. top(bodyStart, body) returns the Top DICT and appends the
// data it points to to body; the offset of a blob is bodyStart plus the
// body's size before it is appended. Top DICT offsets must use cffInt5, so
// that a dry run gives the Top DICT's final size.
struct CffFont {
  std::string name = "TestFont";
  std::vector<std::string> strings;
  std::vector<std::string> gsubrs;
  std::string prefix;  // bytes before the header
  std::function<std::string(int bodyStart, std::string &body)> top;

  std::string build() const {
    std::string body;
    std::string dict = top(0, body);
    std::string head = std::string("\x01\x00\x04\x01", 4);
    int bodyStart =
        static_cast<int>(head.size() + cffIndex({name}).size() + cffIndex({dict}).size() +
                         cffIndex(strings).size() + cffIndex(gsubrs).size());
    body.clear();
    dict = top(bodyStart, body);
    return prefix + head + cffIndex({name}) + cffIndex({dict}) + cffIndex(strings) +
           cffIndex(gsubrs) + body;
  }
};

// Appends a blob to the body and returns its offset.
inline int cffPlace(int bodyStart, std::string &body, const std::string &blob) {
  int off = bodyStart + static_cast<int>(body.size());
  body += blob;
  return off;
}

// n charstrings, each a lone endchar.
inline std::string cffCharStrings(int n) {
  return cffIndex(std::vector<std::string>(static_cast<size_t>(n), std::string(1, '\x0e')));
}

//------------------------------------------------------------------------
// sfnt
//------------------------------------------------------------------------

using SfntTable = std::pair<std::string, std::string>;  // tag, data

// An sfnt with the tables in the given order, each padded to 4 bytes.
inline std::string sfnt(uint32_t version, const std::vector<SfntTable> &tables) {
  std::string s =
      be32(version) + be16(static_cast<int>(tables.size())) + be16(0) + be16(0) + be16(0);
  uint32_t off = static_cast<uint32_t>(12 + 16 * tables.size());
  std::string data;
  for (const SfntTable &t : tables) {
    s += t.first + be32(0) + be32(off + static_cast<uint32_t>(data.size())) +
         be32(static_cast<uint32_t>(t.second.size()));
    data += t.second;
    while (data.size() % 4) data += '\0';
  }
  return s + data;
}

inline std::string headTable(int xMin, int yMin, int xMax, int yMax, int locaFormat) {
  std::string s = be32(0x00010000) + be32(0x00010000) + be32(0) + be32(0x5F0F3CF5) + be16(0) +
                  be16(1000) + std::string(16, '\0');
  s += be16(xMin) + be16(yMin) + be16(xMax) + be16(yMax);
  s += be16(0) + be16(8) + be16(2) + be16(locaFormat) + be16(0);
  return s;  // 54 bytes
}
inline std::string maxpTable(int nGlyphs) {
  return be32(0x00005000) + be16(nGlyphs);
}
inline std::string hheaTable() {
  return be32(0x00010000) + std::string(30, '\0') + be16(1);
}

// A cmap with the given (platform, encoding, subtable) records.
inline std::string cmapTable(const std::vector<std::tuple<int, int, std::string>> &subtables) {
  std::string s = be16(0) + be16(static_cast<int>(subtables.size()));
  uint32_t off = static_cast<uint32_t>(4 + 8 * subtables.size());
  std::string data;
  for (const auto &[platform, encoding, sub] : subtables) {
    s += be16(platform) + be16(encoding) + be32(off + static_cast<uint32_t>(data.size()));
    data += sub;
  }
  return s + data;
}

// A format 4 subtable of segments {start, end, delta, rangeOffset} and a
// glyph index array.
struct Seg4 {
  int start, end, delta, rangeOffset;
};
inline std::string cmapFormat4(const std::vector<Seg4> &segs,
                               const std::vector<int> &glyphIds = {}) {
  int n = static_cast<int>(segs.size());
  std::string body = be16(2 * n) + be16(0) + be16(0) + be16(0);
  for (const Seg4 &s : segs) body += be16(s.end);
  body += be16(0);
  for (const Seg4 &s : segs) body += be16(s.start);
  for (const Seg4 &s : segs) body += be16(s.delta);
  for (const Seg4 &s : segs) body += be16(s.rangeOffset);
  for (int g : glyphIds) body += be16(g);
  return be16(4) + be16(static_cast<int>(body.size()) + 6) + be16(0) + body;
}
inline std::string cmapFormat6(int first, const std::vector<int> &glyphIds) {
  std::string s = be16(6) + be16(10 + 2 * static_cast<int>(glyphIds.size())) + be16(0) +
                  be16(first) + be16(static_cast<int>(glyphIds.size()));
  for (int g : glyphIds) s += be16(g);
  return s;
}
inline std::string cmapFormat0(const std::vector<std::pair<int, int>> &codes) {
  std::string glyphs(256, '\0');
  for (auto [c, g] : codes) glyphs[c] = static_cast<char>(g);
  return be16(0) + be16(262) + be16(0) + glyphs;
}

// The tables every TrueType font needs, with nGlyphs empty glyphs (short
// loca), plus extra tables.
inline std::vector<SfntTable> trueTypeTables(int nGlyphs, std::vector<SfntTable> extra = {}) {
  std::string loca;
  for (int i = 0; i <= nGlyphs; ++i) loca += be16(0);
  std::vector<SfntTable> t = {{"head", headTable(-10, -20, 500, 700, 0)},
                              {"hhea", hheaTable()},
                              {"maxp", maxpTable(nGlyphs)},
                              {"hmtx", be16(500) + be16(0)},
                              {"loca", loca},
                              {"glyf", std::string(4, '\0')}};
  for (SfntTable &e : extra) t.push_back(std::move(e));
  return t;
}

}  // namespace fonttest
