#include "api/LibraryMain.h"

#include <unistd.h>

#include <cstring>

#include "platform/windows/WindowBackend.h"
#include "util/BuiltinArchive.h"
#include "api/Configuration.h"
#include "viewer/LinkActionHandler.h"
#include "viewer/OpenDocList.h"
#include "config/EngineSettings.h"
#include "viewer/ViewerState.h"
#include "viewer/ViewerWndProc.h"

namespace {

const char kViewerClassName[] = "TaviView";

// Reasons DllMain is called with.
const DWORD kProcessDetach = 0;
const DWORD kProcessAttach = 1;

// The cursor table, in the order the viewer picks them by: system cursors
// come with a null instance, the library's own from its resources.
struct CursorSource {
  bool system;
  int id;
};
const CursorSource kCursorSources[LIBRARY_CURSOR_COUNT] = {
    {true, 32512}, {true, 32650}, {false, 901}, {false, 902}, {false, 904},
    {false, 903},  {false, 909},  {false, 910}, {false, 911}, {true, 32513},
};

// Plain constant-initialised state, so that the constructor can run before
// any other initialiser of the library.
HINSTANCE moduleInstance = nullptr;
HCURSOR cursors[LIBRARY_CURSOR_COUNT] = {};
ViewerCallbacks viewerCallbacks = {};
char archiveCopy[4096] = "";
ATOM viewerClassAtom = 0;
bool usable = false;

const char kPSCreator[] = "Tavi PDF engine 0.1";
const char kPSTitlePrefix[] = "Tavi document";

void ignoreClick(void *) {}

// Makes the copy of the built-in archive (resource 904 of type "COMPRESSED"):
// a new file in the private temporary folder, whose entries are served from
// the library's bytes under the file's path.  The file gets the bytes only
// when something opens it as a file; reading entries never needs them.
// Leaves the path empty when the copy cannot be made.
void writeArchiveCopy(HINSTANCE instance) {
  archiveCopy[0] = '\0';
  HRSRC res = FindResourceA(instance, MAKEINTRESOURCEA(904), "COMPRESSED");
  if (!res) return;
  HGLOBAL mem = LoadResource(instance, res);
  const unsigned char *bytes = static_cast<const unsigned char *>(LockResource(mem));
  DWORD size = SizeofResource(instance, res);
  if (!bytes) return;
  char path[sizeof(archiveCopy)];
  int fd = platformCreateTempFile("tv", nullptr, path, sizeof(path));
  if (fd < 0) return;
  bool ok = close(fd) == 0;
  if (!ok || !registerArchiveCopy(path, bytes, size)) {
    unlink(path);
    return;
  }
  memcpy(archiveCopy, path, strlen(path) + 1);
}

}  // namespace

void setErrorCode(DWORD code) {
  SetLastError(code);
}

bool libraryIsUsable() {
  return usable;
}

HINSTANCE libraryInstance() {
  return moduleInstance;
}

HCURSOR libraryCursor(int index) {
  return index >= 0 && index < LIBRARY_CURSOR_COUNT ? cursors[index] : nullptr;
}

ViewerCallbacks *libraryViewerCallbacks() {
  return &viewerCallbacks;
}

const char *archiveCopyPath() {
  return archiveCopy;
}

const char *libraryPSHeaderText(int which) {
  return which == 0 ? kPSCreator : kPSTitlePrefix;
}

int onProcessAttach(HINSTANCE instance) {
  moduleInstance = instance;
  clearOpenDocList();

  for (int i = 0; i < LIBRARY_CURSOR_COUNT; ++i)
    cursors[i] = LoadCursorA(kCursorSources[i].system ? nullptr : instance,
                             MAKEINTRESOURCEA(kCursorSources[i].id));

  // The link-action slot is the viewer's; the others do nothing.
  viewerCallbacks.textNoteClicked = ignoreClick;
  viewerCallbacks.linkAction = LinkActionHandler;
  viewerCallbacks.fileAttachmentClicked = ignoreClick;
  viewerCallbacks.formWidgetClicked = ignoreClick;

  WNDCLASSA wc;
  memset(&wc, 0, sizeof(wc));
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = ViewerWndProc;
  wc.hInstance = instance;
  wc.hCursor = nullptr;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
  wc.lpszClassName = kViewerClassName;

  writeArchiveCopy(instance);
  viewerGlobals().dialogLanguageFile = dialogLanguageFile;
  viewerGlobals().dialogLanguage = dialogLanguage;
  viewerGlobals().cursorAt = libraryCursor;
  initViewerBackgroundColor();
  initViewerSecondColor();

  viewerClassAtom = RegisterClassA(&wc);
  usable = viewerClassAtom != 0;
  // Lookups made during the load (a cursor the resources lack) are no failure
  // of any later call.
  if (usable) SetLastError(0);
  return viewerClassAtom;
}

BOOL onProcessDetach(HINSTANCE instance) {
  usable = false;
  // A display's connection and thread end with the library.
  platformSetWindowBackend(nullptr);
  for (HCURSOR &c : cursors) {
    if (c) DestroyCursor(c);
    c = nullptr;
  }
  // The registration of the copy's path goes with the library; at process
  // exit the registry may already be destroyed.
  if (archiveCopy[0]) {
    unlink(archiveCopy);
    archiveCopy[0] = '\0';
  }
  // The configuration lets its settings go; documents still open keep theirs.
  installEngineSettings(nullptr);
  // The copy of the built-in Type 1 font and any other file of the library
  // live in the private folder.
  platformRemoveTempDir();
  BOOL result = UnregisterClassA(kViewerClassName, instance);
  viewerClassAtom = 0;
  return result;
}

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == kProcessAttach) return onProcessAttach(instance) != 0;
  if (reason == kProcessDetach) return onProcessDetach(instance);
  return TRUE;
}

namespace {

// The shared library's load and unload.  A constructor cannot make the load
// fail, so a failed attach leaves the library unusable instead.
__attribute__((constructor)) void libraryLoad() {
  DllMain(platformLibraryModule(), kProcessAttach, nullptr);
}

__attribute__((destructor)) void libraryUnload() {
  DllMain(platformLibraryModule(), kProcessDetach, nullptr);
}

}  // namespace
