// The process's clipboard: one owner at a time, one item per format.  Text
// formats hold memory blocks, CF_BITMAP a bitmap; emptying frees them.
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/windows/WinClipboard.h"
#include "platform/gdi/WinGdi.h"
#include "platform/testing/PlatformTesting.h"
#include "tavi_window.h"

namespace {

// Keeps zero-filled memory blocks and the clipboard that holds them as one process-wide state. A
// block's address is its handle, honoured only while it is in the live set. Blocks pass from
// GlobalAlloc through SetClipboardData into a map by format, and replacing or emptying frees them.
// Changing the content needs an open clipboard; reading it does not. The public functions take
// clipLock, which is not recursive, so the helpers expect it held and must not call them.
struct MemoryBlock {
  std::vector<unsigned char> bytes;
  int locks = 0;
};

std::mutex clipLock;
std::unordered_set<MemoryBlock *> &liveBlocks() {
  // Allocated once and never deleted, so it stays usable while static objects are destroyed at
  // exit.
  static auto *set = new std::unordered_set<MemoryBlock *>;
  return *set;
}
std::map<UINT, HANDLE> &items() {
  static auto *map = new std::map<UINT, HANDLE>;
  return *map;
}
bool isOpen = false;
HWND openedBy = nullptr;
DWORD sequence = 0;  // counts the changes of the clipboard's content
int failOpens = 0;

// Looks the address up before anything dereferences it, so a freed or foreign handle gives null.
MemoryBlock *block(HANDLE h) {
  auto *b = static_cast<MemoryBlock *>(h);
  return b && liveBlocks().count(b) ? b : nullptr;
}

void freeItem(UINT format, HANDLE h) {
  if (format == CF_BITMAP) {
    DeleteObject(h);
  } else if (MemoryBlock *b = block(h)) {
    liveBlocks().erase(b);
    delete b;
  }
}

}  // namespace

HANDLE GlobalAlloc(UINT, size_t bytes) {
  if (bytes > (size_t{1} << 31)) return nullptr;
  auto *b = new (std::nothrow) MemoryBlock;
  if (!b) return nullptr;
  try {
    // A request for 0 bytes gets one, and GlobalSize then reports 1.
    b->bytes.assign(bytes ? bytes : 1, 0);
  } catch (const std::bad_alloc &) {
    delete b;
    return nullptr;
  }
  std::lock_guard<std::mutex> g(clipLock);
  liveBlocks().insert(b);
  return b;
}

LPVOID GlobalLock(HANDLE h) {
  std::lock_guard<std::mutex> g(clipLock);
  MemoryBlock *b = block(h);
  if (!b) return nullptr;
  ++b->locks;
  return b->bytes.data();
}

BOOL GlobalUnlock(HANDLE h) {
  std::lock_guard<std::mutex> g(clipLock);
  MemoryBlock *b = block(h);
  if (!b || b->locks == 0) return FALSE;
  // TRUE means still locked: after two locks, the first unlock returns TRUE and the second FALSE.
  return --b->locks > 0;
}

HANDLE GlobalFree(HANDLE h) {
  std::lock_guard<std::mutex> g(clipLock);
  MemoryBlock *b = block(h);
  if (!b) return h;
  liveBlocks().erase(b);
  delete b;
  return nullptr;
}

size_t GlobalSize(HANDLE h) {
  std::lock_guard<std::mutex> g(clipLock);
  MemoryBlock *b = block(h);
  return b ? b->bytes.size() : 0;
}

BOOL OpenClipboard(HWND owner) {
  std::lock_guard<std::mutex> g(clipLock);
  if (failOpens > 0) {
    --failOpens;
    return FALSE;
  }
  // The same owner may open again, but opens are not counted: one CloseClipboard ends them all.
  if (isOpen && openedBy != owner) return FALSE;
  isOpen = true;
  openedBy = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard<std::mutex> g(clipLock);
  if (!isOpen) return FALSE;
  isOpen = false;
  openedBy = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  std::lock_guard<std::mutex> g(clipLock);
  if (!isOpen) return FALSE;
  for (auto &item : items()) freeItem(item.first, item.second);
  items().clear();
  ++sequence;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  std::lock_guard<std::mutex> g(clipLock);
  if (!isOpen || !data) return nullptr;
  if (format != CF_BITMAP && !block(data)) return nullptr;
  auto old = items().find(format);
  // Setting the handle already stored must not free it, or the map would keep a dangling one.
  if (old != items().end() && old->second != data) freeItem(format, old->second);
  items()[format] = data;
  ++sequence;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  std::lock_guard<std::mutex> g(clipLock);
  auto it = items().find(format);
  return it == items().end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::lock_guard<std::mutex> g(clipLock);
  return items().count(format) != 0;
}

DWORD GetClipboardSequenceNumber() {
  std::lock_guard<std::mutex> g(clipLock);
  return sequence;
}

void platformFailClipboardOpens(int n) {
  std::lock_guard<std::mutex> g(clipLock);
  failOpens = n;
}

// A null buffer asks for the size. With a 6-byte block that returns 6, while a 5-byte buffer
// returns 0 and receives nothing.
size_t TVV_ReadClipboard(UINT format, void *buffer, size_t bufferSize) {
  std::lock_guard<std::mutex> g(clipLock);
  auto it = items().find(format);
  if (it == items().end() || format == CF_BITMAP) return 0;
  MemoryBlock *b = block(it->second);
  if (!b) return 0;
  if (!buffer) return b->bytes.size();
  if (bufferSize < b->bytes.size()) return 0;
  memcpy(buffer, b->bytes.data(), b->bytes.size());
  return b->bytes.size();
}
