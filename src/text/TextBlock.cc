// The lines, line fragments, blocks and flows of the text layout.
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

// ---- TextLine

TextLine::TextLine(TextBlock *block, int rotation, double baseline)
    : block_(block),
      rotation_(rotation),
      xMin_(0),
      xMax_(-1),
      yMin_(0),
      yMax_(-1),
      baseline_(baseline),
      words_(nullptr),
      lastWord_(nullptr),
      chars_(nullptr),
      charEdges_(nullptr),
      columns_(nullptr),
      length_(0),
      convertedLength_(0),
      hyphenated_(false),
      next_(nullptr) {}

TextLine::~TextLine() {
  TextWord *w = words_;
  while (w) {
    TextWord *n = w->next_;
    delete w;
    w = n;
  }
  gFree(chars_);
  gFree(charEdges_);
  gFree(columns_);
}

// The word must already be out of its pool's bucket chain, because its next_ link is reused here
// for the line's chain; from then on the line deletes it.
void TextLine::appendWord(TextWord *word) {
  word->next_ = nullptr;
  if (lastWord_) {
    lastWord_->next_ = word;
  } else {
    words_ = word;
  }
  lastWord_ = word;
  uniteBox(this, word);
}

int TextLine::compareAlong(const TextLine *other) const {
  return compareAlongBoxes(rotation_, this, other);
}

int TextLine::compareAcross(const TextLine *other) const {
  // Baselines grow in reading order for rotations 0 and 3 and shrink for 1 and 2, so the operands
  // swap: with baselines 100 and 112, this line comes first in rotation 0 but second in rotation
  // 2.
  if (rotation_ == 0 || rotation_ == 3) return textSign(baseline_ - other->baseline_);
  return textSign(other->baseline_ - baseline_);
}

int TextLine::compareReading(const TextLine *other) const {
  int c = compareAcross(other);
  return c ? c : compareAlong(other);
}

double TextLine::gapTo(const TextLine *other) const {
  return gapAlongBoxes(rotation_, this, other);
}

// ---- TextLineFragment

void TextLineFragment::init(TextLine *fromLine, int from, int count) {
  line = fromLine;
  start = from;
  length = count;
  // Needs TextLine::finish to have run, since that is what allocates and fills columns_.
  column = line->columns_[start];
  // These are the bounds of the whole line, even when the run covers only part of it.
  xMin = line->xMin_;
  xMax = line->xMax_;
  yMin = line->yMin_;
  yMax = line->yMax_;
  baseline = line->baseline_;
}

int TextLineFragment::columnWidth() const {
  // columns_ has one entry more than the line has characters, so a run reaching the line's end is
  // still in range: with columns 0 1 2 3 4, start 1 and length 3 give 4 - 1 = 3.
  return line->columns_[start + length] - line->columns_[start];
}

// ---- TextBlock

TextBlock::TextBlock(TextPage *page, int rotation)
    : page_(page),
      rotation_(rotation),
      xMin_(0),
      xMax_(-1),
      yMin_(0),
      yMax_(-1),
      whitespaceMin_(0),
      whitespaceMax_(page ? page->pageWidth_ : 0),
      pool_(new TextWordPool()),
      lines_(nullptr),
      lastLineAdded_(nullptr),
      lineCount_(0),
      charCount_(0),
      column_(0),
      columnCount_(0),
      next_(nullptr),
      stackNext_(nullptr) {}

// A word sits either in the pool or in a line, as buildLines unlinks it before appending it, so
// the two deletions don't meet. The next_ chain is left alone because the flow owns it.
TextBlock::~TextBlock() {
  delete pool_;
  TextLine *l = lines_;
  while (l) {
    TextLine *n = l->next_;
    delete l;
    l = n;
  }
}

void TextBlock::addWord(TextWord *word) {
  pool_->insert(word);
  uniteBox(this, word);
}

int TextBlock::compareAlong(const TextBlock *other) const {
  return compareAlongBoxes(rotation_, this, other);
}

