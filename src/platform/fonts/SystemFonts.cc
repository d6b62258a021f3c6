// The installed fonts through fontconfig, on one configuration of the
// layer's own.
#include "platform/fonts/SystemFonts.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Guards every call on the configuration.
std::mutex fontconfigLock;

// The layer's own configuration, destroyed at exit (the library's default
// configuration would stay allocated for ever).
FcConfig *fontconfig() {
  // The static holder is built on the first call, so the font list loads only once a font is asked
  // for. A load that fails leaves config null for the rest of the run, which is why each caller
  // tests the result. Callers take fontconfigLock before they come here.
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
  // The record type is deduced at the call, so one struct serves every holder below. The destroy
  // function is part of the type, so a holder stores nothing but its pointer.
  template <typename T>
  void operator()(T *p) const {
    destroy(p);
  }
};
using FcPatternHolder = std::unique_ptr<FcPattern, FcRelease<FcPatternDestroy>>;
using FcObjectSetHolder = std::unique_ptr<FcObjectSet, FcRelease<FcObjectSetDestroy>>;
using FcFontSetHolder = std::unique_ptr<FcFontSet, FcRelease<FcFontSetDestroy>>;
using FcStrListHolder = std::unique_ptr<FcStrList, FcRelease<FcStrListDone>>;

// FcChar8 is an unsigned char; the cast changes only the pointer type and copies nothing, so the
// text must outlive the call it is passed to.
const FcChar8 *fcText(const char *s) {
  return reinterpret_cast<const FcChar8 *>(s);
}

}  // namespace

std::vector<SystemFontEntry> platformTrueTypeFonts() {
  std::vector<SystemFontEntry> fonts;
  std::lock_guard<std::mutex> lock(fontconfigLock);
  FcConfig *config = fontconfig();
  if (!config) return fonts;
  FcPatternHolder pat(FcPatternCreate());
  FcPatternAddString(pat.get(), FC_FONTFORMAT, fcText("TrueType"));
  // FcFontList fills in only the properties named here. One left out would be missing from each
  // result, and its getter below would fail. The null ends the argument list.
  FcObjectSetHolder os(FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_FILE, nullptr));
  FcFontSetHolder set(FcFontList(config, pat.get(), os.get()));
  if (!set) return fonts;
  for (int i = 0; i < set->nfont; ++i) {
    // These pointers belong to the pattern inside the set, so the text is copied into the entry
    // before the set is released.
    FcChar8 *family = nullptr, *file = nullptr;
    // A getter that fails leaves its variable alone, so a font without a plain weight or slant
    // counts as regular and roman.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
        FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
      continue;
    // The weight is on fontconfig's own scale, where regular is 80, demibold 180 and bold 200.
    FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
    // Weight 600 and above is bold; fontconfig calls 600 "demibold".
    fonts.push_back({reinterpret_cast<const char *>(family), reinterpret_cast<const char *>(file),
                     weight >= FC_WEIGHT_DEMIBOLD, slant != FC_SLANT_ROMAN});
  }
  return fonts;
}

std::string platformSystemFontsFolder() {
  std::string folder;
  {
    // The lock covers only the fontconfig calls; the folder checks below run without it.
    std::lock_guard<std::mutex> lock(fontconfigLock);
    FcConfig *config = fontconfig();
    if (!config) return folder;
    if (FcStrListHolder dirs{FcConfigGetFontDirs(config)}) {
      if (FcChar8 *d = FcStrListNext(dirs.get())) folder = reinterpret_cast<const char *>(d);
    }
  }
  // With its caches fontconfig may name no folder; the system's usual ones.
  for (const char *dir : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
    if (!folder.empty()) break;
    struct stat st;
    if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) folder = dir;
  }
  return folder;
}

// Both texts must match; a null family or style gives an empty list, the same answer as no match.
std::vector<std::string> platformFontFilesOf(const char *family, const char *style) {
  std::vector<std::string> files;
  if (!family || !style) return files;
  std::lock_guard<std::mutex> lock(fontconfigLock);
  FcConfig *config = fontconfig();
  if (!config) return files;
  FcPatternHolder pat(FcPatternCreate());
  FcPatternAddString(pat.get(), FC_FAMILY, fcText(family));
  FcPatternAddString(pat.get(), FC_STYLE, fcText(style));
  FcObjectSetHolder os(FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr));
  FcFontSetHolder set(FcFontList(config, pat.get(), os.get()));
  if (!set) return files;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8 *file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
      files.push_back(reinterpret_cast<const char *>(file));
  }
  return files;
}

std::string platformFontFileNamed(const char *const *fileNames, int count) {
  std::string best;
  std::lock_guard<std::mutex> lock(fontconfigLock);
  FcConfig *config = fontconfig();
  if (!config || count <= 0) return best;
  FcPatternHolder pat(FcPatternCreate());
  // The empty pattern matches every installed font, and only the file property is fetched.
  FcObjectSetHolder os(FcObjectSetBuild(FC_FILE, nullptr));
  FcFontSetHolder set(FcFontList(config, pat.get(), os.get()));
  if (!set) return best;
  // The rank is the index of the best name so far, and count means none yet. With names a.ttc and
  // b.ttc, finding b.ttc sets it to 1, after which only a.ttc can replace it; rank 0 ends the
  // search.
  int bestRank = count;
  for (int i = 0; i < set->nfont && bestRank > 0; ++i) {
    FcChar8 *file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    const char *path = reinterpret_cast<const char *>(file);
    // Only the part after the last slash is compared, and case matters.
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    for (int r = 0; r < bestRank; ++r) {
      if (strcmp(base, fileNames[r]) != 0) continue;
      best = path;
      bestRank = r;
      break;
    }
  }
  return best;
}

// The outputs are written only on the way to true; a false return leaves both as they were.
bool platformMatchFontFace(const char *const *families, int count, std::string *file, int *index) {
  std::lock_guard<std::mutex> lock(fontconfigLock);
  FcConfig *config = fontconfig();
  if (!config) return false;
  FcPatternHolder pattern(FcPatternCreate());
  if (!pattern) return false;
  for (int i = 0; i < count; ++i) FcPatternAddString(pattern.get(), FC_FAMILY, fcText(families[i]));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  // Both substitutions must come before FcFontMatch, which expects a pattern already completed by
  // the configuration's rules and the defaults.
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result;
  FcPatternHolder match(FcFontMatch(config, pattern.get(), &result));
  if (!match) return false;
  FcChar8 *path = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &path) != FcResultMatch || !path) return false;
  *file = reinterpret_cast<const char *>(path);
  // A match without a face index means the first face of the file.
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, index) != FcResultMatch) *index = 0;
  return true;
}
