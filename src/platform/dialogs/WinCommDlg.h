// The common print and save dialogs, declared with the Windows names and
// values and implemented in CommonDialogs.cc.  Their answers come from
// replaceable providers (a test's script); with none, the print dialog
// accepts the default printer as a user pressing OK would, and the save
// dialog is cancelled, since no one can name a file.
#pragma once

#include "platform/spooler/WinSpool.h"
#include "platform/windows/WinClipboard.h"  // the global memory of hDevMode and hDevNames

#define PD_ALLPAGES 0x0
#define PD_PAGENUMS 0x2
#define PD_COLLATE 0x10
#define PD_PRINTTOFILE 0x20
#define PD_RETURNDC 0x100
#define PD_RETURNDEFAULT 0x400
#define PD_ENABLEPRINTHOOK 0x1000
#define PD_ENABLEPRINTTEMPLATE 0x4000

#define OFN_OVERWRITEPROMPT 0x2
#define OFN_HIDEREADONLY 0x4
#define OFN_EXPLORER 0x80000

typedef UINT_PTR(__stdcall *LPPRINTHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagPDA {
  DWORD lStructSize;
  HWND hwndOwner;
  HANDLE hDevMode;   // DEVMODEA in global memory
  HANDLE hDevNames;  // DEVNAMES in global memory
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPRINTHOOKPROC lpfnPrintHook;
  LPCSTR lpPrintTemplateName;
} PRINTDLGA;

typedef struct tagOFNA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPCSTR lpstrTitle;
  DWORD Flags;
} OPENFILENAMEA;

// PD_RETURNDEFAULT: no dialog; the default printer's DEVNAMES and DEVMODE
// (FALSE without a default printer).  PD_ENABLEPRINTTEMPLATE: the modal
// dialog of the template (from hInstance) with the common controls, the
// hook (PD_ENABLEPRINTHOOK) seeing each message first and WM_INITDIALOG with
// the PRINTDLG; a scripted dialog (platformSetModalDialogHook) is answered
// by its script, any other by the provider through the controls, then OK;
// without a provider, a dialog that a display shows waits for its user.
// Otherwise the provider answers; on OK
// the dialog fills the chosen printer's DEVNAMES and DEVMODE, its device
// context with PD_RETURNDC, and keeps the flags and copies the answer set.
BOOL PrintDlgA(PRINTDLGA *dialog);
// The provider's file name, or FALSE (cancelled).
BOOL GetSaveFileNameA(OPENFILENAMEA *dialog);
// A DEVNAMES block of driver, device and port in global memory.
HANDLE platformMakeDevNames(const char *driver, const char *device, const char *port);
