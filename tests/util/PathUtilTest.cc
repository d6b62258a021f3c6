/*
 * Checks path splitting, joining, home folder lookup and bounded formatting. The path helpers
 * return std::string copies, so expectations outlive the GString behind them. Joining a relative
 * path and looking up the home folder depend on the process's working directory and environment,
 * which the tests read or set themselves.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "util/GString.h"
#include "util/PathUtil.h"

namespace {

// The caller owns the string that grabPath returns; unique_ptr frees it after the text is copied.
std::string grab(const char *path) {
  std::unique_ptr<GString> s(grabPath(path));
  return s->getCString();
}

// appendToPath edits its first argument and returns that same pointer.
std::string join(const char *path, const char *name) {
  GString s(path);
  EXPECT_EQ(appendToPath(&s, name), &s);
  return s.getCString();
}

}  // namespace

// Without any separator a drive prefix such as "d:" is the folder. A file directly under the root
// gives an empty string, not "/".
TEST(PathUtil, GrabPath) {
  EXPECT_EQ(grab("/a/b/c.pdf"), "/a/b");
  EXPECT_EQ(grab("a\\b\\c"), "a\\b");
  EXPECT_EQ(grab("x/y\\z"), "x");  // a "/" wins over a later "\"
  EXPECT_EQ(grab("c:"), "c:");
  EXPECT_EQ(grab("d:file"), "d:");
  EXPECT_EQ(grab("file.txt"), "");
  EXPECT_EQ(grab("/file"), "");
  EXPECT_EQ(grab(""), "");
}

TEST(PathUtil, IsAbsolutePath) {
  EXPECT_TRUE(isAbsolutePath("/usr"));
  EXPECT_TRUE(isAbsolutePath("\\dir"));
  EXPECT_TRUE(isAbsolutePath("c:x"));
  EXPECT_FALSE(isAbsolutePath("dir/x"));
  EXPECT_FALSE(isAbsolutePath("a"));
  EXPECT_FALSE(isAbsolutePath(""));
}

TEST(PathUtil, AppendToPathResolvesLexically) {
  EXPECT_EQ(join("/usr/lib", "x.so"), "/usr/lib/x.so");
  EXPECT_EQ(join("/a/b", "../c"), "/a/c");
  EXPECT_EQ(join("/a/", "./b/./c/"), "/a/b/c/");
  EXPECT_EQ(join("/a//b", "c"), "/a/b/c");
  EXPECT_EQ(join("/", ".."), "/");
  EXPECT_EQ(join("/a/b", "../../../.."), "/");  // never above the root
  EXPECT_EQ(join("/a", "b/.."), "/a");
  EXPECT_EQ(join("/no/such/folder", "f"), "/no/such/folder/f");  // the disk is not consulted
  EXPECT_EQ(join("/a", "b\\..\\c"), "/a/b\\..\\c");              // "\" is a plain character

  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  // With the root as working directory, base must be empty or the expected path would start with
  // "//".
  std::string base = strcmp(cwd, "/") == 0 ? "" : cwd;
  EXPECT_EQ(join("rel", "x"), base + "/rel/x");
  EXPECT_EQ(join("rel/..", "x"), base + "/x");
}

TEST(PathUtil, HomeDir) {
  const char *saved = getenv("HOME");
  // Copied because setenv and unsetenv may invalidate the pointer from getenv.
  std::string savedHome = saved ? saved : "";

  setenv("HOME", "/home/someone", 1);
  std::unique_ptr<GString> home(getHomeDir());
  EXPECT_STREQ(home->getCString(), "/home/someone");

  // Without HOME: the executable's folder with its trailing "/".
  unsetenv("HOME");
  home.reset(getHomeDir());
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  // readlink adds no terminator, so the returned count sets the length.
  std::string exePath(exe, static_cast<size_t>(n));
  EXPECT_EQ(home->getCString(), exePath.substr(0, exePath.rfind('/') + 1));

  if (saved) setenv("HOME", savedHome.c_str(), 1);
}

TEST(PathUtil, FormatToBuffer256) {
  char buf[300];
  formatToBuffer256(buf, "FindDlg.Lang.%s", "en");
  EXPECT_STREQ(buf, "FindDlg.Lang.en");
  // The filler makes a write beyond byte 255 visible.
  memset(buf, 'x', sizeof(buf));
  std::string longText(400, 'a');
  formatToBuffer256(buf, "%s", longText.c_str());
  EXPECT_EQ(strlen(buf), 255u);
  EXPECT_EQ(buf[256], 'x');  // nothing written past the 256 bytes
}
