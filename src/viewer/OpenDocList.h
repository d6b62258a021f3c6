// The process-wide list of open documents.  Each open document has one first
// entry, made by TVD_Open or TVD_OpenBuf, and one more entry for every further
// "TaviView" window that shows it, linked right after the first.  An entry
// also keeps the viewing state of the window that shows it.
//
// One recursive lock guards the list: every function here takes it, so opens,
// closes and lookups may run on any threads at once.  Code that walks the list
// itself holds lockOpenDocList() while it does, and calls no document or
// window while it holds it.  An entry stays valid while its
// document is open; calls on one document are kept apart by its own lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/kernel/win32.h"
#include "viewer/ViewerDocument.h"

struct PageLayoutEntry;

struct OpenDocEntry {
  ViewerDocument *document;  // its address is the document handle
  HWND window;               // the viewer window that shows the entry, or null
  uint16_t viewMode;
  int32_t firstPage;
  int32_t lastPage;
  int32_t selectionPage;
  int32_t selectionRect[4];
  int32_t rotation;
  float zoom;  // a resolution in DPI; 72 is 100 %
  int32_t zoomMode;
  uint16_t layoutFlags;
  uint16_t scrollState;
  uint16_t frameEdges;
  uint16_t tool;
  uint16_t hoverMask;
  PageLayoutEntry *pageLayout;  // owned by the viewer
  HANDLE searchThread;
  int32_t isExtraView;  // made for a second window on the document
  OpenDocEntry *next;
  int32_t hasHorzBar;
  int32_t hasVertBar;
  int32_t closing;  // the document's close has begun: findOpenDoc passes it by
};

struct OpenDocList {
  OpenDocEntry *head;
  OpenDocEntry *tail;
};

extern OpenDocList openDocList;

// Holds the list's lock; the same thread may take it again.
std::unique_lock<std::recursive_mutex> lockOpenDocList();

// The document handle of a document.
inline TVD_HANDLE handleOfDocument(ViewerDocument *doc) {
  return reinterpret_cast<TVD_HANDLE>(doc);
}

// Empties the list at load; the entries are not freed.
void clearOpenDocList();
// The first entry from the head whose document is the handle; null when none
// (always for 0) and for a document whose close has begun.
OpenDocEntry *findOpenDoc(TVD_HANDLE handle);
// The first entry whose window is the given one; null when none or for null.
OpenDocEntry *findOpenDocByWindow(HWND window);
// Whether any entry of the handle has a viewer window: a window that shows
// the document paints with its render devices.
bool documentHasWindow(TVD_HANDLE handle);
// A new first entry for the document (zero-filled, zoom 72), appended at the
// tail.
OpenDocEntry *appendOpenDoc(ViewerDocument *doc);
// An entry for a second window on the document of first: a copy of first with
// zoom 0, zoom mode 0, first page 0, last page -1, rotation 0, no search
// thread and no window, marked as an extra view and linked right after first.
OpenDocEntry *addExtraView(OpenDocEntry *first);
// A window lets its document go: a first entry loses its window, an extra
// view's entry is unlinked and freed.
void detachOpenDocEntry(OpenDocEntry *entry);

// Called for each window that shows a closing document; it may free the
// window's extra entry (through detachOpenDocEntry).
typedef void (*WindowDetachFunc)(HWND window, TVD_HANDLE handle);

// Removes a document from the list: first marks it closing and collects the
// windows that show it, then hands each to detach, then unlinks and frees
// every entry of the handle that is left.  False when no entry has the handle
// or its close has begun on another thread.  The windows are detached without
// the list's lock: a detach takes the document's lock (its render devices go),
// and a thread holding a document's lock may look the list up (a page bitmap,
// a link's action), so the list's lock is only ever taken after a document's.
bool removeOpenDoc(TVD_HANDLE handle, WindowDetachFunc detach);
