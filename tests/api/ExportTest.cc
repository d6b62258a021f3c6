// TVD_Export: page ranges, the page callback and the error codes, on
// documents built in code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "api/PDFFile.h"
#include "support/Fixtures.h"
#include "support/HostRunner.h"
#include "support/PdfWriter.h"
#include "tavi.h"
#include "viewer/OpenDocList.h"

namespace {

// One page per word, each showing its word in Helvetica.
std::string wordsDocument(const std::vector<std::string> &words) {
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::vector<int> pageNums;
  // Pages and their parent refer to each other, so the page objects get their numbers first and
  // their contents only once the parent's number is known.
  for (size_t i = 0; i < words.size(); ++i) pageNums.push_back(w.reserve());
  std::string kids;
  for (int n : pageNums) kids += PdfWriter::ref(n) + " ";
  int pages =
      w.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(words.size()) + " >>");
  // Each word goes unescaped into a PDF string in parentheses, so a word must not contain a
  // backslash or an unbalanced parenthesis.
  for (size_t i = 0; i < words.size(); ++i)
    w.set(pageNums[i],
          "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
              " /MediaBox [0 0 300 100] /Resources << /Font << /F1 " + PdfWriter::ref(font) +
              " >> >> /Contents " +
              PdfWriter::ref(w.addStream("", "BT /F1 12 Tf 10 50 Td (" + words[i] + ") Tj ET")) +
              " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

// Every test in this fixture gets its own freshly opened document of four pages and an output path
// with the process id in it, so that test processes running side by side do not write to the same
// file.
class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = wordsDocument({"one", "two", "three", "four"});
    handle_ = TVD_OpenBuf(data_.data(), static_cast<int>(data_.size()), nullptr, nullptr);
    ASSERT_NE(handle_, 0);
    out_ = ::testing::TempDir() + "export-test-" + std::to_string(getpid()) + ".txt";
  }
  void TearDown() override {
    // The handle is still 0 when opening failed in SetUp, and TearDown runs even then.
    if (handle_) TVD_Close(handle_);
    unlink(out_.c_str());
  }
  // The exported text (UTF-16 with a byte order mark per page, as the
  // "Unicode" setting has it by default), with form feeds as "|" and line
  // ends and terminators dropped; ASCII only.
  std::string exported() {
    std::string bytes = readFile(out_), text;
    // The units are read low byte first, two bytes at a time, and the bound leaves out an odd byte
    // at the end.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      char c = bytes[i];
      // The byte order mark FF FE has a nonzero high byte, so the test that drops non-ASCII units
      // removes it too.
      if (bytes[i + 1] != 0 || c == '\r' || c == '\n' || c == 0) continue;
      text += c == '\f' ? '|' : c;
    }
    return text;
  }
  // The callback is a plain function, so the fixture reaches it through the data pointer. A
  // nonzero result exports the page: 1 and 3 give 1, while 2 and 4 give 0 and are skipped.
  static int __stdcall oddPages(int page, void *data) {
    auto *self = static_cast<Export *>(data);
    if (self->closeInside_) self->closeResult_ = TVD_Close(self->handle_);
    return page % 2;
  }

  std::string data_, out_;
  TVD_HANDLE handle_ = 0;
  bool closeInside_ = false;
  // It starts at -1, which lets a test tell a refused close, 0, from a callback that never tried
  // one.
  int closeResult_ = -1;
};

TEST_F(Export, TextPagesInOrderWhateverTheRangeOrder) {
  ASSERT_EQ(TVD_Export(handle_, out_.c_str(), 3, 1, TVD_EXPORT_TEXT, nullptr, nullptr), 1);
  // The range 3 to 1 is taken as 1 to 3. Every page ends with a form feed, so a bar follows the
  // last word as well.
  EXPECT_EQ(exported(), "one|two|three|");
  // A shorter export truncates the earlier file.
  ASSERT_EQ(TVD_Export(handle_, out_.c_str(), 4, 4, TVD_EXPORT_TEXT, nullptr, nullptr), 1);
  EXPECT_EQ(exported(), "four|");
}

TEST_F(Export, PageCallbackSkipsPagesAndTheDocumentCannotCloseInsideIt) {
  closeInside_ = true;
  ASSERT_EQ(TVD_Export(handle_, out_.c_str(), 1, 4, TVD_EXPORT_TEXT, oddPages, this), 1);
  EXPECT_EQ(exported(), "one|three|");
  EXPECT_EQ(closeResult_, 0);
  // The handle still answers after the export, so the refused close left the document open.
  EXPECT_EQ(TVD_GetPageCount(handle_), 4);
}

