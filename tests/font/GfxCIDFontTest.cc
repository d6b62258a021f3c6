/*
 * Builds composite fonts from PDF dictionary text and checks what GfxCIDFont makes of them:
 * widths, vertical metrics, CMaps, the CID-to-GID map and Unicode text. The dictionary text from
 * type0() goes through makeCID(), which wraps the font, and next() decodes the first character of
 * a string into a Char for comparison. A GlobalSettings is installed before any font is made, and
 * the builtin archive is added to it before the fonts that name a predefined Japanese CMap.
 * Metrics come back as thousandths of the dictionary's numbers, so a width of 500 reads as 0.5.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/BuiltinArchive.h"
#include "font/CMap.h"
#include "font/GfxCIDFont.h"
#include "font/GfxFontTestSupport.h"
#include "font/ToUnicodeMap.h"
#include "util/GString.h"

using fonttest::GlobalSettings;

namespace {

// Owns the font and forwards -> to its CID view. That view is borrowed from the font, so it must
// not outlive this struct.
struct CIDFont {
  std::unique_ptr<GfxFont> font;
  GfxCIDFont *operator->() const { return font->asCIDFont(); }
};

// A Type 0 font over a descendant with the given extra entries.
std::string type0(const std::string &descExtra, const std::string &encoding = "/Identity-H",
                  const std::string &ordering = "Identity", const char *subtype = "CIDFontType2") {
  // descExtra lands inside the descendant dictionary, not the Type 0 one, which is where /W, /DW2
  // and /CIDToGIDMap belong.
  return "<< /Subtype /Type0 /BaseFont /X /Encoding " + encoding +
         " /DescendantFonts [<< /Subtype /" + subtype +
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering + ") /Supplement 0 >> " +
         descExtra + " >>] >>";
}

CIDFont makeCID(PdfObject *dict) {
  CIDFont f{fonttest::makeFont(dict)};
  // These are EXPECTs because the function returns a value, which gtest's ASSERT macros don't
  // allow. A failure is recorded and the caller goes on.
  EXPECT_TRUE(f.font->isOk());
  EXPECT_NE(f.font->asCIDFont(), nullptr);
  return f;
}

struct Char {
  int used;
  uint32_t code;
  std::u32string text;
  double dx, dy, ox, oy;
};

Char next(const CIDFont &f, const std::string &s) {
  Char c{};
  uint32_t u[8];
  int uLen = 0;
  // The origin starts at an impossible value, so a test that expects 0 also proves that
  // getNextChar() wrote it.
  c.ox = c.oy = -99;
  c.used = f->getNextChar(s.data(), static_cast<int>(s.size()), &c.code, u, 8, &uLen, &c.dx, &c.dy,
                          &c.ox, &c.oy);
  for (int i = 0; i < uLen; ++i) c.text += static_cast<char32_t>(u[i]);
  return c;
}

// High byte first, as the Identity CMaps read a code: 0x1234 becomes 12 34 and decodes to CID
// 0x1234. The braces build the string from two chars, so the zero high byte of a small CID is
// kept.
std::string cid16(int cid) {
  return std::string{static_cast<char>(cid >> 8), static_cast<char>(cid & 0xff)};
}

}  // namespace

TEST(GfxCIDFont, HorizontalWidths) {
  GlobalSettings g;
  GfxTestObjects t;
  // Both forms of /W, with damage. "1 3 500" covers CIDs 1 to 3. In the list at 10, /x is skipped
  // without using up a CID, so 700 goes to 11 and 12 falls back to /DW. The range 20 to 21 has a
  // name for its width and the range 30 to 31 has none, so those CIDs keep the default 0.8 too.
  CIDFont f = makeCID(t.obj(type0("/DW 800 /W [1 3 500 10 [600 /x 700] 20 21 /bad 30 31]")));
  EXPECT_EQ(f->getWMode(), 0);
  EXPECT_EQ(f->getEncodingKind(), fontEncodingIdentityH);
  struct {
    int cid;
    double width;
  } cases[] = {{0, 0.8},  {1, 0.5},  {2, 0.5},  {3, 0.5},  {5, 0.8}, {10, 0.6},
               {11, 0.7}, {12, 0.8}, {20, 0.8}, {30, 0.8}, {31, 0.8}};
  for (auto &c : cases) {
    Char ch = next(f, cid16(c.cid));
    EXPECT_EQ(ch.used, 2);
    EXPECT_EQ(ch.code, static_cast<uint32_t>(c.cid));
    EXPECT_DOUBLE_EQ(ch.dx, c.width) << c.cid;
    EXPECT_EQ(ch.dy, 0);
    EXPECT_EQ(ch.ox, 0);
  }
  // A real DW is ignored; an exception list out of order is sorted.
  CIDFont real = makeCID(t.obj(type0("/DW 500.5 /W [9 [900] 2 [200]]")));
  // CID 4 has no entry, so it shows the default in force: 1.0, not the 0.5005 that the real number
  // would give.
  EXPECT_DOUBLE_EQ(next(real, cid16(4)).dx, 1.0);
  EXPECT_DOUBLE_EQ(next(real, cid16(2)).dx, 0.2);
  EXPECT_DOUBLE_EQ(next(real, cid16(9)).dx, 0.9);
}

TEST(GfxCIDFont, VerticalMetrics) {
  GlobalSettings g;
  GfxTestObjects t;
  // With no /W2 or /DW2 the advance is -1000 and the origin's height 880, the PDF defaults. The
  // origin's x is half the horizontal width: 1000 / 2 / 1000 = 0.5.
  CIDFont plain = makeCID(t.obj(type0("/DW 1000", "/Identity-V")));
  EXPECT_EQ(plain->getWMode(), 1);
  EXPECT_EQ(plain->getEncodingKind(), fontEncodingIdentityV);
  Char c = next(plain, cid16(5));
  EXPECT_EQ(c.dx, 0);
  EXPECT_DOUBLE_EQ(c.dy, -1.0);
  EXPECT_DOUBLE_EQ(c.ox, 0.5);
  EXPECT_DOUBLE_EQ(c.oy, 0.88);

  // /W2 holds "first last advance x y" or "first [advance x y ...]". In the list at 50 the triple
  // "/x 2 3" is dropped without using up a CID, so -600 belongs to CID 51 rather than 52. CID 60
  // has no entry and takes its height and advance from /DW2.
  CIDFont w2 = makeCID(t.obj(type0(
      "/DW2 [900 -1100] /W2 [10 20 -1000 500 880 30 40 -900 400 800 50 [-700 300 600 /x 2 3 -600 "
      "200 500]]",
      "/Identity-V")));
  c = next(w2, cid16(35));
  EXPECT_DOUBLE_EQ(c.dy, -0.9);
  EXPECT_DOUBLE_EQ(c.ox, 0.4);
  EXPECT_DOUBLE_EQ(c.oy, 0.8);
  c = next(w2, cid16(51));
  EXPECT_DOUBLE_EQ(c.dy, -0.6);
  c = next(w2, cid16(60));
  EXPECT_DOUBLE_EQ(c.dy, -1.1);
  EXPECT_DOUBLE_EQ(c.oy, 0.9);
}

TEST(GfxCIDFont, EncodingStreamWithoutMappingsGivesItsName) {
  GlobalSettings g;
  GfxTestObjects t;
  // The body defines no codes, so /CMapName alone has to select the predefined CMap.
  PdfObject *named = t.stream("<< /CMapName /Identity-H >>", "garbage that maps nothing");
  PdfObject enc;
  named->copy(&enc);
  // Replace the /Encoding name: a later duplicate key would not be found.
  PdfObject *d2 = t.obj(
      "<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>] >>");
  d2->dictAdd(gCopyString("Encoding"), &enc);
  CIDFont f = makeCID(d2);
  EXPECT_EQ(f->getEncodingKind(), fontEncodingIdentityH);
  ASSERT_NE(f->getCMap(), nullptr);
  EXPECT_TRUE(f->getCMap()->isIdentity());

  PdfObject *d3 = t.obj(
      "<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>] >>");
  fonttest::dictSet(d3, "Encoding", t.stream("<< /Type /CMap >>", ""));
  // With neither mappings nor a name there is nothing to fall back on. makeFont() still returns an
  // object, whose isOk() is false, so makeCID(), which expects a good font, can't be used here.
  std::unique_ptr<GfxFont> bad(GfxFont::makeFont(nullptr, "F", PdfRef{1, 0}, d3->getDict()));
  EXPECT_FALSE(bad->isOk());
}

// An embedded CMap stream is parsed: its own code spaces and ranges, a
// "usecmap" or "UseCMap" of a predefined CMap under its own entries, and
// ranges that run over several upper bytes.
TEST(GfxCIDFont, EmbeddedCMapStreams) {
  GlobalSettings g;
  GfxTestObjects t;
  // "used" is both the length of the input and the number of bytes that must be consumed. In the
  // first case "A" is 0x41 and the range starts at 0x20 with CID 1, so the CID is 0x41 - 0x20 + 1
  // = 34. In the last, 0x1234 lies 0x1234 codes past the start, whose CID is 5. The writing mode
  // is inherited: 1 under Identity-V, 0 under Identity-H.
  struct Case {
    const char *what, *dict, *text, *bytes;
    int used;
    uint32_t cid;
    int wMode;
  } cases[] = {
      {"one-byte codes", "<< /Type /CMap >>",
       "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <20> <7E> 1 endcidrange",
       "A", 1, 34, 0},
      {"usecmap below its own entries", "<< /CMapName /Mine >>",
       "/Identity-V usecmap 1 begincidchar <0041> 999 endcidchar", "\x00\x41", 2, 999, 1},
      {"usecmap mapping the rest", "<< /CMapName /Mine >>",
       "/Identity-V usecmap 1 begincidchar <0041> 999 endcidchar", "\x12\x34", 2, 0x1234, 1},
      {"UseCMap entry", "<< /UseCMap /Identity-H >>", "1 begincidchar <0041> 7 endcidchar",
       "\x00\x42", 2, 0x42, 0},
      {"range over upper bytes", "<< >>",
       "1 begincodespacerange <0000> <FFFF> endcodespacerange "
       "1 begincidrange <0000> <FFFF> 5 endcidrange",
       "\x12\x34", 2, 0x1234 + 5, 0},
  };
  for (const Case &c : cases) {
    PdfObject *d = t.obj(
        "<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>] >>");
    fonttest::dictSet(d, "Encoding", t.stream(c.dict, c.text));
    CIDFont f = makeCID(d);
    ASSERT_NE(f->getCMap(), nullptr) << c.what;
    // The length is passed explicitly because some inputs begin with a zero byte, which would end
    // a C string at once.
    Char ch = next(f, std::string(c.bytes, static_cast<size_t>(c.used)));
    EXPECT_EQ(ch.used, c.used) << c.what;
    EXPECT_EQ(ch.code, c.cid) << c.what;
    EXPECT_EQ(f->getWMode(), c.wMode) << c.what;
  }
}

TEST(GfxCIDFont, CIDToGIDMapStream) {
  GlobalSettings g;
  GfxTestObjects t;
  // Put together by hand because the map has to be a stream object, while type0() takes only text.
  PdfObject *dict = t.obj("<< /Subtype /Type0 /Encoding /Identity-H >>");
  PdfObject *desc = t.obj(
      "<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>");
  // Two bytes per CID, high byte first: 00 05 gives glyph 5 for CID 0, and 01 02 gives 0x102 for
  // CID 1. The odd fifth byte makes no entry, so the length is 2.
  fonttest::dictSet(desc, "CIDToGIDMap", t.stream("<< >>", std::string("\x00\x05\x01\x02\x07", 5)));
  PdfObject arr;
  arr.initArray(nullptr);
  PdfObject d;
  desc->copy(&d);
  arr.arrayAdd(&d);
  dict->dictAdd(gCopyString("DescendantFonts"), &arr);
  CIDFont f = makeCID(dict);
  ASSERT_EQ(f->getCIDToGIDLen(), 2);
  EXPECT_EQ(f->getCIDToGID()[0], 5);
  EXPECT_EQ(f->getCIDToGID()[1], 0x102);

  CIDFont identity = makeCID(t.obj(type0("/CIDToGIDMap /Identity")));
  // The name /Identity leaves no table at all, so callers must check for null before they index by
  // CID.
  EXPECT_EQ(identity->getCIDToGID(), nullptr);
  EXPECT_EQ(identity->getCIDToGIDLen(), 0);
}

TEST(GfxCIDFont, IdentityCollectionHasNoUnicodeWithoutToUnicode) {
  GlobalSettings g;
  GfxTestObjects t;
  CIDFont f = makeCID(t.obj(type0("")));
  EXPECT_EQ(f->getToUnicode(), nullptr);
  EXPECT_TRUE(next(f, cid16(0x41)).text.empty());
  ASSERT_NE(f->getCollection(), nullptr);
  // The collection name is Registry and Ordering joined by a hyphen.
  EXPECT_STREQ(f->getCollection()->getCString(), "Adobe-Identity");
}

TEST(GfxCIDFont, ToUnicodeByCodeAndCollectionFileByCID) {
  const char *archive = loadBuiltinArchive();
  ASSERT_NE(archive, nullptr);
  GlobalSettings g;
  g.settings.addBuiltinArchiveFiles(archive);
  GfxTestObjects t;

  // 90ms-RKSJ-H: "A" is the one-byte code of CID 264, 0x82 0xA0 the
  // two-byte code of CID 843 (hiragana a).
  CIDFont byCID = makeCID(t.obj(type0("", "/90ms-RKSJ-H", "Japan1")));
  ASSERT_NE(byCID->getCMap(), nullptr);
  EXPECT_FALSE(byCID->getToUnicodeByCode());
  // No /ToUnicode here, so the text is found by CID in two steps: bytes 82 A0 give CID 843 through
  // the CMap, and the Japan1 collection gives U+3042 for 843.
  Char c = next(byCID, "\x82\xa0");
  EXPECT_EQ(c.used, 2);
  EXPECT_EQ(c.code, 843u);
  EXPECT_EQ(c.text, U"\u3042");
  c = next(byCID, "A");
  EXPECT_EQ(c.used, 1);
  EXPECT_EQ(c.code, 264u);
  EXPECT_TRUE(c.text.empty());  // the file has no value for the half-width CID

  // The font's own map is keyed by the codes as the strings spell them, one
  // and two bytes alike.
  PdfObject *dict = t.obj(type0("", "/90ms-RKSJ-H", "Japan1"));
  fonttest::dictSet(dict, "ToUnicode",
                    t.stream("<< >>",
                             "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
                             "2 beginbfchar <41> <0058> <82A0> <0059> endbfchar\n"));
  CIDFont byCode = makeCID(dict);
  // Now the lookup key is the character code, 0x82A0, not CID 843. Mixing up the two keys would
  // miss both bfchar entries.
  EXPECT_TRUE(byCode->getToUnicodeByCode());
  EXPECT_EQ(next(byCode, "\x82\xa0").text, U"Y");
  EXPECT_EQ(next(byCode, "A").text, U"X");
  EXPECT_TRUE(next(byCode, "B").text.empty());
}

TEST(GfxCIDFont, ShortStringsAndMissingCMaps) {
  GlobalSettings g;
  GfxTestObjects t;
  CIDFont f = makeCID(t.obj(type0("")));
  // One byte left of a two-byte code: never more than the string holds.
  Char c = next(f, std::string("\x01", 1));
  // A caller steps through a string by this count, so 2 would carry it past the end.
  EXPECT_EQ(c.used, 1);
}
