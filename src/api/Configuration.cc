#include "api/Configuration.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/ApiGuard.h"
#include "api/LibraryMain.h"
#include "util/BuiltinArchive.h"
#include "config/DisplayFontParam.h"
#include "config/EngineSettings.h"
#include "config/LocaleEncoding.h"
#include "util/GString.h"
#include "util/PathUtil.h"
#include "platform/profile/WinProfile.h"

namespace {

// Profile values are read into a buffer of this many characters.
const int kProfileBufferSize = 32767;

std::mutex configMutex;
std::atomic<bool> configured{false};
std::string languageFile;
std::string language;

// The collections that get the built-in CID display font.
const char *const kCIDDisplayFontCollections[] = {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1",
                                                  "Adobe-Korea1", "Adobe-Identity"};

// The installed font that stands in for arialuni.ttf for every collection:
// a TrueType collection whose first face holds Latin, Greek, Cyrillic, the
// CJK ideographs, kana and Hangul, so that the roman text of CJK documents
// is drawn too.
const char *const kUnicodeFontFiles[] = {"wqy-zenhei.ttc"};

bool fileIsReadable(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

struct FontMapSection {
  const char *name;
  int kind;
  bool cid;
};
const FontMapSection kFontMapSections[] = {
    {"FontMap.TT", DisplayFontParam::kTrueType, false},
    {"FontMap.T1", DisplayFontParam::kType1, false},
    {"CIDFontMap.TT", DisplayFontParam::kTrueType, true},
    {"CIDFontMap.T1", DisplayFontParam::kType1, true},
};

struct ExportFlagKey {
  const char *key;
  const char *defaultValue;
  int flag;
};
const ExportFlagKey kExportFlagKeys[] = {
    {"Xml.Text", "yes", 1}, {"Xml.WordByWord", "no", 2},     {"Xml.Font", "yes", 4},
    {"Xml.Graph", "no", 8}, {"Xml.EmbeddedImage", "no", 16}, {"Xml.EmbeddedFont", "no", 32},
};

std::string profileString(const char *section, const char *key, const char *def, const char *file) {
  std::vector<char> buf(kProfileBufferSize);
  DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), kProfileBufferSize, file);
  return std::string(buf.data(), n);
}

// A switch is on only when its value is exactly "yes".
bool profileSwitch(const char *section, const char *key, const char *def, const char *file) {
  return profileString(section, key, def, file) == "yes";
}

void readFontMaps(EngineSettings *s, const char *file) {
  std::vector<char> buf(kProfileBufferSize);
  for (const FontMapSection &sec : kFontMapSections) {
    DWORD n = GetPrivateProfileSectionA(sec.name, buf.data(), kProfileBufferSize, file);
    for (const char *line = buf.data(); line < buf.data() + n && *line; line += strlen(line) + 1) {
      const char *eq = strchr(line, '=');
      if (!eq || eq == line) continue;
      auto dfp = std::make_unique<DisplayFontParam>(new GString(line, static_cast<int>(eq - line)),
                                                    sec.kind);
      dfp->setFile(new GString(eq + 1));
      if (sec.cid)
        s->addCIDDisplayFont(dfp.release());
      else
        s->addDisplayFont(dfp.release());
    }
  }
}

// True when a standard font that the built-in Type 1 font can stand for has
// no file yet.
bool needsBuiltinType1Font(EngineSettings *s) {
  for (const StandardFontFile &row : StandardFontFileTable)
    if (row.type1File && !s->getDisplayFont(row.name)) return true;
  return false;
}

// The display fonts found on the system, made when a display font is first
// asked for: the standard 14 fonts (the installed fonts; then, for a font
// they leave without a file, the built-in Type 1 font, copied to the private
// folder, never a shared folder another user can plant files in), and the
// CID display font of every collection: the fonts folder's arialuni.ttf, or
// where there is none the installed font that stands in for it (face 0 of a
// collection).  Fonts an INI file named stay.  The copy is
// written only when a font is to get it, so most processes never read the
// archive for it.
void setupSystemFonts(EngineSettings *s) {
  s->setupStandardFonts(nullptr);
  if (needsBuiltinType1Font(s)) {
    std::unique_ptr<GString> fontCopyDir(copyBuiltinType1Font(archiveCopyPath()));
    if (fontCopyDir) s->setupStandardFonts(fontCopyDir->getCString());
  }

  std::unique_ptr<GString> fontsFolder(platformFontsFolder());
  std::unique_ptr<GString> unicodeFont;
  if (fontsFolder) {
    unicodeFont.reset(appendToPath(new GString(fontsFolder.get()), "arialuni.ttf"));
    if (!fileIsReadable(unicodeFont->getCString())) unicodeFont.reset();
  }
  if (!unicodeFont)
    unicodeFont.reset(platformFindFontFileNamed(kUnicodeFontFiles, std::size(kUnicodeFontFiles)));
  for (const char *coll : kCIDDisplayFontCollections) {
    const GString *file = unicodeFont.get();
    if (!file || s->hasCIDDisplayFont(coll)) continue;
    auto dfp = std::make_unique<DisplayFontParam>(new GString(coll), DisplayFontParam::kTrueType);
    dfp->setFile(new GString(file));
    s->addCIDDisplayFont(dfp.release());
  }
}

