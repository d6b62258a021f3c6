/*
 * Drives the modal Find dialog through a viewer fixture and checks its controls, the shared search
 * text and the notices a search sends. A script passed to openDialog runs while the dialog is open
 * and must see it closed, by a click or by the search itself. Searches run on their own thread, so
 * the tests wait for searchThread to be cleared before they read results. Notices arrive at a
 * separate target window and collect in one static list, which each new fixture empties.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/WinDialog.h"
#include "viewer/ViewerSearch.h"
#include "viewer/ViewerState.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using viewertest::textDocument;
using viewertest::ViewerFixture;

const UINT kNotice = 0x8002;
// The low word names the message under which the target window receives the notices.
const UINT kFindDialogCommand = MAKEWPARAM(kNotice, 0);

// The window procedure is a plain function without access to the fixture, so the list lives in a
// static.
std::vector<std::pair<WPARAM, LPARAM>> &notices() {
  static std::vector<std::pair<WPARAM, LPARAM>> n;
  return n;
}

// An LPARAM of 0 marks the end of a search; WPARAM is then the page of the hit, or 0 when nothing
// was found.
LRESULT __stdcall noticeProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kNotice) {
    notices().push_back({wp, lp});
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

class FindDialogFixture : public ViewerFixture {
 public:
  explicit FindDialogFixture(const std::vector<std::string> &pages) : ViewerFixture(600, 800) {
    // A window class can be registered only once per process under a name, while fixtures are
    // created many times.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = noticeProc;
      wc.lpszClassName = "FindDialogNotices";
      RegisterClassA(&wc);
      registered = true;
    }
    notices().clear();
    target_ = CreateWindowExA(0, "FindDialogNotices", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
    open(textDocument(pages));
    send(WM_USER + 5, 1, 72);
    driver().pump();
  }
  ~FindDialogFixture() {
    // The document closes first, so the target window still exists for anything sent during
    // closing.
    close();
    DestroyWindow(target_);
  }
  // Opens the Find dialog with the script; false when the script never ran.
  bool openDialog(std::function<void(HWND)> script) {
    // The script's expectations would be skipped silently if no dialog appeared, so callers check
    // this result too.
    bool ran = false;
    driver().onModalDialog(kFindDialogId, [&](HWND d) {
      ran = true;
      script(d);
    });
    EXPECT_EQ(send(kViewerSearch, kFindDialogCommand, reinterpret_cast<LPARAM>(target_)), 0);
    return ran;
  }
  void click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }
  // False when there is no document entry at all, so a missing entry is never taken for a finished
  // search.
  bool searchClosed() {
    OpenDocEntry *e = entry();
    return e && !e->searchThread;
  }

 private:
  HWND target_ = nullptr;
};

// Makes a page content stream that shows the text 72 units from the left. The text goes between
// the parentheses unescaped, so it must contain no unbalanced parenthesis or backslash.
std::string word(const char *text, int y = 700) {
  return "BT /F1 12 Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET\n";
}

std::u16string fieldText(HWND dialog) {
  char16_t buf[kSearchTextUnits];
  // The buffer size is given in bytes, but the message returns a count of characters, which is why
  // n can be used directly as the string length.
  GETTEXTEX how = {sizeof(buf), GT_RAWTEXT, CP_UNICODE, nullptr, nullptr};
  LRESULT n = SendDlgItemMessageA(dialog, kFindTextField, EM_GETTEXTEX,
                                  reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(buf));
  return std::u16string(buf, static_cast<size_t>(n));
}

TEST(FindDialog, ShowsTheParametersAndTakesTheTypedText) {
  FindDialogFixture f({word("needle")});
  // With -3 the message only sets the search text, which the dialog then takes as its initial
  // field content.
  f.send(kViewerSearch, static_cast<WPARAM>(-3), reinterpret_cast<LPARAM>(u"needle"));
  setSearchFlags(kSearchWholeWord | kSearchMatchCase);  // upwards
  EXPECT_TRUE(f.openDialog([&](HWND d) {
    EXPECT_EQ(findDialog(), d);
    EXPECT_FALSE(IsWindowEnabled(f.viewer()));  // the owner, while the dialog is open
    EXPECT_EQ(fieldText(d), u"needle");
    EXPECT_EQ(IsDlgButtonChecked(d, kFindWholeWord), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kFindMatchCase), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kFindUp), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kFindDown), BST_UNCHECKED);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    // Emptying the field disables Find Next.
    HWND field = GetDlgItem(d, kFindTextField);
    // One backspace for each of the six letters of "needle".
    for (int i = 0; i < 6; ++i) SendMessageA(field, WM_CHAR, VK_BACK, 0);
    EXPECT_TRUE(searchText().empty());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    // 127 typed characters are the search text whole.
    std::u16string typed;
    // The running alphabet makes a lost or swapped character show up in the comparison.
    for (int i = 0; i < 127; ++i) typed += static_cast<char16_t>(u'a' + i % 26);
    for (char16_t c : typed) SendMessageA(field, WM_CHAR, c, 0);
    EXPECT_EQ(searchText(), typed);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    // The radio buttons are one group.
    f.click(d, kFindDown);
    EXPECT_EQ(IsDlgButtonChecked(d, kFindUp), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, kFindDown), BST_CHECKED);
    f.click(d, IDCANCEL);
  }));
  EXPECT_EQ(findDialog(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(f.viewer()));
}

TEST(FindDialog, KeysTypedIntoTheFieldAreTheSearchText) {
  FindDialogFixture f({word("needle")});
  f.send(kViewerSearch, static_cast<WPARAM>(-3), reinterpret_cast<LPARAM>(u""));
  EXPECT_TRUE(f.openDialog([&](HWND d) {
    HWND field = GetDlgItem(d, kFindTextField);
    SetFocus(field);
    // The final "!" is removed again by the backspace, so both typing and deleting must reach the
    // search text.
    f.driver().typeText(field, "Needle, 42!");
    f.driver().key(field, VK_BACK);
    EXPECT_EQ(fieldText(d), u"Needle, 42");
    EXPECT_EQ(searchText(), u"Needle, 42");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    f.click(d, IDCANCEL);
  }));
}

TEST(FindDialog, FindNextKeepsTheDialogUntilNothingIsFound) {
  FindDialogFixture f({word("hay"), word("needle")});
  f.send(kViewerSearch, static_cast<WPARAM>(-3), reinterpret_cast<LPARAM>(u"needle"));
  setSearchFlags(kSearchDown);
  EXPECT_TRUE(f.openDialog([&](HWND d) {
    f.click(d, IDOK);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));  // until the search ends
    // The click returns while the search is still running, so the results are valid only after
    // this wait.
    ASSERT_TRUE(f.driver().waitFor([&] { return f.searchClosed(); }));
    EXPECT_EQ(f.entry()->selectionPage, 2);
    EXPECT_EQ(f.entry()->firstPage, 2);
    EXPECT_TRUE(IsWindowVisible(d));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    EXPECT_EQ(GetFocus(), d);
    // Steps were posted, then the end with the hit's page.
    ASSERT_GE(notices().size(), 2u);
    EXPECT_EQ(notices().back(), (std::pair<WPARAM, LPARAM>(2, 0)));
    // Past the only hit a whole round finds nothing: the dialog closes.
    notices().clear();
    f.click(d, IDOK);
    ASSERT_TRUE(f.driver().waitFor([&] { return findDialog() == nullptr && f.searchClosed(); }));
  }));
  // The dialog can be gone before the end notice is delivered, so the wait goes on after
  // openDialog returns. The assertions below judge the outcome.
  f.driver().waitFor([&] { return !notices().empty() && notices().back().second == 0; });
  ASSERT_FALSE(notices().empty());
  EXPECT_EQ(notices().back(), (std::pair<WPARAM, LPARAM>(0, 0)));
  EXPECT_TRUE(IsWindowEnabled(f.viewer()));
}

TEST(FindDialog, CancelAndEscapeStopARunningSearch) {
  // Enough pages that a loaded machine cannot search them all before the
  // Cancel arrives.
  const size_t pages = 2000;
  std::vector<std::string> many(pages, word("hay"));
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    FindDialogFixture f(many);
    f.send(kViewerSearch, static_cast<WPARAM>(-3), reinterpret_cast<LPARAM>(u"needle"));
    setSearchFlags(kSearchDown);
    EXPECT_TRUE(f.openDialog([&](HWND d) {
      // Posted before the click, so the key is already queued when the search starts.
      if (escape) platformPostInput(f.viewer(), WM_KEYDOWN, VK_ESCAPE, 1);
      f.click(d, IDOK);
      if (escape) {
        // The search thread sees the key and asks the dialog to close.
        ASSERT_TRUE(f.driver().waitFor([&] { return findDialog() == nullptr; }));
      } else {
        f.click(d, IDCANCEL);  // waits for the thread
        EXPECT_EQ(findDialog(), nullptr);
      }
    }));
    ASSERT_TRUE(f.driver().waitFor([&] { return f.searchClosed() && !notices().empty(); }));
    f.driver().pump();
    EXPECT_EQ(notices().back(), (std::pair<WPARAM, LPARAM>(0, 0)));
    if (!escape) {
      // Fewer notices than pages, the end notice included, shows that the search stopped early.
      EXPECT_LT(notices().size(), pages);
    } else {
      // Releases the key so that Escape does not stay down after this pass. The two top bits of
      // the LPARAM mark a key that was down and is now going up, with a repeat count of 1.
      platformPostInput(f.viewer(), WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
      f.driver().pump();
    }
  }
}

// The viewer's language hooks take no arguments, so the path of the temporary file reaches them
// through this static. It also keeps the returned character pointer valid.
std::string &languageFile() {
  static std::string path;
  return path;
}
const char *testLanguageFile() {
  return languageFile().c_str();
}
const char *testLanguage() {
  return "Test";
}

TEST(FindDialog, TextsComeFromTheLanguageSections) {
  FindDialogFixture f({word("needle")});
  char path[] = "/tmp/tavi-find-lang-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // MatchCase is present but empty and the whole-word key is absent; both cases must fall back to
  // the resource's text. Cancel and the button order come from the general section.
  const char ini[] =
      "[FindDlg.Lang.Test]\nCaption=Suchen\nFindNext=Weiter\nMatchCase=\n"
      "[General.Lang.Test]\nCancel=Abbrechen\nChangeOkCancel=YES\n";
  // The terminating zero of the array is not written to the file.
  ASSERT_EQ(write(fd, ini, sizeof(ini) - 1), static_cast<ssize_t>(sizeof(ini) - 1));
  ::close(fd);
  languageFile() = path;
  // The hooks are global, so they are put back at the end; otherwise later tests would ask for a
  // deleted file.
  ViewerGlobals saved = viewerGlobals();
  viewerGlobals().dialogLanguageFile = testLanguageFile;
  viewerGlobals().dialogLanguage = testLanguage;
  EXPECT_TRUE(f.openDialog([&](HWND d) {
    char text[64];
    GetWindowTextA(d, text, sizeof(text));
    EXPECT_STREQ(text, "Suchen");
    GetDlgItemTextA(d, IDOK, text, sizeof(text));
    EXPECT_STREQ(text, "Weiter");
    GetDlgItemTextA(d, IDCANCEL, text, sizeof(text));
    EXPECT_STREQ(text, "Abbrechen");
    GetDlgItemTextA(d, kFindMatchCase, text, sizeof(text));
    EXPECT_STREQ(text, "Match &case");  // an empty value keeps the resource's text
    GetDlgItemTextA(d, kFindWholeWord, text, sizeof(text));
    EXPECT_STREQ(text, "Match &whole word only");
    // Find Next and Cancel changed places.
    RECT ok, cancel;
    GetWindowRect(GetDlgItem(d, IDOK), &ok);
    GetWindowRect(GetDlgItem(d, IDCANCEL), &cancel);
    // The swap is vertical: Find Next now lies below Cancel in the same column.
    EXPECT_GT(ok.top, cancel.top);
    EXPECT_EQ(ok.left, cancel.left);
    f.click(d, IDCANCEL);
  }));
  viewerGlobals().dialogLanguageFile = saved.dialogLanguageFile;
  viewerGlobals().dialogLanguage = saved.dialogLanguage;
  unlink(path);
}

}  // namespace
