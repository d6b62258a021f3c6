// Resources defined once in the document setup: form XObjects as
// procedures "f_<num>_<gen>", written in form space and run under the
// matrix of each use, and image samples as arrays of strings
// "ImData_<num>_<gen>" that procedures (glyphs, pattern cells, forms) read
// as often as they run.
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
// Converted image samples kept in the printer's memory for one image.
constexpr long long kMaxArrayBytes = 8 << 20;
// Strings of one data array (an array holds at most 65535 elements).
constexpr size_t kMaxArrayStrings = 65000;
// A string is closed after the first whole group past this length.
constexpr size_t kStringChars = 225;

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

// Encoded image data cut into strings: RunLengthDecode runs (optional),
// then ASCII base-85 or hexadecimal digits, whole groups per string.
class ArrayEncoder {
 public:
  ArrayEncoder(bool runLength, bool hex) : runLength_(runLength), hex_(hex) {
    strings_.emplace_back();
  }

  void put(const uint8_t *bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (runLength_) {
        runByte(bytes[i]);
      } else {
        codeByte(bytes[i]);
      }
    }
  }

  // Ends the data: the last run and its end-of-data byte, the last partial
  // base-85 group.
  std::vector<std::string> &finish() {
    if (runLength_) {
      flushRun();
      codeByte(128);
    }
    if (!hex_ && groupLen_ > 0) {
      uint32_t word = 0;
      for (int k = 0; k < 4; ++k) word = (word << 8) | (k < groupLen_ ? group_[k] : 0);
      char digits[5];
      for (int k = 4; k >= 0; --k) {
        digits[k] = static_cast<char>('!' + word % 85);
        word /= 85;
      }
      addGroup(std::string(digits, static_cast<size_t>(groupLen_ + 1)));
      groupLen_ = 0;
    }
    return strings_;
  }

  bool tooLarge() const { return strings_.size() > kMaxArrayStrings; }

 private:
  // PostScript run-length runs: a literal run of up to 128 bytes, or a
  // repeat of 2 to 128 copies of one byte.
  void runByte(uint8_t b) {
    run_.push_back(b);
    size_t n = run_.size();
    // Three equal bytes at the end of a literal start a repeat.
    if (!repeating_ && n >= 3 && run_[n - 1] == run_[n - 2] && run_[n - 2] == run_[n - 3]) {
      if (n > 3) {
        std::vector<uint8_t> literal(run_.begin(), run_.end() - 3);
        emitLiteral(literal);
      }
      run_.assign(3, b);
      repeating_ = true;
    } else if (repeating_ && b != run_.front()) {
      run_.pop_back();
      emitRepeat(run_.front(), run_.size());
      run_.assign(1, b);
      repeating_ = false;
    }
    if (run_.size() == 128) flushRun();
  }
  void flushRun() {
    if (run_.empty()) return;
    if (repeating_) {
      emitRepeat(run_.front(), run_.size());
    } else {
      emitLiteral(run_);
    }
    run_.clear();
    repeating_ = false;
  }
  void emitLiteral(const std::vector<uint8_t> &bytes) {
    codeByte(static_cast<uint8_t>(bytes.size() - 1));
    for (uint8_t b : bytes) codeByte(b);
  }
  void emitRepeat(uint8_t b, size_t count) {
    codeByte(static_cast<uint8_t>(257 - count));
    codeByte(b);
  }

  void codeByte(uint8_t b) {
    if (hex_) {
      static const char kDigits[] = "0123456789abcdef";
      addGroup(std::string{kDigits[b >> 4], kDigits[b & 15]});
      return;
    }
    group_[groupLen_++] = b;
    if (groupLen_ < 4) return;
    groupLen_ = 0;
    uint32_t word =
        (static_cast<uint32_t>(group_[0]) << 24) | (group_[1] << 16) | (group_[2] << 8) | group_[3];
    if (word == 0) {
      addGroup("z");
      return;
    }
    char digits[5];
    for (int k = 4; k >= 0; --k) {
      digits[k] = static_cast<char>('!' + word % 85);
      word /= 85;
    }
    addGroup(std::string(digits, 5));
  }
  void addGroup(const std::string &group) {
    strings_.back() += group;
    if (strings_.back().size() > kStringChars) strings_.emplace_back();
  }

  bool runLength_, hex_;
  std::vector<uint8_t> run_;
  bool repeating_ = false;
  uint8_t group_[4] = {};
  int groupLen_ = 0;
  std::vector<std::string> strings_;
};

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

  const double box[4] = {0, 0, 1, 1};
  {
    GraphicsState initial(72, 72, box, 0, false);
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
  {
    ScopedPdfObject ref;
    ref.initRef(num, gen);
    MatrixMark mark = beginSubContent();
    {
      ContentInterpreter sub(xref_, this, resources.isDict() ? resources.getDict() : nullptr, box,
                             bbox, nullptr, nullptr);
      sub.drawContent(form, false, &ref);
    }
    endSubContent(mark);
  }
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
  if (formUse_) noteFormUse(state, use.uses);
  write("q f_" + std::to_string(num) + "_" + std::to_string(gen) + " Q\n");
  return true;
}

