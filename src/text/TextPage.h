// The text of one page as the text extractor sees it.
//
// Glyphs arrive one by one from the content interpreter (TextPage::addChar)
// and are gathered into words: runs of characters of one font, size and
// writing direction with no gap between them.  Finished words wait in one
// pool per rotation, bucketed by baseline (four device units a bucket), until
// the page ends.  A page kept in raw order instead keeps them in one list in
// the order they were drawn, and is never grouped.  Otherwise coalescing
// (TextCoalesce.cc) moves every word into a line, every line into a block and
// every block into a flow, the chain of blocks read one after the other.
//
// Positions are in the device space of an upside-down device: origin at the
// page's top-left corner, y downwards, one unit a pixel at the display
// resolution.  The rotation of a word, line or block says how its text runs:
//
//   0  left to right (+x), glyphs upright      2  right to left (-x), upside down
//   1  downwards (+y)                          3  upwards (-y)
//
// so the along-axis is x for rotations 0 and 2 and y for 1 and 3, and the
// baseline coordinate is the across-axis coordinate (y, or x).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class GfxFont;
class GPtrList;
class GString;
class GString16;
class GraphicsState;
class UnicodeMap;
class TextPage;
class TextBlock;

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

  GfxFont *font;      // borrowed; may be null
  GString *fontName;  // owned
  int flags;
  TextFontMetrics metrics;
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
  // Takes over the other word's characters after this word's.
  void absorb(TextWord *other);
  // Sign of the writing-order difference of the two starts.
  int compareAlong(const TextWord *other) const;
  // Along-axis gap from this word's end to the other's start.
  double gapTo(const TextWord *other) const;
  static int compareTopLeft(const TextWord *a, const TextWord *b);

  GString *getText8(UnicodeMap *uMap) const;
  GString16 *getText16() const;
  void getCharBox(int i, double *xMinA, double *yMinA, double *xMaxA, double *yMaxA) const;
  double getAlongStart() const;

  int rotation;
  double xMin, xMax, yMin, yMax;
  double baseline;
  uint32_t *chars;
  double *charEdges;
  int length;
  int capacity;
  int contentPos;
  int contentLen;
  TextFontInfo *fontInfo;
  double fontSize;
  bool spaceAfter;
  TextWord *next;
  double red, green, blue;
  bool underlined;
  void *link;

 private:
  void init(int rotation, double x1, double y1, int contentPos, TextFontInfo *fontInfo,
            double fontSize);
  void ensureCapacity(int n);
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
  bool isEmpty() const { return minBucket > maxBucket; }
  TextWord *getHead(int bucket) const { return buckets[bucket - minBucket]; }
  TextWord **headRef(int bucket) { return &buckets[bucket - minBucket]; }
  void insert(TextWord *word);
  // Unlinks word, whose predecessor in its bucket is prev (null for the head).
  void unlink(int bucket, TextWord *prev, TextWord *word);
  // Deletes every word still pooled.
  void deleteWords();

  int minBucket;
  int maxBucket;
  TextWord **buckets;
  TextWord *cursor;
  int cursorBucket;
};

class TextLine {
 public:
  TextLine(TextBlock *block, int rotation, double baseline);
  ~TextLine();
  TextLine(const TextLine &) = delete;
  TextLine &operator=(const TextLine &) = delete;

  void appendWord(TextWord *word);
  int compareAlong(const TextLine *other) const;
  int compareAcross(const TextLine *other) const;
  int compareReading(const TextLine *other) const;
  double gapTo(const TextLine *other) const;
  // Spaces, merging, text, edges and columns, once the words are in place.
  void finish(UnicodeMap *uMap);
  double firstFontSize() const { return words ? words->fontSize : 0; }

  TextBlock *block;
  int rotation;
  double xMin, xMax, yMin, yMax;
  double baseline;
  TextWord *words;
  TextWord *lastWord;
  uint32_t *chars;
  double *charEdges;
  int *columns;
  int length;
  int convertedLength;
  bool hyphenated;
  TextLine *next;
};

// A run of characters of one line, for rectangle queries and physical
// layout; owns nothing.
struct TextLineFragment {
  void init(TextLine *lineA, int startA, int lengthA);
  void computeBox(bool oneRotation);
  int columnWidth() const;

  static int compareTopDownDominant(const TextLineFragment &a, const TextLineFragment &b);
  static int compareTopDownLine(const TextLineFragment &a, const TextLineFragment &b);
  static int compareLeftRightLine(const TextLineFragment &a, const TextLineFragment &b);
  static int compareColumnDominant(const TextLineFragment &a, const TextLineFragment &b);
  static int compareColumnLine(const TextLineFragment &a, const TextLineFragment &b);

  TextLine *line;
  int start;
  int length;
  double xMin, xMax, yMin, yMax;
  double baseline;
  int column;
};

class TextBlock {
 public:
  TextBlock(TextPage *page, int rotation);
  ~TextBlock();
  TextBlock(const TextBlock &) = delete;
  TextBlock &operator=(const TextBlock &) = delete;

