// One open document behind a document handle (the handle is the object's
// address).  It owns the parsed document and serialises all work on it with
// its own critical section, which a locked operation may enter again.  The
// page count, the version, the file name and the encryption and permission
// queries read values fixed at open without the lock; they must not overlap
// an open or a close of the same object.
#pragma once

#include <cstdint>
#include <memory>

#include "api/LibraryMain.h"        // LinkActionCallback, ViewerCallbacks
#include "platform/kernel/win32.h"  // with tavi.h: AnnotLinkAction, TVD_OutlineCallback
#include "util/AbortCheck.h"
#include "util/RecursiveLock.h"
#include "viewer/ViewerDocument.h"

class GPtrList;
class LinkDestination;
class PageAnnotList;
class PSOutputDev;
class PdfDocument;
class SplashOutputDev;
class TextOutputDev;
struct SplashRasterBitmap;

// The information block: eight slots of 1024 bytes, in the order of
// PDFFile::kInfoKeys.
const int kInfoSlotSize = 1024;
const int kInfoSlotCount = 8;

class PDFFile : public ViewerDocument {
 public:
  static const char *const kInfoKeys[kInfoSlotCount];

  PDFFile();
  ~PDFFile() override;
  PDFFile(const PDFFile &) = delete;
  PDFFile &operator=(const PDFFile &) = delete;

  // Opens a file or an "http://" address; null passwords are empty ones.
  // Whatever the object held is closed first.  1 when the document opened;
  // else 0, with isEncrypted telling whether the passwords were refused.
  int open(const char *fileName, const char *ownerPassword, const char *userPassword);
  // The same over a caller's buffer, which is not copied and must outlive
  // the document.
  int openFromMemory(const char *buffer, int length, const char *ownerPassword,
                     const char *userPassword);
  void close();
  // A copy of the document's bytes from its "%PDF-" header on; 0 without a
  // document.
  int saveAs(const char *outputFile);

  // The lock, for callers that chain several operations into one.
  RecursiveLock *getLock() override { return &lock; }

  int getPageCount() const override { return pageCount; }
  EngineSettings *getEngineSettings() const override;
  // 0.0 without a document.
  double getVersion() const;
  // Null without a document and for a document read from memory.
  const char *getFileName() const override;

  // ---- queries
  // Fills the block (cleared first in every case); 1 when the trailer's
  // "Info" is a dictionary.
  int getDocInfo(char *block);
  // With a buffer and a size above 0 the bytes copied (without the
  // terminator); otherwise the metadata's length + 1; -1 without a document.
  int getMetadata(char *buffer, int bufferSize);
  // The crop box in pixels at dpi, truncated; width and height exchanged
  // when rotationAware and the page turns by 90 or 270.  0 for no page.
  int getPageSize(int page, int32_t *width, int32_t *height, double dpi,
                  int rotationAware) override;
  // The page's rotation; -1 without a page.
  int getPageRotate(int page) override;
  // Makes the page's rotation |rotation| modulo 360; always 0.
  int setPageRotate(int page, int rotation) override;
  // The label's length; 0 when the page has none.
  int getPageLabel(int page, char *buffer, int bufferSize) override;
  // The number of items visited; -1 without a document, 0 without outline.
  int walkOutline(TVD_OutlineCallback callback, void *data);

  // ---- rendering (PDFFileRender.cc)
  // Makes the render device with the paper colour, and the reading-order
  // text device beside it, once; 1 when both exist.
  int createRenderDevices(uint8_t paperRed, uint8_t paperGreen, uint8_t paperBlue) override;
  void deleteRenderDevices() override;
  // Renders the page (a slice of sliceW x sliceH pixels from sliceX,
  // sliceY, or the whole page for -1) with the rotation added to the page's
  // own, at the resolutions, for the purpose code (1 screen, 2 printing) of
  // this call; 1 when drawn, 0 for a page outside the document or without a
  // render device.
  int renderPage(int page, int sliceX, int sliceY, int sliceW, int sliceH, int rotation,
                 double hDPI, double vDPI, int purpose, AbortCheckFunc abortCheck,
                 void *abortData) override;
  // The render device's page bitmap (24-bit BGR rows padded to 4 bytes,
  // top-down); with take set the caller owns it.  Null without a device.
  SplashRasterBitmap *getBitmap(int take) override;
  SplashOutputDev *getRenderDevice() const { return renderDevice.get(); }
  TextOutputDev *getQueryDevice() const { return textQueryDevice.get(); }

