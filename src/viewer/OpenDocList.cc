#include "viewer/OpenDocList.h"

#include <vector>

OpenDocList openDocList = {nullptr, nullptr};

namespace {

std::recursive_mutex &openDocListMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

std::unique_lock<std::recursive_mutex> lockOpenDocList() {
  return std::unique_lock<std::recursive_mutex>(openDocListMutex());
}

void clearOpenDocList() {
  auto lock = lockOpenDocList();
  openDocList.head = nullptr;
  openDocList.tail = nullptr;
}

OpenDocEntry *findOpenDoc(TVD_HANDLE handle) {
  if (!handle) return nullptr;
  auto lock = lockOpenDocList();
  for (OpenDocEntry *e = openDocList.head; e; e = e->next)
    if (handleOfDocument(e->document) == handle) return e->closing ? nullptr : e;
  return nullptr;
}

OpenDocEntry *findOpenDocByWindow(HWND window) {
  if (!window) return nullptr;
  auto lock = lockOpenDocList();
  for (OpenDocEntry *e = openDocList.head; e; e = e->next)
    if (e->window == window) return e;
  return nullptr;
}

bool documentHasWindow(TVD_HANDLE handle) {
  if (!handle) return false;
  auto lock = lockOpenDocList();
  for (OpenDocEntry *e = openDocList.head; e; e = e->next)
    if (handleOfDocument(e->document) == handle && e->window) return true;
  return false;
}

OpenDocEntry *appendOpenDoc(ViewerDocument *doc) {
  auto lock = lockOpenDocList();
  OpenDocEntry *e = new OpenDocEntry();
  e->document = doc;
  e->zoom = 72.0f;
  if (openDocList.tail)
    openDocList.tail->next = e;
  else
    openDocList.head = e;
  openDocList.tail = e;
  return e;
}

OpenDocEntry *addExtraView(OpenDocEntry *first) {
  auto lock = lockOpenDocList();
  OpenDocEntry *e = new OpenDocEntry(*first);
  e->window = nullptr;
  e->zoom = 0.0f;
  e->zoomMode = 0;
  e->firstPage = 0;
  e->lastPage = -1;
  e->rotation = 0;
  e->searchThread = nullptr;
  e->pageLayout = nullptr;
  e->isExtraView = 1;
  e->next = first->next;
  first->next = e;
  if (openDocList.tail == first) openDocList.tail = e;
  return e;
}

namespace {

// Unlinks e from the list; prev is the entry before it or null at the head.
void unlink(OpenDocEntry *prev, OpenDocEntry *e) {
  if (prev)
    prev->next = e->next;
  else
    openDocList.head = e->next;
  if (openDocList.tail == e) openDocList.tail = prev;
  e->next = nullptr;
}

}  // namespace

void detachOpenDocEntry(OpenDocEntry *entry) {
  if (!entry) return;
  auto lock = lockOpenDocList();
  if (!entry->isExtraView) {
    entry->window = nullptr;
    return;
  }
  OpenDocEntry *prev = nullptr;
  for (OpenDocEntry *e = openDocList.head; e; prev = e, e = e->next) {
    if (e == entry) {
      unlink(prev, e);
      delete e;
      return;
    }
  }
}

bool removeOpenDoc(TVD_HANDLE handle, WindowDetachFunc detach) {
  // A detach may free the entry of its window, so the windows are collected
  // before any is detached and no entry is touched while they are.  The
  // closing mark keeps a second close, and a window that would attach, off
  // the document meanwhile.
  std::vector<HWND> windows;
  OpenDocEntry *first;
  {
    auto lock = lockOpenDocList();
    first = findOpenDoc(handle);
    if (!first) return false;
    for (OpenDocEntry *e = openDocList.head; e; e = e->next)
      if (handleOfDocument(e->document) == handle && e->window) windows.push_back(e->window);
    // Marked after the list of windows is made: a close that fails leaves
    // the document open and found.
    first->closing = 1;
  }
  // Without the list's lock: a detach takes the document's lock, which is
  // taken before the list's (see OpenDocList.h).  A detach frees no first
  // entry, so a failed one can give the document back.
  try {
    for (HWND w : windows)
      if (detach) detach(w, handle);
  } catch (...) {
    auto lock = lockOpenDocList();
    first->closing = 0;
    throw;
  }
  auto lock = lockOpenDocList();
  OpenDocEntry *prev = nullptr;
  for (OpenDocEntry *e = openDocList.head; e;) {
    OpenDocEntry *next = e->next;
    if (handleOfDocument(e->document) == handle) {
      unlink(prev, e);
      delete e;
    } else {
      prev = e;
    }
    e = next;
  }
  return true;
}
