// The PostScript device's fonts and text: every font a page may use is
// defined once in the document setup (an embedded program converted or
// copied into the output, or one of the printer's standard fonts re-encoded
// and scaled), and each string is written glyph by glyph at the positions
// the interpreter computed.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "config/DisplayFontParam.h"
#include "config/EngineSettings.h"
#include "content/GfxFixedColor.h"
#include "content/GraphicsState.h"
#include "font/BuiltinFontTables.h"
#include "font/FoFiTrueType.h"
#include "font/FoFiType1.h"
#include "font/FoFiType1C.h"
#include "font/Gfx8BitFont.h"
#include "font/GfxCIDFont.h"
#include "font/GfxFont.h"
#include "font/ToUnicodeMap.h"
#include "pdf/CrossRefTable.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "postscript/PSOutputDev.h"
#include "stream/Stream.h"
#include "util/GMem.h"
#include "util/GString.h"
#include "util/SharedRef.h"

namespace {

// The line that ends a guarded font program; programs holding it are not
// written.
const char kFontEnd[] = "%TaviEndFont";

const char *const kStandardFonts[] = {
    "Courier",          "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Symbol",           "Times-Roman",    "Times-Bold",        "Times-Italic",
    "Times-BoldItalic", "ZapfDingbats"};

struct GMemDeleter {
  void operator()(void *p) const { gFree(p); }
};

std::string refName(PdfRef id) {
  return "F" + std::to_string(id.num) + "_" + std::to_string(id.gen);
}

}  // namespace

void PSOutputDev::fontOutput(void *stream, const char *bytes, int length) {
  if (length > 0) static_cast<std::string *>(stream)->append(bytes, static_cast<size_t>(length));
}

std::string PSOutputDev::uniqueName(const std::string &base) {
  std::string name = base;
  for (int n = 0; fontNames_.count(name); ++n) name = base + "_" + std::to_string(n);
  fontNames_.insert(name);
  return name;
}

void PSOutputDev::beginFontResource(const std::string &name) {
  write("%%BeginResource: font " + name + "\n");
  suppliedFonts_ += name + "\n";
}

void PSOutputDev::endFontResource() {
  write("%%EndResource\n");
}

// The program's text inside a font resource, between the procedures that
// drop what it leaves on the stacks.  From Level 2 on it runs as a sub-file
// under "stopped", so a damaged program leaves no error behind either.
static std::string guardedProgram(const std::string &program, bool guarded) {
  if (!guarded) {
    return "_fb\n" + program + (program.empty() || program.back() == '\n' ? "" : "\n") + "_fe\n";
  }
  std::string out = "_fx\n" + program;
  if (!program.empty() && program.back() != '\n') out += '\n';
  out += kFontEnd;
  out += '\n';
  return out;
}

// The Type 1 program of a font file stream: clear text as it stands, the
// encrypted part as hexadecimal, then the zeros and "cleartomark".  False
// when the stream's lengths are missing.
static bool type1Program(Stream *str, PdfDictionary *dict, std::string *out) {
  ScopedPdfObject l1, l2, l3;
  if (!dict || !dict->lookup("Length1", &l1)->isInt() || !dict->lookup("Length2", &l2)->isInt() ||
      !dict->lookup("Length3", &l3)->isInt()) {
    return false;
  }
  long length1 = l1.getInt(), length2 = l2.getInt();
  if (length1 < 0 || length2 < 0) return false;
  str->reset();
  int c = 0;
  for (long i = 0; i < length1 && (c = str->readByte()) >= 0; ++i) *out += static_cast<char>(c);
  if (c < 0) {
    str->close();
    return true;
  }
  unsigned char head[4];
  int got = 0;
  bool binary = false;
  for (; got < 4; ++got) {
    if ((c = str->readByte()) < 0) break;
    head[got] = static_cast<unsigned char>(c);
    if (!std::isxdigit(c)) binary = true;
  }
  if (got < 4) {
    str->close();
    return true;
  }
  static const char kHex[] = "0123456789abcdef";
  long done = 0;
  int column = 0;
  auto put = [&](int byte) {
    if (binary) {
      *out += kHex[(byte >> 4) & 15];
      *out += kHex[byte & 15];
      if (++column == 32) {
        *out += '\n';
        column = 0;
      }
    } else {
      *out += static_cast<char>(byte);
    }
  };
  for (int i = 0; i < 4 && done < length2; ++i, ++done) put(head[i]);
  while (done < length2 && (c = str->readByte()) >= 0) {
    put(c);
    ++done;
  }
  if (binary && column > 0) *out += '\n';
  if (!out->empty() && out->back() != '\n') *out += '\n';
  for (int i = 0; i < 8; ++i) *out += std::string(64, '0') + "\n";
  *out += "cleartomark\n";
  str->close();
  return true;
}

