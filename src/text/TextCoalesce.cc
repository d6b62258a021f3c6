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
#include "text/TextPage.h"
#include "text/TextUnicodeTables.h"
#include "util/GMem.h"
#include "util/GPtrList.h"

namespace {

bool overlapsAlong(int rot, const TextWord *w, const TextBlock *blk, double slack) {
  if (rot == 0 || rot == 2) return w->xMin < blk->xMax + slack && w->xMax > blk->xMin - slack;
  return w->yMin < blk->yMax + slack && w->yMax > blk->yMin - slack;
}

// Wholly before the block (in x or y order) but within dist of it.
bool outlierBefore(int rot, const TextWord *w, const TextBlock *blk, double dist) {
  if (rot == 0 || rot == 2) return w->xMax <= blk->xMin && w->xMax > blk->xMin - dist;
  return w->yMax <= blk->yMin && w->yMax > blk->yMin - dist;
}

bool outlierAfter(int rot, const TextWord *w, const TextBlock *blk, double dist) {
  if (rot == 0 || rot == 2) return w->xMin >= blk->xMax && w->xMin < blk->xMax + dist;
  return w->yMin >= blk->yMax && w->yMin < blk->yMax + dist;
}

// The first non-empty bucket at or above from, or maxBucket + 1.
int firstNonEmptyBucket(TextWordPool *pool, int from) {
  int b = std::max(from, pool->minBucket);
  while (b <= pool->maxBucket && !pool->getHead(b)) ++b;
  return b;
}

}  // namespace

// Moves the words that belong with start into a new block.
TextBlock *TextPage::growBlock(int rot, TextWord *start) {
  TextWordPool *pool = pools[rot].get();
  TextBlock *blk = new TextBlock(this, rot);
  blk->addWord(start);
  double s = start->fontSize;
  double minBase = start->baseline, maxBase = start->baseline;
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
        TextWord *next = w->next;
        if (test(w)) {
          pool->unlink(b, prev, w);
          blk->addWord(w);
          if (lastBase) *lastBase = w->baseline;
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
              return w->baseline < curMin && w->baseline >= curMin - lineSpace &&
                     overlapsAlong(rot, w, blk, 0) && std::fabs(w->fontSize - s) < 0.05 * s;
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
              return w->baseline > curMax && w->baseline <= curMax + lineSpace &&
                     overlapsAlong(rot, w, blk, 0) && std::fabs(w->fontSize - s) < 0.05 * s;
            },
            &newMaxBase)) {
      found = true;
      maxBase = newMaxBase;
    }
    // Words on the block's own lines, beside it.
    if (sweep(
            pool->bucketIndex(minBase - band), pool->bucketIndex(maxBase + band),
            [&](TextWord *w) {
              return w->baseline >= minBase - band && w->baseline <= maxBase + band &&
                     overlapsAlong(rot, w, blk, slack) && std::fabs(w->fontSize - s) < 0.6 * s;
            },
            nullptr)) {
      found = true;
    }
    if (found) continue;

    // Up to three outlier lines just before, then just after the block.
    for (int side = 0; side < 2; ++side) {
      auto isOutlier = [&](TextWord *w) {
        return w->baseline >= minBase - band && w->baseline <= maxBase + band &&
               std::fabs(w->fontSize - s) < 0.2 * s &&
               (side == 0 ? outlierBefore(rot, w, blk, outlier)
                          : outlierAfter(rot, w, blk, outlier));
      };
      int count = 0;
      int lo = pool->bucketIndex(minBase - band), hi = pool->bucketIndex(maxBase + band);
      for (int b = lo; b <= hi; ++b) {
        for (TextWord *w = pool->getHead(b); w; w = w->next) {
          if (isOutlier(w)) {
            ++count;
            break;
          }
        }
      }
      if (count < 1 || count > 3) continue;
      for (int b = pool->bucketIndex(minBase - band); b <= pool->bucketIndex(maxBase + band); ++b) {
        TextWord *prev = nullptr;
        for (TextWord *w = pool->getHead(b); w; prev = w, w = w->next) {
          if (isOutlier(w)) {
            pool->unlink(b, prev, w);
            blk->addWord(w);
            if (w->baseline < minBase) minBase = w->baseline;
            if (w->baseline > maxBase) maxBase = w->baseline;
            found = true;
            break;
          }
        }
      }
    }
  } while (found);
  return blk;
}

