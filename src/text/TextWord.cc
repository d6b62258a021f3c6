// The records of the text layout: fonts, words, baseline pools, lines,
// blocks, flows and word lists, with the small geometric comparisons that
// word building, coalescing and the queries share.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "content/GfxFixedColor.h"
#include "content/GraphicsState.h"
#include "font/UnicodeMap.h"
#include "text/TextFontQueries.h"
#include "text/TextPage.h"
#include "util/GMem.h"
#include "util/GPtrList.h"
#include "util/GString.h"

// ---- TextFontInfo

TextFontInfo::TextFontInfo(GraphicsState *state) {
  font = state ? state->font : nullptr;
  fontName = textFontName(font);
  flags = textFontFlags(font);
  metrics = textFontMetrics(font);
}

TextFontInfo::TextFontInfo(GfxFont *fontA, const char *name, int flagsA,
                           const TextFontMetrics &metricsA)
    : font(fontA), fontName(new GString(name ? name : "")), flags(flagsA), metrics(metricsA) {}

TextFontInfo::~TextFontInfo() {
  delete fontName;
}

bool TextFontInfo::matchesState(GraphicsState *state) const {
  return state && state->font == font;
}

// ---- Box helpers shared by words, lines, blocks and flows

namespace {

// Sign of the writing-order difference of two starts along the rotation's
// axis.
template <class T>
int compareAlongBoxes(int rotation, const T *a, const T *b) {
  switch (rotation) {
    case 0:
      return textSign(a->xMin - b->xMin);
    case 1:
      return textSign(a->yMin - b->yMin);
    case 2:
      return textSign(b->xMax - a->xMax);
    default:
      return textSign(b->yMax - a->yMax);
  }
}

// Along-axis gap from the end of a to the start of b; negative on overlap.
template <class T>
double gapAlongBoxes(int rotation, const T *a, const T *b) {
  switch (rotation) {
    case 0:
      return b->xMin - a->xMax;
    case 1:
      return b->yMin - a->yMax;
    case 2:
      return a->xMin - b->xMax;
    default:
      return a->yMin - b->yMax;
  }
}

template <class T, class U>
void widenBox(T *box, const U *other) {
  box->xMin = std::min(box->xMin, other->xMin);
  box->yMin = std::min(box->yMin, other->yMin);
  box->xMax = std::max(box->xMax, other->xMax);
  box->yMax = std::max(box->yMax, other->yMax);
}

// The union with another box; a box still empty (xMin > xMax) takes the
// other whole.
template <class T, class U>
void uniteBox(T *box, const U *other) {
  if (box->xMin > box->xMax) {
    box->xMin = other->xMin;
    box->xMax = other->xMax;
    box->yMin = other->yMin;
    box->yMax = other->yMax;
  } else {
    widenBox(box, other);
  }
}

}  // namespace

// ---- TextWord

TextWord::TextWord(GraphicsState *state, int rotationA, double x, double y, int contentPosA,
                   TextFontInfo *fontInfoA, double fontSizeA) {
  double x1, y1;
  state->transform(x, y, &x1, &y1);
  init(rotationA, x1, y1, contentPosA, fontInfoA, fontSizeA);
  // Stroke-only text shows in its stroke colour.
  GfxFixedRGB rgb;
  if ((state->renderMode & 3) == 1) {
    state->getStrokeRGB(&rgb);
  } else {
    state->getFillRGB(&rgb);
  }
  red = rgb.r / 65536.0;
  green = rgb.g / 65536.0;
  blue = rgb.b / 65536.0;
}

TextWord::TextWord(int rotationA, double x1, double y1, int contentPosA, TextFontInfo *fontInfoA,
                   double fontSizeA, double r, double g, double b) {
  init(rotationA, x1, y1, contentPosA, fontInfoA, fontSizeA);
  red = r;
  green = g;
  blue = b;
}

