/*
 * Drives the Print dialog and the Printing dialog with window messages and checks the controls,
 * the settings record being edited and the choices kept for later runs. The fixture fills a fresh
 * record, opens the dialog over a fake document and hands the dialog's window to the test's
 * script, which must end by clicking OK or Cancel so that the modal call returns. Saved choices,
 * the properties provider and the language callbacks outlive a single dialog, so each is put back
 * after use. Painting the preview is a step of its own in the scripts: sheet counts and the state
 * of OK are checked after it.
 */
#include "print/PrintDlgHookProc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/dialogs/WinCommDlg.h"
#include "print/FakePrintDocument.h"
#include "print/PrintCommand.h"
#include "print/PrintJobSettings.h"
#include "print/PrintTestSupport.h"
#include "print/PrintingDlgProc.h"
#include "support/WindowTestDriver.h"
#include "viewer/CancelRequest.h"
#include "viewer/ViewerState.h"
#include "platform/testing/PlatformTesting.h"

namespace {

using printtest::PrinterIni;
using printtest::TempFolder;

// Paper is in points, so 144x180 at 50 dpi makes a sheet of only 100 by 125 pixels, which keeps
// rendering cheap. The port is the test's own folder, where the output lands.
std::string printers(const TempFolder &folder) {
  return "[Desk]\npostscript=0\ndpi=50\npaper=144x180\ndefault=1\nport=" + folder.path() + "\n";
}

// The buffer starts empty, so a missing control reads the same as one without text. Texts over 511
// characters come back cut.
std::string text(HWND dialog, int id) {
  char buffer[512] = "";
  GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  return buffer;
}

// Sent rather than posted: the dialog has handled the click by the time this returns, so the next
// line of a script can check its effect.
void click(HWND dialog, int id) {
  SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0);
}

// A choice made in a drop-down list, as the user makes it.
void choose(HWND dialog, int id, int index) {
  // CB_SETCURSEL sends no notification to the parent, so the CBN_SELCHANGE a user would cause is
  // sent by hand; without it the dialog would not learn of the choice.
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Gives CB_ERR, -1, when nothing is selected.
int chosen(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

std::vector<std::string> items(HWND dialog, int id) {
  std::vector<std::string> list;
  const int n = static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // CB_GETLBTEXT is not told the buffer's size, so an item has to fit in 255 characters and the
    // terminator.
    char buffer[256] = "";
    SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(buffer));
    list.emplace_back(buffer);
  }
  return list;
}

// Paints the preview, which draws the sheet and brings the record's lists up
// to date.
void drawPreview(HWND dialog) {
  HWND preview = GetDlgItem(dialog, kPrintPreview);
  // UpdateWindow sends WM_PAINT at once, but only to a window with an invalid area, so the whole
  // preview is invalidated first.
  InvalidateRect(preview, nullptr, FALSE);
  UpdateWindow(preview);
}

// Client coordinates make positions independent of where the dialog stands on the screen.
POINT topLeft(HWND dialog, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog, id), &r);
  POINT p = {r.left, r.top};
  ScreenToClient(dialog, &p);
  return p;
}

// The Print dialog over a fake document, driven by a script; the settings
// are the record the dialog edits.
class PrintDialog : public ::testing::Test {
 protected:
  // The state is cleared here as well as in TearDown, so choices left by a test outside this
  // fixture cannot leak in.
  void SetUp() override {
    resetSavedPrintState();
    ini_ = std::make_unique<PrinterIni>(folder_, printers(folder_));
  }
  void TearDown() override {
    resetSavedPrintState();
    // The provider is a process-wide setting that the properties test installs; leaving it would
    // let it answer for later tests.
    platformSetPrinterPropertiesProvider(nullptr);
  }

