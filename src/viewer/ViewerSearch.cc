/*
 * Runs one text search per document on its own thread and turns the hit into the selection.
 * handleSearchCommand stores the process-wide parameters, and startSearchThread snapshots them
 * with the entry's view into a SearchJob. SearchThreadProc walks the pages and ends by posting
 * kViewerSearchDone, on which onSearchDone takes the result and frees the job. entry->searchThread
 * owns the job until closeJob, and while it is set that entry starts no second search.
 * parametersLock is not recursive, so code holding it must not call a function that takes it.
 */
#include "viewer/ViewerSearch.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dialogs/WinDialog.h"
#include "viewer/FindDlgProc.h"
#include "viewer/PageLayout.h"
#include "viewer/ViewerSelection.h"
#include "viewer/ViewerWndProc.h"

namespace {

const DWORD kErrInvalidParameter = 87;

struct SearchParameters {
  std::u16string text;
  int32_t flags = kSearchDown;
  HWND notifyWindow = nullptr;
  UINT notifyMessage = 0;
  HWND dialog = nullptr;
  OpenDocEntry *dialogEntry = nullptr;
};

std::mutex parametersLock;
// Made on first use and never destroyed, so it stays valid for code that still runs at process
// exit. The caller must hold parametersLock.
SearchParameters &parameters() {
  static auto *p = new SearchParameters;
  return *p;
}

// One search: what it was started with, its own cancel flag and its result.
struct SearchJob {
  ViewerDocument *document = nullptr;
  HWND viewer = nullptr;
  std::vector<uint32_t> text;  // zero-terminated
  bool down = true, wholeWord = false, matchCase = false, findAll = false;
  float zoom = 72;
  int rotation = 0;
  int pageCount = 0;
  int startPage = 1;
  int32_t startRect[4] = {0, 0, 0, 0};  // page pixels of the start page
  HWND notifyWindow = nullptr;
  UINT notifyMessage = 0;
  HWND dialog = nullptr;

