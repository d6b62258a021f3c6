/*
 * Feeds shading dictionaries written as PDF text to GfxShading::parse, casts each result to the
 * class its /ShadingType calls for, and checks its fields and the colours it computes. The text
 * goes through a GfxTestObjects, which keeps the parsed PdfObject until the test ends, while the
 * shading itself belongs to a unique_ptr. Input that must be refused shows up as an empty pointer.
 * The last test stands apart and checks integerPower.
 */
#include "content/GfxShading.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/GfxColorSpace.h"
#include "content/GfxTestObjects.h"

namespace {

std::unique_ptr<GfxShading> parse(GfxTestObjects &t, const std::string &text) {
  return std::unique_ptr<GfxShading>(GfxShading::parse(t.obj(text)));
}

// With /N 1 the function is linear, C0 + t * (C1 - C0), so red falls from 1 to 0 while blue rises
// from 0 to 1. At t = 0.25 it gives (0.75, 0, 0.25).
const char *const redToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

TEST(GfxShading, FunctionBased) {
  GfxTestObjects t;
  // f(x, y) = x: a sampled function would do too; the identity is simplest.
  auto plain = parse(t, "<< /ShadingType 1 /ColorSpace /DeviceGray /Function /Identity >>");
  ASSERT_TRUE(plain);
  // static_cast checks nothing at run time, so the type number in the text has to match the class
  // named here; getType confirms it.
  auto *fs = static_cast<GfxFunctionShading *>(plain.get());
  EXPECT_EQ(fs->getType(), 1);
  // Without /Domain both axes run from 0 to 1, and without /Matrix the matrix is the identity,
  // whose diagonal is entries 0 and 3.
  EXPECT_EQ(fs->x0_, 0);
  EXPECT_EQ(fs->x1_, 1);
  EXPECT_EQ(fs->y0_, 0);
  EXPECT_EQ(fs->y1_, 1);
  EXPECT_EQ(fs->matrix_[0], 1);
  EXPECT_EQ(fs->matrix_[3], 1);

  // /Domain lists x0 x1 y0 y1, so 10 and 20 belong to y; the last two numbers of /Matrix are the
  // translation, entries 4 and 5.
  auto ranged = parse(t,
                      "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 2 10 20] "
                      "/Matrix [2 0 0 2 5 5] /Function /Identity >>");
  ASSERT_TRUE(ranged);
  auto *rs = static_cast<GfxFunctionShading *>(ranged.get());
  EXPECT_EQ(rs->x1_, 2);
  EXPECT_EQ(rs->y0_, 10);
  EXPECT_EQ(rs->y1_, 20);
  EXPECT_EQ(rs->matrix_[4], 5);
  GfxFixedColor c;
  // Colours are fixed point with 0x10000 for 1.0, so 0.5 gives 0x8000 and 0.25 gives 0x4000. The y
  // given lies outside the domain 10 to 20 and still comes through unchanged: getColor does not
  // clamp it to the domain.
  rs->getColor(0.5, 0.25, &c);
  EXPECT_EQ(c.c[0], 0x8000);
  EXPECT_EQ(c.c[1], 0x4000);
  EXPECT_EQ(c.c[2], 0);

  // A missing /Function or an unknown colour space name refuses the whole shading.
  EXPECT_FALSE(parse(t, "<< /ShadingType 1 /ColorSpace /DeviceGray >>"));
  EXPECT_FALSE(parse(t, "<< /ShadingType 1 /ColorSpace /Bogus /Function /Identity >>"));
}

TEST(GfxShading, Axial) {
  GfxTestObjects t;
  auto sh = parse(t, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 50] "
                                 "/Domain [0.5 2] /Extend [true false] /Function ") +
                         redToBlue + " >>");
  ASSERT_TRUE(sh);
  auto *ax = static_cast<GfxAxialShading *>(sh.get());
  EXPECT_EQ(ax->y1_, 50);
  EXPECT_EQ(ax->t0_, 0.5);
  EXPECT_EQ(ax->t1_, 2);
  EXPECT_TRUE(ax->extend0_);
  EXPECT_FALSE(ax->extend1_);
  GfxFixedColor c;
  // getColor takes the function's parameter t itself, not a position along the axis to be scaled
  // into /Domain. Scaling would turn 0.25 into 0.5 + 0.25 * 1.5 = 0.875 and red into 0.125, not
  // the 0.75 (0xC000) expected here.
  ax->getColor(0.25, &c);
  EXPECT_EQ(c.c[0], 0xC000);
  EXPECT_EQ(c.c[2], 0x4000);

  // The copy keeps every field and evaluates the same colours.
  std::unique_ptr<GfxShading> copy(sh->copy());
  // The original is deleted before the copy is examined, so the checks below also show that the
  // copy does not lean on it.
  sh.reset();
  auto *ac = static_cast<GfxAxialShading *>(copy.get());
  EXPECT_EQ(ac->y1_, 50);
  EXPECT_EQ(ac->t0_, 0.5);
  EXPECT_EQ(ac->t1_, 2);
  EXPECT_TRUE(ac->extend0_);
  EXPECT_FALSE(ac->extend1_);
  EXPECT_EQ(ac->getColorSpace()->kind(), gfxCSDeviceRGB);
  ac->getColor(0.25, &c);
  EXPECT_EQ(c.c[0], 0xC000);

  // Without /Extend neither end extends, and without /Domain t runs from 0 to 1.
  auto noExtend = parse(t, std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB "
                                       "/Coords [0 0 1 0] /Function ") +
                               redToBlue + " >>");
  ASSERT_TRUE(noExtend);
  EXPECT_FALSE(static_cast<GfxAxialShading *>(noExtend.get())->extend0_);
  EXPECT_EQ(static_cast<GfxAxialShading *>(noExtend.get())->t1_, 1);
}

