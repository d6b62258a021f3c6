/*
 * Checks the drawing state: the matrix and page size made from a page box, resolution and
 * rotation, later matrix changes, the chain of saved states, copying, clip boxes and blend mode
 * names. pushCopy and popRestore both return the state to go on with, so a caller must replace its
 * pointer with the result. Deleting the current state also deletes those saved beneath it. A
 * matrix has six entries a to f, mapping (x, y) to (a*x + c*y + e, b*x + d*y + f).
 */
#include "content/GraphicsState.h"

#include <gtest/gtest.h>

#include <cstring>

#include "content/GfxColorSpace.h"
#include "content/GraphicsPath.h"
#include "pdf/PdfObject.h"
#include "util/GMem.h"

namespace {

// Checks as many entries as want lists, so m must hold at least that many.
void expectMatrix(const double *m, std::initializer_list<double> want) {
  int i = 0;
  for (double w : want) {
    EXPECT_DOUBLE_EQ(m[i], w) << "entry " << i;
    ++i;
  }
}

TEST(GraphicsStateTest, InitialMatrixPerRotation) {
  struct Case {
    int rotate;
    bool upsideDown;
    double dpi;
    double box[4];
    std::initializer_list<double> ctm;
    double pageWidth, pageHeight;
  } cases[] = {
      {0, false, 72, {0, 0, 612, 792}, {1, 0, 0, 1, 0, 0}, 612, 792},
      {0, true, 144, {0, 0, 100, 200}, {2, 0, 0, -2, 0, 400}, 200, 400},
      {90, false, 72, {0, 0, 612, 792}, {0, -1, 1, 0, 0, 612}, 792, 612},
      {90, true, 72, {10, 20, 110, 220}, {0, 1, 1, 0, -20, -10}, 200, 100},
      {180, true, 72, {0, 0, 100, 200}, {-1, 0, 0, 1, 100, 0}, 100, 200},
      {180, false, 72, {0, 0, 100, 200}, {-1, 0, 0, -1, 100, 200}, 100, 200},
      {270, true, 72, {0, 0, 100, 200}, {0, -1, -1, 0, 200, 100}, 200, 100},
      {270, false, 72, {0, 0, 100, 200}, {0, 1, -1, 0, 200, 0}, 200, 100},
      {45, false, 72, {0, 0, 612, 792}, {1, 0, 0, 1, 0, 0}, 612, 792},  // counts as 0
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rotate);
    // The matrix must bring the page box to the origin. For box 10 20 110 220 turned by 90 with
    // upsideDown set, (10, 20) maps to (20 - 20, 10 - 10) = (0, 0) and (110, 220) to (200, 100),
    // which is the page size with width and height exchanged.
    GraphicsState state(c.dpi, c.dpi, c.box, c.rotate, c.upsideDown);
    expectMatrix(state.ctm, c.ctm);
    EXPECT_DOUBLE_EQ(state.pageWidth, c.pageWidth);
    EXPECT_DOUBLE_EQ(state.pageHeight, c.pageHeight);
    EXPECT_EQ(state.clipXMin, 0);
    EXPECT_EQ(state.clipYMin, 0);
    // The clip box starts as the whole page in device units, so it follows the resolution and the
    // rotation.
    EXPECT_DOUBLE_EQ(state.clipXMax, c.pageWidth);
    EXPECT_DOUBLE_EQ(state.clipYMax, c.pageHeight);
  }
}

TEST(GraphicsStateTest, Defaults) {
  double box[4] = {0, 0, 612, 792};
  GraphicsState state(72, 72, box, 0, true);
  EXPECT_EQ(state.fillColorSpace->kind(), gfxCSDeviceGray);
  EXPECT_EQ(state.strokeColorSpace->kind(), gfxCSDeviceGray);
  EXPECT_EQ(state.fillColor.c[0], 0);
  EXPECT_EQ(state.lineWidth, 1);
  EXPECT_EQ(state.miterLimit, 10);
  EXPECT_EQ(state.flatness, 1);
  EXPECT_EQ(state.horizScaling, 1);
  EXPECT_EQ(state.fillOpacity, 1);
  EXPECT_EQ(state.blendMode, gfxBlendNormal);
  EXPECT_FALSE(state.path->hasCurrentPoint());
  EXPECT_FALSE(state.hasSaves());
}

