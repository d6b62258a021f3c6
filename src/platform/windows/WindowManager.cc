// The in-process window manager: the window tree, per-thread message queues,
// cross-thread sends, timers on the layer's clock, update regions and
// painting, scroll bars, focus, capture and the input state.
//
// One lock guards all of it.  Window procedures are never called with the
// lock held, and a window record is looked up again after every call out,
// since the procedure may have destroyed it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/windows/WindowBackend.h"
#include "platform/windows/WindowDC.h"
#include "platform/testing/PlatformTesting.h"

namespace {

// Thickness in pixels that clientRectLocked takes off the client area for a shown bar, and what
// GetSystemMetrics answers for SM_CXVSCROLL and SM_CYHSCROLL; the two must agree.
const int kScrollBarSize = 17;
const int kDefaultWidth = 640;
const int kDefaultHeight = 480;
const int kScreenWidth = 1920;
const int kScreenHeight = 1080;
const int kTaskBarHeight = 40;  // the strip of the screen the work area leaves out

// State of one scroll bar. The range min to max is inclusive, and clampBar keeps pos far enough
// below max for a whole page to fit. trackPos follows pos on each SetScrollInfo and is set apart
// from it only by platformSetScrollTrackPos.
struct ScrollBarState {
  bool shown = false;
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
};

struct ThreadQueue;

// A message on its way from one thread to another. The record lives on the stack of the sender,
// which stays blocked in sendMessage until done is set, so queues hold only pointers to it. result
// and done are written with wmLock held.
struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  ThreadQueue *sender;
};

// A posted message; a key press from a display carries the text its
// keyboard layout made of it.
struct PostedMessage : MSG {
  PostedMessage() : MSG() {}
  explicit PostedMessage(const MSG &m) : MSG(m) {}
  bool hasText = false;
  std::u16string text;
};

// What one thread has waiting for it. Its QueueHolder owns it and deletes it at thread exit; other
// threads reach it through queues() with wmLock held.
struct ThreadQueue {
  DWORD id = 0;
  std::deque<PostedMessage> posted;
  std::deque<SentMessage *> sent;
  // A flag instead of a posted entry, so that nextMessage can hand out WM_QUIT after the posted
  // messages, whatever the order they arrived in.
  bool quit = false;
  int quitCode = 0;
  std::condition_variable wake;
  BYTE keyState[256] = {};  // as the thread's input has shown it
  DWORD messageTime = 0;
  // The last key press taken from the queue, for TranslateMessage.
  PostedMessage lastKey;
};

// A timer is found by window and id, and for timers without a window by thread too. due is in
// milliseconds on the clock nowLocked reads. No entry is queued when it falls due: nextMessage
// compares due with the clock when asked.
struct Timer {
  HWND window;
  UINT_PTR id;
  DWORD thread;
  UINT interval;
  uint64_t due;
  TIMERPROC proc;
};

}  // namespace

// The record behind a window handle; the handle is its address. An address says nothing about
// whether the record still exists, so it must pass liveLocked before it is dereferenced.
struct HWND__ {
  WNDPROC proc = nullptr;
  WNDCLASSA cls = {};
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;
  // Stacking order from bottom to top: composeLocked draws them front to back of this list, so the
  // last one covers the others, and platformMouseTarget searches from the end.
  std::vector<HWND> children;
  DWORD thread = 0;
  RECT rect = {0, 0, 0, 0};  // in the parent's client area, or on the screen
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::string text;
  ScrollBarState bars[2];
  Region update;  // client coordinates
  // Makes the next BeginPaint send WM_ERASEBKGND; cleared together with the update region.
  bool erase = false;
  // Makes the next BeginPaint send WM_NCPAINT first. It starts true so that the first paint draws
  // the border and bar areas.
  bool frameDirty = true;
  bool destroying = false;
  bool tearingDown = false;  // DestroyWindow is under way
  Surface surface;           // the whole window
};