bool PSOutputDev::embedType1Font(PdfRef fileRef, std::string *psName) {
  auto key = std::make_pair(fileRef.num, fileRef.gen);
  auto done = fontFiles_.find(key);
  if (done != fontFiles_.end()) {
    *psName = done->second;
    return !psName->empty();
  }
  fontFiles_[key] = "";
  ScopedPdfObject ref, obj;
  ref.initRef(fileRef.num, fileRef.gen);
  if (!ref.fetch(xref_, &obj)->isStream()) return false;
  std::string program;
  if (!type1Program(obj.getStream(), obj.getStream()->getDictionary(), &program)) return false;
  if (program.empty() || program.find(kFontEnd) != std::string::npos) return false;
  // The name the program defines, when its clear text gives one.
  std::unique_ptr<FoFiType1> parser(
      FoFiType1::createFromBuffer(program.data(), static_cast<int>(program.size())));
  if (parser && parser->fontName()) *psName = filterName(parser->fontName());
  if (!parser || !parser->fontName() || *psName != parser->fontName()) return false;
  fontNames_.insert(*psName);
  beginFontResource(*psName);
  write(guardedProgram(program, level_ >= psLevel2));
  endFontResource();
  fontBytes_ += static_cast<long>(program.size());
  fontFiles_[key] = *psName;
  return true;
}

// Converts or copies the font's program into one font resource; the
// definition named in setup then selects it.  False when nothing usable was
// written.
bool PSOutputDev::embedFont(GfxFont *font, const std::string &psName, FontSetup *setup) {
  EngineSettings *settings = getEngineSettings();
  bool embType1 = !settings || settings->getPSEmbedType1();
  bool embTrueType = !settings || settings->getPSEmbedTrueType();
  bool embCIDPS = !settings || settings->getPSEmbedCIDPostScript();
  bool embCIDTT = !settings || settings->getPSEmbedCIDTrueType();
  GfxFontType type = font->getType();
  bool level3 = level_ >= psLevel3;
  bool guarded = level_ >= psLevel2;

  int length = 0;
  std::unique_ptr<char, GMemDeleter> buffer;
  bool embedded = font->isEmbedded();
  bool wanted = false;
  switch (type) {
    case fontType1C:
    case fontType1COT:
      wanted = embType1 && embedded;
      break;
    case fontTrueType:
    case fontTrueTypeOT:
      wanted = embTrueType && (embedded || font->getExtFontFile());
      break;
    case fontCIDType0C:
    case fontCIDType0COT:
      wanted = embCIDPS && embedded;
      break;
    case fontCIDType2:
    case fontCIDType2OT:
      wanted = embCIDTT && embedded;
      break;
    default:
      break;
  }
  if (!wanted) return false;
  if (embedded) {
    buffer.reset(font->readEmbeddedFontFile(xref_, &length));
  } else {
    buffer.reset(font->readExternalFontFile(&length));
  }
  if (!buffer || length <= 0) return false;

  std::string program;
  std::string resourceName = psName;
  std::string composite;
  switch (type) {
    case fontType1C: {
      std::unique_ptr<FoFiType1C> ff(FoFiType1C::createFromBuffer(buffer.get(), length));
      if (ff) ff->writeType1Font(psName.c_str(), nullptr, true, fontOutput, &program);
      break;
    }
    case fontType1COT: {
      std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::createFromBuffer(buffer.get(), length));
      if (ff) ff->convertCffToType1(psName.c_str(), nullptr, true, fontOutput, &program);
      break;
    }
    case fontTrueType:
    case fontTrueTypeOT: {
      Gfx8BitFont *font8 = font->as8BitFont();
      std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::createFromBuffer(buffer.get(), length));
      if (!ff || !font8) break;
      std::unique_ptr<uint16_t, GMemDeleter> codeToGid(
          font8->buildCodeToGidMap(ff.get(), getEngineSettings()));
      if (!codeToGid) break;
      setup->codeToGid.assign(codeToGid.get(), codeToGid.get() + 256);
      ff->writeType42(psName.c_str(), nullptr, codeToGid.get(), fontOutput, &program);
      break;
    }
    case fontCIDType0C: {
      std::unique_ptr<FoFiType1C> ff(FoFiType1C::createFromBuffer(buffer.get(), length));
      if (!ff) break;
      if (level3) {
        ff->writeCIDType0Font(psName.c_str(), fontOutput, &program);
      } else {
        ff->writeType0Font(psName.c_str(), fontOutput, &program);
      }
      break;
    }
    case fontCIDType0COT: {
      std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::createFromBuffer(buffer.get(), length));
      if (!ff) break;
      if (level3) {
        ff->convertCffToCIDType0(psName.c_str(), fontOutput, &program);
      } else {
        ff->convertCffToType0(psName.c_str(), fontOutput, &program);
      }
      break;
    }
    case fontCIDType2:
    case fontCIDType2OT: {
      GfxCIDFont *cidFont = font->asCIDFont();
      std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::createFromBuffer(buffer.get(), length));
      if (!ff || !cidFont) break;
      if (level3) {
        ff->writeCidType2(psName.c_str(), cidFont->getCIDToGID(), cidFont->getCIDToGIDLen(), true,
                          fontOutput, &program);
      } else {
        ff->writeType0(psName.c_str(), cidFont->getCIDToGID(), cidFont->getCIDToGIDLen(), true,
                       fontOutput, &program);
      }
      break;
    }
    default:
      break;
  }
  if (program.empty() || program.find(kFontEnd) != std::string::npos) return false;
  beginFontResource(resourceName);
  // The program is bounded by the converters' own budgets.
  allowPageOutput(2 * static_cast<long long>(program.size()) + 4096);
  write(guardedProgram(program, guarded));
  endFontResource();
  fontBytes_ += static_cast<long>(program.size());
  return true;
}

