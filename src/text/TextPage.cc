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
#include <memory>
#include <utility>

#include "config/EngineSettings.h"
#include "content/GraphicsState.h"
#include "text/TextPage.h"
#include "util/GPtrList.h"
#include "util/Error.h"
#include "util/GString.h"

// Pages with more tiny glyphs than this are usually drawn as text patterns;
// the surplus is dropped.
static const int maxTinyChars = 50000;

TextPage::TextPage(bool rawOrder)
    : rawOrder_(rawOrder),
      pageWidth_(0),
      pageHeight_(0),
      currentWord_(nullptr),
      contentPos_(0),
      currentFont_(nullptr),
      currentFontSize_(0),
      tinyCharCount_(0),
      lastCharOverlapped_(false),
      keepTinyChars_(false),
      flows_(nullptr),
      blocks_(nullptr),
      blockCount_(0),
      dominantRotation_(-1),
      dominantLeftToRight_(true),
      rawWords_(nullptr),
      rawLastWord_(nullptr),
      fonts_(std::make_unique<GPtrList>()),
      lastFindXMin_(0),
      lastFindYMin_(0),
      haveLastFind_(false),
      underlines_(std::make_unique<GPtrList>()),
      links_(std::make_unique<GPtrList>()) {
  if (!rawOrder_)
    for (auto &pool : pools_) pool = std::make_unique<TextWordPool>();
}

TextPage::~TextPage() {
  releaseContents();
  for (int i = 0; i < underlines_->getLength(); ++i)
    delete static_cast<TextUnderline *>(underlines_->get(i));
  for (int i = 0; i < links_->getLength(); ++i) delete static_cast<TextLink *>(links_->get(i));
}

void TextPage::clear() {
  releaseContents();
  if (!rawOrder_)
    for (auto &pool : pools_) pool = std::make_unique<TextWordPool>();
  fonts_ = std::make_unique<GPtrList>();
  currentFont_ = nullptr;
  currentFontSize_ = 0;
  contentPos_ = 0;
  tinyCharCount_ = 0;
  glyphCount_ = 0;
  lastCharOverlapped_ = false;
}

void TextPage::releaseContents() {
  delete currentWord_;
  currentWord_ = nullptr;
  if (rawOrder_) {
    while (rawWords_) {
      TextWord *next = rawWords_->next_;
      delete rawWords_;
      rawWords_ = next;
    }
    rawLastWord_ = nullptr;
  } else {
    for (auto &pool : pools_) pool.reset();
    while (flows_) {
      TextFlow *next = flows_->next_;
      delete flows_;
      flows_ = next;
    }
    delete[] blocks_;
    blocks_ = nullptr;
  }
  charStore_.clear();
  blockCount_ = 0;
  dominantRotation_ = -1;
  dominantLeftToRight_ = true;
  if (fonts_) {
    for (int i = 0; i < fonts_->getLength(); ++i)
      delete static_cast<TextFontInfo *>(fonts_->get(i));
    fonts_.reset();
  }
}

void TextPage::startPage(GraphicsState *state, EngineSettingsRef settings) {
  clear();
  settings_ = std::move(settings);
  // Read once a page: the switch sits behind the settings' lock.
  keepTinyChars_ = settings_ && settings_->getTextKeepTinyChars();
  glyphLimit_ = EngineSettings::getLimits().textGlyphsPerPage;
  if (state) {
    pageWidth_ = state->pageWidth;
    pageHeight_ = state->pageHeight;
  } else {
    pageWidth_ = pageHeight_ = 0;
  }
}

void TextPage::updateFont(GraphicsState *state) {
  TextFontInfo *info = nullptr;
  for (int i = 0; i < fonts_->getLength(); ++i) {
    TextFontInfo *f = static_cast<TextFontInfo *>(fonts_->get(i));
    if (f->matchesState(state)) {
      info = f;
      break;
    }
  }
  if (!info) {
    info = new TextFontInfo(state);
    fonts_->append(info);
  }
  double size = state->transformedFontSize();
  if (info->metrics_.type3) size *= info->metrics_.type3SizeFactor;
  currentFont_ = info;
  currentFontSize_ = size;
}

void TextPage::setCurrentFont(TextFontInfo *info, double size) {
  bool known = false;
  for (int i = 0; i < fonts_->getLength() && !known; ++i) known = fonts_->get(i) == info;
  if (!known) fonts_->append(info);
  currentFont_ = info;
  currentFontSize_ = size;
}

