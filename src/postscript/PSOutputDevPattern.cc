// Tiling patterns: the cell's content runs once through a sub-page
// interpreter into the procedure of the only glyph, "x", of a Type 3 font
// "PDFTile<n>", which is then shown once per tile, row by row, each show
// advancing by the x step.  An uncoloured cell's glyph declares its box with
// setcachedevice, so the printer may cache it and paints it in the current
// colour.  A pattern filled inside another cell is defined and shown inside
// the outer glyph, so its loops run once for each outer tile.  A cell that
// cannot be a procedure (its images are too large for strings), or a fill
// that would have the printer show too many tiles on the page, is left to
// the interpreter, which draws each cell.
#include <cmath>
#include <string>

#include "content/ContentInterpreter.h"
#include "content/GraphicsState.h"
#include "pdf/PdfObject.h"
#include "postscript/PSOutputDev.h"

namespace {

// Captured cells larger than this are drawn by the interpreter.
constexpr size_t kMaxCellBytes = 1 << 20;
// Tiles the printer is asked to show on one page; a cell's show inside
// another cell counts once for each tile of the outer cell, and one inside a
// form's or a glyph's procedure once for each use of the procedure.
constexpr double kMaxTileShows = 1 << 22;
// Cells nested deeper than this are drawn by the interpreter, cell by cell.
constexpr int kMaxPatternDepth = 4;

}  // namespace

double &PSOutputDev::tileCount() {
  if (procedureShows_) return *procedureShows_;
  if (patternDepth_ == 0 && (tileShowsPage_ != budgetPage_ || pageBytes_ < tileShowsBytes_)) {
    tileShows_ = 0;
    tileShowsPage_ = budgetPage_;
  }
  tileShowsBytes_ = pageBytes_;
  return tileShows_;
}

bool PSOutputDev::spendTileShows(double shows) {
  double &count = tileCount();
  if (!(count + shows * tileRepeats_ <= kMaxTileShows)) return false;
  count += shows * tileRepeats_;
  return true;
}

bool PSOutputDev::tilingPatternFill(GraphicsState *state, PdfObject *content, int paintType,
                                    PdfDictionary *resources, const double *matrix,
                                    const double *bbox, int x0, int y0, int x1, int y1,
                                    double xStep, double yStep) {
  // No tile to draw.
  if (x1 <= x0 || y1 <= y0 || !std::isfinite(xStep) || !std::isfinite(yStep)) return true;
  // Cells that fill with patterns of their own are written as fonts only so
  // deep (a cell may even use its own pattern): deeper ones are drawn by the
  // interpreter, which refuses a cell inside itself.
  if (patternDepth_ >= kMaxPatternDepth) return false;
  double &count = tileCount();
  const double tiles = static_cast<double>(x1 - x0) * (y1 - y0);
  if (!(count + tiles * tileRepeats_ <= kMaxTileShows)) {
    // Inside a cell being captured, the loops would run for every tile of
    // that cell: the outer cell is left to the interpreter instead, and this
    // fill is met again once for each of its tiles.
    if (patternDepth_ > 0) {
      captureFailed_ = true;
      return true;
    }
    return false;
  }

  ++patternDepth_;
  // An uncoloured cell paints in the colour the pattern was given.
  bool uncoloured = paintType == 2;
  std::string fillColor = colorOperator(state, true);
  bool outerUncoloured = uncolouredCell_;
  uncolouredCell_ = outerUncoloured || uncoloured;

  // Patterns inside this cell get higher font numbers than this one, and
  // their loops run once for each tile of this one.
  const double outerRepeats = tileRepeats_, showsBefore = count;
  count += tiles * tileRepeats_;
  tileRepeats_ *= tiles;
  ++tileCounter_;
  Capture outer = saveCapture();
  std::string cell;
  capture_ = &cell;
  captureFailed_ = false;
  captureColor_ = true;
  captureCached_ = false;
  captureHasWidth_ = true;
  // The cell's box is the sub-page and its clip, so patterns and shadings
  // inside the cell see the cell's extent.  The cell's paths are in its own
  // space, the glyph's.
  const double cellBox[4] = {std::fmin(bbox[0], bbox[2]), std::fmin(bbox[1], bbox[3]),
                             std::fmax(bbox[0], bbox[2]), std::fmax(bbox[1], bbox[3])};
  {
    MatrixMark mark = beginSubContent(cellBox);
    {
      ContentInterpreter sub(xref_, this, resources, cellBox, cellBox, nullptr, nullptr);
      sub.drawContent(content, false);
    }
    endSubContent(mark);
  }
  bool captured = !captureFailed_ && cell.size() <= kMaxCellBytes;
  restoreCapture(outer);
  --tileCounter_;
  tileRepeats_ = outerRepeats;
  uncolouredCell_ = outerUncoloured;
  --patternDepth_;
  if (!captured) {
    count = showsBefore;
    return false;
  }

  write("gsave\n" + fillColor);
  writeMatrix(matrix);
  write(" concat\n");
  int n = tileCounter_;
  std::string box =
      num(cellBox[0]) + " " + num(cellBox[1]) + " " + num(cellBox[2]) + " " + num(cellBox[3]);
  std::string font =
      "8 dict begin\n/FontType 3 def\n/FontMatrix [1 0 0 1 0 0] def\n/FontBBox [" + box +
      "] def\n/Encoding 256 array def\n  0 1 255 { Encoding exch /.notdef put } for\n"
      "  Encoding 120 /x put\n/BuildGlyph {\n  exch /CharProcs get exch\n"
      "  2 copy known not { pop /.notdef } if\n  get exec\n} bind def\n/BuildChar {\n"
      "  1 index /Encoding get exch get\n  1 index /BuildGlyph get exec\n} bind def\n"
      "/CharProcs 1 dict def\nCharProcs begin\n/x {\n";
  if (uncoloured) {
    font += num(xStep) + " 0 " + box + " setcachedevice\n";
  } else {
    font += x1 - 1 <= x0 ? "1 0 setcharwidth\n" : num(xStep) + " 0 setcharwidth\n";
  }
  // The cell's own state changes end with it.
  font += "q\n" + cell + "Q\n} def\nend\ncurrentdict end\n/PDFTile" + std::to_string(n) +
          " exch definefont pop\n/PDFTile" + std::to_string(n) + " findfont setfont\n";
  write(font);
  write(std::to_string(y0) + " 1 " + std::to_string(y1 - 1) + " { " + num(x0 * xStep) + " exch " +
        num(yStep) + " mul m " + std::to_string(x0) + " 1 " + std::to_string(x1 - 1) +
        " { pop (x) show } for } for\n");
  write("grestore\n");
  return true;
}
