/*
 * Checks page layout for printing in stages: the cells a sheet is divided into, the page that goes
 * into each slot, then the scale and rotation of a page in its cell. The cell and slot tests need
 * only a PrintJobSettings and compare returned lists. The placement tests attach a
 * FakePrintDocument, which supplies page sizes and records the PostScript pages that placeSheet
 * writes, so whole sheets can be read back afterwards.
 */
#include "print/SheetLayout.h"

#include <gtest/gtest.h>

#include "print/FakePrintDocument.h"

// Comparing vectors of RECT needs this operator, since the C struct has none. It stands outside
// the unnamed namespace so that argument-dependent lookup from library code can find it.
inline bool operator==(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

std::vector<RECT> quadrants(std::initializer_list<int> order, bool upward) {
  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right of a 200 x 200
  // area at (10, 20); upward puts the top row at the larger y.
  std::vector<RECT> out;
  for (int q : order) {
    const int c = q % 2;
    // For q = 2, r is 1 and the cell is {10, 120, 110, 220}; with upward set, r is 0 and it is
    // {10, 20, 110, 120}.
    const int r = upward ? 1 - q / 2 : q / 2;
    out.push_back({10 + c * 100, 20 + r * 100, 110 + c * 100, 120 + r * 100});
  }
  return out;
}

TEST(SheetCells, OrdersFillTheGrid) {
  const struct {
    uint32_t order;
    std::initializer_list<int> cells;
  } cases[] = {
      {kOrderHorizontal, {0, 1, 2, 3}},
      {kOrderHorizontalReversed, {1, 0, 3, 2}},
      {kOrderVertical, {0, 2, 1, 3}},
      {kOrderVerticalReversed, {1, 3, 0, 2}},
  };
  const RECT area = {0, 0, 200, 200};
  // PostScript output changes just the y values of the cells; the order of filling stays the same.
  for (bool postScript : {false, true}) {
    for (const auto &c : cases) {
      PrintJobSettings s;
      s.pageOptions = kLayoutMultiple | c.order;
      s.setGrid(2, 2);
      s.printerOptions = postScript ? kPrintPostScript : kPrintBitmaps;
      EXPECT_EQ(buildSheetCells(s, 10, 20, area), quadrants(c.cells, postScript))
          << std::hex << c.order << " ps " << postScript;
    }
  }
  // An order value other than the four above gives no cells, not a default order.
  PrintJobSettings none;
  none.pageOptions = kLayoutMultiple | 0x3000;
  none.setGrid(2, 2);
  EXPECT_TRUE(buildSheetCells(none, 0, 0, area).empty());
  // The 2 x 2 grid is still set but ignored here: the one cell is the whole area moved by (5, 6).
  none.pageOptions = kLayoutFit;
  EXPECT_EQ(buildSheetCells(none, 5, 6, area), (std::vector<RECT>{{5, 6, 205, 206}}));
}

// With orientation 1, a left or right binding puts the two halves side by side and a top or bottom
// one stacks them; orientation 2 swaps this for the left and top bindings tried here. Right and
// bottom bindings list the far half first.
TEST(SheetCells, BookletGridFollowsBindingAndOrientation) {
  const struct {
    uint32_t binding;
    int orientation;
    std::vector<RECT> cells;
  } cases[] = {
      {kBindingLeft, 1, {{0, 0, 100, 200}, {100, 0, 200, 200}}},
      {kBindingRight, 1, {{100, 0, 200, 200}, {0, 0, 100, 200}}},
      {kBindingLeft, 2, {{0, 0, 200, 100}, {0, 100, 200, 200}}},
      {kBindingTop, 1, {{0, 0, 200, 100}, {0, 100, 200, 200}}},
      {kBindingBottom, 1, {{0, 100, 200, 200}, {0, 0, 200, 100}}},
      {kBindingTop, 2, {{0, 0, 100, 200}, {100, 0, 200, 200}}},
      {0, 1, {}},
  };
  for (const auto &c : cases) {
    PrintJobSettings s;
    s.pageOptions = kLayoutBooklet | kSideBoth | c.binding;
    s.orientation = c.orientation;
    s.printerOptions = kPrintBitmaps;
    EXPECT_EQ(buildSheetCells(s, 0, 0, {0, 0, 200, 200}), c.cells)
        << std::hex << c.binding << " " << c.orientation;
  }
}

// Positions pair up from both ends inwards: 1 with 8, 2 with 7. An odd count is rounded up and the
// missing page is 0, so for 5 the pair 1 and 6 becomes 1 and 0.
TEST(SheetCells, BookletOrder) {
  EXPECT_EQ(buildBookletOrder(8), (std::vector<int>{1, 8, 2, 7, 3, 6, 4, 5}));
  EXPECT_EQ(buildBookletOrder(5), (std::vector<int>{1, 0, 2, 5, 3, 4}));
  EXPECT_EQ(buildBookletOrder(4), (std::vector<int>{1, 4, 2, 3}));
  EXPECT_EQ(buildBookletOrder(1), (std::vector<int>{1, 0}));
  EXPECT_TRUE(buildBookletOrder(0).empty());
}

// The pages of each sheet, with a trailing '*' for a page that ends it.
std::vector<std::string> sheetsOf(const PrintJobSettings &s, const std::vector<int> &pages,
                                  int sheetCount) {
  std::vector<std::string> out;
  // Sheets count from 1. The last one passes true as the final argument, and its closing page then
  // has no end mark.
  for (int sheet = 1; sheet <= sheetCount; ++sheet) {
    std::string text;
    for (const SheetSlot &slot :
         layoutSheet(s, sheet, 0, 0, {0, 0, 400, 400}, pages, sheet == sheetCount)) {
      if (!text.empty()) text += ",";
      text += slot.page ? std::to_string(slot.page) : "_";
      if (slot.endsSheet) text += "*";
    }
    out.push_back(text);
  }
  return out;
}

TEST(SheetSlots, PagesOfEachSheet) {
  const std::vector<int> nine = {11, 12, 13, 14, 15, 16, 17, 18, 19};
  PrintJobSettings grid;
  grid.pageOptions = kLayoutMultiple | kOrderHorizontal;
  grid.setGrid(2, 2);
  EXPECT_EQ(sheetsOf(grid, nine, 3),
            (std::vector<std::string>{"11,12,13,14*", "15,16,17,18*", "19"}));

  PrintJobSettings booklet;
  booklet.pageOptions = kLayoutBooklet | kSideBoth | kBindingLeft;
  EXPECT_EQ(sheetsOf(booklet, {1, 2, 3, 4}, 2), (std::vector<std::string>{"1,4*", "2,3"}));
  // The order is 1, 0, 2, 5, 3, 4. The 0 gives a blank slot, so the end mark goes on page 1, the
  // last real page of that sheet.
  EXPECT_EQ(sheetsOf(booklet, {1, 2, 3, 4, 5}, 3),
            (std::vector<std::string>{"1*,_", "2,5*", "3,4"}));
  // A booklet of one page: the job's closing page end ends its only sheet.
  EXPECT_EQ(sheetsOf(booklet, {7}, 1), (std::vector<std::string>{"7,_"}));
  // Reversed lists keep their own order in the booklet slots.
  EXPECT_EQ(sheetsOf(booklet, {4, 3, 2, 1}, 2), (std::vector<std::string>{"4,1*", "3,2"}));

  PrintJobSettings single;
  single.pageOptions = kLayoutNone;
  EXPECT_EQ(sheetsOf(single, {3, 1}, 2), (std::vector<std::string>{"3*", "1"}));
  EXPECT_TRUE(layoutSheet(single, 5, 0, 0, {0, 0, 10, 10}, {3, 1}, true).empty());
}

TEST(SheetSlots, SheetPageRange) {
  PrintJobSettings s;
  s.pageOptions = kLayoutMultiple;
  s.setGrid(2, 3);
  int first, last;
  // The range is zero-based with an exclusive end, both clamped to the page count. Six cells per
  // sheet put sheet 2 at 6 to 12, cut to 10; sheet 3 would start at 12, so it becomes the empty
  // range 10 to 10.
  getSheetPageRange(s, 2, 10, &first, &last);
  EXPECT_EQ(first, 6);
  EXPECT_EQ(last, 10);
  getSheetPageRange(s, 3, 10, &first, &last);
  EXPECT_EQ(first, 10);
  EXPECT_EQ(last, 10);
}

// A page and its cell, then the expected placement. The extra turn comes from auto-rotation, and
// rotation adds the page's own turn modulo 360, so 90 + 270 gives 0. Centre offsets count from the
// cell's edge.
struct PlacementCase {
  const char *what;
  int width, height, rotate;  // the page, unrotated
  uint32_t options;
  RECT cell;
  int extra, rotation;
  double res;
  int placedWidth, placedHeight, centreX, centreY;
};

TEST(PagePlacement, RotationResolutionAndCentring) {
  // With kLayoutNone the page's shorter side is matched to the cell's shorter side, so 842 x 595
  // in 500 x 800 becomes 842 * 500 / 595 = 707 wide, fraction dropped. Fit takes the smaller
  // ratio, min(600 / 300, 1000 / 400) = 2, hence 144. Shrink does likewise but stays at 72 when
  // the page already fits. The multiple case is centred at (300 - 200) / 2 = 50.
  const PlacementCase cases[] = {
      {"landscape on portrait, auto-rotate",
       842,
       595,
       0,
       kLayoutNone | kPageAutoRotate,
       {0, 0, 595, 842},
       90,
       90,
       72.0,
       595,
       842,
       0,
       0},
      {"rotated 90, shown landscape, auto-rotate",
       595,
       842,
       90,
       kLayoutNone | kPageAutoRotate,
       {0, 0, 595, 842},
       270,
       0,
       72.0,
       595,
       842,
       0,
       0},
      {"landscape without auto-rotate is drawn wider than its cell",
       842,
       595,
       0,
       kLayoutNone,
       {0, 0, 500, 800},
       0,
       0,
       500 * 72.0 / 595,
       707,
       500,
       0,
       0},
      {"portrait on landscape without auto-rotate",
       595,
       842,
       0,
       kLayoutNone,
       {0, 0, 800, 500},
       0,
       0,
       500 * 72.0 / 595,
       500,
       707,
       0,
       0},
      {"fit enlarges a small page",
       300,
       400,
       0,
       kLayoutFit,
       {0, 0, 600, 1000},
       0,
       0,
       144.0,
       600,
       800,
       0,
       0},
      {"shrink keeps a small page",
       300,
       400,
       0,
       kLayoutShrink,
       {0, 0, 600, 1000},
       0,
       0,
       72.0,
       300,
       400,
       0,
       0},
      {"shrink reduces a page larger in one direction",
       300,
       2000,
       0,
       kLayoutShrink,
       {0, 0, 600, 1000},
       0,
       0,
       36.0,
       150,
       1000,
       0,
       0},
      {"multiple pages are centred",
       600,
       400,
       0,
       kLayoutMultiple,
       {100, 0, 400, 300},
       0,
       0,
       36.0,
       300,
       200,
       0,
       50},
      {"portrait as shown in a landscape cell, rotated 270",
       842,
       595,
       270,
       kLayoutMultiple | kPageAutoRotate,
       {0, 0, 842, 595},
       90,
       0,
       72.0,
       842,
       595,
       0,
       0},
  };
  for (const PlacementCase &c : cases) {
    FakePrintDocument doc({{c.width, c.height, c.rotate, ""}});
    PrintJobSettings s;
    s.document = &doc;
    s.pageOptions = c.options;
    s.setGrid(1, 1);
    PagePlacement p;
    ASSERT_TRUE(computePagePlacement(s, 1, c.cell, &p)) << c.what;
    EXPECT_EQ(p.extraRotation, c.extra) << c.what;
    EXPECT_EQ(p.rotation, c.rotation) << c.what;
    EXPECT_NEAR(p.xRes, c.res, 1e-9) << c.what;
    EXPECT_EQ(p.yRes, p.xRes) << c.what;
    EXPECT_EQ(p.width, c.placedWidth) << c.what;
    EXPECT_EQ(p.height, c.placedHeight) << c.what;
    EXPECT_EQ(p.centreX, c.centreX) << c.what;
    EXPECT_EQ(p.centreY, c.centreY) << c.what;
  }
}

TEST(PagePlacement, ExtraRotationTable) {
  // The first row holds pages shown landscape, the second pages shown portrait. Pages with a turn
  // of 90 or 270 come back to a total of 0; unrotated ones take 90 if landscape and 270 if
  // portrait.
  const struct {
    int width, height, rotate, extra;
  } cases[] = {
      {842, 595, 0, 90},  {595, 842, 90, 270}, {842, 595, 180, 270}, {595, 842, 270, 90},
      {595, 842, 0, 270}, {842, 595, 90, 270}, {595, 842, 180, 270}, {842, 595, 270, 90},
  };
  for (const auto &c : cases) {
    FakePrintDocument doc({{c.width, c.height, c.rotate, ""}});
    int32_t w = 0, h = 0;
    doc.getPageSize(1, &w, &h, 72, 1);
    PrintJobSettings s;
    s.document = &doc;
    s.pageOptions = kLayoutNone | kPageAutoRotate;
    // A cell of the other shape.
    RECT cell = w > h ? RECT{0, 0, 400, 800} : RECT{0, 0, 800, 400};
    PagePlacement p;
    ASSERT_TRUE(computePagePlacement(s, 1, cell, &p));
    EXPECT_EQ(p.extraRotation, c.extra) << c.width << "x" << c.height << " R " << c.rotate;
    // The page as placed takes the cell's shape.
    EXPECT_EQ(p.width > p.height, cell.right > cell.bottom) << c.width << " R " << c.rotate;
  }
}

TEST(PagePlacement, FractionalPageSizesFitTheirCell) {
  // A page of 3.84 x 3.84 points scaled to fit a 612 x 792 cell: 612 wide
  // and centred, not scaled as if it were 3 points wide.
  FakePrintDocument doc({{384, 384, 0, ""}});
  // Sizes are divided by 100, so 384 stands for 3.84 points. Cut to 3, the scale would be 612 * 72
  // / 3 = 14688 in place of 11475.
  doc.sizeDivisor_ = 100;
  PrintJobSettings s;
  s.document = &doc;
  for (uint32_t options : {kLayoutFit | kPageAutoRotate, kLayoutNone | kPageAutoRotate}) {
    s.pageOptions = options;
    PagePlacement p;
    ASSERT_TRUE(computePagePlacement(s, 1, {0, 0, 612, 792}, &p));
    EXPECT_NEAR(p.xRes, 612 * 72 / 3.84, 1) << options;
    EXPECT_NEAR(p.width, 612, 1) << options;
    EXPECT_NEAR(p.height, 612, 1) << options;
    EXPECT_NEAR(p.centreY, 90, 1) << options;
  }
}

TEST(PagePlacement, EmptyPagesAndCellsAreSkipped) {
  FakePrintDocument doc({{0, 792, 0, ""}, {612, 792, 0, ""}});
  PrintJobSettings s;
  s.document = &doc;
  s.pageOptions = kLayoutMultiple | kOrderHorizontal;
  s.setGrid(64, 64);
  PagePlacement p;
  EXPECT_FALSE(computePagePlacement(s, 1, {0, 0, 100, 100}, &p));
  EXPECT_FALSE(computePagePlacement(s, 2, {0, 0, 0, 100}, &p));
  // A 64 x 64 grid on a small area has empty cells: nothing is drawn.
  s.printerOptions = kPrintPostScript;
  // Page 2 has a proper size, so it is the cells, 50 / 64 of a unit wide, that keep the list
  // empty.
  placeSheet(nullptr, 1, s, 0, 0, {0, 0, 50, 50}, {2, 2}, true);
  EXPECT_TRUE(doc.psPages_.empty());
}

TEST(PagePlacement, PostScriptSheetsWriteTheirCells) {
  FakePrintDocument doc({{842, 595, 0, ""}, {612, 792, 90, ""}, {612, 792, 0, ""}});
  PrintJobSettings s;
  s.document = &doc;
  s.printerOptions = kPrintPostScript;
  s.pageOptions = kLayoutMultiple | kOrderHorizontal | kPageAutoRotate;
  s.setGrid(1, 2);
  // One row of two columns takes two pages per sheet, so three pages need two calls. Page 2 closes
  // the first sheet and is marked; page 3 is not, because the second call passes true as the last
  // sheet.
  placeSheet(nullptr, 1, s, 0, 0, {0, 0, 612, 792}, {1, 2, 3}, false);
  placeSheet(nullptr, 2, s, 0, 0, {0, 0, 612, 792}, {1, 2, 3}, true);
  ASSERT_EQ(doc.psPages_.size(), 3u);
  const auto &a = doc.psPages_[0];
  EXPECT_EQ(a.page, 1);
  EXPECT_EQ(a.rotation, 90);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.right, 306);
  EXPECT_EQ(a.endsSheet, 0);
  const auto &b = doc.psPages_[1];
  EXPECT_EQ(b.page, 2);
  EXPECT_EQ(b.rotation, 0);  // 90 of its own and 270 extra
  EXPECT_EQ(b.left, 306);
  EXPECT_EQ(b.endsSheet, 1);
  EXPECT_EQ(doc.psPages_[2].endsSheet, 0);
  EXPECT_NEAR(a.hRes, 306 * 72.0 / 595, 1e-3);
}

}  // namespace
