// Forms and image data arrays through the PostScript device: with the
// preload switch on, each form given by reference is one procedure of the
// document setup, called at each use, and the images of forms, glyphs and
// pattern cells are arrays of strings defined there.  The interpreter's page
// looks like the engine's own rendering either way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "postscript/PSOutputDev.h"
#include "support/PSTestSupport.h"
#include "support/PdfWriter.h"

namespace {

using pstest::countOf;
using pstest::writePS;

// Sets the preload switch of the current settings for the test's duration.
struct PreloadSwitch {
  explicit PreloadSwitch(bool on) {
    ensureConfigured();
    currentEngineSettings().get()->setPSForms(on);
  }
  ~PreloadSwitch() { currentEngineSettings().get()->setPSForms(false); }
};

// A one-page document of 200 x 100: resources and contents given, objects
// added by the caller first.
std::string pageDocument(PdfWriter &w, const std::string &resources, const std::string &contents) {
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int c = w.addStream("", contents);
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources " + resources + " /Contents " +
                  PdfWriter::ref(c) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

// The interpreter's page of the PostScript.
Raster interpreted(const std::string &ps, int level) {
  Raster r;
  std::string log;
  EXPECT_TRUE(runGhostscript(ps, false, &r, &log, pstest::cmykLevel(level) ? "-dUseFastColor" : ""))
      << log;
  pstest::cropToPage(&r, 200, 100);
  return r;
}

// The interpreter's page compared with the engine's rendering of the
// document: in gray at Level 1, where the gray of colours is the device's
// own and only close to that of the plain formula.
void expectLooksLikeEngine(const std::string &pdf, const std::string &ps, int level,
                           double db = 30.0) {
  if (!haveGhostscript()) return;
  Raster r = interpreted(ps, level);
  Raster own = pstest::ownRendering(pdf);
  if (level == 0) {
    for (size_t i = 0; i + 2 < own.rgb.size(); i += 3) {
      int gray = (own.rgb[i] * 30 + own.rgb[i + 1] * 59 + own.rgb[i + 2] * 11 + 50) / 100;
      own.rgb[i] = own.rgb[i + 1] = own.rgb[i + 2] = static_cast<unsigned char>(gray);
    }
  }
  EXPECT_GE(blockPsnr(own, r), level == 0 ? db - 2 : db);
}

std::string formName(int num) {
  return "f_" + std::to_string(num) + "_0";
}

std::string arrayName(int num) {
  return "ImData_" + std::to_string(num) + "_0";
}

// The document at the level code with its forms and images written where
// they are used (the preload switch off) and defined in the setup (on).
struct BothWays {
  std::string inPlace, preloaded;
};
BothWays writeBothWays(const std::string &pdf, int level) {
  BothWays out;
  out.inPlace = writePS(pdf, level);
  PreloadSwitch sw(true);
  out.preloaded = writePS(pdf, level);
  return out;
}

// The procedures and arrays paint what the content written in place does.
void expectSamePage(const BothWays &ps, int level) {
  if (!haveGhostscript()) return;
  EXPECT_GE(blockPsnr(interpreted(ps.inPlace, level), interpreted(ps.preloaded, level)), 45.0);
}

TEST(PSForm, FormsAreDefinedOnceAndCalledAtEachUse) {
  // Fm1 sets its own colours and is drawn three times; Fm2 fills in the
  // colour it inherits: its procedure serves the use under the colour it
  // was written with (black), the blue one is drawn in place.
  PdfWriter w;
  int fm1 = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 30 30]",
                        "1 0 0 rg 0 0 20 20 re f 0 0 1 RG 3 w 5 25 m 25 25 l S");
  int fm2 = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 1 0 0]",
                        "0 0 10 10 re f");
  std::string pdf = pageDocument(
      w, "<< /XObject << /Fm1 " + PdfWriter::ref(fm1) + " /Fm2 " + PdfWriter::ref(fm2) + " >> >>",
      "q 1 0 0 1 10 10 cm /Fm1 Do Q q 1 0 0 1 60 10 cm /Fm1 Do Q q 2 0 0 2 110 10 cm /Fm1 Do Q "
      "q 1 0 0 1 10 70 cm /Fm2 Do Q q 0 0 1 rg 1 0 0 1 60 70 cm /Fm2 Do Q");
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    BothWays ps = writeBothWays(pdf, level);
    for (const std::string *out : {&ps.inPlace, &ps.preloaded}) {
      bool preload = out == &ps.preloaded;
      SCOPED_TRACE(preload ? "preload" : "in place");
      EXPECT_EQ(pstest::structuralFault(*out), "");
      EXPECT_EQ(countOf(*out, "/" + formName(fm1) + " {"), preload ? 1u : 0u);
      EXPECT_EQ(countOf(*out, "q " + formName(fm1) + " Q\n"), preload ? 3u : 0u);
      EXPECT_EQ(countOf(*out, "q " + formName(fm2) + " Q\n"), preload ? 1u : 0u);
      expectLooksLikeEngine(pdf, *out, level);
    }
    // The definitions belong to the document setup.
    EXPECT_LT(ps.preloaded.find("/" + formName(fm1) + " {"), ps.preloaded.find("%%EndSetup"));
    expectSamePage(ps, level);
  }
}

