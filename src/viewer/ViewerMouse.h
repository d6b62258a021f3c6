// The viewer's pointer: the cursor for the tool, and the left-button tools
// (hand, text selection, zoom, dynamic zoom) with their drag state, which is
// process-wide since one pointer drags at a time.
#pragma once

#include <string>

#include "platform/windows/WinUser.h"
#include "viewer/OpenDocList.h"

// Tools.
const uint16_t kToolHand = 1;
const uint16_t kToolTextSelection = 2;
const uint16_t kToolZoom = 3;
const uint16_t kToolDynamicZoom = 4;
const uint16_t kToolAreaCopy = 5;

// Cursor table positions the viewer uses.
const int kCursorArrow = 0;
const int kCursorLink = 2;
const int kCursorHand = 3;
const int kCursorPresentation = 4;
const int kCursorHandClosed = 5;
const int kCursorZoomIn = 6;
const int kCursorZoomOut = 7;
const int kCursorDynamicZoom = 8;
const int kCursorTextField = 9;

// Zoom factors of the zoom tools.
const float kZoomInFactor = 1.25f;
const float kZoomOutFactor = 0.8f;

void onMouseMove(HWND window, OpenDocEntry *entry, WPARAM keys, LPARAM point);
// A left click on the target under the pointer (a link, a widget, a web
// address in the page text); false when there is none.
bool clickHoverTarget(HWND window, OpenDocEntry *entry, LPARAM point);
// The address a word of page text holding "www." or "http:\" (with one
// backslash) stands for: from the marker to the word's end, cut at the
// first character that has no place in an address, trailing punctuation
// dropped, "http://" in front; "" when no host name is left.
std::string webAddressInWord(const std::u16string &word);
void onLeftButtonDown(HWND window, OpenDocEntry *entry, WPARAM keys, LPARAM point);
void onLeftButtonUp(HWND window, OpenDocEntry *entry, WPARAM keys, LPARAM point);
// The wheel with the dynamic-zoom tool: zooms at the pointer.
void zoomAtPointer(HWND window, OpenDocEntry *entry, bool down, LPARAM screenPoint);
// Forgets the target under the pointer when it was found in the entry's
// view (the view lets its document go).
void forgetPointerTarget(OpenDocEntry *entry);
// Shows the cursor of the table's position.
void setViewerCursor(int index);
// Timer 130: the area just copied is inverted back, the window enabled
// again and the timer killed.
void endAreaCopyFlash(HWND window, OpenDocEntry *entry);
