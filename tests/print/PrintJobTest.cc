#include "print/PrintJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "api/PDFFile.h"
#include "config/EngineSettings.h"
#include "platform/gdi/GdiObjects.h"
#include "print/FakePrintDocument.h"
#include "print/PrintTestSupport.h"
#include "print/PrinterSetup.h"
#include "print/SheetLayout.h"
#include "support/PdfWriter.h"
#include "tavi.h"
#include "viewer/CancelRequest.h"
#include "platform/testing/PlatformTesting.h"

namespace {

using printtest::Image;
using printtest::PrinterIni;
using printtest::TempFolder;

// Four small pages of flat shapes: portrait, landscape, turned by its own
// rotation, and portrait again, each with a frame and distinct colours.
std::string shapesDocument() {
  PdfWriter w;
  // The page tree needs its object number before its content is known: each page names it as
  // /Parent, while its /Kids list can only be written once the pages exist. So the number is
  // reserved here and filled by set() after the loop.
  const int pagesObj = w.reserve();
  struct PageSpec {
    int width, height, rotate;
    std::string content;
  };
  const PageSpec specs[] = {
      {144, 180, 0, "1 0 0 rg 10 10 60 80 re f 0 0 1 RG 4 w 80 100 m 134 170 l S"},
      {180, 144, 0, "0 0.6 0 rg 20 20 140 40 re f 0 0 0 rg 150 90 20 40 re f"},
      {144, 180, 90, "0.2 0.2 0.8 rg 10 120 50 50 re f 1 0.5 0 rg 90 10 44 100 re f"},
      {144, 180, 0, "0.5 0 0.5 rg 30 30 84 120 re f 1 1 0 rg 50 60 44 60 re f"},
  };
  std::string kids;
  for (const PageSpec &p : specs) {
    // The frame is inset by 2 points on each side: a page of 144 x 180 gets "2 2 140 176 re". The
    // outermost pixels of a page therefore stay white, which the placement test relies on.
    const int content = w.addStream("", "0 0 0 RG 1 w 2 2 " + std::to_string(p.width - 4) + " " +
                                            std::to_string(p.height - 4) + " re S " + p.content);
    const int page =
        w.add("<< /Type /Page /Parent " + PdfWriter::ref(pagesObj) + " /MediaBox [0 0 " +
              std::to_string(p.width) + " " + std::to_string(p.height) + "] /Rotate " +
              std::to_string(p.rotate) + " /Contents " + PdfWriter::ref(content) + " >>");
    kids += PdfWriter::ref(page) + " ";
  }
  // /Count has to equal the number of entries in specs, so a page added there needs a change here.
  w.set(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count 4 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pagesObj) + " >>"));
  return w.finish();
}

// Two printers of the same 2 x 2.5 inch paper at 300 dpi without margins,
// one taking PostScript, and one with margins and unequal resolutions.
std::string printersIni(const TempFolder &folder) {
  // Paper is given in points: 144 x 180 at 300 dpi is 600 x 750 pixels, the sheet size the tests
  // expect. The order of the sections matters too, because the enumeration test looks up "PS
  // Printer" at index 0 and "File Port" at index 3.
  return "[PS Printer]\npostscript=1\ndpi=300\npaper=144x180\nport=" + folder.path() +
         "\ndefault=1\n"
         "[Raster Printer]\npostscript=0\ndpi=300\npaper=144x180\nport=" +
         folder.path() +
         "\n"
         "[Tall Dots]\npostscript=0\ndpix=600\ndpiy=1200\npaper=144x180\n"
         "printable=18,18,126,162\nport=" +
         folder.path() +
         "\n"
         "[File Port]\npostscript=1\ndpi=300\npaper=144x180\nport=FILE:\n"
         "[No Stretch]\npostscript=0\ndpi=100\npaper=144x180\nstretchblt=0\nport=" +
         folder.path() + "\n";
}

// Owns one open document together with its own copy of the PDF bytes. The destructor body closes
// the handle before the members are destroyed, so the buffer passed to TVD_OpenBuf stays valid for
// as long as the document is open. A handle of 0 means the open failed and is not closed.
class OpenDocument {
 public:
  explicit OpenDocument(const std::string &bytes) : bytes_(bytes) {
    handle_ = TVD_OpenBuf(bytes_.data(), static_cast<int>(bytes_.size()), nullptr, nullptr);
  }
  ~OpenDocument() {
    if (handle_) TVD_Close(handle_);
  }
  TVD_HANDLE handle() const { return handle_; }
  // The public handle is the PDFFile pointer in integer form, which lets runJob call printJob
  // directly, below the TVD_ functions.
  PDFFile *file() const { return reinterpret_cast<PDFFile *>(handle_); }

