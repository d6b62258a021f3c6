// Construction, the main loop, dispatch and the operator table of the
// content interpreter.  The handlers live in the ContentOps*.cc files.
#include "content/ContentInterpreter.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>

#include "config/EngineSettings.h"
#include "content/BudgetedContentStream.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "content/OptionalContent.h"
#include "content/ResourceScope.h"
#include "font/GfxFont.h"
#include "pdf/CrossRefTable.h"
#include "pdf/PdfParser.h"
#include "pdf/PdfTokenizer.h"
#include "util/GMem.h"
#include "util/SharedRef.h"

namespace {

// Flush the device after this much work.
constexpr int flushWork = 20000;

// Content runs nested inside one another (forms, patterns, glyphs,
// appearances); deeper content is not run.
constexpr int maxContentDepth = 32;

// One row of the source table. A negative numArgs gives the most operands allowed, and kinds then
// covers the positions up to that limit.
struct OperatorSpec {
  const char *name;
  int numArgs;
  std::initializer_list<OperandKind> kinds;
  ContentOpHandler handler;
};

constexpr OperandKind N = opKindNum;

// In byte order of the names: findContentOperator searches it by halves.
const OperatorSpec operatorSpecs[] = {
    {"\"", 3, {N, N, opKindString}, &ContentInterpreter::opMoveSetShowText},
    {"'", 1, {opKindString}, &ContentInterpreter::opMoveShowText},
    {"B", 0, {}, &ContentInterpreter::opFillStroke},
    {"B*", 0, {}, &ContentInterpreter::opEOFillStroke},
    {"BDC", 2, {opKindName, opKindProps}, &ContentInterpreter::opBeginMarkedContent},
    {"BI", 0, {}, &ContentInterpreter::opBeginImage},
    {"BMC", 1, {opKindName}, &ContentInterpreter::opBeginMarkedContent},
    {"BT", 0, {}, &ContentInterpreter::opBeginText},
    {"BX", 0, {}, &ContentInterpreter::opBeginIgnoreUndef},
    {"CS", 1, {opKindName}, &ContentInterpreter::opSetStrokeColorSpace},
    {"DP", 2, {opKindName, opKindProps}, &ContentInterpreter::opMarkPoint},
    {"Do", 1, {opKindName}, &ContentInterpreter::opXObject},
    {"EI", 0, {}, &ContentInterpreter::opEndImage},
    {"EMC", 0, {}, &ContentInterpreter::opEndMarkedContent},
    {"ET", 0, {}, &ContentInterpreter::opEndText},
    {"EX", 0, {}, &ContentInterpreter::opEndIgnoreUndef},
    {"F", 0, {}, &ContentInterpreter::opFill},
    {"G", 1, {N}, &ContentInterpreter::opSetStrokeGray},
    {"ID", 0, {}, &ContentInterpreter::opImageData},
    {"J", 1, {opKindInt}, &ContentInterpreter::opSetLineCap},
    {"K", 4, {N, N, N, N}, &ContentInterpreter::opSetStrokeCMYKColor},
    {"M", 1, {N}, &ContentInterpreter::opSetMiterLimit},
    {"MP", 1, {opKindName}, &ContentInterpreter::opMarkPoint},
    {"Q", 0, {}, &ContentInterpreter::opRestore},
    {"RG", 3, {N, N, N}, &ContentInterpreter::opSetStrokeRGBColor},
    {"S", 0, {}, &ContentInterpreter::opStroke},
    {"SC", -4, {N, N, N, N}, &ContentInterpreter::opSetStrokeColor},
    {"SCN", -33, {}, &ContentInterpreter::opSetStrokeColorN},
    {"T*", 0, {}, &ContentInterpreter::opTextNextLine},
    {"TD", 2, {N, N}, &ContentInterpreter::opTextMoveSet},
    {"TJ", 1, {opKindArray}, &ContentInterpreter::opShowSpaceText},
    {"TL", 1, {N}, &ContentInterpreter::opSetTextLeading},
    {"Tc", 1, {N}, &ContentInterpreter::opSetCharSpacing},
    {"Td", 2, {N, N}, &ContentInterpreter::opTextMove},
    {"Tf", 2, {opKindName, N}, &ContentInterpreter::opSetFont},
    {"Tj", 1, {opKindString}, &ContentInterpreter::opShowText},
    {"Tm", 6, {N, N, N, N, N, N}, &ContentInterpreter::opSetTextMatrix},
    {"Tr", 1, {opKindInt}, &ContentInterpreter::opSetTextRender},
    {"Ts", 1, {N}, &ContentInterpreter::opSetTextRise},
    {"Tw", 1, {N}, &ContentInterpreter::opSetWordSpacing},
    {"Tz", 1, {N}, &ContentInterpreter::opSetHorizScaling},
    {"W", 0, {}, &ContentInterpreter::opClip},
    {"W*", 0, {}, &ContentInterpreter::opEOClip},
    {"b", 0, {}, &ContentInterpreter::opCloseFillStroke},
    {"b*", 0, {}, &ContentInterpreter::opCloseEOFillStroke},
    {"c", 6, {N, N, N, N, N, N}, &ContentInterpreter::opCurveTo},
    {"cm", 6, {N, N, N, N, N, N}, &ContentInterpreter::opConcat},
    {"cs", 1, {opKindName}, &ContentInterpreter::opSetFillColorSpace},
    {"d", 2, {opKindArray, N}, &ContentInterpreter::opSetDash},
    {"d0", 2, {N, N}, &ContentInterpreter::opSetCharWidth},
    {"d1", 6, {N, N, N, N, N, N}, &ContentInterpreter::opSetCacheDevice},
    {"f", 0, {}, &ContentInterpreter::opFill},
    {"f*", 0, {}, &ContentInterpreter::opEOFill},
    {"g", 1, {N}, &ContentInterpreter::opSetFillGray},
    {"gs", 1, {opKindName}, &ContentInterpreter::opSetExtGState},
    {"h", 0, {}, &ContentInterpreter::opClosePath},
    {"i", 1, {N}, &ContentInterpreter::opSetFlat},
    {"j", 1, {opKindInt}, &ContentInterpreter::opSetLineJoin},
    {"k", 4, {N, N, N, N}, &ContentInterpreter::opSetFillCMYKColor},
    {"l", 2, {N, N}, &ContentInterpreter::opLineTo},
    {"m", 2, {N, N}, &ContentInterpreter::opMoveTo},
    {"n", 0, {}, &ContentInterpreter::opEndPath},
    {"q", 0, {}, &ContentInterpreter::opSave},
    {"re", 4, {N, N, N, N}, &ContentInterpreter::opRectangle},
    {"rg", 3, {N, N, N}, &ContentInterpreter::opSetFillRGBColor},
    {"ri", 1, {opKindName}, &ContentInterpreter::opSetRenderingIntent},
    {"s", 0, {}, &ContentInterpreter::opCloseStroke},
    {"sc", -4, {N, N, N, N}, &ContentInterpreter::opSetFillColor},
    {"scn", -33, {}, &ContentInterpreter::opSetFillColorN},
    {"sh", 1, {opKindName}, &ContentInterpreter::opShFill},
    {"v", 4, {N, N, N, N}, &ContentInterpreter::opCurveTo1},
    {"w", 1, {N}, &ContentInterpreter::opSetLineWidth},
    {"y", 4, {N, N, N, N}, &ContentInterpreter::opCurveTo2},
};

constexpr int numOperators = sizeof(operatorSpecs) / sizeof(operatorSpecs[0]);
// Adding or removing a row means changing this number too. Nothing here checks the byte order, so
// a misplaced row compiles but may not be found by the search.
static_assert(numOperators == 73);

// Expands the short rows into entries of fixed size, in the same order, so that an index found by
// the search serves for name, count, kinds and handler. It reads operatorSpecs while it is
// constructed, so that array has to stay defined above contentOperatorTable.
struct OperatorTable {
  ContentOperator ops[numOperators];
  OperatorTable() {
    for (int i = 0; i < numOperators; ++i) {
      const OperatorSpec &spec = operatorSpecs[i];
      ContentOperator &op = ops[i];
      memset(op.name, 0, sizeof(op.name));
      // At most three characters are copied, and the zeroed fourth byte ends the string for
      // strcmp. A name of four letters would be cut short.
      strncpy(op.name, spec.name, sizeof(op.name) - 1);
      op.numArgs = spec.numArgs;
      for (OperandKind &k : op.kinds) k = opKindNone;
      // These two mix numbers with a name and take up to 33 operands, so every position gets the
      // same kind instead of a list written out in the row.
      if (spec.name == std::string_view("SCN") || spec.name == std::string_view("scn")) {
        for (OperandKind &k : op.kinds) k = opKindSCN;
      } else {
        int j = 0;
        // Positions past the listed kinds keep opKindNone: Tf gets a name, a number and then 31
        // slots that accept nothing.
        for (OperandKind k : spec.kinds) op.kinds[j++] = k;
      }
      op.handler = spec.handler;
    }
  }
};

// Built when the library is loaded, read-only afterwards.
const OperatorTable contentOperatorTable;

}  // namespace