bool PSOutputDev::embedCIDDisplayFont(GfxFont *font, const std::string &psName, FontSetup *setup) {
  // The CID display font the page device draws this font with: a TrueType
  // font reached through the characters' Unicode values, as on the screen.
  GfxCIDFont *cidFont = font->asCIDFont();
  EngineSettings *settings = getEngineSettings();
  if (!cidFont || !settings || !cidFont->getCollection()) return false;
  DisplayFontParam *dfp =
      settings->getCIDDisplayFont(font->getName() ? font->getName()->getCString() : nullptr,
                                  cidFont->getCollection()->getCString());
  if (!dfp || !dfp->getFile() || dfp->getKind() != DisplayFontParam::kTrueType) return false;
  const std::string path = dfp->getFile()->getCString();
  std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::createFromFile(path.c_str()));
  SharedRef<ToUnicodeMap> ctu = SharedRef<ToUnicodeMap>::adopt(cidFont->getToUnicode());
  if (!ff || !ctu) return false;
  int cmap = -1;
  for (int i = 0; i < ff->getNumCmaps() && cmap < 0; ++i) {
    if ((ff->getCmapPlatform(i) == 3 && ff->getCmapEncoding(i) == 1) ||
        ff->getCmapPlatform(i) == 0) {
      cmap = i;
    }
  }
  int len = std::min(ctu->getLength(), 65536);
  std::vector<uint16_t> cidToGid(static_cast<size_t>(std::max(len, 0)), 0);
  for (int cid = 0; cmap >= 0 && cid < len; ++cid) {
    uint32_t u[ToUnicodeMap::kMaxValues];
    if (ctu->mapToUnicode(static_cast<uint32_t>(cid), u, ToUnicodeMap::kMaxValues) > 0) {
      cidToGid[cid] = static_cast<uint16_t>(ff->glyphForCode(cmap, static_cast<int>(u[0])));
    }
  }
  ctu.reset();
  if (cmap < 0 || len <= 0) return false;
  std::string program;
  if (level_ >= psLevel3) {
    ff->writeCidType2(psName.c_str(), cidToGid.data(), len, true, fontOutput, &program);
  } else {
    ff->writeType0(psName.c_str(), cidToGid.data(), len, true, fontOutput, &program);
  }
  // The font's outlines are written once for every font that uses the same
  // display font, and shared by name.
  size_t at = program.find("sfnts [\n");
  size_t lineStart = at == std::string::npos ? at : program.rfind('\n', at);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  size_t end = at == std::string::npos ? at : program.find("] def\n", at);
  if (at == std::string::npos || end == std::string::npos || program[lineStart] != '/' ||
      program.find(kFontEnd) != std::string::npos) {
    return false;
  }
  const std::string key = path;
  auto shared = displayFontOutlines_.find(key);
  if (shared == displayFontOutlines_.end()) {
    std::string name = "TaviCIDOutlines" + std::to_string(displayFontOutlines_.size());
    std::string outlines = "/" + name + " " + program.substr(at + 6, end + 6 - (at + 6));
    allowPageOutput(2 * static_cast<long long>(outlines.size()) + 4096);
    write(outlines);
    shared = displayFontOutlines_.emplace(key, name).first;
  }
  program.replace(lineStart, end + 6 - lineStart,
                  program.substr(lineStart, at + 5 - lineStart) + " " + shared->second + " def\n");
  beginFontResource(psName);
  allowPageOutput(2 * static_cast<long long>(program.size()) + 4096);
  write(guardedProgram(program, level_ >= psLevel2));
  endFontResource();
  // Characters the display font has no glyph for are left out, as the page
  // device leaves them.
  setup->codeToGid = std::move(cidToGid);
  return true;
}

