// The Printing dialog (resource 908): a modeless window that names the
// printer, the port, the document and the pages being printed, with a
// Cancel button that asks the print job to stop at the next sheet.
#pragma once

#include "platform/dialogs/WinDialog.h"

constexpr int kPrintingDialogId = 908;

enum : int {
  kPrintingDocumentText = 1000,
  kPrintingPageText = 1001,
  kPrintingPrinterText = 1002,
  kPrintingPortText = 1003,
};

// WM_INITDIALOG takes the texts of the configured language and keeps the
// print job's PrintCancel given as its parameter (may be null); Cancel sets
// it and hides the dialog.  Every WM_COMMAND answers 1.
INT_PTR __stdcall PrintingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