void TextPage::coalesce(bool /*physicalLayout*/, bool markUnderlinesAndLinksA) {
  if (rawOrder) {
    dominantRotation = 0;
    dominantLeftToRight = true;
    return;
  }
  EngineSettings *settings = globalEngineSettings.load();
  UnicodeMap *uMap = settings ? settings->getTextEncodingMap() : nullptr;
  blockCount = 0;
  dominantRotation = -1;

  if (markUnderlinesAndLinksA) markUnderlinesAndLinks();

  std::vector<TextBlock *> list;
  int count[4] = {0, 0, 0, 0};
  for (int rot = 0; rot < 4; ++rot) {
    TextWordPool *pool = pools[rot].get();
    if (pool->isEmpty()) continue;
    int b0 = pool->minBucket;
    while ((b0 = firstNonEmptyBucket(pool, b0)) <= pool->maxBucket) {
      int sb = textPickStartBucket(pool, b0);
      TextWord *start = pool->getHead(sb);
      pool->unlink(sb, nullptr, start);
      TextBlock *blk = growBlock(rot, start);
      blk->buildLines(uMap);
      list.push_back(blk);
      count[rot] += blk->charCount;
      if (dominantRotation < 0 || count[rot] > count[dominantRotation]) dominantRotation = rot;
    }
  }
  if (dominantRotation < 0) dominantRotation = 0;
  blockCount = static_cast<int>(list.size());

  // Direction.
  long balance = 0;
  for (TextBlock *blk : list)
    for (TextLine *l = blk->lines; l; l = l->next)
      for (TextWord *w = l->words; w; w = w->next)
        for (int i = 0; i < w->length; ++i) {
          if (isLeftToRightChar(w->chars[i])) {
            ++balance;
          } else if (isRightToLeftChar(w->chars[i])) {
            --balance;
          }
        }
  dominantLeftToRight = balance >= 0;

  int dom = dominantRotation;
  // Block columns, left to right in the dominant rotation.
  std::vector<TextBlock *> lr = list;
  std::stable_sort(lr.begin(), lr.end(), [dom](const TextBlock *a, const TextBlock *b) {
    switch (dom) {
      case 0:
        return a->xMin != b->xMin ? a->xMin < b->xMin : a->yMin < b->yMin;
      case 1:
        return a->yMin != b->yMin ? a->yMin < b->yMin : a->xMax > b->xMax;
      case 2:
        return a->xMax != b->xMax ? a->xMax > b->xMax : a->yMin > b->yMin;
      default:
        return a->yMax != b->yMax ? a->yMax > b->yMax : a->xMax < b->xMax;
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
          after = B->xMin > A->xMax;
          bStart = B->xMin, aStart = A->xMin, aEnd = A->xMax;
          break;
        case 1:
          after = B->yMin > A->yMax;
          bStart = B->yMin, aStart = A->yMin, aEnd = A->yMax;
          break;
        case 2:
          after = A->xMin > B->xMax;
          bStart = B->xMax, aStart = A->xMax, aEnd = A->xMin;
          break;
        default:
          after = A->yMin > B->yMax;
          bStart = B->yMax, aStart = A->yMax, aEnd = A->yMin;
          break;
      }
      int c;
      if (after) {
        c = A->column + A->columnCount + 3;
      } else if (aEnd == aStart) {
        c = A->column;
      } else {
        double frac = (bStart - aStart) / (aEnd - aStart) * A->columnCount;
        c = A->column + (std::isfinite(frac) ? static_cast<int>(frac) : 0);
      }
      col = std::max(col, c);
    }
    B->column = col;
    for (TextLine *l = B->lines; l; l = l->next)
      for (int k = 0; k <= l->length; ++k) l->columns[k] += col;
  }

  // Top-down order.
  std::stable_sort(list.begin(), list.end(), [dom](const TextBlock *a, const TextBlock *b) {
    switch (dom) {
      case 0:
        return a->yMin != b->yMin ? a->yMin < b->yMin : a->xMin < b->xMin;
      case 1:
        return a->xMax != b->xMax ? a->xMax > b->xMax : a->yMin < b->yMin;
      case 2:
        return a->yMin != b->yMin ? a->yMin > b->yMin : a->xMax > b->xMax;
      default:
        return a->xMax != b->xMax ? a->xMax < b->xMax : a->yMax > b->yMax;
    }
  });
  delete[] blocks;
  blocks = new TextBlock *[list.size() + 1];
  std::copy(list.begin(), list.end(), blocks);

  // Free bands.  Only blocks that overlap across the dominant direction
  // narrow each other, so a sweep over the across-axis order visits just
  // those pairs instead of every pair.
  {
    std::vector<TextBlock *> byAcross = list;
    bool horiz = dom == 0 || dom == 2;
    std::stable_sort(byAcross.begin(), byAcross.end(),
                     [horiz](const TextBlock *a, const TextBlock *b) {
                       return horiz ? a->yMin < b->yMin : a->xMin < b->xMin;
                     });
    for (size_t i = 0; i < byAcross.size(); ++i) {
      TextBlock *B = byAcross[i];
      double bEnd = horiz ? B->yMax : B->xMax;
      for (size_t j = i + 1; j < byAcross.size(); ++j) {
        TextBlock *A = byAcross[j];
        double aStart = horiz ? A->yMin : A->xMin;
        if (!(aStart < bEnd)) break;
        B->narrowWhitespace(A);
        A->narrowWhitespace(B);
      }
    }
  }

  // Flows.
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
    T->next = nullptr;
    TextFlow *flow = new TextFlow(this, T);
    if (lastFlow) {
      lastFlow->next = flow;
    } else {
      flows = flow;
    }
    lastFlow = flow;
    T->stackNext = nullptr;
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
        C->next = nullptr;
        flow->appendBlock(C);
        C->stackNext = S;
        stack = C;
      } else {
        stack = S->stackNext;
      }
    }
  }

  if (uMap) uMap->decRefCnt();
}