PSOutputDev::FontSetup PSOutputDev::setupFont(GfxFont *font) {
  FontSetup setup;
  EngineSettings *settings = getEngineSettings();
  bool embType1 = !settings || settings->getPSEmbedType1();
  GfxFontType type = font->getType();
  std::string selectName = font->getID().gen >= 100000 || font->getID().gen == 999999
                               ? uniqueName("Fd" + std::to_string(directFonts_.size()))
                               : uniqueName(refName(font->getID()));
  setup.name = selectName;
  std::string embName = font->getEmbeddedFontName()
                            ? font->getEmbeddedFontName()->getCString()
                            : (font->getName() ? font->getName()->getCString() : "");

  if (font->isCIDFont()) {
    setup.cid = true;
    // A font the document does not hold is printed with the display font
    // the page device draws it with.
    const bool display = !font->isEmbedded() && !font->getExtFontFile();
    setup.substitute = display;
    auto embed = [&](const std::string &name) {
      return display ? embedCIDDisplayFont(font, name, &setup) : embedFont(font, name, &setup);
    };
    if (level_ >= psLevel3) {
      std::string cidName = uniqueName(filterName(embName));
      if (embed(cidName)) {
        write("/" + cidName + " /CIDFont resourcestatus { pop pop /" + selectName +
              " /Identity-H [/" + cidName + " /CIDFont findresource] composefont pop } if\n");
        setup.usable = true;
      }
    } else if (embed(selectName)) {
      setup.usable = true;
    }
    return setup;
  }

  Gfx8BitFont *font8 = font->as8BitFont();
  if (font8 && type == fontType3) return setupType3Font(font8, selectName);
  if (!font8) return setup;

  std::string base;
  bool trueType = false;
  if (type == fontType1 && embType1 && font->isEmbedded()) {
    std::string programName;
    if (embedType1Font(font->getEmbeddedFontID(), &programName)) base = programName;
  } else if (type == fontType1 && embType1 && font->getExtFontFile()) {
    int length = 0;
    std::unique_ptr<char, GMemDeleter> buffer(font->readExternalFontFile(&length));
    if (buffer && length > 0) {
      std::string program(buffer.get(), static_cast<size_t>(length));
      std::unique_ptr<FoFiType1> parser(
          FoFiType1::createFromBuffer(program.data(), static_cast<int>(program.size())));
      if (parser && parser->fontName() && filterName(parser->fontName()) == parser->fontName() &&
          program.find(kFontEnd) == std::string::npos && program.find('\0') == std::string::npos) {
        base = parser->fontName();
        fontNames_.insert(base);
        beginFontResource(base);
        write(guardedProgram(program, level_ >= psLevel2));
        endFontResource();
      }
    }
  } else if (type == fontType1C || type == fontType1COT || type == fontTrueType ||
             type == fontTrueTypeOT) {
    std::string programName = uniqueName(filterName(embName));
    if (embedFont(font, programName, &setup)) {
      base = programName;
      trueType = type == fontTrueType || type == fontTrueTypeOT;
    }
  }

  // The substitute: a standard font by name, else one of the table chosen
  // by the font's flags and scaled to the width of its "m".
  std::string fallback;
  double xScale = 1;
  std::string fontName = font->getName() ? font->getName()->getCString() : "";
  for (const char *standard : kStandardFonts) {
    if (fontName == standard) fallback = standard;
  }
  if (fallback.empty()) {
    int index = substituteFontIndex(font->getFlags());
    fallback = substituteFonts[index].name;
    if (base.empty()) {
      char **enc = font8->getEncoding();
      xScale = 0;
      for (int code = 0; code < 256; ++code) {
        if (enc[code] && std::strcmp(enc[code], "m") == 0) {
          xScale = font8->getWidth(code) / substituteFonts[index].mWidth;
          break;
        }
      }
      if (!(xScale >= 0.1) || !std::isfinite(xScale) || xScale > 10) xScale = 1;
    }
  }
  if (base.empty()) {
    base = fallback;
    setup.codeToGid.clear();
  }

  std::string line = "/" + selectName + " /" + base + " /" + fallback + " " + num(xScale) + " 1\n";
  char **enc = font8->getEncoding();
  for (int code = 0; code < 256; ++code) {
    line += code == 0 ? "[ " : code % 8 == 0 ? "  " : "";
    std::string glyph;
    if (trueType) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "c%02x", code);
      glyph = buf;
    } else {
      glyph = enc[code] ? filterName(enc[code]) : ".notdef";
      if (!enc[code] || glyph != enc[code]) glyph = ".notdef";
      if (code == 32 && glyph == ".notdef") glyph = "space";
    }
    line += "/" + glyph + (code % 8 == 7 ? (code == 255 ? "]\n" : "\n") : " ");
  }
  line += "_mff\n";
  write(line);
  setup.usable = true;
  return setup;
}

