// ExtGState, XObject and shading operators: the handlers that draw on named
// resources.
#include "content/ContentInterpreter.h"
#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "content/GraphicsState.h"
#include "content/ResourceScope.h"
#include "stream/Stream.h"

void ContentInterpreter::opSetExtGState(PdfObject args[], int) {
  applyExtGState(args[0].getName());
}

void ContentInterpreter::applyExtGState(const char *name) {
  ScopedPdfObject gs;
  if (!res_->lookupGState(name, &gs) || !gs.isDict()) {
    gs.free();
    return;
  }
  PdfDictionary *dict = gs.getDict();
  ScopedPdfObject obj;

  if (!dict->lookup("BM", &obj)->isNull()) {
    GfxBlendMode mode;
    if (GraphicsState::parseBlendMode(&obj, &mode)) {
      state_->blendMode = mode;
      out_->updateBlendMode(state_);
    }
  }
  obj.free();

  if (dict->lookup("ca", &obj)->isNum()) {
    state_->fillOpacity = obj.getNum();
    out_->updateFillOpacity(state_);
  }
  obj.free();
  if (dict->lookup("CA", &obj)->isNum()) {
    state_->strokeOpacity = obj.getNum();
    out_->updateStrokeOpacity(state_);
  }
  obj.free();

  // Without "op", "OP" sets both overprint flags.
  bool fillOverprintSet = false;
  if (dict->lookup("op", &obj)->isBool()) {
    state_->fillOverprint = obj.getBool();
    out_->updateFillOverprint(state_);
    fillOverprintSet = true;
  }
  obj.free();
  if (dict->lookup("OP", &obj)->isBool()) {
    state_->strokeOverprint = obj.getBool();
    out_->updateStrokeOverprint(state_);
    if (!fillOverprintSet) {
      state_->fillOverprint = obj.getBool();
      out_->updateFillOverprint(state_);
    }
  }
  obj.free();

  if (dict->lookup("SA", &obj)->isBool()) {
    state_->strokeAdjust = obj.getBool();
    out_->updateStrokeAdjust(state_);
  }
  obj.free();

  if (dict->lookup("TR2", &obj)->isNull()) {
    obj.free();
    dict->lookup("TR", &obj);
  }
  applyTransfer(&obj);
  obj.free();

  if (!dict->lookup("SMask", &obj)->isNull()) applySoftMask(&obj);
  obj.free();

  gs.free();
}

void ContentInterpreter::applyTransfer(PdfObject *obj) {
  Function *funcs[4] = {nullptr, nullptr, nullptr, nullptr};
  if (obj->isName("Default") || obj->isName("Identity")) {
    state_->setTransfer(funcs);
    out_->updateTransfer(state_);
  } else if (obj->isArray()) {
    if (obj->arrayGetLength() != 4) return;
    for (int i = 0; i < 4; ++i) {
      ScopedPdfObject elem;
      obj->arrayGet(i, &elem);
      funcs[i] = Function::createFromObject(&elem);
      elem.free();
      if (!funcs[i]) {
        for (int j = 0; j < i; ++j) delete funcs[j];
        return;
      }
    }
    state_->setTransfer(funcs);
    out_->updateTransfer(state_);
  } else if (obj->isName() || obj->isDict() || obj->isStream()) {
    funcs[0] = Function::createFromObject(obj);
    if (!funcs[0]) return;
    state_->setTransfer(funcs);
    out_->updateTransfer(state_);
  }
}

