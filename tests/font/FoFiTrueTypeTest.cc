#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "font/FoFiTrueType.h"
#include "util/GMem.h"
#include "FontTestSupport.h"

using namespace fonttest;

namespace {

Parsed<FoFiTrueType> parse(const std::string &s) {
  return parseCopy<FoFiTrueType>(s);
}

int findCmap(const FoFiTrueType &ff, int platform, int encoding) {
  for (int i = 0; i < ff.getNumCmaps(); ++i) {
    if (ff.getCmapPlatform(i) == platform && ff.getCmapEncoding(i) == encoding) return i;
  }
  return -1;
}

// A TrueType font of nGlyphs glyphs with one cmap subtable and a "post".
std::string withCmap(const std::string &subtable, int nGlyphs = 70) {
  return sfnt(0x00010000, trueTypeTables(nGlyphs, {{"cmap", cmapTable({{3, 1, subtable}})}}));
}

TEST(FoFiTrueType, RealTrueTypeFont) {
  std::string ttf = readFixture("dejavusans-subset.ttf");
  auto ff = parse(ttf);
  ASSERT_TRUE(ff);
  EXPECT_FALSE(ff->isOpenTypeCFF());
  EXPECT_EQ(ff->getNumGlyphs(), 10);
  EXPECT_EQ(ff->getLocaFormat(), 0);
  const int box[] = {0, -362, 1384, 1901};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ff->getBBox()[i], box[i]);

  ASSERT_EQ(ff->getNumCmaps(), 4);
  int unicode = findCmap(*ff, 3, 1), mac = findCmap(*ff, 1, 0), symbol = findCmap(*ff, 3, 0);
  ASSERT_GE(unicode, 0);
  ASSERT_GE(mac, 0);
  ASSERT_GE(symbol, 0);
  struct Case {
    int cmap, code, gid;
  } cases[] = {
      {unicode, 0x20, 1},     {unicode, 0x41, 2},   {unicode, 0x43, 4},  {unicode, 0xc5, 7},
      {unicode, 0x101, 8},    {unicode, 0x20ac, 9}, {unicode, 0x44, 0},  {unicode, 0xffff, 0},
      {unicode, 0x10000, 0},  {unicode, -1, 0},     {mac, 0x81, 7},      {mac, 0x41, 2},
      {mac, 0x42 + 0x100, 0}, {mac, 0x7f, 0},       {symbol, 0xf041, 2}, {symbol, 0xf043, 4},
      {symbol, 0xf044, 0},    {symbol, 0x41, 0},    {-1, 0x41, 0},       {4, 0x41, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ff->glyphForCode(c.cmap, c.code), c.gid) << c.cmap << " " << std::hex << c.code;
  }

  EXPECT_EQ(ff->glyphForName("Euro"), 9);     // a "post" string
  EXPECT_EQ(ff->glyphForName("amacron"), 8);  // a "post" string
  EXPECT_EQ(ff->glyphForName("A"), 2);        // a Macintosh name
  EXPECT_EQ(ff->glyphForName("Aring"), 7);
  EXPECT_EQ(ff->glyphForName("dmacron"), 0);
  EXPECT_EQ(ff->glyphForName(""), 0);

  EXPECT_GE(ff->findTable("glyf"), 0);
  EXPECT_EQ(ff->findTable("CFF "), -1);
  // Every table but "head" (whose sum leaves out its adjustment field) has
  // the checksum the directory gives.
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(ttf.data());
  for (int i = 0; i < ff->getNumTables(); ++i) {
    const TrueTypeTableEntry &t = ff->getTable(i);
    if (t.tag == 0x68656164) continue;
    EXPECT_EQ(FoFiTrueType::tableChecksum(bytes + t.offset, t.length), t.checksum) << i;
  }

  std::unique_ptr<FoFiTrueType> fromFile(
      FoFiTrueType::createFromFile(fixturePath("dejavusans-subset.ttf").c_str()));
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->glyphForName("Euro"), 9);
  EXPECT_EQ(FoFiTrueType::createFromFile(fixturePath("missing.ttf").c_str()), nullptr);
}

