// The X11 back end of the window layer.
//
// Two threads share the work and meet only under the back end's lock:
//
// - The thread that pumps a window's messages is told (under the layer's
//   lock) which rectangles of the window changed.  When its queue runs dry
//   it copies those rectangles of the composed window into a shadow image,
//   marks them pending and wakes the display thread.  It also applies what
//   the display asked for (a new size, the focus) and passes on the cursor
//   and the clipboard.  It never calls the X library.
// - The display thread owns the connection.  It waits on the connection and
//   a wake-up pipe together, makes and maps the X windows, puts the pending
//   rectangles of each shadow (through shared memory where the server offers
//   it), and turns X events into the layer's input messages.  After each
//   frame it changes a property of a helper window: the server's
//   PropertyNotify is the answer that the frame was taken, which gives the
//   frame times and tells a live server from one that stopped answering.
#include "platform/x11/X11Backend.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#ifdef TAVI_HAVE_X11

#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

// Xutil.h names its region type Region, as the layer names its own.
#define Region XRegionHandle
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#undef Region

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/Utf8.h"
#include "platform/gdi/Region.h"
#include "platform/windows/WinClipboard.h"
#include "platform/dialogs/WinDialog.h"
#include "platform/windows/WinUser.h"
#include "platform/x11/X11ConnectionProbe.h"
#include "tavi_window.h"

#ifndef WM_MBUTTONDOWN
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#endif
#ifndef MK_MBUTTON
#define MK_MBUTTON 0x0010
#endif

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

double nowMsPrecise() {
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// A top-level window and what both threads know of it.
struct Target {
  HWND window = nullptr;
  // The pumping thread's side.
  RECT rect = {0, 0, 0, 0};  // on the screen, as last read
  bool shown = false;
  bool gone = false;
  Region dirty;  // changed since the last copy, window coordinates
  std::string title;
  // Shared: the shadow image holds the last consistent frame.
  std::vector<uint32_t> shadow;
  int shadowWidth = 0;
  int shadowHeight = 0;
  Region pending;      // shadow rectangles not yet put
  int askedWidth = 0;  // a size the X window was given from outside, 0 none
  int askedHeight = 0;
  // The display thread's side.
  Window xid = 0;
  bool mapped = false;
  RECT xRect = {0, 0, 0, 0};
  bool fullScreen = false;  // the window manager was asked to show it so
  XImage *shmImage = nullptr;
  XShmSegmentInfo shmInfo = {};
  bool shmBusy = false;
};

// Key symbols with their virtual keys.
const struct {
  KeySym sym;
  int vk;
} kKeys[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_Prior, VK_PRIOR},
    {XK_KP_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_KP_Next, VK_NEXT},
    {XK_End, VK_END},
    {XK_KP_End, VK_END},
    {XK_Home, VK_HOME},
    {XK_KP_Home, VK_HOME},
    {XK_Left, VK_LEFT},
    {XK_KP_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_KP_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_KP_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_KP_Down, VK_DOWN},
    {XK_Insert, 0x2D},
    {XK_Delete, 0x2E},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_plus, 0xBB},
    {XK_equal, 0xBB},
    {XK_minus, 0xBD},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},
    {XK_Meta_R, VK_MENU},
};

