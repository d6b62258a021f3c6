// The shared library's load and unload, seen from a host that opens it with
// dlopen: the attach writes its files into a private folder and the detach
// leaves nothing behind.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/HostRunner.h"
#include "support/PdfWriter.h"

#include "api/LibraryMain.h"
#include "tavi.h"

namespace {

// The names in dir, without the empty stamp that records when stale private
// folders were last looked for: it stays for the next process.
std::vector<std::string> listFolder(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != ".." && name.compare(0, 11, "tavi-swept-") != 0)
        names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

// Points TMPDIR at a new empty folder for the life of the test.
class LibraryLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *old = getenv("TMPDIR");
    hadTmpDir = old != nullptr;
    if (old) oldTmpDir = old;
    std::string templ = std::string(old && *old ? old : "/tmp") + "/tavi-load-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    base = templ;
    setenv("TMPDIR", base.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmpDir)
      setenv("TMPDIR", oldTmpDir.c_str(), 1);
    else
      unsetenv("TMPDIR");
    unlink((base + "/tavi-swept-" + std::to_string(getuid())).c_str());
    rmdir(base.c_str());
  }
  std::string base, oldTmpDir;
  bool hadTmpDir = false;
};

TEST_F(LibraryLoadTest, LoadAndUnloadLeaveNoTemporaryFiles) {
  void *lib = dlopen(TAVI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // The archive copy lives in the library's own folder, made 0700.
  std::vector<std::string> folders = listFolder(base);
  ASSERT_EQ(folders.size(), 1u);
  std::string priv = base + "/" + folders[0];
  struct stat st;
  ASSERT_EQ(stat(priv.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The archive copy and the folder's lock file.
  std::vector<std::string> files = listFolder(priv);
  ASSERT_EQ(files.size(), 2u);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files[0], "lock");
  EXPECT_EQ(files[1].compare(0, 2, "tv"), 0);
  // The load leaves no error code behind for the thread that loaded it.
  auto lastError = reinterpret_cast<unsigned (*)()>(dlsym(lib, "TVD_GetLastError"));
  ASSERT_NE(lastError, nullptr);
  EXPECT_EQ(lastError(), 0u);
  EXPECT_EQ(dlclose(lib), 0);
  EXPECT_TRUE(listFolder(base).empty());
}

TEST_F(LibraryLoadTest, ConfiguredLibraryUnloadsCleanly) {
  void *lib = dlopen(TAVI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto resetConfig =
      reinterpret_cast<int(__stdcall *)(const char *)>(dlsym(lib, "TVD_ResetConfig"));
  auto resetConfigInt =
      reinterpret_cast<int(__stdcall *)(int, int)>(dlsym(lib, "TVD_ResetConfigInt"));
  ASSERT_NE(resetConfig, nullptr);
  ASSERT_NE(resetConfigInt, nullptr);
  EXPECT_EQ(resetConfigInt(300, TVD_CONFIG_BITMAP_DPI), -1);  // no settings yet
  EXPECT_EQ(resetConfig(nullptr), 0);
  EXPECT_EQ(resetConfigInt(300, TVD_CONFIG_BITMAP_DPI), 72);
  // Only the exported interface is visible.
  EXPECT_EQ(dlsym(lib, "DllMain"), nullptr);
  EXPECT_EQ(dlsym(lib, "findOpenDoc"), nullptr);
  EXPECT_NE(dlsym(lib, "TVD_GetLastError"), nullptr);
  EXPECT_EQ(dlclose(lib), 0);
  EXPECT_TRUE(listFolder(base).empty());
}

// The first opens make the default configuration once, even when two
// threads open at the same moment.
TEST_F(LibraryLoadTest, FirstOpensOnTwoThreads) {
  void *lib = dlopen(TAVI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using OpenBuf = TVD_HANDLE(__stdcall *)(const void *, int, const char *, const char *);
  auto openBuf = reinterpret_cast<OpenBuf>(dlsym(lib, "TVD_OpenBuf"));
  auto close = reinterpret_cast<int(__stdcall *)(TVD_HANDLE)>(dlsym(lib, "TVD_Close"));
  auto pageCount = reinterpret_cast<int(__stdcall *)(TVD_HANDLE)>(dlsym(lib, "TVD_GetPageCount"));
  auto resetConfigInt =
      reinterpret_cast<int(__stdcall *)(int, int)>(dlsym(lib, "TVD_ResetConfigInt"));
  ASSERT_TRUE(openBuf && close && pageCount && resetConfigInt);
  std::string pdf = PdfWriter::simpleDocument({"0 0 m", "1 1 m"});
  TVD_HANDLE handles[2] = {0, 0};
  std::thread a(
      [&] { handles[0] = openBuf(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr); });
  std::thread b(
      [&] { handles[1] = openBuf(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr); });
  a.join();
  b.join();
  ASSERT_NE(handles[0], 0);
  ASSERT_NE(handles[1], 0);
  EXPECT_EQ(pageCount(handles[0]), 2);
  EXPECT_EQ(resetConfigInt(300, TVD_CONFIG_BITMAP_DPI), 72);
  EXPECT_EQ(close(handles[0]), 1);
  EXPECT_EQ(close(handles[1]), 1);
  EXPECT_EQ(dlclose(lib), 0);
  EXPECT_TRUE(listFolder(base).empty());
}

// Runs the host with the environment settings before it: the loader's list
// of the libraries it loads, and the program's output.
std::string runListingLoads(const std::string &env, const std::string &args) {
  std::string cmd = env + " LD_DEBUG=files " + hostPath() + " " + args + " 2>&1";
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << args;
  }
  return out;
}

// The archive library is opened when the first archive entry is read, not
// when the engine loads: a document that needs no built-in data file never
// loads it, one whose font uses a built-in CMap does.
TEST(LibraryLoad, ArchiveLibraryOpenedWhenAnEntryIsRead) {
  if (access(hostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the tavi program is not built";
  char folder[] = "/tmp/archive-load-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  std::ofstream(dir + "/plain.pdf", std::ios::binary)
      << PdfWriter::simpleDocument({"0 0 m 10 10 l S"});
  PdfWriter w;
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  int cid = w.add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MSGothic /CIDSystemInfo "
      "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>");
  int font = w.add(
      "<< /Type /Font /Subtype /Type0 /BaseFont /MSGothic /Encoding /90ms-RKSJ-H "
      "/DescendantFonts [" +
      PdfWriter::ref(cid) + "] >>");
  int content = w.addStream("", "BT /F1 12 Tf 10 10 Td <82a082a2> Tj ET");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /Font << /F1 " + PdfWriter::ref(font) +
                  " >> >> /Contents " + PdfWriter::ref(content) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::ofstream(dir + "/cmap.pdf", std::ios::binary) << w.finish();

  std::string plain = runListingLoads("", "info " + dir + "/plain.pdf");
  EXPECT_NE(plain.find("libtavi"), std::string::npos);
  EXPECT_EQ(plain.find("libarchive"), std::string::npos);
  std::string japanese = runListingLoads("", "text " + dir + "/cmap.pdf");
  EXPECT_NE(japanese.find("libarchive"), std::string::npos);
  EXPECT_NE(japanese.find("\xe3\x81\x82\xe3\x81\x84"), std::string::npos);  // the text read
  system(("rm -rf " + dir).c_str());
}

// The print service's library is opened when the printers are first listed,
// not when the engine loads; where it cannot be opened the service offers no
// printers and the file printers are listed as before.
TEST(LibraryLoad, PrintLibraryOpenedWhenPrintersAreListed) {
  if (access(hostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the tavi program is not built";
  char folder[] = "/tmp/print-load-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  std::ofstream(dir + "/plain.pdf", std::ios::binary)
      << PdfWriter::simpleDocument({"0 0 m 10 10 l S"});
  std::ofstream(dir + "/printers.ini") << "[Desk File]\nport=FILE:\n";
  // Files that the loader finds first under the library's names but cannot load.
  ASSERT_EQ(mkdir((dir + "/broken").c_str(), 0700), 0);
  std::ofstream(dir + "/broken/libcups.so.2");
  std::ofstream(dir + "/broken/libcups.so");
  const std::string env =
      "TAVI_PRINTERS=" + dir + "/printers.ini CUPS_SERVER=" + dir + "/no-server.sock";

  std::string info = runListingLoads(env, "info " + dir + "/plain.pdf");
  EXPECT_NE(info.find("libtavi"), std::string::npos);
  EXPECT_EQ(info.find("libcups"), std::string::npos);
  std::string listed = runListingLoads(env, "printers");
  EXPECT_NE(listed.find("libcups.so"), std::string::npos);
  EXPECT_NE(listed.find("Desk File\tFILE:"), std::string::npos);
  std::string unloadable = runListingLoads(env + " LD_LIBRARY_PATH=" + dir + "/broken", "printers");
  EXPECT_NE(unloadable.find("Desk File\tFILE:"), std::string::npos);
  system(("rm -rf " + dir).c_str());
}

// The test program carries the library itself, loaded when it started.
TEST(LibraryMain, AttachRegistersTheViewerClassAndCursors) {
  ASSERT_TRUE(libraryIsUsable());
  WNDCLASSA wc;
  ASSERT_TRUE(GetClassInfoA(libraryInstance(), "TaviView", &wc));
  EXPECT_EQ(wc.style, 0x4003u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wc.hbrBackground), 13u);
  EXPECT_EQ(wc.hCursor, nullptr);
  EXPECT_EQ(wc.cbClsExtra, 0);
  EXPECT_EQ(wc.cbWndExtra, 0);
  EXPECT_EQ(libraryCursor(0), LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(libraryCursor(1), LoadCursorA(nullptr, IDC_APPSTARTING));
  EXPECT_EQ(libraryCursor(9), LoadCursorA(nullptr, IDC_IBEAM));
  EXPECT_EQ(libraryCursor(10), nullptr);
  ViewerCallbacks *cb = libraryViewerCallbacks();
  EXPECT_NE(cb->textNoteClicked, nullptr);
  EXPECT_NE(cb->fileAttachmentClicked, nullptr);
  EXPECT_NE(cb->formWidgetClicked, nullptr);
  // Thread attach and detach change nothing.
  EXPECT_TRUE(DllMain(libraryInstance(), 2, nullptr));
  EXPECT_TRUE(DllMain(libraryInstance(), 3, nullptr));
  EXPECT_TRUE(libraryIsUsable());
}

}  // namespace
