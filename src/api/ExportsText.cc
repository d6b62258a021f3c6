// The exported page-text, export and font-list functions.
#include "api/ApiGuard.h"
#include "viewer/OpenDocList.h"
#include "api/PDFFile.h"
#include "platform/kernel/win32.h"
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
    if (buffer && bufferSize < 2) {
      setErrorCode(TVD_ERR_INVALID_PARAMETER);
      return -1;
    }
    int32_t width = 0, height = 0;
    doc->getPageSize(page, &width, &height, 72, 1);
    int result = doc->getPageText(page, 72, 0, 0, 0, width, height, 1, 0, buffer, bufferSize);
    if (result < 0) setErrorCode(TVD_ERR_EXPORT_DEVICE1);  // the text device failed
    return result;
  });
}

// Every distinct font of pages first to last, once, to the callback.
TVD_API int __stdcall TVD_GetFonts(TVD_HANDLE handle, int firstPage, int lastPage,
                                   TVD_FontListCallback callback, void *data) {
  return runExport(0, [&]() -> int {
    OpenDocEntry *e = findOpenDoc(handle);
    if (!e) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return 0;
    }
    PDFFile *doc = static_cast<PDFFile *>(e->document);
    int count = doc->getPageCount();
    if (firstPage < 1 || firstPage > count || lastPage < 1 || lastPage > count) {
      setErrorCode(TVD_ERR_BAD_PAGE);
      return 0;
    }
    return doc->listFonts(firstPage, lastPage, callback, data);
  });
}

// Pages first to last written in the format to the output name.
TVD_API int __stdcall TVD_Export(TVD_HANDLE handle, const char *outputName, int firstPage,
                                 int lastPage, int format, TVD_ExportPageCallback callback,
                                 void *data) {
  return runExport(0, [&]() -> int {
    OpenDocEntry *e = findOpenDoc(handle);
    if (!e) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return 0;
    }
    PDFFile *doc = static_cast<PDFFile *>(e->document);
    int result =
        doc->exportPages(outputName, format, firstPage, lastPage, callback, data, nullptr, nullptr);
    switch (result) {
      case 0:
        return 1;
      case -10:
        setErrorCode(TVD_ERR_BAD_PAGE);
        break;
      case -20:
        setErrorCode(TVD_ERR_EXPORT_FORMAT);
        break;
      case -30:
        setErrorCode(TVD_ERR_EXPORT_OPEN);
        break;
      case -1:
        setErrorCode(TVD_ERR_EXPORT_DEVICE1);
        break;
      case -2:
        setErrorCode(TVD_ERR_EXPORT_DEVICE2);
        break;
      default:
        setErrorCode(TVD_ERR_EXPORT_DEVICE1);
        break;
    }
    return 0;
  });
}