void TextWord::init(int rotationA, double x1, double y1, int contentPosA, TextFontInfo *fontInfoA,
                    double fontSizeA) {
  rotation = rotationA & 3;
  contentPos = contentPosA;
  contentLen = 0;
  fontInfo = fontInfoA;
  fontSize = fontSizeA;
  chars = nullptr;
  charEdges = nullptr;
  length = capacity = 0;
  spaceAfter = false;
  next = nullptr;
  underlined = false;
  link = nullptr;
  red = green = blue = 0;

  // Above the baseline the glyphs reach s x ascent, below it s x descent
  // (the descent is negative).  A vertical glyph hangs centred below its
  // origin instead: half an em to either side of the baseline.
  double s = fontSize;
  double above, below;
  if (fontInfo && fontInfo->metrics.vertical) {
    above = below = 0.5 * s;
  } else {
    above = s * (fontInfo ? fontInfo->metrics.ascent : 0.95);
    below = -(s * (fontInfo ? fontInfo->metrics.descent : -0.35));
  }
  // The glyphs' upward direction is -y, +x, +y, -x for rotations 0 to 3.
  bool acrossY = rotation == 0 || rotation == 2;
  baseline = acrossY ? y1 : x1;
  bool upIsLower = rotation == 0 || rotation == 3;
  double lo = baseline - (upIsLower ? above : below);
  double hi = baseline + (upIsLower ? below : above);
  if (lo == hi) hi = (lo = baseline) + 1;
  xMin = xMax = x1;
  yMin = yMax = y1;
  if (acrossY) {
    yMin = lo;
    yMax = hi;
  } else {
    xMin = lo;
    xMax = hi;
  }
}

TextWord::~TextWord() {
  gFree(chars);
  gFree(charEdges);
}

// Capacity doubles (from 16), so long words cost linear time.
void TextWord::ensureCapacity(int n) {
  if (n <= capacity) return;
  int newCap = capacity < 16 ? 16 : capacity;
  while (newCap < n) {
    if (newCap > INT_MAX / 2 - 1) {
      newCap = n;
      break;
    }
    newCap *= 2;
  }
  chars = static_cast<uint32_t *>(gReallocArray(chars, newCap, sizeof(uint32_t)));
  charEdges = static_cast<double *>(gReallocArray(charEdges, newCap + 1, sizeof(double)));
  capacity = newCap;
}

void TextWord::appendChar(double x, double y, double dx, double dy, uint32_t u) {
  ensureCapacity(length + 1);
  chars[length] = u;
  double p, w;
  if (rotation == 0 || rotation == 2) {
    p = x;
    w = dx;
  } else {
    p = y;
    w = dy;
  }
  charEdges[length] = p;
  charEdges[length + 1] = p + w;
  switch (rotation) {
    case 0:
      if (length == 0) xMin = p;
      xMax = p + w;
      break;
    case 1:
      if (length == 0) yMin = p;
      yMax = p + w;
      break;
    case 2:
      if (length == 0) xMax = p;
      xMin = p + w;
      break;
    default:
      if (length == 0) yMax = p;
      yMin = p + w;
      break;
  }
  ++length;
}

void TextWord::absorb(TextWord *other) {
  ensureCapacity(length + other->length);
  for (int i = 0; i < other->length; ++i) {
    chars[length + i] = other->chars[i];
    charEdges[length + i] = other->charEdges[i];
  }
  charEdges[length + other->length] = other->charEdges[other->length];
  length += other->length;
  widenBox(this, other);
  contentLen += other->contentLen;
}

int TextWord::compareAlong(const TextWord *other) const {
  return compareAlongBoxes(rotation, this, other);
}

double TextWord::gapTo(const TextWord *other) const {
  return gapAlongBoxes(rotation, this, other);
}

int TextWord::compareTopLeft(const TextWord *a, const TextWord *b) {
  int c = textSign(a->yMin - b->yMin);
  return c ? c : textSign(a->xMin - b->xMin);
}

double TextWord::getAlongStart() const {
  switch (rotation) {
    case 0:
      return xMin;
    case 1:
      return yMin;
    case 2:
      return xMax;
    default:
      return yMax;
  }
}

