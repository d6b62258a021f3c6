/*
 * Checks how colour spaces are parsed from PDF objects and how they convert colours to gray, RGB
 * and CMYK. Components are 16.16 fixed-point integers, so 0x10000 stands for 1.0 and results can
 * be compared exactly. Most tests build a space from PDF text with the parse helper, then hand a
 * colour made by color() to grayOf, rgbOf or cmykOf. An empty pointer from parsing means the
 * object was rejected. Several tests destroy the original after copy() to show that the copy
 * stands on its own.
 */
#include "content/GfxColorSpace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/GfxTestObjects.h"
#include "util/GString.h"

namespace {

// Takes ownership of the raw pointer from GfxColorSpace::parse, so the space is deleted when the
// test ends. A rejected object gives an empty pointer, which the tests check as false.
std::unique_ptr<GfxColorSpace> parse(GfxTestObjects &t, const std::string &text) {
  return std::unique_ptr<GfxColorSpace>(GfxColorSpace::parse(t.obj(text)));
}

// The empty initialiser also zeroes the components past the fourth. The DeviceN test depends on
// this when it passes a colour with three values set to a space of 32 components.
GfxFixedColor color(int c0, int c1 = 0, int c2 = 0, int c3 = 0) {
  GfxFixedColor c = {};
  c.c[0] = c0;
  c.c[1] = c1;
  c.c[2] = c2;
  c.c[3] = c3;
  return c;
}

// g has no initial value, so the result is meaningful only if toGray writes it for every input,
// out-of-range ones included. rgbOf and cmykOf rely on the same rule.
int grayOf(GfxColorSpace *cs, const GfxFixedColor &c) {
  int g;
  cs->toGray(&c, &g);
  return g;
}

GfxFixedRGB rgbOf(GfxColorSpace *cs, const GfxFixedColor &c) {
  GfxFixedRGB rgb;
  cs->toRGB(&c, &rgb);
  return rgb;
}

GfxFixedCMYK cmykOf(GfxColorSpace *cs, const GfxFixedColor &c) {
  GfxFixedCMYK cmyk;
  cs->toCMYK(&c, &cmyk);
  return cmyk;
}

// A macro rather than a function, so a failure is reported at the line of the test that used it.
// The argument v is evaluated once, and the do/while makes the whole a single statement.
#define EXPECT_RGB(v, R, G, B) \
  do {                         \
    GfxFixedRGB rgb_ = (v);    \
    EXPECT_EQ(rgb_.r, (R));    \
    EXPECT_EQ(rgb_.g, (G));    \
    EXPECT_EQ(rgb_.b, (B));    \
  } while (0)

// The trailing underscore keeps the local apart from a variable named cmyk inside v, as in the
// CMYKCorners test. With equal names the initialiser would refer to the new local instead of the
// caller's colour space.
#define EXPECT_CMYK(v, C, M, Y, K) \
  do {                             \
    GfxFixedCMYK cmyk_ = (v);      \
    EXPECT_EQ(cmyk_.c, (C));       \
    EXPECT_EQ(cmyk_.m, (M));       \
    EXPECT_EQ(cmyk_.y, (Y));       \
    EXPECT_EQ(cmyk_.k, (K));       \
  } while (0)

// Rows with a kind of -1 must be rejected. The device families are accepted as a bare name or as
// an array, and extra array elements after /DeviceGray are ignored. CalRGB and Indexed need their
// array form, and the Cal and Lab families need a dictionary as second element. Pattern is
// stricter than DeviceGray: an element after the underlying space makes it fail.
TEST(GfxColorSpace, ParseNamesAndFamilies) {
  struct Case {
    const char *text;
    int kind;  // -1: null
    int comps;
  } cases[] = {
      {"/DeviceGray", gfxCSDeviceGray, 1},
      {"/G", gfxCSDeviceGray, 1},
      {"[/G]", gfxCSDeviceGray, 1},
      {"[/DeviceGray 5 6]", gfxCSDeviceGray, 1},
      {"/RGB", gfxCSDeviceRGB, 3},
      {"/DeviceCMYK", gfxCSDeviceCMYK, 4},
      {"[/CMYK]", gfxCSDeviceCMYK, 4},
      {"/Pattern", gfxCSPattern, 0},
      {"[/Pattern /DeviceRGB]", gfxCSPattern, 0},
      {"[/CalGray << >>]", gfxCSCalGray, 1},
      {"[/CalRGB << >>]", gfxCSCalRGB, 3},
      {"[/Lab << >>]", gfxCSLab, 3},
      {"[/I /DeviceGray 0 <00>]", gfxCSIndexed, 1},
      {"/CalRGB", -1, 0},
      {"/Indexed", -1, 0},
      {"/Foo", -1, 0},
      {"[/Foo]", -1, 0},
      {"[/CalGray 5]", -1, 0},
      {"[/Lab]", -1, 0},
      {"[/Pattern /Foo]", -1, 0},
      {"[/Pattern /DeviceRGB 1]", -1, 0},
      {"[]", -1, 0},
      {"5", -1, 0},
      {"(DeviceRGB)", -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh object holder for each row keeps the cases independent of one another.
    GfxTestObjects t;
    auto cs = parse(t, c.text);
    if (c.kind < 0) {
      EXPECT_FALSE(cs);
      continue;
    }
    // A failed ASSERT leaves the whole test, so cs is never dereferenced when null, but the
    // remaining rows are then skipped.
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->kind(), c.kind);
    EXPECT_EQ(cs->componentCount(), c.comps);
    EXPECT_FALSE(cs->marksNothing());
    std::unique_ptr<GfxColorSpace> copy(cs->copy());
    EXPECT_EQ(copy->kind(), c.kind);
  }
}

TEST(GfxColorSpace, GrayConversions) {
  GfxDeviceGrayColorSpace gray;
  // Gray goes entirely into black as 1 - g: 0x10000 - 0x4000 = 0xC000.
  EXPECT_CMYK(cmykOf(&gray, color(0x4000)), 0, 0, 0, 0xC000);
  EXPECT_CMYK(cmykOf(&gray, color(-5)), 0, 0, 0, 0x10000);
  // The input has to be clamped to 0 before the subtraction, because 0x10000 - INT_MIN does not
  // fit in a 32-bit int.
  EXPECT_CMYK(cmykOf(&gray, color(INT_MIN)), 0, 0, 0, 0x10000);
  EXPECT_EQ(grayOf(&gray, color(0x20000)), 0x10000);
  EXPECT_RGB(rgbOf(&gray, color(0x8000)), 0x8000, 0x8000, 0x8000);

  GfxCalGrayColorSpace calGray;
  EXPECT_CMYK(cmykOf(&calGray, color(0x4000)), 0, 0, 0, 0xC000);
  EXPECT_RGB(rgbOf(&calGray, color(-1)), 0, 0, 0);
}

TEST(GfxColorSpace, RGBConversions) {
  GfxDeviceRGBColorSpace rgb;
  GfxCalRGBColorSpace calRGB;
  // The two spaces weigh red differently: 0.3 * 65536 = 19660.8 gives 19661 for DeviceRGB, while
  // 0.299 * 65536 = 19595.3 gives 19595 for CalRGB.
  EXPECT_EQ(grayOf(&rgb, color(0x10000, 0, 0)), 19661);
  EXPECT_EQ(grayOf(&calRGB, color(0x10000, 0, 0)), 19595);
  // Adding three components of INT_MAX in int would overflow. The expected result is still plain
  // white.
  EXPECT_EQ(grayOf(&rgb, color(INT_MAX, INT_MAX, INT_MAX)), 0x10000);
  // Each ink is 1 minus its component, giving (0, 0.5, 1), and the smallest of the three moves to
  // black. Here that is 0. In the next check all three inks are 0.75, so they turn into pure
  // black.
  EXPECT_CMYK(cmykOf(&rgb, color(0x10000, 0x8000, 0)), 0, 0x8000, 0x10000, 0);
  EXPECT_CMYK(cmykOf(&calRGB, color(0x4000, 0x4000, 0x4000)), 0, 0, 0, 0xC000);
  EXPECT_RGB(rgbOf(&rgb, color(-1, 0x10001, 0x100)), 0, 0x10000, 0x100);
}

TEST(GfxColorSpace, CMYKCorners) {
  // The RGB of each corner of the CMYK cube, index C*8 + M*4 + Y*2 + K.
  static const double corners[16][3] = {{1, 1, 1},
                                        {0.1373, 0.1216, 0.1255},
                                        {1, 0.949, 0},
                                        {0.1098, 0.102, 0},
                                        {0.9255, 0, 0.549},
                                        {0.1412, 0, 0},
                                        {0.9294, 0.1098, 0.1412},
                                        {0.1333, 0, 0},
                                        {0, 0.6784, 0.9373},
                                        {0, 0.0588, 0.1412},
                                        {0, 0.651, 0.3137},
                                        {0, 0.0745, 0},
                                        {0.1804, 0.1922, 0.5725},
                                        {0, 0, 0.0078},
                                        {0.2118, 0.2119, 0.2235},
                                        {0, 0, 0}};
  GfxDeviceCMYKColorSpace cmyk;
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    // Bit 3 of i selects cyan, bit 2 magenta, bit 1 yellow and bit 0 black. For example, i = 10 is
    // cyan plus yellow and is compared with corners[10].
    GfxFixedColor c =
        color(i & 8 ? 0x10000 : 0, i & 4 ? 0x10000 : 0, i & 2 ? 0x10000 : 0, i & 1 ? 0x10000 : 0);
    // The cast truncates, as the conversion must: 0.6784 * 65536 = 44459.6 is expected as 44459,
    // not 44460.
    EXPECT_RGB(rgbOf(&cmyk, c), (int)(corners[i][0] * 65536), (int)(corners[i][1] * 65536),
               (int)(corners[i][2] * 65536));
  }
  EXPECT_RGB(rgbOf(&cmyk, color(0x10000, 0, 0, 0)), 0, 44459, 61426);
  // Inputs are not clamped: cyan 1.5 extrapolates, then the result clamps.
  EXPECT_RGB(rgbOf(&cmyk, color(0x18000, 0, 0, 0)), 0, 33921, 59372);