const ContentOperator *getContentOperatorTable(int *length) {
  *length = numOperators;
  // Points into the static table, so the caller must not free it.
  return contentOperatorTable.ops;
}

// Halving search in which low and high stand just outside the range still open, so mid is a valid
// index whenever the loop runs. For "gs" the first mid is (-1 + 73) / 2 = 36, "Tm", which sorts
// lower; the next is (36 + 73) / 2 = 54, which is "gs".
const ContentOperator *findContentOperator(const char *name) {
  int low = -1;
  int high = numOperators;
  int cmp = 1;
  while (high - low > 1) {
    int mid = (low + high) / 2;
    cmp = strcmp(contentOperatorTable.ops[mid].name, name);
    if (cmp < 0) {
      low = mid;
    } else if (cmp > 0) {
      high = mid;
    } else {
      // Closing the range ends the loop with cmp still 0, and that is how the return tells a hit
      // from a miss.
      low = high = mid;
    }
  }
  return cmp == 0 ? &contentOperatorTable.ops[low] : nullptr;
}

bool checkOperandKind(PdfObject *arg, OperandKind kind) {
  switch (kind) {
    case opKindBool:
      return arg->isBool();
    case opKindInt:
      return arg->isInt();
    case opKindNum:
      return arg->isNum();
    case opKindString:
      return arg->isString();
    case opKindName:
      return arg->isName();
    case opKindArray:
      return arg->isArray();
    case opKindProps:
      return arg->isDict() || arg->isName();
    case opKindSCN:
      return arg->isNum() || arg->isName();
    // opKindNone ends here, so a table row that lists fewer kinds than its count is refused as
    // soon as an operand reaches the unlisted position.
    default:
      return false;
  }
}

