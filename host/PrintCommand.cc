// tavi print FILE [--printer NAME] [--pages N-M] [--nup RxC] [--booklet] [--landscape]
//                 [--postscript|--bitmap] [--output OUT]
// One page a sheet goes through TVD_PrintDirect.  Several pages a sheet,
// booklets and printing to a file go through the viewer's print command:
// the document in a hidden viewer window, its Print dialog (and for a file
// the save dialog after it) answered through its controls as a user would
// answer it.  Where the job went is said at the end.
#include <cstdio>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "Document.h"
#include "tavi.h"
#include "tavi_print.h"
#include "tavi_window.h"

namespace {

// The viewer's messages and the Print dialog's controls, with the system's
// values of the messages they take.
const UINT kAttach = WM_USER + 1;
const UINT kDetach = WM_USER + 2;
const UINT kPrint = WM_USER + 12;
const int kPrintDialog = 907;
const int kPrinterList = 1139;
const int kPrintToFileBox = 1040;
const int kPagesField = 1009;
const int kPagesButton = 1010;
const int kScalingList = 1113;
const int kPerSheetList = 1115;
const int kColumnsField = 1116;
const int kRowsField = 1118;
// An index in the kPerSheetList list, not a control id. Choosing it goes with filling in the
// columns and rows fields.
const int kCustomPerSheet = 5;
// This and kScalingBooklet are indexes in the kScalingList list; runPrint uses index 0 for
// everything else.
const int kScalingMultiple = 3;
const int kScalingBooklet = 4;
const int kOk = 1;
const int kCancel = 2;
const UINT kSetText = 0x000C;
const UINT kCommand = 0x0111;
const UINT kClick = 0x00F5;
const UINT kSetCheck = 0x00F1;
const WPARAM kChecked = 1;
const UINT kSetSelection = 0x014E;
const UINT kFindExact = 0x0158;
const WORD kSelectionChange = 1;

// The default printer's name; empty without one.
std::string defaultPrinter() {
  DWORD size = 0;
  // Called without a buffer only to learn the size needed; a size still 0 means there is no
  // default printer.
  GetDefaultPrinterA(nullptr, &size);
  if (size == 0) return std::string();
  std::vector<char> name(size);
  if (!GetDefaultPrinterA(name.data(), &size)) return std::string();
  return name.data();
}

// The page's label as the dialog's range field reads it: the number where
// the page has no label, between double quotes when it holds "-".
std::string rangeLabel(TVD_HANDLE doc, int page) {
  std::vector<char> label(1024, 0);
  const int n = TVD_GetPageLabel(doc, page, label.data(), static_cast<int>(label.size()));
  std::string text = n > 0 ? std::string(label.data()) : std::to_string(page);
  // runPrint joins two labels with "-", so a dash inside a label must be quoted to be told from
  // the joining one: A-1 and A-3 become "A-1"-"A-3".
  return text.find('-') == std::string::npos ? text : "\"" + text + "\"";
}

// The port of the printer of that name; empty when none has it.
std::string printerPort(const std::string &printer) {
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, returned = 0;
  // With no buffer this call is expected to fail and set needed. Success, or a needed size of 0,
  // means there are no printers to list.
  if (EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &returned) || needed == 0) return "";
  // The names and ports that the records point to lie in this same buffer, so the port is copied
  // into the returned string before the buffer goes.
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(flags, nullptr, 2, buffer.data(), needed, &needed, &returned)) return "";
  const auto *infos = reinterpret_cast<const PRINTER_INFO_2A *>(buffer.data());
  for (DWORD i = 0; i < returned; ++i)
    if (infos[i].pPrinterName && printer == infos[i].pPrinterName && infos[i].pPortName)
      return infos[i].pPortName;
  return "";
}

// Says where the printer's last job went: the files it wrote, or its job
// number in the system's print service.
void reportJobOutput(const std::string &printer) {
  const DWORD size = TVV_GetLastJobOutput(printer.c_str(), nullptr, 0);
  if (size == 0) return;
  std::vector<char> text(size);
  // If the size differs from the one just asked for, the record changed between the calls and
  // nothing is printed.
  if (TVV_GetLastJobOutput(printer.c_str(), text.data(), size) != size) return;
  const std::string all(text.data());
  // "cups:42" is printed as job 42; any other text is taken as file names, one to a line.
  if (all.compare(0, 5, "cups:") == 0) {
    printf("sent to %s as job %s\n", printer.c_str(), all.c_str() + 5);
    return;
  }
  // For "a.ps" and "b.ps" on two lines, the first end is 4 and the next start 5; the second end is
  // the text's size, 9, and start 10 ends the loop. Empty lines print nothing.
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) printf("written to %s\n", all.substr(start, end - start).c_str());
    start = end + 1;
  }
}