  // Gray is 1 minus black minus the weighted inks: 1 - 0.25 = 0.75, or 0xC000. The three ink
  // weights add up to 1, so full cyan, magenta and yellow give 0 even without black.
  EXPECT_EQ(grayOf(&cmyk, color(0, 0, 0, 0x4000)), 0xC000);
  EXPECT_EQ(grayOf(&cmyk, color(0x10000, 0x10000, 0x10000, 0)), 0);
  EXPECT_EQ(grayOf(&cmyk, color(0, 0, 0, INT_MIN)), 0x10000);
  // CMYK to CMYK leaves the values as they are, apart from clamping each to 0..0x10000.
  EXPECT_CMYK(cmykOf(&cmyk, color(-1, 0x20000, 5, 0x10000)), 0, 0x10000, 5, 0x10000);

  GfxFixedColor def;
  // The initial CMYK colour is black, so the fourth component is 1 and not 0 like the rest.
  cmyk.defaultColor(&def);
  EXPECT_EQ(def.c[0], 0);
  EXPECT_EQ(def.c[3], 0x10000);
}

// Lab components keep their natural units in 16.16 form, so L runs from 0 to 100 * 65536 and not
// to 0x10000. Only the converted results lie between 0 and 0x10000.
TEST(GfxColorSpace, Lab) {
  GfxTestObjects t;
  auto lab = parse(t, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]");
  ASSERT_TRUE(lab);
  EXPECT_RGB(rgbOf(lab.get(), color(100 * 65536)), 0x10000, 0x10000, 0x10000);
  // L = 50 gives Y = (66 / 116)^3 = 0.1842. Its square root, 0.4292, times 65536 is 28126, and
  // with a and b at 0 the three channels are equal.
  EXPECT_RGB(rgbOf(lab.get(), color(50 * 65536)), 28126, 28126, 28126);
  EXPECT_RGB(rgbOf(lab.get(), color(0)), 0, 0, 0);
  EXPECT_EQ(grayOf(lab.get(), color(100 * 65536)), 0x10000);
  EXPECT_CMYK(cmykOf(lab.get(), color(100 * 65536)), 0, 0, 0, 0);

  double low[3], range[3];
  // range holds the width and not the upper bound: a runs from -100 to 100 by default, so low is
  // -100 and range is 200.
  lab->defaultRanges(low, range, 255);
  EXPECT_EQ(low[0], 0);
  EXPECT_EQ(range[0], 100);
  EXPECT_EQ(low[1], -100);
  EXPECT_EQ(range[1], 200);

  auto ranged = parse(t, "[/Lab << /Range [10 20 -5 5] >>]");
  ASSERT_TRUE(ranged);
  GfxFixedColor def;
  // The default is 0 moved to the nearest value inside each range. For a, 10..20 excludes 0 and
  // gives 10; for b, -5..5 contains 0.
  ranged->defaultColor(&def);
  EXPECT_EQ(def.c[0], 0);
  EXPECT_EQ(def.c[1], 10 * 65536);
  EXPECT_EQ(def.c[2], 0);

  // A white point of zeros makes infinite gains; the NaN results become 0.
  auto zero = parse(t, "[/Lab << /WhitePoint [0 0 0] >>]");
  ASSERT_TRUE(zero);
  EXPECT_RGB(rgbOf(zero.get(), color(50 * 65536)), 0, 0, 0);
}

