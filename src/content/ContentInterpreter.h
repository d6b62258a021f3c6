// The content-stream interpreter.  It reads a content stream (a page's
// contents, a form, a pattern cell, a Type 3 glyph procedure or an annotation
// appearance) as a sequence of objects, collects operands until an operator
// arrives, finds the operator in a fixed sorted table, checks the operands
// against the kinds the operator declares and calls its handler:
//
//   0 0 1 rg  10 10 100 50 re  f
//
// sets the fill colour, builds a rectangle path and fills it.  Handlers
// change the current GraphicsState and call the OutputDev; the interpreter
// never draws anything itself.
//
// Work is counted (one unit per operator, more for strings and images); the
// device is flushed every 20000 units and the abort check is polled once
// more than 10 units have passed since its last poll.
#pragma once

#include <memory>
#include <vector>

#include "content/ContentWorkBudget.h"
#include "content/OutputDev.h"
#include "pdf/PdfObject.h"
#include "util/SharedRef.h"

class Annot;
class CrossRefTable;
class Function;
class GfxColorSpace;
class GfxFont;
class GfxAxialShading;
class GfxFunctionShading;
class GfxGouraudTriangleShading;
class GfxPatchMeshShading;
class GfxPattern;
class GfxRadialShading;
class GfxShading;
class GfxTilingPattern;
class GfxShadingPattern;
struct GfxPatch;
class GraphicsState;
class OptionalContent;
class GString;
class PdfParser;
class ResourceScope;
struct GfxFixedColor;

// The kind an operand must have.
enum OperandKind {
  opKindBool = 0,
  opKindInt = 1,
  opKindNum = 2,  // integer or real
  opKindString = 3,
  opKindName = 4,
  opKindArray = 5,
  opKindProps = 6,  // dictionary or name
  opKindSCN = 7,    // integer, real or name
  opKindNone = 8    // never satisfied
};

constexpr int contentMaxOperands = 33;

class ContentInterpreter;
typedef void (ContentInterpreter::*ContentOpHandler)(PdfObject args[], int numArgs);

struct ContentOperator {
  char name[4];
  // N >= 0: exactly N operands are used (the last N given); -N: at most N.
  int numArgs;
  OperandKind kinds[contentMaxOperands];
  ContentOpHandler handler;
};

// The table entry of an operator, or null.
const ContentOperator *findContentOperator(const char *name);
bool checkOperandKind(PdfObject *arg, OperandKind kind);
// The whole table, in byte order of the names, and its length.
const ContentOperator *getContentOperatorTable(int *length);

class ContentInterpreter {
 public:
  // A page interpreter: starts the page on the device.  cropBox may be null.
  ContentInterpreter(CrossRefTable *xref, OutputDev *out, int pageNum, PdfDictionary *resDict,
                     double hDPI, double vDPI, const double *box, const double *cropBox, int rotate,
                     int ocMask, AbortCheckFunc abortCheck, void *abortData);
  // A sub-page interpreter for content the device writes out on its own
  // (forms, patterns, glyphs): 72 dpi, no rotation, no page calls.
  ContentInterpreter(CrossRefTable *xref, OutputDev *out, PdfDictionary *resDict, const double *box,
                     const double *clipBox, AbortCheckFunc abortCheck, void *abortData);
  // Unwinds unbalanced saves (one restoreState each) and ends the page,
  // unless endPage did so already.
  ~ContentInterpreter();
  ContentInterpreter(const ContentInterpreter &) = delete;
  ContentInterpreter &operator=(const ContentInterpreter &) = delete;

  // The page's teardown done while the interpreter lives: one restoreState
  // per unbalanced save, then the device's endPage, once.  An allocation
  // failure in the device's page end then leaves the caller as a failure;
  // inside the destructor it could only be dropped.
  void endPage();

  // Runs a content stream, or an array of streams read as one.  ref, when it
  // is a reference, names the content: a content that is already running
  // (a form that draws itself, a callback into the interpreter) is refused,
  // and so is nesting beyond a fixed depth.  A nested run (topLevel false)
  // spends the page's ContentWorkBudget and is skipped once it is spent.
  void drawContent(PdfObject *contents, bool topLevel, const PdfObject *ref = nullptr);

