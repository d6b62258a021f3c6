// Resources defined once in the document setup: form XObjects as
// procedures "f_<num>_<gen>", written in form space and run under the
// matrix of each use.  The image data arrays "ImData_<num>_<gen>" are
// written by PSOutputDevImage.cc.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "content/ContentInterpreter.h"
#include "content/GfxColorSpace.h"
#include "content/GraphicsState.h"
#include "content/ImageColorDecoder.h"
#include "pdf/PdfObject.h"
#include "postscript/PSOutputDev.h"
#include "stream/ImageRowReader.h"
#include "stream/Stream.h"

namespace {

// A form procedure larger than this is drawn where it is used instead.
constexpr size_t kMaxFormBytes = 4 << 20;
// The interpreter's limit on the elements of one procedure, with room to
// spare.
constexpr long kMaxProcElements = 60000;
// The elements of a procedure body at its own level: names, numbers,
// strings and nested procedures count one each.
long procElements(const std::string &body) {
  long count = 0;
  int depth = 0;
  size_t i = 0, n = body.size();
  auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; };
  auto delimiter = [&space](char c) {
    return space(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' ||
           c == '{' || c == '}' || c == '/' || c == '%';
  };
  while (i < n) {
    char c = body[i];
    if (space(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && body[i] != '\n' && body[i] != '\r') ++i;
    } else if (c == '{') {
      if (depth++ == 0) ++count;
      ++i;
    } else if (c == '}') {
      if (depth > 0) --depth;
      ++i;
    } else {
      if (depth == 0) ++count;
      if (c == '(') {
        int level = 0;
        for (; i < n; ++i) {
          if (body[i] == '\\') {
            ++i;
          } else if (body[i] == '(') {
            ++level;
          } else if (body[i] == ')' && --level == 0) {
            ++i;
            break;
          }
        }
      } else if (c == '<' && i + 1 < n && body[i + 1] == '~') {
        size_t end = body.find("~>", i + 2);
        i = end == std::string::npos ? n : end + 2;
      } else if (c == '<' && i + 1 < n && body[i + 1] != '<') {
        size_t end = body.find('>', i + 1);
        i = end == std::string::npos ? n : end + 1;
      } else if (c == '<' || c == '>') {
        i += i + 1 < n && body[i + 1] == c ? 2 : 1;
      } else if (c == '[' || c == ']' || c == ')') {
        ++i;
      } else {
        ++i;
        if (c == '/' && i < n && body[i] == '/') ++i;
        while (i < n && !delimiter(body[i])) ++i;
      }
    }
  }
  return count;
}

bool readNumbers(PdfDictionary *dict, const char *key, double *out, int count) {
  ScopedPdfObject array;
  if (!dict->lookup(key, &array)->isArray() || array.arrayGetLength() < count) return false;
  for (int i = 0; i < count; ++i) {
    ScopedPdfObject item;
    if (!array.arrayGet(i, &item)->isNum()) return false;
    out[i] = item.getNum();
  }
  return true;
}

}  // namespace

bool PSOutputDev::dataArrayMode() const {
  return mode_ == psModeForm || preload_ || capture_ != nullptr || type3Scan_ > 0;
}

std::string PSOutputDev::FormUse::fillOf(PSOutputDev *dev, GraphicsState *state) {
  return dev->colorLine(state, true, false) + "/" +
         std::to_string(reinterpret_cast<uintptr_t>(state->fillPattern));
}

std::string PSOutputDev::FormUse::strokeOf(PSOutputDev *dev, GraphicsState *state) {
  return dev->colorLine(state, false, false) + "/" +
         std::to_string(reinterpret_cast<uintptr_t>(state->strokePattern));
}

std::string PSOutputDev::FormUse::lineOf(GraphicsState *state) {
  std::string s = num(state->lineWidth) + " " + std::to_string(state->lineCap) + " " +
                  std::to_string(state->lineJoin) + " " + num(state->miterLimit) + " [";
  for (int i = 0; state->lineDash && i < state->lineDashLength && i < 64; ++i) {
    s += num(state->lineDash[i]) + " ";
  }
  return s + "] " + num(state->lineDashStart);
}

