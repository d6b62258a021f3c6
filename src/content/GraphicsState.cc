/*
 * Holds the drawing parameters that page content changes, and maps user space to device space
 * through ctm. pushCopy and popRestore form a stack linked by saved: the returned state is the
 * current one, and the single path object moves along with it. Setters take ownership of the
 * colour spaces, patterns, functions, dash array and path they are given and free what they
 * replace. The clip is a device-space rectangle, which the clipping methods only shrink.
 */
#include "content/GraphicsState.h"

#include <cmath>
#include <cstring>

#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "content/GfxPattern.h"
#include "content/GraphicsPath.h"
#include "pdf/PdfObject.h"
#include "util/GMem.h"
#include "util/Matrix.h"

namespace {

struct BlendModeName {
  const char *name;
  GfxBlendMode mode;
};

const BlendModeName BlendModeTable[] = {
    {"Normal", gfxBlendNormal},         {"Compatible", gfxBlendNormal},
    {"Multiply", gfxBlendMultiply},     {"Screen", gfxBlendScreen},
    {"Overlay", gfxBlendOverlay},       {"Darken", gfxBlendDarken},
    {"Lighten", gfxBlendLighten},       {"ColorDodge", gfxBlendColorDodge},
    {"ColorBurn", gfxBlendColorBurn},   {"HardLight", gfxBlendHardLight},
    {"SoftLight", gfxBlendSoftLight},   {"Difference", gfxBlendDifference},
    {"Exclusion", gfxBlendExclusion},   {"Hue", gfxBlendHue},
    {"Saturation", gfxBlendSaturation}, {"Color", gfxBlendColor},
    {"Luminosity", gfxBlendLuminosity},
};

bool lookupBlendMode(const char *name, GfxBlendMode *mode) {
  for (const BlendModeName &entry : BlendModeTable) {
    if (!strcmp(entry.name, name)) {
      *mode = entry.mode;
      return true;
    }
  }
  return false;
}

constexpr double matrixLimit = 1e10;

}  // namespace

GraphicsState::GraphicsState(double hDpi, double vDpi, const double *pageBox, int rotation,
                             bool upsideDown) {
  clearParts();
  saved = nullptr;
  PartsGuard guard{this};
  hDPI = hDpi;
  vDPI = vDpi;
  rotate = rotation;
  px1 = pageBox[0];
  py1 = pageBox[1];
  px2 = pageBox[2];
  py2 = pageBox[3];
  double kx = hDPI / 72.0;
  double ky = vDPI / 72.0;
  // Each case turns the axes, then shifts the page box so that one corner lands on the device
  // origin. For 90 degrees with upsideDown, a box of 0 0 612 792 and factors of 1, ctm is [0 1 1 0
  // 0 0]: the point (612, 0) goes to (0, 612), and the page becomes 792 wide and 612 high. Any
  // other rotation value counts as unrotated.
  if (rotate == 90) {
    ctm[0] = 0;
    ctm[1] = upsideDown ? ky : -ky;
    ctm[2] = kx;
    ctm[3] = 0;
    ctm[4] = -kx * py1;
    ctm[5] = ky * (upsideDown ? -px1 : px2);
    pageWidth = kx * (py2 - py1);
    pageHeight = ky * (px2 - px1);
  } else if (rotate == 180) {
    ctm[0] = -kx;
    ctm[1] = 0;
    ctm[2] = 0;
    ctm[3] = upsideDown ? ky : -ky;
    ctm[4] = kx * px2;
    ctm[5] = ky * (upsideDown ? -py1 : py2);
    pageWidth = kx * (px2 - px1);
    pageHeight = ky * (py2 - py1);
  } else if (rotate == 270) {
    ctm[0] = 0;
    ctm[1] = upsideDown ? -ky : ky;
    ctm[2] = -kx;
    ctm[3] = 0;
    ctm[4] = kx * py2;
    ctm[5] = ky * (upsideDown ? px2 : -px1);
    pageWidth = kx * (py2 - py1);
    pageHeight = ky * (px2 - px1);
  } else {
    ctm[0] = kx;
    ctm[1] = 0;
    ctm[2] = 0;
    ctm[3] = upsideDown ? -ky : ky;
    ctm[4] = -kx * px1;
    ctm[5] = ky * (upsideDown ? py2 : -py1);
    pageWidth = kx * (px2 - px1);
    pageHeight = ky * (py2 - py1);
  }

  fillColorSpace = new GfxDeviceGrayColorSpace();
  strokeColorSpace = new GfxDeviceGrayColorSpace();
  memset(&fillColor, 0, sizeof(fillColor));
  memset(&strokeColor, 0, sizeof(strokeColor));
  fillPattern = nullptr;
  strokePattern = nullptr;
  blendMode = gfxBlendNormal;
  fillOpacity = strokeOpacity = 1;
  fillOverprint = strokeOverprint = 0;
  for (Function *&f : transfer) f = nullptr;

  lineWidth = 1;
  lineDash = nullptr;
  lineDashLength = 0;
  lineDashStart = 0;
  flatness = 1;
  lineJoin = 0;
  lineCap = 0;
  miterLimit = 10;
  strokeAdjust = 0;

  font = nullptr;
  fontSize = 0;
  textMatrix[0] = 1;
  textMatrix[1] = 0;
  textMatrix[2] = 0;
  textMatrix[3] = 1;
  textMatrix[4] = 0;
  textMatrix[5] = 0;
  charSpacing = wordSpacing = 0;
  horizScaling = 1;
  leading = rise = 0;
  renderMode = 0;

  path = new GraphicsPath();
  curX = curY = 0;
  lineX = lineY = 0;

  clipXMin = 0;
  clipYMin = 0;
  clipXMax = pageWidth;
  clipYMax = pageHeight;

  saved = nullptr;
  guard.done = true;
}