void ContentInterpreter::init(CrossRefTable *xref, OutputDev *out, PdfDictionary *resDict,
                              AbortCheckFunc abortCheck, void *abortData) {
  xref_ = xref;
  out_ = out;
  subPage_ = false;
  highlightFill_ = false;
  // The outermost scope has no parent; that null is what ends the destructor's loop over
  // popResources.
  res_ = new ResourceScope(xref_, resDict, nullptr);
  state_ = nullptr;
  fontChanged_ = false;
  pendingClip_ = 0;
  opCounter_ = 0;
  abortMark_ = 0;
  formDepth_ = 0;
  restoreFloor_ = nullptr;
  aborted_ = false;
  pathSegmentLimit_ = EngineSettings::getLimits().pathSegments;
  markedContentDepth_ = 0;
  ocSectionDepth_ = 0;
  ocMask_ = 2;
  parser_ = nullptr;
  saveDepth_ = 0;
  ignoredSaves_ = 0;
  abortCheck_ = abortCheck;
  abortData_ = abortData;
  contentDepth_ = 0;
}

// The public constructors start from this one, so that a throw while they
// set up the state runs the destructor.
ContentInterpreter::ContentInterpreter(CrossRefTable *xref, OutputDev *out, PdfDictionary *resDict,
                                       AbortCheckFunc abortCheck, void *abortData) {
  init(xref, out, resDict, abortCheck, abortData);
}

