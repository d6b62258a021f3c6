// ExtGState, XObject and shading operators: the handlers that draw on named
// resources.
#include <utility>

#include "content/ContentInterpreter.h"
#include "content/Function.h"
#include "content/GfxColorSpace.h"
#include "content/GraphicsState.h"
#include "content/ResourceScope.h"
#include "font/GfxFont.h"
#include "stream/Stream.h"
#include "util/SharedRef.h"

void ContentInterpreter::opSetExtGState(PdfObject args[], int) {
  applyExtGState(args[0].getName());
}

// Applies one named graphics-state dictionary key by key. Each entry found with a usable kind is
// stored in the state and the device told straight after, so the two stay in step; an absent or
// unusable entry leaves the current value alone. A name that does not lead to a dictionary changes
// nothing.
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
    // A blend mode that cannot be parsed keeps the one already set, and the device hears nothing.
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
  // This key has to be read before "OP", because fillOverprintSet decides whether "OP" may also
  // write the fill flag. With op false and OP true, fill ends false and stroke true; with OP true
  // alone, both end true.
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

  // TR2 wins over TR, which is looked up only when TR2 is null. With neither present obj stays
  // null, matches no branch of applyTransfer, and the current transfer is kept.
  if (dict->lookup("TR2", &obj)->isNull()) {
    obj.free();
    dict->lookup("TR", &obj);
  }
  applyTransfer(&obj);
  obj.free();

  // An absent SMask keeps the mask in force; removing it takes the explicit name None, handled in
  // applySoftMask.
  if (!dict->lookup("SMask", &obj)->isNull()) applySoftMask(&obj);
  obj.free();

  applyExtGStateLineKeys(dict);
  if (dict->lookup("Font", &obj)->isArray()) applyExtGStateFont(&obj);
  obj.free();

  gs.free();
}

// LW, LC, LJ, ML and D take the operands that w, J, j, M and d take, with
// the same kinds: a value of another kind is ignored.
void ContentInterpreter::applyExtGStateLineKeys(PdfDictionary *dict) {
  ScopedPdfObject obj;
  if (dict->lookup("LW", &obj)->isNum()) {
    state_->lineWidth = obj.getNum();
    out_->updateLineWidth(state_);
  }
  obj.free();
  if (dict->lookup("LC", &obj)->isInt()) {
    state_->lineCap = obj.getInt();
    out_->updateLineCap(state_);
  }
  obj.free();
  if (dict->lookup("LJ", &obj)->isInt()) {
    state_->lineJoin = obj.getInt();
    out_->updateLineJoin(state_);
  }
  obj.free();
  if (dict->lookup("ML", &obj)->isNum()) {
    state_->miterLimit = obj.getNum();
    out_->updateMiterLimit(state_);
  }
  obj.free();
  // The entry nests the dash array beside its phase: [[3 2] 1] calls setDash with the lengths 3
  // and 2 and the phase 1, just as "[3 2] 1 d" would.
  if (dict->lookup("D", &obj)->isArray() && obj.arrayGetLength() == 2) {
    ScopedPdfObject array, phase;
    obj.arrayGet(0, &array);
    obj.arrayGet(1, &phase);
    if (array.isArray() && phase.isNum()) setDash(&array, phase.getNum());
    phase.free();
    array.free();
  }
  obj.free();
}

