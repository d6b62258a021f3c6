/*
 * Runs one print job from StartDocA to EndDoc or AbortDoc. printJob settles the copy count,
 * measures the paper, writes scale and units into the settings, and hands the sheets to
 * placeSheet, copy after copy. A PostScript job opens the document's PostScript output with
 * writePassthroughData as its callback, so pages reach the device context as escape packets inside
 * a single GDI page. Cancelling travels through one PrintCancel: PrintAbortProc finds it by a
 * thread-local pointer that RunningJob sets for the length of the job, and the loops test it
 * before each sheet.
 */
#include "print/PrintJob.h"

#include <algorithm>

#include "config/EngineSettings.h"
#include "print/PrintDocument.h"
#include "print/PrinterSetup.h"
#include "print/SheetLayout.h"
#include "platform/windows/WinUser.h"

namespace {

constexpr int kDialogPageField = 1001;
// One below the largest 16-bit count, so that a full piece ending in a line feed still fits once a
// CR is added: 65,534 + 1 = 65,535.
constexpr int kPassthroughChunk = 65534;

// Page numbers start at 1, entries at 0. Testing page < 1 first keeps a negative number out of the
// unsigned comparison; a page outside the list gets the static empty string, which outlives the
// call as the returned reference requires.
const std::string &labelOf(const PrintJobSettings &settings, int page) {
  static const std::string none;
  if (page < 1 || static_cast<size_t>(page) > settings.pageLabels.size()) return none;
  return settings.pageLabels[page - 1];
}

// Opens the printer and reads the job's status; false when it cannot be
// read or the job is not being restarted.
bool jobIsRestarting(const std::string &printerName, int jobId) {
  HANDLE printer = nullptr;
  std::string name = printerName;
  if (!OpenPrinterA(name.data(), &printer, nullptr)) return false;
  bool restarting = false;
  DWORD needed = 0;
  // This first call is expected to fail: it only reports the size needed, which covers the strings
  // stored behind the structure as well as JOB_INFO_1A itself. Another error, or a size too small
  // for the structure, leaves the answer false.
  if (!GetJobA(printer, static_cast<DWORD>(jobId), 1, nullptr, 0, &needed) &&
      GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed >= sizeof(JOB_INFO_1A)) {
    std::vector<BYTE> buffer(needed);
    if (GetJobA(printer, static_cast<DWORD>(jobId), 1, buffer.data(), needed, &needed)) {
      restarting =
          (reinterpret_cast<const JOB_INFO_1A *>(buffer.data())->Status & JOB_STATUS_RESTART) != 0;
    }
  }
  ClosePrinter(printer);
  return restarting;
}

}  // namespace

std::string sheetLabelText(const PrintJobSettings &settings, int sheet,
                           const std::vector<int> &pages) {
  const int count = static_cast<int>(pages.size());
  if (count == 0) return std::string();
  switch (settings.layout()) {
    case kLayoutMultiple: {
      int first, last;
      // The range is half-open and indexes pages from 0: first 4 and last 8 join the labels of
      // pages[4] and pages[7].
      getSheetPageRange(settings, sheet, count, &first, &last);
      if (first >= last) return std::string();
      return labelOf(settings, pages[first]) + "-" + labelOf(settings, pages[last - 1]);
    }
    case kLayoutBooklet: {
      // Entries of the booklet order are 1-based positions in pages, and 0 is a side left blank.
      // The range is therefore taken over the order's size, not the page count, and blanks are
      // skipped before labels are joined.
      const std::vector<int> order = buildBookletOrder(count);
      int first, last;
      getSheetPageRange(settings, sheet, static_cast<int>(order.size()), &first, &last);
      std::vector<std::string> labels;
      for (int j = first; j < last; ++j) {
        if (order[j]) labels.push_back(labelOf(settings, pages[order[j] - 1]));
      }
      if (labels.empty()) return std::string();
      return labels.size() == 1 ? labels[0] : labels[0] + "-" + labels[1];
    }
    default:
      // The other layouts put one page on a sheet, so sheet n shows pages[n - 1].
      return sheet >= 1 && sheet <= count ? labelOf(settings, pages[sheet - 1]) : std::string();
  }
}