TEST(FoFiTrueType, CollectionReadsItsFirstFont) {
  auto ff = parse(readFixture("dejavu-pair.ttc"));
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->getNumGlyphs(), 10);
  EXPECT_EQ(ff->glyphForName("Euro"), 9);
  int unicode = findCmap(*ff, 3, 1);
  EXPECT_EQ(ff->glyphForCode(unicode, 0x5a), 0);  // Z is in the second font only
  EXPECT_EQ(ff->glyphForCode(unicode, 0x41), 2);
}

TEST(FoFiTrueType, OpenTypeCff) {
  auto ff = parse(readFixture("nimbussans-subset.otf"));
  ASSERT_TRUE(ff);
  EXPECT_TRUE(ff->isOpenTypeCFF());
  EXPECT_EQ(ff->glyphForCode(findCmap(*ff, 3, 1), 0x42), 3);
  int n = -1;
  EXPECT_EQ(ff->cffCidToGlyphMap(&n), nullptr);  // name-keyed
  EXPECT_EQ(n, 0);

  // A CID-keyed "CFF " table gives its CID-to-glyph map.
  auto real = parse(readFixture("nimbussans-cid.otf"));
  ASSERT_TRUE(real);
  unsigned short *map = real->cffCidToGlyphMap(&n);
  ASSERT_EQ(n, 37);
  EXPECT_EQ(map[35], 3);
  gFree(map);

  CffFont cid;
  cid.top = [](int base, std::string &body) {
    std::string d = cffInts({391, 392, 0}) + cffOp(0x0C1E);
    d += cffInt5(cffPlace(base, body, cffCharStrings(3))) + cffOp(17);
    d += cffInt5(cffPlace(base, body, u8(0) + be16(7) + be16(3))) + cffOp(15);
    return d;
  };
  std::vector<SfntTable> tables = {{"CFF ", cid.build()},
                                   {"head", headTable(0, 0, 1, 1, 0)},
                                   {"hhea", hheaTable()},
                                   {"hmtx", be16(500) + be16(0)},
                                   {"maxp", maxpTable(3)}};
  auto otf = parse(sfnt(0x4f54544f, tables));
  ASSERT_TRUE(otf);
  map = otf->cffCidToGlyphMap(&n);
  ASSERT_EQ(n, 8);
  EXPECT_EQ(map[7], 1);
  EXPECT_EQ(map[3], 2);
  gFree(map);

  // The same tables in a TrueType-outline font: no map.
  tables.push_back({"loca", be16(0) + be16(0) + be16(0) + be16(0)});
  tables.push_back({"glyf", std::string(4, '\0')});
  auto tt = parse(sfnt(0x00010000, tables));
  ASSERT_TRUE(tt);
  EXPECT_EQ(tt->cffCidToGlyphMap(&n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST(FoFiTrueType, RequiredTables) {
  const char *required[] = {"head", "hhea", "maxp", "hmtx", "loca", "glyf"};
  ASSERT_TRUE(parse(sfnt(0x00010000, trueTypeTables(2))));
  for (const char *tag : required) {
    std::vector<SfntTable> tables = trueTypeTables(2);
    for (SfntTable &t : tables) {
      if (t.first == tag) t.first = "xxxx";
    }
    EXPECT_FALSE(parse(sfnt(0x00010000, tables))) << tag;
  }
  // An OpenType CFF font without "CFF " fails; TrueType outlines do not
  // count.
  EXPECT_FALSE(parse(sfnt(0x4f54544f, trueTypeTables(2))));
}

TEST(FoFiTrueType, NoCmap) {
  auto ff = parse(sfnt(0x00010000, trueTypeTables(2)));
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->getNumCmaps(), 0);
  EXPECT_EQ(ff->glyphForCode(0, 0x41), 0);
  EXPECT_EQ(ff->glyphForName("A"), 0);  // no "post" either
}

TEST(FoFiTrueType, CmapFormat4) {
  // Segments: 0x41-0x45 with delta 0xfffd (-3); 0x60-0x62 through the glyph
  // index array (5, 0, 9) with delta 0xffff (-1); the final 0xffff segment.
  int idRangeOffset = 2 * 2;  // from the second segment's entry to the array
  std::string sub = cmapFormat4(
      {{0x41, 0x45, 0xfffd, 0}, {0x60, 0x62, 0xffff, idRangeOffset}, {0xffff, 0xffff, 1, 0}},
      {5, 0, 9});
  auto ff = parse(withCmap(sub));
  ASSERT_TRUE(ff);
  struct Case {
    int code, gid;
  } cases[] = {{0x41, 0x3e}, {0x45, 0x42}, {0x40, 0}, {0x46, 0},   {0x60, 4},
               {0x61, 0},    {0x62, 8},    {0x5f, 0}, {0xffff, 0}, {0x10000, 0}};
  for (const Case &c : cases) EXPECT_EQ(ff->glyphForCode(0, c.code), c.gid) << std::hex << c.code;

  // A code beyond the last end code is unmapped even without 0xffff.
  auto open = parse(withCmap(cmapFormat4({{0x20, 0x30, 0, 0}})));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->glyphForCode(0, 0x25), 0x25);
  EXPECT_EQ(open->glyphForCode(0, 0x31), 0);

  // A glyph index array that points past the data reads 0.
  auto wild = parse(withCmap(cmapFormat4({{0x20, 0x30, 0, 0x7ff0}})));
  ASSERT_TRUE(wild);
  EXPECT_EQ(wild->glyphForCode(0, 0x30), 0);
}

TEST(FoFiTrueType, CmapFormats0And6) {
  auto f6 = parse(withCmap(cmapFormat6(32, {7, 8, 9})));
  ASSERT_TRUE(f6);
  EXPECT_EQ(f6->glyphForCode(0, 31), 0);
  EXPECT_EQ(f6->glyphForCode(0, 32), 7);
  EXPECT_EQ(f6->glyphForCode(0, 34), 9);
  EXPECT_EQ(f6->glyphForCode(0, 35), 0);

  auto f0 = parse(withCmap(cmapFormat0({{0, 3}, {0x41, 36}, {255, 1}})));
  ASSERT_TRUE(f0);
  EXPECT_EQ(f0->glyphForCode(0, 0), 3);
  EXPECT_EQ(f0->glyphForCode(0, 0x41), 36);
  EXPECT_EQ(f0->glyphForCode(0, 255), 1);
  EXPECT_EQ(f0->glyphForCode(0, 256), 0);

  // A format 0 subtable whose length covers fewer codes maps only those.
  std::string shortSub = cmapFormat0({{0x41, 36}});
  shortSub.replace(2, 2, be16(7 + 0x40));  // codes 0 to 0x40
  auto cut = parse(withCmap(shortSub));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->glyphForCode(0, 0x41), 0);

  auto unknown = parse(withCmap(be16(99) + be16(0) + be32(28)));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->glyphForCode(0, 0x41), 0);
}

