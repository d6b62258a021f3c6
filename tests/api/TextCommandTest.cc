// `tavi text`, run as a user runs it, on a document written by the test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/PdfWriter.h"

namespace {

std::string hostPath() {
  std::string lib = TAVI_LIBRARY_PATH;
  return lib.substr(0, lib.rfind('/')) + "/tavi-host";
}

int runHost(const std::string &args, std::string *out) {
  std::string cmd = hostPath() + " " + args + " 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  out->clear();
  for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) out->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TextCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(hostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "tavi-host is not built";
    PdfWriter w;
    int font =
        w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const char *texts[] = {"(First page) Tj", "(Caf\\351 two) Tj", "(Three) Tj"};
    int page[3];
    for (int &p : page) p = w.reserve();
    int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page[0]) + " " +
                      PdfWriter::ref(page[1]) + " " + PdfWriter::ref(page[2]) + "] /Count 3 >>");
    for (int i = 0; i < 3; ++i) {
      int c = w.addStream("", std::string("BT /F1 12 Tf 72 700 Td ") + texts[i] + " ET");
      w.set(page[i], "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                         " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                         PdfWriter::ref(font) + " >> >> /Contents " + PdfWriter::ref(c) + " >>");
    }
    w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
    path = ::testing::TempDir() + "tavi-text-" + std::to_string(getpid()) + ".pdf";
    std::ofstream(path, std::ios::binary) << w.finish();
  }
  void TearDown() override {
    if (!path.empty()) std::remove(path.c_str());
  }
  std::string path;
};

TEST_F(TextCommand, PagesAsUtf8SeparatedByFormFeeds) {
  std::string out;
  ASSERT_EQ(runHost("text " + path, &out), 0);
  EXPECT_EQ(out, "First page\r\n\fCaf\xC3\xA9 two\r\n\fThree\r\n");
  ASSERT_EQ(runHost("text " + path + " 2", &out), 0);
  EXPECT_EQ(out, "Caf\xC3\xA9 two\r\n");
  ASSERT_EQ(runHost("text " + path + " 2 3", &out), 0);
  EXPECT_EQ(out, "Caf\xC3\xA9 two\r\n\fThree\r\n");
  EXPECT_EQ(runHost("text " + path + " x", &out), 2);
  EXPECT_EQ(runHost("text /no/such/file.pdf", &out), 1);
}

}  // namespace
