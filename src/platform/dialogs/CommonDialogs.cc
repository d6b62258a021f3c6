// The common print and save dialogs over the spooler (see WinCommDlg.h).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dialogs/WinCommDlg.h"
#include "platform/dialogs/WinDialog.h"
#include "platform/windows/WindowBackend.h"
#include "platform/testing/PlatformTesting.h"

namespace {

// Answers print and save requests either through a dialog window or through a callback, and leaves
// the result in the caller's own structure. A print request with a template runs a modal dialog:
// templateDialogProc fills the controls, lets the caller's hook act first, and OK leads to
// completePrintDialog. Without a template, the provider's choice or the default printer goes
// straight to completePrintDialog, so both routes fill the DEVMODE, DEVNAMES and device context in
// one place. Saving opens no window: a provider, or else the host's script, supplies the path.
std::atomic<PrintDialogProvider> printProvider{nullptr};
std::atomic<SaveFileProvider> saveProvider{nullptr};

// The first call passes no buffer and only learns the size. An empty string stands for no default
// printer, which completePrintDialog later turns into ERROR_INVALID_PRINTER_NAME.
std::string defaultPrinterName() {
  DWORD size = 0;
  GetDefaultPrinterA(nullptr, &size);
  if (size == 0) return std::string();
  std::vector<char> name(size);
  if (!GetDefaultPrinterA(name.data(), &size)) return std::string();
  return name.data();
}

// The printer's entry: driver and port, and its DEVMODE; false when there is
// no printer of that name.
bool printerEntry(const std::string &name, std::string *driver, std::string *port,
                  DEVMODEA *devMode) {
  // The sizing call is expected to fail and report the bytes needed. Success, or a need of 0,
  // means there is nothing to search.
  DWORD needed = 0, returned = 0;
  if (EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed,
                    &returned) ||
      needed == 0)
    return false;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(),
                     needed, &needed, &returned))
    return false;
  // The names and DEVMODE pointers in these records lead into the same buffer, so the match is
  // copied out before the vector is freed.
  const auto *infos = reinterpret_cast<const PRINTER_INFO_2A *>(buffer.data());
  for (DWORD i = 0; i < returned; ++i) {
    // The comparison is exact, case included. When nothing matches, the three outputs stay unset,
    // so callers must test the result before reading them.
    if (name != infos[i].pPrinterName) continue;
    *driver = infos[i].pDriverName;
    *port = infos[i].pPortName;
    *devMode = *infos[i].pDevMode;
    return true;
  }
  return false;
}

// Returns a movable, zero-filled block that the receiver must release with GlobalFree, or null
// when the allocation fails.
HANDLE copyToGlobal(const void *data, size_t size) {
  HANDLE block = GlobalAlloc(GHND, size);
  if (!block) return nullptr;
  void *p = GlobalLock(block);
  if (p) memcpy(p, data, size);
  GlobalUnlock(block);
  return block;
}

}  // namespace

// Packs the three strings behind the header, each with its terminator, and addresses them by
// 16-bit byte offsets from the block's start. A null argument is stored as an empty string. With
// an 8-byte header, driver "abc" sits at 8, device "LP" at 8 + 3 + 1 = 12 and the port at 12 + 2 +
// 1 = 15.
HANDLE platformMakeDevNames(const char *driver, const char *device, const char *port) {
  const std::string d = driver ? driver : "", n = device ? device : "", p = port ? port : "";
  std::vector<char> block(sizeof(DEVNAMES) + d.size() + n.size() + p.size() + 3, 0);
  DEVNAMES names = {};
  names.wDriverOffset = static_cast<WORD>(sizeof(DEVNAMES));
  names.wDeviceOffset = static_cast<WORD>(names.wDriverOffset + d.size() + 1);
  names.wOutputOffset = static_cast<WORD>(names.wDeviceOffset + n.size() + 1);
  memcpy(block.data(), &names, sizeof names);
  memcpy(block.data() + names.wDriverOffset, d.c_str(), d.size() + 1);
  memcpy(block.data() + names.wDeviceOffset, n.c_str(), n.size() + 1);
  memcpy(block.data() + names.wOutputOffset, p.c_str(), p.size() + 1);
  return copyToGlobal(block.data(), block.size());
}

