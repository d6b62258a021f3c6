// Forms: form XObjects, the groups of soft masks and any other content drawn
// as a form (tiling cells, annotation appearances), each inside its own
// matrix, bounding-box clip and resources.
#include <cmath>
#include <memory>
#include <vector>

#include "content/Annot.h"
#include "content/ContentInterpreter.h"
#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "content/GfxPattern.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "content/ResourceScope.h"
#include "stream/MemStream.h"
#include "stream/Stream.h"
#include "util/GMem.h"
#include "util/Matrix.h"

namespace {

// Form XObjects and soft-mask groups are drawn while at most this many are
// open around them.
constexpr int maxFormDepth = 20;

// Element i of an array as a number; 0 for anything else.
double arrayNumber(PdfObject *array, int i) {
  // Infinite or NaN elements also become 0, so callers can rely on finite boxes and matrices. A
  // short array is padded: a matrix of [1 0 0 1] gets a translation of 0, 0.
  ScopedPdfObject elem;
  double value = 0;
  if (i < array->arrayGetLength() && array->arrayGet(i, &elem)->isNum()) value = elem.getNum();
  return std::isfinite(value) ? value : 0;
}

}  // namespace

// Reads what is needed to place a form. It fails only when BBox is not an array, and then
// resources has not been touched, so a caller that looks at it after a failure must have
// initialised it. On success resources is either a dictionary or null, which callers turn into a
// dictionary pointer or nullptr for drawForm.
bool ContentInterpreter::readFormGeometry(PdfDictionary *dict, double *bbox, double *matrix,
                                          PdfObject *resources) {
  ScopedPdfObject obj;
  dict->lookup("FormType", &obj);
  obj.free();
  if (!dict->lookup("BBox", &obj)->isArray()) {
    obj.free();
    return false;
  }
  for (int i = 0; i < 4; ++i) bbox[i] = arrayNumber(&obj, i);
  obj.free();
  static const double identity[6] = {1, 0, 0, 1, 0, 0};
  if (dict->lookup("Matrix", &obj)->isArray()) {
    for (int i = 0; i < 6; ++i) matrix[i] = arrayNumber(&obj, i);
  } else {
    for (int i = 0; i < 6; ++i) matrix[i] = identity[i];
  }
  obj.free();
  if (!dict->lookup("Resources", resources)->isDict()) {
    resources->free();
    resources->initNull();
  }
  return true;
}

void ContentInterpreter::drawFormXObject(PdfObject *ref, PdfObject *formStream) {
  // The test runs before the increment, so depths 0 to 20 are drawn and a form met at depth 21 is
  // skipped. This is what ends a form that draws itself.
  if (formDepth_ > maxFormDepth) return;
  PdfDictionary *dict = formStream->getStream()->getDictionary();
  if (!dict) return;
  double bbox[4], matrix[6];
  ScopedPdfObject resources;
  if (!readFormGeometry(dict, bbox, matrix, &resources)) return;

  bool transpGroup = false;
  bool isolated = false, knockout = false;
  std::unique_ptr<GfxColorSpace> blendingColorSpace;
  ScopedPdfObject group;
  // Only a Group whose S is Transparency makes the form a group. Without one, the form paints
  // straight onto the page, and the isolated and knockout flags stay false.
  if (dict->lookup("Group", &group)->isDict()) {
    ScopedPdfObject obj;
    if (group.dictLookup("S", &obj)->isName("Transparency")) {
      transpGroup = true;
      ScopedPdfObject cs;
      if (!group.dictLookup("CS", &cs)->isNull())
        blendingColorSpace.reset(GfxColorSpace::parse(&cs));
      ScopedPdfObject flag;
      if (group.dictLookup("I", &flag)->isBool()) isolated = flag.getBool();
      flag.free();
      if (group.dictLookup("K", &flag)->isBool()) knockout = flag.getBool();
    }
  }

  // The depth covers exactly the time the content runs. drawForm does not touch formDepth_ itself,
  // so every caller that wants nesting limited has to count around the call.
  ++formDepth_;
  // drawForm only borrows the blending space; the unique_ptr deletes it once the form is finished.
  drawForm(formStream, resources.isDict() ? resources.getDict() : nullptr, matrix, bbox,
           transpGroup, false, blendingColorSpace.get(), isolated, knockout, false, nullptr,
           nullptr, nullptr, ref);
  --formDepth_;
}

