// Tiling patterns through the PostScript device: the cell is written once
// as the glyph of a Type 3 font and shown in loops over the tiles; a cell
// that cannot be a procedure is written for each tile.  The interpreter's page looks like the
// engine's own rendering either way.
#include <gtest/gtest.h>

#include <string>

#include "support/PSTestSupport.h"
#include "support/PdfWriter.h"

namespace {

using pstest::countOf;
using pstest::writePS;

// A 200 x 100 page: the left half filled with a coloured pattern (a red
// square and a green bar in a 20 x 20 cell, steps of 25), the right half
// with an uncoloured one (a triangle) shown in blue.  bigCell adds to the
// coloured cell a (blank) stencil too large for a string in a procedure,
// and fills only the bottom-left 40 x 40 with it: four tiles.
std::string patternDocument(bool bigCell) {
  PdfWriter w;
  std::string cell = "1 0 0 rg 2 2 12 12 re f 0 1 0 rg 16 0 4 20 re f";
  if (bigCell) {
    cell += " q 4 0 0 4 14 14 cm BI /W 800 /H 700 /IM true ID " + std::string(100 * 700, '\xff') +
            " EI Q";
  }
  int coloured = w.addStream(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 25 "
      "/YStep 25 /Resources << >>",
      cell);
  int uncoloured = w.addStream(
      "/Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
      "/YStep 10 /Matrix [1 0 0 1 3 0] /Resources << >>",
      "1 0 0 rg 0 0 m 10 0 l 5 10 l f");
  return w.finishOnePage("<< /ColorSpace << /CS1 [/Pattern /DeviceRGB] >> /Pattern << /P1 " +
                             PdfWriter::ref(coloured) + " /P2 " + PdfWriter::ref(uncoloured) +
                             " >> >>",
                         std::string("/Pattern cs /P1 scn 0 0 ") + (bigCell ? "40 40" : "100 100") +
                             " re f\n/CS1 cs 0 0 1 /P2 scn 100 0 100 100 re f\n",
                         200, 100);
}

const int kRed[3] = {255, 0, 0}, kGreen[3] = {0, 255, 0};

// The pixels of the left half near the colour.
long leftHalfShowing(const Raster &r, int red, int green, int blue) {
  long n = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width / 2; ++x) n += pstest::near(r.at(x, y), red, green, blue);
  return n;
}

TEST(PSPattern, CellsAreProceduresShownInLoops) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "cell written for each tile" : "cell as a procedure");
    std::string pdf = patternDocument(big);
    Raster own = pstest::ownRendering(pdf);
    for (int level = 0; level < 6; ++level) {
      SCOPED_TRACE(level);
      std::string ps = writePS(pdf, level);
      EXPECT_EQ(pstest::structuralFault(ps), "");
      // Two fills, each a pair of loops; with the big stencil the coloured
      // cell's four tiles each hold a copy of it.
      EXPECT_EQ(countOf(ps, " { pop (x) show } for } for\n"), big ? 1u : 2u);
      EXPECT_EQ(countOf(ps, " pdfImM1\n") + countOf(ps, "\n_imm\n"), big ? 4u : 0u);
      // The uncoloured cell sets no colour of its own: its red is not there.
      // Its glyph declares its box, so the printer paints it in the current
      // colour.
      size_t cached = ps.find(" setcachedevice\n");
      ASSERT_NE(cached, std::string::npos);
      std::string glyph = ps.substr(cached, ps.find("} def\n", cached) - cached);
      EXPECT_EQ(glyph.find("] sc\n"), std::string::npos);
      EXPECT_EQ(glyph.find(" k\n"), std::string::npos);
      if (!haveGhostscript()) continue;
      Raster r;
      std::string log;
      ASSERT_TRUE(pstest::interpretedPage(ps, level, 200, 100, &r, &log)) << log;
      // The red square of the first cell, the paper between cells, a blue
      // triangle on the right (rows from the top).
      EXPECT_TRUE(pstest::shows(level, r.at(8, 92), 255, 0, 0));
      EXPECT_TRUE(pstest::shows(level, r.at(22, 92), 255, 255, 255));
      EXPECT_TRUE(pstest::shows(level, r.at(108, 97), 0, 0, 255));
      // The coloured half holds as much red and green as the engine draws
      // (which covers every pixel a shape touches: a few per cent more).
      // Level 1 writes gray.
      if (level == 0) continue;
      for (const int *c : {kRed, kGreen}) {
        long mine = leftHalfShowing(r, c[0], c[1], c[2]);
        long engine = leftHalfShowing(own, c[0], c[1], c[2]);
        EXPECT_GT(mine, engine * 3 / 4);
        EXPECT_LE(mine, engine);
      }
    }
  }
}

TEST(PSPattern, CellsThatUseTheirOwnPatternEnd) {
  // A cell filled with its own pattern: the nesting ends and the job runs.
  PdfWriter w;
  int pattern = w.reserve();
  std::string body =
      "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 "
      "10] /XStep 10 /YStep 10 /Resources << /Pattern << /P1 " +
      PdfWriter::ref(pattern) + " >> >> /Length ";
  std::string data = "0 0 1 rg 0 0 5 5 re f /Pattern cs /P1 scn 5 5 5 5 re f";
  w.set(pattern, body + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  std::string pdf = w.finishOnePage("<< /Pattern << /P1 " + PdfWriter::ref(pattern) + " >> >>",
                                    "/Pattern cs /P1 scn 0 0 40 40 re f", 200, 100);
  for (int level : {0, 2, 4}) {
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    EXPECT_LT(ps.size(), 1u << 20);
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    EXPECT_TRUE(runGhostscript(ps, false, &r, &log)) << level << ": " << log;
  }
}

// The font and loops of a coloured cell of steps 10 filling a 20 x 30
// rectangle: the glyph advances by the step, the rows and columns cover the
// tiles the interpreter found.
TEST(PSPattern, CellsAreType3FontsShownPerTile) {
  PdfWriter w;
  int cell = w.addStream(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
      "/YStep 10 /Resources << >>",
      "1 0 0 rg 0 0 5 5 re f");
  std::string pdf = w.finishOnePage("<< /Pattern << /P " + PdfWriter::ref(cell) + " >> >>",
                                    "/Pattern cs /P scn 0 0 20 30 re f", 100, 100);
  for (int level : {0, 2, 4}) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_NE(ps.find("/PDFTile0 exch definefont pop\n/PDFTile0 findfont setfont\n"),
              std::string::npos);
    EXPECT_NE(ps.find("/x {\n10 0 setcharwidth\n"), std::string::npos);
    EXPECT_NE(ps.find("-1 1 3 { -10 exch 10 mul m -1 1 2 { pop (x) show } for } for\n"),
              std::string::npos);
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 100, 100, &r, &log)) << log;
    // Red at the bottom left of each cell, paper beside it.
    EXPECT_TRUE(pstest::shows(level, r.at(12, 97), 255, 0, 0));
    EXPECT_TRUE(pstest::shows(level, r.at(12, 78), 255, 0, 0));
    EXPECT_TRUE(pstest::shows(level, r.at(17, 97), 255, 255, 255));
  }
}

}  // namespace
