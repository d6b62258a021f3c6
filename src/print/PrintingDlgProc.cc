/*
 * Runs the modeless Printing window. When it opens, the title and labels take the texts of the
 * configured language, and the print job's cancel object is stored in the window's user data.
 * Cancel later sets the flag in that object and hides the window, so the object must outlive the
 * window's use of it.
 */
#include "print/PrintingDlgProc.h"

#include <string>

#include "print/PrintJobSettings.h"
#include "viewer/DialogLanguage.h"
#include "viewer/ViewerState.h"

namespace {

void applyLanguage(HWND dialog) {
  const ViewerGlobals &g = viewerGlobals();
  const char *language = g.dialogLanguage ? g.dialogLanguage() : nullptr;
  const char *file = g.dialogLanguageFile ? g.dialogLanguageFile() : nullptr;
  // Without a language or a language file the dialog keeps the texts of its resource.
  if (!language || !*language || !file || !*file) return;
  const std::string section = std::string("PrintingDlg.Lang.") + language;
  const std::string general = std::string("General.Lang.") + language;
  struct Text {
    const std::string &section;
    const char *key;
    int id;  // 0: the window's title
  };
  // No OK button here, so "ChangeOkCancel" has nothing to swap.
  const Text texts[] = {{section, "Caption", 0},     {section, "Printer", 1004},
                        {section, "Document", 1006}, {section, "Page", 1007},
                        {section, "Port", 1005},     {general, "Cancel", IDCANCEL}};
  for (const Text &t : texts) {
    const std::string value = dialogLanguageText(t.section, t.key, file);
    // A key with no text leaves the resource's wording in place, so a partial language file still
    // works.
    if (value.empty()) continue;
    if (t.id == 0)
      SetWindowTextA(dialog, value.c_str());
    else
      SetDlgItemTextA(dialog, t.id, value.c_str());
  }
}

}  // namespace

INT_PTR __stdcall PrintingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      applyLanguage(dialog);
      SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        // Null when the job gave no cancel object; Cancel then only hides the window.
        if (auto *cancel =
                reinterpret_cast<PrintCancel *>(GetWindowLongPtrA(dialog, GWLP_USERDATA)))
          cancel->requested.store(true);
        // Hidden, not destroyed: the print command destroys it after the job.
        ShowWindow(dialog, SW_HIDE);
      }
      return 1;
    default:
      return 0;
  }
}
