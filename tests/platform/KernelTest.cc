/*
 * Exercises the Win32-style system calls of the platform layer: last error, locks, temporary
 * files, resources and module names. The tests are independent of each other, and those with a
 * second thread join it before they look at what it stored.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/win32.h"

TEST(LastError, IsPerThread) {
  SetLastError(7001);
  // Starts at 1 so that the 0 expected below must come from the new thread.
  DWORD seen = 1;
  std::thread t([&] {
    seen = GetLastError();
    SetLastError(7003);
  });
  t.join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), 7001u);
}

TEST(CriticalSection, IsReentrant) {
  CriticalSection cs;
  cs.enter();
  cs.enter();  // the holder may enter again
  cs.leave();
  bool other = true;
  // The try runs on another thread because the holder itself would get in. One of two enters is
  // still open, so it must fail.
  std::thread t([&] { other = cs.tryEnter(); });
  t.join();
  EXPECT_FALSE(other);
  cs.leave();
  std::thread t2([&] {
    other = cs.tryEnter();
    if (other) cs.leave();
  });
  t2.join();
  EXPECT_TRUE(other);
}

TEST(TempFiles, PrivateFolderAndExclusiveFiles) {
  const char *dir = platformTempDir();
  ASSERT_NE(dir, nullptr);
  struct stat st;
  ASSERT_EQ(stat(dir, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  char a[1024], b[1024];
  int fa = platformCreateTempFile("tv", ".pfb", a, sizeof a);
  int fb = platformCreateTempFile("tv", ".pfb", b, sizeof b);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  EXPECT_STRNE(a, b);
  EXPECT_EQ(strncmp(a, dir, strlen(dir)), 0);
  EXPECT_EQ(std::string(a).substr(strlen(a) - 4), ".pfb");
  close(fa);
  close(fb);
  // Eight bytes cannot hold the full path, so the call fails instead of cutting it.
  char tiny[8];
  EXPECT_EQ(platformCreateTempFile("tv", "", tiny, sizeof tiny), -1);
  EXPECT_EQ(platformCreateTempFile("../x", "", a, sizeof a), -1);

  std::string saved = dir;
  // Both files made above are still in the folder, so the removal has to take them along.
  platformRemoveTempDir();
  EXPECT_NE(stat(saved.c_str(), &st), 0);
  // A new folder is made on the next use.
  ASSERT_NE(platformTempDir(), nullptr);
}

TEST(Resources, FindsTheVersionBlock) {
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(1), RT_VERSION);
  ASSERT_NE(r, nullptr);
  // "#1" and "#16" are the text forms of the integer ids; RT_VERSION is 16.
  EXPECT_EQ(FindResourceA(nullptr, "#1", "#16"), r);
  const char *text = static_cast<const char *>(LockResource(LoadResource(nullptr, r)));
  ASSERT_NE(text, nullptr);
  EXPECT_GT(SizeofResource(nullptr, r), 0u);
  EXPECT_EQ(strncmp(text, "Tavi", 4), 0);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(2), RT_VERSION), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(Modules, HostAndLibraryFileNames) {
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(buf[0], '/');
  char small[4];
  // Three characters and the terminator fill the four bytes.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 3u);
  EXPECT_EQ(small[3], '\0');
  EXPECT_GT(GetModuleFileNameA(platformLibraryModule(), buf, sizeof buf), 0u);
}
