#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../tools/archive/RarWriter.h"
#include "util/BuiltinArchive.h"
#include "config/EngineSettings.h"
#include "font/ToUnicodeMap.h"
#include "util/GString.h"

namespace {

std::vector<uint32_t> values(const ToUnicodeMap *m, uint32_t code) {
  uint32_t u[8];
  int n = m->mapToUnicode(code, u, 8);
  return std::vector<uint32_t>(u, u + n);
}

ToUnicodeMap *parse(const std::string &text, int bits) {
  GString buf(text.data(), static_cast<int>(text.size()));
  return ToUnicodeMap::parse(&buf, bits);
}

using V = std::vector<uint32_t>;

}  // namespace

TEST(ToUnicodeMap, BfCharAndBfRange) {
  ToUnicodeMap *m = parse(
      "/CIDInit /ProcSet findresource begin\n"
      "% a comment with bytes \xC3\xA9\xFF above 0x7F\n"
      "2 beginbfchar\n<0041> <0066006C>\n<0042> <0042>\nendbfchar\n"
      "2 beginbfrange\n<0010> <0012> <0041>\n<0020> <0022> [<0061> <0062>]\n"
      "<0030> <0031> [<0070> <0071> <0072>]\nendbfrange\n"
      "1 beginbfrange <0050> <0051> <D83DDE00> endbfrange\n"
      "1 beginbfchar <41> <0043> endbfchar\n",  // 2 digits in a 16-bit CMap: ignored
      16);
  EXPECT_EQ(values(m, 0x41), V({0x66, 0x6C}));
  EXPECT_EQ(values(m, 0x42), V({0x42}));
  EXPECT_EQ(values(m, 0x10), V({0x41}));
  EXPECT_EQ(values(m, 0x12), V({0x43}));
  EXPECT_EQ(values(m, 0x20), V({0x61}));
  EXPECT_EQ(values(m, 0x21), V({0x62}));
  EXPECT_EQ(values(m, 0x22), V());
  EXPECT_EQ(values(m, 0x31), V({0x71}));
  EXPECT_EQ(values(m, 0x32), V());  // strings past the end code are dropped
  // A surrogate pair is one code point; the range adds to it.
  EXPECT_EQ(values(m, 0x50), V({0x1F600}));
  EXPECT_EQ(values(m, 0x51), V({0x1F601}));
  m->decRefCnt();
}

TEST(ToUnicodeMap, EightBitCodesAndGrowth) {
  ToUnicodeMap *m = parse(
      "1 beginbfchar <0041> <0061> endbfchar\n"
      "1 beginbfchar <41> <0062> endbfchar\n",
      8);
  EXPECT_EQ(values(m, 0x41), V({0x62}));  // the 4-digit code is ignored
  EXPECT_EQ(values(m, 300), V());
  EXPECT_EQ(m->getLength(), 256);
  GString more("1 beginbfchar <012C> <0063> endbfchar\n");
  m->merge(&more, 16);
  EXPECT_EQ(m->getLength(), 512);
  EXPECT_EQ(values(m, 300), V({0x63}));
  uint32_t pair[2] = {0x66, 0x69};
  m->setMapping(5, pair, 2);
  EXPECT_EQ(values(m, 5), V({0x66, 0x69}));
  m->setMapping(5, pair + 1, 1);
  EXPECT_EQ(values(m, 5), V({0x69}));
  m->setMapping(600, pair, 1);  // past the length: ignored
  EXPECT_EQ(values(m, 600), V());
  m->decRefCnt();
}

