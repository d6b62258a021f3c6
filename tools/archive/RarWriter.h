// A writer of RAR 2.9 archives with stored (uncompressed) entries, as the
// library's built-in archive is made: a marker block, the archive header, one
// file header per entry (host OS Win32, names with "\" separators) followed by
// its bytes, and the end-of-archive block.  Every header carries the low 16
// bits of the CRC-32 of its bytes after the CRC field; every file header the
// CRC-32 of its data.  The marker defaults to the library's own "tvq!" 0x1A
// 0x07 0x00.
//
// Header-only, so that the build's archive tool and the tests share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rarwriter {

inline uint32_t crc32(const unsigned char *p, size_t n, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    made = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

class RarWriter {
 public:
  // The 7-byte marker that starts the archive.
  explicit RarWriter(const std::string &marker = std::string("tvq!\x1A\x07\x00", 7)) {
    out_.assign(marker.begin(), marker.end());
    std::vector<unsigned char> h;
    put8(h, 0x73);  // archive header
    put16(h, 0);    // not solid, not a volume, not locked
    put16(h, 13);   // header size
    put16(h, 0);    // reserved
    put32(h, 0);    // reserved
    finishHeader(h);
  }

  // A folder entry, for example "ToUnicode\\CID".
  void addFolder(const std::string &name) { addEntry(name, nullptr, 0, true); }

  // A stored file entry.
  void addFile(const std::string &name, const std::string &bytes) {
    addEntry(name, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), false);
  }

  // The archive with its end block; the writer is spent afterwards.
  std::string finish() {
    std::vector<unsigned char> h;
    put8(h, 0x7B);  // end of archive
    put16(h, 0x4000);
    put16(h, 7);
    finishHeader(h);
    return std::string(out_.begin(), out_.end());
  }

 private:
  static void put8(std::vector<unsigned char> &v, uint32_t x) {
    v.push_back(static_cast<unsigned char>(x));
  }
  static void put16(std::vector<unsigned char> &v, uint32_t x) {
    put8(v, x & 0xFF);
    put8(v, (x >> 8) & 0xFF);
  }
  static void put32(std::vector<unsigned char> &v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
  }

  // h holds a header without its CRC field; writes the CRC, then h.
  void finishHeader(const std::vector<unsigned char> &h) {
    uint32_t crc = crc32(h.data(), h.size()) & 0xFFFF;
    put16(out_, crc);
    out_.insert(out_.end(), h.begin(), h.end());
  }

  void addEntry(const std::string &name, const unsigned char *data, size_t size, bool folder) {
    // 2020-01-01 00:00:00 as a DOS date and time, so that builds are repeatable.
    const uint32_t dosTime = ((2020u - 1980u) << 25) | (1u << 21) | (1u << 16);
    std::vector<unsigned char> h;
    put8(h, 0x74);                                      // file header
    put16(h, 0x8000 | (folder ? 0x00E0 : 0));           // data follows; folder
    put16(h, static_cast<uint32_t>(32 + name.size()));  // header size
    put32(h, static_cast<uint32_t>(size));              // packed size
    put32(h, static_cast<uint32_t>(size));              // unpacked size
    put8(h, 2);                                         // host OS: Win32
    put32(h, folder ? 0 : crc32(data, size));           // data CRC
    put32(h, dosTime);
    put8(h, 29);    // version 2.9 to extract
    put8(h, 0x30);  // method: stored
    put16(h, static_cast<uint32_t>(name.size()));
    put32(h, folder ? 0x10 : 0x20);  // folder / archive attribute
    h.insert(h.end(), name.begin(), name.end());
    finishHeader(h);
    if (size) out_.insert(out_.end(), data, data + size);
  }

  std::vector<unsigned char> out_;
};

// A writer of archives of the format's older layout, which the library also
// reads: the main header (the marker "tvq^", its size 7 and no flags), then
// per entry a 21-byte file header, its name ("\" separators) and its bytes.
// There is no end block.  The file header holds the packed and unpacked
// sizes, the 16-bit checksum of the unpacked bytes, the header size, a DOS
// time, the DOS attributes (0x10 folder, 0x20 file), flags, the version
// needed (15), the name size and the method (0 stored).
class OlderRarWriter {
 public:
  OlderRarWriter() {
    out_ = {'t', 'v', 'q', '^'};
    put16(7);
    out_.push_back(0);
  }

  // The checksum of an entry's unpacked bytes: each byte is added, then the
  // 16-bit sum is rotated left by one bit.
  static uint16_t checksum(const std::string &bytes) {
    uint32_t sum = 0;
    for (unsigned char c : bytes) {
      sum = (sum + c) & 0xFFFF;
      sum = ((sum << 1) | (sum >> 15)) & 0xFFFF;
    }
    return static_cast<uint16_t>(sum);
  }

  void addFolder(const std::string &name) { addEntry(name, "", 0x10, 0, 0, 0); }

  void addFile(const std::string &name, const std::string &bytes) {
    addEntry(name, bytes, 0x20, 0, 0, bytes.size());
  }

  // An entry whose packed bytes are given as they stand, with the method
  // (1 to 5: compressed), the flags (0x04 encrypted, ...) and the unpacked size
  // written into its header.
  void addPacked(const std::string &name, const std::string &packed, uint32_t method,
                 uint32_t flags, size_t unpackedSize) {
    addEntry(name, packed, 0x20, method, flags, unpackedSize);
  }

  std::string finish() const { return std::string(out_.begin(), out_.end()); }

 private:
  void put16(uint32_t x) {
    out_.push_back(static_cast<unsigned char>(x & 0xFF));
    out_.push_back(static_cast<unsigned char>((x >> 8) & 0xFF));
  }
  void put32(uint32_t x) {
    put16(x & 0xFFFF);
    put16(x >> 16);
  }

  void addEntry(const std::string &name, const std::string &bytes, uint32_t attributes,
                uint32_t method, uint32_t flags, size_t unpackedSize) {
    const uint32_t dosTime = ((2020u - 1980u) << 25) | (1u << 21) | (1u << 16);
    put32(static_cast<uint32_t>(bytes.size()));
    put32(static_cast<uint32_t>(unpackedSize));
    put16(method == 0 ? checksum(bytes) : 0);
    put16(static_cast<uint32_t>(21 + name.size()));
    put32(dosTime);
    out_.push_back(static_cast<unsigned char>(attributes));
    out_.push_back(static_cast<unsigned char>(flags));
    out_.push_back(15);
    out_.push_back(static_cast<unsigned char>(name.size()));
    out_.push_back(static_cast<unsigned char>(method));
    out_.insert(out_.end(), name.begin(), name.end());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }

  std::vector<unsigned char> out_;
};

}  // namespace rarwriter
