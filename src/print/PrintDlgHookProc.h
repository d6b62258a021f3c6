// The Print dialog's hook: the library's page handling over the common print
// dialog (dialog resource 907).  The PRINTDLG's custom data is the print
// command's PrintJobSettings, which every control edits; a live preview
// draws one sheet as it will print; OK saves the choices for the next print.
#pragma once

#include "platform/dialogs/WinCommDlg.h"
#include "platform/dialogs/WinDialog.h"

constexpr int kPrintDialogId = 907;

// Control ids of the Print dialog.
enum : int {
  kPrintPrinterList = 1139,
  kPrintPropertiesButton = 1025,
  kPrintToFileBox = 1040,
  kPrintCopiesField = 1154,
  kPrintCollateBox = 1041,
  kPrintStatusText = 1099,
  kPrintTypeText = 1098,
  kPrintPagesField = 1009,
  kPrintSubsetList = 1012,
  kPrintReverseBox = 1013,
  kPrintScalingList = 1113,
  kPrintAutoRotateBox = 1114,
  kPrintOrderList = 1119,
  kPrintPerSheetList = 1115,
  kPrintColumnsField = 1116,
  kPrintByText = 1117,
  kPrintRowsField = 1118,
  kPrintBorderBox = 1120,
  kPrintMultipleRotateBox = 1123,
  kPrintSideList = 1124,
  kPrintSheetsField = 1125,
  kPrintBindingList = 1126,
  kPrintBookletRotateBox = 1130,
  kPrintPreview = 1158,
  kPrintPreviewSheetField = 1131,
  kPrintPreviewUpDown = 1008,
  kPrintSheetCountText = 1162,
};

UINT_PTR __stdcall PrintDlgHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Sends the items of the dialog's initialisation data (resource type 240
// of that id) to their lists; false when the data is missing or damaged, or
// a list refuses an item, which stops the loading.
bool loadDialogInitData(HWND dialog, int resourceId);
// Hides controls 1114 to 1130, then shows the group of the scaling index:
// 1114 for 0 to 2, 1115 to 1123 for 3, 1124 to 1130 for 4.
void showLayoutControls(HWND dialog, int scalingIndex);
// The number of the sheet the dialog's preview shows; 0 for no such dialog.
int printPreviewSheet(HWND dialog);