 private:
  std::string bytes_;
  TVD_HANDLE handle_ = 0;
};

struct JobResult {
  // printJob gives 0 for success and the failure cases expect 1, so -1 marks a run that got no
  // printer DC and never reached printJob.
  int result = -1;
  std::vector<std::string> files;
};

// Runs one job as the print command does, with the layout of the options.
JobResult runJob(PDFFile *doc, const char *printer, uint32_t pageOptions, int rows, int columns,
                 const std::string &range, uint16_t options = kPrintDefaultOptions,
                 int copies = 1) {
  JobResult out;
  PrintJobSettings s;
  s.document = doc;
  s.pageLabels = buildPageLabels(doc);
  s.pageOptions = pageOptions;
  s.setGrid(rows, columns);
  s.setPageRange(range);
  s.orientation = getPrinterDevModeValue(printer, DM_ORIENTATION);
  // createPrinterDC gets a pointer to the word, so it works on a copy. What it leaves there goes
  // into the settings, while printJob is handed the caller's own options as a separate argument.
  uint16_t word = options;
  HDC dc = createPrinterDC(printer, &word);
  if (!dc) return out;
  s.printerOptions = word;
  // The order is fixed: the page list gives the number of pages, that number gives the number of
  // sheets, and only then can the sheet range cover them all. Four pages at 2 x 2 make one sheet
  // and the range "1-1".
  const std::vector<int> pages = buildPageList(s);
  s.setSheetRange("1-" + std::to_string(countPrintSheets(s, static_cast<int>(pages.size()))));
  const std::vector<int> sheets = buildSheetList(s, static_cast<int>(pages.size()));
  DOCINFOA info = {};
  info.cbSize = sizeof info;
  info.lpszDocName = "shapes";
  {
    // The document's lock is held from creating the render devices to deleting them, so no other
    // holder of the lock can come between those steps and the printing.
    RecursiveLockGuard hold(*doc->getLock());
    doc->createRenderDevices(255, 255, 255);
    out.result = printJob(dc, printer, s, info, pages, sheets, options, copies, nullptr);
    doc->deleteRenderDevices();
  }
  DeleteDC(dc);
  // The platform keeps the output list of a printer's last job, so it is read here, before another
  // job on the same printer replaces it.
  out.files = printtest::lines(platformLastJobOutput(printer));
  return out;
}

struct LayoutCase {
  const char *name;
  uint32_t pageOptions;
  int rows, columns;
  // The number of sheets expected for the four pages of shapesDocument. With 2 rows and 1 column
  // it is 4 / 2 = 2; a booklet puts all four pages on one leaf, whose two sides count as 2 sheets.
  int sheets;
};

