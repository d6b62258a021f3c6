// Tiling pattern fills through the interpreter: the range of cells, their
// colours and clip, the device's own tiling, and the fills that are refused
// (zero steps, too many cells, a cell that paints with its own pattern).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/ContentTestSupport.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/PdfWriter.h"

namespace {

using Log = std::vector<std::string>;

// A page whose pattern P is a tiling pattern with the dictionary entries
// and cell content given, in a Pattern space over DeviceRGB as /CS.
struct TilingRun {
  ContentFixture f;
  TilingRun(const std::string &entries, const std::string &cell = "0 0 5 5 re f") {
    f.setResources("<< /ColorSpace << /CS [/Pattern /DeviceRGB] >> >>");
    f.addResource("Pattern", "P",
                  f.stream(cell, "/PatternType 1 /TilingType 1 /Resources << >> " + entries));
  }
  Log run(const std::string &content) { return f.run(content); }
  // One form per cell, each with its own matrix update.
  int cells() const { return f.dev.count("updateMatrix"); }
};

TEST(ContentTilingTest, CellRangeAndPositions) {
  for (const char *step : {"10", "-10"}) {
    TilingRun t(std::string("/PaintType 1 /BBox [0 0 10 10] /XStep ") + step + " /YStep " + step);
    t.run("/Pattern cs /P scn 0 0 100 100 re f");
    EXPECT_EQ(t.cells(), 144) << step;
    Log m = t.f.dev.only({"updateMatrix"});
    // Columns -1 .. 10 and rows -1 .. 10, row by row.
    EXPECT_EQ(m.front().rfind("updateMatrix 1 0 0 1 -10 -10 ", 0), 0u) << m.front();
    EXPECT_EQ(m[1].rfind("updateMatrix 1 0 0 1 0 -10 ", 0), 0u) << m[1];
    EXPECT_EQ(m.back().rfind("updateMatrix 1 0 0 1 100 100 ", 0), 0u) << m.back();
  }
}

TEST(ContentTilingTest, CellColoursAndLineWidth) {
  // Uncoloured: the cells paint in the colour given with the pattern, in
  // the underlying space; the fill leaves line width 0.
  TilingRun u("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10");
  u.run("/CS cs 1 0 0 /P scn 0 0 10 10 re f");
  Log colours = u.f.dev.only({"updateFillColor", "updateStrokeColor", "updateLineWidth"});
  EXPECT_EQ(colours,
            (Log{"updateFillColor 0 0 0", "updateFillColor 65536 0 0", "updateFillColor 65536 0 0",
                 "updateStrokeColor 65536 0 0", "updateLineWidth 0"}));

  // Stroking with an uncoloured pattern uses the stroke colour for both,
  // whatever the fill colour is, and keeps the line width.
  TilingRun s("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10");
  s.run("0 1 0 rg /CS CS 0 0 1 /P SCN 0 0 10 10 re S");
  Log sc =
      s.f.dev.only({"updateFillColor", "updateStrokeColor", "updateLineWidth", "clipToStrokePath"});
  ASSERT_GE(sc.size(), 3u);
  EXPECT_EQ(sc[sc.size() - 3], "updateFillColor 0 0 65536");
  EXPECT_EQ(sc[sc.size() - 2], "updateStrokeColor 0 0 65536");
  EXPECT_EQ(sc.back().rfind("clipToStrokePath", 0), 0u);

  // Coloured: DeviceGray spaces and no patterns in the cells.
  TilingRun c("/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10");
  c.run("/Pattern cs /P scn 0 0 10 10 re f");
  Log cc = c.f.dev.only({"updateFillColorSpace", "updateStrokeColorSpace"});
  EXPECT_EQ(cc.back(), "updateStrokeColorSpace 0");
}

TEST(ContentTilingTest, DeviceTilingAndAntialias) {
  TilingRun dev("/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [1 0 0 1 3 4]");
  dev.f.dev.tilingWanted = true;
  dev.run("/Pattern cs /P scn 0 0 100 100 re f");
  EXPECT_EQ(
      dev.f.dev.only({"tilingPatternFill"}),
      (Log{"tilingPatternFill paint=1 m=1 0 0 1 3 4 bbox=0 0 10 10 tiles=-1 -1 10 10 step=10 10"}));
  EXPECT_EQ(dev.cells(), 0);

  // A device that declines the fill leaves it to the interpreter, which
  // draws each cell.
  TilingRun declined("/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10");
  declined.f.dev.tilingWanted = true;
  declined.f.dev.tilingDrawn = false;
  declined.run("/Pattern cs /P scn 0 0 100 100 re f");
  EXPECT_EQ(declined.f.dev.only({"tilingPatternFill"}).size(), 1u);
  EXPECT_EQ(declined.cells(), 144);

  TilingRun aa("/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10");
  aa.f.dev.vectorAntialias = true;
  aa.run("/Pattern cs /P scn 0 0 10 10 re f");
  Log v = aa.f.dev.only({"setVectorAntialias"});
  EXPECT_EQ(v, (Log{"setVectorAntialias 0", "setVectorAntialias 1"}));
}

TEST(ContentTilingTest, RefusedFills) {
  // A number of 400 digits is too large for a double.
  const std::string huge = "1" + std::string(400, '0');
  struct Case {
    std::string entries;
    const char *why;
  } cases[] = {
      {"/PaintType 1 /BBox [0 0 10 10] /XStep 0 /YStep 10", "zero step"},
      {"/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep " + huge, "infinite step"},
      {"/PaintType 1 /BBox [0 0 0.001 0.001] /XStep 0.001 /YStep 0.001", "four million cells"},
  };
  for (const Case &c : cases) {
    TilingRun t(c.entries);
    t.run("/Pattern cs /P scn 0 0 2000 2000 re f");
    EXPECT_EQ(t.cells(), 0) << c.why;
    EXPECT_EQ(t.f.dev.count("saveState"), t.f.dev.count("restoreState")) << c.why;
  }
}

// A cell that fills with its own pattern would nest cell inside cell; the
// pattern found by reference is refused inside itself.
TEST(ContentTilingTest, CellPaintingWithItsOwnPatternIsRefused) {
  PdfWriter w;
  int pages = w.reserve();
  int pat = w.reserve();
  w.setStream(pat,
              "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
              "/Resources << /Pattern << /P " +
                  PdfWriter::ref(pat) + " >> >>",
              "/Pattern cs /P scn 0 0 10 10 re f");
  int c = w.addStream("", "/Pattern cs /P scn 0 0 20 20 re f");
  int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                " /MediaBox [0 0 200 100] /Resources << /Pattern << /P " + PdfWriter::ref(pat) +
                " >> >> /Contents " + PdfWriter::ref(c) + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(p) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::string bytes = w.finish();
  PdfDocument doc(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
  RecordingOutputDev dev;
  doc.getPage(1)->display(&dev, 72, 72, 0, false, true, -1, -1, -1, -1, false, doc.getCatalog(),
                          nullptr, nullptr);
  // The page's fill: cells over 0..20 (9 with the edges); inside each, the
  // pattern's own fill runs its cells' content no further.
  EXPECT_LE(dev.calls, 20000);
  EXPECT_EQ(dev.count("saveState"), dev.count("restoreState"));
}

}  // namespace

namespace {

int abortAtOnce(void *data) {
  ++*static_cast<int *>(data);
  return 1;
}

// Cells of one operator each still count as work: the abort check is
// polled and ends the fill, and the page after it.
TEST(ContentTilingTest, CellsPollTheAbortCheck) {
  TilingRun t("/PaintType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1", "0 0 1 1 re f");
  int polls = 0;
  static const double box[4] = {0, 0, 612, 792};
  ContentInterpreter interp(nullptr, &t.f.dev, 1, t.f.resources->getDict(), 72, 72, box, nullptr, 0,
                            7, abortAtOnce, &polls);
  t.f.dev.clear();
  interp.drawContent(t.f.stream("/Pattern cs /P scn 0 0 600 600 re f 0 0 1 1 re f"), true);
  EXPECT_EQ(polls, 1);
  EXPECT_LT(t.cells(), 20);
}

}  // namespace
