/*
 * Tavi: the public C interface of the PDF engine.
 *
 * Documents are opened with TVD_Open or TVD_OpenBuf and named afterwards by
 * the handle they return.  Functions report failure by their result (0, a
 * null handle, -1, or -1.0 for the version) and, for the failures listed with
 * each, set an error code that TVD_GetLastError() returns on the same thread.
 * Page numbers are 1-based; resolutions are in DPI, 72 being 100 %.
 *
 * Viewers are windows of the class "TaviView", driven by window messages.
 *
 * Threads: TVD_Open, TVD_OpenBuf and TVD_Close are safe from any thread at
 * any time.  Calls on one document are serialised by that document's lock;
 * calls on different documents run in parallel.  A handle must not be closed
 * while another thread is still inside a call on it.
 */
#ifndef TAVI_H
#define TAVI_H

#include <stdint.h>

/* The calling convention of the exported functions and callbacks: __stdcall on
   32-bit Windows, the platform's own convention elsewhere. */
#if !(defined(_WIN32) && !defined(_WIN64))
#ifndef __stdcall
#define __stdcall
#endif
#endif

#ifdef __cplusplus
#define TVD_EXTERN_C extern "C"
#else
#define TVD_EXTERN_C
#endif

#if defined(_WIN32)
#define TVD_API TVD_EXTERN_C __declspec(dllexport)
#else
#define TVD_API TVD_EXTERN_C __attribute__((visibility("default")))
#endif

/* Handles of the window and drawing layer. */
#ifndef TAVI_HANDLE_TYPES
#define TAVI_HANDLE_TYPES
typedef struct HWND__ *HWND;
typedef struct HDC__ *HDC;
typedef struct HBITMAP__ *HBITMAP;
#endif

/* A document handle: the address of the open document, pointer-sized.  0 is
   never a valid handle. */
typedef intptr_t TVD_HANDLE;

/* The link action of an outline item, read by the viewer. */
#ifdef __cplusplus
class AnnotLinkAction;
#else
typedef struct AnnotLinkAction AnnotLinkAction;
#endif

/* Size record of the page-size calls, in pixels. */
typedef struct TVD_SIZE {
  int32_t cx;
  int32_t cy;
} TVD_SIZE;

/* ---- Error codes (TVD_GetLastError) -------------------------------------- */
#define TVD_ERR_OPEN_FAILED 7001     /* the document did not open */
#define TVD_ERR_NOT_AUTHORIZED 7002  /* encrypted, and the password was not accepted */
#define TVD_ERR_BAD_HANDLE 7003      /* no open document has the handle */
#define TVD_ERR_NO_DOCUMENT 7004     /* the viewer (or the direct print) has no document */
#define TVD_ERR_BAD_PAGE 7005        /* page number out of range */
#define TVD_ERR_COPY_DENIED 7006     /* copying not permitted */
#define TVD_ERR_PRINT_DENIED 7007    /* printing not permitted */
#define TVD_ERR_PRINTER_DC 7008      /* the printer device context was not made */
#define TVD_ERR_EXPORT_FORMAT 7021   /* export format unknown, or the device not made */
#define TVD_ERR_EXPORT_OPEN 7022     /* the export device did not open its output */
#define TVD_ERR_EXPORT_DEVICE1 7031  /* the export device reported -1 */
#define TVD_ERR_EXPORT_DEVICE2 7032  /* the export device reported -2 */
#define TVD_ERR_INVALID_PARAMETER 87 /* from the viewer, and for bad arguments */
#define TVD_ERR_OUT_OF_MEMORY 8      /* an allocation failed, or a bitmap over its budget */
#define TVD_ERR_WRITE_FAILED 29      /* the output was not written whole */
#define TVD_ERR_BUSY 170             /* the document is inside one of its callbacks */