void PSOutputDev::setupImage(PdfRef ref, PdfObject *image) {
  auto key = std::make_pair(ref.num, ref.gen);
  if (!imageIds_.insert(key).second || !resourceRoom()) return;
  PdfDictionary *dict = image->isStream() ? image->getStream()->getDictionary() : nullptr;
  if (!dict) return;
  ImageArray info;
  ScopedPdfObject obj;
  if (!dict->lookup("Width", &obj)->isInt()) return;
  info.width = obj.getInt();
  obj.free();
  if (!dict->lookup("Height", &obj)->isInt()) return;
  info.height = obj.getInt();
  obj.free();
  info.mask = dict->lookup("ImageMask", &obj)->isBool() && obj.getBool();
  obj.free();
  if (info.width < 1 || info.height < 1 || info.width > 1 << 15 || info.height > 1 << 15) return;

  std::unique_ptr<ImageColorDecoder> colorMap;
  long long rowBytes;
  if (info.mask) {
    info.nComps = info.bits = 1;
    rowBytes = (info.width + 7) / 8;
  } else {
    if (!dict->lookup("BitsPerComponent", &obj)->isInt()) return;
    info.bits = obj.getInt();
    obj.free();
    dict->lookup("ColorSpace", &obj);
    GfxColorSpace *space = obj.isNull() ? nullptr : GfxColorSpace::parse(&obj);
    obj.free();
    if (!space) return;
    dict->lookup("Decode", &obj);
    colorMap.reset(new ImageColorDecoder(info.bits, &obj, space));
    obj.free();
    if (!colorMap->isOk()) return;
    info.nComps = colorMap->getNumPixelComps();
    if (info.nComps < 1 || info.nComps > gfxColorMaxComps) return;
    rowBytes = static_cast<long long>(info.width) * imageOutComps();
  }
  if (rowBytes * info.height > kMaxArrayBytes) return;

  bool level1 = level_ <= psLevel1Sep;
  EngineSettings *settings = globalEngineSettings.load();
  bool hex = level1 || (settings && settings->getPSASCIIHex());
  ArrayEncoder encoder(!level1, hex);
  Stream *str = image->getStream();
  {
    std::unique_ptr<ImageRowReader> reader(
        new ImageRowReader(str, info.width, info.nComps, info.mask ? 1 : info.bits));
    reader->reset();
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes));
    for (int y = 0; y < info.height && !encoder.tooLarge(); ++y) {
      uint8_t *row = reader->readRow();
      if (info.mask) {
        packMaskRow(row, info.width, out.data());
      } else {
        convertImageRow(row, info.width, colorMap.get(), imageOutComps(), out.data());
      }
      encoder.put(out.data(), out.size());
    }
  }
  str->close();
  std::vector<std::string> &strings = encoder.finish();
  if (encoder.tooLarge()) return;

  std::string name = "ImData_" + std::to_string(ref.num) + "_" + std::to_string(ref.gen);
  size_t count = strings.size() + (level1 ? 0 : 1);
  std::string out = std::to_string(count) + " array dup /" + name + " exch def\n";
  const char *open = hex ? " <" : " <~";
  const char *close = hex ? "> put\n" : "~> put\n";
  for (size_t i = 0; i < strings.size(); ++i) {
    out += "dup " + std::to_string(i) + open + strings[i] + close;
    if (out.size() > 60000) {
      write(out);
      out.clear();
    }
  }
  out += level1 ? "pop\n" : std::to_string(strings.size()) + " <> put\n";
  write(out);
  info.runLength = !level1;
  imageArrays_[key] = info;
  ++resourcesDefined_;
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

bool PSOutputDev::hasImageArray(PdfObject *ref) const {
  return ref && ref->isRef() && dataArrayMode() &&
         imageArrays_.count(std::make_pair(ref->getRefNum(), ref->getRefGen())) != 0;
}

bool PSOutputDev::imageArraySource(PdfObject *ref, int width, int height, int nComps, int bits,
                                   bool mask, std::string *source) {
  if (!ref || !ref->isRef() || !dataArrayMode()) return false;
  auto it = imageArrays_.find(std::make_pair(ref->getRefNum(), ref->getRefGen()));
  if (it == imageArrays_.end()) return false;
  const ImageArray &info = it->second;
  if (info.mask != mask || info.width != width || info.height != height ||
      (!mask && (info.nComps != nComps || info.bits != bits))) {
    return false;
  }
  // The array and the index of its next string lie under the operands;
  // the procedure hands out one string a call.
  write("ImData_" + std::to_string(ref->getRefNum()) + "_" + std::to_string(ref->getRefGen()) +
        " 0\n");
  *source = "{ 2 copy get 3 1 roll 1 add 3 -1 roll }";
  if (info.runLength) *source += " /RunLengthDecode filter";
  return true;
}