  // Runs the dialog; true when it was accepted.
  bool run(FakePrintDocument &doc, int currentPage, const std::function<void(HWND)> &script) {
    // Each run starts from a new record, so anything a second dialog restores must have come from
    // the saved choices and not from the previous run's fields.
    settings_ = PrintJobSettings();
    settings_.document = &doc;
    settings_.pageLabels = buildPageLabels(&doc);
    settings_.pageOptions = savedPrintDialogChoices().pageOptions;
    // Zero page options from the saved choices are replaced by auto-rotate. That is where the
    // auto-rotate bit expected after OK comes from, as no script sets it.
    if (!settings_.pageOptions) settings_.pageOptions = kPageAutoRotate;
    settings_.orientation = orientation_;
    PRINTDLGA dialog = {};
    dialog.lStructSize = 66;
    // The hook and the template name below are ignored unless their flags are set, and PD_RETURNDC
    // makes the call hand back a device context that this method must delete.
    dialog.Flags = PD_RETURNDC | PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE;
    dialog.nMinPage = 1;
    dialog.nMaxPage = static_cast<WORD>(doc.getPageCount());
    // The current page reaches the dialog only through this from/to pair; the record does not
    // carry it.
    dialog.nFromPage = dialog.nToPage = static_cast<WORD>(currentPage);
    dialog.nCopies = 1;
    // The record is passed by address and edited in place, which is why scripts can check
    // settings_ while the dialog is still open.
    dialog.lCustData = reinterpret_cast<LPARAM>(&settings_);
    dialog.lpfnPrintHook = PrintDlgHookProc;
    dialog.lpPrintTemplateName = MAKEINTRESOURCEA(kPrintDialogId);
    driver_.onModalDialog(kPrintDialogId, [&](HWND d) {
      // Pumping has to come before the script: a click still in the queue would otherwise be
      // handled later and could replace a range the script has just set.
      driver_.pump();  // the range button's posted click
      script(d);
    });
    const BOOL accepted = PrintDlgA(&dialog);
    // The lambda above holds references to this call's arguments, so it must not be called once
    // run has returned.
    platformSetModalDialogHook(nullptr);
    // The device context and both global blocks belong to the caller after PrintDlgA. Each is
    // tested first, as a handle may be null.
    if (dialog.hDC) DeleteDC(dialog.hDC);
    if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
    return accepted != FALSE;
  }

  // Declared before ini_, so the folder is destroyed after the printer settings that were built on
  // it.
  TempFolder folder_;
  std::unique_ptr<PrinterIni> ini_;
  WindowTestDriver driver_;
  PrintJobSettings settings_;
  // 1 is portrait and 2 landscape, as in dmOrientation. run copies it into the record, so a test
  // has to set it before calling run.
  int orientation_ = 1;
};

TEST_F(PrintDialog, ListsGetTheirItemsFromTheInitialisationData) {
  FakePrintDocument doc = FakePrintDocument::labelled({"", ""});
  run(doc, 1, [&](HWND d) {
    EXPECT_EQ(
        items(d, kPrintSubsetList),
        (std::vector<std::string>{"All pages in range", "Odd pages only", "Even pages only"}));
    EXPECT_EQ(items(d, kPrintScalingList).size(), 5u);
    EXPECT_EQ(items(d, kPrintScalingList)[4], "Booklet Printing");
    EXPECT_EQ(items(d, kPrintPerSheetList),
              (std::vector<std::string>{"2", "4", "6", "9", "16", "Custom..."}));
    EXPECT_EQ(items(d, kPrintOrderList).size(), 4u);
    EXPECT_EQ(items(d, kPrintSideList).size(), 3u);
    EXPECT_EQ(items(d, kPrintBindingList)[2], "Left (Tall)");
    // The common part: the printer, its type, one copy.
    EXPECT_EQ(text(d, kPrintPrinterList), "Desk");
    EXPECT_EQ(text(d, kPrintCopiesField), "1");
    // No data under another id.
    EXPECT_FALSE(loadDialogInitData(d, 1));
    click(d, IDCANCEL);
  });
}