  // Set from the window's thread or by the search thread on Escape. The loop looks at it between
  // findText calls, so a call under way is finished first.
  std::atomic<bool> cancel{false};
  // Set after the plain result fields are written: whoever reads true here may read found, hitPage
  // and hit without a lock.
  std::atomic<bool> finished{false};
  bool found = false;
  int hitPage = 0;
  int32_t hit[4] = {0, 0, 0, 0};  // page space, in order
  std::thread thread;
};

SearchJob *jobOf(const OpenDocEntry *entry) {
  return static_cast<SearchJob *>(entry->searchThread);
}

HWND topLevelOf(HWND window) {
  HWND top = window;
  while (HWND up = GetParent(top)) top = up;
  return top;
}

// Makes the first corner the smaller one on both axes: {40, 90, 10, 70} becomes {10, 70, 40, 90}.
void putInOrder(int32_t *r) {
  if (r[0] > r[2]) std::swap(r[0], r[2]);
  if (r[1] > r[3]) std::swap(r[1], r[3]);
}

// A sent message holds up the search until its receiver has handled it. Waits for a job must
// therefore serve sent messages, or the receiver's thread and the search thread would wait for
// each other.
void notify(const SearchJob &job, bool post, WPARAM wParam, LPARAM lParam) {
  if (!job.notifyWindow) return;
  if (post)
    PostMessageA(job.notifyWindow, job.notifyMessage, wParam, lParam);
  else
    SendMessageA(job.notifyWindow, job.notifyMessage, wParam, lParam);
}

// The search thread: page after page from the start page, wrapping round,
// until a hit, a whole round without one, or a cancel.
void SearchThreadProc(SearchJob *job) {
  int count = job->pageCount;
  int page = job->startPage;
  int32_t r[4] = {job->startRect[0], job->startRect[1], job->startRect[2], job->startRect[3]};
  // All zeros stand for no start point. An upward search from page 1 then begins at the last page.
  bool empty = !r[0] && !r[1] && !r[2] && !r[3];
  if (empty && !job->down && page == 1) page = count;
  int finishedPages = 0;
  bool found = false;
  bool askedDialog = false;
  while (finishedPages < count && !found && !job->cancel.load()) {
    found = job->document->findText(page, job->zoom, job->rotation, job->text.data(), &r[0], &r[1],
                                    &r[2], &r[3], job->matchCase, !job->down, !job->wholeWord) != 0;
    if (!found) {
      // Only misses count as finished pages, so a find-all search can report several hits on one
      // page before it moves on.
      ++finishedPages;
      r[0] = r[1] = r[2] = r[3] = 0;
      // Wraps at both ends: with 5 pages, 5 goes on to 1 downwards and 1 to 5 upwards.
      page = job->down ? page % count + 1 : (page == 1 ? count : page - 1);
    }
    if (job->findAll) {
      if (found) {
        // Ordered first, so that the width is not negative. A hit {100, 200, 160, 212} on page 3
        // is sent as (3, 60) and (100, 206); each value has 16 bits.
        putInOrder(r);
        notify(*job, false, MAKEWPARAM(page, r[2] - r[0]), MAKELPARAM(r[0], (r[1] + r[3]) / 2));
      } else {
        // Width 0 tells a miss from a hit. The page was stepped above, so the number is that of
        // the page next in turn.
        notify(*job, false, MAKEWPARAM(page, 0), 0);
      }
      found = false;  // go on after the hit
    } else {
      notify(*job, job->dialog != nullptr, static_cast<WPARAM>(page), 1);
    }
    // The key's state now, as this thread has no input of its own.  The
    // dialog is asked once; its Cancel stops the search.
    if (GetAsyncKeyState(VK_ESCAPE) & 0x8000) {
      if (!job->dialog)
        job->cancel.store(true);
      else if (!askedDialog)
        PostMessageA(job->dialog, WM_COMMAND, IDCANCEL, 0);
      askedDialog = true;
    }
  }
  if (found) {
    putInOrder(r);
    job->hitPage = page;
    std::copy(r, r + 4, job->hit);
  }
  job->found = found;
  bool cancelled = job->cancel.load();
  HWND viewer = job->viewer;
  // Must come after the result and before the post: onSearchDone ignores the message while this is
  // false.
  job->finished.store(true);
  PostMessageA(viewer, kViewerSearchDone, cancelled ? 1 : 0, found ? 1 : 0);
}

bool jobFinished(void *data) {
  return static_cast<SearchJob *>(data)->finished.load();
}

// Waits for the job's thread while serving sent messages, then frees it.
void closeJob(OpenDocEntry *entry) {
  SearchJob *job = jobOf(entry);
  if (!job) return;
  platformWaitServingSent(jobFinished, job, INFINITE);
  // The thread may still be posting its last message, and destroying a joinable std::thread would
  // end the process.
  if (job->thread.joinable()) job->thread.join();
  entry->searchThread = nullptr;
  delete job;
}

LRESULT fail(DWORD code, LRESULT result) {
  SetLastError(code);
  return result;
}

}  // namespace

void resetSearchParameters() {
  std::lock_guard<std::mutex> g(parametersLock);
  parameters().text.clear();
  parameters().flags = kSearchDown;
}

std::u16string searchText() {
  std::lock_guard<std::mutex> g(parametersLock);
  return parameters().text;
}

void setSearchText(const std::u16string &text) {
  std::lock_guard<std::mutex> g(parametersLock);
  // Keeps 127 units, so that the text and its terminator fit the 128-unit buffer of command -2.
  parameters().text = text.substr(0, kSearchTextUnits - 1);
}

int32_t searchFlags() {
  std::lock_guard<std::mutex> g(parametersLock);
  return parameters().flags;
}

void setSearchFlags(int32_t flags) {
  std::lock_guard<std::mutex> g(parametersLock);
  parameters().flags = flags;
}

HWND findDialog() {
  std::lock_guard<std::mutex> g(parametersLock);
  return parameters().dialog;
}

OpenDocEntry *findDialogEntry() {
  std::lock_guard<std::mutex> g(parametersLock);
  return parameters().dialogEntry;
}

void setFindDialog(HWND dialog, OpenDocEntry *entry) {
  std::lock_guard<std::mutex> g(parametersLock);
  parameters().dialog = dialog;
  parameters().dialogEntry = entry;
}

bool searchRunning(const OpenDocEntry *entry) {
  return entry->searchThread != nullptr;
}

void cancelSearch(OpenDocEntry *entry) {
  if (SearchJob *job = jobOf(entry)) job->cancel.store(true);
}

