/*
 * Runs the page handling of an open Print dialog and draws its sheet preview. WM_INITDIALOG files
 * a state under the dialog's window handle and fills the controls, WM_COMMAND turns control
 * changes into edits of the caller's PrintJobSettings, and WM_DESTROY drops the state. Most edits
 * just invalidate the preview; the WM_DRAWITEM that follows rebuilds the page list, grid and sheet
 * list from the record and the controls, then draws one sheet. OK repeats that rebuilding before
 * it saves the choices, since a redraw may still be pending. A zero result hands the message on to
 * the common dialog.
 */
#include "print/PrintDlgHookProc.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "print/PrintCommand.h"
#include "print/PrintJobSettings.h"
#include "print/PrinterSetup.h"
#include "print/SheetLayout.h"
#include "viewer/DialogLanguage.h"
#include "viewer/ViewerState.h"

namespace {

// Message number of those entries in the initialisation data whose text is a list item.
// loadDialogInitData sends CB_ADDSTRING for them and steps over entries with another number.
const UINT kDlgInitMessage = 0x403;
// Both ends are included when showLayoutControls hides the layout controls.
const int kFirstLayoutControl = 1114;
const int kLastLayoutControl = 1130;

// The state of one open Print dialog.
struct HookState {
  // Belongs to the caller of the dialog; its flags, page limits and DEVMODE handle are read
  // through this pointer while the dialog is open.
  PRINTDLGA *printDialog = nullptr;
  // Taken from lCustData and edited in place, so a change reaches the caller's record at once and
  // not at OK.
  PrintJobSettings *settings = nullptr;
  // Rebuilt from the record at each preview drawing and at OK; not kept current in between.
  std::vector<int> pages;
  // The sheets the sheet range leaves, in the order buildSheetList gives; refreshed by
  // updateRecord.
  std::vector<int> sheets;
  // Counts from 1. After typing it may hold 0 or a number past the last sheet until onDrawPreview
  // clamps it.
  int previewSheet = 1;
};

// Guards the map itself. The states in it are used without the lock, through the pointer stateOf
// returns.
std::mutex hooksLock;
// Built on first use and never deleted, so no destructor runs on the map at process exit.
std::map<HWND, std::unique_ptr<HookState>> &hooks() {
  static auto *m = new std::map<HWND, std::unique_ptr<HookState>>;
  return *m;
}

// Null before WM_INITDIALOG has filed a state and after WM_DESTROY has removed it. The pointer
// must not be kept past the dialog's WM_DESTROY.
HookState *stateOf(HWND dialog) {
  std::lock_guard<std::mutex> g(hooksLock);
  auto it = hooks().find(dialog);
  return it == hooks().end() ? nullptr : it->second.get();
}

// Preset grids of the pages-per-sheet list: columns and rows.
const int kPresets[][2] = {{1, 2}, {2, 2}, {2, 3}, {3, 3}, {4, 4}};
// The list position just after the presets, and also the number of rows in kPresets that the loops
// and range checks rely on; both must change together.
const int kCustomPreset = 5;

// Gives an empty string for a missing control. The buffer has one character more than the reported
// length for the terminator, and the result ends at the first zero.
std::string itemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return std::string();
  const int length = static_cast<int>(SendMessageA(item, WM_GETTEXTLENGTH, 0, 0));
  std::vector<char> text(static_cast<size_t>(std::max(length, 0)) + 1, 0);
  GetWindowTextA(item, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// Asks for a later WM_DRAWITEM rather than drawing now, so several edits in a row can share one
// redraw. The background is not erased because onDrawPreview fills the box itself.
void invalidatePreview(HWND dialog) {
  if (HWND preview = GetDlgItem(dialog, kPrintPreview)) InvalidateRect(preview, nullptr, FALSE);
}

// The position of the single bit of field above base (0 for none).
int bitPosition(uint32_t field, uint32_t base) {
  // A field of base << 2 gives 2. A field with several bits set matches none of the four and falls
  // through to 0, the same result as base itself.
  for (int i = 0; i < 4; ++i)
    if (field == (base << i)) return i;
  return 0;
}

// The value is masked too, so a list position that shifts a bit outside the field leaves the field
// empty instead of changing a neighbouring one.
void setField(PrintJobSettings *settings, uint32_t mask, uint32_t value) {
  settings->pageOptions = (settings->pageOptions & ~mask) | (value & mask);
}

void setBit(PrintJobSettings *settings, uint32_t bit, bool on) {
  settings->pageOptions = on ? (settings->pageOptions | bit) : (settings->pageOptions & ~bit);
}

// CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE is sent by hand. It runs the same
// onCommand branch as a user's choice, before this call returns, and therefore needs the dialog's
// state to be filed already.
void selectList(HWND dialog, int id, int index) {
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Gives -1 (CB_ERR) when nothing is selected, so callers raise it to 0 or check it before they
// shift or index by it.
int listIndex(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

// The window's texts from the INI file's language sections; an empty value
// keeps the template's text, a value with "," replaces a list's items.
void applyLanguage(HWND dialog) {
  // Without a language or a file the template's texts stay. For a language named "German" the
  // sections are "PrintDlg.Lang.German" and "General.Lang.German".
  const ViewerGlobals &g = viewerGlobals();
  const char *language = g.dialogLanguage ? g.dialogLanguage() : nullptr;
  const char *file = g.dialogLanguageFile ? g.dialogLanguageFile() : nullptr;
  if (!language || !*language || !file || !*file) return;
  const std::string section = std::string("PrintDlg.Lang.") + language;
  const std::string general = std::string("General.Lang.") + language;
  const std::string caption = dialogLanguageText(section, "Caption", file);
  if (!caption.empty()) SetWindowTextA(dialog, caption.c_str());
  struct Key {
    const char *name;
    int id;
  };
  // Pairs INI keys with control ids. The comma in a value, not the kind of control, decides below
  // whether it is set as a text or split into list items.
  static const Key keys[] = {
      {"Printer", 1075},
      {"Name", 1093},
      {"Properties", 1025},
      {"Status", 1095},
      {"Type", 1094},
      {"PrintToFile", 1040},
      {"PrintRange", 1072},
      {"All", 1056},
      {"Pages", 1010},
      {"CurrentPage", 1011},
      {"PrintRangeSubset", 1163},
      {"PrintRangeSubsetData", 1012},
      {"ReversePages", 1013},
      {"PageHandling", 1073},
      {"Copies", 1092},
      {"Collate", 1041},
      {"Scaling", 1164},
      {"ScalingData", 1113},
      {"AutoRotateAndCenter", 1114},
      {"Order", 1122},
      {"OrderData", 1119},
      {"PagePerSheet", 1121},
      {"PagePerSheetBy", 1117},
      {"PrintPageBorder", 1120},
      {"AutoRotatePages", 1123},
      {"BookletSubset", 1127},
      {"BookletSubsetData", 1124},
      {"BookletSheet", 1128},
      {"Binding", 1129},
      {"BindingData", 1126},
      {"BookletAutoRotPages", 1130},
      {"Preview", 1165},
      {"PreviewSheet", 1166},
      {"CountOfSheet", 1162},
  };
  for (const Key &k : keys) {
    const std::string value = dialogLanguageText(section, k.name, file);
    if (value.empty()) continue;
    if (value.find(',') == std::string::npos) {
      SetDlgItemTextA(dialog, k.id, value.c_str());
      continue;
    }
    // Drops the items loadDialogInitData added. The new ones must keep their order, since
    // onCommand turns list positions into option bits.
    SendDlgItemMessageA(dialog, k.id, CB_RESETCONTENT, 0, 0);
    size_t start = 0;
    // Empty items are skipped: "Both,Front,,Back" adds three, and "Back" gets position 2. After
    // the last item start becomes size + 1, which ends the loop.
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      const std::string item = value.substr(start, comma - start);
      if (!item.empty())
        SendDlgItemMessageA(dialog, k.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      start = comma + 1;
    }
  }
  const std::string cancel = dialogLanguageText(general, "Cancel", file);
  if (!cancel.empty()) SetDlgItemTextA(dialog, IDCANCEL, cancel.c_str());
  applyChangeOkCancel(dialog, general, file);
}

// The controls as the last accepted dialog left them.
void restoreChoices(HWND dialog, HookState *s) {
  PrintJobSettings *settings = s->settings;
  const PrintDialogChoices saved = savedPrintDialogChoices();
  // A copy, because each selectList below comes back through onCommand and rewrites fields of
  // settings->pageOptions while the later lines still need the old values.
  const uint32_t options = settings->pageOptions;
  CheckDlgButton(dialog, kPrintToFileBox,
                 (s->printDialog->Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kPrintAutoRotateBox,
                 (options & kPageAutoRotate) ? BST_CHECKED : BST_UNCHECKED);
  // A rangeChoice of 0, as when nothing has been saved, takes the other branch and selects All.
  if (saved.rangeChoice == kRangeAll || saved.rangeChoice == kRangePages ||
      saved.rangeChoice == kRangeCurrentPage) {
    // CheckDlgButton does not clear the other buttons of a group, so All is cleared first.
    CheckDlgButton(dialog, kRangeAll, BST_UNCHECKED);
    CheckDlgButton(dialog, saved.rangeChoice, BST_CHECKED);
    if (saved.rangeChoice == kRangePages)
      SetDlgItemTextA(dialog, kPrintPagesField, saved.pageRange.c_str());
    // Posted, not sent, so the click is handled after the initialisation is done. For All and the
    // current page its BN_CLICKED then writes the range text.
    PostMessageA(GetDlgItem(dialog, saved.rangeChoice), BM_CLICK, 0, 0);
  } else {
    PostMessageA(GetDlgItem(dialog, kRangeAll), BM_CLICK, 0, 0);
  }
  CheckDlgButton(dialog, kPrintReverseBox, (options & kPageReverse) ? BST_CHECKED : BST_UNCHECKED);
  selectList(dialog, kPrintSubsetList, static_cast<int>((options & kSubsetMask) >> 5));
  const uint32_t layout = options & kLayoutMask;
  // No layout bit is entry 0 and kLayoutFit << n is entry n + 1, the reverse of what onCommand
  // does with this list.
  selectList(dialog, kPrintScalingList, layout ? 1 + bitPosition(layout, kLayoutFit) : 0);
  selectList(dialog, kPrintOrderList, bitPosition(options & kOrderMask, kOrderHorizontal));
  // Without a saved grid the first preset is taken. A saved grid of 1 column and 2 rows finds
  // preset 0; 3 columns and 2 rows match no preset and stay custom.
  int preset = 0;
  if (saved.rows && saved.columns) {
    preset = kCustomPreset;
    for (int i = 0; i < kCustomPreset; ++i)
      if (kPresets[i][0] == saved.columns && kPresets[i][1] == saved.rows) preset = i;
  }
  selectList(dialog, kPrintPerSheetList, preset);
  // Must follow the selection of the preset: a preset writes its own numbers into the two fields,
  // while the custom entry leaves them as they are.
  if (saved.rows && saved.columns) {
    SetDlgItemTextA(dialog, kPrintColumnsField, std::to_string(saved.columns).c_str());
    SetDlgItemTextA(dialog, kPrintRowsField, std::to_string(saved.rows).c_str());
  }
  CheckDlgButton(dialog, kPrintBorderBox, (options & kPageBorder) ? BST_CHECKED : BST_UNCHECKED);
  selectList(dialog, kPrintSideList, bitPosition(options & kSideMask, kSideBoth));
  SetDlgItemTextA(dialog, kPrintSheetsField, saved.sheetRange.c_str());
  selectList(dialog, kPrintBindingList, bitPosition(options & kBindingMask, kBindingTop));
  // The EN_CHANGE this causes also sets previewSheet through onCommand.
  SetDlgItemTextA(dialog, kPrintPreviewSheetField,
                  std::to_string(s->printDialog->nMinPage).c_str());
  // UDM_SETRANGE takes the upper limit in the low word and the lower limit in the high word.
  SendDlgItemMessageA(dialog, kPrintPreviewUpDown, UDM_SETRANGE, 0,
                      MAKELONG(s->printDialog->nMaxPage, s->printDialog->nMinPage));
}

INT_PTR onInitDialog(HWND dialog, PRINTDLGA *printDialog) {
  // Without custom data no state is filed, and the hook then leaves the dialog's messages to the
  // common dialog.
  if (!printDialog || !printDialog->lCustData) return 0;
  auto owned = std::make_unique<HookState>();
  HookState *s = owned.get();
  s->printDialog = printDialog;
  s->settings = reinterpret_cast<PrintJobSettings *>(printDialog->lCustData);
  {
    // The state is filed before the controls are filled, because restoreChoices sends commands
    // that look it up. The lock ends with this block: stateOf takes the same mutex on this thread
    // and would otherwise deadlock.
    std::lock_guard<std::mutex> g(hooksLock);
    hooks()[dialog] = std::move(owned);
  }
  // The order matters: the template's items are loaded, the language may replace them, and only
  // then can entries be selected.
  loadDialogInitData(dialog, kPrintDialogId);
  applyLanguage(dialog);
  restoreChoices(dialog, s);
  return 1;
}

// The label text of a page as the range grammar reads it.
std::string labelOf(const PrintJobSettings &settings, int page) {
  // Pages count from 1 and labels from 0; a page outside the labels gives an empty text.
  if (page < 1 || page > static_cast<int>(settings.pageLabels.size())) return std::string();
  return rangeTextOfLabel(settings.pageLabels[static_cast<size_t>(page - 1)]);
}

// Does nothing for an unchanged text. Otherwise the record is set first, and the field's own
// EN_CHANGE then reaches onCommand with the same text.
void setRangeText(HWND dialog, PrintJobSettings *settings, const std::string &text) {
  if (text == settings->pageRange) return;
  settings->setPageRange(text);
  SetDlgItemTextA(dialog, kPrintPagesField, text.c_str());
}

// Shows the driver's property sheet for the printer selected in the list. Orientation and duplex
// go from the record into the DEVMODE beforehand and come back after OK; Cancel leaves the record
// as it was.
INT_PTR onProperties(HWND dialog, HookState *s) {
  std::string name = itemText(dialog, kPrintPrinterList);
  HANDLE printer = nullptr;
  // A result of 0 leaves the click to the common dialog.
  if (name.empty() || !OpenPrinterA(&name[0], &printer, nullptr)) return 0;
  PrintJobSettings *settings = s->settings;
  if (s->printDialog->hDevMode) {
    if (auto *devMode = static_cast<DEVMODEA *>(GlobalLock(s->printDialog->hDevMode))) {
      devMode->dmOrientation = static_cast<short>(settings->orientation);
      devMode->dmDuplex =
          (settings->printerOptions & kPrintDuplex) ? DMDUP_VERTICAL : DMDUP_SIMPLEX;
      // A driver reads a DEVMODE member only when its flag in dmFields is set.
      devMode->dmFields |= DM_ORIENTATION | DM_DUPLEX;
      if (DocumentPropertiesA(dialog, printer, &name[0], devMode, devMode,
                              DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) == IDOK) {
        // The record has a single duplex bit, so either duplex mode of the driver sets it and only
        // simplex clears it.
        if (devMode->dmFields & DM_DUPLEX) {
          if (devMode->dmDuplex == DMDUP_SIMPLEX)
            settings->printerOptions &= ~static_cast<uint32_t>(kPrintDuplex);
          else
            settings->printerOptions |= kPrintDuplex;
        }
        if (devMode->dmFields & DM_ORIENTATION) settings->orientation = devMode->dmOrientation;
      }
    }
    GlobalUnlock(s->printDialog->hDevMode);
  }
  ClosePrinter(printer);
  invalidatePreview(dialog);
  return 1;
}

void updateRecord(HWND dialog, HookState *s, int count);

// Branches that change what the preview shows break out to the redraw at the end and return 1.
// Notifications of no interest return 0 and so stay with the common dialog.
INT_PTR onCommand(HWND dialog, HookState *s, int id, int code) {
  PrintJobSettings *settings = s->settings;
  const bool clicked = code == BN_CLICKED;
  const bool selected = code == CBN_SELCHANGE;
  const bool changed = code == EN_CHANGE;
  switch (id) {
    case kPrintPagesField:
      // Entering the field means a page range is wanted, so the three range buttons are set by
      // hand to Pages.
      if (code == EN_SETFOCUS) {
        CheckDlgButton(dialog, kRangePages, BST_CHECKED);
        CheckDlgButton(dialog, kRangeAll, BST_UNCHECKED);
        CheckDlgButton(dialog, kRangeCurrentPage, BST_UNCHECKED);
        return 1;
      }
      if (!changed) return 0;
      settings->setPageRange(itemText(dialog, kPrintPagesField));
      break;
    case kRangeCurrentPage:
      if (!clicked) return 0;
      setRangeText(dialog, settings, labelOf(*settings, s->printDialog->nFromPage));
      break;
    case kRangeAll:
      if (!clicked) return 0;
      // The range runs from the first label to the last: labels i, ii, 1 and 2 give "i-2" if
      // rangeTextOfLabel leaves them as they are. Without labels the range stays unchanged.
      if (!settings->pageLabels.empty())
        setRangeText(dialog, settings,
                     labelOf(*settings, 1) + "-" +
                         labelOf(*settings, static_cast<int>(settings->pageLabels.size())));
      break;
    case kPrintSubsetList:
      if (!selected) return 0;
      // No selection gives -1, which is raised to 0 because a shift by a negative count is
      // undefined.
      setField(settings, kSubsetMask, kSubsetAll << std::max(listIndex(dialog, id), 0));
      break;
    case kPrintReverseBox:
      if (!clicked) return 0;
      setBit(settings, kPageReverse, IsDlgButtonChecked(dialog, id) == BST_CHECKED);
      break;
    case kPrintPropertiesButton:
      if (!clicked) return 0;
      return onProperties(dialog, s);
    case kPrintScalingList: {
      if (!selected) return 0;
      const int index = std::clamp(listIndex(dialog, id), 0, 4);
      // Entry 0 clears the layout bits, entry 1 sets kLayoutFit and entry 3 sets kLayoutFit << 2.
      setField(settings, kLayoutMask, index == 0 ? 0 : kLayoutFit << (index - 1));
      showLayoutControls(dialog, index);
      // Three boxes, one in each group of layout controls, stand for the same kPageAutoRotate bit.
      // The box of the group now shown is brought in line with the bit, which another box may have
      // changed.
      const int box = index <= 2   ? kPrintAutoRotateBox
                      : index == 3 ? kPrintMultipleRotateBox
                                   : kPrintBookletRotateBox;
      CheckDlgButton(dialog, box,
                     (settings->pageOptions & kPageAutoRotate) ? BST_CHECKED : BST_UNCHECKED);
      break;
    }
    case kPrintAutoRotateBox:
    case kPrintMultipleRotateBox:
    case kPrintBookletRotateBox:
      if (!clicked) return 0;
      setBit(settings, kPageAutoRotate, IsDlgButtonChecked(dialog, id) == BST_CHECKED);
      break;
    case kPrintPerSheetList: {
      if (!selected) return 0;
      const int index = listIndex(dialog, id);
      const bool custom = index == kCustomPreset;
      // The fields can be typed in for the custom entry alone. They hold the grid in either case,
      // since updateRecord reads them and not the list position.
      for (int c : {kPrintColumnsField, kPrintByText, kPrintRowsField})
        EnableWindow(GetDlgItem(dialog, c), custom);
      if (index >= 0 && index < kCustomPreset) {
        SetDlgItemTextA(dialog, kPrintColumnsField, std::to_string(kPresets[index][0]).c_str());
        SetDlgItemTextA(dialog, kPrintRowsField, std::to_string(kPresets[index][1]).c_str());
      }
      break;
    }
    // Nothing is stored here; updateRecord reads these fields, and the border box below, at the
    // next drawing or at OK.
    case kPrintColumnsField:
    case kPrintRowsField:
    case kPrintSheetsField:
      if (!changed) return 0;
      break;
    case kPrintBorderBox:
      if (!clicked) return 0;
      break;
    case kPrintOrderList:
      if (!selected) return 0;
      setField(settings, kOrderMask, kOrderHorizontal << std::max(listIndex(dialog, id), 0));
      break;
    case kPrintSideList:
      if (!selected) return 0;
      setField(settings, kSideMask, kSideBoth << std::max(listIndex(dialog, id), 0));
      break;
    case kPrintBindingList:
      if (!selected) return 0;
      setField(settings, kBindingMask, kBindingTop << std::max(listIndex(dialog, id), 0));
      break;
    case kPrintPreviewSheetField:
      if (!changed) return 0;
      // Text that is no number reads as 0, which onDrawPreview raises to 1.
      s->previewSheet = static_cast<int>(GetDlgItemInt(dialog, id, nullptr, FALSE));
      break;
    case kPrintPrinterList:
      if (!selected) return 0;
      invalidatePreview(dialog);
      // Redraws for the new printer's paper but returns 0, so the common dialog still handles the
      // change of printer.
      return 0;
    case IDOK: {
      if (!clicked) return 0;
      // The record as the controls show it, drawn or not.
      s->pages = buildPageList(*settings);
      updateRecord(dialog, s, static_cast<int>(s->pages.size()));
      PrintDialogChoices choices;
      // Pages is also the result when none of the buttons is checked.
      choices.rangeChoice = IsDlgButtonChecked(dialog, kRangeAll) == BST_CHECKED ? kRangeAll
                            : IsDlgButtonChecked(dialog, kRangeCurrentPage) == BST_CHECKED
                                ? kRangeCurrentPage
                                : kRangePages;
      choices.pageOptions = settings->pageOptions;
      choices.rows = settings->rows;
      choices.columns = settings->columns;
      choices.pageRange = settings->pageRange;
      choices.sheetRange = settings->sheetRange;
      savePrintDialogChoices(choices);
      // Zero lets the common dialog act on OK after the choices are saved.
      return 0;
    }
    default:
      return 0;
  }
  invalidatePreview(dialog);
  return 1;
}

// The result is at least 1: an empty field, other text and 0 all give 1, so a grid has no zero
// side. Numbers above 0x7FFFFFFF are cut to it to fit an int.
int numberIn(HWND dialog, int id) {
  BOOL read = FALSE;
  const UINT n = GetDlgItemInt(dialog, id, &read, FALSE);
  return read && n > 0 ? static_cast<int>(std::min<UINT>(n, 0x7FFFFFFF)) : 1;
}

// The record's rows, columns, border bit, sheet range and sheet list as the
// controls show them, for count pages.
void updateRecord(HWND dialog, HookState *s, int count) {
  PrintJobSettings *settings = s->settings;
  const uint32_t layout = settings->layout();
  // Layouts other than multiple and booklet keep one page to a sheet.
  int rows = 1, columns = 1;
  if (layout == kLayoutMultiple) {
    columns = numberIn(dialog, kPrintColumnsField);
    rows = numberIn(dialog, kPrintRowsField);
  } else if (layout == kLayoutBooklet) {
    // Left or right binding puts the two pages side by side, other bindings put one above the
    // other. Orientation 2 (landscape) swaps this: left binding then gives 2 rows and 1 column.
    const uint32_t binding = settings->pageOptions & kBindingMask;
    if (binding == kBindingLeft || binding == kBindingRight)
      columns = 2;
    else
      rows = 2;
    if (settings->orientation == 2) std::swap(rows, columns);
  }
  // The grid goes in before the sheets are counted and listed, as those functions get just the
  // record and the page count.
  settings->setGrid(rows, columns);
  // Outside the multiple layout the bit is cleared even if the box is still checked.
  setBit(settings, kPageBorder,
         layout == kLayoutMultiple && IsDlgButtonChecked(dialog, kPrintBorderBox) == BST_CHECKED);
  const std::string sheetText = itemText(dialog, kPrintSheetsField);
  // A typed sheet range counts in the multiple and booklet layouts only. Otherwise the range
  // covers all sheets, so 7 sheets give "1-7".
  if ((layout == kLayoutMultiple || layout == kLayoutBooklet) && !sheetText.empty())
    settings->setSheetRange(sheetText);
  else
    settings->setSheetRange("1-" + std::to_string(countPrintSheets(*settings, count)));
  s->sheets = buildSheetList(*settings, count);
}

INT_PTR onDrawPreview(HWND dialog, HookState *s, const DRAWITEMSTRUCT *item) {
  PrintJobSettings *settings = s->settings;
  s->pages = buildPageList(*settings);
  const int count = static_cast<int>(s->pages.size());
  // OK is disabled while the page range selects no page.
  EnableWindow(GetDlgItem(dialog, IDOK), count > 0);
  // Redraws for a mere change of focus or selection are skipped.
  if (count == 0 || !(item->itemAction & ODA_DRAWENTIRE)) return 0;
  std::string printerName = itemText(dialog, kPrintPrinterList);
  HDC printer = createPrinterDC(printerName.c_str(), nullptr);
  if (!printer) return 0;
  // Kept at 1 or more because these values serve as divisors below.
  const int physicalWidth = std::max(1, GetDeviceCaps(printer, PHYSICALWIDTH));
  const int physicalHeight = std::max(1, GetDeviceCaps(printer, PHYSICALHEIGHT));
  const int horizontal = GetDeviceCaps(printer, HORZRES);
  const int vertical = GetDeviceCaps(printer, VERTRES);
  const int dpi = std::max(1, GetDeviceCaps(printer, LOGPIXELSX));
  DeleteDC(printer);
  const RECT &box = item->rcItem;
  // The paper first takes the full width of the box and is scaled down if it is then too high. In
  // a box of 200 by 200, portrait paper of 5100 by 6600 units gets height 259, which exceeds 200,
  // so it becomes 154 by 200.
  int paperWidth = box.right;
  int paperHeight = settings->orientation == 1 ? MulDiv(paperWidth, physicalHeight, physicalWidth)
                                               : MulDiv(paperWidth, physicalWidth, physicalHeight);
  if (paperHeight > box.bottom && paperHeight > 0) {
    paperWidth = MulDiv(paperWidth, box.bottom, paperHeight);
    paperHeight = box.bottom;
  }
  const RECT paper = {(box.right - paperWidth) / 2, (box.bottom - paperHeight) / 2,
                      (box.right - paperWidth) / 2 + paperWidth,
                      (box.bottom - paperHeight) / 2 + paperHeight};
  const int printableWidth = MulDiv(paperWidth, horizontal, physicalWidth);
  const int printableHeight = MulDiv(paperHeight, vertical, physicalHeight);
  // Centred like the paper, since only the size of the printable area is read and not its offset.
  const RECT printable = {(box.right - printableWidth) / 2, (box.bottom - printableHeight) / 2,
                          (box.right - printableWidth) / 2 + printableWidth,
                          (box.bottom - printableHeight) / 2 + printableHeight};
  HDC dc = item->hDC;
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &box, face);
  DeleteObject(face);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HBRUSH grey = CreateSolidBrush(RGB(0xD7, 0xD7, 0xD7));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, grey);
  Rectangle(dc, paper.left, paper.top, paper.right, paper.bottom);
  // The old pen and brush go back first, as GDI objects must not be deleted while selected into a
  // device context.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(grey);

  updateRecord(dialog, s, count);
  const uint32_t layout = settings->layout();
  const int sheetCount = static_cast<int>(s->sheets.size());
  // A sheet range can leave no sheet although there are pages; OK is then disabled and the paper
  // stays an empty grey.
  EnableWindow(GetDlgItem(dialog, IDOK), sheetCount > 0);
  if (sheetCount == 0) return 1;
  SetDlgItemTextA(dialog, kPrintSheetCountText, (" / " + std::to_string(sheetCount)).c_str());
  // Each limit has 16 bits in this message, so the upper one is capped at 0x7FFF.
  SendDlgItemMessageA(dialog, kPrintPreviewUpDown, UDM_SETRANGE, 0,
                      MAKELONG(std::min(sheetCount, 0x7FFF), s->printDialog->nMinPage));
  // Makes the index into sheets below valid; the early return above ensures there is at least one.
  s->previewSheet = std::clamp(s->previewSheet, 1, sheetCount);

  // Saves the clipping state along with the rest, so that RestoreDC undoes the clip and whatever
  // placeSheet selects.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, printable.left + 1, printable.top + 1, printable.right - 1,
                    printable.bottom - 1);
  // The white area is the printable part; the grey left around it shows the margins.
  PatBlt(dc, printable.left, printable.top, printableWidth, printableHeight, WHITENESS);
  // These three layouts are placed within the printable area, the others relative to the whole
  // paper. The area starts at 0, 0 because its position is passed separately.
  const bool onPrintable =
      layout == kLayoutFit || layout == kLayoutShrink || layout == kLayoutMultiple;
  const RECT &place = onPrintable ? printable : paper;
  const RECT area = {0, 0, place.right - place.left, place.bottom - place.top};
  // The preview draws as a bitmap job whose layout units are its pixels.
  PrintJobSettings preview = *settings;
  // Set on a copy, so the bitmap option and the scale do not reach the real job.
  preview.printerOptions = kPrintBitmaps;
  preview.scaleX = preview.scaleY = 1.0f;
  // Preview pixels per inch of paper: 154 pixels for 5100 units at 600 dpi give about 18.1.
  preview.unitsPerInch =
      static_cast<float>(paperWidth) * dpi /
      static_cast<float>(settings->orientation == 1 ? physicalWidth : physicalHeight);
  preview.placing = true;
  // Raised on the record as well while placeSheet runs. A return added before the reset below
  // would leave it set.
  settings->placing = true;
  placeSheet(dc, s->sheets[static_cast<size_t>(s->previewSheet - 1)], preview, place.left,
             place.top, area, s->pages, s->previewSheet == sheetCount);
  settings->placing = false;
  RestoreDC(dc, saved);
  return 1;
}

}  // namespace

// Walks entries of a 2-byte control id, a 2-byte message, a 4-byte length and that many bytes of
// data, low byte first. Id bytes F4 03 mean control 1012, and an entry with 4 bytes of text takes
// 12 in all. Items added before a failure stay in their lists.
bool loadDialogInitData(HWND dialog, int resourceId) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(240));
  if (!found) return false;
  const auto *data = static_cast<const unsigned char *>(LockResource(LoadResource(nullptr, found)));
  const size_t size = SizeofResource(nullptr, found);
  if (!data) return false;
  size_t pos = 0;
  // Two bytes are enough here because the closing zero id has no header after it.
  while (pos + 2 <= size) {
    const int id = data[pos] | (data[pos + 1] << 8);
    if (id == 0) return true;
    if (pos + 8 > size) return false;
    const UINT message = data[pos + 2] | (data[pos + 3] << 8);
    const uint32_t length = static_cast<uint32_t>(data[pos + 4]) | (data[pos + 5] << 8) |
                            (data[pos + 6] << 16) | (static_cast<uint32_t>(data[pos + 7]) << 24);
    pos += 8;
    // Compared with the bytes left rather than by adding to pos, so a huge length cannot overflow
    // the sum.
    if (length > size - pos) return false;
    if (message == kDlgInitMessage) {
      const char *text = reinterpret_cast<const char *>(data + pos);
      // Stops at a zero byte or at the entry's end, so the text may come with or without a
      // terminator.
      const std::string item(text, strnlen(text, length));
      if (SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0,
                              reinterpret_cast<LPARAM>(item.c_str())) == CB_ERR)
        return false;
    }
    pos += length;
  }
  return true;
}

