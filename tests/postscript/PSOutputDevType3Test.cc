// Type 3 fonts through the PostScript device: glyph procedures become the
// procedures of a PostScript Type 3 font, written once however often the
// glyphs are shown, and the interpreter's page looks like the engine's own.
#include <gtest/gtest.h>

#include <string>

#include "support/PSTestSupport.h"
#include "support/PdfWriter.h"

namespace {

using pstest::countOf;
using pstest::writePS;

// A 200 x 100 page showing "abcab" in red through a Type 3 font: "a" sets
// its own colour (d0, a blue box), "b" is a bitmap (d1, an inline image
// mask), "c" a shape in the text's colour (d1, a triangle).  bigGlyph
// replaces "c" with a bitmap too large for a string in a procedure.
std::string type3Document(bool bigGlyph) {
  PdfWriter w;
  int a = w.addStream("", "1000 0 d0 0 0 1 rg 100 0 700 800 re f");
  static const char kBitmap[] =
      "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm BI /W 8 /H 2 /IM true ID \x0f\xf0 EI Q";
  int b = w.addStream("", std::string(kBitmap, sizeof(kBitmap) - 1));
  std::string c = "1000 0 0 0 1000 1000 d1 0 0 m 1000 0 l 500 1000 l f";
  if (bigGlyph) {
    c = "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm BI /W 800 /H 800 /IM true ID " +
        std::string(800 * 800 / 8, '\0') + " EI Q";
  }
  int cProc = w.addStream("", c);
  int font = w.add(
      "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
      "/FontBBox [0 0 1000 1000] /FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] "
      "/Encoding << /Differences [97 /a /b /c] >> /CharProcs << /a " +
      PdfWriter::ref(a) + " /b " + PdfWriter::ref(b) + " /c " + PdfWriter::ref(cProc) + " >> >>");
  return w.finishOnePage("<< /Font << /T3 " + PdfWriter::ref(font) + " >> >>",
                         "1 0 0 rg BT /T3 30 Tf 10 30 Td (abcab) Tj ET", 200, 100);
}

// The image masks painted after the prolog, by the writers' operators.
size_t maskOperators(const std::string &ps) {
  size_t at = ps.find("%%EndProlog");
  std::string body = at == std::string::npos ? ps : ps.substr(at);
  return countOf(body, "imagemask") + countOf(body, "pdfImM1") + countOf(body, "\n_imm\n");
}

TEST(PSType3, GlyphProceduresBecomeAFont) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "glyph too large for a procedure" : "every glyph a procedure");
    std::string pdf = type3Document(big);
    Raster own = pstest::ownRendering(pdf);
    for (int level = 0; level < 6; ++level) {
      SCOPED_TRACE(level);
      std::string ps = writePS(pdf, level);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      if (big) {
        // Drawn glyph by glyph: each shown bitmap is an image of its own.
        EXPECT_EQ(countOf(ps, "/FontType 3"), 0u);
        EXPECT_EQ(maskOperators(ps), 3u);
      } else {
        // The bitmap is defined once, however often it is shown.
        EXPECT_EQ(countOf(ps, "/FontType 3"), 1u);
        EXPECT_EQ(maskOperators(ps), 1u);
        EXPECT_EQ(countOf(ps, "setcachedevice"), 2u);
      }
      if (!haveGhostscript()) continue;
      Raster r;
      std::string log;
      ASSERT_TRUE(pstest::interpretedPage(ps, level, 200, 100, &r, &log)) << log;
      if (level == 0) {
        // Gray: the blue box of "a", the red triangle of "c" (rows from
        // the top: PDF y 40 is row 60).
        EXPECT_TRUE(pstest::shows(level, r.at(22, 60), 0, 0, 255));
        if (!big) {
          EXPECT_TRUE(pstest::shows(level, r.at(85, 65), 255, 0, 0));
        }
        continue;
      }
      EXPECT_GE(blockPsnr(own, r), 30.0);
    }
  }
}

}  // namespace