TEST(PSForm, NestedFormsCallTheirInnerForms) {
  // The outer form draws the inner one twice; the page draws the outer one
  // twice.  The inner procedure is defined first and called from the outer.
  PdfWriter w;
  int inner =
      w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0.6 0 rg 0 0 10 10 re f");
  int outer = w.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 60 40] /Resources << "
      "/XObject << /In " +
          PdfWriter::ref(inner) + " >> >>",
      "1 0 0 rg 0 0 60 5 re f /In Do q 1 0 0 1 30 20 cm /In Do Q");
  std::string pdf = pageDocument(w, "<< /XObject << /Out " + PdfWriter::ref(outer) + " >> >>",
                                 "q 1 0 0 1 10 10 cm /Out Do Q q 1.5 0 0 1.5 100 30 cm /Out Do Q");
  PreloadSwitch sw(true);
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    size_t innerDef = ps.find("/" + formName(inner) + " {");
    size_t outerDef = ps.find("/" + formName(outer) + " {");
    ASSERT_NE(innerDef, std::string::npos);
    ASSERT_NE(outerDef, std::string::npos);
    EXPECT_LT(innerDef, outerDef);
    EXPECT_EQ(countOf(ps, "q " + formName(inner) + " Q\n"), 2u);
    EXPECT_EQ(countOf(ps, "q " + formName(outer) + " Q\n"), 2u);
    expectLooksLikeEngine(pdf, ps, level);
  }
}

TEST(PSForm, FormWithoutBoxIsNeverCalled) {
  // A form without BBox is not defined; calling its name would stop the
  // job with an undefined name.  The use draws it in place: nothing, as
  // the engine does.  A form whose content names itself ends as well.
  PdfWriter w;
  int noBox = w.addStream("/Type /XObject /Subtype /Form", "1 0 0 rg 0 0 50 50 re f");
  int self = w.reserve();
  std::string data = "0 0 1 rg 0 0 5 5 re f q 1 0 0 1 6 0 cm /Me Do Q";
  w.set(self, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 10] /Resources << /XObject << /Me " +
                  PdfWriter::ref(self) + " >> >> /Length " + std::to_string(data.size()) +
                  " >>\nstream\n" + data + "\nendstream");
  std::string pdf = pageDocument(
      w,
      "<< /XObject << /NoBox " + PdfWriter::ref(noBox) + " /Me " + PdfWriter::ref(self) + " >> >>",
      "/NoBox Do q 1 0 0 1 10 80 cm /Me Do Q 0 1 0 rg 10 10 20 20 re f");
  PreloadSwitch sw(true);
  for (int level : {0, 2, 4}) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    EXPECT_EQ(ps.find(formName(noBox)), std::string::npos);
    expectLooksLikeEngine(pdf, ps, level);
  }
}

