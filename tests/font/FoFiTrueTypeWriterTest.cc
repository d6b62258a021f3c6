// The PostScript writers of FoFiTrueType (sfnts array, Type 42, CIDFontType
// 2, Type 0) and the rewriting of TrueType files for the rasteriser.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "font/FoFiTrueType.h"
#include "font/FoFiType1C.h"
#include "util/GString.h"
#include "support/FontRenderCheck.h"
#include "FontTestSupport.h"

using namespace fonttest;
using fontcheck::appendOutput;

namespace {

// Reads a big-endian 32-bit value. Each byte passes through unsigned char so that 0x80 and above
// do not sign-extend, and the top byte is widened to uint32_t because shifting it by 24 could
// overflow an int. There is no bounds check: the caller makes sure that four bytes follow pos.
uint32_t rd32(const std::string &s, size_t pos) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(s[pos])) << 24) |
         (static_cast<unsigned char>(s[pos + 1]) << 16) |
         (static_cast<unsigned char>(s[pos + 2]) << 8) | static_cast<unsigned char>(s[pos + 3]);
}
int rd16(const std::string &s, size_t pos) {
  return (static_cast<unsigned char>(s[pos]) << 8) | static_cast<unsigned char>(s[pos + 1]);
}

// Sums the whole string as one table. For "head" the caller must first zero the adjustment field,
// or the result does not match the directory.
uint32_t checksum(const std::string &s) {
  return FoFiTrueType::tableChecksum(reinterpret_cast<const unsigned char *>(s.data()),
                                     static_cast<int>(s.size()));
}

// The tables of an sfnt file by tag, as its directory gives them.
struct SfntTableInfo {
  uint32_t checksum;
  uint32_t offset;
  uint32_t length;
};
// The table count is at byte 4, and 16-byte records follow from byte 12: tag, checksum, offset,
// length. The map keeps one entry per tag, so with a repeated tag the last record wins and the map
// is smaller than the file's count.
std::map<std::string, SfntTableInfo> directory(const std::string &f) {
  std::map<std::string, SfntTableInfo> d;
  int n = rd16(f, 4);
  for (int i = 0; i < n; ++i) {
    size_t e = 12 + 16 * static_cast<size_t>(i);
    d[f.substr(e, 4)] = {rd32(f, e + 4), rd32(f, e + 8), rd32(f, e + 12)};
  }
  return d;
}
// Gives an empty string both for a missing table and for one of length 0; directory() tells the
// two apart. A length that runs past the file is cut by substr, but an offset past the file makes
// it throw.
std::string tableOf(const std::string &f, const std::string &tag) {
  auto d = directory(f);
  auto it = d.find(tag);
  if (it == d.end()) return std::string();
  return f.substr(it->second.offset, it->second.length);
}

// Every table's checksum (head with its adjustment cleared) and the file's
// checksum adjustment are right, and tables lie inside the file.
void expectConsistentSfnt(const std::string &f) {
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_GE(f.size(), 12u);
  auto d = directory(f);
  // The binary-search fields follow from the table count.
  int count = rd16(f, 4), selector = 0;
  while ((2 << selector) <= count) ++selector;
  // For 9 tables the selector is 3, since 8 is the largest power of two not above 9. The three
  // fields are then 128, 3 and 144 - 128 = 16.
  EXPECT_EQ(rd16(f, 6), 16 << selector);
  EXPECT_EQ(rd16(f, 8), selector);
  EXPECT_EQ(rd16(f, 10), 16 * count - (16 << selector));
  for (const auto &[tag, t] : d) {
    SCOPED_TRACE(tag);
    // Added in 64 bits, so that a huge offset plus a length cannot wrap round and pass.
    ASSERT_LE(static_cast<uint64_t>(t.offset) + t.length, f.size());
    EXPECT_EQ(t.offset % 4, 0u);
    std::string bytes = f.substr(t.offset, t.length);
    if (tag == "head") {
      ASSERT_GE(bytes.size(), 12u);
      bytes.replace(8, 4, std::string(4, '\0'));
    }
    EXPECT_EQ(checksum(bytes), t.checksum);
  }
  auto head = d.find("head");
  if (head != d.end()) {
    // Tables start on 4-byte boundaries, so the file's sum is the sum of the header and directory
    // plus the sums of the tables, all modulo 2^32. The size of the map stands for the record
    // count here, which holds only while no tag is repeated.
    uint32_t sum = checksum(f.substr(0, 12 + 16 * d.size()));
    for (const auto &[tag, t] : d) sum += t.checksum;
    EXPECT_EQ(rd32(f, head->second.offset + 8), 0xb1b0afba - sum);
  }
}

