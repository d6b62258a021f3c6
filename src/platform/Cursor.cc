// Cursors: the shared system cursors, and cursors loaded from the library's
// resources, which belong to the caller until DestroyCursor.  Both live in
// fixed tables of plain data, usable from the library's load and unload code
// at any point of process start and exit.
#include "platform/WinUser.h"

#include <atomic>
#include <mutex>

struct HCURSOR__ {
  int id;
  bool system;
  bool used;  // a resource cursor's slot is taken
};

namespace {

// The system cursors the library asks for; each is one shared record.
HCURSOR__ systemCursors[] = {
    {32512, true, true},  // arrow
    {32513, true, true},  // I-beam
    {32514, true, true},  // wait
    {32515, true, true},  // cross
    {32516, true, true},  // up arrow
    {32642, true, true},  // size NW-SE
    {32643, true, true},  // size NE-SW
    {32644, true, true},  // size WE
    {32645, true, true},  // size NS
    {32646, true, true},  // size all
    {32648, true, true},  // no
    {32649, true, true},  // hand
    {32650, true, true},  // app starting
};

const int RT_GROUP_CURSOR_ID = 12;
const int kMaxOwnCursors = 64;

std::mutex cursorMutex;
HCURSOR__ ownCursors[kMaxOwnCursors];

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!name || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  if (!instance) {
    for (HCURSOR__ &c : systemCursors)
      if (c.id == id) return &c;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (!FindResourceA(instance, name, MAKEINTRESOURCEA(RT_GROUP_CURSOR_ID))) return nullptr;
  std::lock_guard<std::mutex> lock(cursorMutex);
  for (HCURSOR__ &c : ownCursors) {
    if (c.used) continue;
    c = {id, false, true};
    return &c;
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

BOOL DestroyCursor(HCURSOR cursor) {
  for (HCURSOR__ &c : systemCursors)
    if (&c == cursor) return TRUE;
  std::lock_guard<std::mutex> lock(cursorMutex);
  for (HCURSOR__ &c : ownCursors) {
    if (&c == cursor && c.used) {
      c.used = false;
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_CURSOR_HANDLE);
  return FALSE;
}

namespace {
std::atomic<HCURSOR> shownCursor{nullptr};
}  // namespace

HCURSOR SetCursor(HCURSOR cursor) {
  return shownCursor.exchange(cursor);
}

HCURSOR GetCursor() {
  return shownCursor.load();
}

int platformCursorId(HCURSOR cursor) {
  return cursor ? cursor->id : 0;
}