  void pushGraphicsState();
  void popGraphicsState();
  // Draws any form: a form XObject, a soft mask's group, a tiling cell or an
  // annotation appearance.  str is the form's content; the form is clipped
  // to bbox in form space under matrix.  With transpGroup or softMask its
  // content is bracketed as a transparency group on the device, and after it
  // the group is painted or made the soft mask (alpha, transferFunc and
  // backdrop describe that mask).  annot, when given, is the annotation
  // whose appearance this is.  ref names the content for the re-entry test
  // of drawContent.
  void drawForm(PdfObject *str, PdfDictionary *resDict, const double *matrix, const double *bbox,
                bool transpGroup, bool softMask, GfxColorSpace *blendingColorSpace, bool isolated,
                bool knockout, bool alpha, Function *transferFunc, const GfxFixedColor *backdrop,
                Annot *annot, const PdfObject *ref = nullptr);
  // Draws an annotation's normal appearance (a stream, or anything else for
  // none) fitted into its rectangle, and the border of a link.  The CTM may
  // be changed for a NoRotate annotation: the caller pushes and pops the
  // graphics state around it.
  void drawAnnotationAppearance(PdfObject *appearance, Annot *annot);
  void pushResources(PdfDictionary *resDict);
  void popResources();

  GraphicsState *getState() { return state_; }
  OutputDev *getOutputDev() { return out_; }
  CrossRefTable *getXRef() { return xref_; }
  ResourceScope *getResources() { return res_; }
  const double *getBaseMatrix() const { return baseMatrix_; }
  // Units of work since the run began or since the last flush.
  int getOperatorCounter() const { return opCounter_; }
  void setHighlightFill(bool on) { highlightFill_ = on; }

  // The handlers, one per operator of the table.
  void opSave(PdfObject args[], int numArgs);
  void opRestore(PdfObject args[], int numArgs);
  void opConcat(PdfObject args[], int numArgs);
  void opSetDash(PdfObject args[], int numArgs);
  void opSetFlat(PdfObject args[], int numArgs);
  void opSetLineJoin(PdfObject args[], int numArgs);
  void opSetLineCap(PdfObject args[], int numArgs);
  void opSetMiterLimit(PdfObject args[], int numArgs);
  void opSetLineWidth(PdfObject args[], int numArgs);
  void opSetRenderingIntent(PdfObject args[], int numArgs);
  void opMoveTo(PdfObject args[], int numArgs);
  void opLineTo(PdfObject args[], int numArgs);
  void opCurveTo(PdfObject args[], int numArgs);
  void opCurveTo1(PdfObject args[], int numArgs);
  void opCurveTo2(PdfObject args[], int numArgs);
  void opRectangle(PdfObject args[], int numArgs);
  void opClosePath(PdfObject args[], int numArgs);
  void opClip(PdfObject args[], int numArgs);
  void opEOClip(PdfObject args[], int numArgs);
  void opEndPath(PdfObject args[], int numArgs);

  void opSetFillGray(PdfObject args[], int numArgs);
  void opSetStrokeGray(PdfObject args[], int numArgs);
  void opSetFillRGBColor(PdfObject args[], int numArgs);
  void opSetStrokeRGBColor(PdfObject args[], int numArgs);
  void opSetFillCMYKColor(PdfObject args[], int numArgs);
  void opSetStrokeCMYKColor(PdfObject args[], int numArgs);
  void opSetFillColorSpace(PdfObject args[], int numArgs);
  void opSetStrokeColorSpace(PdfObject args[], int numArgs);
  void opSetFillColor(PdfObject args[], int numArgs);
  void opSetStrokeColor(PdfObject args[], int numArgs);
  void opSetFillColorN(PdfObject args[], int numArgs);
  void opSetStrokeColorN(PdfObject args[], int numArgs);

  void opBeginText(PdfObject args[], int numArgs);
  void opEndText(PdfObject args[], int numArgs);
  void opSetCharSpacing(PdfObject args[], int numArgs);
  void opSetWordSpacing(PdfObject args[], int numArgs);
  void opSetHorizScaling(PdfObject args[], int numArgs);
  void opSetTextLeading(PdfObject args[], int numArgs);
  void opSetFont(PdfObject args[], int numArgs);
  void opSetTextRender(PdfObject args[], int numArgs);
  void opSetTextRise(PdfObject args[], int numArgs);
  void opTextMove(PdfObject args[], int numArgs);
  void opTextMoveSet(PdfObject args[], int numArgs);
  void opSetTextMatrix(PdfObject args[], int numArgs);
  void opTextNextLine(PdfObject args[], int numArgs);
  void opShowText(PdfObject args[], int numArgs);
  void opMoveShowText(PdfObject args[], int numArgs);
  void opMoveSetShowText(PdfObject args[], int numArgs);
  void opShowSpaceText(PdfObject args[], int numArgs);
  void opSetCharWidth(PdfObject args[], int numArgs);
  void opSetCacheDevice(PdfObject args[], int numArgs);
  void opBeginMarkedContent(PdfObject args[], int numArgs);
  void opEndMarkedContent(PdfObject args[], int numArgs);
  void opMarkPoint(PdfObject args[], int numArgs);
  void opBeginIgnoreUndef(PdfObject args[], int numArgs);
  void opEndIgnoreUndef(PdfObject args[], int numArgs);

