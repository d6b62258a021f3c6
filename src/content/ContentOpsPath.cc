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
  if (saveDepth >= maxSaveDepth) {
    ++ignoredSaves;
    return;
  }
  pushGraphicsState();
}

// An unbalanced Q restores nothing but the device still hears of it; inside
// a form it restores nothing and the device hears nothing, since the state
// below belongs to the content around the form.
void ContentInterpreter::opRestore(PdfObject[], int) {
  if (ignoredSaves > 0) {
    --ignoredSaves;
    return;
  }
  if (state == restoreFloor) return;
  popGraphicsState();
}

void ContentInterpreter::opConcat(PdfObject args[], int) {
  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = args[i].getNum();
  state->concatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
  out->updateMatrix(state, m[0], m[1], m[2], m[3], m[4], m[5]);
  fontChanged = true;
}

void ContentInterpreter::opSetDash(PdfObject args[], int) {
  int length = args[0].arrayGetLength();
  double *dash = nullptr;
  if (length > 0) {
    dash = static_cast<double *>(gAllocArray(length, sizeof(double)));
    for (int i = 0; i < length; ++i) {
      ScopedPdfObject elem;
      args[0].arrayGet(i, &elem);
      // A dash element that is not a number counts as 0.
      dash[i] = elem.isNum() ? elem.getNum() : 0;
      elem.free();
    }
  }
  state->setLineDash(dash, length, args[1].getNum());
  out->updateLineDash(state);
}

void ContentInterpreter::opSetFlat(PdfObject args[], int) {
  state->flatness = gfxSaturateToInt(args[0].getNum());
  out->updateFlatness(state);
}

void ContentInterpreter::opSetLineJoin(PdfObject args[], int) {
  state->lineJoin = args[0].getInt();
  out->updateLineJoin(state);
}

void ContentInterpreter::opSetLineCap(PdfObject args[], int) {
  state->lineCap = args[0].getInt();
  out->updateLineCap(state);
}

void ContentInterpreter::opSetMiterLimit(PdfObject args[], int) {
  state->miterLimit = args[0].getNum();
  out->updateMiterLimit(state);
}

void ContentInterpreter::opSetLineWidth(PdfObject args[], int) {
  state->lineWidth = args[0].getNum();
  out->updateLineWidth(state);
}

void ContentInterpreter::opSetRenderingIntent(PdfObject[], int) {}

// A path past the segment budget is dropped with the rest of the page, once
// with a warning: its memory would grow with every operator.
bool ContentInterpreter::pathOverBudget() {
  if (state->path->getSegmentCount() < pathSegmentLimit) return false;
  reportError(-1, "A path of more than %lld segments: the rest of the page is dropped",
              static_cast<long long>(pathSegmentLimit));
  state->clearPath();
  aborted = true;
  return true;
}

void ContentInterpreter::opMoveTo(PdfObject args[], int) {
  double x = args[0].getNum(), y = args[1].getNum();
  state->path->moveTo(x, y);
  state->curX = x;
  state->curY = y;
}

void ContentInterpreter::opLineTo(PdfObject args[], int) {
  if (!state->path->hasCurrentPoint() || pathOverBudget()) return;
  double x = args[0].getNum(), y = args[1].getNum();
  state->path->lineTo(x, y);
  state->curX = x;
  state->curY = y;
}

void ContentInterpreter::opCurveTo(PdfObject args[], int) {
  if (!state->path->hasCurrentPoint() || pathOverBudget()) return;
  double x3 = args[4].getNum(), y3 = args[5].getNum();
  state->path->curveTo(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(), x3,
                       y3);
  state->curX = x3;
  state->curY = y3;
}

// v: the first control point is the current point.
void ContentInterpreter::opCurveTo1(PdfObject args[], int) {
  if (!state->path->hasCurrentPoint() || pathOverBudget()) return;
  double x3 = args[2].getNum(), y3 = args[3].getNum();
  state->path->curveTo(state->curX, state->curY, args[0].getNum(), args[1].getNum(), x3, y3);
  state->curX = x3;
  state->curY = y3;
}

// y: the second control point is the end point.
void ContentInterpreter::opCurveTo2(PdfObject args[], int) {
  if (!state->path->hasCurrentPoint() || pathOverBudget()) return;
  double x3 = args[2].getNum(), y3 = args[3].getNum();
  state->path->curveTo(args[0].getNum(), args[1].getNum(), x3, y3, x3, y3);
  state->curX = x3;
  state->curY = y3;
}

void ContentInterpreter::opRectangle(PdfObject args[], int) {
  double x = args[0].getNum(), y = args[1].getNum();
  double w = args[2].getNum(), h = args[3].getNum();
  if (pathOverBudget()) return;
  GraphicsPath *path = state->path;
  path->moveTo(x, y);
  path->lineTo(x + w, y);
  path->lineTo(x + w, y + h);
  path->lineTo(x, y + h);
  state->closePath();
}

void ContentInterpreter::opClosePath(PdfObject[], int) {
  if (!state->path->hasCurrentPoint()) return;
  state->closePath();
}

void ContentInterpreter::opClip(PdfObject[], int) {
  pendingClip = 1;
}
void ContentInterpreter::opEOClip(PdfObject[], int) {
  pendingClip = 2;
}
void ContentInterpreter::opEndPath(PdfObject[], int) {
  endPath();
}

// A clip takes effect when the path ends, after any painting: "W n" clips
// without painting, "W f" fills with the old clip and then clips.
void ContentInterpreter::endPath() {
  if (state->path->hasCurrentPoint() && pendingClip) {
    state->clipToPathBox();
    if (pendingClip == 1) {
      out->clip(state);
    } else {
      out->eoClip(state);
    }
  }
  pendingClip = 0;
  state->clearPath();
}

bool ContentInterpreter::beginPainting(bool close) {
  GraphicsPath *path = state->path;
  // No path at all: nothing happens, a pending clip stays pending.
  if (!path->hasCurrentPoint()) return false;
  // A lone move: nothing to paint, but the path ends.
  if (!path->isPath()) {
    endPath();
    return false;
  }
  if (close) state->closePath();
  return true;
}

void ContentInterpreter::fillPart(bool eo) {
  if (state->fillColorSpace->kind() == gfxCSPattern) {
    fillWithPattern(eo);
  } else if (eo) {
    out->eoFill(state);
  } else {
    out->fill(state);
  }
}

void ContentInterpreter::strokePart(bool closeStroke) {
  if (state->strokeColorSpace->kind() == gfxCSPattern) {
    strokeWithPattern();
  } else if (closeStroke && highlightFill) {
    // A highlight annotation's appearance fills where it strokes.
    out->fill(state);
    highlightFill = false;
  } else {
    out->stroke(state);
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
  if (!out->needsNonText() || !state->fillPattern) return;
  if (state->fillPattern->getType() == 1) {
    fillTilingPattern(static_cast<GfxTilingPattern *>(state->fillPattern), false, eo);
  } else if (state->fillPattern->getType() == 2) {
    fillShadingPattern(static_cast<GfxShadingPattern *>(state->fillPattern), false, eo);
  }
}

void ContentInterpreter::strokeWithPattern() {
  if (!out->needsNonText() || !state->strokePattern) return;
  if (state->strokePattern->getType() == 1) {
    fillTilingPattern(static_cast<GfxTilingPattern *>(state->strokePattern), true, false);
  } else if (state->strokePattern->getType() == 2) {
    fillShadingPattern(static_cast<GfxShadingPattern *>(state->strokePattern), true, false);
  }
}
