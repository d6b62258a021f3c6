// What the print code asks of the document it prints.  The viewer's document
// interface extends it, and the open document of the interface layer
// implements that; the print code sees nothing else of it.
#pragma once

#include <cstdint>

#include "platform/kernel/win32.h"
#include "util/AbortCheck.h"
#include "util/ByteOutput.h"
#include "util/RecursiveLock.h"

class EngineSettings;
struct SplashRasterBitmap;

class PrintDocument {
 public:
  virtual ~PrintDocument() = default;

  // The lock that makes several calls one step on the document.
  virtual RecursiveLock *getLock() = 0;
  virtual int getPageCount() const = 0;
  // The engine settings the document was opened under; null when none.
  virtual EngineSettings *getEngineSettings() const = 0;
  // Null for a document read from memory.
  virtual const char *getFileName() const = 0;
  // The crop box in pixels at dpi, truncated, turned when rotationAware and
  // the page turns by 90 or 270; 0 for no page.
  virtual int getPageSize(int page, int32_t *width, int32_t *height, double dpi,
                          int rotationAware) = 0;
  virtual int getPageRotate(int page) = 0;
  // The label's length; 0 when the page has none.
  virtual int getPageLabel(int page, char *buffer, int bufferSize) = 0;
  virtual bool mayPrint(bool ignoreOwnerPassword) const = 0;
  virtual bool isPrintLowQualityOnly(bool ignoreOwnerPassword) const = 0;

  // Rendering: the render device (made once), a page rendered into it with
  // an extra rotation, and its bitmap (24-bit BGR, top-down, rows padded to
  // 4 bytes).
  virtual int createRenderDevices(uint8_t paperRed, uint8_t paperGreen, uint8_t paperBlue) = 0;
  virtual void deleteRenderDevices() = 0;
  virtual int renderPage(int page, int sliceX, int sliceY, int sliceW, int sliceH, int rotation,
                         double hDPI, double vDPI, int purpose, AbortCheckFunc abortCheck,
                         void *abortData) = 0;
  virtual SplashRasterBitmap *getBitmap(int take) = 0;

  // PostScript: one device per job, pages placed in their cells.
  virtual int beginPSOutput(ByteOutputCallback callback, void *data, int firstPage, int lastPage,
                            int pageCountOverride, int mode, int x1, int y1, int x2, int y2,
                            int pageBorder, int level) = 0;
  virtual int writePSPage(int page, int rotation, float hRes, float vRes, int cellLeft, int cellTop,
                          int cellRight, int cellBottom, int centreX, int centreY,
                          int endsSheet) = 0;
  virtual int endPSOutput() = 0;
};