  void opBeginImage(PdfObject args[], int numArgs);
  void opImageData(PdfObject args[], int numArgs);
  void opEndImage(PdfObject args[], int numArgs);

  void opSetExtGState(PdfObject args[], int numArgs);
  void opXObject(PdfObject args[], int numArgs);
  void opShFill(PdfObject args[], int numArgs);
  void opStroke(PdfObject args[], int numArgs);
  void opCloseStroke(PdfObject args[], int numArgs);
  void opFill(PdfObject args[], int numArgs);
  void opEOFill(PdfObject args[], int numArgs);
  void opFillStroke(PdfObject args[], int numArgs);
  void opEOFillStroke(PdfObject args[], int numArgs);
  void opCloseFillStroke(PdfObject args[], int numArgs);
  void opCloseEOFillStroke(PdfObject args[], int numArgs);

 private:
  ContentInterpreter(CrossRefTable *xref, OutputDev *out, PdfDictionary *resDict,
                     AbortCheckFunc abortCheck, void *abortData);
  // The abort check is polled once more than this much work has passed.
  static constexpr int abortPollWork = 10;

  void init(CrossRefTable *xref, OutputDev *out, PdfDictionary *resDict, AbortCheckFunc abortCheck,
            void *abortData);
  void clipToBox(const double *box);
  void runOperators(bool topLevel);
  void dispatchOperator(PdfObject *cmd, PdfObject args[], int numArgs);
  // Whether the operators of a hidden optional-content section are dropped
  // now.
  bool ocHidden() const;
  // Whether content marked with oc (an "OC" entry or a marked-content
  // property: a group, a membership dictionary or a reference to one) is
  // not drawn: the optional-content mask shares no bit with the device's
  // purpose, or the document's default configuration turns it off.
  bool ocContentHidden(const PdfObject *oc);

  // Ends the path, applying a pending clip.
  void endPath();
  void textMoveTo(double tx, double ty);
  // Shows the string with the current font and advances the text position.
  void showText(GString *s);
  void showTextRun(GString *s);
  // Text whose fill is a pattern: the glyphs clip, the pattern fills.
  bool showPatternFilledText(GString *s);
  // An image mask filled with a pattern, through the device's mask clip.
  bool drawPatternFilledMask(Stream *str, int width, int height, bool invert, bool inlineImg);
  // Fills the current clip's box with the fill pattern and clears the path.
  void fillClipBoxWithPattern();
  void setColorSpace(PdfObject *nameArg, bool stroke);
  // g, G, rg, RG, k and K: a new DeviceGray, DeviceRGB or DeviceCMYK space
  // of nComps components and the colour of the operands, for the stroke or
  // the fill.
  void setDeviceColor(PdfObject args[], int nComps, bool stroke);
  void setColorN(PdfObject args[], int numArgs, bool stroke);
  // The shared start of the painting operators: false when nothing is to be
  // painted (the path may have been ended).
  bool beginPainting(bool close);
  void fillPart(bool eo);
  void strokePart(bool closeStroke);
  void fillWithPattern(bool eo);
  void strokeWithPattern();
  void fillTilingPattern(GfxTilingPattern *pattern, bool stroke, bool eo);
  // Decodes a tiling cell's content into out once, spending the page's
  // budget; false (out empty) when it is not a stream, is too large to
  // hold, or the budget ran out.
  bool decodeCellContent(PdfObject *content, std::vector<uint8_t> *out);
  void fillShadingPattern(GfxShadingPattern *pattern, bool stroke, bool eo);

  // Shading fills.
  void paintShading(const char *name);
  // Turns vector anti-aliasing off around the fill of the shading's type.
  void dispatchShading(GfxShading *shading);
  void fillFunctionShading(GfxFunctionShading *shading);
  void fillFunctionRect(GfxFunctionShading *shading, double x0, double y0, double x1, double y1,
                        const GfxFixedColor &c0, const GfxFixedColor &c1, const GfxFixedColor &c2,
                        const GfxFixedColor &c3, int depth);
  void fillAxialShading(GfxAxialShading *shading);
  void fillRadialShading(GfxRadialShading *shading);
  void fillGouraudShading(GfxGouraudTriangleShading *shading);
  void fillGouraudTriangle(double x0, double y0, const GfxFixedColor &color0, double x1, double y1,
                           const GfxFixedColor &color1, double x2, double y2,
                           const GfxFixedColor &color2, int nComps, int depth);
  void fillPatchMeshShading(GfxPatchMeshShading *shading);
  void fillPatch(GfxPatchMeshShading *shading, const GfxPatch *patch, int nComps, int depth);
  bool isFlatPatch(GfxPatchMeshShading *shading, const GfxPatch *patch, int nComps);
  // Path pieces of a shading fill, moving the current point along.
  void shadingPathMoveTo(double x, double y);
  void shadingPathLineTo(double x, double y);
  // An n-gon around (xc, yc), counter-clockwise unless clockwise.
  void appendCircle(double xc, double yc, double r, int n, bool clockwise);
  void appendShadingBBox(GfxShading *shading);
  void setShadingFillColor(const GfxFixedColor &color);
  // Closes, fills (unless the fill was aborted) and clears the path.
  void fillShadingPath();
  // Counts one piece of a shading fill or one tiling cell as work and polls
  // the abort check; false once the run is aborted.
  bool countWork();
  // Counts a block of nested content read (as much work as the operators
  // between two abort polls); the BudgetedContentStream poll.
  static bool countBlockWork(void *self);

