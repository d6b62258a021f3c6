// Tiling patterns through the PostScript device: the cell is written once
// as the glyph of a Type 3 font and shown in loops over the tiles; a cell
// that cannot be a procedure is written for each tile.  The interpreter's page looks like the
// engine's own rendering either way.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "config/EngineSettings.h"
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

// A 200 x 100 page filled with an outer pattern whose 40 x 40 cell (steps
// 50) holds a blue bar and, above it, a fill with an inner pattern: 6 x 6
// red squares at steps of 10 in a cell whose box, [-2 -2 6 6], does not
// start at the origin.  Each outer tile shows two rows of four squares.
std::string nestedDocument() {
  PdfWriter w;
  int inner = w.addStream(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [-2 -2 6 6] /XStep 10 "
      "/YStep 10 /Resources << >>",
      "1 0 0 rg 0 0 6 6 re f");
  int outer = w.addStream(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 40] /XStep 50 "
      "/YStep 50 /Resources << /Pattern << /Q " +
          PdfWriter::ref(inner) + " >> >>",
      "0 0 1 rg 0 0 40 8 re f /Pattern cs /Q scn 0 10 40 20 re f");
  return w.finishOnePage("<< /Pattern << /P " + PdfWriter::ref(outer) + " >> >>",
                         "/Pattern cs /P scn 0 0 200 100 re f", 200, 100);
}

TEST(PSPattern, NestedCellsAreDrawnInsideTheOuterGlyph) {
  std::string pdf = nestedDocument();
  Raster own = pstest::ownRendering(pdf);
  ASSERT_EQ(own.width, 200);
  for (int level : {0, 2, 4}) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    // The inner font is defined and shown inside the outer glyph, its cell
    // in its own space.
    size_t glyph = ps.find("/x {\n50 0 setcharwidth\n");
    size_t innerFont = ps.find("/PDFTile1 exch definefont pop\n");
    size_t outerFont = ps.find("/PDFTile0 exch definefont pop\n");
    ASSERT_NE(glyph, std::string::npos);
    ASSERT_NE(outerFont, std::string::npos);
    EXPECT_GT(innerFont, glyph);
    EXPECT_LT(innerFont, outerFont);
    EXPECT_NE(ps.find("/x {\n10 0 setcharwidth\nq\n", glyph), std::string::npos);
    EXPECT_EQ(ps.find(" translate\n", glyph), std::string::npos);
    EXPECT_EQ(countOf(ps, " { pop (x) show } for } for\n"), 2u);
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 200, 100, &r, &log)) << log;
    // Rows from the top: y is 99 minus the page's y.  In every outer tile
    // the squares' centres, the paper between them, the blue bar and the
    // paper between tiles look as the engine draws them.
    int checked = 0;
    for (int tx = 0; tx < 200; tx += 50) {
      for (int ty = 0; ty < 100; ty += 50) {
        for (int i = 0; i < 4; ++i) {
          for (int row = 0; row < 2; ++row) {
            int x = tx + 10 * i + 3, y = 99 - (ty + 10 + 10 * row + 3);
            EXPECT_TRUE(pstest::shows(level, r.at(x, y), 255, 0, 0)) << x << "," << y;
            EXPECT_TRUE(pstest::near(own.at(x, y), 255, 0, 0)) << x << "," << y;
            EXPECT_TRUE(pstest::shows(level, r.at(x + 5, y), 255, 255, 255)) << x + 5 << "," << y;
            EXPECT_TRUE(pstest::near(own.at(x + 5, y), 255, 255, 255)) << x + 5 << "," << y;
            ++checked;
          }
        }
        EXPECT_TRUE(pstest::shows(level, r.at(tx + 20, 99 - (ty + 4)), 0, 0, 255));
        EXPECT_TRUE(pstest::near(own.at(tx + 20, 99 - (ty + 4)), 0, 0, 255));
        EXPECT_TRUE(pstest::shows(level, r.at(tx + 45, 99 - (ty + 20)), 255, 255, 255));
        EXPECT_TRUE(pstest::shows(level, r.at(tx + 20, 99 - (ty + 35)), 255, 255, 255));
      }
    }
    EXPECT_EQ(checked, 64);
    if (level == 0) continue;
    // The squares' area in red, no more; the engine covers every pixel a
    // square touches, so at least as much.
    long mine = 0, engine = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 200; ++x) {
        mine += pstest::near(r.at(x, y), 255, 0, 0);
        engine += pstest::near(own.at(x, y), 255, 0, 0);
      }
    }
    EXPECT_GT(mine, 64 * 36 * 9 / 10);
    EXPECT_LT(mine, 64 * 36 * 11 / 10);
    EXPECT_GE(engine, mine);
  }
}

