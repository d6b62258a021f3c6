#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/kernel/win32.h"

TEST(LastError, IsPerThread) {
  SetLastError(7001);
  DWORD seen = 1;
  std::thread t([&] {
    seen = GetLastError();
    SetLastError(7003);
  });
  t.join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), 7001u);
}

// Each test of the private folder runs with TMPDIR set to a fresh folder of
// its own, and gives the process's folder back in the usual place after it.
class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    platformRemoveTempDir();
    const char *old = getenv("TMPDIR");
    hadTmpDir_ = old != nullptr;
    if (old) savedTmpDir_ = old;
    char baseTemplate[] = "/tmp/tempfiles-test-XXXXXX";
    ASSERT_NE(mkdtemp(baseTemplate), nullptr);
    base_ = baseTemplate;
    setenv("TMPDIR", base_.c_str(), 1);
  }
  void TearDown() override {
    platformRemoveTempDir();
    if (hadTmpDir_)
      setenv("TMPDIR", savedTmpDir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    if (base_.empty()) return;
    unlink(stamp().c_str());
    EXPECT_EQ(rmdir(base_.c_str()), 0);
    ASSERT_NE(platformTempDir(), nullptr);
  }
  // The folder TMPDIR names during the test.
  const std::string &base() const { return base_; }
  // The stamp of the last look for stale folders, beside them.
  std::string stamp() const { return base_ + "/tavi-swept-" + std::to_string(getuid()); }

 private:
  bool hadTmpDir_ = false;
  std::string savedTmpDir_;
  std::string base_;
};

TEST_F(TempFiles, PrivateFolderAndExclusiveFiles) {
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
  char tiny[8];
  EXPECT_EQ(platformCreateTempFile("tv", "", tiny, sizeof tiny), -1);
  EXPECT_EQ(platformCreateTempFile("../x", "", a, sizeof a), -1);

  std::string saved = dir;
  platformRemoveTempDir();
  EXPECT_NE(stat(saved.c_str(), &st), 0);
  // A new folder is made on the next use.
  ASSERT_NE(platformTempDir(), nullptr);
}

// The private folder holds a lock file locked while the process lives; making
// the folder removes the folders of processes that died (their lock is free)
// and leaves locked folders and folders without a lock file.
TEST_F(TempFiles, LockFileAndStaleFolders) {
  const std::string base = this->base();
  auto makeDir = [&](const std::string &name, bool withLock) {
    std::string dir = base + "/" + name;
    EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
    int fd = open((dir + "/some-file").c_str(), O_CREAT | O_WRONLY, 0600);
    close(fd);
    return withLock ? open((dir + "/lock").c_str(), O_CREAT | O_RDWR, 0600) : -1;
  };
  close(makeDir("tavi-dead01", true));
  int liveFd = makeDir("tavi-live01", true);
  ASSERT_GE(liveFd, 0);
  ASSERT_EQ(flock(liveFd, LOCK_EX), 0);
  makeDir("tavi-nolock", false);

  const char *made = platformTempDir();
  ASSERT_NE(made, nullptr);
  const std::string dir = made;
  struct stat st;
  EXPECT_NE(stat((base + "/tavi-dead01").c_str(), &st), 0);
  EXPECT_EQ(stat((base + "/tavi-live01/some-file").c_str(), &st), 0);
  EXPECT_EQ(stat((base + "/tavi-nolock/some-file").c_str(), &st), 0);
  int probe = open((dir + "/lock").c_str(), O_RDONLY);
  ASSERT_GE(probe, 0);
  EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);  // held by this process's folder
  close(probe);

  platformRemoveTempDir();
  EXPECT_NE(stat(dir.c_str(), &st), 0);
  close(liveFd);
  for (const char *name : {"tavi-live01", "tavi-nolock"}) {
    std::string d = base + "/" + name;
    unlink((d + "/some-file").c_str());
    unlink((d + "/lock").c_str());
    rmdir(d.c_str());
  }
}

// Stale folders are looked for at most once a minute for each user: the
// look's time is the modification time of an empty stamp beside the folders,
// and only a plain file of the user counts as one.
TEST_F(TempFiles, StaleFoldersLookedForOnceAMinute) {
  const std::string base = this->base();
  const std::string stamp = this->stamp();
  const std::string dead = base + "/tavi-dead02";
  auto makeDead = [&] {
    ASSERT_EQ(mkdir(dead.c_str(), 0700), 0);
    int fd = open((dead + "/lock").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
  };
  auto exists = [](const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  };
  auto startProcess = [] {
    platformRemoveTempDir();
    ASSERT_NE(platformTempDir(), nullptr);
  };
  startProcess();  // the first start looks and leaves the stamp
  struct stat st;
  ASSERT_EQ(lstat(stamp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);

  makeDead();
  startProcess();
  EXPECT_TRUE(exists(dead)) << "looked again within the minute";

  const timespec longAgo[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, stamp.c_str(), longAgo, 0), 0);
  startProcess();
  EXPECT_FALSE(exists(dead)) << "a minute after the last look";
  ASSERT_EQ(lstat(stamp.c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, time(nullptr) - 60);

  const timespec future[2] = {{time(nullptr) + 3600, 0}, {time(nullptr) + 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, stamp.c_str(), future, 0), 0);
  makeDead();
  startProcess();
  EXPECT_FALSE(exists(dead)) << "a stamp from the future";

  // A link in the stamp's place is no stamp, and is not followed.
  ASSERT_EQ(unlink(stamp.c_str()), 0);
  const std::string target = base + "/elsewhere";
  ASSERT_EQ(symlink(target.c_str(), stamp.c_str()), 0);
  makeDead();
  startProcess();
  EXPECT_FALSE(exists(dead)) << "with a link for a stamp";
  EXPECT_FALSE(exists(target));
  makeDead();
  startProcess();
  EXPECT_FALSE(exists(dead)) << "every start looks while the link is there";
}

TEST(Resources, FindsTheVersionBlock) {
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(1), RT_VERSION);
  ASSERT_NE(r, nullptr);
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
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 3u);
  EXPECT_EQ(small[3], '\0');
  EXPECT_GT(GetModuleFileNameA(platformLibraryModule(), buf, sizeof buf), 0u);
}
