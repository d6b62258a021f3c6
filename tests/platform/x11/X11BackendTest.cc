// The X11 back end under an Xvfb server of the test's own: the X window
// shows exactly what the headless window painted, input made with XTest
// reaches the window as the layer's messages, the clipboard's text is the
// CLIPBOARD selection for other clients, and a server that stops answering
// ends the message loop with an error.  `tavi view` is run on the server the
// way a user runs it.
#include <gtest/gtest.h>

#include "platform/x11/X11TestServer.h"

#if defined(TAVI_HAVE_X11) && defined(TAVI_HAVE_XTEST)

// Xutil.h names its region type Region, as the window layer names its own.
#define Region XRegionHandle
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Region
#undef None
#undef Status
#undef Bool
#undef Always

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/WinClipboard.h"
#include "platform/dialogs/WinDialog.h"
#include "platform/x11/X11Backend.h"
#include "platform/dialogs/WinCommDlg.h"
#include "platform/x11/X11ConnectionProbe.h"
#include "print/FakePrintDocument.h"
#include "print/PrintCommand.h"
#include "print/PrintDlgHookProc.h"
#include "print/PrintJobSettings.h"
#include "print/PrintTestSupport.h"
#include "support/HostRunner.h"
#include "viewer/ViewerSearch.h"
#include "viewer/ViewerState.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using viewertest::ViewerFixture;

const long kNoAtom = 0L;  // X's None

// A second client of the server, as another program on the desktop.
class Client {
 public:
  explicit Client(const std::string &name) : display_(XOpenDisplay(name.c_str())) {}
  ~Client() {
    if (display_) XCloseDisplay(display_);
  }
  Display *get() const { return display_; }

  // The window's pixels as 0x00RRGGBB, row by row.
  std::vector<uint32_t> pixels(Window window, int width, int height) const {
    std::vector<uint32_t> out;
    XImage *image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
  }

  // The CLIPBOARD selection as UTF8_STRING; empty when no owner answers
  // within the time.
  std::string clipboard(int timeoutMs = 3000) const {
    Atom clipboard = XInternAtom(display_, "CLIPBOARD", 0);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", 0);
    Atom property = XInternAtom(display_, "TAVI_TEST_PASTE", 0);
    Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.empty() && std::chrono::steady_clock::now() < deadline) {
      XConvertSelection(display_, clipboard, utf8, property, w, CurrentTime);
      XFlush(display_);
      bool answered = false;
      while (!answered && std::chrono::steady_clock::now() < deadline) {
        XEvent e;
        if (XCheckTypedWindowEvent(display_, w, SelectionNotify, &e)) {
          answered = true;
          if (e.xselection.property == static_cast<Atom>(kNoAtom)) break;
          Atom type;
          int format;
          unsigned long count, after;
          unsigned char *data = nullptr;
          if (XGetWindowProperty(display_, w, property, 0, 1 << 20, 1, AnyPropertyType, &type,
                                 &format, &count, &after, &data) == 0 &&
              data) {
            text.assign(reinterpret_cast<char *>(data), count);
            XFree(data);
          }
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XDestroyWindow(display_, w);
    return text;
  }

  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? 1 : 0, 0);
    XFlush(display_);
  }
  void tap(KeySym sym) {
    key(sym, true);
    key(sym, false);
  }
  void moveTo(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, 0);
    XFlush(display_);
  }
  void button(unsigned int b, bool down) {
    XTestFakeButtonEvent(display_, b, down ? 1 : 0, 0);
    XFlush(display_);
  }

 private:
  Display *display_;
};

// Pumps the thread's messages (with real time passing) until the condition
// holds; false after the time.
bool pumpFor(WindowTestDriver &driver, const std::function<bool()> &done, int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    driver.pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  driver.pump();
  return done();
}

std::string pagesOfLines(int pages) {
  std::vector<std::string> contents;
  for (int p = 1; p <= pages; ++p) {
    std::string c = "BT /F1 14 Tf 16 TL 72 740 Td ";
    for (int i = 0; i < 40; ++i)
      c += "(Page " + std::to_string(p) + " line " + std::to_string(i) + " of plain text) '\n";
    contents.push_back(c + "ET");
  }
  return viewertest::textDocument(contents);
}

