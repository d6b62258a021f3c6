// The print spooler and printer device contexts, declared with the Windows
// names and values and implemented in Spooler.cc over two kinds of printers:
// every destination of the system's print service (CUPS), and file printers
// listed in the INI file that the environment variable TAVI_PRINTERS names.
//
// A file printer's section, named after the printer:
//   port=FILE: or a folder        spool folder for the job files
//   postscript=1                  answers the PostScript escapes
//   dpi=300 (or dpix=, dpiy=)     device resolution
//   paper=612x792                 paper size in points
//   printable=18,18,594,774       printable area in points (left, top,
//                                 right, bottom); the whole paper without it
//   orientation=1, duplex=1       DEVMODE defaults
//   stretchblt=0                  a device without RC_STRETCHBLT
//   default=1                     the default printer
// A PostScript job writes <job>.ps into the folder, a bitmap job one PNG
// file per sheet, <job>-<n>.png; with an output path in the DOCINFO the job
// goes there instead (PostScript to the path itself, sheets to the path
// without its ".png" and "-<n>.png").  A CUPS printer gets one PostScript document, or one
// PNG document per sheet, in one job.
#pragma once

#include <string>

#include "platform/gdi/WinGdi.h"
#include "tavi_print.h"  // DEVMODEA, PRINTER_INFO_2A, EnumPrintersA, GetDefaultPrinterA

#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_PRINTER_NAME 1801
#define ERROR_PRINT_CANCELLED 63
#define ERROR_NOT_SUPPORTED 50
#define ERROR_WRITE_FAULT 29

#define DM_ORIENTATION 0x00000001
#define DM_PAPERSIZE 0x00000002
#define DM_COPIES 0x00000100
#define DM_DUPLEX 0x00001000
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3
#define DM_OUT_BUFFER 2
#define DM_IN_PROMPT 4
#define DM_IN_BUFFER 8
#define IDOK 1
#define IDCANCEL 2

#define QUERYESCSUPPORT 8
#define POSTSCRIPT_PASSTHROUGH 4115
#define POSTSCRIPT_IDENTIFY 4117
#define PSIDENT_GDICENTRIC 0
#define PSIDENT_PSCENTRIC 1
#define SP_ERROR (-1)

#define JOB_STATUS_PAUSED 0x1
#define JOB_STATUS_ERROR 0x2
#define JOB_STATUS_PRINTING 0x10
#define JOB_STATUS_RESTART 0x800

typedef struct {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
} DEVNAMES;

typedef struct _JOB_INFO_1A {
  DWORD JobId;
  LPSTR pPrinterName;
  LPSTR pMachineName;
  LPSTR pUserName;
  LPSTR pDocument;
  LPSTR pDatatype;
  LPSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
} JOB_INFO_1A;

typedef struct _DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;
  LPCSTR lpszDatatype;
  DWORD fwType;
} DOCINFOA;

typedef BOOL(__stdcall *ABORTPROC)(HDC dc, int error);

// ---- the spooler --------------------------------------------------------------------
// EnumPrintersA and GetDefaultPrinterA are in tavi_print.h.

// DeviceCapabilitiesA: DC_COPIES, the most copies the printer makes of a
// job itself (1: it makes none), and DC_COLLATE, 1 when it collates them;
// -1 for an unknown printer or capability.
#define DC_COPIES 18
#define DC_COLLATE 22
int DeviceCapabilitiesA(LPCSTR device, LPCSTR port, WORD capability, LPSTR output,
                        const DEVMODEA *devMode);
BOOL OpenPrinterA(LPSTR name, HANDLE *printer, void *defaults);
BOOL ClosePrinter(HANDLE printer);
// Level 1 only, with the same two-call size protocol.
BOOL GetJobA(HANDLE printer, DWORD jobId, DWORD level, BYTE *buffer, DWORD size, DWORD *needed);
// Mode 0: the DEVMODE's size.  DM_OUT_BUFFER writes the printer's current
// DEVMODE (with DM_IN_BUFFER merged from the input's marked fields);
// DM_IN_PROMPT asks the printer properties provider.  IDOK, IDCANCEL, or
// -1 on failure.
LONG DocumentPropertiesA(HWND window, HANDLE printer, LPSTR deviceName, DEVMODEA *output,
                         const DEVMODEA *input, DWORD mode);

// ---- printer device contexts --------------------------------------------------------
// The printer named by device, with the DEVMODE (the printer's own when
// null); landscape exchanges the paper's sides.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA *devMode);
HDC ResetDCA(HDC dc, const DEVMODEA *devMode);
// The job identifier, or SP_ERROR.
int StartDocA(HDC dc, const DOCINFOA *info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
int SetAbortProc(HDC dc, ABORTPROC proc);
int ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);

// (Failure injection and the properties sheet's answer are test hooks, in
// platform/testing/PlatformTesting.h.)
// The files the last finished or aborted job of the printer wrote.
std::string platformLastJobOutput(const char *printer);