void TextPage::beginWord(GraphicsState *state, double x, double y) {
  if (currentWord_) return;
  double m11, m12, m21, m22;
  state->fontTransform(&m11, &m12, &m21, &m22);
  if (currentFont_ && currentFont_->metrics_.type3) {
    const double *f = currentFont_->metrics_.fontMatrix;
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
  if (currentFont_ && currentFont_->metrics_.vertical) rot = (rot + 1) & 3;
  currentWord_ = new TextWord(state, rot, x, y, contentPos_, currentFont_, currentFontSize_);
  charStore_.open(currentWord_);
}

void TextPage::addChar(GraphicsState *state, double x, double y, double dx, double dy,
                       uint32_t code, int nBytes, const uint32_t *u, int uLen) {
  // The advance without character and word spacing.  Vertical writing
  // adds the spacing along the text space's y axis, unscaled.
  double spacing = state->charSpacing;
  if (code == 32) spacing += state->wordSpacing;
  const double *tm = state->textMatrix;
  if (currentFont_ && currentFont_->metrics_.vertical) {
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
      !std::isfinite(currentFontSize_) || x1 + w < 0 || x1 > pageWidth_ || y1 + h < 0 ||
      y1 > pageHeight_ || w > pageWidth_ || h > pageHeight_) {
    contentPos_ += nBytes;
    return;
  }

  if (!keepTinyChars_ && std::fabs(w) < 3 && std::fabs(h) < 3) {
    if (++tinyCharCount_ > maxTinyChars) {
      contentPos_ += nBytes;
      return;
    }
  }

  if (glyphCount_ >= glyphLimit_) {
    if (glyphCount_ == glyphLimit_) {
      reportError(-1, "Text of more than %lld glyphs on one page: the rest is dropped",
                  static_cast<long long>(glyphLimit_));
      ++glyphCount_;
    }
    contentPos_ += nBytes;
    return;
  }
  ++glyphCount_;

  if (uLen == 1 && u[0] == 0x20) {
    if (currentWord_) currentWord_->contentLen_ += 1;
    contentPos_ += nBytes;
    finishWord();
    return;
  }

  if (currentWord_ && currentWord_->length_ > 0) {
    TextWord *word = currentWord_;
    double s = word->fontSize_;
    double e = word->charEdges_[word->length_ - 1];
    double across, gap, step;
    switch (word->rotation_) {
      case 0:
        across = y1;
        gap = x1 - word->xMax_;
        step = x1 - e;
        break;
      case 1:
        across = x1;
        gap = y1 - word->yMax_;
        step = y1 - e;
        break;
      case 2:
        across = y1;
        gap = word->xMin_ - x1;
        step = e - x1;
        break;
      default:
        across = x1;
        gap = word->yMin_ - y1;
        step = e - y1;
        break;
    }
    double baseDiff = std::fabs(across - word->baseline_);
    bool overlap = std::fabs(step) < 0.1 * s && baseDiff < 0.2 * s;
    if (overlap || lastCharOverlapped_ || gap < -0.2 * s || gap > 0.1 * s || baseDiff > 0.5 ||
        word->fontSize_ != currentFontSize_) {
      finishWord();
    }
    lastCharOverlapped_ = overlap;
  } else {
    lastCharOverlapped_ = false;
  }

  if (uLen > 0) {
    if (!currentWord_) beginWord(state, x, y);
    int rot = currentWord_->rotation_;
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
    charStore_.reserve(currentWord_, currentWord_->length_ + uLen);
    for (int i = 0; i < uLen; ++i) currentWord_->appendChar(x1 + i * w, y1 + i * h, w, h, u[i]);
  }

  if (currentWord_) currentWord_->contentLen_ += nBytes;
  contentPos_ += nBytes;
}

void TextPage::finishWord() {
  if (currentWord_) {
    TextWord *word = currentWord_;
    currentWord_ = nullptr;
    storeWord(word);
  }
}

void TextPage::storeWord(TextWord *word) {
  // Held until stored: giving back the word's unused room and the pool's
  // insert may run out of memory.
  std::unique_ptr<TextWord> owned(word);
  if (word->length_ == 0) return;
  charStore_.close(word);
  word->shrinkToFit();
  if (rawOrder_) {
    owned.release();
    word->next_ = nullptr;
    if (rawLastWord_) {
      rawLastWord_->next_ = word;
    } else {
      rawWords_ = word;
    }
    rawLastWord_ = word;
  } else {
    pools_[word->rotation_]->insert(word);
    owned.release();
  }
}

void TextPage::finishPage() {
  finishWord();
}

void TextPage::addUnderline(double x0, double y0, double x1, double y1) {
  TextUnderline *u = new TextUnderline{x0, y0, x1, y1, y0 == y1};
  underlines_->append(u);
}

void TextPage::addLink(int xMin, int yMin, int xMax, int yMax, void *link) {
  links_->append(new TextLink{xMin, yMin, xMax, yMax, link});
}