TEST(GfxColorSpace, CalibratedParameters) {
  GfxTestObjects t;
  auto cs = parse(t,
                  "[/CalRGB << /WhitePoint [0.95 1 1.09] /Gamma [2.2 2.2 1.8] "
                  "/Matrix [1 2 3 4 5 6 7 8 9] /BlackPoint [1 2] >>]");
  ASSERT_TRUE(cs);
  // The static_cast is valid because parsing a /CalRGB array yields this class. The numbers
  // compare exactly since they are stored as parsed, without conversion to fixed point.
  auto *cal = static_cast<GfxCalRGBColorSpace *>(cs.get());
  EXPECT_EQ(cal->whiteX_, 0.95);
  EXPECT_EQ(cal->gammaB_, 1.8);
  EXPECT_EQ(cal->mat_[8], 9);
  EXPECT_EQ(cal->blackX_, 0);  // a 2-element array is ignored
  std::unique_ptr<GfxColorSpace> copy(cs->copy());
  EXPECT_EQ(static_cast<GfxCalRGBColorSpace *>(copy.get())->mat_[5], 6);

  auto gray = parse(t, "[/CalGray << /Gamma 2.2 /WhitePoint [0.9 1 1.1] >>]");
  ASSERT_TRUE(gray);
  // CalGray takes Gamma as a single number, whereas CalRGB above takes an array of three.
  EXPECT_EQ(static_cast<GfxCalGrayColorSpace *>(gray.get())->gamma_, 2.2);
  EXPECT_EQ(static_cast<GfxCalGrayColorSpace *>(gray.get())->whiteZ_, 1.1);
}