int virtualKeyOf(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<int>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<int>('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<int>('0' + (sym - XK_0));
  if (sym >= XK_F1 && sym <= XK_F12) return static_cast<int>(0x70 + (sym - XK_F1));
  for (const auto &k : kKeys)
    if (k.sym == sym) return k.vk;
  return 0;
}

// The text the server's keyboard layout makes of a key press, as UTF-16: a
// Unicode keysym's character, else the Latin-1 bytes XLookupString gives
// (control characters with Ctrl included).
std::u16string keyText(XKeyEvent &key) {
  char bytes[16];
  KeySym sym = 0;
  int n = XLookupString(&key, bytes, sizeof(bytes), &sym, nullptr);
  std::u16string text;
  if (sym >= 0x1000100 && sym <= 0x110FFFF) {
    uint32_t u = static_cast<uint32_t>(sym - 0x1000000);
    if (u < 0x10000) {
      text += static_cast<char16_t>(u);
    } else {
      u -= 0x10000;
      text += static_cast<char16_t>(0xD800 + (u >> 10));
      text += static_cast<char16_t>(0xDC00 + (u & 0x3FF));
    }
    return text;
  }
  for (int i = 0; i < n && i < static_cast<int>(sizeof(bytes)); ++i)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
  return text;
}

const int kOtherCharacterKey = 0xDF;  // VK_OEM_8

// How long the server may take to answer the connection's set-up and the
// first requests of the windows: a server just started on a loaded machine
// can take many seconds.  TAVI_X11_SETUP_TIMEOUT_MS sets another time.
int setUpTimeoutMs() {
  const char *text = getenv("TAVI_X11_SETUP_TIMEOUT_MS");
  long ms = text && *text ? strtol(text, nullptr, 10) : 0;
  return ms >= 100 && ms <= 600000 ? static_cast<int>(ms) : 30000;
}

// The layer's cursor numbers (system ids and the library's resources) as
// shapes of the X cursor font.
unsigned int cursorShapeOf(int id) {
  switch (id) {
    case 32513:
      return XC_xterm;
    case 32514:
    case 32650:
      return XC_watch;
    case 32515:
      return XC_crosshair;
    case 32649:
    case 901:
      return XC_hand2;
    case 902:
      return XC_hand1;
    case 903:
    case 32646:
      return XC_fleur;
    case 904:
      return XC_sb_down_arrow;
    case 909:
    case 910:
      return XC_target;
    case 911:
    case 32645:
      return XC_sb_v_double_arrow;
    case 32644:
      return XC_sb_h_double_arrow;
    default:
      return XC_left_ptr;
  }
}

// Connections given up on because the server stopped answering, with the
// graphics context made on each: freeing it could queue a request to a
// server that no longer reads, so it is kept with its connection.
struct AbandonedDisplay {
  Display *display;
  GC gc;
};
std::vector<AbandonedDisplay> &abandonedDisplays() {
  static auto *list = new std::vector<AbandonedDisplay>;
  return *list;
}

// Set by the error handler while the display thread attaches shared memory.
std::atomic<bool> requestFailed{false};

int onXError(Display *, XErrorEvent *) {
  requestFailed = true;
  return 0;
}

int onXIOError(Display *) {
  return 0;  // the display's exit handler below decides
}

// Xlib ends the process after a connection's I/O error unless the
// connection has an exit handler that returns: this one sets the flag it is
// given (the display thread then ends), or nothing.
void onXIOErrorExit(Display *, void *flag) {
  if (flag) static_cast<std::atomic<bool> *>(flag)->store(true);
}

std::string utf8OfUtf16(const uint16_t *units, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    uint32_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      u = 0xFFFD;
    }
    char buf[kMaxUtf8Bytes];
    int n = writeUtf8(u, buf, sizeof(buf));
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

struct X11Backend::State {
  Display *display = nullptr;
  int screen = 0;
  Visual *visual = nullptr;
  int depth = 0;
  int screenWidth = 0, screenHeight = 0;  // read once at connection
  bool directPixels = false;              // the visual takes 0x00RRGGBB words as they are
  bool useShm = false;
  int shmCompletion = -1;
  Window helper = 0;  // owns the selection, carries the pings
  GC gc = nullptr;
  Atom wmProtocols = 0, wmDelete = 0, pingAtom = 0, clipboard = 0, utf8String = 0, targets = 0,
       textAtom = 0, netWmName = 0;
  int wakeRead = -1, wakeWrite = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> lost{false};
  std::atomic<bool> ioFailed{false};     // the connection broke
  std::atomic<int> answerTimeout{5000};  // once the server has answered a ping
  int setUpTimeout = 30000;              // until then
  bool answeredOnce = false;             // under the lock
  std::atomic<DWORD> uiThread{0};

  mutable std::mutex lock;  // guards what follows
  mutable std::condition_variable shownChanged;
  std::map<HWND, std::unique_ptr<Target>> targets_;
  std::vector<std::unique_ptr<Target>> retired;   // gone; the display thread frees them
  uint64_t framesHanded = 0;                      // frames handed on by pumping threads
  uint64_t framesAnswered = 0;                    // frames put and answered
  double inputStamp = 0;                          // earliest input no frame has answered
  std::deque<std::pair<uint64_t, double>> pings;  // frame number and input stamp, in order
  int64_t oldestPing = 0;                         // sent time of the oldest unanswered ping
  int64_t lastPing = 0;
  int cursorWanted = 32512;
  int cursorShown = 0;
  bool ownClipboard = false;  // the clipboard holds text to offer
  bool clipboardChanged = false;
  HWND focusTop = nullptr;  // the top-level window whose X window has the focus
  bool focusChanged = false;
  // The pumping thread's side.
  DWORD clipboardSequence = 0;
  int lastCursor = 0;
  // The display thread's side.
  std::map<unsigned int, Cursor> cursors;
  bool selectionOwned = false;
  FILE *frameLog = nullptr;
  int modifiers = 0;  // MK_SHIFT, MK_CONTROL and 0x20 for Alt as last posted
  bool lateReported = false;

  void wake() {
    if (wakeWrite >= 0) {
      char c = 1;
      ssize_t r = write(wakeWrite, &c, 1);
      (void)r;  // a full pipe wakes the thread as well
    }
  }
  void wakeUi() {
    DWORD t = uiThread.load();
    if (t) PostThreadMessageA(t, WM_NULL, 0, 0);
  }

  // How long the oldest ping may stay unanswered; under the lock.
  int64_t allowedMs() const {
    return answeredOnce ? answerTimeout.load() : std::max(answerTimeout.load(), setUpTimeout);
  }
  void run();
  void reconcile();
  void makeWindow(Target *t);
  void dropWindow(Target *t);
  bool putPending(Target *t);
  void sendPing(double stamp);
  void handle(XEvent &e);
  void postMouse(HWND top, UINT message, int x, int y, unsigned int state, WPARAM extra, bool wheel,
                 int delta);
  void postKey(HWND top, XKeyEvent &key, bool down, bool repeat);
  void askFullScreen(Target *t, bool on);
  void syncModifiers(HWND target, unsigned int state);
  void answerSelection(const XSelectionRequestEvent &r);
  Target *targetOfXid(Window xid);
};

std::unique_ptr<X11Backend> X11Backend::connect(const char *displayName, std::string *error) {
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onXIOError);
  // XOpenDisplay would wait without end for a server that accepted the
  // connection and never answers; the probe waits a bounded time.
  std::string why;
  const int setUpTimeout = setUpTimeoutMs();
  if (!x11ServerAnswers(XDisplayName(displayName), setUpTimeout, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  Display *display = XOpenDisplay(displayName);
  if (!display) {
    if (error) *error = std::string("cannot open the X display ") + XDisplayName(displayName);
    return nullptr;
  }
  std::unique_ptr<X11Backend> b(new X11Backend);
  b->state_ = std::make_unique<State>();
  State *s = b->state_.get();
  s->setUpTimeout = setUpTimeout;
  XSetIOErrorExitHandler(display, onXIOErrorExit, &s->ioFailed);
  s->display = display;
  s->screen = DefaultScreen(display);
  s->visual = DefaultVisual(display, s->screen);
  s->depth = DefaultDepth(display, s->screen);
  s->screenWidth = DisplayWidth(display, s->screen);
  s->screenHeight = DisplayHeight(display, s->screen);
  s->directPixels = (s->depth == 24 || s->depth == 32) && s->visual->red_mask == 0xFF0000 &&
                    s->visual->green_mask == 0xFF00 && s->visual->blue_mask == 0xFF;
  int major, minor;
  Bool pixmaps;
  s->useShm = s->directPixels && XShmQueryVersion(display, &major, &minor, &pixmaps);
  if (s->useShm) s->shmCompletion = XShmGetEventBase(display) + ShmCompletion;
  Bool detectable;
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  s->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
  s->wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  s->pingAtom = XInternAtom(display, "_TAVI_PING", False);
  s->clipboard = XInternAtom(display, "CLIPBOARD", False);
  s->utf8String = XInternAtom(display, "UTF8_STRING", False);
  s->targets = XInternAtom(display, "TARGETS", False);
  s->textAtom = XInternAtom(display, "TEXT", False);
  s->netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  XSetWindowAttributes attrs = {};
  attrs.event_mask = PropertyChangeMask;
  s->helper = XCreateWindow(display, RootWindow(display, s->screen), -10, -10, 1, 1, 0, 0,
                            InputOnly, CopyFromParent, CWEventMask, &attrs);
  // The helper is input-only, not a drawable: the GC is made on the root,
  // which has the depth of every window made here.
  s->gc = XCreateGC(display, RootWindow(display, s->screen), 0, nullptr);
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    XCloseDisplay(display);
    if (error) *error = "cannot make the display thread's wake-up pipe";
    return nullptr;
  }
  s->wakeRead = fds[0];
  s->wakeWrite = fds[1];
  if (const char *log = getenv("TAVI_X11_FRAME_LOG"); log && *log) s->frameLog = fopen(log, "a");
  XSync(display, False);
  try {
    s->thread = std::thread([s] { s->run(); });
  } catch (const std::system_error &) {
    // No thread can be had: the back end is not made.  Its state is taken
    // down here, since the destructor expects a running display thread.
    if (s->frameLog) fclose(s->frameLog);
    close(s->wakeRead);
    close(s->wakeWrite);
    XFreeGC(display, s->gc);
    XDestroyWindow(display, s->helper);
    XCloseDisplay(display);
    b->state_.reset();
    if (error) *error = "cannot start the display thread";
    return nullptr;
  }
  return b;
}

X11Backend::~X11Backend() {
  State *s = state_.get();
  if (!s) return;
  s->stop = true;
  s->wake();
  // A display thread held up by a server that stopped reading is left
  // behind with its connection rather than waited for.
  auto deadline = Clock::now() + std::chrono::milliseconds(500);
  bool done = false;
  {
    std::unique_lock<std::mutex> g(s->lock);
    done = s->shownChanged.wait_until(g, deadline, [s] { return s->display == nullptr; });
  }
  if (done) {
    s->thread.join();
    if (s->frameLog) fclose(s->frameLog);
    close(s->wakeRead);
    close(s->wakeWrite);
  } else {
    s->thread.detach();
    (void)state_.release();
  }
}

void X11Backend::windowCreated(HWND window) {
  std::lock_guard<std::mutex> g(state_->lock);
  auto t = std::make_unique<Target>();
  t->window = window;
  state_->targets_[window] = std::move(t);
}

void X11Backend::windowDestroyed(HWND window) {
  State *s = state_.get();
  {
    std::lock_guard<std::mutex> g(s->lock);
    auto it = s->targets_.find(window);
    if (it == s->targets_.end()) return;
    it->second->gone = true;
    s->retired.push_back(std::move(it->second));
    s->targets_.erase(it);
  }
  s->wake();
}

void X11Backend::windowMoved(HWND window, const RECT &screenRect) {
  std::lock_guard<std::mutex> g(state_->lock);
  auto it = state_->targets_.find(window);
  if (it != state_->targets_.end()) it->second->rect = screenRect;
}

void X11Backend::windowShown(HWND window, bool shown) {
  {
    std::lock_guard<std::mutex> g(state_->lock);
    auto it = state_->targets_.find(window);
    if (it == state_->targets_.end()) return;
    it->second->shown = shown;
  }
  state_->wake();
}

void X11Backend::surfaceChanged(HWND window, const RECT &changed) {
  std::lock_guard<std::mutex> g(state_->lock);
  auto it = state_->targets_.find(window);
  if (it != state_->targets_.end()) it->second->dirty.unite(changed);
}

void X11Backend::queueIdle() {
  State *s = state_.get();
  DWORD me = GetCurrentThreadId();
  std::vector<HWND> mine;
  {
    std::lock_guard<std::mutex> g(s->lock);
    for (auto &e : s->targets_) mine.push_back(e.first);
  }
  bool handed = false;
  for (HWND w : mine) {
    if (GetWindowThreadProcessId(w, nullptr) != me) continue;
    s->uiThread = me;
    RECT r;
    if (!GetWindowRect(w, &r)) continue;
    int width = r.right - r.left, height = r.bottom - r.top;
    Region dirty;
    int askedWidth = 0, askedHeight = 0;
    bool needTitle = false;
    {
      std::lock_guard<std::mutex> g(s->lock);
      auto it = s->targets_.find(w);
      if (it == s->targets_.end()) continue;
      Target *t = it->second.get();
      t->rect = r;
      if (t->shadowWidth != width || t->shadowHeight != height) {
        t->shadow.assign(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0), 0);
        t->shadowWidth = width;
        t->shadowHeight = height;
        t->pending.clear();
        t->dirty.setRect({0, 0, width, height});
      }
      dirty = t->dirty;
      t->dirty.clear();
      askedWidth = t->askedWidth;
      askedHeight = t->askedHeight;
      t->askedWidth = t->askedHeight = 0;
      needTitle = t->title.empty();
    }
    if (askedWidth > 0 && askedHeight > 0 && (askedWidth != width || askedHeight != height)) {
      // The X window was resized from outside: the window follows, and
      // paints at its new size at the next idle.
      SetWindowPos(w, nullptr, 0, 0, askedWidth, askedHeight, SWP_NOMOVE | SWP_NOZORDER);
    }
    if (needTitle) {
      char title[256] = "";
      GetWindowTextA(w, title, sizeof title);
      std::lock_guard<std::mutex> g(s->lock);
      auto it = s->targets_.find(w);
      if (it != s->targets_.end()) it->second->title = title[0] ? title : "Tavi";
    }
    dirty.intersect(RECT{0, 0, width, height});
    if (dirty.empty()) continue;
    // Few, larger copies: the region's rectangles are copied one by one
    // unless there are many, when their bounds are copied at once.
    std::vector<RECT> rects = dirty.rects();
    if (rects.size() > 16) rects = {dirty.bounds()};
    for (const RECT &d : rects) {
      int dw = d.right - d.left;
      std::vector<uint32_t> pixels(static_cast<size_t>(dw) * (d.bottom - d.top));
      if (!platformCopyWindowPixels(w, d, pixels.data(), dw)) continue;
      std::lock_guard<std::mutex> g(s->lock);
      auto it = s->targets_.find(w);
      if (it == s->targets_.end()) break;
      Target *t = it->second.get();
      if (t->shadowWidth != width || t->shadowHeight != height) break;
      for (int y = d.top; y < d.bottom; ++y)
        memcpy(t->shadow.data() + static_cast<size_t>(y) * width + d.left,
               pixels.data() + static_cast<size_t>(y - d.top) * dw,
               static_cast<size_t>(dw) * sizeof(uint32_t));
      t->pending.unite(d);
      ++s->framesHanded;
      handed = true;
    }
  }
  // The focus follows the X window that has it.
  HWND focusTop = nullptr;
  bool focusChanged = false;
  {
    std::lock_guard<std::mutex> g(s->lock);
    focusChanged = s->focusChanged;
    focusTop = s->focusTop;
    s->focusChanged = false;
  }
  if (focusChanged) {
    if (HWND dialog = focusTop ? platformModalDialogOver(focusTop) : nullptr) focusTop = dialog;
    HWND focus = GetFocus();
    bool inside = false;
    for (HWND c = focus; c; c = GetParent(c))
      if (c == focusTop) inside = true;
    if (focusTop && !inside && GetWindowThreadProcessId(focusTop, nullptr) == me)
      SetFocus(focusTop);
  }
  int cursor = platformCursorId(GetCursor());
  DWORD sequence = GetClipboardSequenceNumber();
  bool wakeDisplay = handed;
  if (cursor && cursor != s->lastCursor) {
    s->lastCursor = cursor;
    std::lock_guard<std::mutex> g(s->lock);
    s->cursorWanted = cursor;
    wakeDisplay = true;
  }
  if (sequence != s->clipboardSequence) {
    s->clipboardSequence = sequence;
    bool text = IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT);
    std::lock_guard<std::mutex> g(s->lock);
    s->ownClipboard = text;
    s->clipboardChanged = true;
    wakeDisplay = true;
  }
  if (wakeDisplay) s->wake();
}

