#include <gtest/gtest.h>

#include <string>

#include "viewer/ViewerMouse.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using viewertest::pagesDocument;
using viewertest::textDocument;
using viewertest::ViewerFixture;

const UINT kNotifyScrolledCode = 3;

// Where a page-space point of the page shows in the client area.
POINT clientPoint(ViewerFixture &f, int page, int x, int y) {
  POINT p = {x, y};
  f.send(WM_USER + 14, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&p));
  return p;
}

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
  EXPECT_EQ(f.send(WM_USER + 20), kToolHand);
  f.notices().clear();
  drag(f, {200, 150}, {150, 110});
  EXPECT_EQ(GetScrollPos(f.viewer(), SB_HORZ), 50);
  EXPECT_EQ(GetScrollPos(f.viewer(), SB_VERT), 40);
  ASSERT_FALSE(f.notices().empty());
  EXPECT_EQ(f.notices().back().code, kNotifyScrolledCode);
  EXPECT_EQ(GetCapture(), nullptr);
  // Dragging past the start stops at it.
  drag(f, {100, 100}, {390, 290});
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
  POINT q = clientPoint(f, 1, 100, 100);
  ClientToScreen(f.viewer(), &q);
  SendMessageA(f.viewer(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(q.x, q.y));
  EXPECT_FLOAT_EQ(f.entry()->zoom, 122.0f * 1.25f);
  SendMessageA(f.viewer(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(q.x, q.y));
  EXPECT_NEAR(f.entry()->zoom, 122.0f, 0.01);
}

TEST(ViewerTools, TextSelectionBandSelectsTheWordsItMeets) {
  ViewerFixture f(700, 900);
  ASSERT_NE(f.open(textDocument({"BT /F1 20 Tf 72 700 Td (Hello World) Tj ET"})), 0);
  f.send(WM_USER + 20, kToolTextSelection);
  f.send(WM_USER + 5, 1, 72);
  f.driver().pump();
  drag(f, clientPoint(f, 1, 60, 725), clientPoint(f, 1, 300, 695));
  EXPECT_EQ(f.entry()->selectionPage, 1);
  RECT box = {0, 0, 0, 0};
  EXPECT_EQ(f.send(WM_USER + 28, 0, reinterpret_cast<LPARAM>(&box)), 1);
  EXPECT_NEAR(box.left, 72, 2);
  EXPECT_GT(box.right, 170);
  EXPECT_GT(box.bottom, 700);
  // A band that meets no word leaves no selection.
  drag(f, clientPoint(f, 1, 300, 300), clientPoint(f, 1, 350, 250));
  EXPECT_EQ(f.send(WM_USER + 9), 0);
}

}  // namespace
