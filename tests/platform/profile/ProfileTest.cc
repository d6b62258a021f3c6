/*
 * Reads settings back through the private-profile calls from an INI file written afresh for each
 * fixture test. The file mixes line endings, stray blanks, repeated keys and a repeated section,
 * and the expectations fix how each is resolved. Lists come back as NUL-terminated items in one
 * buffer, so they are compared by length and not as C strings. The tests without the fixture cover
 * files that yield no settings, where the caller's default must come back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/profile/WinProfile.h"

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[1024];
    int fd = platformCreateTempFile("ini", ".ini", path, sizeof path);
    ASSERT_GE(fd, 0);
    path_ = path;
    const char text[] =
        "; a comment\r\n"
        "[General]\r\n"
        "  Unicode = yes  \r\n"
        "FontPath=\"/a;/b/\"\n"
        "unicode=no\n"
        "Bmp.DPI=150dpi\n"
        "Neg=-5\n"
        "Word=abc\n"
        "no equals sign\n"
        "[FontMap.TT]\n"
        "Arial=/fonts/arial.ttf\n"
        "Times New Roman = /fonts/times.ttf\n"
        "[general]\n"
        "Later=1\n";
    // The size less one keeps the literal's closing NUL out of the file.
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
  }
  void TearDown() override { unlink(path_.c_str()); }
  // Sections, keys and defaults go through unchanged. Values longer than 255 characters would be
  // cut by the buffer.
  std::string get(const char *section, const char *key, const char *def = "") {
    char buf[256];
    GetPrivateProfileStringA(section, key, def, buf, sizeof buf, path_.c_str());
    return buf;
  }
  std::string path_;
};

TEST_F(ProfileTest, StringsMatchWithoutCaseAndFirstWins) {
  EXPECT_EQ(get("general", "UNICODE"), "yes");
  EXPECT_EQ(get("General", "FontPath"), "/a;/b/");      // quotes removed
  // The default also loses its trailing blank.
  EXPECT_EQ(get("General", "Later", "none "), "none");  // only the first section named so
  EXPECT_EQ(get("Missing", "Key", "def"), "def");
  EXPECT_EQ(get("FontMap.TT", "times new roman"), "/fonts/times.ttf");
  char small[4];
  EXPECT_EQ(GetPrivateProfileStringA("General", "Word", "", small, sizeof small, path_.c_str()),
            3u);
  EXPECT_STREQ(small, "abc");
  // Four bytes hold three characters and the NUL, so "/a;/b/" is cut to "/a;" and the count leaves
  // out the NUL.
  EXPECT_EQ(GetPrivateProfileStringA("General", "FontPath", "", small, sizeof small, path_.c_str()),
            3u);
  EXPECT_STREQ(small, "/a;");
}

TEST_F(ProfileTest, Integers) {
  const char *f = path_.c_str();
  // Leading digits count and the rest is dropped, so "150dpi" gives 150. A negative or non-numeric
  // value gives 0; the default is for a missing key.
  EXPECT_EQ(GetPrivateProfileIntA("General", "Bmp.DPI", 72, f), 150u);
  EXPECT_EQ(GetPrivateProfileIntA("General", "Neg", 72, f), 0u);
  EXPECT_EQ(GetPrivateProfileIntA("General", "Word", 72, f), 0u);
  EXPECT_EQ(GetPrivateProfileIntA("General", "Absent", 72, f), 72u);
}

TEST_F(ProfileTest, SectionsAndKeyLists) {
  char buf[256];
  DWORD n = GetPrivateProfileSectionA("FontMap.TT", buf, sizeof buf, path_.c_str());
  std::string all(buf, n);
  // The blanks around "=" are gone. The items take 22 + 1 and 32 + 1 bytes, 56 in all; the count
  // includes each item's NUL but not the extra one that closes the list.
  EXPECT_EQ(all, std::string("Arial=/fonts/arial.ttf\0Times New Roman=/fonts/times.ttf\0", 56));
  EXPECT_EQ(buf[n], '\0');
  // A null section asks for the section names. The repeated one is listed too, in its own
  // spelling: 8 + 11 + 8 = 27 bytes.
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, path_.c_str());
  EXPECT_EQ(std::string(buf, n), std::string("General\0FontMap.TT\0general\0", 27));
  // A list that does not fit is cut and ends with two NULs.
  char small[8];
  // The count is the buffer size less the two closing NULs: 8 - 2 = 6.
  EXPECT_EQ(GetPrivateProfileSectionA("FontMap.TT", small, sizeof small, path_.c_str()), 6u);
  EXPECT_EQ(small[6], '\0');
  EXPECT_EQ(small[7], '\0');
}

TEST(Profile, NullOrMissingFileReadsNothing) {
  char buf[16];
  EXPECT_EQ(GetPrivateProfileStringA("General", "Unicode", "yes", buf, sizeof buf, nullptr), 3u);
  EXPECT_STREQ(buf, "yes");
  EXPECT_EQ(GetPrivateProfileIntA("Export", "Bmp.DPI", 72, "/nonexistent/x.ini"), 72u);
  EXPECT_EQ(GetPrivateProfileSectionA("General", buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(buf[0], '\0');
}

// Devices, folders and files over 1 MiB read as empty, at once.
TEST(Profile, EndlessOrHugeFilesReadNothing) {
  char path[1024];
  int fd = platformCreateTempFile("ini", ".ini", path, sizeof path);
  ASSERT_GE(fd, 0);
  std::string text = "[General]\nUnicode=no\n;";
  // One byte over the limit. The setting sits at the very start, so reading even part of the file
  // would answer "no" instead of the default.
  text.resize((1 << 20) + 1, ' ');
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  for (const char *name : {"/dev/zero", "/tmp", static_cast<const char *>(path)}) {
    SCOPED_TRACE(name);
    char buf[16];
    EXPECT_EQ(GetPrivateProfileStringA("General", "Unicode", "yes", buf, sizeof buf, name), 3u);
    EXPECT_STREQ(buf, "yes");
  }
  unlink(path);
}

}  // namespace