void ContentInterpreter::drawSoftMask(PdfObject *groupStream, bool alpha,
                                      GfxColorSpace *blendingColorSpace, bool isolated,
                                      bool knockout, Function *transferFunc,
                                      const GfxFixedColor *backdrop, const PdfObject *ref) {
  // The blending colour space is this call's to delete.
  std::unique_ptr<GfxColorSpace> heldColorSpace(blendingColorSpace);
  PdfDictionary *dict = groupStream->getStream()->getDictionary();
  double bbox[4], matrix[6];
  ScopedPdfObject resources;
  resources.initNull();
  // If the depth is exceeded or the geometry cannot be read, drawForm is not called, so no new
  // soft mask is set on the device.
  if (formDepth_ <= maxFormDepth && dict && readFormGeometry(dict, bbox, matrix, &resources)) {
    ++formDepth_;
    drawForm(groupStream, resources.isDict() ? resources.getDict() : nullptr, matrix, bbox, true,
             true, blendingColorSpace, isolated, knockout, alpha, transferFunc, backdrop, nullptr,
             ref);
    --formDepth_;
  }
}

// Draws content in a state of its own. The order matters: resources and state are pushed, the
// matrix is applied, the box is clipped in form space, the group is opened, the content runs, and
// all of it is undone in reverse. The finished group is painted, or made the soft mask, only after
// the outer state is back.
void ContentInterpreter::drawForm(PdfObject *str, PdfDictionary *resDict, const double *matrix,
                                  const double *bbox, bool transpGroup, bool softMask,
                                  GfxColorSpace *blendingColorSpace, bool isolated, bool knockout,
                                  bool alpha, Function *transferFunc, const GfxFixedColor *backdrop,
                                  Annot *annot, const PdfObject *ref) {
  bool group = transpGroup || softMask;
  // The budget is spent before anything is pushed, so this early return leaves the stacks
  // balanced. Groups cost more than plain forms.
  if (!budget()->spendRun(group ? ContentWorkBudget::kGroupRunWeight : 1)) return;
  pushResources(resDict);
  pushGraphicsState();
  GraphicsState *formState = state_;
  GraphicsState *outerFloor = restoreFloor_;
  // The floor marks the state the form starts with. The outer floor is kept in a local, so nested
  // forms each have their own and hand the previous one back.
  restoreFloor_ = formState;
  state_->clearPath();
  PdfParser *outerParser = parser_;

  if (annot && annot->getSubtype() && annot->getSubtype()->getType() == annotHighlight) {
    highlightFill_ = false;
    // A highlight colour is used only when all three components are present; a negative one means
    // no colour. It is set in the pushed state, so the page's own fill colour returns with the
    // pop.
    if (annot->getRed() >= 0 && annot->getGreen() >= 0 && annot->getBlue() >= 0) {
      highlightFill_ = true;
      state_->setFillPattern(nullptr);
      state_->setFillColorSpace(new GfxDeviceRGBColorSpace());
      out_->updateFillColorSpace(state_);
      state_->fillColor.c[0] = gfxDoubleToFixed(annot->getRed());
      state_->fillColor.c[1] = gfxDoubleToFixed(annot->getGreen());
      state_->fillColor.c[2] = gfxDoubleToFixed(annot->getBlue());
      out_->updateFillColor(state_);
    }
  }

  state_->concatMatrix(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  out_->updateMatrix(state_, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);

  // The matrix has already been applied, so the box corners are given in form space and a rotated
  // form gets a rotated clip. The path is cleared afterwards, or the box would become part of the
  // form's first path.
  GraphicsPath *path = state_->path;
  path->moveTo(bbox[0], bbox[1]);
  path->lineTo(bbox[2], bbox[1]);
  path->lineTo(bbox[2], bbox[3]);
  path->lineTo(bbox[0], bbox[3]);
  state_->closePath();
  state_->clipToPathBox();
  out_->clip(state_);
  state_->clearPath();

  // The content must paint into the group with neutral settings. The outer blend mode, opacity and
  // soft mask apply to the group as a whole when it is painted; leaving them on here would apply
  // them twice, so at 0.5 opacity an object would end up at 0.25.
  if (group) {
    if (state_->blendMode != gfxBlendNormal) {
      state_->blendMode = gfxBlendNormal;
      out_->updateBlendMode(state_);
    }
    if (state_->fillOpacity != 1) {
      state_->fillOpacity = 1;
      out_->updateFillOpacity(state_);
    }
    if (state_->strokeOpacity != 1) {
      state_->strokeOpacity = 1;
      out_->updateStrokeOpacity(state_);
    }
    out_->clearSoftMask(state_);
    out_->beginTransparencyGroup(state_, bbox, blendingColorSpace, isolated, knockout, softMask);
  }

  // Pattern matrices are relative to the space of the content that uses them, so while the form
  // runs the base matrix is the form's CTM. fillTilingPattern reads it from here.
  double outerBase[6];
  for (int i = 0; i < 6; ++i) {
    outerBase[i] = baseMatrix_[i];
    baseMatrix_[i] = state_->ctm[i];
  }

  runContent(str, false, ref);
  // Saves the form's content left open end with the form.
  while (state_ != formState && state_->hasSaves()) popGraphicsState();
  restoreFloor_ = outerFloor;

  // The group is closed while the form's own state is current, after any saves the content left
  // open have been popped.
  if (group) out_->endTransparencyGroup(state_);

  for (int i = 0; i < 6; ++i) baseMatrix_[i] = outerBase[i];
  parser_ = outerParser;

  popGraphicsState();
  popResources();

  // state_ is the outer state again here, so the group is composited with the blend mode and
  // opacity that were in force around the form. A soft mask is only installed, not painted, even
  // though its caller passes transpGroup as true too.
  if (softMask) {
    out_->setSoftMask(state_, bbox, alpha, transferFunc, backdrop);
  } else if (transpGroup) {
    out_->paintTransparencyGroup(state_, bbox);
  }
}

//------------------------------------------------------------------------
// Tiling patterns
//------------------------------------------------------------------------

namespace {

// More cells than this in one fill are not drawn.
constexpr double maxTilingCells = 1 << 20;

// The most decoded bytes of a cell's content held to be replayed.
constexpr size_t maxReplayedCellBytes = size_t(1) << 26;

}  // namespace

// Gathers the decoded content of a cell and returns true only if all of it was read. On false, out
// is empty and its memory is released, so the caller never replays a partial cell. An empty stream
// counts as whole.
bool ContentInterpreter::decodeCellContent(PdfObject *content, std::vector<uint8_t> *out) {
  if (!content->isStream()) return false;
  ContentWorkBudget *work = budget();
  Stream *str = content->getStream();
  str->reset();
  uint8_t chunk[16384];
  bool whole = true;
  for (;;) {
    int n = str->readBlock(chunk, sizeof chunk);
    if (n <= 0) break;
    // Content too large to hold is decoded again for each cell instead; the
    // decoding spends the page's budget either way.
    if (out->size() + n > maxReplayedCellBytes || !work->spendBytes(n) || !countBlockWork(this)) {
      whole = false;
      break;
    }
    out->insert(out->end(), chunk, chunk + n);
  }
  str->close();
  if (!whole) {
    out->clear();
    out->shrink_to_fit();
  }
  return whole;
}

// Paints the current path with a pattern by clipping to the path, or to its stroke, and drawing
// every cell that can touch the clip box. The colour space on the painted side must already be a
// Pattern space, as the cast below is unchecked. Failures before the push simply return; after it,
// all paths run on to the pop and the restored path.
void ContentInterpreter::fillTilingPattern(GfxTilingPattern *pattern, bool stroke, bool eo) {
  // Steps of 0 or non-finite, or a cell without area, cannot be tiled.
  if (pattern->isDegenerate()) return;
  GfxPatternColorSpace *patternSpace = static_cast<GfxPatternColorSpace *>(
      stroke ? state_->strokeColorSpace : state_->fillColorSpace);

  double ictm[6];
  if (!invertMatrix(state_->ctm, ictm)) return;
  const double *p = pattern->getMatrix();
  const double *b = baseMatrix_;
  double m1[6], m[6];
  // m1 takes pattern space to device space through the base matrix, not the CTM, so a cm in the
  // content does not move the pattern. Multiplying by the inverse CTM gives m, which drawForm can
  // concatenate onto the current CTM to land in the same place. imb goes back from device to
  // pattern space.
  multiplyMatrix(p, b, m1);
  multiplyMatrix(m1, ictm, m);
  double imb[6];
  if (!invertMatrix(m1, imb)) return;
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(m[i]) || !std::isfinite(imb[i])) return;
  }

  // The path is used up as the clip and then cleared, but the caller may still need it, for
  // example to stroke after filling, so a copy is put back at the end.
  std::unique_ptr<GraphicsPath> savedPath(state_->path->copy());
  pushGraphicsState();

  GfxColorSpace *under = patternSpace->getUnder();
  if (pattern->getPaintType() == 2 && under) {
    // An uncoloured cell paints in the colour given with the pattern: the
    // stroke colour when stroking, else the fill colour.
    GfxFixedColor color = stroke ? state_->strokeColor : state_->fillColor;
    state_->setFillColorSpace(under->copy());
    out_->updateFillColorSpace(state_);
    state_->setStrokeColorSpace(under->copy());
    out_->updateStrokeColorSpace(state_);
    state_->fillColor = color;
    state_->strokeColor = color;
  } else {
    state_->setFillColorSpace(new GfxDeviceGrayColorSpace());
    out_->updateFillColorSpace(state_);
    state_->setStrokeColorSpace(new GfxDeviceGrayColorSpace());
    out_->updateStrokeColorSpace(state_);
  }
  state_->setFillPattern(nullptr);
  out_->updateFillColor(state_);
  state_->setStrokePattern(nullptr);
  out_->updateStrokeColor(state_);

  // A stroke must keep its line width until the clip has been made from it. A fill has no use for
  // the width, so it can be reset first.
  if (stroke) {
    state_->clipToStrokeBox();
    out_->clipToStrokePath(state_);
  } else {
    state_->lineWidth = 0;
    out_->updateLineWidth(state_);
    state_->clipToPathBox();
    if (eo) {
      out_->eoClip(state_);
    } else {
      out_->clip(state_);
    }
  }
  state_->clearPath();

  // An empty clip box means nothing could show, so no cells are computed.
  if (state_->clipXMin <= state_->clipXMax && state_->clipYMin <= state_->clipYMax) {
    // All four corners are taken back to pattern space, since under rotation or skew any of them
    // can be the extreme one.
    double cx[4] = {state_->clipXMin, state_->clipXMin, state_->clipXMax, state_->clipXMax};
    double cy[4] = {state_->clipYMin, state_->clipYMax, state_->clipYMin, state_->clipYMax};
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    for (int i = 0; i < 4; ++i) {
      double tx = imb[0] * cx[i] + imb[2] * cy[i] + imb[4];
      double ty = imb[1] * cx[i] + imb[3] * cy[i] + imb[5];
      if (i == 0 || tx < xMin) xMin = tx;
      if (i == 0 || tx > xMax) xMax = tx;
      if (i == 0 || ty < yMin) yMin = ty;
      if (i == 0 || ty > yMax) yMax = ty;
    }
    const double *bbox = pattern->getBBox();
    // Negative steps give the same grid of cells, as the indices run over both signs.
    double xStep = std::fabs(pattern->getXStep()), yStep = std::fabs(pattern->getYStep());
    // Cell i spans bbox[0] + i * xStep to bbox[2] + i * xStep, and the upper bound is exclusive.
    // With a box from 0 to 10, a step of 10 and a clip from 25 to 47, fx0 is ceil(1.5) = 2 and fx1
    // is floor(4.7) + 1 = 5, so cells 2, 3 and 4 cover 20 to 50. A box wider than the step brings
    // in extra cells whose edges overlap.
    double fx0 = std::ceil((xMin - bbox[2]) / xStep),
           fx1 = std::floor((xMax - bbox[0]) / xStep) + 1;
    double fy0 = std::ceil((yMin - bbox[3]) / yStep),
           fy1 = std::floor((yMax - bbox[1]) / yStep) + 1;
    // A range that is not finite, or too many cells, skips the fill.
    bool drawable = std::isfinite(fx0) && std::isfinite(fx1) && std::isfinite(fy0) &&
                    std::isfinite(fy1) && fx0 > -2147483647.0 && fx1 < 2147483647.0 &&
                    fy0 > -2147483647.0 && fy1 < 2147483647.0;
    // The count is taken in doubles before the conversion to int, which would be undefined for
    // values out of range. 1024 by 1024 cells are just allowed.
    drawable = drawable && (fx1 - fx0) * (fy1 - fy0) <= maxTilingCells;
    if (drawable) {
      int xi0 = static_cast<int>(fx0), xi1 = static_cast<int>(fx1);
      int yi0 = static_cast<int>(fy0), yi1 = static_cast<int>(fy1);
      // A device that tiles on its own may still leave a fill to the
      // interpreter, which then draws each cell.
      bool drawnByDevice =
          out_->wantsTilingPatternFill() &&
          out_->tilingPatternFill(state_, pattern->getContentStream(), pattern->getPaintType(),
                                  pattern->getResourceDict(), m, bbox, xi0, yi0, xi1, yi1, xStep,
                                  yStep);
      if (!drawnByDevice) {
        bool aa = out_->getVectorAntialias();
        // Antialiased clip edges of neighbouring cells would blend with the background and show as
        // seams. It is switched back on below only if it was on.
        if (aa) out_->setVectorAntialias(false);
        // Many cells replay the content decoded once, rather than decoding
        // the stream again for every cell.
        std::vector<uint8_t> decoded;
        ScopedPdfObject replay;
        PdfObject *content = pattern->getContentStream();
        // A single cell gains nothing from a held copy. If decoding fails or is too large, content
        // still points to the original stream.
        if (static_cast<int64_t>(xi1 - xi0) * (yi1 - yi0) > 1 &&
            decodeCellContent(content, &decoded)) {
          PdfObject noDict;
          noDict.initNull();
          // The stream reads the bytes in decoded, which is declared before replay and therefore
          // destroyed after it. The dictionary can be null because resources, box and matrix are
          // passed to drawForm separately.
          replay.initStream(new MemStream(reinterpret_cast<const char *>(decoded.data()), 0,
                                          static_cast<uint32_t>(decoded.size()), &noDict));
          content = &replay;
        }
        for (int yi = yi0; yi < yi1 && !aborted_ && !budget()->spent(); ++yi) {
          for (int xi = xi0; xi < xi1 && countWork(); ++xi) {
            // The cell offset is made in pattern space and carried through m. With m scaling by 2
            // and moving by 5, cell 3 at a step of 10 has x = 30 and lands at 30 * 2 + 5 = 65.
            double x = xi * xStep, y = yi * yStep;
            double cellMatrix[6] = {
                m[0], m[1], m[2], m[3], x * m[0] + y * m[2] + m[4], x * m[1] + y * m[3] + m[5]};
            drawForm(content, pattern->getResourceDict(), cellMatrix, bbox, false, false, nullptr,
                     false, false, false, nullptr, nullptr, nullptr, pattern->getContentRef());
          }
        }
        if (aa) out_->setVectorAntialias(true);
      }
    }
  }

  popGraphicsState();
  state_->setPath(savedPath.release());
}

