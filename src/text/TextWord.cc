// The fonts, words, baseline pools and word lists of the text layout.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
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
  font_ = state ? state->font : nullptr;
  fontName_ = textFontName(font_);
  flags_ = textFontFlags(font_);
  metrics_ = textFontMetrics(font_);
}

// A null name becomes an empty string, so fontName_ holds an object of its own here, which the
// destructor deletes.
TextFontInfo::TextFontInfo(GfxFont *font, const char *name, int flags,
                           const TextFontMetrics &metrics)
    : font_(font), fontName_(new GString(name ? name : "")), flags_(flags), metrics_(metrics) {}

TextFontInfo::~TextFontInfo() {
  delete fontName_;
}

// Fonts are compared by address, not by name. A null state never matches, but a state without a
// font matches an entry whose font_ is null.
bool TextFontInfo::matchesState(GraphicsState *state) const {
  return state && state->font == font_;
}

// ---- TextWord

TextWord::TextWord(GraphicsState *state, int rotation, double x, double y, int contentPos,
                   TextFontInfo *fontInfo, double fontSize) {
  double x1, y1;
  state->transform(x, y, &x1, &y1);
  init(rotation, x1, y1, contentPos, fontInfo, fontSize);
  // Stroke-only text shows in its stroke colour.
  GfxFixedRGB rgb;
  // The low two bits drop the add-to-clip part of the mode: 1 and 5 both count as stroke only,
  // while 2 (fill, then stroke) takes the fill colour.
  if ((state->renderMode & 3) == 1) {
    state->getStrokeRGB(&rgb);
  } else {
    state->getFillRGB(&rgb);
  }
  // init() zeroes the colour, so these lines must come after it.
  red_ = static_cast<float>(rgb.r / 65536.0);
  green_ = static_cast<float>(rgb.g / 65536.0);
  blue_ = static_cast<float>(rgb.b / 65536.0);
}

TextWord::TextWord(int rotation, double x1, double y1, int contentPos, TextFontInfo *fontInfo,
                   double fontSize, double r, double g, double b) {
  init(rotation, x1, y1, contentPos, fontInfo, fontSize);
  red_ = static_cast<float>(r);
  green_ = static_cast<float>(g);
  blue_ = static_cast<float>(b);
}

void TextWord::init(int rotation, double x1, double y1, int contentPos, TextFontInfo *fontInfo,
                    double fontSize) {
  // Keeps the rotation in 0 to 3, which the switches below rely on: 5 becomes 1 and -1 becomes 3.
  rotation_ = rotation & 3;
  contentPos_ = contentPos;
  contentLen_ = 0;
  fontInfo_ = fontInfo;
  fontSize_ = fontSize;
  chars_ = nullptr;
  charEdges_ = nullptr;
  length_ = capacity_ = 0;
  spaceAfter_ = false;
  next_ = nullptr;
  underlined_ = false;
  link_ = nullptr;
  red_ = green_ = blue_ = 0;
  ownsChars_ = true;

  // Above the baseline the glyphs reach s x ascent, below it s x descent
  // (the descent is negative).  A vertical glyph hangs centred below its
  // origin instead: half an em to either side of the baseline.
  double s = fontSize_;
  double above, below;
  if (fontInfo_ && fontInfo_->metrics_.vertical) {
    above = below = 0.5 * s;
  } else {
    above = s * (fontInfo_ ? fontInfo_->metrics_.ascent : 0.95);
    below = -(s * (fontInfo_ ? fontInfo_->metrics_.descent : -0.35));
  }
  // The glyphs' upward direction is -y, +x, +y, -x for rotations 0 to 3.
  bool acrossY = rotation_ == 0 || rotation_ == 2;
  baseline_ = acrossY ? y1 : x1;
  bool upIsLower = rotation_ == 0 || rotation_ == 3;
  // With size 10, ascent 0.95 and descent -0.35, above is 9.5 and below 3.5: a baseline at 100
  // gives 90.5 to 103.5 for rotation 0, but 96.5 to 109.5 for rotation 2.
  double lo = baseline_ - (upIsLower ? above : below);
  double hi = baseline_ + (upIsLower ? below : above);
  // Where both extents cancel out, as at font size 0, the box would have no thickness; it then
  // runs from the baseline to one unit past it.
  if (lo == hi) hi = (lo = baseline_) + 1;
  xMin_ = xMax_ = x1;
  yMin_ = yMax_ = y1;
  if (acrossY) {
    yMin_ = lo;
    yMax_ = hi;
  } else {
    xMin_ = lo;
    xMax_ = hi;
  }
}