// Where a window's pixels differ from the X window's: the count.
int differences(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// A server of the test's own with a second client beside it, as another
// program on the desktop.
class X11ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server_.name().empty()) GTEST_SKIP() << server_.why();
    client_ = std::make_unique<Client>(server_.name());
    ASSERT_TRUE(client_->get());
  }
  void TearDown() override { client_.reset(); }
  X11TestServer &server() { return server_; }
  Client &client() const { return *client_; }

 private:
  X11TestServer server_;
  std::unique_ptr<Client> client_;
};

// The server and client, with the back end connected to the server and
// installed for the test.
class X11BackendTest : public X11ServerTest {
 protected:
  void SetUp() override {
    X11ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    std::unique_ptr<X11Backend> b = X11Backend::connect(server().name().c_str(), &error);
    ASSERT_TRUE(b) << error;
    backend_ = b.get();
    platformSetWindowBackend(std::move(b));
  }
  void TearDown() override {
    X11ServerTest::TearDown();
    if (backend_) platformSetWindowBackend(nullptr);
  }
  X11Backend *backend() const { return backend_; }

  // Pumps the viewer's messages; whether the X window then shows its
  // windows' last paint.
  bool shown(ViewerFixture &f) {
    f.driver().pump();
    return backend_->waitShown(5000);
  }
  // The CLIPBOARD selection as the client reads it while the viewer's
  // thread answers.
  std::string pastedWhilePumping(ViewerFixture &f) {
    f.driver().pump();
    std::string pasted;
    std::thread reader([&] { pasted = client().clipboard(); });
    pumpFor(
        f.driver(), [&] { return false; }, 300);
    reader.join();
    return pasted;
  }

 private:
  X11Backend *backend_ = nullptr;
};

TEST_F(X11BackendTest, XWindowShowsTheComposedSurfaceAfterEachChange) {
  ViewerFixture f(520, 400);
  f.open(pagesOfLines(3));
  f.send(WM_USER + 21, 0x35);  // continuous
  f.send(WM_USER + 5, 1, -2);

  RECT top, child;
  GetWindowRect(f.parent(), &top);
  GetWindowRect(f.viewer(), &child);
  int width = top.right - top.left, height = top.bottom - top.top;
  // Each step changes the window in another way: the first paint, a scroll
  // by a line (pixels moved and a strip painted), a scroll by a page, a
  // zoom (everything again) and a selection drawn over the page.
  const struct {
    const char *step;
    std::function<void()> change;
  } steps[] = {
      {"first paint", [] {}},
      {"line down", [&] { f.send(WM_VSCROLL, SB_LINEDOWN); }},
      {"page down", [&] { f.send(WM_VSCROLL, SB_PAGEDOWN); }},
      {"zoom", [&] { f.send(WM_USER + 5, 2, 100); }},
      {"select all", [&] { f.send(WM_USER + 10, 1); }},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.step);
    s.change();
    ASSERT_TRUE(shown(f));
    Window xid = backend()->xWindowOf(f.parent());
    ASSERT_NE(xid, 0u);
    std::vector<uint32_t> composed(static_cast<size_t>(width) * height);
    ASSERT_TRUE(
        platformCopyWindowPixels(f.parent(), {0, 0, width, height}, composed.data(), width));
    std::vector<uint32_t> shown = client().pixels(xid, width, height);
    EXPECT_EQ(differences(composed, shown), 0);
    // The viewer's own surface, where it lies in the X window.
    Surface viewer = WindowTestDriver::capture(f.viewer());
    int dx = child.left - top.left, dy = child.top - top.top, off = 0;
    for (int y = 0; y < viewer.height(); ++y)
      for (int x = 0; x < viewer.width(); ++x)
        off += viewer.pixel(x, y) != shown[static_cast<size_t>(y + dy) * width + x + dx];
    EXPECT_EQ(off, 0);
  }
}

