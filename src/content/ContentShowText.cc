// The text-showing operators Tj, ', " and TJ.  A string is walked code by
// code through the current font; each code's advance moves the text
// position, and the text reaches the device in one of three ways, chosen by
// the device: Type 3 glyph procedures run here, glyph by glyph (drawChar), or
// whole strings (drawString).
//
// A code's advance in text space is (w0 * fs + cs + ws) * h horizontally,
// with the word spacing ws only for the one-byte code 32, and w1 * fs + cs +
// ws vertically, without the horizontal scaling h.
#include <cmath>

#include "content/ContentInterpreter.h"
#include "content/GfxColorSpace.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "font/Gfx8BitFont.h"
#include "font/GfxFont.h"
#include "util/GString.h"

namespace {

// Type 3 glyph procedures running on this thread.  A procedure that shows
// text in a Type 3 font (its own, in the worst case) nests another level;
// past this depth its glyphs run no procedures.
constexpr int kMaxType3Nesting = 4;
thread_local int type3Nesting = 0;

struct Type3NestingGuard {
  Type3NestingGuard() { ++type3Nesting; }
  ~Type3NestingGuard() { --type3Nesting; }
  Type3NestingGuard(const Type3NestingGuard &) = delete;
  Type3NestingGuard &operator=(const Type3NestingGuard &) = delete;
};

constexpr int kUnicodeCapacity = 8;

}  // namespace

namespace {

// Sets a flag for a scope and puts the old value back when it ends.
class FlagRestorer {
 public:
  FlagRestorer(bool *flag, bool value) : flag_(flag), saved_(*flag) { *flag = value; }
  ~FlagRestorer() { *flag_ = saved_; }
  FlagRestorer(const FlagRestorer &) = delete;
  FlagRestorer &operator=(const FlagRestorer &) = delete;

 private:
  bool *flag_;
  bool saved_;
};

}  // namespace

void ContentInterpreter::opShowText(PdfObject args[], int) {
  if (!state_->font) return;
  if (fontChanged_) {
    out_->updateFont(state_);
    fontChanged_ = false;
  }
  out_->beginStringOperator(state_);
  showText(args[0].getString());
  out_->endStringOperator(state_);
}

void ContentInterpreter::opMoveShowText(PdfObject args[], int) {
  if (!state_->font) return;
  if (fontChanged_) {
    out_->updateFont(state_);
    fontChanged_ = false;
  }
  textMoveTo(state_->lineX, state_->lineY - state_->leading);
  out_->updateTextPosition(state_);
  out_->beginStringOperator(state_);
  showText(args[0].getString());
  out_->endStringOperator(state_);
}

void ContentInterpreter::opMoveSetShowText(PdfObject args[], int) {
  if (!state_->font) return;
  if (fontChanged_) {
    out_->updateFont(state_);
    fontChanged_ = false;
  }
  state_->wordSpacing = args[0].getNum();
  state_->charSpacing = args[1].getNum();
  textMoveTo(state_->lineX, state_->lineY - state_->leading);
  out_->updateWordSpacing(state_);
  out_->updateCharSpacing(state_);
  out_->updateTextPosition(state_);
  out_->beginStringOperator(state_);
  showText(args[2].getString());
  out_->endStringOperator(state_);
}

void ContentInterpreter::opShowSpaceText(PdfObject args[], int) {
  if (!state_->font) return;
  if (fontChanged_) {
    out_->updateFont(state_);
    fontChanged_ = false;
  }
  out_->beginStringOperator(state_);
  int wMode = state_->font->getWMode();
  PdfObject *array = &args[0];
  for (int i = 0; i < array->arrayGetLength(); ++i) {
    ScopedPdfObject elem;
    array->arrayGet(i, &elem);
    if (elem.isNum()) {
      // Numbers move the pen back by thousandths of the font size; a
      // negative size moves it the same way.
      double shift = std::fabs(state_->fontSize) * (elem.getNum() * -0.001);
      if (wMode)
        state_->textShift(0, shift);
      else
        state_->textShift(shift * state_->horizScaling, 0);
      out_->updateTextShift(state_, elem.getNum());
    } else if (elem.isString()) {
      showText(elem.getString());
    }
    elem.free();
  }
  out_->endStringOperator(state_);
}