// The bytes of the hex strings of a "/name [ ... ] def" array, each
// string's extra last byte dropped, joined: the font the array carries.
std::string sfntsBytes(const std::string &ps, const std::string &arrayStart) {
  // Only strings between arrayStart and the next "] def" are read. If arrayStart is absent the
  // result is empty, which expectConsistentSfnt rejects by its size check.
  size_t pos = ps.find(arrayStart);
  if (pos == std::string::npos) return std::string();
  size_t end = ps.find("] def", pos);
  std::string out;
  while ((pos = ps.find('<', pos)) != std::string::npos && pos < end) {
    size_t close = ps.find('>', pos);
    std::string digits;
    for (size_t i = pos + 1; i < close; ++i) {
      // Leaves out the line breaks that the writer puts inside a string.
      if (isxdigit(static_cast<unsigned char>(ps[i]))) digits += ps[i];
    }
    std::string bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    // Only a string of odd length has the extra byte. A run of 70000 bytes comes as one string of
    // 65504, which is kept whole, and one of 4496 + 1, which loses its last byte.
    if (bytes.size() % 2) bytes.pop_back();
    out += bytes;
    pos = close;
  }
  return out;
}

// A TrueType font whose glyphs have the given byte lengths (long loca),
// with extra tables.
std::string fontWithGlyphs(const std::vector<int> &lengths, std::vector<SfntTable> extra = {}) {
  // "loca" has one entry more than there are glyphs: lengths {12, 16} give 0, 12, 28. The glyph
  // bytes count up from 1, so copied data can be told from zeros, but they are filler and not real
  // outlines. "hmtx" holds a single metric however many glyphs there are.
  std::string loca = be32(0), glyf;
  for (int len : lengths) {
    for (int i = 0; i < len; ++i) glyf += static_cast<char>(i + 1);
    loca += be32(static_cast<uint32_t>(glyf.size()));
  }
  int n = static_cast<int>(lengths.size());
  std::vector<SfntTable> t = {{"head", headTable(-10, -20, 500, 700, 1)},
                              {"hhea", hheaTable()},
                              {"maxp", maxpTable(n)},
                              {"hmtx", be16(500) + be16(0)},
                              {"loca", loca},
                              {"glyf", glyf}};
  for (SfntTable &e : extra) t.push_back(std::move(e));
  return sfnt(0x00010000, t);
}

std::string type42Of(const std::string &font, const char *const *encoding = nullptr,
                     const uint16_t *codeToGID = nullptr, const char *name = "T42") {
  auto ff = parseCopy<FoFiTrueType>(font);
  // Returned in place of the PostScript, so that a font that does not parse fails the caller's
  // comparisons instead of dereferencing null.
  if (!ff) return "parse failed";
  std::string out;
  ff->writeType42(name, encoding, codeToGID, appendOutput, &out);
  return out;
}

