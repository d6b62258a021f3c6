// findText with its flags.
#include <gtest/gtest.h>

#include "text/TextPage.h"
#include "text/TextTestSupport.h"

namespace {

// When found is false the box is no hit box, because the fields are seeded from the query's
// rectangle before the search.
struct Hit {
  bool found;
  double xMin, yMin, xMax, yMax;
};

// The defaults search the whole page forward from the top, ignoring case. The coordinates matter
// as a starting point only once startAtTop is cleared.
struct Query {
  bool startAtTop = true, stopAtBottom = true, startAtLast = false, stopAtLast = false;
  bool caseSensitive = false, wholeWord = false, backward = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// findText takes the four coordinates as in-out arguments: the rectangle goes in and the hit's box
// comes out. Seeding h from q lets one Query be reused, since the search writes to the copy.
Hit find(TextPage &page, const std::u32string &s, const Query &q = Query()) {
  Hit h{false, q.x0, q.y0, q.x1, q.y1};
  h.found =
      page.findText(reinterpret_cast<const uint32_t *>(s.data()), static_cast<int>(s.size()),
                    q.startAtTop, q.stopAtBottom, q.startAtLast, q.stopAtLast, q.caseSensitive,
                    q.wholeWord, q.backward, &h.xMin, &h.yMin, &h.xMax, &h.yMax);
  return h;
}

TEST(TextPageSearchTest, RawPageFindsNothing) {
  TextHarness h(true);
  h.show(U"abc", 10, 100, 5);
  h.end();
  EXPECT_FALSE(find(h.page, U"abc").found);
}

TEST(TextPageSearchTest, CaseFolding) {
  TextHarness h(false);
  h.show(U"ab Ab \uFF41\uFF42 \u00DF", 10, 100, 5);
  h.end();
  // Matches the first "ab", two glyphs of 5 from x 10, hence 10 to 20.
  Hit hit = find(h.page, U"AB");
  ASSERT_TRUE(hit.found);
  EXPECT_DOUBLE_EQ(hit.xMin, 10);
  EXPECT_DOUBLE_EQ(hit.xMax, 20);
  Query cs;
  cs.caseSensitive = true;
  EXPECT_FALSE(find(h.page, U"AB", cs).found);
  EXPECT_FALSE(find(h.page, U"\uFF21\uFF22x").found);
  EXPECT_TRUE(find(h.page, U"\uFF21\uFF22").found);  // fullwidth folds to fullwidth
  EXPECT_FALSE(find(h.page, U"ss").found);
}

// A letter on either side spoils the match, while a hyphen or closing bracket after it ends the
// word. An opening bracket straight after "cat" does not, so "cat(" fails where "(cat)" passes.
TEST(TextPageSearchTest, WholeWords) {
  struct Case {
    std::u32string line;
    bool found;
  } cases[] = {
      {U"(cat)", true},   {U"cat-like", true}, {U"cat", true},   {U"cats", false},
      {U"concat", false}, {U"cat(", false},    {U"[cat]", true},
  };
  for (const Case &c : cases) {
    TextHarness h(false);
    h.show(c.line, 10, 100, 5);
    h.end();
    Query q;
    q.wholeWord = true;
    EXPECT_EQ(find(h.page, U"cat", q).found, c.found) << std::string(c.line.begin(), c.line.end());
  }
}

TEST(TextPageSearchTest, DirectionStartAndFindMemory) {
  TextHarness h(false);
  h.show(U"xx key xx key xx", 10, 100, 5);
  h.end();
  // key at 25..40 and at 60..75; start between them.
  Query fwd;
  fwd.startAtTop = false;
  // 92.5 is the top of the line, baseline 100 less ascent 0.75 x 10, so x0 decides which key comes
  // next.
  fwd.x0 = 45, fwd.y0 = 92.5;
  Hit hit = find(h.page, U"key", fwd);
  ASSERT_TRUE(hit.found);
  EXPECT_DOUBLE_EQ(hit.xMin, 60);
  Query back = fwd;
  back.backward = true;
  hit = find(h.page, U"key", back);
  ASSERT_TRUE(hit.found);
  EXPECT_DOUBLE_EQ(hit.xMin, 25);

  // The page remembers the last hit (the left one now); a search from it
  // goes strictly past it.
  Query next;
  next.startAtLast = true;
  next.startAtTop = false;
  hit = find(h.page, U"key", next);
  ASSERT_TRUE(hit.found);
  EXPECT_DOUBLE_EQ(hit.xMin, 60);
  // The search before moved the remembered hit to 60, and no key follows it.
  hit = find(h.page, U"key", next);
  EXPECT_FALSE(hit.found);
}

TEST(TextPageSearchTest, StartAtLastWithoutHitFallsBackToTheRectangle) {
  TextHarness h(false);
  h.show(U"key key", 10, 100, 5);
  h.end();
  Query q;
  q.startAtLast = true;
  q.startAtTop = false;
  // x 20 lies inside the first key (10 to 25), so the search skips to the second at 30.
  q.x0 = 20, q.y0 = 92.5;
  Hit hit = find(h.page, U"key", q);
  ASSERT_TRUE(hit.found);
  EXPECT_DOUBLE_EQ(hit.xMin, 30);
  q.startAtTop = true;
  // The search above stored a hit, which has to go for startAtLast to fall back again, this time
  // to the top.
  h.page.haveLastFind_ = false;
  hit = find(h.page, U"key", q);
  EXPECT_DOUBLE_EQ(hit.xMin, 10);
}

TEST(TextPageSearchTest, QueriesAcrossWordsAndLines) {
  TextHarness h(false);
  h.show(U"ab", 10, 100, 5);
  // Skipping content bytes keeps "ab" and "cd" from being consecutive in the content, so they stay
  // two words. The space in the query then matches the gap between them.
  h.page.contentPos_ += 3;
  h.show(U"cd", 25, 100, 5);
  h.show(U"ab", 10, 112, 5);
  h.end();
  Hit hit = find(h.page, U"b c");
  ASSERT_TRUE(hit.found);
  EXPECT_DOUBLE_EQ(hit.xMin, 15);
  EXPECT_DOUBLE_EQ(hit.xMax, 30);
  Query back;
  back.backward = true;
  hit = find(h.page, U"ab", back);
  ASSERT_TRUE(hit.found);
  EXPECT_GT(hit.yMin, 100);  // the lower line comes last
}

}  // namespace