TEST_F(X11BackendTest, XTestInputScrollsFocusesAndCopies) {
  Client &client = this->client();
  ViewerFixture f(500, 400);
  f.open(pagesOfLines(4));
  f.send(WM_USER + 21, 0x35);
  f.send(WM_USER + 5, 1, -2);
  ASSERT_TRUE(shown(f));
  XSetInputFocus(client.get(), backend()->xWindowOf(f.parent()), RevertToParent, CurrentTime);
  RECT child;
  GetWindowRect(f.viewer(), &child);
  client.moveTo(child.left + 100, child.top + 100);

  auto position = [&] { return GetScrollPos(f.viewer(), SB_VERT); };
  // A click gives the viewer the focus; the keys then go to it.
  client.button(1, true);
  client.button(1, false);
  EXPECT_TRUE(pumpFor(f.driver(), [&] { return GetFocus() == f.viewer(); }));
  int before = position();
  client.tap(XK_Down);
  EXPECT_TRUE(pumpFor(f.driver(), [&] { return position() > before; }));
  before = position();
  client.button(5, true);  // the wheel, downwards
  client.button(5, false);
  EXPECT_TRUE(pumpFor(f.driver(), [&] { return position() > before; }));
  before = position();
  client.tap(XK_Up);
  EXPECT_TRUE(pumpFor(f.driver(), [&] { return position() < before; }));
  // A held modifier is the thread's key state while it is down.
  client.key(XK_Control_L, true);
  EXPECT_TRUE(pumpFor(f.driver(), [] { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }));
  client.key(XK_Control_L, false);
  EXPECT_TRUE(pumpFor(f.driver(), [] { return (GetKeyState(VK_CONTROL) & 0x8000) == 0; }));

  // What the viewer copies is the CLIPBOARD selection of the desktop.
  f.send(WM_USER + 10, 1);
  EXPECT_GT(f.send(WM_USER + 11), 0);
  std::string pasted = pastedWhilePumping(f);
  EXPECT_NE(pasted.find("Page 1 line 0 of plain text"), std::string::npos) << pasted;
  EXPECT_NE(pasted.find("Page 4 line 39 of plain text"), std::string::npos);

  // A size given to the X window from outside (as a window manager gives
  // it) becomes the window's size.
  XResizeWindow(client.get(), backend()->xWindowOf(f.parent()), 420, 330);
  XFlush(client.get());
  EXPECT_TRUE(pumpFor(f.driver(), [&] {
    RECT r;
    GetWindowRect(f.parent(), &r);
    return r.right - r.left == 420 && r.bottom - r.top == 330;
  }));
}

// In the single-page layout the display's wheel scrolls a page taller than
// the window to its end and then turns to the next page, and back.
TEST_F(X11BackendTest, TheWheelTurnsTallPagesInTheSinglePageLayout) {
  Client &client = this->client();
  ViewerFixture f(500, 400);
  f.open(pagesOfLines(3));
  f.send(WM_USER + 21, 0x31);
  f.send(WM_USER + 5, 1, 72);
  ASSERT_TRUE(shown(f));
  RECT child;
  GetWindowRect(f.viewer(), &child);
  client.moveTo(child.left + 100, child.top + 100);
  auto page = [&] { return f.entry()->firstPage; };
  auto wheelUntil = [&](unsigned int button, int want) {
    for (int i = 0; i < 100 && page() != want; ++i) {
      int before = GetScrollPos(f.viewer(), SB_VERT), was = page();
      client.button(button, true);
      client.button(button, false);
      pumpFor(
          f.driver(), [&] { return GetScrollPos(f.viewer(), SB_VERT) != before || page() != was; },
          2000);
    }
    return page() == want;
  };
  EXPECT_TRUE(wheelUntil(5, 2)) << "the wheel stopped on page " << page();
  EXPECT_TRUE(wheelUntil(5, 3));
  EXPECT_TRUE(wheelUntil(4, 2));
  // The X window shows the turned page.
  ASSERT_TRUE(shown(f));
  RECT top;
  GetWindowRect(f.parent(), &top);
  int width = top.right - top.left, height = top.bottom - top.top;
  std::vector<uint32_t> composed(static_cast<size_t>(width) * height);
  ASSERT_TRUE(platformCopyWindowPixels(f.parent(), {0, 0, width, height}, composed.data(), width));
  EXPECT_EQ(differences(composed, client.pixels(backend()->xWindowOf(f.parent()), width, height)),
            0);
}

