/*
 * Tests the CFF font parser on three font fixtures and on small fonts built in memory. nameKeyed
 * and cidFont describe a font through DICT operators and raw charset, encoding, Private or
 * FDSelect bytes, build() turns that into a byte string, and parse hands it to the parser. The
 * tests then query SIDs, names, DICT values, font dictionaries and the CID map. Broken structures
 * must give a null parser, while odd but readable data must fall back to defaults. The last test
 * damages whole fonts byte by byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "font/FoFiEncodings.h"
#include "font/FoFiType1C.h"
#include "util/GMem.h"
#include "FontTestSupport.h"

using namespace fonttest;

namespace {

Parsed<FoFiType1C> parse(const std::string &s) {
  return parseCopy<FoFiType1C>(s);
}

// A name-keyed font of nGlyphs glyphs; extraTop goes first in the Top DICT,
// and charsetBlob/encodingBlob/privateBlob are placed when not empty.
CffFont nameKeyed(int nGlyphs, std::string extraTop = "", std::string charsetBlob = "",
                  std::string encodingBlob = "", std::string privateBlob = "") {
  CffFont f;
  // The lambda runs inside build(), after nameKeyed has returned, so it must capture its arguments
  // by value. Each blob is placed first, and the offset cffPlace returns becomes the operand.
  f.top = [=](int base, std::string &body) {
    std::string d = extraTop;
    d += cffInt5(cffPlace(base, body, cffCharStrings(nGlyphs))) + cffOp(17);
    if (!charsetBlob.empty()) d += cffInt5(cffPlace(base, body, charsetBlob)) + cffOp(15);
    if (!encodingBlob.empty()) d += cffInt5(cffPlace(base, body, encodingBlob)) + cffOp(16);
    if (!privateBlob.empty()) {
      d += cffInt5(static_cast<int>(privateBlob.size()));
      d += cffInt5(cffPlace(base, body, privateBlob)) + cffOp(18);
    }
    return d;
  };
  return f;
}

// Top DICT operators that make a CID-keyed font: ROS Adobe Identity 0.
std::string rosOp() {
  // SIDs 0 to 390 are the standard strings, so 391 and 392 are the first two entries of the font's
  // own String INDEX. cidFont lists Adobe and Identity there in that order.
  return cffInts({391, 392, 0}) + cffOp(0x0C1E);
}

TEST(FoFiType1C, RealNameKeyedFont) {
  std::string cff = readFixture("nimbussans-subset.cff");
  auto ff = parse(cff);
  ASSERT_TRUE(ff);
  EXPECT_STREQ(ff->getName(), "NimbusSans-Regular");
  EXPECT_FALSE(ff->isCIDKeyed());
  EXPECT_EQ(ff->getEncoding(), FoFiStandardEncoding);
  EXPECT_EQ(ff->getNumGlyphs(), 5);
  const int sids[] = {0, 1, 34, 35, 36};  // .notdef space A B C
  for (int gid = 0; gid < 5; ++gid) EXPECT_EQ(ff->charsetSid(gid), sids[gid]);
  EXPECT_EQ(ff->charsetSid(5), 0);

  const CffTopDict &top = ff->getTopDict();
  EXPECT_EQ(top.firstOperator, 0);  // version
  EXPECT_EQ(top.underlinePosition, -151);
  EXPECT_EQ(top.underlineThickness, 50);
  EXPECT_EQ(top.fontBBox[0], 17);
  EXPECT_EQ(top.fontBBox[3], 741);
  EXPECT_FALSE(top.hasFontMatrix);
  EXPECT_EQ(top.fontMatrix[0], 0.001);
  char buf[256];
  bool ok = true;
  EXPECT_STREQ(ff->stringForSid(top.familyNameSid, buf, ok), "Nimbus Sans");
  EXPECT_STREQ(ff->stringForSid(top.weightSid, buf, ok), "Regular");
  EXPECT_TRUE(ok);

  ASSERT_EQ(ff->getNumPrivateDicts(), 1);
  const CffPrivateDict &priv = ff->getPrivateDict(0);
  // The DICT stores differences and the parser keeps running sums. The step from 741 to 709 is a
  // difference of -32, so the values need not rise.
  const int blues[] = {-23, 0, 524, 539, 729, 741, 709, 724};
  ASSERT_EQ(priv.nBlueValues, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(priv.blueValues[i], blues[i]);
  ASSERT_EQ(priv.nStemSnapH, 12);
  EXPECT_EQ(priv.stemSnapH[0], 43);
  EXPECT_EQ(priv.stemSnapH[11], 104);
  EXPECT_TRUE(priv.hasStdHW);
  EXPECT_EQ(priv.stdVW, 93);
  EXPECT_EQ(priv.defaultWidthX, 1000);
  EXPECT_EQ(priv.nominalWidthX, 615);
  EXPECT_FALSE(priv.nominalWidthXIsReal);
  EXPECT_GT(priv.subrsOffset, top.privateOffset);
  EXPECT_EQ(priv.blueScale, 0.039625);
  EXPECT_EQ(priv.expansionFactor, 0.06);

  // Starting at -1 proves that the call itself writes the 0.
  int n = -1;
  EXPECT_EQ(ff->cidToGlyphMap(&n), nullptr);
  EXPECT_EQ(n, 0);

  // A stray byte before the header is skipped.
  auto shifted = parse(std::string(1, ' ') + cff);
  ASSERT_TRUE(shifted);
  EXPECT_STREQ(shifted->getName(), "NimbusSans-Regular");
  // Offsets in the font count from its header. The Private DICT is found through one, so it reads
  // correctly just when the skipped byte is allowed for.
  EXPECT_EQ(shifted->getPrivateDict(0).nBlueValues, 8);

  std::unique_ptr<FoFiType1C> fromFile(
      FoFiType1C::createFromFile(fixturePath("nimbussans-subset.cff").c_str()));
  ASSERT_TRUE(fromFile);
  EXPECT_STREQ(fromFile->getName(), "NimbusSans-Regular");
  EXPECT_EQ(FoFiType1C::createFromFile(fixturePath("missing.cff").c_str()), nullptr);
}

TEST(FoFiType1C, RealEncodingOfItsOwn) {
  auto ff = parse(readFixture("nimbussans-custom-encoding.cff"));
  ASSERT_TRUE(ff);
  const char *const *enc = ff->getEncoding();
  ASSERT_NE(enc, nullptr);
  ASSERT_NE(enc, FoFiStandardEncoding);
  EXPECT_STREQ(enc[0x61], "A");
  EXPECT_STREQ(enc[0x62], "B");
  EXPECT_STREQ(enc[0x63], "C");
  EXPECT_STREQ(enc[0xa0], "space");
  // The standard table has names at 0x20 and 0x41. Null here shows that the font's own table isn't
  // laid over it.
  EXPECT_EQ(enc[0x20], nullptr);
  EXPECT_EQ(enc[0x41], nullptr);
}

TEST(FoFiType1C, RealCidKeyedFont) {
  auto ff = parse(readFixture("nimbussans-cid.cff"));
  ASSERT_TRUE(ff);
  EXPECT_TRUE(ff->isCIDKeyed());
  EXPECT_EQ(ff->getEncoding(), nullptr);
  EXPECT_EQ(ff->getTopDict().supplement, 0);
  char buf[256];
  bool ok = true;
  EXPECT_STREQ(ff->stringForSid(ff->getTopDict().registrySid, buf, ok), "Adobe");
  EXPECT_STREQ(ff->stringForSid(ff->getTopDict().orderingSid, buf, ok), "Identity");
  EXPECT_TRUE(ok);
  ASSERT_EQ(ff->getNumPrivateDicts(), 2);
  const int fds[] = {0, 0, 1, 1, 1};
  for (int gid = 0; gid < 5; ++gid) EXPECT_EQ(ff->fdForGlyph(gid), fds[gid]) << gid;
  EXPECT_EQ(ff->getPrivateDict(1).nBlueValues, 8);
  EXPECT_EQ(ff->getPrivateDict(1).nominalWidthX, 615);
  int n = 0;
  unsigned short *map = ff->cidToGlyphMap(&n);
  // The map runs up to the highest CID in use, 36, which makes 37 entries. A CID without a glyph,
  // such as 2, maps to glyph 0.
  ASSERT_EQ(n, 37);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 1);
  EXPECT_EQ(map[2], 0);
  EXPECT_EQ(map[34], 2);
  EXPECT_EQ(map[36], 4);
  // The caller owns the map and must release it with gFree.
  gFree(map);
}

TEST(FoFiType1C, CharsetFormats) {
  // Glyph 0 isn't stored and has SID 0. Format 0 lists one SID per glyph. Formats 1 and 2 hold
  // ranges, a first SID and the number that follow it in one or two bytes: 10 with 1 gives 10 and
  // 11. The range 20 with 200 would cover 201 glyphs, but filling stops at glyph 4. An unknown
  // format leaves SID 0 and doesn't fail the font.
  struct Case {
    const char *what;
    std::string blob;
    std::vector<int> sids;  // glyphs 0 to 4
  } cases[] = {
      {"format 0", u8(0) + be16(5) + be16(400) + be16(7) + be16(9), {0, 5, 400, 7, 9}},
      {"format 1",
       u8(1) + be16(10) + u8(1) + be16(391) + u8(0) + be16(0) + u8(0),
       {0, 10, 11, 391, 0}},
      {"format 1 past the glyph count", u8(1) + be16(20) + u8(200), {0, 20, 21, 22, 23}},
      {"format 2", u8(2) + be16(300) + be16(3), {0, 300, 301, 302, 303}},
      {"unknown format", u8(7) + be16(1), {0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    auto ff = parse(nameKeyed(5, "", c.blob).build());
    ASSERT_TRUE(ff) << c.what;
    for (int gid = 0; gid < 5; ++gid) EXPECT_EQ(ff->charsetSid(gid), c.sids[gid]) << c.what;
  }
  // Predefined charsets: ISOAdobe by default, Expert and ExpertSubset by
  // offset; a glyph past the table's end has SID 0.
  auto iso = parse(nameKeyed(300).build());
  ASSERT_TRUE(iso);
  EXPECT_EQ(iso->charsetSid(34), 34);
  EXPECT_EQ(iso->charsetSid(228), 228);
  EXPECT_EQ(iso->charsetSid(229), 0);
  // The operands 1 and 2 name predefined charsets and aren't real offsets, so no charset blob is
  // placed.
  auto expert = parse(nameKeyed(3, cffInt5(1) + cffOp(15)).build());
  ASSERT_TRUE(expert);
  EXPECT_EQ(expert->charsetSid(2), 229);  // exclamsmall
  auto subset = parse(nameKeyed(3, cffInt5(2) + cffOp(15)).build());
  ASSERT_TRUE(subset);
  EXPECT_EQ(subset->charsetSid(2), 231);  // dollaroldstyle

  // A charset that runs off the end of the data fails the font.
  std::string cut = nameKeyed(5, "", u8(0) + be16(5)).build();
  // Five glyphs need four SIDs, 9 bytes with the format byte, and the blob has 3. nameKeyed places
  // no other blob after it.
  EXPECT_FALSE(parse(cut));
}

TEST(FoFiType1C, EncodingFormats) {
  // Glyphs 1 to 3 are SIDs 34 to 36 (A to C) and 391 ("Custom").
  std::string charset = u8(0) + be16(34) + be16(35) + be16(391);
  // Codes go to glyphs in order from glyph 1. A count of 9 is cut to the three glyphs there are.
  // In format 1, 0x61 with 1 more takes glyphs 1 and 2, and 0xfe with 5 more gets just glyph 3, so
  // 0xff stays null. The top bit of the format byte announces supplements, pairs of code and SID:
  // 0x41 with 391 replaces the A set before.
  struct Case {
    const char *what;
    std::string blob;
    std::vector<std::pair<int, const char *>> codes;
  } cases[] = {
      {"format 0",
       u8(0) + u8(3) + u8(0x41) + u8(0x42) + u8(0x80),
       {{0x41, "A"}, {0x42, "B"}, {0x80, "Custom"}, {0x43, nullptr}}},
      {"format 0 count above the glyphs",
       u8(0) + u8(9) + u8(1) + u8(2) + u8(3),
       {{1, "A"}, {2, "B"}, {3, "Custom"}}},
      {"format 1",
       u8(1) + u8(2) + u8(0x61) + u8(1) + u8(0xfe) + u8(5),
       {{0x61, "A"}, {0x62, "B"}, {0xfe, "Custom"}, {0xff, nullptr}}},
      {"format 0 with supplements",
       u8(0x80) + u8(1) + u8(0x41) + u8(2) + u8(0x20) + be16(1) + u8(0x41) + be16(391),
       {{0x20, "space"}, {0x41, "Custom"}}},
  };
  for (const Case &c : cases) {
    CffFont f = nameKeyed(4, "", charset, c.blob);
    f.strings = {"Custom"};
    auto ff = parse(f.build());
    ASSERT_TRUE(ff) << c.what;
    const char *const *enc = ff->getEncoding();
    ASSERT_NE(enc, nullptr) << c.what;
    for (auto [code, name] : c.codes) {
      if (name) {
        EXPECT_STREQ(enc[code], name) << c.what << " code " << code;
      } else {
        EXPECT_EQ(enc[code], nullptr) << c.what << " code " << code;
      }
    }
  }
  // The predefined expert encoding by offset 1.
  auto ff = parse(nameKeyed(2, cffInt5(1) + cffOp(16)).build());
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->getEncoding(), FoFiExpertEncoding);
  EXPECT_STREQ(FoFiExpertEncoding[0x21], "exclamsmall");
  // A code naming a SID past the String INDEX fails the font.
  EXPECT_FALSE(parse(nameKeyed(2, "", u8(0) + be16(500), u8(0) + u8(1) + u8(0x41)).build()));
}

TEST(FoFiType1C, StringsBySid) {
  CffFont f = nameKeyed(2);
  f.strings = {"First", std::string(300, 'x')};
  auto ff = parse(f.build());
  ASSERT_TRUE(ff);
  char buf[256];
  bool ok = true;
  EXPECT_STREQ(ff->stringForSid(0, buf, ok), ".notdef");
  EXPECT_STREQ(ff->stringForSid(390, buf, ok), "Semibold");
  EXPECT_STREQ(ff->stringForSid(391, buf, ok), "First");
  // The buffer takes 255 bytes and a terminator. Cutting a longer string is no failure, so ok
  // stays true.
  EXPECT_EQ(std::string(ff->stringForSid(392, buf, ok)), std::string(255, 'x'));
  EXPECT_TRUE(ok);
  // Two own strings make 392 the last SID. A bad SID gives an empty string, not null, so callers
  // must check ok.
  EXPECT_STREQ(ff->stringForSid(393, buf, ok), "");
  EXPECT_FALSE(ok);
  ok = true;
  EXPECT_STREQ(ff->stringForSid(-1, buf, ok), "");
  EXPECT_FALSE(ok);
}

TEST(FoFiType1C, DictOperands) {
  // Real number nibbles 1 . 2 E- 3 end; a 32-bit integer; a negative
  // two-byte number; FontBBox with two of its four operands.
  std::string top = u8(30) + u8(0x1a) + u8(0x2c) + u8(0x3f) + cffOp(0x0C02) + u8(29) +
                    be32(100000) + cffOp(13) + cffInt(-1000) + cffOp(0x0C03) + cffInts({-5, 7}) +
                    cffOp(5) + u8(30) + u8(0xe2) + u8(0xa5) + u8(0xff) + cffOp(0x0C04);
  // The last real number has the nibbles minus, 2, point, 5 and end, so it reads -2.5. Each
  // operator must consume its own operands and leave none for the next.
  auto ff = parse(nameKeyed(2, top).build());
  ASSERT_TRUE(ff);
  const CffTopDict &d = ff->getTopDict();
  EXPECT_DOUBLE_EQ(d.italicAngle, 1.2e-3);
  EXPECT_EQ(d.firstOperator, 0x0C02);
  EXPECT_EQ(d.uniqueId, 100000);
  EXPECT_EQ(d.underlinePosition, -1000);
  EXPECT_DOUBLE_EQ(d.underlineThickness, -2.5);
  // Missing operands read 0.
  EXPECT_EQ(d.fontBBox[0], -5);
  EXPECT_EQ(d.fontBBox[1], 7);
  EXPECT_EQ(d.fontBBox[2], 0);
  EXPECT_EQ(d.fontBBox[3], 0);
  // A Private operator without operands: size 0, so no Private DICT.
  auto bare = parse(nameKeyed(2, cffOp(18)).build());
  ASSERT_TRUE(bare);
  // Index 0 still holds a Private DICT of defaults, with a BlueShift of 7.
  EXPECT_EQ(bare->getPrivateDict(0).blueShift, 7);

  // Huge operands saturate instead of overflowing.
  auto big = parse(nameKeyed(2, u8(30) + u8(0x1b) + u8(0x40) + u8(0xff) + cffOp(13)).build());
  // The nibbles spell 1E40. Casting that to int is undefined in C++, so the parser must clamp it
  // to the largest int first.
  ASSERT_TRUE(big);
  EXPECT_EQ(big->getTopDict().uniqueId, 2147483647);
}

TEST(FoFiType1C, PrivateDictArrays) {
  // Arrays are written as differences: -20, 20, 500, 20 sums to -20, 0, 500, 520, and 10, 5, 5 to
  // 10, 15, 20. The 40 is a Subrs offset counted from the start of this DICT.
  std::string priv = cffInts({-20, 20, 500, 20}) + cffOp(6) + cffInts({10, 5, 5}) + cffOp(0x0C0C) +
                     cffInt(1) + cffOp(0x0C0E) + u8(30) + u8(0x2a) + u8(0x5f) + cffOp(20) +
                     cffInt(40) + cffOp(19);
  // More blue values than the array holds: the count is the capacity.
  for (int i = 0; i < 16; ++i) priv += cffInt(i);
  priv += cffOp(7);
  auto ff = parse(nameKeyed(2, "", "", "", priv).build());
  ASSERT_TRUE(ff);
  const CffPrivateDict &d = ff->getPrivateDict(0);
  ASSERT_EQ(d.nBlueValues, 4);
  EXPECT_EQ(d.blueValues[0], -20);
  EXPECT_EQ(d.blueValues[1], 0);
  EXPECT_EQ(d.blueValues[2], 500);
  EXPECT_EQ(d.blueValues[3], 520);
  ASSERT_EQ(d.nStemSnapH, 3);
  EXPECT_EQ(d.stemSnapH[2], 20);
  EXPECT_TRUE(d.forceBold);
  EXPECT_TRUE(d.hasForceBold);
  EXPECT_DOUBLE_EQ(d.defaultWidthX, 2.5);
  EXPECT_TRUE(d.defaultWidthXIsReal);
  EXPECT_EQ(d.subrsOffset, ff->getTopDict().privateOffset + 40);
  EXPECT_EQ(d.nOtherBlues, 10);
  // The differences are 0, 1, 2 and so on, so entry 9 is the sum of 0 to 9, 45. The last six
  // operands are dropped.
  EXPECT_EQ(d.otherBlues[9], 45);
}

TEST(FoFiType1C, CidKeyedWithoutFdArray) {
  // CIDs 0, 5, 2, 5 for glyphs 0 to 3: the later glyph wins CID 5.
  auto ff = parse(nameKeyed(4, rosOp(), u8(0) + be16(5) + be16(2) + be16(5)).build());
  ASSERT_TRUE(ff);
  EXPECT_TRUE(ff->isCIDKeyed());
  EXPECT_EQ(ff->getEncoding(), nullptr);
  // Without an FDArray the parser supplies one Private DICT of defaults, so that dictionary 0
  // exists for fdForGlyph to name.
  ASSERT_EQ(ff->getNumPrivateDicts(), 1);
  EXPECT_EQ(ff->getPrivateDict(0).blueFuzz, 1);
  EXPECT_EQ(ff->fdForGlyph(3), 0);
  int n = 0;
  unsigned short *map = ff->cidToGlyphMap(&n);
  // The charset of a CID-keyed font holds CIDs. The highest is 5, which makes six entries, and
  // glyph 1 can't be reached through the map.
  ASSERT_EQ(n, 6);
  const unsigned short want[] = {0, 0, 2, 0, 0, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(map[i], want[i]) << i;
  gFree(map);
}

// A CID-keyed font of nGlyphs glyphs with two font dictionaries (the second
// with a font matrix) and the given FDSelect data.
std::string cidFont(int nGlyphs, const std::string &fdSelect, std::string fd1Private = "") {
  CffFont f;
  f.strings = {"Adobe", "Identity"};
  f.top = [=](int base, std::string &body) {
    std::string d = rosOp();
    d += cffInt5(cffPlace(base, body, cffCharStrings(nGlyphs))) + cffOp(17);
    std::string p0 = cffInts({1, 2}) + cffOp(6) + cffInt(300) + cffOp(20);
    std::string p1 = fd1Private.empty() ? cffInt(600) + cffOp(20) : fd1Private;
    // The Private DICTs are placed first because each font dictionary stores the size and offset
    // of its own.
    int off0 = cffPlace(base, body, p0);
    int off1 = cffPlace(base, body, p1);
    std::string fd0 = cffInt5(static_cast<int>(p0.size())) + cffInt5(off0) + cffOp(18);
    std::string fd1 = cffReal(".001") + cffInts({0, 0}) + cffReal("1e-3") + cffInts({0, 0}) +
                      cffOp(0x0C07) + cffInt5(static_cast<int>(p1.size())) + cffInt5(off1) +
                      cffOp(18);
    d += cffInt5(cffPlace(base, body, cffIndex({fd0, fd1}))) + cffOp(0x0C24);
    if (!fdSelect.empty()) d += cffInt5(cffPlace(base, body, fdSelect)) + cffOp(0x0C25);
    // A format 2 charset: first CID 1 and nGlyphs - 2 more. With 6 glyphs that is 1 plus 4 more,
    // CIDs 1 to 5.
    d += cffInt5(cffPlace(base, body, u8(2) + be16(1) + be16(nGlyphs - 2))) + cffOp(15);
    return d;
  };
  return f.build();
}

TEST(FoFiType1C, CidKeyedWithFdArrayAndFdSelect) {
  // Format 0 has one byte per glyph; 7 is past the two font dictionaries and becomes 0. Format 3
  // has ranges of a first glyph and a dictionary, closed by an end mark: starts 0 and 2 with end 6
  // put glyphs 0 and 1 in dictionary 1 and the rest in 0. With one range from 4, glyphs 0 to 3 lie
  // in none and get 0, as they do without a usable FDSelect.
  struct Case {
    const char *what;
    std::string fdSelect;
    std::vector<int> fds;  // glyphs 0 to 5
  } cases[] = {
      {"format 0", u8(0) + u8(0) + u8(1) + u8(1) + u8(0) + u8(1) + u8(7), {0, 1, 1, 0, 1, 0}},
      {"format 3",
       u8(3) + be16(2) + be16(0) + u8(1) + be16(2) + u8(0) + be16(6),
       {1, 1, 0, 0, 0, 0}},
      {"format 3 with a gap", u8(3) + be16(1) + be16(4) + u8(1) + be16(6), {0, 0, 0, 0, 1, 1}},
      {"unknown format", u8(9), {0, 0, 0, 0, 0, 0}},
      {"none", "", {0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    auto ff = parse(cidFont(6, c.fdSelect));
    ASSERT_TRUE(ff) << c.what;
    ASSERT_EQ(ff->getNumPrivateDicts(), 2) << c.what;
    for (int gid = 0; gid < 6; ++gid) EXPECT_EQ(ff->fdForGlyph(gid), c.fds[gid]) << c.what;
  }
  auto ff = parse(cidFont(6, ""));
  const CffPrivateDict &p0 = ff->getPrivateDict(0);
  const CffPrivateDict &p1 = ff->getPrivateDict(1);
  EXPECT_EQ(p0.nBlueValues, 2);
  EXPECT_EQ(p0.blueValues[1], 3);
  EXPECT_EQ(p0.defaultWidthX, 300);
  EXPECT_FALSE(p0.hasFontMatrix);
  EXPECT_EQ(p1.defaultWidthX, 600);
  ASSERT_TRUE(p1.hasFontMatrix);
  EXPECT_DOUBLE_EQ(p1.fontMatrix[0], 1e-3);
  EXPECT_DOUBLE_EQ(p1.fontMatrix[3], 1e-3);
  int n = 0;
  unsigned short *map = ff->cidToGlyphMap(&n);
  ASSERT_EQ(n, 6);  // CIDs 1 to 5 for glyphs 1 to 5
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 1);
  EXPECT_EQ(map[5], 5);
  gFree(map);

  // A font without glyphs: empty ranges, and a map of CID 0 alone.
  auto empty = parse(cidFont(0, u8(3) + be16(1) + be16(0) + u8(1) + be16(0)));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->getNumGlyphs(), 0);
  EXPECT_EQ(empty->fdForGlyph(0), 0);
  map = empty->cidToGlyphMap(&n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(map[0], 0);
  gFree(map);

  // FDSelect ranges that go backwards or past the glyph count fail the
  // font.
  EXPECT_FALSE(parse(cidFont(6, u8(3) + be16(1) + be16(0) + u8(1) + be16(7))));
  EXPECT_FALSE(parse(cidFont(6, u8(3) + be16(2) + be16(3) + u8(1) + be16(2) + u8(0) + be16(6))));
}

TEST(FoFiType1C, FontDictWithShortPrivateFails) {
  CffFont f;
  f.top = [](int base, std::string &body) {
    std::string d = rosOp();
    d += cffInt5(cffPlace(base, body, cffCharStrings(2))) + cffOp(17);
    // Private has one operand, 5, where a size and an offset are due. A Top DICT with a bare
    // Private operator still parses, but in a font dictionary the shortage fails the font.
    d += cffInt5(cffPlace(base, body, cffIndex({cffInt(5) + cffOp(18)}))) + cffOp(0x0C24);
    return d;
  };
  EXPECT_FALSE(parse(f.build()));
}

TEST(FoFiType1C, SyntheticFontHasNoEncoding) {
  auto ff = parse(nameKeyed(2, cffInt(0) + cffOp(0x0C14)).build());
  ASSERT_TRUE(ff);
  // A null encoding doesn't prove that a font is CID-keyed, so callers must ask isCIDKeyed as
  // well.
  EXPECT_EQ(ff->getEncoding(), nullptr);
  EXPECT_FALSE(ff->isCIDKeyed());
}

TEST(FoFiType1C, BrokenStructuresFail) {
  std::string good = nameKeyed(2).build();
  ASSERT_TRUE(parse(good));

  // Top DICT without CharStrings.
  CffFont noCharStrings;
  noCharStrings.top = [](int, std::string &) { return cffInts({1, 2}) + cffOp(0); };
  EXPECT_FALSE(parse(noCharStrings.build()));

  // The Name INDEX with offset size 5, then with its last offset past the
  // data.
  std::string bad = good;
  // Bytes 0 to 3 are the header, 4 and 5 the Name INDEX count, 6 its offset size, which may be 1
  // to 4, and 7 and 8 its offsets.
  bad[6] = 5;
  EXPECT_FALSE(parse(bad));
  bad = good;
  bad[8] = 120;
  EXPECT_FALSE(parse(bad));
  // A String INDEX whose count claims more entries than the data holds.
  CffFont huge = nameKeyed(2);
  huge.strings = {"a"};
  std::string h = huge.build();
  // Count 1, offset size 1, offsets 1 and 2. The explicit length 5 is needed because the literal
  // begins with a NUL byte.
  size_t at = h.find(std::string("\x00\x01\x01\x01\x02", 5) + "a");
  ASSERT_NE(at, std::string::npos);
  // The count becomes 65535, whose offsets alone would take 65536 bytes.
  h[at] = '\xff';
  h[at + 1] = '\xff';
  EXPECT_FALSE(parse(h));

  EXPECT_FALSE(parse(""));
  EXPECT_FALSE(parse(std::string("\x01\x00\x04", 3)));
}

TEST(FoFiType1C, IndexEntries) {
  // An INDEX of an empty first entry (offsets 1, 1) and "ab".
  std::string cff = readFixture("nimbussans-subset.cff");
  auto ff = parse(cff);
  ASSERT_TRUE(ff);
  std::string idx = std::string("\x00\x02\x01\x01\x01\x03", 6) + "ab";
  std::string data = cff + idx;
  auto host = parse(data);
  ASSERT_TRUE(host);
  CffIndex index;
  bool ok = true;
  host->readIndexHeader(static_cast<int>(cff.size()), index, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(index.count, 2);
  EXPECT_EQ(index.offSize, 1);
  // INDEX offsets count from 1, so dataStart is the byte before the data: 2 count bytes, 1 size
  // byte and 3 offsets, less 1, make 5. Adding the last offset, 3, gives dataEnd.
  EXPECT_EQ(index.dataStart, static_cast<int>(cff.size()) + 5);
  EXPECT_EQ(index.dataEnd, static_cast<int>(data.size()));
  CffIndexEntry e;
  host->readIndexEntry(index, 0, e, ok);
  EXPECT_TRUE(ok);  // empty entries are allowed
  EXPECT_EQ(e.length, 0);
  host->readIndexEntry(index, 1, e, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(e.pos, static_cast<int>(cff.size()) + 6);
  EXPECT_EQ(e.length, 2);
  host->readIndexEntry(index, 2, e, ok);
  EXPECT_FALSE(ok);
  ok = true;
  host->readIndexEntry(index, -1, e, ok);
  EXPECT_FALSE(ok);
  // An empty INDEX is its count alone; a header past the data fails.
  ok = true;
  // Adding the two count bytes to this position would overflow an int, so the bounds check has to
  // avoid that sum.
  host->readIndexHeader(0x7ffffffe, index, ok);
  EXPECT_FALSE(ok);
}

// Damaged copies of a font never read outside the buffer: every
// truncation and every single-byte change either parses or fails cleanly,
// and what parses answers its queries.
void damageAndParse(const std::string &cff) {
  ASSERT_TRUE(parse(cff));
  auto probe = [](const std::string &s) {
    auto ff = parse(s);
    if (!ff) return;
    int n;
    // A name-keyed font returns a null map, so gFree must accept null.
    gFree(ff->cidToGlyphMap(&n));
    for (int gid = 0; gid < ff->getNumGlyphs(); ++gid) ff->fdForGlyph(gid);
  };
  for (size_t n = 0; n < cff.size(); ++n) probe(cff.substr(0, n));
  for (size_t i = 0; i < cff.size(); ++i) {
    // A font of S bytes is parsed about 4 * S times, S cuts and 3 * S changes, so large fonts make
    // this slow.
    for (int v : {0x00, 0xff, 0x1c}) {
      std::string bad = cff;
      bad[i] = static_cast<char>(v);
      probe(bad);
    }
  }
}

TEST(FoFiType1C, DamagedFontsFailCleanly) {
  damageAndParse(readFixture("nimbussans-custom-encoding.cff"));
  damageAndParse(readFixture("nimbussans-cid.cff"));
  damageAndParse(cidFont(6, u8(3) + be16(2) + be16(0) + u8(1) + be16(2) + u8(0) + be16(6)));
}

}  // namespace
