// The fonts, words, baseline pools and word lists of the text layout.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "content/GfxFixedColor.h"
#include "content/GraphicsState.h"
#include "font/UnicodeMap.h"
#include "text/TextFontQueries.h"
#include "text/TextBoxes.h"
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