// The same sheets printed as PostScript (rendered by Ghostscript) and as
// bitmaps agree pixel for pixel within the tolerance.
TEST(PrintJob, PostScriptAndBitmapRoutesAgree) {
  if (!printtest::haveProgram("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  OpenDocument doc(shapesDocument());
  ASSERT_NE(doc.handle(), 0);
  const LayoutCase cases[] = {
      {"one a sheet", kSubsetAll | kPageAutoRotate, 1, 1, 4},
      {"fit", kSubsetAll | kLayoutFit, 1, 1, 4},
      {"2x2", kSubsetAll | kLayoutMultiple | kOrderHorizontal | kPageAutoRotate, 2, 2, 1},
      {"1x2 vertical", kSubsetAll | kLayoutMultiple | kOrderVertical | kPageBorder, 2, 1, 2},
      {"booklet", kSubsetAll | kLayoutBooklet | kSideBoth | kBindingLeft | kPageAutoRotate, 1, 1,
       2},
  };
  for (const LayoutCase &c : cases) {
    SCOPED_TRACE(c.name);
    JobResult ps = runJob(doc.file(), "PS Printer", c.pageOptions, c.rows, c.columns, "1-4");
    JobResult bitmap =
        runJob(doc.file(), "Raster Printer", c.pageOptions, c.rows, c.columns, "1-4");
    ASSERT_EQ(ps.result, 0);
    ASSERT_EQ(bitmap.result, 0);
    // A PostScript job spools all its sheets into one file, whereas a bitmap job writes one PNG
    // per sheet. Ghostscript splits the former into pages, so that both can be compared sheet by
    // sheet.
    ASSERT_EQ(ps.files.size(), 1u);
    ASSERT_EQ(bitmap.files.size(), static_cast<size_t>(c.sheets));
    const std::vector<std::string> rendered =
        printtest::renderPostScript(ps.files[0], folder.file("gs"), 144, 180, 300);
    ASSERT_EQ(rendered.size(), static_cast<size_t>(c.sheets));
    for (int n = 0; n < c.sheets; ++n) {
      Image fromPs, fromBitmap;
      ASSERT_TRUE(printtest::readPpm(rendered[n], &fromPs));
      ASSERT_TRUE(printtest::readPng(bitmap.files[n], &fromBitmap));
      ASSERT_EQ(fromBitmap.width, 600);
      ASSERT_EQ(fromBitmap.height, 750);
      // The tolerance is half a percent: 600 x 750 = 450,000 pixels allow 2,250 unmatched ones.
      // The comparison runs both ways because a line one or two pixels wide that only one image
      // has goes unnoticed from the other side, where each pixel still finds a background
      // neighbour.
      const long total = static_cast<long>(fromPs.width) * fromPs.height;
      EXPECT_LE(printtest::unmatchedPixels(fromPs, fromBitmap), total / 200) << "sheet " << n + 1;
      EXPECT_LE(printtest::unmatchedPixels(fromBitmap, fromPs), total / 200) << "sheet " << n + 1;
    }
    // Each case renders to the same prefix, and renderPostScript collects numbered files until one
    // is missing. Without this clean-up the pages of a four-sheet case would be counted again in
    // the one-sheet case that follows.
    for (const std::string &f : rendered) std::filesystem::remove(f);
  }
}

TEST(PrintJob, BitmapSheetsPlacePagesInTheirCells) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  OpenDocument doc(shapesDocument());
  // Four pages 2 x 2, horizontal: page 1's red square lies in the top-left
  // cell, page 4's yellow in the bottom-right one.
  JobResult r = runJob(doc.file(), "Raster Printer",
                       kSubsetAll | kLayoutMultiple | kOrderHorizontal, 2, 2, "1-4", 1);
  ASSERT_EQ(r.result, 0);
  ASSERT_EQ(r.files.size(), 1u);
  Image sheet;
  ASSERT_TRUE(printtest::readPng(r.files[0], &sheet));
  auto colourNear = [&](int x, int y, int red, int green, int blue) {
    const uint8_t *p = sheet.at(x, y);
    return std::abs(p[0] - red) < 40 && std::abs(p[1] - green) < 40 && std::abs(p[2] - blue) < 40;
  };
  // Page 1 at half size in the cell of 300 x 375 pixels: the red square
  // from (10, 10) to (70, 90) points, y up, is near (50, 300) on the sheet.
  EXPECT_TRUE(colourNear(50, 300, 255, 0, 0));
  // Page 4's yellow spans (50, 60) to (94, 120) points, with its centre at (72, 90). At half size
  // a point is 300 / 72 / 2, about 2.08 pixels, so the centre lies 150 right and 187 down in a
  // cell that starts at (300, 375).
  EXPECT_TRUE(colourNear(300 + 150, 375 + 187, 255, 255, 0));
  // The last pixel of the sheet lies outside page 4's frame, which starts about 4 pixels further
  // in, so it shows the white background.
  EXPECT_TRUE(colourNear(599, 749, 255, 255, 255));
}

TEST(PrintJob, FailuresAbortTheJob) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  OpenDocument doc(shapesDocument());
  const uint32_t single = kSubsetAll | kPageAutoRotate;
  const struct {
    const char *what;
    PrinterFailure kind;
    int sheet;
    bool restart;
    int result;
    size_t files;
    bool aborted;
  } cases[] = {
      {"start page fails at sheet 2", PrinterFailure::startPage, 2, false, 1, 1, true},
      {"end page fails at sheet 3", PrinterFailure::endPage, 3, false, 1, 2, true},
      {"end page fails during a restart", PrinterFailure::endPage, 2, true, 0, 3, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    platformSetPrinterFailure("Raster Printer", c.kind, c.sheet, ERROR_WRITE_FAULT, c.restart);
    JobResult r = runJob(doc.file(), "Raster Printer", single, 1, 1, "1-4", 1);
    // The failure is set by printer name and does not end with the INI file's scope, so it is
    // switched off straight after the run, before it can reach the next case or another test.
    platformSetPrinterFailure("Raster Printer", PrinterFailure::none, 0, 0, false);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.files.size(), c.files);
    for (const std::string &f : r.files) {
      // The length is tested first because size() - 8 would wrap around on a shorter path.
      EXPECT_EQ(f.size() > 8 && f.compare(f.size() - 8, 8, ".aborted") == 0, c.aborted) << f;
    }
  }
  // A spooler that refuses the document: nothing printed, the refusal
  // reported.
  platformSetPrinterFailure("PS Printer", PrinterFailure::startDoc, 0, ERROR_WRITE_FAULT, false);
  // TVD_PrintDirect answers the other way round from printJob: 0 is failure and 1 is success, with
  // the reason in TVD_GetLastError.
  EXPECT_EQ(TVD_PrintDirect(doc.handle(), "PS Printer", 1, 4, 0), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_PRINTER_DC));
  platformSetPrinterFailure("PS Printer", PrinterFailure::none, 0, 0, false);
}

