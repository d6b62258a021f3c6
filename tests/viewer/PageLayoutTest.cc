/*
 * Checks where layoutPages puts pages for various layout flags, rotations and zooms, and what the
 * viewer makes of the result in scroll bars, origin and fit zooms. Most tests write flags into the
 * document entry, call layoutPages and read the page rectangles and total plane size back. Others
 * send the viewer messages, which also update the window's scroll state. At zoom 72 one page unit
 * is one pixel, so page sizes can be read directly as expected pixel sizes.
 */
#include <gtest/gtest.h>

#include "viewer/ViewerTestSupport.h"

namespace {

using viewertest::pagesDocument;
using viewertest::ViewerFixture;

// Position within the plane and size, both in pixels.
struct Placed {
  int x, y, w, h;
};

// Only as many pages as want holds are compared; later ones go unchecked.
void expectLayout(OpenDocEntry *e, const std::vector<Placed> &want, const char *what) {
  for (size_t i = 0; i < want.size(); ++i) {
    const PageLayoutEntry &p = e->pageLayout[i];
    EXPECT_EQ(p.x, want[i].x) << what << " page " << i + 1;
    EXPECT_EQ(p.y, want[i].y) << what << " page " << i + 1;
    EXPECT_EQ(p.width, want[i].w) << what << " page " << i + 1;
    EXPECT_EQ(p.height, want[i].h) << what << " page " << i + 1;
  }
}

TEST(PageLayout, ModesForThreeLetterPages) {
  ViewerFixture f(500, 500);
  ASSERT_NE(f.open(pagesDocument({{612, 792}, {612, 792}, {612, 792}})), 0);
  OpenDocEntry *e = f.entry();
  ASSERT_NE(e, nullptr);
  // With 0x35 pages stack with a gap of 6: 3 * 792 + 2 * 6 = 2388. With 0x05 the gap is 1, giving
  // 2378. 0x36 makes two columns, 612 + 6 + 612 = 1230, and 0x76 does the same but starts page 1
  // in the right column.
  struct Case {
    uint16_t flags;
    int page;
    int64_t width, height;
    std::vector<Placed> pages;  // the pages the mode lays out, from page 1
  } cases[] = {
      {0x35, 1, 612, 2388, {{0, 0, 612, 792}, {0, 798, 612, 792}, {0, 1596, 612, 792}}},
      {0x36, 1, 1230, 1590, {{0, 0, 612, 792}, {618, 0, 612, 792}, {0, 798, 612, 792}}},
      {0x76, 1, 1230, 1590, {{618, 0, 612, 792}, {0, 798, 612, 792}, {618, 798, 612, 792}}},
      {0x31, 2, 612, 792, {{0, 0, 612, 792}, {0, 0, 612, 792}}},
      {0x05, 1, 612, 2378, {{0, 0, 612, 792}, {0, 793, 612, 792}, {0, 1586, 612, 792}}},
  };
  for (const Case &c : cases) {
    e->layoutFlags = c.flags;
    PlaneSize s;
    layoutPages(e, c.page, &s);
    EXPECT_EQ(s.width, c.width) << std::hex << c.flags;
    EXPECT_EQ(s.height, c.height) << std::hex << c.flags;
    // This mode places a single page, so the entry of page 1 says nothing about the call for page
    // 2.
    if (c.flags == 0x31) {
      // Only the page asked for.
      EXPECT_EQ(e->pageLayout[1].x, 0);
      EXPECT_EQ(e->pageLayout[1].y, 0);
      EXPECT_EQ(e->pageLayout[1].height, 792);
    } else {
      expectLayout(e, c.pages, "mode");
    }
  }
  // Continuous one per row: the scroll range is the plane plus the margins.
  e->layoutFlags = 0x35;
  f.send(WM_USER + 5, 1, 72);
  SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(f.viewer(), SB_VERT, &si));
  // The margins add 6 on each side: 2388 + 12 here and 612 + 12 = 624 across.
  EXPECT_EQ(si.nMax, 2400);
  ASSERT_TRUE(GetScrollInfo(f.viewer(), SB_HORZ, &si));
  EXPECT_EQ(si.nMax, 624);
  // SB_BOTTOM moves the bar to its end.
  f.send(WM_VSCROLL, SB_BOTTOM);
  SCROLLINFO v = {sizeof(v), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(f.viewer(), SB_VERT, &v);
  // A Windows scroll bar counts nPage positions as visible, so its last reachable position is nMax
  // - nPage + 1.
  EXPECT_EQ(v.nPos, v.nMax - static_cast<int>(v.nPage) + 1);
}

TEST(PageLayout, SpreadsAndCentring) {
  ViewerFixture f(500, 500);
  ASSERT_NE(f.open(pagesDocument({{612, 792}, {612, 792}, {612, 792}, {400, 600}, {612, 792}})), 0);
  OpenDocEntry *e = f.entry();
  // 0x32 pairs pages as 1-2, 3-4 and 5 alone; 0x72 leaves page 1 alone and pairs 2-3 and 4-5.
  // Asking for either page of a pair shows both.
  struct Case {
    uint16_t flags;
    int asked;
    int left, right;  // pages shown (right 0: alone)
  } cases[] = {{0x32, 4, 3, 4}, {0x72, 4, 4, 5}, {0x72, 1, 1, 0}, {0x32, 1, 1, 2}, {0x32, 5, 5, 0}};
  for (const Case &c : cases) {
    e->layoutFlags = c.flags;
    PlaneSize s;
    layoutPages(e, c.asked, &s);
    for (int p = 1; p <= 5; ++p) {
      // Pages count from 1, so a right value of 0 matches none.
      bool shown = p == c.left || p == c.right;
      // A page outside the spread is marked by a width of 0.
      EXPECT_EQ(e->pageLayout[p - 1].width > 0, shown)
          << std::hex << c.flags << " asked " << c.asked << " page " << p;
    }
    EXPECT_EQ(e->pageLayout[c.left - 1].x, 0);
  }
  // Page 4 (600 tall) beside page 3 (792 tall) is moved down by half the
  // difference.
  e->layoutFlags = 0x32;
  PlaneSize s;
  layoutPages(e, 4, &s);
  // (792 - 600) / 2 = 96. Across, page 4 starts at 612 + 6 = 618 and ends at 1018, the plane's
  // width.
  EXPECT_EQ(e->pageLayout[3].y, 96);
  EXPECT_EQ(e->pageLayout[2].y, 0);
  EXPECT_EQ(e->pageLayout[3].x, 618);
  EXPECT_EQ(s.width, 1018);
  EXPECT_EQ(s.height, 792);
  // One page per row, continuous: the narrow page is centred.
  e->layoutFlags = 0x35;
  layoutPages(e, 1, &s);
  // (612 - 400) / 2 = 106.
  EXPECT_EQ(e->pageLayout[3].x, 106);
}

TEST(PageLayout, OnePageDocumentInTwoPageModes) {
  ViewerFixture f(500, 500);
  ASSERT_NE(f.open(pagesDocument({{300, 200}})), 0);
  OpenDocEntry *e = f.entry();
  for (uint16_t flags : {uint16_t{0x32}, uint16_t{0x36}, uint16_t{0x76}}) {
    e->layoutFlags = flags;
    PlaneSize s;
    layoutPages(e, 1, &s);
    // A missing partner page adds neither a gap nor an empty column.
    EXPECT_EQ(s.width, 300);
    EXPECT_EQ(s.height, 200);
    // The mode must survive the layout, even though a single page cannot fill it.
    EXPECT_EQ(e->layoutFlags, flags);
  }
  // Smaller than the window: centred, no bars.
  e->layoutFlags = 0x31;
  f.send(WM_USER + 5, 1, 72);
  EXPECT_FALSE(e->hasHorzBar);
  EXPECT_FALSE(e->hasVertBar);
  POINT o = planeOrigin(f.viewer(), e);
  // 312 is the page width plus both margins of 6. The page itself starts one margin further in: 94
  // + 6 = 100, and 144 + 6 = 150 down.
  EXPECT_EQ(o.x, (500 - 312) / 2 + 6);
  EXPECT_EQ(o.y, (500 - 212) / 2 + 6);
}

TEST(PageLayout, RotationsSwapSides) {
  ViewerFixture f(500, 500);
  ASSERT_NE(f.open(pagesDocument({{612, 792}, {300, 200}})), 0);
  OpenDocEntry *e = f.entry();
  // Quarter turns swap the sides and zoom scales them by zoom / 72: at 270 degrees and zoom 36,
  // 612 x 792 becomes 396 x 306.
  struct Case {
    int rotation;
    float zoom;
    int w1, h1;
  } cases[] = {{0, 72, 612, 792}, {90, 72, 792, 612}, {180, 144, 1224, 1584}, {270, 36, 396, 306}};
  for (const Case &c : cases) {
    e->rotation = c.rotation;
    e->zoom = c.zoom;
    e->layoutFlags = 0x35;
    PlaneSize s;
    layoutPages(e, 1, &s);
    EXPECT_EQ(e->pageLayout[0].width, c.w1) << c.rotation;
    EXPECT_EQ(e->pageLayout[0].height, c.h1) << c.rotation;
  }
}

TEST(PageLayout, FitModes) {
  // Landscape window, portrait pages: fit page shows the whole page.
  ViewerFixture f(1000, 600);
  ASSERT_NE(f.open(pagesDocument({{612, 792}, {612, 792}})), 0);
  OpenDocEntry *e = f.entry();
  f.send(WM_USER + 5, 1, -3);
  EXPECT_NEAR(e->zoom, (600 - 14) * 72.0 / 792, 0.01);
  EXPECT_FALSE(e->hasVertBar);
  // Fit width with a vertical bar needed: the bar's width is taken off.
  f.send(WM_USER + 5, 1, -2);
  EXPECT_TRUE(e->hasVertBar);
  // About 114, at which a page is some 1254 pixels tall in a 600-pixel window, so the bar is
  // indeed needed.
  EXPECT_NEAR(e->zoom, (1000 - 14 - 17) * 72.0 / 612, 0.01);
  int mode = 0;
  // The message returns the zoom cut to an integer and stores the fit mode through the pointer.
  EXPECT_EQ(f.send(WM_USER + 8, 0, reinterpret_cast<LPARAM>(&mode)), static_cast<LRESULT>(e->zoom));
  EXPECT_EQ(mode, -2);
  // Fit height.
  f.send(WM_USER + 5, 1, -4);
  EXPECT_NEAR(e->zoom, (600 - 14) * 72.0 / 792, 0.01);
}

TEST(PageLayout, ZoomsAreClampedAndPlanesStayIn32Bits) {
  ViewerFixture f(400, 400);
  ASSERT_NE(f.open(pagesDocument(std::vector<std::pair<double, double>>(40, {14400, 14400}))), 0);
  OpenDocEntry *e = f.entry();
  f.send(WM_USER + 21, 0x35);
  struct Case {
    LPARAM asked;
    bool clampedToMax;
  } cases[] = {{100000, true}, {1, false}};
  for (const Case &c : cases) {
    f.send(WM_USER + 5, 1, c.asked);
    // At the upper bound a side of 14400 becomes 14400 * 16 = 230400 pixels, and 40 stacked pages
    // about 9.2 million, well within 32 bits.
    EXPECT_GE(e->zoom, 4.5f);
    EXPECT_LE(e->zoom, 1152.0f);
    PlaneSize s;
    layoutPages(e, 1, &s);
    EXPECT_LE(s.height + 12, INT32_MAX);
    EXPECT_GT(e->pageLayout[39].y, 0);  // no wrap-around
  }
  // An empty rectangle for zoom-to-rectangle is refused, not divided by.
  RECT empty = {10, 10, 10, 50};
  // Cleared first, so that the 87 (invalid parameter) can only come from this message.
  SetLastError(0);
  EXPECT_EQ(f.send(WM_USER + 26, 1, reinterpret_cast<LPARAM>(&empty)), -1);
  EXPECT_EQ(GetLastError(), 87u);
}

}  // namespace