// Format 12/13 groups {first, last, glyph}.
std::string cmapGroups(int format, const std::vector<std::array<uint32_t, 3>> &groups) {
  std::string s = be16(format) + be16(0) + be32(16 + 12 * static_cast<uint32_t>(groups.size())) +
                  be32(0) + be32(static_cast<uint32_t>(groups.size()));
  for (const auto &g : groups) s += be32(g[0]) + be32(g[1]) + be32(g[2]);
  return s;
}

// Format 2: one-byte codes below 0x80 through sub-header 0, and two-byte
// codes with lead byte 0x81 through sub-header 1 (second bytes 0x40 to 0x42).
std::string cmapFormat2() {
  std::string keys;
  for (int hi = 0; hi < 256; ++hi) keys += be16(hi == 0x81 ? 8 : 0);
  // Sub-headers {first, count, delta, rangeOffset}; rangeOffset counts from
  // the field itself to the glyph array that follows both sub-headers.
  std::string sh0 = be16(0) + be16(0x80) + be16(0) + be16(8 + 2);
  std::string sh1 = be16(0x40) + be16(3) + be16(100) + be16(2 + 0x80 * 2);
  std::string glyphs0, glyphs1 = be16(1) + be16(0) + be16(3);
  for (int c = 0; c < 0x80; ++c) glyphs0 += be16(c == 0x41 ? 36 : 0);
  std::string body = keys + sh0 + sh1 + glyphs0 + glyphs1;
  return be16(2) + be16(6 + static_cast<int>(body.size())) + be16(0) + body;
}