TEST(PrintJob, EmptyListsStartNoJob) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  OpenDocument doc(shapesDocument());
  // Page "9" does not exist in a document of four, so the page list is empty. GetLastError is read
  // only after runJob has deleted the DC and fetched the output list, so those steps must leave
  // the job's error in place.
  JobResult noPages = runJob(doc.file(), "PS Printer", kSubsetAll, 1, 1, "9");
  EXPECT_EQ(noPages.result, 1);
  EXPECT_EQ(GetLastError(), kPrintErrorNoPages);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()) ||
              std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()) == 1);  // the INI file
  // Layout 0x300 needs no sheets.
  JobResult noSheets = runJob(doc.file(), "Raster Printer", kSubsetAll | 0x300, 1, 1, "1-4", 1);
  EXPECT_EQ(noSheets.result, 1);
  EXPECT_EQ(GetLastError(), kPrintErrorNoPages);
}

TEST(PrintJob, BitmapOptionWinsOnPostScriptPrinters) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  OpenDocument doc(shapesDocument());
  // 0x5 joins 0x1, the bitmap route, with 0x4, which on its own selects EPS on this printer. One
  // PNG per page shows that 0x1 takes precedence.
  JobResult r = runJob(doc.file(), "PS Printer", kSubsetAll | kPageAutoRotate, 1, 1, "1-2", 0x5);
  ASSERT_EQ(r.result, 0);
  ASSERT_EQ(r.files.size(), 2u);
  for (const std::string &f : r.files) EXPECT_EQ(f.substr(f.size() - 4), ".png");
}

TEST(PrintJob, PostScriptSetUpSpansTheListAndChoosesEps) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  const struct {
    const char *range;
    uint32_t pageOptions;
    uint16_t callerOptions;
    std::vector<int> begin;  // first, last, sheet count, mode
  } cases[] = {
      {"1-5", kSubsetAll | kPageReverse, 0x0F22, {1, 5, 5, 0}},
      {"5;1;3", kSubsetAll, 0x0F22, {1, 5, 3, 0}},
      {"2-4", kSubsetAll, 0x8000, {2, 4, 3, 0}},  // a quick print's word: a document
      {"2-4", kSubsetAll, 0x0004, {2, 4, 3, 1}},  // EPS only for 0x4 without 0x2
      {"2-4", kSubsetAll, 0x0006, {2, 4, 3, 0}},
  };
  for (const auto &c : cases) {
    FakePrintDocument doc = FakePrintDocument::labelled({"", "", "", "", ""});
    PrintJobSettings s;
    s.document = &doc;
    s.pageLabels = buildPageLabels(&doc);
    s.pageOptions = c.pageOptions;
    s.setPageRange(c.range);
    // The settings keep 0x0F22, which has bit 0x2 set, in each case. The 0x0004 case still ends in
    // mode 1, so the mode is chosen from the options argument of printJob and not from this field.
    s.printerOptions = 0x0F22;
    const std::vector<int> pages = buildPageList(s);
    s.setSheetRange("1-" + std::to_string(pages.size()));
    const std::vector<int> sheets = buildSheetList(s, static_cast<int>(pages.size()));
    HDC dc = createPrinterDC("PS Printer", nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info = {};
    EXPECT_EQ(printJob(dc, "PS Printer", s, info, pages, sheets, c.callerOptions, 1, nullptr), 0);
    DeleteDC(dc);
    EXPECT_EQ(doc.psBegin_, c.begin) << c.range << " " << c.callerOptions;
    EXPECT_EQ(doc.psPages_.size(), pages.size());
    EXPECT_EQ(doc.psEnds_, 1);
  }
}