// All writes the first and last labels and Current Page writes one: page 3 of i, ii, 1, 2 bears
// the label 1, so the text is "1" and not "3". A label holding a dash is quoted, since a bare A-3
// would read as a range from A to 3. Pages without a label go by their number.
TEST_F(PrintDialog, RangeButtonsWriteLabels) {
  const struct {
    std::vector<std::string> labels;
    int currentPage;
    int button;
    const char *range;
  } cases[] = {
      {{"i", "ii", "1", "2"}, 3, kRangeAll, "i-2"},
      {{"i", "ii", "1", "2"}, 3, kRangeCurrentPage, "1"},
      {{"A-3", "B"}, 1, kRangeCurrentPage, "\"A-3\""},
      {{"A-3", "B"}, 1, kRangeAll, "\"A-3\"-B"},
      {{"", "", ""}, 2, kRangeCurrentPage, "2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.range);
    FakePrintDocument doc = FakePrintDocument::labelled(c.labels);
    run(doc, c.currentPage, [&](HWND d) {
      click(d, c.button);
      EXPECT_EQ(text(d, kPrintPagesField), c.range);
      // No paint comes between the click and this check, so the record has to follow the button
      // directly, along with the field.
      EXPECT_EQ(settings_.pageRange, c.range);
      click(d, IDCANCEL);
    });
  }
}

TEST_F(PrintDialog, TypingPagesSelectsPagesAndNoPageDisablesOk) {
  FakePrintDocument doc = FakePrintDocument::labelled({"i", "ii", "1", "2"});
  run(doc, 1, [&](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, kRangeAll), static_cast<UINT>(BST_CHECKED));
    // Focus alone, before any typing, must move the choice from All to Pages.
    SetFocus(GetDlgItem(d, kPrintPagesField));
    EXPECT_EQ(IsDlgButtonChecked(d, kRangePages), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, kRangeAll), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, kRangeCurrentPage), static_cast<UINT>(BST_UNCHECKED));
    SetDlgItemTextA(d, kPrintPagesField, "9");
    // The record takes the text as soon as it changes, even though no page is labelled 9. The
    // empty page list shows in the OK button after the paint.
    EXPECT_EQ(settings_.pageRange, "9");
    drawPreview(d);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    // Read by label this runs from page 2 to page 3, so it is a valid forward range.
    SetDlgItemTextA(d, kPrintPagesField, "ii-1");
    drawPreview(d);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    // More entries than the document has pages.
    SetDlgItemTextA(d, kPrintPagesField, "1;1;1;1;1;1;1;1;1");
    drawPreview(d);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    // Repeats are kept: label 1 is page 3, listed nine times, and at one page a sheet that makes
    // nine sheets.
    EXPECT_EQ(text(d, kPrintSheetCountText), " / 9");
    click(d, IDCANCEL);
  });
}

// Scaling 3 with preset index 2, the "6" entry, gives 2 columns by 3 rows. Index 5 is "Custom...",
// where an empty or zero field counts as 1 and 500 is cut to 64. A booklet puts its two pages side
// by side for left binding on portrait paper, and stacks them when either the paper is turned or
// the binding moves to the top.
TEST_F(PrintDialog, PreviewGridFollowsTheLayout) {
  const struct {
    const char *what;
    int scaling;
    int orientation;
    int preset;  // -1: leave
    const char *columns, *rows;
    int binding;  // -1: leave
    int wantColumns, wantRows;
  } cases[] = {
      {"none", 0, 1, -1, nullptr, nullptr, -1, 1, 1},
      {"preset 6", 3, 1, 2, nullptr, nullptr, -1, 2, 3},
      {"custom 3 by 2", 3, 1, 5, "3", "2", -1, 3, 2},
      {"custom, columns empty", 3, 1, 5, "", "2", -1, 1, 2},
      {"custom, beyond the cap", 3, 1, 5, "500", "0", -1, 64, 1},
      {"booklet left, portrait", 4, 1, -1, nullptr, nullptr, 2, 2, 1},
      {"booklet left, landscape", 4, 2, -1, nullptr, nullptr, 2, 1, 2},
      {"booklet top, portrait", 4, 1, -1, nullptr, nullptr, 0, 1, 2},
  };
  FakePrintDocument doc = FakePrintDocument::labelled({"", "", "", "", "", "", "", ""});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    orientation_ = c.orientation;
    run(doc, 1, [&](HWND d) {
      choose(d, kPrintScalingList, c.scaling);
      // The preset goes before the two fields because they are enabled only for "Custom...", as
      // the last check of the script confirms.
      if (c.preset >= 0) choose(d, kPrintPerSheetList, c.preset);
      if (c.columns) SetDlgItemTextA(d, kPrintColumnsField, c.columns);
      if (c.rows) SetDlgItemTextA(d, kPrintRowsField, c.rows);
      if (c.binding >= 0) choose(d, kPrintBindingList, c.binding);
      drawPreview(d);
      EXPECT_EQ(settings_.columns, c.wantColumns);
      EXPECT_EQ(settings_.rows, c.wantRows);
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, kPrintColumnsField)) != FALSE, c.preset == 5);
      click(d, IDCANCEL);
    });
  }
}