void ContentInterpreter::applySoftMask(PdfObject *obj) {
  if (obj->isName("None")) {
    out_->clearSoftMask(state_);
    return;
  }
  if (!obj->isDict()) return;
  PdfDictionary *dict = obj->getDict();
  ScopedPdfObject tmp;

  bool alpha = dict->lookup("S", &tmp)->isName("Alpha");
  tmp.free();

  // A transfer function must map one value to one value.
  Function *transferFunc = nullptr;
  if (!dict->lookup("TR", &tmp)->isNull()) {
    transferFunc = Function::createFromObject(&tmp);
    if (transferFunc && (transferFunc->getInputSize() != 1 || transferFunc->getOutputSize() != 1)) {
      delete transferFunc;
      transferFunc = nullptr;
    }
  }
  tmp.free();

  GfxFixedColor backdrop = {};
  bool haveBackdrop = false;
  if (dict->lookup("BC", &tmp)->isArray()) {
    haveBackdrop = true;
    for (int i = 0; i < gfxColorMaxComps && i < tmp.arrayGetLength(); ++i) {
      ScopedPdfObject elem;
      if (tmp.arrayGet(i, &elem)->isNum()) backdrop.c[i] = gfxDoubleToFixed(elem.getNum());
      elem.free();
    }
  }
  tmp.free();

  ScopedPdfObject group;
  ScopedPdfObject groupDict;
  bool ok = dict->lookup("G", &group)->isStream() && group.getStream()->getDictionary();
  if (ok) ok = group.getStream()->getDictionary()->lookup("Group", &groupDict)->isDict();
  if (ok) {
    GfxColorSpace *blendingColorSpace = nullptr;
    if (!groupDict.dictLookup("CS", &tmp)->isNull())
      blendingColorSpace = GfxColorSpace::parse(&tmp);
    tmp.free();
    bool isolated = groupDict.dictLookup("I", &tmp)->isBool() && tmp.getBool();
    tmp.free();
    bool knockout = groupDict.dictLookup("K", &tmp)->isBool() && tmp.getBool();
    tmp.free();
    if (!haveBackdrop && blendingColorSpace) blendingColorSpace->defaultColor(&backdrop);
    PdfObject groupRef;
    dict->lookupNF("G", &groupRef);
    drawSoftMask(&group, alpha, blendingColorSpace, isolated, knockout, transferFunc, &backdrop,
                 &groupRef);
    groupRef.free();
  }
  delete transferFunc;
  groupDict.free();
  group.free();
}

void ContentInterpreter::opXObject(PdfObject args[], int) {
  drawXObject(args[0].getName());
}

void ContentInterpreter::drawXObject(const char *name) {
  ScopedPdfObject obj;
  if (!res_->lookupXObject(name, &obj) || !obj.isStream()) {
    obj.free();
    return;
  }
  PdfDictionary *dict = obj.getStream()->getDictionary();
  if (!dict) {
    obj.free();
    return;
  }
  // An image or form marked as optional content that is hidden is skipped.
  ScopedPdfObject oc;
  if (!dict->lookupNF("OC", &oc)->isNull() && ocContentHidden(&oc)) {
    obj.free();
    return;
  }
  ScopedPdfObject opi;
  dict->lookup("OPI", &opi);
  if (opi.isDict()) out_->beginOpi(state_, opi.getDict());

  ScopedPdfObject subtype;
  dict->lookup("Subtype", &subtype);
  if (subtype.isName("Image")) {
    if (out_->needsNonText()) {
      ScopedPdfObject ref;
      res_->lookupXObjectNF(name, &ref);
      drawImage(&ref, obj.getStream(), false, false);
      ref.free();
    }
  } else if (subtype.isName("Form")) {
    ScopedPdfObject ref;
    res_->lookupXObjectNF(name, &ref);
    if (!out_->wantsDrawForm() || !ref.isRef() ||
        !out_->drawForm(state_, ref.getRefNum(), ref.getRefGen())) {
      drawFormXObject(&ref, &obj);
    }
    ref.free();
  } else if (subtype.isName("PS")) {
    ScopedPdfObject level1;
    dict->lookup("Level1", &level1);
    out_->drawPostScriptXObject(obj.getStream(), level1.isStream() ? level1.getStream() : nullptr);
    level1.free();
  }
  subtype.free();

  if (opi.isDict()) out_->endOpi(state_, opi.getDict());
  opi.free();
  obj.free();
}
