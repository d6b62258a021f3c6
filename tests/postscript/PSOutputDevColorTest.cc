// Colour spaces and functions written as PostScript: the text of each kind,
// and, through the interpreter, the same colours and function values the
// engine computes.  Document names and programs never become code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "content/GfxTestObjects.h"
#include "postscript/PSOutputDev.h"
#include "support/GhostscriptRun.h"
#include "support/PSTestSupport.h"
#include "support/PdfWriter.h"
#include "util/GString.h"

namespace {

// A device writing into a string, with no document.
struct Writer {
  std::string out;
  PSOutputDev dev{
      pstest::appendTo, &out, nullptr, nullptr, 1, 1, psModePS, 0, 0, 612, 792, true, 0, false,
      psLevel2};
};

std::unique_ptr<GfxColorSpace> parse(GfxTestObjects &t, const std::string &text) {
  return std::unique_ptr<GfxColorSpace>(GfxColorSpace::parse(t.obj(text)));
}

std::string spaceText(GfxColorSpace *cs, bool withTransform) {
  Writer w;
  EXPECT_TRUE(w.dev.writeColorSpace(cs, withTransform, false));
  return w.out;
}

// A DeviceN space of two colorants over CMYK: A is cyan, B is black.
std::unique_ptr<GfxColorSpace> deviceN(GfxTestObjects &t) {
  GString *names[2] = {new GString("A"), new GString("B")};
  Function *f = Function::createFromObject(t.stream(
      "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>", "{ 0 0 3 -1 roll }"));
  return std::make_unique<GfxDeviceNColorSpace>(2, names, new GfxDeviceCMYKColorSpace(), f);
}

TEST(PSColorSpace, TextOfEachKind) {
  GfxTestObjects t;
  struct Case {
    const char *space;
    bool withTransform;
    const char *text;
  } cases[] = {
      {"/DeviceGray", true, "/DeviceGray {}"},
      {"/DeviceRGB", true, "/DeviceRGB {}"},
      {"/DeviceCMYK", false, "/DeviceCMYK"},
      {"[/CalGray << /WhitePoint [0.95 1 1.09] /Gamma 2.2 >>]", true,
       "[/CIEBasedA <<\n /DecodeA {2.2 exp} bind\n /MatrixA [0.95 1 1.09]\n"
       " /WhitePoint [0.95 1 1.09]\n /BlackPoint [0 0 0]\n>>] {}"},
      {"[/CalRGB << /WhitePoint [0.95 1 1.09] /Gamma [1.8 2 2.2] "
       "/Matrix [0.4 0.2 0.02 0.36 0.72 0.12 0.18 0.07 0.95] >>]",
       false,
       "[/CIEBasedABC <<\n /DecodeABC [{1.8 exp} bind {2 exp} bind {2.2 exp} bind]\n"
       " /MatrixABC [0.4 0.2 0.02 0.36 0.72 0.12 0.18 0.07 0.95]\n"
       " /WhitePoint [0.95 1 1.09]\n /BlackPoint [0 0 0]\n>>]"},
      {"[/Lab << /WhitePoint [0.95 1 1.09] /Range [-100 100 -50 50] >>]", false,
       "[/CIEBasedABC <<\n /RangeABC [0 100 -100 100 -50 50]\n"
       " /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]\n"
       " /MatrixABC [1 1 1 1 0 0 0 0 -1]\n /DecodeLMN\n"
       "   [{dup 6 29 div ge {dup dup mul mul}\n"
       "     {4 29 div sub 108 841 div mul } ifelse 0.95 mul} bind\n"
       "    {dup 6 29 div ge {dup dup mul mul}\n"
       "     {4 29 div sub 108 841 div mul } ifelse 1 mul} bind\n"
       "    {dup 6 29 div ge {dup dup mul mul}\n"
       "     {4 29 div sub 108 841 div mul } ifelse 1.09 mul} bind]\n"
       " /WhitePoint [0.95 1 1.09]\n /BlackPoint [0 0 0]\n>>]"},
      // One palette line per eight entries.
      {"[/Indexed /DeviceGray 0 <7f>]", false, "[/Indexed /DeviceGray 0 <\n  7f\n>]"},
      {"[/Indexed /DeviceGray 9 <00112233445566778899>]", true,
       "[/Indexed /DeviceGray 9 <\n  0011223344556677\n  8899\n>] {}"},
      {"/Pattern", true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.space);
    auto cs = parse(t, c.space);
    ASSERT_TRUE(cs);
    EXPECT_EQ(spaceText(cs.get(), c.withTransform), c.text);
  }
}

TEST(PSColorSpace, PalettesAndAlternates) {
  GfxTestObjects t;
  // Twenty entries: lines of 8, 8 and 4.
  std::string lookup;
  for (int i = 0; i < 60; ++i) lookup += "ab";
  auto indexed = parse(t, "[/Indexed /DeviceRGB 19 <" + lookup + ">]");
  ASSERT_TRUE(indexed);
  std::string text = spaceText(indexed.get(), false);
  std::string eight(48, 'a');
  for (int i = 0; i < 48; ++i) eight[i] = i % 2 ? 'b' : 'a';
  EXPECT_EQ(text, "[/Indexed /DeviceRGB 19 <\n  " + eight + "\n  " + eight + "\n  " +
                      eight.substr(0, 24) + "\n>]");

  // A Lab base keeps its own ranges; its palette is looked up through a
  // procedure that maps the bytes to them.
  auto labIndexed = parse(t, "[/Indexed [/Lab << /WhitePoint [1 1 1] >>] 0 <ff8080>]");
  ASSERT_TRUE(labIndexed);
  std::string labText = spaceText(labIndexed.get(), false);
  EXPECT_NE(labText.find(" /RangeABC [0 100 -100 100 -100 100]\n"), std::string::npos);
  EXPECT_NE(labText.find(">>] 0 {3 mul <\n  ff8080\n> exch 3 getinterval {} forall 3 -1 roll "
                         "255 div 100 mul 3 -1 roll 255 div 200 mul -100 add 3 -1 roll 255 div "
                         "200 mul -100 add} bind]"),
            std::string::npos);

  // The colorant name is an escaped string, the tint transform a
  // procedure.
  GfxSeparationColorSpace sep(
      new GString("Sp(ot)\nx"), new GfxDeviceCMYKColorSpace(),
      Function::createFromObject(t.obj("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                                       "/C1 [0.1 0.2 0.3 0.4] /N 1 >>")));
  EXPECT_EQ(spaceText(&sep, true),
            "[/Separation (Sp\\(ot\\)\\012x) /DeviceCMYK\n"
            "{ dup 0 lt { pop 0 } { dup 1 gt { pop 1 } if } ifelse\n"
            "0 index 1 exp 0.1 mul 0 add\n1 index 1 exp 0.2 mul 0 add\n"
            "2 index 1 exp 0.3 mul 0 add\n3 index 1 exp 0.4 mul 0 add\n5 4 roll pop }\n] {}");

  // ICC-based writes its alternate.
  PdfRef ref = {1, 0};
  GfxICCBasedColorSpace icc(3, new GfxDeviceRGBColorSpace(), &ref);
  EXPECT_EQ(spaceText(&icc, true), "/DeviceRGB {}");

  // DeviceN: the alternate and the tint transform, no empty procedure.
  auto devn = deviceN(t);
  EXPECT_EQ(spaceText(devn.get(), true), "/DeviceCMYK { 0 0 3 -1 roll }\n");
  EXPECT_EQ(spaceText(devn.get(), false), "/DeviceCMYK");

  // A palette over DeviceN is converted into the alternate: entry (1, 0.5)
  // is cyan 1 and black 0.5.
  auto *base = deviceN(t).release();
  GfxIndexedColorSpace devnIndexed(base, 1);
  const unsigned char entries[4] = {0, 0, 255, 128};
  std::copy(entries, entries + 4, devnIndexed.lookup_);
  EXPECT_EQ(spaceText(&devnIndexed, true), "[/Indexed /DeviceCMYK 1 <\n  00000000ff000080\n>] {}");
}

TEST(PSColorSpace, RecordsTheColorsItMayMark) {
  GfxTestObjects t;
  Writer w;
  auto gray = parse(t, "/DeviceGray");
  EXPECT_TRUE(w.dev.writeColorSpace(gray.get(), false, true));
  EXPECT_EQ(w.dev.processColorsUsed(), 8);
  // A palette of pure magenta marks magenta only.
  Writer m;
  auto magenta = parse(t, "[/Indexed /DeviceCMYK 0 <00ff0000>]");
  EXPECT_TRUE(m.dev.writeColorSpace(magenta.get(), false, true));
  EXPECT_EQ(m.dev.processColorsUsed(), 2);
  // A spot colour is registered once, with its CMYK at full tint.
  auto spot = parse(t,
                    "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                    "/C0 [0 0 0 0] /C1 [0.1 0.2 0.3 0.4] /N 1 >>]");
  EXPECT_TRUE(w.dev.writeColorSpace(spot.get(), false, true));
  EXPECT_TRUE(w.dev.writeColorSpace(spot.get(), false, true));
  ASSERT_EQ(w.dev.customColors().size(), 1u);
  EXPECT_EQ(w.dev.customColors()[0].name, "Spot");
  EXPECT_NEAR(w.dev.customColors()[0].k, 0.4, 1e-4);
}

// Runs a program through the interpreter and returns what it printed.
std::string interpreterOutput(const std::string &program) {
  Raster r;
  std::string log;
  EXPECT_TRUE(runGhostscript("%!PS\n" + program + "\nshowpage\n", false, &r, &log)) << log;
  return log;
}

// sRGB bytes of a CIE XYZ colour (D65, no adaptation), as the interpreter
// shows CIE-based colours.
std::vector<double> srgbOfXyz(double x, double y, double z) {
  double lin[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                   0.0557 * x - 0.2040 * y + 1.0570 * z};
  std::vector<double> out;
  for (double v : lin) {
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    out.push_back(255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055));
  }
  return out;
}

std::vector<double> srgbOfLab(double l, double a, double b) {
  auto inv = [](double f) { return f >= 6.0 / 29 ? f * f * f : (f - 4.0 / 29) * 108.0 / 841; };
  double fy = (l + 16) / 116;
  return srgbOfXyz(0.9505 * inv(fy + a / 500), inv(fy), 1.089 * inv(fy - b / 200));
}

TEST(PSColorSpace, InterpreterShowsTheEngineColours) {
  if (!haveGhostscript()) return;
  GfxTestObjects t;
  // Device-based colours are compared with the engine's; CMYK results by the
  // plain formula the interpreter is asked to use.  CIE-based ones with
  // their colorimetric sRGB value (srgb), since the engine shows them as the
  // matching device space.
  struct Case {
    std::unique_ptr<GfxColorSpace> space;
    std::vector<double> comps;
    bool cmykResult;
    std::vector<double> srgb;
  };
  std::vector<Case> cases;
  auto add = [&](std::unique_ptr<GfxColorSpace> cs, std::vector<double> comps, bool cmyk,
                 std::vector<double> srgb = {}) {
    cases.push_back({std::move(cs), std::move(comps), cmyk, std::move(srgb)});
  };
  const char *d65 = "/WhitePoint [0.9505 1 1.089]";
  add(parse(t, "/DeviceGray"), {0.3}, false);
  add(parse(t, "/DeviceRGB"), {0.9, 0.2, 0.5}, false);
  add(parse(t, "/DeviceCMYK"), {0.1, 0.7, 0.2, 0.1}, true);
  add(parse(t, std::string("[/CalGray << ") + d65 + " /Gamma 2 >>]"), {0.6}, false,
      srgbOfXyz(0.9505 * 0.36, 0.36, 1.089 * 0.36));
  add(parse(t, std::string("[/CalRGB << ") + d65 +
                   " /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]"),
      {0.2, 0.6, 0.9}, false,
      srgbOfXyz(0.4124 * 0.2 + 0.3576 * 0.6 + 0.1805 * 0.9,
                0.2126 * 0.2 + 0.7152 * 0.6 + 0.0722 * 0.9,
                0.0193 * 0.2 + 0.1192 * 0.6 + 0.9505 * 0.9));
  add(parse(t, std::string("[/Lab << ") + d65 + " /Range [-100 100 -100 100] >>]"), {60, 40, -30},
      false, srgbOfLab(60, 40, -30));
  add(parse(t, "[/Indexed /DeviceRGB 2 <ff000000ff000000ff>]"), {1}, false);
  // A Lab palette: the bytes 99 c0 60 are L* 60, a* 50.6, b* -24.7.
  add(parse(t, std::string("[/Indexed [/Lab << ") + d65 + " >>] 0 <99c060>]"), {0}, false,
      srgbOfLab(60, 0xc0 / 255.0 * 200 - 100, 0x60 / 255.0 * 200 - 100));
  add(parse(t,
            "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
            "/C0 [0 0 0 0] /C1 [0.1 0.8 0.3 0] /N 1 >>]"),
      {0.5}, true);
  add(parse(t,
            "[/Separation /Red /DeviceRGB << /FunctionType 2 /Domain [0 1] "
            "/C0 [1 1 1] /C1 [1 0 0] /N 2 >>]"),
      {0.7}, false);
  add(deviceN(t), {0.4, 0.3}, true);

  for (Case &c : cases) {
    ASSERT_TRUE(c.space);
    Writer w;
    ASSERT_TRUE(w.dev.writeColorSpace(c.space.get(), false, false));
    std::string program = w.out + " setcolorspace";
    GfxFixedColor color = {};
    for (size_t k = 0; k < c.comps.size(); ++k) {
      (program += ' ') += PSOutputDev::num(c.comps[k]);
      color.c[k] = static_cast<int>(std::lround(c.comps[k] * 65536));
    }
    // A DeviceN colour is set in the alternate through its tint transform,
    // as the colour operators do.
    if (c.space->kind() == gfxCSDeviceN) {
      Writer f;
      ASSERT_TRUE(f.dev.writeFunction(
          static_cast<GfxDeviceNColorSpace *>(c.space.get())->getTintTransformFunc()));
      program += " " + f.out + " exec";
    }
    program += " setcolor 0 0 100 100 rectfill";
    SCOPED_TRACE(program);
    Raster r;
    std::string log;
    ASSERT_TRUE(
        runGhostscript("%!PS\n" + program + "\nshowpage\n", false, &r, &log, "-dUseFastColor"))
        << log;
    std::vector<double> expected = c.srgb;
    if (expected.empty() && c.cmykResult) {
      GfxFixedCMYK cmyk;
      c.space->toCMYK(&color, &cmyk);
      for (int v : {cmyk.c, cmyk.m, cmyk.y}) {
        expected.push_back(255 * (1 - std::min(1.0, (v + cmyk.k) / 65536.0)));
      }
    } else if (expected.empty()) {
      GfxFixedRGB rgb;
      c.space->toRGB(&color, &rgb);
      expected = {rgb.r * 255.0 / 65536, rgb.g * 255.0 / 65536, rgb.b * 255.0 / 65536};
    }
    const unsigned char *px = r.at(10, r.height - 10);
    if (expected[0] < 0) continue;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], expected[k], 6) << k;
  }
}

// The values a function gives, as the engine computes them and as the
// written procedure gives them in the interpreter.
TEST(PSFunction, InterpreterGivesTheEngineValues) {
  if (!haveGhostscript()) return;
  GfxTestObjects t;
  struct Case {
    PdfObject *obj;
    std::vector<std::vector<double>> inputs;
  } cases[] = {
      // Sampled: one input between two samples; two inputs and outputs;
      // three inputs; encode and decode.
      {t.stream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                hexBytes("20 f0")),
       {{0.25}, {0.7}, {-1}, {2}}},
      {t.stream("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 3] "
                "/BitsPerSample 8 >>",
                hexBytes("00 10  ff 20  40 30  80 40  c0 50  ff ff")),
       {{0.25, 0.75}, {0.9, 0.1}, {1, 1}, {0, 0.5}}},
      {t.stream("<< /FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [2 2 2] "
                "/BitsPerSample 8 >>",
                hexBytes("00 20 40 60 80 a0 c0 ff")),
       {{0.3, 0.6, 0.9}, {1, 0, 0.5}}},
      {t.stream("<< /FunctionType 0 /Domain [-2 2] /Range [0 100 0 1 0 1] /Size [3] "
                "/Encode [1 2] /Decode [10 20 0 1 1 0] /BitsPerSample 8 >>",
                hexBytes("00 00 00  80 80 80  ff ff ff")),
       {{-2}, {0}, {1.5}}},
      // Exponential, with and without ranges.
      {t.obj("<< /FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [1 0.5] /N 2 /Range [0 0.5 0 1] >>"),
       {{0.2}, {0.9}, {1.5}}},
      {t.obj("<< /FunctionType 2 /Domain [0 2] /C1 [3] /N 0.5 >>"), {{0.25}, {2}}},
      // Stitching of three pieces, one of them stitched itself.
      {t.obj("<< /FunctionType 3 /Domain [0 1] /Bounds [0.3 0.6] /Encode [1 0 0 1 0 1] "
             "/Functions [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
             "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 2 >> "
             "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] "
             "/Functions [<< /FunctionType 2 /Domain [0 1] /C1 [0.5] /N 1 >> "
             "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [1] /N 1 >>] >>] >>"),
       {{0.1}, {0.45}, {0.7}, {0.95}}},
      // Calculator: numbers, operators, if and ifelse, from the compiled code.
      {t.stream("<< /FunctionType 4 /Domain [0 1] /Range [0 2 0 2] >>",
                "{ dup 0.5 gt { 1 exch sub } if 2 mul dup 0.4 lt { 0 } { 3 2 idiv 0.25 add } "
                "ifelse }"),
       {{0.1}, {0.6}, {0.9}}},
  };
  int counter = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(counter++);
    std::unique_ptr<Function> f(Function::createFromObject(c.obj));
    ASSERT_TRUE(f);
    Writer w;
    ASSERT_TRUE(w.dev.writeFunction(f.get()));
    std::string program = "/f " + w.out + " def\n";
    std::vector<double> expected;
    for (const auto &in : c.inputs) {
      program += "[";
      double x[funcMaxInputs] = {}, y[funcMaxOutputs] = {};
      for (size_t k = 0; k < in.size(); ++k) {
        (program += ' ') += PSOutputDev::num(in[k]);
        x[k] = in[k];
      }
      program += " f ] { = } forall\n";
      f->transform(x, y);
      expected.insert(expected.end(), y, y + f->getOutputSize());
    }
    std::istringstream printed(interpreterOutput(program));
    for (double e : expected) {
      double v = NAN;
      printed >> v;
      EXPECT_NEAR(v, e, 1e-4) << program;
    }
  }
}

