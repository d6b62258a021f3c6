// Word building: the glyphs of a page, as the interpreter draws them, become
// words.
//
// Each glyph either continues the open word or closes it and starts another.
// A word continues while the glyph lands just after the last one on the same
// baseline, in the same font size: a gap of more than 0.1 em, a step back of
// more than 0.2 em or a baseline change of more than half a unit ends it.  A
// glyph that lands on the last character again (fake bold, drawn twice)
// ends the word too, and so does the glyph after it, so that every copy
// becomes a word of its own that coalescing can recognise as a duplicate.
// Spaces never enter a word: they close it.  Glyphs drawn backwards along
// the writing direction start a word of their own so that every word holds
// its characters in writing order.
#include <cmath>

#include "config/EngineSettings.h"
#include "content/GraphicsState.h"
#include "text/TextPage.h"
#include "util/GPtrList.h"
#include "util/Error.h"
#include "util/GString.h"

// Pages with more tiny glyphs than this are usually drawn as text patterns;
// the surplus is dropped.
static const int maxTinyChars = 50000;

TextPage::TextPage(bool rawOrderA)
    : rawOrder(rawOrderA),
      pageWidth(0),
      pageHeight(0),
      currentWord(nullptr),
      contentPos(0),
      currentFont(nullptr),
      currentFontSize(0),
      tinyCharCount(0),
      lastCharOverlapped(false),
      keepTinyChars(false),
      flows(nullptr),
      blocks(nullptr),
      blockCount(0),
      dominantRotation(-1),
      dominantLeftToRight(true),
      rawWords(nullptr),
      rawLastWord(nullptr),
      fonts(std::make_unique<GPtrList>()),
      lastFindXMin(0),
      lastFindYMin(0),
      haveLastFind(false),
      underlines(std::make_unique<GPtrList>()),
      links(std::make_unique<GPtrList>()) {
  if (!rawOrder)
    for (auto &pool : pools) pool = std::make_unique<TextWordPool>();
}

TextPage::~TextPage() {
  releaseContents();
  for (int i = 0; i < underlines->getLength(); ++i)
    delete static_cast<TextUnderline *>(underlines->get(i));
  for (int i = 0; i < links->getLength(); ++i) delete static_cast<TextLink *>(links->get(i));
}

void TextPage::clear() {
  releaseContents();
  if (!rawOrder)
    for (auto &pool : pools) pool = std::make_unique<TextWordPool>();
  fonts = std::make_unique<GPtrList>();
  currentFont = nullptr;
  currentFontSize = 0;
  contentPos = 0;
  tinyCharCount = 0;
  glyphCount_ = 0;
  lastCharOverlapped = false;
}

void TextPage::releaseContents() {
  delete currentWord;
  currentWord = nullptr;
  if (rawOrder) {
    while (rawWords) {
      TextWord *next = rawWords->next;
      delete rawWords;
      rawWords = next;
    }
    rawLastWord = nullptr;
  } else {
    for (auto &pool : pools) pool.reset();
    while (flows) {
      TextFlow *next = flows->next;
      delete flows;
      flows = next;
    }
    delete[] blocks;
    blocks = nullptr;
  }
  blockCount = 0;
  dominantRotation = -1;
  dominantLeftToRight = true;
  if (fonts) {
    for (int i = 0; i < fonts->getLength(); ++i) delete static_cast<TextFontInfo *>(fonts->get(i));
    fonts.reset();
  }
}

void TextPage::startPage(GraphicsState *state) {
  clear();
  // Read once a page: the switch sits behind the settings' lock.
  EngineSettings *settings = globalEngineSettings.load();
  keepTinyChars = settings && settings->getTextKeepTinyChars();
  glyphLimit_ = EngineSettings::getLimits().textGlyphsPerPage;
  if (state) {
    pageWidth = state->pageWidth;
    pageHeight = state->pageHeight;
  } else {
    pageWidth = pageHeight = 0;
  }
}

void TextPage::updateFont(GraphicsState *state) {
  TextFontInfo *info = nullptr;
  for (int i = 0; i < fonts->getLength(); ++i) {
    TextFontInfo *f = static_cast<TextFontInfo *>(fonts->get(i));
    if (f->matchesState(state)) {
      info = f;
      break;
    }
  }
  if (!info) {
    info = new TextFontInfo(state);
    fonts->append(info);
  }
  double size = state->transformedFontSize();
  if (info->metrics.type3) size *= info->metrics.type3SizeFactor;
  currentFont = info;
  currentFontSize = size;
}

void TextPage::setCurrentFont(TextFontInfo *info, double size) {
  bool known = false;
  for (int i = 0; i < fonts->getLength() && !known; ++i) known = fonts->get(i) == info;
  if (!known) fonts->append(info);
  currentFont = info;
  currentFontSize = size;
}

