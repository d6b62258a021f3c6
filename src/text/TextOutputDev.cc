/*
 * Feeds the interpreter's page events into one TextPage and answers queries from it. Font changes
 * and glyphs go straight through, while strokes, fills and links become underline and link marks
 * only when marking is switched on. The end of a page closes the last word, coalesces, then writes
 * the result if there is an output stream. The page's contents last until the next startPage
 * clears them, so queries belong between the two. Without a page, events are ignored and queries
 * return null, false or zero.
 */
#include "text/TextOutputDev.h"

#include <algorithm>
#include <cstring>

#include "content/GfxFixedColor.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "util/Error.h"

namespace {

// The write's result is not returned: a failure stays in the stream's error flag, which endPage
// reads after flushing.
void writeToFile(void *stream, const char *bytes, int length) {
  if (length > 0) std::fwrite(bytes, 1, static_cast<size_t>(length), static_cast<FILE *>(stream));
}

}  // namespace

TextOutputDev::TextOutputDev(const char *fileName, bool physicalLayout, bool rawOrder, bool append)
    : ok_(true),
      outputCallback_(nullptr),
      outputStream_(nullptr),
      page_(nullptr),
      physicalLayout_(physicalLayout),
      rawOrder_(rawOrder),
      closeStreamAtEnd_(false),
      markUnderlinesAndLinks_(false) {
  resultCode_ = 0;
  purpose_ = purposeExport;
  if (fileName) {
    if (!std::strcmp(fileName, "-")) {
      // Standard output is a byte stream here: no line-end translation.
      outputStream_ = stdout;
    } else {
      outputStream_ = std::fopen(fileName, append ? "ab" : "wb");
      if (!outputStream_) {
        reportError(-1, "Couldn't open text file '%s'", fileName);
        // Returning here leaves page_ null, which is why the other methods test it before use. The
        // caller learns of the failure from isOk.
        ok_ = false;
        return;
      }
      closeStreamAtEnd_ = true;
    }
    outputCallback_ = writeToFile;
  }
  page_ = new TextPage(rawOrder_);
}

TextOutputDev::~TextOutputDev() {
  // Standard output never sets closeStreamAtEnd_, so it stays open for the rest of the process.
  if (closeStreamAtEnd_ && outputStream_) std::fclose(outputStream_);
  delete page_;
}

void TextOutputDev::startPage(int, GraphicsState *state) {
  if (page_) page_->startPage(state, getEngineSettingsRef());
}

void TextOutputDev::endPage() {
  if (!page_) return;
  // The order matters: the last word is still open until finishPage stores it, and coalescing
  // before that would miss it. The dump then writes what coalescing arranged.
  page_->finishPage();
  page_->coalesce(physicalLayout_, markUnderlinesAndLinks_);
  if (outputStream_) {
    page_->dump(outputStream_, outputCallback_, physicalLayout_);
    // A page that did not reach the file is a write failure, not success.
    if (std::fflush(outputStream_) != 0 || std::ferror(outputStream_)) resultCode_ = -2;
  }
}

void TextOutputDev::updateFont(GraphicsState *state) {
  if (page_) page_->updateFont(state);
}

void TextOutputDev::drawChar(GraphicsState *state, double x, double y, double dx, double dy, double,
                             double, uint32_t code, int nBytes, const uint32_t *u, int uLen) {
  if (page_) page_->addChar(state, x, y, dx, dy, code, nBytes, u, uLen);
}

// A stroked two-point axis-parallel segment may be an underline.
void TextOutputDev::stroke(GraphicsState *state) {
  if (!markUnderlinesAndLinks_ || !page_) return;
  GraphicsPath *path = state->getPath();
  if (!path || path->getNumSubpaths() != 1) return;
  GraphicsSubpath *sub = path->getSubpath(0);
  if (sub->getNumPoints() != 2) return;
  double x0, y0, x1, y1;
  state->transform(sub->getX(0), sub->getY(0), &x0, &y0);
  state->transform(sub->getX(1), sub->getY(1), &x1, &y1);
  // Compared after the transform, so a line that is level on a rotated page still counts. The
  // match is exact; a slightly slanted line is ignored.
  if (x0 == x1 || y0 == y1) page_->addUnderline(x0, y0, x1, y1);
}

// A filled thin rectangle may be an underline.
void TextOutputDev::fill(GraphicsState *state) {
  if (!markUnderlinesAndLinks_ || !page_) return;
  GraphicsPath *path = state->getPath();
  if (!path || path->getNumSubpaths() != 1) return;
  GraphicsSubpath *sub = path->getSubpath(0);
  if (sub->getNumPoints() != 5) return;
  double x[5], y[5];
  for (int i = 0; i < 5; ++i) {
    // Points that belong to a curve cannot be the corners of a rectangle.
    if (sub->getCurve(i)) return;
    state->transform(sub->getX(i), sub->getY(i), &x[i], &y[i]);
  }
  double rx0, ry0, rx1, ry1;
  // The five points must close on the first one. This case has its first edge along y, the next
  // one along x; either way points 0 and 2 are opposite corners.
  if (x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[4] && x[0] == x[4] &&
      y[0] == y[4]) {
    rx0 = x[0], ry0 = y[0], rx1 = x[2], ry1 = y[1];
  } else if (y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[4] && x[0] == x[4] &&
             y[0] == y[4]) {
    rx0 = x[0], ry0 = y[0], rx1 = x[1], ry1 = y[2];
  } else {
    return;
  }
  if (rx1 < rx0) std::swap(rx0, rx1);
  if (ry1 < ry0) std::swap(ry0, ry1);
  // The thin side must be under 3 device units, and the mark runs along the middle of the long
  // side. A box from (100, 700) to (300, 701) is 1 high, so it becomes a horizontal line at y =
  // 700.5. A tall thin box gives a vertical line, for rotated text.
  if (ry1 - ry0 < rx1 - rx0) {
    if (ry1 - ry0 < 3) page_->addUnderline(rx0, (ry0 + ry1) / 2, rx1, (ry0 + ry1) / 2);
  } else if (rx1 - rx0 < 3) {
    page_->addUnderline((rx0 + rx1) / 2, ry0, (rx0 + rx1) / 2, ry1);
  }
}

