// One document sent to an open printer device context: PostScript
// passthrough (one GDI page, sheets ended by "showpage") or bitmaps (one GDI
// page per sheet), once per copy, until the cancel flag is set or the
// printer fails.
#pragma once

#include <string>
#include <vector>

#include "platform/spooler/WinSpool.h"
#include "print/PrintJobSettings.h"

// 1 when the job failed and was aborted, or was not started for want of
// pages or sheets (7005 set); 0 when it ended normally, was cancelled, or
// the spooler refused to start it (7008 set).  The caller's option word
// asks for EPS with 0x4 without 0x2.  progress, when given, is the Printing
// dialog whose control 1001 shows the labels of the sheet being printed.
// The most copies of one job: the Print dialog's own limit.
constexpr int kMaxPrintCopies = 9999;

// Copies above kMaxPrintCopies are cut to it; a printer that makes and
// collates copies itself (DeviceCapabilitiesA) is sent the sheets once with
// the count.
int printJob(HDC dc, const std::string &printerName, PrintJobSettings &settings,
             const DOCINFOA &info, const std::vector<int> &pages, const std::vector<int> &sheets,
             uint16_t callerOptions, int copies, HWND progress);

// The PostScript device's output callback: sends the piece to the device
// context (the data) in passthrough packets of a 16-bit count and at most
// 65,534 bytes each, a final line feed written as CR LF.
void writePassthroughData(void *data, const char *bytes, int length);

// The spooler's abort procedure: pumps the thread's messages until none is
// left or a cancel is requested; a WM_QUIT requests one and is posted again.
BOOL __stdcall PrintAbortProc(HDC dc, int error);

// The labels of the pages one sheet holds, as the Printing dialog shows
// them: "first-last" for several, the one label for a single page.
std::string sheetLabelText(const PrintJobSettings &settings, int sheet,
                           const std::vector<int> &pages);
