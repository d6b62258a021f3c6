/*
 * Checks how code points become bytes in a named encoding, for resident maps, maps read from text
 * files and the maps of the built-in archive. Each test asks an EngineSettings for a map by name,
 * converts through the mapped helper and gives its reference back with decRefCnt. FileMaps puts
 * map files into an in-memory archive, so that parsing and caching are reached through the
 * settings. The last test takes iconv as the reference for the archive maps.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>

#include "../tools/archive/RarWriter.h"
#include "util/BuiltinArchive.h"
#include "util/ByteSource.h"
#include "config/EngineSettings.h"
#include "font/UnicodeMap.h"
#include "util/GString.h"

namespace {

// The size is the room the map is told it has, and must not exceed the 16 bytes of buf. The string
// is built from the returned count, so zero bytes are kept and a count of 0 gives an empty string.
std::string mapped(const UnicodeMap *map, uint32_t u, int size = 16) {
  char buf[16];
  int n = map->mapUnicode(u, buf, size);
  return std::string(buf, static_cast<size_t>(n));
}

// Settings with Unicode-map files in an in-memory archive.
struct FileMaps {
  explicit FileMaps(const std::vector<std::pair<std::string, std::string>> &files) {
    rarwriter::RarWriter w;
    for (const auto &f : files) w.addFile("UnicodeMap\\" + f.first, f.second);
    bytes = w.finish();
    registerArchive("umap:test", reinterpret_cast<const unsigned char *>(bytes.data()),
                    bytes.size());
    // The location is the registered archive name, then "ext:" and the entry name exactly as it
    // was added above, backslash included.
    for (const auto &f : files)
      settings.addUnicodeMap(f.first.c_str(), ("umap:test ext:UnicodeMap\\" + f.first).c_str());
  }
  // The destructor body runs before the members are destroyed, so the archive is unregistered
  // while the bytes it was registered with still exist.
  ~FileMaps() { unregisterArchive("umap:test"); }
  std::string bytes;
  EngineSettings settings;
};

}  // namespace

TEST(UnicodeMap, ResidentMaps) {
  EngineSettings settings;
  struct Case {
    const char *map;
    uint32_t u;
    // The room offered to the map: U+20AC takes three bytes in UTF-8, so a size of 2 expects an
    // empty result and 3 the whole sequence.
    int size;
    const char *bytes;
  } cases[] = {
      {"Latin1", 0xE9, 16, "\xE9"},
      {"Latin1", 0x2014, 16, "--"},
      {"Latin1", 0xFB03, 16, "ffi"},
      {"Latin1", 0x4E00, 16, ""},
      {"Latin1", 0x2014, 1, ""},  // does not fit
      {"ASCII7", 0xC5, 16, "A"},
      {"ASCII7", 0xA9, 16, "(c)"},
      {"Symbol", 0x391, 16, "A"},
      {"Symbol", 0x3B2, 16, "b"},
      {"Symbol", 0x2211, 16, "\xE5"},
      {"Symbol", 0xF8FE, 16, "\xFE"},
      {"ZapfDingbats", 0x2469, 16, "\xB5"},
      {"ZapfDingbats", 0x27BE, 16, "\xFE"},
      {"UTF-8", 0x20AC, 2, ""},
      {"UTF-8", 0x20AC, 3, "\xE2\x82\xAC"},
      {"UTF-8", 0x1F600, 4, "\xF0\x9F\x98\x80"},
      {"UTF-8", 0x110000, 4, ""},
      {"UCS-2", 0x1F600, 4, ""},
      {"UCS-2", 0x4E01, 2, "\x4E\x01"},
  };
  for (const Case &c : cases) {
    UnicodeMap *map = settings.getUnicodeMap(c.map);
    ASSERT_NE(map, nullptr) << c.map;
    // The expected string ends at its first zero byte, so no case can expect one. UCS-2 is
    // therefore tried with U+4E01 (4E 01); the bytes of U+4E00 could not be written this way.
    EXPECT_EQ(mapped(map, c.u, c.size), std::string(c.bytes)) << c.map << " U+" << std::hex << c.u;
    map->decRefCnt();
  }
  UnicodeMap *utf8 = settings.getResidentUnicodeMap("UTF-8");
  EXPECT_TRUE(utf8->isUnicode());
  utf8->decRefCnt();
  EXPECT_EQ(settings.getUnicodeMap("No-Such-Encoding"), nullptr);
}

TEST(UnicodeMap, FileFormat) {
  FileMaps maps({{"Test",
                  "0020 007e 20\n"
                  "3000 8140\n"
                  "3001 1b2442212222\n"     // an exception of 6 bytes
                  "3002\n"                  // one token: ignored
                  "3003 3004 0102030405\n"  // a range of 5 bytes: ignored
                  "3005 " +
                      std::string(34, '1') +
                      "\n"  // 17 bytes: ignored
                      "\t3010\t3012\t41\r\n"
                      "3006 123456789\n"}});  // 9 digits: refused
  UnicodeMap *map = maps.settings.getUnicodeMap("Test");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(mapped(map, 0x41), "A");
  EXPECT_EQ(mapped(map, 0x7F), "");
  EXPECT_EQ(mapped(map, 0x3000), "\x81\x40");
  EXPECT_EQ(mapped(map, 0x3001), "\x1b\x24\x42\x21\x22\x22");
  // With room for 5 of the 6 bytes the result is empty, not a sequence cut short.
  EXPECT_EQ(mapped(map, 0x3001, 5), "");
  EXPECT_EQ(mapped(map, 0x3003), "");
  EXPECT_EQ(mapped(map, 0x3005), "");
  // U+3011 is one past the start of the range 3010 to 3012, so its byte is 41 + 1 = 42. That line
  // also shows that tabs and a CR LF ending are accepted.
  EXPECT_EQ(mapped(map, 0x3011), "B");
  EXPECT_EQ(mapped(map, 0x3006), "");
  // The three are 0020 to 007e, 3000 alone, and 3010 to 3012. The 6-byte exception is not counted,
  // and the ignored lines add nothing.
  EXPECT_EQ(map->getRangeCount(), 3);
  map->decRefCnt();
}

TEST(UnicodeMap, CacheKeepsTheFourMostRecent) {
  FileMaps maps(
      {{"A", "41 41\n"}, {"B", "41 42\n"}, {"C", "41 43\n"}, {"D", "41 44\n"}, {"E", "41 45\n"}});
  // This reference is held to the end, so the first object's memory stays in use. A map parsed
  // later cannot get the same address, which makes the pointer comparison below meaningful.
  UnicodeMap *a = maps.settings.getUnicodeMap("A");
  UnicodeMap *again = maps.settings.getUnicodeMap("A");
  EXPECT_EQ(a, again);  // a hit
  again->decRefCnt();
  // B, C and D join A to fill the four places, and E then pushes one out.
  for (const char *n : {"B", "C", "D", "E"}) maps.settings.getUnicodeMap(n)->decRefCnt();
  // "A" was the least recently used and is parsed anew.
  UnicodeMap *fresh = maps.settings.getUnicodeMap("A");
  EXPECT_NE(fresh, a);
  EXPECT_EQ(mapped(fresh, 0x41), "A");
  fresh->decRefCnt();
  EXPECT_EQ(mapped(a, 0x41), "A");  // still alive for its holder
  a->decRefCnt();
}

// Every Unicode map of the built-in archive gives, for every code point of
// the Basic Multilingual Plane it keeps, what iconv gives for that code
// point converted alone.
TEST(UnicodeMap, ArchiveMapsMatchIconv) {
  const char *archive = loadBuiltinArchive();
  ASSERT_NE(archive, nullptr);
  EngineSettings settings;
  settings.addBuiltinArchiveFiles(archive);
  struct Enc {
    const char *name, *iconv;
  } encs[] = {{"Latin2", "ISO-8859-2"},       {"Big5", "BIG5"},
              {"Big5ASCII", "BIG5"},          {"EUC-CN", "EUC-CN"},
              {"EUC-JP", "EUC-JP"},           {"GBK", "GBK"},
              {"ISO-2022-CN", "ISO-2022-CN"}, {"ISO-2022-JP", "ISO-2022-JP"},
              {"ISO-2022-KR", "ISO-2022-KR"}, {"ISO-8859-7", "ISO-8859-7"},
              {"ISO-8859-8", "ISO-8859-8"},   {"ISO-8859-9", "ISO-8859-9"},
              {"KOI8-R", "KOI8-R"},           {"Shift-JIS", "CP932"},
              {"TIS-620", "TIS-620"},         {"Windows-1255", "CP1255"}};
  const std::string krHeader = "\x1B$)C";
  for (const Enc &e : encs) {
    UnicodeMap *map = settings.getUnicodeMap(e.name);
    ASSERT_NE(map, nullptr) << e.name;
    // The byte order is named, so the input needs no byte-order mark; U+20AC is passed as 00 00 20
    // AC.
    iconv_t cd = iconv_open(e.iconv, "UTF-32BE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int mismatches = 0, mappedCount = 0;
    for (uint32_t u = 0x20; u <= 0xFFFF && mismatches < 5; ++u) {
      // Delete and the C1 controls are left out, and so are the surrogates, which are not
      // characters and have no valid UTF-32 form.
      if ((u >= 0x7F && u <= 0x9F) || (u >= 0xD800 && u <= 0xDFFF)) continue;
      std::string want;
      if (!strcmp(e.name, "Big5ASCII") && u >= 0xFF01 && u <= 0xFF5E) {
        // Full-width forms are expected as plain ASCII in this map: U+FF21 - FEE0 = 41, the letter
        // A.
        want = std::string(1, static_cast<char>(u - 0xFEE0));
      } else {
        unsigned char in[4] = {0, static_cast<unsigned char>(u >> 16),
                               static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
        char out[64];
        char *ip = reinterpret_cast<char *>(in), *op = out;
        size_t il = 4, ol = sizeof(out);
        // Puts the converter back in its initial shift state, so that no code point depends on the
        // one before it.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // The second call writes the bytes that return a stateful encoding to its initial state.
        // If either call fails, want stays empty and the map must give nothing.
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1))
          want.assign(out, static_cast<size_t>(op - out));
        // iconv can begin with the four-byte header even for plain ASCII. The map is expected to
        // carry it only where the shift-out byte 0E occurs, so it is removed and then put back for
        // those alone.
        if (!strcmp(e.iconv, "ISO-2022-KR")) {
          if (want.compare(0, krHeader.size(), krHeader) == 0) want.erase(0, krHeader.size());
          if (want.find('\x0E') != std::string::npos) want = krHeader + want;
        }
        // The helper's buffer holds 16 bytes, so a longer sequence must come back empty.
        if (want.size() > 16) want.clear();
      }
      std::string got = mapped(map, u);
      if (!got.empty()) ++mappedCount;
      if (got != want) {
        ++mismatches;
        ADD_FAILURE() << e.name << " U+" << std::hex << u;
      }
    }
    // Two empty results count as equal, so this makes sure that real output was compared; 0x20 to
    // 0x7E alone are 95 code points.
    EXPECT_GT(mappedCount, 90) << e.name;
    iconv_close(cd);
    map->decRefCnt();
  }
}
