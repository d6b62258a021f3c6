// Fonts whose programs are embedded streams of a document.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "font/Gfx8BitFont.h"
#include "font/GfxCIDFont.h"
#include "font/GfxFontTestSupport.h"
#include "font/FontTestSupport.h"
#include "pdf/CrossRefTable.h"
#include "stream/MemStream.h"
#include "support/PdfWriter.h"
#include "util/GString.h"

using fonttest::GlobalSettings;

namespace {

// A document of font dictionaries and font files, with its table.
struct FontDoc {
  // Objects are added here before open(). The numbers that add() and addStream() return are what
  // font() takes and what PdfWriter::ref() writes into other objects.
  PdfWriter w;
  // str is built over this buffer and xref over str. Members are destroyed in reverse order, so
  // the table goes first and the bytes last; keep the declarations in this order.
  std::string data;
  std::unique_ptr<MemStream> str;
  std::unique_ptr<CrossRefTable> xref;

  // Call it once, after the last object is added, because finish() produces the bytes that the
  // table is read from. A failed ASSERT returns from open() only, not from the calling test.
  void open() {
    w.setRoot(w.add("<< /Type /Catalog >>"));
    data = w.finish();
    PdfObject none;
    none.initNull();
    str.reset(new MemStream(data.data(), 0, static_cast<uint32_t>(data.size()), &none));
    xref.reset(new CrossRefTable(str.get()));
    ASSERT_TRUE(xref->isOk());
  }
  // Makes a new font on each call, with the object's number as its ID. The fetched dictionary is
  // released before the return; the font belongs to the caller.
  std::unique_ptr<GfxFont> font(int num) {
    PdfObject obj;
    xref->fetch(num, 0, &obj);
    EXPECT_TRUE(obj.isDict());
    std::unique_ptr<GfxFont> f(GfxFont::makeFont(xref.get(), "F1", PdfRef{num, 0}, obj.getDict()));
    obj.free();
    return f;
  }
};

}  // namespace

// The /Subtype of the FontFile3 stream can override the font's own type. For OpenType both count:
// a TrueType font gets fontTrueTypeOT and a Type1 font fontType1COT. An unknown subtype leaves the
// font's type alone but the program isn't used.
TEST(GfxFontProgram, FontFile3Subtypes) {
  GlobalSettings g;
  FontDoc d;
  struct Case {
    const char *fontSubtype;
    const char *fileSubtype;
    GfxFontType type;
    bool embedded;
  } cases[] = {
      {"Type1", "Type1C", fontType1C, true},
      {"TrueType", "OpenType", fontTrueTypeOT, true},
      {"Type1", "OpenType", fontType1COT, true},
      {"TrueType", "TrueType", fontTrueType, true},
      // A CID program on a simple font: the type says so, the font is drawn
      // as not embedded.
      {"Type1", "CIDFontType0C", fontCIDType0C, false},
      {"Type1", "Unknown", fontType1, false},
  };
  // The size, and the bound of both loops, must match the number of cases.
  int nums[6];
  // Two passes, since every object has to be in the writer before open() and fonts can be made
  // only after it.
  for (int i = 0; i < 6; ++i) {
    // The one-byte body is no font program, so the expected types can come only from the
    // dictionaries.
    int file = d.w.addStream(std::string("/Subtype /") + cases[i].fileSubtype, "x");
    nums[i] = d.w.add(std::string("<< /Type /Font /Subtype /") + cases[i].fontSubtype +
                      " /BaseFont /NoSuchFont /FontDescriptor << /FontFile3 " +
                      PdfWriter::ref(file) + " >> >>");
  }
  d.open();
  for (int i = 0; i < 6; ++i) {
    auto f = d.font(nums[i]);
    EXPECT_EQ(f->getType(), cases[i].type) << cases[i].fileSubtype;
    EXPECT_EQ(f->isEmbedded(), cases[i].embedded) << cases[i].fileSubtype;
  }
}