TEST(GfxShading, Radial) {
  GfxTestObjects t;
  auto sh = parse(t, std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB "
                                 "/Coords [0 0 1 10 10 5] /Function ") +
                         redToBlue + " >>");
  ASSERT_TRUE(sh);
  auto *rad = static_cast<GfxRadialShading *>(sh.get());
  // /Coords lists x0 y0 r0 x1 y1 r1, so the radii are the third and sixth numbers.
  EXPECT_EQ(rad->r0_, 1);
  EXPECT_EQ(rad->r1_, 5);
  std::unique_ptr<GfxShading> copy(sh->copy());
  EXPECT_EQ(static_cast<GfxRadialShading *>(copy.get())->r1_, 5);
}

// The parameter range reaching a box: two circles of radius 1 at x 0 and 10
// over a box from x -20 to 30 reach it from s -2.1 to 3.1 when both ends
// extend, 0 to 1 when neither does; enclosed circles always give 0 to 1.
TEST(GfxShading, RadialParameterRange) {
  GfxTestObjects t;
  for (bool extend : {false, true}) {
    auto sh =
        parse(t, std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB "
                             "/Coords [0 0 1 10 0 1] /Extend [") +
                     (extend ? "true true" : "false false") + "] /Function " + redToBlue + " >>");
    ASSERT_TRUE(sh);
    auto *rad = static_cast<GfxRadialShading *>(sh.get());
    double sMin = 0, sMax = 0;
    // The circle at s has its centre at x = 10s and reaches from 10s - 1 to 10s + 1. It first
    // touches the box's left edge when 10s + 1 = -20, so s = -2.1, and last touches the right edge
    // when 10s - 1 = 30, so s = 3.1.
    rad->getParameterRange(false, 0, -20, -5, 30, 5, &sMin, &sMax);
    EXPECT_DOUBLE_EQ(sMin, extend ? -2.1 : 0);
    EXPECT_DOUBLE_EQ(sMax, extend ? 3.1 : 1);
    // The circles are the same, and only the first argument now says that one encloses the other.
    // In the extended case sMin and sMax still hold -2.1 and 3.1, so the call has to overwrite
    // them.
    rad->getParameterRange(true, 0, -20, -5, 30, 5, &sMin, &sMax);
    EXPECT_EQ(sMin, 0);
    EXPECT_EQ(sMax, 1);
  }
}