namespace {

// Not recursive: sendMessage, the first myQueue call of a thread and the public calls that lock
// must not be reached while it is held.
std::mutex wmLock;
// Allocated on first use and never freed, so destructors that run at thread or process exit can
// still use it; queues() and timers() work the same way.
std::unordered_set<HWND> &liveWindows() {
  static auto *set = new std::unordered_set<HWND>;
  return *set;
}
std::unordered_map<DWORD, ThreadQueue *> &queues() {
  static auto *map = new std::unordered_map<DWORD, ThreadQueue *>;
  return *map;
}
std::vector<Timer> &timers() {
  static auto *list = new std::vector<Timer>;
  return *list;
}

// Atomic because QueueHolder::get takes an id before it locks. Ids start at 1, which leaves 0 as
// the answer of GetWindowThreadProcessId for a dead window.
std::atomic<DWORD> nextThreadId{1};
bool manualClock = false;
uint64_t manualNow = 0;
// One focus for the whole process, not one per thread. DestroyWindow and destroyTree clear it when
// its window goes.
HWND focusWindow = nullptr;
HWND captureWindow = nullptr;
POINT cursorPos = {0, 0};
// Key state as input is posted, where ThreadQueue::keyState follows the messages as they are
// taken. Atomic, so GetAsyncKeyState can read it without the lock.
std::atomic<BYTE> asyncKeys[256];
bool backendHeld = false;  // the holder below was made
std::unique_ptr<WindowBackend> &backend() {
  // The comma expression sets backendHeld on the first call only. platformSetWindowBackend reads
  // that flag to avoid making the holder just to store null in it.
  static auto *b = (backendHeld = true, new std::unique_ptr<WindowBackend>);
  return *b;
}

// Milliseconds since the first reading of the real clock, or the manual time. The steady clock is
// used so that a change of the system's date cannot move timers. The lock guards manualClock and
// manualNow.
uint64_t nowLocked() {
  if (manualClock) return manualNow;
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

// The calling thread's queue, made on first use and removed at thread exit;
// messages still being sent to the thread then are answered with 0.
class QueueHolder {
 public:
  ~QueueHolder() {
    if (!queue_) return;
    std::lock_guard<std::mutex> g(wmLock);
    queues().erase(queue_->id);
    // The senders are still blocked in sendMessage. Their records keep the result of 0 they were
    // made with, and done lets them return it.
    for (SentMessage *s : queue_->sent) {
      s->done = true;
      s->sender->wake.notify_all();
    }
    delete queue_;
  }
  // The first call on a thread takes wmLock to register the queue, so callers fetch their queue
  // before they lock; doing it the other way round would deadlock.
  ThreadQueue *get() {
    if (!queue_) {
      queue_ = new ThreadQueue;
      queue_->id = nextThreadId++;
      std::lock_guard<std::mutex> g(wmLock);
      queues()[queue_->id] = queue_;
    }
    return queue_;
  }

 private:
  ThreadQueue *queue_ = nullptr;
};

thread_local QueueHolder threadQueue;

ThreadQueue *myQueue() {
  return threadQueue.get();
}

// The membership test comes before the first dereference, so a stale pointer is compared but not
// read. Null, unknown and destroyed handles give null.
HWND liveLocked(HWND w) {
  return w && liveWindows().count(w) && !w->destroying ? w : nullptr;
}

// The answer holds only for the moment of the call, since another thread may destroy the window
// once the lock is released; callers that go on to use the record check again under the lock.
HWND liveWindow(HWND w) {
  std::lock_guard<std::mutex> g(wmLock);
  return liveLocked(w);
}

// Returns false so that BOOL and int functions can return it directly as FALSE or 0; functions
// that return a handle call it and then return null themselves.
bool failBadWindow() {
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

int borderOf(HWND w) {
  return (w->style & WS_BORDER) ? 1 : 0;
}

// The window's size less the border on both sides and the shown bars, never below zero. A 640 by
// 480 window with a border and a vertical bar has 640 - 2 - 17 = 621 by 480 - 2 = 478.
RECT clientRectLocked(HWND w) {
  int b = borderOf(w);
  int cw = w->rect.right - w->rect.left - 2 * b - (w->bars[SB_VERT].shown ? kScrollBarSize : 0);
  int ch = w->rect.bottom - w->rect.top - 2 * b - (w->bars[SB_HORZ].shown ? kScrollBarSize : 0);
  return {0, 0, std::max(cw, 0), std::max(ch, 0)};
}

// Where the client area starts inside the window's surface: (1, 1) with a border, else (0, 0). The
// bars take space at the right and bottom, so they do not shift it.
POINT clientOriginLocked(HWND w) {
  int b = borderOf(w);
  return {b, b};
}

// The client area's top-left corner on the screen.
POINT clientToScreenLocked(HWND w) {
  POINT p = clientOriginLocked(w);
  for (HWND c = w; c; c = c->parent) {
    p.x += c->rect.left;
    p.y += c->rect.top;
    // A child's rect counts from its parent's client area, so the parent's border is added at each
    // level. A borderless child at (10, 20) in a bordered top-level window at (100, 50) gives (10
    // + 1 + 100, 20 + 1 + 50) = (111, 71).
    if (c->parent) {
      POINT o = clientOriginLocked(c->parent);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

// A window shows only if it and each of its ancestors have WS_VISIBLE.
bool visibleLocked(HWND w) {
  for (HWND c = w; c; c = c->parent)
    if (!(c->style & WS_VISIBLE)) return false;
  return true;
}

// Adds to the update region what lies inside the client area and wakes the owner thread. Nothing
// is posted: nextMessage makes a WM_PAINT for as long as the region is not empty. An area wholly
// outside changes nothing, not even the erase flag.
void invalidateLocked(HWND w, const Region &r, bool erase) {
  Region add = r;
  add.intersect(clientRectLocked(w));
  if (add.empty()) return;
  w->update.unite(add);
  if (erase) w->erase = true;
  // Counted first because operator[] would add a null entry for a thread that has exited.
  if (ThreadQueue *q = queues().count(w->thread) ? queues()[w->thread] : nullptr)
    q->wake.notify_all();
}

void invalidateAllLocked(HWND w, bool erase) {
  invalidateLocked(w, Region(clientRectLocked(w)), erase);
}

// A window counts as its own descendant; SetParent and the message filter depend on that.
bool isDescendantLocked(HWND w, HWND of) {
  for (HWND c = w; c; c = c->parent)
    if (c == of) return true;
  return false;
}

// A window filter also lets through messages for the window's descendants, but not thread
// messages, which have no window. Bounds of 0 and 0 mean no limit; otherwise both ends are
// included.
bool matchesFilter(const MSG &m, HWND window, UINT lo, UINT hi) {
  if (window && (!m.hwnd || !isDescendantLocked(m.hwnd, window))) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// Must be called without wmLock, as the procedure may call back into this layer. A null procedure
// answers 0.
LRESULT callProc(HWND w, WNDPROC proc, UINT msg, WPARAM wp, LPARAM lp) {
  return proc ? proc(w, msg, wp, lp) : 0;
}

// Runs one message another thread sent to this one; false when none waits.
bool serveOneSent(std::unique_lock<std::mutex> &lock, ThreadQueue *q) {
  // The lock is held on entry and on return but dropped while the procedure runs, so anything the
  // caller read before may have changed.
  if (q->sent.empty()) return false;
  SentMessage *s = q->sent.front();
  // Taken off the queue before the call: the procedure may itself pump messages, and must not find
  // this one again.
  q->sent.pop_front();
  HWND w = liveLocked(s->window);
  WNDPROC proc = w ? w->proc : nullptr;
  lock.unlock();
  // A window that went while the message waited is answered with 0, so the sender does not hang.
  LRESULT r = w ? callProc(w, proc, s->message, s->wParam, s->lParam) : 0;
  lock.lock();
  s->result = r;
  // Once done is set and the lock is released, the sender may return and its record is gone;
  // nothing may touch s after that.
  s->done = true;
  s->sender->wake.notify_all();
  return true;
}

// Runs when a message is removed from the queue, so GetKeyState shows the keys as they were at the
// message being handled, however much input has arrived since. 0x80 marks a key as down, and the
// mask keeps the index inside the 256 entries.
void updateKeyStateFromMessage(ThreadQueue *q, const MSG &m) {
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      q->keyState[m.wParam & 0xFF] = 0x80;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      q->keyState[m.wParam & 0xFF] = 0;
      break;
    case WM_LBUTTONDOWN:
      q->keyState[VK_LBUTTON] = 0x80;
      break;
    case WM_LBUTTONUP:
      q->keyState[VK_LBUTTON] = 0;
      break;
    case WM_RBUTTONDOWN:
      q->keyState[VK_RBUTTON] = 0x80;
      break;
    case WM_RBUTTONUP:
      q->keyState[VK_RBUTTON] = 0;
      break;
    default:
      break;
  }
}

// Looks for the next message in the order GetMessage gives them; the lock is
// held.  Sent messages are served on the way (the lock is dropped for them).
bool nextMessage(std::unique_lock<std::mutex> &lock, ThreadQueue *q, MSG *msg, HWND window, UINT lo,
                 UINT hi, bool remove) {
  // Senders are blocked, so they are served before anything else. This drops the lock, which is
  // why the posted queue is walked only afterwards.
  while (serveOneSent(lock, q)) {
  }
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (it->hwnd && !liveLocked(it->hwnd)) continue;
    if (!matchesFilter(*it, window, lo, hi)) continue;
    *msg = *it;
    // A peek that leaves the message in place must not change the key state or the message time,
    // or both would count before the message is taken.
    if (remove) {
      // Kept whole, because the copy in msg is a plain MSG and loses the text that
      // TranslateMessage needs.
      if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) q->lastKey = *it;
      q->posted.erase(it);
      updateKeyStateFromMessage(q, *msg);
      q->messageTime = msg->time;
    }
    return true;
  }
  // Posted messages to windows that are gone are dropped.
  q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(),
                                 [](const MSG &m) { return m.hwnd && !liveLocked(m.hwnd); }),
                  q->posted.end());
  // Reached only when no posted message matched. The exit belongs to the thread, so a call that
  // filters by window does not see it and the flag stays set.
  if (q->quit && !window && (lo == 0 || lo <= WM_QUIT)) {
    *msg = {nullptr,  WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, static_cast<DWORD>(nowLocked()),
            cursorPos};
    if (remove) q->quit = false;
    return true;
  }
  // WM_PAINT is made up on the spot and remove has no effect on it: it comes back until
  // BeginPaint, ValidateRect or DispatchMessageA empties the region. With several windows waiting,
  // the order is that of the unordered set.
  for (HWND w : liveWindows()) {
    if (w->thread != q->id || w->destroying || w->update.empty() || !visibleLocked(w)) continue;
    MSG m = {w, WM_PAINT, 0, 0, static_cast<DWORD>(nowLocked()), cursorPos};
    if (!matchesFilter(m, window, lo, hi)) continue;
    *msg = m;
    return true;
  }
  // Timers come last, so a thread with steady input or painting gets its WM_TIMER later.
  uint64_t now = nowLocked();
  for (Timer &t : timers()) {
    if (t.thread != q->id || t.due > now) continue;
    MSG m = {t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now),
             cursorPos};
    if (!matchesFilter(m, window, lo, hi)) continue;
    *msg = m;
    // Counted from now, not from the old due time, so missed periods merge into one message. With
    // an interval of 100 and a due time of 1000, a message taken at 1350 sets the next to 1450.
    if (remove) t.due = now + t.interval;
    return true;
  }
  return false;
}

// The earliest due time of the thread's timers; UINT64_MAX without one.
uint64_t nextTimerDue(ThreadQueue *q) {
  uint64_t due = UINT64_MAX;
  for (const Timer &t : timers())
    if (t.thread == q->id) due = std::min(due, t.due);
  return due;
}

// For changes of the clock: each waiting thread must work out again whether a timer is due.
void wakeAllLocked() {
  for (auto &e : queues()) e.second->wake.notify_all();
}

LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The caller's queue first: making it takes the lock.
  ThreadQueue *me = myQueue();
  std::unique_lock<std::mutex> lock(wmLock);
  HWND w = liveLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // On the window's own thread the procedure is called directly, ahead of everything queued. It is
  // read under the lock and called without it.
  if (w->thread == me->id) {
    WNDPROC proc = w->proc;
    lock.unlock();
    return callProc(w, proc, message, wParam, lParam);
  }
  auto target = queues().find(w->thread);
  // The owner thread has exited and nobody would answer, so the call returns 0 instead of waiting.
  if (target == queues().end()) return 0;
  SentMessage s = {w, message, wParam, lParam, 0, false, me};
  target->second->sent.push_back(&s);
  target->second->wake.notify_all();
  // While it waits, the thread serves messages sent to it. Without that, two threads sending to
  // each other at the same time would both wait for good. The test is repeated after each wake
  // because the condition variable is shared by all the queue's events.
  while (!s.done) {
    if (serveOneSent(lock, me)) continue;
    me->wake.wait(lock);
  }
  return s.result;
}

