// The process's window classes: a fixed table of the records RegisterClassA
// was given, looked up by name without case.  The table is plain data, so it
// is usable from the library's load and unload code at any point of process
// start and exit.
#include "platform/windows/WinUser.h"

#include <strings.h>

#include <cstring>
#include <mutex>

namespace {

const int kMaxClasses = 64;
const size_t kMaxClassName = 256;

struct WindowClass {
  bool used;
  char name[kMaxClassName];
  WNDCLASSA record;
  ATOM atom;
};

std::mutex classMutex;
WindowClass classes[kMaxClasses];
ATOM nextAtom = 0xC000;  // string atoms start here

// The class named name, or null; the mutex is held.
WindowClass *findClass(LPCSTR name) {
  for (WindowClass &c : classes)
    if (c.used && strcasecmp(c.name, name) == 0) return &c;
  return nullptr;
}

bool validName(LPCSTR name) {
  return name && !IS_INTRESOURCE(name) && *name && strlen(name) < kMaxClassName;
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA *wc) {
  if (!wc || !validName(wc->lpszClassName) || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(classMutex);
  if (findClass(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  for (WindowClass &c : classes) {
    if (c.used) continue;
    c.used = true;
    strcpy(c.name, wc->lpszClassName);
    c.record = *wc;
    c.record.lpszClassName = nullptr;
    c.record.lpszMenuName = nullptr;
    c.atom = nextAtom++;
    return c.atom;
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (!validName(className)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(classMutex);
  WindowClass *c = findClass(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  c->used = false;
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA *wc) {
  if (!validName(className) || !wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(classMutex);
  WindowClass *c = findClass(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = c->record;
  wc->lpszClassName = c->name;
  return TRUE;
}
