#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/ViewerTestSupport.h"
#include "viewer/ViewerTimers.h"

namespace {

using viewertest::pagesDocument;
using viewertest::ViewerFixture;

const UINT kNotifyScrolledCode = 3;
const UINT kNotifyPageChangedCode = 2;

int vertical(HWND w) {
  return GetScrollPos(w, SB_VERT);
}

TEST(ViewerAutoScroll, RunsToTheEndStopsAndTurnsRound) {
  ViewerFixture f(400, 300);
  ASSERT_NE(f.open(pagesDocument({{200, 300}, {200, 300}})), 0);
  f.send(WM_USER + 21, 0x35);
  f.send(WM_USER + 5, 1, 72);
  f.driver().pump();
  EXPECT_EQ(f.send(kViewerAutoScroll), kAutoScrollDown);  // at attach: down, not running
  EXPECT_EQ(f.send(kViewerAutoScroll, 1, 50), 0);
  EXPECT_EQ(f.send(kViewerAutoScroll), kAutoScrollDown | kAutoScrollRunning | 128);
  f.driver().advanceClock(50);
  EXPECT_EQ(vertical(f.viewer()), 2);  // two pixels a step
  EXPECT_EQ(f.send(kViewerAutoScroll), kAutoScrollDown | kAutoScrollRunning);
  f.notices().clear();
  ASSERT_TRUE(f.driver().pumpUntil(
      [&] { return !(f.send(kViewerAutoScroll) & kAutoScrollRunning); }, 2000, 50));
  EXPECT_EQ(f.send(kViewerAutoScroll), kAutoScrollUp);
  EXPECT_EQ(f.send(WM_USER + 24), 2);
  ASSERT_FALSE(f.notices().empty());
  EXPECT_EQ(f.notices().back().code, kNotifyScrolledCode);
  EXPECT_EQ(f.notices().back().value, 1);
  // Stopped: the clock moves, the view does not.
  int end = vertical(f.viewer());
  f.driver().advanceClock(500);
  EXPECT_EQ(vertical(f.viewer()), end);
  // Started again it goes up.
  f.send(kViewerAutoScroll, 1, 50);
  f.driver().advanceClock(50);
  EXPECT_EQ(vertical(f.viewer()), end - 2);
  // 3 names the direction: down again.
  f.send(kViewerAutoScroll, 3, 50);
  EXPECT_EQ(f.send(kViewerAutoScroll) & (kAutoScrollUp | kAutoScrollDown), kAutoScrollDown);
  f.driver().advanceClock(50);
  EXPECT_EQ(vertical(f.viewer()), end);
}

TEST(ViewerAutoScroll, EscapeStopsItAndKeepsTheDirection) {
  ViewerFixture f(400, 300);
  ASSERT_NE(f.open(pagesDocument({{200, 600}})), 0);
  f.send(WM_USER + 21, 0x35);
  f.send(WM_USER + 5, 1, 72);
  f.send(kViewerAutoScroll, 3, 20);
  f.driver().advanceClock(20);
  f.notices().clear();
  EXPECT_EQ(f.send(WM_KEYDOWN, VK_ESCAPE), 0);
  EXPECT_EQ(f.send(kViewerAutoScroll), kAutoScrollDown);
  ASSERT_EQ(f.notices().size(), 1u);
  EXPECT_EQ(f.notices()[0].code, kNotifyScrolledCode);
  int at = vertical(f.viewer());
  f.driver().advanceClock(200);
  EXPECT_EQ(vertical(f.viewer()), at);
}

TEST(ViewerFullScreen, ClicksTurnPagesAndEscapeGivesTheParentBack) {
  ViewerFixture f(400, 300);
  ASSERT_NE(f.open(pagesDocument({{200, 300}, {200, 300}, {200, 300}})), 0);
  f.send(WM_USER + 5, 1, -3);
  EXPECT_EQ(f.send(WM_USER + 22, 2), 1);
  // The host takes the window out of its parent for the presentation.
  SetParent(f.viewer(), nullptr);
  f.send(WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(f.entry()->firstPage, 1);  // no page before the first
  f.send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  f.send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  f.send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(f.entry()->firstPage, 3);  // no page after the last
  f.send(WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(f.entry()->firstPage, 2);
  f.notices().clear();
  EXPECT_EQ(f.send(WM_KEYDOWN, VK_ESCAPE), 0);
  EXPECT_EQ(f.entry()->viewMode, 1);
  EXPECT_EQ(GetParent(f.viewer()), f.parent());
  ASSERT_EQ(f.notices().size(), 1u);
  EXPECT_EQ(f.notices()[0].code, kNotifyPageChangedCode);
  EXPECT_EQ(f.notices()[0].value, 2);
  // In the normal mode a click turns no page.
  f.send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(f.entry()->firstPage, 2);
}

// In the single-page and spread layouts with pages taller than the window,
// auto-scroll turns the pages and stops at the end of the last one.
TEST(ViewerAutoScroll, TurnsTallPagesAndStopsAtTheLast) {
  for (uint16_t flags : {uint16_t{0x31}, uint16_t{0x32}}) {
    SCOPED_TRACE(flags);
    ViewerFixture f(300, 200);
    ASSERT_NE(f.open(pagesDocument({{100, 260}, {100, 260}, {100, 260}, {100, 260}})), 0);
    f.send(WM_USER + 21, flags);
    f.send(WM_USER + 5, 1, 72);
    f.driver().pump();
    f.notices().clear();
    f.send(kViewerAutoScroll, 3, 10);
    ASSERT_TRUE(f.driver().pumpUntil(
        [&] { return !(f.send(kViewerAutoScroll) & kAutoScrollRunning); }, 20000, 10));
    EXPECT_EQ(f.send(kViewerAutoScroll), kAutoScrollUp);
    EXPECT_EQ(f.entry()->firstPage, flags == 0x31 ? 4 : 3);
    int turns = 0;
    for (const auto &n : f.notices()) turns += n.code == kNotifyPageChangedCode;
    EXPECT_GE(turns, flags == 0x31 ? 3 : 1);
    // A few hundred steps at most: two pixels each over four pages.
    EXPECT_LT(f.notices().size(), 2000u);
  }
}

}  // namespace
