// The font service over the machine's installed fonts: each answer names
// files that exist and keeps the font list's rules (exact family and style,
// TrueType only, the first-preferred file name).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/fonts/SystemFonts.h"

namespace {

bool isFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string baseName(const std::string &path) {
  return path.substr(path.rfind('/') + 1);
}

TEST(SystemFonts, TrueTypeListNamesExistingFiles) {
  for (const SystemFontEntry &font : platformTrueTypeFonts()) {
    EXPECT_FALSE(font.family.empty()) << font.file;
    EXPECT_TRUE(isFile(font.file)) << font.file;
  }
}

TEST(SystemFonts, FilesOfFamilyAndStyleAndByName) {
  const std::vector<std::string> files = platformFontFilesOf("Nimbus Sans", "Regular");
  if (files.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  for (const std::string &f : files) EXPECT_TRUE(isFile(f)) << f;
  EXPECT_TRUE(platformFontFilesOf("No Such Family Here", "Regular").empty());
  EXPECT_TRUE(platformFontFilesOf(nullptr, "Regular").empty());
  EXPECT_TRUE(platformFontFilesOf("Nimbus Sans", nullptr).empty());

  // A missing name first, then two installed ones: the earlier installed
  // name wins whatever the order of the font list.
  const std::string first = baseName(files.front());
  const std::string second = baseName(files.back());
  const char *names[] = {"no-such-font.ttf", second.c_str(), first.c_str()};
  EXPECT_EQ(baseName(platformFontFileNamed(names, 3)), second);
  EXPECT_EQ(platformFontFileNamed(names, 1), "");
  EXPECT_EQ(platformFontFileNamed(names, 0), "");
}

TEST(SystemFonts, MatchesAFaceForTheDialogFamilies) {
  const char *families[] = {"Nimbus Sans", "DejaVu Sans", "sans-serif"};
  std::string file;
  int index = -1;
  if (!platformMatchFontFace(families, 3, &file, &index)) GTEST_SKIP() << "no font is installed";
  EXPECT_TRUE(isFile(file)) << file;
  EXPECT_GE(index, 0);
}

}  // namespace
