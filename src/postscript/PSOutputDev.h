// The PostScript device: pages become a DSC-structured PostScript document,
// an Encapsulated PostScript file or a form resource, handed to an output
// callback in pieces.  Paths are written in page space (the device space at
// 72 dpi), so clips survive matrix changes; strokes and images set the
// current transformation for their own duration.
#pragma once

#include <string>

#include "content/OutputDev.h"

class CrossRefTable;
class DocumentCatalog;

typedef void (*PSOutputCallback)(void *data, const char *bytes, int length);
class PSOutputDev;
typedef void (*PSPageHook)(PSOutputDev *dev, void *data);

enum PSLevel { psLevel1 = 0, psLevel1Sep, psLevel2, psLevel2Sep, psLevel3, psLevel3Sep };
enum PSOutMode { psModePS = 0, psModeEPS, psModeForm };

class PSOutputDev : public OutputDev {
 public:
  PSOutputDev(PSOutputCallback callback, void *callbackData, CrossRefTable *xref,
              DocumentCatalog *catalog, int firstPage, int lastPage, PSOutMode mode, PSLevel level,
              int paperWidth, int paperHeight, bool manualControl);
  ~PSOutputDev() override;

  bool isOk() override { return ok_; }
  bool isUpsideDown() override { return false; }
  bool wantsDrawChar() override { return false; }
  bool wantsType3Interpretation() override { return true; }

  // The document's opening: header comments, prolog and document setup.
  void writeHeader(int firstPage, int lastPage);
  void writeProlog();
  void writeDocSetup();
  // The end: "%%Trailer", page count, "%%EOF" (the last two lines only when
  // withEndLines is set).
  void writeTrailer(bool withEndLines);

  void setPageHooks(PSPageHook start, void *startData, PSPageHook end, void *endData);
  // A placement for the next page, set by the page-start hook: the matrix
  // from the page's own space (72 dpi, as shown) onto the sheet.  The page
  // then sets no page size of its own.
  void setPlacement(const double *matrix);
  int getPagesWritten() const { return pagesWritten_; }

  void startPage(int pageNum, GraphicsState *state) override;
  void endPage() override;

  void saveState(GraphicsState *state) override;
  void restoreState(GraphicsState *state) override;

  void stroke(GraphicsState *state) override;
  void fill(GraphicsState *state) override;
  void eoFill(GraphicsState *state) override;
  void clip(GraphicsState *state) override;
  void eoClip(GraphicsState *state) override;

  void drawImageMask(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                     bool invert, bool inlineImg) override;
  void drawImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                 ImageColorDecoder *colorMap, const int *maskColors, bool inlineImg) override;

  // Writers shared by every part of the device.
  void write(const std::string &s);
  // A number that PostScript reads back: NaN and infinities become 0, and
  // magnitudes are capped at 1e9.
  static std::string num(double x);
  // A PostScript string literal "(...)" with its delimiters, backslashes
  // and every byte outside printable ASCII escaped.
  static std::string stringLiteral(const std::string &s);
  // Text for a DSC comment line: printable ASCII kept, line ends and other
  // bytes written as "\ooo", so the text cannot end the comment.
  static std::string dscText(const std::string &s);

 private:
  void writePath(GraphicsState *state);
  void writeFillColor(GraphicsState *state);
  void writeMatrix(const double *m);

  PSOutputCallback callback_;
  void *callbackData_;
  CrossRefTable *xref_;
  DocumentCatalog *catalog_;
  int firstPage_, lastPage_;
  PSOutMode mode_;
  PSLevel level_;
  int paperWidth_, paperHeight_;
  bool manualControl_;
  bool ok_;
  int seqPage_;
  int pagesWritten_;
  bool inPage_;
  PSPageHook pageStart_ = nullptr;
  void *pageStartData_ = nullptr;
  PSPageHook pageEnd_ = nullptr;
  void *pageEndData_ = nullptr;
  bool hasPlacement_ = false;
  double placement_[6] = {1, 0, 0, 1, 0, 0};
};
