/*
 * Tavi: the printers a host can print to with TVD_PrintDirect.
 *
 * Where the system has no print spooler of the Windows kind, the library
 * brings its own over the system's print service and over file printers
 * listed in the INI file that the environment variable TAVI_PRINTERS
 * names; a host lists the printers through these calls as it would through
 * the system's.
 */
#ifndef TAVI_PRINT_H
#define TAVI_PRINT_H

#include <stdint.h>

#include "tavi.h"

#ifndef TAVI_PRINT_TYPES
#define TAVI_PRINT_TYPES
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef char *LPSTR;

#define PRINTER_ENUM_DEFAULT 0x1
#define PRINTER_ENUM_LOCAL 0x2
#define PRINTER_ENUM_CONNECTIONS 0x4
#define PRINTER_ATTRIBUTE_DEFAULT 0x4

typedef struct _devicemodeA {
  BYTE dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength; /* tenths of a millimetre */
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality; /* dots per inch across */
  short dmColor;
  short dmDuplex;
  short dmYResolution; /* dots per inch down */
  short dmTTOption;
  short dmCollate;
  BYTE dmFormName[32];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;  /* the library's printers: paper width in tenths of a
                         millimetre, also where dmPaperWidth cannot hold it */
  DWORD dmPelsHeight; /* and its length */
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
} DEVMODEA, *LPDEVMODEA;

typedef struct _PRINTER_INFO_2A {
  LPSTR pServerName;
  LPSTR pPrinterName;
  LPSTR pShareName;
  LPSTR pPortName;
  LPSTR pDriverName;
  LPSTR pComment;
  LPSTR pLocation;
  LPDEVMODEA pDevMode;
  LPSTR pSepFile;
  LPSTR pPrintProcessor;
  LPSTR pDatatype;
  LPSTR pParameters;
  void *pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2A;
#endif

/* Level 2 only.  The first call learns the size: with printers and too
   small a buffer it fails (error 122) and sets needed; it succeeds with
   none to list. */
TVD_API BOOL __stdcall EnumPrintersA(DWORD flags, LPSTR name, DWORD level, BYTE *buffer, DWORD size,
                                     DWORD *needed, DWORD *returned);
/* size in: the buffer's room; out: the name's length with its terminator.
   Fails with error 122 when the room is short, 2 without a default. */
TVD_API BOOL __stdcall GetDefaultPrinterA(LPSTR buffer, DWORD *size);

/* Where this process's last finished job on the printer went: for a file
   printer the files it wrote, one a line; for a printer of the system's
   print service "cups:" and the job's number there.  Returns the text's
   length with its terminator and copies it when the buffer has the room;
   0 when the printer has had no such job. */
TVD_API DWORD __stdcall TVV_GetLastJobOutput(const char *printer, char *buffer, DWORD size);

#endif