TEST(GraphicsStateTest, ConcatMatrixClampsOverflow) {
  double box[4] = {0, 0, 612, 792};
  GraphicsState state(72, 72, box, 0, false);
  state.concatMatrix(1e6, 0, 0, -1e6, 0, 0);
  // The product would be 1e12 in size; each entry is held within 1e10 either way and keeps its
  // sign.
  state.concatMatrix(1e6, 0, 0, 1e6, 0, 0);
  EXPECT_EQ(state.ctm[0], 1e10);
  EXPECT_EQ(state.ctm[3], -1e10);
  state.setMatrix(2, 3, 4, 5, 6, 7);
  state.concatMatrix(1, 0, 0, 1, 10, 20);  // a translation in user space
  // The shift passes through the matrix already set, giving 106 and 137, and the first four
  // entries stay as they were.
  expectMatrix(state.ctm, {2, 3, 4, 5, 2 * 10 + 4 * 20 + 6, 3 * 10 + 5 * 20 + 7});
}

TEST(GraphicsStateTest, SaveAndRestoreCarryThePathAndCurrentPoint) {
  double box[4] = {0, 0, 612, 792};
  GraphicsState *state = new GraphicsState(72, 72, box, 0, false);
  state->fillColor.c[0] = 0x8000;
  GraphicsPath *path = state->path;
  state = state->pushCopy();
  EXPECT_TRUE(state->hasSaves());
  // Saving hands the path on to the new state instead of copying it, and the saved state is left
  // with null, so a path has one owner at a time.
  EXPECT_EQ(state->path, path);
  EXPECT_EQ(state->getSaved()->path, nullptr);
  state->fillColor.c[0] = 0x10000;
  state->path->moveTo(1, 2);
  state->path->lineTo(3, 4);
  state->curX = 3;
  state->curY = 4;
  state->lineX = 5;
  state->setFillColorSpace(new GfxDeviceRGBColorSpace());
  // Restoring brings back the old colour and colour space, but the path, the current point and
  // lineX come over from the state being dropped.
  state = state->popRestore();
  EXPECT_FALSE(state->hasSaves());
  EXPECT_EQ(state->path, path);
  EXPECT_EQ(state->path->getNumSubpaths(), 1);
  EXPECT_EQ(state->curX, 3);
  EXPECT_EQ(state->curY, 4);
  EXPECT_EQ(state->lineX, 5);
  EXPECT_EQ(state->fillColor.c[0], 0x8000);
  EXPECT_EQ(state->fillColorSpace->kind(), gfxCSDeviceGray);
  // Nothing saved: the same state.
  EXPECT_EQ(state->popRestore(), state);
  delete state;
}

// A copy must own its path: deleting the copy leaves the original's path
// alive, and changes to one path do not show in the other.
TEST(GraphicsStateTest, CopyOwnsItsPath) {
  double box[4] = {0, 0, 612, 792};
  GraphicsState state(72, 72, box, 0, false);
  state.path->moveTo(0, 0);
  state.path->lineTo(10, 0);
  double *dash = static_cast<double *>(gAllocArray(2, sizeof(double)));
  dash[0] = 3;
  dash[1] = 1;
  state.setLineDash(dash, 2, 0.5);
  GraphicsState *copy = state.copy();
  // The copy is deleted below while the original lives on, so a path shared by both would be gone
  // when the original is used again.
  EXPECT_NE(copy->path, state.path);
  EXPECT_NE(copy->lineDash, state.lineDash);
  EXPECT_NE(copy->fillColorSpace, state.fillColorSpace);
  EXPECT_EQ(copy->lineDash[0], 3);
  EXPECT_FALSE(copy->hasSaves());
  copy->path->lineTo(10, 10);
  EXPECT_EQ(state.path->getSubpath(0)->getNumPoints(), 2);
  delete copy;
  state.path->lineTo(20, 20);
  EXPECT_EQ(state.path->getSubpath(0)->getNumPoints(), 3);
}

