// Graphics-state, path, clipping and path-painting operators.
#include "content/ContentInterpreter.h"
#include "config/EngineSettings.h"
#include "content/GfxColorSpace.h"
#include "content/GfxPattern.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "util/Error.h"
#include "util/GMem.h"

namespace {
// Each saved state holds a copy of the whole graphics state: content that
// nests q deeper than this saves nothing more, so a few bytes of "q" cannot
// allocate without bound.
constexpr int maxSaveDepth = 16384;
}  // namespace

void ContentInterpreter::opSave(PdfObject[], int) {
  if (saveDepth_ >= maxSaveDepth) {
    ++ignoredSaves_;
    return;
  }
  pushGraphicsState();
}

// An unbalanced Q restores nothing but the device still hears of it; inside
// a form it restores nothing and the device hears nothing, since the state
// below belongs to the content around the form.
void ContentInterpreter::opRestore(PdfObject[], int) {
  if (ignoredSaves_ > 0) {
    --ignoredSaves_;
    return;
  }
  if (state_ == restoreFloor_) return;
  popGraphicsState();
}

void ContentInterpreter::opConcat(PdfObject args[], int) {
  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = args[i].getNum();
  state_->concatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
  out_->updateMatrix(state_, m[0], m[1], m[2], m[3], m[4], m[5]);
  fontChanged_ = true;
}

void ContentInterpreter::opSetDash(PdfObject args[], int) {
  setDash(&args[0], args[1].getNum());
}

void ContentInterpreter::setDash(PdfObject *array, double phase) {
  int length = array->arrayGetLength();
  double *dash = nullptr;
  if (length > 0) {
    dash = static_cast<double *>(gAllocArray(length, sizeof(double)));
    for (int i = 0; i < length; ++i) {
      ScopedPdfObject elem;
      array->arrayGet(i, &elem);
      // A dash element that is not a number counts as 0.
      dash[i] = elem.isNum() ? elem.getNum() : 0;
      elem.free();
    }
  }
  state_->setLineDash(dash, length, phase);
  out_->updateLineDash(state_);
}

void ContentInterpreter::opSetFlat(PdfObject args[], int) {
  state_->flatness = gfxSaturateToInt(args[0].getNum());
  out_->updateFlatness(state_);
}

void ContentInterpreter::opSetLineJoin(PdfObject args[], int) {
  state_->lineJoin = args[0].getInt();
  out_->updateLineJoin(state_);
}

void ContentInterpreter::opSetLineCap(PdfObject args[], int) {
  state_->lineCap = args[0].getInt();
  out_->updateLineCap(state_);
}

void ContentInterpreter::opSetMiterLimit(PdfObject args[], int) {
  state_->miterLimit = args[0].getNum();
  out_->updateMiterLimit(state_);
}

void ContentInterpreter::opSetLineWidth(PdfObject args[], int) {
  state_->lineWidth = args[0].getNum();
  out_->updateLineWidth(state_);
}

void ContentInterpreter::opSetRenderingIntent(PdfObject[], int) {}

// A path past the segment budget is dropped with the rest of the page, once
// with a warning: its memory would grow with every operator.
bool ContentInterpreter::pathOverBudget() {
  if (state_->path->getSegmentCount() < pathSegmentLimit_) return false;
  reportError(-1, "A path of more than %lld segments: the rest of the page is dropped",
              static_cast<long long>(pathSegmentLimit_));
  state_->clearPath();
  aborted_ = true;
  return true;
}

void ContentInterpreter::opMoveTo(PdfObject args[], int) {
  double x = args[0].getNum(), y = args[1].getNum();
  state_->path->moveTo(x, y);
  state_->curX = x;
  state_->curY = y;
}

void ContentInterpreter::opLineTo(PdfObject args[], int) {
  if (!state_->path->hasCurrentPoint() || pathOverBudget()) return;
  double x = args[0].getNum(), y = args[1].getNum();
  state_->path->lineTo(x, y);
  state_->curX = x;
  state_->curY = y;
}

void ContentInterpreter::opCurveTo(PdfObject args[], int) {
  if (!state_->path->hasCurrentPoint() || pathOverBudget()) return;
  double x3 = args[4].getNum(), y3 = args[5].getNum();
  state_->path->curveTo(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(), x3,
                        y3);
  state_->curX = x3;
  state_->curY = y3;
}

// v: the first control point is the current point.
void ContentInterpreter::opCurveTo1(PdfObject args[], int) {
  if (!state_->path->hasCurrentPoint() || pathOverBudget()) return;
  double x3 = args[2].getNum(), y3 = args[3].getNum();
  state_->path->curveTo(state_->curX, state_->curY, args[0].getNum(), args[1].getNum(), x3, y3);
  state_->curX = x3;
  state_->curY = y3;
}

// y: the second control point is the end point.
void ContentInterpreter::opCurveTo2(PdfObject args[], int) {
  if (!state_->path->hasCurrentPoint() || pathOverBudget()) return;
  double x3 = args[2].getNum(), y3 = args[3].getNum();
  state_->path->curveTo(args[0].getNum(), args[1].getNum(), x3, y3, x3, y3);
  state_->curX = x3;
  state_->curY = y3;
}