// Reads the size under the lock and sends after releasing it. WM_SIZE carries the client size,
// width in the low word and height in the high word.
void sendSize(HWND w) {
  RECT c;
  {
    std::lock_guard<std::mutex> g(wmLock);
    if (!liveLocked(w)) return;
    c = clientRectLocked(w);
  }
  sendMessage(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
}

// Tells the back end that pixels of a window changed: the rectangle (in the
// window's coordinates) moves up to its top-level window, clipped by each
// parent's client area on the way.  The lock is held.
void notifyBackend(HWND w, const RECT &changed) {
  WindowBackend *b = backend().get();
  if (!b || !w) return;
  RECT r = changed;
  // Each step turns w into its parent and r into that parent's window coordinates. A child at (10,
  // 20) in a bordered parent turns (0, 0, 5, 5) into (11, 21, 16, 26). A hidden window on the way,
  // or an empty rest after clipping, ends it without a call.
  for (; w->parent; w = w->parent) {
    if (!visibleLocked(w)) return;
    POINT o = clientOriginLocked(w->parent);
    OffsetRect(&r, w->rect.left + o.x, w->rect.top + o.y);
    RECT client = clientRectLocked(w->parent);
    OffsetRect(&client, o.x, o.y);
    r = rectIntersection(r, client);
    if (rectIsEmpty(r)) return;
  }
  b->surfaceChanged(w, r);
}

// Tells the back end that the area of a child's parent (the rectangle in
// the parent's client coordinates) shows something else now.
void notifyParentAreaLocked(HWND child, const RECT &inParent) {
  // The child must have a parent; the callers test for that. It need not lie inside the rectangle,
  // so both its old and its new place can be passed.
  RECT r = inParent;
  POINT o = clientOriginLocked(child->parent);
  OffsetRect(&r, o.x, o.y);
  notifyBackend(child->parent, r);
}

// The display a top-level window asks for, chosen once from the environment;
// set when a display was named but could not be used.
std::once_flag backendChoice;
bool displayFailed = false;
std::string displayFailedWhy;  // why, when displayFailed is set

// Must be called without wmLock, which the body takes itself. The environment is consulted before
// locking, so opening a display does not hold up other threads.
void chooseBackendFromEnvironment() {
  std::call_once(backendChoice, [] {
    bool failed = false;
    std::string why;
    std::unique_ptr<WindowBackend> b = platformBackendFromEnvironment(&failed, &why);
    std::lock_guard<std::mutex> g(wmLock);
    displayFailed = failed;
    displayFailedWhy = why;
    // A back end installed by platformSetWindowBackend beforehand stays; the one just made is then
    // dropped.
    if (!backend()) backend() = std::move(b);
  });
}

// False when headless by choice: only a display that was named and failed, or one whose connection
// broke, counts as lost.
bool displayLostLocked() {
  return displayFailed || (backend() && backend()->connectionLost());
}

// Lets the back end hand on what was painted while the thread's queue is
// empty; called without the lock.
void backendIdle(std::unique_lock<std::mutex> &lock) {
  // The pointer is used after the lock is released, so the back end has to stay installed while a
  // thread pumps messages.
  WindowBackend *b = backend().get();
  if (!b) return;
  lock.unlock();
  b->queueIdle();
  lock.lock();
}

// Copies the part of a window's surface (and of its visible children, drawn
// over it) inside clip into out, whose first pixel is the point
// (frame.left, frame.top); all in the coordinates of the top-level window,
// where w's surface starts at (dx, dy).  The lock is held.
void composeLocked(HWND w, int dx, int dy, const RECT &clip, const RECT &frame, uint32_t *out,
                   int stride) {
  // The window's surface placed in top-level coordinates. Whatever falls outside clip is cut
  // before any row is copied, so neither out nor the surface is indexed out of range.
  RECT own = {dx, dy, dx + w->surface.width(), dy + w->surface.height()};
  RECT r = rectIntersection(own, clip);
  if (rectIsEmpty(r)) return;
  // Columns count from frame.left in out and from dx in the surface. With frame.left 10, dx 12 and
  // r.left 15, column 3 of the surface goes to column 5 of out.
  for (int y = r.top; y < r.bottom; ++y)
    memcpy(out + static_cast<size_t>(y - frame.top) * stride + (r.left - frame.left),
           w->surface.row(y - dy) + (r.left - dx),
           static_cast<size_t>(r.right - r.left) * sizeof(uint32_t));
  POINT o = clientOriginLocked(w);
  RECT client = clientRectLocked(w);
  OffsetRect(&client, dx + o.x, dy + o.y);
  // Children are confined to the client area, so they cannot cover the border or the bars, and to
  // what this call was allowed to draw. The clip therefore narrows at each level.
  RECT inside = rectIntersection(client, r);
  if (rectIsEmpty(inside)) return;
  // Drawn from first to last, so a later sibling overwrites an earlier one.
  for (HWND c : w->children) {
    if (c->destroying || !(c->style & WS_VISIBLE)) continue;
    composeLocked(c, dx + o.x + c->rect.left, dy + o.y + c->rect.top, inside, frame, out, stride);
  }
}

// Takes a window and its subtree down: WM_DESTROY to the window, then the children in full, then
// WM_NCDESTROY as its last message, then the record. Each message runs code that may change the
// tree, so the window is looked up again after each step.
void destroyTree(HWND w) {
  {
    std::lock_guard<std::mutex> g(wmLock);
    if (!liveLocked(w) || w->tearingDown) return;
    // Set before the first message, so a second call made from inside WM_DESTROY does nothing.
    w->tearingDown = true;
  }
  sendMessage(w, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> g(wmLock);
    if (!liveLocked(w)) return;
    // A copy, because each child's own teardown removes it from w->children and would upset a loop
    // over the original.
    children = w->children;
  }
  for (HWND c : children) destroyTree(c);
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> g(wmLock);
    if (!liveLocked(w)) return;
    proc = w->proc;
  }
  callProc(w, proc, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::mutex> g(wmLock);
  timers().erase(std::remove_if(timers().begin(), timers().end(),
                                [w](const Timer &t) { return t.window == w; }),
                 timers().end());
  if (focusWindow == w) focusWindow = nullptr;
  if (captureWindow == w) captureWindow = nullptr;
  // Membership is tested before the parent's list is touched, since the parent's record may
  // already be gone.
  if (w->parent && liveWindows().count(w->parent)) {
    auto &sib = w->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  }
  // Children still attached, for instance ones added after the copy was taken, lose their parent
  // pointer so that it does not point to freed memory.
  for (HWND c : w->children)
    if (liveWindows().count(c)) c->parent = nullptr;
  // From here on liveLocked refuses the handle; this must come before the delete.
  liveWindows().erase(w);
  // Messages still posted to it are dropped now: a window made later at the
  // same address must not receive them.
  auto owner = queues().find(w->thread);
  if (owner != queues().end()) {
    auto &posted = owner->second->posted;
    posted.erase(
        std::remove_if(posted.begin(), posted.end(), [w](const MSG &m) { return m.hwnd == w; }),
        posted.end());
  }
  // The back end is told while the record still exists and the lock is held. Children are not
  // reported, as it knows only top-level windows.
  if (backend() && !w->parent) backend()->windowDestroyed(w);
  delete w;
}

}  // namespace

// ---- windows ------------------------------------------------------------------------

std::string platformDisplayFailure() {
  std::lock_guard<std::mutex> g(wmLock);
  // A display that never opened comes first; without a reason of its own it gets a general
  // sentence, so that callers can take an empty string to mean no failure.
  if (displayFailed)
    return displayFailedWhy.empty() ? "the display could not be opened" : displayFailedWhy;
  return backend() ? backend()->lostReason() : std::string();
}

// Returns the size needed with the terminating zero, or 0 when there is no failure. The text is
// written whole or not at all: a reason of 30 characters needs 31 bytes, and with a buffer of 30
// the call writes nothing and returns 31. A null buffer just asks for the size.
size_t TVV_GetDisplayError(char *buffer, size_t bufferSize) {
  const std::string why = platformDisplayFailure();
  if (why.empty()) return 0;
  if (buffer && bufferSize > why.size()) memcpy(buffer, why.c_str(), why.size() + 1);
  return why.size() + 1;
}

void platformSetWindowBackend(std::unique_ptr<WindowBackend> b) {
  std::unique_ptr<WindowBackend> old;
  {
    std::lock_guard<std::mutex> g(wmLock);
    if (!b && !backendHeld) return;  // headless already; the unload makes nothing
    old = std::move(backend());
    backend() = std::move(b);
    // A failure noted for an earlier display would otherwise keep making GetMessageA fail after a
    // new back end is installed.
    displayFailed = false;
  }
  // The old one goes without the lock: its display thread may be waiting
  // for it.
  old.reset();
}

bool platformWindowsAreShown() {
  std::lock_guard<std::mutex> g(wmLock);
  return backend() != nullptr;
}

