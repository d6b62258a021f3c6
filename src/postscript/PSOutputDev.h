// The PostScript device: pages become a DSC-structured PostScript document,
// an Encapsulated PostScript file or a form resource, handed to an output
// callback in pieces.  Paths are written in page space (the device space at
// 72 dpi), so clips survive matrix changes; strokes and images set the
// current transformation for their own duration.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/OutputDev.h"
#include "pdf/PdfObject.h"
#include "util/ByteOutput.h"
#include "util/SharedRef.h"

class CrossRefTable;
class DocumentCatalog;
class Function;
class Gfx8BitFont;
class GfxColorSpace;
class GfxSeparationColorSpace;
class GfxFont;
class GfxSeparationColorSpace;
class GfxShading;
class PdfDictionary;
struct PdfRectangle;

class PSOutputDev;
typedef void (*PSPageHook)(PSOutputDev *dev, void *data);

enum PSLevel { psLevel1 = 0, psLevel1Sep, psLevel2, psLevel2Sep, psLevel3, psLevel3Sep };
enum PSOutMode { psModePS = 0, psModeEPS, psModeForm };

class PSOutputDev : public OutputDev {
 public:
  // The imageable area is the one given, or the settings' one when all four
  // are 0.  A page count override above 0 is the value of "%%Pages:"; the
  // page border frames every page.  The language level code is the
  // settings' one unless a code of 0 to 5 is given.
  PSOutputDev(ByteOutputCallback callback, void *callbackData, CrossRefTable *xref,
              DocumentCatalog *catalog, int firstPage, int lastPage, PSOutMode mode,
              int imageableLLX, int imageableLLY, int imageableURX, int imageableURY,
              bool manualControl, int pageCountOverride = 0, bool pageBorder = false,
              int levelCode = -1);
  ~PSOutputDev() override;

  bool isOk() override { return ok_ && !refused_; }
  bool isUpsideDown() override { return false; }
  // Text arrives as whole strings; the glyph procedures of a Type 3 font
  // are run only where the font is not a PostScript font (set for each
  // string operator).
  bool wantsDrawChar() override { return false; }
  bool wantsType3Interpretation() override { return interpretType3_; }

  // The document's opening: header comments (the boxes and rotation are
  // those of the page an EPS file or form holds; null for a document),
  // the procedure set, and the document setup, which defines the fonts,
  // forms and images of the pages first to last.
  void writeHeader(int firstPage, int lastPage, const PdfRectangle *mediaBox,
                   const PdfRectangle *cropBox, int pageRotate);
  void writeProlog();
  void writeDocSetup(DocumentCatalog *catalog, int firstPage, int lastPage);
  // The last line of a page, and the document's end (without "%%Trailer"
  // and "%%EOF", which the destructor adds when it ends the document).
  void writePageTrailer();
  void writeTrailer();

  // The texts of the header's "% Produced by" and "%%Copyright:" lines, for
  // the devices made after the call.
  static void setHeaderTexts(const char *producer, const char *copyright);

  // Pages that need transparency are drawn here as one rendered image and
  // not interpreted further.
  bool checkPageSlice(PdfPage *page, double hDPI, double vDPI, int rotate, bool useMediaBox,
                      bool crop, int sliceX, int sliceY, int sliceW, int sliceH, bool printing,
                      DocumentCatalog *catalog, AbortCheckFunc abortCheck,
                      void *abortData) override;
  // The resolution of rendered pages.
  static constexpr double kRasterDpi = 300;

  // The output of one page is held to a budget relative to what the page
  // draws: kPageBudgetFloor, plus kPageBudgetPerByte for each byte of its
  // content and of the forms, patterns and images it can draw (each counted
  // once), plus what the first use of each image, the fonts and a rendered
  // raster need.  Past it the job is refused: nothing more is
  // written, isOk answers false and the cause is reported.
  static constexpr long long kPageBudgetFloor = 16LL << 20;
  static constexpr long long kPageBudgetPerByte = 64;
  // Raises the current page's budget by what one resource legitimately
  // writes.
  void allowPageOutput(long long bytes) { pageBudget_ += bytes; }
  // The page display's abort check while this device (data) draws a page:
  // true once the job is refused.
  static int refusedCheck(void *data) { return static_cast<PSOutputDev *>(data)->refused_ ? 1 : 0; }