PSOutputDev::FontSetup &PSOutputDev::fontSetupFor(GfxFont *font) {
  PdfRef id = font->getID();
  bool direct = id.gen >= 100000 || id.gen == 999999;
  if (direct) {
    auto it = directFonts_.find(font);
    if (it != directFonts_.end()) return it->second;
    if (capture_) {
      captureFailed_ = true;
      unusableSetup_ = FontSetup();
      return unusableSetup_;
    }
    heldFonts_.push_back(SharedRef<GfxFont>::share(font));
    FontSetup setup = setupFont(font);
    return directFonts_[font] = setup;
  }
  auto key = std::make_pair(id.num, id.gen);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  // Inside a glyph procedure a definition would become part of the glyph:
  // the Type 3 font being captured is drawn glyph by glyph instead.
  if (capture_) {
    captureFailed_ = true;
    unusableSetup_ = FontSetup();
    return unusableSetup_;
  }
  // Inserted first: a font is tried once even when nothing comes of it.
  fonts_[key] = FontSetup();
  FontSetup setup = setupFont(font);
  return fonts_[key] = setup;
}

void PSOutputDev::setupFonts(PdfDictionary *resDict, int depth) {
  ScopedPdfObject fontRef, fontDict;
  resDict->lookupNF("Font", &fontRef);
  if (!fontRef.fetch(xref_, &fontDict)->isDict()) return;
  PdfRef r = fontRef.isRef() ? fontRef.getRef() : PdfRef{0, 0};
  std::unique_ptr<FontDictionary> fonts(
      new FontDictionary(xref_, fontRef.isRef() ? &r : nullptr, fontDict.getDict()));
  for (int i = 0; i < fonts->getNumFonts(); ++i) {
    GfxFont *font = fonts->getFont(i);
    if (!font) continue;
    PdfRef id = font->getID();
    // Direct fonts are defined where they are shown.
    if (id.gen >= 100000 || id.gen == 999999) continue;
    bool fresh = !fonts_.count(std::make_pair(id.num, id.gen));
    // A Type 3 font's glyph procedures use fonts of their own, defined
    // before the glyphs are.
    Gfx8BitFont *font8 = font->as8BitFont();
    if (fresh && font8 && font->getType() == fontType3 && font8->getResources()) {
      fonts_[std::make_pair(id.num, id.gen)] = FontSetup();
      // Images in glyph procedures are read from data arrays.
      ++type3Scan_;
      scanResources(font8->getResources(), depth + 1);
      --type3Scan_;
      fonts_.erase(std::make_pair(id.num, id.gen));
    }
    fontSetupFor(font);
  }
}