TEST(PSFunction, ProgramTextNeverReachesTheOutput) {
  GfxTestObjects t;
  // A comment that a form feed would end in PostScript, and a "%%" line.
  std::unique_ptr<Function> f(Function::createFromObject(
      t.stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",
               "{ % \f (INJECTED) print showpage\n%%EOF\n 1 exch sub }")));
  ASSERT_TRUE(f);
  Writer w;
  ASSERT_TRUE(w.dev.writeFunction(f.get()));
  EXPECT_EQ(w.out, "{ 1 exch sub }\n");
  IdentityFunction identity;
  Writer i;
  ASSERT_TRUE(i.dev.writeFunction(&identity));
  EXPECT_EQ(i.out, "{}\n");
}

TEST(PSFunction, RefusesWhatThePrinterCannotRun) {
  GfxTestObjects t;
  const char *const refused[] = {
      // An input domain of zero width.
      "<< /FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
      // More samples than a PostScript array holds.
      "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [300 300] /BitsPerSample 8 >>",
  };
  for (const char *dict : refused) {
    SCOPED_TRACE(dict);
    std::unique_ptr<Function> f(
        Function::createFromObject(t.stream(dict, std::string(90000, '\x40'))));
    ASSERT_TRUE(f);
    Writer w;
    EXPECT_FALSE(w.dev.writeFunction(f.get()));
    EXPECT_EQ(w.out, "");
    // A tint transform that cannot be written leaves its space unwritten.
    auto *sep =
        new GfxSeparationColorSpace(new GString("S"), new GfxDeviceGrayColorSpace(), f.release());
    std::unique_ptr<GfxColorSpace> space(sep);
    EXPECT_FALSE(PSOutputDev::colorSpaceWritable(space.get()));
    EXPECT_FALSE(w.dev.writeColorSpace(space.get(), true, false));
    EXPECT_EQ(w.out, "");
  }
}

