// The library's load and unload, and the process-wide state they set up.
//
// Loading (DllMain with reason 1, run by the shared library's constructor)
// empties the open-document list, loads the viewer's cursors, fills the
// viewer's click callbacks, writes the built-in archive to a file in the
// private temporary folder and registers the "TaviView" window class.  When
// the registration fails the library stays loaded but unusable: every export
// then answers its failure result.  Unloading (reason 0, from the destructor)
// destroys the cursors, deletes the archive copy and the current settings
// object, removes the private temporary folder and unregisters the class.
// Documents still open at unload are left as they are.
#pragma once

#include "platform/windows/WinUser.h"
#include "viewer/ViewerDocument.h"  // LinkActionCallback

// The click callbacks the viewer hands to the document's click handling, in
// this order: a text note, a link action, a file attachment, a form widget.
struct ViewerCallbacks {
  void (*textNoteClicked)(void *data);
  LinkActionCallback linkAction;
  void (*fileAttachmentClicked)(void *data);
  void (*formWidgetClicked)(void *data);
};

#define LIBRARY_CURSOR_COUNT 10

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
// The class atom of "TaviView", 0 when the load fails.
int onProcessAttach(HINSTANCE instance);
// The result of the class unregistration.
BOOL onProcessDetach(HINSTANCE instance);

// True from a successful attach to the detach.
bool libraryIsUsable();
HINSTANCE libraryInstance();
// The cursors by position: arrow, app-starting, own 901, 902, 904, 903, 909,
// 910, 911, I-beam.  Null when not loaded.
HCURSOR libraryCursor(int index);
ViewerCallbacks *libraryViewerCallbacks();
// The path of the archive copy; "" when it could not be written.  Entries
// are named by this path, a blank, "ext:" and the entry's path.
const char *archiveCopyPath();
// The two texts the PostScript header writes as the values of its
// "% Produced by" (0) and "%%Copyright:" (1) comments.
const char *libraryPSHeaderText(int which);

// Sets the calling thread's last-error code.
void setErrorCode(DWORD code);