void TextOutputDev::eoFill(GraphicsState *state) {
  // A single plain rectangle covers the same area under both fill rules, so the same test serves.
  if (markUnderlinesAndLinks_) fill(state);
}

void TextOutputDev::recordLink(void *link, double x1, double y1, double x2, double y2) {
  if (!markUnderlinesAndLinks_ || !page_) return;
  int dx[4], dy[4];
  // All four corners are converted because a rotated page can swap or mirror the axes; their
  // minimum and maximum give an ordered device box.
  userToDevice(x1, y1, &dx[0], &dy[0]);
  userToDevice(x1, y2, &dx[1], &dy[1]);
  userToDevice(x2, y1, &dx[2], &dy[2]);
  userToDevice(x2, y2, &dx[3], &dy[3]);
  int xMin = *std::min_element(dx, dx + 4), xMax = *std::max_element(dx, dx + 4);
  int yMin = *std::min_element(dy, dy + 4), yMax = *std::max_element(dy, dy + 4);
  page_->addLink(xMin, yMin, xMax, yMax, link);
}

GString *TextOutputDev::getText(double xMin, double yMin, double xMax, double yMax) {
  if (!page_) return nullptr;
  return page_->getText(xMin, yMin, xMax, yMax, physicalLayout_);
}

bool TextOutputDev::findText(const uint32_t *s, int len, bool startAtTop, bool stopAtBottom,
                             bool startAtLast, bool stopAtLast, bool caseSensitive, bool wholeWord,
                             bool backward, double *xMin, double *yMin, double *xMax,
                             double *yMax) {
  if (!page_) return false;
  return page_->findText(s, len, startAtTop, stopAtBottom, startAtLast, stopAtLast, caseSensitive,
                         wholeWord, backward, xMin, yMin, xMax, yMax);
}

int TextOutputDev::reportSelectionRects(int xMinI, int yMinI, int xMaxI, int yMaxI,
                                        TextSelectionCallback callback, void *data) {
  if (!page_) return 0;
  double xMin = xMinI, yMin = yMinI, xMax = xMaxI, yMax = yMaxI;
  // Boxes that only touch count as meeting, since the comparisons include equality. The selection
  // must arrive in device space with its minimums first, as the stored boxes are.
  auto meets = [&](double bxMin, double byMin, double bxMax, double byMax) {
    return byMin <= yMax && yMin <= byMax && bxMin <= xMax && xMin <= bxMax;
  };
  int count = 0;
  for (TextFlow *f = page_->flows_; f; f = f->next_) {
    // A box that misses the selection rules out everything inside it, so whole flows, blocks and
    // lines are skipped before any word is tested.
    if (!meets(f->xMin_, f->yMin_, f->xMax_, f->yMax_)) continue;
    for (TextBlock *b = f->blocks_; b; b = b->next_) {
      if (!meets(b->xMin_, b->yMin_, b->xMax_, b->yMax_)) continue;
      for (TextLine *l = b->lines_; l; l = l->next_) {
        if (!meets(l->xMin_, l->yMin_, l->xMax_, l->yMax_)) continue;
        bool any = false;
        double uxMin = 0, uyMin = 0, uxMax = 0, uyMax = 0;
        for (TextWord *w = l->words_; w; w = w->next_) {
          if (!meets(w->xMin_, w->yMin_, w->xMax_, w->yMax_)) continue;
          double ax, ay, bx, by;
          if (w->rotation_ == 0 || w->rotation_ == 2) {
            deviceToUser(w->xMin_, w->yMin_, &ax, &ay);
            deviceToUser(w->xMax_, w->yMax_, &bx, &by);
          } else {
            deviceToUser(w->xMax_, w->yMax_, &ax, &ay);
            deviceToUser(w->xMin_, w->yMin_, &bx, &by);
          }
          // Conversion to user space can reverse an axis, so the corners are put back in order
          // before they are merged.
          double wxMin = std::min(ax, bx), wxMax = std::max(ax, bx);
          double wyMin = std::min(ay, by), wyMax = std::max(ay, by);
          if (!any) {
            uxMin = wxMin, uyMin = wyMin, uxMax = wxMax, uyMax = wyMax;
            any = true;
          } else {
            uxMin = std::min(uxMin, wxMin);
            uyMin = std::min(uyMin, wyMin);
            uxMax = std::max(uxMax, wxMax);
            uyMax = std::max(uyMax, wyMax);
          }
        }
        // The reported box is the union of the line's selected words, not the whole line. With a
        // null callback the boxes are still counted, and the index passed on runs from 0 without
        // gaps.
        if (any) {
          if (callback)
            callback(count, gfxSaturateToInt(uxMin), gfxSaturateToInt(uyMin),
                     gfxSaturateToInt(uxMax), gfxSaturateToInt(uyMax), data);
          ++count;
        }
      }
    }
  }
  return count;
}

TextWordList *TextOutputDev::makeWordList() {
  if (!page_) return nullptr;
  return page_->makeWordList(physicalLayout_);
}
