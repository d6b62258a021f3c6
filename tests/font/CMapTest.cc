/*
 * Checks how CMap text is split into tokens and how character codes are turned into CIDs. Most
 * tests write small CMaps as text, pack them into an in-memory archive through CMapFiles, fetch
 * one by collection and name with getCMap, and look up codes with cid, which also reports how many
 * bytes were used. Others parse embedded text directly or read the built-in archive. A CMap
 * obtained either way carries a reference, which the test gives back with decRefCnt.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "../tools/archive/RarWriter.h"
#include "util/BuiltinArchive.h"
#include "config/EngineSettings.h"
#include "font/CMap.h"
#include "font/PostScriptTokenizer.h"
#include "util/GString.h"

namespace {

const char kCollection[] = "Test-Coll";

// Settings whose CMap folder for kCollection is an in-memory archive.
struct CMapFiles {
  // The registered pointer refers to the bytes member, which therefore has to stay unchanged until
  // the destructor unregisters the archive. The archive name is fixed, so only one CMapFiles
  // should exist at a time: the first one destroyed would unregister the name for both.
  explicit CMapFiles(const std::vector<std::pair<std::string, std::string>> &files) {
    rarwriter::RarWriter w;
    for (const auto &f : files) w.addFile("CMaps\\" + f.first, f.second);
    bytes = w.finish();
    registerArchive("cmap:test", reinterpret_cast<const unsigned char *>(bytes.data()),
                    bytes.size());
    // The folder string combines the registered archive name with the path prefix given to each
    // added file, so these three places must change together.
    settings.addCMapDir(kCollection, "cmap:test ext:CMaps\\");
  }
  ~CMapFiles() { unregisterArchive("cmap:test"); }
  std::string bytes;
  EngineSettings settings;
};

// Wraps the body in the header and trailer of a CMap resource. The header declares Adobe and Test,
// deliberately not the same as kCollection.
std::string cmapText(const std::string &body) {
  return "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n"
         "12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Test) "
         "/Supplement 0 >> def\n" +
         body + "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The length is passed along, so the bytes may include zeros. The number of bytes the code took is
// stored in used.
uint32_t cid(const CMap *cmap, const std::string &bytes, int *used) {
  return cmap->getCID(bytes.data(), static_cast<int>(bytes.size()), used);
}

struct StringSource {
  std::string s;
  size_t pos = 0;
  // The cast to unsigned char keeps a 0xFF byte at 255; as a signed char it would be -1 and look
  // like the end of the text.
  static int get(void *data) {
    StringSource *src = static_cast<StringSource *>(data);
    return src->pos < src->s.size() ? static_cast<unsigned char>(src->s[src->pos++]) : -1;
  }
};

// Puts a bar after each token, so that token limits show in one string. The size is that of the
// buffer handed to the tokenizer, and tokens are copied by their reported length.
std::string tokens(const std::string &text, int size = 256) {
  StringSource src{text};
  PostScriptTokenizer tok(StringSource::get, &src);
  std::string out;
  std::vector<char> buf(static_cast<size_t>(size));
  int n;
  while (tok.nextToken(buf.data(), size, &n))
    out += std::string(buf.data(), static_cast<size_t>(n)) + "|";
  return out;
}

}  // namespace

// Strings keep their parentheses and escapes, hex strings lose inner spaces, and a comment ends at
// the line break while still separating the tokens around it. Brackets and angle brackets end a
// token without any space.
TEST(PostScriptTokenizer, Tokens) {
  struct Case {
    const char *text;
    const char *expect;
  } cases[] = {
      {"/CIDInit /ProcSet findresource", "/CIDInit|/ProcSet|findresource|"},
      {"(a\\)b) x", "(a\\)b)|x|"},
      {"<12 34>", "<1234>|"},
      {"[<00>]", "[|<00>|]|"},
      {"a%comment \xff\xfe\nb", "a|b|"},
      {"  \t\r\n", ""},
      {"1 begincidrange<20><7E>1", "1|begincidrange|<20>|<7E>|1|"},
  };
  for (const Case &c : cases) EXPECT_EQ(tokens(c.text), c.expect) << c.text;
  EXPECT_EQ(tokens("abcdefgh x", 4), "abc|x|");  // the rest of a long token is dropped
}

TEST(CMap, IdentityWithoutAFile) {
  EngineSettings settings;
  // No CMap folder was added to these settings, so the identity CMaps must be made without reading
  // anything. The code is its own CID, high byte first: 0x12 0x34 gives 0x1234.
  CMap *v = settings.getCMap("Adobe-Identity", "Identity-V");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getWMode(), 1);
  int used;
  EXPECT_EQ(cid(v, "\x12\x34", &used), 0x1234u);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(cid(v, "\x12", &used), 0u);  // one byte left: one byte used
  EXPECT_EQ(used, 1);
  v->decRefCnt();
  CMap *h = settings.getCMap("Adobe-Identity", "Identity-H");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->getWMode(), 0);
  h->decRefCnt();
  EXPECT_EQ(settings.getCMap("Adobe-Identity", "NoSuch-H"), nullptr);
}

TEST(CMap, CodeSpacesAndRanges) {
  // Codes are one byte from 00 to 80 or two bytes from 8140 to 9FFC. The count before
  // begincodespacerange says 1 although two ranges follow, and the checks need both, so the count
  // does not limit what is read.
  CMapFiles files({
      {"Two-H", cmapText("1 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
                         "1 begincidrange <8140> <817E> 633 endcidrange\n"
                         "1 begincidrange <20> <7E> 1 endcidrange\n"
                         "1 begincidchar <8180> 700 endcidchar\n"
                         "1 begincidrange <A040> <A07E> 900 endcidrange\n"  // outside the space
                         "1 begincidrange <8141> <42> 5 endcidrange\n"      // lengths differ
                         "/WMode 1 def\n")},
  });
  CMap *c = files.settings.getCMap(kCollection, "Two-H");
  ASSERT_NE(c, nullptr);
  int used;
  // The range starts with 633 at 8140, so 8141 gives 633 + 1 = 634. The later line with ends of
  // unequal length must not change this.
  EXPECT_EQ(cid(c, "\x81\x41", &used), 634u);
  EXPECT_EQ(used, 2);
  // 0x41 lies 33 past 0x20, where the CIDs start at 1, which gives 34. The byte 0x81 after it is
  // left for the next lookup.
  EXPECT_EQ(cid(c, "\x41\x81", &used), 34u);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(cid(c, "\x81\x80", &used), 700u);
  // No code space begins with 0xA0, so the range given for it maps nothing. The lookup gives CID 0
  // but still uses one byte, which lets a caller move on through the text.
  EXPECT_EQ(cid(c, "\xA0\x40", &used), 0u);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(cid(c, "\x81", &used), 0u);  // ends inside a subtree
  EXPECT_EQ(used, 1);
  EXPECT_EQ(c->getWMode(), 1);
  // The collection is the one asked for in getCMap, not the Adobe and Test of the CMap's header.
  EXPECT_STREQ(c->getCollection()->getCString(), kCollection);
  c->decRefCnt();
}

TEST(CMap, UseCMap) {
  CMapFiles files({
      {"Base", cmapText("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                        "1 begincidrange <0100> <01FF> 10 endcidrange\n")},
      {"Derived", cmapText("/Base usecmap\n1 begincidchar <0105> 999 endcidchar\n")},
      {"Lost", cmapText("/NoSuch usecmap\n1 begincodespacerange <00> <FF> endcodespacerange\n"
                        "1 begincidchar <41> 7 endcidchar\n")},
      {"Self", cmapText("/Self usecmap\n1 begincidchar <41> 7 endcidchar\n")},
      {"LoopA", cmapText("/LoopB usecmap\n")},
      {"LoopB", cmapText("/LoopA usecmap\n")},
  });
  int used;
  CMap *d = files.settings.getCMap(kCollection, "Derived");
  ASSERT_NE(d, nullptr);
  // Derived has no code space or range for this code; both come from Base, where 0104 is 10 + 4 =
  // 14. The next code would be 15 there, but Derived's own mapping replaces it with 999.
  EXPECT_EQ(cid(d, "\x01\x04", &used), 14u);
  EXPECT_EQ(cid(d, "\x01\x05", &used), 999u);
  d->decRefCnt();
  CMap *lost = files.settings.getCMap(kCollection, "Lost");
  ASSERT_NE(lost, nullptr);
  // A used CMap that cannot be found is passed over, and the file's own mappings still count.
  EXPECT_EQ(cid(lost, "A", &used), 7u);
  lost->decRefCnt();
  CMap *self = files.settings.getCMap(kCollection, "Self");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(cid(self, "A", &used), 7u);
  self->decRefCnt();
  // A cycle ends at the depth bound.
  CMap *loop = files.settings.getCMap(kCollection, "LoopA");
  // Neither file of the loop maps a code, yet getCMap still gives a CMap rather than null.
  ASSERT_NE(loop, nullptr);
  loop->decRefCnt();
}

// A CMap naming many others, each naming many more, would parse a number of
// files exponential in the chain depth: all "usecmap"s of one CMap and the
// CMaps it uses are followed 16 times at the most.
TEST(CMap, UseCMapsAreBoundedInAll) {
  std::vector<std::pair<std::string, std::string>> list;
  std::string fan = "1 begincodespacerange <00> <FF> endcodespacerange\n";
  for (int i = 0; i < 20; ++i) {
    char code[8];
    snprintf(code, sizeof(code), "%02X", i);
    // Leaf number i maps only code i, to 100 + i, so a CID found later tells which leaf it came
    // from.
    list.push_back(
        {"Leaf" + std::to_string(i),
         cmapText("1 begincodespacerange <00> <FF> endcodespacerange\n1 begincidchar <" +
                  std::string(code) + "> " + std::to_string(100 + i) + " endcidchar\n")});
    fan += "/Leaf" + std::to_string(i) + " usecmap\n";
  }
  list.push_back({"Fan", cmapText(fan)});
  CMapFiles files(list);
  CMap *cmap = files.settings.getCMap(kCollection, "Fan");
  ASSERT_NE(cmap, nullptr);
  int used;
  // Each usecmap replaces the mappings before it: the last one followed wins.
  EXPECT_EQ(cid(cmap, "\x0f", &used), 115u);
  EXPECT_EQ(cid(cmap, "\x13", &used), 0u);
  cmap->decRefCnt();
}

TEST(CMap, NamesFromDocumentsArePlain) {
  CMapFiles files({{"Good", cmapText("")}});
  for (const char *name : {"../Good", "CMaps\\Good", "x/Good", "a:b", ""})
    EXPECT_EQ(files.settings.getCMap(kCollection, name), nullptr) << name;
  // A plain name is found in the same folder, so the nulls above come from the names and not from
  // an archive that cannot be read.
  CMap *good = files.settings.getCMap(kCollection, "Good");
  ASSERT_NE(good, nullptr);
  good->decRefCnt();
}

TEST(CMap, BuiltinArchiveCMaps) {
  const char *archive = loadBuiltinArchive();
  // The lookups below depend on this archive, so the test stops here if none was loaded.
  ASSERT_NE(archive, nullptr);
  EngineSettings settings;
  settings.addBuiltinArchiveFiles(archive);
  int used;
  // In 90ms-RKSJ-H "A" is the half-width CID 264 and 0x82 0xA0 (hiragana a)
  // CID 843 of Adobe-Japan1.
  CMap *sjis = settings.getCMap("Adobe-Japan1", "90ms-RKSJ-H");
  ASSERT_NE(sjis, nullptr);
  EXPECT_EQ(cid(sjis, "A", &used), 264u);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(cid(sjis, "\x82\xA0", &used), 843u);
  EXPECT_EQ(used, 2);
  sjis->decRefCnt();
  // The vertical CMap takes the horizontal one's mappings through usecmap.
  CMap *v = settings.getCMap("Adobe-Japan1", "90ms-RKSJ-V");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getWMode(), 1);
  EXPECT_EQ(cid(v, "\x82\xA0", &used), 843u);
  v->decRefCnt();
  EXPECT_EQ(settings.getCMap("Adobe-Japan1", "UniJIS-UTF32-H"), nullptr);  // left out
}

TEST(CMap, CacheFromSeveralThreads) {
  CMapFiles files({{"A", cmapText("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                  "1 begincidchar <41> 7 endcidchar\n")},
                   {"B", cmapText("/A usecmap\n")}});
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    // All threads share one settings object without a lock of their own, so getCMap and decRefCnt
    // have to cope with concurrent calls. Alternating A and B mixes direct loads with loads that
    // reach A through usecmap.
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        CMap *c = files.settings.getCMap(kCollection, i % 2 ? "A" : "B");
        int used;
        if (c && c->getCID("A", 1, &used) == 7) ++good;
        if (c) c->decRefCnt();
      }
    });
  }
  // Joining comes before the count is read and before files goes away. Four threads with 20
  // lookups each must give 80 hits.
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(good, 80);
}

// Embedded CMaps come from documents: their subtrees and mapped codes are
// bounded (the shapes of tests/fixtures/gen/hostile-maps.py), and a text
// that maps nothing gives no CMap.
TEST(CMap, EmbeddedCMapsAreBounded) {
  std::string lines;
  // Each line maps all 65536 two-byte codes again, so 400 lines ask for over 26 million mappings.
  // Since the lines are identical, the results are the same however many are followed.
  for (int i = 0; i < 400; ++i) lines += "<0000> <FFFF> 1\n";
  std::string full = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                     std::string("400 begincidrange\n") + lines + "endcidrange\n";
  GString text(full.data(), static_cast<int>(full.size()));
  CMap *cmap = CMap::parseEmbedded(nullptr, "Adobe-Identity", "Crafted", &text, nullptr);
  ASSERT_NE(cmap, nullptr);
  int used;
  // The length is given because the text starts with a zero byte, where a plain literal would end.
  // Code 5 gives 1 + 5 = 6, and FFFF gives 0x10000, a CID that no longer fits in 16 bits.
  EXPECT_EQ(cid(cmap, std::string("\x00\x05", 2), &used), 6u);
  EXPECT_EQ(cid(cmap, "\xFF\xFF", &used), 0x10000u);
  cmap->decRefCnt();

  // A 4-byte code space over every value stops at the subtree budget; the
  // codes in the subtrees made are mapped.
  std::string wide =
      "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
      "2 begincidchar <00000041> 7 <FFFFFF41> 8 endcidchar\n";
  GString wideText(wide.data(), static_cast<int>(wide.size()));
  cmap = CMap::parseEmbedded(nullptr, "Adobe-Identity", "Wide", &wideText, nullptr);
  ASSERT_NE(cmap, nullptr);
  EXPECT_EQ(cid(cmap, std::string("\x00\x00\x00\x41", 4), &used), 7u);
  EXPECT_EQ(cid(cmap, "\xFF\xFF\xFF\x41", &used), 0u);  // past the budget
  cmap->decRefCnt();

  GString nothing("% no mappings\n");
  // The text is only a PostScript comment, so nothing is mapped and the result is null, unlike the
  // empty CMap "Good" fetched through getCMap above.
  EXPECT_EQ(CMap::parseEmbedded(nullptr, "Adobe-Identity", "None", &nothing, nullptr), nullptr);
}