std::string PSOutputDev::FormUse::textOf(GraphicsState *state) {
  return num(state->charSpacing) + " " + num(state->wordSpacing) + " " + num(state->horizScaling) +
         " " + num(state->leading) + " " + num(state->rise) + " " +
         std::to_string(state->renderMode);
}

void PSOutputDev::noteFormUse(GraphicsState *state, int what) {
  for (FormUse *use = formUse_; use; use = use->outer) {
    // A value the content has not changed is the one the form inherits:
    // the form then depends on it.
    if ((what & FormUse::kFill) && !(use->uses & FormUse::kFill) &&
        FormUse::fillOf(this, state) == use->fill) {
      use->uses |= FormUse::kFill;
    }
    if ((what & FormUse::kStroke) && !(use->uses & FormUse::kStroke) &&
        FormUse::strokeOf(this, state) == use->stroke) {
      use->uses |= FormUse::kStroke;
    }
    if ((what & FormUse::kLine) && !(use->uses & FormUse::kLine) &&
        FormUse::lineOf(state) == use->line) {
      use->uses |= FormUse::kLine;
    }
    if (what & FormUse::kText) {
      // Text shown in an inherited font cannot be written ahead.
      if (!state->font) use->failed = true;
      if (!(use->uses & FormUse::kText) && FormUse::textOf(state) == use->text) {
        use->uses |= FormUse::kText;
      }
    }
    // The state seen by an enclosing form is the inner form's only where
    // the inner one inherits it; stop at the first level.
    break;
  }
}

void PSOutputDev::setupForm(int num, int gen, PdfObject *form) {
  auto key = std::make_pair(num, gen);
  if (forms_.count(key) || capture_) return;
  FormUse &use = forms_[key];
  if (!resourceRoom()) return;
  PdfDictionary *dict = form->isStream() ? form->getStream()->getDictionary() : nullptr;
  double bbox[4], matrix[6] = {1, 0, 0, 1, 0, 0};
  // A form without a box is never defined: its uses draw it in place.
  if (!dict || !readNumbers(dict, "BBox", bbox, 4)) return;
  if (bbox[0] > bbox[2]) std::swap(bbox[0], bbox[2]);
  if (bbox[1] > bbox[3]) std::swap(bbox[1], bbox[3]);
  if (!readNumbers(dict, "Matrix", matrix, 6)) {
    for (int i = 0; i < 6; ++i) matrix[i] = i == 0 || i == 3 ? 1 : 0;
  }
  ScopedPdfObject resources;
  dict->lookup("Resources", &resources);

  {
    const double unit[4] = {0, 0, 1, 1};
    GraphicsState initial(72, 72, unit, 0, false);
    use.fill = FormUse::fillOf(this, &initial);
    use.stroke = FormUse::strokeOf(this, &initial);
    use.line = FormUse::lineOf(&initial);
    use.text = FormUse::textOf(&initial);
  }
  Capture outer = saveCapture();
  std::string body;
  capture_ = &body;
  captureFailed_ = false;
  captureColor_ = true;
  captureCached_ = false;
  captureHasWidth_ = true;
  use.outer = formUse_;
  formUse_ = &use;
  use.tileShows = countingProcedureShows([&] {
    ScopedPdfObject ref;
    ref.initRef(num, gen);
    // The form's box is the sub-page and its clip, so patterns and
    // shadings in the form see the form's extent; the procedure's paths are
    // in form space.
    MatrixMark mark = beginSubContent(bbox);
    {
      ContentInterpreter sub(xref_, this, resources.isDict() ? resources.getDict() : nullptr, bbox,
                             bbox, nullptr, nullptr);
      sub.drawContent(form, false, &ref);
    }
    endSubContent(mark);
  });
  formUse_ = use.outer;
  use.outer = nullptr;
  bool failed = captureFailed_ || use.failed;
  restoreCapture(outer);
  if (failed || body.size() > kMaxFormBytes || procElements(body) > kMaxProcElements) return;

  std::string name = "f_" + std::to_string(num) + "_" + std::to_string(gen);
  write("/" + name + " {\nq\n");
  writeMatrix(matrix);
  write(" concat\n");
  write(body);
  write("Q\n} def\n");
  use.defined = true;
  ++resourcesDefined_;
}