bool platformCopyWindowPixels(HWND window, const RECT &rect, uint32_t *out, int stride) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  // stride counts pixels, not bytes, and must be at least the rectangle's width, or rows would
  // overlap.
  if (!w || w->parent || !out || stride < rect.right - rect.left) return false;
  // Cleared first, because composeLocked writes only where a surface lies; the rest has to read as
  // 0.
  for (int y = rect.top; y < rect.bottom; ++y)
    memset(out + static_cast<size_t>(y - rect.top) * stride, 0,
           static_cast<size_t>(std::max(0L, static_cast<long>(rect.right - rect.left))) *
               sizeof(uint32_t));
  composeLocked(w, 0, 0, rect, rect, out, stride);
  return true;
}

void platformWindowPixelsChanged(HWND window, const RECT &changed) {
  std::lock_guard<std::mutex> g(wmLock);
  if (HWND w = liveLocked(window)) notifyBackend(w, changed);
}

HWND platformMouseTarget(HWND window, POINT point, POINT *client) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND top = liveLocked(window);
  if (!top || top->parent) return nullptr;
  POINT screen = {top->rect.left + point.x, top->rect.top + point.y};
  // A live capture window takes the input wherever the point is, so *client can then lie outside
  // its client area or be negative.
  HWND target = liveLocked(captureWindow);
  if (!target) {
    // The deepest visible child under the point; later children lie on top.
    target = top;
    POINT p = point;  // in target's window coordinates
    // Each round goes down one level. The search runs from the last child, so the topmost sibling
    // under the point wins. For a bordered window, the point (31, 41) is (30, 40) in its client
    // area; a child at (10, 20) then gets (20, 20) in its own coordinates.
    for (bool deeper = true; deeper;) {
      deeper = false;
      POINT o = clientOriginLocked(target);
      POINT inClient = {p.x - o.x, p.y - o.y};
      for (auto it = target->children.rbegin(); it != target->children.rend(); ++it) {
        HWND c = *it;
        if (c->destroying || !(c->style & WS_VISIBLE)) continue;
        if (inClient.x >= c->rect.left && inClient.x < c->rect.right && inClient.y >= c->rect.top &&
            inClient.y < c->rect.bottom) {
          p = {inClient.x - c->rect.left, inClient.y - c->rect.top};
          target = c;
          deeper = true;
          break;
        }
      }
    }
  }
  // One disabled window anywhere up the chain blocks the input; it is not passed on to a parent.
  for (HWND c = target; c; c = c->parent)
    if (c->style & WS_DISABLED) return nullptr;
  POINT o = clientToScreenLocked(target);
  if (client) *client = {screen.x - o.x, screen.y - o.y};
  return target;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  WNDCLASSA cls;
  if (!className || !GetClassInfoA(instance, className, &cls)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  if (parent && !liveWindow(parent)) {
    failBadWindow();
    return nullptr;
  }
  // The default for x sets y as well, and the default for the width sets the height as well; the
  // values passed for y and height are then ignored.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  // Negative sizes become 0 and large ones stop at the surface's limit, so rect and the surface
  // are sized alike.
  width = std::clamp(width, 0, Surface::kMaxSide);
  height = std::clamp(height, 0, Surface::kMaxSide);
  HWND w = new HWND__;
  w->proc = cls.lpfnWndProc;
  w->cls = cls;
  // The pointer refers to the class table's storage, which can be reused after UnregisterClassA.
  // The window works from its own copy of the rest of the record.
  w->cls.lpszClassName = nullptr;
  w->style = style;
  w->exStyle = exStyle;
  // The creating thread owns the window: it receives its messages and is the only one
  // DestroyWindow accepts.
  w->thread = myQueue()->id;
  w->rect = {x, y, x + width, y + height};
  // For a child window the menu argument carries the control id that GetDlgItem looks for.
  w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
  if (windowName) w->text = windowName;
  // If no memory can be had for the pixels, the window gets an empty surface and lives on without
  // them; code that draws checks against the surface's size.
  if (!w->surface.resize(width, height, 0)) w->surface.resize(0, 0);
  // Only a window without a parent brings up a display. Called before the lock is taken, since it
  // locks on its own.
  if (!parent) chooseBackendFromEnvironment();
  {
    std::lock_guard<std::mutex> g(wmLock);
    w->parent = parent;
    if (parent) parent->children.push_back(w);
    // It must be in the set before the first message, or sendMessage would refuse the handle.
    // Being appended to the parent's list, it starts on top of its siblings.
    liveWindows().insert(w);
    if (backend() && !parent) backend()->windowCreated(w);
  }
  // The members follow the order of the Win32 structure: height before width, and y before x.
  CREATESTRUCTA cs = {
      param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName, className, exStyle};
  LPARAM lp = reinterpret_cast<LPARAM>(&cs);
  sendMessage(w, WM_NCCREATE, 0, lp);
  // A procedure that answers -1 cancels the creation; the window is then taken down through the
  // usual teardown, and the caller gets null.
  if (sendMessage(w, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(w);
    return nullptr;
  }
  // The procedure may have destroyed the window while it handled WM_CREATE.
  if (!liveWindow(w)) return nullptr;
  sendSize(w);
  {
    std::lock_guard<std::mutex> g(wmLock);
    if (!liveLocked(w)) return nullptr;
    invalidateAllLocked(w, true);
    // Reported only now, after the procedure has seen WM_CREATE and WM_SIZE and the first paint is
    // noted.
    if (backend() && !parent && (style & WS_VISIBLE)) backend()->windowShown(w, true);
  }
  return w;
}

BOOL DestroyWindow(HWND window) {
  DWORD me = myQueue()->id;
  {
    std::lock_guard<std::mutex> g(wmLock);
    HWND w = liveLocked(window);
    if (!w) return failBadWindow();
    if (w->thread != me) {
      SetLastError(5);  // access denied: only the owner thread destroys
      return FALSE;
    }
    if (w->tearingDown) return TRUE;  // called again from its own WM_DESTROY
    // The focus goes with any window of the subtree, without WM_KILLFOCUS, before the first
    // WM_DESTROY is sent.
    if (focusWindow && isDescendantLocked(focusWindow, window)) focusWindow = nullptr;
  }
  destroyTree(window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  return liveWindow(window) != nullptr;
}

// Null has two meanings: a top-level window leaves the last error alone, a dead handle sets it.
HWND GetParent(HWND window) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) {
    failBadWindow();
    return nullptr;
  }
  return w->parent;
}

HWND SetParent(HWND window, HWND parent) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  // The window itself and its descendants are refused as parents: a ring in the tree would make
  // each walk up the parents endless.
  if (!w || (parent && !liveLocked(parent)) || (parent && isDescendantLocked(parent, w))) {
    failBadWindow();
    return nullptr;
  }
  HWND old = w->parent;
  if (old)
    old->children.erase(std::remove(old->children.begin(), old->children.end(), w),
                        old->children.end());
  // A null parent makes the window top-level. With a new parent it goes on top of the siblings
  // there.
  w->parent = parent;
  if (parent) parent->children.push_back(w);
  return old;
}

// Zero can be a stored value as well as a failure; only the last error tells them apart.
LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) {
    failBadWindow();
    return 0;
  }
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->exStyle);
    case GWL_ID:
      return w->id;
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