// A page drawing form Fm twice; Fm holds a 160 x 120 RGB image of coloured
// quarters (too large for a string in a procedure), a stencil mask and a
// 2 x 2 DeviceN image of cyan and yellow, whose samples become process
// colours.
struct ImageDoc {
  std::string pdf;
  int image, mask, deviceN, form;
};
ImageDoc imageInFormDocument() {
  ImageDoc d;
  PdfWriter w;
  std::string samples;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      bool left = x < 80, top = y < 60;
      samples += static_cast<char>(left ? 255 : 0);
      samples += static_cast<char>(top ? 200 : 0);
      samples += static_cast<char>(left && top ? 0 : 255);
    }
  }
  d.image = w.addStream(
      "/Type /XObject /Subtype /Image /Width 160 /Height 120 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8",
      samples);
  std::string bits;
  for (int y = 0; y < 8; ++y) bits += static_cast<char>(y < 4 ? 0x0f : 0xf0);
  d.mask = w.addStream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /Decode [1 0]", bits);
  int tint =
      w.addStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ 0 exch 0 }");
  d.deviceN = w.addStream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace "
      "[/DeviceN [/Cyan /Yellow] /DeviceCMYK " +
          PdfWriter::ref(tint) + "]",
      std::string("\xff\x00\x00\xff\xff\xff\x00\x00", 8));
  d.form =
      w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 80 40] /Resources << /XObject << /Im " +
                      PdfWriter::ref(d.image) + " /Mk " + PdfWriter::ref(d.mask) + " /Dn " +
                      PdfWriter::ref(d.deviceN) + " >> >>",
                  "q 60 0 0 30 0 0 cm /Im Do Q 0 0.5 0 rg q 15 0 0 15 62 20 cm /Mk Do Q "
                  "q 16 0 0 16 62 2 cm /Dn Do Q");
  d.pdf = pageDocument(w, "<< /XObject << /Fm " + PdfWriter::ref(d.form) + " >> >>",
                       "q 1 0 0 1 10 10 cm /Fm Do Q q 1 0 0 1 110 50 cm /Fm Do Q");
  return d;
}

TEST(PSForm, ImagesOfFormsAreReadFromDataArrays) {
  ImageDoc d = imageInFormDocument();
  std::string imageArray = arrayName(d.image);
  std::string maskArray = arrayName(d.mask);
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    BothWays both = writeBothWays(d.pdf, level);
    const std::string &ps = both.preloaded;
    EXPECT_EQ(pstest::structuralFault(ps), "");
    // Each array once in the setup, read by the form's procedure, which
    // the page calls twice.
    EXPECT_EQ(countOf(ps, "/" + imageArray + " exch def"), 1u);
    EXPECT_EQ(countOf(ps, "/" + maskArray + " exch def"), 1u);
    EXPECT_EQ(countOf(ps, imageArray + " 0\n"), 1u);
    EXPECT_EQ(countOf(ps, maskArray + " 0\n"), 1u);
    EXPECT_EQ(countOf(ps, arrayName(d.deviceN) + " 0\n"), 1u);
    EXPECT_EQ(ps.find("DeviceN"), std::string::npos);
    EXPECT_LT(ps.find(imageArray + " 0\n"), ps.find("%%EndSetup"));
    EXPECT_EQ(countOf(ps, "q " + formName(d.form) + " Q\n"), 2u);
    // From Level 2 on the unfiltered image and mask are kept as stored;
    // the DeviceN image is re-coded and run-length encoded, and so is the
    // RGB image converted to CMYK at the separation levels.
    bool separations = level == 1 || level == 3 || level == 5;
    EXPECT_EQ(countOf(ps, "RunLengthDecode"), level < 2 ? 0u : separations ? 2u : 1u);
    // The pixels are those of the images written in place; the engine
    // paints every pixel an image touches, a row and a column more.
    expectSamePage(both, level);
    expectLooksLikeEngine(d.pdf, ps, level, 22.0);
  }
}