bool PSOutputDev::drawForm(GraphicsState *state, int num, int gen) {
  auto it = forms_.find(std::make_pair(num, gen));
  if (it == forms_.end() || !it->second.defined) return false;
  const FormUse &use = it->second;
  // The procedure sets its own colours: it cannot show a glyph's or an
  // uncoloured cell's.
  if (uncolouredCell_ || (capture_ && !captureColor_)) return false;
  // What the form inherits must be what it was written with.
  if (((use.uses & FormUse::kFill) && FormUse::fillOf(this, state) != use.fill) ||
      ((use.uses & FormUse::kStroke) && FormUse::strokeOf(this, state) != use.stroke) ||
      ((use.uses & FormUse::kLine) && FormUse::lineOf(state) != use.line) ||
      ((use.uses & FormUse::kText) && FormUse::textOf(state) != use.text)) {
    return false;
  }
  // The tiles the procedure shows count at each use: past the page's cap
  // the form is drawn in place, where its patterns are drawn cell by cell.
  if (use.tileShows > 0 && !spendTileShows(use.tileShows)) return false;
  if (formUse_) noteFormUse(state, use.uses);
  write("q f_" + std::to_string(num) + "_" + std::to_string(gen) + " Q\n");
  return true;
}

void PSOutputDev::countResources(PdfDictionary *resDict, int depth, bool arrays,
                                 ResourceCount *count) {
  if (!resDict || depth > kMaxScanDepth) return;
  // The resources of Type 3 fonts are read in data-array mode.
  ScopedPdfObject fontDict;
  if (resDict->lookup("Font", &fontDict)->isDict()) {
    PdfDictionary *fonts = fontDict.getDict();
    for (int i = 0; i < fonts->getLength(); ++i) {
      ScopedPdfObject ref, font, subtype, res;
      fonts->getValNF(i, &ref);
      if (ref.isRef() && !count->fonts.insert({ref.getRefNum(), ref.getRefGen()}).second) continue;
      if (!ref.fetch(xref_, &font)->isDict()) continue;
      if (font.getDict()->lookup("Subtype", &subtype)->isName("Type3") &&
          font.getDict()->lookup("Resources", &res)->isDict()) {
        countResources(res.getDict(), depth + 1, true, count);
      }
    }
  }
  for (const char *kind : {"XObject", "Pattern"}) {
    ScopedPdfObject dict;
    if (!resDict->lookup(kind, &dict)->isDict()) continue;
    bool pattern = kind[0] == 'P';
    bool inArrays = arrays || pattern;
    PdfDictionary *entries = dict.getDict();
    for (int i = 0; i < entries->getLength(); ++i) {
      ScopedPdfObject ref, obj, res, subtype;
      entries->getValNF(i, &ref);
      if (ref.isRef() && !(inArrays ? count->scannedArrays : count->scanned)
                              .insert({ref.getRefNum(), ref.getRefGen()})
                              .second) {
        continue;
      }
      ref.fetch(xref_, &obj);
      PdfDictionary *objDict = obj.isStream() ? obj.getStream()->getDictionary()
                               : obj.isDict() ? obj.getDict()
                                              : nullptr;
      if (!objDict) continue;
      if (objDict->lookup("Resources", &res)->isDict()) {
        countResources(res.getDict(), depth + 1, inArrays, count);
      }
      if (pattern || !ref.isRef() || !obj.isStream()) continue;
      objDict->lookup("Subtype", &subtype);
      if ((subtype.isName("Image") && inArrays) || (subtype.isName("Form") && preload_)) {
        count->defined.insert({ref.getRefNum(), ref.getRefGen()});
      }
    }
  }
}