  void setPageHooks(PSPageHook start, void *startData, PSPageHook end, void *endData);
  // The placement of the next page, which the page-start hook may set: a
  // clockwise turn of the page as shown (0, 90, 180 or 270; -1 none), a
  // translation, a scale (0 none) and a clip box in the page's points
  // (upper-right not above lower-left: none).  Without one, a page wider
  // than the paper is turned, pages are shrunk or expanded and centred as
  // the settings say.
  void setRequestedPlacement(double tx, double ty, double xScale, double yScale, int rotation);
  void setRequestedClip(double x1, double y1, double x2, double y2);
  // Whether the next page ends the sheet it is placed on (set by the
  // page-start hook of a job with several pages on a sheet): the DSC page
  // comments then bracket sheets, not pages.
  void setPageEndsSheet(bool ends) { pageEndsSheet_ = ends; }
  int getPagesWritten() const { return pagesWritten_; }
  PSOutMode getMode() const { return mode_; }
  PSLevel getLevel() const { return level_; }
  bool isManualControl() const { return manualControl_; }
  // Sets the paper (and the imageable area to the whole of it) before the
  // header is written; sizes below 1 point become 1.
  void setPaper(int width, int height);
  int getPaperWidth() const { return paperWidth_; }
  int getPaperHeight() const { return paperHeight_; }
  // The imageable area: lower-left x, y, upper-right x, y.
  const int *getImageableArea() const { return imageable_; }
  // The placement in use on the current page: translation, scale, and the
  // counter-clockwise turn written (0, 90, 180 or 270).
  double getPlacedTx() const { return placedTx_; }
  double getPlacedTy() const { return placedTy_; }
  double getPlacedXScale() const { return placedXScale_; }
  double getPlacedYScale() const { return placedYScale_; }
  int getPlacedRotation() const { return placedRotation_; }

  void startPage(int pageNum, GraphicsState *state) override;
  void endPage() override;

  void saveState(GraphicsState *state) override;
  void restoreState(GraphicsState *state) override;

  void stroke(GraphicsState *state) override;
  void fill(GraphicsState *state) override;
  void eoFill(GraphicsState *state) override;
  void clip(GraphicsState *state) override;
  void eoClip(GraphicsState *state) override;
  // Clips to the outline a stroke of the path would paint, so that a
  // shading or pattern painted into a stroke stays inside it.
  void clipToStrokePath(GraphicsState *state) override;

  // The state updates: each writes one line that the prolog's procedures
  // keep in the page state (the matrix as the change from the one written
  // last, so that the printer's matrix follows the document's).
  void updateMatrix(GraphicsState *state, double a, double b, double c, double d, double e,
                    double f) override;
  void updateLineDash(GraphicsState *state) override;
  void updateLineJoin(GraphicsState *state) override;
  void updateLineCap(GraphicsState *state) override;
  void updateMiterLimit(GraphicsState *state) override;
  void updateLineWidth(GraphicsState *state) override;
  void updateFillColorSpace(GraphicsState *state) override;
  void updateStrokeColorSpace(GraphicsState *state) override;
  void updateFillOverprint(GraphicsState *state) override;
  void updateStrokeOverprint(GraphicsState *state) override;
  void updateFont(GraphicsState *state) override;
  void updateTextMatrix(GraphicsState *state) override;
  void updateCharSpacing(GraphicsState *state) override;
  void updateRenderMode(GraphicsState *state) override;
  void updateRise(GraphicsState *state) override;
  void updateWordSpacing(GraphicsState *state) override;
  void updateHorizontalScaling(GraphicsState *state) override;
  void updateTextPosition(GraphicsState *state) override;
  void updateTextShift(GraphicsState *state, double shift) override;

