// The exported document functions.  Each finds the document by its handle in
// the open-document list, checks its arguments, calls one PDFFile operation
// and turns the outcome into its result and, for the failures the interface
// names, an error code on the calling thread.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "api/ApiGuard.h"
#include "api/Configuration.h"
#include "viewer/OpenDocList.h"
#include "api/PDFFile.h"
#include "platform/windows/WinUser.h"
#include "tavi.h"

namespace {

// WM_USER+2: the viewer lets the document of lParam go.
const UINT kViewerDetachMessage = WM_USER + 2;

// The document of a handle, or null.
PDFFile *findDocument(TVD_HANDLE handle) {
  // Sets no error code itself, so a caller that gets null must set one. The downcast holds because
  // openDocument lists only PDFFile objects.
  OpenDocEntry *e = findOpenDoc(handle);
  return e ? static_cast<PDFFile *>(e->document) : nullptr;
}

// The document of a handle whose page is in range: null with 7003 or 7005.
PDFFile *findDocumentPage(TVD_HANDLE handle, int page, OpenDocEntry **entry = nullptr) {
  // Pages count from 1. The entry is written only on success, and pageSize asks for it to read the
  // zoom kept there.
  OpenDocEntry *e = findOpenDoc(handle);
  if (!e) {
    setErrorCode(TVD_ERR_BAD_HANDLE);
    return nullptr;
  }
  if (page < 1 || page > e->document->getPageCount()) {
    setErrorCode(TVD_ERR_BAD_PAGE);
    return nullptr;
  }
  if (entry) *entry = e;
  return static_cast<PDFFile *>(e->document);
}

// Opens with the document made by open, and lists it; the handle, or 0 with
// 7002 or 7001.
template <typename Open>
TVD_HANDLE openDocument(Open &&open) {
  // Until the document is listed, this pointer owns it, so a failed open or an exception deletes
  // it.
  std::unique_ptr<PDFFile> doc(new PDFFile());
  ensureConfigured();
  // The code depends on isEncrypted alone: when an encrypted document fails to open for some other
  // reason, it still reports TVD_ERR_NOT_AUTHORIZED.
  if (!open(doc.get())) {
    setErrorCode(doc->isEncrypted() ? TVD_ERR_NOT_AUTHORIZED : TVD_ERR_OPEN_FAILED);
    return 0;
  }
  // Listing comes before release, so that an allocation failure while the list grows still deletes
  // the document. Afterwards no smart pointer owns it, and TVD_Close has to delete it.
  appendOpenDoc(doc.get());
  return handleOfDocument(doc.release());
}

// TVD_Close hands this to removeOpenDoc. The message is sent, not posted, because SendMessageA
// returns only once the window has handled it, while a posted message could arrive after the
// document was deleted.
void detachViewerWindow(HWND window, TVD_HANDLE handle) {
  ShowScrollBar(window, SB_BOTH, FALSE);
  SendMessageA(window, kViewerDetachMessage, 0, handle);
}

// Serves both size exports. With entryZoom the resolution comes from the list entry and the dpi
// argument is ignored, which is why TVD_GetPageSize can pass 0. Without it the caller's dpi must
// be finite and above zero; the negated test also turns away NaN.
int pageSize(TVD_HANDLE handle, int page, double dpi, bool entryZoom, TVD_SIZE *size) {
  OpenDocEntry *e = nullptr;
  PDFFile *doc = findDocumentPage(handle, page, &e);
  if (!doc) return 0;
  if (!size) {
    setErrorCode(TVD_ERR_INVALID_PARAMETER);
    return 0;
  }
  if (entryZoom) {
    dpi = e->zoom;
  } else if (!(std::isfinite(dpi) && dpi > 0)) {
    setErrorCode(TVD_ERR_INVALID_PARAMETER);
    return 0;
  }
  // A failure at the entry's own zoom returns 0 without a code from here, since the caller gave no
  // resolution that could be at fault.
  if (doc->getPageSize(page, &size->cx, &size->cy, dpi, 1)) return 1;
  if (!entryZoom) setErrorCode(TVD_ERR_INVALID_PARAMETER);  // the size does not fit
  return 0;
}

}  // namespace

TVD_API TVD_HANDLE __stdcall TVD_Open(const char *fileOrUrl, const char *userPassword,
                                      const char *ownerPassword) {
  // The result type is spelled out because the literal 0 would make it int, and the handle would
  // then be squeezed through an int on its way out.
  return runExport<TVD_HANDLE>(0, [&] {
    // PDFFile takes the owner password first.
    return openDocument(
        [&](PDFFile *doc) { return doc->open(fileOrUrl, ownerPassword, userPassword); });
  });
}

