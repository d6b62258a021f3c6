// Coalescing: the pooled words of a page become lines, blocks and flows in
// reading order.
//
// A block grows from one start word (the earliest of the first baseline
// buckets, so a superscript does not start it) by taking the words of the
// same size on the lines just above and below (within 1.5 em) that overlap
// it along the line, then the words on its own lines next to it, then up to
// three short outlier lines (a bullet, a line number) just before or after
// it; this repeats until nothing more joins.  Inside a block, duplicated
// words (text drawn twice for a bold effect) are dropped, words on one
// baseline band become lines, touching words from consecutive content bytes
// merge, and the gaps between words decide where spaces go.
//
// Every line gets output columns, so that physical-layout output can place
// side-by-side text in columns; blocks get columns on the page in the same
// way.  The rotation with the most characters is the page's dominant one,
// and the balance of strong left-to-right and right-to-left characters
// gives its direction.  Finally blocks are chained into flows: from the top
// block of what is left, each flow takes the block under the last one
// taken, as long as it lies within the free band around that block and is
// no larger in type.
//
// Every sort here is stable, so the result never depends on how the sort
// treats equal keys.
#include <algorithm>
#include <cmath>
#include <vector>

#include "config/EngineSettings.h"
#include "font/UnicodeMap.h"
#include "util/SharedRef.h"
#include "text/TextPage.h"
#include "text/TextUnicodeTables.h"
#include "util/GMem.h"
#include "util/GPtrList.h"

namespace {

bool overlapsAlong(int rot, const TextWord *w, const TextBlock *blk, double slack) {
  if (rot == 0 || rot == 2) return w->xMin_ < blk->xMax_ + slack && w->xMax_ > blk->xMin_ - slack;
  return w->yMin_ < blk->yMax_ + slack && w->yMax_ > blk->yMin_ - slack;
}

// Wholly before the block (in x or y order) but within dist of it.
bool outlierBefore(int rot, const TextWord *w, const TextBlock *blk, double dist) {
  if (rot == 0 || rot == 2) return w->xMax_ <= blk->xMin_ && w->xMax_ > blk->xMin_ - dist;
  return w->yMax_ <= blk->yMin_ && w->yMax_ > blk->yMin_ - dist;
}

bool outlierAfter(int rot, const TextWord *w, const TextBlock *blk, double dist) {
  if (rot == 0 || rot == 2) return w->xMin_ >= blk->xMax_ && w->xMin_ < blk->xMax_ + dist;
  return w->yMin_ >= blk->yMax_ && w->yMin_ < blk->yMax_ + dist;
}

// The first non-empty bucket at or above from, or maxBucket + 1.
int firstNonEmptyBucket(TextWordPool *pool, int from) {
  int b = std::max(from, pool->minBucket_);
  while (b <= pool->maxBucket_ && !pool->getHead(b)) ++b;
  return b;
}

}  // namespace