bool X11Backend::screenSize(int *width, int *height) const {
  *width = state_->screenWidth;
  *height = state_->screenHeight;
  return true;
}

std::string X11Backend::lostReason() const {
  State *s = state_.get();
  if (s->ioFailed || s->lost) return "the connection to the X display broke";
  std::lock_guard<std::mutex> g(s->lock);
  if (s->oldestPing && nowMs() - s->oldestPing > s->allowedMs())
    return "the X display did not answer for " + std::to_string(s->allowedMs()) + " ms";
  return std::string();
}

bool X11Backend::connectionLost() const {
  State *s = state_.get();
  if (s->lost) return true;
  std::lock_guard<std::mutex> g(s->lock);
  return s->oldestPing && nowMs() - s->oldestPing > s->allowedMs();
}

unsigned long X11Backend::xWindowOf(HWND window) const {
  std::lock_guard<std::mutex> g(state_->lock);
  auto it = state_->targets_.find(window);
  return it == state_->targets_.end() ? 0 : it->second->xid;
}

bool X11Backend::waitShown(int timeoutMs) const {
  State *s = state_.get();
  std::unique_lock<std::mutex> g(s->lock);
  uint64_t want = s->framesHanded;
  s->wake();
  return s->shownChanged.wait_for(g, std::chrono::milliseconds(timeoutMs), [s, want] {
    if (s->framesAnswered < want || s->lost) return s->lost.load();
    for (auto &e : s->targets_)
      if (!e.second->pending.empty() || e.second->shmBusy || (e.second->shown && !e.second->mapped))
        return false;
    return s->pings.empty();
  }) && !s->lost;
}