void writePassthroughData(void *data, const char *bytes, int length) {
  HDC dc = static_cast<HDC>(data);
  std::vector<char> packet;
  int offset = 0;
  // The body runs at least once, so a length of 0 still sends a packet, with count 0. 70,000 bytes
  // go out as packets of 65,534 and 4,466.
  do {
    const int piece = std::min(length - offset, kPassthroughChunk);
    const bool last = offset + piece >= length;
    // Only the last byte of the whole call is looked at; line feeds further in, or at the end of
    // an earlier packet, pass unchanged.
    const bool lineEnd = last && piece > 0 && bytes[offset + piece - 1] == '\n';
    const int count = piece + (lineEnd ? 1 : 0);
    packet.resize(static_cast<size_t>(count) + 2);
    // The count goes low byte first and leaves out its own two bytes, which is why ExtEscape is
    // given count + 2.
    packet[0] = static_cast<char>(count & 0xFF);
    packet[1] = static_cast<char>(count >> 8);
    if (piece > 0) std::copy(bytes + offset, bytes + offset + piece, packet.begin() + 2);
    if (lineEnd) {
      // Data begins at index 2, so this overwrites the line feed just copied. For "ab\n", piece is
      // 3 and count 4: the CR lands at index 4 and the LF at 5.
      packet[piece + 1] = '\r';
      packet[piece + 2] = '\n';
    }
    ExtEscape(dc, POSTSCRIPT_PASSTHROUGH, count + 2, packet.data(), 0, nullptr);
    offset += piece;
  } while (offset < length);
}

namespace {

// The cancel request of the job that runs on this thread; the abort
// procedure has no data of its own.
thread_local PrintCancel *runningJobCancel = nullptr;

// Restores the earlier pointer instead of null, since messages dispatched by the abort procedure
// could start another job on this thread; when that one ends, the outer job gets its own cancel
// back.
class RunningJob {
 public:
  explicit RunningJob(PrintCancel *cancel) : saved_(runningJobCancel) { runningJobCancel = cancel; }
  ~RunningJob() { runningJobCancel = saved_; }
  RunningJob(const RunningJob &) = delete;
  RunningJob &operator=(const RunningJob &) = delete;

 private:
  PrintCancel *saved_;
};

bool cancelled(const PrintCancel *cancel) {
  return cancel && cancel->requested.load();
}

}  // namespace

// Returns TRUE even after a cancel: the request is left in the flag, and the loops of printJob act
// on it. Besides being registered with GDI, it is called directly after each sheet to keep the
// Printing dialog responsive.
BOOL __stdcall PrintAbortProc(HDC, int) {
  PrintCancel *cancel = runningJobCancel;
  MSG msg;
  while (!cancelled(cancel) && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    if (msg.message == WM_QUIT) {
      // PeekMessageA has removed the quit message, so it is posted again for the thread's outer
      // message loop. Setting the flag ends this loop before it could fetch the same message once
      // more.
      PostQuitMessage(0);
      if (cancel) cancel->requested.store(true);
    }
    DispatchMessageA(&msg);
  }
  return TRUE;
}