// The three groups together cover ids 1114 to 1130 with no id in two of them, and scaling 0 and 2
// share the first.
TEST_F(PrintDialog, ScalingShowsItsGroupOfControls) {
  const struct {
    int scaling;
    std::set<int> shown;
  } cases[] = {
      {0, {1114}},
      {2, {1114}},
      {3, {1115, 1116, 1117, 1118, 1119, 1120, 1121, 1122, 1123}},
      {4, {1124, 1125, 1126, 1127, 1128, 1129, 1130}},
  };
  FakePrintDocument doc = FakePrintDocument::labelled({"", ""});
  // All cases run in one dialog, so each choice must also hide the group that the choice before it
  // showed.
  run(doc, 1, [&](HWND d) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.scaling);
      choose(d, kPrintScalingList, c.scaling);
      // Each list index after 0 is one layout bit: index 3 gives kLayoutFit shifted left by 2, and
      // index 0 gives no bit at all.
      EXPECT_EQ(settings_.layout(), c.scaling ? kLayoutFit << (c.scaling - 1) : 0u);
      for (int id = 1114; id <= 1130; ++id)
        EXPECT_EQ(IsWindowVisible(GetDlgItem(d, id)) != FALSE, c.shown.count(id) == 1) << id;
    }
    click(d, IDCANCEL);
  });
}

TEST_F(PrintDialog, PreviewShowsOneSheetWithinTheSheetCount) {
  // Six pages two a sheet: three sheets; sheet 7 is shown as sheet 3.
  FakePrintDocument doc = FakePrintDocument::labelled({"", "", "", "", "", ""});
  run(doc, 1, [&](HWND d) {
    choose(d, kPrintScalingList, 3);
    // Index 0 is the "2" entry, two pages a sheet.
    choose(d, kPrintPerSheetList, 0);
    SetDlgItemTextA(d, kPrintPreviewSheetField, "7");
    // Opening the dialog and changing its controls may already have rendered pages; only those of
    // the next paint should count.
    doc.rendered_.clear();
    drawPreview(d);
    EXPECT_EQ(text(d, kPrintSheetCountText), " / 3");
    EXPECT_EQ(printPreviewSheet(d), 3);
    std::vector<int> pages;
    for (const auto &r : doc.rendered_) pages.push_back(r.first);
    // Sheets 1 and 2 take pages 1 to 4, so the third holds 5 and 6. The other pages must not be
    // rendered for the preview.
    EXPECT_EQ(pages, (std::vector<int>{5, 6}));
    // A sheet range naming no sheet disables OK.
    SetDlgItemTextA(d, kPrintSheetsField, "9");
    drawPreview(d);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    click(d, IDCANCEL);
  });
}

TEST_F(PrintDialog, OkSavesTheChoicesTheNextDialogRestores) {
  FakePrintDocument doc = FakePrintDocument::labelled({"i", "ii", "1", "2"});
  EXPECT_TRUE(run(doc, 1, [&](HWND d) {
    SetDlgItemTextA(d, kPrintPagesField, "ii-2");
    // CheckRadioButton clears only the ids between its first two ids, so the All button is cleared
    // by a call of its own.
    CheckRadioButton(d, kRangePages, kRangeCurrentPage, kRangePages);
    CheckDlgButton(d, kRangeAll, BST_UNCHECKED);
    choose(d, kPrintSubsetList, 1);
    click(d, kPrintReverseBox);
    choose(d, kPrintScalingList, 3);
    choose(d, kPrintOrderList, 2);
    choose(d, kPrintPerSheetList, 5);
    SetDlgItemTextA(d, kPrintColumnsField, "3");
    SetDlgItemTextA(d, kPrintRowsField, "2");
    click(d, kPrintBorderBox);
    // The 3 by 2 grid has six slots and the document four pages, so there is one sheet, and this
    // range names it.
    SetDlgItemTextA(d, kPrintSheetsField, "1");
    // Brings the OK button up to date with the ranges above; a disabled button would ignore the
    // click that follows.
    drawPreview(d);
    click(d, IDOK);
  }));
  const PrintDialogChoices saved = savedPrintDialogChoices();
  EXPECT_EQ(saved.rangeChoice, kRangePages);
  EXPECT_EQ(saved.pageRange, "ii-2");
  EXPECT_EQ(saved.sheetRange, "1");
  EXPECT_EQ(saved.columns, 3);
  EXPECT_EQ(saved.rows, 2);
  // Side and binding are masked out because the script never chooses them. The other bits are
  // compared as a whole, so a stray one fails the test too.
  EXPECT_EQ(saved.pageOptions & ~kSideMask & ~kBindingMask, kPageAutoRotate | kPageBorder |
                                                                kPageReverse | kSubsetOdd |
                                                                kLayoutMultiple | kOrderVertical);
  run(doc, 1, [&](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, kRangePages), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, kRangeAll), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(text(d, kPrintPagesField), "ii-2");
    EXPECT_EQ(chosen(d, kPrintSubsetList), 1);
    EXPECT_EQ(chosen(d, kPrintScalingList), 3);
    EXPECT_EQ(chosen(d, kPrintOrderList), 2);
    EXPECT_EQ(chosen(d, kPrintPerSheetList), 5);
    EXPECT_EQ(text(d, kPrintColumnsField), "3");
    EXPECT_EQ(text(d, kPrintRowsField), "2");
    EXPECT_EQ(text(d, kPrintSheetsField), "1");
    EXPECT_EQ(IsDlgButtonChecked(d, kPrintReverseBox), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, kPrintBorderBox), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, kPrintMultipleRotateBox), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(settings_.pageOptions & kOrderMask, static_cast<uint32_t>(kOrderVertical));
    click(d, IDCANCEL);
  });
  // Cancel keeps the saved choices.
  EXPECT_EQ(savedPrintDialogChoices().pageRange, "ii-2");
}

