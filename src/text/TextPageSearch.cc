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
                        bool backward, double *xMin, double *yMin, double *xMax, double *yMax) {
  if (rawOrder_ || len <= 0) return false;

  std::vector<uint32_t> query(s, s + len);
  if (!caseSensitive)
    for (auto &c : query) c = mapUnicodeChar(c);

  double xStart = 0, yStart = 0, xStop = 0, yStop = 0;
  if (startAtLast && haveLastFind_) {
    xStart = lastFindXMin_;
    yStart = lastFindYMin_;
  } else if (!startAtTop) {
    xStart = *xMin;
    yStart = *yMin;
  }
  if (stopAtLast && haveLastFind_) {
    xStop = lastFindXMin_;
    yStop = lastFindYMin_;
  } else if (!stopAtBottom) {
    xStop = *xMax;
    yStop = *yMax;
  }

  bool found = false;
  double bxMin = 0, byMin = 0, bxMax = 0, byMax = 0;
  std::vector<uint32_t> folded;

  for (int bi0 = 0; bi0 < blockCount_; ++bi0) {
    int bi = backward ? blockCount_ - 1 - bi0 : bi0;
    TextBlock *blk = blocks_[bi];
    if (!startAtTop) {
      if (backward ? blk->yMin_ > yStart : blk->yMax_ < yStart) continue;
    }
    if (!stopAtBottom) {
      if (backward ? blk->yMax_ < yStop : blk->yMin_ > yStop) break;
    }
    for (TextLine *line = blk->lines_; line; line = line->next_) {
      if (!startAtTop) {
        if (backward ? line->yMin_ > yStart : line->yMin_ < yStart) continue;
      }
      if (!stopAtBottom) {
        if (backward ? line->yMin_ < yStop : line->yMin_ > yStop) continue;
      }
      int m = line->length_;
      if (m < len) continue;
      const uint32_t *text = line->chars_;
      if (!caseSensitive) {
        if (folded.size() < static_cast<size_t>(m)) folded.resize(m);
        for (int k = 0; k < m; ++k) folded[k] = mapUnicodeChar(line->chars_[k]);
        text = folded.data();
      }
      for (int j0 = 0; j0 <= m - len; ++j0) {
        int j = backward ? m - len - j0 : j0;
        bool match = true;
        for (int k = 0; k < len && match; ++k) match = text[j + k] == query[k];
        if (!match) continue;
        if (wholeWord) {
          uint32_t before = j == 0 ? 0x20 : line->chars_[j - 1];
          uint32_t after = j + len == m ? 0x20 : line->chars_[j + len];
          if (!isDelimiter(wordDelimitersBefore, before) ||
              !isDelimiter(wordDelimitersAfter, after))
            continue;
        }
        double x0, y0, x1, y1;
        switch (line->rotation_) {
          case 0:
            x0 = line->charEdges_[j], x1 = line->charEdges_[j + len];
            y0 = line->yMin_, y1 = line->yMax_;
            break;
          case 1:
            y0 = line->charEdges_[j], y1 = line->charEdges_[j + len];
            x0 = line->xMin_, x1 = line->xMax_;
            break;
          case 2:
            x0 = line->charEdges_[j + len], x1 = line->charEdges_[j];
            y0 = line->yMin_, y1 = line->yMax_;
            break;
          default:
            y0 = line->charEdges_[j + len], y1 = line->charEdges_[j];
            x0 = line->xMin_, x1 = line->xMax_;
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
  *xMin = bxMin;
  *yMin = byMin;
  *xMax = bxMax;
  *yMax = byMax;
  lastFindXMin_ = bxMin;
  lastFindYMin_ = byMin;
  haveLastFind_ = true;
  return true;
}

TextWordList *TextPage::makeWordList(bool physicalLayout) {
  return new TextWordList(this, physicalLayout);
}
