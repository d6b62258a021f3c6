// Converted fonts checked by their consumers: every Type 1 font written
// from a CFF font must load in FreeType and draw the glyphs of the CFF
// original; Type 42 and CIDFontType 2 fonts must run in Ghostscript and draw
// what FreeType draws from the TrueType original.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "font/FoFiTrueType.h"
#include "font/FoFiType1C.h"
#include "font/FontTestSupport.h"
#include "support/FontRenderCheck.h"

using fontcheck::appendOutput;
using fonttest::parseCopy;
using fonttest::readFixture;

namespace {

TEST(FontConversionCheck, Type1FromCffDrawsTheCffGlyphs) {
  for (const char *name : {"nimbussans-subset.cff", "nimbussans-custom-encoding.cff"}) {
    SCOPED_TRACE(name);
    std::string cff = readFixture(name);
    auto ff = parseCopy<FoFiType1C>(cff);
    ASSERT_TRUE(ff);
    for (bool ascii : {true, false}) {
      std::string t1;
      ff->writeType1Font(nullptr, nullptr, ascii, appendOutput, &t1);
      fontcheck::Face original(cff), converted(t1);
      ASSERT_TRUE(original);
      ASSERT_TRUE(converted) << "FreeType does not load the Type 1 font";
      int compared = 0;
      std::string first;
      EXPECT_EQ(fontcheck::compareByName(original.get(), converted.get(), compared, &first), 0)
          << first;
      EXPECT_EQ(compared, original.get()->num_glyphs);
    }
  }
}

}  // namespace

namespace {

void expectSameAsFreeType(const fontcheck::GsComparison &cmp) {
  ASSERT_TRUE(cmp.ran) << "Ghostscript failed:\n" << cmp.log;
  EXPECT_GE(cmp.psnr, 30.0);
  EXPECT_EQ(cmp.offEdge, 0);
}

TEST(FontConversionCheck, TrueTypeFontsRunInGhostscriptAndDrawTheTrueTypeGlyphs) {
  if (!fontcheck::haveGhostscript()) GTEST_SKIP() << "gs is not installed (tools/install-deps.sh)";
  std::string ttf = readFixture("dejavusans-subset.ttf");
  auto ff = parseCopy<FoFiTrueType>(ttf);
  ASSERT_TRUE(ff);
  fontcheck::Face original(ttf);
  ASSERT_TRUE(original);

  // Type 42: codes through the cmap; Ghostscript shows the codes.
  uint16_t codeToGID[256] = {};
  std::vector<fontcheck::ShownGlyph> shown;
  // The cmap of this font maps 0xF041 and up; use the Unicode one.
  int cmap = -1;
  for (int i = 0; i < ff->getNumCmaps(); ++i) {
    if (ff->getCmapPlatform(i) == 3 && ff->getCmapEncoding(i) == 1) cmap = i;
  }
  ASSERT_GE(cmap, 0);
  for (int code = 0; code < 256; ++code) {
    int gid = ff->glyphForCode(cmap, code);
    if (gid <= 0) continue;
    codeToGID[code] = static_cast<uint16_t>(gid);
    shown.push_back({std::string(1, static_cast<char>(code)), gid});
  }
  ASSERT_GE(shown.size(), 4u);
  for (int size : {20, 61}) {
    std::string type42;
    ff->writeType42("TestT42", nullptr, codeToGID, appendOutput, &type42);
    expectSameAsFreeType(
        fontcheck::compareWithGhostscript(type42, "TestT42", original.get(), shown, size));

    // CIDFontType 2 with the identity map, shown through Identity-H.
    std::string cid;
    ff->writeCidType2("TestCID2", nullptr, 0, false, appendOutput, &cid);
    cid += "/TestCID2T0 /Identity-H [/TestCID2 /CIDFont findresource] composefont pop\n";
    std::vector<fontcheck::ShownGlyph> byCid;
    for (int gid = 1; gid < ff->getNumGlyphs(); ++gid) {
      byCid.push_back(
          {std::string{static_cast<char>(gid >> 8), static_cast<char>(gid & 0xff)}, gid});
    }
    expectSameAsFreeType(
        fontcheck::compareWithGhostscript(cid, "TestCID2T0", original.get(), byCid, size));

    // Type 0 of Type 42 pieces: two-byte codes, piece number and code.
    std::string type0;
    ff->writeType0("TestT0", nullptr, 0, false, appendOutput, &type0);
    expectSameAsFreeType(
        fontcheck::compareWithGhostscript(type0, "TestT0", original.get(), byCid, size));
  }
}

}  // namespace