// Moves the words that belong with start into a new block.
TextBlock *TextPage::growBlock(int rot, TextWord *start) {
  TextWordPool *pool = pools_[rot].get();
  TextBlock *blk = new TextBlock(this, rot);
  blk->addWord(start);
  double s = start->fontSize_;
  double minBase = start->baseline_, maxBase = start->baseline_;
  double lineSpace = 1.5 * s, band = 0.5 * s, slack = 0.5 * s, outlier = 1.0 * s;

  // Moves every word of buckets from to to (either way) that passes the
  // test into the block; lastBase gets the baseline of the last one moved.
  auto sweep = [&](int from, int to, auto test, double *lastBase) {
    bool found = false;
    int step = from <= to ? 1 : -1;
    for (int b = from;; b += step) {
      TextWord *prev = nullptr;
      TextWord *w = pool->getHead(b);
      while (w) {
        TextWord *next = w->next_;
        if (test(w)) {
          pool->unlink(b, prev, w);
          blk->addWord(w);
          if (lastBase) *lastBase = w->baseline_;
          found = true;
        } else {
          prev = w;
        }
        w = next;
      }
      if (b == to) break;
    }
    return found;
  };

  bool found;
  do {
    found = false;
    // Lines above.
    double newMinBase = minBase;
    double curMin = minBase;
    if (sweep(
            pool->bucketIndex(curMin), pool->bucketIndex(curMin - lineSpace),
            [&](TextWord *w) {
              return w->baseline_ < curMin && w->baseline_ >= curMin - lineSpace &&
                     overlapsAlong(rot, w, blk, 0) && std::fabs(w->fontSize_ - s) < 0.05 * s;
            },
            &newMinBase)) {
      found = true;
      minBase = newMinBase;
    }
    // Lines below.
    double newMaxBase = maxBase;
    double curMax = maxBase;
    if (sweep(
            pool->bucketIndex(curMax), pool->bucketIndex(curMax + lineSpace),
            [&](TextWord *w) {
              return w->baseline_ > curMax && w->baseline_ <= curMax + lineSpace &&
                     overlapsAlong(rot, w, blk, 0) && std::fabs(w->fontSize_ - s) < 0.05 * s;
            },
            &newMaxBase)) {
      found = true;
      maxBase = newMaxBase;
    }
    // Words on the block's own lines, beside it.
    if (sweep(
            pool->bucketIndex(minBase - band), pool->bucketIndex(maxBase + band),
            [&](TextWord *w) {
              return w->baseline_ >= minBase - band && w->baseline_ <= maxBase + band &&
                     overlapsAlong(rot, w, blk, slack) && std::fabs(w->fontSize_ - s) < 0.6 * s;
            },
            nullptr)) {
      found = true;
    }
    if (found) continue;

    // Up to three outlier lines just before, then just after the block.
    for (int side = 0; side < 2; ++side) {
      auto isOutlier = [&](TextWord *w) {
        return w->baseline_ >= minBase - band && w->baseline_ <= maxBase + band &&
               std::fabs(w->fontSize_ - s) < 0.2 * s &&
               (side == 0 ? outlierBefore(rot, w, blk, outlier)
                          : outlierAfter(rot, w, blk, outlier));
      };
      int count = 0;
      int lo = pool->bucketIndex(minBase - band), hi = pool->bucketIndex(maxBase + band);
      for (int b = lo; b <= hi; ++b) {
        for (TextWord *w = pool->getHead(b); w; w = w->next_) {
          if (isOutlier(w)) {
            ++count;
            break;
          }
        }
      }
      if (count < 1 || count > 3) continue;
      for (int b = pool->bucketIndex(minBase - band); b <= pool->bucketIndex(maxBase + band); ++b) {
        TextWord *prev = nullptr;
        for (TextWord *w = pool->getHead(b); w; prev = w, w = w->next_) {
          if (isOutlier(w)) {
            pool->unlink(b, prev, w);
            blk->addWord(w);
            if (w->baseline_ < minBase) minBase = w->baseline_;
            if (w->baseline_ > maxBase) maxBase = w->baseline_;
            found = true;
            break;
          }
        }
      }
    }
  } while (found);
  return blk;
}

void TextPage::coalesce(bool /*physicalLayout*/, bool withUnderlinesAndLinks) {
  if (rawOrder_) {
    dominantRotation_ = 0;
    dominantLeftToRight_ = true;
    return;
  }
  blockCount_ = 0;
  dominantRotation_ = -1;

  if (withUnderlinesAndLinks) markUnderlinesAndLinks();

  std::vector<TextBlock *> list = buildBlocks();
  blockCount_ = static_cast<int>(list.size());
  dominantLeftToRight_ = isLeftToRight(list);
  assignBlockColumns(list);
  sortBlocksTopDown(&list);
  narrowFreeBands(list);
  buildFlows(list);
}

// Grows the blocks of every rotation from the pooled words, builds their
// lines, and finds the dominant rotation: the one with the most characters.
std::vector<TextBlock *> TextPage::buildBlocks() {
  SharedRef<UnicodeMap> uMap =
      SharedRef<UnicodeMap>::adopt(settings_ ? settings_->getTextEncodingMap() : nullptr);
  std::vector<TextBlock *> list;
  int count[4] = {0, 0, 0, 0};
  for (int rot = 0; rot < 4; ++rot) {
    TextWordPool *pool = pools_[rot].get();
    if (pool->isEmpty()) continue;
    int b0 = pool->minBucket_;
    while ((b0 = firstNonEmptyBucket(pool, b0)) <= pool->maxBucket_) {
      int sb = textPickStartBucket(pool, b0);
      TextWord *start = pool->getHead(sb);
      pool->unlink(sb, nullptr, start);
      TextBlock *blk = growBlock(rot, start);
      blk->buildLines(uMap.get());
      list.push_back(blk);
      count[rot] += blk->charCount_;
      if (dominantRotation_ < 0 || count[rot] > count[dominantRotation_]) dominantRotation_ = rot;
    }
  }
  if (dominantRotation_ < 0) dominantRotation_ = 0;
  return list;
}