TEST(GfxColorSpace, ICCBased) {
  GfxTestObjects t;
  auto rgb = std::unique_ptr<GfxColorSpace>(GfxColorSpace::parse(t.obj("[/ICCBased null]")));
  EXPECT_FALSE(rgb);

  PdfObject *arr = t.obj("[/ICCBased]");
  PdfObject profile;
  // The profile stream is appended to the parsed array as an object, because the array text holds
  // only the family name.
  t.stream("<< /N 3 >>", "profile")->copy(&profile);
  arr->arrayAdd(&profile);
  auto cs = std::unique_ptr<GfxColorSpace>(GfxColorSpace::parse(arr));
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->kind(), gfxCSICCBased);
  EXPECT_EQ(cs->componentCount(), 3);
  EXPECT_EQ(grayOf(cs.get(), color(0x10000, 0, 0)), 19661);
  EXPECT_CMYK(cmykOf(cs.get(), color(0x10000, 0x8000, 0)), 0, 0x8000, 0x10000, 0);
  auto *icc = static_cast<GfxICCBasedColorSpace *>(cs.get());
  // The stream sits directly in the array and not behind a reference, so the recorded object
  // number stays 0.
  EXPECT_EQ(icc->iccProfileStream_.num, 0);

  // N and the alternate.
  struct Case {
    const char *dict;
    int comps;  // -1: null
    int altKind;
  } cases[] = {
      {"<< /N 1 >>", 1, gfxCSDeviceGray},
      {"<< /N 4 >>", 4, gfxCSDeviceCMYK},
      {"<< /N 2 >>", -1, 0},
      {"<< /N 2 /Alternate /DeviceRGB >>", 2, gfxCSDeviceRGB},
      {"<< /N 3 /Alternate /Bogus >>", 3, gfxCSDeviceRGB},
      {"<< /N 0 /Alternate /DeviceGray >>", -1, 0},
      {"<< /N -1 /Alternate /DeviceGray >>", -1, 0},
      {"<< /N 40 /Alternate /DeviceRGB >>", 32, gfxCSDeviceRGB},
      {"<< /N 3.0 >>", -1, 0},
      {"<< >>", -1, 0},
  };
  // N must be a positive integer; the real 3.0 is refused. Without a usable Alternate, N of 1, 3
  // or 4 selects the matching device space, and N of 2 has nothing to fall back on. A given
  // Alternate is kept even when its component count differs from N, and N of 40 is cut to 32.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dict);
    PdfObject *a = t.obj("[/ICCBased]");
    PdfObject s;
    t.stream(c.dict, "")->copy(&s);
    a->arrayAdd(&s);
    std::unique_ptr<GfxColorSpace> p(GfxColorSpace::parse(a));
    if (c.comps < 0) {
      EXPECT_FALSE(p);
      continue;
    }
    ASSERT_TRUE(p);
    EXPECT_EQ(p->componentCount(), c.comps);
    EXPECT_EQ(static_cast<GfxICCBasedColorSpace *>(p.get())->getAlt()->kind(), c.altKind);
  }
}

