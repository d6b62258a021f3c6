/*
 * Holds the records that pair a font name with the file used to draw it, and the search for such
 * files on the system. A list of installed TrueType fonts is filled from the platform's font
 * service under squeezed family names. A lookup squeezes the requested PDF name the same way and
 * splits its style words off into bold and italic flags before comparing. The platform functions
 * at the end turn the font service's string results into GStrings that the caller owns, with null
 * for no result.
 */
#include "config/DisplayFontParam.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/SystemFonts.h"
#include "util/GPtrList.h"
#include "util/GString.h"

// Only ZapfDingbats names a file for the caller's own folder; with null there, the other thirteen
// rows go straight to the font service and the fallback folders.
const StandardFontFile StandardFontFileTable[14] = {
    {"Courier", nullptr, "Nimbus Mono PS", "Regular", "NimbusMonoPS-Regular.t1"},
    {"Courier-Bold", nullptr, "Nimbus Mono PS", "Bold", "NimbusMonoPS-Bold.t1"},
    {"Courier-BoldOblique", nullptr, "Nimbus Mono PS", "Bold Italic", "NimbusMonoPS-BoldItalic.t1"},
    {"Courier-Oblique", nullptr, "Nimbus Mono PS", "Italic", "NimbusMonoPS-Italic.t1"},
    {"Helvetica", nullptr, "Nimbus Sans", "Regular", "NimbusSans-Regular.t1"},
    {"Helvetica-Bold", nullptr, "Nimbus Sans", "Bold", "NimbusSans-Bold.t1"},
    {"Helvetica-BoldOblique", nullptr, "Nimbus Sans", "Bold Italic", "NimbusSans-BoldItalic.t1"},
    {"Helvetica-Oblique", nullptr, "Nimbus Sans", "Italic", "NimbusSans-Italic.t1"},
    {"Symbol", nullptr, "Standard Symbols PS", "Regular", "StandardSymbolsPS.t1"},
    {"Times-Bold", nullptr, "Nimbus Roman", "Bold", "NimbusRoman-Bold.t1"},
    {"Times-BoldItalic", nullptr, "Nimbus Roman", "Bold Italic", "NimbusRoman-BoldItalic.t1"},
    {"Times-Italic", nullptr, "Nimbus Roman", "Italic", "NimbusRoman-Italic.t1"},
    {"Times-Roman", nullptr, "Nimbus Roman", "Regular", "NimbusRoman-Regular.t1"},
    {"ZapfDingbats", "d050000l.pfb", "D050000L", "Regular", "D050000L.t1"},
};

const char *const StandardFontFallbackFolders[2] = {"/usr/share/fonts/type1/urw-base35",
                                                    "/usr/share/fonts/X11/Type1"};

namespace {

// The name without " ", "," and "-".
GString *squeezeName(const char *s) {
  auto out = std::make_unique<GString>();
  for (; *s; ++s)
    if (*s != ' ' && *s != ',' && *s != '-') out->appendChar(*s);
  return out.release();
}

// The length test comes first, because a name shorter than the suffix would put the compared
// pointer before the start of the string.
bool endsWith(const GString *s, const char *suffix) {
  int n = static_cast<int>(strlen(suffix));
  return s->getLength() >= n && strcmp(s->getCString() + s->getLength() - n, suffix) == 0;
}

// Call this only after endsWith has returned true for the same suffix; otherwise it would delete
// unrelated characters or start at a negative position.
void cutSuffix(GString *s, const char *suffix) {
  int n = static_cast<int>(strlen(suffix));
  s->del(s->getLength() - n, n);
}

// Decides by the last extension, ignoring case: "a.PFB" is Type 1, while "a.otf" or a name with no
// dot counts as TrueType.
int kindOfFile(const char *file) {
  const char *dot = strrchr(file, '.');
  if (dot && (!strcasecmp(dot, ".t1") || !strcasecmp(dot, ".pfb") || !strcasecmp(dot, ".pfa")))
    return DisplayFontParam::kType1;
  return DisplayFontParam::kTrueType;
}

}  // namespace

DisplayFontParam::DisplayFontParam(GString *name, int kind)
    : name_(name), kind_(kind), file_(nullptr) {}

DisplayFontParam::~DisplayFontParam() {
  delete name_;
  delete file_;
}

void DisplayFontParam::setFile(GString *file) {
  delete file_;
  file_ = file;
}