  // A string is one "Tj" (8-bit fonts) or "Tj16"/"Tj16V" (CID fonts) with
  // its advance; characters without a glyph in an embedded font are left
  // out and their advance spread over the rest.
  void beginStringOperator(GraphicsState *state) override;
  void beginTextRun(GraphicsState *state, GString *s) override;
  void drawString(GraphicsState *state, GString *s) override;
  // Moves the point over a string that is not shown, by the advance the
  // content gives it.
  void moveOverString(GraphicsState *state, GString *s);
  void endTextObject(GraphicsState *state) override;
  void type3SetWidth(GraphicsState *state, double wx, double wy) override;
  void type3SetWidthAndBBox(GraphicsState *state, double wx, double wy, double llx, double lly,
                            double urx, double ury) override;
  void updateFillColor(GraphicsState *state) override;
  void updateStrokeColor(GraphicsState *state) override;
  void updateFlatness(GraphicsState *state) override;
  void updateTransfer(GraphicsState *state) override;

  void drawImageMask(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                     bool invert, bool inlineImg) override;
  void drawImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                 ImageColorDecoder *colorMap, const int *maskColors, bool inlineImg) override;
  void drawMaskedImage(GraphicsState *state, PdfObject *ref, Stream *str, int width, int height,
                       ImageColorDecoder *colorMap, Stream *maskStr, int maskWidth, int maskHeight,
                       bool maskInvert) override;

  // With the OPI switch on, an XObject with an OPI dictionary is bracketed
  // by the comments of OPI 2.0 (preferred) or 1.3.
  void beginOpi(GraphicsState *state, PdfDictionary *opiDict) override;
  void endOpi(GraphicsState *state, PdfDictionary *opiDict) override;

  // The document's PostScript (the Level 1 form at the Level 1 codes when
  // there is one), copied as it stands, only with the pass-through switch
  // on.
  void drawPostScriptXObject(Stream *psStream, Stream *level1Stream) override;

  // With the preload switch on, forms given by reference are procedures
  // defined in the document setup, drawn where the state they inherit is
  // the one they were written with.
  bool wantsDrawForm() override { return preload_; }
  bool drawForm(GraphicsState *state, int num, int gen) override;

  // A tiling pattern's cell becomes one procedure, shown in loops over the
  // tiles.  False (nothing written) leaves the fill to the interpreter: a
  // cell that cannot be a procedure, or more tiles than the printer is
  // asked to show on one page.
  bool wantsTilingPatternFill() override { return true; }
  bool tilingPatternFill(GraphicsState *state, PdfObject *content, int paintType,
                         PdfDictionary *resources, const double *matrix, const double *bbox, int x0,
                         int y0, int x1, int y1, double xStep, double yStep) override;

  // Function-based, axial and radial shadings are painted by the prolog's
  // subdivision procedures from Level 2 on; below it, and for the other
  // kinds, the content interpreter paints them as fills.
  bool wantsShadedFill() override { return level_ >= psLevel2; }
  bool functionShadedFill(GraphicsState *state, GfxFunctionShading *shading) override;
  bool axialShadedFill(GraphicsState *state, GfxAxialShading *shading) override;
  bool radialShadedFill(GraphicsState *state, GfxRadialShading *shading) override;

  // Writers shared by every part of the device: while a capture string is
  // set they append to it, else they hand the bytes to the callback.
  void write(const std::string &s);
  void writeChar(char c);
  void writeLiteral(const char *s);
  // Formats with the brace formatter ("{0:d}", "{0:.4g}", "{0:s}", ...).
  void writeFormatted(const char *fmt, ...);
  // A PostScript string literal, broken with a backslash and line feed
  // before column 64 is passed.
  void writeString(const std::string &s);
  // The body of a name (after the "/" the caller writes): blanks, control
  // and high bytes and the delimiters as "#" and two hex digits.
  void writeName(const char *s);
  // A DSC comment's text and the line feed that ends it: the low bytes of
  // UTF-16 text, backslashes doubled, other bytes outside printable ASCII
  // (and "(" in the first column) as "\ooo", at most 200 columns.
  void writeTextLine(const std::string &s);

  // A number that PostScript reads back: NaN and infinities become 0, and
  // magnitudes are capped at 1e9.
  static std::string num(double x);
  // A PostScript string literal "(...)" with its delimiters, backslashes
  // and every byte outside printable ASCII escaped.
  static std::string stringLiteral(const std::string &s);
  // Text for a DSC comment line: printable ASCII kept, line ends and other
  // bytes written as "\ooo", so the text cannot end the comment.
  static std::string dscText(const std::string &s);
  // A name usable after "/" and in DSC lines: "f" before a leading digit,
  // blanks, control and high bytes and the delimiters as "#" and two hex
  // digits, at most 127 bytes; "x" for an empty name.
  static std::string filterName(const std::string &s);

  // A colour space as a PostScript colour space (with no line end).
  // withTransform appends the transform procedure that "cs"/"CS" take;
  // recordColors notes the process and custom colours the space may mark.
  // Writes nothing and answers false when a tint transform cannot be
  // written (colorSpaceWritable); a Pattern space writes nothing and is
  // true.  Document names reach the output only as escaped strings.
  bool writeColorSpace(GfxColorSpace *space, bool withTransform, bool recordColors);
  // A function as a PostScript procedure taking its inputs and leaving its
  // outputs, ended by a line end.  Sample arrays and stitched pieces are
  // defined as "PDFSamples<n>" and "PDFFunc<n>_<i>" on the way.  Writes
  // nothing and answers false for a function that cannot be written
  // (functionWritable).  A calculator function is written from its compiled
  // code, never from the document's text.
  bool writeFunction(Function *func);
  // False for functions the printer could not run as written: a stitching
  // function without pieces, a sampled one with an input domain of zero
  // width, or more samples, inputs or code than a procedure can hold.
  static bool functionWritable(Function *func);
  // False when a function inside the space is not writable.
  static bool colorSpaceWritable(GfxColorSpace *space);

  // Process colours the output may mark: cyan 1, magenta 2, yellow 4,
  // black 8; each component above zero sets its bit.
  void recordProcessColors(double c, double m, double y, double k);
  // A spot colour, registered once by name with its CMYK at full tint.
  struct CustomColor {
    std::string name;
    double c, m, y, k;
  };
  void registerCustomColor(GfxSeparationColorSpace *space);
  int processColorsUsed() const { return processColors_; }
  const std::vector<CustomColor> &customColors() const { return customColors_; }

  // The definitions of the fonts in a resource dictionary, its forms,
  // patterns and Type 3 fonts, written where the output stands.
  void scanResources(PdfDictionary *resDict);

  // One image as the image writers see it.
  struct ImageArgs;

 private:
  // How the text of one font reaches the output.
  struct FontSetup {
    std::string name;     // the PostScript font the strings select
    bool usable = false;  // false: strings in this font are not written
    bool cid = false;     // two bytes per character
    // Embedded TrueType (by code) and CID display fonts (by CID): characters
    // of glyph 0 are dropped.
    std::vector<uint16_t> codeToGid;
    bool type3 = false;  // glyph procedures
    // Of a Type 3 font: the tiles each glyph's procedure shows, by code
    // (empty when none shows any).
    std::vector<double> glyphTileShows;
    bool substitute = false;  // a CID display font, whose widths are not the document's
  };

  void scanResources(PdfDictionary *resDict, int depth);
  void scanXObject(PdfObject *ref, PdfObject *obj);
  // Nesting of resource dictionaries the scans follow.
  static constexpr int kMaxScanDepth = 64;

  // The form procedures and data arrays the setup of the pages may define,
  // found by the scan's walk without writing: each is one entry of the
  // device's dictionary, which cannot grow at Level 1.
  struct ResourceCount {
    std::set<std::pair<int, int>> fonts, scanned, scannedArrays, defined;
  };
  void countResources(PdfDictionary *resDict, int depth, bool arrays, ResourceCount *count);
  // Entries of the device's dictionary besides the setup's resources: the
  // prolog's procedures and the names they define, with room to spare.
  static constexpr int kFixedEntries = 128;
  // True while the dictionary has room for one more resource; at Level 1 a
  // resource past it is drawn where it is used.
  bool resourceRoom() const { return level_ > psLevel1Sep || resourcesDefined_ < resourceRoom_; }

  // What a form procedure was written with, of the state it inherits: the
  // parts its content used unchanged (bits of uses) must match at each use.
  struct FormUse {
    enum { kFill = 1, kStroke = 2, kLine = 4, kText = 8 };
    static std::string fillOf(PSOutputDev *dev, GraphicsState *state);
    static std::string strokeOf(PSOutputDev *dev, GraphicsState *state);
    static std::string lineOf(GraphicsState *state);
    static std::string textOf(GraphicsState *state);
    std::string fill, stroke, line, text;
    int uses = 0;
    bool failed = false;
    bool defined = false;
    FormUse *outer = nullptr;  // the form being written around this one
    double tileShows = 0;      // tiles one run of the procedure shows
  };
  void setupForm(int num, int gen, PdfObject *form);
  void noteFormUse(GraphicsState *state, int what);

  // Image data defined in the setup as an array of strings: the image's
  // stored data under its own decode filters (filters), or its samples as
  // the writers send them (coding), run-length encoded from Level 2 on.
  struct ImageArray {
    int width = 0, height = 0, nComps = 0, bits = 0;
    bool mask = false, runLength = false;
    int coding = 0;
    bool stored = false;
    std::string filters;
  };
  // Forms (mode 2), procedures being captured, the preload switch, and
  // the resources of Type 3 fonts and patterns being scanned.
  bool dataArrayMode() const;
  void setupImage(PdfRef ref, PdfObject *image);
  // True when the image ref is stored as a data array in the setup.
  bool hasImageArray(PdfObject *ref) const;
  // The setup's array for the image as the writers send it, or null.
  const ImageArray *imageArrayFor(const ImageArgs &args) const;
  // Writes the data of an image read from an array inside a procedure
  // (the setup's, or one built in place) and sets the decode filters the
  // data source needs; false when nothing was written.
  bool writeArraySource(ImageArgs &args, std::string *filters);
  int imageOutComps() const { return level_ == psLevel1 ? 1 : separations() ? 4 : 3; }
  void setupFonts(PdfDictionary *resDict, int depth);
  FontSetup &fontSetupFor(GfxFont *font);
  FontSetup setupFont(GfxFont *font);
  // Each glyph procedure run through a sub-page interpreter into a
  // procedure of a PostScript Type 3 font; unusable when a glyph cannot be
  // written as a procedure.
  FontSetup setupType3Font(Gfx8BitFont *font, const std::string &name);
  // Fills in what the image entry points share and checks the sizes; false
  // when the image is too large to write, and is painted instead.
  bool setUpImageArgs(PdfObject *ref, Stream *str, int width, int height, bool mask,
                      ImageColorDecoder *colorMap, bool inlineImg, ImageArgs *args);
  // The image writers by level (in PSOutputDevImage.cc).  Without a colour
  // map the image is a mask; maskColors are colour-key ranges, maskStr an
  // explicit mask.  Inside a captured procedure the data go into the
  // procedure as an array of strings.
  void writeImage(GraphicsState *state, ImageArgs &args);
  void writeImageAt(GraphicsState *state, ImageArgs &args);
  void writeImageLevel1(ImageArgs &args);
  void writeImageLevel1Sep(ImageArgs &args);
  void writeImageLevel2(ImageArgs &args);
  void writeImageLevel3(ImageArgs &args);
  void writeImageBody(ImageArgs &args, bool level3);
  void writeImageDict(ImageArgs &args, bool dataArray, const std::string &filters);
  // Writes the image's data, ASCII-encoded, and a line end; with countOnly
  // nothing is written.  Answers the bytes (to be) written.
  long long writeImageData(ImageArgs &args, bool stored, bool countOnly = false);
  bool writeMaskClip(ImageArgs &args);
  // The bytes of data as an array of strings (hexadecimal, or base-85 from
  // Level 2 on, run-length encoded with runLength) and the index 0, as the
  // array-reading procedures take them; false (nothing written) when the
  // data are too large for a procedure.
  bool writeDataArray(Stream *data, long long bytes, bool runLength);
  bool embedFont(GfxFont *font, const std::string &psName, FontSetup *setup);
  // A CID font the document does not hold, embedded as the CID display font
  // the page device draws it with; false when there is none to embed.
  bool embedCIDDisplayFont(GfxFont *font, const std::string &psName, FontSetup *setup);
  // The outlines of each display font written, by file: the name of their
  // shared array.
  std::map<std::string, std::string> displayFontOutlines_;
  bool embedType1Font(PdfRef fileRef, std::string *psName);
  std::string uniqueName(const std::string &base);
  void beginFontResource(const std::string &name);
  void endFontResource();
  static void fontOutput(void *stream, const char *bytes, int length);

  void writeOpi20Comments(PdfDictionary *dict);
  void writeOpi13Comments(GraphicsState *state, PdfDictionary *dict);
  // A comment line of at most 255 bytes: the prefix, then the text escaped
  // as DSC text.
  void writeCommentLine(const std::string &prefix, const std::string &text);
  // Maps a point of user space to the default coordinates of the sheet.
  void mapToPageSpace(GraphicsState *state, double x, double y, double *px, double *py) const;

  void writeRasterPage(PdfPage *page, int rotate, bool useMediaBox, bool crop, bool printing,
                       DocumentCatalog *catalog, AbortCheckFunc abortCheck, void *abortData);
  void writePath(GraphicsState *state);
  // Makes the fill colour the current one, for painting operators that do
  // not select it themselves.
  void writeFillColor(GraphicsState *state);
  // The line that sets the fill or stroke colour, by level: gray at Level
  // 1, CMYK (or a Separation's spot colour from Level 2 on) at the
  // separation levels, the colour's components in its own space otherwise
  // (RGB when the space cannot be written); empty for a Pattern space.
  std::string colorLine(GraphicsState *state, bool fill, bool record);
  // What makes the fill or stroke colour current ("fCol"/"sCol"); empty
  // where the colour is not the content's to set (an uncoloured pattern
  // cell, a glyph that takes the text's colour).
  std::string colorOperator(GraphicsState *state, bool fill, bool noteUse = true);
  // Whether the content may write colours where it stands.
  bool colorsWritable() const { return !((capture_ && !captureColor_) || uncolouredCell_); }
  bool separations() const {
    return level_ == psLevel1Sep || level_ == psLevel2Sep || level_ == psLevel3Sep;
  }
  void writeMatrix(const double *m);
  // The shaded fills' shared steps: whether the device writes the shading
  // (the separation levels take DeviceCMYK only; every function must be
  // writable), the opening of its block, and its colour function "func"
  // with the component count "n".
  bool acceptShading(GraphicsState *state, GfxShading *shading, Function *const *funcs, int nFuncs);
  std::string shadingPrelude(GraphicsState *state, GfxShading *shading);
  bool shadingFunctionText(GfxShading *shading, Function *const *funcs, int nFuncs, bool twoInputs,
                           bool withCount, std::string *out);

  // Hexadecimal data in lines of about 72 digits.  A line ends only where
  // the caller allows it: after a whole sample or pixel.
  class HexLines {
   public:
    explicit HexLines(PSOutputDev *dev) : dev_(dev) {}
    void put(int byte) {
      line_ += kDigits[(byte >> 4) & 15];
      line_ += kDigits[byte & 15];
    }
    void mayBreak() {
      if (line_.size() >= 72) {
        dev_->write(line_ + "\n");
        line_.clear();
      }
    }
    void finish() {
      if (!line_.empty()) dev_->write(line_ + "\n");
      line_.clear();
    }

   private:
    static constexpr const char *kDigits = "0123456789abcdef";
    PSOutputDev *dev_;
    std::string line_;
  };

  // The page box, placement, orientation and page-state lines of a page.
  void writePageSetup(GraphicsState *state);
  void writePageBorder(double width, double height);

  ByteOutputCallback callback_;
  void *callbackData_;
  CrossRefTable *xref_;
  DocumentCatalog *catalog_;
  int firstPage_, lastPage_;
  PSOutMode mode_;
  PSLevel level_;
  int paperWidth_, paperHeight_;
  int imageable_[4];
  bool manualControl_;
  int pageCountOverride_;
  bool pageBorder_;
  bool ok_;
  int seqPage_;
  int pagesWritten_;
  bool inPage_;
  PSPageHook pageStart_ = nullptr;
  void *pageStartData_ = nullptr;
  PSPageHook pageEnd_ = nullptr;
  void *pageEndData_ = nullptr;
  // The placement the page-start hook asked for.
  double reqTx_ = -1, reqTy_ = -1, reqXScale_ = 0, reqYScale_ = 0;
  int reqRotation_ = -1;
  double reqClip_[4] = {0, 0, -1, -1};
  // The placement in use.
  double placedTx_ = 0, placedTy_ = 0, placedXScale_ = 1, placedYScale_ = 1;
  int placedRotation_ = 0;
  double epsBox_[4] = {0, 0, 1, 1};
  // The page's matrix onto the paper's default coordinates.
  double pageMatrix_[6] = {1, 0, 0, 1, 0, 0};
  bool pageEndsSheet_ = true;
  bool sheetOpen_ = false;  // a DSC page has begun and not ended
  std::string producer_, copyright_;

  std::map<std::pair<int, int>, FontSetup> fonts_;
  // Fonts of direct dictionaries have made-up identities that repeat across
  // resource dictionaries: they are told apart by object, held until the end.
  std::map<const GfxFont *, FontSetup> directFonts_;
  std::vector<SharedRef<GfxFont>> heldFonts_;
  std::map<std::pair<int, int>, std::string> fontFiles_;  // Type 1 programs written, by stream
  std::set<std::string> fontNames_;                       // PostScript font names written
  std::set<std::pair<int, int>> scanned_;
  std::set<std::pair<int, int>> scannedArrays_;  // scanned in data-array mode
  bool preload_ = false;                         // the preload switch, read once
  int type3Scan_ = 0;
  std::map<std::pair<int, int>, FormUse> forms_;
  FormUse *formUse_ = nullptr;  // the form being written
  std::set<std::pair<int, int>> imageIds_;
  int resourceRoom_ = 256 - kFixedEntries;
  int resourcesDefined_ = 0;
  std::map<std::pair<int, int>, ImageArray> imageArrays_;
  std::string suppliedFonts_;
  long fontBytes_ = 0;
  bool interpretType3_ = false;  // the current string's Type 3 glyphs run as content
  // The matrix the output has set (as the printer reads the numbers
  // written), and those of the saved states.
  double psMatrix_[6] = {1, 0, 0, 1, 0, 0};
  std::vector<std::array<double, 6>> psMatrixStack_;
  // Content run into a capture starts from its interpreter's matrix and
  // leaves the output's tracking as it found it.
  struct MatrixMark {
    double matrix[6];
    size_t depth;
  };
  // box: the sub-page's box, whose corner its matrix moves to the origin.
  MatrixMark beginSubContent(const double *box = nullptr);
  void endSubContent(const MatrixMark &mark);
  // The capture state, kept aside while a pattern cell is captured inside
  // another capture.
  struct Capture {
    std::string *text;
    bool failed, color, cached, hasWidth;
  };
  Capture saveCapture() const {
    return {capture_, captureFailed_, captureColor_, captureCached_, captureHasWidth_};
  }
  void restoreCapture(const Capture &c) {
    capture_ = c.text;
    captureFailed_ = c.failed;
    captureColor_ = c.color;
    captureCached_ = c.cached;
    captureHasWidth_ = c.hasWidth;
  }

  // While set, output goes here: the procedure of a Type 3 glyph or of a
  // pattern cell.
  std::string *capture_ = nullptr;
  bool captureFailed_ = false;
  bool captureColor_ = true;    // the glyph has set a colour of its own
  bool captureCached_ = false;  // the glyph began with d1: it takes the text's colour
  bool captureHasWidth_ = false;
  FontSetup unusableSetup_;           // what fontSetupFor answers inside a capture
  bool opi_ = false;                  // the OPI switch, read once
  bool passThroughXObjects_ = false;  // the PostScript XObject switch, read once
  int opi13Nest_ = 0, opi20Nest_ = 0;
  // Bytes written since the page began and its budget; the page's number
  // for the refusal's message.
  bool refused_ = false;  // the job passed a page's budget
  long long pageBytes_ = 0;
  long long pageBudget_ = kPageBudgetFloor;
  int budgetPage_ = 0;
  std::set<std::pair<int, int>> pageImages_;  // image XObjects already drawn on the page
  void startPageBudget(PdfPage *page);
  void countOutput(size_t bytes);
  bool uncolouredCell_ = false;  // inside an uncoloured pattern cell: no colour operators
  int patternDepth_ = 0;
  bool textClipPending_ = false;  // "Tclip" is due at the end of the text object

  // The text writers behind writeColorSpace and writeFunction: false (with
  // *out partly written) when a part cannot be written.
  bool colorSpaceText(GfxColorSpace *space, bool withTransform, bool recordColors,
                      std::string *out);
  bool functionText(Function *func, std::string *out, int depth = 0);
  // Numbers the sample arrays and stitched pieces; it only grows.
  int functionCounter_ = 0;
  int processColors_ = 0;
  std::vector<CustomColor> customColors_;
  int tileCounter_ = 0;  // tiling pattern cells being written
  // Tiles the printer shows on the current page, and how many times the
  // procedure being captured will run (the tiles of the cells around it).
  double tileShows_ = 0;
  int tileShowsPage_ = -1;
  long long tileShowsBytes_ = 0;
  double tileRepeats_ = 1;
  // While a form's or a glyph's procedure is written: the tiles one run of
  // it shows, counted there rather than on the page, since the procedure
  // runs at each use.
  double *procedureShows_ = nullptr;
  // The count that shown tiles go to: the procedure's being written, else
  // the page's (started again on each page).
  double &tileCount();
  // Counts shows tiles for each run of what is being written; false, with
  // nothing counted, when that passes the page's cap.
  bool spendTileShows(double shows);
  // Runs writer with the tiles it shows counted apart; answers them.
  template <typename F>
  double countingProcedureShows(F writer) {
    double shows = 0, *outerShows = procedureShows_, outerRepeats = tileRepeats_;
    procedureShows_ = &shows;
    tileRepeats_ = 1;
    struct Restore {
      PSOutputDev *dev;
      double *shows, repeats;
      ~Restore() {
        dev->procedureShows_ = shows;
        dev->tileRepeats_ = repeats;
      }
    } restore{this, outerShows, outerRepeats};
    writer();
    return shows;
  }
};