TEST_F(Export, FailuresSetTheirCodes) {
  // The document has four pages, so 0 and 5 fall outside it. /dev/full opens normally but refuses
  // every write, which separates a failed write from a failed open. For BMP a missing folder gives
  // the device code, where text and XML give the open code.
  const struct {
    int first, last, format;
    std::string out;
    unsigned code;
  } cases[] = {
      {0, 2, TVD_EXPORT_TEXT, out_, TVD_ERR_BAD_PAGE},
      {1, 5, TVD_EXPORT_TEXT, out_, TVD_ERR_BAD_PAGE},
      {1, 1, 0, out_, TVD_ERR_EXPORT_FORMAT},
      {1, 1, 4, out_, TVD_ERR_EXPORT_FORMAT},
      {1, 1, TVD_EXPORT_TEXT, "/no/such/folder/out.txt", TVD_ERR_EXPORT_OPEN},
      {1, 4, TVD_EXPORT_TEXT, "/dev/full", TVD_ERR_EXPORT_DEVICE2},
      {1, 1, TVD_EXPORT_XML, "/no/such/folder/out.xml", TVD_ERR_EXPORT_OPEN},
      {1, 4, TVD_EXPORT_XML, "/dev/full", TVD_ERR_EXPORT_DEVICE2},
      {1, 1, TVD_EXPORT_BMP, "/no/such/folder/out.bmp", TVD_ERR_EXPORT_DEVICE2},
      {0, 1, TVD_EXPORT_BMP, out_, TVD_ERR_BAD_PAGE},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(TVD_Export(handle_, c.out.c_str(), c.first, c.last, c.format, nullptr, nullptr), 0)
        << c.first << "-" << c.last << " format " << c.format << " " << c.out;
    // The code is read straight after the failing call, before another library call can replace
    // it.
    EXPECT_EQ(TVD_GetLastError(), c.code) << c.first << "-" << c.last << " " << c.out;
  }
  EXPECT_EQ(TVD_Export(handle_ + 999, out_.c_str(), 1, 1, TVD_EXPORT_TEXT, nullptr, nullptr), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_BAD_HANDLE));
}