TEST(GfxShading, Rejected) {
  // The entries cover six /Coords for an axial shading and four for a radial one, no /Coords, a
  // number as /Function, mesh types 4 and 6 as plain dictionaries although PDF keeps meshes in
  // streams, type 8, which PDF does not define, a real number as the type, no type, and a value
  // that is no dictionary.
  const std::string bad[] = {
      std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0 0 1] /Function ") +
          redToBlue + " >>",
      std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function ") +
          redToBlue + " >>",
      std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Function ") + redToBlue + " >>",
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 5 >>",
      "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 1 0 1 0 1 0 1 0 1] >>",
      "<< /ShadingType 6 /ColorSpace /DeviceRGB >>",
      "<< /ShadingType 8 /ColorSpace /DeviceRGB >>",
      "<< /ShadingType 2.0 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function /Identity >>",
      "<< /ColorSpace /DeviceRGB >>",
      "5",
  };
  for (const std::string &b : bad) {
    // All cases share one assertion, so the trace is what tells which dictionary failed.
    SCOPED_TRACE(b);
    GfxTestObjects t;
    EXPECT_FALSE(parse(t, b));
  }

  // 33 functions.
  std::string many = "[";
  // Apart from the count, this is the same dictionary that FunctionArrays below parses with two
  // /Identity entries, so the number of functions alone causes the refusal.
  for (int i = 0; i < 33; ++i) many += " /Identity";
  GfxTestObjects t;
  EXPECT_FALSE(parse(
      t, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function " + many + "] >>"));
}

TEST(GfxShading, FunctionArrays) {
  GfxTestObjects t;
  // One single-output function per component; blue has none.
  auto sh = parse(t,
                  "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function ["
                  "<< /FunctionType 2 /Domain [0 1] /N 1 >>"
                  "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> ] >>");
  ASSERT_TRUE(sh);
  GfxFixedColor c;
  // The first function has no /C0 or /C1 and so runs from 0 to 1, giving 0.25; the second runs
  // from 1 to 0, giving 0.75.
  static_cast<GfxAxialShading *>(sh.get())->getColor(0.25, &c);
  EXPECT_EQ(c.c[0], 0x4000);
  EXPECT_EQ(c.c[1], 0xC000);
  EXPECT_EQ(c.c[2], 0);

  // Two 32-output functions: the second writes from component 1 on, as far as
  // the colour goes.
  auto wide = parse(t,
                    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
                    "/Function [/Identity /Identity] >>");
  ASSERT_TRUE(wide);
  // With the single input 0.5, each identity function has 0.5 in its first output and 0 in the
  // others. Written from component 1 on, 32 outputs would reach component 32, past the end of a
  // 32-entry colour, so the last one must be dropped.
  static_cast<GfxAxialShading *>(wide.get())->getColor(0.5, &c);
  EXPECT_EQ(c.c[0], 0x8000);
  EXPECT_EQ(c.c[1], 0x8000);
  EXPECT_EQ(c.c[2], 0);
  EXPECT_EQ(c.c[31], 0);

  // An empty array is accepted and leaves no functions, whereas in FunctionBased a missing
  // /Function is refused.
  auto none = parse(t,
                    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
                    "/Function [] >>");
  ASSERT_TRUE(none);
  EXPECT_EQ(static_cast<GfxAxialShading *>(none.get())->nFuncs_, 0);
}

TEST(GfxShading, BackgroundAndBBox) {
  GfxTestObjects t;
  auto sh = parse(t,
                  "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
                  "/Function /Identity /Background [1 0 0] /BBox [0 0 10 20] >>");
  ASSERT_TRUE(sh);
  EXPECT_TRUE(sh->getHasBackground());
  EXPECT_EQ(sh->getBackground()->c[0], 0x10000);
  EXPECT_EQ(sh->getBackground()->c[1], 0);
  EXPECT_TRUE(sh->getHasBBox());
  double x0, y0, x1, y1;
  sh->getBBox(&x0, &y0, &x1, &y1);
  EXPECT_EQ(y1, 20);

  // Two background numbers for three components, or three numbers for a box, drop only that entry;
  // the shading itself still parses.
  auto shortBg = parse(t,
                       "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
                       "/Function /Identity /Background [1 0] /BBox [0 0 10] >>");
  ASSERT_TRUE(shortBg);
  EXPECT_FALSE(shortBg->getHasBackground());
  EXPECT_FALSE(shortBg->getHasBBox());
}

TEST(GfxShading, IntegerPower) {
  EXPECT_EQ(integerPower(2, 0), 1);
  EXPECT_EQ(integerPower(2, 10), 1024);
  // This power does not fit in 32 bits, so the product has to be formed in floating point.
  EXPECT_EQ(integerPower(2, 32), 4294967296.0);
  // A negative exponent gives the reciprocal, here 1 / 4.
  EXPECT_EQ(integerPower(2, -2), 0.25);
  EXPECT_EQ(integerPower(-3, 3), -27);
}

}  // namespace