GraphicsState::GraphicsState(const GraphicsState &other, bool copyPath) {
  // Plain fields first; every owned part is replaced below.
  memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(GraphicsState));
  // memcpy also took the pointers to parts the other state owns; they are dropped before the guard
  // exists, or a throw below would delete them.
  clearParts();
  saved = nullptr;
  PartsGuard guard{this};
  fillColorSpace = other.fillColorSpace ? other.fillColorSpace->copy() : nullptr;
  strokeColorSpace = other.strokeColorSpace ? other.strokeColorSpace->copy() : nullptr;
  fillPattern = other.fillPattern ? other.fillPattern->copy() : nullptr;
  strokePattern = other.strokePattern ? other.strokePattern->copy() : nullptr;
  for (int i = 0; i < 4; ++i) transfer[i] = other.transfer[i] ? other.transfer[i]->copy() : nullptr;
  if (lineDashLength > 0 && other.lineDash) {
    lineDash = static_cast<double *>(gAllocArray(lineDashLength, sizeof(double)));
    memcpy(lineDash, other.lineDash, lineDashLength * sizeof(double));
  } else {
    lineDash = nullptr;
    lineDashLength = 0;
  }
  // Without copyPath the path is shared, for pushCopy to hand over: it is
  // set last, so that the guard never deletes the other state's path.
  path = copyPath ? (other.path ? other.path->copy() : new GraphicsPath()) : other.path;
  saved = nullptr;
  guard.done = true;
}

void GraphicsState::clearParts() {
  fillColorSpace = strokeColorSpace = nullptr;
  fillPattern = strokePattern = nullptr;
  for (Function *&f : transfer) f = nullptr;
  lineDash = nullptr;
  path = nullptr;
}

void GraphicsState::deleteParts() {
  delete fillColorSpace;
  delete strokeColorSpace;
  delete fillPattern;
  delete strokePattern;
  for (Function *f : transfer) delete f;
  gFree(lineDash);
  delete path;
  clearParts();
}

GraphicsState::~GraphicsState() {
  deleteParts();
  // The chain can be as long as the content's q operators: unlink it state
  // by state instead of recursing.
  GraphicsState *s = saved;
  saved = nullptr;
  while (s) {
    GraphicsState *next = s->saved;
    s->saved = nullptr;
    delete s;
    s = next;
  }
}

// The caller must go on with the returned state. Until popRestore, this one has a null path and
// must not be used for path work.
GraphicsState *GraphicsState::pushCopy() {
  GraphicsState *s = new GraphicsState(*this, false);
  s->saved = this;
  // The copy owns the path now; this state gets it back on popRestore.
  path = nullptr;
  return s;
}

GraphicsState *GraphicsState::popRestore() {
  if (!saved) return this;
  GraphicsState *old = saved;
  // The path and the current point outlive the restore: whatever was built since pushCopy goes
  // back to the older state, while colours, matrix and clip return to the saved values.
  delete old->path;
  old->path = path;
  old->curX = curX;
  old->curY = curY;
  old->lineX = lineX;
  old->lineY = lineY;
  // Cleared so that deleting this state frees neither the path just handed over nor the chain
  // below it.
  path = nullptr;
  saved = nullptr;
  delete this;
  return old;
}