TVD_API TVD_HANDLE __stdcall TVD_OpenBuf(const void *buffer, int length, const char *userPassword,
                                         const char *ownerPassword) {
  return runExport<TVD_HANDLE>(0, [&] {
    return openDocument([&](PDFFile *doc) {
      return doc->openFromMemory(static_cast<const char *>(buffer), length, ownerPassword,
                                 userPassword);
    });
  });
}

TVD_API int __stdcall TVD_Close(TVD_HANDLE doc) {
  return runExport(0, [&] {
    PDFFile *file = findDocument(doc);
    if (!file) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return 0;
    }
    // A document whose call is inside a host callback stays open.
    if (file->isBusy()) {
      setErrorCode(TVD_ERR_BUSY);
      return 0;
    }
    // Unlisting comes before the delete, so that a later lookup cannot find a document that is
    // being destroyed. If two threads close the same handle, only the one whose removal succeeds
    // goes on to delete it.
    if (!removeOpenDoc(doc, detachViewerWindow)) {
      setErrorCode(TVD_ERR_BAD_HANDLE);  // closed by another thread meanwhile
      return 0;
    }
    file->close();
    delete file;
    return 1;
  });
}

TVD_API int __stdcall TVD_SaveAs(TVD_HANDLE doc, const char *outputFile) {
  return runExport(0, [&] {
    PDFFile *file = findDocument(doc);
    if (!file) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return 0;
    }
    return file->saveAs(outputFile);
  });
}

namespace {

// The sink that beginPSOutput is given; data is the FILE opened by TVD_WritePostScript. The length
// test also keeps a negative length from becoming a huge size_t.
void writeToFile(void *data, const char *bytes, int length) {
  if (length > 0) std::fwrite(bytes, 1, static_cast<size_t>(length), static_cast<FILE *>(data));
}

}  // namespace

TVD_API int __stdcall TVD_WritePostScript(TVD_HANDLE doc, const char *outputFile, int firstPage,
                                          int lastPage, int level, int eps) {
  return runExport(0, [&] {
    PDFFile *file = findDocument(doc);
    if (!file) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return 0;
    }
    // EPS output is limited to a single page: with eps set, pages 3 to 3 pass and 3 to 4 are
    // refused.
    if (!outputFile || level < 0 || level > 5 || (eps && firstPage != lastPage)) {
      setErrorCode(TVD_ERR_INVALID_PARAMETER);
      return 0;
    }
    if (firstPage < 1 || lastPage < firstPage || lastPage > file->getPageCount()) {
      setErrorCode(TVD_ERR_BAD_PAGE);
      return 0;
    }
    // This has to come before fopen, because mode "wb" empties the file at once and the pages are
    // still to be read from it. A document without a file name skips the test.
    const char *source = file->getFileName();
    if (source && std::strcmp(source, outputFile) == 0) {
      setErrorCode(TVD_ERR_INVALID_PARAMETER);
      return 0;
    }
    FILE *out = std::fopen(outputFile, "wb");
    if (!out) {
      setErrorCode(TVD_ERR_EXPORT_OPEN);
      return 0;
    }
    // Held until the function returns, so that the paper setting, the pages and endPSFile form one
    // step on the document.
    RecursiveLockGuard hold(*file->getLock());
    int written = 0;
    // A file of its own: the paper is the first page's.
    file->setPSPaperFromPage(true);
    const bool begun = file->beginPSOutput(writeToFile, out, firstPage, lastPage, 0, eps ? 1 : 0, 0,
                                           0, 0, 0, 0, level) != 0;
    // The setting lives on the document, so it is cleared whether or not the output began;
    // otherwise a later job would inherit it.
    file->setPSPaperFromPage(false);
    if (begun) {
      // A page that fails is left out of the count and the loop goes on: pages 2 to 5 with one
      // failure give 3.
      for (int page = firstPage; page <= lastPage; ++page) {
        if (file->writePSPage(page, 0, 72, 72, 0, 0, 0, 0, 0, 0, 1)) ++written;
      }
    }
    int ok = file->endPSFile();
    // Closed before either outcome is tested, so the file is closed on both paths. Buffered bytes
    // may reach the disk only here, so a full disk can first show as a failed close.
    bool closed = std::fclose(out) == 0;
    if (ok && closed) return written;
    // A failed close decides the code even when endPSFile failed too.
    setErrorCode(closed ? TVD_ERR_EXPORT_DEVICE1 : TVD_ERR_WRITE_FAILED);
    return 0;
  });
}

TVD_API int __stdcall TVD_GetPageCount(TVD_HANDLE doc) {
  // Failure is -1 and not 0, so that it cannot be mistaken for a page count of 0.
  return runExport(-1, [&] {
    PDFFile *file = findDocument(doc);
    if (!file) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return -1;
    }
    return file->getPageCount();
  });
}

