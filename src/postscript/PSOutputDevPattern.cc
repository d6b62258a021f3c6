// Tiling patterns: the cell's content runs once through a sub-page
// interpreter into the procedure of the only glyph, "x", of a Type 3 font
// "PDFTile<n>", which is then shown once per tile, row by row, each show
// advancing by the x step.  An uncoloured cell's glyph declares its box with
// setcachedevice, so the printer may cache it and paints it in the current
// colour.  A cell that cannot be a procedure (its images are too large for
// strings) is written out for each tile instead.  The interpreter bounds
// the tiles of one fill.
#include <cmath>
#include <string>

#include "content/ContentInterpreter.h"
#include "content/GraphicsState.h"
#include "pdf/PdfObject.h"
#include "postscript/PSOutputDev.h"

namespace {

// Captured cells larger than this are written out for each tile.
constexpr size_t kMaxCellBytes = 1 << 20;
// Tiles written out one by one: past this many the rest are left out.
constexpr long kMaxWrittenTiles = 4096;
constexpr long kMaxNestedTiles = 16;
constexpr int kMaxPatternDepth = 4;

}  // namespace

void PSOutputDev::tilingPatternFill(GraphicsState *state, PdfObject *content, int paintType,
                                    PdfDictionary *resources, const double *matrix,
                                    const double *bbox, int x0, int y0, int x1, int y1,
                                    double xStep, double yStep) {
  // Cells that fill with patterns of their own nest only so deep (a cell
  // may even use its own pattern).
  if (x1 <= x0 || y1 <= y0 || !std::isfinite(xStep) || !std::isfinite(yStep) ||
      patternDepth_ >= kMaxPatternDepth) {
    return;
  }
  ++patternDepth_;
  // An uncoloured cell paints in the colour the pattern was given.
  bool uncoloured = paintType == 2;
  std::string fillColor = colorOperator(state, true);
  bool outerUncoloured = uncolouredCell_;
  uncolouredCell_ = outerUncoloured || uncoloured;

  // Patterns inside this cell get higher font numbers than this one.
  ++tileCounter_;
  Capture outer = saveCapture();
  std::string cell;
  capture_ = &cell;
  captureFailed_ = false;
  captureColor_ = true;
  captureCached_ = false;
  captureHasWidth_ = true;
  {
    MatrixMark mark = beginSubContent();
    {
      const double box[4] = {0, 0, 1, 1};
      ContentInterpreter sub(xref_, this, resources, box, bbox, nullptr, nullptr);
      sub.drawContent(content, false);
    }
    endSubContent(mark);
  }
  bool captured = !captureFailed_ && cell.size() <= kMaxCellBytes;
  restoreCapture(outer);
  --tileCounter_;

  write("gsave\n" + fillColor);
  writeMatrix(matrix);
  write(" concat\n");
  if (captured) {
    int n = tileCounter_;
    std::string box = num(bbox[0]) + " " + num(bbox[1]) + " " + num(bbox[2]) + " " + num(bbox[3]);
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
  } else {
    long limit = patternDepth_ == 1 ? kMaxWrittenTiles : kMaxNestedTiles, written = 0;
    for (int y = y0; y < y1 && written < limit; ++y) {
      for (int x = x0; x < x1 && written < limit; ++x, ++written) {
        write("q " + num(x * xStep) + " " + num(y * yStep) + " translate\n");
        MatrixMark mark = beginSubContent();
        {
          const double box[4] = {0, 0, 1, 1};
          ContentInterpreter sub(xref_, this, resources, box, bbox, nullptr, nullptr);
          sub.drawContent(content, false);
        }
        endSubContent(mark);
        write("Q\n");
      }
    }
  }
  write("grestore\n");
  uncolouredCell_ = outerUncoloured;
  --patternDepth_;
}
