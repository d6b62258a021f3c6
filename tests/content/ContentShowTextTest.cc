/*
 * Each test runs a short content stream through a TextFixture and compares the device calls it
 * logged, filtered by name, with an exact list, so the order and numbers of text calls are checked
 * together. Pen and line positions are not part of those calls, so tests that need them call
 * capture() before run(), which copies them out of the interpreter while it still exists. Device
 * flags such as drawCharWanted must also be set before the run, since they choose which path the
 * text takes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ScopedEngineSettings.h"
#include "config/EngineSettings.h"
#include "content/ContentTestSupport.h"
#include "content/GraphicsState.h"
#include "util/GMem.h"

namespace {

using Log = std::vector<std::string>;

// Settings for the standard fonts' widths, installed for the test.
struct TextFixture : ScopedEngineSettings, ContentFixture {
  // Replaces the whole resource dictionary, so fonts added with addType3 must come after it. V1
  // gives no /DW, so its glyphs have the default width of 1000, where those of C1 have 500.
  TextFixture() {
    setResources(
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
        " /C1 << /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype "
        "/CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> /DW 500 >>] >>"
        " /V1 << /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< /Subtype "
        "/CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>] >> >> >>");
  }

  // A Type 3 font T3 whose code 65 ("A") draws the glyph procedure given.
  void addType3(const std::string &proc) {
    // The font matrix scales widths by 0.001: at size 10, code 65 advances 1000 * 0.001 * 10 = 10
    // and code 66 advances 5. Code 66 has a width but no glyph name, so it can advance without
    // drawing.
    PdfObject *font = parse(
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 "
        "1000] /Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 66 /Widths [1000 "
        "500] >>");
    PdfObject *charProcs = parse("<< >>");
    PdfObject copy;
    charProcs->dictAdd(gCopyString("A"), stream(proc)->copy(&copy));
    font->dictAdd(gCopyString("CharProcs"), charProcs->copy(&copy));
    addResource("Font", "T3", font);
  }

  GraphicsState *finalState = nullptr;
  // These stay zero unless capture() was called before the run.
  double curX = 0, curY = 0, lineX = 0, lineY = 0;
  int counter = 0;
  void capture() {
    // The hook is a plain function pointer, so the lambda can capture nothing and gets the fixture
    // through its data argument.
    afterRun = [](ContentInterpreter *interp, void *data) {
      TextFixture *f = static_cast<TextFixture *>(data);
      GraphicsState *s = interp->getState();
      f->curX = s->curX;
      f->curY = s->curY;
      f->lineX = s->lineX;
      f->lineY = s->lineY;
      f->counter = interp->getOperatorCounter();
    };
    // This must be the TextFixture pointer itself, because the hook casts the void pointer
    // straight back to that type; with two base classes, a ContentFixture pointer could hold a
    // different address.
    hookData = this;
  }
};

const std::vector<std::string> kTextCalls = {
    "beginStringOperator", "endStringOperator", "beginString",  "endString",  "drawChar",
    "drawString",          "beginType3Char",    "endType3Char", "updateFont", "updateTextShift"};

}  // namespace

// Even the string operator calls are absent, and the number in the TJ array causes no text shift.
TEST(ContentShowText, NothingWithoutAFont) {
  TextFixture f;
  f.run("BT (abc) Tj (x) ' 1 2 (y) \" [(z) 5] TJ ET");
  EXPECT_EQ(f.dev.only(kTextCalls), Log{});
}

TEST(ContentShowText, GlyphByGlyph) {
  TextFixture f;
  // An advance is width times size plus Tc: 6.67 + 2 = 8.67 for A, and 2.78 + 2 + 3 = 7.78 for the
  // space. The origins are therefore 100, 108.67 and 116.45.
  f.run("BT /F1 10 Tf 2 Tc 3 Tw 1 0 0 1 100 200 Tm (A B) Tj ET");
  // Helvetica: A 667, space 278; the space gets the word spacing.
  EXPECT_EQ(
      f.dev.only(kTextCalls),
      (Log{"updateFont font 10", "beginStringOperator", "beginString A B",
           "drawChar 100 200 8.67 0 0 0 code=65/1 u=65",
           "drawChar 108.67 200 7.78 0 0 0 code=32/1 u=32",
           "drawChar 116.45 200 8.67 0 0 0 code=66/1 u=66", "endString", "endStringOperator"}));
}

TEST(ContentShowText, WholeStrings) {
  TextFixture f;
  // The device now gets one drawString without advances, so the pen position is the only evidence
  // of how far the string moved.
  f.dev.drawCharWanted = false;
  f.capture();
  f.run("BT /F1 10 Tf 2 Tc 50 Tz (AB) Tj ET");
  EXPECT_EQ(f.dev.only(kTextCalls), (Log{"updateFont font 10", "beginStringOperator",
                                         "drawString AB", "endStringOperator"}));
  // (wA + wB) * fs + 2 * cs, times h: (0.667 + 0.667) * 10 + 4, halved.
  EXPECT_DOUBLE_EQ(f.curX, (13.34 + 4) * 0.5);
}

// A number n shifts the pen by -n / 1000 times the absolute font size, and by the horizontal
// scaling in horizontal writing: 500 at size 10 and 50% gives -2.5.
TEST(ContentShowText, TJAdjustments) {
  struct Case {
    const char *content;
    const char *firstChar;
  } cases[] = {
      // A negative size moves the pen as the positive one does.
      {"BT /F1 -12 Tf [1000 (A)] TJ ET", "drawChar -12 0"},
      {"BT /F1 12 Tf [1000 (A)] TJ ET", "drawChar -12 0"},
      {"BT /F1 10 Tf 50 Tz [500 (A)] TJ ET", "drawChar -2.5 0"},
      // Vertical writing shifts along y, without the horizontal scaling.
      {"BT /V1 10 Tf 50 Tz [500 <0001>] TJ ET", "drawChar 0 -5"},
  };
  for (const Case &c : cases) {
    TextFixture f;
    f.run(c.content);
    Log chars = f.dev.only({"drawChar"});
    ASSERT_EQ(chars.size(), 1u) << c.content;
    EXPECT_EQ(chars[0].rfind(c.firstChar, 0), 0u) << c.content << ": " << chars[0];
    EXPECT_EQ(f.dev.count("updateTextShift"), 1) << c.content;
  }
}

// The two-byte code 32 advances by its width alone, 0.5 * 10 = 5, while the one-byte space adds
// Tw: 2.78 + 3 = 5.78.
TEST(ContentShowText, WordSpacingOnlyForTheOneByteSpace) {
  TextFixture f;
  f.run("BT /C1 10 Tf 3 Tw <00200020> Tj /F1 10 Tf ( ) Tj ET");
  Log chars = f.dev.only({"drawChar"});
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0], "drawChar 0 0 5 0 0 0 code=32/2 u=");
  EXPECT_EQ(chars[1], "drawChar 5 0 5 0 0 0 code=32/2 u=");
  EXPECT_EQ(chars[2], "drawChar 10 0 5.78 0 0 0 code=32/1 u=32");
}

TEST(ContentShowText, VerticalWriting) {
  TextFixture f;
  f.run("BT /V1 10 Tf 2 Tc 50 Tz <0001> Tj ET");
  // dy = -1 * 10 + 2; the origin is half the default width to the left,
  // 0.88 up.
  EXPECT_EQ(f.dev.only({"drawChar"}), Log{"drawChar 0 0 0 -8 5 8.8 code=1/2 u="});
}

TEST(ContentShowText, NextLineOperators) {
  // Both operators drop one leading from the line start, 50 to 36 to 22, and return x to 5
  // although A moved the pen. The double quote sets its spacings before it moves, so B already
  // advances 6.67 + 2.
  TextFixture f;
  f.run("BT /F1 10 Tf 14 TL 5 50 Td (A) ' 1 2 (B) \" ET");
  EXPECT_EQ(
      f.dev.only({"updateTextPosition", "updateWordSpacing", "updateCharSpacing", "drawChar"}),
      (Log{"updateTextPosition 0 0 line=0 0", "updateTextPosition 5 50 line=5 50",
           "updateTextPosition 5 36 line=5 36", "drawChar 5 36 6.67 0 0 0 code=65/1 u=65",
           "updateWordSpacing 1", "updateCharSpacing 2", "updateTextPosition 5 22 line=5 22",
           "drawChar 5 22 8.67 0 0 0 code=66/1 u=66"}));
}

// The contents differ by two characters only, so everything else cancels out and each character
// adds 10 to the counter.
TEST(ContentShowText, StringsCountTowardTheFlush) {
  TextFixture a, b;
  a.capture();
  b.capture();
  a.run("BT /F1 10 Tf (a) Tj ET");
  b.run("BT /F1 10 Tf (abc) Tj ET");
  EXPECT_EQ(b.counter - a.counter, 20);
}

TEST(ContentShowText, Type3GlyphProcedures) {
  TextFixture f;
  f.addType3("1000 0 d0 0 0 m 100 0 l 100 100 l f");
  f.capture();
  f.run("BT /T3 10 Tf 5 5 Td (AB) Tj ET");
  EXPECT_EQ(f.dev.only(
                {"beginString", "endString", "beginType3Char", "endType3Char", "drawChar", "fill"}),
            (Log{"beginString AB", "beginType3Char 5 5 10 0 code=65", "fill M0,0 L100,0 L100,100",
                 "endType3Char",
                 // B has no procedure: nothing drawn, but the calls and the advance.
                 "beginType3Char 15 5 5 0 code=66", "endType3Char", "endString"}));
  // The pen moves 10 for A and 5 for B from x = 5, while the line start stays where Td put it.
  EXPECT_DOUBLE_EQ(f.curX, 20);
  EXPECT_DOUBLE_EQ(f.lineX, 5);
  EXPECT_DOUBLE_EQ(f.lineY, 5);
  // The glyph ran with the glyph matrix in place of the CTM.
  EXPECT_EQ(f.dev.count("updateMatrix"), 2);
}

TEST(ContentShowText, Type3GlyphsTheDeviceHas) {
  TextFixture f;
  f.addType3("0 0 m 100 0 l 100 100 l f");
  // The device reports that it already has the glyph, so the procedure is not run and no
  // endType3Char follows, yet the pen still advances by the width.
  f.dev.type3CharCached = true;
  f.capture();
  f.run("BT /T3 10 Tf (A) Tj ET");
  EXPECT_EQ(f.dev.only({"beginType3Char", "endType3Char", "fill"}),
            Log{"beginType3Char 0 0 10 0 code=65"});
  EXPECT_DOUBLE_EQ(f.curX, 10);
}

TEST(ContentShowText, Type3WithoutInterpretationIsGlyphByGlyph) {
  TextFixture f;
  f.addType3("0 0 m 100 0 l 100 100 l f");
  f.dev.type3Wanted = false;
  f.run("BT /T3 10 Tf (A) Tj ET");
  EXPECT_EQ(f.dev.only({"beginType3Char", "drawChar"}),
            Log{"drawChar 0 0 10 0 0 0 code=65/1 u=65"});
}

TEST(ContentShowText, Type3GlyphsShowingTheirOwnFontStopAtASmallDepth) {
  TextFixture f;
  // Each A shows two more A's in the same font.
  f.addType3("1000 0 d0 /T3 1 Tf (AA) Tj");
  // The recursion has no end of its own. Glyphs past the limit still get their begin and end
  // calls, so the count is 15 + 16 = 31.
  f.run("BT /T3 10 Tf (A) Tj ET");
  // 1 + 2 + 4 + 8 glyphs run their procedures; the 16 at the fifth level do not.
  EXPECT_EQ(f.dev.count("beginType3Char"), 31);
  EXPECT_EQ(f.dev.count("endType3Char"), 31);
}
