/*
 * Checks the viewer's messages by return value, last-error code and notice, then its painting
 * pixel by pixel, and at the end a whole session in one window. Several tests send a table of
 * messages to one fixture in order, so a row may depend on what the row before it left. Where a
 * page is painted, expectPageMatchesBitmap compares the captured client area with the bitmap
 * TVD_GetPageBitmap makes at the same zoom. Two paint tests show one document in two windows;
 * there the first fixture owns the handle and the second only attaches it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gdi/GdiObjects.h"
#include "viewer/LinkActionHandler.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using viewertest::Notice;
using viewertest::pagesDocument;
using viewertest::shapesContent;
using viewertest::ViewerFixture;

// A message with no document returns 0 or -1, and the error code tells why. -1 keeps failure apart
// from a real 0: WM_USER+9 gives 0 for a document with no selection. The row for WM_USER+15
// without a point expects 87, ERROR_INVALID_PARAMETER, and not 7004, so the pointer is checked
// before the document.
TEST(ViewerProtocol, MessagesWithoutADocument) {
  ViewerFixture f(300, 300);
  POINT pt = {0, 0};
  RECT r = {0, 0, 10, 10};
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    DWORD error;
  } cases[] = {
      {WM_USER + 2, 0, 0, 0, 7004},
      {WM_USER + 4, 1, 0, 0, 7004},
      {WM_USER + 5, 1, 72, 0, 7004},
      {WM_USER + 6, 1, 0, 0, 7004},
      {WM_USER + 7, 1, 0, 0, 7004},
      {WM_USER + 8, 0, 0, 0, 7004},
      {WM_USER + 9, 0, 0, -1, 7004},
      {WM_USER + 10, 1, 0, 0, 7004},
      {WM_USER + 11, 0, 0, -1, 7004},
      {WM_USER + 12, 0, 0, -1, 7004},
      {WM_USER + 13, 0, 0, -1, 7004},
      {WM_USER + 14, 1, reinterpret_cast<LPARAM>(&pt), -1, 7004},
      {WM_USER + 15, 1, 0, -1, 87},
      {WM_USER + 15, 1, reinterpret_cast<LPARAM>(&pt), -1, 7004},
      {WM_USER + 16, 0, 0, -1, 7004},
      {WM_USER + 20, 0, 0, 0, 7004},
      {WM_USER + 21, 0, 0, 0, 7004},
      {WM_USER + 22, 0, 0, 0, 7004},
      {WM_USER + 24, 0, 0, 0, 7004},
      {WM_USER + 25, 1, reinterpret_cast<LPARAM>(&r), -1, 7004},
      {WM_USER + 26, 1, reinterpret_cast<LPARAM>(&r), -1, 7004},
      {WM_USER + 27, 1, 50, -1, 7004},
      {WM_USER + 28, 0, reinterpret_cast<LPARAM>(&r), 0, 7004},
      {WM_USER + 30, 1, 0, -1, 7004},
      {WM_USER + 31, 10, 0, 0, 7004},
      {WM_USER + 32, 0, 2, -1, 7004},
      {WM_USER + 33, 7, 0, 0, 7004},
      {WM_USER + 1, 0, 12345, 0, 7003},
  };
  for (const Case &c : cases) {
    // Reset for each row, or a code left by the row before could pass for this one's.
    SetLastError(0);
    EXPECT_EQ(f.send(c.message, c.wParam, c.lParam), c.result) << "WM_USER+" << c.message - WM_USER;
    EXPECT_EQ(GetLastError(), c.error) << "WM_USER+" << c.message - WM_USER;
  }
  // The colours work without a document.
  EXPECT_EQ(f.send(WM_USER + 3, 3, 0x123456), 0x202020);
  // Puts the start value back, and its result shows that the call before really stored the colour.
  EXPECT_EQ(f.send(WM_USER + 3, 3, 0x202020), 0x123456);
}

TEST(ViewerProtocol, ColoursReturnTheirPreviousValue) {
  ViewerFixture f(300, 300);
  struct Case {
    WPARAM number;
    LRESULT startValue;
  } cases[] = {{1, 0xABABAB}, {2, 0xFFFFFF}, {3, 0x202020},
               {4, 0xABABAB}, {5, 0xFF6633}, {6, 0x0099FF}};
  // Setting returns the colour replaced, so the second call both checks the first and restores the
  // start value. Numbers run from 1 to 6; 7 and 0, just outside, give 0.
  for (const Case &c : cases) {
    EXPECT_EQ(f.send(WM_USER + 3, c.number, 0x010203), c.startValue) << c.number;
    EXPECT_EQ(f.send(WM_USER + 3, c.number, c.startValue), 0x010203) << c.number;
  }
  EXPECT_EQ(f.send(WM_USER + 3, 7, 1), 0);
  EXPECT_EQ(f.send(WM_USER + 3, 0, 1), 0);
}

TEST(ViewerProtocol, GoToPageZoomsAndNotifies) {
  ViewerFixture f(400, 400);
  ASSERT_NE(f.open(pagesDocument({{612, 792}, {612, 792}, {612, 792}})), 0);
  OpenDocEntry *e = f.entry();
  struct Case {
    WPARAM page;
    LPARAM zoom;
    int wantPage;
    float wantZoom;
    int wantMode;
  } cases[] = {{2, 300, 2, 300, 0},
               {1, 0, 1, 300, 0},
               {3, -1, 3, 72, -1},
               {0, -6, 1, 72, -1},
               {99, 144, 3, 144, 0}};
  // The rows build on each other: zoom 0 in the second keeps the 300 of the first. -1 and -6 both
  // end at 72 DPI in mode -1, and a positive zoom sets mode 0. Page 0 becomes the first page and
  // 99 the last, which is 3.
  for (const Case &c : cases) {
    f.notices().clear();
    f.send(WM_USER + 5, c.page, c.zoom);
    EXPECT_EQ(e->firstPage, c.wantPage);
    EXPECT_FLOAT_EQ(e->zoom, c.wantZoom);
    EXPECT_EQ(e->zoomMode, c.wantMode);
    // Exactly one notice for each call, with the page actually reached and not the one asked for.
    ASSERT_EQ(f.notices().size(), 1u);
    EXPECT_EQ(f.notices()[0].code, 2u);
    EXPECT_EQ(f.notices()[0].value, c.wantPage);
  }
  // Next and previous pages stop at the ends.
  struct Step {
    UINT message;
    WPARAM page;
    LRESULT result;
  } steps[] = {{WM_USER + 6, 3, 3}, {WM_USER + 6, 1, 2}, {WM_USER + 7, 1, 1}, {WM_USER + 7, 3, 2}};
  // The answer follows from the page in wParam and not from the page shown: the table above ended
  // on page 3, yet asking for the one after 1 gives 2.
  for (const Step &s : steps) EXPECT_EQ(f.send(s.message, s.page), s.result);
  f.send(WM_USER + 21, 0x36);
  // At 20 DPI a page is 170 pixels wide, so two fit side by side in 400 and the next page is one
  // row on, from 1 to 3.
  f.send(WM_USER + 5, 1, 20);
  EXPECT_FALSE(e->hasHorzBar);
  EXPECT_EQ(f.send(WM_USER + 6, 1), 3);  // two per row without a horizontal bar
}

TEST(ViewerProtocol, QueriesChangeNothing) {
  ViewerFixture f(400, 400);
  ASSERT_NE(f.open(pagesDocument({{612, 792}})), 0);
  struct Case {
    UINT message;
    WPARAM set;
    WPARAM query;
    LRESULT initial;
  } cases[] = {{WM_USER + 20, 2, 0, 1},
               {WM_USER + 21, 0x35, 0, 0x31},
               {WM_USER + 22, 1, 0, 1},
               {WM_USER + 33, 3, static_cast<WPARAM>(-1), 7},
               {WM_USER + 16, 90, static_cast<WPARAM>(-1), 0}};
  // A query must leave the value alone, and a set call returns the value it replaces. The query
  // argument is -1 where 0 can itself be set, as with the rotation in WM_USER+16.
  for (const Case &c : cases) {
    EXPECT_EQ(f.send(c.message, c.query), c.initial) << c.message - WM_USER;
    EXPECT_EQ(f.send(c.message, c.set), c.initial);
    EXPECT_EQ(f.send(c.message, c.query), static_cast<LRESULT>(c.set)) << c.message - WM_USER;
  }
  EXPECT_EQ(f.send(WM_USER + 4, 5), 15);
  EXPECT_EQ(f.send(WM_USER + 4, 15), 5);
  // -1 in lParam only asks. Page 1 gives 0 although the table has just set WM_USER+16 to 90, so
  // the two values are kept apart.
  EXPECT_EQ(f.send(WM_USER + 17, 1, -1), 0);
  EXPECT_EQ(f.send(WM_USER + 17, 1, 90), 0);
  EXPECT_EQ(f.send(WM_USER + 17, 1, -1), 90);
}

TEST(ViewerProtocol, CoordinateMappingRoundTrips) {
  ViewerFixture f(500, 500);
  ASSERT_NE(f.open(pagesDocument({{612, 792}, {612, 792}})), 0);
  f.send(WM_USER + 21, 0x35);
  f.send(WM_USER + 5, 2, 72);
  for (int rotation : {0, 90, 180, 270}) {
    f.send(WM_USER + 16, static_cast<WPARAM>(rotation));
    POINT p = {100, 700};
    ASSERT_EQ(f.send(WM_USER + 14, 2, reinterpret_cast<LPARAM>(&p)), 0);
    // A copy, because the message overwrites its point and p is the input of the way back.
    POINT back = p;
    ASSERT_EQ(f.send(WM_USER + 15, 2, reinterpret_cast<LPARAM>(&back)), 0);
    // POINT holds whole numbers, so rounding there and back may cost one unit.
    EXPECT_NEAR(back.x, 100, 1) << rotation;
    EXPECT_NEAR(back.y, 700, 1) << rotation;
  }
  f.send(WM_USER + 16, 0);
  // Page 2's top-left corner at 72 DPI in continuous layout: scrolled to its
  // top, it shows at the margin.
  f.send(WM_USER + 5, 2, 72);
  POINT corner = {0, 792};
  f.send(WM_USER + 14, 2, reinterpret_cast<LPARAM>(&corner));
  EXPECT_EQ(corner.y, 6);
  RECT vis;
  EXPECT_EQ(f.send(WM_USER + 25, 2, reinterpret_cast<LPARAM>(&vis)), 1);
  EXPECT_EQ(vis.top, 0);
  EXPECT_EQ(f.send(WM_USER + 25, 1, reinterpret_cast<LPARAM>(&vis)), 0);
  // vis still held the answer for page 2, so the 0 shows that a page out of view clears the
  // rectangle.
  EXPECT_EQ(vis.right, 0);
  struct Bad {
    UINT message;
    WPARAM page;
    bool nullPointer;
    DWORD error;
  } bad[] = {{WM_USER + 14, 1, true, 87},
             {WM_USER + 14, 3, false, 7005},
             {WM_USER + 15, 0, false, 7005},
             {WM_USER + 25, 1, true, 87},
             {WM_USER + 26, 9, false, 7005}};
  // With two pages, 0, 3 and 9 are no page numbers and give 7005, while a null pointer gives 87.
  for (const Bad &b : bad) {
    POINT p = {0, 0};
    RECT r = {0, 0, 5, 5};
    // The messages differ in what lParam points to: WM_USER+14 and +15 take a POINT, the others
    // here a RECT.
    LPARAM arg = b.nullPointer ? 0
                 : (b.message == WM_USER + 14 || b.message == WM_USER + 15)
                     ? reinterpret_cast<LPARAM>(&p)
                     : reinterpret_cast<LPARAM>(&r);
    SetLastError(0);
    EXPECT_EQ(f.send(b.message, b.page, arg), -1);
    EXPECT_EQ(GetLastError(), b.error) << b.message - WM_USER;
  }
}

TEST(ViewerProtocol, ScrollBarsStepAndNotify) {
  ViewerFixture f(400, 400);
  ASSERT_NE(f.open(pagesDocument({{612, 792}, {612, 792}, {612, 792}})), 0);
  f.send(WM_USER + 21, 0x35);
  f.send(WM_USER + 5, 1, 72);
  f.driver().pump();
  struct Case {
    int code;
    int wantPos;
    bool pageNotice;
  } cases[] = {{SB_LINEDOWN, 60, false},
               {SB_PAGEDOWN, 858, true},
               {SB_LINEUP, 798, false},
               {SB_PAGEUP, 0, true},
               {SB_TOP, 0, false}};
  // Each row starts where the last one ended. A line is 60 pixels and a page step 798, the 792 of
  // the page plus 6: 0, 60, 858, 798, 0. At 798 page 2 is still the current one, so the line up
  // sends no page notice.
  for (const Case &c : cases) {
    f.notices().clear();
    f.send(WM_VSCROLL, static_cast<WPARAM>(c.code));
    EXPECT_EQ(GetScrollPos(f.viewer(), SB_VERT), c.wantPos) << c.code;
    bool sawPage = false, sawScroll = false;
    for (const Notice &n : f.notices()) {
      sawPage |= n.code == 2;
      sawScroll |= n.code == 3 && n.value == 1;
    }
    EXPECT_EQ(sawPage, c.pageNotice) << c.code;
    EXPECT_EQ(sawScroll, c.code != SB_TOP) << c.code;  // SB_TOP at 0 moves nothing
  }
  // The position must come from the scroll bar itself, as the high word of wParam is 0 in the
  // message below.
  platformSetScrollTrackPos(f.viewer(), SB_VERT, 1000);
  f.send(WM_VSCROLL, SB_THUMBTRACK);
  EXPECT_EQ(GetScrollPos(f.viewer(), SB_VERT), 1000);
  // 1000 lies between 798, where page 2 starts, and 1596, where page 3 does.
  EXPECT_EQ(f.send(WM_USER + 24), 2);
}

// The page area of the client surface against the page bitmap at the zoom.
void expectPageMatchesBitmap(HWND viewer, TVD_HANDLE handle, int page, float zoom) {
  OpenDocEntry *e = findOpenDocByWindow(viewer);
  ASSERT_NE(e, nullptr);
  Surface client = WindowTestDriver::captureClient(viewer);
  // The page's rectangle lies on a plane that scrolls under the window. Adding the plane's origin
  // turns it into client pixels, which may be negative for a page scrolled partly out of view.
  POINT o = planeOrigin(viewer, e);
  RECT r = pageRectOnPlane(e, page);
  OffsetRect(&r, o.x, o.y);
  HBITMAP bm = TVD_GetPageBitmap(handle, nullptr, page, 0, zoom);
  ASSERT_NE(bm, nullptr);
  const Surface *ref = platformBitmapSurface(bm);
  ASSERT_NE(ref, nullptr);
  // The frame has the truncated page size; the bitmap may be a pixel larger.
  EXPECT_LE(std::abs(ref->width() - (r.right - r.left)), 1);
  EXPECT_LE(std::abs(ref->height() - (r.bottom - r.top)), 1);
  int differ = 0, checked = 0;
  // Compares only the part of the page inside the client area. After three lines down the page's
  // top is above the window, so y starts at 0 and the bitmap is read from the row -r.top.
  for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, client.height()); ++y)
    for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, client.width()); ++x) {
      ++checked;
      if (client.pixel(x, y) != ref->pixel(x - r.left, y - r.top)) ++differ;
    }
  // With no overlap there would be no differences either, and the test would pass without
  // comparing anything.
  EXPECT_GT(checked, 0);
  EXPECT_EQ(differ, 0) << "of " << checked << " pixels";
  TVD_ReleasePageBitmap(bm);
}

TEST(ViewerPaint, PagesMatchThePageBitmapWithBackgroundAndBorder) {
  ViewerFixture f(800, 1000);
  TVD_HANDLE h = f.open(pagesDocument({{612, 792}, {612, 792}}, shapesContent()));
  ASSERT_NE(h, 0);
  f.send(WM_USER + 21, 0x35);
  f.send(WM_USER + 5, 1, -2);
  f.driver().pump();
  OpenDocEntry *e = f.entry();
  // The viewer works out the DPI for -2 itself, so the bitmap is made at the zoom it settled on.
  expectPageMatchesBitmap(f.viewer(), h, 1, e->zoom);
  Surface client = WindowTestDriver::captureClient(f.viewer());
  POINT o = planeOrigin(f.viewer(), e);
  RECT r = pageRectOnPlane(e, 1);
  OffsetRect(&r, o.x, o.y);
  // The border lies just outside the page. left and top are the page's own first pixels, so it is
  // at left - 1 and top - 1, but right is exclusive and is itself the border's column.
  EXPECT_EQ(client.pixel(r.left - 1, r.top + 5), 0x202020u);  // left border
  EXPECT_EQ(client.pixel(r.left + 5, r.top - 1), 0x202020u);  // top border
  EXPECT_EQ(client.pixel(r.left - 1, r.top - 1), 0xABABABu);  // corners stay background
  EXPECT_EQ(client.pixel(r.left - 3, r.top + 5), 0xABABABu);  // margin
  EXPECT_EQ(client.pixel(r.right, r.top + 5), 0x202020u);     // right border

  // Scrolling by lines repaints only the strip; the result is the same page.
  for (int i = 0; i < 3; ++i) {
    f.send(WM_VSCROLL, SB_LINEDOWN);
    f.driver().pump();
  }
  expectPageMatchesBitmap(f.viewer(), h, 1, e->zoom);
  f.send(WM_VSCROLL, SB_PAGEDOWN);
  f.driver().pump();
  expectPageMatchesBitmap(f.viewer(), h, 2, e->zoom);
}

TEST(ViewerPaint, RotatedAndSpreadPagesMatchToo) {
  ViewerFixture f(700, 500);
  TVD_HANDLE h = f.open(pagesDocument({{612, 792}, {500, 400}}, shapesContent()));
  ASSERT_NE(h, 0);
  f.send(WM_USER + 21, 0x32);
  // At 40 DPI the pages are 340 and about 277.8 pixels wide, so both fit side by side in 700. The
  // second has a fractional size, the case in which frame and bitmap can differ by a pixel.
  f.send(WM_USER + 5, 1, 40);
  f.driver().pump();
  expectPageMatchesBitmap(f.viewer(), h, 1, 40);
  expectPageMatchesBitmap(f.viewer(), h, 2, 40);
}

TEST(ViewerPaint, ClosingOneViewKeepsTheOthersDevices) {
  ViewerFixture first(400, 400);
  TVD_HANDLE h = first.open(pagesDocument({{300, 300}}, shapesContent()));
  ASSERT_NE(h, 0);
  {
    ViewerFixture second(400, 400);
    // Attached by message and not with open(), so the second fixture holds no handle and its
    // destructor does not close the document under the first.
    ASSERT_EQ(second.send(WM_USER + 1, 0, h), 1);
    second.send(WM_USER + 5, 1, 72);
    second.driver().pump();
    EXPECT_EQ(second.send(WM_USER + 2), h);
    EXPECT_EQ(findOpenDoc(h)->window, first.viewer());  // the first entry stays
  }
  // The second window is gone by now, and the first must still be able to paint from the same
  // handle.
  first.send(WM_USER + 5, 1, 72);
  first.driver().pump();
  expectPageMatchesBitmap(first.viewer(), h, 1, 72);
}

// The first window lets the document go while a second still shows it: a
// page-bitmap call then uses the second window's devices and leaves them,
// so that window still paints the page and finds its text.
TEST(ViewerPaint, APageBitmapKeepsTheDevicesOfAnyWindowShowingTheDocument) {
  ViewerFixture first(400, 400);
  TVD_HANDLE h =
      first.open(viewertest::textDocument({"BT /F1 24 Tf 72 700 Td (Shared devices) Tj ET"}));
  ASSERT_NE(h, 0);
  ViewerFixture second(400, 400);
  ASSERT_EQ(second.send(WM_USER + 1, 0, h), 1);
  // Detaching returns the handle that was attached; the document itself stays open.
  EXPECT_EQ(first.send(WM_USER + 2), h);
  EXPECT_EQ(findOpenDoc(h)->window, nullptr);  // the first entry has let it go
  HBITMAP bm = TVD_GetPageBitmap(h, nullptr, 1, 0, 36);
  ASSERT_NE(bm, nullptr);
  TVD_ReleasePageBitmap(bm);
  second.send(WM_USER + 5, 1, 72);
  InvalidateRect(second.viewer(), nullptr, TRUE);
  second.driver().pump();
  // Painted at 72 DPI after a page bitmap at 36, so the call in between must not have disturbed
  // the window's own drawing.
  expectPageMatchesBitmap(second.viewer(), h, 1, 72);
  second.send(WM_USER + 10, 1);             // select all
  EXPECT_GT(second.send(WM_USER + 11), 0);  // and copy it
  // Detached by hand, since this fixture has no handle to close. The first one closes the document
  // in its destructor.
  second.send(WM_USER + 2);
}

TEST(ViewerPaint, WithoutADocumentTheEraseFillsTheBackground) {
  ViewerFixture f(100, 100);
  f.driver().pump();
  HDC dc = GetDC(f.viewer());
  // The message takes the device context in wParam, and 1 tells Windows that the background is
  // done.
  EXPECT_EQ(f.send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), 1);
  ReleaseDC(f.viewer(), dc);
  Surface client = WindowTestDriver::captureClient(f.viewer());
  EXPECT_EQ(client.pixel(50, 50), 0xABABABu);
  // The last row of the first column: the fill has to reach the edges.
  EXPECT_EQ(client.pixel(0, 99), 0xABABABu);
}

}  // namespace

namespace {

TEST(ViewerProtocol, PageNumbersUseTheWholePageCount) {
  // 65537 pages: cut to 16 bits the count would be 1.
  std::vector<std::pair<double, double>> sizes(65537, {100, 100});
  ViewerFixture f(300, 300);
  ASSERT_NE(f.open(pagesDocument(sizes)), 0);
  OpenDocEntry *e = f.entry();
  // Past the end, so the last page is shown. Cut to 16 bits, 70000 would be 4464 and a valid page.
  EXPECT_EQ(f.send(WM_USER + 5, 70000, 72), 1);
  EXPECT_EQ(e->firstPage, 65537);
  // 65536 is 0 in 16 bits, so these two steps go back and forth over the point where a short
  // number wraps.
  EXPECT_EQ(f.send(WM_USER + 6, 65536), 65537);
  EXPECT_EQ(f.send(WM_USER + 7, 65537), 65536);
  POINT p = {10, 10};
  EXPECT_EQ(f.send(WM_USER + 14, 65537, reinterpret_cast<LPARAM>(&p)), 0);
  f.driver().pump();
}

// One session in one window, where each step works on the state left by those before: layout,
// zoom, selection, search and link.
TEST(ViewerScript, OpenScrollZoomSelectCopyLinkClose) {
  ViewerFixture f(600, 500);
  std::vector<std::string> pages;
  // Only page 6 holds the word "last", so the search has to get through the whole document to find
  // it.
  for (int i = 1; i <= 6; ++i)
    pages.push_back("BT /F1 14 Tf 72 700 Td (Page " + std::to_string(i) + " words here" +
                    (i == 6 ? " last" : "") + ") Tj ET");
  TVD_HANDLE h = f.open(viewertest::textDocument(pages));
  ASSERT_NE(h, 0);
  f.send(WM_USER + 21, 0x35);
  f.send(WM_USER + 5, 1, -2);
  f.driver().pump();
  // The limit of 50 ends the loop if paging gets stuck; six pages need far fewer steps.
  for (int i = 0; i < 50 && f.send(WM_USER + 24) < 6; ++i) {
    f.send(WM_VSCROLL, SB_PAGEDOWN);
    f.driver().pump();
  }
  f.send(WM_KEYDOWN, VK_END);
  f.driver().pump();
  EXPECT_EQ(f.send(WM_USER + 24), 6);
  f.send(WM_USER + 5, 6, 200);
  f.driver().pump();
  f.send(WM_USER + 5, 6, 50);
  f.driver().pump();
  EXPECT_EQ(f.send(WM_USER + 10, 1), 1);
  f.driver().pump();
  EXPECT_GT(f.send(WM_USER + 11), 0);
  // The word on the last page, through the search thread.
  std::u16string word = u"last";
  f.send(WM_USER + 13, static_cast<WPARAM>(-3), reinterpret_cast<LPARAM>(word.c_str()));
  // Back to page 1 between setting the word and starting the search, so that the search has to
  // come to page 6 by itself.
  f.send(WM_USER + 5, 1, 50);
  f.send(WM_USER + 13, static_cast<WPARAM>(-1), 1);
  // The search runs on a thread of its own, and its result may be read only once the entry no
  // longer has one.
  ASSERT_TRUE(f.driver().waitFor([&] { return !f.entry()->searchThread; }));
  EXPECT_EQ(f.entry()->selectionPage, 6);
  // pageLayout counts from 0, so index 5 is page 6.
  EXPECT_EQ(f.entry()->pageLayout[5].selCount, 1);
  EXPECT_TRUE(IsWindowEnabled(f.parent()));
  // The pointer argument carries the page number itself and points to nothing: 2 leads to page 2.
  EXPECT_EQ(LinkActionHandler(2, reinterpret_cast<void *>(static_cast<intptr_t>(2)), f.entry()), 1);
  f.driver().pump();
  EXPECT_EQ(f.entry()->firstPage, 2);
  // Closes the handle without sending the window a message, so closing alone must remove the
  // window's entry.
  f.close();
  EXPECT_EQ(findOpenDocByWindow(f.viewer()), nullptr);
  // The window outlives its document and has to handle what is still queued without one.
  f.driver().pump();
}

}  // namespace