TEST(FoFiTrueType, CmapFormats2And12And13) {
  auto f12 = parse(withCmap(cmapGroups(12, {{0x20, 0x7E, 1}, {0x1D400, 0x1D433, 200}})));
  ASSERT_TRUE(f12);
  auto f13 = parse(withCmap(cmapGroups(13, {{0x4E00, 0x9FFF, 5}})));
  ASSERT_TRUE(f13);
  auto f2 = parse(withCmap(cmapFormat2()));
  ASSERT_TRUE(f2);
  struct Case {
    const FoFiTrueType *ff;
    int code, gid;
  } cases[] = {
      {&*f12, 0x1F, 0},      {&*f12, 0x20, 1},      {&*f12, 0x41, 34},   {&*f12, 0x7F, 0},
      {&*f12, 0x1D400, 200}, {&*f12, 0x1D433, 251}, {&*f12, 0x1D434, 0}, {&*f13, 0x4E00, 5},
      {&*f13, 0x9FFF, 5},    {&*f13, 0xA000, 0},    {&*f2, 0x41, 36},    {&*f2, 0x42, 0},
      {&*f2, 0x81, 0},       {&*f2, 0x8140, 101},   {&*f2, 0x8141, 0},   {&*f2, 0x8142, 103},
      {&*f2, 0x8143, 0},     {&*f2, 0x8240, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.ff->glyphForCode(0, c.code), c.gid) << std::hex << c.code;
  // More groups claimed than the subtable holds: only those it holds count.
  std::string claimed = cmapGroups(12, {{0x20, 0x7E, 1}});
  claimed.replace(12, 4, be32(0x10000000));
  auto many = parse(withCmap(claimed));
  ASSERT_TRUE(many);
  EXPECT_EQ(many->glyphForCode(0, 0x41), 34);
}

// Damaged subtables (past the data, or too short for their header) are
// skipped and the good ones kept in order.
TEST(FoFiTrueType, DamagedCmapSubtablesAreSkipped) {
  std::string good = cmapFormat6(32, {7, 8, 9});
  std::string cmap = be16(0) + be16(3) + be16(1) + be16(0) + be32(0x7ffffff0) + be16(3) + be16(1) +
                     be32(4 + 24) + be16(3) + be16(10) + be32(0x7fff0000) + good;
  auto ff = parse(sfnt(0x00010000, trueTypeTables(70, {{"cmap", cmap}})));
  ASSERT_TRUE(ff);
  ASSERT_EQ(ff->getNumCmaps(), 1);
  EXPECT_EQ(ff->getCmapEncoding(0), 1);
  EXPECT_EQ(ff->glyphForCode(0, 33), 8);
  // A format 2 subtable cut short of its sub-header keys.
  auto cut = parse(
      sfnt(0x00010000, trueTypeTables(70, {{"cmap", cmapTable({{3, 2, be16(2) + be16(6)}})}})));
  ASSERT_TRUE(cut);
}

std::string postHeader(uint32_t format) {
  return be32(format) + std::string(28, '\0');
}

std::string withPost(const std::string &post, int nGlyphs = 6) {
  return sfnt(0x00010000, trueTypeTables(nGlyphs, {{"post", post}}));
}

TEST(FoFiTrueType, PostNames) {
  // Format 1: the Macintosh order.
  auto f1 = parse(withPost(postHeader(0x00010000)));
  ASSERT_TRUE(f1);
  EXPECT_EQ(f1->glyphForName("A"), 36);
  EXPECT_EQ(f1->glyphForName("dmacron"), 257);
  EXPECT_EQ(f1->glyphForName("nbspace"), 172);
  EXPECT_STREQ(TrueTypeMacGlyphNames[2], "CR");

  // Format 2: glyph 3 takes the first string, glyphs 1 and 4 are both
  // "space" (the later wins), glyph 5 the second string.
  std::string p2 = postHeader(0x00020000) + be16(6) + be16(0) + be16(3) + be16(36) + be16(258) +
                   be16(3) + be16(259) + u8(4) + "Euro" + u8(3) + "f_f";
  auto f2 = parse(withPost(p2));
  ASSERT_TRUE(f2);
  EXPECT_EQ(f2->glyphForName("Euro"), 3);
  EXPECT_EQ(f2->glyphForName("f_f"), 5);
  EXPECT_EQ(f2->glyphForName("space"), 4);
  EXPECT_EQ(f2->glyphForName("A"), 2);
  EXPECT_EQ(f2->glyphForName("Eur"), 0);

  // More names than glyphs: the count is lowered to the glyph count, and
  // the strings still start after the whole index array.
  std::string many = postHeader(0x00020000) + be16(9);
  for (int i = 0; i < 9; ++i) many += be16(258 + i);
  for (int i = 0; i < 9; ++i) many += u8(2) + "n" + std::to_string(i);
  auto lowered = parse(withPost(many));
  EXPECT_EQ(lowered->glyphForName("n5"), 5);
  EXPECT_EQ(lowered->glyphForName("n6"), 0);

  // A string that runs past the data drops every name.
  std::string broken = postHeader(0x00020000) + be16(2) + be16(36) + be16(258) + u8(200) + "x";
  auto dropped = parse(withPost(broken, 2));
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->glyphForName("A"), 0);

  // Format 2.5: signed offsets into the Macintosh order; an index outside
  // it names nothing.
  std::string p25 = postHeader(0x00028000) + u8(0) + u8(35) + u8(0xff) + u8(0) + u8(0) + u8(0x80);
  auto f25 = parse(withPost(p25));
  ASSERT_TRUE(f25);
  EXPECT_EQ(f25->glyphForName(".notdef"), 0);
  EXPECT_EQ(f25->glyphForName("A"), 1);     // 1 + 35
  EXPECT_EQ(f25->glyphForName("null"), 2);  // 2 - 1
  EXPECT_EQ(f25->glyphForName("space"), 3);
  EXPECT_EQ(f25->glyphForName("exclam"), 4);

  // Format 3 has no names.
  auto f3 = parse(withPost(postHeader(0x00030000)));
  ASSERT_TRUE(f3);
  EXPECT_EQ(f3->glyphForName("A"), 0);
}