// Returns the value replaced. Changing a style here sets bits and nothing more: no message, no
// repaint and no call to the back end.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) {
    failBadWindow();
    return 0;
  }
  LONG_PTR old;
  switch (index) {
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWL_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // Zero is ignored, so a window is not left without the procedure it had.
      if (value) w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG GetWindowLongA(HWND window, int index) {
  return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!liveWindow(window)) return failBadWindow();
  // Sent as a message so that a window's procedure can handle the text itself; DefWindowProcA
  // stores it in the record.
  return static_cast<BOOL>(sendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
  if (!liveWindow(window)) return failBadWindow();
  if (!buffer || size <= 0) return 0;
  return static_cast<int>(
      sendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

BOOL GetClientRect(HWND window, RECT *rect) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  if (!rect) return FALSE;
  *rect = clientRectLocked(w);
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT *rect) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  if (!rect) return FALSE;
  // A child's rect counts from its parent's client area, so that area's screen position is added;
  // a top-level rect is already in screen coordinates.
  POINT o = w->parent ? clientToScreenLocked(w->parent) : POINT{0, 0};
  *rect = {w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT *point) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  if (!point) return FALSE;
  POINT o = clientToScreenLocked(w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT *point) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  if (!point) return FALSE;
  POINT o = clientToScreenLocked(w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// The window to insert after is ignored: without SWP_NOZORDER a child goes to the top of its
// siblings. The work is done under the lock, and WM_SIZE is sent after it.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  bool sized = false;
  RECT screen;
  {
    std::lock_guard<std::mutex> g(wmLock);
    HWND w = liveLocked(window);
    if (!w) return failBadWindow();
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      // Right and bottom are shifted first, while left and top still hold the old position. (10,
      // 10, 110, 60) moved to (30, 40) becomes (30, 40, 130, 90).
      r.right += x - r.left;
      r.bottom += y - r.top;
      r.left = x;
      r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      width = std::clamp(width, 0, Surface::kMaxSide);
      height = std::clamp(height, 0, Surface::kMaxSide);
      sized = width != r.right - r.left || height != r.bottom - r.top;
      r.right = r.left + width;
      r.bottom = r.top + height;
    }
    // A child that moves or shrinks uncovers its parent where it was; one
    // raised to the top goes last among its siblings, drawn over them.
    if (w->parent && !EqualRect(&w->rect, &r)) {
      notifyParentAreaLocked(w, w->rect);
      notifyParentAreaLocked(w, r);
    }
    if (w->parent && !(flags & SWP_NOZORDER)) {
      auto &siblings = w->parent->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
      siblings.push_back(w);
      notifyParentAreaLocked(w, r);
    }
    w->rect = r;
    if (sized) {
      if (!w->surface.resize(r.right - r.left, r.bottom - r.top, 0)) w->surface.resize(0, 0);
      w->frameDirty = true;
      // The old region was cut to the old client area; the whole new area is marked instead.
      w->update.clear();
      invalidateAllLocked(w, true);
    }
    screen = r;
    if (backend() && !w->parent) backend()->windowMoved(w, screen);
  }
  // Only a real change of size sends WM_SIZE; a move alone sends no message.
  if (sized) sendSize(window);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ShowWindow(HWND window, int command) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  bool was = (w->style & WS_VISIBLE) != 0;
  // Each command other than SW_HIDE simply shows the window; there is no minimized or maximized
  // state.
  bool show = command != SW_HIDE;
  if (show)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~static_cast<DWORD>(WS_VISIBLE);
  if (show && !was) {
    w->frameDirty = true;
    invalidateAllLocked(w, true);
  }
  // A child that goes uncovers its parent's pixels there.
  if (!show && was && w->parent) notifyParentAreaLocked(w, w->rect);
  if (backend() && !w->parent && show != was) backend()->windowShown(w, show);
  // The answer is whether the window was visible before, not whether the call worked.
  return was;
}

BOOL IsWindowVisible(HWND window) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  return w && visibleLocked(w);
}

// Paints at once by sending WM_PAINT past the queue. With nothing to update, or while hidden, it
// sends nothing and still returns TRUE.
BOOL UpdateWindow(HWND window) {
  bool paint;
  {
    std::lock_guard<std::mutex> g(wmLock);
    HWND w = liveLocked(window);
    if (!w) return failBadWindow();
    paint = !w->update.empty() && visibleLocked(w);
  }
  if (paint) sendMessage(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool was;
  {
    std::lock_guard<std::mutex> g(wmLock);
    HWND w = liveLocked(window);
    if (!w) return failBadWindow();
    was = !(w->style & WS_DISABLED);
    if (enable)
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
      w->style |= WS_DISABLED;
  }
  // Sent only when the state changes, and after the lock is released.
  if (was != (enable != 0)) sendMessage(window, WM_ENABLE, enable != 0, 0);
  return !was;  // nonzero when the window was disabled before
}

BOOL IsWindowEnabled(HWND window) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  return w && !(w->style & WS_DISABLED);
}

// Looks at direct children only and returns the first match from the bottom of the stacking order
// when ids repeat.
HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(dialog);
  if (!w) {
    failBadWindow();
    return nullptr;
  }
  for (HWND c : w->children)
    if (c->id == id && !c->destroying) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  return static_cast<int>(GetWindowLongPtrA(window, GWL_ID));
}

// Every window here belongs to this process, so the process id is a fixed 1, or 0 for a dead
// handle.
DWORD GetWindowThreadProcessId(HWND window, DWORD *processId) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (processId) *processId = w ? 1 : 0;
  return w ? w->thread : 0;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair does the default painting: BeginPaint has the frame and background drawn and
      // empties the update region, so WM_PAINT stops coming.
      if (BeginPaint(window, &ps)) EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      RECT r;
      {
        std::lock_guard<std::mutex> g(wmLock);
        HWND w = liveLocked(window);
        if (!w) return 0;
        brush = w->cls.hbrBackground;
        r = clientRectLocked(w);
      }
      // The 0 tells BeginPaint that nothing was erased, and it leaves fErase set for the caller.
      if (!brush) return 0;
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      return 1;
    }
    case WM_NCPAINT: {
      // The border and the scroll-bar areas in the button face colour.
      Region frame;
      {
        std::lock_guard<std::mutex> g(wmLock);
        HWND w = liveLocked(window);
        if (!w) return 0;
        frame.setRect({0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top});
        RECT c = clientRectLocked(w);
        POINT o = clientOriginLocked(w);
        OffsetRect(&c, o.x, o.y);
        // What remains is the border and the bar areas. When there are neither, the region is
        // empty and nothing is filled.
        frame.subtract(c);
      }
      // Made after the block ends, because making a window DC takes wmLock.
      HDC dc = GetWindowDC(window);
      if (!dc) return 0;
      HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
      for (const RECT &r : frame.rects()) FillRect(dc, &r, face);
      DeleteObject(face);
      ReleaseDC(window, dc);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_SETTEXT: {
      std::lock_guard<std::mutex> g(wmLock);
      HWND w = liveLocked(window);
      if (!w) return FALSE;
      // A null text empties the title.
      w->text = lParam ? reinterpret_cast<const char *>(lParam) : "";
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard<std::mutex> g(wmLock);
      HWND w = liveLocked(window);
      if (!w || wParam == 0 || !lParam) return 0;
      // One place is kept for the terminator, and the count returned leaves it out: "hello" into a
      // buffer of 4 gives "hel" and returns 3.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
      memcpy(reinterpret_cast<char *>(lParam), w->text.data(), n);
      reinterpret_cast<char *>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> g(wmLock);
      HWND w = liveLocked(window);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    default:
      return 0;
  }
}

// ---- messages ---------------------------------------------------------------------------

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return sendMessage(window, message, wParam, lParam);
}

// Queues the message on the thread that owns the window, or on the calling thread when window is
// null, and returns without waiting. Fails for a dead window or when the owner thread has exited.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD me = myQueue()->id;  // made before the lock is taken
  std::lock_guard<std::mutex> g(wmLock);
  DWORD thread = me;
  if (window) {
    HWND w = liveLocked(window);
    if (!w) return failBadWindow();
    thread = w->thread;
  }
  auto q = queues().find(thread);
  if (q == queues().end()) return failBadWindow();
  q->second->posted.push_back(
      PostedMessage({window, message, wParam, lParam, static_cast<DWORD>(nowLocked()), cursorPos}));
  q->second->wake.notify_all();
  return TRUE;
}

// A thread has a queue only after its first call that needs one, such as GetCurrentThreadId; until
// then, and after it exits, the post fails.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> g(wmLock);
  auto q = queues().find(threadId);
  if (q == queues().end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  q->second->posted.push_back(PostedMessage(
      {nullptr, message, wParam, lParam, static_cast<DWORD>(nowLocked()), cursorPos}));
  q->second->wake.notify_all();
  return TRUE;
}

// Affects the calling thread only. Calling it again before WM_QUIT is taken replaces the exit
// code.
void PostQuitMessage(int exitCode) {
  ThreadQueue *q = myQueue();
  std::lock_guard<std::mutex> g(wmLock);
  q->quit = true;
  q->quitCode = exitCode;
  q->wake.notify_all();
}

// Returns 1 for a message, 0 for WM_QUIT and -1 for an error, so a loop that tests only for
// nonzero would run on after a failure.
BOOL GetMessageA(MSG *msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg || (window && !liveWindow(window))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  ThreadQueue *q = myQueue();
  std::unique_lock<std::mutex> lock(wmLock);
  bool idle = false;
  while (!nextMessage(lock, q, msg, window, filterMin, filterMax, true)) {
    // Looked at only when nothing is waiting, so messages already queued are still handed out
    // after the display is lost.
    if (displayLostLocked()) {
      SetLastError(ERROR_CONNECTION_ABORTED);
      return -1;
    }
    // The first empty round lets the back end take the finished frame, which drops the lock. The
    // queue is then searched again, as a message may have come in meanwhile and its wake would
    // have been missed; only a second empty round waits.
    if (!idle && backend()) {
      backendIdle(lock);
      idle = true;
      continue;
    }
    idle = false;
    uint64_t due = nextTimerDue(q);
    // With the manual clock, time moves only through platformAdvanceClock, which wakes all queues,
    // so a timed wait would serve no purpose.
    if (manualClock || due == UINT64_MAX) {
      q->wake.wait(lock);
    } else {
      uint64_t now = nowLocked();
      // Waits until the next timer: due at 1500 with the clock at 1350 means 150 ms, and an
      // overdue timer means no wait. Any wake leads back to a full search.
      q->wake.wait_for(lock, std::chrono::milliseconds(due > now ? due - now : 0));
    }
  }
  return msg->message != WM_QUIT;
}