// A server that is slow to answer the first requests (a freshly started one
// under load) is waited for: the ping timeout holds only once it has
// answered.
TEST_F(X11BackendTest, AServerSlowToAnswerTheFirstRequestsIsWaitedFor) {
  server().pause();
  ViewerFixture f(300, 200);
  f.open(pagesOfLines(1));
  pumpFor(
      f.driver(), [] { return false; }, 6000);  // past the 5 s ping timeout
  EXPECT_FALSE(backend()->connectionLost()) << backend()->lostReason();
  server().resume();
  EXPECT_TRUE(shown(f));
  EXPECT_FALSE(backend()->connectionLost());
  // Once it has answered, the ping timeout holds, and the reason says so.
  backend()->setAnswerTimeout(300);
  server().pause();
  f.send(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_TRUE(pumpFor(
      f.driver(), [&] { return backend()->connectionLost(); }, 5000));
  EXPECT_NE(backend()->lostReason().find("did not answer for 300 ms"), std::string::npos)
      << backend()->lostReason();
  server().resume();
}

TEST_F(X11BackendTest, ServerThatStopsAnsweringEndsTheLoopWithAnError) {
  backend()->setAnswerTimeout(300);
  ViewerFixture f(300, 200);
  f.open(pagesOfLines(1));
  ASSERT_TRUE(shown(f));
  server().pause();
  f.send(WM_VSCROLL, SB_LINEDOWN);
  // A guard wakes the loop should the failure never be seen.
  std::atomic<bool> finished{false};
  DWORD me = GetCurrentThreadId();
  std::thread guard([&] {
    for (int i = 0; i < 200 && !finished; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!finished) PostThreadMessageA(me, WM_USER + 999, 0, 0);
  });
  MSG msg;
  BOOL got;
  while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0 && msg.message != WM_USER + 999)
    DispatchMessageA(&msg);
  finished = true;
  guard.join();
  EXPECT_EQ(got, -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONNECTION_ABORTED));
  server().resume();
  // Answered again, the connection closes as usual with the window.
  EXPECT_TRUE(backend()->waitShown(5000));
}

TEST_F(X11BackendTest, DraggingWithTheButtonSelectsTheWordsUnderTheBand) {
  Client &client = this->client();
  ViewerFixture f(600, 500);
  f.open(pagesOfLines(1));
  f.send(WM_USER + 20, 2);  // the text-selection tool
  f.send(WM_USER + 5, 1, 72);
  ASSERT_TRUE(shown(f));
  // From the left of line 2 to the right of line 4 (page space: the lines'
  // baselines are 692 and 660), as points of the screen.
  POINT from = {60, 702}, to = {400, 664};
  f.send(WM_USER + 14, 1, reinterpret_cast<LPARAM>(&from));
  f.send(WM_USER + 14, 1, reinterpret_cast<LPARAM>(&to));
  ClientToScreen(f.viewer(), &from);
  ClientToScreen(f.viewer(), &to);
  client.moveTo(from.x, from.y);
  client.button(1, true);
  EXPECT_TRUE(pumpFor(f.driver(), [&] { return GetCapture() == f.viewer(); }));
  for (int i = 1; i <= 4; ++i)
    client.moveTo(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
  client.button(1, false);
  EXPECT_TRUE(pumpFor(f.driver(), [&] { return GetCapture() == nullptr; }));
  ASSERT_EQ(f.send(WM_USER + 9), 1);
  EXPECT_GT(f.send(WM_USER + 11), 0);
  std::string pasted = pastedWhilePumping(f);
  EXPECT_NE(pasted.find("Page 1 line 2 of plain text"), std::string::npos) << pasted;
  EXPECT_NE(pasted.find("Page 1 line 3 of plain text"), std::string::npos) << pasted;
  EXPECT_EQ(pasted.find("line 0 "), std::string::npos) << pasted;
  EXPECT_EQ(pasted.find("line 6 "), std::string::npos) << pasted;
}

TEST_F(X11BackendTest, KeysTypedOnTheDisplayReachTheFindDialogsField) {
  Client &client = this->client();
  ViewerFixture f(500, 400);
  f.open(pagesOfLines(1));
  f.send(WM_USER + 13, static_cast<WPARAM>(-3), reinterpret_cast<LPARAM>(u""));
  f.driver().pump();
  std::u16string typed;
  f.driver().onModalDialog(906, [&](HWND dialog) {
    HWND field = GetDlgItem(dialog, 1152);
    SetFocus(field);
    ASSERT_TRUE(shown(f));
    Window xid = backend()->xWindowOf(dialog);
    ASSERT_NE(xid, 0u);
    XSetInputFocus(client.get(), xid, RevertToParent, CurrentTime);
    for (KeySym k : {XK_l, XK_i, XK_n, XK_e, XK_space, XK_7}) client.tap(k);
    client.key(XK_Shift_L, true);
    client.tap(XK_1);  // "!"
    client.key(XK_Shift_L, false);
    auto fieldText = [&] {
      char16_t buf[128];
      GETTEXTEX how = {sizeof(buf), GT_RAWTEXT, CP_UNICODE, nullptr, nullptr};
      LRESULT n = SendMessageA(field, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how),
                               reinterpret_cast<LPARAM>(buf));
      return std::u16string(buf, n > 0 ? static_cast<size_t>(n) : 0);
    };
    pumpFor(f.driver(), [&] { return fieldText().size() >= 7; });
    typed = fieldText();
    SendDlgItemMessageA(dialog, IDCANCEL, BM_CLICK, 0, 0);
  });
  f.send(WM_USER + 13, 0, 0);
  EXPECT_EQ(typed, u"line 7!");
}