// A page of squares filled and stroked in every kind of colour space.
std::string colourSpacePage() {
  PdfWriter w;
  int icc = w.addStream("/N 3", "not a profile");
  int tint = w.addStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0 }");
  std::string spaces =
      "<< /CG [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>] "
      "/CR [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] "
      "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>] "
      "/LB [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] "
      "/IC [/ICCBased " +
      PdfWriter::ref(icc) +
      "] /IX [/Indexed /DeviceRGB 2 <ff000000ff000000ff>] "
      "/SP [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
      "/C1 [0.2 0.6 0.1] /N 1 >>] "
      "/DN [/DeviceN [/A /B] /DeviceRGB " +
      PdfWriter::ref(tint) + "] >>";
  std::string content =
      "0.3 g 0 0 40 40 re f 0.9 0.2 0.5 rg 40 0 40 40 re f 0.1 0.7 0.2 0.1 k 80 0 40 40 re f\n"
      "/CG cs 0.6 sc 120 0 40 40 re f /CR cs 0.2 0.6 0.9 sc 160 0 40 40 re f\n"
      "/LB cs 60 40 -30 sc 0 40 40 40 re f /IC cs 0.7 0.3 0.1 sc 40 40 40 40 re f\n"
      "/IX cs 1 sc 80 40 40 40 re f /SP cs 0.8 sc 120 40 40 40 re f\n"
      "/DN cs 0.3 0.9 sc 160 40 40 40 re f\n"
      "/SP CS 1 SCN 8 w 20 100 m 180 100 l S /IX CS 2 SC 20 115 m 180 115 l S\n";
  return w.finishOnePage("<< /ColorSpace " + spaces + " >>", content, 200, 130);
}