// Direction: whether strong left-to-right characters are at least as many
// as right-to-left ones.
bool TextPage::isLeftToRight(const std::vector<TextBlock *> &list) {
  long balance = 0;
  for (TextBlock *blk : list)
    for (TextLine *l = blk->lines_; l; l = l->next_)
      for (TextWord *w = l->words_; w; w = w->next_)
        for (int i = 0; i < w->length_; ++i) {
          if (isLeftToRightChar(w->chars_[i])) {
            ++balance;
          } else if (isRightToLeftChar(w->chars_[i])) {
            --balance;
          }
        }
  return balance >= 0;
}

// Block columns, left to right in the dominant rotation: each block starts
// at or after the columns of the blocks before it, and its lines' columns
// move with it.
void TextPage::assignBlockColumns(const std::vector<TextBlock *> &list) {
  int dom = dominantRotation_;
  std::vector<TextBlock *> lr = list;
  std::stable_sort(lr.begin(), lr.end(), [dom](const TextBlock *a, const TextBlock *b) {
    switch (dom) {
      case 0:
        return a->xMin_ != b->xMin_ ? a->xMin_ < b->xMin_ : a->yMin_ < b->yMin_;
      case 1:
        return a->yMin_ != b->yMin_ ? a->yMin_ < b->yMin_ : a->xMax_ > b->xMax_;
      case 2:
        return a->xMax_ != b->xMax_ ? a->xMax_ > b->xMax_ : a->yMin_ > b->yMin_;
      default:
        return a->yMax_ != b->yMax_ ? a->yMax_ > b->yMax_ : a->xMax_ < b->xMax_;
    }
  });
  for (size_t i = 0; i < lr.size(); ++i) {
    TextBlock *B = lr[i];
    int col = 0;
    for (size_t j = 0; j < i; ++j) {
      TextBlock *A = lr[j];
      double bStart, aStart, aEnd;
      bool after;
      switch (dom) {
        case 0:
          after = B->xMin_ > A->xMax_;
          bStart = B->xMin_, aStart = A->xMin_, aEnd = A->xMax_;
          break;
        case 1:
          after = B->yMin_ > A->yMax_;
          bStart = B->yMin_, aStart = A->yMin_, aEnd = A->yMax_;
          break;
        case 2:
          after = A->xMin_ > B->xMax_;
          bStart = B->xMax_, aStart = A->xMax_, aEnd = A->xMin_;
          break;
        default:
          after = A->yMin_ > B->yMax_;
          bStart = B->yMax_, aStart = A->yMax_, aEnd = A->yMin_;
          break;
      }
      int c;
      if (after) {
        c = A->column_ + A->columnCount_ + 3;
      } else if (aEnd == aStart) {
        c = A->column_;
      } else {
        double frac = (bStart - aStart) / (aEnd - aStart) * A->columnCount_;
        c = A->column_ + (std::isfinite(frac) ? static_cast<int>(frac) : 0);
      }
      col = std::max(col, c);
    }
    B->column_ = col;
    for (TextLine *l = B->lines_; l; l = l->next_)
      for (int k = 0; k <= l->length_; ++k) l->columns_[k] += col;
  }
}

// Top-down order in the dominant rotation; the page's block array takes
// the blocks in that order.
void TextPage::sortBlocksTopDown(std::vector<TextBlock *> *list) {
  int dom = dominantRotation_;
  std::stable_sort(list->begin(), list->end(), [dom](const TextBlock *a, const TextBlock *b) {
    switch (dom) {
      case 0:
        return a->yMin_ != b->yMin_ ? a->yMin_ < b->yMin_ : a->xMin_ < b->xMin_;
      case 1:
        return a->xMax_ != b->xMax_ ? a->xMax_ > b->xMax_ : a->yMin_ < b->yMin_;
      case 2:
        return a->yMin_ != b->yMin_ ? a->yMin_ > b->yMin_ : a->xMax_ > b->xMax_;
      default:
        return a->xMax_ != b->xMax_ ? a->xMax_ < b->xMax_ : a->yMax_ > b->yMax_;
    }
  });
  delete[] blocks_;
  blocks_ = new TextBlock *[list->size() + 1];
  std::copy(list->begin(), list->end(), blocks_);
}