// "Font" is [font-dictionary size], as Tf sets them; the font is made (or
// found in the document's cache) from the reference and held by the
// interpreter.
void ContentInterpreter::applyExtGStateFont(PdfObject *obj) {
  if (obj->arrayGetLength() != 2) return;
  ScopedPdfObject ref, size, fontObj;
  // Fetched unresolved, since the object and generation numbers identify the font both in
  // extGStateFonts_ and in the document's cache. A font dictionary written directly in the array
  // has no such identity and is ignored.
  obj->arrayGetNF(0, &ref);
  obj->arrayGet(1, &size);
  if (!ref.isRef() || !size.isNum()) {
    size.free();
    ref.free();
    return;
  }
  PdfRef id = ref.getRef();
  GfxFont *font = nullptr;
  // A font this interpreter already holds is reused, so setting the same state repeatedly neither
  // asks the cache again nor lengthens the list.
  for (const SharedRef<GfxFont> &held : extGStateFonts_) {
    if (held->getID().num == id.num && held->getID().gen == id.gen) font = held.get();
  }
  if (!font) {
    GfxFontCache *cache = xref_ ? GfxFontCache::of(xref_) : nullptr;
    SharedRef<GfxFont> found;
    if (cache) found = SharedRef<GfxFont>::adopt(cache->find(id, "GSFont"));
    if (!found && ref.fetch(xref_, &fontObj)->isDict()) {
      SharedRef<GfxFont> made =
          SharedRef<GfxFont>::adopt(GfxFont::makeFont(xref_, "GSFont", id, fontObj.getDict()));
      // A font that fails to load is neither cached nor held: the state keeps its former font and
      // size, and a later use of the same entry tries again.
      if (made->isOk()) {
        if (cache) cache->add(made.get());
        found = std::move(made);
      }
    }
    fontObj.free();
    if (found) {
      font = found.get();
      // state_->font is a plain pointer, so the reference moved into this list is what the
      // interpreter keeps the font alive with. The pointer in font is taken before the move, which
      // empties found.
      extGStateFonts_.push_back(std::move(found));
    }
  }
  if (font) {
    state_->font = font;
    state_->fontSize = size.getNum();
    fontChanged_ = true;
  }
  size.free();
  ref.free();
}

// Sets the transfer functions from a name, a single function or an array of four. The state is
// touched only once every function needed has been made, so a failure leaves the old transfer
// whole.
void ContentInterpreter::applyTransfer(PdfObject *obj) {
  Function *funcs[4] = {nullptr, nullptr, nullptr, nullptr};
  if (obj->isName("Default") || obj->isName("Identity")) {
    // Four null entries stand for no transfer function at all.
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
        // When element i fails, the ones before it belong to nobody yet: a failure at i = 2
        // deletes funcs[0] and funcs[1].
        for (int j = 0; j < i; ++j) delete funcs[j];
        return;
      }
    }
    state_->setTransfer(funcs);
    out_->updateTransfer(state_);
  } else if (obj->isName() || obj->isDict() || obj->isStream()) {
    // A single function goes into the first slot and the other three stay null.
    funcs[0] = Function::createFromObject(obj);
    if (!funcs[0]) return;
    state_->setTransfer(funcs);
    out_->updateTransfer(state_);
  }
}

// Reads the mask's settings, then has drawSoftMask render its group. A value that is neither None
// nor a dictionary, or a G without a usable group dictionary, leaves the current mask as it is.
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
    // A function of the wrong shape is dropped, and the mask is then drawn without one.
    if (transferFunc && (transferFunc->getInputSize() != 1 || transferFunc->getOutputSize() != 1)) {
      delete transferFunc;
      transferFunc = nullptr;
    }
  }
  tmp.free();

  GfxFixedColor backdrop = {};
  bool haveBackdrop = false;
  if (dict->lookup("BC", &tmp)->isArray()) {
    // Even an empty BC array counts as given, so the colour space's default is not used;
    // components that are missing or not numbers stay 0.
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
    // Without BC the backdrop is the initial colour of the group's colour space, or all zeros when
    // there is none.
    if (!haveBackdrop && blendingColorSpace) blendingColorSpace->defaultColor(&backdrop);
    PdfObject groupRef;
    dict->lookupNF("G", &groupRef);
    drawSoftMask(&group, alpha, blendingColorSpace, isolated, knockout, transferFunc, &backdrop,
                 &groupRef);
    groupRef.free();
  }
  // The function is still owned here after drawSoftMask and is deleted whether or not a group was
  // drawn.
  delete transferFunc;
  groupDict.free();
  group.free();
}

void ContentInterpreter::opXObject(PdfObject args[], int) {
  drawXObject(args[0].getName());
}

// Looks the name up and dispatches on Subtype; an unknown subtype draws nothing.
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
  // beginOpi and endOpi must stay paired, so nothing between them may return early. The checks
  // that can return all come before this point.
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
    // The device may take over a form, but only one with an object number to name it by. If it
    // does not want forms or drawForm returns false, the form's content is interpreted here.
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