namespace {

// Fills the dialog's DEVNAMES, DEVMODE (keeping the orientation and duplex
// its own DEVMODE marks) and, with PD_RETURNDC, its device context for the
// printer.
BOOL completePrintDialog(PRINTDLGA *dialog, const std::string &printer) {
  std::string driver, port;
  DEVMODEA devMode;
  // Checked before the caller's blocks are touched: with an unknown printer the dialog's old
  // hDevMode and hDevNames are still valid after the failure.
  if (printer.empty() || !printerEntry(printer, &driver, &port, &devMode)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // The old blocks are freed and replaced, so the caller must not keep copies of these handles
  // across the call. Orientation and duplex are taken over only when dmFields marks them; the
  // other settings come from the printer's own DEVMODE.
  if (dialog->hDevMode) {
    if (const auto *given = static_cast<const DEVMODEA *>(GlobalLock(dialog->hDevMode))) {
      if (given->dmFields & DM_ORIENTATION) devMode.dmOrientation = given->dmOrientation;
      if (given->dmFields & DM_DUPLEX) devMode.dmDuplex = given->dmDuplex;
    }
    GlobalUnlock(dialog->hDevMode);
    GlobalFree(dialog->hDevMode);
  }
  if (dialog->hDevNames) GlobalFree(dialog->hDevNames);
  dialog->hDevMode = copyToGlobal(&devMode, sizeof devMode);
  dialog->hDevNames = platformMakeDevNames(driver.c_str(), printer.c_str(), port.c_str());
  if (!dialog->hDevMode || !dialog->hDevNames) return FALSE;
  dialog->hDC = nullptr;
  // PD_RETURNDEFAULT suppresses the device context even when PD_RETURNDC is set. Otherwise a
  // context that cannot be made fails the whole call, although the new blocks are already in the
  // structure.
  if ((dialog->Flags & PD_RETURNDC) && !(dialog->Flags & PD_RETURNDEFAULT)) {
    dialog->hDC = CreateDCA(driver.c_str(), printer.c_str(), nullptr, &devMode);
    if (!dialog->hDC) return FALSE;
  }
  return TRUE;
}

// Gives the device name stored in a DEVNAMES block, or an empty string for a null block. The
// offset and the string length are both checked against the block's size, so a missing terminator
// does not lead the read past the end.
std::string devNamesDevice(HANDLE block) {
  std::string name;
  if (!block) return name;
  if (const auto *names = static_cast<const DEVNAMES *>(GlobalLock(block))) {
    const size_t size = GlobalSize(block);
    if (names->wDeviceOffset < size) {
      const char *s = reinterpret_cast<const char *>(names) + names->wDeviceOffset;
      name.assign(s, strnlen(s, size - names->wDeviceOffset));
    }
  }
  GlobalUnlock(block);
  return name;
}

// ---- the dialog of a print template ---------------------------------------------------
// The common part fills and reads the printer list (1139) with its status
// (1099) and type (1098), the copies (1154), collation (1041) and print to
// file (1040); the caller's hook sees every message first.

const int kPrinterList = 1139;
const int kPropertiesButton = 1025;
const int kStatusText = 1099;
const int kTypeText = 1098;
const int kPrintToFileBox = 1040;
const int kCopiesField = 1154;
const int kCollateBox = 1041;
// Posted after WM_INITDIALOG when no script drives the dialog: the answer
// provider (or, off the display, the default answer, OK) answers then.
const UINT kAnswerMessage = WM_USER + 0x3F00;

// Lives on PrintDlgA's stack and is reached through the window's user data, which works because
// the modal call returns only after the dialog is done.
struct TemplateDialog {
  PRINTDLGA *dialog;
  // True when no modal dialog hook is installed; the hook would otherwise drive the controls
  // before the message loop starts.
  bool answerInLoop;
  BOOL result = FALSE;
};

TemplateDialog *templateOf(HWND window) {
  return reinterpret_cast<TemplateDialog *>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

std::vector<std::string> printerNames() {
  std::vector<std::string> names;
  DWORD needed = 0, returned = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed,
                &returned);
  if (needed == 0) return names;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(),
                     needed, &needed, &returned))
    return names;
  const auto *infos = reinterpret_cast<const PRINTER_INFO_2A *>(buffer.data());
  for (DWORD i = 0; i < returned; ++i) names.emplace_back(infos[i].pPrinterName);
  return names;
}

// The printer is known only by the text the list shows, cut to 255 characters; no selection gives
// an empty name.
std::string chosenPrinter(HWND window) {
  char name[256] = "";
  GetDlgItemTextA(window, kPrinterList, name, sizeof name);
  return name;
}

void showPrinterState(HWND window) {
  std::string driver, port;
  DEVMODEA devMode;
  const bool known = printerEntry(chosenPrinter(window), &driver, &port, &devMode);
  SetDlgItemTextA(window, kStatusText, known ? "Ready" : "");
  SetDlgItemTextA(window, kTypeText, known ? driver.c_str() : "");
}

