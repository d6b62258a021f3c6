// The text extractor as an output device.  The interpreter hands it font
// changes and glyphs; at each page end the page's words are coalesced (when
// not kept in raw order) and, with an output file, written to it.  Between
// pages the owner queries the last page: its text in a rectangle, a search,
// the line boxes under a selection, the word list.
#pragma once

#include <cstdio>

#include "content/OutputDev.h"
#include "text/TextPage.h"

class GString;

// Called with each selected line's box (user space, truncated).
typedef void (*TextSelectionCallback)(int index, int xMin, int yMin, int xMax, int yMax,
                                      void *data);

class TextOutputDev : public OutputDev {
 public:
  // fileName "-" is standard output; null means no output file.
  TextOutputDev(const char *fileName, bool physicalLayout, bool rawOrder, bool append);
  ~TextOutputDev() override;

  bool isOk() override { return ok_; }
  bool isUpsideDown() override { return true; }
  bool wantsDrawChar() override { return true; }
  bool wantsTilingPatternFill() override { return false; }
  bool wantsShadedFill() override { return false; }
  bool wantsDrawForm() override { return false; }
  bool wantsType3Interpretation() override { return false; }
  bool needsNonText() override { return false; }
  int getAnnotTypeMask() override { return 0; }

  void startPage(int pageNum, GraphicsState *state) override;
  void endPage() override;
  void updateFont(GraphicsState *state) override;
  void stroke(GraphicsState *state) override;
  void fill(GraphicsState *state) override;
  void eoFill(GraphicsState *state) override;
  void drawChar(GraphicsState *state, double x, double y, double dx, double dy, double originX,
                double originY, uint32_t code, int nBytes, const uint32_t *u, int uLen) override;

  // A link rectangle (x1, y1, x2, y2 in user space) that words under it are
  // marked with, while underline and link marking is on.
  void recordLink(void *link, double x1, double y1, double x2, double y2);

  // ---- queries about the last page
  GString *getText(double xMin, double yMin, double xMax, double yMax);
  bool findText(const uint32_t *s, int len, bool startAtTop, bool stopAtBottom, bool startAtLast,
                bool stopAtLast, bool caseSensitive, bool wholeWord, bool backward, double *xMin,
                double *yMin, double *xMax, double *yMax);
  int reportSelectionRects(int xMin, int yMin, int xMax, int yMax, TextSelectionCallback callback,
                           void *data);
  TextWordList *makeWordList();

  TextPage *getPage() { return page_; }
  void setMarkUnderlinesAndLinks(bool on) { markUnderlinesAndLinks_ = on; }

 private:
  bool ok_;
  ByteOutputCallback outputCallback_;
  FILE *outputStream_;
  TextPage *page_;
  bool physicalLayout_;
  bool rawOrder_;
  bool closeStreamAtEnd_;
  bool markUnderlinesAndLinks_;
};