/* ---- TVD_GetEncFlags ------------------------------------------------------ */
#define TVD_ENC_OWNER_PASSWORD_GIVEN 0x1
#define TVD_ENC_PASSWORD_STATE 0x2
#define TVD_ENC_RC4 0x10
#define TVD_ENC_AES128 0x20
#define TVD_ENC_KEY_40 0x100
#define TVD_ENC_KEY_LONG 0x200

/* ---- TVD_GetPermFlags ----------------------------------------------------- */
#define TVD_PERM_PRINT 0x4
#define TVD_PERM_CHANGE 0x8
#define TVD_PERM_COPY 0x10
#define TVD_PERM_NOTES 0x20
#define TVD_PERM_FILL_FORMS 0x100
#define TVD_PERM_ACCESSIBILITY 0x200
#define TVD_PERM_ASSEMBLE 0x400
#define TVD_PERM_PRINT_LOW_QUALITY 0x800

/* ---- TVD_GetInfo: eight slots of 1024 bytes, in this order ---------------- */
#define TVD_INFO_SLOT_SIZE 1024
#define TVD_INFO_SLOTS 8
#define TVD_INFO_TITLE 0
#define TVD_INFO_SUBJECT 1
#define TVD_INFO_KEYWORDS 2
#define TVD_INFO_PRODUCER 3
#define TVD_INFO_AUTHOR 4
#define TVD_INFO_CREATION_DATE 5
#define TVD_INFO_CREATOR 6
#define TVD_INFO_MOD_DATE 7

/* ---- TVD_Export formats --------------------------------------------------- */
#define TVD_EXPORT_TEXT 1
#define TVD_EXPORT_BMP 2
#define TVD_EXPORT_XML 3

/* ---- TVD_PrintDirect option word ------------------------------------------ */
#define TVD_PRINT_DEFAULT_OPTIONS 0x0F22 /* used when the option word is 0 */
#define TVD_PRINT_DUPLEX 0x4000
#define TVD_PRINT_LANDSCAPE 0x8000

/* ---- TVD_ResetConfigString codes ------------------------------------------ */
#define TVD_CONFIG_TEXT_ENCODING 1
#define TVD_CONFIG_ADD_FONT_DIR 2

/* ---- TVD_ResetConfigInt codes --------------------------------------------- */
#define TVD_CONFIG_BITMAP_DPI 1
#define TVD_CONFIG_XML_TEXT 2
#define TVD_CONFIG_XML_FONT 3
#define TVD_CONFIG_XML_GRAPH 4
#define TVD_CONFIG_XML_EMBEDDED_IMAGE 5
#define TVD_CONFIG_XML_EMBEDDED_FONT 6
#define TVD_CONFIG_GLYPH_ANTIALIAS 7
#define TVD_CONFIG_VECTOR_ANTIALIAS 8

/* ---- Callbacks ------------------------------------------------------------ */

/* Called per outline item: title (zero-terminated UTF-16), level (0 at the top),
   the item's link action (may be null), whether the item is open, and the
   caller's data.  Returning 0 stops the walk of that item's siblings. */
typedef int(__stdcall *TVD_OutlineCallback)(const uint16_t *title, int level,
                                            AnnotLinkAction *action, int open, void *data);

/* Called per new font: its name, flag word, substitute file (or null) and the
   substitute's kind, the page and the caller's data.  Nonzero stops. */
typedef int(__stdcall *TVD_FontListCallback)(const char *name, int flags, const char *substitute,
                                             int substituteKind, int page, void *data);

/* Called before each exported page; returning 0 skips the page. */
typedef int(__stdcall *TVD_ExportPageCallback)(int page, void *data);

/* ---- Configuration -------------------------------------------------------- */

/* Builds new settings from an INI file (or none).  1 when a path was given and
   the file opens for reading, else 0. */
TVD_API int __stdcall TVD_ResetConfig(const char *iniFile);
/* Code 1: text encoding; code 2: add a font folder.  1 done, 0 not. */
TVD_API int __stdcall TVD_ResetConfigString(const char *text, int code);
/* Changes one numeric setting; returns its previous value, or -1. */
TVD_API int __stdcall TVD_ResetConfigInt(int value, int code);