void X11Backend::setAnswerTimeout(int milliseconds) {
  state_->answerTimeout = milliseconds;
}

// ---- the display thread -------------------------------------------------------------

void X11Backend::State::run() {
  int fd = ConnectionNumber(display);
  while (!stop && !ioFailed) {
    reconcile();
    if (ioFailed) break;
    XFlush(display);
    if (!XPending(display)) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
      poll(fds, 2, 250);
      char drain[64];
      while (read(wakeRead, drain, sizeof drain) > 0) {
      }
    }
    while (!ioFailed && XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      handle(e);
    }
    // A ping now and then while nothing else asks the server for an answer;
    // a ping left unanswered too long wakes the pumping thread, which then
    // finds the connection lost.
    int64_t now = nowMs();
    bool idle, late;
    {
      std::lock_guard<std::mutex> g(lock);
      idle = pings.empty() && now - lastPing > 1000;
      late = oldestPing && now - oldestPing > allowedMs();
    }
    if (idle) sendPing(0);
    if (late && !lateReported) wakeUi();
    lateReported = late;
  }
  bool unanswered;
  {
    std::lock_guard<std::mutex> g(lock);
    unanswered = oldestPing && nowMs() - oldestPing > allowedMs();
  }
  if (ioFailed || unanswered) {
    // Closing would wait for a server that does not answer: the connection
    // is kept as it is, and only let go of.
    lost = lost || ioFailed;
    wakeUi();
    std::lock_guard<std::mutex> g(lock);
    abandonedDisplays().push_back({display, gc});
    display = nullptr;
    shownChanged.notify_all();
    return;
  }
  {
    std::lock_guard<std::mutex> g(lock);
    for (auto &e : targets_) dropWindow(e.second.get());
    for (auto &t : retired) dropWindow(t.get());
    retired.clear();
  }
  for (auto &c : cursors) XFreeCursor(display, c.second);
  XFreeGC(display, gc);
  XDestroyWindow(display, helper);
  XCloseDisplay(display);
  std::lock_guard<std::mutex> g(lock);
  display = nullptr;
  shownChanged.notify_all();
}