// Answers the save dialog with the --output name. A name that does not fit with its closing null
// is turned down with 0 instead of being cut short, which would name another file.
int __stdcall answerSaveFile(char *file, unsigned size, void *data) {
  const std::string *out = static_cast<const std::string *>(data);
  if (out->size() + 1 > size) return 0;
  snprintf(file, size, "%s", out->c_str());
  return 1;
}

// Carries data both ways: runPrint fills in the printer, pages, output and layout, and
// answerPrintDialog sets shown and printerFound for printThroughDialog to read after the dialog
// has closed.
struct DialogAnswer {
  std::string printer;
  std::string pages;
  std::string output;  // print to this file when not empty
  int scaling = 0;
  long rows = 1, columns = 1;
  bool shown = false;
  bool printerFound = false;
};

// Selecting an entry by message does not notify the dialog as a user's choice does, so the
// notification is sent by hand. Its parameter holds the code in the high word and the control id
// in the low word: for kPrinterList, 65536 + 1139 = 66675.
void choose(HWND dialog, int id, WPARAM index) {
  SendMessageA(GetDlgItem(dialog, id), kSetSelection, index, 0);
  const WPARAM command = (static_cast<WPARAM>(kSelectionChange) << 16) | static_cast<WPARAM>(id);
  SendMessageA(dialog, kCommand, command, reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void setText(HWND dialog, int id, const std::string &text) {
  SendMessageA(GetDlgItem(dialog, id), kSetText, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Called with a dialog and its template id. Anything but the Print dialog is left alone; the Print
// dialog is filled in and closed within this one call.
void __stdcall answerPrintDialog(HWND dialog, int templateId, void *data) {
  if (templateId != kPrintDialog) return;
  auto *answer = static_cast<DialogAnswer *>(data);
  answer->shown = true;
  // Starting from -1 searches the list from its first entry. The whole name must match, and a
  // negative result means that the printer is not there.
  const LRESULT at =
      SendMessageA(GetDlgItem(dialog, kPrinterList), kFindExact, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(answer->printer.c_str()));
  answer->printerFound = at >= 0;
  if (!answer->printerFound) {
    // Cancelling ends the dialog without printing; the reason reaches the user through
    // printerFound.
    SendMessageA(GetDlgItem(dialog, kCancel), kClick, 0, 0);
    return;
  }
  choose(dialog, kPrinterList, static_cast<WPARAM>(at));
  setText(dialog, kPagesField, answer->pages);
  SendMessageA(GetDlgItem(dialog, kPagesButton), kClick, 0, 0);
  // Only the box is ticked here; the file name is supplied later by answerSaveFile.
  if (!answer->output.empty())
    SendMessageA(GetDlgItem(dialog, kPrintToFileBox), kSetCheck, kChecked, 0);
  choose(dialog, kScalingList, static_cast<WPARAM>(answer->scaling));
  if (answer->scaling == kScalingMultiple) {
    choose(dialog, kPerSheetList, kCustomPerSheet);
    setText(dialog, kColumnsField, std::to_string(answer->columns));
    setText(dialog, kRowsField, std::to_string(answer->rows));
  }
  // OK comes last, because it takes the settings as they stand.
  SendMessageA(GetDlgItem(dialog, kOk), kClick, 0, 0);
}

// "RxC" with R rows and C columns, each 1 to 64.
bool parseGrid(const std::string &text, long *rows, long *columns) {
  // "2x3" gives 2 rows and 3 columns. In "2x3x4" the second part is "3x4", which parseInt refuses.
  // rows and columns may be changed even when the result is false.
  const size_t x = text.find_first_of("xX");
  return x != std::string::npos && parseInt(text.substr(0, x), rows) &&
         parseInt(text.substr(x + 1), columns) && *rows >= 1 && *rows <= 64 && *columns >= 1 &&
         *columns <= 64;
}

// Prints through a viewer window made for this one job and returns the exit code. The document
// stays open for the caller to close, and answer must outlive the call because the scripts hold
// pointers to it.
int printThroughDialog(TVD_HANDLE doc, DialogAnswer &answer, unsigned short options) {
  HWND window = CreateWindowExA(0, "TaviView", "tavi print", 0, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window || SendMessageA(window, kAttach, 0, doc) != 1) {
    reportLibraryError("the viewer window", TVD_GetLastError());
    if (window) DestroyWindow(window);
    return 1;
  }
  // The scripts must be in place before kPrint, since the dialogs open and close inside that
  // SendMessageA. They are removed right after it, so that no later dialog is answered from this
  // job's data.
  TVV_SetDialogScript(answerPrintDialog, &answer);
  if (!answer.output.empty()) TVV_SetSaveFileScript(answerSaveFile, &answer.output);
  const LRESULT r = SendMessageA(window, kPrint, options, 0);
  TVV_SetSaveFileScript(nullptr, nullptr);
  TVV_SetDialogScript(nullptr, nullptr);
  // Saved before the window is detached and destroyed, as those steps could replace the last
  // error.
  const unsigned error = TVD_GetLastError();
  SendMessageA(window, kDetach, 0, 0);
  DestroyWindow(window);
  if (r != 0) {
    reportLibraryError("printing", error);
    return 1;
  }
  // A result of 0 is not enough to call the job printed: these flags catch a dialog that never
  // came up and one that was cancelled for want of the printer.
  if (!answer.shown || !answer.printerFound) {
    fprintf(stderr, "tavi print: no printer named %s\n", answer.printer.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Settles options, printer and page syntax first, then opens the document, checks the pages
// against it and picks one of the two ways to print. Bad arguments return 2; a missing default
// printer or failed work returns 1.
int runPrint(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv,
                  {{"--printer", true},
                   {"--pages", true},
                   {"--nup", true},
                   {"--booklet", false},
                   {"--landscape", false},
                   {"--postscript", false},
                   {"--bitmap", false},
                   {"--output", true}},
                  true))
    return refuse("print", args.error());
  if (args.help()) return commandHelp("print", false);
  if (args.operands().size() != 1) return refuse("print", "expected FILE");
  if (args.has("--postscript") && args.has("--bitmap"))
    return refuse("print", "--postscript and --bitmap exclude each other");
  const bool nup = args.has("--nup"), booklet = args.has("--booklet");
  if (nup && booklet) return refuse("print", "--nup and --booklet exclude each other");
  long rows = 1, columns = 1;
  if (nup && !parseGrid(args.value("--nup"), &rows, &columns))
    return refuse("print", "--nup must be RxC, rows and columns from 1 to 64");
  if ((nup || booklet) && args.has("--landscape"))
    return refuse("print", "--landscape takes one page a sheet");
  const std::string output = args.value("--output");
  // "--output=" must be refused here, because from now on an empty output means that no file was
  // asked for.
  if (args.has("--output") && output.empty()) return refuse("print", "--output needs a file name");
  if (!output.empty() && args.has("--landscape"))
    return refuse("print", "--landscape does not go with --output");
  std::string printer = args.value("--printer");
  if (printer.empty()) printer = defaultPrinter();
  if (printer.empty()) {
    fprintf(stderr, "tavi print: no printer named and no default printer\n");
    return 1;
  }
  // last is a placeholder until the page count is known; without --pages it becomes the last page.
  long first = 1, last = 0;
  const std::string range = args.value("--pages");
  if (!range.empty()) {
    // "2-5" splits into 2 and 5. "-3" and "3-" leave one side empty, which parseInt refuses, so
    // open ranges are not taken here.
    const size_t dash = range.find('-');
    if (dash == std::string::npos) {
      if (!parseInt(range, &first)) return refuse("print", "--pages must be N or N-M");
      last = first;
    } else if (!parseInt(range.substr(0, dash), &first) ||
               !parseInt(range.substr(dash + 1), &last)) {
      return refuse("print", "--pages must be N or N-M");
    }
  }
  // A printer whose port is "FILE:" prints only to a file the user names.
  if (output.empty() && printerPort(printer) == "FILE:")
    return refuse("print", printer +
                               " prints to a file (its port is FILE:) and has no file to write: "
                               "give --output FILE");
  unsigned short options = TVD_PRINT_DEFAULT_OPTIONS;
  // Replaces the default options outright, so the landscape bit has to be added after this line.
  if (args.has("--bitmap")) options = 0x0001;
  if (args.has("--landscape")) options |= TVD_PRINT_LANDSCAPE;

  TVD_HANDLE doc = openPagedDocument(args.operands()[0], args);
  if (!doc) return 1;
  const int count = TVD_GetPageCount(doc);
  if (range.empty()) last = count;
  // Compared as long values, before the casts to int below, so a huge page number is refused and
  // not cut down to a valid one.
  if (first < 1 || last > count || first > last) {
    TVD_Close(doc);
    return refuse("print", "pages " + std::to_string(first) + " to " + std::to_string(last) +
                               " are not in the document's " + std::to_string(count));
  }
  int status = 0;
  if (nup || booklet || !output.empty()) {
    DialogAnswer answer;
    answer.printer = printer;
    // The dialog reads page labels, not positions: if page 1 is labelled "i" and page 3 "iii",
    // pages 1 to 3 are passed as "i-iii".
    answer.pages =
        rangeLabel(doc, static_cast<int>(first)) + "-" + rangeLabel(doc, static_cast<int>(last));
    answer.scaling = nup ? kScalingMultiple : booklet ? kScalingBooklet : 0;
    answer.rows = rows;
    answer.columns = columns;
    answer.output = output;
    status = printThroughDialog(doc, answer, options);
  } else if (!TVD_PrintDirect(doc, printer.c_str(), static_cast<int>(first), static_cast<int>(last),
                              options)) {
    reportLibraryError("printing to " + printer, TVD_GetLastError());
    status = 1;
  }
  TVD_Close(doc);
  // Asked only after success, since the printer's last job could otherwise be an earlier one.
  if (status == 0) reportJobOutput(printer);
  return status;
}
