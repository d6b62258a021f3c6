// Tiling patterns: the cell's content runs once through a sub-page
// interpreter into a procedure, which loops over the tiles run in pattern
// space.  A cell that cannot be a procedure (its images are too large for
// strings) is written out for each tile instead.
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

  Capture outer = saveCapture();
  std::string cell;
  capture_ = &cell;
  captureFailed_ = false;
  captureColor_ = true;
  captureCached_ = false;
  captureHasWidth_ = true;
  {
    const double box[4] = {0, 0, 1, 1};
    ContentInterpreter sub(xref_, this, resources, box, bbox, nullptr, nullptr);
    sub.drawContent(content, false);
  }
  bool captured = !captureFailed_ && cell.size() <= kMaxCellBytes;
  restoreCapture(outer);

  write("gsave\n" + fillColor);
  writeMatrix(state->getCTM());
  write(" concat ");
  writeMatrix(matrix);
  write(" concat\n");
  if (captured) {
    write("{\n" + cell + "}\n" + std::to_string(y0) + " 1 " + std::to_string(y1 - 1) + " { " +
          num(yStep) + " mul " + std::to_string(x0) + " 1 " + std::to_string(x1 - 1) + " { " +
          num(xStep) + " mul 1 index gsave translate 1 index exec grestore } for pop } for pop\n");
  } else {
    long limit = patternDepth_ == 1 ? kMaxWrittenTiles : kMaxNestedTiles, written = 0;
    for (int y = y0; y < y1 && written < limit; ++y) {
      for (int x = x0; x < x1 && written < limit; ++x, ++written) {
        write("gsave " + num(x * xStep) + " " + num(y * yStep) + " translate\n");
        {
          const double box[4] = {0, 0, 1, 1};
          ContentInterpreter sub(xref_, this, resources, box, bbox, nullptr, nullptr);
          sub.drawContent(content, false);
        }
        write("grestore\n");
      }
    }
  }
  write("grestore\n");
  uncolouredCell_ = outerUncoloured;
  --patternDepth_;
}