void ContentInterpreter::opRectangle(PdfObject args[], int) {
  double x = args[0].getNum(), y = args[1].getNum();
  double w = args[2].getNum(), h = args[3].getNum();
  if (pathOverBudget()) return;
  GraphicsPath *path = state_->path;
  path->moveTo(x, y);
  path->lineTo(x + w, y);
  path->lineTo(x + w, y + h);
  path->lineTo(x, y + h);
  state_->closePath();
}

void ContentInterpreter::opClosePath(PdfObject[], int) {
  if (!state_->path->hasCurrentPoint()) return;
  state_->closePath();
}

void ContentInterpreter::opClip(PdfObject[], int) {
  pendingClip_ = 1;
}
void ContentInterpreter::opEOClip(PdfObject[], int) {
  pendingClip_ = 2;
}
void ContentInterpreter::opEndPath(PdfObject[], int) {
  endPath();
}

// A clip takes effect when the path ends, after any painting: "W n" clips
// without painting, "W f" fills with the old clip and then clips.
void ContentInterpreter::endPath() {
  if (state_->path->hasCurrentPoint() && pendingClip_) {
    state_->clipToPathBox();
    if (pendingClip_ == 1) {
      out_->clip(state_);
    } else {
      out_->eoClip(state_);
    }
  }
  pendingClip_ = 0;
  state_->clearPath();
}

bool ContentInterpreter::beginPainting(bool close) {
  GraphicsPath *path = state_->path;
  // No path at all: nothing happens, a pending clip stays pending.
  if (!path->hasCurrentPoint()) return false;
  // A lone move: nothing to paint, but the path ends.
  if (!path->isPath()) {
    endPath();
    return false;
  }
  if (close) state_->closePath();
  return true;
}

void ContentInterpreter::fillPart(bool eo) {
  if (state_->fillColorSpace->kind() == gfxCSPattern) {
    fillWithPattern(eo);
  } else if (eo) {
    out_->eoFill(state_);
  } else {
    out_->fill(state_);
  }
}

void ContentInterpreter::strokePart(bool closeStroke) {
  if (state_->strokeColorSpace->kind() == gfxCSPattern) {
    strokeWithPattern();
  } else if (closeStroke && highlightFill_) {
    // A highlight annotation's appearance fills where it strokes.
    out_->fill(state_);
    highlightFill_ = false;
  } else {
    out_->stroke(state_);
  }
}

void ContentInterpreter::opStroke(PdfObject[], int) {
  if (!beginPainting(false)) return;
  strokePart(false);
  endPath();
}

void ContentInterpreter::opCloseStroke(PdfObject[], int) {
  if (!beginPainting(true)) return;
  strokePart(true);
  endPath();
}

void ContentInterpreter::opFill(PdfObject[], int) {
  if (!beginPainting(false)) return;
  fillPart(false);
  endPath();
}

void ContentInterpreter::opEOFill(PdfObject[], int) {
  if (!beginPainting(false)) return;
  fillPart(true);
  endPath();
}

void ContentInterpreter::opFillStroke(PdfObject[], int) {
  if (!beginPainting(false)) return;
  fillPart(false);
  strokePart(false);
  endPath();
}

void ContentInterpreter::opEOFillStroke(PdfObject[], int) {
  if (!beginPainting(false)) return;
  fillPart(true);
  strokePart(false);
  endPath();
}

void ContentInterpreter::opCloseFillStroke(PdfObject[], int) {
  if (!beginPainting(true)) return;
  fillPart(false);
  strokePart(false);
  endPath();
}

void ContentInterpreter::opCloseEOFillStroke(PdfObject[], int) {
  if (!beginPainting(true)) return;
  fillPart(true);
  strokePart(false);
  endPath();
}

void ContentInterpreter::fillWithPattern(bool eo) {
  if (!out_->needsNonText() || !state_->fillPattern) return;
  if (state_->fillPattern->getType() == 1) {
    fillTilingPattern(static_cast<GfxTilingPattern *>(state_->fillPattern), false, eo);
  } else if (state_->fillPattern->getType() == 2) {
    fillShadingPattern(static_cast<GfxShadingPattern *>(state_->fillPattern), false, eo);
  }
}

void ContentInterpreter::fillClipBoxWithPattern() {
  double xMin, yMin, xMax, yMax;
  state_->userClipBox(&xMin, &yMin, &xMax, &yMax);
  state_->clearPath();
  GraphicsPath *path = state_->path;
  path->moveTo(xMin, yMin);
  path->lineTo(xMax, yMin);
  path->lineTo(xMax, yMax);
  path->lineTo(xMin, yMax);
  state_->closePath();
  fillWithPattern(false);
  state_->clearPath();
}

void ContentInterpreter::strokeWithPattern() {
  if (!out_->needsNonText() || !state_->strokePattern) return;
  if (state_->strokePattern->getType() == 1) {
    fillTilingPattern(static_cast<GfxTilingPattern *>(state_->strokePattern), true, false);
  } else if (state_->strokePattern->getType() == 2) {
    fillShadingPattern(static_cast<GfxShadingPattern *>(state_->strokePattern), true, false);
  }
}
