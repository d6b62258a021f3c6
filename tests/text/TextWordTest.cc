/*
 * Checks the parts that page layout is built from: the geometry of a word, the pool that sorts
 * words by baseline, the character tables and the word list. The word and pool tests construct
 * their objects directly with a bare TextFontInfo, so their expected numbers depend on no page
 * state. The word list test goes through TextHarness instead, because a list is made from a page
 * whose text has been finished and coalesced.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "text/TextPage.h"
#include "text/TextTestSupport.h"
#include "text/TextUnicodeTables.h"

namespace {

TEST(TextWordTest, BoxRisesByFontSizeTimesAscent) {
  TextFontMetrics m;
  m.ascent = 0.9;
  m.descent = -0.2;
  TextFontInfo font(nullptr, "F", 0, m);
  // With size 10 the ascent is 9 and the descent 2. Rotation 0 rises toward smaller y, giving 100
  // - 9 = 91 and 100 + 2 = 102; rotation 2 mirrors that to 98 and 109. Rotations 1 and 3 do the
  // same in x. The other axis has no extent until a character is appended.
  struct Case {
    int rot;
    double xMin, xMax, yMin, yMax, baseline;
  } cases[] = {
      {0, 100, 100, 91, 102, 100},
      {1, 98, 109, 100, 100, 100},
      {2, 100, 100, 98, 109, 100},
      {3, 91, 102, 100, 100, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rot);
    TextWord w(c.rot, 100, 100, 0, &font, 10, 0, 0, 0);
    EXPECT_DOUBLE_EQ(w.xMin_, c.xMin);
    EXPECT_DOUBLE_EQ(w.xMax_, c.xMax);
    EXPECT_DOUBLE_EQ(w.yMin_, c.yMin);
    EXPECT_DOUBLE_EQ(w.yMax_, c.yMax);
    EXPECT_DOUBLE_EQ(w.baseline_, c.baseline);
  }
  // Ascent and descent that collapse the box give a one-unit box.
  TextFontMetrics flat;
  flat.ascent = 0;
  flat.descent = 0;
  TextFontInfo flatFont(nullptr, "F", 0, flat);
  TextWord w(0, 5, 50, 0, &flatFont, 10, 0, 0, 0);
  EXPECT_EQ(w.yMin_, 50);
  EXPECT_EQ(w.yMax_, 51);
}

TEST(TextWordTest, CharactersSetAlongBoundsInWritingOrder) {
  TextFontInfo font(nullptr, "F", 0, TextFontMetrics());
  // Rotation 2 writes toward smaller x, so the advances are negative: 'a' covers 100 to 94 and 'b'
  // 94 to 89. Index 1 is therefore the leftmost box, still returned with x0 below x1.
  TextWord w(2, 100, 50, 0, &font, 10, 0, 0, 0);
  w.appendChar(100, 50, -6, 0, 'a');
  w.appendChar(94, 50, -5, 0, 'b');
  EXPECT_EQ(w.xMax_, 100);
  EXPECT_EQ(w.xMin_, 89);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  w.getCharBox(1, &x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, 89);
  EXPECT_EQ(x1, 94);
  x0 = -1;
  w.getCharBox(2, &x0, &y0, &x1, &y1);  // outside: untouched
  EXPECT_EQ(x0, -1);

  // Long words grow geometrically, not by a fixed step.
  TextWord longWord(0, 0, 50, 0, &font, 10, 0, 0, 0);
  for (int i = 0; i < 1000; ++i) longWord.appendChar(i, 50, 1, 0, 'x');
  EXPECT_EQ(longWord.length_, 1000);
  EXPECT_EQ(longWord.capacity_, 1024);
  // There is one more edge than characters; the last is the end of the final glyph, 999 + 1.
  EXPECT_EQ(longWord.charEdges_[1000], 1000);
}

// Buckets are 4 units high, and truncation makes bucket 0 span both sides of zero, from above -4
// to below 4. NaN and huge values need fixed results because converting them to int is undefined
// in C++.
TEST(TextWordPoolTest, BucketsTruncateTowardZero) {
  EXPECT_EQ(TextWordPool::bucketOf(3.9), 0);
  EXPECT_EQ(TextWordPool::bucketOf(0.1), 0);
  EXPECT_EQ(TextWordPool::bucketOf(-0.1), 0);
  EXPECT_EQ(TextWordPool::bucketOf(-4), -1);
  EXPECT_EQ(TextWordPool::bucketOf(NAN), 0);
  EXPECT_EQ(TextWordPool::bucketOf(1e300), 1 << 20);
}

TEST(TextWordPoolTest, GrowsAroundNewBucketsAndKeepsWritingOrder) {
  TextFontInfo font(nullptr, "F", 0, TextFontMetrics());
  TextWordPool pool;
  EXPECT_TRUE(pool.isEmpty());
  auto word = [&](double x, double baseline) {
    TextWord *w = new TextWord(0, x, baseline, 0, &font, 10, 0, 0, 0);
    w->appendChar(x, baseline, 5, 0, 'a');
    return w;
  };
  // Baseline 2000 falls in bucket 2000 / 4 = 500, and the first word opens 128 spare buckets on
  // each side.
  pool.insert(word(10, 2000));
  EXPECT_EQ(pool.minBucket_, 500 - 128);
  EXPECT_EQ(pool.maxBucket_, 500 + 128);
  pool.insert(word(10, 800));  // bucket 200, 300 below the range
  EXPECT_EQ(pool.minBucket_, 200 - 128);
  EXPECT_EQ(pool.maxBucket_, 628);
  EXPECT_NE(pool.getHead(500), nullptr);
  // Inserted as 10, 30, 20, the words must still chain by x within their bucket.
  pool.insert(word(30, 2000));
  pool.insert(word(20, 2000));
  TextWord *w = pool.getHead(500);
  EXPECT_EQ(w->xMin_, 10);
  EXPECT_EQ(w->next_->xMin_, 20);
  EXPECT_EQ(w->next_->next_->xMin_, 30);
  // Unlike bucketOf, bucketIndex clamps to the range the pool currently holds.
  EXPECT_EQ(pool.bucketIndex(-1e9), pool.minBucket_);
}

TEST(TextUnicodeTablesTest, DirectionClassesAndFolding) {
  struct Row {
    uint32_t c;
    char cls;
  } rows[] = {{0x41, 'L'},   {0x30, 'N'},   {0x5D0, 'R'},  {0x627, 'R'},  {0x660, 'N'},
              {0x200E, 'L'}, {0x200F, 'R'}, {0xFB1D, 'R'}, {0xFE70, 'R'}, {0xFF21, 'L'},
              {0x4E00, 'L'}, {0x202A, 'L'}, {0x202B, 'R'}, {0x202E, 'R'}, {0x10000, 'N'}};
  for (const Row &r : rows) EXPECT_EQ(unicodeClassOf(r.c), r.cls) << std::hex << r.c;
  EXPECT_TRUE(isLeftToRightChar('a'));
  EXPECT_FALSE(isRightToLeftChar(0x10900));  // above the table

  // The folds follow no single offset: 0x178 drops to 0xFF, while final sigma 0x3C2 goes up by one
  // to the ordinary sigma.
  EXPECT_EQ(mapUnicodeChar('A'), 'a');
  EXPECT_EQ(mapUnicodeChar(0xC0), 0xE0u);
  EXPECT_EQ(mapUnicodeChar(0x17F), 's');
  EXPECT_EQ(mapUnicodeChar(0x3C2), 0x3C3u);
  EXPECT_EQ(mapUnicodeChar(0x178), 0xFFu);
  EXPECT_EQ(mapUnicodeChar(0xFF21), 0xFF41u);
  EXPECT_EQ(mapUnicodeChar(0xDF), 0xDFu);      // no full folding to "ss"
  EXPECT_EQ(mapUnicodeChar(0x10A0), 0x10A0u);  // a page the table leaves out
}

TEST(TextWordListTest, OutOfRangeIndexesGiveNull) {
  TextHarness h(false);
  h.show(U"ab", 10, 100, 5);
  h.end();
  TextWordList *list = h.page.makeWordList(false);
  EXPECT_EQ(list->getLength(), 1);
  EXPECT_EQ(list->get(-1), nullptr);
  EXPECT_EQ(list->get(1), nullptr);
  // The caller owns the list that makeWordList returns.
  delete list;
  h.startPage();
  h.end();
  list = h.page.makeWordList(true);
  // A page without words still gives a list object, with length 0, rather than null.
  EXPECT_EQ(list->getLength(), 0);
  delete list;
}

}  // namespace