// The loops of the output and the tiles they show, each loop counted once.
void tileLoops(const std::string &ps, long *loops, double *shows) {
  *loops = 0;
  *shows = 0;
  std::istringstream in(ps);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(" { pop (x) show } for } for") == std::string::npos) continue;
    long r0, r1, c0, c1;
    char x0[32], step[32];
    ASSERT_EQ(std::sscanf(line.c_str(), "%ld 1 %ld { %31s exch %31s mul m %ld 1 %ld", &r0, &r1, x0,
                          step, &c0, &c1),
              6)
        << line;
    ++*loops;
    *shows += static_cast<double>(r1 - r0 + 1) * (c1 - c0 + 1);
  }
}

// A 2 x H fill with a pattern whose 1 x 1 cell is filled with a pattern of
// 65 x 65 tiles.  Up to about 4 million tiles shown on the page the inner
// font is shown inside the outer glyph; past that the outer fill is left to
// the interpreter, which draws each cell, and once the page's count is
// spent the inner fills are drawn cell by cell too.
TEST(PSPattern, ShowsPastThePageCapAreLeftToTheInterpreter) {
  for (int height : {239, 486}) {
    SCOPED_TRACE(height);
    PdfWriter w;
    int inner = w.addStream(
        "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.015625 0.015625] "
        "/XStep 0.015625 /YStep 0.015625 /Resources << >>",
        "1 0 0 rg 0 0 0.0078125 0.0078125 re f");
    int outer = w.addStream(
        "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 "
        "/YStep 1 /Resources << /Pattern << /Q " +
            PdfWriter::ref(inner) + " >> >>",
        "/Pattern cs /Q scn 0 0 1 1 re f");
    std::string pdf =
        w.finishOnePage("<< /Pattern << /P " + PdfWriter::ref(outer) + " >> >>",
                        "/Pattern cs /P scn 0 0 2 " + std::to_string(height) + " re f", 100, 500);
    std::string ps = writePS(pdf, 2);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    long loops;
    double shows;
    tileLoops(ps, &loops, &shows);
    EXPECT_LE(shows, 1 << 22);
    if (height == 239) {
      // 4 x 241 outer tiles of 65 x 65: within the count.
      EXPECT_NE(ps.find("/PDFTile1 exch definefont pop\n"), std::string::npos);
      EXPECT_EQ(loops, 2);
      continue;
    }
    // 4 x 488 outer tiles: the outer cells are drawn one by one, each
    // with its inner loops, and the last inner fills cell by cell.
    EXPECT_EQ(ps.find("/PDFTile1 "), std::string::npos);
    EXPECT_GT(loops, 2 * height);
    EXPECT_GT(shows, 4e6);
    EXPECT_GT(countOf(ps, "[1 0 0] sc\n"), static_cast<size_t>(loops) + 4000);
  }
}

// A 200 x 100 page filled with the outermost of six nested patterns: each
// of the five outer cells covers the page, one tile each, and is filled
// whole with the next pattern; the innermost draws a red 2 x 2 square in a
// 4 x 4 cell.  Every level is drawn, so the page shows the innermost
// squares everywhere.
TEST(PSPattern, SixNestedLevelsAreDrawn) {
  PdfWriter w;
  int inner = w.addStream(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
      "/YStep 4 /Resources << >>",
      "1 0 0 rg 0 0 2 2 re f");
  for (int level = 0; level < 5; ++level) {
    inner = w.addStream(
        "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 100] /XStep "
        "1000 /YStep 1000 /Resources << /Pattern << /Q " +
            PdfWriter::ref(inner) + " >> >>",
        "/Pattern cs /Q scn 0 0 200 100 re f");
  }
  std::string pdf = w.finishOnePage("<< /Pattern << /P " + PdfWriter::ref(inner) + " >> >>",
                                    "/Pattern cs /P scn 0 0 200 100 re f", 200, 100);
  Raster own = pstest::ownRendering(pdf);
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    std::string ps = writePS(pdf, level);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    EXPECT_LT(ps.size(), 4u << 20);
    if (!haveGhostscript()) continue;
    Raster r;
    std::string log;
    ASSERT_TRUE(pstest::interpretedPage(ps, level, 200, 100, &r, &log)) << log;
    // Rows from the top: y is 99 minus the page's y.
    for (int x = 1; x < 200; x += 12) {
      for (int y = 1; y < 100; y += 12) {
        EXPECT_TRUE(pstest::shows(level, r.at(x, 99 - y), 255, 0, 0)) << x << "," << y;
        EXPECT_TRUE(pstest::near(own.at(x, 99 - y), 255, 0, 0)) << x << "," << y;
        EXPECT_TRUE(pstest::shows(level, r.at(x + 2, 99 - y), 255, 255, 255)) << x + 2 << "," << y;
        EXPECT_TRUE(pstest::shows(level, r.at(x, 99 - (y + 2)), 255, 255, 255))
            << x << "," << y + 2;
      }
    }
  }
}

