// Builds JP2 files around a codestream for tests: boxes with their headers,
// the image header, colour specifications, palettes, component maps and
// channel definitions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace jp2 {

inline void put8(std::string &s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
}
inline void put16(std::string &s, uint32_t v) {
  put8(s, v >> 8);
  put8(s, v);
}
inline void put32(std::string &s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v);
}

// A box of the given type holding payload (length counts the header).
inline std::string box(const char *type, const std::string &payload) {
  std::string s;
  put32(s, static_cast<uint32_t>(payload.size() + 8));
  s.append(type, 4);
  return s + payload;
}

// The same with the 64-bit length form (length field 1).
inline std::string box64(const char *type, const std::string &payload) {
  std::string s;
  put32(s, 1);
  s.append(type, 4);
  put32(s, 0);
  put32(s, static_cast<uint32_t>(payload.size() + 16));
  return s + payload;
}

inline std::string ihdr(uint32_t width, uint32_t height, uint32_t nComps, uint32_t bpcByte,
                        uint32_t compression = 7) {
  std::string p;
  put32(p, height);
  put32(p, width);
  put16(p, nComps);
  put8(p, bpcByte);
  put8(p, compression);
  put8(p, 0);
  put8(p, 0);
  return box("ihdr", p);
}

// An enumerated colour specification, with extra bytes after the space.
inline std::string colr(uint32_t enumCS, int precedence = 0, const std::string &extra = "") {
  std::string p;
  put8(p, 1);
  put8(p, static_cast<uint32_t>(precedence));
  put8(p, 0);
  put32(p, enumCS);
  return box("colr", p + extra);
}

// A colour specification of another method: method, precedence,
// approximation, then body.
inline std::string colrMethod(uint32_t method, const std::string &body) {
  std::string p;
  put8(p, method);
  put8(p, 0);
  put8(p, 0);
  return box("colr", p + body);
}

// A palette: depth bytes per column (bits - 1, bit 7 for signed) and entry
// values, entry-major, each in as many bytes as its column needs.
inline std::string pclr(uint32_t nEntries, const std::vector<uint32_t> &depthBytes,
                        const std::vector<uint32_t> &values) {
  std::string p;
  put16(p, nEntries);
  put8(p, static_cast<uint32_t>(depthBytes.size()));
  for (uint32_t d : depthBytes) put8(p, d);
  size_t k = 0;
  for (uint32_t e = 0; e < nEntries; ++e) {
    for (uint32_t d : depthBytes) {
      uint32_t bytes = ((d & 0x7F) + 1 + 7) / 8;
      uint32_t v = k < values.size() ? values[k] : 0;
      ++k;
      for (uint32_t b = bytes; b > 0; --b) put8(p, b > 4 ? 0 : v >> (8 * (b - 1)));
    }
  }
  return box("pclr", p);
}

struct MapEntry {
  uint32_t comp, type, column;
};
inline std::string cmap(std::initializer_list<MapEntry> entries) {
  std::string p;
  for (const MapEntry &e : entries) {
    put16(p, e.comp);
    put8(p, e.type);
    put8(p, e.column);
  }
  return box("cmap", p);
}

struct ChannelEntry {
  uint32_t index, type, assoc;
};
inline std::string cdef(std::initializer_list<ChannelEntry> entries) {
  std::string p;
  put16(p, static_cast<uint32_t>(entries.size()));
  for (const ChannelEntry &e : entries) {
    put16(p, e.index);
    put16(p, e.type);
    put16(p, e.assoc);
  }
  return box("cdef", p);
}

// A whole file: signature, file type, the header super-box with the given
// boxes, then the codestream.
inline std::string file(const std::string &headerBoxes, const std::string &codestream) {
  std::string sig = box("jP  ", std::string("\x0d\x0a\x87\x0a", 4));
  std::string ftyp;
  ftyp += "jp2 ";
  put32(ftyp, 0);
  ftyp += "jp2 ";
  return sig + box("ftyp", ftyp) + box("jp2h", headerBoxes) + box("jp2c", codestream);
}

}  // namespace jp2