// Glyphs that take the strings in reverse order are named in one pass over
// the strings.
TEST(FoFiTrueType, PostStringsInAnyOrder) {
  const int n = 3000;
  std::string post = postHeader(0x00020000) + be16(n);
  for (int gid = 0; gid < n; ++gid) post += be16(258 + (n - 1 - gid));
  for (int k = 0; k < n; ++k) {
    std::string name("s");
    name += std::to_string(k);
    post += u8(static_cast<int>(name.size())) + name;
  }
  auto ff = parse(withPost(post, n));
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->glyphForName("s0"), n - 1);
  EXPECT_EQ(ff->glyphForName("s2999"), 0);
  EXPECT_EQ(ff->glyphForName("s1234"), n - 1 - 1234);
}

TEST(FoFiTrueType, LocaChecks) {
  // A "loca" shorter than the glyph count needs lowers the count.
  std::vector<SfntTable> tables = trueTypeTables(10);
  for (SfntTable &t : tables) {
    if (t.first == "loca") t.second = std::string(8, '\0');  // 4 short entries
  }
  auto ff = parse(sfnt(0x00010000, tables));
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->getNumGlyphs(), 3);

  // An entry beyond the data fails the font (long format here).
  tables = trueTypeTables(2);
  for (SfntTable &t : tables) {
    if (t.first == "head") t.second = headTable(0, 0, 0, 0, 1);
    if (t.first == "loca") t.second = be32(0) + be32(4) + be32(0x10000);
  }
  EXPECT_FALSE(parse(sfnt(0x00010000, tables)));
  for (SfntTable &t : tables) {
    if (t.first == "loca") t.second = be32(0) + be32(4) + be32(4);
  }
  EXPECT_TRUE(parse(sfnt(0x00010000, tables)));
}