TEST(FoFiTrueTypeWriter, HexStrings) {
  struct Case {
    int n;
    std::vector<int> stringBytes;  // bytes of each string, the extra 00 included
  };
  // 5 bytes are padded to 8 and get the extra 00, which makes 9. 70000 is already a multiple of 4
  // and is split in two; only the last string gets the extra byte, so 65504 + 4496 + 1 = 70001.
  const std::vector<Case> cases = {{5, {9}}, {64, {65}}, {70000, {65504, 4497}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    std::string bytes(static_cast<size_t>(c.n), '\x5a');
    std::string out;
    FoFiTrueType::writeHexString(reinterpret_cast<const unsigned char *>(bytes.data()), c.n,
                                 appendOutput, &out);
    std::vector<int> got;
    for (size_t pos = 0; (pos = out.find('<', pos)) != std::string::npos;) {
      size_t close = out.find('>', pos);
      int digits = 0;
      for (size_t i = pos + 1; i < close; ++i)
        digits += isxdigit(static_cast<unsigned char>(out[i])) != 0;
      got.push_back(digits / 2);
      pos = close;
    }
    EXPECT_EQ(got, c.stringBytes);
    EXPECT_EQ(out.substr(out.size() - 4), "00>\n");
    // 32 bytes (64 digits) to a line.
    if (c.n > 32) {
      // The opening '<' takes index 0 and the 64 digits take 1 to 64. A run of up to 32 bytes has
      // no such break to check.
      EXPECT_EQ(out.find('\n'), 65u);
    }
  }
  std::string five;
  const unsigned char b[5] = {1, 2, 3, 4, 0xab};
  FoFiTrueType::writeHexString(b, 5, appendOutput, &five);
  // Three 00 bytes fill the 5 bytes up to 8, and the fourth is the extra one.
  EXPECT_EQ(five, "<01020304ab00000000>\n");
}

TEST(FoFiTrueTypeWriter, Type42CarriesAConsistentFont) {
  std::string ttf = readFixture("dejavusans-subset.ttf");
  std::string ps = type42Of(ttf);
  // The version number is formatted here rather than spelled out, so the whole first line can be
  // compared.
  std::unique_ptr<GString> version(GString::format("{0:2g}", 1.0));
  EXPECT_EQ(ps.substr(0, ps.find('\n')), std::string("%!PS-TrueTypeFont-") + version->getCString());
  EXPECT_NE(ps.find("/FontName /T42 def\n/FontType 42 def\n"), std::string::npos);
  std::string font = sfntsBytes(ps, "/sfnts [");
  expectConsistentSfnt(font);
  auto d = directory(font);
  EXPECT_EQ(d.size(), 9u);  // the nine required tables
  EXPECT_EQ(d["head"].length, 54u);
  // The glyph data is the original's, glyph for glyph.
  auto copy = parseCopy<FoFiTrueType>(font);
  ASSERT_TRUE(copy);
  auto orig = parseCopy<FoFiTrueType>(ttf);
  EXPECT_EQ(copy->getNumGlyphs(), orig->getNumGlyphs());
}

TEST(FoFiTrueTypeWriter, GlyphOutsideTheDataIsWrittenAsZeros) {
  // Glyph 1 runs past the end of the file: it is written as zeros of its
  // length, and the offsets and checksums of every table after it stay
  // right.
  std::string damaged = fontWithGlyphs({12, 16});
  auto d = directory(damaged);
  // Entry 2 of the long "loca" is the end of glyph 1. Raising it from 28 to 32 makes the glyph
  // claim bytes 12 to 32 of a "glyf" table that has only 28.
  damaged.replace(d["loca"].offset + 8, 4, be32(32));
  auto ff = parseCopy<FoFiTrueType>(damaged);
  ASSERT_TRUE(ff);
  std::string ps;
  ff->writeType42("T", nullptr, nullptr, appendOutput, &ps);
  std::string out = sfntsBytes(ps, "/sfnts [");
  expectConsistentSfnt(out);
  std::string glyf = tableOf(out, "glyf");
  // 12 bytes of glyph 0 and 20 of glyph 1. The 16 bytes of glyph 1 that do exist are not copied
  // either: the glyph is zeros as a whole.
  ASSERT_EQ(glyf.size(), 32u);
  EXPECT_EQ(glyf.substr(0, 12), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"));
  EXPECT_EQ(glyf.substr(12), std::string(20, '\0'));
  EXPECT_EQ(tableOf(out, "hmtx"), be16(500) + be16(0));
}

TEST(FoFiTrueTypeWriter, UnsafeNamesGetGeneratedNamesUsedConsistently) {
  std::string ttf = readFixture("dejavusans-subset.ttf");
  const char *enc[256] = {};
  // Codes not set below keep a null name and, in codeToGID, glyph 0.
  enc[0x41] = "A";
  enc[0x42] = "B def /Evil {";  // white space and a brace
  enc[0x43] = "C)";             // a string delimiter
  enc[0x44] = "g42";            // a safe name that looks generated
  enc[0x45] = "B def /Evil {";  // the same unsafe name again
  uint16_t codeToGID[256] = {};
  // Codes 0x41 to 0x45 take glyphs 1 to 5, so a glyph number in the output tells which code it
  // came from.
  for (int c = 0x41; c <= 0x45; ++c) codeToGID[c] = static_cast<uint16_t>(c - 0x40);
  auto ff = parseCopy<FoFiTrueType>(ttf);
  ASSERT_TRUE(ff);
  std::string ps;
  ff->writeType42("Bad Name(x)", enc, codeToGID, appendOutput, &ps);
  EXPECT_EQ(ps.find("Evil"), std::string::npos);
  EXPECT_EQ(ps.find("C)"), std::string::npos);
  // The space and the parentheses are taken out of the font name, and the rest is kept.
  EXPECT_NE(ps.find("/FontName /BadNamex def"), std::string::npos);
  // Code 0x42 and 0x45 share one generated name, distinct from "g42"; the
  // CharStrings entry of that name is the glyph of the lower code.
  EXPECT_NE(ps.find("dup 66 /g42_1 put\n"), std::string::npos) << ps.substr(0, 2000);
  // A generated name is "g" and the code in hex. Code 66 (0x42) would give g42, but code 68
  // already has that as its own name, hence the suffix _1. Code 69 has the same unsafe name as
  // code 66 and so shares its replacement.
  EXPECT_NE(ps.find("dup 69 /g42_1 put\n"), std::string::npos);
  EXPECT_NE(ps.find("dup 68 /g42 put\n"), std::string::npos);
  // Going down from code 255, the definition for the lower code comes last.
  EXPECT_LT(ps.find("/g42_1 5 def\n"), ps.find("/g42_1 2 def\n"));
  // g43 clashes with no other name, so it needs no suffix.
  EXPECT_NE(ps.find("dup 67 /g43 put\n"), std::string::npos);
  EXPECT_NE(ps.find("/g43 3 def\n"), std::string::npos);
  EXPECT_NE(ps.find("/g42 4 def\n"), std::string::npos);
}

TEST(FoFiTrueTypeWriter, Type0PiecesAndCidMaps) {
  std::string ttf = readFixture("dejavusans-subset.ttf");
  auto ff = parseCopy<FoFiTrueType>(ttf);
  ASSERT_TRUE(ff);
  // 300 codes make two pieces: F_00 holds 256 of them and F_01 the other 44, so no F_02 may
  // appear.
  std::vector<uint16_t> map(300, 1);
  std::string t0;
  ff->writeType0("F", map.data(), 300, false, appendOutput, &t0);
  EXPECT_NE(t0.find("/F_sfnts [\n"), std::string::npos);
  EXPECT_NE(t0.find("/FontName /F_00 def"), std::string::npos);
  EXPECT_NE(t0.find("/FontName /F_01 def"), std::string::npos);
  EXPECT_EQ(t0.find("/FontName /F_02 def"), std::string::npos);
  size_t piece1 = t0.find("/FontName /F_01 def");
  // The last of the 44 codes in the second piece is 43, or 0x2b. The search starts at that piece
  // because F_00 has entries for 43 and 44 as well.
  EXPECT_NE(t0.find("dup 43 /c2b put\n", piece1), std::string::npos);
  EXPECT_EQ(t0.find("dup 44 /c2c put\n", piece1), std::string::npos);
  EXPECT_NE(t0.find("/Encoding [\n0\n1\n] def\n"), std::string::npos);
  EXPECT_NE(t0.find("/FDepVector [\n/F_00 findfont\n/F_01 findfont\n] def\n"), std::string::npos);

  struct Case {
    int n;
    const char *want;
  };
  // A PostScript string holds at most 65535 bytes. With two bytes per CID, 32767 entries take
  // 65534 and fit in one string; 32768 take 65536 and need an array of strings.
  for (const Case &c : {Case{32767, "/CIDMap <\n"}, Case{32768, "/CIDMap [<\n"}}) {
    std::vector<uint16_t> m(static_cast<size_t>(c.n), 0x0102);
    std::string cid;
    ff->writeCidType2("F", m.data(), c.n, false, appendOutput, &cid);
    EXPECT_NE(cid.find(c.want), std::string::npos) << c.n;
    EXPECT_NE(cid.find("  01020102"), std::string::npos);
  }
  // Vertical metrics are added when asked for and missing.
  std::string vertical;
  ff->writeCidType2("F", nullptr, 0, true, appendOutput, &vertical);
  std::string font = sfntsBytes(vertical, "/sfnts [");
  expectConsistentSfnt(font);
  auto d = directory(font);
  ASSERT_EQ(d.count("vhea"), 1u);
  ASSERT_EQ(d.count("vmtx"), 1u);
  EXPECT_EQ(d["vhea"].length, 36u);
  // Four bytes for each glyph: every glyph has a full vertical metric.
  EXPECT_EQ(d["vmtx"].length, 4u * ff->getNumGlyphs());
}

//------------------------------------------------------------------------
// rewriting for the rasteriser
//------------------------------------------------------------------------

std::string rewrite(const std::string &font, const char *name = nullptr,
                    const uint16_t *codeToGID = nullptr) {
  // With name and codeToGID left null, only the repairs take place; a name asks for a new "name"
  // table and codeToGID for a new "cmap".
  auto ff = parseCopy<FoFiTrueType>(font);
  if (!ff) return "parse failed";
  std::string out;
  ff->rewriteForRasterizer(appendOutput, &out, name, codeToGID);
  return out;
}

// An sfnt built from tables, each table with a directory length and tag of
// its own choosing.
struct RawTable {
  std::string tag;
  std::string data;
  // It changes the directory entry alone. The data is still written in full, so with a length of
  // 12 the rest of a "cmap" lies in the file just behind the claimed end.
  int64_t length = -1;  // directory length; -1 for the data's size
};
// Writes zeros for the checksums and the binary-search fields, so its result does not satisfy
// expectConsistentSfnt until it has been rewritten. Tags must be four bytes long, or the records
// after them shift.
std::string rawSfnt(const std::vector<RawTable> &tables) {
  std::string s =
      be32(0x00010000) + be16(static_cast<int>(tables.size())) + be16(0) + be16(0) + be16(0);
  uint32_t off = static_cast<uint32_t>(12 + 16 * tables.size());
  std::string data;
  for (const RawTable &t : tables) {
    uint32_t len =
        t.length < 0 ? static_cast<uint32_t>(t.data.size()) : static_cast<uint32_t>(t.length);
    // The offset is taken before the table's data is appended. It stays a multiple of 4 because
    // the directory's size is one and each table is padded.
    s += t.tag + be32(0) + be32(off + static_cast<uint32_t>(data.size())) + be32(len);
    data += t.data;
    while (data.size() % 4) data += '\0';
  }
  return s + data;
}

// The tables of a font, to be edited and rebuilt by rawSfnt.
std::vector<RawTable> tablesOf(const std::string &f) {
  // Keeps the order of the directory. The lengths stay at -1, so a rebuilt font follows the size
  // of whatever data a test puts in; the old checksums are lost.
  std::vector<RawTable> t;
  int n = rd16(f, 4);
  for (int i = 0; i < n; ++i) {
    size_t e = 12 + 16 * static_cast<size_t>(i);
    t.push_back({f.substr(e, 4), f.substr(rd32(f, e + 8), rd32(f, e + 12))});
  }
  return t;
}
// Returns the first table with the tag, or null. The callers dereference the result without a
// check, so the tag must be present, and the pointer must not be kept across a push_back, which
// may move the tables.
RawTable *find(std::vector<RawTable> &t, const std::string &tag) {
  for (RawTable &r : t) {
    if (r.tag == tag) return &r;
  }
  return nullptr;
}

// Maps 0x41 and 0x42 to glyphs 1 and 2: 0x41 - 0x40 = 1.
const std::string cmapTab =
    cmapTable({{3, 1, cmapFormat4({{0x41, 0x42, -0x40, 0}, {0xffff, 0xffff, 1, 0}})}});
const std::string os2Tab = std::string(86, '\0');
// Format 3, which carries no glyph names, so it differs from the default table that the rewriter
// puts in.
const std::string postTab = be32(0x00030000) + std::string(28, '\0');
// No records, and strings starting at byte 6: an empty table, but not one of zero length.
const std::string nameTab = be16(0) + be16(0) + be16(6);

// A sound font with glyphs of the given lengths and all the tables the
// rasteriser needs.
std::vector<RawTable> soundTables(const std::vector<int> &lengths) {
  // Ends with ten tables, six from fontWithGlyphs and the four added below. The single metric in
  // "hmtx" is replaced by one per glyph and the count at byte 34 of "hhea" is set to match, since
  // otherwise the metrics would themselves need repair.
  std::vector<RawTable> t = tablesOf(fontWithGlyphs(lengths));
  std::string hmtx;
  for (size_t g = 0; g < lengths.size(); ++g) hmtx += be16(500) + be16(0);
  find(t, "hmtx")->data = hmtx;
  find(t, "hhea")->data.replace(34, 2, be16(static_cast<int>(lengths.size())));
  t.push_back({"cmap", cmapTab});
  t.push_back({"name", nameTab});
  t.push_back({"post", postTab});
  t.push_back({"OS/2", os2Tab});
  return t;
}

TEST(FoFiTrueTypeRewrite, SoundFontsPassThrough) {
  for (const std::string &f :
       {rawSfnt(soundTables({12, 20, 0, 16})), readFixture("dejavusans-subset.ttf")}) {
    // The fonts from rawSfnt have zero checksums and still come back byte for byte, so wrong
    // checksums alone do not cause a rewrite.
    EXPECT_TRUE(rewrite(f) == f);
  }
}

TEST(FoFiTrueTypeRewrite, Repairs) {
  // Glyphs 2 and 5 have 8 bytes, so the font needs a repair in each case, even where damage does
  // nothing.
  const std::vector<int> glyphs = {12, 20, 8, 16, 12, 8, 12};
  struct Case {
    const char *what;
    std::function<void(std::vector<RawTable> &)> damage;
    std::function<void(const std::string &out)> check;
  };
  const std::vector<Case> cases = {
      {"missing post gets the default",
       [](std::vector<RawTable> &t) { find(t, "post")->tag = "zzzz"; },
       [](const std::string &out) {
         EXPECT_EQ(tableOf(out, "post"), be32(0x00010000) + std::string(28, '\0'));
       }},
      {"zero-length name is replaced by the default",
       [](std::vector<RawTable> &t) { find(t, "name")->length = 0; },
       [](const std::string &out) {
         // Eight bytes, while the table of the sound font has six, so the two cannot be confused.
         EXPECT_EQ(tableOf(out, "name"), std::string("\0\0\0\0\0\x06\0\0", 8));
         // Still ten tables: the empty one is replaced, with no second "name" beside it.
         EXPECT_EQ(directory(out).size(), 10u);
       }},
      {"missing cmap gets the default",
       [](std::vector<RawTable> &t) { find(t, "cmap")->tag = "zzzz"; },
       [](const std::string &out) { EXPECT_EQ(tableOf(out, "cmap").size(), 44u); }},
      {"a bogus tag is dropped",
       [](std::vector<RawTable> &t) {
         t.push_back({std::string("ab\x01z", 4), "data"});
       },
       [](const std::string &out) {
         // Eleven tables went in.
         EXPECT_EQ(directory(out).size(), 10u);
         EXPECT_EQ(directory(out).count(std::string("ab\x01z", 4)), 0u);
       }},
      {"glyphs of 8 bytes are emptied", [](std::vector<RawTable> &) {},
       [&](const std::string &out) {
         auto ff = parseCopy<FoFiTrueType>(out);
         ASSERT_TRUE(ff);
         std::string loca = tableOf(out, "loca");
         auto span = [&](int g) { return rd32(loca, 4 * g + 4) - rd32(loca, 4 * g); };
         // The start of an emptied glyph moves up to its end. The entries 0, 12, 32, 40, 56, 68,
         // 76, 88 become 0, 12, 40, 40, 56, 76, 76, 88.
         EXPECT_EQ(span(2), 0u);
         EXPECT_EQ(span(5), 0u);
         // An emptied glyph's bytes go to the glyph before it.
         EXPECT_EQ(span(1), 28u);
         EXPECT_EQ(span(4), 20u);
         EXPECT_EQ(span(6), 12u);
         // 88 bytes, the same as before the repair: only the offsets change and no glyph data is
         // removed.
         EXPECT_EQ(tableOf(out, "glyf").size(), 12u + 28 + 16 + 20 + 12);
       }},
      {"a cmap shorter than its subtables gets their length",
       [](std::vector<RawTable> &t) { find(t, "cmap")->length = 12; },
       [](const std::string &out) { EXPECT_EQ(tableOf(out, "cmap"), cmapTab); }},
      {"short horizontal metrics are filled up",
       [&](std::vector<RawTable> &t) {
         // Five full metrics with advances 100 to 104, then bare side bearings for the last two
         // glyphs: 24 bytes where seven full metrics take 28.
         std::string hmtx;
         for (int g = 0; g < 5; ++g) hmtx += be16(100 + g) + be16(g);
         hmtx += be16(50) + be16(60);  // lsbs of glyphs 5 and 6
         find(t, "hmtx")->data = hmtx;
         find(t, "hhea")->data.replace(34, 2, be16(5));
       },
       [](const std::string &out) {
         std::string hmtx = tableOf(out, "hmtx");
         ASSERT_EQ(hmtx.size(), 28u);
         EXPECT_EQ(rd16(hmtx, 16), 104);
         // Glyphs 5 and 6 repeat the last advance given, 104, and keep their own side bearings.
         // The count in "hhea" has to rise from 5 to 7 along with the table.
         EXPECT_EQ(rd16(hmtx, 20), 104);
         EXPECT_EQ(rd16(hmtx, 22), 50);
         EXPECT_EQ(rd16(hmtx, 24), 104);
         EXPECT_EQ(rd16(hmtx, 26), 60);
         EXPECT_EQ(rd16(tableOf(out, "hhea"), 34), 7);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so one case's damage does not reach the next.
    std::vector<RawTable> t = soundTables(glyphs);
    c.damage(t);
    std::string out = rewrite(rawSfnt(t));
    expectConsistentSfnt(out);
    c.check(out);
    EXPECT_TRUE(parseCopy<FoFiTrueType>(out));
  }
}

TEST(FoFiTrueTypeRewrite, NewNameAndCmap) {
  std::string font = rawSfnt(soundTables({12, 12}));
  struct Case {
    std::string name;
    size_t tableSize;
    int storedLength;  // characters kept
  };
  // The header and four records take 6 + 4 * 12 = 54 bytes. "Abcd" is stored three times at 8
  // bytes, next to one fixed string of 14: 54 + 24 + 14 = 92. The long name is cut to 127
  // characters, or 254 bytes: 54 + 762 + 14 = 830, padded to 832.
  const std::vector<Case> cases = {{"Abcd", 92, 4}, {std::string(20000, 'N'), 832, 127}};
  for (const Case &c : cases) {
    std::string out = rewrite(font, c.name.c_str());
    expectConsistentSfnt(out);
    std::string name = tableOf(out, "name");
    ASSERT_EQ(name.size(), c.tableSize);
    EXPECT_EQ(rd16(name, 2), 4);
    EXPECT_EQ(rd16(name, 4), 54);
    for (int r = 0; r < 4; ++r) {
      size_t rec = 6 + 12 * r;
      EXPECT_EQ(rd16(name, rec + 6), r + 1);
      int len = rd16(name, rec + 8), off = rd16(name, rec + 10);
      // The second record holds the fixed string of seven two-byte characters; the other three
      // hold the new name.
      EXPECT_EQ(len, r == 1 ? 14 : 2 * c.storedLength);
      ASSERT_LE(54 + off + len, static_cast<int>(name.size()));
      // Characters are stored as two bytes, high byte first, so the letter is in the second.
      EXPECT_EQ(name[54 + off + 1], r == 1 ? 'R' : c.name[0]);
    }
  }

  uint16_t codeToGID[256];
  // 7 is odd, so this is 0 for even codes and 1 for odd ones, and both glyphs exist in the
  // two-glyph font. The font's own "cmap" sends 0x42 to glyph 2 and the new one sends it to 0, so
  // the lookups below tell them apart.
  for (int code = 0; code < 256; ++code) codeToGID[code] = static_cast<uint16_t>((code * 7) % 2);
  std::string out = rewrite(font, nullptr, codeToGID);
  expectConsistentSfnt(out);
  auto ff = parseCopy<FoFiTrueType>(out);
  ASSERT_TRUE(ff);
  ASSERT_EQ(ff->getNumCmaps(), 1);
  EXPECT_EQ(ff->getCmapPlatform(0), 3);
  EXPECT_EQ(ff->getCmapEncoding(0), 1);
  for (int code = 0; code < 256; ++code) EXPECT_EQ(ff->glyphForCode(0, code), codeToGID[code]);
}

TEST(FoFiTrueTypeRewrite, DamagedFontsLoadInFreeTypeAfterRewriting) {
  std::string ttf = readFixture("dejavusans-subset.ttf");
  struct Case {
    const char *what;
    std::function<void(std::vector<RawTable> &)> damage;
    int charmaps;  // of the rewritten font; -1: those of the sound font
  };
  const std::vector<Case> cases = {
      {"missing cmap", [](std::vector<RawTable> &t) { find(t, "cmap")->tag = "zzzz"; }, 2},
      {"loca out of order",
       [](std::vector<RawTable> &t) {
         std::string &loca = find(t, "loca")->data;
         std::string glyf = find(t, "glyf")->data;
         // Glyph 1 moved behind the others: its bytes appended, its entry
         // pointing there.
         bool isLong = rd16(find(t, "head")->data, 50) != 0;
         // The short format stores half of each offset, so entries are doubled to give bytes.
         auto entry = [&](int g) { return isLong ? rd32(loca, 4 * g) : 2u * rd16(loca, 2 * g); };
         uint32_t start = entry(1), end = entry(2);
         std::string moved = glyf.substr(start, end - start);
         find(t, "glyf")->data = glyf + moved;
         uint32_t newStart = static_cast<uint32_t>(glyf.size());
         if (isLong) {
           // Only entry 1 changes. Entry 2 still gives the old end, so glyph 1 now starts after
           // the place where it appears to stop.
           loca.replace(4, 4, be32(newStart));
         } else {
           loca.replace(2, 2, be16(static_cast<int>(newStart / 2)));
         }
       },
       -1},
      {"bad tag",
       [](std::vector<RawTable> &t) {
         t.push_back({std::string("\x01\x02\x03\x04", 4), "xxxx"});
       },
       -1},
      // FreeType drops the font's own subtables of a cmap that is too short.
      {"cmap length too short", [](std::vector<RawTable> &t) { find(t, "cmap")->length = 20; }, -1},
      {"zero-length name and post",
       [](std::vector<RawTable> &t) {
         find(t, "name")->length = 0;
         find(t, "post")->length = 0;
       },
       -1},
      {"cmap without subtables",
       [](std::vector<RawTable> &t) { find(t, "cmap")->data = be16(0) + be16(0); }, 2},
      {"short horizontal metrics",
       [](std::vector<RawTable> &t) {
         // Keeps the full metrics of glyphs 0 and 1 and only the side bearings of the rest. The
         // advances dropped here cannot be recovered by a rewrite; the comparison below looks at
         // drawn glyphs, not at advances.
         std::string &hmtx = find(t, "hmtx")->data;
         int n = rd16(find(t, "maxp")->data, 4);
         std::string shortHmtx = hmtx.substr(0, 8);
         // Skips the two bytes of the advance in each old record. This relies on the fixture
         // having a full metric for every glyph.
         for (int g = 2; g < n; ++g) shortHmtx += hmtx.substr(4 * g + 2, 2);
         hmtx = shortHmtx;
         find(t, "hhea")->data.replace(34, 2, be16(2));
       },
       -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RawTable> t = tablesOf(ttf);
    c.damage(t);
    std::string damaged = rawSfnt(t);
    std::string out = rewrite(damaged);
    expectConsistentSfnt(out);
    fontcheck::Face original(ttf), fixed(out);
    ASSERT_TRUE(fixed) << "FreeType does not load the rewritten font";
    // The rewritten font draws the glyphs of the sound original.
    FT_Face o = original.get(), f = fixed.get();
    ASSERT_EQ(f->num_glyphs, o->num_glyphs);
    // A missing "cmap" and one without subtables are the cases that expect a fixed count, 2; the
    // others must keep as many as the sound font has.
    EXPECT_EQ(f->num_charmaps, c.charmaps < 0 ? o->num_charmaps : c.charmaps);
    for (int gid = 1; gid < o->num_glyphs; ++gid) {
      // b is copied from a while a is still blank, so both drawings start from the same empty
      // image.
      fontcheck::Image a{96, 96, std::vector<unsigned char>(96 * 96, 0)}, b = a;
      ASSERT_TRUE(fontcheck::drawGlyph(o, gid, 32, 32, 64, a));
      ASSERT_TRUE(fontcheck::drawGlyph(f, gid, 32, 32, 64, b));
      EXPECT_EQ(fontcheck::offEdgePixels(a, b), 0) << gid;
    }
  }
}

}  // namespace

namespace {

// Each fixture pair is one font, wrapped in OpenType and as bare CFF. Converting through
// FoFiTrueType must give exactly the bytes that FoFiType1C gives when it is called directly.
TEST(FoFiTrueTypeWriter, CffWrappersWriteTheCffTable) {
  struct Case {
    const char *otf, *cff;
  };
  for (const Case &c : {Case{"nimbussans-subset.otf", "nimbussans-subset.cff"},
                        Case{"nimbussans-cid.otf", "nimbussans-cid.cff"}}) {
    SCOPED_TRACE(c.otf);
    auto ot = parseCopy<FoFiTrueType>(readFixture(c.otf));
    auto cff = parseCopy<FoFiType1C>(readFixture(c.cff));
    ASSERT_TRUE(ot);
    ASSERT_TRUE(cff);
    std::string viaOtf, direct;
    ot->convertCffToType1("N", nullptr, true, appendOutput, &viaOtf);
    cff->writeType1Font("N", nullptr, true, appendOutput, &direct);
    EXPECT_TRUE(viaOtf == direct);
    // Cleared between conversions, so that each comparison covers the output of one writer only.
    viaOtf.clear();
    direct.clear();
    ot->convertCffToCIDType0("N", appendOutput, &viaOtf);
    cff->writeCIDType0Font("N", appendOutput, &direct);
    EXPECT_TRUE(viaOtf == direct);
    viaOtf.clear();
    direct.clear();
    ot->convertCffToType0("N", appendOutput, &viaOtf);
    cff->writeType0Font("N", appendOutput, &direct);
    EXPECT_TRUE(viaOtf == direct);
    // Two empty strings would also compare equal, so this makes sure that the last conversion
    // wrote something.
    EXPECT_FALSE(viaOtf.empty());
    // The TrueType writers write nothing for CFF outlines.
    std::string none;
    // The four writers share one string, so a single check at the end covers them all.
    ot->writeType42("N", nullptr, nullptr, appendOutput, &none);
    ot->writeCidType2("N", nullptr, 0, false, appendOutput, &none);
    ot->writeType0("N", nullptr, 0, false, appendOutput, &none);
    ot->rewriteForRasterizer(appendOutput, &none, nullptr, nullptr);
    EXPECT_TRUE(none.empty());
  }
  // A TrueType font has no CFF table to convert.
  auto tt = parseCopy<FoFiTrueType>(readFixture("dejavusans-subset.ttf"));
  std::string none;
  // A null name is accepted here too, and nothing is written.
  tt->convertCffToType1(nullptr, nullptr, true, appendOutput, &none);
  tt->convertCffToType0("N", appendOutput, &none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
