// State shared by every "TaviView" window of the process.  All of it is used
// on the thread that owns the windows only.
#pragma once

#include <cstdint>

#include "platform/windows/WinUser.h"

struct ViewerGlobals {
  // Colours 1 to 6 (index 0 unused): background, second page colour, page
  // border, frame, frame with focus, frame under the pointer.
  COLORREF colours[7];
  int liveWindows;
  bool scrollBarUpdateRunning;  // showing a bar sends WM_SIZE, which updates again
  HWND fullScreenParent;
  // The INI file and language of the dialogs' texts, installed by the
  // library's load code; null or "" when none is configured.
  const char *(*dialogLanguageFile)();
  const char *(*dialogLanguage)();
  // The library's cursor table by position, installed by its load code.
  HCURSOR (*cursorAt)(int index);
};

ViewerGlobals &viewerGlobals();

// Colour 1 from the system's application-workspace colour, read once at
// load, and colour 4 as a copy of it.
void initViewerBackgroundColor();
void initViewerSecondColor();
