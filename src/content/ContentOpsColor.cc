// Colour operators.  Operands become 16.16 components truncated toward zero
// and are not clamped: 1.5 gives 0x18000.  Inside a Type 3 glyph declared
// with d1 they do nothing: such a glyph takes the text's colour.
#include "content/ContentInterpreter.h"
#include "content/GfxColorSpace.h"
#include "content/GfxPattern.h"
#include "content/GraphicsState.h"
#include "content/ResourceScope.h"

// Device operators switch the colour space as well as the colour. The space goes into the state
// and to the device before the components are written, so by the time the device hears of the new
// colour, both sides hold the space it belongs to. Dropping the pattern first stops a pattern set
// earlier from outliving the change. Any count other than 1 or 3 is taken as CMYK, so callers must
// pass 1, 3 or 4 and have that many operands.
void ContentInterpreter::setDeviceColor(PdfObject args[], int nComps, bool stroke) {
  if (shapeOnlyGlyph_) return;
  GfxColorSpace *cs;
  if (nComps == 1) {
    cs = new GfxDeviceGrayColorSpace();
  } else if (nComps == 3) {
    cs = new GfxDeviceRGBColorSpace();
  } else {
    cs = new GfxDeviceCMYKColorSpace();
  }
  GfxFixedColor &color = stroke ? state_->strokeColor : state_->fillColor;
  if (stroke) {
    state_->setStrokePattern(nullptr);
    state_->setStrokeColorSpace(cs);
    out_->updateStrokeColorSpace(state_);
  } else {
    state_->setFillPattern(nullptr);
    state_->setFillColorSpace(cs);
    out_->updateFillColorSpace(state_);
  }
  // With 0.2 0.5 1 the components become 13107, 32768 and 65536; 0.2 is 13107.2 before truncation.
  for (int i = 0; i < nComps; ++i) color.c[i] = gfxDoubleToFixed(args[i].getNum());
  if (stroke) {
    out_->updateStrokeColor(state_);
  } else {
    out_->updateFillColor(state_);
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
  if (shapeOnlyGlyph_) return;
  if (stroke) {
    state_->setStrokePattern(nullptr);
  } else {
    state_->setFillPattern(nullptr);
  }
  ScopedPdfObject obj;
  res_->lookupColorSpace(nameArg->getName(), &obj);
  // A name found in the resources wins over the built-in meaning of the same name, because the
  // name itself is parsed only when the lookup gives null.
  GfxColorSpace *cs = GfxColorSpace::parse(obj.isNull() ? nameArg : &obj);
  obj.free();
  // When parsing fails, the old space and its components stay in force, but the pattern has
  // already been dropped above.
  if (!cs) return;
  if (stroke) {
    state_->setStrokeColorSpace(cs);
    out_->updateStrokeColorSpace(state_);
    // Components left from the old space mean nothing in the new one, so the new space supplies
    // its own starting colour before the device is told.
    cs->defaultColor(&state_->strokeColor);
    out_->updateStrokeColor(state_);
  } else {
    state_->setFillColorSpace(cs);
    out_->updateFillColorSpace(state_);
    cs->defaultColor(&state_->fillColor);
    out_->updateFillColor(state_);
  }
}

void ContentInterpreter::opSetFillColor(PdfObject args[], int numArgs) {
  if (shapeOnlyGlyph_) return;
  // A wrong operand count is ignored before anything changes, so the pattern survives too: a
  // single 0.5 under DeviceRGB has no effect.
  if (numArgs != state_->fillColorSpace->componentCount()) return;
  state_->setFillPattern(nullptr);
  for (int i = 0; i < numArgs; ++i) state_->fillColor.c[i] = gfxDoubleToFixed(args[i].getNum());
  out_->updateFillColor(state_);
}

void ContentInterpreter::opSetStrokeColor(PdfObject args[], int numArgs) {
  if (shapeOnlyGlyph_) return;
  // Same rule as for filling, checked against the stroke space.
  if (numArgs != state_->strokeColorSpace->componentCount()) return;
  state_->setStrokePattern(nullptr);
  for (int i = 0; i < numArgs; ++i) state_->strokeColor.c[i] = gfxDoubleToFixed(args[i].getNum());
  out_->updateStrokeColor(state_);
}

void ContentInterpreter::opSetFillColorN(PdfObject args[], int numArgs) {
  setColorN(args, numArgs, false);
}

void ContentInterpreter::opSetStrokeColorN(PdfObject args[], int numArgs) {
  setColorN(args, numArgs, true);
}

// Names in component positions leave those components as they were.
void ContentInterpreter::setColorN(PdfObject args[], int numArgs, bool stroke) {
  if (shapeOnlyGlyph_) return;
  GfxColorSpace *cs = stroke ? state_->strokeColorSpace : state_->fillColorSpace;
  GfxFixedColor &color = stroke ? state_->strokeColor : state_->fillColor;
  if (cs->kind() != gfxCSPattern) {
    // Outside a Pattern space the count must match exactly, and it is checked before the pattern
    // is cleared.
    if (numArgs != cs->componentCount()) return;
    if (stroke) {
      state_->setStrokePattern(nullptr);
    } else {
      state_->setFillPattern(nullptr);
    }
    for (int i = 0; i < numArgs && i < gfxColorMaxComps; ++i) {
      if (args[i].isNum()) color.c[i] = gfxDoubleToFixed(args[i].getNum());
    }
    if (stroke) {
      out_->updateStrokeColor(state_);
    } else {
      out_->updateFillColor(state_);
    }
    return;
  }

  if (numArgs > 1) {
    // An uncoloured pattern's colour, in the underlying space.
    GfxColorSpace *under = static_cast<GfxPatternColorSpace *>(cs)->getUnder();
    // With 0.2 0.4 0.6 /P1 over an RGB underlying space, numArgs is 4, so three components are
    // stored and args[3] names the pattern. A mismatch returns before the pattern is looked up,
    // leaving colour and pattern unchanged.
    if (!under || numArgs - 1 != under->componentCount()) return;
    for (int i = 0; i < numArgs - 1 && i < gfxColorMaxComps; ++i) {
      if (args[i].isNum()) color.c[i] = gfxDoubleToFixed(args[i].getNum());
    }
    if (stroke) {
      out_->updateStrokeColor(state_);
    } else {
      out_->updateFillColor(state_);
    }
  }
  if (numArgs > 0 && args[numArgs - 1].isName()) {
    GfxPattern *pattern = res_->lookupPattern(args[numArgs - 1].getName());
    // An unknown name keeps the previous pattern, although a colour given with it has already been
    // stored.
    if (pattern) {
      if (stroke) {
        state_->setStrokePattern(pattern);
      } else {
        state_->setFillPattern(pattern);
      }
    }
  }
}