void ContentInterpreter::showText(GString *s) {
  if (!showPatternFilledText(s)) showTextRun(s);
}

// Text of a fill render mode (0, 2, 4, 6) in a Pattern colour: the glyph
// outlines become a clip (render mode 7, applied at once) under which the
// pattern fills the clip's box; then the string is shown again without the
// fill (stroke, clip or invisible as its mode says), which also advances the
// pen.  Type 3 glyphs paint with the pattern through their own procedures,
// and devices without non-text output skip the fill.
bool ContentInterpreter::showPatternFilledText(GString *s) {
  int mode = state_->renderMode;
  bool fills = (mode & 3) == 0 || (mode & 3) == 2;
  if (!fills || state_->fillColorSpace->kind() != gfxCSPattern || !state_->fillPattern ||
      state_->font->getType() == fontType3 || !out_->needsNonText()) {
    return false;
  }
  double curX = state_->curX, curY = state_->curY;
  pushGraphicsState();
  state_->renderMode = 7;
  out_->updateRenderMode(state_);
  showTextRun(s);
  // Glyphs that gave no outline (no font, or all outside the clip) paint
  // nothing.
  bool outlined = out_->hasTextClipGlyphs();
  out_->endTextObject(state_);
  if (outlined) fillClipBoxWithPattern();
  popGraphicsState();

  bool strokes = (mode & 3) == 2, clips = (mode & 4) != 0;
  state_->renderMode = clips ? (strokes ? 5 : 7) : (strokes ? 1 : 3);
  out_->updateRenderMode(state_);
  state_->curX = curX;
  state_->curY = curY;
  showTextRun(s);
  state_->renderMode = mode;
  out_->updateRenderMode(state_);
  return true;
}