TEST(PSColorState, FillsInEverySpaceLookLikeTheEngineRendering) {
  std::string pdf = colourSpacePage();
  Raster own = pstest::ownRendering(pdf);
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    std::string ps = pstest::writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    if (level == 2 || level == 4) {
      // The document's spaces reach the output, the spot name as a string.
      EXPECT_NE(ps.find("[/CIEBasedA <<"), std::string::npos);
      EXPECT_NE(ps.find("[/Indexed /DeviceRGB 2 <"), std::string::npos);
      EXPECT_NE(ps.find("[/Separation (Spot) /DeviceRGB"), std::string::npos);
      EXPECT_NE(ps.find("] sc\n"), std::string::npos);
      EXPECT_NE(ps.find("] SC\n"), std::string::npos);
    }
    if (level == 3 || level == 5) {
      // The tint first, the CMYK of the full tint, the name last: the
      // space's initial tint 1, then the 0.8 set.
      std::vector<double> tints;
      for (size_t at = ps.find(" (Spot) ck\n"); at != std::string::npos;
           at = ps.find(" (Spot) ck\n", at + 1)) {
        tints.push_back(std::stod(ps.substr(ps.rfind('\n', at) + 1, 12)));
      }
      ASSERT_EQ(tints.size(), 2u);
      EXPECT_NEAR(tints[0], 1, 1e-4);
      EXPECT_NEAR(tints[1], 0.8, 1e-4);
      EXPECT_NE(ps.find("%%DocumentCustomColors: (Spot)"), std::string::npos);
    }
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 200, 130, &r, &log)) << log;
    if (level == 0) continue;  // gray only
    // CIE-based and CMYK colours go through the interpreter's own
    // conversions, which differ a little from the engine's.
    EXPECT_GE(blockPsnr(own, r), 22.0);
  }
}

