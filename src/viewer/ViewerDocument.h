// What the viewer window asks of the document it shows: everything the print
// code asks of it (a window prints its document), and what showing, selecting,
// searching and following links need.  The open document of the interface
// layer implements it; the viewer sees nothing else of it.
#pragma once

#include <cstdint>

#include "platform/kernel/win32.h"
#include "print/PrintDocument.h"

// How a link's result comes back: kind 1 open another PDF file (value: its
// path), 2 go to a page (the page number), 3 go to a position on it (two
// int32: device x and y), 4 launch a file (its text), 5 open an address
// (the URI), 6 a named action (its name).  Nonzero means handled.
typedef int(__stdcall *LinkActionCallback)(int kind, void *value, void *data);

// Per word or line box of a selection or search result.
typedef void (*RectReportCallback)(int index, int x0, int y0, int x1, int y1, void *data);

class ViewerDocument : public PrintDocument {
 public:
  virtual int setPageRotate(int page, int rotation) = 0;
  virtual bool mayCopy(bool ignoreOwnerPassword) const = 0;

  // Between page space (points from the crop box's lower-left corner, y up)
  // and page pixels at a resolution and view rotation.
  virtual int deviceToPage(int page, double dpi, int rotation, int dx, int dy, double *x,
                           double *y) = 0;
  virtual int pageToDevice(int page, double dpi, int rotation, double x, double y, int32_t *dx,
                           int32_t *dy) = 0;
  // Text in reading order: the bytes of the text inside the page-pixel
  // rectangle (with a null buffer the size with its terminator), and the
  // boxes of the lines inside one, each reported to the callback.
  virtual int getPageText(int page, float dpi, int rotation, int x0, int y0, int x1, int y1,
                          int rawOrder, int physicalLayout, void *buffer, int bufferSize) = 0;
  virtual int reportSelectionRects(int page, float dpi, int rotation, int xMin, int yMin, int xMax,
                                   int yMax, RectReportCallback callback, void *data) = 0;
  // Searches the page's text for the zero-terminated 32-bit text: from the
  // top (the bottom backwards) when the rectangle is all zero, else after
  // (before) the previous hit.  A hit's box comes back in the rectangle in
  // page space; anyPosition 0 asks for whole words.  Nonzero when found.
  virtual int findText(int page, double dpi, int rotation, const uint32_t *text, int32_t *x0,
                       int32_t *y0, int32_t *x1, int32_t *y1, int caseSensitive, int backward,
                       int anyPosition) = 0;
  // Up to count word boxes (page space) after the first word that meets the
  // page-pixel rectangle, or before it backwards; the number reported.
  virtual int reportWordRects(int page, float dpi, int rotation, int x0, int y0, int x1, int y1,
                              int count, int backward, RectReportCallback callback, void *data) = 0;
  virtual int deviceRectToPage(int page, double dpi, int rotation, int x0, int y0, int x1, int y1,
                               double *px0, double *py0, double *px1, double *py1) = 0;

  // What lies under a point in page pixels: the annotation's type code (-1
  // none), a widget's field type (0 button, 1 text field; -1 none), a link's
  // kind (1 remote file, 2 page, 3 position, 4 launch, 5 URI, 6 named; 0
  // none).
  virtual int getAnnotTypeAt(int page, double dpi, int rotation, int dx, int dy) = 0;
  virtual int getFormFieldTypeAt(int page, double dpi, int rotation, int dx, int dy) = 0;
  virtual int getLinkKindAt(int page, double dpi, int rotation, int dx, int dy) = 0;
  // A click at the point with the library's viewer callbacks (link actions
  // through the viewer's LinkActionHandler); nonzero when handled.
  virtual int clickAt(int page, double dpi, int rotation, int dx, int dy, void *data) = 0;

  // Link actions, carried out through the callback.
  virtual int performLinkAction(double dpi, int rotation, AnnotLinkAction *action,
                                LinkActionCallback callback, void *data) = 0;
  virtual int performOpenAction(double dpi, int rotation, LinkActionCallback callback,
                                void *data) = 0;
  virtual int getLinkTargetPage(AnnotLinkAction *action) = 0;

  virtual int pageRectToDevice(int page, double dpi, int rotation, double x0, double y0, double x1,
                               double y1, int32_t *dx0, int32_t *dy0, int32_t *dx1,
                               int32_t *dy1) = 0;
};