// Plays the user in the printer's properties sheet: edits the DEVMODE in place and returns the
// button that closed it.
LONG answerLandscapeDuplex(HWND, const char *, DEVMODEA *devMode) {
  devMode->dmOrientation = 2;
  devMode->dmDuplex = DMDUP_VERTICAL;
  return IDOK;
}
LONG answerCancel(HWND, const char *, DEVMODEA *devMode) {
  // Changed despite the cancel, so the test can show that edits from a cancelled sheet do not
  // reach the record.
  devMode->dmOrientation = 2;
  return IDCANCEL;
}

TEST_F(PrintDialog, PropertiesSheetSetsOrientationAndDuplex) {
  FakePrintDocument doc = FakePrintDocument::labelled({"", ""});
  // The provider has to be installed before the button is clicked. It stays in force until the
  // next call replaces it.
  platformSetPrinterPropertiesProvider(answerCancel);
  run(doc, 1, [&](HWND d) {
    click(d, kPrintPropertiesButton);
    EXPECT_EQ(settings_.orientation, 1);
    click(d, IDCANCEL);
  });
  platformSetPrinterPropertiesProvider(answerLandscapeDuplex);
  run(doc, 1, [&](HWND d) {
    click(d, kPrintPropertiesButton);
    EXPECT_EQ(settings_.orientation, 2);
    EXPECT_TRUE(settings_.printerOptions & kPrintDuplex);
    click(d, IDCANCEL);
  });
}

// Language texts from an INI file for the scope.
class LanguageFile {
 public:
  LanguageFile(const TempFolder &folder, const std::string &text) {
    path() = folder.file("lang.ini");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // callbacks start to name it.
    std::ofstream(path()) << text;
    saved_ = viewerGlobals();
    // The lambda captures nothing and reaches the file name through the static path(), so the
    // pointer it returns stays good until another LanguageFile changes that string.
    viewerGlobals().dialogLanguageFile = [] { return path().c_str(); };
    viewerGlobals().dialogLanguage = [] { return "Test"; };
  }
  // Puts back only the two callbacks the constructor replaced; other changes made to the globals
  // in the meantime stay.
  ~LanguageFile() {
    viewerGlobals().dialogLanguageFile = saved_.dialogLanguageFile;
    viewerGlobals().dialogLanguage = saved_.dialogLanguage;
  }

 private:
  // One string is shared by all instances, so two must not be alive at once: the second would
  // redirect the first to its own file.
  static std::string &path() {
    static std::string p;
    return p;
  }
  ViewerGlobals saved_;
};

TEST_F(PrintDialog, TextsComeFromTheLanguageSection) {
  const struct {
    const char *swap;
    bool swapped;
  } cases[] = {{"YES", true}, {"no", false}};
  FakePrintDocument doc = FakePrintDocument::labelled({"", ""});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.swap);
    // Cancel's text and the button order come from the General section, the rest from the dialog's
    // own. Collate= is empty, so the box keeps its template text, and the empty entry between the
    // two commas of the subset data adds no item to the list.
    LanguageFile language(folder_, std::string("[PrintDlg.Lang.Test]\nCaption=Drucken\n"
                                               "Pages=Seiten\nPrintRangeSubsetData=Alle,,Ungerade,"
                                               "Gerade\nCollate=\n[General.Lang.Test]\n"
                                               "Cancel=Abbrechen\nChangeOkCancel=") +
                                       c.swap + "\n");
    run(doc, 1, [&](HWND d) {
      char title[64];
      GetWindowTextA(d, title, sizeof title);
      EXPECT_STREQ(title, "Drucken");
      EXPECT_EQ(text(d, kRangePages), "Seiten");
      EXPECT_EQ(text(d, kPrintCollateBox), "C&ollate");
      EXPECT_EQ(text(d, IDCANCEL), "Abbrechen");
      EXPECT_EQ(items(d, kPrintSubsetList),
                (std::vector<std::string>{"Alle", "Ungerade", "Gerade"}));
      const POINT ok = topLeft(d, IDOK), cancel = topLeft(d, IDCANCEL);
      // Swapping puts OK to the right of Cancel; with "no" OK stays on the left.
      EXPECT_EQ(ok.x > cancel.x, c.swapped);
      click(d, IDCANCEL);
    });
  }
}

