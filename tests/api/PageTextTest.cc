// TVD_GetPageText and PDFFile's text, search, selection, hit-test and link
// operations on documents built in code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/LibraryMain.h"
#include "viewer/OpenDocList.h"
#include "api/PDFFile.h"
#include "pdf/AnnotLinkAction.h"
#include "content/GfxTestObjects.h"
#include "pdf/LinkDestination.h"
#include "pdf/PdfObject.h"
#include "support/PdfWriter.h"
#include "tavi.h"

namespace {

// Pages with Helvetica text; extra page-dictionary entries per page.
std::string textDocument(const std::vector<std::string> &contents,
                         const std::vector<std::string> &pageExtras = {},
                         const std::string &catalogExtra = "") {
  // The font is added first and the page numbers are reserved straight after it, since the tree's
  // Kids need the pages and each page's Parent needs the tree. The link test writes "2 0 R"
  // literally, so it depends on the order in which numbers are handed out here.
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::vector<int> pageNums;
  for (size_t i = 0; i < contents.size(); ++i) pageNums.push_back(w.reserve());
  std::string kids;
  for (int n : pageNums) kids += PdfWriter::ref(n) + " ";
  int pages = w.add("<< /Type /Pages /Kids [" + kids + "] /Count " +
                    std::to_string(contents.size()) + " >>");
  for (size_t i = 0; i < contents.size(); ++i) {
    int c = w.addStream("", contents[i]);
    // A page beyond the end of pageExtras gets no extra entries, so a caller can pass extras for
    // page 1 alone.
    w.set(pageNums[i], "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                           " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                           PdfWriter::ref(font) + " >> >> /Contents " + PdfWriter::ref(c) + " " +
                           (i < pageExtras.size() ? pageExtras[i] : "") + " >>");
  }
  w.setRoot(
      w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " " + catalogExtra + " >>"));
  return w.finish();
}

class PageText : public ::testing::Test {
 protected:
  void open(const std::string &pdf) {
    // The bytes are kept in the fixture, not in a local, so that they outlive the handle that
    // TearDown closes.
    data = pdf;
    handle = TVD_OpenBuf(data.data(), static_cast<int>(data.size()), nullptr, nullptr);
    ASSERT_NE(handle, 0);
    file = static_cast<PDFFile *>(findOpenDoc(handle)->document);
  }
  void TearDown() override {
    if (handle) TVD_Close(handle);
  }
  // Asks twice: a null buffer gives the size in bytes with the terminator, then the real call
  // takes its buffer size in 16-bit units and returns bytes without the terminator. For 26
  // characters the first call gives 54, the buffer holds 27 units and the second call gives 52.
  std::u16string pageText(int page) {
    int needed = TVD_GetPageText(handle, page, nullptr, 0);
    EXPECT_GT(needed, 0);
    std::vector<uint16_t> buf(needed / 2);
    int got = TVD_GetPageText(handle, page, buf.data(), static_cast<int>(buf.size()));
    EXPECT_EQ(got, needed - 2);
    return std::u16string(buf.begin(), buf.begin() + got / 2);
  }
  std::string data;
  TVD_HANDLE handle = 0;
  PDFFile *file = nullptr;
};

TEST_F(PageText, TextOfAPageInContentOrder) {
  open(textDocument({"BT /F1 12 Tf 72 700 Td (Hello World) Tj 0 -20 Td (Second line) Tj ET",
                     "BT /F1 10 Tf 300 100 Td (abcdefghij) Tj ET"}));
  EXPECT_EQ(pageText(1), u"Hello World\r\nSecond line\r\n");
  // Size 5 on a 10-character text: 4 characters and a terminator.
  uint16_t buf[8];
  EXPECT_EQ(TVD_GetPageText(handle, 2, buf, 5), 8);
  // The explicit length of 5 brings the terminator into the comparison; a plain u"abcd" would stop
  // before it.
  EXPECT_EQ(std::u16string(buf, buf + 5), std::u16string(u"abcd\0", 5));
  // One unit holds only the terminator, so no character fits, and the answer is -1 and not 0.
  EXPECT_EQ(TVD_GetPageText(handle, 2, buf, 1), -1);
}