ContentInterpreter::ContentInterpreter(CrossRefTable *xref, OutputDev *out, int pageNum,
                                       PdfDictionary *resDict, double hDPI, double vDPI,
                                       const double *box, const double *cropBox, int rotate,
                                       int ocMask, AbortCheckFunc abortCheck, void *abortData)
    : ContentInterpreter(xref, out, resDict, abortCheck, abortData) {
  state_ = new GraphicsState(hDPI, vDPI, box, rotate, out_->isUpsideDown());
  // Set before startPage is called: if the device throws in there, the destructor still runs,
  // because the delegated constructor has finished, and it ends the page.
  pageStarted_ = true;
  // The device draws the page under its document's settings.
  if (xref) out_->setEngineSettings(xref->getEngineSettingsRef());
  out_->startPage(pageNum, state_);
  out_->setDefaultMatrix(state_->ctm);
  out_->updateAll(state_);
  // The matrix is copied before any content runs, since cm changes the state's own ctm later.
  for (int i = 0; i < 6; ++i) baseMatrix_[i] = state_->ctm[i];
  ocMask_ = ocMask;
  if (cropBox) clipToBox(cropBox);
}

ContentInterpreter::ContentInterpreter(CrossRefTable *xref, OutputDev *out, PdfDictionary *resDict,
                                       const double *box, const double *clipBox,
                                       AbortCheckFunc abortCheck, void *abortData)
    : ContentInterpreter(xref, out, resDict, abortCheck, abortData) {
  // pageStarted_ keeps its false here, so endPage still unwinds the saves but makes no page call
  // on the device.
  subPage_ = true;
  state_ = new GraphicsState(72, 72, box, 0, false);
  for (int i = 0; i < 6; ++i) baseMatrix_[i] = state_->ctm[i];
  ocMask_ = 2;
  if (clipBox) clipToBox(clipBox);
}

// A second call does nothing, as no saves are left and the flag is down. state_ is tested because
// the destructor also comes here when creating the state has thrown.
void ContentInterpreter::endPage() {
  while (state_ && state_->hasSaves()) popGraphicsState();
  if (pageStarted_) {
    // Cleared before the device call, so that a throw from it does not make the destructor end the
    // page a second time.
    pageStarted_ = false;
    out_->endPage();
  }
}

ContentInterpreter::~ContentInterpreter() {
  // A destructor must not throw: a failure here (a display that is already
  // unwinding, or a caller that did not end the page) is dropped.
  try {
    endPage();
  } catch (const GMemException &) {
  } catch (const std::bad_alloc &) {
  }
  while (res_) popResources();
  // The states go before the fonts held for them in extGStateFonts_.
  delete state_;
  extGStateFonts_.clear();
}

// Takes two opposite corners as x0, y0, x1, y1. For 0 0 612 792 the path runs through (0,0),
// (612,0), (612,792) and (0,792). The device is told of the clip while the path is still in the
// state, and the path is cleared afterwards so that the content starts with an empty one.
void ContentInterpreter::clipToBox(const double *box) {
  GraphicsPath *path = state_->path;
  path->moveTo(box[0], box[1]);
  path->lineTo(box[2], box[1]);
  path->lineTo(box[2], box[3]);
  path->lineTo(box[0], box[3]);
  state_->closePath();
  state_->clipToPathBox();
  out_->clip(state_);
  state_->clearPath();
}

bool ContentInterpreter::countBlockWork(void *self) {
  auto *interpreter = static_cast<ContentInterpreter *>(self);
  // A block may hold no complete operator, so runOperators might not reach its own poll for a long
  // time. Adding the poll distance for each block keeps long stretches of operands or white space
  // open to an abort.
  interpreter->opCounter_ += abortPollWork;
  return interpreter->countWork();
}

ContentWorkBudget *ContentInterpreter::budget() {
  ContentWorkBudget *active = ContentWorkBudget::active();
  return active ? active : &budget_;
}

void ContentInterpreter::drawContent(PdfObject *contents, bool topLevel, const PdfObject *ref) {
  // The run is charged before runContent makes its checks, so content refused there for its
  // nesting or as already running has still cost one run.
  if (!topLevel && !budget()->spendRun(1)) return;
  runContent(contents, topLevel, ref);
}

