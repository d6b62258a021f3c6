#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/CancelRequest.h"
#include "viewer/ViewerSearch.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using viewertest::textDocument;
using viewertest::ViewerFixture;

const UINT kNotice = 0x8001;
const UINT kSearchDone = WM_USER + 257;

struct NoticeRecord {
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<NoticeRecord> &records() {
  static std::vector<NoticeRecord> r;
  return r;
}

LRESULT __stdcall recorderProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kNotice) {
    records().push_back({wp, lp});
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

// A window that keeps the search's notices, and a viewer over the pages.
class SearchFixture : public ViewerFixture {
 public:
  explicit SearchFixture(const std::vector<std::string> &pages) : ViewerFixture(600, 800) {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = recorderProc;
      wc.lpszClassName = "SearchNoticeRecorder";
      RegisterClassA(&wc);
      registered = true;
    }
    records().clear();
    recorder_ = CreateWindowExA(0, "SearchNoticeRecorder", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    open(textDocument(pages));
    send(WM_USER + 5, 1, 72);
    driver().pump();
    // Notices to the recorder; no dialog.
    send(kViewerSearch, MAKEWPARAM(kNotice, 1), reinterpret_cast<LPARAM>(recorder_));
  }
  ~SearchFixture() {
    close();
    DestroyWindow(recorder_);
  }

  void setText(const std::u16string &text) {
    send(kViewerSearch, static_cast<WPARAM>(-3), reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Runs a search command and waits for its end notice; false on timeout.
  bool run(intptr_t command, LPARAM flags) {
    records().clear();
    send(kViewerSearch, static_cast<WPARAM>(command), flags);
    return waitForEnd();
  }
  // The end notice is posted when the window has closed the search.
  bool waitForEnd() {
    return driver().waitFor([this] {
      OpenDocEntry *e = entry();
      return e && !e->searchThread && !records().empty() && records().back().lParam == 0;
    });
  }
  // The step notices (all but the end), and the end's page.
  std::vector<NoticeRecord> steps() const {
    return std::vector<NoticeRecord>(records().begin(), records().end() - 1);
  }
  WPARAM endPage() const { return records().back().wParam; }
  RECT selectionBox() {
    RECT r = {0, 0, 0, 0};
    send(WM_USER + 28, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  HWND recorder() const { return recorder_; }

 private:
  HWND recorder_ = nullptr;
};

std::string word(const char *text, int y = 700) {
  return "BT /F1 12 Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET\n";
}

std::vector<std::string> pagesWithWordOn(int count, int page, const char *text = "needle") {
  std::vector<std::string> pages;
  for (int i = 1; i <= count; ++i) pages.push_back(word(i == page ? text : "hay"));
  return pages;
}

std::vector<WPARAM> stepPages(const std::vector<NoticeRecord> &steps) {
  std::vector<WPARAM> pages;
  for (const NoticeRecord &s : steps) pages.push_back(s.wParam);
  return pages;
}

TEST(ViewerSearch, OrdinarySearchesStepThroughThePagesWithWrapAround) {
  struct Case {
    const char *name;
    int pages, hitPage, startPage;
    LPARAM flags;
    std::vector<WPARAM> steps;  // one notice per page searched
    WPARAM end;
  } cases[] = {
      {"down from 3 of 5, hit on 1", 5, 1, 3, kSearchDown, {4, 5, 1, 1}, 1},
      {"up from 1 starts at the last page", 5, 4, 1, 0, {4, 4}, 4},
      {"down from the hit's own page", 3, 2, 2, kSearchDown, {2}, 2},
      {"no hit: a whole round, then 0", 3, 0, 2, kSearchDown, {3, 1, 2}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SearchFixture f(pagesWithWordOn(c.pages, c.hitPage));
    f.send(WM_USER + 5, static_cast<WPARAM>(c.startPage), 72);
    f.setText(u"needle");
    ASSERT_TRUE(f.run(-1, c.flags + 0x100));  // bits above the flags are kept and ignored
    EXPECT_EQ(stepPages(f.steps()), c.steps);
    for (const NoticeRecord &s : f.steps()) EXPECT_EQ(s.lParam, 1);
    EXPECT_EQ(f.endPage(), c.end);
    EXPECT_EQ(f.entry()->searchThread, nullptr);
    EXPECT_TRUE(IsWindowEnabled(f.parent()));  // disabled while it ran
    EXPECT_EQ(f.entry()->selectionPage, static_cast<int32_t>(c.end));
    if (c.end) {
      // The hit is the selection, in page space, and the page is shown.
      RECT box = f.selectionBox();
      EXPECT_NEAR(box.left, 72, 1);
      EXPECT_NEAR(box.top, 697, 4);
      EXPECT_NEAR(box.bottom, 710, 4);
      EXPECT_GT(box.right, box.left + 20);
      EXPECT_EQ(f.entry()->selectionRect[1], f.entry()->selectionRect[3]);
      EXPECT_EQ(f.entry()->firstPage, static_cast<int32_t>(c.end));
    }
  }
}

TEST(ViewerSearch, FindNextGoesOnAfterTheHitOnTheSamePage) {
  SearchFixture f({word("hay"), word("needle", 700) + word("needle", 500)});
  f.setText(u"needle");
  ASSERT_TRUE(f.run(-1, kSearchDown));
  EXPECT_EQ(f.endPage(), 2u);
  RECT first = f.selectionBox();
  ASSERT_TRUE(f.run(-1, 0));  // flags 0 keeps the last ones
  EXPECT_EQ(f.endPage(), 2u);
  EXPECT_EQ(stepPages(f.steps()), std::vector<WPARAM>{2});
  RECT second = f.selectionBox();
  EXPECT_NEAR(first.top - second.top, 200, 2);
}

TEST(ViewerSearch, FindAllReportsEveryHitAndLeavesTheHostDisabled) {
  SearchFixture f({word("hay"), word("needle", 700) + word("needle", 500), word("hay")});
  f.setText(u"needle");
  ASSERT_TRUE(f.run(-5, kSearchDown));
  std::vector<NoticeRecord> hits;
  for (const NoticeRecord &s : f.steps())
    if (HIWORD(s.wParam) != 0) hits.push_back(s);
  ASSERT_EQ(hits.size(), 2u);
  for (const NoticeRecord &h : hits) {
    EXPECT_EQ(LOWORD(h.wParam), 2);
    EXPECT_NEAR(LOWORD(h.lParam), 72, 1);
  }
  EXPECT_NEAR(HIWORD(hits[0].lParam) - HIWORD(hits[1].lParam), 200, 2);
  // Pages 1, 2 and 3 each finished once: three notices without a hit.
  EXPECT_EQ(f.steps().size(), 5u);
  EXPECT_EQ(f.endPage(), 0u);
  EXPECT_FALSE(IsWindowEnabled(f.parent()));  // the host enables it on the end notice
  EXPECT_EQ(searchFlags() & kSearchFindAll, 0);
  EnableWindow(f.parent(), TRUE);
}

TEST(ViewerSearch, CommandsCheckTheirArguments) {
  SearchFixture f(pagesWithWordOn(2, 2));
  EXPECT_EQ(f.send(kViewerSearch, static_cast<WPARAM>(-3), 0), -1);
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_EQ(f.send(kViewerSearch, static_cast<WPARAM>(-2), 0), -1);
  EXPECT_EQ(GetLastError(), 87u);
  // The text is cut to 127 units.
  std::u16string longText(200, u'x');
  f.setText(longText);
  char16_t back[kSearchTextUnits + 8];
  std::fill(std::begin(back), std::end(back), u'#');
  EXPECT_EQ(f.send(kViewerSearch, static_cast<WPARAM>(-2), reinterpret_cast<LPARAM>(back)), 0);
  EXPECT_EQ(std::u16string(back), std::u16string(127, u'x'));
  // An empty text starts nothing and disables nothing.
  f.setText(u"");
  records().clear();
  EXPECT_EQ(f.send(kViewerSearch, static_cast<WPARAM>(-1), kSearchDown), 0);
  EXPECT_EQ(f.entry()->searchThread, nullptr);
  EXPECT_TRUE(IsWindowEnabled(f.parent()));
  f.driver().pump();
  EXPECT_TRUE(records().empty());
  // Without a document.
  f.close();
  EXPECT_EQ(f.send(kViewerSearch, static_cast<WPARAM>(-1), 0), -1);
  EXPECT_EQ(GetLastError(), 7004u);
}

TEST(ViewerSearch, F3SearchesWithTheCurrentParametersWithoutDisablingTheHost) {
  SearchFixture f(pagesWithWordOn(3, 3));
  f.setText(u"NEEDLE");
  setSearchFlags(kSearchDown);  // any case
  records().clear();
  platformPostInput(f.viewer(), WM_KEYDOWN, 0x72, 1);
  f.driver().pump();
  EXPECT_TRUE(IsWindowEnabled(f.parent()));
  ASSERT_TRUE(f.waitForEnd());
  EXPECT_EQ(f.endPage(), 3u);
  platformPostInput(f.viewer(), WM_KEYUP, 0x72, 1);
  // With match case the capitals find nothing.
  setSearchFlags(kSearchDown | kSearchMatchCase);
  records().clear();
  f.send(WM_KEYDOWN, 0x72, 1);
  ASSERT_TRUE(f.waitForEnd());
  EXPECT_EQ(f.endPage(), 0u);
}

TEST(ViewerSearch, TheHitBecomesTheSelectionOnTheWindowsThread) {
  SearchFixture f(pagesWithWordOn(1, 1));
  f.setText(u"needle");
  records().clear();
  f.send(kViewerSearch, static_cast<WPARAM>(-1), kSearchDown);
  // Serve the thread's sends but leave its end message waiting.
  HWND viewer = f.viewer();
  ASSERT_TRUE(platformWaitServingSent(
      [](void *data) {
        MSG msg;
        return PeekMessageA(&msg, static_cast<HWND>(data), kSearchDone, kSearchDone, PM_NOREMOVE) !=
               0;
      },
      viewer, 30000));
  EXPECT_EQ(f.entry()->selectionPage, 0);
  EXPECT_EQ(f.entry()->pageLayout[0].selCount, 0);
  f.driver().pump();
  EXPECT_EQ(f.entry()->selectionPage, 1);
  EXPECT_EQ(f.entry()->pageLayout[0].selCount, 1);
  // An end message of no search of this window changes nothing.
  RECT before = f.selectionBox();
  EnableWindow(f.parent(), FALSE);
  EXPECT_EQ(f.send(kSearchDone, 0, 1), 1);
  EXPECT_FALSE(IsWindowEnabled(f.parent()));
  RECT after = f.selectionBox();
  EXPECT_EQ(memcmp(&before, &after, sizeof(RECT)), 0);
  EnableWindow(f.parent(), TRUE);
}

TEST(ViewerSearch, SearchAndRenderCancelsAreKeptApart) {
  // A request meant for a rendering neither stops the search nor is taken
  // by it.
  SearchFixture f(pagesWithWordOn(4, 4));
  f.setText(u"needle");
  records().clear();
  f.send(kViewerSearch, static_cast<WPARAM>(-1), kSearchDown);
  cancelRequestFlag.store(1);
  ASSERT_TRUE(f.waitForEnd());
  EXPECT_EQ(f.endPage(), 4u);
  cancelRequestFlag.store(0);
  // A search's cancel is not left for a rendering to take.
  std::vector<std::string> many(60, word("hay"));
  SearchFixture g(many);
  g.setText(u"needle");
  records().clear();
  g.send(kViewerSearch, static_cast<WPARAM>(-1), kSearchDown);
  g.send(kViewerSearch, static_cast<WPARAM>(-4), 0);
  EXPECT_EQ(pollCancelRequest(nullptr), 0);
  ASSERT_TRUE(g.waitForEnd());
  EXPECT_EQ(g.endPage(), 0u);
  EXPECT_LT(g.steps().size(), 60u);
}

TEST(ViewerSearch, DetachWaitsForTheThreadWhileServingItsSends) {
  std::vector<std::string> many(40, word("hay"));
  SearchFixture f(many);
  f.send(WM_USER + 5, 7, 72);
  f.setText(u"needle");
  records().clear();
  f.send(kViewerSearch, static_cast<WPARAM>(-1), kSearchDown);
  // The thread is sending its first step to this thread now: a detach that
  // waited without serving it would never return.
  TVD_HANDLE handle = handleOfDocument(f.entry()->document);
  EXPECT_EQ(f.send(WM_USER + 2, 0, 1), handle);
  f.driver().pump();
  ASSERT_FALSE(records().empty());
  EXPECT_EQ(records().back().wParam, 7u);  // the stop notice with the first page
  EXPECT_EQ(records().back().lParam, 0);
  EXPECT_EQ(findOpenDocByWindow(f.viewer()), nullptr);
  // The thread's own end message, still queued, finds no search.
  f.driver().pump();
  EnableWindow(f.parent(), TRUE);
}

TEST(ViewerSearch, EscapeStopsTheSearchFromItsThread) {
  std::vector<std::string> many(30, word("hay"));
  SearchFixture f(many);
  f.setText(u"needle");
  platformPostInput(f.viewer(), WM_KEYDOWN, VK_ESCAPE, 1);
  ASSERT_TRUE(f.run(-1, kSearchDown));
  EXPECT_EQ(f.endPage(), 0u);
  EXPECT_EQ(f.steps().size(), 1u);  // stopped after the first page
  platformPostInput(f.viewer(), WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
  f.driver().pump();
  EnableWindow(f.parent(), TRUE);
}

}  // namespace