TEST_F(PageText, ErrorCodes) {
  open(textDocument({"BT /F1 12 Tf 72 700 Td (x) Tj ET"}));
  // Pages count from 1, so in a one-page document both 2 and 0 are outside. The return value is 0
  // for a bad page and a bad handle alike; only the last error tells them apart.
  EXPECT_EQ(TVD_GetPageText(handle, 2, nullptr, 0), 0);
  EXPECT_EQ(TVD_GetLastError(), TVD_ERR_BAD_PAGE);
  EXPECT_EQ(TVD_GetPageText(handle, 0, nullptr, 0), 0);
  EXPECT_EQ(TVD_GetLastError(), TVD_ERR_BAD_PAGE);
  EXPECT_EQ(TVD_GetPageText(handle + 1, 1, nullptr, 0), 0);
  EXPECT_EQ(TVD_GetLastError(), TVD_ERR_BAD_HANDLE);
}

TEST_F(PageText, SearchSelectionAndWordsOnTheQueryDevice) {
  open(textDocument({"BT /F1 12 Tf 72 700 Td (one two three two) Tj ET"}));
  // The query is zero-terminated 32-bit characters, in capitals on purpose: it matches the
  // lower-case text until the case flag is set further down.
  const uint32_t query[] = {'T', 'W', 'O', 0};
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // No query device before the render devices are made.
  EXPECT_EQ(file->findText(1, 72, 0, query, &x0, &y0, &x1, &y1, 0, 0, 1), 0);
  ASSERT_EQ(file->createRenderDevices(255, 255, 255), 1);
  ASSERT_EQ(file->findText(1, 72, 0, query, &x0, &y0, &x1, &y1, 0, 0, 1), 1);
  // In user space: "two" starts after "one " on the baseline at 700.
  EXPECT_GT(x0, 90);
  // In Helvetica at size 12, "one " is 1.946 em or about 23.4 points wide, so the hit starts near
  // 72 + 23.4 = 95.4.
  EXPECT_LT(x0, 100);
  EXPECT_GT(y0, 700);
  int32_t first = x0;
  // The variables still hold the first hit when the search is repeated, and the result must lie
  // further right: the second "two", not the same one again.
  ASSERT_EQ(file->findText(1, 72, 0, query, &x0, &y0, &x1, &y1, 0, 0, 1), 1);
  EXPECT_GT(x0, first);                                                        // the next hit
  EXPECT_EQ(file->findText(1, 72, 0, query, &x0, &y0, &x1, &y1, 1, 0, 1), 0);  // case

  std::vector<std::vector<int>> boxes;
  // A lambda without captures can serve as a plain callback, so the vector has to travel through
  // the void pointer. It only appends, which is why boxes is cleared between calls.
  auto collect = [](int, int a, int b, int c, int d, void *data) {
    static_cast<std::vector<std::vector<int>> *>(data)->push_back({a, b, c, d});
  };
  EXPECT_EQ(file->reportSelectionRects(1, 72, 0, 0, 0, 612, 792, collect, &boxes), 1);
  boxes.clear();
  // Words: from the first word under the rectangle, the next two.
  EXPECT_EQ(file->reportWordRects(1, 72, 0, 72, 85, 80, 95, 2, 0, collect, &boxes), 2);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_GT(boxes[0][0], 90);
  EXPECT_LT(boxes[0][1], boxes[0][3]);
  boxes.clear();
  // A rectangle in the empty page corner touches no word, so there is no place to count from and
  // nothing is reported.
  EXPECT_EQ(file->reportWordRects(1, 72, 0, 0, 0, 1, 1, 2, 0, collect, &boxes), 0);
}

// Logs each callback as "kind:value". How value must be read depends on kind: for 2 the number is
// in the pointer itself, for 3 it points to two 32-bit integers, and the rest are taken as C
// strings. A new kind that is not a string needs its own case before a test may produce it.
int __stdcall recordLink(int kind, void *value, void *data) {
  auto *log = static_cast<std::vector<std::string> *>(data);
  switch (kind) {
    case 2:
      log->push_back("2:" + std::to_string(reinterpret_cast<intptr_t>(value)));
      break;
    case 3: {
      int32_t *p = static_cast<int32_t *>(value);
      log->push_back("3:" + std::to_string(p[0]) + "," + std::to_string(p[1]));
      break;
    }
    default:
      log->push_back(std::to_string(kind) + ":" + static_cast<const char *>(value));
  }
  return 1;
}

