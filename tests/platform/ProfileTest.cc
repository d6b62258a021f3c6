/*
 * Writes a settings text to a temporary file and reads it back through the profile functions as
 * strings, integers, sections and name lists. kIni packs the edge cases into one text, and get()
 * wraps the string call with checks on length and terminator. Each test writes its own copy and
 * unlinks it at the end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/Profile.h"
#include "platform/win32.h"

namespace {

// Returns the path; the caller unlinks the file. The checks are not fatal ones, as those need a
// function returning void.
std::string writeIni(const std::string &text) {
  char path[4096];
  int fd = platformCreateTempFile("ini", ".ini", path, sizeof(path));
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  return path;
}

const char kIni[] =
    "; settings\r\n"
    "orphan=before any section\n"
    "[General]\n"
    "  FontPath = /a;/b  \n"
    "TextEncoding=\"UTF-8\"\n"
    "Unicode=no\n"
    "unicode=yes\n"
    ";Language=fr\n"
    "Empty=\n"
    "Quote='x'\n"
    "NoEquals\n"
    "[ Export ]\n"
    "Bmp.DPI=150dpi\n"
    "Neg=-5\n"
    "Word=abc\n"
    "[general]\n"
    "Language=de\n"
    "[FontMap.TT]\n"
    "Helvetica=/f/arial.ttf\n"
    "Times = /f/times.ttf\n";

// The buffer is filled with X first, so the terminator must come from the call. size may not
// exceed the 256 bytes of buf.
std::string get(const char *section, const char *key, const char *def, const std::string &file,
                DWORD size = 256) {
  char buf[256];
  memset(buf, 'X', sizeof(buf));
  DWORD n = GetPrivateProfileStringA(section, key, def, buf, size, file.c_str());
  EXPECT_EQ(n, strlen(buf));
  return buf;
}

}  // namespace

// An empty value counts as found, while a line without an equals sign counts as missing and gives
// the default. Defaults lose their trailing blanks, and one pair of quotes around a value is
// dropped.
TEST(Profile, Strings) {
  std::string ini = writeIni(kIni);
  struct Case {
    const char *section, *key, *def, *expect;
  } cases[] = {
      {"General", "FontPath", "", "/a;/b"},
      {"GENERAL", "fontpath", "", "/a;/b"},  // names match without case
      {"General", "TextEncoding", "", "UTF-8"},
      {"General", "Unicode", "", "no"},   // the first match wins
      {"General", "Language", "", "de"},  // in the second [general]
      {"General", "Empty", "dflt", ""},
      {"General", "Quote", "", "x"},
      {"General", "NoEquals", "dflt", "dflt"},
      {"General", "Missing", "dflt  ", "dflt"},
      {"General", "Missing", nullptr, ""},
      {"Export", "Bmp.DPI", "", "150dpi"},
      {"Nowhere", "FontPath", "d", "d"},
      {"General", "orphan", "d", "d"},
  };
  for (const Case &c : cases) EXPECT_EQ(get(c.section, c.key, c.def, ini), c.expect) << c.key;
  EXPECT_EQ(get("General", "FontPath", "", ini, 4), "/a;");  // cut to size - 1
  char buf[8] = "XXXXXXX";
  EXPECT_EQ(GetPrivateProfileStringA("General", "FontPath", "def", buf, sizeof(buf), nullptr), 3u);
  EXPECT_STREQ(buf, "def");  // no file: the default
  unlink(ini.c_str());
}

// Digits are read up to the first other character, so 150dpi is 150. A negative value or a word
// gives 0; the default is for a missing key or file.
TEST(Profile, Integers) {
  std::string ini = writeIni(kIni);
  EXPECT_EQ(GetPrivateProfileIntA("Export", "Bmp.DPI", 72, ini.c_str()), 150u);
  EXPECT_EQ(GetPrivateProfileIntA("Export", "Neg", 72, ini.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileIntA("Export", "Word", 72, ini.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileIntA("Export", "Missing", 72, ini.c_str()), 72u);
  EXPECT_EQ(GetPrivateProfileIntA("Export", "Bmp.DPI", 72, "/no/such.ini"), 72u);
  unlink(ini.c_str());
}

TEST(Profile, SectionsAndLists) {
  std::string ini = writeIni(kIni);
  char buf[256];
  DWORD n = GetPrivateProfileSectionA("fontmap.tt", buf, sizeof(buf), ini.c_str());
  // The explicit length keeps the zeros inside the list: 22 + 1 and 18 + 1 make 42. The blanks
  // around the equals sign of Times are gone.
  EXPECT_EQ(std::string(buf, n), std::string("Helvetica=/f/arial.ttf\0Times=/f/times.ttf\0", 42));
  EXPECT_EQ(buf[n], '\0');
  // Of 10 bytes, two go to the closing zeros, which leaves the 8 characters "Helvetic".
  n = GetPrivateProfileSectionA("FontMap.TT", buf, 10, ini.c_str());
  EXPECT_EQ(n, 8u);  // cut: size - 2
  EXPECT_EQ(buf[8], '\0');
  EXPECT_EQ(buf[9], '\0');
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof(buf), ini.c_str());
  // The second [general] is not listed again: 8 + 7 + 11 = 26.
  EXPECT_EQ(std::string(buf, n), std::string("General\0Export\0FontMap.TT\0", 26));
  n = GetPrivateProfileStringA("Export", nullptr, "", buf, sizeof(buf), ini.c_str());
  // A null key lists the section's key names, each with its zero: 8 + 4 + 5 = 17.
  EXPECT_EQ(std::string(buf, n), std::string("Bmp.DPI\0Neg\0Word\0", 17));
  EXPECT_EQ(GetPrivateProfileSectionA("None", buf, sizeof(buf), ini.c_str()), 0u);
  unlink(ini.c_str());
}
