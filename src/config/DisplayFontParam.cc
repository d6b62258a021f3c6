#include "config/DisplayFontParam.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>

#include "util/GPtrList.h"
#include "util/GString.h"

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

// The library's own fontconfig configuration, made on first use and
// destroyed at exit; calls on one configuration are not all safe from
// several threads, so they take this lock.
std::mutex fontconfigMutex;

FcConfig *fontconfig() {
  static struct Holder {
    FcConfig *config = FcInitLoadConfigAndFonts();
    ~Holder() {
      if (config) FcConfigDestroy(config);
    }
  } holder;
  return holder.config;
}

// Fontconfig records released by their destroy functions.
template <auto destroy>
struct FcRelease {
  template <typename T>
  void operator()(T *p) const {
    destroy(p);
  }
};
using FcPatternHolder = std::unique_ptr<FcPattern, FcRelease<FcPatternDestroy>>;
using FcObjectSetHolder = std::unique_ptr<FcObjectSet, FcRelease<FcObjectSetDestroy>>;
using FcFontSetHolder = std::unique_ptr<FcFontSet, FcRelease<FcFontSetDestroy>>;
using FcStrListHolder = std::unique_ptr<FcStrList, FcRelease<FcStrListDone>>;

// The name without " ", "," and "-".
GString *squeezeName(const char *s) {
  auto out = std::make_unique<GString>();
  for (; *s; ++s)
    if (*s != ' ' && *s != ',' && *s != '-') out->appendChar(*s);
  return out.release();
}

bool endsWith(const GString *s, const char *suffix) {
  int n = static_cast<int>(strlen(suffix));
  return s->getLength() >= n && strcmp(s->getCString() + s->getLength() - n, suffix) == 0;
}

void cutSuffix(GString *s, const char *suffix) {
  int n = static_cast<int>(strlen(suffix));
  s->del(s->getLength() - n, n);
}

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
  std::lock_guard<std::mutex> lock(fontconfigMutex);
  FcConfig *config = fontconfig();
  if (!config) return;
  FcPatternHolder pat(FcPatternCreate());
  FcPatternAddString(pat.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8 *>("TrueType"));
  FcObjectSetHolder os(FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_FILE, nullptr));
  FcFontSetHolder set(FcFontList(config, pat.get(), os.get()));
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8 *family = nullptr, *file = nullptr;
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
          FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
        continue;
      FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
      // Weight 600 and above is bold; fontconfig calls 600 "demibold".
      std::unique_ptr<GString> name(squeezeName(reinterpret_cast<const char *>(family)));
      auto path = std::make_unique<GString>(reinterpret_cast<const char *>(file));
      add(new WinFontInfo(name.release(), weight >= FC_WEIGHT_DEMIBOLD, slant != FC_SLANT_ROMAN,
                          path.release()));
    }
  }
}

WinFontList::~WinFontList() {
  for (int i = 0; i < fonts_->getLength(); ++i) delete static_cast<WinFontInfo *>(fonts_->get(i));
  delete fonts_;
}

void WinFontList::add(WinFontInfo *info) {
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

WinFontInfo *WinFontList::find(const char *fontName) const {
  if (!fontName) return nullptr;
  // "Arial,BoldItalic" looks for Arial, bold and italic;
  // "TimesNewRomanPS-BoldMT" for TimesNewRoman, bold.
  std::unique_ptr<GString> holder(squeezeName(fontName));
  GString *name = holder.get();
  bool bold = false, italic = false;
  if (endsWith(name, "MT")) cutSuffix(name, "MT");
  if (endsWith(name, "Italic")) {
    cutSuffix(name, "Italic");
    italic = true;
  }
  if (endsWith(name, "Bold")) {
    cutSuffix(name, "Bold");
    bold = true;
  }
  if (endsWith(name, "MT")) cutSuffix(name, "MT");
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
  std::lock_guard<std::mutex> lock(fontconfigMutex);
  FcConfig *config = fontconfig();
  if (!config) return nullptr;
  GString *folder = nullptr;
  if (FcStrListHolder dirs{FcConfigGetFontDirs(config)}) {
    if (FcChar8 *d = FcStrListNext(dirs.get()))
      folder = new GString(reinterpret_cast<const char *>(d));
  }
  // With its caches fontconfig may name no folder; the system's usual ones.
  for (const char *dir : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
    if (folder) break;
    struct stat st;
    if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) folder = new GString(dir);
  }
  return folder;
}

GString *platformFindFontFile(const char *family, const char *style, int *kind) {
  if (!family || !style) return nullptr;
  std::lock_guard<std::mutex> lock(fontconfigMutex);
  FcConfig *config = fontconfig();
  if (!config) return nullptr;
  FcPatternHolder pat(FcPatternCreate());
  FcPatternAddString(pat.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
  FcPatternAddString(pat.get(), FC_STYLE, reinterpret_cast<const FcChar8 *>(style));
  FcObjectSetHolder os(FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr));
  FcFontSetHolder set(FcFontList(config, pat.get(), os.get()));
  std::unique_ptr<GString> best;
  int bestKind = DisplayFontParam::kTrueType;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8 *file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      int k = kindOfFile(reinterpret_cast<const char *>(file));
      if (!best || (k == DisplayFontParam::kType1 && bestKind != DisplayFontParam::kType1)) {
        best = std::make_unique<GString>(reinterpret_cast<const char *>(file));
        bestKind = k;
      }
    }
  }
  if (best && kind) *kind = bestKind;
  return best.release();
}

GString *platformFindFontFileNamed(const char *const *fileNames, int count) {
  std::lock_guard<std::mutex> lock(fontconfigMutex);
  FcConfig *config = fontconfig();
  if (!config || count <= 0) return nullptr;
  FcPattern *pat = FcPatternCreate();
  FcObjectSet *os = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet *set = FcFontList(config, pat, os);
  GString *best = nullptr;
  int bestRank = count;
  if (set) {
    for (int i = 0; i < set->nfont && bestRank > 0; ++i) {
      FcChar8 *file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      const char *path = reinterpret_cast<const char *>(file);
      const char *slash = strrchr(path, '/');
      const char *base = slash ? slash + 1 : path;
      for (int r = 0; r < bestRank; ++r) {
        if (strcmp(base, fileNames[r]) != 0) continue;
        delete best;
        best = new GString(path);
        bestRank = r;
        break;
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return best;
}
