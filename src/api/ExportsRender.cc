// The exported page-bitmap functions.
#include <cmath>

#include "api/ApiGuard.h"
#include "viewer/OpenDocList.h"
#include "api/PDFFile.h"
#include "platform/kernel/win32.h"
#include "config/EngineSettings.h"
#include "raster/SplashBitmapInfo.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"
#include "tavi.h"
#include "viewer/CancelRequest.h"

TVD_API HBITMAP __stdcall TVD_GetPageBitmap(TVD_HANDLE handle, HDC dc, int page, int rotation,
                                            float dpi) {
  return runExport<HBITMAP>(nullptr, [&]() -> HBITMAP {
    OpenDocEntry *e = findOpenDoc(handle);
    if (!e) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return nullptr;
    }
    PDFFile *doc = static_cast<PDFFile *>(e->document);
    if (page < 1 || page > doc->getPageCount()) {
      setErrorCode(TVD_ERR_BAD_PAGE);
      return nullptr;
    }
    if (!(std::isfinite(dpi) && dpi > 0)) {
      setErrorCode(TVD_ERR_INVALID_PARAMETER);
      return nullptr;
    }
    // A resolution that makes the page smaller than a pixel, or its bitmap
    // larger than the budget, is refused before anything is drawn.
    int32_t w = 0, h = 0;
    if (!doc->getPageSize(page, &w, &h, dpi, 0) ||
        SplashOutputDev::pageBitmapBytes(splashModeBGR8, 4, w, h) >
            static_cast<double>(EngineSettings::getLimits().pageBitmapBytes)) {
      setErrorCode(TVD_ERR_OUT_OF_MEMORY);
      return nullptr;
    }
    if (w < 1 || h < 1) {
      setErrorCode(TVD_ERR_INVALID_PARAMETER);
      return nullptr;
    }
    // The render and the read of its bitmap form one step on the document.
    RecursiveLockGuard hold(*doc->getLock());
    bool ownDevices = !documentHasWindow(handle);
    if (ownDevices && !doc->createRenderDevices(255, 255, 255)) {
      setErrorCode(TVD_ERR_OUT_OF_MEMORY);
      return nullptr;
    }
    HBITMAP result = nullptr;
    try {
      doc->renderPage(page, 0, 0, -1, -1, rotation, dpi, dpi, 1, pollCancelRequest, e);
      if (SplashRasterBitmap *bm = doc->getBitmap(0)) {
        BITMAPINFO info = splashBitmapInfo(*bm);
        result = CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, bm->data, &info, DIB_RGB_COLORS);
        if (!result) setErrorCode(TVD_ERR_OUT_OF_MEMORY);
      } else {
        setErrorCode(TVD_ERR_OUT_OF_MEMORY);  // the page's bitmap is over its budget
      }
    } catch (...) {
      if (ownDevices) doc->deleteRenderDevices();
      throw;
    }
    if (ownDevices) doc->deleteRenderDevices();
    return result;
  });
}

TVD_API int __stdcall TVD_ReleasePageBitmap(HBITMAP bitmap) {
  return runExport<int>(0, [&] { return DeleteObject(bitmap) ? 1 : 0; });
}