// The shows of every loop, those inside the definition that starts with
// definition (up to the end of its tiles' loops) counted once for each of
// its uses.
double showsWithUses(const std::string &ps, const std::string &definition, size_t uses) {
  size_t start = ps.find(definition);
  if (start == std::string::npos) return -1;
  size_t end = ps.find("grestore\n", start);
  long loops;
  double all, inside;
  tileLoops(ps, &loops, &all);
  tileLoops(ps.substr(start, end - start), &loops, &inside);
  return all - inside + inside * static_cast<double>(uses);
}

// The glyphs of code a that the strings show.
size_t shownAs(const std::string &ps) {
  std::istringstream in(ps);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) {
    if (line.size() < 3 || line.compare(line.size() - 3, 3, " Tj") != 0 || line[0] != '(') continue;
    n += line.find(')') - 1;
  }
  return n;
}

// A form, and a Type 3 glyph, whose content fills a unit square with a
// pattern of 101 x 101 tiles, drawn 412 times on the page: 411 uses fit
// the page's count of shown tiles; past it the use is drawn in place and
// its pattern cell by cell.
TEST(PSPattern, ShowsInProceduresCountAtEachUse) {
  for (bool glyph : {false, true}) {
    SCOPED_TRACE(glyph ? "glyph" : "form");
    PdfWriter w;
    int cell = w.addStream(
        "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.01 0.01] /XStep "
        "0.01 /YStep 0.01 /Resources << >>",
        "1 0 0 rg 0 0 0.005 0.005 re f");
    std::string fill = "/Pattern cs /P scn 0 0 1 1 re f";
    std::string resources = "<< /Pattern << /P " + PdfWriter::ref(cell) + " >> >>";
    std::string contents, pageResources;
    if (glyph) {
      int proc = w.addStream("", "1 0 d0 " + fill);
      int font = w.add(
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
          "/CharProcs << /a " +
          PdfWriter::ref(proc) +
          " >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
          "/Widths [1] /Resources " +
          resources + " >>");
      pageResources = "<< /Font << /F " + PdfWriter::ref(font) + " >> >>";
      contents = "BT /F 10 Tf 0 190 Td";
      for (int row = 0; row < 21; ++row) {
        contents += " (" + std::string(row < 20 ? 20 : 12, 'a') + ") Tj 0 -10 Td";
      }
      contents += " ET";
    } else {
      int form = w.addStream(
          "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources " + resources, fill);
      pageResources = "<< /XObject << /Fm " + PdfWriter::ref(form) + " >> >>";
      for (int i = 0; i < 412; ++i) {
        contents += "q 10 0 0 10 " + std::to_string(i % 20 * 10) + " " +
                    std::to_string(i / 20 % 20 * 10) + " cm /Fm Do Q\n";
      }
    }
    std::string pdf = w.finishOnePage(pageResources, contents, 200, 200);
    ensureConfigured();
    currentEngineSettings().get()->setPSForms(true);
    std::string ps = writePS(pdf, 2);
    currentEngineSettings().get()->setPSForms(false);
    EXPECT_EQ(pstest::structuralFault(ps), "");
    double shows;
    if (glyph) {
      // 400 glyphs through the font; the string that would pass the count
      // runs its procedures in place.
      EXPECT_EQ(shownAs(ps), 400u);
      shows = showsWithUses(ps, "97 {\n", shownAs(ps));
    } else {
      size_t def = ps.find("/f_");
      ASSERT_NE(def, std::string::npos);
      std::string name = ps.substr(def + 1, ps.find(' ', def) - def - 1);
      EXPECT_EQ(countOf(ps, "q " + name + " Q\n"), 411u);
      shows = showsWithUses(ps, "/" + name + " {", countOf(ps, "q " + name + " Q\n"));
    }
    EXPECT_GT(shows, 4e6);
    EXPECT_LE(shows, 1 << 22);
    // The form's use past the count draws its cells one by one.
    if (!glyph) {
      EXPECT_GT(countOf(ps, "[1 0 0] sc\n"), 10000u);
    }
  }
}
