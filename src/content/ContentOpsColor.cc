// Colour operators.  Operands become 16.16 components truncated toward zero
// and are not clamped: 1.5 gives 0x18000.
#include "content/ContentInterpreter.h"
#include "content/GfxColorSpace.h"
#include "content/GfxPattern.h"
#include "content/GraphicsState.h"
#include "content/ResourceScope.h"

void ContentInterpreter::opSetFillGray(PdfObject args[], int) {
  state->setFillPattern(nullptr);
  state->setFillColorSpace(new GfxDeviceGrayColorSpace());
  out->updateFillColorSpace(state);
  state->fillColor.c[0] = gfxDoubleToFixed(args[0].getNum());
  out->updateFillColor(state);
}

void ContentInterpreter::opSetStrokeGray(PdfObject args[], int) {
  state->setStrokePattern(nullptr);
  state->setStrokeColorSpace(new GfxDeviceGrayColorSpace());
  out->updateStrokeColorSpace(state);
  state->strokeColor.c[0] = gfxDoubleToFixed(args[0].getNum());
  out->updateStrokeColor(state);
}

void ContentInterpreter::opSetFillRGBColor(PdfObject args[], int) {
  state->setFillPattern(nullptr);
  state->setFillColorSpace(new GfxDeviceRGBColorSpace());
  out->updateFillColorSpace(state);
  for (int i = 0; i < 3; ++i) state->fillColor.c[i] = gfxDoubleToFixed(args[i].getNum());
  out->updateFillColor(state);
}

void ContentInterpreter::opSetStrokeRGBColor(PdfObject args[], int) {
  state->setStrokePattern(nullptr);
  state->setStrokeColorSpace(new GfxDeviceRGBColorSpace());
  out->updateStrokeColorSpace(state);
  for (int i = 0; i < 3; ++i) state->strokeColor.c[i] = gfxDoubleToFixed(args[i].getNum());
  out->updateStrokeColor(state);
}

void ContentInterpreter::opSetFillCMYKColor(PdfObject args[], int) {
  state->setFillPattern(nullptr);
  state->setFillColorSpace(new GfxDeviceCMYKColorSpace());
  out->updateFillColorSpace(state);
  for (int i = 0; i < 4; ++i) state->fillColor.c[i] = gfxDoubleToFixed(args[i].getNum());
  out->updateFillColor(state);
}

void ContentInterpreter::opSetStrokeCMYKColor(PdfObject args[], int) {
  state->setStrokePattern(nullptr);
  state->setStrokeColorSpace(new GfxDeviceCMYKColorSpace());
  out->updateStrokeColorSpace(state);
  for (int i = 0; i < 4; ++i) state->strokeColor.c[i] = gfxDoubleToFixed(args[i].getNum());
  out->updateStrokeColor(state);
}

void ContentInterpreter::opSetFillColorSpace(PdfObject args[], int) {
  setColorSpace(&args[0], false);
}

void ContentInterpreter::opSetStrokeColorSpace(PdfObject args[], int) {
  setColorSpace(&args[0], true);
}

// A name of the resources' ColorSpace dictionary, else the name itself
// (DeviceRGB, Pattern ...) is parsed.
void ContentInterpreter::setColorSpace(PdfObject *nameArg, bool stroke) {
  if (stroke) {
    state->setStrokePattern(nullptr);
  } else {
    state->setFillPattern(nullptr);
  }
  ScopedPdfObject obj;
  res->lookupColorSpace(nameArg->getName(), &obj);
  GfxColorSpace *cs = GfxColorSpace::parse(obj.isNull() ? nameArg : &obj);
  obj.free();
  if (!cs) return;
  if (stroke) {
    state->setStrokeColorSpace(cs);
    out->updateStrokeColorSpace(state);
    cs->defaultColor(&state->strokeColor);
    out->updateStrokeColor(state);
  } else {
    state->setFillColorSpace(cs);
    out->updateFillColorSpace(state);
    cs->defaultColor(&state->fillColor);
    out->updateFillColor(state);
  }
}

void ContentInterpreter::opSetFillColor(PdfObject args[], int numArgs) {
  if (numArgs != state->fillColorSpace->componentCount()) return;
  state->setFillPattern(nullptr);
  for (int i = 0; i < numArgs; ++i) state->fillColor.c[i] = gfxDoubleToFixed(args[i].getNum());
  out->updateFillColor(state);
}

void ContentInterpreter::opSetStrokeColor(PdfObject args[], int numArgs) {
  if (numArgs != state->strokeColorSpace->componentCount()) return;
  state->setStrokePattern(nullptr);
  for (int i = 0; i < numArgs; ++i) state->strokeColor.c[i] = gfxDoubleToFixed(args[i].getNum());
  out->updateStrokeColor(state);
}

void ContentInterpreter::opSetFillColorN(PdfObject args[], int numArgs) {
  setColorN(args, numArgs, false);
}

void ContentInterpreter::opSetStrokeColorN(PdfObject args[], int numArgs) {
  setColorN(args, numArgs, true);
}

// Names in component positions leave those components as they were.
void ContentInterpreter::setColorN(PdfObject args[], int numArgs, bool stroke) {
  GfxColorSpace *cs = stroke ? state->strokeColorSpace : state->fillColorSpace;
  GfxFixedColor &color = stroke ? state->strokeColor : state->fillColor;
  if (cs->kind() != gfxCSPattern) {
    if (numArgs != cs->componentCount()) return;
    if (stroke) {
      state->setStrokePattern(nullptr);
    } else {
      state->setFillPattern(nullptr);
    }
    for (int i = 0; i < numArgs && i < gfxColorMaxComps; ++i) {
      if (args[i].isNum()) color.c[i] = gfxDoubleToFixed(args[i].getNum());
    }
    if (stroke) {
      out->updateStrokeColor(state);
    } else {
      out->updateFillColor(state);
    }
    return;
  }

  if (numArgs > 1) {
    // An uncoloured pattern's colour, in the underlying space.
    GfxColorSpace *under = static_cast<GfxPatternColorSpace *>(cs)->getUnder();
    if (!under || numArgs - 1 != under->componentCount()) return;
    for (int i = 0; i < numArgs - 1 && i < gfxColorMaxComps; ++i) {
      if (args[i].isNum()) color.c[i] = gfxDoubleToFixed(args[i].getNum());
    }
    if (stroke) {
      out->updateStrokeColor(state);
    } else {
      out->updateFillColor(state);
    }
  }
  if (numArgs > 0 && args[numArgs - 1].isName()) {
    GfxPattern *pattern = res->lookupPattern(args[numArgs - 1].getName());
    if (pattern) {
      if (stroke) {
        state->setStrokePattern(pattern);
      } else {
        state->setFillPattern(pattern);
      }
    }
  }
}
