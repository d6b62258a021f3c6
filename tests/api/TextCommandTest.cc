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

// Writes a three-page document for the program to read. The process id in the file name keeps test
// processes running side by side apart.
class TextCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves path empty, which is what TearDown checks before it removes anything.
    if (access(hostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the tavi program is not built";
    PdfWriter w;
    int font =
        w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // The doubled backslash leaves \351 for the PDF string, the octal escape of byte 0xE9.
    // WinAnsiEncoding makes that é, which is C3 A9 in the UTF-8 output.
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
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the program runs.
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
  // A form feed follows every page, the last one included, so it ends pages and does not merely
  // separate them.
  EXPECT_EQ(out, "First page\n\fCaf\xC3\xA9 two\n\fThree\n\f");
  ASSERT_EQ(runHost("text " + path + " 2", &out), 0);
  EXPECT_EQ(out, "Caf\xC3\xA9 two\n\f");
  ASSERT_EQ(runHost("text " + path + " 2 3", &out), 0);
  EXPECT_EQ(out, "Caf\xC3\xA9 two\n\fThree\n\f");
  ASSERT_EQ(runHost("text " + path + " --pages 3,1", &out), 0);
  // The order given to --pages is kept: 3 before 1.
  EXPECT_EQ(out, "Three\n\fFirst page\n\f");
  std::string file = path + ".txt";
  ASSERT_EQ(runHost("text " + path + " -o " + file + " --pages=2", &out), 0);
  // With -o nothing goes to standard output.
  EXPECT_EQ(out, "");
  std::ifstream in(file, std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "Caf\xC3\xA9 two\n\f");
  std::remove(file.c_str());
  // Pages outside the document are refused before any text is written.
  for (const char *bad : {" x", " 9", " 2 9", " 0", " --pages 4", " --pages 1-x", " 1 --pages 2"}) {
    // Exit code 2 stands for bad page arguments, 1 below for a file that cannot be read. In " 2 9"
    // page 2 exists, yet nothing may be printed; the last entry mixes both ways of naming pages.
    EXPECT_EQ(runHost("text " + path + bad, &out), 2) << bad;
    EXPECT_EQ(out, "") << bad;
  }
  EXPECT_EQ(runHost("text /no/such/file.pdf", &out), 1);
}

}  // namespace