int resetConfigurationLocked(const char *iniFile) {
  std::unique_ptr<EngineSettings> s(new EngineSettings());
  const char *archive = archiveCopyPath();

  s->setTextEncoding(defaultTextEncoding());

  s->addFontPath(profileString("General", "FontPath", "", iniFile).c_str());
  std::string encoding = profileString("General", "TextEncoding", "", iniFile);
  if (!encoding.empty()) s->setTextEncoding(encoding.c_str());
  s->setUnicodeText(profileSwitch("General", "Unicode", "yes", iniFile));
  s->setProcessLinearized(profileSwitch("General", "ProcessLinearized", "yes", iniFile));

  s->setBitmapDPI(static_cast<int>(GetPrivateProfileIntA("Export", "Bmp.DPI", 72, iniFile)));
  int flags = 0;
  for (const ExportFlagKey &k : kExportFlagKeys)
    if (profileSwitch("Export", k.key, k.defaultValue, iniFile)) flags |= k.flag;
  if ((flags & 2) && !(flags & 1)) flags |= 1;  // word by word needs the text
  s->setExportFlags(flags);

  // The first file that names a language keeps it, whole path and all.
  if (iniFile && language.empty()) {
    languageFile = iniFile;
    language = profileString("General", "Language", "", iniFile).substr(0, 31);
  }

  // The fonts on the system are looked up when a page first needs one.
  s->setDisplayFontSetup(setupSystemFonts);
  readFontMaps(s.get(), iniFile);

  if (*archive) s->addBuiltinArchiveFiles(archive);

  // Only a complete object is made the current one.
  installEngineSettings(EngineSettingsRef(s.release()));
  configured = true;

  if (!iniFile) return 0;
  FILE *f = fopen(iniFile, "r");
  if (!f) return 0;
  fclose(f);
  return 1;
}

}  // namespace

int resetConfiguration(const char *iniFile) {
  std::lock_guard<std::mutex> lock(configMutex);
  return resetConfigurationLocked(iniFile);
}

void ensureConfigured() {
  if (configured) return;
  std::lock_guard<std::mutex> lock(configMutex);
  if (!configured) resetConfigurationLocked(nullptr);
}

bool configurationMade() {
  return configured;
}

const char *dialogLanguageFile() {
  return languageFile.c_str();
}

const char *dialogLanguage() {
  return language.c_str();
}

TVD_API int __stdcall TVD_ResetConfig(const char *iniFile) {
  return runExport(0, [&] { return resetConfiguration(iniFile); });
}

TVD_API int __stdcall TVD_ResetConfigString(const char *text, int code) {
  return runExport(0, [&] {
    EngineSettingsRef s = currentEngineSettings();
    if (!s || !text) return 0;
    if (code == TVD_CONFIG_TEXT_ENCODING) {
      s->setTextEncoding(text);
      return 1;
    }
    if (code == TVD_CONFIG_ADD_FONT_DIR) {
      size_t n = strlen(text);
      if (n == 0) return 0;
      std::string dir(text);
      if (dir[n - 1] != '/' && dir[n - 1] != '\\') dir += '/';
      s->addFontDir(dir.c_str());
      return 1;
    }
    return 0;
  });
}

TVD_API int __stdcall TVD_ResetConfigInt(int value, int code) {
  return runExport(-1, [&] {
    EngineSettingsRef s = currentEngineSettings();
    if (!s) return -1;
    int previous;
    switch (code) {
      case TVD_CONFIG_BITMAP_DPI:
        previous = s->getBitmapDPI();
        s->setBitmapDPI(value);
        return previous;
      case TVD_CONFIG_XML_TEXT:
      case TVD_CONFIG_XML_FONT:
      case TVD_CONFIG_XML_GRAPH:
      case TVD_CONFIG_XML_EMBEDDED_IMAGE:
      case TVD_CONFIG_XML_EMBEDDED_FONT: {
        static const int kFlag[] = {1, 4, 8, 16, 32};
        previous = s->getExportFlags();
        s->setExportFlags(previous | kFlag[code - TVD_CONFIG_XML_TEXT]);
        return previous;
      }
      case TVD_CONFIG_GLYPH_ANTIALIAS:
        previous = s->getGlyphAntialias() ? 1 : 0;
        s->setGlyphAntialias(value != 0);
        return previous;
      case TVD_CONFIG_VECTOR_ANTIALIAS:
        previous = s->getVectorAntialias() ? 1 : 0;
        s->setVectorAntialias(value != 0);
        return previous;
      default:
        return -1;
    }
  });
}
