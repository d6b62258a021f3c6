/*
 * Carries a print command from the user's choices to the finished job. printDocument copies the
 * state kept from earlier calls, gets a device context through the Print dialog or, for a quick
 * print, from a printer name, then turns the choices into page and sheet lists and hands them to
 * printJob. What was chosen goes back into the kept state for the next call. That state is shared
 * under one mutex, which is not recursive, so it is released before a dialog opens or another
 * function that takes it is called.
 */
#include "print/PrintCommand.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/dialogs/WinCommDlg.h"
#include "print/PrintDlgHookProc.h"
#include "print/PrintDocument.h"
#include "print/PrintJob.h"
#include "print/PrinterSetup.h"
#include "print/PrintingDlgProc.h"

namespace {

// Used while no flags have been saved. PD_RETURNDC is what makes the dialog deliver the device
// context that printDocument requires.
constexpr DWORD kDefaultDialogFlags = PD_RETURNDC | PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE;

// The two handles are owned here but have no destructor, so a plain copy of the struct would share
// them; printDocument copies field by field and duplicates the blocks. Zero in dialogFlags or
// copies means that nothing has been saved yet.
struct SavedPrintState {
  DWORD dialogFlags = 0;
  int copies = 0;
  std::string printerName;
  HANDLE devNames = nullptr;
  HANDLE devMode = nullptr;
  uint32_t lastPageOptions = 0;
  bool hasLastPageOptions = false;
  PrintDialogChoices choices;
};

std::mutex savedStateLock;
// Call it with savedStateLock held. The object is created on first use and never deleted, so it
// stays usable while the program's other statics are destroyed.
SavedPrintState &savedState() {
  static auto *state = new SavedPrintState;
  return *state;
}

// A copy of a global block, or null.
HANDLE copyBlock(HANDLE block) {
  if (!block) return nullptr;
  const size_t size = GlobalSize(block);
  // GHND zeroes the block, so a copy whose contents cannot be locked holds zeros, not stray
  // memory. The caller owns the result.
  HANDLE copy = GlobalAlloc(GHND, size);
  if (!copy) return nullptr;
  const void *from = GlobalLock(block);
  void *to = GlobalLock(copy);
  if (from && to) memcpy(to, from, size);
  GlobalUnlock(copy);
  GlobalUnlock(block);
  return copy;
}

// Reads the printer name when device is true, otherwise the port; a null block gives an empty
// string. The search for the terminator stops at the end of the block: with 40 bytes and offset
// 30, at most 10 are read.
std::string devNamesString(HANDLE block, bool device) {
  std::string text;
  if (!block) return text;
  if (const auto *names = static_cast<const DEVNAMES *>(GlobalLock(block))) {
    const size_t size = GlobalSize(block);
    const WORD offset = device ? names->wDeviceOffset : names->wOutputOffset;
    if (offset < size) {
      const char *s = reinterpret_cast<const char *>(names) + offset;
      text.assign(s, strnlen(s, size - offset));
    }
  }
  GlobalUnlock(block);
  return text;
}

// GetParent also returns the owner of a popup window, so the climb goes past owned dialogs to the
// window that has neither parent nor owner.
HWND topLevelOf(HWND window) {
  HWND top = window;
  while (top && GetParent(top)) top = GetParent(top);
  return top;
}

// The dialog's handles kept for the next quick print; the earlier ones are
// freed.
void keepHandles(PRINTDLGA &dialog, uint32_t pageOptions) {
  std::lock_guard<std::mutex> g(savedStateLock);
  SavedPrintState &s = savedState();
  // A handle that is already the kept one must not be freed, as it is stored again just below.
  if (dialog.hDevNames != s.devNames && s.devNames) GlobalFree(s.devNames);
  if (dialog.hDevMode != s.devMode && s.devMode) GlobalFree(s.devMode);
  s.devNames = dialog.hDevNames;
  s.devMode = dialog.hDevMode;
  // Ownership has moved to the kept state, so the dialog structure must not lead to a second
  // release.
  dialog.hDevNames = dialog.hDevMode = nullptr;
  s.lastPageOptions = pageOptions;
  s.hasLastPageOptions = true;
}

// The page options as the Print dialog leaves them: each of its lists
// selects an entry, so a field that holds no value takes the first one.
uint32_t withDialogFields(uint32_t options) {
  // Each pair is a field's mask and the value it takes when all its bits are clear. Options with
  // only a binding set keep it and gain the other three defaults.
  const uint32_t fields[][2] = {{kSubsetMask, kSubsetAll},
                                {kOrderMask, kOrderHorizontal},
                                {kSideMask, kSideBoth},
                                {kBindingMask, kBindingTop}};
  for (const auto &f : fields) {
    if ((options & f[0]) == 0) options |= f[1];
  }
  return options;
}

}  // namespace

