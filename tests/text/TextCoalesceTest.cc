// Lines, blocks, flows, spaces and direction.
#include <gtest/gtest.h>

#include "text/TextPage.h"
#include "text/TextTestSupport.h"

namespace {

using Words = std::vector<std::string>;

// Draws each text as a separate string (its own content bytes) at x.
void showWords(TextHarness &h, double y,
               std::initializer_list<std::pair<double, std::u32string>> words, double w = 5) {
  for (auto &[x, text] : words) {
    h.show(text, x, y, w);
    h.page.contentPos_ += 10;  // the operators between the strings
  }
}

TEST(TextCoalesceTest, RawOrderIsNotGrouped) {
  TextHarness h(true);
  h.show(U"ab", 10, 100, 5);
  h.end();
  EXPECT_EQ(h.page.dominantRotation_, 0);
  EXPECT_TRUE(h.page.dominantLeftToRight_);
  EXPECT_EQ(h.page.flows_, nullptr);
}

TEST(TextCoalesceTest, SpacesFromGaps) {
  struct Case {
    const char *what;
    double gap;
    const char *line;
  } cases[] = {
      {"0.4 at size 12 reaches 0.03 em", 0.4, "ab cd"},
      {"0.3 stays below it", 0.3, "abcd"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TextHarness h(false);
    h.setFont(h.fontA, 12);
    // The small baseline shift keeps the two words apart while they are
    // built.
    showWords(h, 100, {{10, U"ab"}});
    showWords(h, 100.6, {{20 + c.gap, U"cd"}});
    h.end();
    EXPECT_EQ(h.lines(), (Words{c.line}));
  }
}

TEST(TextCoalesceTest, LetterSpacedLineUsesItsSmallestGap) {
  TextHarness h(false);
  h.setFont(h.fontA, 12);
  // Letters 1 wide, 4 apart; then one gap of 5: threshold min(1.3 x 4, 0.4 x 12) = 4.8.
  double x = 10;
  for (char32_t c : std::u32string(U"abc")) {
    h.glyph(x, 100, 1, std::u32string(1, c));
    h.page.contentPos_ += 5;
    x += 5;
  }
  h.glyph(x + 1, 100, 1, U"d");
  h.end();
  EXPECT_EQ(h.lines(), (Words{"abc d"}));
}

TEST(TextCoalesceTest, TouchingWordsMergeOnlyFromConsecutiveBytes) {
  TextHarness h(false);
  // Pieces of one word split by a small baseline shift: consecutive
  // content bytes.
  h.show(U"ab", 10, 100, 5);
  h.show(U"cd", 20.1, 100.6, 5);
  h.end();
  ASSERT_EQ(h.lines(), (Words{"abcd"}));
  EXPECT_EQ(h.page.flows_->blocks_->lines_->words_->next_, nullptr);

  TextHarness h2(false);
  showWords(h2, 100, {{10, U"ab"}});
  showWords(h2, 100.6, {{20.1, U"cd"}});
  h2.end();
  ASSERT_EQ(h2.lines(), (Words{"abcd"}));
  EXPECT_NE(h2.page.flows_->blocks_->lines_->words_->next_, nullptr);
}

TEST(TextCoalesceTest, HyphenatedLineAndBlockOfLines) {
  TextHarness h(false);
  showWords(h, 100, {{10, U"exam-"}});
  showWords(h, 112, {{10, U"ple"}});
  h.end();
  EXPECT_EQ(h.lines(), (Words{"exam-", "ple"}));
  TextBlock *b = h.page.flows_->blocks_;
  EXPECT_EQ(b->lineCount_, 2);
  EXPECT_TRUE(b->lines_->hyphenated_);
  EXPECT_FALSE(b->lines_->next_->hyphenated_);
  EXPECT_EQ(h.page.flows_->next_, nullptr);
}

TEST(TextCoalesceTest, DominantRotationTiesKeepRotationZero) {
  TextHarness h(false);
  h.show(U"abc", 10, 100, 5);
  // Three characters running downwards.
  h.state.textMatrix[0] = 0, h.state.textMatrix[1] = -1;
  h.state.textMatrix[2] = 1, h.state.textMatrix[3] = 0;
  const uint32_t x[] = {'x'};
  for (int i = 0; i < 3; ++i)
    h.page.addChar(&h.state, 300, 792 - (300 + 5 * i), 0, -5, 'x', 1, x, 1);
  h.end();
  EXPECT_EQ(h.page.blockCount_, 2);
  EXPECT_EQ(h.page.dominantRotation_, 0);
}

TEST(TextCoalesceTest, DirectionFollowsTheStrongCharacters) {
  for (int latin : {9, 10}) {
    SCOPED_TRACE(latin);
    TextHarness h(false);
    std::u32string hebrew(10, U'\u05D0');
    std::u32string roman(latin == 9 ? 9 : 10, U'a');
    showWords(h, 100, {{10, hebrew}});
    showWords(h, 200, {{10, roman}});
    h.end();
    EXPECT_EQ(h.page.dominantLeftToRight_, latin == 10);
  }
}

TEST(TextCoalesceTest, SideBySideBlocksGetColumnsAndFlows) {
  ScopedTextSettings settings;  // Latin1 columns
  TextHarness h(false);
  showWords(h, 100, {{10, U"left"}});
  showWords(h, 112, {{10, U"text"}});
  showWords(h, 100, {{300, U"right"}});
  showWords(h, 112, {{300, U"side"}});
  h.end();
  ASSERT_EQ(h.page.blockCount_, 2);
  TextBlock *left = h.page.blocks_[0]->xMin_ < 100 ? h.page.blocks_[0] : h.page.blocks_[1];
  TextBlock *right = left == h.page.blocks_[0] ? h.page.blocks_[1] : h.page.blocks_[0];
  EXPECT_EQ(left->column_, 0);
  EXPECT_EQ(left->columnCount_, 4);
  EXPECT_EQ(right->column_, 4 + 3);
  EXPECT_EQ(right->lines_->columns_[0], 7);
  // Each column reads as a flow of its own.
  ASSERT_NE(h.page.flows_, nullptr);
  ASSERT_NE(h.page.flows_->next_, nullptr);
  EXPECT_DOUBLE_EQ(right->whitespaceMin_, left->xMax_);
}

TEST(TextCoalesceTest, FlowEndsAtALargeGap) {
  for (double below : {20.0, 40.0}) {
    SCOPED_TRACE(below);
    TextHarness h(false);
    showWords(h, 100, {{10, U"first"}});
    // The next block starts well below: more than 1.5 em starts a block,
    // more than 2.5 em a flow.
    showWords(h, 100 + below, {{10, U"second"}});
    h.end();
    EXPECT_EQ(h.page.blockCount_, 2);
    EXPECT_EQ(h.page.flows_->next_ != nullptr, below == 40.0);
  }
}

TEST(TextCoalesceTest, AtMostThreeOutlierLinesJoinFromOneSide) {
  for (int numbered : {3, 4}) {
    SCOPED_TRACE(numbered);
    TextHarness h(false);
    for (int i = 0; i < numbered; ++i) {
      // Line numbers just left of the text, within 1 em of it.
      showWords(h, 100 + 12 * i, {{40, U"1"}});
      showWords(h, 100 + 12 * i, {{50, U"text"}});
    }
    h.end();
    EXPECT_EQ(h.page.blockCount_, numbered == 3 ? 1 : 2);
  }
}

}  // namespace