// The interpreter's value of one plate of a separation job over the square
// at (x, y) of 10 x 10 points from the top left, 0 (no ink) to 255, or -1
// when the plate is missing.
int plateInk(const std::string &dir, const std::string &plate, int x, int y) {
  std::string file = dir + "/p(" + plate + ").tif";
  std::string cmd = "convert '" + file + "' -crop 10x10+" + std::to_string(x) + "+" +
                    std::to_string(y) + " -format '%[fx:mean]' info: 2>/dev/null";
  FILE *f = popen(cmd.c_str(), "r");
  if (!f) return -1;
  double mean = -1;
  if (fscanf(f, "%lf", &mean) != 1) mean = -1;
  pclose(f);
  // The plates hold ink as dark pixels.
  return mean < 0 ? -1 : static_cast<int>(std::lround((1 - mean) * 255));
}

TEST(PSColorState, SpotColoursGetTheirOwnPlate) {
  if (!haveGhostscript() || std::system("convert -version >/dev/null 2>&1") != 0) return;
  // A spot square at tint 0.5 beside a cyan one, and the spot at full tint
  // overprinting half of the cyan one.
  PdfWriter w;
  std::string pdf = w.finishOnePage(
      "<< /ColorSpace << /SP [/Separation /Spot#20Green /DeviceCMYK << /FunctionType 2 "
      "/Domain [0 1] /C0 [0 0 0 0] /C1 [0.8 0 0.9 0.1] /N 1 >>] >> "
      "/ExtGState << /OP << /OP true /op true /OPM 1 >> >> >>",
      "/SP cs 0.5 sc 0 0 40 40 re f 1 0 0 0 k 40 0 40 40 re f "
      "/OP gs /SP cs 1 sc 60 0 40 40 re f",
      100, 40);
  for (int level : {3, 5}) {
    SCOPED_TRACE(level);
    std::string ps = pstest::writePS(pdf, level);
    EXPECT_NE(ps.find("true op\n"), std::string::npos);
    char dir[] = "/tmp/tavi-sep-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string in = std::string(dir) + "/in.ps";
    std::ofstream(in, std::ios::binary) << ps;
    std::string cmd =
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep -r72 -dOverprint=/enable "
        "-sOutputFile=" +
        std::string(dir) + "/p.tif " + in + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The spot square: half ink on the spot plate, none on cyan.
    EXPECT_NEAR(plateInk(dir, "Spot Green", 15, 15), 128, 20);
    EXPECT_EQ(plateInk(dir, "Cyan", 15, 15), 0);
    // Cyan alone, then the spot overprinting: the cyan stays under it.
    EXPECT_EQ(plateInk(dir, "Cyan", 45, 15), 255);
    EXPECT_EQ(plateInk(dir, "Spot Green", 45, 15), 0);
    EXPECT_EQ(plateInk(dir, "Cyan", 65, 15), 255);
    EXPECT_EQ(plateInk(dir, "Spot Green", 65, 15), 255);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
  }
}