void waitForSearch(OpenDocEntry *entry) {
  SearchJob *job = jobOf(entry);
  if (!job) return;
  // The job is neither joined nor freed here, so onSearchDone can still take its result from the
  // message already posted.
  job->cancel.store(true);
  platformWaitServingSent(jobFinished, job, INFINITE);
}

bool stopSearch(OpenDocEntry *entry, HWND *notifyWindow, UINT *notifyMessage) {
  SearchJob *job = jobOf(entry);
  if (!job) return false;
  // The notify values are read before closeJob frees the job, and are written only when there was
  // one. A completion message still in the queue then finds no job.
  job->cancel.store(true);
  *notifyWindow = job->notifyWindow;
  *notifyMessage = job->notifyMessage;
  closeJob(entry);
  return true;
}

int startSearchThread(OpenDocEntry *entry) {
  // Besides a running search, a missing page layout, an empty document or a thread that cannot be
  // created also gives 0.
  if (entry->searchThread || !entry->pageLayout) return 0;
  int count = entry->document->getPageCount();
  if (count < 1) return 0;
  auto job = std::make_unique<SearchJob>();
  {
    std::lock_guard<std::mutex> g(parametersLock);
    const SearchParameters &p = parameters();
    // The page text holds code points: a surrogate pair is one.
    for (size_t i = 0; i < p.text.size(); ++i) {
      uint32_t c = p.text[i];
      // D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
      // partner is kept as it is.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < p.text.size() && p.text[i + 1] >= 0xDC00 &&
          p.text[i + 1] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (p.text[++i] - 0xDC00);
      job->text.push_back(c);
    }
    job->down = (p.flags & kSearchDown) != 0;
    job->wholeWord = (p.flags & kSearchWholeWord) != 0;
    job->matchCase = (p.flags & kSearchMatchCase) != 0;
    job->findAll = (p.flags & kSearchFindAll) != 0;
    job->notifyWindow = p.notifyWindow;
    job->notifyMessage = p.notifyMessage;
    job->dialog = p.dialog;
  }
  job->text.push_back(0);
  job->document = entry->document;
  job->viewer = entry->window;
  job->zoom = entry->zoom;
  job->rotation = entry->rotation;
  job->pageCount = count;
  // The start point: after the last rectangle of the selection (before its
  // first when searching upwards), else the top of the current page.
  int sel = entry->selectionPage;
  if (sel >= 1 && sel <= count && entry->pageLayout[sel - 1].selCount > 0) {
    const PageLayoutEntry &pl = entry->pageLayout[sel - 1];
    // A second inversion takes the highlight off the screen. It has to precede clearSelection,
    // which deletes the rectangles it is drawn from.
    invertSelection(entry, sel, nullptr);
    const SelectionRect &r = job->down ? pl.selRects[pl.selCount - 1] : pl.selRects[0];
    entry->document->pageRectToDevice(sel, entry->zoom, entry->rotation, r.x0, r.y0, r.x1, r.y1,
                                      &job->startRect[0], &job->startRect[1], &job->startRect[2],
                                      &job->startRect[3]);
  }
  // A selectionPage of 0 (none) or -1 (the whole document) is no page to start from, so the page
  // in view is used.
  job->startPage = sel >= 1 && sel <= count ? sel : currentPage(entry->window, entry);
  clearSelection(entry);
  SearchJob *raw = job.get();
  try {
    raw->thread = std::thread(SearchThreadProc, raw);
  } catch (const std::system_error &) {
    // The unique_ptr frees the job, and searchThread stays null, so a later start is possible.
    return 0;
  }
  entry->searchThread = job.release();
  return 1;
}

