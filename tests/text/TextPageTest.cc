// Word building.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "text/TextPage.h"
#include "text/TextTestSupport.h"

namespace {

using Words = std::vector<std::string>;

TEST(TextPageTest, SpaceGlyphClosesWordAndCountsOneByte) {
  TextHarness h(true);
  h.show(U"ab", 10, 100, 5);
  h.glyph(20, 100, 5, U" ", 2);
  h.show(U"cd", 25, 100, 5);
  h.end();
  EXPECT_EQ(h.rawWords(), (Words{"ab", "cd"}));
  TextWord *first = h.page.rawWords_;
  EXPECT_EQ(first->contentPos_, 0);
  EXPECT_EQ(first->contentLen_, 3);  // two letters and the space
  EXPECT_EQ(first->next_->contentPos_, 4);
}

TEST(TextPageTest, BreakTestLimits) {
  struct Case {
    const char *what;
    double dx, dy;  // second glyph's offset from the end of the first
    size_t words;
  } cases[] = {
      {"baseline 0.5 off", 0, 0.5, 1}, {"baseline 0.51 off", 0, 0.51, 2},
      {"gap 0.1 em", 1, 0, 1},         {"gap above 0.1 em", 1.01, 0, 2},
      {"step back 0.2 em", -2, 0, 1},  {"step back beyond 0.2 em", -2.01, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TextHarness h(true);
    h.glyph(10, 100, 5, U"a");
    // A glyph 5 wide right after "a" would start at 15 (font size 10).
    h.glyph(15 + c.dx, 100 + c.dy, 5, U"b");
    h.end();
    EXPECT_EQ(h.rawWords().size(), c.words);
  }
}

TEST(TextPageTest, FontSizeChangeClosesWord) {
  TextHarness h(true);
  h.show(U"ab", 10, 100, 5);
  h.setFont(h.fontA, 11);
  h.show(U"cd", 20, 100, 5);
  h.end();
  EXPECT_EQ(h.rawWords(), (Words{"ab", "cd"}));
}

TEST(TextPageTest, FakeBoldCopiesBecomeWordsAndDuplicatesGo) {
  TextHarness h(false);
  // Each glyph drawn twice, the copy 0.05 em to the right.
  double x = 10;
  for (char32_t c : std::u32string(U"bold")) {
    h.glyph(x, 100, 5, std::u32string(1, c));
    h.glyph(x + 0.5, 100, 5, std::u32string(1, c));
    x += 5;
  }
  h.page.finishPage();
  int pooled = 0;
  TextWordPool *pool = h.page.pools_[0].get();
  for (int b = pool->minBucket_; b <= pool->maxBucket_; ++b)
    for (TextWord *w = pool->getHead(b); w; w = w->next_) ++pooled;
  EXPECT_EQ(pooled, 8);
  h.page.coalesce(false, false);
  EXPECT_EQ(h.lines(), (Words{"bold"}));
}

TEST(TextPageTest, StringDrawnTwiceKeepsOneCopy) {
  TextHarness h(false);
  h.show(U"word", 10, 100, 5);
  h.show(U"word", 10.5, 100, 5);
  h.end();
  EXPECT_EQ(h.lines(), (Words{"word"}));
}

TEST(TextPageTest, RightToLeftDrawingGivesWordPerGlyphInWritingOrder) {
  TextHarness h(true);
  h.glyph(30, 100, -5, U"a");
  h.glyph(25, 100, -5, U"b");
  h.end();
  ASSERT_EQ(h.rawWords(), (Words{"a", "b"}));
  TextWord *w = h.page.rawWords_;
  EXPECT_EQ(w->rotation_, 0);
  EXPECT_DOUBLE_EQ(w->xMin_, 25);
  EXPECT_DOUBLE_EQ(w->xMax_, 30);
}

TEST(TextPageTest, CodePointsShareTheAdvance) {
  TextHarness h(true);
  h.glyph(10, 100, 9, U"ffi", 1, 0xFB03);
  h.end();
  TextWord *w = h.page.rawWords_;
  ASSERT_EQ(w->length_, 3);
  EXPECT_DOUBLE_EQ(w->charEdges_[1], 13);
  EXPECT_DOUBLE_EQ(w->charEdges_[2], 16);
  EXPECT_DOUBLE_EQ(w->charEdges_[3], 19);
}

TEST(TextPageTest, OffPageAndNonFiniteGlyphsAreDropped) {
  TextHarness h(true);
  h.glyph(-20, 100, 5, U"x");  // left of the page
  h.glyph(700, 100, 5, U"x");  // right of it
  h.glyph(NAN, 100, 5, U"x");
  h.glyph(10, INFINITY, 5, U"x");
  h.glyph(10, 100, NAN, U"x");
  h.glyph(10, 100, 5, U"a");
  h.end();
  EXPECT_EQ(h.rawWords(), (Words{"a"}));
  EXPECT_EQ(h.page.rawWords_->contentPos_, 5);
  EXPECT_EQ(h.page.contentPos_, 6);
}

TEST(TextPageTest, TinyGlyphsBeyondTheLimitAreDropped) {
  ScopedTextSettings settings;
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    settings->setTextKeepTinyChars(keep);
    TextHarness h(true);
    h.setFont(h.fontA, 2);
    for (int i = 0; i < 50001; ++i) h.glyph(10 + (i % 200) * 2, 100 + (i / 200) % 300, 2, U"t");
    h.setFont(h.fontA, 10);
    h.glyph(10, 700, 5, U"N");
    h.end();
    int chars = 0;
    bool sawNormal = false;
    for (TextWord *w = h.page.rawWords_; w; w = w->next_) {
      chars += w->length_;
      sawNormal |= w->chars_[0] == 'N';
    }
    EXPECT_EQ(chars, keep ? 50002 : 50001);
    EXPECT_TRUE(sawNormal);
  }
}

// A page keeps every word until it is done: a stored word holds exactly
// its characters and their edges, so short words (the hostile page of
// tests/fixtures/gen/hostile.py has millions) cost no slack per glyph.
TEST(TextPageTest, StoredWordsHoldNoSlack) {
  for (bool raw : {true, false}) {
    TextHarness h(raw);
    for (int i = 0; i < 300; ++i) {
      h.show(i % 3 ? U"abc" : U"abcdefghijklmnopq", 10, 100 + 2 * i, 5);
      h.glyph(300, 100 + 2 * i, 5, U" ", 2);
    }
    h.page.finishPage();  // the words as stored, before any coalescing
    int words = 0;
    auto check = [&](TextWord *w) {
      ++words;
      EXPECT_EQ(w->capacity_, w->length_);
    };
    if (raw) {
      for (TextWord *w = h.page.rawWords_; w; w = w->next_) check(w);
    } else {
      TextWordPool *pool = h.page.pools_[0].get();
      for (int b = pool->minBucket_; b <= pool->maxBucket_; ++b)
        for (TextWord *w = pool->getHead(b); w; w = w->next_) check(w);
    }
    EXPECT_EQ(words, 300) << raw;
  }
}

// Built words keep their characters in the page's store: many short words
// over several of its chunks, a word longer than a chunk (moved while it
// grows) and words merged in a line (copied out) all keep every character
// and edge.
TEST(TextPageTest, WordsKeepTheirCharactersInThePagesStore) {
  for (bool raw : {true, false}) {
    SCOPED_TRACE(raw);
    TextHarness h(raw);
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
      double y = 60 + (i % 600);
      double x = 10 + 90 * (i / 600);
      std::u32string text = i % 2 ? U"abc" : U"defgh";
      h.show(text, x, y, 5);
      h.glyph(x + 5 * text.size(), y, 5, U" ");
      expected.push_back(i % 2 ? "abc" : "defgh");
    }
    std::vector<double> edges;
    double x = 5;
    h.setFont(h.fontA, 0.5);  // small enough that 1/16 unit steps are no overlap
    for (int i = 0; i < 9000; ++i, x += 0.0625) {
      edges.push_back(x);
      h.glyph(x, 700, 0.0625, U"x");
    }
    edges.push_back(x);
    h.glyph(x, 700, 5, U" ");
    expected.push_back(std::string(9000, 'x'));
    h.setFont(h.fontA, 10);
    // Two words split by a baseline step of 0.6 from consecutive content
    // bytes: a line merges them into one.
    h.show(U"pqr", 100, 750, 5);
    h.show(U"stu", 115, 750.6, 5);
    if (raw) {
      expected.push_back("pqr");
      expected.push_back("stu");
      h.page.finishPage();
      EXPECT_EQ(h.rawWords(), expected);
      TextWord *longWord = nullptr;
      for (TextWord *w = h.page.rawWords_; w; w = w->next_)
        if (w->length_ == 9000) longWord = w;
      ASSERT_TRUE(longWord);
      for (int i = 0; i <= 9000; ++i) ASSERT_EQ(longWord->charEdges_[i], edges[i]) << i;
    } else {
      h.end();
      std::vector<std::string> lines = h.lines();
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "pqrstu"), 1);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(9000, 'x')), 1);
      std::unique_ptr<TextWordList> list(h.page.makeWordList(false));
      int abc = 0, defgh = 0;
      for (int i = 0; i < list->getLength(); ++i) {
        std::string t;
        TextWord *w = list->get(i);
        for (int k = 0; k < w->length_; ++k) t += static_cast<char>(w->chars_[k]);
        abc += t == "abc";
        defgh += t == "defgh";
      }
      EXPECT_EQ(abc, 1500);
      EXPECT_EQ(defgh, 1500);
    }
  }
}