TextWord::~TextWord() {
  // Arrays in a character store lie inside a chunk that other words share, so only the store may
  // free them.
  if (ownsChars_) {
    gFree(chars_);
    gFree(charEdges_);
  }
}

// Capacity doubles (from 4), so long words cost linear time.  Characters
// in a store move into arrays of the word's own.
void TextWord::ensureCapacity(int n) {
  if (n <= capacity_) return;
  int newCap = capacity_ < 4 ? 4 : capacity_;
  while (newCap < n) {
    // Below this bound neither the doubling nor the extra edge slot can overflow an int; above it
    // the capacity is exactly n.
    if (newCap > INT_MAX / 2 - 1) {
      newCap = n;
      break;
    }
    newCap *= 2;
  }
  if (ownsChars_) {
    chars_ = static_cast<uint32_t *>(gReallocArray(chars_, newCap, sizeof(uint32_t)));
    charEdges_ = static_cast<double *>(gReallocArray(charEdges_, newCap + 1, sizeof(double)));
  } else {
    // The smart pointer holds the first array until the second is allocated, so an exception in
    // between cannot leak it. The old arrays are not freed, since they belong to the store's
    // chunk.
    std::unique_ptr<uint32_t, decltype(&gFree)> chars(
        static_cast<uint32_t *>(gAllocArray(newCap, sizeof(uint32_t))), gFree);
    double *edges = static_cast<double *>(gAllocArray(newCap + 1, sizeof(double)));
    // An empty word has no edges written yet, so there is nothing to copy, not even a closing
    // edge.
    if (length_ > 0) {
      std::copy(chars_, chars_ + length_, chars.get());
      std::copy(charEdges_, charEdges_ + length_ + 1, edges);
    }
    chars_ = chars.release();
    charEdges_ = edges;
    ownsChars_ = true;
  }
  capacity_ = newCap;
}

void TextWord::shrinkToFit() {
  if (!ownsChars_ || length_ == 0 || length_ == capacity_) return;
  chars_ = static_cast<uint32_t *>(gReallocArray(chars_, length_, sizeof(uint32_t)));
  charEdges_ = static_cast<double *>(gReallocArray(charEdges_, length_ + 1, sizeof(double)));
  capacity_ = length_;
}

void TextWord::appendChar(double x, double y, double dx, double dy, uint32_t u) {
  ensureCapacity(length_ + 1);
  chars_[length_] = u;
  double p, w;
  if (rotation_ == 0 || rotation_ == 2) {
    p = x;
    w = dx;
  } else {
    p = y;
    w = dy;
  }
  // This overwrites the previous character's end edge, so a gap between two glyphs goes to the
  // earlier one: a glyph at 10 with advance 5 leaves edges 10, 15, and a next one at 16 turns them
  // into 10, 16, 21.
  charEdges_[length_] = p;
  charEdges_[length_ + 1] = p + w;
  // Rotations 2 and 3 write towards smaller coordinates: the first character fixes the maximum and
  // each later one resets the minimum. At rotation 2, origin 100 with advance -6 gives a box from
  // 94 to 100.
  switch (rotation_) {
    case 0:
      if (length_ == 0) xMin_ = p;
      xMax_ = p + w;
      break;
    case 1:
      if (length_ == 0) yMin_ = p;
      yMax_ = p + w;
      break;
    case 2:
      if (length_ == 0) xMax_ = p;
      xMin_ = p + w;
      break;
    default:
      if (length_ == 0) yMax_ = p;
      yMin_ = p + w;
      break;
  }
  ++length_;
}