// Passing the space already held does nothing, as deleting it would leave a dangling pointer.
// fillColor is not touched, so the caller must set a colour that fits the new space.
void GraphicsState::setFillColorSpace(GfxColorSpace *cs) {
  if (cs == fillColorSpace) return;
  delete fillColorSpace;
  fillColorSpace = cs;
}

void GraphicsState::setStrokeColorSpace(GfxColorSpace *cs) {
  if (cs == strokeColorSpace) return;
  delete strokeColorSpace;
  strokeColorSpace = cs;
}

void GraphicsState::setFillPattern(GfxPattern *p) {
  if (p == fillPattern) return;
  delete fillPattern;
  fillPattern = p;
}

void GraphicsState::setStrokePattern(GfxPattern *p) {
  if (p == strokePattern) return;
  delete strokePattern;
  strokePattern = p;
}

void GraphicsState::setTransfer(Function **funcs) {
  for (int i = 0; i < 4; ++i) {
    // A slot given its own function again keeps it. Non-null entries must be separate objects,
    // because deleteParts deletes each slot.
    if (transfer[i] != funcs[i]) delete transfer[i];
    transfer[i] = funcs[i];
  }
}

void GraphicsState::setLineDash(double *dash, int length, double start) {
  if (dash != lineDash) gFree(lineDash);
  lineDash = dash;
  lineDashLength = dash ? length : 0;
  lineDashStart = start;
}

void GraphicsState::setPath(GraphicsPath *p) {
  if (p == path) return;
  delete path;
  path = p;
}

void GraphicsState::clearPath() {
  GraphicsPath *empty = new GraphicsPath();
  delete path;
  path = empty;
}

void GraphicsState::closePath() {
  path->closePath();
  curX = path->getLastX();
  curY = path->getLastY();
}

void GraphicsState::clampMatrix() {
  for (double &v : ctm) {
    if (v > matrixLimit) {
      v = matrixLimit;
    } else if (v < -matrixLimit) {
      v = -matrixLimit;
    }
  }
}

void GraphicsState::setMatrix(double a, double b, double c, double d, double e, double f) {
  ctm[0] = a;
  ctm[1] = b;
  ctm[2] = c;
  ctm[3] = d;
  ctm[4] = e;
  ctm[5] = f;
  clampMatrix();
}

void GraphicsState::concatMatrix(double a, double b, double c, double d, double e, double f) {
  const double m[6] = {a, b, c, d, e, f};
  multiplyMatrix(m, ctm, ctm);
  clampMatrix();
}

void GraphicsState::translateMatrix(double dx, double dy) {
  // Moves in device space, after ctm. The clip shifts along to cover the same user-space area:
  // with dx = -100, 0 to 600 becomes -100 to 500.
  ctm[4] += dx;
  clipXMin += dx;
  clipXMax += dx;
  ctm[5] += dy;
  clipYMin += dy;
  clipYMax += dy;
}

void GraphicsState::textShift(double tx, double ty) {
  // A displacement, so entries 4 and 5 of the text matrix stay out. With a scale of 2, tx = 5
  // moves curX by 10.
  curX += textMatrix[0] * tx + textMatrix[2] * ty;
  curY += textMatrix[1] * tx + textMatrix[3] * ty;
}

void GraphicsState::shiftCurrentPoint(double dx, double dy) {
  curX += dx;
  curY += dy;
}

// Control points count like the others; a Bezier curve stays inside the hull of its control
// points, so the box holds the whole curve but may be larger. An empty path, or one with just a
// pending move, gives all zeros.
void GraphicsState::pathBox(double *xMin, double *yMin, double *xMax, double *yMax) const {
  bool first = true;
  *xMin = *yMin = *xMax = *yMax = 0;
  for (int i = 0; i < path->n_; ++i) {
    const GraphicsSubpath *sub = path->subpaths_[i];
    for (int j = 0; j < sub->n_; ++j) {
      double x, y;
      transform(sub->x_[j], sub->y_[j], &x, &y);
      if (first) {
        *xMin = *xMax = x;
        *yMin = *yMax = y;
        first = false;
        continue;
      }
      if (x < *xMin) *xMin = x;
      if (x > *xMax) *xMax = x;
      if (y < *yMin) *yMin = y;
      if (y > *yMax) *yMax = y;
    }
  }
}

// Takes the tighter value on each edge. A box outside the clip leaves min above max: 0 to 100 cut
// by 150 to 200 gives 150 to 100.
void GraphicsState::intersectClip(double xMin, double yMin, double xMax, double yMax) {
  if (xMin > clipXMin) clipXMin = xMin;
  if (yMin > clipYMin) clipYMin = yMin;
  if (xMax < clipXMax) clipXMax = xMax;
  if (yMax < clipYMax) clipYMax = yMax;
}