// Does not wait. WM_QUIT is reported as TRUE like other messages, so the caller has to check for
// it.
BOOL PeekMessageA(MSG *msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  if (!msg) return FALSE;
  ThreadQueue *q = myQueue();
  std::unique_lock<std::mutex> lock(wmLock);
  if (nextMessage(lock, q, msg, window, filterMin, filterMax, (remove & PM_REMOVE) != 0))
    return TRUE;
  backendIdle(lock);
  return FALSE;
}

namespace {

// The character of a key on the US layout with the thread's Shift and Ctrl
// state; 0 for a key that types none.
char16_t usLayoutCharacter(WPARAM key, bool shift, bool ctrl) {
  static const struct {
    int key;
    char plain, shifted;
  } kSymbols[] = {{0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'},  {0xBD, '-', '_'},
                  {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'},  {0xDB, '[', '{'},
                  {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}, {0x6A, '*', '*'},
                  {0x6B, '+', '+'},  {0x6D, '-', '-'}, {0x6E, '.', '.'},  {0x6F, '/', '/'}};
  int k = static_cast<int>(key);
  // These keys type their own key code, with or without Shift and Ctrl.
  if (k == VK_BACK || k == VK_TAB || k == VK_RETURN || k == VK_ESCAPE)
    return static_cast<char16_t>(k);
  if (ctrl) {
    // Ctrl with a letter types its control character.
    if (k >= 'A' && k <= 'Z') return static_cast<char16_t>(k - 'A' + 1);
    return 0;
  }
  if (k == VK_SPACE) return u' ';
  if (k >= 'A' && k <= 'Z') return static_cast<char16_t>(shift ? k : k - 'A' + 'a');
  // The string is indexed by the digit: Shift+2 takes index 2, which is '@'.
  if (k >= '0' && k <= '9') return static_cast<char16_t>(shift ? ")!@#$%^&*("[k - '0'] : k);
  if (k >= 0x60 && k <= 0x69) return static_cast<char16_t>('0' + k - 0x60);  // number pad
  for (const auto &s : kSymbols)
    if (s.key == k) return static_cast<char16_t>(shift ? s.shifted : s.plain);
  return 0;
}

// Tells whether the MSG given to TranslateMessage is the key press last taken from the queue, so
// that the display's text is not given to some other key press.
bool sameMessage(const MSG &a, const MSG &b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam &&
         a.lParam == b.lParam && a.time == b.time;
}

}  // namespace

BOOL TranslateMessage(const MSG *msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  ThreadQueue *q = myQueue();
  std::lock_guard<std::mutex> g(wmLock);
  std::u16string text;
  // The text of the display's own keyboard layout wins, even when it is empty: such a key types
  // nothing and must not fall back to the US table.
  if (q->lastKey.hasText && sameMessage(q->lastKey, *msg)) {
    text = q->lastKey.text;
  } else {
    bool shift = (q->keyState[VK_SHIFT] & 0x80) != 0;
    bool ctrl = (q->keyState[VK_CONTROL] & 0x80) != 0;
    // Ctrl with Alt is no character on this layout.
    bool alt = (q->keyState[VK_MENU] & 0x80) != 0;
    char16_t c = ctrl && alt ? 0 : usLayoutCharacter(msg->wParam, shift, ctrl);
    if (c) text = c;
  }
  // The characters come next in the queue, before any later input.
  UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // Pushed to the front from last to first, so that "ab" ends up with a ahead of b.
  for (auto c = text.rbegin(); c != text.rend(); ++c)
    q->posted.push_front(PostedMessage(
        {msg->hwnd, message, static_cast<WPARAM>(*c), msg->lParam, msg->time, msg->pt}));
  return TRUE;
}

LRESULT DispatchMessageA(const MSG *msg) {
  if (!msg) return 0;
  // A timer with a callback goes straight to it; the window's procedure does not see the message.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  DWORD me = myQueue()->id;
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> g(wmLock);
    HWND w = liveLocked(msg->hwnd);
    // A window is served only on its own thread; messages for a dead window or another thread's
    // are dropped with 0.
    if (!w || w->thread != me) return 0;
    proc = w->proc;
  }
  LRESULT r = callProc(msg->hwnd, proc, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // A procedure that did not validate its window is not asked again and
    // again: the update region is cleared as DefWindowProc would.
    std::lock_guard<std::mutex> g(wmLock);
    if (HWND w = liveLocked(msg->hwnd)) {
      w->update.clear();
      w->erase = false;
    }
  }
  return r;
}

void platformServeSentMessages() {
  ThreadQueue *q = myQueue();
  std::unique_lock<std::mutex> lock(wmLock);
  while (serveOneSent(lock, q)) {
  }
}

// Waits for a condition while still answering messages sent from other threads, which would
// otherwise block for the whole wait. Posted messages stay in the queue. The timeout runs on the
// real clock, even while the layer's clock is manual.
bool platformWaitServingSent(PlatformReadyCheck ready, void *data, DWORD timeout) {
  ThreadQueue *q = myQueue();
  auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(wmLock);
  for (;;) {
    while (serveOneSent(lock, q)) {
    }
    lock.unlock();
    // Called without the lock, so the check may use this layer. It runs at least once, even with a
    // timeout of 0.
    bool done = ready(data);
    lock.lock();
    if (done) return true;
    if (timeout != INFINITE &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout))
      return false;
    // The wait is short because the condition may come true without anything notifying this queue.
    q->wake.wait_for(lock, std::chrono::milliseconds(2));
  }
}

// The layer's own number, counted up from 1, not the operating system's id. The first call on a
// thread makes its queue.
DWORD GetCurrentThreadId() {
  return myQueue()->id;
}

DWORD GetMessageTime() {
  return myQueue()->messageTime;
}

// ---- clock and timers --------------------------------------------------------------------

DWORD GetTickCount() {
  std::lock_guard<std::mutex> g(wmLock);
  // Cut to 32 bits, so it wraps to 0 after about 49.7 days; compare times by subtracting them.
  return static_cast<DWORD>(nowLocked());
}

void platformUseManualClock(bool manual) {
  std::lock_guard<std::mutex> g(wmLock);
  if (manual == manualClock) return;
  // Read before the switch, so the manual clock starts from the current time instead of jumping.
  // Turning it off goes back to real time.
  uint64_t now = nowLocked();
  manualClock = manual;
  if (manual) manualNow = now;
  wakeAllLocked();
}

void platformAdvanceClock(DWORD milliseconds) {
  std::lock_guard<std::mutex> g(wmLock);
  // With the real clock running the step is ignored, and the call only wakes the waiting threads.
  if (manualClock) manualNow += milliseconds;
  wakeAllLocked();
}

// Starts a timer, or restarts the one with the same window and id using the new interval and
// callback. The messages go to the thread that owns the window, whichever thread calls.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  DWORD me = myQueue()->id;
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = nullptr;
  if (window) {
    w = liveLocked(window);
    if (!w) {
      failBadWindow();
      return 0;
    }
  }
  elapse = std::max<UINT>(elapse, 10);  // Windows' shortest interval
  uint64_t due = nowLocked() + elapse;
  DWORD thread = w ? w->thread : me;
  for (Timer &t : timers())
    if (t.window == window && t.id == id && (window || t.thread == thread)) {
      t.interval = elapse;
      t.due = due;
      t.proc = proc;
      // Zero means failure, so a timer with id 0 reports 1.
      return id ? id : 1;
    }
  timers().push_back({window, id, thread, elapse, due, proc});
  if (queues().count(thread)) queues()[thread]->wake.notify_all();
  return id ? id : 1;
}

// Since timer messages are not queued in advance, nextMessage makes none for this timer once its
// entry is gone. Returns FALSE when there was none.
BOOL KillTimer(HWND window, UINT_PTR id) {
  std::lock_guard<std::mutex> g(wmLock);
  auto &list = timers();
  size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Timer &t) { return t.window == window && t.id == id; }),
             list.end());
  return list.size() != before;
}

// ---- painting -----------------------------------------------------------------------------

BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  // A null rectangle means the whole client area.
  invalidateLocked(w, Region(rect ? *rect : clientRectLocked(w)), erase != 0);
  return TRUE;
}

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  // A null handle, or one that platformRegionOf finds no region for, marks the whole client area.
  Region *r = region ? platformRegionOf(region) : nullptr;
  invalidateLocked(w, r ? *r : Region(clientRectLocked(w)), erase != 0);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT *rect) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  if (rect)
    w->update.subtract(*rect);
  else
    w->update.clear();
  // With nothing left to paint, a pending erase is dropped too, or it would apply to some later,
  // unrelated update.
  if (w->update.empty()) w->erase = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT *rect, BOOL) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  if (rect) *rect = w->update.bounds();
  return !w->update.empty();
}