  // ---- text, search, selection and links (PDFFileText.cc, PDFFileLinks.cc)
  int getPageText(int page, float dpi, int rotation, int x0, int y0, int x1, int y1, int rawOrder,
                  int physicalLayout, void *buffer, int bufferSize) override;
  int findText(int page, double dpi, int rotation, const uint32_t *text, int32_t *x0, int32_t *y0,
               int32_t *x1, int32_t *y1, int caseSensitive, int backward, int anyPosition) override;
  int reportSelectionRects(int page, float dpi, int rotation, int xMin, int yMin, int xMax,
                           int yMax, RectReportCallback callback, void *data) override;
  int reportWordRects(int page, float dpi, int rotation, int x0, int y0, int x1, int y1, int count,
                      int backward, RectReportCallback callback, void *data) override;
  int deviceToPage(int page, double dpi, int rotation, int dx, int dy, double *x,
                   double *y) override;
  int deviceRectToPage(int page, double dpi, int rotation, int x0, int y0, int x1, int y1,
                       double *px0, double *py0, double *px1, double *py1) override;
  int pageToDevice(int page, double dpi, int rotation, double x, double y, int32_t *dx,
                   int32_t *dy) override;
  int pageRectToDevice(int page, double dpi, int rotation, double x0, double y0, double x1,
                       double y1, int32_t *dx0, int32_t *dy0, int32_t *dx1, int32_t *dy1) override;
  int getAnnotTypeAt(int page, double dpi, int rotation, int dx, int dy) override;
  int getFormFieldTypeAt(int page, double dpi, int rotation, int dx, int dy) override;
  int getLinkKindAt(int page, double dpi, int rotation, int dx, int dy) override;
  int clickAt(int page, double dpi, int rotation, int dx, int dy, void *data) override {
    return handleClickAt(page, dpi, rotation, dx, dy, libraryViewerCallbacks(), data);
  }
  int handleClickAt(int page, double dpi, int rotation, int dx, int dy,
                    const ViewerCallbacks *callbacks, void *data);
  int performLinkAction(double dpi, int rotation, AnnotLinkAction *action,
                        LinkActionCallback callback, void *data) override;
  int goToDestination(double dpi, int rotation, LinkDestination *dest, LinkActionCallback callback,
                      void *data);
  int performOpenAction(double dpi, int rotation, LinkActionCallback callback, void *data) override;
  int getLinkTargetPage(AnnotLinkAction *action) override;

  // ---- PostScript output (PDFFilePostScript.cc)
  // Makes the PostScript device for one job (deleting any earlier one) and
  // writes the document's opening; mode 0 PostScript, 1 EPS.  level is a
  // language level code (0 to 5), or -1 for the settings' level.  1 when the
  // device is ok and set up.
  int beginPSOutput(ByteOutputCallback callback, void *data, int firstPage, int lastPage,
                    int pageCountOverride, int mode, int x1, int y1, int x2, int y2, int pageBorder,
                    int level = -1) override;
  // Stores the placement record and writes the page at 72 dpi with the crop
  // box, for printing.  1 when the page was written.
  int writePSPage(int page, int rotation, float hRes, float vRes, int cellLeft, int cellTop,
                  int cellRight, int cellBottom, int centreX, int centreY, int endsSheet) override;
  // Writes the trailer and deletes the device; the device's ok flag, 0
  // without a device.
  int endPSOutput() override;
  // Ends a job written to a file of its own: the trailer between the
  // "%%Trailer" and "%%EOF" lines.
  int endPSFile();
  // Whether the next job's paper is its first page's media box (rounded up
  // to whole points) rather than the settings' paper.
  void setPSPaperFromPage(bool on) { psPaperFromPage = on; }
  // The placement record of the page being written.
  struct PSPlacement {
    int32_t rotation, hRes, vRes, cellLeft, cellTop, cellRight, cellBottom, centreX, centreY,
        endsSheet;
  };
  const PSPlacement &getPSPlacement() const { return psPlacement; }
  // The matrix from the page written last (as shown, 72 dpi) onto its cell.
  const double *getPSPageMatrix() const { return psPageMatrix; }
  // The sheet rectangle (x0, y0, x1, y1) of that page, and whether the job
  // frames its pages.
  const double *getPSPageBox() const { return psPageBox; }
  bool getPSPageBorder() const { return psPageBorder != 0; }