TEST(PrintJob, ScalesFollowEachResolution) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  const struct {
    bool lowQuality;
    uint16_t options;
    float scaleX, scaleY, units;
  } cases[] = {
      {false, 0x1, 2.0f, 4.0f, 300.0f},
      {true, 0x1, 6.0f, 12.0f, 100.0f},
      {false, 0x9, 6.0f, 12.0f, 100.0f},
  };
  for (const auto &c : cases) {
    FakePrintDocument doc = FakePrintDocument::labelled({"", ""});
    doc.lowQuality_ = c.lowQuality;
    PrintJobSettings s;
    s.document = &doc;
    s.pageLabels = buildPageLabels(&doc);
    s.pageOptions = kSubsetAll | kLayoutFit;
    s.setPageRange("1-2");
    s.setSheetRange("1-2");
    // The quality bit is read from here: the 0x9 case gets 100 units although printJob is passed
    // plain 0x1.
    s.printerOptions = c.options;
    HDC dc = createPrinterDC("Tall Dots", nullptr);
    ASSERT_NE(dc, nullptr);
    // The printable area is 126 - 18 = 108 points wide and 162 - 18 = 144 high, which is 1.5
    // inches at 600 dpi and 2 inches at 1200 dpi.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 900);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 2400);
    DOCINFOA info = {};
    EXPECT_EQ(
        printJob(dc, "Tall Dots", s, info, buildPageList(s), buildSheetList(s, 2), 0x1, 1, nullptr),
        0);
    DeleteDC(dc);
    // printJob writes the scales and units it worked out back into the settings, so they can be
    // read after the job.
    EXPECT_EQ(s.scaleX, c.scaleX);
    EXPECT_EQ(s.scaleY, c.scaleY);
    EXPECT_EQ(s.unitsPerInch, c.units);
    EXPECT_EQ(doc.rendered_.size(), 2u);
  }
}

TEST(PrintJob, CancelStopsAfterTheCurrentSheet) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  FakePrintDocument doc = FakePrintDocument::labelled({"", "", "", ""});
  PrintJobSettings s;
  s.document = &doc;
  s.pageLabels = buildPageLabels(&doc);
  s.pageOptions = kSubsetAll;
  s.setPageRange("1-4");
  s.setSheetRange("1-4");
  s.printerOptions = 0x1;
  HDC dc = createPrinterDC("Raster Printer", nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info = {};
  PrintCancel cancel;
  s.cancel = &cancel;
  // The abort procedure meets a WM_QUIT while sheet 2 is printed: the job
  // ends normally after it, and the quit is posted again.
  doc.onRender_ = [](int page) {
    if (page == 2) PostQuitMessage(0);
  };
  EXPECT_EQ(printJob(dc, "Raster Printer", s, info, buildPageList(s), buildSheetList(s, 4), 0x1, 1,
                     nullptr),
            0);
  DeleteDC(dc);
  EXPECT_EQ(doc.rendered_.size(), 2u);
  EXPECT_EQ(printtest::lines(platformLastJobOutput("Raster Printer")).size(), 2u);
  EXPECT_TRUE(cancel.requested.load());  // the job's own request
  EXPECT_EQ(cancelRequestFlag.load(), 0);
  MSG msg;
  // The quit has to be taken off this thread's queue, not just looked at, or the abort procedure
  // of a later job would meet it and stop that job early.
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
}