TEST_F(PageText, LinksUnderAPointAndTheirActions) {
  std::string annots =
      "/Annots [ << /Subtype /Link /Rect [0 0 100 100] /A << /S /URI /URI (page.html) >> >>"
      " << /Subtype /Link /Rect [200 0 300 100] /Dest [2 0 R /FitH 700] >>"
      " << /Subtype /Widget /FT /Ch /Rect [400 0 500 100] >> ]";
  // Only page 1 receives the annotations. The catalog's base address is there for the first link,
  // whose target is relative.
  open(textDocument({"", "", ""}, {annots}, "/URI << /Base (http://example.org/docs/) >>"));
  ASSERT_EQ(file->createRenderDevices(255, 255, 255), 1);
  // Device y grows downwards from the top of the 792-point page.
  EXPECT_EQ(file->getLinkKindAt(1, 72, 0, 50, 742), 5);
  EXPECT_EQ(file->getLinkKindAt(1, 72, 0, 250, 742), 2);
  EXPECT_EQ(file->getLinkKindAt(1, 72, 0, 450, 742), -1);
  EXPECT_EQ(file->getLinkKindAt(1, 72, 0, 50, 100), 0);
  EXPECT_EQ(file->getAnnotTypeAt(1, 72, 0, 450, 742), 19);
  // Here and for form fields an empty result is -1, unlike the 0 that getLinkKindAt gives for an
  // empty spot.
  EXPECT_EQ(file->getAnnotTypeAt(1, 72, 0, 50, 100), -1);
  EXPECT_EQ(file->getFormFieldTypeAt(1, 72, 0, 450, 742), 2);
  EXPECT_EQ(file->getFormFieldTypeAt(1, 72, 0, 50, 742), -1);

  std::vector<std::string> log;
  ViewerCallbacks cb = {nullptr, recordLink, nullptr, nullptr};
  EXPECT_EQ(file->handleClickAt(1, 72, 0, 50, 742, &cb, &log), 1);
  EXPECT_EQ(file->handleClickAt(1, 72, 0, 250, 742, &cb, &log), 1);
  EXPECT_EQ(file->handleClickAt(1, 72, 0, 50, 100, &cb, &log), 0);
  // Two clicks make three entries: the URI link reports once, the destination link reports its
  // page and then its position. The click on empty paper adds none.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "5:http://example.org/docs/page.html");
  // The page of "2 0 R" is page 1's object number + ... resolved through the
  // catalog; FitH reports x 0 and the device y of top 700.
  EXPECT_EQ(log[1].substr(0, 2), "2:");
  // At 72 dpi a point is a pixel, so top 700 becomes 792 - 700 = 92.
  EXPECT_EQ(log[2], "3:0,92");
}

