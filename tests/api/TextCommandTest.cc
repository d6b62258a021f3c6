// `tavi text`, run as a user runs it, on a document written by the test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/HostRunner.h"
#include "support/PdfWriter.h"

namespace {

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