// A print job's cancel is its own: a render elsewhere that polls the
// process-wide request cannot take it, and the job's renders see it without
// clearing it; a cancel of the viewer's renders does not stop the job.
TEST(PrintJob, EachJobKeepsItsCancelToItself) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  FakePrintDocument doc = FakePrintDocument::labelled({"", "", "", ""});
  PrintJobSettings s;
  s.document = &doc;
  s.pageLabels = buildPageLabels(&doc);
  s.pageOptions = kSubsetAll;
  s.setPageRange("1-4");
  s.setSheetRange("1-4");
  s.printerOptions = 0x1;
  DOCINFOA info = {};
  struct Case {
    bool jobCancel;  // the job's cancel is requested while page 2 renders
    size_t sheets;
    // What the document's renders saw when they polled, one entry per rendered page. The request
    // comes during page 2 and before its poll, so a cancelled job records 0 then 1 and stops; a
    // viewer's cancel leaves four zeros.
    std::vector<int> polls;
  } cases[] = {{true, 2, {0, 1}}, {false, 4, {0, 0, 0, 0}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.jobCancel);
    PrintCancel cancel;
    // The settings and the callback below both refer to locals of this turn, so they are set anew
    // before each printJob call.
    s.cancel = &cancel;
    doc.rendered_.clear();
    doc.polls_.clear();
    int otherPolls = 0;
    doc.onRender_ = [&](int page) {
      if (page != 2) return;
      if (c.jobCancel) {
        cancel.requested.store(true);
      } else {
        cancelRequestFlag.store(1);  // meant for a render of the viewer
      }
      // A render on another thread polls the process-wide request.
      std::thread other([&] { otherPolls = pollCancelRequest(nullptr); });
      // Joining inside the callback makes the foreign poll happen while page 2 is still being
      // rendered, and lets otherPolls be read later without a race.
      other.join();
    };
    HDC dc = createPrinterDC("Raster Printer", nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(printJob(dc, "Raster Printer", s, info, buildPageList(s), buildSheetList(s, 4), 0x1,
                       1, nullptr),
              0);
    DeleteDC(dc);
    EXPECT_EQ(doc.rendered_.size(), c.sheets);
    EXPECT_EQ(doc.polls_, c.polls);
    // The outside poll sees only the process-wide flag: 0 when the job itself was cancelled, 1
    // when the flag was raised for the viewer.
    EXPECT_EQ(otherPolls, c.jobCancel ? 0 : 1);
    EXPECT_EQ(cancel.requested.load(), c.jobCancel);
  }
  cancelRequestFlag.store(0);
}

// Copies are cut to the Print dialog's limit of 9,999: 65,535 copies of a
// page send it 9,999 times, not 65,535.
TEST(PrintJob, CopiesAreCappedAtTheDialogsLimit) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  FakePrintDocument doc = FakePrintDocument::labelled({""});
  PrintJobSettings s;
  s.document = &doc;
  s.pageLabels = buildPageLabels(&doc);
  s.pageOptions = kSubsetAll;
  s.setPageRange("1");
  s.setSheetRange("1");
  s.printerOptions = kPrintDefaultOptions;
  DOCINFOA info = {};
  for (int copies : {3, 65535}) {
    SCOPED_TRACE(copies);
    doc.psPages_.clear();
    HDC dc = createPrinterDC("PS Printer", nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(printJob(dc, "PS Printer", s, info, buildPageList(s), buildSheetList(s, 1), 0x2,
                       copies, nullptr),
              0);
    DeleteDC(dc);
    // The document has one page and the printer reports that it makes a single copy, so printJob
    // repeats the page itself and the page calls equal the copies: 3 for 3, and 9,999 for 65,535.
    EXPECT_EQ(doc.psPages_.size(), static_cast<size_t>(std::min(copies, kMaxPrintCopies)));
  }
  // A file printer makes no copies itself; a print queue makes and collates
  // them, and is sent the sheets once.
  EXPECT_EQ(DeviceCapabilitiesA("PS Printer", nullptr, DC_COPIES, nullptr, nullptr), 1);
  EXPECT_EQ(DeviceCapabilitiesA("PS Printer", nullptr, DC_COLLATE, nullptr, nullptr), 0);
  EXPECT_EQ(DeviceCapabilitiesA("Nobody", nullptr, DC_COPIES, nullptr, nullptr), -1);
}