void ContentInterpreter::runContent(PdfObject *contents, bool topLevel, const PdfObject *ref) {
  if (contents->isArray()) {
    // One element that is not a stream refuses the whole array before anything is drawn. An empty
    // array passes.
    for (int i = 0; i < contents->arrayGetLength(); ++i) {
      ScopedPdfObject elem;
      bool isStream = contents->arrayGet(i, &elem)->isStream();
      elem.free();
      if (!isStream) return;
    }
  } else if (!contents->isStream()) {
    return;
  }

  // Depths 0 to 31 run and a 33rd nested level is refused. The test stands before the running list
  // and the depth are touched, so returning here leaves nothing to undo.
  if (contentDepth_ >= maxContentDepth) return;
  bool byRef = ref && ref->isRef();
  if (byRef) {
    for (const PdfRef &r : runningContent_) {
      // If form A draws B and B draws A again, the list holds A and B and the second A is refused.
      // Content passed without a reference is stopped only by the depth limit.
      if (r == ref->getRef()) return;
    }
    runningContent_.push_back(ref->getRef());
  }
  ++contentDepth_;

  // The nested parser is the interpreter's while its content runs; the
  // outer one, the depth and the running list come back also on a throw.
  std::unique_ptr<PdfTokenizer> tokenizer;
  if (topLevel || !contents->isStream()) {
    tokenizer = std::make_unique<PdfTokenizer>(xref_, contents);
  } else {
    // Nested content is read through the page's budget of bytes.
    auto budgeted = std::make_unique<BudgetedContentStream>(
        SharedRef<Stream>::share(contents->getStream()), budget(), countBlockWork, this);
    // The allocation comes before the argument, so that each owner holds
    // its part until the next takes it over.
    tokenizer.reset(new PdfTokenizer(xref_, budgeted.release()));
  }
  std::unique_ptr<PdfParser> parserOfContent(new PdfParser(xref_, tokenizer.release(), false));
  PdfParser *outerParser = parser_;
  parser_ = parserOfContent.get();
  // Declared after parserOfContent and therefore destroyed before it: parser_ points to the outer
  // parser again by the time the nested one is deleted.
  struct Restore {
    ContentInterpreter *self;
    PdfParser *outerParser;
    bool byRef;
    ~Restore() {
      self->parser_ = outerParser;
      --self->contentDepth_;
      if (byRef) self->runningContent_.pop_back();
    }
  } restore{this, outerParser, byRef};
  // A page's own run makes its budget the one every nested run spends.
  ContentWorkBudget::Scope budgetScope(topLevel ? &budget_ : nullptr);
  runOperators(topLevel);
}

bool ContentInterpreter::ocHidden() const {
  // The mask and the purpose are compared bit by bit: a mask of 2 against a purpose of 1 gives 0,
  // which hides the section.
  return ocSectionDepth_ > 0 && (ocSectionOff_ || (ocMask_ & out_->getPurpose()) == 0);
}

bool ContentInterpreter::ocContentHidden(const PdfObject *oc) {
  // Tested first, so the document's optional-content settings are not read when the mask alone
  // already hides the content.
  if ((ocMask_ & out_->getPurpose()) == 0) return true;
  if (!optionalContent_) optionalContent_ = std::make_unique<OptionalContent>(xref_);
  return optionalContent_->isOff(oc);
}