TEST_F(PageText, RemoteAndLaunchTargets) {
  open(textDocument({""}));
  ASSERT_EQ(file->createRenderDevices(255, 255, 255), 1);
  struct Case {
    const char *action;
    // The expected callbacks in order. A remote destination reports the file, the page and the
    // position; its page 0 counts from zero and is reported as 1. Launch joins program and
    // parameters into one string.
    std::vector<std::string> log;
  } cases[] = {
      {"<< /S /GoToR /F (/D/docs/a.pdf) /D [0 /Fit] >>", {"1:D:\\docs\\a.pdf", "2:1", "3:0,0"}},
      {"<< /S /GoToR /F (C:/x/b.pdf) /D [0 /Fit] >>", {"1:C:\\x\\b.pdf", "2:1", "3:0,0"}},
      {"<< /S /Launch /Win << /F (/D/bin/tool.exe) /P (-q) >> >>", {"4:D:\\bin\\tool.exe -q"}},
      {"<< /S /URI /URI (mailto:a@b.c) >>", {"5:mailto:a@b.c"}},
      {"<< /S /Named /N /NextPage >>", {"6:NextPage"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    PdfObject obj;
    GfxTestObjects::parse(c.action, &obj);
    AnnotLinkAction *action = makeLinkAction(&obj);
    // The parsed object is freed before the action runs, so the action must not depend on it any
    // more.
    obj.free();
    ASSERT_NE(action, nullptr);
    std::vector<std::string> log;
    EXPECT_EQ(file->performLinkAction(72, 0, action, recordLink, &log), 1);
    delete action;
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(PageText, CoordinatesAndDestinations) {
  PdfWriter w;
  std::vector<int> pageNums = {w.reserve(), w.reserve(), w.reserve()};
  int pages =
      w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(pageNums[0]) + " " +
            PdfWriter::ref(pageNums[1]) + " " + PdfWriter::ref(pageNums[2]) + "] /Count 3 >>");
  for (int n : pageNums)
    w.set(n, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                 " /MediaBox [0 0 612 792] /CropBox [10 20 610 790] >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  open(w.finish());
  double x, y;
  int32_t dx, dy;
  EXPECT_EQ(file->deviceToPage(1, 72, 0, 0, 0, &x, &y), 0);  // no render device yet
  ASSERT_EQ(file->createRenderDevices(255, 255, 255), 1);
  // Device (0, 0) is the crop box's top-left corner: page (0, 770).
  ASSERT_EQ(file->deviceToPage(1, 144, 0, 0, 0, &x, &y), 1);
  // Page coordinates start at the crop box's corner, not the media box's: the crop box is 790 - 20
  // = 770 high, so its top left is (0, 770) and not (10, 790).
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_DOUBLE_EQ(y, 770);
  ASSERT_EQ(file->pageToDevice(1, 144, 0, 100, 700, &dx, &dy), 1);
  // At 144 dpi a point is two pixels: x is 100 * 2 = 200 and y is (770 - 700) * 2 = 140.
  EXPECT_EQ(dx, 200);
  EXPECT_EQ(dy, 140);
  EXPECT_EQ(file->pageToDevice(4, 72, 0, 0, 0, &dx, &dy), 0);

  // FitH with top 700 on page 3: the page, then (0, y of top 700).
  PdfObject arr;
  GfxTestObjects::parse("[2 /FitH 700]", &arr);
  LinkDestination dest(arr.getArray());
  // The array is released before the destination is used, so the destination must hold its own
  // values.
  arr.free();
  std::vector<std::string> log;
  EXPECT_EQ(file->goToDestination(72, 0, &dest, recordLink, &log), 1);
  ASSERT_EQ(log.size(), 2u);
  // Index 2 in the array counts from zero and is reported as page 3. The row is 770 - 700 = 70,
  // again measured from the crop box.
  EXPECT_EQ(log[0], "2:3");
  EXPECT_EQ(log[1], "3:0,70");
  GfxTestObjects::parse("[7 /Fit]", &arr);
  LinkDestination outside(arr.getArray());
  arr.free();
  // Index 7 lies outside the three pages, so the jump is refused.
  EXPECT_EQ(file->goToDestination(72, 0, &outside, recordLink, &log), 0);
}

TEST_F(PageText, WordRectanglesBackward) {
  open(textDocument({"BT /F1 12 Tf 72 700 Td (w1 w2 w3 w4 w5 w6) Tj ET"}));
  ASSERT_EQ(file->createRenderDevices(255, 255, 255), 1);
  std::vector<std::vector<int>> boxes;
  auto collect = [](int, int a, int b, int c, int d, void *data) {
    static_cast<std::vector<std::vector<int>> *>(data)->push_back({a, b, c, d});
  };
  // The words after the first, for their positions.
  ASSERT_EQ(file->reportWordRects(1, 72, 0, 0, 0, 80, 792, 100, 0, collect, &boxes), 5);
  std::vector<std::vector<int>> all = boxes;
  boxes.clear();
  // From the fifth word backwards, two: the third and the fourth.
  int32_t x0, y0, x1, y1;
  // all[0] is "w2", so all[3] is "w5". Its box is in page space and must be converted before it
  // can serve as a rectangle; shrinking it by one on each side keeps it off its neighbours.
  ASSERT_EQ(file->pageRectToDevice(1, 72, 0, all[3][0] + 1, all[3][1] + 1, all[3][2] - 1,
                                   all[3][3] - 1, &x0, &y0, &x1, &y1),
            1);
  // The y axis turns over in the conversion, so y1, from the upper page edge, is the smaller row
  // and goes first. The last flag selects the backward direction.
  ASSERT_EQ(file->reportWordRects(1, 72, 0, x0, y1, x1, y0, 2, 1, collect, &boxes), 2);
  // Even backwards the words come in reading order: "w3", then "w4".
  EXPECT_EQ(boxes[0], all[1]);
  EXPECT_EQ(boxes[1], all[2]);
}

}  // namespace