//------------------------------------------------------------------------
// Annotation appearances
//------------------------------------------------------------------------

namespace {

double signOf(double x) {
  return x > 0 ? 1 : x < 0 ? -1 : 0;
}

// A border colour component as 16.16, kept within 0 .. 1 (an absent colour,
// -1, gives black).
int borderComponent(double x) {
  return gfxClampFixed(gfxDoubleToFixed(x));
}

}  // namespace

// Fits an annotation's rectangle into current user space, draws the appearance scaled to it, then
// strokes a border for links. The rectangle goes to device space through the base matrix and back
// through the inverse CTM, so both may differ. The state is not pushed here: changes to the CTM,
// stroke colour, line width and dash remain after the call.
void ContentInterpreter::drawAnnotationAppearance(PdfObject *appearance, Annot *annot) {
  // An annotation marked as hidden optional content is not drawn at all,
  // neither its appearance nor its border.
  const PdfObject *annotOC = annot->getOptionalContent();
  if (!annotOC->isNull() && ocContentHidden(annotOC)) return;
  double x1 = annot->getXMin(), y1 = annot->getYMin();
  double x2 = annot->getXMax(), y2 = annot->getYMax();
  double w = x2 - x1, h = y2 - y1;
  double *c = state_->ctm;

  // Turns the CTM upright in place. A half turn only flips signs. For a quarter turn the
  // rectangle's sides are swapped as well, because the base matrix still turns: a 100 by 20
  // rectangle becomes 20 by 100 here and comes out 100 wide and 20 high on the device.
  if (annot->isNoRotate()) {
    if (c[0] < 0) {
      c[0] = -c[0];
      c[3] = -c[3];
    } else if (c[1] != 0) {
      c[0] = std::fabs(c[1]);
      c[3] = -std::fabs(c[2]);
      c[1] = 0;
      c[2] = 0;
      x2 = x1 + h;
      y2 = y1 + w;
    }
  }

  // A singular or non-finite CTM has no user space to fit the annotation
  // into: nothing is drawn.
  double det = c[0] * c[3] - c[1] * c[2];
  double ictm[6];
  if (det == 0 || !std::isfinite(det) || !invertMatrix(c, ictm)) return;
  double d = 1 / det;

  const double *base = baseMatrix_;
  double devX0, devY0, devX1, devY1;
  transformPoint(base, x1, y1, &devX0, &devY0);
  // d below 1 means the page is magnified. The rectangle then keeps its size in device units,
  // anchored at its first corner: at a scale of 2, d is 0.25 and a width of 100 covers 100 units
  // instead of 200. Below that magnification it scales with the page.
  if (annot->isNoZoom() && std::fabs(d) < 1) {
    devX1 = devX0 + signOf(c[0]) * w + signOf(c[2]) * h;
    devY1 = devY0 + signOf(c[1]) * w + signOf(c[3]) * h;
  } else {
    transformPoint(base, x2, y2, &devX1, &devY1);
  }
  double ax0, ay0, ax1, ay1;
  transformPoint(ictm, devX0, devY0, &ax0, &ay0);
  transformPoint(ictm, devX1, devY1, &ax1, &ay1);
  // A flipping matrix can exchange the corners, and the scale factors below need them in ascending
  // order.
  if (ax0 > ax1) std::swap(ax0, ax1);
  if (ay0 > ay1) std::swap(ay0, ay1);

  if (appearance->isStream()) {
    PdfDictionary *dict = appearance->getStream()->getDictionary();
    double bbox[4], matrix[6];
    ScopedPdfObject resources;
    resources.initNull();
    if (!dict || !readFormGeometry(dict, bbox, matrix, &resources)) {
      resources.free();
      return;
    }

    double fx0 = bbox[0] * matrix[0] + bbox[1] * matrix[2] + matrix[4];
    double fy0 = bbox[0] * matrix[1] + bbox[1] * matrix[3] + matrix[5];
    double fx1 = bbox[2] * matrix[0] + bbox[3] * matrix[2] + matrix[4];
    double fy1 = bbox[2] * matrix[1] + bbox[3] * matrix[3] + matrix[5];
    if (fx0 > fx1) std::swap(fx0, fx1);
    if (fy0 > fy1) std::swap(fy0, fy1);
    // A box of no width or height keeps its scale at 1, which avoids dividing by zero.
    double sx = fx1 == fx0 ? 1 : (ax1 - ax0) / (fx1 - fx0);
    double sy = fy1 == fy0 ? 1 : (ay1 - ay0) / (fy1 - fy0);
    // The form's own matrix followed by a scale and shift that bring its box onto the rectangle.
    // With a box from 0 to 50, a matrix offset of 10 and a rectangle from 100 to 200, fx0 is 10
    // and sx is 100 / 50 = 2; the new offset is (10 - 10) * 2 + 100 = 100, so 50 maps to 200.
    double formMatrix[6] = {matrix[0] * sx,
                            matrix[1] * sy,
                            matrix[2] * sx,
                            matrix[3] * sy,
                            (matrix[4] - fx0) * sx + ax0,
                            (matrix[5] - fy0) * sy + ay0};
    // An appearance marked as hidden optional content is not drawn.
    ScopedPdfObject oc;
    if (dict->lookupNF("OC", &oc)->isNull() || !ocContentHidden(&oc))
      drawForm(appearance, resources.isDict() ? resources.getDict() : nullptr, formMatrix, bbox,
               false, false, nullptr, false, false, false, nullptr, nullptr, annot);
    resources.free();
  }

  AnnotBorder *border = annot->getBorder();
  // Only links with a positive border width go on; writing the test as a negation also rejects
  // NaN.
  if (!annot->getSubtype() || annot->getSubtype()->getType() != annotLink || !border ||
      !(border->width > 0)) {
    return;
  }
  if (!state_->strokeColorSpace || state_->strokeColorSpace->kind() != gfxCSDeviceRGB) {
    state_->setStrokePattern(nullptr);
    state_->setStrokeColorSpace(new GfxDeviceRGBColorSpace());
    out_->updateStrokeColorSpace(state_);
  }
  state_->strokeColor.c[0] = borderComponent(border->r);
  state_->strokeColor.c[1] = borderComponent(border->g);
  state_->strokeColor.c[2] = borderComponent(border->b);
  out_->updateStrokeColor(state_);

  // Measures how long a base unit is in current user space by sending the vector (1, 1) through
  // both matrices; offsets are left out, as only length counts. With a base scale of 2 and a CTM
  // scale of 4 it becomes (0.5, 0.5), the scale is 0.5, and a border width of 3 becomes 1.5.
  double sumX = base[0] + base[2], sumY = base[1] + base[3];
  double x = sumX * ictm[0] + sumY * ictm[2];
  double y = sumX * ictm[1] + sumY * ictm[3];
  double scale = std::sqrt(0.5 * (x * x + y * y));
  state_->lineWidth = scale * border->width;
  out_->updateLineWidth(state_);
  if (border->style == annotBorderDashed && border->dashLength > 0 && border->dash) {
    // The dash lengths need the same scaling as the width. They go into a new array, leaving the
    // annotation's own values intact for the next drawing.
    double *dash = static_cast<double *>(gAllocArray(border->dashLength, sizeof(double)));
    for (int i = 0; i < border->dashLength; ++i) dash[i] = border->dash[i] * scale;
    state_->setLineDash(dash, border->dashLength, 0);
    out_->updateLineDash(state_);
  }

  state_->clearPath();
  double yA = out_->isUpsideDown() ? ay1 : ay0;
  double yB = out_->isUpsideDown() ? ay0 : ay1;
  GraphicsPath *path = state_->path;
  path->moveTo(ax0, yA);
  path->lineTo(ax1, yA);
  state_->curX = ax1;
  state_->curY = yA;
  // An underlined border consists of the single segment already added; other styles complete the
  // rectangle.
  if (border->style != annotBorderUnderlined) {
    path->lineTo(ax1, yB);
    path->lineTo(ax0, yB);
    state_->closePath();
  }
  out_->stroke(state_);
}