LRESULT handleSearchCommand(HWND window, OpenDocEntry *entry, WPARAM command, LPARAM lParam) {
  // WPARAM is unsigned; the signed copy lets the negative command numbers match.
  intptr_t c = static_cast<intptr_t>(command);
  switch (c) {
    case -5:
    case -1: {
      HWND top = topLevelOf(window);
      {
        std::lock_guard<std::mutex> g(parametersLock);
        SearchParameters &p = parameters();
        if (p.text.empty()) return 0;
        if (!p.notifyMessage) p.notifyMessage = WM_USER + 1;
        if (!p.notifyWindow) p.notifyWindow = top;
        // A nonzero lParam replaces the stored flags as a whole, zero keeps them. Find-all is
        // added afterwards so that it survives: command -5 with flags 4 gives 20.
        if (lParam) p.flags = static_cast<int32_t>(lParam);
        if (c == -5) p.flags |= kSearchFindAll;
      }
      // The lock is released by now, as startSearchThread takes it itself.
      EnableWindow(top, FALSE);
      startSearchThread(entry);
      return 0;
    }
    case -4:
      cancelSearch(entry);
      return 0;
    case -3: {
      const auto *text = reinterpret_cast<const char16_t *>(lParam);
      if (!text) return fail(kErrInvalidParameter, -1);
      std::u16string t;
      // Reads at most 127 units, even from a text without a terminator.
      for (int i = 0; i < kSearchTextUnits - 1 && text[i]; ++i) t += text[i];
      setSearchText(t);
      return 0;
    }
    case -2: {
      auto *out = reinterpret_cast<char16_t *>(lParam);
      if (!out) return fail(kErrInvalidParameter, -1);
      std::u16string t = searchText();
      // The caller's buffer needs room for kSearchTextUnits units, terminator included.
      std::copy(t.begin(), t.end(), out);
      out[t.size()] = 0;
      return 0;
    }
    default: {
      {
        std::lock_guard<std::mutex> g(parametersLock);
        parameters().notifyMessage = LOWORD(command);
        parameters().notifyWindow = reinterpret_cast<HWND>(lParam);
      }
      // A high word of 0 opens the dialog; any other value only stores the notify target. The
      // dialog runs its own message loop, so it must not open under the lock.
      if (HIWORD(command) == 0)
        DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kFindDialogId), window, FindDlgProc,
                        reinterpret_cast<LPARAM>(entry));
      return 0;
    }
  }
}

LRESULT onSearchDone(HWND window, OpenDocEntry *entry) {
  SearchJob *job = jobOf(entry);
  // A message left over from a stopped job can arrive when there is no job or a newer one is still
  // searching.
  if (!job || !job->finished.load()) return entry->selectionPage;
  bool found = job->found;
  bool findAll = job->findAll;
  int page = job->hitPage;
  HWND notifyWindow = job->notifyWindow;
  UINT notifyMessage = job->notifyMessage;
  int32_t hit[4];
  std::copy(job->hit, job->hit + 4, hit);
  closeJob(entry);
  HWND dialog = findDialog();
  if (found && entry->pageLayout && page >= 1 && page <= entry->document->getPageCount()) {
    clearSelection(entry);
    entry->selectionPage = page;
    PageLayoutEntry &pl = entry->pageLayout[page - 1];
    // Allocated as an array because clearSelection frees it with delete[].
    pl.selRects = new SelectionRect[1]{{hit[0], hit[1], hit[2], hit[3]}};
    pl.selCount = 1;
    // The selection's rectangle becomes a line through the middle of the hit: y from 100 to 112
    // gives 106. The sum is 64-bit so that it cannot overflow.
    int32_t mid = static_cast<int32_t>((static_cast<int64_t>(hit[1]) + hit[3]) / 2);
    entry->selectionRect[0] = hit[0];
    entry->selectionRect[1] = mid;
    entry->selectionRect[2] = hit[2];
    entry->selectionRect[3] = mid;
    if (entry->firstPage != page)
      SendMessageA(window, kViewerGoToPage, static_cast<WPARAM>(page),
                   static_cast<LPARAM>(entry->zoom));
    // Handling the sent message can run other code, so the entry is used only if it is still the
    // window's.
    if (findOpenDocByWindow(window) == entry) {
      invertSelection(entry, page, nullptr);
      revealSelection(entry, page);
    }
    if (dialog) {
      EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
      EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
      SetFocus(dialog);
    } else {
      EnableWindow(topLevelOf(window), TRUE);
    }
  } else {
    // Find-all also ends here after hits, since its thread resets found each time. A hit on a page
    // out of range is reported as none.
    found = false;
    if (dialog)
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    else if (findAll)
      setSearchFlags(searchFlags() & ~kSearchFindAll);
    else
      EnableWindow(topLevelOf(window), TRUE);
  }
  if (notifyWindow) PostMessageA(notifyWindow, notifyMessage, found ? page : 0, 0);
  // Looked up afresh, because the calls above send messages that may have changed the window's
  // entry.
  entry = findOpenDocByWindow(window);
  return entry ? entry->selectionPage : 0;
}