TEST(GfxColorSpace, ICCBasedRangesForAllComponents) {
  GfxTestObjects t;
  std::string range = "[";
  // Components 0 to 30 get the range 0..1 and the last gets 0.5..1. A loop that stops early, in
  // parsing, defaulting or copying, would miss the one value that differs.
  for (int i = 0; i < 32; ++i) range += i == 31 ? " 0.5 1" : " 0 1";
  PdfObject *a = t.obj("[/ICCBased]");
  PdfObject s;
  t.stream("<< /N 32 /Alternate /DeviceRGB /Range " + range + "] >>", "")->copy(&s);
  a->arrayAdd(&s);
  std::unique_ptr<GfxColorSpace> cs(GfxColorSpace::parse(a));
  ASSERT_TRUE(cs);
  GfxFixedColor def = {};
  cs->defaultColor(&def);
  EXPECT_EQ(def.c[0], 0);
  // 0 lies below the range 0.5..1, so the default becomes its lower end, 0.5 or 0x8000.
  EXPECT_EQ(def.c[31], 0x8000);
  std::unique_ptr<GfxColorSpace> copy(cs->copy());
  EXPECT_EQ(static_cast<GfxICCBasedColorSpace *>(copy.get())->rangeMin_[31], 0.5);
}

TEST(GfxColorSpace, Indexed) {
  GfxTestObjects t;
  // The highest index is 1 and the base has three components, so the table needs (1 + 1) * 3 = 6
  // bytes: red for index 0 and green for index 1.
  auto cs = parse(t, "[/Indexed /DeviceRGB 1 <FF000000FF00>]");
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->kind(), gfxCSIndexed);
  EXPECT_RGB(rgbOf(cs.get(), color(0)), 0x10000, 0, 0);
  EXPECT_RGB(rgbOf(cs.get(), color(0x10000)), 0, 0x10000, 0);
  // Indexes outside 0..1 are clamped to the nearest end: 5 uses entry 1, and -1 in the next check
  // uses entry 0.
  EXPECT_RGB(rgbOf(cs.get(), color(5 * 0x10000)), 0, 0x10000, 0);
  EXPECT_RGB(rgbOf(cs.get(), color(-0x10000)), 0x10000, 0, 0);
  EXPECT_RGB(rgbOf(cs.get(), color(0x7fff)), 0x10000, 0, 0);  // rounds to index 0
  EXPECT_RGB(rgbOf(cs.get(), color(0x8000)), 0, 0x10000, 0);
  EXPECT_EQ(grayOf(cs.get(), color(0)), 19661);

  double low[1], range[1];
  // An index is used as it is, without scaling to 0..1, so the range equals the largest sample
  // value passed in, here 15 for 4-bit samples.
  cs->defaultRanges(low, range, 15);
  EXPECT_EQ(low[0], 0);
  EXPECT_EQ(range[0], 15);

  // A Lab base maps bytes onto its own ranges.
  auto lab = parse(t, "[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] >>] 0 <FF8080>]");
  ASSERT_TRUE(lab);
  GfxFixedColor index0 = color(0), base;
  static_cast<GfxIndexedColorSpace *>(lab.get())->mapColorToBase(&index0, &base);
  EXPECT_EQ(base.c[0], 100 * 65536);
  // Byte 128 on the range -100..100 gives 128 / 255 * 200 - 100, about 0.39. L has the range
  // 0..100, so byte 255 becomes 100.
  EXPECT_EQ(base.c[1], (int)((128 / 255.0) * 200 * 65536 - 100 * 65536));

  std::unique_ptr<GfxColorSpace> copy(cs->copy());
  // Destroying the source first shows that the copy has its own base space and lookup table.
  cs.reset();
  EXPECT_RGB(rgbOf(copy.get(), color(0x10000)), 0, 0x10000, 0);

  const char *bad[] = {
      "[/Indexed /DeviceRGB 1 <FF000000FF>]",  // one byte short
      "[/Indexed /DeviceRGB 256 <FF000000FF00>]",
      "[/Indexed /DeviceRGB -1 <FF000000FF00>]",
      "[/Indexed /DeviceRGB 1.0 <FF000000FF00>]",
      "[/Indexed /Foo 1 <FF000000FF00>]",
      "[/Indexed /DeviceRGB 1 5]",
      "[/Indexed /DeviceRGB 1]",
      "[/Indexed /DeviceRGB 1 <FF000000FF00> 3]",
  };
  for (const char *b : bad) {
    SCOPED_TRACE(b);
    EXPECT_FALSE(parse(t, b));
  }
  // Surplus table bytes are accepted: ten are given where six are needed. Only a table that is too
  // short is refused.
  EXPECT_TRUE(parse(t, "[/Indexed /DeviceRGB 1 <FF000000FF0012345678>]"));
}

