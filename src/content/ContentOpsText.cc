// Text state and positioning, text showing, Type 3 metrics, marked-content
// and compatibility operators.
#include <cstring>

#include "content/ContentInterpreter.h"
#include "content/GraphicsState.h"
#include "content/ResourceScope.h"

// The line start becomes (tx, ty); the text position is the text matrix
// applied to it.
void ContentInterpreter::textMoveTo(double tx, double ty) {
  const double *tm = state->textMatrix;
  state->lineX = tx;
  state->lineY = ty;
  state->curX = tm[0] * tx + tm[2] * ty + tm[4];
  state->curY = tm[1] * tx + tm[3] * ty + tm[5];
}

void ContentInterpreter::opBeginText(PdfObject[], int) {
  double *tm = state->textMatrix;
  tm[0] = 1;
  tm[1] = 0;
  tm[2] = 0;
  tm[3] = 1;
  tm[4] = 0;
  tm[5] = 0;
  textMoveTo(0, 0);
  out->updateTextMatrix(state);
  out->updateTextPosition(state);
  fontChanged = true;
}

void ContentInterpreter::opEndText(PdfObject[], int) {
  out->endTextObject(state);
}

void ContentInterpreter::opSetCharSpacing(PdfObject args[], int) {
  state->charSpacing = args[0].getNum();
  out->updateCharSpacing(state);
}

void ContentInterpreter::opSetWordSpacing(PdfObject args[], int) {
  state->wordSpacing = args[0].getNum();
  out->updateWordSpacing(state);
}

void ContentInterpreter::opSetHorizScaling(PdfObject args[], int) {
  state->horizScaling = args[0].getNum() * 0.01;
  out->updateHorizontalScaling(state);
  fontChanged = true;
}

void ContentInterpreter::opSetTextLeading(PdfObject args[], int) {
  state->leading = args[0].getNum();
}

void ContentInterpreter::opSetFont(PdfObject args[], int) {
  GfxFont *font = res->lookupFont(args[0].getName());
  if (!font) return;
  state->font = font;
  state->fontSize = args[1].getNum();
  fontChanged = true;
}

void ContentInterpreter::opSetTextRender(PdfObject args[], int) {
  state->renderMode = args[0].getInt();
  out->updateRenderMode(state);
}

void ContentInterpreter::opSetTextRise(PdfObject args[], int) {
  state->rise = args[0].getNum();
  out->updateRise(state);
}

void ContentInterpreter::opTextMove(PdfObject args[], int) {
  textMoveTo(state->lineX + args[0].getNum(), state->lineY + args[1].getNum());
  out->updateTextPosition(state);
}

void ContentInterpreter::opTextMoveSet(PdfObject args[], int) {
  state->leading = -args[1].getNum();
  textMoveTo(state->lineX + args[0].getNum(), state->lineY + args[1].getNum());
  out->updateTextPosition(state);
}

void ContentInterpreter::opSetTextMatrix(PdfObject args[], int) {
  for (int i = 0; i < 6; ++i) state->textMatrix[i] = args[i].getNum();
  textMoveTo(0, 0);
  out->updateTextMatrix(state);
  out->updateTextPosition(state);
  fontChanged = true;
}

void ContentInterpreter::opTextNextLine(PdfObject[], int) {
  textMoveTo(state->lineX, state->lineY - state->leading);
  out->updateTextPosition(state);
}

// The text-showing operators are in ContentShowText.cc.

void ContentInterpreter::opSetCharWidth(PdfObject args[], int) {
  out->type3SetWidth(state, args[0].getNum(), args[1].getNum());
}

void ContentInterpreter::opSetCacheDevice(PdfObject args[], int) {
  out->type3SetWidthAndBBox(state, args[0].getNum(), args[1].getNum(), args[2].getNum(),
                            args[3].getNum(), args[4].getNum(), args[5].getNum());
}

// Marked content matters only for optional content: a section tagged OC
// hides what it holds when the device's purpose is masked off, or when its
// property (a name in the Properties resources, or the dictionary itself) is
// a group the document turns off.  Sections are counted, so an inner BMC ...
// EMC pair does not end the OC section around it; an OC tag inside an OC
// section opens nothing new.
void ContentInterpreter::opBeginMarkedContent(PdfObject args[], int numArgs) {
  ++markedContentDepth;
  if (ocSectionDepth != 0 || !args[0].isName("OC")) return;
  ocSectionDepth = markedContentDepth;
  ocSectionOff_ = false;
  if (numArgs < 2) return;
  ScopedPdfObject props;
  if (args[1].isName()) {
    res->lookupPropertiesNF(args[1].getName(), &props);
  } else {
    args[1].copy(&props);
  }
  if (!props.isNull()) ocSectionOff_ = ocContentHidden(&props);
}

void ContentInterpreter::opEndMarkedContent(PdfObject[], int) {
  if (markedContentDepth == 0) {
    ocSectionDepth = 0;
    ocSectionOff_ = false;
    return;
  }
  if (markedContentDepth == ocSectionDepth) {
    ocSectionDepth = 0;
    ocSectionOff_ = false;
  }
  --markedContentDepth;
}

void ContentInterpreter::opMarkPoint(PdfObject[], int) {}
void ContentInterpreter::opBeginIgnoreUndef(PdfObject[], int) {}
void ContentInterpreter::opEndIgnoreUndef(PdfObject[], int) {}
