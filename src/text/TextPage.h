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
#include <vector>

#include "config/EngineSettings.h"
#include "text/TextBlock.h"
#include "text/TextWord.h"
#include "util/ByteOutput.h"

class GPtrList;
class GString;
class GraphicsState;
class UnicodeMap;

struct TextUnderline {
  double x0, y0, x1, y1;
  bool horizontal;
};

struct TextLink {
  int xMin, yMin, xMax, yMax;
  void *link;
};

class TextPage {
 public:
  explicit TextPage(bool rawOrder);
  ~TextPage();
  TextPage(const TextPage &) = delete;
  TextPage &operator=(const TextPage &) = delete;

  // ---- word building (TextPage.cc)
  // Clears the page and takes its size from the state (0 without one); the
  // page is built and written out under the given engine settings (those of
  // its document; null for none).
  void startPage(GraphicsState *state, EngineSettingsRef settings);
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
  GString *getText(double xMin, double yMin, double xMax, double yMax, bool physicalLayout);
  void dump(void *stream, ByteOutputCallback callback, bool physicalLayout);
  int writeFragment(const uint32_t *text, int len, UnicodeMap *uMap, GString *s);
  void assignFragmentColumns(TextLineFragment *frags, int count, bool oneRotation);

  // ---- queries (TextPageSearch.cc)
  bool findText(const uint32_t *s, int len, bool startAtTop, bool stopAtBottom, bool startAtLast,
                bool stopAtLast, bool caseSensitive, bool wholeWord, bool backward, double *xMin,
                double *yMin, double *xMax, double *yMax);
  TextWordList *makeWordList(bool physicalLayout);

  bool rawOrder_;
  double pageWidth_, pageHeight_;
  TextWord *currentWord_;
  int contentPos_;
  TextFontInfo *currentFont_;
  double currentFontSize_;
  int tinyCharCount_;
  bool lastCharOverlapped_;
  EngineSettingsRef settings_;  // the document's, from page start
  bool keepTinyChars_;          // the settings' switch, read at page start
  // Glyphs kept on this page, and the most the limits allow (read at page
  // start); past it the page's text is dropped with one warning.
  int64_t glyphCount_ = 0;
  int64_t glyphLimit_ = EngineLimits().textGlyphsPerPage;
  std::unique_ptr<TextWordPool> pools_[4];  // null with raw order
  TextFlow *flows_;
  TextBlock **blocks_;
  int blockCount_;
  int dominantRotation_;
  bool dominantLeftToRight_;
  TextWord *rawWords_;
  TextWord *rawLastWord_;
  std::unique_ptr<GPtrList> fonts_;  // TextFontInfo, owned
  // The characters of the words built on this page; freed after the words.
  TextCharStore charStore_;
  double lastFindXMin_, lastFindYMin_;
  bool haveLastFind_;
  std::unique_ptr<GPtrList> underlines_;  // TextUnderline, owned
  std::unique_ptr<GPtrList> links_;       // TextLink, owned

 private:
  // Deletes the words, flows, blocks and fonts without allocating.
  void releaseContents();
  void markUnderlinesAndLinks();
  TextBlock *growBlock(int rot, TextWord *start);
  // The phases of coalesce(), in order.
  std::vector<TextBlock *> buildBlocks();
  static bool isLeftToRight(const std::vector<TextBlock *> &list);
  void assignBlockColumns(const std::vector<TextBlock *> &list);
  void sortBlocksTopDown(std::vector<TextBlock *> *list);
  void narrowFreeBands(const std::vector<TextBlock *> &list);
  void buildFlows(const std::vector<TextBlock *> &list);
};

// ---- helpers shared by the layout files
// The head that starts earliest among buckets b0 to b0 + 3 of a pool (b0 wins
// ties), so that a superscript does not start a block or line.
int textPickStartBucket(TextWordPool *pool, int b0);