// Reads objects one at a time from parser_. Values collect in args until a command arrives, which
// is dispatched with them and empties the array whether or not its handler ran. The loop ends at
// the end of the content, on an abort or when a nested run has spent the budget.
void ContentInterpreter::runOperators(bool topLevel) {
  PdfObject args[contentMaxOperands];
  int numArgs = 0;
  // The operands still held are freed also when an operator throws.
  struct FreeOperands {
    PdfObject *args;
    const int *numArgs;
    ~FreeOperands() {
      for (int i = 0; i < *numArgs; ++i) args[i].free();
    }
  } freeOperands{args, &numArgs};
  // Nested runs (forms, cells, glyphs) go on counting, so that content made
  // of many small forms still flushes and polls the abort check.
  if (topLevel) {
    opCounter_ = 0;
    abortMark_ = 0;
  }
  // Operators of nested content spend the page's budget.
  ContentWorkBudget *nestedBudget = topLevel ? nullptr : budget();

  ScopedPdfObject obj;
  parser_->readObject(&obj);
  while (!obj.isEOF() && !aborted_) {
    if (obj.isCmd()) {
      // Inside a hidden optional-content section only the operators that
      // keep the marked-content nesting run, and BI, which must consume its
      // image data so that the data is never read as content.
      const char *cmd = obj.getCmd();
      bool run = !ocHidden() || !strcmp(cmd, "EMC") || !strcmp(cmd, "BMC") || !strcmp(cmd, "BDC") ||
                 !strcmp(cmd, "BI");
      if (run) dispatchOperator(&obj, args, numArgs);
      obj.free();
      for (int i = 0; i < numArgs; ++i) args[i].free();
      numArgs = 0;

      ++opCounter_;
      // Handlers and block reads add more than one unit at a time, so the counter can step over
      // the limit without meeting it exactly.
      if (opCounter_ >= flushWork) {
        out_->flush();
        opCounter_ = 0;
        // The mark has to go back together with the counter. Left at 19990, say, it would keep the
        // difference below the poll distance until the counter had climbed past it again.
        abortMark_ = 0;
      }
      // The handler may have set aborted_ through a nested run or a fill, so this is tested before
      // anything more is read.
      if (aborted_ || (nestedBudget && !nestedBudget->spendOperator())) break;
      // With the mark at 0 and one unit per operator, the check is called after the 11th operator,
      // the mark becomes 11 and the next call follows after the 22nd.
      if (abortCheck_ && opCounter_ - abortMark_ > abortPollWork) {
        if (abortCheck_(abortData_)) {
          aborted_ = true;
          break;
        }
        abortMark_ = opCounter_;
      }
    } else if (numArgs < contentMaxOperands) {
      obj.moveTo(&args[numArgs++]);  // the operand array takes over the value
    } else {
      // Operands past the 33rd are dropped and the first 33 stay, so an operator that takes the
      // last N takes them from those 33.
      obj.free();
    }
    // Each branch above has freed obj or moved its value away, so it is empty when the next object
    // is read into it.
    parser_->readObject(&obj);
  }
  obj.free();
  for (int i = 0; i < numArgs; ++i) args[i].free();

  // A nested run leaves its uncounted remainder to the run around it, which shares opCounter_.
  if (topLevel && opCounter_ > 0) out_->flush();
}

// Finds the handler and calls it only when the operand count and kinds fit; otherwise the operator
// is skipped silently and the content goes on. The operands stay the caller's to free, so a
// handler must not keep pointers into args.
void ContentInterpreter::dispatchOperator(PdfObject *cmd, PdfObject args[], int numArgs) {
  const ContentOperator *op = findContentOperator(cmd->getCmd());
  if (!op) return;
  PdfObject *used = args;
  if (op->numArgs >= 0) {
    if (numArgs < op->numArgs) return;
    if (numArgs > op->numArgs) {
      // Surplus operands are skipped from the front: for 5 1 0 0 rg, used moves on by one and the
      // handler gets 1 0 0.
      used += numArgs - op->numArgs;
      // The handler and the kind check below see just the declared number of operands.
      numArgs = op->numArgs;
    }
  } else if (numArgs > -op->numArgs) {
    return;
  }
  for (int i = 0; i < numArgs; ++i) {
    if (!checkOperandKind(&used[i], op->kinds[i])) return;
  }
  (this->*op->handler)(used, numArgs);
}

// The device saves while state_ is still the state being saved; the copy then becomes the current
// one. Pointers to the state taken before this call no longer name the current state.
void ContentInterpreter::pushGraphicsState() {
  out_->saveState(state_);
  state_ = state_->pushCopy();
  ++saveDepth_;
}

void ContentInterpreter::popGraphicsState() {
  // Counted before popRestore, because afterwards hasSaves speaks of the state below: with a
  // single save it would be false and the depth would stay at 1.
  if (state_->hasSaves()) --saveDepth_;
  state_ = state_->popRestore();
  // The device gets the state already restored, so it can read the values now in force.
  out_->restoreState(state_);
}

// The new scope has the current one as its parent. Each push needs its own popResources, or later
// content keeps running under this dictionary.
void ContentInterpreter::pushResources(PdfDictionary *resDict) {
  res_ = new ResourceScope(xref_, resDict, res_);
}

void ContentInterpreter::popResources() {
  // The parent is read before the scope holding it is deleted. res_ must not be null here.
  ResourceScope *parent = res_->getParent();
  delete res_;
  res_ = parent;
}