// Free bands.  Only blocks that overlap across the dominant direction
// narrow each other, so a sweep over the across-axis order visits just
// those pairs instead of every pair.
void TextPage::narrowFreeBands(const std::vector<TextBlock *> &list) {
  int dom = dominantRotation_;
  std::vector<TextBlock *> byAcross = list;
  bool horiz = dom == 0 || dom == 2;
  std::stable_sort(byAcross.begin(), byAcross.end(),
                   [horiz](const TextBlock *a, const TextBlock *b) {
                     return horiz ? a->yMin_ < b->yMin_ : a->xMin_ < b->xMin_;
                   });
  for (size_t i = 0; i < byAcross.size(); ++i) {
    TextBlock *B = byAcross[i];
    double bEnd = horiz ? B->yMax_ : B->xMax_;
    for (size_t j = i + 1; j < byAcross.size(); ++j) {
      TextBlock *A = byAcross[j];
      double aStart = horiz ? A->yMin_ : A->xMin_;
      if (!(aStart < bEnd)) break;
      B->narrowWhitespace(A);
      A->narrowWhitespace(B);
    }
  }
}

// Flows: from the top block of what is left, each flow takes the block
// under the last one taken while it lies in that block's free band and the
// flow accepts it.
void TextPage::buildFlows(const std::vector<TextBlock *> &list) {
  std::vector<TextBlock *> work = list;
  std::vector<bool> taken(work.size(), false);
  size_t first = 0;
  size_t left = work.size();
  TextFlow *lastFlow = nullptr;
  while (left > 0) {
    while (taken[first]) ++first;
    size_t top = first;
    for (size_t i = first + 1; i < work.size(); ++i) {
      if (taken[i]) continue;
      if (work[top]->gapAcross(work[i]) > 0) break;
      if (work[i]->compareAlong(work[top]) < 0) top = i;
    }
    TextBlock *T = work[top];
    taken[top] = true;
    --left;
    T->next_ = nullptr;
    TextFlow *flow = new TextFlow(this, T);
    if (lastFlow) {
      lastFlow->next_ = flow;
    } else {
      flows_ = flow;
    }
    lastFlow = flow;
    T->stackNext_ = nullptr;
    TextBlock *stack = T;
    while (stack) {
      TextBlock *S = stack;
      double gap = 2.5 * S->firstFontSize();
      long cand = -1;
      for (size_t i = first; i < work.size(); ++i) {
        if (taken[i]) continue;
        TextBlock *X = work[i];
        if (S->gapAcross(X) > gap) break;
        if (cand >= 0 && work[cand]->gapAcross(X) > 0) break;
        if (X->isUnder(S) && (cand < 0 || X->compareAlong(work[cand]) < 0))
          cand = static_cast<long>(i);
      }
      if (cand >= 0 && flow->accepts(work[cand])) {
        TextBlock *C = work[cand];
        taken[cand] = true;
        --left;
        C->next_ = nullptr;
        flow->appendBlock(C);
        C->stackNext_ = S;
        stack = C;
      } else {
        stack = S->stackNext_;
      }
    }
  }
}

void TextPage::markUnderlinesAndLinks() {
  for (int i = 0; i < underlines_->getLength(); ++i) {
    TextUnderline *u = static_cast<TextUnderline *>(underlines_->get(i));
    auto mark = [&](int rot, double lo, double hi, bool horizontal) {
      TextWordPool *pool = pools_[rot].get();
      if (pool->isEmpty()) return;
      for (int b = pool->bucketIndex(lo); b <= pool->bucketIndex(hi); ++b)
        for (TextWord *w = pool->getHead(b); w; w = w->next_) {
          if (horizontal ? (u->x0 < w->xMin_ + 1 && w->xMax_ - 1 < u->x1)
                         : (u->y0 < w->yMin_ + 1 && w->yMax_ - 1 < u->y1))
            w->underlined_ = true;
        }
    };
    if (u->horizontal) {
      mark(0, u->y0 - 2, u->y0 + 4, true);
      mark(2, u->y0 - 4, u->y0 + 2, true);
    } else {
      mark(1, u->x0 - 4, u->x0 + 2, false);
      mark(3, u->x0 - 2, u->x0 + 4, false);
    }
  }
  for (int i = 0; i < links_->getLength(); ++i) {
    TextLink *k = static_cast<TextLink *>(links_->get(i));
    for (int rot = 0; rot < 4; ++rot) {
      TextWordPool *pool = pools_[rot].get();
      if (pool->isEmpty()) continue;
      double lo = (rot == 0 || rot == 2) ? k->yMin : k->xMin;
      double hi = (rot == 0 || rot == 2) ? k->yMax : k->xMax;
      for (int b = pool->bucketIndex(lo); b <= pool->bucketIndex(hi); ++b)
        for (TextWord *w = pool->getHead(b); w; w = w->next_) {
          if (k->xMin < w->xMin_ + 2 && w->xMax_ - 2 < k->xMax && k->yMin < w->yMin_ + 2 &&
              w->yMax_ - 2 < k->yMax)
            w->link_ = k->link;
        }
    }
  }
}