GString *TextWord::getText8(UnicodeMap *uMap) const {
  GString *s = new GString();
  if (!uMap) return s;
  char buf[8];
  for (int i = 0; i < length; ++i) {
    int n = uMap->mapUnicode(chars[i], buf, sizeof(buf));
    s->appendBytes(buf, n);
  }
  return s;
}

GString16 *TextWord::getText16() const {
  GString16 *s = new GString16();
  for (int i = 0; i < length; ++i) s->appendCodePoint(static_cast<int>(chars[i]));
  return s;
}

void TextWord::getCharBox(int i, double *xMinA, double *yMinA, double *xMaxA, double *yMaxA) const {
  if (i < 0 || i >= length) return;
  double lo = charEdges[i], hi = charEdges[i + 1];
  if (rotation >= 2) std::swap(lo, hi);
  if (rotation == 0 || rotation == 2) {
    *xMinA = lo;
    *xMaxA = hi;
    *yMinA = yMin;
    *yMaxA = yMax;
  } else {
    *yMinA = lo;
    *yMaxA = hi;
    *xMinA = xMin;
    *xMaxA = xMax;
  }
}

// ---- TextWordPool

// Baselines far off any real page share the outermost buckets, so that the
// bucket array stays bounded whatever the page size says.
static const int maxBucketMagnitude = 1 << 20;

TextWordPool::TextWordPool()
    : minBucket(0), maxBucket(-1), buckets(nullptr), cursor(nullptr), cursorBucket(-1) {}

TextWordPool::~TextWordPool() {
  deleteWords();
  gFree(buckets);
}

void TextWordPool::deleteWords() {
  if (!buckets) return;
  for (int b = minBucket; b <= maxBucket; ++b) {
    TextWord *w = getHead(b);
    while (w) {
      TextWord *next = w->next;
      delete w;
      w = next;
    }
    *headRef(b) = nullptr;
  }
  cursor = nullptr;
  cursorBucket = -1;
}

int TextWordPool::bucketOf(double baseline) {
  double b = baseline * 0.25;
  if (!(b > -maxBucketMagnitude)) return std::isnan(b) ? 0 : -maxBucketMagnitude;
  if (b > maxBucketMagnitude) return maxBucketMagnitude;
  return static_cast<int>(b);
}

int TextWordPool::bucketIndex(double baseline) const {
  int b = bucketOf(baseline);
  if (b < minBucket) return minBucket;
  if (b > maxBucket) return maxBucket;
  return b;
}

void TextWordPool::insert(TextWord *word) {
  int b = bucketOf(word->baseline);
  if (isEmpty()) {
    gFree(buckets);
    minBucket = b - 128;
    maxBucket = b + 128;
    buckets = static_cast<TextWord **>(gAllocArray(maxBucket - minBucket + 1, sizeof(TextWord *)));
    std::fill(buckets, buckets + (maxBucket - minBucket + 1), nullptr);
  } else if (b < minBucket) {
    int newMin = b - 128;
    int n = maxBucket - newMin + 1;
    TextWord **nb = static_cast<TextWord **>(gAllocArray(n, sizeof(TextWord *)));
    std::fill(nb, nb + (minBucket - newMin), nullptr);
    std::copy(buckets, buckets + (maxBucket - minBucket + 1), nb + (minBucket - newMin));
    gFree(buckets);
    buckets = nb;
    minBucket = newMin;
  } else if (b > maxBucket) {
    int newMax = b + 128;
    int n = newMax - minBucket + 1;
    buckets = static_cast<TextWord **>(gReallocArray(buckets, n, sizeof(TextWord *)));
    std::fill(buckets + (maxBucket - minBucket + 1), buckets + n, nullptr);
    maxBucket = newMax;
  }

  TextWord *prev = nullptr;
  TextWord *cur;
  if (cursor && b == cursorBucket && word->compareAlong(cursor) > 0) {
    prev = cursor;
    cur = cursor->next;
  } else {
    cur = getHead(b);
  }
  // Words that compare equal keep their arrival order.
  while (cur && word->compareAlong(cur) >= 0) {
    prev = cur;
    cur = cur->next;
  }
  word->next = cur;
  if (prev) {
    prev->next = word;
  } else {
    *headRef(b) = word;
  }
  cursor = word;
  cursorBucket = b;
}