// The other word must follow this one in writing order, as its edges are appended unsorted. Its
// first edge replaces this word's end edge, so any gap goes to this word's last character. The
// other word is not deleted here.
void TextWord::absorb(TextWord *other) {
  ensureCapacity(length_ + other->length_);
  for (int i = 0; i < other->length_; ++i) {
    chars_[length_ + i] = other->chars_[i];
    charEdges_[length_ + i] = other->charEdges_[i];
  }
  charEdges_[length_ + other->length_] = other->charEdges_[other->length_];
  length_ += other->length_;
  widenBox(this, other);
  contentLen_ += other->contentLen_;
}

int TextWord::compareAlong(const TextWord *other) const {
  return compareAlongBoxes(rotation_, this, other);
}

double TextWord::gapTo(const TextWord *other) const {
  return gapAlongBoxes(rotation_, this, other);
}

int TextWord::compareTopLeft(const TextWord *a, const TextWord *b) {
  // The tops are compared without tolerance: words whose tops differ by 0.1 are ordered by that,
  // whatever their x.
  int c = textSign(a->yMin_ - b->yMin_);
  return c ? c : textSign(a->xMin_ - b->xMin_);
}

double TextWord::getAlongStart() const {
  switch (rotation_) {
    case 0:
      return xMin_;
    case 1:
      return yMin_;
    case 2:
      return xMax_;
    default:
      return yMax_;
  }
}

// The caller owns the returned string, which is empty when there is no map.
GString *TextWord::getText8(UnicodeMap *uMap) const {
  GString *s = new GString();
  if (!uMap) return s;
  char buf[8];
  for (int i = 0; i < length_; ++i) {
    int n = uMap->mapUnicode(chars_[i], buf, sizeof(buf));
    s->appendBytes(buf, n);
  }
  return s;
}

GString16 *TextWord::getText16() const {
  GString16 *s = new GString16();
  for (int i = 0; i < length_; ++i) s->appendCodePoint(static_cast<int>(chars_[i]));
  return s;
}

void TextWord::getCharBox(int i, double *xMin, double *yMin, double *xMax, double *yMax) const {
  // An index out of range leaves the four outputs untouched, so callers must not read them
  // uninitialised afterwards.
  if (i < 0 || i >= length_) return;
  double lo = charEdges_[i], hi = charEdges_[i + 1];
  // Edges are kept in writing order and so descend for rotations 2 and 3; edges 100 and 94 must be
  // swapped to give a minimum of 94.
  if (rotation_ >= 2) std::swap(lo, hi);
  if (rotation_ == 0 || rotation_ == 2) {
    *xMin = lo;
    *xMax = hi;
    *yMin = yMin_;
    *yMax = yMax_;
  } else {
    *yMin = lo;
    *yMax = hi;
    *xMin = xMin_;
    *xMax = xMax_;
  }
}

// ---- TextCharStore

// Slots of an ordinary chunk: 48 KB, some thousand words.
static const int charStoreChunkSlots = 4096;

void TextCharStore::newChunk(int minSlots) {
  int slots = std::max(minSlots, charStoreChunkSlots);
  // One block holds the header, then all edges, then all characters. Rounding the header up to 8
  // bytes aligns the doubles, and the characters after them need no padding.
  size_t head = (sizeof(Chunk) + 7) & ~static_cast<size_t>(7);
  char *block = static_cast<char *>(gAlloc(
      static_cast<int64_t>(head) +
      static_cast<int64_t>(slots) * static_cast<int64_t>(sizeof(double) + sizeof(uint32_t))));
  Chunk *c = reinterpret_cast<Chunk *>(block);
  c->next = current_;
  c->size = slots;
  c->used = 0;
  c->edges = reinterpret_cast<double *>(block + head);
  c->chars = reinterpret_cast<uint32_t *>(c->edges + slots);
  current_ = c;
}

void TextCharStore::open(TextWord *word) {
  if (word->chars_ || word->charEdges_) return;
  // Room for a short word at least, so that most words never move.
  if (!current_ || current_->size - current_->used < 64) newChunk(charStoreChunkSlots);
  // The chunk's used count stays as it is until close(). An edge pointer equal to edges + used is
  // how reserve() and close() recognise the open word, so only one word may be open at a time.
  word->charEdges_ = current_->edges + current_->used;
  word->chars_ = current_->chars + current_->used;
  // One slot is held back for the closing edge: 64 free slots take 63 characters.
  word->capacity_ = current_->size - current_->used - 1;
  word->ownsChars_ = false;
}