TEST(FoFiTrueType, DirectoryChecks) {
  std::string good = sfnt(0x00010000, trueTypeTables(2));
  ASSERT_TRUE(parse(good));
  // The first table's offset and length fields sit at 12 + 8 and 12 + 12.
  // A table that runs past the data is clipped to it; one that starts past
  // the data is empty, which fails the font when it is a table the parser
  // reads.
  auto whole = parse(good);
  ASSERT_TRUE(whole);
  const TrueTypeTableEntry first = whole->getTable(0);
  struct Case {
    const char *what;
    size_t at;
    uint32_t value;
    bool parses;
    int length;  // of the first table
  } cases[] = {
      {"length past the end", 24, 0x1000, true, static_cast<int>(good.size()) - first.offset},
      {"length that wraps", 24, 0xfffffff0, true, static_cast<int>(good.size()) - first.offset},
      {"offset past the end", 20, 0x10000, false, 0},
      {"sum that wraps in 32 bits", 20, 0xffffff00, false, 0},
  };
  for (const Case &c : cases) {
    std::string bad = good;
    bad.replace(c.at, 4, be32(c.value));
    auto ff = parse(bad);
    EXPECT_EQ(static_cast<bool>(ff), c.parses) << c.what;
    if (ff) {
      EXPECT_EQ(ff->getTable(0).length, c.length) << c.what;
    }
  }
  // A table count larger than the directory the data holds.
  std::string bad = good;
  bad.replace(4, 2, be16(0xffff));
  EXPECT_FALSE(parse(bad));
  // A cmap subtable offset outside the data is skipped.
  std::string cmap = be16(0) + be16(1) + be16(3) + be16(1) + be32(0x7ffffff0);
  auto skipped = parse(sfnt(0x00010000, trueTypeTables(2, {{"cmap", cmap}})));
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->getNumCmaps(), 0);
  // A collection whose first font lies outside the data.
  EXPECT_FALSE(parse("ttcf" + be32(0x00010000) + be32(1) + be32(0x7fffffff)));
  EXPECT_FALSE(parse(""));
  EXPECT_FALSE(parse(be32(0x00010000)));
}

TEST(FoFiTrueType, TableChecksum) {
  const unsigned char three[] = {0, 1, 2};
  EXPECT_EQ(FoFiTrueType::tableChecksum(three, 3), 0x00010200u);
  const unsigned char eight[] = {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 2};
  EXPECT_EQ(FoFiTrueType::tableChecksum(eight, 8), 1u);  // wraps
  EXPECT_EQ(FoFiTrueType::tableChecksum(eight, 0), 0u);
}

// Damaged copies of a real font never read outside the buffer, and the
// fonts that still parse answer lookups.
TEST(FoFiTrueType, DamagedFontsFailCleanly) {
  std::string ttf = readFixture("dejavusans-subset.ttf");
  auto probe = [](const std::string &s) {
    auto ff = parse(s);
    if (!ff) return;
    for (int i = 0; i < ff->getNumCmaps(); ++i) {
      for (int code : {0, 0x41, 0x81, 0x20ac, 0xf041, 0xffff}) ff->glyphForCode(i, code);
    }
    ff->glyphForName("Euro");
    int n;
    gFree(ff->cffCidToGlyphMap(&n));
  };
  for (size_t n = 0; n < ttf.size(); n += 3) probe(ttf.substr(0, n));
  for (size_t i = 0; i < ttf.size(); ++i) {
    for (int v : {0x00, 0xff, 0x7f}) {
      std::string bad = ttf;
      bad[i] = static_cast<char>(v);
      probe(bad);
    }
  }
  for (const char *name : {"nimbussans-subset.otf", "nimbussans-cid.otf"}) {
    std::string otf = readFixture(name);
    for (size_t i = 0; i < otf.size(); ++i) {
      std::string bad = otf;
      bad[i] = '\xff';
      probe(bad);
    }
  }
}

}  // namespace