TEST(GfxColorSpace, IndexedLookupStream) {
  GfxTestObjects t;
  // The highest index 2 over a one-component base needs three bytes, which the stream supplies
  // exactly. The second array asks for index 3, so the same three bytes are one too few.
  PdfObject *arr = t.obj("[/Indexed /DeviceGray 2]");
  PdfObject s;
  t.stream("<< >>", hexBytes("00 80 ff"))->copy(&s);
  arr->arrayAdd(&s);
  std::unique_ptr<GfxColorSpace> cs(GfxColorSpace::parse(arr));
  ASSERT_TRUE(cs);
  EXPECT_EQ(grayOf(cs.get(), color(2 * 0x10000)), 0x10000);
  EXPECT_EQ(grayOf(cs.get(), color(0x10000)), (int)(128 / 255.0 * 65536));

  PdfObject *shortArr = t.obj("[/Indexed /DeviceGray 3]");
  t.stream("<< >>", hexBytes("00 80 ff"))->copy(&s);
  shortArr->arrayAdd(&s);
  EXPECT_FALSE(GfxColorSpace::parse(shortArr));
}

// With C0 = 1, C1 = 0 and exponent 1 this function returns 1 - x, which turns a tint into a gray
// level.
const char *const invert1 = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";

TEST(GfxColorSpace, Separation) {
  GfxTestObjects t;
  auto none = parse(t, std::string("[/Separation /None /DeviceGray ") + invert1 + "]");
  ASSERT_TRUE(none);
  // The colorant name None alone decides this; the tint transform and base are the same as for
  // All, which does mark.
  EXPECT_TRUE(none->marksNothing());
  std::unique_ptr<GfxColorSpace> noneCopy(none->copy());
  EXPECT_TRUE(noneCopy->marksNothing());

  auto all = parse(t, std::string("[/Separation /All /DeviceGray ") + invert1 + "]");
  ASSERT_TRUE(all);
  EXPECT_FALSE(all->marksNothing());
  // The tint 0.25 becomes gray 1 - 0.25 = 0.75. A full tint gives gray 0, which the next check
  // sees as full black ink.
  EXPECT_EQ(grayOf(all.get(), color(0x4000)), 0xC000);
  EXPECT_CMYK(cmykOf(all.get(), color(0x10000)), 0, 0, 0, 0x10000);
  GfxFixedColor def;
  all->defaultColor(&def);
  EXPECT_EQ(def.c[0], 0x10000);
  EXPECT_STREQ(static_cast<GfxSeparationColorSpace *>(all.get())->getName()->getCString(), "All");

  // A one-output tint transform into CMYK: the other components are 0.
  auto cyan = parse(t, "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1 >>]");
  ASSERT_TRUE(cyan);
  EXPECT_CMYK(cmykOf(cyan.get(), color(0x10000)), 0x10000, 0, 0, 0);
  EXPECT_RGB(rgbOf(cyan.get(), color(0x10000)), 0, 44459, 61426);

  // The colorant must be a name, not a string, the base space must parse, and the tint transform
  // must be present and be a function.
  const std::string bad[] = {
      std::string("[/Separation (None) /DeviceGray ") + invert1 + "]",
      std::string("[/Separation /X /Foo ") + invert1 + "]",
      "[/Separation /X /DeviceGray 5]",
      "[/Separation /X /DeviceGray]",
  };
  for (const std::string &b : bad) {
    SCOPED_TRACE(b);
    EXPECT_FALSE(parse(t, b));
  }
}