  void addWord(TextWord *word);
  void buildLines(UnicodeMap *uMap);
  int compareAlong(const TextBlock *other) const;
  double gapAcross(const TextBlock *other) const;
  bool isUnder(const TextBlock *upper) const;
  void narrowWhitespace(const TextBlock *other);
  double firstFontSize() const { return lines ? lines->firstFontSize() : 0; }

  TextPage *page;
  int rotation;
  double xMin, xMax, yMin, yMax;
  double whitespaceMin, whitespaceMax;
  TextWordPool *pool;
  TextLine *lines;
  TextLine *lastLineAdded;
  int lineCount;
  int charCount;
  int column;
  int columnCount;
  TextBlock *next;
  TextBlock *stackNext;

 private:
  void insertLine(TextLine *line);
  void assignLineColumns();
};

class TextFlow {
 public:
  TextFlow(TextPage *page, TextBlock *block);
  ~TextFlow();
  TextFlow(const TextFlow &) = delete;
  TextFlow &operator=(const TextFlow &) = delete;

  bool accepts(const TextBlock *block) const;
  void appendBlock(TextBlock *block);

  TextPage *page;
  double xMin, xMax, yMin, yMax;
  double whitespaceMin, whitespaceMax;
  TextBlock *blocks;
  TextBlock *lastBlock;
  TextFlow *next;
};

struct TextUnderline {
  double x0, y0, x1, y1;
  bool horizontal;
};

struct TextLink {
  int xMin, yMin, xMax, yMax;
  void *link;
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

  GPtrList *words;
};

// Writes length bytes of output.
typedef void (*TextOutputCallback)(void *stream, const char *bytes, int length);

class TextPage {
 public:
  explicit TextPage(bool rawOrder);
  ~TextPage();
  TextPage(const TextPage &) = delete;
  TextPage &operator=(const TextPage &) = delete;

  // ---- word building (TextPage.cc)
  // Clears the page and takes its size from the state (0 without one).
  void startPage(GraphicsState *state);
  void clear();
  void updateFont(GraphicsState *state);
  // Makes info the current font at the given size, adding it to the page's
  // font list when it is new there (the page then owns it).
  void setCurrentFont(TextFontInfo *info, double size);
  void beginWord(GraphicsState *state, double x, double y);
  void addChar(GraphicsState *state, double x, double y, double dx, double dy, uint32_t code,
               int nBytes, const uint32_t *u, int uLen);
  void finishWord();
  void storeWord(TextWord *word);
  void finishPage();
  void addUnderline(double x0, double y0, double x1, double y1);
  void addLink(int xMin, int yMin, int xMax, int yMax, void *link);

  // ---- coalescing (TextCoalesce.cc)
  void coalesce(bool physicalLayout, bool markUnderlinesAndLinks);

  // ---- output (TextPageOutput.cc)
  // A new GString16 with the "Unicode" switch on, else a GString.
  GString *getText(double xMinA, double yMinA, double xMaxA, double yMaxA, bool physicalLayout);
  void dump(void *stream, TextOutputCallback callback, bool physicalLayout);
  int writeFragment(const uint32_t *text, int len, UnicodeMap *uMap, GString *s);
  void assignFragmentColumns(TextLineFragment *frags, int count, bool oneRotation);

  // ---- queries (TextPageSearch.cc)
  bool findText(const uint32_t *s, int len, bool startAtTop, bool stopAtBottom, bool startAtLast,
                bool stopAtLast, bool caseSensitive, bool wholeWord, bool backward, double *xMinA,
                double *yMinA, double *xMaxA, double *yMaxA);
  TextWordList *makeWordList(bool physicalLayout);

  bool rawOrder;
  double pageWidth, pageHeight;
  TextWord *currentWord;
  int contentPos;
  TextFontInfo *currentFont;
  double currentFontSize;
  int tinyCharCount;
  bool lastCharOverlapped;
  bool keepTinyChars;                      // the settings' switch, read at page start
  std::unique_ptr<TextWordPool> pools[4];  // null with raw order
  TextFlow *flows;
  TextBlock **blocks;
  int blockCount;
  int dominantRotation;
  bool dominantLeftToRight;
  TextWord *rawWords;
  TextWord *rawLastWord;
  std::unique_ptr<GPtrList> fonts;  // TextFontInfo, owned
  double lastFindXMin, lastFindYMin;
  bool haveLastFind;
  std::unique_ptr<GPtrList> underlines;  // TextUnderline, owned
  std::unique_ptr<GPtrList> links;       // TextLink, owned

 private:
  // Deletes the words, flows, blocks and fonts without allocating.
  void releaseContents();
  void markUnderlinesAndLinks();
  TextBlock *growBlock(int rot, TextWord *start);
};

// ---- helpers shared by the layout files
// Sign of a difference, NaN counting as equal.
inline int textSign(double d) {
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}
// The head that starts earliest among buckets b0 to b0 + 3 of a pool (b0 wins
// ties), so that a superscript does not start a block or line.
int textPickStartBucket(TextWordPool *pool, int b0);