  void applyExtGState(const char *name);
  void applyTransfer(PdfObject *obj);
  // The line and font keys of a graphics-state dictionary.
  void applyExtGStateLineKeys(PdfDictionary *dict);
  void applyExtGStateFont(PdfObject *obj);
  // d with a dash array and a phase.
  void setDash(PdfObject *array, double phase);
  void applySoftMask(PdfObject *obj);
  // Takes over blendingColorSpace.
  void drawSoftMask(PdfObject *groupStream, bool alpha, GfxColorSpace *blendingColorSpace,
                    bool isolated, bool knockout, Function *transferFunc,
                    const GfxFixedColor *backdrop, const PdfObject *ref);
  void drawXObject(const char *name);
  void drawFormXObject(PdfObject *ref, PdfObject *formStream);
  // "BBox" (false when it is not an array), "Matrix" (identity when it is
  // not an array) and "Resources" (null unless a dictionary) of a form.
  bool readFormGeometry(PdfDictionary *dict, double *bbox, double *matrix, PdfObject *resources);

  // skipOnly: the device is not asked; the base class's image calls consume
  // the data of an inline image instead.
  void drawImage(PdfObject *ref, Stream *str, bool inlineImg, bool skipOnly);
  GfxColorSpace *parseImageColorSpace(PdfObject *csObj);
  // The inline image's stream with its filters, or null when the image is
  // abandoned.
  Stream *readInlineImage();
  // Skips the content bytes up to and including "EI".
  void skipInlineImageEnd(Stream *str);
  void addImageWeight(int width, int height);

  CrossRefTable *xref_;
  OutputDev *out_;
  bool subPage_;
  bool pageStarted_ = false;  // the device's startPage was called: endPage follows
  ResourceScope *res_;
  int opCounter_;
  int abortMark_;
  bool highlightFill_;
  GraphicsState *state_;
  bool fontChanged_;
  int pendingClip_;  // 0 none, 1 nonzero winding, 2 even-odd
  double baseMatrix_[6];
  int formDepth_;
  // The state of the innermost form being drawn: its Q operators do not
  // restore past it.
  GraphicsState *restoreFloor_;
  // The abort check answered true: every content run still open ends, and
  // shading and tiling fills stop.
  bool aborted_;
  // The most segments one path may have (from the limits, read at the start).
  int64_t pathSegmentLimit_;
  bool pathOverBudget();
  // Marked-content nesting: the depth of BMC/BDC sections open now, and the
  // depth at which an optional-content section opened (0: none).
  int markedContentDepth_;
  int ocSectionDepth_;
  // The open optional-content section is marked with a group that is off.
  bool ocSectionOff_ = false;
  int ocMask_;
  // The groups the document turns off, read when first needed.
  std::unique_ptr<OptionalContent> optionalContent_;
  PdfParser *parser_;
  // States saved by q now, and the q operators beyond the nesting limit that
  // saved nothing (their Q operators restore nothing either).
  int saveDepth_;
  int ignoredSaves_;
  AbortCheckFunc abortCheck_;
  void *abortData_;
  // Content streams being run, by reference, innermost last; and how deeply
  // content runs are nested.
  std::vector<PdfRef> runningContent_;
  // Fonts set by graphics-state dictionaries, held while the states may use
  // them.
  std::vector<SharedRef<GfxFont>> extGStateFonts_;
  // A Type 3 glyph procedure is running; it declared itself a shape (d1),
  // so colour operators are ignored until it ends.
  bool inType3Glyph_ = false;
  bool shapeOnlyGlyph_ = false;
  int contentDepth_;
  // The budget of nested content: the one active on the thread (a page run
  // around this interpreter) or else this interpreter's own.
  ContentWorkBudget budget_;
  ContentWorkBudget *budget();
  // drawContent without spending a run (drawForm has spent it).
  void runContent(PdfObject *contents, bool topLevel, const PdfObject *ref);
};