void TextWordPool::unlink(int bucket, TextWord *prev, TextWord *word) {
  if (prev) {
    prev->next = word->next;
  } else {
    *headRef(bucket) = word->next;
  }
  word->next = nullptr;
  if (cursor == word) {
    cursor = nullptr;
    cursorBucket = -1;
  }
}

int textPickStartBucket(TextWordPool *pool, int b0) {
  int best = b0;
  TextWord *bestWord = pool->getHead(b0);
  for (int b = b0 + 1; b <= b0 + 3 && b <= pool->maxBucket; ++b) {
    TextWord *w = pool->getHead(b);
    if (w && (!bestWord || w->compareAlong(bestWord) < 0)) {
      best = b;
      bestWord = w;
    }
  }
  return best;
}

// ---- TextLine

TextLine::TextLine(TextBlock *blockA, int rotationA, double baselineA)
    : block(blockA),
      rotation(rotationA),
      xMin(0),
      xMax(-1),
      yMin(0),
      yMax(-1),
      baseline(baselineA),
      words(nullptr),
      lastWord(nullptr),
      chars(nullptr),
      charEdges(nullptr),
      columns(nullptr),
      length(0),
      convertedLength(0),
      hyphenated(false),
      next(nullptr) {}

TextLine::~TextLine() {
  TextWord *w = words;
  while (w) {
    TextWord *n = w->next;
    delete w;
    w = n;
  }
  gFree(chars);
  gFree(charEdges);
  gFree(columns);
}

void TextLine::appendWord(TextWord *word) {
  word->next = nullptr;
  if (lastWord) {
    lastWord->next = word;
  } else {
    words = word;
  }
  lastWord = word;
  uniteBox(this, word);
}

int TextLine::compareAlong(const TextLine *other) const {
  return compareAlongBoxes(rotation, this, other);
}

int TextLine::compareAcross(const TextLine *other) const {
  if (rotation == 0 || rotation == 3) return textSign(baseline - other->baseline);
  return textSign(other->baseline - baseline);
}

int TextLine::compareReading(const TextLine *other) const {
  int c = compareAcross(other);
  return c ? c : compareAlong(other);
}

double TextLine::gapTo(const TextLine *other) const {
  return gapAlongBoxes(rotation, this, other);
}

// ---- TextLineFragment

void TextLineFragment::init(TextLine *lineA, int startA, int lengthA) {
  line = lineA;
  start = startA;
  length = lengthA;
  column = line->columns[start];
  xMin = line->xMin;
  xMax = line->xMax;
  yMin = line->yMin;
  yMax = line->yMax;
  baseline = line->baseline;
}

int TextLineFragment::columnWidth() const {
  return line->columns[start + length] - line->columns[start];
}

// ---- TextBlock

TextBlock::TextBlock(TextPage *pageA, int rotationA)
    : page(pageA),
      rotation(rotationA),
      xMin(0),
      xMax(-1),
      yMin(0),
      yMax(-1),
      whitespaceMin(0),
      whitespaceMax(pageA ? pageA->pageWidth : 0),
      pool(new TextWordPool()),
      lines(nullptr),
      lastLineAdded(nullptr),
      lineCount(0),
      charCount(0),
      column(0),
      columnCount(0),
      next(nullptr),
      stackNext(nullptr) {}

TextBlock::~TextBlock() {
  delete pool;
  TextLine *l = lines;
  while (l) {
    TextLine *n = l->next;
    delete l;
    l = n;
  }
}

void TextBlock::addWord(TextWord *word) {
  pool->insert(word);
  uniteBox(this, word);
}

int TextBlock::compareAlong(const TextBlock *other) const {
  return compareAlongBoxes(rotation, this, other);
}

