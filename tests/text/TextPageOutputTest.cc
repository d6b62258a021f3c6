// getText and dump in raw order, reading order and physical layout.
#include <gtest/gtest.h>

#include <memory>

#include "text/TextPage.h"
#include "text/TextTestSupport.h"

namespace {

std::string bytesOf(GString *s) {
  return std::string(s->getCString(), s->getLength());
}

std::u16string textOf(TextPage &page, bool physical = false) {
  std::unique_ptr<GString> s(page.getText(0, 0, 612, 792, physical));
  return units(s.get());
}

void collect(void *stream, const char *bytes, int length) {
  static_cast<std::string *>(stream)->append(bytes, length);
}

TEST(TextPageOutputTest, RawOrderSeparatorsLookAtTheNextWord) {
  TextHarness h(true);
  h.show(U"one", 10, 100, 5);
  h.show(U"two", 27, 100, 5);        // 2 after "one": more than 0.115 em, a space
  h.show(U"three", 43.1, 100.6, 5);  // 1.1 after "two", another word: nothing
  h.show(U"four", 10, 105.6, 5);     // baseline 5 lower: end of line (5 >= 0.5 em)
  h.end();
  EXPECT_EQ(textOf(h.page), u"one twothree\r\nfour\r\n");
  // Words outside the rectangle add nothing, but the separator after a word
  // still looks at the next word.
  std::unique_ptr<GString> s(h.page.getText(0, 0, 26, 792, false));
  EXPECT_EQ(units(s.get()), u"one four\r\n");
}

// Sub- and superscripts: the baseline jump back to the line and the small
// space set after a script are measured against the larger of the two sizes.
TEST(TextPageOutputTest, RawOrderMeasuresScriptsAgainstTheLargerSize) {
  TextHarness h(true);
  h.show(U"Y", 10, 100, 6);
  h.setFont(h.fontA, 6.5);
  h.show(U"wc", 16, 101.5, 2);  // subscript, ends at 20
  h.setFont(h.fontB, 10);
  h.show(U",", 21, 100, 2);  // 1 after the subscript: below 0.115 x 10
  h.show(U"x", 30, 100, 5);
  h.setFont(h.fontA, 6);
  h.show(U"2", 35, 96.5, 3);  // superscript 3.5 up, ends at 38
  h.setFont(h.fontB, 10);
  h.show(U"+", 40, 100, 5);  // back on the line, 2 further: a space
  h.show(U"y", 46, 111, 5);  // the next line
  h.end();
  EXPECT_EQ(textOf(h.page), u"Ywc, x2 +\r\ny\r\n");
}

// Vertical words: a gap down the column is a space, another column (or a
// change of direction) a new line.
TEST(TextPageOutputTest, RawOrderVerticalColumns) {
  TextHarness h(true);
  h.metrics.vertical = true;
  h.startPage();
  const uint32_t a = 'a', b = 'b', c = 'c';
  h.page.addChar(&h.state, 100, 792 - 100, 0, -10, a, 1, &a, 1);
  h.page.addChar(&h.state, 100, 792 - 110, 0, -10, b, 1, &b, 1);
  h.page.addChar(&h.state, 100, 792 - 125, 0, -10, c, 1, &c, 1);  // 5 below "ab"
  h.page.addChar(&h.state, 85, 792 - 100, 0, -10, a, 1, &a, 1);   // the next column
  // Horizontal text whose baseline y equals the column's x: still a new line.
  h.setFont(new TextFontInfo(TextHarness::fakeFont(2), "H", 0, TextFontMetrics()), 10);
  h.show(U"xy", 90, 85, 5);
  h.end();
  EXPECT_EQ(textOf(h.page), u"ab c\r\na\r\nxy\r\n");
}

TEST(TextPageOutputTest, EightBitOutputUsesTheEncodingAndEndOfLine) {
  ScopedTextSettings settings;
  settings->setUnicodeText(false);
  struct Case {
    int eol;
    const char *want;
  } cases[] = {{0, "caf\xE9\n"}, {1, "caf\xE9\r\n"}, {2, "caf\xE9\r"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.eol);
    settings->setTextEOL(c.eol);
    TextHarness h(true);
    h.show(U"caf\u00E9\u4E00", 10, 100, 5);  // the CJK character has no Latin1 byte
    h.end();
    std::unique_ptr<GString> s(h.page.getText(0, 0, 612, 792, false));
    EXPECT_EQ(s->getCharSize(), 1);
    EXPECT_EQ(bytesOf(s.get()), c.want);
  }
  // Unicode output ends lines in CR LF whatever the setting.
  settings->setUnicodeText(true);
  settings->setTextEOL(0);
  TextHarness h(true);
  h.show(U"a", 10, 100, 5);
  h.end();
  EXPECT_EQ(textOf(h.page), u"a\r\n");
}

TEST(TextPageOutputTest, RightToLeftRunsBetweenMarks) {
  TextHarness h(false);
  const uint32_t hebrewInLatin[] = {'a', ' ', 0x5D0, 0x5D1, ' ', 'b'};
  GString16 s;
  EXPECT_EQ(h.page.writeFragment(hebrewInLatin, 6, nullptr, &s), 6);
  EXPECT_EQ(units(&s), u"a \u202B \u05D1\u05D0\u202Cb");

  h.page.dominantLeftToRight_ = false;
  const uint32_t latinInHebrew[] = {0x5D0, ' ', 'a', 'b'};
  GString16 t;
  h.page.writeFragment(latinInHebrew, 4, nullptr, &t);
  EXPECT_EQ(units(&t), u"\u202B\u202A ab\u202C\u05D0\u202C");
}

TEST(TextPageOutputTest, DumpWritesMarkAndPageEnd) {
  ScopedTextSettings settings;
  for (bool breaks : {true, false}) {
    SCOPED_TRACE(breaks);
    settings->setTextPageBreaks(breaks);
    TextHarness h(true);
    std::string out;
    for (int page = 0; page < 2; ++page) {
      h.startPage();
      h.show(U"hi", 10, 100, 5);
      h.end();
      h.page.dump(&out, collect, false);
    }
    std::string one("\xFF\xFEh\0i\0\r\0\n\0", 10);
    if (breaks) one += std::string("\x0C\0", 2);
    EXPECT_EQ(out, one + one);
  }
  // An empty page is the mark and the form feed.
  settings->setTextPageBreaks(true);
  TextHarness h(true);
  h.end();
  std::string out;
  h.page.dump(&out, collect, false);
  EXPECT_EQ(out, std::string("\xFF\xFE\x0C\0", 4));
}

TEST(TextPageOutputTest, ReadingOrderDumpJoinsLinesAndDropsHyphens) {
  ScopedTextSettings settings;
  settings->setUnicodeText(false);
  settings->setTextPageBreaks(false);
  TextHarness h(false);
  h.show(U"exam-", 10, 100, 5);
  h.page.contentPos_ += 5;
  h.show(U"ple", 10, 112, 5);
  h.page.contentPos_ += 5;
  h.show(U"end-", 10, 200, 5);  // last line of its flow: keeps its hyphen
  h.end();
  std::string out;
  h.page.dump(&out, collect, false);
  EXPECT_EQ(out, "example\r\n\r\nend-\r\n\r\n");
  // Reading order getText: every word followed by a space, each line ended.
  settings->setUnicodeText(true);
  EXPECT_EQ(textOf(h.page), u"exam- \r\nple \r\nend- \r\n");
}

TEST(TextPageOutputTest, PhysicalLayoutPlacesColumnsAndLineEnds) {
  ScopedTextSettings settings;
  settings->setUnicodeText(false);
  settings->setTextPageBreaks(false);
  for (double below : {26.0, 100.0}) {
    SCOPED_TRACE(below);
    TextHarness h(false);
    h.setFont(h.fontA, 12);
    h.show(U"ab", 10, 100, 6);
    h.page.contentPos_ += 5;
    h.show(U"cd", 300, 100, 6);
    h.page.contentPos_ += 5;
    h.show(U"ef", 10, 100 + below, 6);
    h.end();
    std::string out;
    h.page.dump(&out, collect, true);
    // 26 / 12 gives 2 line ends between the rows, 100 / 12 at most 5.
    // "cd" sits in column 5: after "ab" and 3 columns of separation.
    std::string firstRow = "ab" + std::string(3, ' ') + "cd";
    EXPECT_EQ(out.substr(0, firstRow.size()), firstRow);
    size_t ends = 0;
    size_t pos = firstRow.size();
    while (out.compare(pos, 2, "\r\n") == 0) pos += 2, ++ends;
    EXPECT_EQ(ends, below == 26 ? 2u : 5u);
    EXPECT_EQ(out.substr(pos), "ef\r\n");
  }
}

TEST(TextPageOutputTest, PhysicalGetTextTakesLinePartsInTheRectangle) {
  ScopedTextSettings settings;
  TextHarness h(false);
  h.show(U"abcdef", 10, 100, 5);
  h.end();
  // Characters whose middles lie inside x 20 to 30: "cd".
  std::unique_ptr<GString> s(h.page.getText(20, 0, 30, 792, true));
  EXPECT_EQ(units(s.get()), u"cd");
  // A rectangle narrower than a character gives nothing.
  s.reset(h.page.getText(21, 0, 22, 792, true));
  EXPECT_EQ(units(s.get()), u"");
}

TEST(TextPageOutputTest, MissingEncodingGivesEmptyResults) {
  ScopedTextSettings settings;
  settings->setUnicodeText(false);
  settings->setTextEncoding("NoSuchEncoding");
  TextHarness h(true);
  h.show(U"abc", 10, 100, 5);
  h.end();
  std::unique_ptr<GString> s(h.page.getText(0, 0, 612, 792, false));
  EXPECT_EQ(s->getLength(), 0);
  std::string out;
  h.page.dump(&out, collect, false);
  EXPECT_EQ(out, "");
}

}  // namespace
