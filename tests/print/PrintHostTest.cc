// The host's printing commands, run as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>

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
