// Text state and positioning, text showing, Type 3 metrics, marked-content
// and compatibility operators.
#include <cstring>

#include "content/ContentInterpreter.h"
#include "content/GfxColorSpace.h"
#include "content/GfxPattern.h"
#include "content/GraphicsState.h"
#include "content/ResourceScope.h"

// The line start becomes (tx, ty); the text position is the text matrix
// applied to it.
void ContentInterpreter::textMoveTo(double tx, double ty) {
  const double *tm = state_->textMatrix;
  state_->lineX = tx;
  state_->lineY = ty;
  state_->curX = tm[0] * tx + tm[2] * ty + tm[4];
  state_->curY = tm[1] * tx + tm[3] * ty + tm[5];
}

void ContentInterpreter::opBeginText(PdfObject[], int) {
  double *tm = state_->textMatrix;
  tm[0] = 1;
  tm[1] = 0;
  tm[2] = 0;
  tm[3] = 1;
  tm[4] = 0;
  tm[5] = 0;
  textMoveTo(0, 0);
  out_->updateTextMatrix(state_);
  out_->updateTextPosition(state_);
  fontChanged_ = true;
}

void ContentInterpreter::opEndText(PdfObject[], int) {
  out_->endTextObject(state_);
}

void ContentInterpreter::opSetCharSpacing(PdfObject args[], int) {
  state_->charSpacing = args[0].getNum();
  out_->updateCharSpacing(state_);
}

void ContentInterpreter::opSetWordSpacing(PdfObject args[], int) {
  state_->wordSpacing = args[0].getNum();
  out_->updateWordSpacing(state_);
}

void ContentInterpreter::opSetHorizScaling(PdfObject args[], int) {
  state_->horizScaling = args[0].getNum() * 0.01;
  out_->updateHorizontalScaling(state_);
  fontChanged_ = true;
}

void ContentInterpreter::opSetTextLeading(PdfObject args[], int) {
  state_->leading = args[0].getNum();
}

void ContentInterpreter::opSetFont(PdfObject args[], int) {
  GfxFont *font = res_->lookupFont(args[0].getName());
  if (!font) return;
  state_->font = font;
  state_->fontSize = args[1].getNum();
  fontChanged_ = true;
}

void ContentInterpreter::opSetTextRender(PdfObject args[], int) {
  state_->renderMode = args[0].getInt();
  out_->updateRenderMode(state_);
}

void ContentInterpreter::opSetTextRise(PdfObject args[], int) {
  state_->rise = args[0].getNum();
  out_->updateRise(state_);
}

void ContentInterpreter::opTextMove(PdfObject args[], int) {
  textMoveTo(state_->lineX + args[0].getNum(), state_->lineY + args[1].getNum());
  out_->updateTextPosition(state_);
}

void ContentInterpreter::opTextMoveSet(PdfObject args[], int) {
  state_->leading = -args[1].getNum();
  textMoveTo(state_->lineX + args[0].getNum(), state_->lineY + args[1].getNum());
  out_->updateTextPosition(state_);
}

void ContentInterpreter::opSetTextMatrix(PdfObject args[], int) {
  for (int i = 0; i < 6; ++i) state_->textMatrix[i] = args[i].getNum();
  textMoveTo(0, 0);
  out_->updateTextMatrix(state_);
  out_->updateTextPosition(state_);
  fontChanged_ = true;
}

void ContentInterpreter::opTextNextLine(PdfObject[], int) {
  textMoveTo(state_->lineX, state_->lineY - state_->leading);
  out_->updateTextPosition(state_);
}

// The text-showing operators are in ContentShowText.cc.

void ContentInterpreter::opSetCharWidth(PdfObject args[], int) {
  out_->type3SetWidth(state_, args[0].getNum(), args[1].getNum());
}

// A glyph declared with d1 is a shape only: it is painted in the text's fill
// colour, strokes included, and its own colour operators are ignored.
void ContentInterpreter::opSetCacheDevice(PdfObject args[], int) {
  out_->type3SetWidthAndBBox(state_, args[0].getNum(), args[1].getNum(), args[2].getNum(),
                             args[3].getNum(), args[4].getNum(), args[5].getNum());
  if (!inType3Glyph_) return;
  shapeOnlyGlyph_ = true;
  state_->setStrokePattern(state_->fillPattern ? state_->fillPattern->copy() : nullptr);
  state_->setStrokeColorSpace(state_->fillColorSpace->copy());
  state_->strokeColor = state_->fillColor;
  out_->updateStrokeColorSpace(state_);
  out_->updateStrokeColor(state_);
}

// Marked content matters only for optional content: a section tagged OC
// hides what it holds when the device's purpose is masked off, or when its
// property (a name in the Properties resources, or the dictionary itself) is
// a group the document turns off.  Sections are counted, so an inner BMC ...
// EMC pair does not end the OC section around it; an OC tag inside an OC
// section opens nothing new.
void ContentInterpreter::opBeginMarkedContent(PdfObject args[], int numArgs) {
  ++markedContentDepth_;
  if (ocSectionDepth_ != 0 || !args[0].isName("OC")) return;
  ocSectionDepth_ = markedContentDepth_;
  ocSectionOff_ = false;
  if (numArgs < 2) return;
  ScopedPdfObject props;
  if (args[1].isName()) {
    res_->lookupPropertiesNF(args[1].getName(), &props);
  } else {
    args[1].copy(&props);
  }
  if (!props.isNull()) ocSectionOff_ = ocContentHidden(&props);
}

void ContentInterpreter::opEndMarkedContent(PdfObject[], int) {
  if (markedContentDepth_ == 0) {
    ocSectionDepth_ = 0;
    ocSectionOff_ = false;
    return;
  }
  if (markedContentDepth_ == ocSectionDepth_) {
    ocSectionDepth_ = 0;
    ocSectionOff_ = false;
  }
  --markedContentDepth_;
}

void ContentInterpreter::opMarkPoint(PdfObject[], int) {}
void ContentInterpreter::opBeginIgnoreUndef(PdfObject[], int) {}
void ContentInterpreter::opEndIgnoreUndef(PdfObject[], int) {}