void TextPage::beginWord(GraphicsState *state, double x, double y) {
  if (currentWord) return;
  double m11, m12, m21, m22;
  state->fontTransform(&m11, &m12, &m21, &m22);
  if (currentFont && currentFont->metrics.type3) {
    const double *f = currentFont->metrics.fontMatrix;
    double t11 = f[0] * m11 + f[1] * m21;
    double t12 = f[0] * m12 + f[1] * m22;
    double t21 = f[2] * m11 + f[3] * m21;
    double t22 = f[2] * m12 + f[3] * m22;
    m11 = t11;
    m12 = t12;
    m21 = t21;
    m22 = t22;
  }
  int rot;
  if (std::fabs(m11 * m22) > std::fabs(m12 * m21)) {
    rot = m22 < 0 ? 0 : 2;
  } else {
    rot = m21 > 0 ? 1 : 3;
  }
  // Vertical writing runs along the glyphs' downward direction, a quarter
  // turn on from the way horizontal text in the same matrix would run.
  if (currentFont && currentFont->metrics.vertical) rot = (rot + 1) & 3;
  currentWord = new TextWord(state, rot, x, y, contentPos, currentFont, currentFontSize);
}

void TextPage::addChar(GraphicsState *state, double x, double y, double dx, double dy,
                       uint32_t code, int nBytes, const uint32_t *u, int uLen) {
  // The advance without character and word spacing.  Vertical writing
  // adds the spacing along the text space's y axis, unscaled.
  double spacing = state->charSpacing;
  if (code == 32) spacing += state->wordSpacing;
  const double *tm = state->textMatrix;
  if (currentFont && currentFont->metrics.vertical) {
    dx -= spacing * tm[2];
    dy -= spacing * tm[3];
  } else {
    spacing *= state->horizScaling;
    dx -= spacing * tm[0];
    dy -= spacing * tm[1];
  }

  double w, h, x1, y1;
  state->transformDelta(dx, dy, &w, &h);
  state->transform(x, y, &x1, &y1);

  // Off the page, or not a number: NaN would pass every test below.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(w) || !std::isfinite(h) ||
      !std::isfinite(currentFontSize) || x1 + w < 0 || x1 > pageWidth || y1 + h < 0 ||
      y1 > pageHeight || w > pageWidth || h > pageHeight) {
    contentPos += nBytes;
    return;
  }

  if (!keepTinyChars && std::fabs(w) < 3 && std::fabs(h) < 3) {
    if (++tinyCharCount > maxTinyChars) {
      contentPos += nBytes;
      return;
    }
  }

  if (glyphCount_ >= glyphLimit_) {
    if (glyphCount_ == glyphLimit_) {
      reportError(-1, "Text of more than %lld glyphs on one page: the rest is dropped",
                  static_cast<long long>(glyphLimit_));
      ++glyphCount_;
    }
    contentPos += nBytes;
    return;
  }
  ++glyphCount_;

  if (uLen == 1 && u[0] == 0x20) {
    if (currentWord) currentWord->contentLen += 1;
    contentPos += nBytes;
    finishWord();
    return;
  }

  if (currentWord && currentWord->length > 0) {
    TextWord *word = currentWord;
    double s = word->fontSize;
    double e = word->charEdges[word->length - 1];
    double across, gap, step;
    switch (word->rotation) {
      case 0:
        across = y1;
        gap = x1 - word->xMax;
        step = x1 - e;
        break;
      case 1:
        across = x1;
        gap = y1 - word->yMax;
        step = y1 - e;
        break;
      case 2:
        across = y1;
        gap = word->xMin - x1;
        step = e - x1;
        break;
      default:
        across = x1;
        gap = word->yMin - y1;
        step = e - y1;
        break;
    }
    double baseDiff = std::fabs(across - word->baseline);
    bool overlap = std::fabs(step) < 0.1 * s && baseDiff < 0.2 * s;
    if (overlap || lastCharOverlapped || gap < -0.2 * s || gap > 0.1 * s || baseDiff > 0.5 ||
        word->fontSize != currentFontSize) {
      finishWord();
    }
    lastCharOverlapped = overlap;
  } else {
    lastCharOverlapped = false;
  }

  if (uLen > 0) {
    if (!currentWord) beginWord(state, x, y);
    int rot = currentWord->rotation;
    if ((rot == 0 && w < 0) || (rot == 1 && h < 0) || (rot == 2 && w > 0) || (rot == 3 && h > 0)) {
      finishWord();
      beginWord(state, x + dx, y + dy);
      x1 += w;
      y1 += h;
      w = -w;
      h = -h;
    }
    w /= uLen;
    h /= uLen;
    for (int i = 0; i < uLen; ++i) currentWord->appendChar(x1 + i * w, y1 + i * h, w, h, u[i]);
  }

  if (currentWord) currentWord->contentLen += nBytes;
  contentPos += nBytes;
}

void TextPage::finishWord() {
  if (currentWord) {
    TextWord *word = currentWord;
    currentWord = nullptr;
    storeWord(word);
  }
}

void TextPage::storeWord(TextWord *word) {
  if (word->length == 0) {
    delete word;
    return;
  }
  if (rawOrder) {
    word->next = nullptr;
    if (rawLastWord) {
      rawLastWord->next = word;
    } else {
      rawWords = word;
    }
    rawLastWord = word;
  } else {
    pools[word->rotation]->insert(word);
  }
}

void TextPage::finishPage() {
  finishWord();
}

void TextPage::addUnderline(double x0, double y0, double x1, double y1) {
  TextUnderline *u = new TextUnderline{x0, y0, x1, y1, y0 == y1};
  underlines->append(u);
}

void TextPage::addLink(int xMin, int yMin, int xMax, int yMax, void *link) {
  links->append(new TextLink{xMin, yMin, xMax, yMax, link});
}
