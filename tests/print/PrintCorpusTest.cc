// Pages 1 to 4 of every file of the sample corpus printed through both
// routes, one page a sheet, 2 x 2 and as a booklet: both routes give the
// same sheets, Ghostscript reads every PostScript spool without an error,
// and the count of sheets on which the two agree is reported, with the share
// of unmatched pixels of the others.  The bitmap route anti-aliases glyph
// and path edges; so the sheets are compared with Ghostscript's rendering
// without anti-aliasing (the check's own) and, to tell edges from other
// differences, with anti-aliasing.  The
// corpus is not part of the project; the test is skipped without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "api/PDFFile.h"
#include "print/PrintJob.h"
#include "print/PrintTestSupport.h"
#include "print/PrinterSetup.h"
#include "support/Corpus.h"
#include "tavi.h"

namespace {

namespace fs = std::filesystem;
using printtest::Image;

struct Layout {
  const char *name;
  uint32_t pageOptions;
  int rows, columns;
};

std::vector<std::string> printOnce(PDFFile *doc, const char *printer, const Layout &layout,
                                   int lastPage, int *sheetCount) {
  PrintJobSettings s;
  s.document = doc;
  s.pageLabels = buildPageLabels(doc);
  s.pageOptions = layout.pageOptions;
  s.setGrid(layout.rows, layout.columns);
  s.setPageRange(rangeTextOfLabel(s.pageLabels[0]) + "-" +
                 rangeTextOfLabel(s.pageLabels[lastPage - 1]));
  // Bitmap sheets render at the full 300 units an inch, as a printer's job
  // does, and are scaled to the device.
  uint16_t word = 0x0F22;
  HDC dc = createPrinterDC(printer, &word);
  if (!dc) return {};
  s.printerOptions = word;
  const std::vector<int> pages = buildPageList(s);
  s.setSheetRange("1-" + std::to_string(countPrintSheets(s, static_cast<int>(pages.size()))));
  const std::vector<int> sheets = buildSheetList(s, static_cast<int>(pages.size()));
  *sheetCount = static_cast<int>(sheets.size());
  DOCINFOA info = {};
  {
    RecursiveLockGuard hold(*doc->getLock());
    doc->createRenderDevices(255, 255, 255);
    printJob(dc, printer, s, info, pages, sheets, 0x0F22, 1, nullptr);
    doc->deleteRenderDevices();
  }
  DeleteDC(dc);
  return printtest::lines(platformLastJobOutput(printer));
}

TEST(PrintCorpus, PostScriptAndBitmapRoutesAgree) {
  fs::path folder = corpusFolder();
  if (folder.empty()) GTEST_SKIP() << "no sample corpus";
  if (!printtest::haveProgram("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  std::map<std::string, std::string> passwords = corpusPasswords(folder);
  printtest::TempFolder temp;
  printtest::PrinterIni ini(
      temp, "[PS]\npostscript=1\ndpi=50\npaper=612x792\nport=" + temp.path() +
                "\n[Raster]\npostscript=0\ndpi=50\npaper=612x792\nport=" + temp.path() + "\n");
  const Layout layouts[] = {
      {"1-up", kSubsetAll | kPageAutoRotate, 1, 1},
      {"2x2", kSubsetAll | kLayoutMultiple | kOrderHorizontal | kPageAutoRotate, 2, 2},
      {"booklet", kSubsetAll | kLayoutBooklet | kSideBoth | kBindingLeft | kPageAutoRotate, 1, 1},
  };
  int files = 0, sheetsCompared = 0, sheetsAgreeing = 0, sheetsAgreeingSmooth = 0;
  for (const std::string &name : corpusPdfNames((folder / "files").string())) {
    const std::string path = (folder / "files" / name).string();
    auto pw = passwords.find(name);
    TVD_HANDLE doc =
        TVD_Open(path.c_str(), pw == passwords.end() ? nullptr : pw->second.c_str(), nullptr);
    if (!doc) continue;
    ++files;
    PDFFile *file = reinterpret_cast<PDFFile *>(doc);
    const int last = std::min(4, TVD_GetPageCount(doc));
    for (const Layout &layout : layouts) {
      SCOPED_TRACE(name + " " + layout.name);
      int sheetsPs = 0, sheetsBitmap = 0;
      std::vector<std::string> ps = printOnce(file, "PS", layout, last, &sheetsPs);
      std::vector<std::string> bitmap = printOnce(file, "Raster", layout, last, &sheetsBitmap);
      ASSERT_EQ(ps.size(), 1u);
      ASSERT_EQ(bitmap.size(), static_cast<size_t>(sheetsBitmap));
      std::vector<std::string> rendered =
          printtest::renderPostScript(ps[0], temp.file("gs"), 612, 792, 50);
      std::vector<std::string> smooth =
          printtest::renderPostScript(ps[0], temp.file("gs-aa"), 612, 792, 50, true);
      EXPECT_EQ(rendered.size(), bitmap.size()) << "Ghostscript failed or lost sheets";
      EXPECT_EQ(smooth.size(), bitmap.size()) << "Ghostscript failed or lost sheets";
      for (size_t n = 0; n < rendered.size() && n < bitmap.size(); ++n) {
        Image a, b, c;
        ASSERT_TRUE(printtest::readPpm(rendered[n], &a));
        ASSERT_TRUE(printtest::readPng(bitmap[n], &b));
        const long total = static_cast<long>(b.width) * b.height;
        const long unmatched =
            std::max(printtest::unmatchedPixels(a, b), printtest::unmatchedPixels(b, a));
        long unmatchedSmooth = total;
        if (n < smooth.size() && printtest::readPpm(smooth[n], &c))
          unmatchedSmooth =
              std::max(printtest::unmatchedPixels(c, b), printtest::unmatchedPixels(b, c));
        ++sheetsCompared;
        sheetsAgreeing += unmatched <= total / 200;
        sheetsAgreeingSmooth += unmatchedSmooth <= total / 200;
        if (unmatched > total / 200) {
          std::cout << "print corpus: " << name << " " << layout.name << " sheet " << n + 1 << ": "
                    << 100.0 * unmatched / total << " % unmatched, "
                    << 100.0 * unmatchedSmooth / total << " % anti-aliased\n";
        }
      }
      for (const std::string &f : rendered) fs::remove(f);
      for (const std::string &f : smooth) fs::remove(f);
      for (const std::string &f : bitmap) fs::remove(f);
      fs::remove(ps[0]);
    }
    TVD_Close(doc);
  }
  std::cout << "print corpus: " << files << " files, " << sheetsCompared << " sheets compared, "
            << sheetsAgreeing << " agreeing, " << sheetsAgreeingSmooth
            << " agreeing with anti-aliased Ghostscript\n";
}

}  // namespace