TEST(GfxColorSpace, DeviceN) {
  GfxTestObjects t;
  // Nothing is painted only if every colorant is None. One real colorant, as in the next space, is
  // enough to make it mark.
  auto none = parse(t, "[/DeviceN [/None /None] /DeviceCMYK /Identity]");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->marksNothing());
  auto marks = parse(t, "[/DeviceN [/Cyan /None] /DeviceCMYK /Identity]");
  ASSERT_TRUE(marks);
  EXPECT_FALSE(marks->marksNothing());
  EXPECT_EQ(marks->componentCount(), 2);
  // Through the identity: (c, m) becomes CMYK (c, m, 0, 0).
  EXPECT_CMYK(cmykOf(marks.get(), color(0x4000, 0x8000)), 0x4000, 0x8000, 0, 0);
  GfxFixedColor def;
  marks->defaultColor(&def);
  EXPECT_EQ(def.c[0], 0x10000);
  EXPECT_EQ(def.c[1], 0x10000);

  // Forty colorants are cut to 32 and not refused. The last one kept is C31, which is also checked
  // after copying.
  std::string forty = "[";
  for (int i = 0; i < 40; ++i) forty += " /C" + std::to_string(i);
  auto many = parse(t, "[/DeviceN " + forty + "] /DeviceRGB /Identity]");
  ASSERT_TRUE(many);
  EXPECT_EQ(many->componentCount(), 32);
  std::unique_ptr<GfxColorSpace> copy(many->copy());
  many.reset();
  EXPECT_STREQ(static_cast<GfxDeviceNColorSpace *>(copy.get())->getColorantName(31)->getCString(),
               "C31");
  EXPECT_RGB(rgbOf(copy.get(), color(0x1000, 0x2000, 0x3000)), 0x1000, 0x2000, 0x3000);

  // An optional fifth element, the attributes dictionary, is accepted. The names must form an
  // array of names only, and the tint transform cannot be left out.
  EXPECT_TRUE(parse(t, "[/DeviceN [/A] /DeviceGray /Identity << >>]"));
  EXPECT_FALSE(parse(t, "[/DeviceN [/A 5] /DeviceGray /Identity]"));
  EXPECT_FALSE(parse(t, "[/DeviceN /A /DeviceGray /Identity]"));
  EXPECT_FALSE(parse(t, "[/DeviceN [/A] /DeviceGray]"));
  EXPECT_FALSE(parse(t, "[/DeviceN [/A] /DeviceGray /Bad]"));
}