void PSOutputDev::scanResources(PdfDictionary *resDict) {
  scanResources(resDict, 0);
}

void PSOutputDev::scanResources(PdfDictionary *resDict, int depth) {
  if (!resDict || depth > kMaxScanDepth) return;
  setupFonts(resDict, depth);
  for (const char *kind : {"XObject", "Pattern"}) {
    ScopedPdfObject dict;
    if (!resDict->lookup(kind, &dict)->isDict()) continue;
    // Images in pattern cells are read from data arrays.
    bool pattern = kind[0] == 'P';
    if (pattern) ++type3Scan_;
    PdfDictionary *entries = dict.getDict();
    for (int i = 0; i < entries->getLength(); ++i) {
      ScopedPdfObject ref, obj;
      entries->getValNF(i, &ref);
      // Each object is scanned once in each mode, however many paths reach
      // it.
      if (ref.isRef()) {
        auto key = std::make_pair(ref.getRefNum(), ref.getRefGen());
        if (!(dataArrayMode() ? scannedArrays_ : scanned_).insert(key).second) continue;
      }
      ref.fetch(xref_, &obj);
      PdfDictionary *objDict = obj.isStream() ? obj.getStream()->getDictionary()
                               : obj.isDict() ? obj.getDict()
                                              : nullptr;
      if (!objDict) continue;
      ScopedPdfObject res;
      if (objDict->lookup("Resources", &res)->isDict()) scanResources(res.getDict(), depth + 1);
      // The form's own resources are defined before the form.
      if (!pattern && ref.isRef()) scanXObject(&ref, &obj);
    }
    if (pattern) --type3Scan_;
  }
}

void PSOutputDev::scanXObject(PdfObject *ref, PdfObject *obj) {
  if (!obj->isStream()) return;
  ScopedPdfObject subtype;
  obj->getStream()->getDictionary()->lookup("Subtype", &subtype);
  if (subtype.isName("Image") && dataArrayMode()) {
    setupImage(ref->getRef(), obj);
  } else if (subtype.isName("Form") && preload_) {
    setupForm(ref->getRefNum(), ref->getRefGen(), obj);
  }
}

void PSOutputDev::updateFont(GraphicsState *state) {
  if (!state->font) return;
  FontSetup &setup = fontSetupFor(state->font);
  if (!setup.usable) return;
  const std::string &name = setup.name;
  // A size of (almost) zero would make the font singular.
  double size = std::isfinite(state->fontSize) ? state->fontSize : 0;
  std::string sizeText =
      std::fabs(size) < 0.00001 ? (size < 0 ? "-0.00001" : "0.00001") : num(size);
  if (sizeText == "0" || sizeText == "-0") sizeText = size < 0 ? "-0.00001" : "0.00001";
  write("/" + name + " " + sizeText + " Tf\n");
}

void PSOutputDev::updateTextMatrix(GraphicsState *state) {
  const double *tm = state->textMatrix;
  double det = tm[0] * tm[3] - tm[1] * tm[2];
  if (!std::isfinite(det) || std::fabs(det) < 0.00001) {
    write("[0.00001 0 0 0.00001 " + num(tm[4]) + " " + num(tm[5]) + "] Tm\n");
    return;
  }
  writeMatrix(tm);
  write(" Tm\n");
}

void PSOutputDev::updateCharSpacing(GraphicsState *state) {
  write(num(state->charSpacing) + " Tc\n");
}

void PSOutputDev::updateRenderMode(GraphicsState *state) {
  write(std::to_string(state->renderMode & 7) + " Tr\n");
}

void PSOutputDev::updateRise(GraphicsState *state) {
  write(num(state->rise) + " Ts\n");
}

void PSOutputDev::updateWordSpacing(GraphicsState *state) {
  write(num(state->wordSpacing) + " Tw\n");
}

void PSOutputDev::updateHorizontalScaling(GraphicsState *state) {
  double h = std::isfinite(state->horizScaling) ? state->horizScaling : 1;
  write((std::fabs(h) < 0.01 ? std::string("0.01") : num(h)) + " Tz\n");
}