TEST(PrintJob, PassthroughPacketsAreFramedAndSplit) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  HDC dc = createPrinterDC("PS Printer", nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info = {};
  const std::string out = folder.file("framed.ps");
  // An explicit output path sends the raw stream to a known file, so its bytes can be compared
  // exactly.
  info.lpszOutput = out.c_str();
  ASSERT_GT(StartDocA(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  writePassthroughData(dc, "abc\n", 4);
  writePassthroughData(dc, "abc", 3);
  writePassthroughData(dc, "", 0);
  // A packet starts with a two-byte count, which cannot exceed 65,535, so 140,000 bytes need at
  // least three packets. Splitting must add nothing at the joins.
  std::string big(140000, 'x');
  big.back() = '\n';
  big[65533] = '\n';  // inside the first packet: kept as it is
  writePassthroughData(dc, big.data(), static_cast<int>(big.size()));
  // A packet whose count disagrees with its size is refused.
  const char bad[] = {5, 0, 'a', 'b'};
  EXPECT_EQ(ExtEscape(dc, POSTSCRIPT_PASSTHROUGH, 4, bad, 0, nullptr), SP_ERROR);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  // A newline that ends the data of one call becomes CR LF, data without one is left alone, and an
  // empty call adds nothing. The refused packet leaves no trace, and the closing showpage comes
  // from ending the page and the document, not from the test.
  std::string expected = "abc\r\nabc" + big.substr(0, big.size() - 1) + "\r\n" + "showpage\n";
  EXPECT_EQ(printtest::readFile(out), expected);
}

TEST(PrinterSetup, OptionsFollowThePrinter) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  const struct {
    const char *printer;
    DWORD flags;
    uint16_t in, out;
    int level;  // -1: the settings are not read
  } cases[] = {
      {"PS Printer", 0, 0, 0xF02, 2},
      {"PS Printer", 0, 3874, 3874, 2},
      {"PS Printer", 0, 0x12, 0x12, 0},
      {"PS Printer", 0, 0x42, 0x42, 4},
      {"PS Printer", 0, 0xC2, 0xC2, 5},
      {"PS Printer", 0, 0x10, 0xF12, 0},
      {"Raster Printer", 0, 0x4F22, 0x4F01, -1},
      {"File Port", 0, 3874, 0xF09, -1},
      {"PS Printer", 0x20, 3874, 0xF09, -1},
      {"PS Printer", 0, 0x1, 0x1, -1},
  };
  EngineSettings own;
  EngineSettings *settings = &own;
  for (const auto &c : cases) {
    HDC dc = createPrinterDC(c.printer, nullptr);
    ASSERT_NE(dc, nullptr) << c.printer;
    // No case expects level 3, so finding it afterwards proves that the call left the level alone.
    settings->setPSLevel(3);
    DEVMODEA dm = {};
    dm.dmDuplex = DMDUP_SIMPLEX;
    const char *port = strcmp(c.printer, "File Port") == 0 ? "FILE:" : folder.path().c_str();
    EXPECT_EQ(setupPrinterOptions(dc, c.flags, &dm, port, c.in, settings), c.out)
        << c.printer << " " << std::hex << c.in;
    EXPECT_EQ(settings->getPSLevel(), c.level < 0 ? 3 : c.level) << c.printer << " " << c.in;
    DeleteDC(dc);
  }
}

TEST(PrinterSetup, PrintersAreFoundByExactName) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  EXPECT_EQ(createPrinterDC("ps printer", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), kPrintErrorPrinterDC);
  uint16_t word = 0x8000 | 0x4000 | 0x1;
  HDC dc = createPrinterDC("Raster Printer", &word);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(word, 0xC001);
  // Landscape turns the paper.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 750);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 600);
  DeleteDC(dc);
  // Turning the paper affected only that DC; the printer's own setting is still portrait.
  EXPECT_EQ(getPrinterDevModeValue("Raster Printer", DM_ORIENTATION), 1);
  EXPECT_EQ(getPrinterDevModeValue(nullptr, DM_COPIES), 1);
  // An unknown printer and a field that is not supported both answer 0 instead of failing.
  EXPECT_EQ(getPrinterDevModeValue("Nobody", DM_ORIENTATION), 0);
  EXPECT_EQ(getPrinterDevModeValue("PS Printer", 7), 0);
}

TEST(Spooler, EnumeratesInTwoCalls) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  DWORD needed = 0, returned = 0;
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_GT(needed, 0u);
  std::vector<BYTE> buffer(needed);
  // One byte too few must still be refused, which shows that the size reported by the first call
  // is exact and not a generous estimate.
  EXPECT_FALSE(
      EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed - 1, &needed, &returned));
  ASSERT_TRUE(
      EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned));
  ASSERT_GE(returned, 5u);
  // The names and device modes are pointers into the same buffer, so it must outlive each use of
  // infos.
  const auto *infos = reinterpret_cast<const PRINTER_INFO_2A *>(buffer.data());
  EXPECT_STREQ(infos[0].pPrinterName, "PS Printer");
  EXPECT_STREQ(infos[0].pPortName, folder.path().c_str());
  EXPECT_EQ(infos[0].pDevMode->dmPrintQuality, 300);
  EXPECT_STREQ(infos[3].pPortName, "FILE:");
  char name[64];
  // "PS Printer" needs 10 characters and a terminator. The refused call writes 11 into size, and
  // the second call succeeds with just that value.
  DWORD size = 3;
  EXPECT_FALSE(GetDefaultPrinterA(name, &size));
  EXPECT_EQ(size, 11u);
  EXPECT_TRUE(GetDefaultPrinterA(name, &size));
  EXPECT_STREQ(name, "PS Printer");
  // A "FILE:" port needs an output path.
  HDC dc = CreateDCA(nullptr, "File Port", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info = {};
  EXPECT_EQ(StartDocA(dc, &info), SP_ERROR);
  DeleteDC(dc);
}

