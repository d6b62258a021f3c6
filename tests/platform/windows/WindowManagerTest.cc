/*
 * Drives the window layer through its public calls and compares the messages a logging procedure
 * receives, along with pixels, update areas and return values, with exact expectations. The
 * fixture points a per-thread log at its own vector, creates windows of one shared class and
 * destroys the top-level ones afterwards. Tests usually pump first to clear the creation messages
 * and first paint, note the log's length, act, and then read what was added. Time moves only when
 * a test advances the manual clock, so timer results do not depend on real delays.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/gdi/WinGdi.h"
#include "support/WindowTestDriver.h"
#include "platform/testing/PlatformTesting.h"

namespace {

// A window procedure that logs every message it gets.
struct Logged {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Per thread, so the worker thread in the cross-thread test sees null and logs nothing. The vector
// is therefore touched by the test's own thread alone and needs no lock.
thread_local std::vector<Logged> *messageLog = nullptr;

// WM_USER + 7 answers with the sum of its parameters, so a sender can tell that both arrived and
// that the result came back: 40 and 2 give 42. Everything else goes to the default procedure,
// which the painting tests rely on to erase and validate.
LRESULT __stdcall loggingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (messageLog) messageLog->push_back({w, m, wp, lp});
  if (m == WM_USER + 7) return static_cast<LRESULT>(wp + lp);
  return DefWindowProcA(w, m, wp, lp);
}

class WindowLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = loggingProc;
    // A class brush may be a system colour index plus one instead of a real brush handle; the
    // added one keeps index 0 distinct from no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = "LayerTestWindow";
    RegisterClassA(&wc);
  }
  void SetUp() override { messageLog = &log_; }
  // The log stays attached while the windows are destroyed and the queue is drained, as both can
  // still call the procedure. It must be detached before log_ goes away with the fixture.
  void TearDown() override {
    for (HWND w : made_) DestroyWindow(w);
    driver_.pump();
    messageLog = nullptr;
  }
  // Width and height are those of the whole window, frame included. Only top-level windows are
  // remembered for TearDown, since destroying a parent destroys its children. For a child window
  // the menu argument carries the control id.
  HWND make(int w = 200, int h = 100, DWORD style = WS_VISIBLE, HWND parent = nullptr, int id = 0) {
    HWND hwnd =
        CreateWindowExA(0, "LayerTestWindow", "", style, 0, 0, w, h, parent,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    if (hwnd && !parent) made_.push_back(hwnd);
    return hwnd;
  }
  // Takes a log length noted earlier as its start; when nothing was logged since, the result is
  // empty.
  std::vector<UINT> messagesSince(size_t start) const {
    std::vector<UINT> out;
    for (size_t i = start; i < log_.size(); ++i) out.push_back(log_[i].message);
    return out;
  }

  WindowTestDriver driver_;
  std::vector<Logged> log_;
  std::vector<HWND> made_;
};

TEST_F(WindowLayer, CreationSendsCreateThenSizeAndPaintsOnce) {
  HWND w = make(120, 80, WS_VISIBLE | WS_BORDER);
  ASSERT_NE(w, nullptr);
  std::vector<UINT> first = messagesSince(0);
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(first[0], static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(first[1], static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(first[2], static_cast<UINT>(WM_SIZE));
  // 120 - 2 = 118 and 80 - 2 = 78.
  EXPECT_EQ(log_[2].lParam, MAKELPARAM(118, 78));  // the border takes a pixel each side
  size_t mark = log_.size();
  driver_.pump();
  std::vector<UINT> painted = messagesSince(mark);
  // WM_PAINT comes first because the other two are sent from inside its default handling.
  std::vector<UINT> expected = {WM_PAINT, WM_NCPAINT, WM_ERASEBKGND};
  EXPECT_EQ(painted, expected);
  // The default erase filled the client with the class brush; the frame is
  // the button face colour.
  EXPECT_EQ(WindowTestDriver::pixelAt(w, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(WindowTestDriver::pixelAt(w, 0, 0), 0xF0F0F0u);
  // Painting validated the window, so a second pump finds nothing to do.
  EXPECT_EQ(driver_.pump(), 0);
}

TEST_F(WindowLayer, QueueOrderSentPostedQuitPaintTimer) {
  HWND w = make();
  driver_.pump();
  size_t mark = log_.size();
  // The paint and timer are made ready before anything is posted, so the expected order can come
  // only from the queue's priorities and not from the order of these calls.
  InvalidateRect(w, nullptr, FALSE);
  SetTimer(w, 5, 100, nullptr);
  platformAdvanceClock(100);
  PostMessageA(w, WM_USER + 1, 0, 0);
  PostMessageA(w, WM_USER + 2, 0, 0);
  PostQuitMessage(3);
  std::vector<UINT> got;
  MSG msg;
  // Five messages are expected; the sixth round would catch a surplus one.
  for (int i = 0; i < 6 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    got.push_back(msg.message);
    if (msg.message == WM_QUIT) {
      EXPECT_EQ(msg.wParam, 3u);
    }
    // Dispatching lets the default procedure validate the window; otherwise WM_PAINT would be
    // returned again and WM_TIMER would not get its turn.
    DispatchMessageA(&msg);
  }
  std::vector<UINT> expected = {WM_USER + 1, WM_USER + 2, WM_QUIT, WM_PAINT, WM_TIMER};
  EXPECT_EQ(got, expected);
  (void)mark;
  KillTimer(w, 5);
}

TEST_F(WindowLayer, TimersFollowTheManualClockAndCoalesce) {
  HWND w = make();
  driver_.pump();
  SetTimer(w, 100, 300, nullptr);
  auto timerCount = [&] {
    int n = 0;
    for (const Logged &l : log_)
      if (l.message == WM_TIMER && l.wParam == 100) ++n;
    return n;
  };
  struct Step {
    DWORD advance;
    // Running total over all steps so far. With a period of 300, 299 + 1 gives the first message
    // and 150 + 150 the second; 5000 spans sixteen whole periods yet adds just one, as missed
    // ticks merge.
    int total;
  } steps[] = {{299, 0}, {1, 1}, {150, 1}, {150, 2}, {5000, 3}, {300, 4}};
  for (const Step &s : steps) {
    driver_.advanceClock(s.advance);
    EXPECT_EQ(timerCount(), s.total) << "after advancing " << s.advance;
  }
  // Setting the timer again restarts it; killing it stops it.
  SetTimer(w, 100, 300, nullptr);
  // Only 200 of the restarted 300 have passed, so the total stays at 4.
  driver_.advanceClock(200);
  EXPECT_EQ(timerCount(), 4);
  EXPECT_TRUE(KillTimer(w, 100));
  EXPECT_FALSE(KillTimer(w, 100));
  driver_.advanceClock(1000);
  EXPECT_EQ(timerCount(), 4);
}

TEST_F(WindowLayer, SendMessageCallsDirectlyAndFailsForDeadWindows) {
  HWND w = make();
  EXPECT_EQ(SendMessageA(w, WM_USER + 7, 40, 2), 42);
  HWND gone = make();
  // The test destroys this window itself, so it is taken off the list that TearDown destroys.
  made_.pop_back();
  EXPECT_TRUE(DestroyWindow(gone));
  // A result of 0 could also be a genuine answer, so the error code decides; clearing it first
  // rules out a stale value.
  SetLastError(0);
  EXPECT_EQ(SendMessageA(gone, WM_USER + 7, 1, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostMessageA(gone, WM_USER, 0, 0));
  EXPECT_FALSE(IsWindow(gone));
}

TEST_F(WindowLayer, DestroyReachesChildrenAndForgetsThem) {
  HWND parent = make();
  HWND child = make(50, 50, WS_CHILD | WS_VISIBLE, parent, 77);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetDlgItem(parent, 77), child);
  EXPECT_EQ(GetWindowLongA(child, GWL_ID), 77);
  size_t mark = log_.size();
  // The parent is destroyed below, and the child was never listed.
  made_.clear();
  EXPECT_TRUE(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (size_t i = mark; i < log_.size(); ++i) order.push_back({log_[i].window, log_[i].message});
  // WM_DESTROY travels from parent to child, while WM_NCDESTROY reaches the child first, so the
  // parent outlives its children.
  std::vector<std::pair<HWND, UINT>> expected = {
      {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowLayer, BeginPaintErasesOnlyWhenAskedAndValidates) {
  HWND w = make(100, 100);
  driver_.pump();
  struct Case {
    BOOL erase;
    RECT area;
    bool erased;
  } cases[] = {{TRUE, {10, 10, 20, 30}, true}, {FALSE, {0, 0, 5, 5}, false}};
  for (const Case &c : cases) {
    // The window was fully validated before, so the update region is exactly this rectangle.
    InvalidateRect(w, &c.area, c.erase);
    size_t mark = log_.size();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    ASSERT_NE(dc, nullptr);
    std::vector<UINT> sent = messagesSince(mark);
    // BeginPaint sends the erase itself before it returns. Only the last message is examined,
    // since a frame paint may come before the erase.
    EXPECT_EQ(!sent.empty() && sent.back() == WM_ERASEBKGND, c.erased);
    EXPECT_TRUE(EqualRect(&ps.rcPaint, &c.area));
    // False in both cases: either the default procedure has already erased, or no erase was
    // requested.
    EXPECT_FALSE(ps.fErase);
    // The DC is clipped to the update region.
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_TRUE(EqualRect(&box, &c.area));
    EndPaint(w, &ps);
    RECT left;
    EXPECT_FALSE(GetUpdateRect(w, &left, FALSE));
  }
  EXPECT_EQ(driver_.pump(), 0);
}

TEST_F(WindowLayer, ShowScrollBarSendsSizeAtOnce) {
  HWND w = make(300, 200);
  struct Case {
    int bar;
    BOOL show;
    // The rows build on each other, and a bar takes 17 pixels: 300 - 17 = 283 and 200 - 17 = 183.
    // Hiding the vertical bar in the third row gives back the width but keeps the height at 183.
    int clientW, clientH;
  } cases[] = {{SB_VERT, TRUE, 283, 200},
               {SB_HORZ, TRUE, 283, 183},
               {SB_VERT, FALSE, 300, 183},
               {SB_BOTH, TRUE, 283, 183},
               {SB_BOTH, FALSE, 300, 200}};
  for (const Case &c : cases) {
    size_t mark = log_.size();
    EXPECT_TRUE(ShowScrollBar(w, c.bar, c.show));
    // No pump runs in between, so the message must have been sent during the call and not posted.
    ASSERT_GT(log_.size(), mark) << "no WM_SIZE for bar " << c.bar;
    EXPECT_EQ(log_[mark].message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(log_[mark].lParam, MAKELPARAM(c.clientW, c.clientH));
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, c.clientW);
    EXPECT_EQ(r.bottom, c.clientH);
  }
  size_t mark = log_.size();
  ShowScrollBar(w, SB_VERT, FALSE);  // no change, no message
  EXPECT_EQ(log_.size(), mark);
}

TEST_F(WindowLayer, ScrollInfoClampsAsWindowsDoes) {
  HWND w = make();
  struct Case {
    // The rows share one window, and fields not named in the mask keep their earlier values. The
    // second row thus still has range 0 to 2399 and page 1000, which limits the position to 2399 -
    // 999 = 1400. In the last row the range holds 2^31 values, one more than a signed 32-bit count
    // can express.
    UINT mask;
    int min, max;
    UINT page;
    int pos;
    int wantPos;
    UINT wantPage;
  } cases[] = {
      {SIF_ALL, 0, 2399, 1000, 50, 50, 1000},  // inside
      {SIF_POS, 0, 0, 0, 5000, 1400, 1000},    // at most max - (page - 1)
      {SIF_POS, 0, 0, 0, -20, 0, 1000},        // not below min
      {SIF_PAGE, 0, 0, 9000, 0, 0, 2400},      // page at most the range
      {SIF_ALL, 10, 5, 0, 0, 10, 0},           // max below min becomes min
      {SIF_ALL, 0, 99, 0, 99, 99, 0},          // page 0: up to max
      {SIF_RANGE | SIF_POS, 0, 0x7FFFFFFF, 0, 0x40000000, 0x40000000, 0},
  };
  for (const Case &c : cases) {
    SCROLLINFO si = {sizeof(si), c.mask, c.min, c.max, c.page, c.pos, 0};
    // The return value is the position after clamping, not the one requested.
    int pos = SetScrollInfo(w, SB_VERT, &si, FALSE);
    SCROLLINFO got = {sizeof(got), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
    EXPECT_EQ(pos, c.wantPos);
    EXPECT_EQ(got.nPos, c.wantPos);
    EXPECT_EQ(got.nPage, c.wantPage);
  }
}

TEST_F(WindowLayer, ScrollWindowMovesPixelsAndInvalidatesTheStrip) {
  HWND w = make(40, 40);
  driver_.pump();
  HDC dc = GetDC(w);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // A red line one pixel high at y = 10; scrolling by -4 must carry it to y = 6 and bring white
  // from y = 14 to where it was.
  RECT row = {0, 10, 40, 11};
  FillRect(dc, &row, red);
  ReleaseDC(w, dc);
  DeleteObject(red);
  ScrollWindow(w, 0, -4, nullptr, nullptr);
  EXPECT_EQ(WindowTestDriver::pixelAt(w, 3, 6), 0xFF0000u);
  EXPECT_EQ(WindowTestDriver::pixelAt(w, 3, 10), 0xFFFFFFu);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
  // Moving 40 rows up by 4 uncovers rows 36 to 39 at the bottom.
  RECT strip = {0, 36, 40, 40};
  EXPECT_TRUE(EqualRect(&update, &strip));
}

TEST_F(WindowLayer, CrossThreadSendsAreServedWhileWaiting) {
  HWND mine = make();
  driver_.pump();
  std::atomic<HWND> theirs{nullptr};
  std::atomic<bool> stop{false};
  // Zero means no answer yet, which works as a wait condition because the expected sum, 5 + 6 =
  // 11, is not zero.
  std::atomic<LRESULT> workerGot{0};
  std::thread worker([&] {
    HWND w = CreateWindowExA(0, "LayerTestWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    theirs = w;
    // The worker sends to the main thread's window; the main thread is at
    // the same time blocked sending to the worker's window.
    workerGot = SendMessageA(mine, WM_USER + 7, 5, 6);
    MSG msg;
    // Taking messages also serves sends from other threads, so the main thread gets its answer
    // even if its send arrives after the worker's own has finished.
    while (!stop) {
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      std::this_thread::yield();
    }
    DestroyWindow(w);
  });
  while (!theirs) std::this_thread::yield();
  // Wait a moment so the worker is inside its send before the main thread's.
  LRESULT r = SendMessageA(theirs, WM_USER + 7, 20, 22);
  EXPECT_EQ(r, 42);
  while (!workerGot) platformServeSentMessages();
  EXPECT_EQ(workerGot, 11);
  // Set only after both results are in; a worker leaving earlier would destroy the window the main
  // thread is still sending to.
  stop = true;
  worker.join();
}

TEST_F(WindowLayer, FocusCaptureAndKeyState) {
  HWND a = make(), b = make();
  driver_.pump();
  size_t mark = log_.size();
  SetFocus(a);
  SetFocus(b);
  EXPECT_EQ(GetFocus(), b);
  std::vector<std::pair<HWND, UINT>> seen;
  for (size_t i = mark; i < log_.size(); ++i) seen.push_back({log_[i].window, log_[i].message});
  std::vector<std::pair<HWND, UINT>> expected = {
      {a, WM_SETFOCUS}, {a, WM_KILLFOCUS}, {b, WM_SETFOCUS}};
  EXPECT_EQ(seen, expected);
  // The return value is the previous holder of the capture, here none.
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);

  // The thread's key state follows the messages taken; the async state the
  // input itself, at once.
  platformPostInput(b, WM_KEYDOWN, VK_ESCAPE, 1);
  // The 0x8000 bit means the key is down.
  EXPECT_TRUE(GetAsyncKeyState(VK_ESCAPE) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_ESCAPE) & 0x8000);
  driver_.pump();
  EXPECT_TRUE(GetKeyState(VK_ESCAPE) & 0x8000);
  driver_.keyUp(b, VK_ESCAPE);
  EXPECT_FALSE(GetAsyncKeyState(VK_ESCAPE) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_ESCAPE) & 0x8000);
  SetFocus(nullptr);
}

TEST_F(WindowLayer, TranslateMessageTypesTheCharactersOfKeys) {
  struct Case {
    const char *name;
    int key;
    bool shift, ctrl, alt;
    // An empty list means the key types nothing. Ctrl with a letter gives the letter's place in
    // the alphabet, so C gives 3.
    std::vector<WPARAM> chars;  // WM_CHAR, or WM_SYSCHAR with Alt
  } cases[] = {
      {"letter", 'Q', false, false, false, {'q'}},
      {"capital", 'Q', true, false, false, {'Q'}},
      {"digit", '7', false, false, false, {'7'}},
      {"shifted digit", '2', true, false, false, {'@'}},
      {"punctuation", 0xBF, false, false, false, {'/'}},
      {"shifted punctuation", 0xDE, true, false, false, {'"'}},
      {"number pad", 0x65, false, false, false, {'5'}},
      {"space", VK_SPACE, false, false, false, {' '}},
      {"backspace", VK_BACK, false, false, false, {VK_BACK}},
      {"enter", VK_RETURN, false, false, false, {'\r'}},
      {"Ctrl with a letter", 'C', false, true, false, {3}},
      {"Ctrl with a digit", '3', false, true, false, {}},
      {"Alt with a letter", 'F', false, false, true, {'f'}},
      {"Ctrl with Alt", 'Q', false, true, true, {}},
      {"arrow", VK_DOWN, false, false, false, {}},
      {"F3", 0x72, false, false, false, {}},
  };
  HWND w = make();
  SetFocus(w);
  driver_.pump();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UINT down = c.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    if (c.shift) platformPostInput(w, down, VK_SHIFT, 1);
    if (c.ctrl) platformPostInput(w, down, VK_CONTROL, 1);
    if (c.alt) platformPostInput(w, WM_SYSKEYDOWN, VK_MENU, 1);
    // The modifiers are taken from the queue first, so the thread's key state already holds them
    // when the key itself is translated.
    driver_.pump();
    size_t start = log_.size();
    platformPostInput(w, down, static_cast<WPARAM>(c.key), 1);
    // The characters come before input posted after the key.
    platformPostInput(w, WM_KEYUP, static_cast<WPARAM>(c.key), static_cast<LPARAM>(0xC0000001u));
    driver_.pump();
    std::vector<WPARAM> chars;
    UINT charMessage = c.alt ? WM_SYSCHAR : WM_CHAR;
    for (size_t i = start; i < log_.size(); ++i) {
      if (log_[i].message == WM_CHAR || log_[i].message == WM_SYSCHAR) {
        EXPECT_EQ(log_[i].message, charMessage);
        EXPECT_EQ(log_[i].lParam, 1);  // the key's data
        // The character must directly follow its key press, although the key release was already
        // waiting in the queue.
        EXPECT_EQ(log_[i - 1].message, down);
        chars.push_back(log_[i].wParam);
      }
    }
    EXPECT_EQ(chars, c.chars);
    // All three are released whether pressed or not, so no modifier leaks into the next case.
    for (int k : {VK_SHIFT, VK_CONTROL, VK_MENU})
      platformPostInput(w, WM_KEYUP, static_cast<WPARAM>(k), static_cast<LPARAM>(0xC0000001u));
    driver_.pump();
  }
  // A display's key press brings the text its layout made; surrogate
  // pairs come as two characters, and no text types nothing.
  struct Given {
    const char16_t *text;
    // One entry per UTF-16 unit: U+1F600 less 0x10000 is 0xF600, whose upper and lower ten bits
    // give 0xD83D and 0xDE00.
    std::vector<WPARAM> chars;
  } given[] = {{u"\u00e9", {0xE9}}, {u"\U0001F600", {0xD83D, 0xDE00}}, {u"", {}}};
  for (const Given &g : given) {
    size_t start = log_.size();
    platformPostKeyInput(w, WM_KEYDOWN, 0xDF, 1, g.text);
    driver_.pump();
    std::vector<WPARAM> chars;
    for (size_t i = start; i < log_.size(); ++i)
      if (log_[i].message == WM_CHAR) chars.push_back(log_[i].wParam);
    EXPECT_EQ(chars, g.chars);
  }
  // A key release types nothing, and a null message is refused without being read.
  MSG up = {w, WM_KEYUP, 'A', 0, 0, {0, 0}};
  EXPECT_FALSE(TranslateMessage(&up));
  EXPECT_FALSE(TranslateMessage(nullptr));
}

TEST(WindowMetrics, MulDivRoundsHalfAwayFromZero) {
  struct Case {
    // 10 * 3 / 4 is 7.5 and becomes 8, and 7 / -2 is -3.5 and becomes -4. A zero divisor or a
    // result beyond 32 bits, such as 0x7FFFFFFF * 2, gives -1.
    int a, b, c, want;
  } cases[] = {{10, 3, 4, 8},  {-10, 3, 4, -8}, {5, 1, 2, 3},           {-5, 1, 2, -3},
               {7, 1, -2, -4}, {1, 1, 0, -1},   {0x7FFFFFFF, 2, 1, -1}, {96, 72, 96, 72}};
  for (const Case &c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
  // The scroll bar and border tests above count on these two sizes.
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
}

}  // namespace