// Positive when other lies further on in this block's own rotation, negative on overlap: in
// rotation 0, yMax_ 100 against yMin_ 112 gives 12.
double TextBlock::gapAcross(const TextBlock *other) const {
  switch (rotation_) {
    case 0:
      return other->yMin_ - yMax_;
    case 1:
      return xMin_ - other->xMax_;
    case 2:
      return yMin_ - other->yMax_;
    default:
      return other->xMin_ - xMax_;
  }
}

// Only the leading edges are compared, so the boxes may overlap. The result depends on upper's
// free band, which narrowWhitespace must have finished narrowing.
bool TextBlock::isUnder(const TextBlock *upper) const {
  switch (page_->dominantRotation_) {
    case 0:
      return xMin_ >= upper->whitespaceMin_ && xMax_ <= upper->whitespaceMax_ &&
             yMin_ > upper->yMin_;
    case 1:
      return yMin_ >= upper->whitespaceMin_ && yMax_ <= upper->whitespaceMax_ &&
             xMax_ < upper->xMax_;
    case 2:
      return xMin_ >= upper->whitespaceMin_ && xMax_ <= upper->whitespaceMax_ &&
             yMax_ < upper->yMax_;
    default:
      return yMin_ >= upper->whitespaceMin_ && yMax_ <= upper->whitespaceMax_ &&
             xMin_ > upper->xMin_;
  }
}

void TextBlock::narrowWhitespace(const TextBlock *a) {
  int rot = page_->dominantRotation_;
  if (rot == 0 || rot == 2) {
    if (!(a->yMin_ < yMax_ && a->yMax_ > yMin_)) return;
    // The inner min keeps the band from cutting into the block itself. For a block at 100 to 200,
    // a neighbour at 20 to 80 raises the lower limit to 80, while one reaching 120 raises it only
    // to 100.
    if (a->xMin_ < xMin_) whitespaceMin_ = std::max(whitespaceMin_, std::min(a->xMax_, xMin_));
    if (a->xMax_ > xMax_) whitespaceMax_ = std::min(whitespaceMax_, std::max(a->xMin_, xMax_));
  } else {
    if (!(a->xMin_ < xMax_ && a->xMax_ > xMin_)) return;
    if (a->yMin_ < yMin_) whitespaceMin_ = std::max(whitespaceMin_, std::min(a->yMax_, yMin_));
    if (a->yMax_ > yMax_) whitespaceMax_ = std::min(whitespaceMax_, std::max(a->yMin_, yMax_));
  }
}

// ---- TextFlow

TextFlow::TextFlow(TextPage *page, TextBlock *block)
    : page_(page),
      xMin_(block->xMin_),
      xMax_(block->xMax_),
      yMin_(block->yMin_),
      yMax_(block->yMax_),
      whitespaceMin_(block->whitespaceMin_),
      whitespaceMax_(block->whitespaceMax_),
      blocks_(block),
      lastBlock_(block),
      next_(nullptr) {
  block->next_ = nullptr;
}

TextFlow::~TextFlow() {
  TextBlock *b = blocks_;
  while (b) {
    TextBlock *n = b->next_;
    delete b;
    b = n;
  }
}

bool TextFlow::accepts(const TextBlock *block) const {
  // Measured against the last block, not the first, so type size never grows along a flow: after
  // 12 and 10, another 12 is refused.
  if (block->firstFontSize() > lastBlock_->firstFontSize()) return false;
  // This band is the first block's, copied at construction and not updated by appendBlock, whereas
  // isUnder tests the band of the block above.
  if (page_->dominantRotation_ == 0 || page_->dominantRotation_ == 2)
    return block->xMin_ >= whitespaceMin_ && block->xMax_ <= whitespaceMax_;
  return block->yMin_ >= whitespaceMin_ && block->yMax_ <= whitespaceMax_;
}

void TextFlow::appendBlock(TextBlock *block) {
  block->next_ = nullptr;
  lastBlock_->next_ = block;
  lastBlock_ = block;
  widenBox(this, block);
}
