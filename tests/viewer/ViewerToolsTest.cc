/*
 * Drives the viewer's tools with mouse and key events and checks what they leave behind: scroll
 * positions, zoom, selection, cursor or clipboard bitmap. Tests open a generated document, choose
 * a tool with WM_USER+20 and set page and zoom with WM_USER+5. clientPoint then turns page points
 * into client pixels, and drag plays press, move and release between two of them. The order
 * matters, since a mapped point is good only for the zoom and scroll position in force when it was
 * taken.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/Region.h"
#include "platform/windows/WinClipboard.h"
#include "viewer/ViewerMouse.h"
#include "viewer/ViewerTestSupport.h"
#include "platform/testing/PlatformTesting.h"

namespace {

using viewertest::pagesDocument;
using viewertest::shapesContent;
using viewertest::textDocument;
using viewertest::ViewerFixture;

const UINT kNotifyScrolledCode = 3;

// Where a page-space point of the page shows in the client area.
POINT clientPoint(ViewerFixture &f, int page, int x, int y) {
  POINT p = {x, y};
  // The message writes its answer over the input: page units with y upwards go in, client pixels
  // with y downwards come out.
  f.send(WM_USER + 14, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&p));
  return p;
}

// keys holds the modifiers kept down for the whole drag. MK_LBUTTON is added to the press and the
// move but not to the release, as the button is up by then. There is one move only, so the tool
// gets the whole distance in one step.
void drag(ViewerFixture &f, POINT from, POINT to, WPARAM keys = 0) {
  f.driver().mouse(f.viewer(), WM_LBUTTONDOWN, from.x, from.y, keys | MK_LBUTTON);
  f.driver().mouse(f.viewer(), WM_MOUSEMOVE, to.x, to.y, keys | MK_LBUTTON);
  f.driver().mouse(f.viewer(), WM_LBUTTONUP, to.x, to.y, keys);
}

TEST(ViewerTools, HandDragScrollsBothWays) {
  ViewerFixture f(400, 300);
  ASSERT_NE(f.open(pagesDocument({{612, 792}})), 0);
  f.send(WM_USER + 5, 1, 144);
  f.driver().pump();
  // Nothing has chosen a tool yet: the hand is what a newly attached document starts with.
  EXPECT_EQ(f.send(WM_USER + 20), kToolHand);
  f.notices().clear();
  // At 144 DPI the page is 1224 x 1584 pixels, so both bars have room. The pointer goes 50 left
  // and 40 up, the page follows it, and the scroll positions grow by 50 and 40.
  drag(f, {200, 150}, {150, 110});
  EXPECT_EQ(GetScrollPos(f.viewer(), SB_HORZ), 50);
  EXPECT_EQ(GetScrollPos(f.viewer(), SB_VERT), 40);
  ASSERT_FALSE(f.notices().empty());
  EXPECT_EQ(f.notices().back().code, kNotifyScrolledCode);
  EXPECT_EQ(GetCapture(), nullptr);
  // Dragging past the start stops at it.
  drag(f, {100, 100}, {390, 290});
  // The pull was 290 by 190, but only 50 and 40 were left to scroll back.
  EXPECT_EQ(GetScrollPos(f.viewer(), SB_HORZ), 0);
  EXPECT_EQ(GetScrollPos(f.viewer(), SB_VERT), 0);
}

TEST(ViewerTools, ZoomToolClicksAndDragsKeepToTheZoomRange) {
  struct Case {
    const char *name;
    LPARAM zoom;
    WPARAM keys;
    float expected;
  } clicks[] = {
      {"in", 72, 0, 90.0f},
      {"in at 1000 stops at 1152", 1000, 0, 1152.0f},
      {"out with Ctrl", 72, MK_CONTROL, 57.0f},
      {"out at 5 stops at 4.5", 5, MK_CONTROL, 4.5f},
      {"Ctrl with Shift is no zoom out", 72, MK_CONTROL | MK_SHIFT, 90.0f},
  };
  // From 72 to 90 is a factor of 1.25. By the same factor 1000 would give 1250 and is held at
  // 1152, while 5 / 1.25 would give 4 and is held at 4.5. 72 / 1.25 is 57.6, and the whole number
  // 57 is expected.
  for (const Case &c : clicks) {
    SCOPED_TRACE(c.name);
    ViewerFixture f(400, 300);
    ASSERT_NE(f.open(pagesDocument({{300, 300}})), 0);
    f.send(WM_USER + 20, kToolZoom);
    f.send(WM_USER + 5, 1, c.zoom);
    POINT p = clientPoint(f, 1, 10, 10);
    f.driver().mouse(f.viewer(), WM_LBUTTONDOWN, p.x, p.y, c.keys | MK_LBUTTON);
    f.driver().mouse(f.viewer(), WM_LBUTTONUP, p.x, p.y, c.keys);
    EXPECT_FLOAT_EQ(f.entry()->zoom, c.expected);
    EXPECT_EQ(f.entry()->zoomMode, 0);
  }
  // A 10 x 10 rectangle at 72 DPI in a 1000 x 800 client area is widened
  // to 62 x 50 and fills the window at 1152 DPI.
  ViewerFixture f(1000, 800);
  ASSERT_NE(f.open(pagesDocument({{300, 300}})), 0);
  f.send(WM_USER + 20, kToolZoom);
  f.send(WM_USER + 5, 1, 72);
  RECT client;
  // The height decides the result: 800 / 50 is 16, and 16 x 72 is 1152, while the width would
  // allow 1000 / 62, about 16.1. With another client size the numbers would not hold, so it is
  // checked first.
  GetClientRect(f.viewer(), &client);
  ASSERT_EQ(client.right, 1000);
  ASSERT_EQ(client.bottom, 800);
  POINT from = clientPoint(f, 1, 50, 250);
  drag(f, from, {from.x + 10, from.y + 10});
  EXPECT_FLOAT_EQ(f.entry()->zoom, 1152.0f);
}

TEST(ViewerTools, DynamicZoomFollowsThePointerAndTheWheel) {
  ViewerFixture f(400, 300);
  ASSERT_NE(f.open(pagesDocument({{300, 300}})), 0);
  f.send(WM_USER + 20, kToolDynamicZoom);
  f.send(WM_USER + 5, 1, 72);
  POINT p = clientPoint(f, 1, 100, 100);
  drag(f, p, {p.x, p.y - 50});
  EXPECT_FLOAT_EQ(f.entry()->zoom, 122.0f);  // one DPI a pixel upwards
  // Mapped again, because the zoom has moved the page's points to other pixels.
  POINT q = clientPoint(f, 1, 100, 100);
  // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages.
  ClientToScreen(f.viewer(), &q);
  SendMessageA(f.viewer(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(q.x, q.y));
  EXPECT_FLOAT_EQ(f.entry()->zoom, 122.0f * 1.25f);
  SendMessageA(f.viewer(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(q.x, q.y));
  // One notch up gave 152.5 and one down divides it again, so a small rounding error is allowed.
  EXPECT_NEAR(f.entry()->zoom, 122.0f, 0.01);
}

TEST(ViewerTools, TextSelectionBandSelectsTheWordsItMeets) {
  ViewerFixture f(700, 900);
  ASSERT_NE(f.open(textDocument({"BT /F1 20 Tf 72 700 Td (Hello World) Tj ET"})), 0);
  f.send(WM_USER + 20, kToolTextSelection);
  f.send(WM_USER + 5, 1, 72);
  f.driver().pump();
  // The text starts at x 72 on the baseline y 700. The band runs from above and left of it to just
  // below the baseline, past the end of the second word.
  drag(f, clientPoint(f, 1, 60, 725), clientPoint(f, 1, 300, 695));
  EXPECT_EQ(f.entry()->selectionPage, 1);
  RECT box = {0, 0, 0, 0};
  EXPECT_EQ(f.send(WM_USER + 28, 0, reinterpret_cast<LPARAM>(&box)), 1);
  // The box is in page units, not client pixels: left is where the text starts, and bottom is a y
  // above the baseline.
  EXPECT_NEAR(box.left, 72, 2);
  EXPECT_GT(box.right, 170);
  EXPECT_GT(box.bottom, 700);
  // A band that meets no word leaves no selection.
  drag(f, clientPoint(f, 1, 300, 300), clientPoint(f, 1, 350, 250));
  EXPECT_EQ(f.send(WM_USER + 9), 0);
}

TEST(ViewerTools, EachToolShowsItsOwnCursor) {
  struct Case {
    const char *name;
    uint16_t tool;
    WPARAM keys;
    int cursor;  // the resource or system number
  } cases[] = {
      {"hand", kToolHand, 0, 902},
      {"hand while dragging", kToolHand, MK_LBUTTON, 903},
      {"zoom", kToolZoom, 0, 909},
      {"zoom with Ctrl", kToolZoom, MK_CONTROL, 910},
      {"zoom with Ctrl and Shift", kToolZoom, MK_CONTROL | MK_SHIFT, 909},
      {"dynamic zoom", kToolDynamicZoom, 0, 911},
      {"text selection", kToolTextSelection, 0, 32512},
      {"area copy", kToolAreaCopy, 0, 32512},
  };
  // Each case has a new window, so neither tool nor cursor state carries over. 32512 is the
  // system's IDC_ARROW.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ViewerFixture f(400, 300);
    ASSERT_NE(f.open(pagesDocument({{300, 300}})), 0);
    f.send(WM_USER + 20, c.tool);
    f.driver().pump();
    POINT p = clientPoint(f, 1, 100, 100);
    // With MK_LBUTTON the press comes before the move, so the cursor is read in mid-drag. The
    // release afterwards ends the drag before the window goes.
    if (c.keys & MK_LBUTTON) f.driver().mouse(f.viewer(), WM_LBUTTONDOWN, p.x, p.y, c.keys);
    f.driver().mouse(f.viewer(), WM_MOUSEMOVE, p.x + 1, p.y + 1, c.keys);
    EXPECT_EQ(platformCursorId(GetCursor()), c.cursor);
    if (c.keys & MK_LBUTTON) f.driver().mouse(f.viewer(), WM_LBUTTONUP, p.x, p.y, 0);
  }
  // Full-screen presentation has a cursor of its own, whatever the tool.
  ViewerFixture f(400, 300);
  ASSERT_NE(f.open(pagesDocument({{300, 300}, {300, 300}})), 0);
  f.send(WM_USER + 22, 2);
  f.driver().mouse(f.viewer(), WM_MOUSEMOVE, 200, 150);
  EXPECT_EQ(platformCursorId(GetCursor()), 904);
}

TEST(ViewerTools, CtrlShowsTheZoomOutCursorUntilItComesUp) {
  ViewerFixture f(400, 300);
  ASSERT_NE(f.open(pagesDocument({{300, 300}})), 0);
  f.send(WM_USER + 20, kToolZoom);
  f.driver().mouse(f.viewer(), WM_MOUSEMOVE, 100, 100);
  ASSERT_EQ(platformCursorId(GetCursor()), 909);
  SetFocus(f.viewer());
  // The key alone must change the cursor, with no mouse move in between.
  f.driver().keyDown(f.viewer(), VK_CONTROL);
  EXPECT_EQ(platformCursorId(GetCursor()), 910);
  // While Ctrl is held the timer leaves the cursor alone.
  f.driver().advanceClock(300);
  EXPECT_EQ(platformCursorId(GetCursor()), 910);
  f.driver().keyUp(f.viewer(), VK_CONTROL);
  // The release is checked only after 100 ms of clock time, which lets the timer notice that the
  // key is up.
  f.driver().advanceClock(100);
  EXPECT_EQ(platformCursorId(GetCursor()), 909);
  // The timer is gone: a cursor set now stays.
  setViewerCursor(kCursorHand);
  // Three times the wait that was enough above, so a timer still running would have replaced the
  // hand.
  f.driver().advanceClock(300);
  EXPECT_EQ(platformCursorId(GetCursor()), 902);
  // With another tool Ctrl is an ordinary key.
  f.send(WM_USER + 20, kToolHand);
  f.driver().keyDown(f.viewer(), VK_CONTROL);
  EXPECT_EQ(platformCursorId(GetCursor()), 902);
  f.driver().keyUp(f.viewer(), VK_CONTROL);
}

// The client area's pixels inside the rectangle, row by row.
std::vector<uint32_t> pixelsIn(const Surface &s, const RECT &r) {
  std::vector<uint32_t> out;
  // right and bottom are exclusive, as usual for a RECT: an area of 130 x 130 gives 16900 pixels.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.push_back(s.pixel(x, y));
  return out;
}

std::vector<uint32_t> pixelsOf(const Surface &s) {
  return pixelsIn(s, {0, 0, s.width(), s.height()});
}

TEST(ViewerTools, AreaCopyPutsThePagePixelsOnTheClipboardAndFlashesThem) {
  ViewerFixture f(400, 400);
  ASSERT_NE(f.open(pagesDocument({{300, 300}}, shapesContent())), 0);
  f.send(WM_USER + 20, kToolAreaCopy);
  f.send(WM_USER + 5, 1, 72);
  f.driver().pump();
  // Taken before the drag, as the reference for the copied pixels, the inverted area and the
  // restored window.
  Surface plain = WindowTestDriver::captureClient(f.viewer());
  // Page space runs upwards: from is the top left corner on the screen.
  POINT from = clientPoint(f, 1, 40, 260), to = clientPoint(f, 1, 170, 130);
  // Dragged from the bottom right to the top left: the band is normalised.
  drag(f, to, from);
  RECT area = {from.x, from.y, to.x, to.y};
  ASSERT_EQ(area.bottom - area.top, 130);
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The surface is read while the clipboard is open, since the bitmap belongs to the clipboard and
  // not to the test.
  const Surface *copied = platformBitmapSurface(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->width(), area.right - area.left);
  EXPECT_EQ(copied->height(), area.bottom - area.top);
  EXPECT_EQ(pixelsOf(*copied), pixelsIn(plain, area));
  CloseClipboard();
  // The area shows inverted, and the window takes no input, until the
  // flash ends 200 ms later.
  Surface flashed = WindowTestDriver::captureClient(f.viewer());
  std::vector<uint32_t> inverted = pixelsIn(plain, area);
  // Flips the 24 colour bits and leaves the top byte alone: 0x202020 becomes 0xDFDFDF.
  for (uint32_t &p : inverted) p ^= 0xFFFFFF;
  EXPECT_EQ(pixelsIn(flashed, area), inverted);
  EXPECT_EQ(flashed.pixel(area.left - 2, area.top), plain.pixel(area.left - 2, area.top));
  EXPECT_FALSE(IsWindowEnabled(f.viewer()));
  // 190 ms and then 20 more lie on either side of the 200 ms: still disabled at 190, enabled by
  // 210.
  f.driver().advanceClock(190);
  EXPECT_FALSE(IsWindowEnabled(f.viewer()));
  f.driver().advanceClock(20);
  EXPECT_TRUE(IsWindowEnabled(f.viewer()));
  EXPECT_EQ(pixelsOf(WindowTestDriver::captureClient(f.viewer())), pixelsOf(plain));
}

TEST(ViewerTools, AreaCopyTakesOnlyThePartOnThePage) {
  struct Case {
    const char *name;
    POINT from, to;  // page pixels at 72 DPI
    int failOpens;
    int width, height;  // of the copied bitmap; 0 when none is made
  } cases[] = {
      {"over the right edge", {250, 100}, {340, 150}, 0, 50, 50},
      {"off the page", {310, 10}, {340, 60}, 0, 0, 0},
      {"no clipboard", {10, 10}, {60, 60}, 1, 0, 0},
  };
  // The page is 300 pixels wide at 72 DPI. A band from x 250 to 340 therefore keeps 250 to 300, a
  // bitmap 50 wide, and one that starts at 310 has nothing to copy.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ViewerFixture f(500, 400);
    ASSERT_NE(f.open(pagesDocument({{300, 300}}, shapesContent())), 0);
    f.send(WM_USER + 20, kToolAreaCopy);
    f.send(WM_USER + 5, 1, 72);
    f.driver().pump();
    // The clipboard outlives the fixture, so a bitmap left by an earlier case would pass for this
    // one's copy.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    platformFailClipboardOpens(c.failOpens);
    drag(f, clientPoint(f, 1, c.from.x, c.from.y), clientPoint(f, 1, c.to.x, c.to.y));
    // Switched off before the checks, which open the clipboard themselves.
    platformFailClipboardOpens(0);
    // The window is disabled for the flash, and without a copy there is no flash.
    EXPECT_EQ(IsWindowEnabled(f.viewer()) != 0, c.width == 0);
    EXPECT_EQ(IsClipboardFormatAvailable(CF_BITMAP) != 0, c.width != 0);
    if (c.width) {
      ASSERT_TRUE(OpenClipboard(nullptr));
      const Surface *copied =
          platformBitmapSurface(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)));
      ASSERT_NE(copied, nullptr);
      EXPECT_EQ(copied->width(), c.width);
      EXPECT_EQ(copied->height(), c.height);
      CloseClipboard();
    }
    f.driver().advanceClock(250);
    EXPECT_TRUE(IsWindowEnabled(f.viewer()));
  }
}

}  // namespace