int printJob(HDC dc, const std::string &printerName, PrintJobSettings &settings,
             const DOCINFOA &info, const std::vector<int> &pages, const std::vector<int> &sheets,
             uint16_t callerOptions, int copies, HWND progress) {
  PrintDocument *doc = settings.document;
  if (!doc || pages.empty() || sheets.empty()) {
    SetLastError(kPrintErrorNoPages);
    return 1;
  }
  copies = std::clamp(copies, 1, kMaxPrintCopies);
  // A printer that makes and collates copies itself gets the sheets once,
  // with the count in its device mode.
  const int printerCopies =
      DeviceCapabilitiesA(printerName.c_str(), nullptr, DC_COPIES, nullptr, nullptr);
  if (copies > 1 && printerCopies > 1 &&
      DeviceCapabilitiesA(printerName.c_str(), nullptr, DC_COLLATE, nullptr, nullptr) == 1) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_COPIES;
    mode.dmCopies = static_cast<short>(std::min(copies, printerCopies));
    // The copy loop shrinks to one pass only when ResetDCA takes the mode; otherwise copies stays
    // and the sheets are sent again for each copy.
    if (ResetDCA(dc, &mode)) copies = 1;
  }
  const bool postScript = settings.postScriptMode();
  const int jobId = StartDocA(dc, &info);
  if (jobId == SP_ERROR) {
    SetLastError(kPrintErrorPrinterDC);
    return 0;
  }
  // At least 1, because both values divide below.
  const int dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
  const int dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  const uint32_t layout = settings.layout();
  const bool printableArea =
      layout == kLayoutFit || layout == kLayoutShrink || layout == kLayoutMultiple;
  RECT area = {0, 0, 0, 0};
  int offsetX = 0, offsetY = 0;
  if (postScript) {
    // PostScript jobs are laid out in points. At 600 dpi a paper width of 5,100 pixels becomes
    // 612, and a printable width of 4,900 becomes 588; the offset is then (612 - 588) / 2 = 12,
    // which centres the area on the paper.
    const int paperWidth = MulDiv(GetDeviceCaps(dc, PHYSICALWIDTH), 72, dpiX);
    const int paperHeight = MulDiv(GetDeviceCaps(dc, PHYSICALHEIGHT), 72, dpiY);
    if (printableArea) {
      area = {0, 0, MulDiv(GetDeviceCaps(dc, HORZRES), 72, dpiX),
              MulDiv(GetDeviceCaps(dc, VERTRES), 72, dpiY)};
    } else {
      area = {0, 0, paperWidth, paperHeight};
    }
    if (EngineSettings *engine = doc->getEngineSettings()) {
      engine->setPSPaperWidth(paperWidth);
      engine->setPSPaperHeight(paperHeight);
    }
    offsetX = (paperWidth - area.right) / 2;
    offsetY = (paperHeight - area.bottom) / 2;
    OffsetRect(&area, offsetX, offsetY);
    settings.scaleX = settings.scaleY = 1.0f;
    settings.unitsPerInch = 72.0f;
  } else {
    if (printableArea) {
      area = {0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    } else {
      // The paper's corner, wherever the printable area lies on it.
      SetViewportOrgEx(dc, -GetDeviceCaps(dc, PHYSICALOFFSETX), -GetDeviceCaps(dc, PHYSICALOFFSETY),
                       nullptr);
      area = {0, 0, GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, PHYSICALHEIGHT)};
    }
    // Either the document's permissions or the low-resolution option is enough to drop from 300 to
    // 100 units per inch.
    const bool full =
        !doc->isPrintLowQualityOnly(false) && !(settings.printerOptions & kPrintLowResolution);
    const float unitsPerInch = full ? 300.0f : 100.0f;
    settings.unitsPerInch = unitsPerInch;
    settings.scaleX = dpiX / unitsPerInch;
    settings.scaleY = dpiY / unitsPerInch;
    // The area goes from device pixels to layout units: at 600 dpi and 300 units the scale is 2,
    // so 4,900 pixels become 2,450.
    area.right = static_cast<LONG>(area.right / settings.scaleX);
    area.bottom = static_cast<LONG>(area.bottom / settings.scaleY);
  }
  PrintCancel ownCancel;
  PrintCancel *cancel = settings.cancel ? settings.cancel : &ownCancel;
  PrintCancel *const givenCancel = settings.cancel;
  // The settings carry the cancel to the code that places and renders pages. ownCancel lives in
  // this call's frame, so the caller's pointer must be put back before returning.
  settings.cancel = cancel;
  RunningJob running(cancel);
  SetAbortProc(dc, PrintAbortProc);
  bool failed = false;
  if (postScript) {
    const int firstPage = *std::min_element(pages.begin(), pages.end());
    const int lastPage = *std::max_element(pages.begin(), pages.end());
    // Read from the caller's word because setupPrinterOptions adds 0x2 to a PostScript word that
    // lacks it, after which the two choices look alike.
    const bool eps = (callerOptions & kPrintPostScriptAlt) && !(callerOptions & kPrintPostScript);
    // The page count announced covers all copies: 3 sheets in 2 copies give 6.
    doc->beginPSOutput(writePassthroughData, dc, firstPage, lastPage,
                       static_cast<int>(sheets.size()) * std::max(copies, 1), eps ? 1 : 0,
                       area.left, area.top, area.right, area.bottom,
                       (settings.pageOptions & kPageBorder) ? 1 : 0, -1);
    failed = StartPage(dc) < 0;
  }
  settings.placing = true;
  for (int copy = 0; copy < copies && !failed && !cancelled(cancel); ++copy) {
    for (size_t s = 0; s < sheets.size() && !cancelled(cancel); ++s) {
      if (progress) {
        SetWindowTextA(GetDlgItem(progress, kDialogPageField),
                       sheetLabelText(settings, sheets[s], pages).c_str());
      }
      if (!postScript && StartPage(dc) < 0) {
        failed = true;
        break;
      }
      // True once per job: with 3 sheets and 2 copies, at s = 2 of copy = 1.
      const bool lastSheet = s + 1 == sheets.size() && copy + 1 == copies;
      placeSheet(dc, sheets[s], settings, offsetX, offsetY, area, pages, lastSheet);
      // A failed EndPage ends the job only if an error code is set and the spooler is not
      // restarting the job. The error code has to be read first, since the calls inside
      // jobIsRestarting can change it.
      if (!postScript && EndPage(dc) < 0 && GetLastError() != 0 &&
          !jobIsRestarting(printerName, jobId)) {
        failed = true;
        break;
      }
      if (!PrintAbortProc(dc, 0)) failed = true;
    }
  }
  // A cancelled job comes through here too: failed is unset, so the PostScript output and its GDI
  // page are closed and the job ends with EndDoc and result 0.
  if (postScript && !failed) {
    doc->endPSOutput();
    failed = EndPage(dc) < 0;
  }
  settings.cancel = givenCancel;
  if (failed) {
    AbortDoc(dc);
    return 1;
  }
  EndDoc(dc);
  return 0;
}