// Dark pixels (text, marks) inside a rectangle of the window's pixels.
int inkIn(const std::vector<uint32_t> &pixels, int width, const RECT &r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      n += ((p >> 16) & 0xFF) < 0x90 && ((p >> 8) & 0xFF) < 0x90 && (p & 0xFF) < 0x90;
    }
  return n;
}

// The Find dialog as a user meets it on the desktop: its labels, boxes and
// buttons are in the X window's pixels, the keys typed go to the search
// field (which has the focus as the dialog opens), a click on Find Next
// finds the text, and a click on Cancel closes the dialog.
TEST_F(X11BackendTest, TheFindDialogShowsItsControlsAndFindsWhatIsTyped) {
  Client &client = this->client();
  ViewerFixture f(500, 400);
  f.open(pagesOfLines(2));
  f.send(WM_USER + 13, static_cast<WPARAM>(-3), reinterpret_cast<LPARAM>(u""));
  f.driver().pump();
  ASSERT_TRUE(shown(f));
  bool ran = false;
  f.driver().onModalDialog(906, [&](HWND dialog) {
    ran = true;
    // The dialog's own loop, keys included, while the test waits.
    auto pumpDialog = [&](const std::function<bool()> &done) {
      return pumpFor(f.driver(), [&] {
        MSG m;
        while (IsWindow(dialog) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
          if (!IsDialogMessageA(dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
          }
        return done();
      });
    };
    HWND field = GetDlgItem(dialog, 1152);
    EXPECT_EQ(GetFocus(), field);
    auto fieldText = [&] {
      char16_t buf[128];
      GETTEXTEX how = {sizeof(buf), GT_RAWTEXT, CP_UNICODE, nullptr, nullptr};
      LRESULT n = SendMessageA(field, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how),
                               reinterpret_cast<LPARAM>(buf));
      return std::u16string(buf, n > 0 ? static_cast<size_t>(n) : 0);
    };
    ASSERT_TRUE(shown(f));
    Window xid = backend()->xWindowOf(dialog);
    ASSERT_NE(xid, 0u);
    RECT frame;
    GetWindowRect(dialog, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    auto controlRect = [&](int id) {
      RECT r;
      GetWindowRect(GetDlgItem(dialog, id), &r);
      OffsetRect(&r, -frame.left, -frame.top);
      return r;
    };
    // Every label and button text is drawn: the X window holds what the
    // dialog composed, with ink in each control.
    std::vector<uint32_t> pixels = client.pixels(xid, width, height);
    std::vector<uint32_t> composed(static_cast<size_t>(width) * height);
    ASSERT_TRUE(platformCopyWindowPixels(dialog, {0, 0, width, height}, composed.data(), width));
    EXPECT_EQ(differences(composed, pixels), 0);
    for (int id : {-1, 1140, 1141, 1072, 1156, 1157, 1, 2})
      EXPECT_GT(inkIn(pixels, width, controlRect(id)), 15) << "control " << id;

    // Without a window manager the X focus stays on the viewer's window,
    // which the dialog disables: its keys go to the dialog's focus.  A
    // window manager gives the new dialog the focus; the keys then reach
    // the field as well.
    XSetInputFocus(client.get(), backend()->xWindowOf(f.parent()), RevertToParent, CurrentTime);
    for (KeySym k : {XK_l, XK_i, XK_n, XK_e}) client.tap(k);
    EXPECT_TRUE(pumpDialog([&] { return fieldText() == u"line"; }));
    XSetInputFocus(client.get(), xid, RevertToParent, CurrentTime);
    for (KeySym k : {XK_space, XK_1, XK_2}) client.tap(k);
    EXPECT_TRUE(pumpDialog([&] { return fieldText() == u"line 12"; }))
        << std::string(fieldText().begin(), fieldText().end());
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    // The typed text shows in the field.
    ASSERT_TRUE(shown(f));
    EXPECT_GT(inkIn(client.pixels(xid, width, height), width, controlRect(1152)), 20);

    auto clickAt = [&](int id) {
      RECT r;
      GetWindowRect(GetDlgItem(dialog, id), &r);
      client.moveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      client.button(1, true);
      client.button(1, false);
    };
    clickAt(IDOK);
    EXPECT_TRUE(pumpDialog([&] {
      OpenDocEntry *e = f.entry();
      return e && !e->searchThread && e->selectionPage == 1;
    }));
    clickAt(IDCANCEL);
    EXPECT_TRUE(pumpDialog([&] { return !IsWindowVisible(dialog); }));
    if (IsWindowVisible(dialog)) SendDlgItemMessageA(dialog, IDCANCEL, BM_CLICK, 0, 0);
  });
  f.send(WM_USER + 13, 0, 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(findDialog(), nullptr);
}

// The Print dialog on the desktop waits for its user: its labels and
// buttons are drawn, a click opens the Scaling list and a click on
// "Booklet Printing" chooses it (the booklet controls show), and Return
// is OK.  The user works while the dialog runs its own loop, so the input
// comes from a second thread.
TEST_F(X11BackendTest, ThePrintDialogWaitsForItsUserWhoChoosesByMouseAndKeys) {
  printtest::TempFolder folder;
  printtest::PrinterIni ini(
      folder,
      "[Desk]\npostscript=0\ndpi=50\npaper=144x180\ndefault=1\nport=" + folder.path() + "\n");
  resetSavedPrintState();
  FakePrintDocument doc = FakePrintDocument::labelled({"", "", "", ""});
  PrintJobSettings settings;
  settings.document = &doc;
  settings.pageLabels = buildPageLabels(&doc);
  settings.pageOptions = kPageAutoRotate;
  settings.orientation = 1;
  PRINTDLGA print = {};
  print.lStructSize = 66;
  print.Flags = PD_RETURNDC | PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE;
  print.nMinPage = 1;
  print.nMaxPage = 4;
  print.nFromPage = print.nToPage = 1;
  print.nCopies = 1;
  print.lCustData = reinterpret_cast<LPARAM>(&settings);
  print.lpfnPrintHook = PrintDlgHookProc;
  print.lpPrintTemplateName = MAKEINTRESOURCEA(kPrintDialogId);

  Client &client = this->client();
  std::atomic<bool> labelsDrawn{false}, booklet{false};
  std::thread user([&] {
    auto waitUntil = [](const std::function<bool()> &done) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return done();
    };
    HWND dialog = nullptr;
    waitUntil([&] {
      HWND focus = GetFocus();
      dialog = focus ? GetParent(focus) : nullptr;
      return dialog && GetDlgItem(dialog, kPrintPreview) && IsWindowVisible(dialog);
    });
    if (!dialog) return;
    RECT frame;
    GetWindowRect(dialog, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    auto ink = [&](int id) {
      std::vector<uint32_t> px = client.pixels(backend()->xWindowOf(dialog), width, height);
      if (px.size() != static_cast<size_t>(width) * height) return 0;
      RECT r;
      GetWindowRect(GetDlgItem(dialog, id), &r);
      OffsetRect(&r, -frame.left, -frame.top);
      return inkIn(px, width, r);
    };
    labelsDrawn = waitUntil([&] {
      for (int id : {1093, 1072, 1056, 1164, IDOK, IDCANCEL})
        if (ink(id) < 15) return false;
      return true;
    });
    HWND scaling = GetDlgItem(dialog, 1113);
    RECT r;
    GetWindowRect(scaling, &r);
    const int field = r.bottom - r.top;
    client.moveTo(r.left + 20, r.top + field / 2);
    client.button(1, true);
    client.button(1, false);
    waitUntil([&] {
      GetWindowRect(scaling, &r);
      return r.bottom - r.top > field + 20;
    });
    const int row = (r.bottom - r.top - field - 2) / 5;
    client.moveTo(r.left + 20, r.top + field + 1 + 4 * row + row / 2);
    client.button(1, true);
    client.button(1, false);
    booklet = waitUntil([&] { return IsWindowVisible(GetDlgItem(dialog, 1124)) != 0; });
    XSetInputFocus(client.get(), backend()->xWindowOf(dialog), RevertToParent, CurrentTime);
    client.tap(XK_Return);
    // Should the dialog still be open, it is cancelled so that the test ends.
    if (!waitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }))
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  const BOOL accepted = PrintDlgA(&print);
  user.join();
  EXPECT_TRUE(labelsDrawn);
  EXPECT_TRUE(booklet);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(settings.pageOptions & kLayoutBooklet, static_cast<unsigned>(kLayoutBooklet));
  if (print.hDC) DeleteDC(print.hDC);
  if (print.hDevMode) GlobalFree(print.hDevMode);
  if (print.hDevNames) GlobalFree(print.hDevNames);
  resetSavedPrintState();
}

TEST_F(X11BackendTest, TheScreenIsTheDisplays) {
  // The server's screen is 1280 x 1024; the headless layer's is another.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right, 1280);
  EXPECT_LT(work.bottom, 1024);
}

// A server that takes connections and never answers them: a listening
// socket nobody accepts on.
class SilentServer {
 public:
  // On the loopback's X port of the display number, or, local, on the
  // abstract socket a local display of the number uses.
  explicit SilentServer(bool local) {
    for (int n = 60; n < 200 && fd_ < 0; ++n) {
      int fd = socket(local ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      bool bound;
      if (local) {
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        std::string path = "/tmp/.X11-unix/X" + std::to_string(50000 + n);
        memcpy(a.sun_path + 1, path.data(), path.size());
        bound =
            bind(fd, reinterpret_cast<sockaddr *>(&a),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size())) == 0;
        name_ = ":" + std::to_string(50000 + n);
      } else {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(6000 + n));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0;
        name_ = "127.0.0.1:" + std::to_string(n);
      }
      if (bound && listen(fd, 4) == 0)
        fd_ = fd;
      else
        close(fd);
    }
  }
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);
  }
  const std::string &name() const { return name_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string name_;
};

TEST(X11ConnectionProbe, AServerThatNeverAnswersIsFoundWithinTheTime) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "TCP");
    SilentServer silent(local);
    ASSERT_TRUE(silent.ok());
    std::string why;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(x11ServerAnswers(silent.name(), 300, &why));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_NE(why.find("did not answer"), std::string::npos) << why;
  }
  // Names the probe does not read, and displays nobody listens on, are left
  // to Xlib.
  for (const char *name : {"", "nonsense", "host::0", "/some/socket", ":59999"})
    EXPECT_TRUE(x11ServerAnswers(name, 300, nullptr)) << name;
}