TEST(TextPageTest, GlyphWithoutCodePointsStillBreaksAndCounts) {
  TextHarness h(true);
  h.glyph(10, 100, 5, U"a");
  h.glyph(15, 100, 0, U"", 2, 7);  // a mark with no Unicode value
  h.glyph(15, 100, 5, U"b");
  h.end();
  EXPECT_EQ(h.rawWords(), (Words{"ab"}));
  EXPECT_EQ(h.page.rawWords_->contentLen_, 4);
}

TEST(TextPageTest, RotationFollowsTheGlyphTransform) {
  struct Case {
    double tm[4];
    int rot;
  } cases[] = {{{1, 0, 0, 1}, 0}, {{0, -1, 1, 0}, 1}, {{-1, 0, 0, -1}, 2}, {{0, 1, -1, 0}, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rot);
    TextHarness h(true);
    for (int i = 0; i < 4; ++i) h.state.textMatrix[i] = c.tm[i];
    h.page.beginWord(&h.state, 100, 400);
    EXPECT_EQ(h.page.currentWord_->rotation_, c.rot);
  }
}

// A font in vertical writing mode: glyphs advance down the page, so a column
// is one word of rotation 1, one em wide around the glyph origins; character
// spacing, added along the text y axis, is taken off the advance.
TEST(TextPageTest, VerticalWritingBuildsWordsDownTheColumn) {
  TextHarness h(true);
  h.metrics.vertical = true;
  h.startPage();
  h.state.charSpacing = 3;
  const uint32_t text[] = {0x7E26, 0x66F8, 0x304D};
  for (int i = 0; i < 3; ++i)  // user space: each glyph 10 down, spacing 3 up
    h.page.addChar(&h.state, 100, 792 - (100 + 10 * i), 0, -10 + 3, text[i], 2, &text[i], 1);
  h.page.addChar(&h.state, 80, 792 - 100, 0, -7, 0x65E5, 2, &text[0], 1);  // next column
  h.end();
  TextWord *w = h.page.rawWords_;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->rotation_, 1);
  EXPECT_EQ(w->length_, 3);
  EXPECT_DOUBLE_EQ(w->baseline_, 100);
  EXPECT_DOUBLE_EQ(w->yMin_, 100);
  EXPECT_DOUBLE_EQ(w->yMax_, 130);
  EXPECT_DOUBLE_EQ(w->xMin_, 95);
  EXPECT_DOUBLE_EQ(w->xMax_, 105);
  ASSERT_NE(w->next_, nullptr);
  EXPECT_EQ(w->next_->length_, 1);
  EXPECT_EQ(w->next_->next_, nullptr);
}

}  // namespace