TEST(PSColorState, TransferFunctionsRunInThePrinter) {
  if (!haveGhostscript()) return;
  PdfWriter w;
  int invert = w.addStream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 exch sub }");
  std::string pdf =
      w.finishOnePage("<< /ExtGState << /Inv << /TR " + PdfWriter::ref(invert) +
                          " >> /Id << /TR /Identity >> >> >>",
                      "q /Inv gs 0.2 g 0 0 50 50 re f Q /Id gs 0.2 g 50 0 50 50 re f", 100, 50);
  for (int level : {0, 2, 4}) {
    SCOPED_TRACE(level);
    std::string ps = pstest::writePS(pdf, level);
    EXPECT_NE(ps.find("{ 1 exch sub }\nsettransfer\n"), std::string::npos);
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 100, 50, &r, &log)) << log;
    // The inverting transfer prints 0.2 as 0.8; the identity as it is.
    EXPECT_NEAR(r.at(25, 25)[0], 204, 3);
    EXPECT_NEAR(r.at(75, 25)[0], 51, 3);
  }
}

}  // namespace

// A 2 x 2 image in an Indexed space over Lab (four palette colours) fills
// the page; the interpreter's page looks like the engine's.
TEST(PSColorState, IndexedLabImagesLookLikeTheEngineRendering) {
  PdfWriter w;
  int image = w.addStream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace "
      "[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] 3 "
      "<99c060 c04080 60a0e0 e08080>]",
      std::string("\x00\x01\x02\x03", 4));
  std::string pdf = w.finishOnePage("<< /XObject << /Im " + PdfWriter::ref(image) + " >> >>",
                                    "q 100 0 0 60 0 0 cm /Im Do Q", 100, 60);
  Raster own = pstest::ownRendering(pdf);
  for (int level : {2, 4}) {
    SCOPED_TRACE(level);
    std::string ps = pstest::writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 100, 60, &r, &log)) << log;
    EXPECT_GE(blockPsnr(own, r), 30.0);
  }
}
