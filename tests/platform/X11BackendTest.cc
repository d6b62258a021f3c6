// The X11 back end under an Xvfb server of the test's own: the X window
// shows exactly what the headless window painted, input made with XTest
// reaches the window as the layer's messages, the clipboard's text is the
// CLIPBOARD selection for other clients, and a server that stops answering
// ends the message loop with an error.  `tavi view` is run on the server the
// way a user runs it.
#include <gtest/gtest.h>

#include "platform/X11TestServer.h"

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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinClipboard.h"
#include "platform/X11Backend.h"
#include "support/HostRunner.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using viewertest::ViewerFixture;

const long kNoAtom = 0L;  // X's None

// Installs a back end for one test and goes back to headless after it.
class BackendScope {
 public:
  explicit BackendScope(std::unique_ptr<X11Backend> backend) : backend_(backend.get()) {
    platformSetWindowBackend(std::move(backend));
  }
  ~BackendScope() { platformSetWindowBackend(nullptr); }
  X11Backend *operator->() const { return backend_; }

 private:
  X11Backend *backend_;
};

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

#define START_SERVER(server) \
  X11TestServer server;      \
  if (server.name().empty()) GTEST_SKIP() << server.why();

std::unique_ptr<X11Backend> connectTo(const X11TestServer &server) {
  std::string error;
  std::unique_ptr<X11Backend> b = X11Backend::connect(server.name().c_str(), &error);
  EXPECT_TRUE(b) << error;
  return b;
}

TEST(X11Backend, XWindowShowsTheComposedSurfaceAfterEachChange) {
  START_SERVER(server);
  auto backend = connectTo(server);
  ASSERT_TRUE(backend);
  BackendScope scope(std::move(backend));
  Client client(server.name());
  ASSERT_TRUE(client.get());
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
    f.driver().pump();
    ASSERT_TRUE(scope->waitShown(5000));
    Window xid = scope->xWindowOf(f.parent());
    ASSERT_NE(xid, 0u);
    std::vector<uint32_t> composed(static_cast<size_t>(width) * height);
    ASSERT_TRUE(
        platformCopyWindowPixels(f.parent(), {0, 0, width, height}, composed.data(), width));
    std::vector<uint32_t> shown = client.pixels(xid, width, height);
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

TEST(X11Backend, XTestInputScrollsFocusesAndCopies) {
  START_SERVER(server);
  auto backend = connectTo(server);
  ASSERT_TRUE(backend);
  BackendScope scope(std::move(backend));
  Client client(server.name());
  ASSERT_TRUE(client.get());
  ViewerFixture f(500, 400);
  f.open(pagesOfLines(4));
  f.send(WM_USER + 21, 0x35);
  f.send(WM_USER + 5, 1, -2);
  f.driver().pump();
  ASSERT_TRUE(scope->waitShown(5000));
  XSetInputFocus(client.get(), scope->xWindowOf(f.parent()), RevertToParent, CurrentTime);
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
  f.driver().pump();
  std::string pasted;
  std::thread reader([&] { pasted = client.clipboard(); });
  pumpFor(
      f.driver(), [&] { return false; }, 300);
  reader.join();
  EXPECT_NE(pasted.find("Page 1 line 0 of plain text"), std::string::npos) << pasted;
  EXPECT_NE(pasted.find("Page 4 line 39 of plain text"), std::string::npos);
}

TEST(X11Backend, ServerThatStopsAnsweringEndsTheLoopWithAnError) {
  START_SERVER(server);
  auto backend = connectTo(server);
  ASSERT_TRUE(backend);
  backend->setAnswerTimeout(300);
  BackendScope scope(std::move(backend));
  ViewerFixture f(300, 200);
  f.open(pagesOfLines(1));
  f.driver().pump();
  ASSERT_TRUE(scope->waitShown(5000));
  server.pause();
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
  server.resume();
  // Answered again, the connection closes as usual with the window.
  EXPECT_TRUE(scope->waitShown(5000));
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

TEST(X11View, KeysScrollSelectAndCopyAndTheWindowCloses) {
  START_SERVER(server);
  Client client(server.name());
  ASSERT_TRUE(client.get());
  std::string file = writeTemp("x11-view.pdf", pagesOfLines(3));
  ViewerProcess viewer(server.name(), file, "--size 500x400 --layout continuous");
  Window w = 0;
  ASSERT_TRUE(waitFor([&] { return (w = findViewerWindow(client.get())) != 0; }, 15000));
  auto image = [&] { return client.pixels(w, 500, 400); };
  // The first paint has landed once the window stops changing.
  std::vector<uint32_t> first = image();
  waitFor(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<uint32_t> now = image();
        bool same = now == first;
        first = now;
        return same;
      },
      10000);
  XSetInputFocus(client.get(), w, RevertToParent, CurrentTime);
  client.moveTo(250, 200);
  client.tap(XK_Down);
  client.tap(XK_Down);
  EXPECT_TRUE(waitFor([&] { return image() != first; }, 5000)) << "the window did not scroll";
  client.key(XK_Control_L, true);
  client.tap(XK_a);
  client.tap(XK_c);
  client.key(XK_Control_L, false);
  std::string pasted = client.clipboard(5000);
  EXPECT_NE(pasted.find("Page 2 line 7 of plain text"), std::string::npos) << pasted;
  // The window manager's close button: WM_DELETE_WINDOW.
  XEvent close = {};
  close.xclient.type = ClientMessage;
  close.xclient.window = w;
  close.xclient.message_type = XInternAtom(client.get(), "WM_PROTOCOLS", 0);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(client.get(), "WM_DELETE_WINDOW", 0));
  XSendEvent(client.get(), w, 0, 0, &close);
  XFlush(client.get());
  EXPECT_EQ(viewer.wait(10000), 0);
}

TEST(X11View, ServerThatHangsEndsTheViewerWithAnError) {
  START_SERVER(server);
  Client client(server.name());
  ASSERT_TRUE(client.get());
  std::string file = writeTemp("x11-hang.pdf", pagesOfLines(1));
  ViewerProcess viewer(server.name(), file, "--size 300x200");
  ASSERT_TRUE(waitFor([&] { return findViewerWindow(client.get()) != 0; }, 15000));
  server.pause();
  int status = viewer.wait(20000);
  server.resume();
  EXPECT_EQ(status, 1) << "the viewer should end with an error, not wait for the server";
  std::ifstream err(file + ".err");
  std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("stopped answering"), std::string::npos) << text;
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