// The strings of the data array named: each "dup i <...> put" in order,
// the text between the delimiters.
std::vector<std::string> arrayStrings(const std::string &ps, const std::string &name, bool *ended) {
  std::vector<std::string> out;
  size_t at = ps.find("/" + name + " exch def\n");
  *ended = false;
  if (at == std::string::npos) return out;
  at = ps.find('\n', at) + 1;
  while (ps.compare(at, 4, "dup ") == 0) {
    size_t open = ps.find('<', at), close = ps.find("> put\n", at);
    if (open == std::string::npos || close == std::string::npos) break;
    std::string text = ps.substr(open + 1, close - open - 1);
    out.push_back(text);
    at = close + 6;
  }
  *ended =
      ps.compare(at, 4, "pop\n") == 0 || ps.compare(at, std::to_string(out.size()).size() + 7,
                                                    std::to_string(out.size()) + " <> put") == 0;
  return out;
}

TEST(PSForm, DataArrayStringsHoldWholeGroups) {
  // Noise (no runs, few zero groups) and a blank image (long runs) in base
  // 85 and in hex: every string but the last passes 225 characters by less
  // than one group, and the array ends as the level code writes it.
  for (bool hexSwitch : {false, true}) {
    ensureConfigured();
    currentEngineSettings().get()->setPSASCIIHex(hexSwitch);
    for (bool noise : {true, false}) {
      PdfWriter w;
      std::string samples;
      unsigned seed = 7;
      for (int i = 0; i < 64 * 64; ++i) {
        seed = seed * 1103515245 + 12345;
        samples += static_cast<char>(noise ? (seed >> 16) & 255 : 0);
      }
      int image = w.addStream(
          "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
          "/BitsPerComponent 8",
          samples);
      int form = w.addStream(
          "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << "
          "/XObject << /Im " +
              PdfWriter::ref(image) + " >> >>",
          "/Im Do");
      std::string pdf = pageDocument(w, "<< /XObject << /Fm " + PdfWriter::ref(form) + " >> >>",
                                     "q 80 0 0 80 10 10 cm /Fm Do Q");
      for (int level : {0, 2, 5}) {
        SCOPED_TRACE(std::to_string(level) + (noise ? " noise" : " blank") +
                     (hexSwitch ? " hex" : ""));
        BothWays both = writeBothWays(pdf, level);
        bool hex = level < 2 || hexSwitch;
        bool ended = false;
        std::vector<std::string> strings = arrayStrings(both.preloaded, arrayName(image), &ended);
        ASSERT_FALSE(strings.empty());
        EXPECT_TRUE(ended);
        for (size_t i = 0; i < strings.size(); ++i) {
          std::string s = strings[i];
          if (!hex) {
            ASSERT_EQ(s.front(), '~');
            ASSERT_EQ(s.back(), '~');
            s = s.substr(1, s.size() - 2);
          }
          EXPECT_LE(s.size(), hex ? 226u : 230u);
          if (i + 1 < strings.size()) {
            EXPECT_GT(s.size(), 225u);
          }
        }
        // The samples read from the array are those written in place.
        expectSamePage(both, level);
      }
    }
    currentEngineSettings().get()->setPSASCIIHex(false);
  }
}

TEST(PSForm, PatternCellImagesAreArraysWithoutPreload) {
  // A pattern cell with an image too large for a string in the cell's
  // procedure: its samples are a data array, so the cell stays one
  // procedure shown in loops.
  PdfWriter w;
  std::string samples;
  // A ramp from dark to light, inverted by the decode array.
  for (int i = 0; i < 200 * 120; ++i) samples += static_cast<char>(255 - (i % 200) * 255 / 199);
  int image = w.addStream(
      "/Type /XObject /Subtype /Image /Width 200 /Height 120 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 /Decode [1 0]",
      samples);
  int pattern = w.addStream(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 "
      "/YStep 50 /Resources << /XObject << /Im " +
          PdfWriter::ref(image) + " >> >>",
      "q 50 0 0 50 0 0 cm /Im Do Q");
  std::string pdf = pageDocument(w, "<< /Pattern << /P1 " + PdfWriter::ref(pattern) + " >> >>",
                                 "/Pattern cs /P1 scn 0 0 200 100 re f");
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    EXPECT_EQ(countOf(ps, "/" + arrayName(image) + " exch def"), 1u);
    EXPECT_EQ(countOf(ps, " { pop (x) show } for } for\n"), 1u);
    expectLooksLikeEngine(pdf, ps, level);
  }
}

