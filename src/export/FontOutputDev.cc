/*
 * Lists the fonts that visible text uses, reporting each distinct pair of name and flags once
 * through the callback. State changes only raise fontChanged_; the next drawn character runs
 * collectFont(), so a font that is selected but draws nothing is not reported. Starting a page
 * does not clear known_, so the page number passed is that of the first use found. The callback's
 * result is kept in stop_, which abortCheck() hands on.
 */
#include "export/FontOutputDev.h"

#include <strings.h>

#include <algorithm>

#include "config/DisplayFontParam.h"
#include "config/EngineSettings.h"
#include "content/GraphicsState.h"
#include "font/GfxFont.h"
#include "util/GString.h"

FontOutputDev::FontOutputDev(TVD_FontListCallback callback, void *data)
    : callback_(callback), data_(data), stop_(0), fontChanged_(0), page_(0) {
  resultCode_ = 0;
  purpose_ = purposeView | purposeExport;
}

FontOutputDev::~FontOutputDev() = default;

// The cast is unchecked: data has to be a pointer to this FontOutputDev.
int FontOutputDev::abortCheck(void *data) {
  return static_cast<FontOutputDev *>(data)->stop_;
}

void FontOutputDev::startPage(int pageNum, GraphicsState *) {
  page_ = pageNum;
}

// Restoring can bring back an earlier font, so it counts as a change.
void FontOutputDev::restoreState(GraphicsState *) {
  noteFontChange();
}
void FontOutputDev::updateAll(GraphicsState *) {
  noteFontChange();
}
void FontOutputDev::updateFont(GraphicsState *) {
  noteFontChange();
}

void FontOutputDev::noteFontChange() {
  fontChanged_ = 1;
}

void FontOutputDev::drawChar(GraphicsState *state, double, double, double, double, double, double,
                             uint32_t, int, const uint32_t *, int) {
  collectFont(state);
}

// known_ is kept sorted by flags, with one set of names per value; inserting at the lower bound
// preserves that order. The same name with other flags is a new entry and gives true.
bool FontOutputDev::addFont(const std::string &name, uint32_t flags) {
  auto at = std::lower_bound(known_.begin(), known_.end(), flags,
                             [](const Entry &e, uint32_t f) { return e.flags < f; });
  if (at == known_.end() || at->flags != flags) at = known_.insert(at, Entry{flags, {}});
  return at->names.insert(name).second;
}

uint32_t FontOutputDev::fontFlags(const GfxFont *font) {
  uint32_t flags = 0;
  if (font->isCIDFont()) flags |= fontListComposite;
  if (font->isEmbedded()) flags |= fontListEmbedded;
  switch (font->getType()) {
    case fontType1:
    case fontType1C:
    case fontCIDType0:
    case fontCIDType0C:
    case fontCIDType2:
      flags |= fontListFirstFamily;
      break;
    case fontType1COT:
    case fontTrueType:
    case fontTrueTypeOT:
    case fontCIDType0COT:
    case fontCIDType2OT:
      flags |= fontListSecondFamily;
      break;
    default:
      break;
  }
  int kind = font->getEncodingKind();
  // Kinds 0 to 4 map to five consecutive bits, so kind 2 sets fontListEncodingKind0 << 2; other
  // kinds set none.
  if (kind >= 0 && kind <= 4) flags |= static_cast<uint32_t>(fontListEncodingKind0) << kind;
  return flags;
}

namespace {

// The last component of a path; both slashes separate components.
std::string baseName(const std::string &path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// Cuts at the first point, so "/fonts/abc.x.ttf" gives "abc"; a name without a point is kept
// whole.
std::string FontOutputDev::substituteName(const std::string &path) {
  std::string base = baseName(path);
  return base.substr(0, base.find('.'));
}

int FontOutputDev::externalFileKind(const std::string &path) {
  std::string base = baseName(path);
  size_t dot = base.find('.');
  if (dot == std::string::npos) return 1;
  const char *ext = base.c_str() + dot + 1;
  for (const char *tt : {"ttf", "otf", "ttc"})
    if (strcasecmp(ext, tt) == 0) return 2;
  return 1;
}

void FontOutputDev::collectFont(GraphicsState *state) {
  if (!fontChanged_) return;
  // Mode 3 draws invisible text. Returning before the flag is cleared lets a later visible
  // character in the same font still be collected.
  if (state->renderMode == 3) return;
  // Cleared before the checks below, so a font that is nameless or already known is not examined
  // again for every character.
  fontChanged_ = 0;
  GfxFont *font = state->font;
  if (!font) return;
  // The name as the document gives it, not the standard font it maps to.
  GString *fontName = font->getBaseFontName() ? font->getBaseFontName() : font->getName();
  if (!fontName) return;

  std::string name(fontName->getCString(), fontName->getLength());
  uint32_t flags = fontFlags(font);
  // Drops a subset tag: "ABCDEF+Name" becomes "Name". Two subsets of one font with equal flags are
  // therefore reported once. The flag has to be set before addFont(), as flags are part of the
  // key.
  size_t plus = name.find('+');
  if (plus != std::string::npos) {
    name.erase(0, plus + 1);
    flags |= fontListSubset;
  }
  if (!addFont(name, flags)) return;

  std::string substitute;
  bool hasSubstitute = false;
  int kind = 0;
  // Only fonts that are not embedded get a substitute: the font's own external file first,
  // otherwise the configured display font.
  if (!(flags & fontListEmbedded)) {
    if (GString *ext = font->getExtFontFile()) {
      std::string path(ext->getCString(), ext->getLength());
      substitute = substituteName(path);
      hasSubstitute = true;
      kind = externalFileKind(path);
    } else {
      EngineSettings *settings = getEngineSettings();
      // Looked up by the engine's name for the font (a standard font's name
      // when the document's maps to one), as the glyph layer does.
      const char *lookup = font->getName() ? font->getName()->getCString() : name.c_str();
      DisplayFontParam *dfp = settings ? settings->getDisplayFont(lookup) : nullptr;
      if (dfp) {
        // 16 marks a CID font, and the file type adds 1 or 2: a CID font with a TrueType file
        // gives 18. Without a usable file the base value stays and no substitute is named.
        kind = font->isCIDFont() ? 16 : 0;
        if (dfp->getFile() && (dfp->getKind() == DisplayFontParam::kType1 ||
                               dfp->getKind() == DisplayFontParam::kTrueType)) {
          kind += dfp->getKind() == DisplayFontParam::kType1 ? 1 : 2;
          substitute = substituteName(dfp->getFile()->getCString());
          hasSubstitute = true;
        }
      }
    }
  }
  // The strings are locals, valid only during the call, so a callback that keeps them has to copy
  // them. Null stands for no substitute.
  if (callback_)
    stop_ = callback_(name.c_str(), static_cast<int>(flags),
                      hasSubstitute ? substitute.c_str() : nullptr, kind, page_, data_);
}