TEST(ToUnicodeMap, CidToUnicodeFileAndCache) {
  rarwriter::RarWriter w;
  w.addFile("Cid\\Test-Coll", "0000\n0041\nzz\n1F600\n20ac");
  std::string bytes = w.finish();
  registerArchive("tu:test", reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
  EngineSettings settings;
  settings.addCIDToUnicode("Test-Coll", "tu:test ext:Cid\\Test-Coll");
  ToUnicodeMap *m = settings.getCIDToUnicode("Test-Coll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getLength(), 5);
  EXPECT_EQ(values(m, 1), V({0x41}));
  EXPECT_EQ(values(m, 2), V());  // a line that does not parse
  EXPECT_EQ(values(m, 3), V({0x1F600}));
  EXPECT_EQ(values(m, 4), V({0x20AC}));
  EXPECT_TRUE(m->match("Test-Coll"));
  ToUnicodeMap *again = settings.getCIDToUnicode("Test-Coll");
  EXPECT_EQ(again, m);  // from the cache
  again->decRefCnt();
  m->decRefCnt();
  EXPECT_EQ(settings.getCIDToUnicode("Other"), nullptr);
  unregisterArchive("tu:test");

  ToUnicodeMapCache cache(2);
  ToUnicodeMap *a = ToUnicodeMap::parseCidToUnicodeFile("/no/such/file", "A");
  EXPECT_EQ(a, nullptr);
  uint32_t zeros[256] = {};
  ToUnicodeMap *x = ToUnicodeMap::fromArray(zeros);
  cache.add(x);
  EXPECT_EQ(cache.getToUnicodeMap("x"), nullptr);  // untagged maps never match
  x->decRefCnt();
}

TEST(ToUnicodeMap, BuiltinCollections) {
  const char *archive = loadBuiltinArchive();
  ASSERT_NE(archive, nullptr);
  EngineSettings settings;
  settings.addBuiltinArchiveFiles(archive);
  struct Case {
    const char *collection;
    uint32_t cid, u;
  } cases[] = {
      {"Adobe-Japan1", 1, 0x20}, {"Adobe-Japan1", 34, 0x41}, {"Adobe-Japan1", 843, 0x3042},
      {"Adobe-GB1", 34, 0x41},   {"Adobe-CNS1", 34, 0x41},   {"Adobe-Korea1", 34, 0x41},
  };
  for (const Case &c : cases) {
    ToUnicodeMap *m = settings.getCIDToUnicode(c.collection);
    ASSERT_NE(m, nullptr) << c.collection;
    EXPECT_EQ(values(m, c.cid), V({c.u})) << c.collection << " " << c.cid;
    m->decRefCnt();
  }
  EXPECT_EQ(settings.getCIDToUnicode("Adobe-WinCharSetFFFF"), nullptr);
}

// Thousands of multi-value entries (a hostile ToUnicode CMap): a code mapped
// again has its entry replaced, and setMapping replaces an entry in place.
TEST(ToUnicodeMap, ManyMultiValueEntries) {
  std::string text = "5000 beginbfchar\n";
  char line[64];
  for (int code = 0; code < 5000; ++code) {
    snprintf(line, sizeof line, "<%04X> <0066%04X>\n", code, code);
    text += line;
  }
  text += "endbfchar\n1 beginbfchar\n<0010> <00410042>\nendbfchar\n";
  ToUnicodeMap *m = parse(text, 16);
  uint32_t u[8];
  ASSERT_EQ(m->mapToUnicode(4999, u, 8), 2);
  EXPECT_EQ(u[0], 0x66u);
  EXPECT_EQ(u[1], 4999u);
  ASSERT_EQ(m->mapToUnicode(0x10, u, 8), 2);
  EXPECT_EQ(u[0], 0x41u);  // the later mapping replaced the first
  EXPECT_EQ(m->getMultiEntryCount(), 5000);
  const uint32_t repl[3] = {1, 2, 3};
  m->setMapping(0x10, repl, 3);
  ASSERT_EQ(m->mapToUnicode(0x10, u, 8), 3);
  EXPECT_EQ(u[2], 3u);
  m->decRefCnt();
}

// Surrogate pairs among other values, a lone surrogate, and pairs as the
// values of an 8-bit map.
TEST(ToUnicodeMap, SurrogatePairsAreOneCodePoint) {
  ToUnicodeMap *m = parse(
      "3 beginbfchar <01> <D835DF00> <02> <0041D83DDE00> <03> <D835> endbfchar\n"
      "1 beginbfchar <04> <DF000041> endbfchar\n",
      8);
  EXPECT_EQ(values(m, 1), V({0x1D700}));
  EXPECT_EQ(values(m, 2), V({0x41, 0x1F600}));
  EXPECT_EQ(values(m, 3), V({0xD835}));
  EXPECT_EQ(values(m, 4), V({0xDF00, 0x41}));  // a low surrogate first stays
  m->decRefCnt();
}

// Repeated full ranges (the shapes of tests/fixtures/gen/hostile-maps.py):
// entries stay one per code, and the work per map is bounded, so that the
// lines past the budget are not read.
TEST(ToUnicodeMap, RepeatedFullRangesAreBounded) {
  struct Case {
    const char *dest;
    int lines;
  } cases[] = {{"<00410042>", 400}, {"<0041>", 20000}};
  for (const Case &c : cases) {
    std::string text;
    for (int i = 0; i < c.lines; i += 100)
      text += "100 beginbfrange\n" + [&] {
        std::string r;
        for (int j = 0; j < 100; ++j) r += std::string("<0000> <FFFF> ") + c.dest + "\n";
        return r;
      }() + "endbfrange\n";
    text += "1 beginbfchar <0007> <0058> endbfchar\n";
    ToUnicodeMap *m = parse(text, 16);
    EXPECT_LE(m->getMultiEntryCount(), 65536) << c.dest;
    EXPECT_EQ(values(m, 0xFFFF).size(), strlen(c.dest) == 6 ? 1u : 2u) << c.dest;
    EXPECT_EQ(values(m, 0x0001).back(), strlen(c.dest) == 6 ? 0x42u : 0x43u) << c.dest;
    EXPECT_NE(values(m, 7), V({0x58})) << c.dest;  // past the budget
    m->decRefCnt();
  }
  // A map within the budget reads to the end.
  ToUnicodeMap *m = parse(
      "1 beginbfrange <0000> <FFFF> <0041> endbfrange\n"
      "1 beginbfchar <0007> <0058> endbfchar\n",
      16);
  EXPECT_EQ(values(m, 7), V({0x58}));
  m->decRefCnt();
}