// Asks the window manager to show the window over the whole screen, or
// with its frame again (the _NET_WM_STATE protocol).
void X11Backend::State::askFullScreen(Target *t, bool on) {
  t->fullScreen = on;
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = t->xid;
  e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? 1 : 0;  // add or remove
  e.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  e.xclient.data.l[3] = 1;  // asked by a program
  XSendEvent(display, RootWindow(display, screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// Brings the X windows in line with the layer's: made, moved, mapped, freed,
// given their pending pixels and the cursor; the clipboard owned or let go.
void X11Backend::State::reconcile() {
  std::vector<std::unique_ptr<Target>> gone;
  std::vector<Target *> live;
  bool clipboardNow = false, clipboardWanted = false;
  int cursor = 0;
  {
    std::lock_guard<std::mutex> g(lock);
    gone.swap(retired);
    for (auto &e : targets_) live.push_back(e.second.get());
    clipboardNow = clipboardChanged;
    clipboardWanted = ownClipboard;
    clipboardChanged = false;
    if (cursorWanted != cursorShown) cursor = cursorShown = cursorWanted;
  }
  for (auto &t : gone) dropWindow(t.get());
  // Targets are erased only by this thread (through retired), so the
  // pointers stay good; their shared fields are read under the lock.
  bool put = false;
  for (Target *t : live) {
    RECT r;
    bool shown;
    int width, height;
    std::string title;
    {
      std::lock_guard<std::mutex> g(lock);
      r = t->rect;
      shown = t->shown;
      width = t->shadowWidth;
      height = t->shadowHeight;
      title = t->title;
    }
    if (width <= 0 || height <= 0) continue;  // not yet painted once
    if (!t->xid) {
      t->xRect = {r.left, r.top, r.left + width, r.top + height};
      makeWindow(t);
      if (!title.empty()) {
        XStoreName(display, t->xid, title.c_str());
        XChangeProperty(display, t->xid, netWmName, utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(title.data()),
                        static_cast<int>(title.size()));
      }
      std::lock_guard<std::mutex> g(lock);
      t->mapped = false;
    }
    if (r.left != t->xRect.left || r.top != t->xRect.top ||
        width != t->xRect.right - t->xRect.left || height != t->xRect.bottom - t->xRect.top) {
      XMoveResizeWindow(display, t->xid, r.left, r.top, static_cast<unsigned>(width),
                        static_cast<unsigned>(height));
      t->xRect = {r.left, r.top, r.left + width, r.top + height};
      // A window that covers the screen is full screen: the window manager
      // leaves its frame off.
      bool covers = r.left == 0 && r.top == 0 && width == screenWidth && height == screenHeight;
      if (covers != t->fullScreen) askFullScreen(t, covers);
      bool busy;
      {
        std::lock_guard<std::mutex> g(lock);
        busy = t->shmBusy;
      }
      if (t->shmImage && (t->shmImage->width != width || t->shmImage->height != height) && !busy) {
        XShmDetach(display, &t->shmInfo);
        XDestroyImage(t->shmImage);
        shmdt(t->shmInfo.shmaddr);
        t->shmImage = nullptr;
      }
    }
    bool mapped;
    {
      std::lock_guard<std::mutex> g(lock);
      mapped = t->mapped;
    }
    if (shown && !mapped) {
      XMapWindow(display, t->xid);
      std::lock_guard<std::mutex> g(lock);
      t->mapped = true;
    } else if (!shown && mapped) {
      XUnmapWindow(display, t->xid);
      std::lock_guard<std::mutex> g(lock);
      t->mapped = false;
    }
    if (cursor) {
      auto c = cursors.find(cursorShapeOf(cursor));
      if (c == cursors.end())
        c = cursors
                .emplace(cursorShapeOf(cursor), XCreateFontCursor(display, cursorShapeOf(cursor)))
                .first;
      XDefineCursor(display, t->xid, c->second);
    }
    if (shown && putPending(t)) put = true;
  }
  if (put) {
    double stamp;
    {
      std::lock_guard<std::mutex> g(lock);
      stamp = inputStamp;
      inputStamp = 0;
    }
    sendPing(stamp);
  }
  if (clipboardNow) {
    if (clipboardWanted) {
      XSetSelectionOwner(display, clipboard, helper, CurrentTime);
      selectionOwned = true;
    } else if (selectionOwned) {
      XSetSelectionOwner(display, clipboard, None, CurrentTime);
      selectionOwned = false;
    }
  }
}

void X11Backend::State::makeWindow(Target *t) {
  XSetWindowAttributes attrs = {};
  attrs.background_pixel = BlackPixel(display, screen);
  attrs.bit_gravity = NorthWestGravity;
  attrs.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | FocusChangeMask;
  int width = t->xRect.right - t->xRect.left, height = t->xRect.bottom - t->xRect.top;
  Window xid = XCreateWindow(display, RootWindow(display, screen), t->xRect.left, t->xRect.top,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 0, depth,
                             InputOutput, visual, CWBackPixel | CWBitGravity | CWEventMask, &attrs);
  {
    std::lock_guard<std::mutex> g(lock);
    t->xid = xid;
  }
  XSetWMProtocols(display, t->xid, &wmDelete, 1);
  XSizeHints hints = {};
  hints.flags = USPosition | USSize;
  hints.x = t->xRect.left;
  hints.y = t->xRect.top;
  hints.width = width;
  hints.height = height;
  XSetWMNormalHints(display, t->xid, &hints);
  XClassHint cls = {const_cast<char *>("tavi"), const_cast<char *>("Tavi")};
  XSetClassHint(display, t->xid, &cls);
  XWMHints wm = {};
  wm.flags = InputHint;
  wm.input = True;
  XSetWMHints(display, t->xid, &wm);
  std::lock_guard<std::mutex> g(lock);
  t->pending.setRect({0, 0, t->shadowWidth, t->shadowHeight});
}

void X11Backend::State::dropWindow(Target *t) {
  if (t->shmImage) {
    XShmDetach(display, &t->shmInfo);
    XDestroyImage(t->shmImage);
    shmdt(t->shmInfo.shmaddr);
    t->shmImage = nullptr;
  }
  if (t->xid) XDestroyWindow(display, t->xid);
  t->xid = 0;
}

// Puts the pending rectangles of the shadow; true when any went out.
bool X11Backend::State::putPending(Target *t) {
  std::vector<RECT> rects;
  int width, height;
  {
    std::lock_guard<std::mutex> g(lock);
    if (t->shmBusy) return false;
    t->pending.intersect(RECT{0, 0, t->shadowWidth, t->shadowHeight});
    if (t->pending.empty()) return false;
    width = t->shadowWidth;
    height = t->shadowHeight;
    rects = t->pending.rects();
    if (rects.size() > 16) rects = {t->pending.bounds()};
    t->pending.clear();
  }
  if (useShm && !t->shmImage) {
    XImage *image =
        XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                        &t->shmInfo, static_cast<unsigned>(width), static_cast<unsigned>(height));
    int id = image ? shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height,
                            IPC_CREAT | 0600)
                   : -1;
    void *addr = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void *>(-1);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);  // freed once both sides let go
    if (image && addr != reinterpret_cast<void *>(-1)) {
      t->shmInfo.shmid = id;
      t->shmInfo.shmaddr = image->data = static_cast<char *>(addr);
      t->shmInfo.readOnly = True;
      requestFailed = false;
      XShmAttach(display, &t->shmInfo);
      XSync(display, False);
      if (requestFailed) {
        // A server on another machine cannot attach: plain images from now.
        useShm = false;
        shmdt(addr);
        image->data = nullptr;
        XDestroyImage(image);
      } else {
        t->shmImage = image;
      }
    } else {
      useShm = false;
      if (addr != reinterpret_cast<void *>(-1)) shmdt(addr);
      if (image) XDestroyImage(image);
    }
  }
  if (t->shmImage) {
    {
      std::lock_guard<std::mutex> g(lock);
      if (t->shadowWidth != width || t->shadowHeight != height) return false;
      for (const RECT &r : rects)
        for (int y = r.top; y < r.bottom; ++y)
          memcpy(t->shmImage->data + static_cast<size_t>(y) * t->shmImage->bytes_per_line +
                     static_cast<size_t>(r.left) * 4,
                 t->shadow.data() + static_cast<size_t>(y) * width + r.left,
                 static_cast<size_t>(r.right - r.left) * 4);
    }
    for (size_t i = 0; i < rects.size(); ++i) {
      const RECT &r = rects[i];
      XShmPutImage(display, t->xid, gc, t->shmImage, r.left, r.top, r.left, r.top,
                   static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top),
                   i + 1 == rects.size() ? True : False);
    }
    std::lock_guard<std::mutex> g(lock);
    t->shmBusy = true;
    return true;
  }
  for (const RECT &r : rects) {
    int w = r.right - r.left, h = r.bottom - r.top;
    char *data = static_cast<char *>(malloc(static_cast<size_t>(w) * h * 4));
    if (!data) continue;
    XImage *image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, data,
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32, w * 4);
    if (!image) {
      free(data);
      continue;
    }
    {
      std::lock_guard<std::mutex> g(lock);
      if (t->shadowWidth != width || t->shadowHeight != height) {
        XDestroyImage(image);
        return false;
      }
      for (int y = 0; y < h; ++y) {
        const uint32_t *src = t->shadow.data() + static_cast<size_t>(y + r.top) * width + r.left;
        if (directPixels) {
          memcpy(data + static_cast<size_t>(y) * image->bytes_per_line, src,
                 static_cast<size_t>(w) * 4);
          continue;
        }
        for (int x = 0; x < w; ++x) {
          // Other visuals: each channel scaled into its mask.
          auto channel = [](uint32_t value, unsigned long mask) -> unsigned long {
            if (!mask) return 0;
            int shift = __builtin_ctzl(mask);
            unsigned long top = mask >> shift;
            return ((value * top + 127) / 255) << shift;
          };
          uint32_t p = src[x];
          XPutPixel(image, x, y,
                    channel((p >> 16) & 0xFF, visual->red_mask) |
                        channel((p >> 8) & 0xFF, visual->green_mask) |
                        channel(p & 0xFF, visual->blue_mask));
        }
      }
    }
    XPutImage(display, t->xid, gc, image, 0, 0, r.left, r.top, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    XDestroyImage(image);  // frees data
  }
  return true;
}

