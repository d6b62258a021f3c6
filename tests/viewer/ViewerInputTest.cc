/*
 * Sends link actions, keys and wheel steps to a viewer and checks the page shown, the scroll
 * position, the last error and the notices to the host. Most checks go through tables whose rows
 * run in order on one window. In the link and key tables a row starts where the row before it left
 * the view, so rows cannot be reordered freely; the wheel table sets its own start page each time.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/WinShell.h"
#include "viewer/LinkActionHandler.h"
#include "viewer/ViewerTestSupport.h"
#include "platform/testing/PlatformTesting.h"

namespace {

using viewertest::Notice;
using viewertest::pagesDocument;
using viewertest::ViewerFixture;

// Page numbers carry over from case to case: the jump to 3 holds through the failed jump to 9,
// then FirstPage gives 1, NextPage 2 and LastPage 3. A page out of range still returns 1, and only
// the last error 7005 tells of it.
TEST(ViewerLinks, ActionsReachTheRightPlace) {
  ViewerFixture f(400, 400);
  ASSERT_NE(f.open(pagesDocument({{612, 792}, {612, 792}, {612, 792}})), 0);
  OpenDocEntry *e = f.entry();
  platformOpenedAddresses(true);
  struct Case {
    int kind;
    const char *text;  // or null for a page number
    intptr_t page;
    int result;
    UINT notice;  // 0: none
    int firstPage;
    DWORD error;
  } cases[] = {
      {1, "other.pdf", 0, 1, 1, 1, 0}, {4, "notes.txt", 0, 1, 4, 1, 0},
      {2, nullptr, 3, 1, 2, 3, 0},     {2, nullptr, 9, 1, 0, 3, 7005},
      {6, "FirstPage", 0, 1, 2, 1, 0}, {6, "NextPage", 0, 1, 2, 2, 0},
      {6, "LastPage", 0, 1, 2, 3, 0},  {6, "Quit", 0, 1, 7, 3, 0},
      {6, "GoBack", 0, 1, 5, 3, 0},    {6, "Print", 0, 0, 0, 3, 0},
      {7, "x", 0, 0, 0, 3, 0},
  };
  for (const Case &c : cases) {
    f.notices().clear();
    SetLastError(0);
    // The handler has one pointer-sized argument, which holds either a string or the page number
    // itself.
    void *value = c.text ? const_cast<char *>(c.text) : reinterpret_cast<void *>(c.page);
    EXPECT_EQ(LinkActionHandler(c.kind, value, e), c.result)
        << c.kind << " " << (c.text ? c.text : "");
    EXPECT_EQ(e->firstPage, c.firstPage) << c.kind;
    EXPECT_EQ(GetLastError(), c.error) << c.kind;
    if (c.notice) {
      ASSERT_FALSE(f.notices().empty()) << c.kind;
      EXPECT_EQ(f.notices()[0].code, c.notice);
      if (c.kind == 1 || c.kind == 4) {
        EXPECT_STREQ(reinterpret_cast<const char *>(f.notices()[0].value), c.text);
      }
    } else {
      EXPECT_TRUE(f.notices().empty()) << c.kind;
    }
  }
  // Addresses: only web and mail addresses reach the opener.
  const char *addresses[] = {"https://example.org/a",  "file:///etc/passwd",
                             "\\\\host\\share\\x.exe", "javascript:alert(1)",
                             "mailto:a@b.c",           "www.x.exe"};
  for (const char *a : addresses) EXPECT_EQ(LinkActionHandler(5, const_cast<char *>(a), e), 1);
  std::vector<std::string> opened = platformOpenedAddresses(true);
  std::vector<std::string> want = {"https://example.org/a", "mailto:a@b.c"};
  EXPECT_EQ(opened, want);
  // Link messages need an action.
  SetLastError(0);
  EXPECT_EQ(f.send(WM_USER + 18, 0, 0), -1);
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_EQ(f.send(WM_USER + 23, 0, 0), -1);
}

TEST(ViewerKeys, NavigationKeysScrollOthersAreRefused) {
  ViewerFixture f(400, 400);
  ASSERT_NE(f.open(pagesDocument({{612, 792}, {612, 792}})), 0);
  f.send(WM_USER + 21, 0x35);
  f.send(WM_USER + 5, 1, 72);
  f.driver().pump();
  HWND v = f.viewer();
  struct Case {
    WPARAM key;
    LRESULT result;
    int vertical;  // -1: the end of the bar
  } cases[] = {{VK_DOWN, 0, 60}, {VK_END, 0, -1},   {VK_UP, 0, -2}, {VK_HOME, 0, 0},
               {VK_NEXT, -1, 0}, {VK_PRIOR, -1, 0}, {'A', -1, 0}};
  SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(v, SB_VERT, &si);
  // The furthest position a bar can reach is its maximum less the page size plus one: a range of 0
  // to 99 with a page of 40 ends at 60.
  int end = si.nMax - static_cast<int>(si.nPage) + 1;
  for (const Case &c : cases) {
    // Down moves 60 from the top, End goes to the end, Up comes back 60 and Home returns to 0. The
    // refused keys then have to leave that 0 alone.
    EXPECT_EQ(f.send(WM_KEYDOWN, c.key), c.result) << c.key;
    int want = c.vertical == -1 ? end : c.vertical == -2 ? end - 60 : c.vertical;
    EXPECT_EQ(GetScrollPos(v, SB_VERT), want) << c.key;
  }
  // With Shift held the keys do nothing.
  platformPostInput(v, WM_KEYDOWN, VK_SHIFT, 1);
  // Shift is posted and pumped so that it enters the key state; the sent key messages would not
  // change that state.
  f.driver().pump();
  EXPECT_EQ(f.send(WM_KEYDOWN, VK_DOWN), -1);
  f.driver().keyUp(v, VK_SHIFT);
  EXPECT_EQ(f.send(WM_KEYDOWN, VK_DOWN), 0);
}

TEST(ViewerWheel, SpreadsTurnAtTheEnds) {
  ViewerFixture f(800, 700);
  ASSERT_NE(f.open(pagesDocument({{300, 300}, {300, 300}, {300, 300}, {300, 300}, {300, 300}})), 0);
  OpenDocEntry *e = f.entry();
  struct Case {
    uint16_t flags;
    int start;
    int delta;
    int want;
  } cases[] = {{0x32, 1, -120, 3},
               {0x32, 3, 120, 1},
               {0x72, 2, 120, 1},
               {0x31, 2, -120, 3},
               {0x31, 1, 120, 1}};
  for (const Case &c : cases) {
    f.send(WM_USER + 21, c.flags);
    f.send(WM_USER + 5, static_cast<WPARAM>(c.start), 72);
    f.notices().clear();
    // The wheel delta is the signed high word, and -120 is one notch towards the user, which goes
    // forward.
    f.send(WM_MOUSEWHEEL, MAKEWPARAM(0, c.delta));
    EXPECT_EQ(e->firstPage, c.want) << std::hex << c.flags << " from " << c.start;
    bool scrolled = false;
    // The scroll notice is expected even when the page cannot turn, as in the last case, which
    // stays on page 1.
    for (const Notice &n : f.notices()) scrolled |= n.code == 3;
    EXPECT_TRUE(scrolled);
  }
}

// Pages taller than the window: the wheel scrolls to the page's end, then
// the next step turns the page (or spread), and upwards it comes back.
TEST(ViewerWheel, PagesTallerThanTheWindowTurnAtTheBarsEnd) {
  ViewerFixture f(400, 300);
  ASSERT_NE(f.open(pagesDocument({{150, 900}, {150, 900}, {150, 900}, {150, 900}})), 0);
  OpenDocEntry *e = f.entry();
  for (uint16_t flags : {uint16_t{0x31}, uint16_t{0x32}}) {
    SCOPED_TRACE(flags);
    // The low two bits give the pages per step: 0x31 turns from 1 to 2, 0x32 from 1 to 3.
    int step = flags & 3;
    f.send(WM_USER + 21, flags);
    f.send(WM_USER + 5, 1, 72);
    ASSERT_TRUE(e->hasVertBar);
    int wheels = 0;
    // The limit ends the loop if the page never turns; the check below then fails instead of the
    // test hanging.
    while (e->firstPage == 1 && wheels < 2000) {
      f.send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120));
      ++wheels;
    }
    EXPECT_EQ(e->firstPage, 1 + step) << "after " << wheels << " steps";
    EXPECT_EQ(GetScrollPos(f.viewer(), SB_VERT), 0);  // the top of the next page
    f.send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
    EXPECT_EQ(e->firstPage, 1);
    EXPECT_GT(GetScrollPos(f.viewer(), SB_VERT), 0);  // the bottom of the earlier one
    // From the bottom, a step down turns again at once.
    f.send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120));
    EXPECT_EQ(e->firstPage, 1 + step);
  }
}

}  // namespace
