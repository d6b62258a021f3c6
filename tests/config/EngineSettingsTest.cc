/*
 * Exercises the settings object together with the font lists, built-in archive and platform limits
 * around it. Most tests make their own EngineSettings, register or set something and read it back,
 * with real files in the private temporary folder where a lookup touches the disk. Results differ
 * in ownership: font paths and opened sources are deleted by the caller, encoding maps are
 * released by count, and registered font records stay with the settings. The limits are static and
 * shared by the whole process, so the test that changes them must put the defaults back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "util/BuiltinArchive.h"
#include "util/ByteSource.h"
#include "config/DisplayFontParam.h"
#include "config/EngineSettings.h"
#include "font/UnicodeMap.h"
#include "platform/kernel/win32.h"
#include "platform/profile/WinProfile.h"
#include "support/HttpTestServer.h"
#include "util/GString.h"

namespace {

// A fresh folder inside the private temporary folder.
std::string makeFolder(const char *name) {
  // Nothing empties a folder that is already there, so tests use different names to keep their
  // files apart.
  std::string dir = std::string(platformTempDir()) + "/" + name;
  mkdir(dir.c_str(), 0700);
  return dir;
}

// The file holds a single byte, enough for lookups that go by name but not for code that would
// load a font.
void touch(const std::string &path) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("x", f);
  fclose(f);
}

// Takes over the string and deletes it, so it must not be given one that a record still owns, such
// as the result of getFile(). A null becomes "(null)", which lets a failed lookup be compared like
// any other result.
std::string str(GString *s) {
  std::string out = s ? s->getCString() : "(null)";
  delete s;
  return out;
}

}  // namespace

TEST(EngineSettings, Defaults) {
  EngineSettings s;
  EXPECT_EQ(str(s.getTextEncodingName()), "Latin1");
  EXPECT_EQ(s.getBitmapDPI(), 72);
  EXPECT_EQ(s.getExportFlags(), 1);
  EXPECT_TRUE(s.getUnicodeText());
  EXPECT_TRUE(s.getProcessLinearized());
  EXPECT_EQ(s.getPSPaperWidth(), 595);
  EXPECT_EQ(s.getPSPaperHeight(), 842);
  EXPECT_EQ(s.getPSLevel(), 2);
  EXPECT_TRUE(s.getPSShrinkLarger());
  EXPECT_FALSE(s.getPSExpandSmaller());
  EXPECT_EQ(s.getTextEOL(), 1);
  EXPECT_EQ(s.getScreenSize(), -1);
  EXPECT_DOUBLE_EQ(s.getScreenWhiteThreshold(), 1.0);
  EXPECT_EQ(s.getPSFont("Helvetica"), nullptr);
  // The map comes with a reference for the caller, which decRefCnt gives back.
  UnicodeMap *m = s.getTextEncodingMap();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->match("Latin1"));
  m->decRefCnt();
}

TEST(EngineSettings, GlyphNames) {
  EngineSettings s;
  EXPECT_EQ(s.mapNameToUnicode("A"), 0x41u);
  EXPECT_EQ(s.mapNameToUnicode("eacute"), 0xE9u);
  EXPECT_EQ(s.mapNameToUnicode("a1"), 0x2701u);  // ZapfDingbats names
  // Zero is the answer for an unknown name, here and for the Mac Roman codes below.
  EXPECT_EQ(s.mapNameToUnicode("nosuchglyph"), 0u);
  EXPECT_EQ(s.getMacRomanCode("A"), 0x41u);
  EXPECT_EQ(s.getMacRomanCode("Adieresis"), 0x80u);
  EXPECT_EQ(s.getMacRomanCode("space"), 0x20u);  // also at 0xCA: the lowest wins
  EXPECT_EQ(s.getMacRomanCode("apple"), 0xF0u);
  EXPECT_EQ(s.getMacRomanCode("notequal"), 0u);
}

TEST(EngineSettings, Options) {
  EngineSettings s;
  s.setPSPaperWidth(612);
  int llx, lly, urx, ury;
  // The area follows the paper size one side at a time: after the width alone is set, the top is
  // still the default 842.
  s.getPSImageableArea(&llx, &lly, &urx, &ury);
  EXPECT_EQ(llx, 0);
  EXPECT_EQ(urx, 612);
  EXPECT_EQ(ury, 842);
  s.setPSPaperHeight(792);
  s.getPSImageableArea(&llx, &lly, &urx, &ury);
  EXPECT_EQ(ury, 792);
  // A refused value returns false and leaves the option as it was, which the next line confirms.
  EXPECT_FALSE(s.setGlyphAntialias("Yes"));  // exact, case-sensitive
  EXPECT_TRUE(s.getGlyphAntialias());
  EXPECT_TRUE(s.setGlyphAntialias("no"));
  EXPECT_FALSE(s.getGlyphAntialias());
  // Turned off first, so that the true read below must come from the second call and not from a
  // default.
  EXPECT_TRUE(s.setVectorAntialias("no"));
  EXPECT_TRUE(s.setVectorAntialias("yes"));
  EXPECT_TRUE(s.getVectorAntialias());
  s.setBitmapDPI(300);
  s.setExportFlags(7);
  s.setUnicodeText(false);
  s.setProcessLinearized(false);
  EXPECT_EQ(s.getBitmapDPI(), 300);
  EXPECT_EQ(s.getExportFlags(), 7);
  EXPECT_FALSE(s.getUnicodeText());
  EXPECT_FALSE(s.getProcessLinearized());
  s.setTextEncoding("UTF-8");
  UnicodeMap *m = s.getTextEncodingMap();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->isUnicode());
  m->decRefCnt();
}

TEST(EngineSettings, FindFontFile) {
  std::string one = makeFolder("fonts1"), two = makeFolder("fonts2");
  touch(one + "/Face.pfb");
  touch(one + "/Face.pfa");
  touch(two + "/Face.ttf");
  touch(two + "/Other.ttf");
  touch(two + "/Bare");
  EngineSettings s;
  // The leading, doubled and trailing semicolons make the empty pieces. The second folder ends in
  // a slash, yet the paths found in it contain just one.
  s.addFontPath((";" + one + ";;" + two + "/;").c_str());  // empty pieces skipped
  // The first folder wins over Face.ttf in the second, and within it .pfa is preferred to .pfb.
  EXPECT_EQ(str(s.findFontFile("Face")), one + "/Face.pfa");
  EXPECT_EQ(str(s.findFontFile("Other")), two + "/Other.ttf");
  // A file without an extension is found under its bare name.
  EXPECT_EQ(str(s.findFontFile("Bare")), two + "/Bare");
  EXPECT_EQ(str(s.findFontFile("Missing")), "(null)");
  // Names from documents are looked up only when they are one plain component.
  for (const char *bad : {"../fonts2/Other", "fonts2/Other", "..", "a\\b", "c:x", ""})
    EXPECT_EQ(str(s.findFontFile(bad)), "(null)") << bad;
  EXPECT_EQ(str(s.findFontFile(std::string(300, 'a').c_str())), "(null)");
}

TEST(EngineSettings, PlainFileNames) {
  struct Case {
    const char *name;
    bool plain;
  } cases[] = {{"Arial", true}, {"90ms-RKSJ-H", true}, {"a.b", true},
               {"", false},     {"a/b", false},        {"a\\b", false},
               {"..", false},   {"a..b", false},       {"C:Windows", false}};
  // One dot inside a name is allowed, but two in a row are refused even in the middle, as in
  // "a..b".
  for (const Case &c : cases) EXPECT_EQ(isPlainFileName(c.name), c.plain) << c.name;
  EXPECT_FALSE(isPlainFileName(nullptr));
}

TEST(EngineSettings, DisplayFonts) {
  EngineSettings s;
  DisplayFontParam *a = new DisplayFontParam(new GString("Helvetica"), DisplayFontParam::kType1);
  a->setFile(new GString("/a.pfb"));
  s.addDisplayFont(a);
  DisplayFontParam *b = new DisplayFontParam(new GString("Helvetica"), DisplayFontParam::kTrueType);
  b->setFile(new GString("/b.ttf"));
  s.addDisplayFont(b);  // replaces the first
  // Lookups return the registered record itself, not a copy, so pointers can be compared. After
  // the second record is added the test no longer touches the first.
  EXPECT_EQ(s.getDisplayFont("Helvetica"), b);
  EXPECT_EQ(s.getDisplayFont("Unknown"), nullptr);
  DisplayFontParam *cid =
      new DisplayFontParam(new GString("Adobe-Japan1"), DisplayFontParam::kTrueType);
  s.addCIDDisplayFont(cid);
  // "AnyName" has no record of its own, so the character collection decides; a collection without
  // a record gives null.
  EXPECT_EQ(s.getCIDDisplayFont("AnyName", "Adobe-Japan1"), cid);
  EXPECT_EQ(s.getCIDDisplayFont("AnyName", "Adobe-GB1"), nullptr);
}

TEST(EngineSettings, StandardFontsFromTheSystem) {
  // fonts-urw-base35 is a build dependency; the built-in Type 1 font is
  // taken from the folder given.
  std::string dir = makeFolder("stdfonts");
  touch(dir + "/d050000l.pfb");
  EngineSettings s;
  DisplayFontParam *mine = new DisplayFontParam(new GString("Courier"), DisplayFontParam::kType1);
  mine->setFile(new GString("/my/courier.pfb"));
  s.addDisplayFont(mine);
  // This call fills gaps only, while addDisplayFont replaces. A font chosen explicitly therefore
  // wins whether it is registered before or after this step.
  s.setupStandardFonts(dir.c_str());
  EXPECT_EQ(s.getDisplayFont("Courier"), mine);  // registered before: kept
  DisplayFontParam *z = s.getDisplayFont("ZapfDingbats");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(std::string(z->getFile()->getCString()), dir + "/d050000l.pfb");
  for (const char *name : {"Helvetica", "Times-BoldItalic", "Symbol", "Courier-Oblique"}) {
    DisplayFontParam *f = s.getDisplayFont(name);
    ASSERT_NE(f, nullptr) << name;
    // A path in the record is not enough: the system font file must be there and readable.
    EXPECT_EQ(access(f->getFile()->getCString(), R_OK), 0) << name;
  }
  EXPECT_NE(std::string(s.getDisplayFont("Helvetica")->getFile()->getCString())
                .find("NimbusSans-Regular"),
            std::string::npos);
  // An INI entry read afterwards replaces a standard font's record.
  DisplayFontParam *ini =
      new DisplayFontParam(new GString("Helvetica"), DisplayFontParam::kTrueType);
  s.addDisplayFont(ini);
  EXPECT_EQ(s.getDisplayFont("Helvetica"), ini);
}

TEST(EngineSettings, DisplayFontSetupRunsOnceOnFirstLookup) {
  EngineSettings s;
  DisplayFontParam *mine = new DisplayFontParam(new GString("Courier"), DisplayFontParam::kType1);
  s.addDisplayFont(mine);
  std::atomic<int> runs{0};
  // Setting the callback does not run it; the first display font lookup does. The callback looks
  // fonts up in the same object, so those inner lookups must neither start the setup again nor
  // wait for it to finish.
  s.setDisplayFontSetup([&](EngineSettings *self) {
    ++runs;
    // The setup's own lookups pass through; it adds what is missing.
    EXPECT_EQ(self->getDisplayFont("Courier"), mine);
    if (!self->getDisplayFont("Helvetica"))
      self->addDisplayFont(
          new DisplayFontParam(new GString("Helvetica"), DisplayFontParam::kType1));
  });
  s.addFontDir("/x/");  // other calls do not run it
  EXPECT_EQ(runs, 0);
  // Four threads compete for the first lookup. Each must find Helvetica, so one that arrives while
  // the setup is running may not see the half-filled table.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] { EXPECT_NE(s.getDisplayFont("Helvetica"), nullptr); });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(s.getCIDDisplayFont(nullptr, "Adobe-GB1"), nullptr);
  s.getWinFontList();
  // Neither the CID lookup nor the font list above starts a second run.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(s.getDisplayFont("Courier"), mine);  // registered before: kept
}

TEST(EngineSettings, GettersFromOtherThreads) {
  EngineSettings s;
  s.addFontDir("/a/");
  s.addFontDir("/b/");
  // One thread looks up files and sets an option while the other adds folders. No values are
  // compared: the test is about both loops finishing without a crash or a deadlock.
  std::thread t([&] {
    for (int i = 0; i < 100; ++i) {
      s.getPSLevel();
      s.setBitmapDPI(i);
      GString *f = s.findFontFile("none");
      delete f;
    }
  });
  for (int i = 0; i < 100; ++i) {
    s.getBitmapDPI();
    s.addFontDir("/c/");
  }
  t.join();
  SUCCEED();
}

TEST(EngineSettings, BuiltinArchiveFiles) {
  const char *archive = loadBuiltinArchive();
  ASSERT_NE(archive, nullptr);
  EXPECT_STREQ(builtinArchivePath(), archive);
  EngineSettings s;
  s.addBuiltinArchiveFiles(archive);
  for (const char *enc : {"Latin2", "Big5ASCII", "Shift-JIS", "Windows-1255"}) {
    // The opened source belongs to the caller. An encoding that has no file in the archive gives
    // null, as the check after the loop shows.
    ByteSource *f = s.openUnicodeMapFile(enc);
    EXPECT_NE(f, nullptr) << enc;
    delete f;
  }
  EXPECT_EQ(s.openUnicodeMapFile("ISO-8859-6"), nullptr);
  ByteSource *c = s.openCMapFile("Adobe-Korea1", "KSCms-UHC-H");
  EXPECT_NE(c, nullptr);
  delete c;
  // The name tries to climb out of the CMap folder to the font that is opened below, so the file
  // exists and the null must come from refusing the name.
  EXPECT_EQ(s.openCMapFile("Adobe-Korea1", "..\\..\\Fonts\\d050000l.pfb"), nullptr);
  EXPECT_EQ(s.openToUnicodeFile("Anything"), nullptr);
  // The built-in Type 1 font is stored in PFB segments.
  std::string name = std::string(archive) + " ext:Fonts\\d050000l.pfb";
  ByteSource font;
  ASSERT_TRUE(font.open(name.c_str(), "rb"));
  // A PFB segment starts with 0x80 and a type byte: 1 for ASCII text, 3 for the end of the file.
  // Reading the last two bytes, with origin 2 meaning the end, shows that the whole font is there.
  EXPECT_EQ(font.getChar(), 0x80);
  EXPECT_EQ(font.getChar(), 0x01);
  EXPECT_TRUE(font.seek(-2, 2));
  EXPECT_EQ(font.getChar(), 0x80);
  EXPECT_EQ(font.getChar(), 0x03);
}

TEST(WinFontList, FindNormalisesNames) {
  WinFontList list;
  list.add(new WinFontInfo(new GString("Arial"), false, false, new GString("/arial.ttf")));
  list.add(new WinFontInfo(new GString("Arial"), true, true, new GString("/arialbi.ttf")));
  list.add(new WinFontInfo(new GString("TimesNewRoman"), true, false, new GString("/timesbd.ttf")));
  list.add(new WinFontInfo(new GString("Arial"), false, false, new GString("/dup.ttf")));
  EXPECT_EQ(list.getLength(), 3);  // the equal record is dropped
  struct Case {
    const char *name;
    const char *file;
  } cases[] = {
      {"Arial", "/arial.ttf"},
      {"Arial,BoldItalic", "/arialbi.ttf"},
      {"Arial-BoldItalicMT", "/arialbi.ttf"},
      {"TimesNewRomanPS-BoldMT", "/timesbd.ttf"},
      {"Times New Roman,Bold", "/timesbd.ttf"},
      {"Arial,Bold", nullptr},
      {"MT", nullptr},
  };
  for (const Case &c : cases) {
    // The request is reduced before comparing: "TimesNewRomanPS-BoldMT" loses PS and MT, and its
    // style becomes a flag, leaving TimesNewRoman in bold.
    WinFontInfo *f = list.find(c.name);
    if (!c.file) {
      // The style must match exactly: the list has Arial plain and bold italic, so "Arial,Bold"
      // gets neither. "MT" is all suffix and leaves no family name to find.
      EXPECT_EQ(f, nullptr) << c.name;
    } else {
      ASSERT_NE(f, nullptr) << c.name;
      EXPECT_STREQ(f->getFile()->getCString(), c.file) << c.name;
    }
  }
}

TEST(WinFontList, InstalledFonts) {
  GString *folder = platformFontsFolder();
  WinFontList list(folder ? folder->getCString() : nullptr);
  // The number of fonts depends on the machine and may be zero, so only the entries found are
  // checked.
  for (int i = 0; i < list.getLength(); ++i) {
    WinFontInfo *f = list.get(i);
    EXPECT_EQ(f->getKind(), DisplayFontParam::kTrueType);
    // find() strips these characters from a request, so a stored name that contained one could not
    // be matched.
    EXPECT_EQ(std::string(f->getName()->getCString()).find_first_of(" ,-"), std::string::npos);
    EXPECT_EQ(access(f->getFile()->getCString(), R_OK), 0);
  }
  delete folder;
}

TEST(EngineSettings, BuiltinType1FontInThePrivateFolder) {
  const char *archive = loadBuiltinArchive();
  ASSERT_NE(archive, nullptr);
  GString *folder = copyBuiltinType1Font(archive);
  ASSERT_NE(folder, nullptr);
  EXPECT_STREQ(folder->getCString(), platformTempDir());
  std::string path = std::string(folder->getCString()) + "/d050000l.pfb";
  struct stat st;
  // lstat does not follow a symbolic link, so the regular-file check below would fail for a link.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // No permission bits for group or others.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_GT(st.st_size, 40000);
  GString *again = copyBuiltinType1Font(archive);  // kept from the first call
  ASSERT_NE(again, nullptr);
  EngineSettings s;
  s.setupStandardFonts(folder->getCString());
  DisplayFontParam *z = s.getDisplayFont("ZapfDingbats");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(std::string(z->getFile()->getCString()), path);
  // A copy kept from an earlier call does not stand in for an archive that cannot be found.
  EXPECT_EQ(copyBuiltinType1Font("no-such-archive"), nullptr);
  delete folder;
  delete again;
}

// What a folder above config/ keeps with a settings object: made by the first
// call, the same object for later calls, one per settings object, and deleted
// with the settings.
struct CountedAttachment : SettingsAttachment {
  // Counters shared by all instances: alive falls again in the destructor, made only grows until
  // the test resets it.
  static inline int alive = 0;
  static inline int made = 0;
  CountedAttachment() {
    ++alive;
    ++made;
  }
  ~CountedAttachment() override { --alive; }
  static SettingsAttachment *make(EngineSettings *) { return new CountedAttachment(); }
};

TEST(EngineSettings, AttachmentMadeOnceAndDeletedWithTheSettings) {
  CountedAttachment::made = 0;
  {
    // The inner block destroys both settings objects before the last check. Three calls on two
    // objects make two attachments, since the repeated call returns the first one.
    EngineSettings s, other;
    SettingsAttachment *a = s.getAttachment(&CountedAttachment::make);
    EXPECT_EQ(s.getAttachment(&CountedAttachment::make), a);
    EXPECT_NE(other.getAttachment(&CountedAttachment::make), a);
    EXPECT_EQ(CountedAttachment::made, 2);
    EXPECT_EQ(CountedAttachment::alive, 2);
  }
  EXPECT_EQ(CountedAttachment::alive, 0);
}

// The limits set through the settings reach the INI reader and the internet
// fetches; zero and negative values set the defaults.
TEST(EngineSettings, LimitsReachThePlatformLayer) {
  // With a proxy set in the environment, the request to the local test server could be sent
  // elsewhere.
  for (const char *v : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  std::string ini = makeFolder("limits") + "/small.ini";
  FILE *f = fopen(ini.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // 22 bytes of settings and 100 spaces make 122, over the limit of 64 set below. The padding sits
  // in a comment line, so it changes the size and not the meaning.
  std::string text = "[General]\nUnicode=no\n;" + std::string(100, ' ');
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  HttpTestServer server;
  server.addRoute("/doc", {200, "", std::string(3000, 'd'), false});
  ASSERT_TRUE(server.start());

  EngineLimits limits;
  limits.iniFileBytes = 64;
  limits.internetMaxBytes = 2000;
  limits.pathSegments = -5;
  EngineSettings::setLimits(limits);
  // The negative value was replaced by the default, while the positive one beside it was kept.
  EXPECT_EQ(EngineSettings::getLimits().pathSegments, EngineLimits().pathSegments);
  EXPECT_EQ(EngineSettings::getLimits().internetMaxBytes, 2000);
  char buf[16];
  // The oversized file is not read, so the caller's default "yes" comes back with length 3.
  EXPECT_EQ(GetPrivateProfileStringA("General", "Unicode", "yes", buf, sizeof buf, ini.c_str()),
            3u);
  ByteSource s;
  EXPECT_FALSE(s.open(server.url("/doc").c_str(), "rb"));

  // Restores the limits for later tests and starts the second half: the same file and address now
  // succeed, so the earlier refusals were not remembered.
  EngineSettings::setLimits(EngineLimits());
  EXPECT_EQ(GetPrivateProfileStringA("General", "Unicode", "yes", buf, sizeof buf, ini.c_str()),
            2u);
  EXPECT_STREQ(buf, "no");
  EXPECT_TRUE(s.open(server.url("/doc").c_str(), "rb"));
  server.stop();
}