// Changes the helper's property: the PropertyNotify that comes back answers
// every request sent before it.
void X11Backend::State::sendPing(double stamp) {
  uint64_t frame;
  int64_t now = nowMs();
  {
    std::lock_guard<std::mutex> g(lock);
    frame = framesHanded;
    pings.emplace_back(frame, stamp);
    if (!oldestPing) oldestPing = now;
    lastPing = now;
  }
  long value = static_cast<long>(frame);
  XChangeProperty(display, helper, pingAtom, XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<unsigned char *>(&value), 1);
}

Target *X11Backend::State::targetOfXid(Window xid) {
  std::lock_guard<std::mutex> g(lock);
  for (auto &e : targets_)
    if (e.second->xid == xid) return e.second.get();
  return nullptr;
}

void X11Backend::State::syncModifiers(HWND target, unsigned int state) {
  const struct {
    unsigned int mask;
    int flag;
    int vk;
  } mods[] = {{ShiftMask, MK_SHIFT, VK_SHIFT},
              {ControlMask, MK_CONTROL, VK_CONTROL},
              {Mod1Mask, 0x20, VK_MENU}};
  for (const auto &m : mods) {
    bool down = (state & m.mask) != 0;
    if (down == ((modifiers & m.flag) != 0)) continue;
    modifiers ^= m.flag;
    platformPostInput(target, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(m.vk),
                      down ? 1 : static_cast<LPARAM>(0xC0000001));
  }
}