void PSOutputDev::updateTextPosition(GraphicsState *state) {
  write(num(state->lineX) + " " + num(state->lineY) + " Td\n");
}

void PSOutputDev::updateTextShift(GraphicsState *state, double shift) {
  bool vertical = state->font && state->font->getWMode() == 1;
  write(num(shift) + (vertical ? " TJmV\n" : " TJm\n"));
}

void PSOutputDev::beginStringOperator(GraphicsState *state) {
  // A Type 3 font that is not a PostScript font, and any inside a procedure
  // being captured, runs its glyph procedures in place.
  GfxFont *font = state->font;
  interpretType3_ = false;
  if (!font || font->getType() != fontType3 || font->isCIDFont()) return;
  interpretType3_ = capture_ || !fontSetupFor(font).usable;
}

void PSOutputDev::beginTextRun(GraphicsState *state, GString *s) {
  // The tiles a Type 3 font's glyph procedures show count at each glyph
  // shown: past the page's cap the string's glyphs run as content, where
  // their patterns are drawn cell by cell.
  GfxFont *font = state->font;
  if (interpretType3_ || !s || !font || font->getType() != fontType3 || font->isCIDFont()) return;
  const FontSetup &setup = fontSetupFor(font);
  if (setup.glyphTileShows.empty()) return;
  double shows = 0;
  for (int i = 0; i < s->getLength(); ++i) {
    shows += setup.glyphTileShows[static_cast<unsigned char>(s->getChar(i))];
  }
  if (shows > 0 && !spendTileShows(shows)) interpretType3_ = true;
}

