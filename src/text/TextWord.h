// The records the text layout builds from glyphs: the fonts of a page, words
// (runs of characters of one font, size and rotation), the baseline pools that
// hold finished words until the page ends, and flat word lists.  Positions and
// rotations are those described in text/TextPage.h.
#pragma once

#include <cstdint>

class GfxFont;
class GPtrList;
class GString;
class GString16;
class GraphicsState;
class UnicodeMap;
class TextPage;

// What the word builder needs to know of a font, read once when the font is
// first seen on the page (TextFontQueries.cc).
struct TextFontMetrics {
  double ascent = 0.95;  // em fractions; the descent is negative
  double descent = -0.35;
  bool type3 = false;
  // Vertical writing mode: glyphs advance down the text space's y axis.
  bool vertical = false;
  double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  // Type 3 only: the factor that turns the transformed font size into the
  // apparent size, from the widths of "m", a letter or any glyph; 1 when no
  // glyph qualifies.
  double type3SizeFactor = 1;
};

// One distinct font of the page.  Words point at it; the page owns it.
class TextFontInfo {
 public:
  explicit TextFontInfo(GraphicsState *state);
  // For callers that know the metrics already; name is copied.
  TextFontInfo(GfxFont *font, const char *name, int flags, const TextFontMetrics &metrics);
  ~TextFontInfo();
  TextFontInfo(const TextFontInfo &) = delete;
  TextFontInfo &operator=(const TextFontInfo &) = delete;

  // The same GfxFont object as the state's current font.
  bool matchesState(GraphicsState *state) const;

  GfxFont *font_;      // borrowed; may be null
  GString *fontName_;  // owned
  int flags_;
  TextFontMetrics metrics_;
};

// One run of characters of one font, size and rotation.
class TextWord {
 public:
  // (x, y) is the first glyph's origin in user space; the constructor maps it
  // through the CTM.  Box and colour follow from the font and the state.
  TextWord(GraphicsState *state, int rotation, double x, double y, int contentPos,
           TextFontInfo *fontInfo, double fontSize);
  // The same at a device-space origin with a given colour (no state).
  TextWord(int rotation, double x1, double y1, int contentPos, TextFontInfo *fontInfo,
           double fontSize, double r, double g, double b);
  ~TextWord();
  TextWord(const TextWord &) = delete;
  TextWord &operator=(const TextWord &) = delete;

  // A character at device-space origin (x, y) with advance (dx, dy).
  void appendChar(double x, double y, double dx, double dy, uint32_t u);
  // Gives back the unused room of a finished word: a page keeps every word
  // until it is done, so slack would cost per glyph.
  void shrinkToFit();
  // Takes over the other word's characters after this word's.
  void absorb(TextWord *other);
  // Sign of the writing-order difference of the two starts.
  int compareAlong(const TextWord *other) const;
  // Along-axis gap from this word's end to the other's start.
  double gapTo(const TextWord *other) const;
  static int compareTopLeft(const TextWord *a, const TextWord *b);

  GString *getText8(UnicodeMap *uMap) const;
  GString16 *getText16() const;
  void getCharBox(int i, double *xMin, double *yMin, double *xMax, double *yMax) const;
  double getAlongStart() const;

  // Laid out largest first so that a word, of which a page may hold
  // millions, carries no padding.
  double xMin_, xMax_, yMin_, yMax_;
  double baseline_;
  double fontSize_;
  // The characters and their length_ + 1 edges.  Words the page builds keep
  // them in the page's character store (TextCharStore), others in arrays of
  // their own.
  uint32_t *chars_;
  double *charEdges_;
  TextFontInfo *fontInfo_;
  TextWord *next_;
  void *link_;
  int length_;
  int capacity_;
  int contentPos_;
  int contentLen_;
  // Each 0 to 1: a colour from the graphics state is a 16.16 fraction, which
  // a float holds exactly.
  float red_, green_, blue_;
  uint8_t rotation_;
  bool spaceAfter_;
  bool underlined_;

 private:
  friend class TextCharStore;
  void init(int rotation, double x1, double y1, int contentPos, TextFontInfo *fontInfo,
            double fontSize);
  void ensureCapacity(int n);
  // The arrays are the word's own (else they lie in a character store).
  bool ownsChars_;
};

// The characters and edges of the words a page builds, kept in large chunks
// so that a word costs no allocation of its own and no slack: the word being
// built is always the last one of the current chunk and grows in place;
// closing it fixes its length.  A word that outgrows the chunk's room moves
// to a new chunk.  Everything is freed at once when the page is cleared, so
// the words must go first.  A word that later takes over another's
// characters (TextWord::absorb) copies them into arrays of its own.
class TextCharStore {
 public:
  TextCharStore() = default;
  ~TextCharStore() { clear(); }
  TextCharStore(const TextCharStore &) = delete;
  TextCharStore &operator=(const TextCharStore &) = delete;

  // Gives an empty word the room left in the current chunk.
  void open(TextWord *word);
  // Makes room in an open word for n characters in all.
  void reserve(TextWord *word, int n);
  // Fixes the open word's length: its unused room goes to the next word.
  void close(TextWord *word);
  void clear();

 private:
  struct Chunk {
    Chunk *next;
    int size;  // slots: one edge and one character each
    int used;
    double *edges;
    uint32_t *chars;
  };
  void newChunk(int minSlots);

  Chunk *current_ = nullptr;
};

// The words of one rotation, bucketed by baseline: bucket k holds baselines
// from 4k to 4k + 4 (truncation toward zero, so (-4, 4) is bucket 0), each
// bucket a chain in writing order.
class TextWordPool {
 public:
  TextWordPool();
  ~TextWordPool();
  TextWordPool(const TextWordPool &) = delete;
  TextWordPool &operator=(const TextWordPool &) = delete;

  static int bucketOf(double baseline);
  // The bucket of a baseline, clamped to the pool's range.
  int bucketIndex(double baseline) const;
  bool isEmpty() const { return minBucket_ > maxBucket_; }
  TextWord *getHead(int bucket) const { return buckets_[bucket - minBucket_]; }
  TextWord **headRef(int bucket) { return &buckets_[bucket - minBucket_]; }
  void insert(TextWord *word);
  // Unlinks word, whose predecessor in its bucket is prev (null for the head).
  void unlink(int bucket, TextWord *prev, TextWord *word);
  // Deletes every word still pooled.
  void deleteWords();

  int minBucket_;
  int maxBucket_;
  TextWord **buckets_;
  TextWord *cursor_;
  int cursorBucket_;
};

// A flat list of the page's words; the words stay the page's.
class TextWordList {
 public:
  TextWordList(TextPage *page, bool physicalLayout);
  ~TextWordList();
  TextWordList(const TextWordList &) = delete;
  TextWordList &operator=(const TextWordList &) = delete;

  int getLength() const;
  TextWord *get(int i) const;

  GPtrList *words_;
};

// Sign of a difference, NaN counting as equal.
inline int textSign(double d) {
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}