void TextCharStore::reserve(TextWord *word, int n) {
  if (n <= word->capacity_ || word->ownsChars_ || !current_ ||
      word->charEdges_ != current_->edges + current_->used)
    return;  // room enough, or not the open word: the word grows its own
  int len = word->length_;
  // Doubling leaves room to grow: n = 5000 asks for 10000 slots, a capacity of 9999. Near the int
  // limit it asks only for n characters and the closing edge.
  int slots = n > INT_MAX / 2 - 1 ? n + 1 : 2 * n;
  // The open word alone in its chunk gives the chunk back.
  Chunk *old = current_->used == 0 ? current_ : nullptr;
  newChunk(slots);
  if (len > 0) {
    std::copy(word->chars_, word->chars_ + len, current_->chars);
    std::copy(word->charEdges_, word->charEdges_ + len + 1, current_->edges);
  }
  word->charEdges_ = current_->edges;
  word->chars_ = current_->chars;
  word->capacity_ = current_->size - 1;
  if (old) {
    // The characters have been copied out by now, so the old chunk can be taken out of the chain,
    // where newChunk() had put it second, and freed.
    current_->next = old->next;
    gFree(old);
  }
}

void TextCharStore::close(TextWord *word) {
  if (word->ownsChars_ || !current_ || word->charEdges_ != current_->edges + current_->used) return;
  // Three characters use four slots, because of the closing edge.
  current_->used += word->length_ + 1;
  // With no spare capacity, a later append makes ensureCapacity() copy the characters out instead
  // of writing over the next word's slots.
  word->capacity_ = word->length_;
}

void TextCharStore::clear() {
  while (current_) {
    Chunk *next = current_->next;
    gFree(current_);
    current_ = next;
  }
}

// ---- TextWordPool

// Baselines far off any real page share the outermost buckets, so that the
// bucket array stays bounded whatever the page size says.
static const int maxBucketMagnitude = 1 << 20;

TextWordPool::TextWordPool()
    : minBucket_(0), maxBucket_(-1), buckets_(nullptr), cursor_(nullptr), cursorBucket_(-1) {}

TextWordPool::~TextWordPool() {
  deleteWords();
  gFree(buckets_);
}

// The bucket range survives, so isEmpty() stays false after this even though every chain is empty.
void TextWordPool::deleteWords() {
  if (!buckets_) return;
  for (int b = minBucket_; b <= maxBucket_; ++b) {
    TextWord *w = getHead(b);
    while (w) {
      TextWord *next = w->next_;
      delete w;
      w = next;
    }
    *headRef(b) = nullptr;
  }
  cursor_ = nullptr;
  cursorBucket_ = -1;
}

int TextWordPool::bucketOf(double baseline) {
  double b = baseline * 0.25;
  // The negated test also catches NaN, which goes to bucket 0. Clamping must come before the cast,
  // as converting an out-of-range double to int is undefined.
  if (!(b > -maxBucketMagnitude)) return std::isnan(b) ? 0 : -maxBucketMagnitude;
  if (b > maxBucketMagnitude) return maxBucketMagnitude;
  return static_cast<int>(b);
}

int TextWordPool::bucketIndex(double baseline) const {
  int b = bucketOf(baseline);
  if (b < minBucket_) return minBucket_;
  if (b > maxBucket_) return maxBucket_;
  return b;
}

