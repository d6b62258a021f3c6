// The viewer's text search: the search parameters shared by every viewer
// window, the search thread that runs one search over the pages, and the
// messages that start, cancel and end it (WM_USER+13, WM_USER+257).
//
// A search works on a job made on the window's thread: a copy of the
// parameters and of the entry's zoom, rotation, page count and start point,
// taken under the parameters' lock.  The thread reads only its job, keeps
// its hit there and posts WM_USER+257; the window's thread then makes the
// hit the selection.  Each job has its own cancel flag, so no page
// rendering can take a cancel meant for the search.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows/WinUser.h"
#include "viewer/OpenDocList.h"

const UINT kViewerSearch = WM_USER + 13;

// Search flags.
const int32_t kSearchDown = 1;
const int32_t kSearchWholeWord = 2;
const int32_t kSearchMatchCase = 4;
const int32_t kSearchFindAll = 16;

// The search text holds up to this many UTF-16 units and a terminator.
const int kSearchTextUnits = 128;

// The Find dialog's resource and control ids.
const int kFindDialogId = 906;
const int kFindTextField = 1152;
const int kFindWholeWord = 1140;
const int kFindMatchCase = 1141;
const int kFindDirection = 1072;
const int kFindUp = 1156;
const int kFindDown = 1157;

// The parameters, each read and written under their lock.  The text is cut
// to kSearchTextUnits - 1 units.
void resetSearchParameters();
std::u16string searchText();
void setSearchText(const std::u16string &text);
int32_t searchFlags();
void setSearchFlags(int32_t flags);
// The open Find dialog and the entry it searches; null when none is open.
HWND findDialog();
OpenDocEntry *findDialogEntry();
void setFindDialog(HWND dialog, OpenDocEntry *entry);

// Starts a search of the entry's document with the present parameters;
// 0 (nothing done) while the entry's search runs, else 1.
int startSearchThread(OpenDocEntry *entry);
// True while the entry has a search (running or not yet closed).
bool searchRunning(const OpenDocEntry *entry);
// Asks the entry's running search to stop at its next step.
void cancelSearch(OpenDocEntry *entry);
// Stops the entry's running search and waits for its thread to end,
// serving the messages other threads send to this one meanwhile; the job
// stays for its WM_USER+257.
void waitForSearch(OpenDocEntry *entry);
// Stops the entry's search and waits for its thread, serving the messages
// other threads send to this one meanwhile (the thread may be sending to
// it); then closes the job.  False when the entry had no search.
bool stopSearch(OpenDocEntry *entry, HWND *notifyWindow, UINT *notifyMessage);

// WM_USER+13: the search commands.
LRESULT handleSearchCommand(HWND window, OpenDocEntry *entry, WPARAM command, LPARAM lParam);
// WM_USER+257: the end of the entry's search; selectionPage.  A message of
// a job that is no longer the entry's changes nothing.
LRESULT onSearchDone(HWND window, OpenDocEntry *entry);