TEST(GfxColorSpace, Pattern) {
  // Without an underlying space there is no colour to convert, so each conversion gives black
  // whatever the input.
  GfxPatternColorSpace pattern(nullptr);
  EXPECT_EQ(grayOf(&pattern, color(0x10000)), 0);
  EXPECT_RGB(rgbOf(&pattern, color(0x10000)), 0, 0, 0);
  EXPECT_CMYK(cmykOf(&pattern, color(0)), 0, 0, 0, 0x10000);

  GfxTestObjects t;
  auto under = parse(t, "[/Pattern [/Indexed /DeviceRGB 0 <000000>]]");
  ASSERT_TRUE(under);
  auto *p = static_cast<GfxPatternColorSpace *>(under.get());
  ASSERT_TRUE(p->getUnder());
  EXPECT_EQ(p->getUnder()->kind(), gfxCSIndexed);
}

// Pattern spaces wrapped depth times around DeviceRGB.
std::string nestedPattern(int depth) {
  std::string cs = "/DeviceRGB";
  for (int i = 0; i < depth; ++i) cs = "[/Pattern " + cs + "]";
  return cs;
}

TEST(GfxColorSpace, NestingIsBounded) {
  GfxTestObjects t;
  // The limit itself is still accepted, and one more level is refused. This pins the exact
  // boundary and keeps deep input from recursing without end.
  EXPECT_TRUE(parse(t, nestedPattern(gfxCSMaxDepth)));
  EXPECT_FALSE(parse(t, nestedPattern(gfxCSMaxDepth + 1)));
  // The nesting limit must hold for Indexed bases as well as for Pattern. Each level carries a
  // one-byte table for index 0.
  std::string indexed = "/DeviceGray";
  for (int i = 0; i < gfxCSMaxDepth + 1; ++i) indexed = "[/Indexed " + indexed + " 0 <00>]";
  EXPECT_FALSE(parse(t, indexed));
}

}  // namespace