TEST(X11ConnectionProbe, ARealServerAnswers) {
  X11TestServer server;
  if (server.name().empty()) GTEST_SKIP() << server.why();
  std::string why;
  EXPECT_TRUE(x11ServerAnswers(server.name(), 5000, &why)) << why;
}

// ---- tavi view on the server ------------------------------------------------------

// The top-level window of class "tavi" that the viewer maps, or 0.
Window findViewerWindow(Display *d) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XClassHint hint = {};
    XWindowAttributes attrs;
    if (XGetClassHint(d, children[i], &hint)) {
      if (hint.res_name && std::string(hint.res_name) == "tavi" &&
          XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable)
        found = children[i];
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// tavi view started in the background on the server; its exit status once
// it ends.
class ViewerProcess {
 public:
  ViewerProcess(const std::string &display, const std::string &file, const std::string &options) {
    std::string cmd = "DISPLAY=" + display + " exec " + hostPath() + " view " + options + " '" +
                      file + "' 2>" + file + ".err";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  ~ViewerProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 while it still runs after the time.
  int wait(int timeoutMs) {
    waitFor(
        [&] {
          int status;
          if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
          exited_ = true;
          status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
          return true;
        },
        timeoutMs);
    return exited_ ? status_ : -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

std::string writeTemp(const std::string &name, const std::string &bytes) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The server and client, with tavi view started on the server.
class X11ViewTest : public X11ServerTest {
 protected:
  // Writes the document and starts tavi view on it; its top-level window,
  // 0 when none shows within 15 s.
  Window start(const std::string &name, const std::string &bytes, const std::string &options) {
    file_ = writeTemp(name, bytes);
    viewer_ = std::make_unique<ViewerProcess>(server().name(), file_, options);
    Window w = 0;
    waitFor([&] { return (w = findViewerWindow(client().get())) != 0; }, 15000);
    return w;
  }
  // Waits until the window's pixels stop changing (its paint has landed);
  // they, then.
  std::vector<uint32_t> settled(Window w, int width, int height) {
    std::vector<uint32_t> last = client().pixels(w, width, height);
    waitFor(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          std::vector<uint32_t> now = client().pixels(w, width, height);
          bool same = now == last;
          last = now;
          return same;
        },
        10000);
    return last;
  }
  // What the viewer wrote to its standard error.
  std::string errors() const {
    std::ifstream err(file_ + ".err");
    return std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  }
  ViewerProcess &viewer() const { return *viewer_; }

 private:
  std::string file_;
  std::unique_ptr<ViewerProcess> viewer_;
};

// Asks the window to close as a window manager's close button does.
void closeWindow(Display *d, Window w) {
  XEvent close = {};
  close.xclient.type = ClientMessage;
  close.xclient.window = w;
  close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", 0);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", 0));
  XSendEvent(d, w, 0, 0, &close);
  XFlush(d);
}

TEST_F(X11ViewTest, KeysScrollSelectAndCopyAndTheWindowCloses) {
  Client &client = this->client();
  Window w = start("x11-view.pdf", pagesOfLines(3), "--size 500x400 --layout continuous");
  ASSERT_NE(w, 0u);
  std::vector<uint32_t> first = settled(w, 500, 400);
  XSetInputFocus(client.get(), w, RevertToParent, CurrentTime);
  client.moveTo(250, 200);
  client.tap(XK_Down);
  client.tap(XK_Down);
  EXPECT_TRUE(waitFor([&] { return client.pixels(w, 500, 400) != first; }, 5000))
      << "the window did not scroll";
  client.key(XK_Control_L, true);
  client.tap(XK_a);
  client.tap(XK_c);
  client.key(XK_Control_L, false);
  std::string pasted = client.clipboard(5000);
  EXPECT_NE(pasted.find("Page 2 line 7 of plain text"), std::string::npos) << pasted;
  closeWindow(client.get(), w);
  EXPECT_EQ(viewer().wait(10000), 0);
}

// The X window's place and size on the screen.
RECT placeOf(Display *d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return {0, 0, 0, 0};
  Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y, x + a.width, y + a.height};
}