/* ---- Documents ------------------------------------------------------------ */

TVD_API TVD_HANDLE __stdcall TVD_Open(const char *fileOrUrl, const char *userPassword,
                                      const char *ownerPassword);
/* The buffer stays the caller's and must stay valid until TVD_Close. */
TVD_API TVD_HANDLE __stdcall TVD_OpenBuf(const void *buffer, int length, const char *userPassword,
                                         const char *ownerPassword);
TVD_API int __stdcall TVD_Close(TVD_HANDLE doc);
TVD_API int __stdcall TVD_SaveAs(TVD_HANDLE doc, const char *outputFile);
/* Writes pages firstPage to lastPage as PostScript (eps 0) or Encapsulated
   PostScript (eps 1, one page) at a language level code: 0 Level 1,
   1 Level 1 separation, 2 Level 2, 3 Level 2 separation, 4 Level 3,
   5 Level 3 separation.  The number of pages written; 0 on failure. */
TVD_API int __stdcall TVD_WritePostScript(TVD_HANDLE doc, const char *outputFile, int firstPage,
                                          int lastPage, int level, int eps);

/* ---- Queries -------------------------------------------------------------- */

TVD_API int __stdcall TVD_GetPageCount(TVD_HANDLE doc);
TVD_API int __stdcall TVD_GetPageSize(TVD_HANDLE doc, int page, TVD_SIZE *size);
TVD_API int __stdcall TVD_GetPageSizeEx(TVD_HANDLE doc, int page, float dpi, TVD_SIZE *size);
TVD_API int __stdcall TVD_GetPageLabel(TVD_HANDLE doc, int page, char *buffer, int bufferSize);
TVD_API float __stdcall TVD_GetVersion(TVD_HANDLE doc);
TVD_API int __stdcall TVD_GetEncFlags(TVD_HANDLE doc);
TVD_API int __stdcall TVD_GetPermFlags(TVD_HANDLE doc);
/* info: TVD_INFO_SLOTS x TVD_INFO_SLOT_SIZE bytes. */
TVD_API int __stdcall TVD_GetInfo(TVD_HANDLE doc, char *info);
TVD_API int __stdcall TVD_GetMetaData(TVD_HANDLE doc, char *buffer, int bufferSize);
TVD_API int __stdcall TVD_GetOutline(TVD_HANDLE doc, TVD_OutlineCallback callback, void *data);

/* ---- Content -------------------------------------------------------------- */

/* The page's text in content order: UTF-16 when the "Unicode" setting is on,
   else 8-bit.  bufferSize counts characters; the result counts bytes. */
TVD_API int __stdcall TVD_GetPageText(TVD_HANDLE doc, int page, void *buffer, int bufferSize);
TVD_API HBITMAP __stdcall TVD_GetPageBitmap(TVD_HANDLE doc, HDC dc, int page, int rotation,
                                            float dpi);
TVD_API int __stdcall TVD_ReleasePageBitmap(HBITMAP bitmap);
TVD_API int __stdcall TVD_GetFonts(TVD_HANDLE doc, int firstPage, int lastPage,
                                   TVD_FontListCallback callback, void *data);
TVD_API int __stdcall TVD_Export(TVD_HANDLE doc, const char *outputName, int firstPage,
                                 int lastPage, int format, TVD_ExportPageCallback callback,
                                 void *data);
TVD_API int __stdcall TVD_PrintDirect(TVD_HANDLE doc, const char *printerName, int firstPage,
                                      int lastPage, unsigned short options);

/* ---- Viewer --------------------------------------------------------------- */

/* Always 0: viewers are made by creating a "TaviView" window. */
TVD_API int __stdcall TVV_Create(void *unused1, void *unused2, void *unused3);

/* ---- Errors --------------------------------------------------------------- */

/* The last error code set on the calling thread. */
TVD_API unsigned int __stdcall TVD_GetLastError(void);

#endif /* TAVI_H */
