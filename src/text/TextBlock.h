// The layout that coalescing makes of a page's words: lines of words, blocks
// of lines, and flows, the chains of blocks read one after the other; and line
// fragments, the runs of a line that rectangle queries and physical layout
// work on.
#pragma once

#include "text/TextWord.h"

class TextBlock;
class TextPage;
class UnicodeMap;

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
  double firstFontSize() const { return words_ ? words_->fontSize_ : 0; }

  TextBlock *block_;
  int rotation_;
  double xMin_, xMax_, yMin_, yMax_;
  double baseline_;
  TextWord *words_;
  TextWord *lastWord_;
  uint32_t *chars_;
  double *charEdges_;
  int *columns_;
  int length_;
  int convertedLength_;
  bool hyphenated_;
  TextLine *next_;
};

// A run of characters of one line, for rectangle queries and physical
// layout; owns nothing.
struct TextLineFragment {
  void init(TextLine *fromLine, int from, int count);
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
  double firstFontSize() const { return lines_ ? lines_->firstFontSize() : 0; }

  TextPage *page_;
  int rotation_;
  double xMin_, xMax_, yMin_, yMax_;
  double whitespaceMin_, whitespaceMax_;
  TextWordPool *pool_;
  TextLine *lines_;
  TextLine *lastLineAdded_;
  int lineCount_;
  int charCount_;
  int column_;
  int columnCount_;
  TextBlock *next_;
  TextBlock *stackNext_;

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

  TextPage *page_;
  double xMin_, xMax_, yMin_, yMax_;
  double whitespaceMin_, whitespaceMax_;
  TextBlock *blocks_;
  TextBlock *lastBlock_;
  TextFlow *next_;
};