void GraphicsState::clipToPathBox() {
  double xMin, yMin, xMax, yMax;
  pathBox(&xMin, &yMin, &xMax, &yMax);
  intersectClip(xMin, yMin, xMax, yMax);
}

void GraphicsState::clipToStrokeBox() {
  double xMin, yMin, xMax, yMax;
  pathBox(&xMin, &yMin, &xMax, &yMax);
  // Half the line width in device units, using the larger of the two ctm terms that feed each
  // axis: a width of 3 under a scale of 2 widens the box by 3 on each side.
  double dx = std::fmax(std::fabs(ctm[0]), std::fabs(ctm[2])) * lineWidth / 2;
  double dy = std::fmax(std::fabs(ctm[1]), std::fabs(ctm[3])) * lineWidth / 2;
  intersectClip(xMin - dx, yMin - dy, xMax + dx, yMax + dy);
}

void GraphicsState::userClipBox(double *xMin, double *yMin, double *xMax, double *yMax) const {
  double ictm[6];
  if (!invertMatrix(ctm, ictm)) {
    *xMin = *yMin = *xMax = *yMax = 0;
    return;
  }
  const double cx[4] = {clipXMin, clipXMin, clipXMax, clipXMax};
  const double cy[4] = {clipYMin, clipYMax, clipYMin, clipYMax};
  // All four corners are needed, since under rotation or skew any of them may be an extreme.
  for (int i = 0; i < 4; ++i) {
    double x, y;
    transformPoint(ictm, cx[i], cy[i], &x, &y);
    if (i == 0 || x < *xMin) *xMin = x;
    if (i == 0 || x > *xMax) *xMax = x;
    if (i == 0 || y < *yMin) *yMin = y;
    if (i == 0 || y > *yMax) *yMax = y;
  }
}

double GraphicsState::transformedLineWidth(double w) const {
  // Measures how ctm stretches the diagonal (1, 1) and divides by that diagonal's own length, the
  // root of 2: a scale of 2 gives sqrt((4 + 4) * 0.5) = 2.
  double x = ctm[0] + ctm[2];
  double y = ctm[1] + ctm[3];
  return std::sqrt((x * x + y * y) * 0.5) * w;
}

double GraphicsState::transformedFontSize() const {
  // Follows a vertical vector of length fontSize through the text matrix and ctm and returns its
  // length, so the sign of the size is lost: 12 under a scale of 2 gives 24.
  double x1 = fontSize * textMatrix[2];
  double y1 = fontSize * textMatrix[3];
  double x2 = ctm[0] * x1 + ctm[2] * y1;
  double y2 = ctm[1] * x1 + ctm[3] * y1;
  return std::sqrt(x2 * x2 + y2 * y2);
}

// The text matrix times ctm, without either translation, scaled by fontSize. A negative size keeps
// its sign here, and horizScaling is not included.
void GraphicsState::fontTransform(double *m11, double *m12, double *m21, double *m22) const {
  *m11 = (textMatrix[0] * ctm[0] + textMatrix[1] * ctm[2]) * fontSize;
  *m12 = (textMatrix[0] * ctm[1] + textMatrix[1] * ctm[3]) * fontSize;
  *m21 = (textMatrix[2] * ctm[0] + textMatrix[3] * ctm[2]) * fontSize;
  *m22 = (textMatrix[2] * ctm[1] + textMatrix[3] * ctm[3]) * fontSize;
}

void GraphicsState::getFillRGB(GfxFixedRGB *rgb) const {
  fillColorSpace->toRGB(&fillColor, rgb);
}

void GraphicsState::getStrokeRGB(GfxFixedRGB *rgb) const {
  strokeColorSpace->toRGB(&strokeColor, rgb);
}

bool GraphicsState::parseBlendMode(PdfObject *obj, GfxBlendMode *mode) {
  // A lone unknown name fails and leaves *mode alone, while a list is searched for the first known
  // one: [/X /Multiply] gives Multiply. An entry that is not a name fails unless a known name came
  // before it.
  if (obj->isName()) return lookupBlendMode(obj->getName(), mode);
  if (!obj->isArray()) return false;
  for (int i = 0; i < obj->arrayGetLength(); ++i) {
    ScopedPdfObject elem;
    obj->arrayGet(i, &elem);
    if (!elem.isName()) {
      elem.free();
      return false;
    }
    bool found = lookupBlendMode(elem.getName(), mode);
    elem.free();
    if (found) return true;
  }
  *mode = gfxBlendNormal;
  // An empty list, or one with no known name, succeeds as Normal.
  return true;
}