void X11Backend::State::postMouse(HWND top, UINT message, int x, int y, unsigned int state,
                                  WPARAM extra, bool wheel, int delta) {
  POINT client;
  HWND target = platformMouseTarget(top, {x, y}, &client);
  if (!target) return;
  WPARAM keys = extra;
  if (state & Button1Mask) keys |= MK_LBUTTON;
  if (state & Button3Mask) keys |= MK_RBUTTON;
  if (state & Button2Mask) keys |= MK_MBUTTON;
  if (state & ShiftMask) keys |= MK_SHIFT;
  if (state & ControlMask) keys |= MK_CONTROL;
  if (message == WM_LBUTTONUP) keys &= ~static_cast<WPARAM>(MK_LBUTTON);
  if (message == WM_RBUTTONUP) keys &= ~static_cast<WPARAM>(MK_RBUTTON);
  if (message == WM_MBUTTONUP) keys &= ~static_cast<WPARAM>(MK_MBUTTON);
  HWND focus = GetFocus();
  syncModifiers(focus ? focus : target, state);
  if (wheel) {
    // The wheel's point is on the screen, as Windows gives it.
    RECT r;
    GetWindowRect(top, &r);
    platformPostInput(target, WM_MOUSEWHEEL,
                      MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(delta)),
                      MAKELPARAM(static_cast<WORD>(r.left + x), static_cast<WORD>(r.top + y)));
    return;
  }
  // A click activates the window under it first, as Windows does.
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)
    PostMessageA(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), 0);
  platformPostInput(target, message, keys,
                    MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
}

void X11Backend::State::postKey(HWND top, XKeyEvent &key, bool down, bool repeat) {
  KeyCode code = static_cast<KeyCode>(key.keycode);
  unsigned int state = key.state;
  KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
  int vk = virtualKeyOf(sym);
  std::u16string text = keyText(key);
  // A key of another layout that types a character (an accented letter)
  // counts as an OEM key, so its text still reaches an edit field.
  if (!vk && !text.empty()) vk = kOtherCharacterKey;
  if (!vk) return;
  // The keys of a window under a modal dialog are the dialog's, as its
  // owner cannot be active while it is open: without a window manager the
  // X focus stays on the owner's window when the dialog opens.
  if (HWND dialog = platformModalDialogOver(top)) top = dialog;
  HWND target = GetFocus();
  bool inside = false;
  for (HWND c = target; c; c = GetParent(c))
    if (c == top) inside = true;
  if (!inside) target = top;
  if (!IsWindowEnabled(target)) return;
  if (vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU) syncModifiers(target, state);
  int flag = vk == VK_SHIFT ? MK_SHIFT : vk == VK_CONTROL ? MK_CONTROL : vk == VK_MENU ? 0x20 : 0;
  if (flag) {
    if (down)
      modifiers |= flag;
    else
      modifiers &= ~flag;
  }
  bool alt = (state & Mod1Mask) != 0 || (vk == VK_MENU && down);
  UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  LPARAM lp = 1 | (static_cast<LPARAM>(code & 0xFF) << 16);
  if (repeat || !down) lp |= LPARAM{1} << 30;
  if (!down) lp |= LPARAM{1} << 31;
  if (!down) {
    platformPostInput(target, message, static_cast<WPARAM>(vk), lp);
    return;
  }
  platformPostKeyInput(target, message, static_cast<WPARAM>(vk), lp, text.c_str());
}

void X11Backend::State::handle(XEvent &e) {
  if (useShm && e.type == shmCompletion) {
    auto &c = reinterpret_cast<XShmCompletionEvent &>(e);
    if (Target *t = targetOfXid(c.drawable)) {
      std::lock_guard<std::mutex> g(lock);
      t->shmBusy = false;
      if (t->pending.empty()) shownChanged.notify_all();
    }
    return;
  }
  switch (e.type) {
    case PropertyNotify:
      if (e.xproperty.window == helper && e.xproperty.atom == pingAtom) {
        double stamp = 0;
        {
          std::lock_guard<std::mutex> g(lock);
          if (pings.empty()) break;
          framesAnswered = std::max(framesAnswered, pings.front().first);
          stamp = pings.front().second;
          pings.pop_front();
          oldestPing = pings.empty() ? 0 : nowMs();
          answeredOnce = true;
          shownChanged.notify_all();
        }
        if (stamp > 0 && frameLog) {
          fprintf(frameLog, "frame %.2f ms\n", nowMsPrecise() - stamp);
          fflush(frameLog);
        }
      }
      break;
    case Expose: {
      Target *t = targetOfXid(e.xexpose.window);
      if (!t) break;
      std::lock_guard<std::mutex> g(lock);
      t->pending.unite(RECT{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                            e.xexpose.y + e.xexpose.height});
      break;
    }
    case ConfigureNotify: {
      Target *t = targetOfXid(e.xconfigure.window);
      if (!t) break;
      int w = e.xconfigure.width, h = e.xconfigure.height;
      if (w == t->xRect.right - t->xRect.left && h == t->xRect.bottom - t->xRect.top) break;
      t->xRect.right = t->xRect.left + w;
      t->xRect.bottom = t->xRect.top + h;
      HWND window;
      {
        std::lock_guard<std::mutex> g(lock);
        t->askedWidth = w;
        t->askedHeight = h;
        window = t->window;
      }
      // The pumping thread takes the new size when it next runs dry.
      PostMessageA(window, WM_NULL, 0, 0);
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      Target *t = targetOfXid(e.xbutton.window);
      if (!t) break;
      bool press = e.type == ButtonPress;
      {
        std::lock_guard<std::mutex> g(lock);
        if (press && !inputStamp) inputStamp = nowMsPrecise();
      }
      unsigned int b = e.xbutton.button;
      if (b == 4 || b == 5) {
        if (press)
          postMouse(t->window, WM_MOUSEWHEEL, e.xbutton.x, e.xbutton.y, e.xbutton.state, 0, true,
                    b == 4 ? 120 : -120);
        break;
      }
      UINT message = 0;
      WPARAM extra = 0;
      if (b == 1) {
        message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        extra = press ? MK_LBUTTON : 0;
      } else if (b == 3) {
        message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        extra = press ? MK_RBUTTON : 0;
      } else if (b == 2) {
        message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        extra = press ? MK_MBUTTON : 0;
      }
      if (message)
        postMouse(t->window, message, e.xbutton.x, e.xbutton.y, e.xbutton.state, extra, false, 0);
      break;
    }
    case MotionNotify: {
      // Only the latest of a run of moves counts.
      while (XPending(display)) {
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type != MotionNotify || next.xmotion.window != e.xmotion.window) break;
        XNextEvent(display, &e);
      }
      Target *t = targetOfXid(e.xmotion.window);
      if (t)
        postMouse(t->window, WM_MOUSEMOVE, e.xmotion.x, e.xmotion.y, e.xmotion.state, 0, false, 0);
      break;
    }
    case KeyPress:
    case KeyRelease: {
      Target *t = targetOfXid(e.xkey.window);
      if (!t) break;
      bool press = e.type == KeyPress;
      if (press) {
        std::lock_guard<std::mutex> g(lock);
        if (!inputStamp) inputStamp = nowMsPrecise();
      }
      static KeyCode lastDown = 0;
      bool repeat = press && lastDown == e.xkey.keycode;
      lastDown = press ? static_cast<KeyCode>(e.xkey.keycode) : 0;
      postKey(t->window, e.xkey, press, repeat);
      break;
    }
    case FocusIn:
    case FocusOut: {
      Target *t = targetOfXid(e.xfocus.window);
      if (!t) break;
      HWND window;
      {
        std::lock_guard<std::mutex> g(lock);
        if (e.type == FocusIn)
          focusTop = t->window;
        else if (focusTop == t->window)
          focusTop = nullptr;
        focusChanged = true;
        window = t->window;
      }
      if (e.type == FocusOut) {
        // Keys held while the focus leaves are let go.
        HWND focus = GetFocus();
        syncModifiers(focus ? focus : window, 0);
      }
      PostMessageA(window, WM_NULL, 0, 0);
      break;
    }
    case ClientMessage:
      if (e.xclient.message_type == wmProtocols &&
          static_cast<Atom>(e.xclient.data.l[0]) == wmDelete) {
        if (Target *t = targetOfXid(e.xclient.window)) PostMessageA(t->window, WM_CLOSE, 0, 0);
      }
      break;
    case SelectionRequest:
      answerSelection(e.xselectionrequest);
      break;
    case SelectionClear:
      if (e.xselectionclear.selection == clipboard) selectionOwned = false;
      break;
    case MappingNotify:
      XRefreshKeyboardMapping(&e.xmapping);
      break;
    default:
      break;
  }
}