bool samePlace(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(X11ViewTest, F11FillsTheDisplaysScreenAndEscapeGivesThePlaceBack) {
  Client &client = this->client();
  Window w = start("x11-full.pdf", pagesOfLines(2), "--size 400x300");
  ASSERT_NE(w, 0u);
  settled(w, 400, 300);
  RECT before = placeOf(client.get(), w);
  XSetInputFocus(client.get(), w, RevertToParent, CurrentTime);
  client.tap(XK_F11);
  // The server's screen is 1280 x 1024, not the headless layer's.
  const RECT screen = {0, 0, 1280, 1024};
  EXPECT_TRUE(waitFor([&] { return samePlace(placeOf(client.get(), w), screen); }, 5000));
  client.tap(XK_Escape);
  EXPECT_TRUE(waitFor([&] { return samePlace(placeOf(client.get(), w), before); }, 5000));
  closeWindow(client.get(), w);
  EXPECT_EQ(viewer().wait(10000), 0);
}

TEST_F(X11ViewTest, ServerThatHangsEndsTheViewerWithAnError) {
  ASSERT_NE(start("x11-hang.pdf", pagesOfLines(1), "--size 300x200"), 0u);
  server().pause();
  int status = viewer().wait(20000);
  server().resume();
  EXPECT_EQ(status, 1) << "the viewer should end with an error, not wait for the server";
  EXPECT_NE(errors().find("stopped answering"), std::string::npos) << errors();
}

TEST(X11View, ServerThatNeverAnswersTheSetUpEndsTheViewerWithAnError) {
  SilentServer silent(false);
  ASSERT_TRUE(silent.ok());
  std::string file = writeTemp("x11-silent.pdf", pagesOfLines(1));
  // The set-up may take 30 s by default; this server never answers at all.
  setenv("TAVI_X11_SETUP_TIMEOUT_MS", "2000", 1);
  ViewerProcess viewer(silent.name(), file, "");
  unsetenv("TAVI_X11_SETUP_TIMEOUT_MS");
  EXPECT_EQ(viewer.wait(20000), 1) << "the viewer should give up on a server that never answers";
  // The reason is the probe's own.
  std::ifstream err(file + ".err");
  std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("stopped answering: "), std::string::npos) << text;
  EXPECT_NE(text.find("did not answer"), std::string::npos) << text;
}

TEST(X11View, NoDisplayIsRefusedWithAReason) {
  std::string file = writeTemp("x11-none.pdf", pagesOfLines(1));
  std::string out;
  std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  EXPECT_EQ(runHost("view '" + file + "'", &out, true), 2) << out;
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  EXPECT_NE(out.find("DISPLAY is not set"), std::string::npos) << out;
}

}  // namespace

#else

TEST(X11Backend, NeedsTheX11Build) {
  GTEST_SKIP() << "built without the X11 back end or XTest (libx11-dev, libxext-dev, "
                  "libxtst-dev)";
}

#endif