void PSOutputDev::moveOverString(GraphicsState *state, GString *s) {
  GfxFont *font = state->font;
  const bool vertical = font->getWMode() == 1;
  const double fs = state->fontSize, cs = state->charSpacing, ws = state->wordSpacing;
  const double h = state->horizScaling;
  const char *p = s->getCString();
  int len = s->getLength();
  double sumDx = 0, sumDy = 0;
  int chars = 0, spaces = 0, pos = 0;
  uint32_t code;
  uint32_t u[8];
  int uLen;
  double dx, dy, ox, oy;
  while (pos < len) {
    int n = font->getNextChar(p + pos, len - pos, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
    if (n < 1) n = 1;
    if (std::isfinite(dx)) sumDx += dx;
    if (std::isfinite(dy)) sumDy += dy;
    ++chars;
    if (n == 1 && p[pos] == ' ') ++spaces;
    pos += n;
  }
  double adx, ady;
  if (vertical) {
    adx = sumDx * fs;
    ady = sumDy * fs + chars * cs + spaces * ws;
  } else {
    adx = (sumDx * fs + chars * cs + spaces * ws) * h;
    ady = sumDy * fs;
  }
  const double *tm = state->textMatrix;
  double x = state->curX + tm[0] * adx + tm[2] * ady, y = state->curY + tm[1] * adx + tm[3] * ady;
  if (std::isfinite(x) && std::isfinite(y)) write(num(x) + " " + num(y) + " m\n");
}

void PSOutputDev::drawString(GraphicsState *state, GString *s) {
  GfxFont *font = state->font;
  int mode = state->renderMode & 7;
  if (formUse_ && font) {
    int paint = mode & 3;
    noteFormUse(state, FormUse::kText | (paint == 1 || paint == 2 ? FormUse::kLine : 0) |
                           (paint == 0 || paint == 2 ? FormUse::kFill : 0) |
                           (paint == 1 || paint == 2 ? FormUse::kStroke : 0));
  }
  if (!font || !s || s->getLength() == 0) return;
  FontSetup &setup = fontSetupFor(font);
  // Invisible text, and text in a font that could not be set up, shows
  // nothing but still moves the point to where the next string starts.
  if (mode == 3 || !setup.usable) {
    moveOverString(state, s);
    return;
  }
  // Nothing shows under a singular matrix, and the printer could not place
  // the glyphs.
  const double *ctm = state->getCTM();
  double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return;

  const bool cid = setup.cid;
  const bool vertical = cid && font->getWMode() == 1;
  const double fs = state->fontSize, h = state->horizScaling;
  const char *p = s->getCString();
  int len = s->getLength();
  // The string is written in runs: a CID font's characters that its
  // display font has no glyph for end a run and become a move by their
  // advance, so the glyphs after them stand where the document puts them.
  // Character spacing of the shown characters is the prolog's to add.
  std::string bytes;
  int count = 0;
  double dx = 0, dy = 0, skipped = 0;
  auto flush = [&]() {
    if (!bytes.empty()) {
      writeString(bytes);
      if (vertical) {
        write(" " + std::to_string(count) + " " + num(dy * fs) + " Tj16V\n");
      } else if (cid) {
        write(" " + std::to_string(count) + " " + num(dx * fs * h) + " Tj16\n");
      } else {
        write(" " + num(dx * fs * h) + " Tj\n");
      }
    }
    bytes.clear();
    count = 0;
    dx = dy = 0;
  };
  auto move = [&]() {
    // In thousandths of the font size, as TJ's numbers move.
    if (skipped != 0 && std::fabs(fs) >= 0.00001) {
      write(num(-skipped * 1000 / std::fabs(fs)) + (vertical ? " TJmV\n" : " TJm\n"));
    }
    skipped = 0;
  };
  uint32_t code;
  uint32_t u[8];
  int uLen;
  double cdx, cdy, ox, oy;
  int pos = 0;
  if (vertical) {
    // The fonts written hold horizontal metrics: each character of a
    // vertical string is placed where the document puts its glyph, and the
    // point then moved to the string's end.
    const double *tm = state->textMatrix;
    double x = state->curX, y = state->curY;
    std::string out;
    while (pos < len) {
      int n = font->getNextChar(p + pos, len - pos, &code, u, 8, &uLen, &cdx, &cdy, &ox, &oy);
      if (n < 1) n = 1;
      bool space = n == 1 && p[pos] == ' ';
      pos += n;
      if (!std::isfinite(cdx)) cdx = 0;
      if (!std::isfinite(cdy)) cdy = 0;
      if (!std::isfinite(ox)) ox = 0;
      if (!std::isfinite(oy)) oy = 0;
      bool shown =
          setup.codeToGid.empty() || (code < setup.codeToGid.size() && setup.codeToGid[code] != 0);
      if (shown) {
        double gx = x - (tm[0] * ox + tm[2] * oy) * fs, gy = y - (tm[1] * ox + tm[3] * oy) * fs;
        std::string glyph;
        glyph += static_cast<char>((code >> 8) & 0xff);
        glyph += static_cast<char>(code & 0xff);
        write(num(gx) + " " + num(gy) + " m ");
        writeString(glyph);
        write(" 1 0 Tj16V\n");
      }
      double adx = cdx * fs, ady = cdy * fs + state->charSpacing + (space ? state->wordSpacing : 0);
      x += tm[0] * adx + tm[2] * ady;
      y += tm[1] * adx + tm[3] * ady;
    }
    write(num(x) + " " + num(y) + " m\n");
    if (mode & 4) textClipPending_ = true;
    return;
  }
  while (pos < len) {
    int n = font->getNextChar(p + pos, len - pos, &code, u, 8, &uLen, &cdx, &cdy, &ox, &oy);
    if (n < 1) n = 1;
    pos += n;
    if (!std::isfinite(cdx)) cdx = 0;
    if (!std::isfinite(cdy)) cdy = 0;
    if (cid) {
      if (!setup.codeToGid.empty() &&
          (code >= setup.codeToGid.size() || setup.codeToGid[code] == 0)) {
        flush();
        skipped += (vertical ? cdy : cdx) * fs + state->charSpacing;
        continue;
      }
      move();
      bytes += static_cast<char>((code >> 8) & 0xff);
      bytes += static_cast<char>(code & 0xff);
      ++count;
      // A display font's widths are not the document's: each character
      // gets its own advance.
      if (setup.substitute) {
        dx += cdx;
        flush();
        continue;
      }
    } else if (!setup.codeToGid.empty() && setup.codeToGid[code & 0xff] == 0) {
      // Left out of an 8-bit string; the prolog spreads its advance over
      // the characters shown.
    } else {
      bytes += static_cast<char>(code & 0xff);
    }
    dx += cdx;
    dy += cdy;
  }
  flush();
  move();
  if (mode & 4) textClipPending_ = true;
}

void PSOutputDev::endTextObject(GraphicsState *) {
  if (!textClipPending_) return;
  write("Tclip\n");
  textClipPending_ = false;
}
