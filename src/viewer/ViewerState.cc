/*
 * Keeps the process-wide viewer state behind one accessor; the frame colour is copied from the
 * background, so initViewerSecondColor must run after initViewerBackgroundColor.
 */
#include "viewer/ViewerState.h"

namespace {

ViewerGlobals globals = {{0, 0, 0xFFFFFF, 0x202020, 0, 0xFF6633, 0x0099FF},
                         0,
                         false,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr};

}  // namespace

ViewerGlobals &viewerGlobals() {
  return globals;
}

void initViewerBackgroundColor() {
  globals.colours[1] = GetSysColor(COLOR_APPWORKSPACE);
}

void initViewerSecondColor() {
  globals.colours[4] = globals.colours[1];
}