// A page of 300 cells, each drawn by its own form (each sets its own
// colour) or its own 1 x 1 gray image; in a pattern cell that covers the
// page, the images become data arrays without the preload switch.
enum class ManyKind { kForms, kImages, kPatternImages };
std::string manyResourcesDocument(ManyKind kind) {
  PdfWriter w;
  std::string resources = "<< /XObject <<";
  std::string contents;
  for (int i = 0; i < 300; ++i) {
    std::string name = "/R" + std::to_string(i);
    int obj;
    if (kind == ManyKind::kForms) {
      obj = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 8 5]",
                        PSOutputDev::num((i % 20) / 19.0) + " " +
                            PSOutputDev::num((i / 20) / 14.0) + " 0.5 rg 0 0 8 5 re f");
    } else {
      obj = w.addStream(
          "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
          "/BitsPerComponent 8",
          std::string(1, static_cast<char>(i * 251 % 256)));
    }
    resources += " " + name + " " + PdfWriter::ref(obj);
    std::string place = std::to_string(i % 20 * 10) + " " + std::to_string(i / 20 * 20 / 3);
    contents += kind == ManyKind::kForms ? "q 1 0 0 1 " + place + " cm " + name + " Do Q\n"
                                         : "q 8 0 0 5 " + place + " cm " + name + " Do Q\n";
  }
  resources += " >> >>";
  if (kind != ManyKind::kPatternImages) return pageDocument(w, resources, contents);
  int pattern = w.addStream(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 100] /XStep 200 "
      "/YStep 100 /Resources " +
          resources,
      contents);
  return pageDocument(w, "<< /Pattern << /P1 " + PdfWriter::ref(pattern) + " >> >>",
                      "/Pattern cs /P1 scn 0 0 200 100 re f");
}

// The interpreter switched to Level 1 for the job, where dictionaries keep
// the size they are made with and the Level 2 operators are gone.  The
// switch is an internal operator, kept by the late binding; the page output
// runs at the interpreter's own level.  It draws no images.
bool interpretedAtLevel1(const std::string &ps, int level, Raster *r, std::string *log) {
  const std::string begin =
      "%!PS\nuserdict /showpage { 3 .setlanguagelevel systemdict /showpage get exec "
      "1 .setlanguagelevel } bind put\n1 .setlanguagelevel\n";
  if (!runGhostscript(
          begin + ps + "\n3 .setlanguagelevel\n", false, r, log,
          std::string("-dDELAYBIND ") + (pstest::cmykLevel(level) ? "-dUseFastColor" : ""))) {
    return false;
  }
  pstest::cropToPage(r, 200, 100);
  return true;
}

// The PostScript followed by a check that the device's dictionary kept the
// size it was made with: where dictionaries grow, it grew exactly when a
// Level 1 interpreter would have stopped with dictfull.
std::string withSizeCheck(const std::string &ps) {
  size_t at = ps.find("/PDF ");
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return ps;
  std::string size = ps.substr(at + 5, ps.find(' ', at + 5) - at - 5);
  return ps + "\nPDF maxlength " + size + " gt { (Error: PDF grew) = } if\n";
}

