// The test-support interface of the platform layer: every hook that exists
// so that tests can drive or break a service, in one place.  Only tests
// include this header, and the service files that define the hooks; the
// layer test enforces both.  Each hook is defined beside the service it
// drives (named on each group).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/win32.h"
#include "tavi_print.h"  // DEVMODEA

typedef struct tagPDA PRINTDLGA;  // dialogs/WinCommDlg.h
typedef struct tagOFNA OPENFILENAMEA;

// ---- windows/WindowManager.cc: the clock -------------------------------------------
// Once platformUseManualClock(true) is called, the window layer's clock
// (GetTickCount, timers, message times) moves only by platformAdvanceClock;
// false returns to the system's steady clock.
void platformUseManualClock(bool manual);
void platformAdvanceClock(DWORD milliseconds);

// ---- windows/Clipboard.cc: the clipboard --------------------------------------------
// Makes the next n calls of OpenClipboard fail.
void platformFailClipboardOpens(int n);

// ---- gdi/Bitmaps.cc: bitmap objects ---------------------------------------------------
// How many bitmaps are alive.
size_t platformLiveBitmapCount();

// ---- kernel/Shell.cc: the shell's opener ----------------------------------------------
// Opens one address; nonzero when it was handed on.
typedef int (*ShellOpenHandler)(const char *address, void *data);
// Replaces the handler (null restores the default).
void setShellOpenHandler(ShellOpenHandler handler, void *data);
// The addresses the default handler was given, oldest first; emptied when
// clear is set.
std::vector<std::string> platformOpenedAddresses(bool clear);

// ---- spooler/Spooler.cc: failure injection and the properties sheet ------------------
// Makes the spooler's call fail at the given sheet (1-based) of every later
// job on the printer, with the last error; kind none clears.  With restart,
// GetJobA reports the job as being restarted.
enum class PrinterFailure { none, startDoc, startPage, endPage };
void platformSetPrinterFailure(const char *printer, PrinterFailure kind, int sheet, DWORD lastError,
                               bool restart);
// The answer to the printer properties sheet (DocumentPropertiesA with
// DM_IN_PROMPT): it may change the DEVMODE and returns IDOK or IDCANCEL.
// Without one the sheet answers IDOK and changes nothing.
typedef LONG (*PrinterPropertiesProvider)(HWND owner, const char *printer, DEVMODEA *devMode);
void platformSetPrinterPropertiesProvider(PrinterPropertiesProvider provider);

// ---- dialogs/CommonDialogs.cc: the user's answers to the common dialogs --------------
// The user's answer to the print dialog: may change the flags and copies
// and choose a printer by name (written into printer, room printerSize);
// TRUE is OK.
typedef BOOL (*PrintDialogProvider)(PRINTDLGA *dialog, char *printer, size_t printerSize);
void platformSetPrintDialogProvider(PrintDialogProvider provider);
// The user's answer to the save dialog: TRUE with the path in the buffer.
typedef BOOL (*SaveFileProvider)(OPENFILENAMEA *dialog);
void platformSetSaveFileProvider(SaveFileProvider provider);

// ---- dialogs/Dialog.cc: scripted modal dialogs ----------------------------------------
// Called with every modal dialog once WM_INITDIALOG has run, before its
// loop starts: the script may click, type and end the dialog itself.  Null
// removes it.
typedef std::function<void(HWND dialog, int templateId)> PlatformDialogHook;
void platformSetModalDialogHook(PlatformDialogHook hook);