// ---- lines of a block

void TextBlock::buildLines(UnicodeMap *uMap) {
  if (pool_->isEmpty()) return;
  int rot = rotation_;

  // Duplicates: the same text at nearly the same place.
  for (int b = pool_->minBucket_; b <= pool_->maxBucket_; ++b) {
    for (TextWord *w = pool_->getHead(b); w; w = w->next_) {
      double p = 0.1 * w->fontSize_, q = 0.2 * w->fontSize_;
      int end = (rot == 0 || rot == 3) ? pool_->bucketIndex(w->baseline_ + q)
                                       : pool_->bucketIndex(w->baseline_ - q);
      bool again = true;
      while (again) {
        again = false;
        for (int j = b; j <= end && !again; ++j) {
          TextWord *prev = j == b ? w : nullptr;
          TextWord *d = j == b ? w->next_ : pool_->getHead(j);
          for (; d; prev = d, d = d->next_) {
            if (d->length_ != w->length_) continue;
            bool same = true;
            for (int i = 0; i < w->length_ && same; ++i) same = d->chars_[i] == w->chars_[i];
            if (!same) continue;
            double ta = (rot == 0 || rot == 2) ? p : q;
            double tc = (rot == 0 || rot == 2) ? q : p;
            if (std::fabs(d->xMin_ - w->xMin_) < ta && std::fabs(d->xMax_ - w->xMax_) < ta &&
                std::fabs(d->yMin_ - w->yMin_) < tc && std::fabs(d->yMax_ - w->yMax_) < tc) {
              pool_->unlink(j, prev, d);
              delete d;
              again = true;
              break;
            }
          }
        }
      }
    }
  }

  // Lines.
  int b0 = pool_->minBucket_;
  while ((b0 = firstNonEmptyBucket(pool_, b0)) <= pool_->maxBucket_) {
    int sb = textPickStartBucket(pool_, b0);
    TextWord *start = pool_->getHead(sb);
    pool_->unlink(sb, nullptr, start);
    TextLine *line = new TextLine(this, start->rotation_, start->baseline_);
    line->appendWord(start);
    TextWord *last = start;
    double s = start->fontSize_;
    double minBase = start->baseline_ - 0.5 * s, maxBase = start->baseline_ + 0.5 * s;
    int lo = pool_->bucketIndex(minBase), hi = pool_->bucketIndex(maxBase);
    for (;;) {
      TextWord *best = nullptr, *bestPrev = nullptr;
      int bestBucket = 0;
      for (int b = lo; b <= hi; ++b) {
        TextWord *prev = nullptr;
        for (TextWord *w = pool_->getHead(b); w; prev = w, w = w->next_) {
          if (w->baseline_ >= minBase && w->baseline_ <= maxBase && last->gapTo(w) >= -0.2 * s) {
            if (last->gapTo(w) < 1.5 * s && (!best || w->compareAlong(best) < 0)) {
              best = w;
              bestPrev = prev;
              bestBucket = b;
            }
            break;
          }
        }
      }
      if (!best) break;
      pool_->unlink(bestBucket, bestPrev, best);
      line->appendWord(best);
      last = best;
    }
    insertLine(line);
    line->finish(uMap);
    charCount_ += line->length_;
    ++lineCount_;
  }

  assignLineColumns();
}

void TextBlock::insertLine(TextLine *line) {
  TextLine *prev = nullptr;
  TextLine *cur = lines_;
  if (lastLineAdded_ && line->compareReading(lastLineAdded_) > 0) {
    prev = lastLineAdded_;
    cur = lastLineAdded_->next_;
  }
  while (cur && line->compareReading(cur) > 0) {
    prev = cur;
    cur = cur->next_;
  }
  line->next_ = cur;
  if (prev) {
    prev->next_ = line;
  } else {
    lines_ = line;
  }
  lastLineAdded_ = line;
}