// ---- the Printing dialog -----------------------------------------------------------

TEST(PrintingDialog, LanguageCancelAndTheCancelFlag) {
  TempFolder folder;
  WindowTestDriver driver;
  // Only Page has a text here, so the other labels, the title and Cancel must keep what the
  // template gives them.
  LanguageFile language(folder,
                        "[PrintingDlg.Lang.Test]\nPage=Seite:\n[General.Lang.Test]\n"
                        "ChangeOkCancel=yes\n");
  PrintCancel cancel;
  // The dialog is modeless and gets the address of cancel, which therefore has to outlive it.
  HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kPrintingDialogId), nullptr,
                                   PrintingDlgProc, reinterpret_cast<LPARAM>(&cancel));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(text(dialog, 1007), "Seite:");
  EXPECT_EQ(text(dialog, 1004), "Printer:");
  EXPECT_EQ(text(dialog, IDCANCEL), "Cancel");
  char title[64];
  GetWindowTextA(dialog, title, sizeof title);
  EXPECT_STREQ(title, "Printing");
  // No OK button: Cancel stays where the template puts it.
  const POINT before = topLeft(dialog, IDCANCEL);
  // Dialog units count eighths of the character height: 62 units at 13 pixels give 806 / 8, or 100
  // in whole pixels.
  EXPECT_EQ(before.y, 62 * 13 / 8);
  EXPECT_TRUE(IsWindowVisible(dialog));
  click(dialog, IDCANCEL);
  // Cancel asks its own job to stop, not the renders of the process.
  EXPECT_TRUE(cancel.requested.load());
  EXPECT_EQ(cancelRequestFlag.load(), 0);
  EXPECT_FALSE(IsWindowVisible(dialog));
  // Cancel only hides the window. Destroying it is left to whoever created it, here the next line.
  EXPECT_TRUE(IsWindow(dialog));
  DestroyWindow(dialog);
}

TEST(PrintingDialog, CancelStopsTheJobAtTheNextSheet) {
  TempFolder folder;
  // This test runs without the fixture, so it sets up its printer and clears the saved state
  // itself.
  PrinterIni ini(folder, printers(folder));
  WindowTestDriver driver;
  resetSavedPrintState();
  FakePrintDocument doc = FakePrintDocument::labelled({"", "", "", "", "", "", "", "", "", ""});
  HWND progress = nullptr;
  std::string shownPage;
  // The progress window exists only while printDocument runs, so its handle and page text have to
  // be picked up from inside a render.
  doc.onRender_ = [&](int page) {
    // The Printing dialog's Cancel has the focus; a click on it arrives
    // while the job pumps its messages.
    if (page != 3) return;
    HWND cancel = GetFocus();
    progress = cancel ? GetParent(cancel) : nullptr;
    if (progress) shownPage = text(progress, kPrintingPageText);
    // Posted, so page 3 finishes rendering before the click is handled. That is why three of the
    // ten pages are rendered, not two.
    if (cancel) PostMessageA(cancel, BM_CLICK, 0, 0);
  };
  printDocument(&doc, nullptr, 1, nullptr, 0x8000 | 0x1);
  EXPECT_EQ(doc.rendered_.size(), 3u);
  EXPECT_EQ(shownPage, "3");
  // IsWindow is false for null as well, so without this check the next one would pass even if no
  // dialog had been found.
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(IsWindow(progress));
  // The job ended its document: the three sheets are in the spool.
  EXPECT_EQ(printtest::lines(platformLastJobOutput("Desk")).size(), 3u);
  EXPECT_EQ(cancelRequestFlag.load(), 0);
  resetSavedPrintState();
}

}  // namespace