// Reduces a path to the name shown in the spooler: "C:\a.b\report.v2.pdf" becomes "report.v2". The
// folder goes first, so a dot in it cannot be taken for the extension. A null gives an empty name.
std::string spoolDocumentName(const char *fileName) {
  if (!fileName) return std::string();
  std::string name = fileName;
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  name = name.substr(0, 1023);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

PrintDialogChoices savedPrintDialogChoices() {
  std::lock_guard<std::mutex> g(savedStateLock);
  return savedState().choices;
}

void savePrintDialogChoices(const PrintDialogChoices &choices) {
  std::lock_guard<std::mutex> g(savedStateLock);
  savedState().choices = choices;
  // The minimum keeps resize from lengthening a short text with null characters.
  savedState().choices.pageRange.resize(std::min(choices.pageRange.size(), kMaxRangeText));
  savedState().choices.sheetRange.resize(std::min(choices.sheetRange.size(), kMaxRangeText));
}

void resetSavedPrintState() {
  std::lock_guard<std::mutex> g(savedStateLock);
  SavedPrintState &s = savedState();
  // The assignment below overwrites the handles without releasing them, so they are freed first.
  if (s.devNames) GlobalFree(s.devNames);
  if (s.devMode) GlobalFree(s.devMode);
  s = SavedPrintState();
}

void printDocument(PrintDocument *document, HWND window, int currentPage, const char *pageRange,
                   uint16_t callerOptions) {
  if (!document) return;
  const int pageCount = document->getPageCount();
  PrintJobSettings settings;
  PRINTDLGA dialog = {};
  SavedPrintState saved;
  {
    // The dialog works on duplicates of the blocks, so the kept ones stay valid whatever it does
    // with its own.
    std::lock_guard<std::mutex> g(savedStateLock);
    const SavedPrintState &s = savedState();
    saved.dialogFlags = s.dialogFlags;
    saved.copies = s.copies;
    saved.printerName = s.printerName;
    saved.lastPageOptions = s.lastPageOptions;
    saved.hasLastPageOptions = s.hasLastPageOptions;
    saved.choices = s.choices;
    saved.devNames = copyBlock(s.devNames);
    saved.devMode = copyBlock(s.devMode);
  }
  dialog.lStructSize = 66;
  dialog.hwndOwner = window;
  dialog.nMinPage = 1;
  // The field has 16 bits: 70000 pages are given as 65535, where a bare cast would wrap to 4464.
  dialog.nMaxPage = static_cast<WORD>(std::min(pageCount, 0xFFFF));
  dialog.nFromPage = dialog.nToPage = static_cast<WORD>(std::clamp(currentPage, 1, 0xFFFF));
  dialog.nCopies = static_cast<WORD>(saved.copies > 0 ? saved.copies : 1);
  dialog.lCustData = reinterpret_cast<LPARAM>(&settings);
  dialog.lpfnPrintHook = PrintDlgHookProc;
  dialog.lpPrintTemplateName = MAKEINTRESOURCEA(kPrintDialogId);
  dialog.Flags = saved.dialogFlags ? saved.dialogFlags : kDefaultDialogFlags;

  settings.pageLabels = buildPageLabels(document);
  settings.document = document;
  settings.orientation = getPrinterDevModeValue(nullptr, DM_ORIENTATION);
  settings.pageOptions = saved.choices.pageOptions ? saved.choices.pageOptions : kPageAutoRotate;

  HDC dc = nullptr;
  const bool quick = (callerOptions & kPrintLandscape) != 0;
  bool ready = true;
  if (!quick) {
    if (saved.devNames) dialog.hDevNames = saved.devNames;
    if (saved.devMode) dialog.hDevMode = saved.devMode;
    // The dialog structure now owns the blocks; clearing these keeps the cleanup at the end from
    // freeing them as well.
    saved.devNames = saved.devMode = nullptr;
    if (pageRange) {
      saved.choices.rangeChoice = kRangePages;
      saved.choices.pageRange = std::string(pageRange).substr(0, kMaxRangeText);
      savePrintDialogChoices(saved.choices);
    }
    ready = PrintDlgA(&dialog) && dialog.hDC;
    dc = dialog.hDC;
    // The dialog's OK saved what it chose.
    if (ready) saved.choices = savedPrintDialogChoices();
    // This also runs after a cancelled dialog, because keepHandles stores the options in either
    // case.
    settings.pageOptions = withDialogFields(settings.pageOptions);
  } else if (saved.devNames) {
    dialog.hDevNames = saved.devNames;
    dialog.hDevMode = saved.devMode;
    saved.devNames = saved.devMode = nullptr;
    if (saved.hasLastPageOptions) settings.pageOptions = saved.lastPageOptions;
  } else {
    DWORD size = 0;
    // The first call only reports the size needed, the second fills the buffer.
    GetDefaultPrinterA(nullptr, &size);
    std::vector<char> name(size + 1, 0);
    if (size && GetDefaultPrinterA(name.data(), &size)) saved.printerName = name.data();
    const DWORD flags = dialog.Flags;
    // With this flag PrintDlgA shows nothing and fills in the default printer's blocks. It
    // requires both handles to be null on entry, which holds on this branch. The earlier flags are
    // put back because they are saved for the next dialog.
    dialog.Flags = PD_RETURNDEFAULT;
    ready = PrintDlgA(&dialog) != 0;
    dialog.Flags = flags;
    saved.choices.rows = saved.choices.columns = 1;
    settings.pageOptions |= kSubsetAll;
    saved.choices.rangeChoice = kRangeAll;
  }
  if (ready && quick) {
    // Neither quick path has asked for a device context, so one is made from the kept or default
    // printer's name.
    dc = createPrinterDC(saved.printerName.c_str(), nullptr);
    ready = dc != nullptr;
  }
  if (ready) {
    std::lock_guard<std::mutex> g(savedStateLock);
    savedState().dialogFlags = dialog.Flags;
    savedState().copies = dialog.nCopies;
    if (quick) {
      savedState().printerName = saved.printerName;
      savedState().choices.rangeChoice = saved.choices.rangeChoice;
      savedState().choices.rows = saved.choices.rows;
      savedState().choices.columns = saved.choices.columns;
    }
  }
  std::string outputFile;
  if (ready) {
    // The pages by their labels, as the range grammar reads them.
    const PrintDialogChoices &c = saved.choices;
    if (c.rangeChoice == kRangePages) {
      settings.setPageRange(c.pageRange);
    } else if (c.rangeChoice == kRangeCurrentPage && currentPage >= 1 && currentPage <= pageCount) {
      // Page 3 takes the label at index 2. A current page outside the document falls through to
      // the full range.
      settings.setPageRange(rangeTextOfLabel(settings.pageLabels[currentPage - 1]));
    } else if (pageCount > 0) {
      settings.setPageRange(rangeTextOfLabel(settings.pageLabels.front()) + "-" +
                            rangeTextOfLabel(settings.pageLabels.back()));
    }
    settings.setGrid(c.rows, c.columns);
    if (dialog.Flags & PD_PRINTTOFILE) {
      std::vector<char> file(MAX_PATH, 0);
      OPENFILENAMEA save = {};
      save.lStructSize = 88;
      save.hwndOwner = window;
      save.lpstrFile = file.data();
      save.nMaxFile = MAX_PATH;
      save.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
      ready = GetSaveFileNameA(&save) != 0;
      file.back() = 0;
      outputFile = file.data();
    }
  }
  if (ready) {
    const std::vector<int> pages = buildPageList(settings);
    const int sheetCount = countPrintSheets(settings, static_cast<int>(pages.size()));
    // Sheets are numbered 1..S: a saved sheet range holds only for the
    // layouts that choose sheets.
    const uint32_t layout = settings.layout();
    if ((layout == kLayoutMultiple || layout == kLayoutBooklet) &&
        !saved.choices.sheetRange.empty()) {
      settings.setSheetRange(saved.choices.sheetRange);
    } else {
      settings.setSheetRange("1-" + std::to_string(sheetCount));
    }
    const std::vector<int> sheets = buildSheetList(settings, static_cast<int>(pages.size()));
    const std::string documentName = spoolDocumentName(document->getFileName());
    // This structure only borrows its strings, so documentName and outputFile must stay unchanged
    // until printJob returns.
    DOCINFOA info = {};
    info.cbSize = 20;
    info.lpszDocName = documentName.c_str();
    if (!outputFile.empty()) info.lpszOutput = outputFile.c_str();
    const std::string printerName = devNamesString(dialog.hDevNames, true);
    const std::string port =
        outputFile.empty() ? devNamesString(dialog.hDevNames, false) : outputFile;
    if (!printerName.empty()) {
      std::lock_guard<std::mutex> g(savedStateLock);
      savedState().printerName = printerName;
    }
    const std::string jobPrinter = printerName.empty() ? saved.printerName : printerName;
    if (auto *devMode =
            static_cast<DEVMODEA *>(dialog.hDevMode ? GlobalLock(dialog.hDevMode) : nullptr)) {
      // The options come first because the duplex setting below is derived from them. The dmFields
      // bits tell the driver which members to heed, and ResetDCA applies them before the job
      // starts.
      settings.printerOptions = setupPrinterOptions(dc, dialog.Flags, devMode, port.c_str(),
                                                    callerOptions, document->getEngineSettings());
      devMode->dmOrientation = static_cast<short>(settings.orientation);
      devMode->dmDuplex = (settings.printerOptions & kPrintDuplex) ? DMDUP_VERTICAL : DMDUP_SIMPLEX;
      devMode->dmFields |= DM_ORIENTATION | DM_DUPLEX;
      ResetDCA(dc, devMode);
      GlobalUnlock(dialog.hDevMode);
    } else {
      settings.printerOptions = setupPrinterOptions(dc, dialog.Flags, nullptr, port.c_str(),
                                                    callerOptions, document->getEngineSettings());
    }
    HWND top = topLevelOf(window);
    // The progress window is modeless, so disabling the main window is what keeps the user from
    // giving it further input during the job.
    if (top) EnableWindow(top, FALSE);
    PrintCancel cancel;
    settings.cancel = &cancel;
    HWND progress = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kPrintingDialogId), window,
                                       PrintingDlgProc, reinterpret_cast<LPARAM>(&cancel));
    if (progress) {
      SetDlgItemTextA(progress, kPrintingPrinterText, jobPrinter.c_str());
      SetDlgItemTextA(progress, kPrintingPortText, port.c_str());
      SetDlgItemTextA(progress, kPrintingDocumentText, documentName.c_str());
      ShowWindow(progress, SW_SHOW);
      UpdateWindow(progress);
    }
    {
      RecursiveLockGuard hold(*document->getLock());
      printJob(dc, jobPrinter, settings, info, pages, sheets, callerOptions, dialog.nCopies,
               progress);
    }
    // Enabled before the progress window goes, or Windows could activate some other program's
    // window.
    if (top) EnableWindow(top, TRUE);
    // The window may already have been destroyed while the job ran.
    if (progress && IsWindow(progress)) DestroyWindow(progress);
    // The cancel object ends with this block while settings lives on.
    settings.cancel = nullptr;
  }
  if (dc) DeleteDC(dc);
  if (saved.devNames) GlobalFree(saved.devNames);
  if (saved.devMode) GlobalFree(saved.devMode);
  // Comes last because the job reads the dialog's blocks until it ends. A cancelled command passes
  // here too.
  keepHandles(dialog, settings.pageOptions);
}