TEST(GfxFontProgram, CIDDescendantFontFile3) {
  GlobalSettings g;
  FontDoc d;
  int cff = d.w.addStream("/Subtype /Type1C", "x");
  int cid0c = d.w.addStream("/Subtype /CIDFontType0C", "x");
  // Writes a composite font whose descendant's descriptor points at the given FontFile3 stream,
  // and returns its object number.
  auto type0 = [&](const char *subtype, int file) {
    return d.w.add(std::string("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< "
                               "/Subtype /") +
                   subtype +
                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> "
                   "/FontDescriptor << /FontFile3 " +
                   PdfWriter::ref(file) + " >> >>] >>");
  };
  int keeps7 = type0("CIDFontType0", cff);
  int becomes2 = type0("CIDFontType2", cff);
  int becomes8 = type0("CIDFontType2", cid0c);
  d.open();
  auto a = d.font(keeps7);
  EXPECT_EQ(a->getType(), fontCIDType0);
  EXPECT_TRUE(a->isEmbedded());
  auto b = d.font(becomes2);
  // A Type1C program turns a CIDFontType2 descendant into an 8-bit type. The object is still a CID
  // font, so type and class disagree and the program counts as not embedded. The same program
  // under CIDFontType0 above keeps its CID type and is used.
  EXPECT_EQ(b->getType(), fontType1C);
  EXPECT_FALSE(b->isEmbedded());
  EXPECT_NE(b->asCIDFont(), nullptr);
  auto c = d.font(becomes8);
  EXPECT_EQ(c->getType(), fontCIDType0C);
  EXPECT_TRUE(c->isEmbedded());
}

TEST(GfxFontProgram, EmbeddedProgramBeforeTheExternalFile) {
  GlobalSettings g;
  g.settings.addFontDir(TAVI_FIXTURES_DIR "/fonts");
  FontDoc d;
  // The font folders have a file of this name with StandardEncoding; the
  // embedded program has its own encoding of "a<n>" names.
  std::string program = fonttest::readFixture("d050000l-header.t1");
  // Stop here if the fixture is missing, before its size and bytes go into the document.
  ASSERT_FALSE(program.empty());
  int file = d.w.addStream("/Length1 " + std::to_string(program.size()), program, true);
  // /BaseFont names a file that exists in the font folder, so both sources are available at once.
  // /FontName is a third name, so the name read back tells where it came from.
  int font = d.w.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /nimbussans-header.t1 "
      "/FontDescriptor << /FontName /Other /FontFile " +
      PdfWriter::ref(file) + " >> >>");
  int plain = d.w.add("<< /Type /Font /Subtype /Type1 /BaseFont /nimbussans-header.t1 >>");
  d.open();

  auto f = d.font(font);
  // The external file is found even though the embedded program is the one in use.
  ASSERT_NE(f->getExtFontFile(), nullptr);
  ASSERT_TRUE(f->isEmbedded());
  Gfx8BitFont *f8 = f->as8BitFont();
  // Code 33 tells the two programs apart: "a1" in the embedded one, "exclam" in the folder's file.
  // The name D050000L likewise comes from the program and replaces /Other.
  EXPECT_STREQ(f8->getEncoding()[33], "a1");
  EXPECT_STREQ(f->getEmbeddedFontName()->getCString(), "D050000L");
  int len = 0;
  // The buffer is the caller's to release with gFree(). Its length comes back only through len.
  char *buf = f->readEmbeddedFontFile(d.xref.get(), &len);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), program);
  gFree(buf);

  // Without an embedded program the file serves.
  auto p = d.font(plain);
  EXPECT_STREQ(p->as8BitFont()->getEncoding()[33], "exclam");
  EXPECT_STREQ(p->getEmbeddedFontName()->getCString(), "NimbusSans-Regular");
}

TEST(GfxFontProgram, LargeEmbeddedStreamsReadWhole) {
  GlobalSettings g;
  FontDoc d;
  std::string big;
  // The cast keeps the low eight bits. As 7 is odd, the pattern runs through all 256 byte values,
  // zero included, before it repeats, so a read that stops at a zero byte or loses a block shows
  // up in the comparison.
  for (int i = 0; i < 300000; ++i) big += static_cast<char>(i * 7);
  int file = d.w.addStream("", big, true);
  int font = d.w.add("<< /Type /Font /Subtype /TrueType /FontDescriptor << /FontFile2 " +
                     PdfWriter::ref(file) + " >> >>");
  d.open();
  auto f = d.font(font);
  int len = 0;
  char *buf = f->readEmbeddedFontFile(d.xref.get(), &len);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), big);
  gFree(buf);
  EXPECT_TRUE(f->isEmbedded());
}