double TextBlock::gapAcross(const TextBlock *other) const {
  switch (rotation) {
    case 0:
      return other->yMin - yMax;
    case 1:
      return xMin - other->xMax;
    case 2:
      return yMin - other->yMax;
    default:
      return other->xMin - xMax;
  }
}

bool TextBlock::isUnder(const TextBlock *upper) const {
  switch (page->dominantRotation) {
    case 0:
      return xMin >= upper->whitespaceMin && xMax <= upper->whitespaceMax && yMin > upper->yMin;
    case 1:
      return yMin >= upper->whitespaceMin && yMax <= upper->whitespaceMax && xMax < upper->xMax;
    case 2:
      return xMin >= upper->whitespaceMin && xMax <= upper->whitespaceMax && yMax < upper->yMax;
    default:
      return yMin >= upper->whitespaceMin && yMax <= upper->whitespaceMax && xMin > upper->xMin;
  }
}

void TextBlock::narrowWhitespace(const TextBlock *a) {
  int rot = page->dominantRotation;
  if (rot == 0 || rot == 2) {
    if (!(a->yMin < yMax && a->yMax > yMin)) return;
    if (a->xMin < xMin) whitespaceMin = std::max(whitespaceMin, std::min(a->xMax, xMin));
    if (a->xMax > xMax) whitespaceMax = std::min(whitespaceMax, std::max(a->xMin, xMax));
  } else {
    if (!(a->xMin < xMax && a->xMax > xMin)) return;
    if (a->yMin < yMin) whitespaceMin = std::max(whitespaceMin, std::min(a->yMax, yMin));
    if (a->yMax > yMax) whitespaceMax = std::min(whitespaceMax, std::max(a->yMin, yMax));
  }
}

// ---- TextFlow

TextFlow::TextFlow(TextPage *pageA, TextBlock *block)
    : page(pageA),
      xMin(block->xMin),
      xMax(block->xMax),
      yMin(block->yMin),
      yMax(block->yMax),
      whitespaceMin(block->whitespaceMin),
      whitespaceMax(block->whitespaceMax),
      blocks(block),
      lastBlock(block),
      next(nullptr) {
  block->next = nullptr;
}

TextFlow::~TextFlow() {
  TextBlock *b = blocks;
  while (b) {
    TextBlock *n = b->next;
    delete b;
    b = n;
  }
}

bool TextFlow::accepts(const TextBlock *block) const {
  if (block->firstFontSize() > lastBlock->firstFontSize()) return false;
  if (page->dominantRotation == 0 || page->dominantRotation == 2)
    return block->xMin >= whitespaceMin && block->xMax <= whitespaceMax;
  return block->yMin >= whitespaceMin && block->yMax <= whitespaceMax;
}

void TextFlow::appendBlock(TextBlock *block) {
  block->next = nullptr;
  lastBlock->next = block;
  lastBlock = block;
  widenBox(this, block);
}

// ---- TextWordList

TextWordList::TextWordList(TextPage *page, bool physicalLayout) : words(new GPtrList()) {
  if (page->rawOrder) {
    for (TextWord *w = page->rawWords; w; w = w->next) words->append(w);
    return;
  }
  std::vector<TextWord *> all;
  for (TextFlow *f = page->flows; f; f = f->next)
    for (TextBlock *b = f->blocks; b; b = b->next)
      for (TextLine *l = b->lines; l; l = l->next)
        for (TextWord *w = l->words; w; w = w->next) all.push_back(w);
  if (physicalLayout) {
    std::stable_sort(all.begin(), all.end(), [](const TextWord *a, const TextWord *b) {
      return TextWord::compareTopLeft(a, b) < 0;
    });
  }
  for (TextWord *w : all) words->append(w);
}

TextWordList::~TextWordList() {
  delete words;
}

int TextWordList::getLength() const {
  return words->getLength();
}

TextWord *TextWordList::get(int i) const {
  if (i < 0 || i >= words->getLength()) return nullptr;
  return static_cast<TextWord *>(words->get(i));
}