void TextWordPool::insert(TextWord *word) {
  int b = bucketOf(word->baseline_);
  if (isEmpty()) {
    gFree(buckets_);
    buckets_ = nullptr;
    // The first word sets a range of 257 buckets around its own: bucket 25 gives -103 to 153.
    minBucket_ = b - 128;
    maxBucket_ = b + 128;
    buckets_ =
        static_cast<TextWord **>(gAllocArray(maxBucket_ - minBucket_ + 1, sizeof(TextWord *)));
    std::fill(buckets_, buckets_ + (maxBucket_ - minBucket_ + 1), nullptr);
  } else if (b < minBucket_) {
    int newMin = b - 128;
    int n = maxBucket_ - newMin + 1;
    TextWord **nb = static_cast<TextWord **>(gAllocArray(n, sizeof(TextWord *)));
    std::fill(nb, nb + (minBucket_ - newMin), nullptr);
    // Growing downwards shifts the old buckets: with a minimum of -103, a word for bucket -110
    // makes the new minimum -238 and moves the old heads up by 135.
    std::copy(buckets_, buckets_ + (maxBucket_ - minBucket_ + 1), nb + (minBucket_ - newMin));
    gFree(buckets_);
    buckets_ = nb;
    minBucket_ = newMin;
  } else if (b > maxBucket_) {
    int newMax = b + 128;
    int n = newMax - minBucket_ + 1;
    buckets_ = static_cast<TextWord **>(gReallocArray(buckets_, n, sizeof(TextWord *)));
    std::fill(buckets_ + (maxBucket_ - minBucket_ + 1), buckets_ + n, nullptr);
    maxBucket_ = newMax;
  }

  TextWord *prev = nullptr;
  TextWord *cur;
  // A word that follows the last inserted one in its bucket is searched for from there, which
  // spares text arriving in writing order a walk over the whole chain.
  if (cursor_ && b == cursorBucket_ && word->compareAlong(cursor_) > 0) {
    prev = cursor_;
    cur = cursor_->next_;
  } else {
    cur = getHead(b);
  }
  // Words that compare equal keep their arrival order.
  while (cur && word->compareAlong(cur) >= 0) {
    prev = cur;
    cur = cur->next_;
  }
  word->next_ = cur;
  if (prev) {
    prev->next_ = word;
  } else {
    *headRef(b) = word;
  }
  cursor_ = word;
  cursorBucket_ = b;
}

void TextWordPool::unlink(int bucket, TextWord *prev, TextWord *word) {
  if (prev) {
    prev->next_ = word->next_;
  } else {
    *headRef(bucket) = word->next_;
  }
  word->next_ = nullptr;
  // A cursor left on the removed word would make the next insert link its word behind one that is
  // no longer in the chain.
  if (cursor_ == word) {
    cursor_ = nullptr;
    cursorBucket_ = -1;
  }
}

// Looks at b0, which must lie in the pool's range, and up to three buckets above it. Comparing
// heads is enough because each chain is in writing order. On a tie the lower bucket wins, and b0
// comes back if all are empty.
int textPickStartBucket(TextWordPool *pool, int b0) {
  int best = b0;
  TextWord *bestWord = pool->getHead(b0);
  for (int b = b0 + 1; b <= b0 + 3 && b <= pool->maxBucket_; ++b) {
    TextWord *w = pool->getHead(b);
    if (w && (!bestWord || w->compareAlong(bestWord) < 0)) {
      best = b;
      bestWord = w;
    }
  }
  return best;
}

// ---- TextWordList

TextWordList::TextWordList(TextPage *page, bool physicalLayout) : words_(new GPtrList()) {
  // Raw order has a single chain of words, and physicalLayout has no effect on it.
  if (page->rawOrder_) {
    for (TextWord *w = page->rawWords_; w; w = w->next_) words_->append(w);
    return;
  }
  std::vector<TextWord *> all;
  for (TextFlow *f = page->flows_; f; f = f->next_)
    for (TextBlock *b = f->blocks_; b; b = b->next_)
      for (TextLine *l = b->lines_; l; l = l->next_)
        for (TextWord *w = l->words_; w; w = w->next_) all.push_back(w);
  if (physicalLayout) {
    // The stable sort leaves words with equal corners in the flow order they were collected in.
    std::stable_sort(all.begin(), all.end(), [](const TextWord *a, const TextWord *b) {
      return TextWord::compareTopLeft(a, b) < 0;
    });
  }
  for (TextWord *w : all) words_->append(w);
}

TextWordList::~TextWordList() {
  // Only the list goes; its words stay with the page, so the list must not be read after the page
  // frees them.
  delete words_;
}

int TextWordList::getLength() const {
  return words_->getLength();
}

TextWord *TextWordList::get(int i) const {
  if (i < 0 || i >= words_->getLength()) return nullptr;
  return static_cast<TextWord *>(words_->get(i));
}
