// The viewer's print command: prints the document a window shows through
// the Print dialog, or at once with the choices of the last print (or the
// default printer), and keeps the user's choices between commands.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows/WinUser.h"

class PrintDocument;

// Range choices of the Print dialog.
constexpr int kRangeAll = 1056;
constexpr int kRangePages = 1010;
constexpr int kRangeCurrentPage = 1011;

// The choices a Print dialog's OK saves for the next print.
struct PrintDialogChoices {
  uint32_t pageOptions = 0;
  int rows = 0, columns = 0;
  std::string pageRange;
  std::string sheetRange;
  int rangeChoice = 0;  // kRangeAll, kRangePages, kRangeCurrentPage or 0
};

// Bit 0x8000 of the caller's word asks for no dialog; the whole word goes
// to the printer set-up, and its bit 0x2 asks for a PostScript document.
// pageRange, when given, opens the dialog with it as the Pages range.
void printDocument(PrintDocument *document, HWND window, int currentPage, const char *pageRange,
                   uint16_t callerOptions);

// The process-wide saved choices, read and written under their lock.
PrintDialogChoices savedPrintDialogChoices();
void savePrintDialogChoices(const PrintDialogChoices &choices);
// Forgets every saved choice, device name and mode (as at process start).
void resetSavedPrintState();

// The spooler's document name: the file name after its last "\" or "/",
// at most 1,023 characters, cut at its last "."; empty without a file name.
std::string spoolDocumentName(const char *fileName);