TEST(GfxFontProgram, ReferencedFontResources) {
  GlobalSettings g;
  FontDoc d;
  int shared = d.w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  int res = d.w.add("<< /A << /Subtype /Type1 /BaseFont /Helvetica >> /B " +
                    PdfWriter::ref(shared) + " >>");
  d.open();
  PdfObject obj;
  d.xref->fetch(res, 0, &obj);
  PdfRef ref{res, 0};
  FontDictionary fonts(d.xref.get(), &ref, obj.getDict());
  // /A is written directly in the resources and has no object number. Its ID is made from its
  // position, 0, and 100000 plus the resource object's number. /B keeps the ID of the object it
  // refers to.
  EXPECT_EQ(fonts.lookup("A")->getID(), (PdfRef{0, 100000 + res}));
  EXPECT_EQ(fonts.lookup("B")->getID(), (PdfRef{shared, 0}));
  EXPECT_STREQ(fonts.lookup("B")->getName()->getCString(), "Courier");
  obj.free();
}

TEST(GfxFontProgram, ReferencedFontsAreSharedAcrossDictionaries) {
  GlobalSettings g;
  FontDoc d;
  int shared = d.w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  // /B and /C refer to the same object under two names, and /A is direct.
  int res1 = d.w.add("<< /A << /Subtype /Type1 /BaseFont /Helvetica >> /B " +
                     PdfWriter::ref(shared) + " /C " + PdfWriter::ref(shared) + " >>");
  d.open();
  PdfObject obj;
  d.xref->fetch(res1, 0, &obj);
  PdfRef ref{res1, 0};
  // Held by pointer so that it can be destroyed while the second dictionary is still in use.
  auto first = std::make_unique<FontDictionary>(d.xref.get(), &ref, obj.getDict());
  FontDictionary second(d.xref.get(), &ref, obj.getDict());
  // A referenced font is made once per resource key; direct ones each time.
  EXPECT_EQ(second.lookup("B"), first->lookup("B"));
  // The resource name is part of the cache key because a font carries its tag: one object shared
  // by /B and /C would report the wrong tag for one of them.
  EXPECT_NE(second.lookup("C"), second.lookup("B"));
  EXPECT_STREQ(second.lookup("C")->getTag()->getCString(), "C");
  EXPECT_NE(second.lookup("A"), first->lookup("A"));
  GfxFont *b = first->lookup("B");
  first.reset();
  // The font outlives the dictionary that was made first, as the second holds a reference of its
  // own.
  EXPECT_EQ(second.lookup("B"), b);
  EXPECT_STREQ(b->getName()->getCString(), "Courier");
  // Past the cache's size the oldest go; dictionaries keep theirs.
  for (int i = 0; i < GfxFontCache::maxFonts; ++i) {
    PdfObject fresh;
    PdfDictionary *dict = d.xref->fetch(shared, 0, &fresh)->getDict();
    // The same dictionary under invented object numbers gives maxFonts distinct cache entries,
    // enough to push out the earlier ones.
    GfxFont *f = GfxFont::makeFont(d.xref.get(), "X", PdfRef{1000 + i, 0}, dict);
    GfxFontCache::of(d.xref.get())->add(f);
    // Gives up the reference that came with makeFont(), so that the loop itself keeps none of
    // these fonts alive.
    f->decRefCnt();
    fresh.free();
  }
  EXPECT_EQ(GfxFontCache::of(d.xref.get())->find(PdfRef{shared, 0}, "B"), nullptr);
  EXPECT_STREQ(second.lookup("B")->getName()->getCString(), "Courier");
  FontDictionary third(d.xref.get(), &ref, obj.getDict());
  // Gone from the cache, /B is made anew. The pointers can be compared because the second
  // dictionary still holds b, so its address can't have been reused.
  EXPECT_NE(third.lookup("B"), b);
  obj.free();
}