void initCommonPart(HWND window, PRINTDLGA *dialog) {
  // The caller's DEVNAMES takes precedence over the default printer. If neither name is in the
  // list, row 0 stays selected.
  std::string current = devNamesDevice(dialog->hDevNames);
  if (current.empty()) current = defaultPrinterName();
  int selection = 0;
  for (const std::string &name : printerNames()) {
    LRESULT at = SendDlgItemMessageA(window, kPrinterList, CB_ADDSTRING, 0,
                                     reinterpret_cast<LPARAM>(name.c_str()));
    if (name == current && at >= 0) selection = static_cast<int>(at);
  }
  SendDlgItemMessageA(window, kPrinterList, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  showPrinterState(window);
  if (dialog->nCopies == 0) dialog->nCopies = 1;
  SetDlgItemTextA(window, kCopiesField, std::to_string(dialog->nCopies).c_str());
  CheckDlgButton(window, kCollateBox, (dialog->Flags & PD_COLLATE) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kPrintToFileBox,
                 (dialog->Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
  // The dialog edits a DEVMODE of the printer shown.
  if (!dialog->hDevMode) {
    std::string driver, port;
    DEVMODEA devMode;
    // The block made here belongs to the caller's structure from now on, and stays there even if
    // the dialog is cancelled.
    if (printerEntry(chosenPrinter(window), &driver, &port, &devMode))
      dialog->hDevMode = copyToGlobal(&devMode, sizeof devMode);
  }
}

void acceptTemplateDialog(HWND window, TemplateDialog *t) {
  PRINTDLGA *dialog = t->dialog;
  BOOL read = FALSE;
  const UINT copies = GetDlgItemInt(window, kCopiesField, &read, FALSE);
  // Text that is not a number, and 0, count as one copy, and larger numbers are capped to fit the
  // WORD: 70000 becomes 65535.
  dialog->nCopies = static_cast<WORD>(read && copies > 0 ? std::min<UINT>(copies, 0xFFFF) : 1);
  const auto flag = [&](int box, DWORD bit) {
    if (IsDlgButtonChecked(window, box) == BST_CHECKED)
      dialog->Flags |= bit;
    else
      dialog->Flags &= ~bit;
  };
  flag(kCollateBox, PD_COLLATE);
  flag(kPrintToFileBox, PD_PRINTTOFILE);
  t->result = completePrintDialog(dialog, chosenPrinter(window));
  // A printer that cannot be completed closes the dialog as a cancel, so PrintDlgA reports
  // failure. The copies and flags have been written back by then.
  EndDialog(window, t->result ? IDOK : IDCANCEL);
}

// The provider's answer given through the controls, as a user would.
void answerTemplateDialog(HWND window, TemplateDialog *t) {
  PrintDialogProvider provider = printProvider.load();
  if (provider) {
    // The provider edits a copy. Only its printer, copy count, collation and print-to-file choice
    // go back, and they go through the controls, so acceptTemplateDialog reads them as if typed.
    PRINTDLGA answer = *t->dialog;
    answer.nCopies = static_cast<WORD>(GetDlgItemInt(window, kCopiesField, nullptr, FALSE));
    if (IsDlgButtonChecked(window, kPrintToFileBox) == BST_CHECKED)
      answer.Flags |= PD_PRINTTOFILE;
    else
      answer.Flags &= ~static_cast<DWORD>(PD_PRINTTOFILE);
    char chosen[256];
    snprintf(chosen, sizeof chosen, "%s", chosenPrinter(window).c_str());
    if (!provider(&answer, chosen, sizeof chosen)) {
      SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
      return;
    }
    // A name that is not in the list gives -1, which clears the selection; the following OK then
    // fails for lack of a printer.
    const LRESULT at =
        SendDlgItemMessageA(window, kPrinterList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(chosen));
    SendDlgItemMessageA(window, kPrinterList, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SetDlgItemTextA(window, kCopiesField, std::to_string(answer.nCopies).c_str());
    CheckDlgButton(window, kPrintToFileBox,
                   (answer.Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, kCollateBox, (answer.Flags & PD_COLLATE) ? BST_CHECKED : BST_UNCHECKED);
  }
  // OK goes through the hook, as a click would.
  HWND ok = GetDlgItem(window, IDOK);
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
}

INT_PTR __stdcall templateDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto *t = reinterpret_cast<TemplateDialog *>(lParam);
    // Stored before anything else, because later messages find the dialog's data only through this
    // pointer.
    SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
    initCommonPart(window, t->dialog);
    // The hook runs after the controls are filled, so it can change what they show. It receives
    // the PRINTDLG itself as lParam, not the TemplateDialog.
    if ((t->dialog->Flags & PD_ENABLEPRINTHOOK) && t->dialog->lpfnPrintHook)
      t->dialog->lpfnPrintHook(window, message, wParam, reinterpret_cast<LPARAM>(t->dialog));
    if (t->answerInLoop) PostMessageA(window, kAnswerMessage, 0, 0);
    return 1;
  }
  TemplateDialog *t = templateOf(window);
  if (!t) return 0;
  if ((t->dialog->Flags & PD_ENABLEPRINTHOOK) && t->dialog->lpfnPrintHook) {
    const UINT_PTR handled = t->dialog->lpfnPrintHook(window, message, wParam, lParam);
    // A nonzero answer ends the handling, so a hook can veto OK by claiming its WM_COMMAND.
    // WM_DESTROY goes on regardless.
    if (handled && message != WM_DESTROY) return static_cast<INT_PTR>(handled);
  }
  switch (message) {
    case kAnswerMessage:
      // On a display the user answers, unless a provider answers for them.
      if (!platformWindowsAreShown() || printProvider.load()) answerTemplateDialog(window, t);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == IDOK && code == BN_CLICKED) {
        acceptTemplateDialog(window, t);
      } else if (id == IDCANCEL && code == BN_CLICKED) {
        EndDialog(window, IDCANCEL);
      } else if (id == kPrinterList && code == CBN_SELCHANGE) {
        showPrinterState(window);
      } else if (id == kPropertiesButton && code == BN_CLICKED && t->dialog->hDevMode) {
        std::string name = chosenPrinter(window);
        HANDLE printer = nullptr;
        if (!name.empty() && OpenPrinterA(&name[0], &printer, nullptr)) {
          // Input and output are the same locked block, so the edits land in hDevMode, where
          // completePrintDialog later picks up orientation and duplex.
          if (auto *devMode = static_cast<DEVMODEA *>(GlobalLock(t->dialog->hDevMode)))
            DocumentPropertiesA(window, printer, &name[0], devMode, devMode,
                                DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
          GlobalUnlock(t->dialog->hDevMode);
          ClosePrinter(printer);
        }
      } else {
        return 0;
      }
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

BOOL PrintDlgA(PRINTDLGA *dialog) {
  if (!dialog) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // PD_RETURNDEFAULT wins over a template: no dialog opens and the default printer's data is
  // returned.
  if ((dialog->Flags & PD_ENABLEPRINTTEMPLATE) && !(dialog->Flags & PD_RETURNDEFAULT)) {
    if (!dialog->lpPrintTemplateName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    TemplateDialog t = {dialog, !platformHasModalDialogHook()};
    const INT_PTR r =
        DialogBoxParamA(dialog->hInstance, dialog->lpPrintTemplateName, dialog->hwndOwner,
                        templateDialogProc, reinterpret_cast<LPARAM>(&t));
    return r == IDOK && t.result;
  }
  std::string printer = defaultPrinterName();
  if (!(dialog->Flags & PD_RETURNDEFAULT)) {
    if (dialog->nCopies == 0) dialog->nCopies = 1;
    // Here the provider edits the caller's structure directly and starts from the default
    // printer's name. With no provider the default printer is accepted without asking.
    if (PrintDialogProvider provider = printProvider.load()) {
      char chosen[256];
      snprintf(chosen, sizeof chosen, "%s", printer.c_str());
      if (!provider(dialog, chosen, sizeof chosen)) return FALSE;
      printer = chosen;
    }
  }
  return completePrintDialog(dialog, printer);
}

namespace {

// The host's answer to the save-file dialog (TVV_SetSaveFileScript).
std::mutex saveScriptLock;
// The script and its data are guarded together, so a caller cannot pair a new script with the data
// of the old one.
TVV_SAVE_FILE_SCRIPT saveScript = nullptr;
void *saveScriptData = nullptr;

}  // namespace

BOOL GetSaveFileNameA(OPENFILENAMEA *dialog) {
  if (!dialog || !dialog->lpstrFile || dialog->nMaxFile == 0) return FALSE;
  if (SaveFileProvider provider = saveProvider.load()) return provider(dialog);
  TVV_SAVE_FILE_SCRIPT script;
  void *data;
  {
    // The pair is copied and the lock dropped before the call, so the script may itself call
    // TVV_SetSaveFileScript without a deadlock.
    std::lock_guard<std::mutex> g(saveScriptLock);
    script = saveScript;
    data = saveScriptData;
  }
  if (!script) return FALSE;
  dialog->lpstrFile[0] = 0;
  const int ok = script(dialog->lpstrFile, static_cast<unsigned>(dialog->nMaxFile), data);
  // Ends the path even if the script filled the whole buffer. An empty path counts as a cancel,
  // whatever the script returned.
  dialog->lpstrFile[dialog->nMaxFile - 1] = 0;
  return ok && dialog->lpstrFile[0] ? TRUE : FALSE;
}

void __stdcall TVV_SetSaveFileScript(TVV_SAVE_FILE_SCRIPT script, void *data) {
  std::lock_guard<std::mutex> g(saveScriptLock);
  saveScript = script;
  saveScriptData = data;
}

void platformSetPrintDialogProvider(PrintDialogProvider provider) {
  printProvider.store(provider);
}

void platformSetSaveFileProvider(SaveFileProvider provider) {
  saveProvider.store(provider);
}
