#include "print/PrintCommand.h"

#include <gtest/gtest.h>

#include "platform/dialogs/WinCommDlg.h"
#include "print/FakePrintDocument.h"
#include "print/PrintJobSettings.h"
#include "print/PrintTestSupport.h"
#include "platform/testing/PlatformTesting.h"

namespace {

using printtest::PrinterIni;
using printtest::TempFolder;

std::string printers(const TempFolder &folder) {
  return "[Desk]\npostscript=0\ndpi=50\npaper=144x180\ndefault=1\nport=" + folder.path() +
         "\n[Other]\npostscript=0\ndpi=50\npaper=144x180\nport=" + folder.path() + "\n";
}

// Fresh saved state and no dialog answers for each test.
class PrintCommand : public ::testing::Test {
 protected:
  void SetUp() override { resetSavedPrintState(); }
  void TearDown() override {
    resetSavedPrintState();
    platformSetPrintDialogProvider(nullptr);
    platformSetSaveFileProvider(nullptr);
  }
  std::vector<int> renderedPages(const FakePrintDocument &doc) {
    std::vector<int> pages;
    for (const auto &r : doc.rendered_) pages.push_back(r.first);
    return pages;
  }
};

TEST_F(PrintCommand, FirstQuickPrintTakesTheDefaultPrinterAndAllPages) {
  TempFolder folder;
  PrinterIni ini(folder, printers(folder));
  FakePrintDocument doc = FakePrintDocument::labelled({"i", "ii", "1", "2"});
  printDocument(&doc, nullptr, 2, nullptr, 0x8000 | 0x1);
  EXPECT_EQ(renderedPages(doc), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(printtest::lines(platformLastJobOutput("Desk")).size(), 4u);
}

TEST_F(PrintCommand, QuickPrintNamesPagesByLabelAndRenumbersSheets) {
  TempFolder folder;
  PrinterIni ini(folder, printers(folder));
  const struct {
    const char *what;
    PrintDialogChoices choices;
    int currentPage;
    std::vector<int> pages;
  } cases[] = {
      // Current page 3 is labelled "1": page 3, not the page labelled 3.
      {"current page", {kSubsetAll | kPageAutoRotate, 1, 1, "", "", kRangeCurrentPage}, 3, {3}},
      // A stale sheet range does not hold for one page a sheet.
      {"stale sheets", {kSubsetAll, 1, 1, "ii-2", "7", kRangePages}, 1, {2, 3, 4}},
      {"all by labels", {kSubsetAll | kPageReverse, 1, 1, "", "", kRangeAll}, 1, {4, 3, 2, 1}},
      {"2 x 2 keeps its sheets",
       {kSubsetAll | kLayoutMultiple | kOrderHorizontal, 1, 2, "", "2", kRangeAll},
       1,
       {3, 4}},
      {"a range no page bears", {kSubsetAll, 1, 1, "9", "", kRangePages}, 1, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    resetSavedPrintState();
    FakePrintDocument doc = FakePrintDocument::labelled({"i", "ii", "1", "2"});
    // A first print through the dialog saves the device names; the choices
    // are those the dialog's OK saved.
    savePrintDialogChoices(c.choices);
    printDocument(&doc, nullptr, c.currentPage, nullptr, 0x1);
    doc.rendered_.clear();
    printDocument(&doc, nullptr, c.currentPage, nullptr, 0x8000 | 0x1);
    EXPECT_EQ(renderedPages(doc), c.pages);
  }
}

TEST_F(PrintCommand, DialogAnswersChoosePrinterCopiesAndFile) {
  TempFolder folder;
  PrinterIni ini(folder, printers(folder));
  FakePrintDocument doc = FakePrintDocument::labelled({"", "", ""});
  // Cancelled: nothing printed.
  platformSetPrintDialogProvider([](PRINTDLGA *, char *, size_t) -> BOOL { return FALSE; });
  printDocument(&doc, nullptr, 1, "2-3", 0x1);
  EXPECT_TRUE(doc.rendered_.empty());
  // The range argument opens the dialog on the Pages choice.
  EXPECT_EQ(savedPrintDialogChoices().rangeChoice, kRangePages);
  EXPECT_EQ(savedPrintDialogChoices().pageRange, "2-3");

  // Another printer, two copies.
  platformSetPrintDialogProvider([](PRINTDLGA *d, char *printer, size_t size) -> BOOL {
    snprintf(printer, size, "Other");
    d->nCopies = 2;
    return TRUE;
  });
  printDocument(&doc, nullptr, 1, "2-3", 0x1);
  EXPECT_EQ(renderedPages(doc), (std::vector<int>{2, 3, 2, 3}));
  EXPECT_EQ(printtest::lines(platformLastJobOutput("Other")).size(), 4u);

  // To a file, the save dialog cancelled: nothing printed.
  doc.rendered_.clear();
  platformSetPrintDialogProvider([](PRINTDLGA *d, char *, size_t) -> BOOL {
    d->Flags |= PD_PRINTTOFILE;
    d->nCopies = 1;
    return TRUE;
  });
  printDocument(&doc, nullptr, 1, "1", 0x1);
  EXPECT_TRUE(doc.rendered_.empty());
  // With a file named: the sheets go there.
  static std::string target;
  target = folder.file("out.png");
  platformSetSaveFileProvider([](OPENFILENAMEA *d) -> BOOL {
    snprintf(d->lpstrFile, d->nMaxFile, "%s", target.c_str());
    return TRUE;
  });
  printDocument(&doc, nullptr, 1, "1", 0x1);
  EXPECT_EQ(renderedPages(doc), (std::vector<int>{1}));
  // The dialog opens on the printer of the last print.
  EXPECT_EQ(printtest::lines(platformLastJobOutput("Other")),
            (std::vector<std::string>{folder.file("out-1.png")}));
}

}  // namespace