TEST(GraphicsStateTest, CopyWithoutDashHasNoDashArray) {
  double box[4] = {0, 0, 612, 792};
  GraphicsState state(72, 72, box, 0, false);
  GraphicsState *copy = state.copy();
  EXPECT_EQ(copy->lineDash, nullptr);
  EXPECT_EQ(copy->lineDashLength, 0);
  delete copy;
}

TEST(GraphicsStateTest, LongChainIsDeletedWithoutRecursion) {
  double box[4] = {0, 0, 612, 792};
  GraphicsState *state = new GraphicsState(72, 72, box, 0, false);
  // The chain ends up 200001 states long. A destructor that called itself for each saved state
  // would need a stack frame for every link and could run out of stack.
  for (int i = 0; i < 200000; ++i) state = state->pushCopy();
  delete state;
}

TEST(GraphicsStateTest, ClipToPathBoxAndStrokeBox) {
  double box[4] = {0, 0, 612, 792};
  GraphicsState state(72, 72, box, 0, false);
  state.path->moveTo(10, 20);
  state.path->curveTo(50, 300, 60, 30, 100, 40);  // control points count
  state.clipToPathBox();
  EXPECT_EQ(state.clipXMin, 10);
  EXPECT_EQ(state.clipYMin, 20);
  EXPECT_EQ(state.clipXMax, 100);
  // The curve itself stays below its highest control point at y = 300. A box around all the points
  // can be larger than the curve but does not cut into it, since a Bezier curve lies within the
  // hull of its points.
  EXPECT_EQ(state.clipYMax, 300);

  // Under a 90-degree rotation (a = d = 0) the widening uses |c| and |b|.
  GraphicsState rotated(144, 144, box, 90, false);
  // The matrix here is (0, -2, 2, 0, 0, 1224), so (100, 100) maps to x = 2 * 100 = 200 and y = -2
  // * 100 + 1224 = 1024. Widening by a and d, both 0, would leave the box without any width.
  rotated.lineWidth = 4;
  rotated.path->moveTo(100, 100);
  rotated.path->lineTo(200, 100);
  rotated.clipToStrokeBox();
  // Points map to (200, 1024) and (200, 824); widened by 2 * 4 / 2 = 4.
  EXPECT_EQ(rotated.clipXMin, 196);
  EXPECT_EQ(rotated.clipXMax, 204);
  EXPECT_EQ(rotated.clipYMin, 820);
  EXPECT_EQ(rotated.clipYMax, 1028);

  // A path without points gives the box (0, 0, 0, 0).
  GraphicsState empty(72, 72, box, 0, false);
  empty.clipToPathBox();
  EXPECT_EQ(empty.clipXMax, 0);
  EXPECT_EQ(empty.clipYMax, 0);
}

