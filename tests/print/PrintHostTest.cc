// The host's printing commands, run as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "print/PrintTestSupport.h"
#include "support/HostRunner.h"

namespace {

using printtest::TempFolder;

TEST(HostPrint, ListsPrintersAndPrintsToThem) {
  TempFolder folder;
  printtest::PrinterIni ini(folder,
                            "[Desk]\npostscript=0\ndpi=100\npaper=144x180\nport=" + folder.path() +
                                "\ndefault=1\n[Proof]\npostscript=1\n"
                                "dpi=300\npaper=612x792\nport=FILE:\n");
  std::string out;
  ASSERT_EQ(runHost("printers", &out), 0);
  EXPECT_NE(out.find("Desk\t" + folder.path() + "\t"), std::string::npos) << out;
  EXPECT_NE(out.find("\tdefault\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Proof\tFILE:\t"), std::string::npos) << out;

  const std::string fixture = std::string(TAVI_FIXTURES_DIR) + "/plain.pdf";
  // The default printer, pages 1 to 2 as bitmaps: one PNG a sheet.
  ASSERT_EQ(runHost("print " + fixture + " --pages 1-2 --bitmap", &out), 0);
  int pngs = 0;
  for (const auto &e : std::filesystem::directory_iterator(folder.path()))
    pngs += e.path().extension() == ".png";
  EXPECT_EQ(pngs, 2);

  const struct {
    const char *args;
    int status;
  } refused[] = {
      {" --pages 3-1", 2},
      {" --pages x", 2},
      {" --postscript --bitmap", 2},
      {" --printer Nobody", 1},
      {" --nup 0x2", 2},
      {" --nup 2x65", 2},
      {" --nup 2", 2},
      {" --nup 2x2 --booklet", 2},
      {" --booklet --landscape", 2},
      {" --nup 2x2 --printer Nobody", 1},
  };
  for (const auto &r : refused) {
    EXPECT_EQ(runHost("print " + fixture + r.args), r.status) << r.args;
  }
}

// Jobs to one file printer never replace earlier output, whichever process
// wrote it, and each run says where its output went.  A printer on the
// FILE: port needs --output, and the file named there is written.
TEST(HostPrint, JobsKeepTheirOutputAndSayWhereItWent) {
  TempFolder folder;
  printtest::PrinterIni ini(
      folder, "[Desk]\npostscript=0\ndpi=50\npaper=144x180\nport=" + folder.path() +
                  "\n[Plotter]\npostscript=1\ndpi=72\npaper=14400x14400\nport=" + folder.path() +
                  "\n[Proof]\npostscript=1\ndpi=50\npaper=144x180\nport=FILE:\n");
  const std::string fixture = std::string(TAVI_FIXTURES_DIR) + "/plain.pdf";
  // A sheet left by an earlier job, of another process, under the first name.
  std::ofstream(folder.file("job1-1.png")) << "earlier";
  std::string first, second;
  ASSERT_EQ(runHost("print " + fixture + " --printer Desk --pages 1-2", &first), 0);
  ASSERT_EQ(runHost("print " + fixture + " --printer Desk --pages 3", &second), 0);
  EXPECT_EQ(first, "written to " + folder.file("job2-1.png") + "\nwritten to " +
                       folder.file("job2-2.png") + "\n");
  EXPECT_EQ(second, "written to " + folder.file("job3-1.png") + "\n");
  EXPECT_EQ(printtest::readFile(folder.file("job1-1.png")), "earlier");
  std::string ps;
  ASSERT_EQ(runHost("print " + fixture + " --printer Plotter --pages 1", &ps), 0);
  EXPECT_EQ(ps, "written to " + folder.file("job4.ps") + "\n");

  std::string out;
  EXPECT_EQ(runHost("print " + fixture + " --printer Proof", &out, true), 2);
  EXPECT_NE(out.find("Proof prints to a file (its port is FILE:)"), std::string::npos) << out;
  EXPECT_NE(out.find("--output FILE"), std::string::npos) << out;
  const std::string named = folder.file("proof.png");
  ASSERT_EQ(runHost("print " + fixture + " --printer Proof --pages 2-3 --output " + named, &out),
            0);
  EXPECT_EQ(out, "written to " + folder.file("proof-1.png") + "\nwritten to " +
                     folder.file("proof-2.png") + "\n");
  EXPECT_TRUE(std::filesystem::exists(folder.file("proof-2.png")));
  EXPECT_EQ(runHost("print " + fixture + " --printer Proof --output", &out, true), 2);

  // Paper of 14400 pt is 5080 mm, not a wrapped 16-bit count.
  ASSERT_EQ(runHost("printers", &out), 0);
  EXPECT_NE(out.find("Plotter\t" + folder.path() + "\tTavi File Printer\t72 dpi\t5080x5080 mm"),
            std::string::npos)
      << out;
}

TEST(HostPrint, SheetLayoutsGoThroughThePrintDialog) {
  TempFolder folder;
  printtest::PrinterIni ini(folder, "[Desk]\npostscript=0\ndpi=50\npaper=144x180\nport=" +
                                        folder.path() + "\ndefault=1\n");
  const std::string fixture = std::string(TAVI_FIXTURES_DIR) + "/plain.pdf";  // 3 pages
  const struct {
    const char *args;
    int sheets;
  } cases[] = {
      {" --nup 2x2", 1},
      {" --nup 2x1", 2},
      {" --nup 1x2 --pages 2-3", 1},
      // Four slots for three pages: one sheet, printed on both sides.
      {" --booklet", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    for (const auto &e : std::filesystem::directory_iterator(folder.path()))
      if (e.path().extension() == ".png") std::filesystem::remove(e.path());
    std::string out;
    ASSERT_EQ(runHost("print " + fixture + c.args + " --bitmap", &out, true), 0) << out;
    int pngs = 0;
    for (const auto &e : std::filesystem::directory_iterator(folder.path()))
      pngs += e.path().extension() == ".png";
    EXPECT_EQ(pngs, c.sheets);
  }
}

}  // namespace