void TextPage::markUnderlinesAndLinks() {
  for (int i = 0; i < underlines->getLength(); ++i) {
    TextUnderline *u = static_cast<TextUnderline *>(underlines->get(i));
    auto mark = [&](int rot, double lo, double hi, bool horizontal) {
      TextWordPool *pool = pools[rot].get();
      if (pool->isEmpty()) return;
      for (int b = pool->bucketIndex(lo); b <= pool->bucketIndex(hi); ++b)
        for (TextWord *w = pool->getHead(b); w; w = w->next) {
          if (horizontal ? (u->x0 < w->xMin + 1 && w->xMax - 1 < u->x1)
                         : (u->y0 < w->yMin + 1 && w->yMax - 1 < u->y1))
            w->underlined = true;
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
  for (int i = 0; i < links->getLength(); ++i) {
    TextLink *k = static_cast<TextLink *>(links->get(i));
    for (int rot = 0; rot < 4; ++rot) {
      TextWordPool *pool = pools[rot].get();
      if (pool->isEmpty()) continue;
      double lo = (rot == 0 || rot == 2) ? k->yMin : k->xMin;
      double hi = (rot == 0 || rot == 2) ? k->yMax : k->xMax;
      for (int b = pool->bucketIndex(lo); b <= pool->bucketIndex(hi); ++b)
        for (TextWord *w = pool->getHead(b); w; w = w->next) {
          if (k->xMin < w->xMin + 2 && w->xMax - 2 < k->xMax && k->yMin < w->yMin + 2 &&
              w->yMax - 2 < k->yMax)
            w->link = k->link;
        }
    }
  }
}

// ---- lines of a block

void TextBlock::buildLines(UnicodeMap *uMap) {
  if (pool->isEmpty()) return;
  int rot = rotation;

  // Duplicates: the same text at nearly the same place.
  for (int b = pool->minBucket; b <= pool->maxBucket; ++b) {
    for (TextWord *w = pool->getHead(b); w; w = w->next) {
      double p = 0.1 * w->fontSize, q = 0.2 * w->fontSize;
      int end = (rot == 0 || rot == 3) ? pool->bucketIndex(w->baseline + q)
                                       : pool->bucketIndex(w->baseline - q);
      bool again = true;
      while (again) {
        again = false;
        for (int j = b; j <= end && !again; ++j) {
          TextWord *prev = j == b ? w : nullptr;
          TextWord *d = j == b ? w->next : pool->getHead(j);
          for (; d; prev = d, d = d->next) {
            if (d->length != w->length) continue;
            bool same = true;
            for (int i = 0; i < w->length && same; ++i) same = d->chars[i] == w->chars[i];
            if (!same) continue;
            double ta = (rot == 0 || rot == 2) ? p : q;
            double tc = (rot == 0 || rot == 2) ? q : p;
            if (std::fabs(d->xMin - w->xMin) < ta && std::fabs(d->xMax - w->xMax) < ta &&
                std::fabs(d->yMin - w->yMin) < tc && std::fabs(d->yMax - w->yMax) < tc) {
              pool->unlink(j, prev, d);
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
  int b0 = pool->minBucket;
  while ((b0 = firstNonEmptyBucket(pool, b0)) <= pool->maxBucket) {
    int sb = textPickStartBucket(pool, b0);
    TextWord *start = pool->getHead(sb);
    pool->unlink(sb, nullptr, start);
    TextLine *line = new TextLine(this, start->rotation, start->baseline);
    line->appendWord(start);
    TextWord *last = start;
    double s = start->fontSize;
    double minBase = start->baseline - 0.5 * s, maxBase = start->baseline + 0.5 * s;
    int lo = pool->bucketIndex(minBase), hi = pool->bucketIndex(maxBase);
    for (;;) {
      TextWord *best = nullptr, *bestPrev = nullptr;
      int bestBucket = 0;
      for (int b = lo; b <= hi; ++b) {
        TextWord *prev = nullptr;
        for (TextWord *w = pool->getHead(b); w; prev = w, w = w->next) {
          if (w->baseline >= minBase && w->baseline <= maxBase && last->gapTo(w) >= -0.2 * s) {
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
      pool->unlink(bestBucket, bestPrev, best);
      line->appendWord(best);
      last = best;
    }
    insertLine(line);
    line->finish(uMap);
    charCount += line->length;
    ++lineCount;
  }

  assignLineColumns();
}

void TextBlock::insertLine(TextLine *line) {
  TextLine *prev = nullptr;
  TextLine *cur = lines;
  if (lastLineAdded && line->compareReading(lastLineAdded) > 0) {
    prev = lastLineAdded;
    cur = lastLineAdded->next;
  }
  while (cur && line->compareReading(cur) > 0) {
    prev = cur;
    cur = cur->next;
  }
  line->next = cur;
  if (prev) {
    prev->next = line;
  } else {
    lines = line;
  }
  lastLineAdded = line;
}

void TextBlock::assignLineColumns() {
  std::vector<TextLine *> order;
  for (TextLine *l = lines; l; l = l->next) order.push_back(l);
  std::stable_sort(order.begin(), order.end(), [](const TextLine *a, const TextLine *b) {
    int c = a->compareAlong(b);
    if (!c) c = a->compareAcross(b);
    return c < 0;
  });
  columnCount = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    TextLine *L = order[i];
    int offset = 0;
    double lStart;
    switch (rotation) {
      case 0:
        lStart = L->xMin;
        break;
      case 1:
        lStart = L->yMin;
        break;
      case 2:
        lStart = L->xMax;
        break;
      default:
        lStart = L->yMax;
        break;
    }
    for (size_t j = 0; j < i; ++j) {
      TextLine *K = order[j];
      int c;
      if (K->gapTo(L) >= 0) {
        c = K->columns[K->length] + 1;
      } else {
        int k = 0;
        for (; k < K->length; ++k) {
          double m = (K->charEdges[k] + K->charEdges[k + 1]) / 2;
          bool beyond = rotation == 0   ? lStart < m
                        : rotation == 1 ? lStart < m
                        : rotation == 2 ? lStart > m
                                        : lStart > m;
          if (beyond) break;
        }
        c = K->columns[k];
      }
      offset = std::max(offset, c);
    }
    for (int k = 0; k <= L->length; ++k) L->columns[k] += offset;
    columnCount = std::max(columnCount, L->columns[L->length]);
  }
}

// ---- one line's text

void TextLine::finish(UnicodeMap *uMap) {
  double s = firstFontSize();

  // Letter-spaced text (single letters with gaps) gets a threshold from
  // its own smallest gap; ordinary text a small fraction of the size.
  double threshold = 0.03 * s;
  if (words && words->next) {
    bool spaced = true;
    double minGap = 0;
    bool haveGap = false;
    for (TextWord *w = words; w; w = w->next) {
      if (w->length != 1) {
        spaced = false;
        break;
      }
      if (w->next) {
        double g = w->gapTo(w->next);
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

  for (TextWord *p = words; p && p->next;) {
    TextWord *n = p->next;
    if (p->gapTo(n) >= threshold) {
      p->spaceAfter = true;
      p = n;
    } else if (p->fontInfo == n->fontInfo && p->underlined == n->underlined &&
               std::fabs(p->fontSize - n->fontSize) < 0.05 * s &&
               n->contentPos == p->contentPos + p->contentLen) {
      p->absorb(n);
      p->next = n->next;
      if (lastWord == n) lastWord = p;
      delete n;
    } else {
      p = n;
    }
  }

  int total = 0;
  for (TextWord *w = words; w; w = w->next) total += w->length + (w->spaceAfter ? 1 : 0);
  chars = static_cast<uint32_t *>(gAllocArray(total + 1, sizeof(uint32_t)));
  charEdges = static_cast<double *>(gAllocArray(total + 1, sizeof(double)));
  columns = static_cast<int *>(gAllocArray(total + 1, sizeof(int)));
  int i = 0;
  for (TextWord *w = words; w; w = w->next) {
    for (int k = 0; k < w->length; ++k) {
      chars[i] = w->chars[k];
      charEdges[i] = w->charEdges[k];
      ++i;
    }
    if (w->spaceAfter) {
      chars[i] = 0x20;
      charEdges[i] = w->charEdges[w->length];
      ++i;
    }
  }
  charEdges[i] = lastWord ? lastWord->charEdges[lastWord->length] : 0;
  length = i;

  int c = 0;
  char buf[8];
  for (int k = 0; k < length; ++k) {
    columns[k] = c;
    if (uMap) c += uMap->isUnicode() ? 1 : uMap->mapUnicode(chars[k], buf, sizeof(buf));
  }
  columns[length] = convertedLength = c;
  hyphenated = length > 0 && chars[length - 1] == 0x2D;
}