TEST(ExportCommand, WritesTheTextAndRefusesBadArguments) {
  if (access(hostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the tavi program is not built";
  std::string base = ::testing::TempDir() + "export-command-" + std::to_string(getpid());
  std::string pdf = wordsDocument({"alpha", "beta", "gamma"});
  FILE *f = fopen((base + ".pdf").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(pdf.data(), 1, pdf.size(), f);
  fclose(f);
  std::string out;
  // Without --last the export runs to the end of the document, so pages 2 and 3 are written.
  ASSERT_EQ(runHost("export " + base + ".pdf " + base + ".txt --format text --first 2", &out), 0);
  std::string bytes = readFile(base + ".txt"), text;
  // Keeping the low byte of each UTF-16 unit is enough to search for ASCII words. The byte order
  // mark leaves one stray byte in front, which does not disturb find.
  for (size_t i = 0; i < bytes.size(); i += 2) text += bytes[i];
  EXPECT_NE(text.find("beta"), std::string::npos);
  EXPECT_NE(text.find("gamma"), std::string::npos);
  EXPECT_EQ(text.find("alpha"), std::string::npos);
  EXPECT_EQ(runHost("export --help", &out), 0);
  EXPECT_NE(out.find("usage: tavi export"), std::string::npos);
  // Exit code 2 stands for bad arguments: no output path, no format, an unknown format, a page
  // outside 1 to 3, or a reversed range. Here the command is stricter than TVD_Export, which
  // accepts first and last in either order. An export that starts and then fails exits with 1, as
  // the next check shows.
  for (const char *bad :
       {" --format text", " OUT", " OUT --format pdf", " OUT --format text --first 0",
        " OUT --format text --last 4", " OUT --format text --first 3 --last 2"})
    EXPECT_EQ(runHost("export " + base + ".pdf" + bad, &out), 2) << bad;
  EXPECT_EQ(runHost("export " + base + ".pdf /no/such/dir/x.txt --format text", &out), 1);
  // The other formats: one BMP per page, one XML document.
  ASSERT_EQ(runHost("export " + base + ".pdf " + base + ".bmp --format bmp --last 2", &out), 0);
  // The page number goes between the base name and the extension, so --last 2 makes _1.bmp and
  // _2.bmp and no _3.bmp.
  EXPECT_EQ(readFile(base + "_1.bmp").substr(0, 2), "BM");
  EXPECT_EQ(readFile(base + "_2.bmp").substr(0, 2), "BM");
  EXPECT_EQ(access((base + "_3.bmp").c_str(), F_OK), -1);
  ASSERT_EQ(runHost("export " + base + ".pdf " + base + ".xml --format xml --first 3", &out), 0);
  std::string xml = readFile(base + ".xml");
  EXPECT_NE(xml.find(">gamma</Text>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("alpha"), std::string::npos);
  EXPECT_EQ(runHost("export " + base + ".pdf /no/such/dir/x.xml --format xml", &out), 1);
  for (const char *suffix : {".pdf", ".txt", "_1.bmp", "_2.bmp", ".xml"})
    unlink((base + suffix).c_str());
}

}  // namespace

namespace {

// A page of three codes of an Identity-H font whose ToUnicode maps them to
// U+1D700 (a surrogate pair in the CMap), "B" and U+1F600.
std::string supplementaryDocument() {
  PdfWriter w;
  // The CMap writes its targets in UTF-16. For U+1D700, taking away 10000 leaves D700 in
  // hexadecimal; its upper ten bits, 35, give D835 and its lower ten, 300, give DF00.
  int toUnicode =
      w.addStream("",
                  "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                  "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                  "3 beginbfchar <0041> <D835DF00> <0042> <0042> <0043> <D83DDE00> endbfchar\n"
                  "endcmap end end\n");
  // No font file is embedded and no widths are listed, so /DW 600 sets every advance: 7.2 points
  // at size 12. The three characters therefore follow one another without a gap and can be read as
  // one word.
  int cidFont = w.add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 >>");
  int font = w.add(
      "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
      "/DescendantFonts [" +
      PdfWriter::ref(cidFont) + "] /ToUnicode " + PdfWriter::ref(toUnicode) + " >>");
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  // Identity-H reads two bytes per code, so the hexadecimal string in the contents holds 0041,
  // 0042 and 0043, the codes mapped above.
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 300 100] /Resources << /Font << /F1 " + PdfWriter::ref(font) +
                  " >> >> /Contents " +
                  PdfWriter::ref(w.addStream("", "BT /F1 12 Tf 10 50 Td <004100420043> Tj ET")) +
                  " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

}  // namespace

// A code point outside the Basic Multilingual Plane stays one character:
// a surrogate pair in the page text and the UTF-16 export, four bytes in
// UTF-8 text and XML.
TEST(ExportText, CodePointsOutsideTheBasicPlane) {
  std::string pdf = supplementaryDocument();
  TVD_HANDLE h = TVD_OpenBuf(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr);
  ASSERT_NE(h, 0);
  uint16_t buf[32];
  int got = TVD_GetPageText(h, 1, buf, 32);
  ASSERT_GT(got, 0);
  // The result counts bytes, hence the division by two. Two surrogate pairs, "B" and the line end
  // make seven units, or 14 bytes.
  EXPECT_EQ(std::u16string(buf, buf + got / 2), u"\U0001D700B\U0001F600\r\n");
  // Search matches the code point.
  PDFFile *file = static_cast<PDFFile *>(findOpenDoc(h)->document);
  ASSERT_EQ(file->createRenderDevices(255, 255, 255), 1);
  // Queries are whole code points ended by a zero. The lone D835 is the first half of a pair in
  // the page text and must not match by itself.
  const uint32_t query[] = {0x1D700, 'B', 0}, missing[] = {0xD835, 0};
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  EXPECT_EQ(file->findText(1, 72, 0, query, &x0, &y0, &x1, &y1, 0, 0, 1), 1);
  x0 = y0 = x1 = y1 = 0;
  EXPECT_EQ(file->findText(1, 72, 0, missing, &x0, &y0, &x1, &y1, 0, 0, 1), 0);

  std::string base = ::testing::TempDir() + "export-smp-" + std::to_string(getpid());
  ASSERT_EQ(TVD_Export(h, (base + ".txt").c_str(), 1, 1, TVD_EXPORT_TEXT, nullptr, nullptr), 1);
  std::string utf16 = readFile(base + ".txt");
  // Twelve bytes cover the byte order mark and five units, leaving out the line end. The length is
  // passed explicitly because the expected bytes contain zeros, at which a C string would end.
  EXPECT_EQ(utf16.substr(0, 12),
            std::string("\xFF\xFE\x35\xD8\x00\xDF\x42\x00\x3D\xD8\x00\xDE", 12));
  ASSERT_EQ(TVD_Export(h, (base + ".xml").c_str(), 1, 1, TVD_EXPORT_XML, nullptr, nullptr), 1);
  // The literal is split before "B" because B is a hexadecimal digit, and the escape \x80 would
  // otherwise take it in.
  EXPECT_NE(readFile(base + ".xml")
                .find(">\xF0\x9D\x9C\x80"
                      "B\xF0\x9F\x98\x80</Text>"),
            std::string::npos);
  TVD_Close(h);

  // The command is checked only when the program is there. A plain condition is used rather than a
  // skip, so the checks above still count and the files are still removed below.
  if (access(hostPath().c_str(), X_OK) == 0) {
    FILE *f = fopen((base + ".pdf").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(pdf.data(), 1, pdf.size(), f);
    fclose(f);
    std::string out;
    ASSERT_EQ(runHost("text " + base + ".pdf", &out), 0);
    // The command writes UTF-8 with a bare line feed and a form feed after the page, where the
    // page text above ends in CR LF.
    EXPECT_EQ(out,
              "\xF0\x9D\x9C\x80"
              "B\xF0\x9F\x98\x80\n\f");
  }
  for (const char *suffix : {".pdf", ".txt", ".xml"}) unlink((base + suffix).c_str());
}
