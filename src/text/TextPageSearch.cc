// Search in a page kept in reading order.
//
// Every line is tried with its spaces between words, so a query may span
// words.  Hits are compared by their top-left corners: the result is the
// first hit after the start point in top-to-bottom, left-to-right order (the
// last one before it when searching backwards), whatever order the blocks
// and lines are visited in.  The page remembers its last hit across pages
// and calls, so that "find next" can start right after it.
#include <cstring>
#include <vector>

#include "text/TextPage.h"
#include "text/TextUnicodeTables.h"

namespace {

// Characters that may stand before and after a whole-word match.
const char wordDelimitersBefore[] = " '\"+!%/=(\\|[$<#&@{?,;.:-*_";
const char wordDelimitersAfter[] = " '\"+!%/=)\\|]$>#&@}?,;.:-*_";

bool isDelimiter(const char *set, uint32_t c) {
  if (c == 0 || c > 0x7F) return false;
  return std::strchr(set, static_cast<int>(c)) != nullptr;
}

}  // namespace

bool TextPage::findText(const uint32_t *s, int len, bool startAtTop, bool stopAtBottom,
                        bool startAtLast, bool stopAtLast, bool caseSensitive, bool wholeWord,
                        bool backward, double *xMinA, double *yMinA, double *xMaxA, double *yMaxA) {
  if (rawOrder || len <= 0) return false;

  std::vector<uint32_t> query(s, s + len);
  if (!caseSensitive)
    for (auto &c : query) c = mapUnicodeChar(c);

  double xStart = 0, yStart = 0, xStop = 0, yStop = 0;
  if (startAtLast && haveLastFind) {
    xStart = lastFindXMin;
    yStart = lastFindYMin;
  } else if (!startAtTop) {
    xStart = *xMinA;
    yStart = *yMinA;
  }
  if (stopAtLast && haveLastFind) {
    xStop = lastFindXMin;
    yStop = lastFindYMin;
  } else if (!stopAtBottom) {
    xStop = *xMaxA;
    yStop = *yMaxA;
  }

  bool found = false;
  double bxMin = 0, byMin = 0, bxMax = 0, byMax = 0;
  std::vector<uint32_t> folded;

  for (int bi0 = 0; bi0 < blockCount; ++bi0) {
    int bi = backward ? blockCount - 1 - bi0 : bi0;
    TextBlock *blk = blocks[bi];
    if (!startAtTop) {
      if (backward ? blk->yMin > yStart : blk->yMax < yStart) continue;
    }
    if (!stopAtBottom) {
      if (backward ? blk->yMax < yStop : blk->yMin > yStop) break;
    }
    for (TextLine *line = blk->lines; line; line = line->next) {
      if (!startAtTop) {
        if (backward ? line->yMin > yStart : line->yMin < yStart) continue;
      }
      if (!stopAtBottom) {
        if (backward ? line->yMin < yStop : line->yMin > yStop) continue;
      }
      int m = line->length;
      if (m < len) continue;
      const uint32_t *text = line->chars;
      if (!caseSensitive) {
        if (folded.size() < static_cast<size_t>(m)) folded.resize(m);
        for (int k = 0; k < m; ++k) folded[k] = mapUnicodeChar(line->chars[k]);
        text = folded.data();
      }
      for (int j0 = 0; j0 <= m - len; ++j0) {
        int j = backward ? m - len - j0 : j0;
        bool match = true;
        for (int k = 0; k < len && match; ++k) match = text[j + k] == query[k];
        if (!match) continue;
        if (wholeWord) {
          uint32_t before = j == 0 ? 0x20 : line->chars[j - 1];
          uint32_t after = j + len == m ? 0x20 : line->chars[j + len];
          if (!isDelimiter(wordDelimitersBefore, before) ||
              !isDelimiter(wordDelimitersAfter, after))
            continue;
        }
        double x0, y0, x1, y1;
        switch (line->rotation) {
          case 0:
            x0 = line->charEdges[j], x1 = line->charEdges[j + len];
            y0 = line->yMin, y1 = line->yMax;
            break;
          case 1:
            y0 = line->charEdges[j], y1 = line->charEdges[j + len];
            x0 = line->xMin, x1 = line->xMax;
            break;
          case 2:
            x0 = line->charEdges[j + len], x1 = line->charEdges[j];
            y0 = line->yMin, y1 = line->yMax;
            break;
          default:
            y0 = line->charEdges[j + len], y1 = line->charEdges[j];
            x0 = line->xMin, x1 = line->xMax;
            break;
        }
        bool accept, better;
        if (!backward) {
          accept = (startAtTop || y0 > yStart || (y0 == yStart && x0 > xStart)) &&
                   (stopAtBottom || y0 < yStop || (y0 == yStop && x0 < xStop));
          better = !found || y0 < byMin || (y0 == byMin && x0 < bxMin);
        } else {
          accept = (startAtTop || y0 < yStart || (y0 == yStart && x0 < xStart)) &&
                   (stopAtBottom || y0 > yStop || (y0 == yStop && x0 > xStop));
          better = !found || y0 > byMin || (y0 == byMin && x0 > bxMin);
        }
        if (accept && better) {
          found = true;
          bxMin = x0, byMin = y0, bxMax = x1, byMax = y1;
        }
      }
    }
  }

  if (!found) return false;
  *xMinA = bxMin;
  *yMinA = byMin;
  *xMaxA = bxMax;
  *yMaxA = byMax;
  lastFindXMin = bxMin;
  lastFindYMin = byMin;
  haveLastFind = true;
  return true;
}

TextWordList *TextPage::makeWordList(bool physicalLayout) {
  return new TextWordList(this, physicalLayout);
}