TEST(GraphicsStateTest, UserClipBox) {
  double box[4] = {0, 0, 100, 200};
  GraphicsState state(144, 144, box, 0, true);
  double x0, y0, x1, y1;
  // The device clip box, 200 by 400, goes back through the inverse matrix. Since y is flipped,
  // device y 0 is user y 200, so the corners have to be put in order for y0 to come out as the
  // smaller one.
  state.userClipBox(&x0, &y0, &x1, &y1);
  EXPECT_DOUBLE_EQ(x0, 0);
  EXPECT_DOUBLE_EQ(y0, 0);
  EXPECT_DOUBLE_EQ(x1, 100);
  EXPECT_DOUBLE_EQ(y1, 200);
  // A singular CTM has no inverse: an empty box, no division by zero.
  state.setMatrix(0, 0, 0, 0, 5, 5);
  state.userClipBox(&x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(y1, 0);
}

TEST(GraphicsStateTest, DerivedQuantities) {
  double box[4] = {0, 0, 612, 792};
  GraphicsState state(144, 144, box, 0, false);
  EXPECT_DOUBLE_EQ(state.transformedLineWidth(3), 6);
  state.fontSize = 10;
  state.textMatrix[3] = 2;
  // Font size 10, the text matrix's 2 and the resolution's scale of 2 multiply to 40.
  EXPECT_DOUBLE_EQ(state.transformedFontSize(), 40);
  double m11, m12, m21, m22;
  state.fontTransform(&m11, &m12, &m21, &m22);
  // Across, the text matrix has 1, so this is 10 * 1 * 2; upwards it has 2, so m22 is 10 * 2 * 2.
  EXPECT_DOUBLE_EQ(m11, 20);
  EXPECT_DOUBLE_EQ(m12, 0);
  EXPECT_DOUBLE_EQ(m21, 0);
  EXPECT_DOUBLE_EQ(m22, 40);
  // The shift goes through the text matrix but not the CTM: 1 becomes 2 in y, and 5 stays 5 in x.
  state.textShift(5, 1);
  EXPECT_DOUBLE_EQ(state.curX, 5);
  EXPECT_DOUBLE_EQ(state.curY, 2);
  // This shift is in device units: 3 is added to ctm[4] as it is, where concatMatrix would have
  // added 2 * 3 = 6. The clip box moves by the same amounts.
  state.translateMatrix(3, 4);
  EXPECT_EQ(state.ctm[4], 3);
  EXPECT_EQ(state.clipXMin, 3);
  EXPECT_EQ(state.clipYMax, state.pageHeight + 4);
}

// A lone unknown name fails, but in an array unknown names are passed over, so Foo, Multiply gives
// Multiply. An array of unknown names alone succeeds with Normal. An array that starts with a
// number fails even though a known name follows.
TEST(GraphicsStateTest, ParseBlendMode) {
  auto name = [](const char *n) {
    PdfObject o;
    o.initName(n);
    return o;
  };
  struct Case {
    std::vector<const char *> names;  // one name, or the elements of an array
    bool array;
    bool numberFirst;
    bool ok;
    GfxBlendMode mode;
  } cases[] = {
      {{"Multiply"}, false, false, true, gfxBlendMultiply},
      {{"Compatible"}, false, false, true, gfxBlendNormal},
      {{"Luminosity"}, false, false, true, gfxBlendLuminosity},
      {{"Foo"}, false, false, false, gfxBlendNormal},
      {{"Foo", "Multiply"}, true, false, true, gfxBlendMultiply},
      {{"Foo", "Bar"}, true, false, true, gfxBlendNormal},
      {{"Multiply"}, true, true, false, gfxBlendNormal},
  };
  for (const Case &c : cases) {
    PdfObject obj;
    if (c.array) {
      obj.initArray(nullptr);
      if (c.numberFirst) {
        PdfObject n;
        n.initInt(1);
        obj.arrayAdd(&n);
      }
      for (const char *n : c.names) {
        PdfObject e = name(n);
        obj.arrayAdd(&e);
      }
    } else {
      obj = name(c.names[0]);
    }
    // No case expects Screen, so a call that reports success without setting mode is caught.
    GfxBlendMode mode = gfxBlendScreen;
    EXPECT_EQ(GraphicsState::parseBlendMode(&obj, &mode), c.ok) << c.names[0];
    if (c.ok) {
      EXPECT_EQ(mode, c.mode) << c.names[0];
    }
    obj.free();
  }
  PdfObject num;
  num.initInt(3);
  GfxBlendMode mode;
  EXPECT_FALSE(GraphicsState::parseBlendMode(&num, &mode));
}

}  // namespace