TEST(Spooler, PropertiesSheetAnswers) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  HANDLE printer = nullptr;
  char name[] = "Raster Printer";
  ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));
  DEVMODEA dm = {};
  dm.dmFields = DM_ORIENTATION | DM_DUPLEX;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dmDuplex = DMDUP_VERTICAL;
  // The same structure serves as input and output. With no provider set, the sheet answers OK and
  // hands the settings back as they came.
  EXPECT_EQ(DocumentPropertiesA(nullptr, printer, name, &dm, &dm,
                                DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
  // A provider plays the user at the properties sheet: its changes reach the output, and its
  // return value becomes the answer.
  platformSetPrinterPropertiesProvider([](HWND, const char *, DEVMODEA *d) -> LONG {
    d->dmDuplex = DMDUP_SIMPLEX;
    return IDOK;
  });
  EXPECT_EQ(DocumentPropertiesA(nullptr, printer, name, &dm, &dm,
                                DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX);
  platformSetPrinterPropertiesProvider(
      [](HWND, const char *, DEVMODEA *) -> LONG { return IDCANCEL; });
  EXPECT_EQ(DocumentPropertiesA(nullptr, printer, name, &dm, &dm,
                                DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDCANCEL);
  platformSetPrinterPropertiesProvider(nullptr);
  EXPECT_TRUE(ClosePrinter(printer));
  // The first close ends the handle, so a second one on the same value has to fail.
  EXPECT_FALSE(ClosePrinter(printer));
}

// A bitmap job frees each sheet's bitmap once it is sent: as many bitmaps
// live after a job of four sheets as before it.
TEST(PrintDirect, BitmapSheetsAreFreedOnceSent) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  OpenDocument doc(shapesDocument());
  // Counted after the document is open, so that bitmaps it may hold already are in both numbers.
  const size_t before = platformLiveBitmapCount();
  EXPECT_EQ(TVD_PrintDirect(doc.handle(), "Raster Printer", 1, 4, 0x1), 1);
  EXPECT_EQ(printtest::lines(platformLastJobOutput("Raster Printer")).size(), 4u);
  EXPECT_EQ(platformLiveBitmapCount(), before);
}

TEST(PrintDirect, PrintsTheRangeByItsLabels) {
  TempFolder folder;
  PrinterIni ini(folder, printersIni(folder));
  OpenDocument doc(shapesDocument());
  // With options 0 the printer decides the route: this one writes a PNG for each page, while the
  // PostScript printer below spools a single file.
  EXPECT_EQ(TVD_PrintDirect(doc.handle(), "Raster Printer", 2, 3, 0), 1);
  EXPECT_EQ(printtest::lines(platformLastJobOutput("Raster Printer")).size(), 2u);
  EXPECT_EQ(TVD_PrintDirect(doc.handle(), "Raster Printer", 0, 3, 0), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_BAD_PAGE));
  EXPECT_EQ(TVD_PrintDirect(doc.handle(), "Nobody", 1, 1, 0), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_PRINTER_DC));
  // 8 is a nonzero value that belongs to no open document, so the handle has to be looked up
  // before it is used as a pointer.
  EXPECT_EQ(TVD_PrintDirect(static_cast<TVD_HANDLE>(8), "Raster Printer", 1, 1, 0), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_NO_DOCUMENT));
  // A PostScript job: one spool file holding the sheets.
  EXPECT_EQ(TVD_PrintDirect(doc.handle(), "PS Printer", 1, 4, 0), 1);
  const std::vector<std::string> ps = printtest::lines(platformLastJobOutput("PS Printer"));
  ASSERT_EQ(ps.size(), 1u);
  const std::string text = printtest::readFile(ps[0]);
  EXPECT_EQ(text.compare(0, 4, "%!PS"), 0);
  EXPECT_NE(text.find("%%Pages: 4"), std::string::npos);
}

}  // namespace
