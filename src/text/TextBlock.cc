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