void ContentInterpreter::showTextRun(GString *s) {
  GfxFont *font = state_->font;
  int wMode = font->getWMode();
  const char *p = s->getCString();
  int len = s->getLength();
  const double *tm = state_->textMatrix;
  double fs = state_->fontSize;
  double cs = state_->charSpacing;
  double ws = state_->wordSpacing;
  double h = state_->horizScaling;
  double riseX = tm[2] * state_->rise;
  double riseY = tm[3] * state_->rise;
  uint32_t code;
  uint32_t u[kUnicodeCapacity];
  int uLen;
  double dx, dy, ox, oy;

  out_->beginTextRun(state_, s);
  if (out_->wantsDrawChar()) out_->beginString(state_, s);

  // A font of type 3 is a simple font unless its dictionaries disagree.
  Gfx8BitFont *t3Font = font->getType() == fontType3 ? font->as8BitFont() : nullptr;
  if (t3Font && out_->wantsType3Interpretation()) {
    // The glyph matrix: font matrix x text matrix x CTM, with the size and
    // the horizontal scaling.
    const double *ctm = state_->getCTM();
    const double *fm = font->getFontMatrix();
    double a0 = tm[0] * ctm[0] + tm[1] * ctm[2];
    double a1 = tm[0] * ctm[1] + tm[1] * ctm[3];
    double a2 = tm[2] * ctm[0] + tm[3] * ctm[2];
    double a3 = tm[2] * ctm[1] + tm[3] * ctm[3];
    double b0 = fm[0] * a0 + fm[1] * a2;
    double b1 = fm[0] * a1 + fm[1] * a3;
    double b2 = fm[2] * a0 + fm[3] * a2;
    double b3 = fm[2] * a1 + fm[3] * a3;
    double g0 = b0 * fs * h, g1 = b1 * fs, g2 = b2 * fs * h, g3 = b3 * fs;

    double curX = state_->curX, curY = state_->curY;
    double lineX = state_->lineX, lineY = state_->lineY;
    PdfParser *outerParser = parser_;
    bool runProcs = type3Nesting < kMaxType3Nesting;
    int pos = 0;
    while (pos < len) {
      int n = font->getNextChar(p + pos, len - pos, &code, u, kUnicodeCapacity, &uLen, &dx, &dy,
                                &ox, &oy);
      if (n < 1) n = 1;
      double adx = dx * fs + cs;
      if (n == 1 && p[pos] == ' ') adx += ws;
      adx *= h;
      double ady = dy * fs;
      double tdx = tm[0] * adx + tm[2] * ady;
      double tdy = tm[1] * adx + tm[3] * ady;
      double x0 = curX + riseX, y0 = curY + riseY;
      double x, y;
      state_->transform(x0, y0, &x, &y);

      pushGraphicsState();
      state_->setMatrix(g0, g1, g2, g3, x, y);
      out_->updateMatrix(state_, 1, 0, 0, 1, 0, 0);
      if (!out_->beginType3Char(state_, x0, y0, tdx, tdy, code, u, uLen)) {
        ScopedPdfObject procRef, proc;
        procRef.initNull();
        PdfDictionary *charProcs = t3Font->getCharProcs();
        const char *glyphName = t3Font->getEncoding()[code & 0xff];
        if (charProcs && glyphName) charProcs->lookupNF(glyphName, &procRef);
        t3Font->getCharProc(static_cast<int>(code), &proc);
        PdfDictionary *resDict = t3Font->getResources();
        if (resDict) pushResources(resDict);
        if (proc.isStream() && runProcs) {
          Type3NestingGuard guard;
          // The glyph's own d1 decides its colours; the flags of an outer
          // glyph come back when it ends.
          FlagRestorer shape(&shapeOnlyGlyph_, false), inGlyph(&inType3Glyph_, true);
          // By reference, so that a glyph that shows itself is refused.
          drawContent(&proc, false, &procRef);
        }
        out_->endType3Char(state_);
        if (resDict) popResources();
        proc.free();
        procRef.free();
      }
      popGraphicsState();

      curX += tdx;
      curY += tdy;
      state_->curX = curX;
      state_->curY = curY;
      state_->getPath()->moveTo(curX, curY);
      state_->lineX = lineX;
      state_->lineY = lineY;
      pos += n;
    }
    parser_ = outerParser;

  } else if (out_->wantsDrawChar()) {
    int pos = 0;
    while (pos < len) {
      ox = oy = 0;
      int n = font->getNextChar(p + pos, len - pos, &code, u, kUnicodeCapacity, &uLen, &dx, &dy,
                                &ox, &oy);
      if (n < 1) n = 1;
      bool space = n == 1 && p[pos] == ' ';
      double adx, ady;
      if (wMode) {
        adx = dx * fs;
        ady = dy * fs + cs + (space ? ws : 0);
      } else {
        adx = (dx * fs + cs + (space ? ws : 0)) * h;
        ady = dy * fs;
      }
      double tdx = tm[0] * adx + tm[2] * ady;
      double tdy = tm[1] * adx + tm[3] * ady;
      double tox = tm[0] * ox * fs + tm[2] * oy * fs;
      double toy = tm[1] * ox * fs + tm[3] * oy * fs;
      out_->drawChar(state_, state_->curX + riseX, state_->curY + riseY, tdx, tdy, tox, toy, code,
                     n, u, uLen);
      state_->shiftCurrentPoint(tdx, tdy);
      pos += n;
    }

  } else {
    double sumDx = 0, sumDy = 0;
    int nChars = 0, nSpaces = 0;
    int pos = 0;
    while (pos < len) {
      int n = font->getNextChar(p + pos, len - pos, &code, u, kUnicodeCapacity, &uLen, &dx, &dy,
                                &ox, &oy);
      if (n < 1) n = 1;
      sumDx += dx;
      sumDy += dy;
      ++nChars;
      if (n == 1 && p[pos] == ' ') ++nSpaces;
      pos += n;
    }
    double adx, ady;
    if (wMode) {
      adx = sumDx * fs;
      ady = sumDy * fs + nChars * cs + nSpaces * ws;
    } else {
      adx = (sumDx * fs + nChars * cs + nSpaces * ws) * h;
      ady = sumDy * fs;
    }
    double tdx = tm[0] * adx + tm[2] * ady;
    double tdy = tm[1] * adx + tm[3] * ady;
    out_->drawString(state_, s);
    state_->shiftCurrentPoint(tdx, tdy);
  }

  if (out_->wantsDrawChar()) out_->endString(state_);
  opCounter_ += 10 * len;
}
