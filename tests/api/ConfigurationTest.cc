// The configuration exports, called through the library as a host calls them.
#include "api/Configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "api/LibraryMain.h"
#include "util/ByteSource.h"
#include "config/DisplayFontParam.h"
#include "config/EngineSettings.h"
#include "config/LocaleEncoding.h"
#include "tavi.h"
#include "util/GString.h"

namespace {

// The caller gets a borrowed pointer that does not keep the settings alive. A later
// TVD_ResetConfig installs another object, so the tests call this again after a reset instead of
// reusing an older pointer.
EngineSettings *settings() {
  return currentEngineSettings().get();
}

// getTextEncodingName hands over a GString that the caller frees, so its characters are copied
// into the result before the unique_ptr deletes it.
std::string textEncoding() {
  std::unique_ptr<GString> name(settings()->getTextEncodingName());
  return name->getCString();
}

// A folder with files for one test, removed with them afterwards.
class ScratchFolder {
 public:
  // mkdtemp replaces the six X characters in place, so it needs the string's writable buffer. When
  // it fails path_ stays empty, which a test can check before it writes anything.
  ScratchFolder() {
    std::string templ = std::string(platformTempDir()) + "/config-test-XXXXXX";
    path_ = mkdtemp(templ.data()) ? templ : "";
  }
  // rmdir removes only empty folders, so the files go first, then the subfolders in reverse order
  // of creation, so that a nested one goes before its parent, and the scratch folder last.
  ~ScratchFolder() {
    for (const std::string &f : files_) unlink(f.c_str());
    for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it) rmdir(it->c_str());
    rmdir(path_.c_str());
  }
  // The name may lead into a subfolder, as "a/OneFont.pfb" does, but folder("a") must have made it
  // first because fopen creates no folders.
  std::string write(const std::string &name, const std::string &text) {
    std::string p = path_ + "/" + name;
    FILE *f = fopen(p.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    files_.push_back(p);
    return p;
  }
  std::string folder(const std::string &name) {
    std::string p = path_ + "/" + name;
    mkdir(p.c_str(), 0700);
    dirs_.push_back(p);
    return p;
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  // Both lists hold full paths in order of creation, and the destructor relies on that order for
  // the folders.
  std::vector<std::string> files_, dirs_;
};

TEST(Configuration, DefaultsFromTheLocaleAndTheArchive) {
  ASSERT_TRUE(libraryIsUsable());
  ASSERT_NE(*archiveCopyPath(), '\0');
  // A copy of the built-in Type 1 font that an earlier test made goes.
  const std::string builtinFont = std::string(platformTempDir()) + "/d050000l.pfb";
  unlink(builtinFont.c_str());
  // The result tells whether an INI file was read. With 0 a settings object is still installed,
  // filled from the defaults that the next lines check.
  EXPECT_EQ(TVD_ResetConfig(nullptr), 0);
  ASSERT_NE(settings(), nullptr);
  EXPECT_TRUE(configurationMade());
  // 1 is the text flag and 4 the font flag, the two that "Xml.Text=no" and "Xml.Font=no" bring
  // down to 0 in ChangesToTheCurrentSettings.
  EXPECT_EQ(settings()->getExportFlags(), 1 | 4);
  EXPECT_EQ(settings()->getBitmapDPI(), 72);
  EXPECT_TRUE(settings()->getUnicodeText());
  EXPECT_TRUE(settings()->getProcessLinearized());
  EXPECT_EQ(textEncoding(), defaultTextEncoding());
  // The archive's files are registered under the copy's path.
  std::unique_ptr<ByteSource> map(settings()->openUnicodeMapFile("Shift-JIS"));
  EXPECT_NE(map, nullptr);
  std::unique_ptr<ByteSource> cmap(settings()->openCMapFile("Adobe-Japan1", "90ms-RKSJ-H"));
  EXPECT_NE(cmap, nullptr);
  // ZapfDingbats gets a file when a display font is first asked for: the
  // installed one, or the built-in Type 1 font, which is copied into the
  // private folder only then.
  DisplayFontParam *dingbats = settings()->getDisplayFont("ZapfDingbats");
  ASSERT_NE(dingbats, nullptr);
  EXPECT_EQ(access(dingbats->getFile()->getCString(), R_OK), 0);
  bool copied = access(builtinFont.c_str(), F_OK) == 0;
  // Both sides must agree: the copy exists exactly when it is the file the display font names. A
  // copy left by an earlier run would break this on a machine with the font installed, which is
  // why it is unlinked at the start.
  EXPECT_EQ(copied, builtinFont == dingbats->getFile()->getCString());
  // The CID display font of every collection is one installed TrueType
  // collection with Latin and CJK glyphs (fonts-wqy-zenhei is a build
  // dependency).
  for (const char *coll :
       {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1", "Adobe-Identity"}) {
    DisplayFontParam *cid = settings()->getCIDDisplayFont(nullptr, coll);
    ASSERT_NE(cid, nullptr) << coll;
    EXPECT_EQ(cid->getKind(), DisplayFontParam::kTrueType);
    EXPECT_EQ(access(cid->getFile()->getCString(), R_OK), 0) << coll;
    std::string file = cid->getFile()->getCString();
    EXPECT_NE(file.find("wqy-zenhei.ttc"), std::string::npos) << file;
  }
  // An INI file that cannot be opened gives the same 0 as no file at all.
  EXPECT_EQ(TVD_ResetConfig("/nonexistent/tavi.ini"), 0);
}

TEST(Configuration, ArchiveCopyGetsItsBytesWhenFirstOpened) {
  // Reading entries needs no file; the copy is made empty and gets the
  // archive's bytes only when something opens it as a file.
  const char *copy = archiveCopyPath();
  ASSERT_NE(*copy, '\0');
  struct stat st;
  ASSERT_EQ(stat(copy, &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
  // the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TVD_ResetConfig(nullptr);
  std::unique_ptr<ByteSource> cmap(settings()->openCMapFile("Adobe-Japan1", "90ms-RKSJ-H"));
  ASSERT_NE(cmap, nullptr);
  ASSERT_EQ(stat(copy, &st), 0);
  // The CMap was found and the copy is still empty, so the lookup did not go through the file.
  // This holds only while nothing earlier in the process has opened the copy as a file, which a
  // test placed before this one must respect.
  EXPECT_EQ(st.st_size, 0);
  ByteSource file;
  ASSERT_TRUE(file.open(copy, "rb"));
  char head[4] = {};
  ASSERT_EQ(file.read(head, 4), 4);
  EXPECT_EQ(std::string(head, 4), "tvq!");  // the built-in archive's own marker
  ASSERT_EQ(stat(copy, &st), 0);
  EXPECT_GT(st.st_size, 1000000);
}

TEST(Configuration, JapaneseLocaleChoosesShiftJIS) {
  const char *old = getenv("LC_ALL");
  // setenv may overwrite or free the text getenv returned, so the value is copied first.
  // Afterwards the old pointer only tells an unset variable from a set one.
  std::string saved = old ? old : "";
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(TVD_ResetConfig(nullptr), 0);
  // The language part of the locale decides, not its character set: "ja_JP.UTF-8" still gives
  // Shift-JIS.
  EXPECT_EQ(textEncoding(), "Shift-JIS");
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  // The settings made under the Japanese locale would otherwise stay current for the tests that
  // follow.
  TVD_ResetConfig(nullptr);
}

TEST(Configuration, IniFile) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  std::string dirA = scratch.folder("a"), dirB = scratch.folder("b");
  // A single "x" is no font, but it is enough here because the lookup below goes by the file's
  // name without its extension.
  scratch.write("a/OneFont.pfb", "x");
  scratch.write("b/TwoFont.ttf", "x");
  // The text mixes in odd forms on purpose: a lower-case section name, an empty FontPath element
  // between two semicolons, a folder with a trailing slash, and a map line without "=". None of
  // them may stop the entries around them from being read.
  std::string ini = scratch.write("tavi.ini",
                                  "[general]\n"
                                  "FontPath=" +
                                      dirA + ";;" + dirB +
                                      "/;\n"
                                      "TextEncoding=UTF-8\n"
                                      "Unicode=no\n"
                                      "ProcessLinearized=Yes\n"
                                      "Language=Deutsch\n"
                                      "[Export]\n"
                                      "Bmp.DPI=150\n"
                                      "Xml.Text=no\n"
                                      "Xml.WordByWord=yes\n"
                                      "[FontMap.TT]\n"
                                      "MyFont=/fonts/my.ttf\n"
                                      "not a mapping\n"
                                      "[CIDFontMap.T1]\n"
                                      "Adobe-Japan1=/fonts/japan.pfb\n");
  EXPECT_EQ(TVD_ResetConfig(ini.c_str()), 1);
  // The pointer is good until the next TVD_ResetConfig, so everything read through it comes before
  // other.ini is loaded.
  EngineSettings *s = settings();
  EXPECT_EQ(s->getExportFlags(), 1 | 2 | 4);  // word by word brings the text
  EXPECT_EQ(s->getBitmapDPI(), 150);
  EXPECT_FALSE(s->getUnicodeText());
  EXPECT_FALSE(s->getProcessLinearized());  // only "yes" switches on
  EXPECT_EQ(textEncoding(), "UTF-8");
  std::unique_ptr<GString> one(s->findFontFile("OneFont"));
  std::unique_ptr<GString> two(s->findFontFile("TwoFont"));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(std::string(one->getCString()), dirA + "/OneFont.pfb");
  // The trailing slash in FontPath is not doubled: the folder given as dirB + "/" yields dirB +
  // "/TwoFont.ttf".
  EXPECT_EQ(std::string(two->getCString()), dirB + "/TwoFont.ttf");
  DisplayFontParam *mine = s->getDisplayFont("MyFont");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->getKind(), DisplayFontParam::kTrueType);
  // The test never creates this file, so a mapping is kept as written even when its target does
  // not exist.
  EXPECT_STREQ(mine->getFile()->getCString(), "/fonts/my.ttf");
  // The INI entry replaces the built-in display font of the collection.
  DisplayFontParam *japan = s->getCIDDisplayFont(nullptr, "Adobe-Japan1");
  ASSERT_NE(japan, nullptr);
  EXPECT_EQ(japan->getKind(), DisplayFontParam::kType1);
  EXPECT_STREQ(japan->getFile()->getCString(), "/fonts/japan.pfb");
  // The first file that names a language keeps it, with its whole path.
  EXPECT_EQ(std::string(dialogLanguageFile()), ini);
  // The language outlives later resets, so a test that loads a Language entry earlier in the same
  // process would make this check fail.
  EXPECT_STREQ(dialogLanguage(), "Deutsch");
  std::string other = scratch.write("other.ini", "[General]\nLanguage=Français\n");
  EXPECT_EQ(TVD_ResetConfig(other.c_str()), 1);
  EXPECT_STREQ(dialogLanguage(), "Deutsch");
  TVD_ResetConfig(nullptr);
}

TEST(Configuration, ChangesToTheCurrentSettings) {
  ScratchFolder scratch;
  std::string ini = scratch.write("t.ini", "[Export]\nXml.Text=no\nXml.Font=no\n");
  EXPECT_EQ(TVD_ResetConfig(ini.c_str()), 1);
  // Both default flags are off now, so the results in the table below start from 0.
  EXPECT_EQ(settings()->getExportFlags(), 0);

  // Each result is the value before the change, so the rows depend on their order. The bitmap
  // resolution goes from 72 to 300 to 96, and the calls return 72 and then 300. The export flags
  // grow by 1, 4, 8, 16 and 32 to 61, and setting the text flag again returns 61 and changes
  // nothing. The codes 9 and 0 name no setting and give -1.
  struct Case {
    int value, code, result;
  } cases[] = {
      {300, TVD_CONFIG_BITMAP_DPI, 72},
      {96, TVD_CONFIG_BITMAP_DPI, 300},
      {0, TVD_CONFIG_XML_TEXT, 0},  // the value is ignored: flag 1 goes on
      {0, TVD_CONFIG_XML_FONT, 1},
      {0, TVD_CONFIG_XML_GRAPH, 5},
      {0, TVD_CONFIG_XML_EMBEDDED_IMAGE, 13},
      {0, TVD_CONFIG_XML_EMBEDDED_FONT, 29},
      {0, TVD_CONFIG_XML_TEXT, 61},
      {0, TVD_CONFIG_GLYPH_ANTIALIAS, 1},
      {5, TVD_CONFIG_GLYPH_ANTIALIAS, 0},
      {0, TVD_CONFIG_VECTOR_ANTIALIAS, 1},
      {0, TVD_CONFIG_VECTOR_ANTIALIAS, 0},
      {1, 9, -1},
      {1, 0, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TVD_ResetConfigInt(c.value, c.code), c.result) << c.code << " " << c.value;
  EXPECT_EQ(settings()->getBitmapDPI(), 96);
  EXPECT_EQ(settings()->getExportFlags(), 61);
  // The last glyph value was 5, so any nonzero number tried here switches smoothing on. The vector
  // setting was given 0 twice and stays off.
  EXPECT_TRUE(settings()->getGlyphAntialias());
  EXPECT_FALSE(settings()->getVectorAntialias());

  EXPECT_EQ(TVD_ResetConfigString("KOI8-R", TVD_CONFIG_TEXT_ENCODING), 1);
  EXPECT_EQ(textEncoding(), "KOI8-R");
  // A null text, an unknown code and an empty folder name are each refused with 0.
  EXPECT_EQ(TVD_ResetConfigString(nullptr, TVD_CONFIG_TEXT_ENCODING), 0);
  EXPECT_EQ(TVD_ResetConfigString("Latin1", 3), 0);
  EXPECT_EQ(TVD_ResetConfigString("", TVD_CONFIG_ADD_FONT_DIR), 0);
  std::string dir = scratch.folder("fonts");
  scratch.write("fonts/Added.pfa", "x");
  // The folder joins the current settings directly, so its font is found without another
  // TVD_ResetConfig.
  EXPECT_EQ(TVD_ResetConfigString(dir.c_str(), TVD_CONFIG_ADD_FONT_DIR), 1);
  std::unique_ptr<GString> found(settings()->findFontFile("Added"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found->getCString()), dir + "/Added.pfa");

  // Before any settings object exists nothing changes.
  EngineSettingsRef saved = installEngineSettings(nullptr);
  EXPECT_EQ(TVD_ResetConfigInt(300, TVD_CONFIG_BITMAP_DPI), -1);
  EXPECT_EQ(TVD_ResetConfigString("Latin1", TVD_CONFIG_TEXT_ENCODING), 0);
  installEngineSettings(saved);
  // This drops the changed resolution, flags, encoding and font folder, so later tests start from
  // the defaults.
  TVD_ResetConfig(nullptr);
}

}  // namespace
