// The exported direct print: a page range of a document to a named printer
// at once, one page a sheet, with the default printer options when the
// caller gives none.
#include <string>
#include <vector>

#include "api/ApiGuard.h"
#include "api/LibraryMain.h"
#include "api/PDFFile.h"
#include "print/PrintCommand.h"
#include "print/PrintJob.h"
#include "print/PrintJobSettings.h"
#include "print/PrinterSetup.h"
#include "tavi.h"
#include "viewer/OpenDocList.h"

TVD_API int __stdcall TVD_PrintDirect(TVD_HANDLE handle, const char *printerName, int firstPage,
                                      int lastPage, unsigned short options) {
  return runExport<int>(0, [&]() -> int {
    OpenDocEntry *e = findOpenDoc(handle);
    if (!e) {
      setErrorCode(TVD_ERR_NO_DOCUMENT);
      return 0;
    }
    PDFFile *doc = static_cast<PDFFile *>(e->document);
    if (!doc->mayPrint(false)) {
      setErrorCode(TVD_ERR_PRINT_DENIED);
      return 0;
    }
    const int count = doc->getPageCount();
    if (firstPage < 1 || firstPage > count || lastPage < 1 || lastPage > count) {
      setErrorCode(TVD_ERR_BAD_PAGE);
      return 0;
    }
    if (!printerName) {
      setErrorCode(TVD_ERR_PRINTER_DC);
      return 0;
    }
    // Zero options select the defaults. This value stays as it is for printJob, while
    // createPrinterDC gets a separate copy that it can change.
    const uint16_t callerOptions = options ? options : static_cast<uint16_t>(kPrintDefaultOptions);
    PrintJobSettings settings;
    settings.document = doc;
    // Indexed from 0 while pages count from 1, so the label of page 3 is pageLabels[2].
    settings.pageLabels = buildPageLabels(doc);
    // The caller's landscape flag wins over the printer's own setting; 2 is the DEVMODE value for
    // landscape.
    settings.orientation =
        (callerOptions & kPrintLandscape) ? 2 : getPrinterDevModeValue(printerName, DM_ORIENTATION);
    settings.pageOptions = kSubsetAll | kPageAutoRotate;
    settings.setGrid(1, 1);
    uint16_t printerOptions = callerOptions;
    HDC dc = createPrinterDC(printerName, &printerOptions, doc->getEngineSettings());
    if (!dc) return 0;
    settings.printerOptions = printerOptions;
    // The pages by their labels, as the range grammar reads them.
    settings.setPageRange(rangeTextOfLabel(settings.pageLabels[firstPage - 1]) + "-" +
                          rangeTextOfLabel(settings.pageLabels[lastPage - 1]));
    // The page list comes first because the number of sheets depends on its length. The sheet
    // range then covers the whole job: 4 sheets give "1-4".
    const std::vector<int> pages = buildPageList(settings);
    settings.setSheetRange(
        "1-" + std::to_string(countPrintSheets(settings, static_cast<int>(pages.size()))));
    const std::vector<int> sheets = buildSheetList(settings, static_cast<int>(pages.size()));
    const std::string documentName = spoolDocumentName(doc->getFileName());
    DOCINFOA info = {};
    info.cbSize = sizeof info;
    // Points into documentName, which must therefore outlive the printJob call.
    info.lpszDocName = documentName.c_str();

    RecursiveLockGuard hold(*doc->getLock());
    // A document shown in a window already has render devices, which must survive the print, so
    // only those made here are deleted.
    const bool ownDevices = !documentHasWindow(handle);
    if (ownDevices && !settings.postScriptMode() && !doc->createRenderDevices(255, 255, 255)) {
      DeleteDC(dc);
      setErrorCode(TVD_ERR_PRINTER_DC);
      return 0;
    }
    // Cleared so that the code read after printJob cannot be left over from an earlier call.
    SetLastError(0);
    int failed;
    // The devices and the printer DC have no owning object, so they are released here before the
    // exception goes on to runExport.
    try {
      failed = printJob(dc, printerName, settings, info, pages, sheets, callerOptions, 1, nullptr);
    } catch (...) {
      if (ownDevices) doc->deleteRenderDevices();
      DeleteDC(dc);
      throw;
    }
    // Read before the clean-up, whose calls may change the last error.
    const DWORD error = GetLastError();
    if (ownDevices) doc->deleteRenderDevices();
    DeleteDC(dc);
    // A printer DC error counts as failure even when printJob itself reported none.
    if (failed || error == kPrintErrorPrinterDC) {
      setErrorCode(error == kPrintErrorNoPages ? TVD_ERR_BAD_PAGE : TVD_ERR_PRINTER_DC);
      return 0;
    }
    return 1;
  });
}