void showLayoutControls(HWND dialog, int scalingIndex) {
  for (int id = kFirstLayoutControl; id <= kLastLayoutControl; ++id)
    if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, SW_HIDE);
  // An empty range, so an index outside 0 to 4 leaves the whole group hidden.
  int first = 0, last = -1;
  if (scalingIndex >= 0 && scalingIndex <= 2) {
    first = last = kPrintAutoRotateBox;
  } else if (scalingIndex == 3) {
    first = 1115;
    last = 1123;
  } else if (scalingIndex == 4) {
    first = 1124;
    last = 1130;
  }
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, SW_SHOW);
}

// Between an edit of the sheet field and the next drawing this is the number as typed, not yet
// clamped.
int printPreviewSheet(HWND dialog) {
  HookState *s = stateOf(dialog);
  return s ? s->previewSheet : 0;
}

UINT_PTR __stdcall PrintDlgHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Handled before the lookup, since this message creates the state.
  if (message == WM_INITDIALOG) return onInitDialog(dialog, reinterpret_cast<PRINTDLGA *>(lParam));
  HookState *s = stateOf(dialog);
  if (!s) return 0;
  switch (message) {
    case WM_COMMAND:
      return onCommand(dialog, s, LOWORD(wParam), HIWORD(wParam));
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      // Other owner-drawn controls are left to the common dialog.
      if (!item || item->CtlID != kPrintPreview) return 0;
      return onDrawPreview(dialog, s, item);
    }
    case WM_DESTROY: {
      // Declared before the lock guard and so destroyed after it: the state is freed once the
      // mutex has been released.
      std::unique_ptr<HookState> gone;
      std::lock_guard<std::mutex> g(hooksLock);
      auto it = hooks().find(dialog);
      if (it != hooks().end()) {
        gone = std::move(it->second);
        hooks().erase(it);
      }
      return 0;
    }
    default:
      return 0;
  }
}