WinFontInfo::WinFontInfo(GString *name, bool bold, bool italic, GString *file)
    : DisplayFontParam(name, kTrueType), bold_(bold), italic_(italic) {
  file_ = file;
}

bool WinFontInfo::equals(const WinFontInfo *other) const {
  return name_->cmp(other->name_) == 0 && bold_ == other->bold_ && italic_ == other->italic_;
}

WinFontList::WinFontList() : fonts_(new GPtrList()) {}

// Starts from the empty list, so that a throw while filling it runs the
// destructor.
WinFontList::WinFontList(const char *fontsFolder) : WinFontList() {
  if (!fontsFolder) return;
  for (const SystemFontEntry &font : platformTrueTypeFonts()) {
    std::unique_ptr<GString> name(squeezeName(font.family.c_str()));
    auto path = std::make_unique<GString>(font.file.c_str());
    add(new WinFontInfo(name.release(), font.bold, font.italic, path.release()));
  }
}

WinFontList::~WinFontList() {
  for (int i = 0; i < fonts_->getLength(); ++i) delete static_cast<WinFontInfo *>(fonts_->get(i));
  delete fonts_;
}

void WinFontList::add(WinFontInfo *info) {
  // Owns the record during the search, so that a duplicate, or a throw from append, deletes it.
  std::unique_ptr<WinFontInfo> owned(info);
  for (int i = 0; i < fonts_->getLength(); ++i) {
    if (static_cast<WinFontInfo *>(fonts_->get(i))->equals(info)) return;
  }
  fonts_->append(info);
  owned.release();
}

int WinFontList::getLength() const {
  return fonts_->getLength();
}

WinFontInfo *WinFontList::get(int i) const {
  return static_cast<WinFontInfo *>(fonts_->get(i));
}

// The list keeps ownership of the record returned. With several matches, the first one added wins.
WinFontInfo *WinFontList::find(const char *fontName) const {
  if (!fontName) return nullptr;
  // "Arial,BoldItalic" looks for Arial, bold and italic;
  // "TimesNewRomanPS-BoldMT" for TimesNewRoman, bold.
  std::unique_ptr<GString> holder(squeezeName(fontName));
  GString *name = holder.get();
  bool bold = false, italic = false;
  if (endsWith(name, "MT")) cutSuffix(name, "MT");
  // Italic is tested before Bold because combined styles end in "BoldItalic"; Bold reaches the end
  // only once Italic is cut.
  if (endsWith(name, "Italic")) {
    cutSuffix(name, "Italic");
    italic = true;
  }
  if (endsWith(name, "Bold")) {
    cutSuffix(name, "Bold");
    bold = true;
  }
  // An "MT" that stood before the style is at the end only now: "ArialMT,Bold" becomes
  // "ArialMTBold", then "ArialMT", then "Arial".
  if (endsWith(name, "MT")) cutSuffix(name, "MT");
  // PS follows MT, so "TimesNewRomanPSMT" loses both.
  if (endsWith(name, "PS")) cutSuffix(name, "PS");
  WinFontInfo *found = nullptr;
  for (int i = 0; i < fonts_->getLength(); ++i) {
    WinFontInfo *fi = static_cast<WinFontInfo *>(fonts_->get(i));
    if (fi->getName()->cmp(name) == 0 && fi->isBold() == bold && fi->isItalic() == italic) {
      found = fi;
      break;
    }
  }
  return found;
}

GString *platformFontsFolder() {
  const std::string folder = platformSystemFontsFolder();
  return folder.empty() ? nullptr : new GString(folder.c_str());
}

GString *platformFindFontFile(const char *family, const char *style, int *kind) {
  std::unique_ptr<GString> best;
  int bestKind = DisplayFontParam::kTrueType;
  for (const std::string &file : platformFontFilesOf(family, style)) {
    int k = kindOfFile(file.c_str());
    // The first file is kept until a Type 1 file turns up; after that nothing replaces it, so the
    // service's order decides among equals.
    if (!best || (k == DisplayFontParam::kType1 && bestKind != DisplayFontParam::kType1)) {
      best = std::make_unique<GString>(file.c_str());
      bestKind = k;
    }
  }
  // With no match *kind keeps the caller's value.
  if (best && kind) *kind = bestKind;
  return best.release();
}

GString *platformFindFontFileNamed(const char *const *fileNames, int count) {
  const std::string path = platformFontFileNamed(fileNames, count);
  return path.empty() ? nullptr : new GString(path.c_str());
}
