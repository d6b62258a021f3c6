#include "text/TextOutputDev.h"

#include <algorithm>
#include <cstring>

#include "content/GfxFixedColor.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "util/Error.h"

namespace {

void writeToFile(void *stream, const char *bytes, int length) {
  if (length > 0) std::fwrite(bytes, 1, static_cast<size_t>(length), static_cast<FILE *>(stream));
}

}  // namespace

TextOutputDev::TextOutputDev(const char *fileName, bool physicalLayoutA, bool rawOrderA,
                             bool append)
    : ok(true),
      outputCallback(nullptr),
      outputStream(nullptr),
      page(nullptr),
      physicalLayout(physicalLayoutA),
      rawOrder(rawOrderA),
      closeStreamAtEnd(false),
      markUnderlinesAndLinks(false) {
  resultCode = 0;
  purpose = purposeExport;
  if (fileName) {
    if (!std::strcmp(fileName, "-")) {
      // Standard output is a byte stream here: no line-end translation.
      outputStream = stdout;
    } else {
      outputStream = std::fopen(fileName, append ? "ab" : "wb");
      if (!outputStream) {
        reportError(-1, "Couldn't open text file '%s'", fileName);
        ok = false;
        return;
      }
      closeStreamAtEnd = true;
    }
    outputCallback = writeToFile;
  }
  page = new TextPage(rawOrder);
}

TextOutputDev::~TextOutputDev() {
  if (closeStreamAtEnd && outputStream) std::fclose(outputStream);
  delete page;
}

void TextOutputDev::startPage(int, GraphicsState *state) {
  if (page) page->startPage(state);
}

void TextOutputDev::endPage() {
  if (!page) return;
  page->finishPage();
  page->coalesce(physicalLayout, markUnderlinesAndLinks);
  if (outputStream) {
    page->dump(outputStream, outputCallback, physicalLayout);
    // A page that did not reach the file is a write failure, not success.
    if (std::fflush(outputStream) != 0 || std::ferror(outputStream)) resultCode = -2;
  }
}

void TextOutputDev::updateFont(GraphicsState *state) {
  if (page) page->updateFont(state);
}

void TextOutputDev::drawChar(GraphicsState *state, double x, double y, double dx, double dy, double,
                             double, uint32_t code, int nBytes, const uint32_t *u, int uLen) {
  if (page) page->addChar(state, x, y, dx, dy, code, nBytes, u, uLen);
}

// A stroked two-point axis-parallel segment may be an underline.
void TextOutputDev::stroke(GraphicsState *state) {
  if (!markUnderlinesAndLinks || !page) return;
  GraphicsPath *path = state->getPath();
  if (!path || path->getNumSubpaths() != 1) return;
  GraphicsSubpath *sub = path->getSubpath(0);
  if (sub->getNumPoints() != 2) return;
  double x0, y0, x1, y1;
  state->transform(sub->getX(0), sub->getY(0), &x0, &y0);
  state->transform(sub->getX(1), sub->getY(1), &x1, &y1);
  if (x0 == x1 || y0 == y1) page->addUnderline(x0, y0, x1, y1);
}

// A filled thin rectangle may be an underline.
void TextOutputDev::fill(GraphicsState *state) {
  if (!markUnderlinesAndLinks || !page) return;
  GraphicsPath *path = state->getPath();
  if (!path || path->getNumSubpaths() != 1) return;
  GraphicsSubpath *sub = path->getSubpath(0);
  if (sub->getNumPoints() != 5) return;
  double x[5], y[5];
  for (int i = 0; i < 5; ++i) {
    if (sub->getCurve(i)) return;
    state->transform(sub->getX(i), sub->getY(i), &x[i], &y[i]);
  }
  double rx0, ry0, rx1, ry1;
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
  if (ry1 - ry0 < rx1 - rx0) {
    if (ry1 - ry0 < 3) page->addUnderline(rx0, (ry0 + ry1) / 2, rx1, (ry0 + ry1) / 2);
  } else if (rx1 - rx0 < 3) {
    page->addUnderline((rx0 + rx1) / 2, ry0, (rx0 + rx1) / 2, ry1);
  }
}

void TextOutputDev::eoFill(GraphicsState *state) {
  if (markUnderlinesAndLinks) fill(state);
}

void TextOutputDev::recordLink(void *link, double x1, double y1, double x2, double y2) {
  if (!markUnderlinesAndLinks || !page) return;
  int dx[4], dy[4];
  userToDevice(x1, y1, &dx[0], &dy[0]);
  userToDevice(x1, y2, &dx[1], &dy[1]);
  userToDevice(x2, y1, &dx[2], &dy[2]);
  userToDevice(x2, y2, &dx[3], &dy[3]);
  int xMin = *std::min_element(dx, dx + 4), xMax = *std::max_element(dx, dx + 4);
  int yMin = *std::min_element(dy, dy + 4), yMax = *std::max_element(dy, dy + 4);
  page->addLink(xMin, yMin, xMax, yMax, link);
}

GString *TextOutputDev::getText(double xMin, double yMin, double xMax, double yMax) {
  if (!page) return nullptr;
  return page->getText(xMin, yMin, xMax, yMax, physicalLayout);
}

bool TextOutputDev::findText(const uint32_t *s, int len, bool startAtTop, bool stopAtBottom,
                             bool startAtLast, bool stopAtLast, bool caseSensitive, bool wholeWord,
                             bool backward, double *xMin, double *yMin, double *xMax,
                             double *yMax) {
  if (!page) return false;
  return page->findText(s, len, startAtTop, stopAtBottom, startAtLast, stopAtLast, caseSensitive,
                        wholeWord, backward, xMin, yMin, xMax, yMax);
}

int TextOutputDev::reportSelectionRects(int xMinI, int yMinI, int xMaxI, int yMaxI,
                                        TextSelectionCallback callback, void *data) {
  if (!page) return 0;
  double xMin = xMinI, yMin = yMinI, xMax = xMaxI, yMax = yMaxI;
  auto meets = [&](double bxMin, double byMin, double bxMax, double byMax) {
    return byMin <= yMax && yMin <= byMax && bxMin <= xMax && xMin <= bxMax;
  };
  int count = 0;
  for (TextFlow *f = page->flows; f; f = f->next) {
    if (!meets(f->xMin, f->yMin, f->xMax, f->yMax)) continue;
    for (TextBlock *b = f->blocks; b; b = b->next) {
      if (!meets(b->xMin, b->yMin, b->xMax, b->yMax)) continue;
      for (TextLine *l = b->lines; l; l = l->next) {
        if (!meets(l->xMin, l->yMin, l->xMax, l->yMax)) continue;
        bool any = false;
        double uxMin = 0, uyMin = 0, uxMax = 0, uyMax = 0;
        for (TextWord *w = l->words; w; w = w->next) {
          if (!meets(w->xMin, w->yMin, w->xMax, w->yMax)) continue;
          double ax, ay, bx, by;
          if (w->rotation == 0 || w->rotation == 2) {
            deviceToUser(w->xMin, w->yMin, &ax, &ay);
            deviceToUser(w->xMax, w->yMax, &bx, &by);
          } else {
            deviceToUser(w->xMax, w->yMax, &ax, &ay);
            deviceToUser(w->xMin, w->yMin, &bx, &by);
          }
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
  if (!page) return nullptr;
  return page->makeWordList(physicalLayout);
}