HDC BeginPaint(HWND window, PAINTSTRUCT *paint) {
  if (!paint) return nullptr;
  bool frame;
  {
    std::lock_guard<std::mutex> g(wmLock);
    HWND w = liveLocked(window);
    if (!w) {
      failBadWindow();
      return nullptr;
    }
    frame = w->frameDirty;
    // Cleared before the message goes out, so a nested BeginPaint does not draw the frame again.
    w->frameDirty = false;
  }
  if (frame) sendMessage(window, WM_NCPAINT, 1, 0);
  Region region;
  bool erase;
  {
    // Looked up afresh after WM_NCPAINT, whose handler may have destroyed the window or changed
    // its update region.
    std::lock_guard<std::mutex> g(wmLock);
    HWND w = liveLocked(window);
    if (!w) {
      failBadWindow();
      return nullptr;
    }
    region = w->update;
    // The client area may have shrunk since the region was marked, for example when a scroll bar
    // appeared.
    region.intersect(clientRectLocked(w));
    erase = w->erase;
    // The region passes from the window to the DC as its clip; emptying it here is what keeps
    // nextMessage from making the same WM_PAINT again.
    w->update.clear();
    w->erase = false;
  }
  memset(paint, 0, sizeof(*paint));
  HDC dc = platformCreateWindowDC(window, false, &region);
  if (!dc) return nullptr;
  paint->hdc = dc;
  paint->rcPaint = region.bounds();
  // fErase ends up TRUE only when an erase was due and the handler of WM_ERASEBKGND returned 0,
  // which leaves the background to the caller.
  paint->fErase = TRUE;
  if (erase)
    paint->fErase =
        sendMessage(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  else
    paint->fErase = FALSE;
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT *paint) {
  if (!paint) return FALSE;
  {
    std::lock_guard<std::mutex> g(wmLock);
    HWND w = liveLocked(window);
    if (w) {
      // rcPaint is in client coordinates, and notifyBackend wants window coordinates. The whole
      // rectangle is reported, even where nothing was drawn.
      RECT r = paint->rcPaint;
      POINT o = clientOriginLocked(w);
      OffsetRect(&r, o.x, o.y);
      notifyBackend(w, r);
    }
  }
  // Outside the block, because ReleaseDC reports drawn pixels through a call that takes the lock.
  return ReleaseDC(window, paint->hdc);
}

int ScrollWindowEx(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN update,
                   RECT *updateRect, UINT flags) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) {
    failBadWindow();
    return ERROR;
  }
  // Pixels neither leave nor enter this area: it is the client area cut by both optional
  // rectangles.
  RECT area = clientRectLocked(w);
  if (scroll) area = rectIntersection(area, *scroll);
  if (clip) area = rectIntersection(area, *clip);
  // Starts as the whole area and loses the part that receives moved pixels. A scroll further than
  // the area's size moves nothing and leaves all of it uncovered.
  Region uncovered(area);
  if (!rectIsEmpty(area) && (dx || dy)) {
    // Move the pixels that stay inside the area, in an order that reads each
    // source row and column before it is overwritten.
    POINT o = clientOriginLocked(w);
    // In a 100 by 100 area with dy = -10, the shifted area (0, -10, 100, 90) is cut to (0, 0, 100,
    // 90), and the strip (0, 90, 100, 100) is left uncovered.
    RECT dest = area;
    OffsetRect(&dest, dx, dy);
    dest = rectIntersection(dest, area);
    if (!rectIsEmpty(dest)) {
      int width = dest.right - dest.left;
      int rows = dest.bottom - dest.top;
      for (int k = 0; k < rows; ++k) {
        // Scrolling down copies from the bottom row up, scrolling up from the top row down; the
        // other order would overwrite rows still to be read.
        int y = dy > 0 ? dest.bottom - 1 - k : dest.top + k;
        int sy = y - dy;
        // The surface can be smaller than the window's rect when its memory could not be had; rows
        // outside it are skipped.
        if (y + o.y < 0 || y + o.y >= w->surface.height() || sy + o.y < 0 ||
            sy + o.y >= w->surface.height())
          continue;
        uint32_t *drow = w->surface.row(y + o.y);
        const uint32_t *srow = w->surface.row(sy + o.y);
        int x0 = dest.left + o.x, sx0 = dest.left - dx + o.x;
        if (x0 < 0 || sx0 < 0 || x0 + width > w->surface.width() ||
            sx0 + width > w->surface.width())
          continue;
        // memmove, because in a purely horizontal scroll the source and the target overlap in the
        // same row.
        memmove(drow + x0, srow + sx0, static_cast<size_t>(width) * sizeof(uint32_t));
      }
      RECT moved = dest;
      OffsetRect(&moved, o.x, o.y);
      notifyBackend(w, moved);
      uncovered.subtract(dest);
    }
    // The part of the update region inside the area moves with the pixels.
    Region inside = w->update;
    // Pixels still waiting to be painted have moved, so their marks move too; marks pushed out of
    // the area are dropped, and those outside it stay put.
    inside.intersect(area);
    w->update.subtract(area);
    inside.offset(dx, dy);
    inside.intersect(area);
    w->update.unite(inside);
  } else {
    uncovered.clear();
  }
  // Without SW_INVALIDATE nothing is marked, and the caller has to repaint from the region or
  // rectangle it gets back.
  if (flags & SW_INVALIDATE) invalidateLocked(w, uncovered, (flags & SW_ERASE) != 0);
  if (update)
    if (Region *r = platformRegionOf(update)) *r = uncovered;
  if (updateRect) *updateRect = uncovered.bounds();
  if (uncovered.empty()) return NULLREGION;
  return uncovered.rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip) {
  return ScrollWindowEx(window, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE) !=
         ERROR;
}

// The surface pointer is used after the lock is released, so it is good only while the window
// lives.
bool platformWindowDrawTarget(HWND window, bool wholeWindow, Surface **surface, POINT *origin,
                              Region *area) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return false;
  *surface = &w->surface;
  if (wholeWindow) {
    *origin = {0, 0};
    area->setRect({0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top});
  } else {
    *origin = clientOriginLocked(w);
    area->setRect(clientRectLocked(w));
  }
  return true;
}

// The same rule holds for this pointer: it belongs to the window's record and goes with it.
const Surface *platformWindowSurface(HWND window) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  return w ? &w->surface : nullptr;
}

// ---- scroll bars ----------------------------------------------------------------------------

namespace {

// Keeps the bar consistent: max not below min, the page no longer than the range, and pos where a
// full page still fits. For 0 to 100 with a page of 10 the highest pos is 100 - 9 = 91, so 95
// becomes 91. The 64-bit sums keep a range as wide as int from overflowing.
void clampBar(ScrollBarState &b) {
  if (b.max < b.min) b.max = b.min;
  int64_t span = static_cast<int64_t>(b.max) - b.min + 1;
  if (b.page > span) b.page = static_cast<UINT>(span);
  int64_t top =
      static_cast<int64_t>(b.max) - std::max<int64_t>(static_cast<int64_t>(b.page) - 1, 0);
  if (b.pos > top) b.pos = static_cast<int>(top);
  if (b.pos < b.min) b.pos = b.min;
}

}  // namespace

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> g(wmLock);
    HWND w = liveLocked(window);
    if (!w) return failBadWindow();
    if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // SB_HORZ and SB_VERT serve as indexes into bars, here and in the scroll calls below.
    for (int b = 0; b < 2; ++b) {
      if (bar != SB_BOTH && bar != b) continue;
      if (w->bars[b].shown != (show != 0)) {
        w->bars[b].shown = show != 0;
        changed = true;
      }
    }
    if (changed) {
      w->frameDirty = true;
      if (w->cls.style & (CS_HREDRAW | CS_VREDRAW)) invalidateAllLocked(w, true);
      // Keeps the style bits in step with the bars, so that GetWindowLongA reports what is shown.
      DWORD bits =
          (w->bars[SB_HORZ].shown ? WS_HSCROLL : 0) | (w->bars[SB_VERT].shown ? WS_VSCROLL : 0);
      w->style = (w->style & ~static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL)) | bits;
    }
  }
  // The client area has changed although the window's rect has not, so the procedure is told its
  // new size.
  if (changed) sendSize(window);
  return TRUE;
}

int SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  if (!info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  ScrollBarState &b = w->bars[bar];
  if (info->fMask & SIF_RANGE) {
    b.min = info->nMin;
    b.max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) b.page = info->nPage;
  if (info->fMask & SIF_POS) b.pos = info->nPos;
  // Clamped once after all fields are in, so a new range and a position valid only in it can be
  // set in one call. The return value is the position after clamping.
  clampBar(b);
  b.trackPos = b.pos;
  return b.pos;
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO *info) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  if (!info || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  const ScrollBarState &b = w->bars[bar];
  if (info->fMask & SIF_RANGE) {
    info->nMin = b.min;
    info->nMax = b.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b.page;
  if (info->fMask & SIF_POS) info->nPos = b.pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b.trackPos;
  return TRUE;
}

// The read and the write lock separately, so a change by another thread in between is not
// reflected in the value returned.
int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
  int old = GetScrollPos(window, bar);
  SCROLLINFO si = {sizeof(si), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(window, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND window, int bar) {
  SCROLLINFO si = {sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(window, bar, &si) ? si.nPos : 0;
}

BOOL platformSetScrollTrackPos(HWND window, int bar, int pos) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return failBadWindow();
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  // Works on a copy: the drag position gets the same limits as pos, while pos itself stays until
  // the application sets it.
  ScrollBarState b = w->bars[bar];
  b.pos = pos;
  clampBar(b);
  w->bars[bar].trackPos = b.pos;
  return TRUE;
}

// ---- focus, capture, input state ---------------------------------------------------------------

HWND SetFocus(HWND window) {
  HWND old;
  {
    std::lock_guard<std::mutex> g(wmLock);
    if (window && !liveLocked(window)) {
      failBadWindow();
      return nullptr;
    }
    old = focusWindow;
    if (old == window) return old;
    // Set before the messages go out, so GetFocus already gives the new window inside
    // WM_KILLFOCUS.
    focusWindow = window;
  }
  if (old && liveWindow(old)) sendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  // Checked again, because the handler of WM_KILLFOCUS may have destroyed the window that was to
  // get the focus.
  if (window && liveWindow(window))
    sendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard<std::mutex> g(wmLock);
  return liveLocked(focusWindow);
}

HWND SetCapture(HWND window) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND old = liveLocked(captureWindow);
  // A null or dead handle ends the capture. Unlike ReleaseCapture, this sends no message to the
  // window that had it.
  captureWindow = liveLocked(window);
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard<std::mutex> g(wmLock);
    old = liveLocked(captureWindow);
    captureWindow = nullptr;
  }
  // Sent after the capture is cleared and the lock released, so the handler may take a new
  // capture.
  if (old) sendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<std::mutex> g(wmLock);
  return liveLocked(captureWindow);
}

short GetKeyState(int key) {
  ThreadQueue *q = myQueue();
  std::lock_guard<std::mutex> g(wmLock);
  // Only the sign bit is used: the result is negative while the key is down. There is no toggle
  // bit.
  return (q->keyState[key & 0xFF] & 0x80) ? static_cast<short>(0x8000) : 0;
}

short GetAsyncKeyState(int key) {
  return (asyncKeys[key & 0xFF].load() & 0x80) ? static_cast<short>(0x8000) : 0;
}

BOOL GetCursorPos(POINT *point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> g(wmLock);
  *point = cursorPos;
  return TRUE;
}

// Only moves the recorded position; no mouse message results.
BOOL SetCursorPos(int x, int y) {
  std::lock_guard<std::mutex> g(wmLock);
  cursorPos = {x, y};
  return TRUE;
}

// Entry for input from a display or a test: records the cursor and the asynchronous key state at
// once, then posts the message, which changes the thread's key state only when it is taken.
BOOL platformPostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> g(wmLock);
    HWND w = liveLocked(window);
    if (!w) return failBadWindow();
    if (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) {
      POINT o = clientToScreenLocked(w);
      // Other mouse messages carry client coordinates, which are turned into screen ones here. The
      // wheel's are screen coordinates already, so adding the origin would be wrong.
      if (message != WM_MOUSEWHEEL)
        cursorPos = {o.x + GET_X_LPARAM(lParam), o.y + GET_Y_LPARAM(lParam)};
      if (message == WM_LBUTTONDOWN) asyncKeys[VK_LBUTTON] = 0x80;
      if (message == WM_LBUTTONUP) asyncKeys[VK_LBUTTON] = 0;
      if (message == WM_RBUTTONDOWN) asyncKeys[VK_RBUTTON] = 0x80;
      if (message == WM_RBUTTONUP) asyncKeys[VK_RBUTTON] = 0;
    } else if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
      asyncKeys[wParam & 0xFF] = 0x80;
    } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
      asyncKeys[wParam & 0xFF] = 0;
    }
  }
  // After the block, because PostMessageA takes the lock itself.
  return PostMessageA(window, message, wParam, lParam);
}

BOOL platformPostKeyInput(HWND window, UINT message, WPARAM key, LPARAM keyData,
                          const char16_t *text) {
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN)
    return platformPostInput(window, message, key, keyData);
  PostedMessage m;
  // A null text means the display gave none, and TranslateMessage uses the US table; an empty one
  // means the key types nothing.
  m.hasText = text != nullptr;
  if (text) m.text = text;
  {
    std::lock_guard<std::mutex> g(wmLock);
    HWND w = liveLocked(window);
    if (!w) return failBadWindow();
    asyncKeys[key & 0xFF] = 0x80;
    auto q = queues().find(w->thread);
    if (q == queues().end()) return failBadWindow();
    // Assigns only the MSG part, so the text set above is kept.
    static_cast<MSG &>(m) = {window,   message, key, keyData, static_cast<DWORD>(nowLocked()),
                             cursorPos};
    q->second->posted.push_back(std::move(m));
    q->second->wake.notify_all();
  }
  return TRUE;
}

namespace {

// The display's screen size when a back end shows the windows, else the
// layer's own.
void screenSize(int *width, int *height) {
  std::lock_guard<std::mutex> g(wmLock);
  // An answer that is not positive in both directions is treated like none, and both values are
  // replaced so they always belong together.
  if (!backend() || !backend()->screenSize(width, height) || *width <= 0 || *height <= 0) {
    *width = kScreenWidth;
    *height = kScreenHeight;
  }
}

}  // namespace

int GetSystemMetrics(int index) {
  int width, height;
  switch (index) {
    case SM_CXSCREEN:
      screenSize(&width, &height);
      return width;
    case SM_CYSCREEN:
      screenSize(&width, &height);
      return height;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return kScrollBarSize;
    case SM_CXBORDER:
    case SM_CYBORDER:
      // Matches borderOf, which makes a border one pixel wide.
      return 1;
    default:
      return 0;
  }
}

// Only the work area is supported: the screen less a strip at the bottom, 1920 by 1040 when
// headless. The height stays at least 1 on a very small screen.
BOOL SystemParametersInfoA(UINT action, UINT, LPVOID value, UINT) {
  if (action != SPI_GETWORKAREA || !value) return FALSE;
  int width, height;
  screenSize(&width, &height);
  *static_cast<RECT *>(value) = {0, 0, width, std::max(height - kTaskBarHeight, 1)};
  return TRUE;
}

// Copies the window's own surface, without its children, as 24-bit rows from top to bottom.
// Returns the bytes needed, so a call with a null buffer gives the size; a buffer that is too
// small gives 0, though width and height are filled in by then.
size_t TVV_ReadWindowSurface(HWND window, void *buffer, size_t bufferSize, int *width,
                             int *height) {
  std::lock_guard<std::mutex> g(wmLock);
  HWND w = liveLocked(window);
  if (!w) return 0;
  const Surface &s = w->surface;
  // Each row is rounded up to a multiple of 4 bytes: 5 pixels are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes with one of padding.
  size_t rowBytes = ((static_cast<size_t>(s.width()) * 24 + 31) / 32) * 4;
  size_t total = rowBytes * static_cast<size_t>(s.height());
  if (width) *width = s.width();
  if (height) *height = s.height();
  if (!buffer) return total;
  if (bufferSize < total) return 0;
  uint8_t *out = static_cast<uint8_t *>(buffer);
  for (int y = 0; y < s.height(); ++y) {
    uint8_t *d = out + rowBytes * static_cast<size_t>(y);
    const uint32_t *src = s.row(y);
    for (int x = 0; x < s.width(); ++x, d += 3) {
      // A pixel is a 0x00RRGGBB word, so the bytes go out as blue, green, red.
      d[0] = static_cast<uint8_t>(src[x]);
      d[1] = static_cast<uint8_t>(src[x] >> 8);
      d[2] = static_cast<uint8_t>(src[x] >> 16);
    }
    // The padding is zeroed, so equal surfaces give equal bytes and nothing left in the buffer
    // shows through.
    memset(d, 0, rowBytes - static_cast<size_t>(s.width()) * 3);
  }
  return total;
}