  // ---- export
  // Writes pages first to last (swapped when given in reverse) in format 1
  // (a text file in content order) to the output name, skipping the pages
  // the page callback answers 0 for.  0 done, else the device's result
  // code; -10 without a document or for a page outside it; -20 for a
  // format without a device; -30 when the device did not open its output.
  int exportPages(const char *outputName, int format, int firstPage, int lastPage,
                  TVD_ExportPageCallback pageCallback, void *pageData, AbortCheckFunc abortCheck,
                  void *abortData);

  // ---- font list
  // Reports every distinct font of pages first to last (swapped when given
  // in reverse) once to the callback, until it answers nonzero; 1 when
  // listed, 0 without a document or for a page outside the document.
  int listFonts(int firstPage, int lastPage, TVD_FontListCallback callback, void *data);
  // True while a call is inside a host callback; closing is refused then.
  bool isBusy() const { return busy_ > 0; }

  // ---- encryption and permissions (no lock)
  bool isEncrypted() const;
  int getKeyLength() const;  // in bits; 0 without a document
  bool getOwnerPasswordGiven() const;
  bool getUserPasswordGiven() const;
  bool getOwnerPasswordAccepted() const;
  // 0 RC4, 1 AES-128.
  int getEncryptionAlgorithm() const;
  bool mayPrint(bool ignoreOwnerPassword) const override;
  bool mayChange(bool ignoreOwnerPassword) const;
  bool mayCopy(bool ignoreOwnerPassword) const override;
  bool mayAddNotes(bool ignoreOwnerPassword) const;
  bool mayFillForm(bool ignoreOwnerPassword) const;
  bool mayExtractForAccessibility(bool ignoreOwnerPassword) const;
  bool mayAssemble(bool ignoreOwnerPassword) const;
  bool isPrintLowQualityOnly(bool ignoreOwnerPassword) const override;

 private:
  int finishOpen();
  int walkOutlineList(GPtrList *items, int level, TVD_OutlineCallback callback, void *data);

  std::unique_ptr<PdfDocument> document;
  std::unique_ptr<SplashOutputDev> renderDevice;
  std::unique_ptr<TextOutputDev> textQueryDevice;  // reading order, beside the render device
  // The annotations of the page last asked about (annotPage), for hit tests.
  std::unique_ptr<PageAnnotList> annotList;
  int annotPage = 0;
  PageAnnotList *getAnnotList(int page);
  std::unique_ptr<PSOutputDev> psDevice;
  PSPlacement psPlacement = {};
  double psPageMatrix[6] = {1, 0, 0, 1, 0, 0};  // the page onto its cell
  double psPageBox[4] = {0, 0, 0, 0};           // where it lands on the sheet
  int psPageBorder = 0;                         // frame each placed page
  bool psPaperFromPage = false;                 // the next job's paper is its first page
  bool psJobPaperFromPage = false;              // this job's paper is its first page
  int32_t pageCount;
  int32_t encrypted;  // the last open failed for want of a password
  RecursiveLock lock;
  int busy_ = 0;
};