TEST(PSForm, ManyResourcesFitTheDeviceDictionary) {
  // More forms or data arrays than the prolog's dictionary holds: at Level
  // 1 the dictionary is made large enough for all of them, each defined
  // once and used; Levels 2 and 3 run them as well.
  const struct {
    const char *name;
    ManyKind kind;
    const char *definition;
  } cases[] = {
      {"forms", ManyKind::kForms, " {\nq\n"},
      {"images", ManyKind::kImages, " array dup /ImData_"},
      {"pattern images", ManyKind::kPatternImages, " array dup /ImData_"},
  };
  for (const auto &c : cases) {
    std::string pdf = manyResourcesDocument(c.kind);
    for (int level = 0; level < 6; ++level) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(level));
      BothWays both = writeBothWays(pdf, level);
      // The pattern's images are arrays either way.
      const std::string &ps = c.kind == ManyKind::kPatternImages ? both.inPlace : both.preloaded;
      EXPECT_EQ(pstest::structuralFault(ps), "");
      EXPECT_EQ(countOf(ps, c.definition), 300u);
      if (!haveGhostscript()) continue;
      if (level <= 1) {
        Raster r;
        std::string log;
        ASSERT_TRUE(runGhostscript(withSizeCheck(ps), false, &r, &log,
                                   pstest::cmykLevel(level) ? "-dUseFastColor" : ""))
            << log;
        if (c.kind == ManyKind::kForms) {
          Raster level1;
          ASSERT_TRUE(interpretedAtLevel1(ps, level, &level1, &log)) << log;
          EXPECT_GE(blockPsnr(interpreted(ps, level), level1), 45.0);
        }
      }
      if (c.kind == ManyKind::kForms) {
        expectSamePage(both, level);
        expectLooksLikeEngine(pdf, ps, level);
      } else if (c.kind == ManyKind::kImages) {
        expectSamePage(both, level);
      }
    }
  }
}

// A form of box [0 0 80 80] used twice: its lower half is filled with a
// pattern of green 5 x 5 squares at steps of 10, its upper half with an
// axial shading from red at its left to blue at its right.  Preloaded, the
// form's procedure sees the form's whole box, so the pattern's tiles and the
// shading's range cover it.
TEST(PSForm, PatternsAndShadingsInFormProceduresCoverTheForm) {
  PdfWriter w;
  int cell = w.addStream(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
      "/YStep 10 /Resources << >>",
      "0 1 0 rg 0 0 5 5 re f");
  int shading = w.add(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 80 0] /Function << /FunctionType 2 "
      "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
  int form = w.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 80 80] /Resources << /Pattern << "
      "/P " +
          PdfWriter::ref(cell) + " >> /Shading << /Sh " + PdfWriter::ref(shading) + " >> >>",
      "/Pattern cs /P scn 0 0 80 40 re f q 0 40 80 40 re W n /Sh sh Q");
  std::string pdf = pageDocument(w, "<< /XObject << /Fm " + PdfWriter::ref(form) + " >> >>",
                                 "q 1 0 0 1 10 10 cm /Fm Do Q q 1 0 0 1 110 10 cm /Fm Do Q");
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    BothWays both = writeBothWays(pdf, level);
    const std::string &ps = both.preloaded;
    EXPECT_EQ(pstest::structuralFault(ps), "");
    EXPECT_EQ(countOf(ps, "q " + formName(form) + " Q\n"), 2u);
    if (!haveGhostscript()) continue;
    Raster r = interpreted(ps, level);
    for (int fx : {10, 110}) {
      // Squares and the paper between them across the lower half (rows
      // from the top: y is 99 minus the page's y).
      for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j) {
          int x = fx + 10 * i + 2, y = 99 - (10 + 10 * j + 2);
          EXPECT_TRUE(pstest::shows(level, r.at(x, y), 0, 255, 0)) << x << "," << y;
          EXPECT_TRUE(pstest::shows(level, r.at(x + 5, y), 255, 255, 255)) << x + 5 << "," << y;
        }
      }
      // The shading from red to blue across the upper half.
      EXPECT_TRUE(pstest::shows(level, r.at(fx + 2, 99 - 70), 250, 0, 5));
      EXPECT_TRUE(pstest::shows(level, r.at(fx + 40, 99 - 70), 128, 0, 128));
      EXPECT_TRUE(pstest::shows(level, r.at(fx + 77, 99 - 70), 5, 0, 250));
      EXPECT_TRUE(pstest::shows(level, r.at(fx + 77, 99 - 88), 5, 0, 250));
    }
    // The engine covers every pixel a square touches, so the page is
    // compared with the form written in place.
    expectSamePage(both, level);
  }
}

}  // namespace