// Gives another client the clipboard's text: UTF-8 for UTF8_STRING and
// TEXT, Latin-1 for STRING, and the list of those for TARGETS.
void X11Backend::State::answerSelection(const XSelectionRequestEvent &r) {
  XSelectionEvent reply = {};
  reply.type = SelectionNotify;
  reply.display = r.display;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.time = r.time;
  reply.property = None;
  Atom property = r.property != None ? r.property : r.target;
  if (r.selection == clipboard && selectionOwned) {
    if (r.target == targets) {
      Atom list[] = {targets, utf8String, XA_STRING, textAtom};
      XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char *>(list), 4);
      reply.property = property;
    } else if (r.target == utf8String || r.target == textAtom || r.target == XA_STRING) {
      std::string utf8;
      std::string latin1;
      size_t size = TVV_ReadClipboard(CF_UNICODETEXT, nullptr, 0);
      if (size >= 2) {
        std::vector<uint16_t> units(size / 2);
        TVV_ReadClipboard(CF_UNICODETEXT, units.data(), units.size() * 2);
        size_t n = 0;
        while (n < units.size() && units[n]) ++n;
        utf8 = utf8OfUtf16(units.data(), n);
        for (size_t i = 0; i < n; ++i)
          latin1 += units[i] < 0x100 ? static_cast<char>(units[i]) : '?';
      } else if ((size = TVV_ReadClipboard(CF_TEXT, nullptr, 0)) > 0) {
        std::vector<char> bytes(size);
        TVV_ReadClipboard(CF_TEXT, bytes.data(), size);
        latin1.assign(bytes.data(), strnlen(bytes.data(), size));
        for (unsigned char c : latin1) {
          uint16_t u = c;
          utf8 += utf8OfUtf16(&u, 1);
        }
      }
      const std::string &text = r.target == XA_STRING ? latin1 : utf8;
      long limit = XExtendedMaxRequestSize(display) ? XExtendedMaxRequestSize(display)
                                                    : XMaxRequestSize(display);
      if (static_cast<long>(text.size()) < limit * 4 - 1024) {
        XChangeProperty(display, r.requestor, property,
                        r.target == XA_STRING ? XA_STRING : utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(text.data()),
                        static_cast<int>(text.size()));
        reply.property = property;
      }
    }
  }
  XSendEvent(display, r.requestor, False, 0, reinterpret_cast<XEvent *>(&reply));
}

std::unique_ptr<WindowBackend> platformBackendFromEnvironment(bool *failed, std::string *why) {
  *failed = false;
  const char *name = getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  std::string error;
  std::unique_ptr<X11Backend> b = X11Backend::connect(name, &error);
  if (!b) {
    *failed = true;
    if (why) *why = error;
    return nullptr;
  }
  return b;
}

#else  // built without X11: headless only

struct X11Backend::State {};

std::unique_ptr<X11Backend> X11Backend::connect(const char *, std::string *error) {
  if (error) *error = "the library was built without X11";
  return nullptr;
}
X11Backend::~X11Backend() = default;
void X11Backend::windowCreated(HWND) {}
void X11Backend::windowDestroyed(HWND) {}
void X11Backend::windowMoved(HWND, const RECT &) {}
void X11Backend::windowShown(HWND, bool) {}
void X11Backend::surfaceChanged(HWND, const RECT &) {}
void X11Backend::queueIdle() {}
bool X11Backend::connectionLost() const {
  return true;
}
std::string X11Backend::lostReason() const {
  return "the library was built without X11";
}
bool X11Backend::screenSize(int *, int *) const {
  return false;
}
unsigned long X11Backend::xWindowOf(HWND) const {
  return 0;
}
bool X11Backend::waitShown(int) const {
  return false;
}
void X11Backend::setAnswerTimeout(int) {}

std::unique_ptr<WindowBackend> platformBackendFromEnvironment(bool *failed, std::string *) {
  *failed = false;
  return nullptr;
}

#endif