TVD_API int __stdcall TVD_GetPageSize(TVD_HANDLE doc, int page, TVD_SIZE *size) {
  return runExport(0, [&] { return pageSize(doc, page, 0, true, size); });
}

TVD_API int __stdcall TVD_GetPageSizeEx(TVD_HANDLE doc, int page, float dpi, TVD_SIZE *size) {
  return runExport(0, [&] { return pageSize(doc, page, dpi, false, size); });
}

TVD_API int __stdcall TVD_GetPageLabel(TVD_HANDLE doc, int page, char *buffer, int bufferSize) {
  return runExport(0, [&] {
    PDFFile *file = findDocumentPage(doc, page);
    return file ? file->getPageLabel(page, buffer, bufferSize) : 0;
  });
}

TVD_API float __stdcall TVD_GetVersion(TVD_HANDLE doc) {
  return runExport(-1.0f, [&] {
    PDFFile *file = findDocument(doc);
    if (!file) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return -1.0f;
    }
    return static_cast<float>(file->getVersion());
  });
}

TVD_API int __stdcall TVD_GetEncFlags(TVD_HANDLE doc) {
  // A result of 0 means not encrypted. Failure is -1, which has every bit set, so a caller must
  // compare with -1 before testing single flags.
  return runExport(-1, [&] {
    PDFFile *file = findDocument(doc);
    if (!file) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return -1;
    }
    if (!file->isEncrypted()) return 0;
    int flags = 0;
    if (file->getOwnerPasswordGiven()) flags |= TVD_ENC_OWNER_PASSWORD_GIVEN;
    if (file->getUserPasswordGiven() == file->getOwnerPasswordAccepted())
      flags |= TVD_ENC_PASSWORD_STATE;
    flags |= file->getEncryptionAlgorithm() == 1 ? TVD_ENC_AES128 : TVD_ENC_RC4;
    // Only a length of exactly 40 counts as the short key; 128, for example, gives
    // TVD_ENC_KEY_LONG.
    flags |= file->getKeyLength() == 40 ? TVD_ENC_KEY_40 : TVD_ENC_KEY_LONG;
    return flags;
  });
}

TVD_API int __stdcall TVD_GetPermFlags(TVD_HANDLE doc) {
  return runExport(-1, [&] {
    PDFFile *file = findDocument(doc);
    if (!file) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return -1;
    }
    int flags = 0;
    // TVD_PrintDirect refuses on this same mayPrint(false) call, so a host can tell from the flag
    // whether a direct print would be denied.
    if (file->mayPrint(false)) flags |= TVD_PERM_PRINT;
    if (file->mayChange(false)) flags |= TVD_PERM_CHANGE;
    if (file->mayCopy(false)) flags |= TVD_PERM_COPY;
    if (file->mayAddNotes(false)) flags |= TVD_PERM_NOTES;
    if (file->mayFillForm(false)) flags |= TVD_PERM_FILL_FORMS;
    if (file->mayExtractForAccessibility(false)) flags |= TVD_PERM_ACCESSIBILITY;
    if (file->mayAssemble(false)) flags |= TVD_PERM_ASSEMBLE;
    if (file->isPrintLowQualityOnly(false)) flags |= TVD_PERM_PRINT_LOW_QUALITY;
    return flags;
  });
}

TVD_API int __stdcall TVD_GetInfo(TVD_HANDLE doc, char *info) {
  return runExport(0, [&] {
    PDFFile *file = findDocument(doc);
    if (!file) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return 0;
    }
    if (!info) {
      setErrorCode(TVD_ERR_INVALID_PARAMETER);
      return 0;
    }
    return file->getDocInfo(info);
  });
}

TVD_API int __stdcall TVD_GetMetaData(TVD_HANDLE doc, char *buffer, int bufferSize) {
  return runExport(-1, [&] {
    PDFFile *file = findDocument(doc);
    if (!file) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return -1;
    }
    return file->getMetadata(buffer, bufferSize);
  });
}

TVD_API int __stdcall TVD_GetOutline(TVD_HANDLE doc, TVD_OutlineCallback callback, void *data) {
  return runExport(-1, [&] {
    PDFFile *file = findDocument(doc);
    if (!file) {
      setErrorCode(TVD_ERR_BAD_HANDLE);
      return -1;
    }
    return file->walkOutline(callback, data);
  });
}

// Viewers are made by creating a "TaviView" window.
TVD_API int __stdcall TVV_Create(void *, void *, void *) {
  return 0;
}

TVD_API unsigned int __stdcall TVD_GetLastError(void) {
  // Does not go through runExport, so the code can be read even when the library is unusable, and
  // reading it cannot replace it.
  return GetLastError();
}
