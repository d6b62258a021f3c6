/*
 * Runs the Find dialog as a front end to the shared search state. Initialisation loads the stored
 * text and flags into the controls and registers the dialog with its document entry. Later
 * commands fetch that entry again through findDialogEntry: edits store the new text at once, Find
 * Next stores the flags and starts the search, and Cancel waits for the search before the dialog
 * ends.
 */
#include "viewer/FindDlgProc.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "viewer/DialogLanguage.h"
#include "viewer/ViewerSearch.h"
#include "viewer/ViewerState.h"

namespace {

const int kHelpButton = 9;

// The dialog's texts from the INI file when a language is configured; a key
// without a value keeps the resource's text.
void applyLanguage(HWND dialog) {
  const ViewerGlobals &g = viewerGlobals();
  const char *language = g.dialogLanguage ? g.dialogLanguage() : nullptr;
  const char *file = g.dialogLanguageFile ? g.dialogLanguageFile() : nullptr;
  if (!language || !*language || !file || !*file) return;
  // The language is the last part of the section name: "German" reads "FindDlg.Lang.German" and
  // "General.Lang.German".
  std::string find = std::string("FindDlg.Lang.") + language;
  std::string general = std::string("General.Lang.") + language;
  struct Text {
    const std::string &section;
    const char *key;
    int id;  // 0: the dialog's title
  };
  // The entries refer to find and general rather than copying them, so both strings must outlive
  // the table.
  const Text texts[] = {{find, "Caption", 0},
                        {find, "FindWhat", -1},
                        {find, "MatchWholeWordOnly", kFindWholeWord},
                        {find, "MatchCase", kFindMatchCase},
                        {find, "Direction", kFindDirection},
                        {find, "Up", kFindUp},
                        {find, "Down", kFindDown},
                        {find, "FindNext", IDOK},
                        {general, "Cancel", IDCANCEL},
                        {general, "Help", kHelpButton}};
  for (const Text &t : texts) {
    std::string value = dialogLanguageText(t.section, t.key, file);
    if (value.empty()) continue;
    if (t.id == 0)
      SetWindowTextA(dialog, value.c_str());
    else
      SetDlgItemTextA(dialog, t.id, value.c_str());
  }
  applyChangeOkCancel(dialog, general, file);
}

INT_PTR initDialog(HWND dialog, OpenDocEntry *entry) {
  applyLanguage(dialog);
  setFindDialog(dialog, entry);
  std::u16string text = searchText();
  // CP_UNICODE makes the control take the text as UTF-16 even though the message is sent through
  // the ANSI function.
  SETTEXTEX how = {ST_DEFAULT, CP_UNICODE};
  SendDlgItemMessageA(dialog, kFindTextField, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                      reinterpret_cast<LPARAM>(text.c_str()));
  // A rich edit reports EN_CHANGE only when its event mask asks for it. The bit is added after the
  // stored text is in place, and the other bits are kept.
  LRESULT mask = SendDlgItemMessageA(dialog, kFindTextField, EM_GETEVENTMASK, 0, 0);
  SendDlgItemMessageA(dialog, kFindTextField, EM_SETEVENTMASK, 0, mask | ENM_CHANGE);
  EnableWindow(GetDlgItem(dialog, IDOK), !text.empty());
  int32_t flags = searchFlags();
  CheckDlgButton(dialog, kFindWholeWord, (flags & kSearchWholeWord) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kFindMatchCase, (flags & kSearchMatchCase) ? BST_CHECKED : BST_UNCHECKED);
  CheckRadioButton(dialog, kFindUp, kFindDown, (flags & kSearchDown) ? kFindDown : kFindUp);
  return TRUE;
}

}  // namespace

INT_PTR __stdcall FindDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return initDialog(dialog, reinterpret_cast<OpenDocEntry *>(lParam));
  if (message != WM_COMMAND) return FALSE;
  OpenDocEntry *entry = findDialogEntry();
  switch (LOWORD(wParam)) {
    case IDOK: {
      // Built from zero so that a cleared box also clears its flag; searching up is simply the
      // absence of kSearchDown.
      int32_t flags = 0;
      if (IsDlgButtonChecked(dialog, kFindWholeWord) == BST_CHECKED) flags |= kSearchWholeWord;
      if (IsDlgButtonChecked(dialog, kFindMatchCase) == BST_CHECKED) flags |= kSearchMatchCase;
      if (IsDlgButtonChecked(dialog, kFindDown) == BST_CHECKED) flags |= kSearchDown;
      setSearchFlags(flags);
      if (entry) startSearchThread(entry);
      // After initialisation, only an edit of the text enables the button again within this
      // procedure.
      EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      return 1;
    }
    case IDCANCEL:
      // The wait comes first, while the dialog is still registered and its window still exists.
      if (entry) waitForSearch(entry);
      setFindDialog(nullptr, nullptr);
      EndDialog(dialog, IDCANCEL);
      return 1;
    case kFindTextField: {
      if (HIWORD(wParam) != EN_CHANGE) return FALSE;
      char16_t text[kSearchTextUnits];
      // The size is given in bytes, while the returned count is in UTF-16 units without the
      // terminator.
      GETTEXTEX how = {sizeof(text), GT_RAWTEXT, CP_UNICODE, nullptr, nullptr};
      LRESULT n =
          SendDlgItemMessageA(dialog, kFindTextField, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how),
                              reinterpret_cast<LPARAM>(text));
      // A zero or negative count stores an empty text, and the button is then disabled.
      setSearchText(std::u16string(text, static_cast<size_t>(n > 0 ? n : 0)));
      EnableWindow(GetDlgItem(dialog, IDOK), n >= 1);
      return 1;
    }
    default:
      return FALSE;
  }
}