void TextBlock::assignLineColumns() {
  std::vector<TextLine *> order;
  for (TextLine *l = lines_; l; l = l->next_) order.push_back(l);
  std::stable_sort(order.begin(), order.end(), [](const TextLine *a, const TextLine *b) {
    int c = a->compareAlong(b);
    if (!c) c = a->compareAcross(b);
    return c < 0;
  });
  columnCount_ = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    TextLine *L = order[i];
    int offset = 0;
    double lStart;
    switch (rotation_) {
      case 0:
        lStart = L->xMin_;
        break;
      case 1:
        lStart = L->yMin_;
        break;
      case 2:
        lStart = L->xMax_;
        break;
      default:
        lStart = L->yMax_;
        break;
    }
    for (size_t j = 0; j < i; ++j) {
      TextLine *K = order[j];
      int c;
      if (K->gapTo(L) >= 0) {
        c = K->columns_[K->length_] + 1;
      } else {
        int k = 0;
        for (; k < K->length_; ++k) {
          double m = (K->charEdges_[k] + K->charEdges_[k + 1]) / 2;
          bool beyond = rotation_ == 0   ? lStart < m
                        : rotation_ == 1 ? lStart < m
                        : rotation_ == 2 ? lStart > m
                                         : lStart > m;
          if (beyond) break;
        }
        c = K->columns_[k];
      }
      offset = std::max(offset, c);
    }
    for (int k = 0; k <= L->length_; ++k) L->columns_[k] += offset;
    columnCount_ = std::max(columnCount_, L->columns_[L->length_]);
  }
}

// ---- one line's text

void TextLine::finish(UnicodeMap *uMap) {
  double s = firstFontSize();

  // Letter-spaced text (single letters with gaps) gets a threshold from
  // its own smallest gap; ordinary text a small fraction of the size.
  double threshold = 0.03 * s;
  if (words_ && words_->next_) {
    bool spaced = true;
    double minGap = 0;
    bool haveGap = false;
    for (TextWord *w = words_; w; w = w->next_) {
      if (w->length_ != 1) {
        spaced = false;
        break;
      }
      if (w->next_) {
        double g = w->gapTo(w->next_);
        if (!(g > 0)) {
          spaced = false;
          break;
        }
        if (!haveGap || g < minGap) minGap = g;
        haveGap = true;
      }
    }
    if (spaced && haveGap) threshold = std::min(1.3 * minGap, 0.4 * s);
  }

  for (TextWord *p = words_; p && p->next_;) {
    TextWord *n = p->next_;
    if (p->gapTo(n) >= threshold) {
      p->spaceAfter_ = true;
      p = n;
    } else if (p->fontInfo_ == n->fontInfo_ && p->underlined_ == n->underlined_ &&
               std::fabs(p->fontSize_ - n->fontSize_) < 0.05 * s &&
               n->contentPos_ == p->contentPos_ + p->contentLen_) {
      p->absorb(n);
      p->next_ = n->next_;
      if (lastWord_ == n) lastWord_ = p;
      delete n;
    } else {
      p = n;
    }
  }

  int total = 0;
  for (TextWord *w = words_; w; w = w->next_) total += w->length_ + (w->spaceAfter_ ? 1 : 0);
  chars_ = static_cast<uint32_t *>(gAllocArray(total + 1, sizeof(uint32_t)));
  charEdges_ = static_cast<double *>(gAllocArray(total + 1, sizeof(double)));
  columns_ = static_cast<int *>(gAllocArray(total + 1, sizeof(int)));
  int i = 0;
  for (TextWord *w = words_; w; w = w->next_) {
    for (int k = 0; k < w->length_; ++k) {
      chars_[i] = w->chars_[k];
      charEdges_[i] = w->charEdges_[k];
      ++i;
    }
    if (w->spaceAfter_) {
      chars_[i] = 0x20;
      charEdges_[i] = w->charEdges_[w->length_];
      ++i;
    }
  }
  charEdges_[i] = lastWord_ ? lastWord_->charEdges_[lastWord_->length_] : 0;
  length_ = i;

  int c = 0;
  char buf[8];
  for (int k = 0; k < length_; ++k) {
    columns_[k] = c;
    if (uMap) c += uMap->isUnicode() ? 1 : uMap->mapUnicode(chars_[k], buf, sizeof(buf));
  }
  columns_[length_] = convertedLength_ = c;
  hyphenated_ = length_ > 0 && chars_[length_ - 1] == 0x2D;
}
