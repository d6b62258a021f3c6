// Colour operators.  Operands become 16.16 components truncated toward zero
// and are not clamped: 1.5 gives 0x18000.
#include "content/ContentInterpreter.h"
#include "content/GfxColorSpace.h"
#include "content/GfxPattern.h"
#include "content/GraphicsState.h"
#include "content/ResourceScope.h"

void ContentInterpreter::setDeviceColor(PdfObject args[], int nComps, bool stroke) {
  GfxColorSpace *cs;
  if (nComps == 1) {
    cs = new GfxDeviceGrayColorSpace();
  } else if (nComps == 3) {
    cs = new GfxDeviceRGBColorSpace();
  } else {
    cs = new GfxDeviceCMYKColorSpace();
  }
  GfxFixedColor &color = stroke ? state->strokeColor : state->fillColor;
  if (stroke) {
    state->setStrokePattern(nullptr);
    state->setStrokeColorSpace(cs);
    out->updateStrokeColorSpace(state);
  } else {
    state->setFillPattern(nullptr);
    state->setFillColorSpace(cs);
    out->updateFillColorSpace(state);
  }
  for (int i = 0; i < nComps; ++i) color.c[i] = gfxDoubleToFixed(args[i].getNum());
  if (stroke) {
    out->updateStrokeColor(state);
  } else {
    out->updateFillColor(state);
  }
}

void ContentInterpreter::opSetFillGray(PdfObject args[], int) {
  setDeviceColor(args, 1, false);
}

void ContentInterpreter::opSetStrokeGray(PdfObject args[], int) {
  setDeviceColor(args, 1, true);
}

void ContentInterpreter::opSetFillRGBColor(PdfObject args[], int) {
  setDeviceColor(args, 3, false);
}

void ContentInterpreter::opSetStrokeRGBColor(PdfObject args[], int) {
  setDeviceColor(args, 3, true);
}

void ContentInterpreter::opSetFillCMYKColor(PdfObject args[], int) {
  setDeviceColor(args, 4, false);
}

void ContentInterpreter::opSetStrokeCMYKColor(PdfObject args[], int) {
  setDeviceColor(args, 4, true);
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
