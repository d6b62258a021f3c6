// The exported page-text function.
#include "api/ApiGuard.h"
#include "viewer/OpenDocList.h"
#include "api/PDFFile.h"
#include "platform/win32.h"
#include "tavi.h"

// The page's text in content order over its whole crop box at 72 dpi, into
// the caller's buffer of bufferSize characters (bytes, or UTF-16 units with
// the "Unicode" switch on); the result counts bytes.
TVD_API int __stdcall TVD_GetPageText(TVD_HANDLE handle, int page, void *buffer, int bufferSize) {
  return runExport(-1, [&]() -> int {
    OpenDocEntry *e = findOpenDoc(handle);
    if (!e) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return 0;
    }
    PDFFile *doc = static_cast<PDFFile *>(e->document);
    if (!doc->mayCopy(false)) {
      setErrorCode(TVD_ERR_COPY_DENIED);
      return 0;
    }
    if (page < 1 || page > doc->getPageCount()) {
      setErrorCode(TVD_ERR_BAD_PAGE);
      return 0;
    }
    int32_t width = 0, height = 0;
    doc->getPageSize(page, &width, &height, 72, 1);
    return doc->getPageText(page, 72, 0, 0, 0, width, height, 1, 0, buffer, bufferSize);
  });
}
