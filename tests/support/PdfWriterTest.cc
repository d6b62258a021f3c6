/*
 * Checks the PDF builders at two levels. The first test compares the reported offsets and the
 * table's text with the bytes of the output; the second opens generated files as documents and
 * reads page count, boxes and resources back through the parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/MemDoc.h"
#include "support/PdfObjectFile.h"
#include "support/PdfWriter.h"

TEST(PdfWriter, OffsetsPointAtObjectsAndCountFromTheHeader) {
  PdfWriter w;
  w.setPrefix("junk\n");
  int a = w.add("<< /A 1 >>");
  int s = w.addStream("/Type /XObject", "hello", true);
  w.setRoot(a);
  std::string pdf = w.finish();
  // The prefix is five bytes long, so the header starts at index 5.
  EXPECT_EQ(pdf.compare(5, 5, "%PDF-"), 0);
  EXPECT_EQ(pdf.compare(w.offsetOf(a), 7, "1 0 obj"), 0);
  EXPECT_EQ(pdf.compare(w.offsetOf(s), 7, "2 0 obj"), 0);
  EXPECT_EQ(pdf.compare(w.xrefOffset(), 4, "xref"), 0);
  // The table's entry for object 2 gives its offset from the "%" of "%PDF-".
  size_t entry = w.xrefOffset() + std::string("xref\n0 3\n").size() + 2 * 20;
  // Table entries are 20 bytes, so skipping two lands on object 2. offsetOf() counts from the
  // start of the string, prefix included, hence the 5 taken off.
  EXPECT_EQ(std::stol(pdf.substr(entry, 10)), w.offsetOf(s) - 5);
  EXPECT_NE(pdf.find("/Filter /FlateDecode"), std::string::npos);
  EXPECT_NE(pdf.find("startxref\n" + std::to_string(w.xrefOffset() - 5)), std::string::npos);
}

// The one-page shortcut and the plain object file both open as documents:
// the page with its box and resources, the table's offsets at the objects.
TEST(PdfWriter, OnePageAndObjectFilesOpenAsDocuments) {
  PdfWriter w;
  // Added before the page objects, so the font takes number 1 and the resources text can refer to
  // it.
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdftest::MemDoc one(w.finishOnePage("<< /Font << /F1 " + PdfWriter::ref(font) + " >> >>",
                                      "0 0 m 9 9 l S", 200, 100));
  ASSERT_TRUE(one.doc->isOk());
  ASSERT_EQ(one.doc->getPageCount(), 1);
  PdfPage *page = one.doc->getPage(1);
  EXPECT_EQ(page->getMediaWidth(), 200);
  EXPECT_EQ(page->getMediaHeight(), 100);
  ASSERT_NE(page->getResourceDict(), nullptr);
  ScopedPdfObject fonts;
  EXPECT_TRUE(page->getResourceDict()->lookup("Font", &fonts)->isDict());

  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 60] >>"};
  std::string file = pdfFileOfObjects(objects);
  // The leading newline ties the match to a line of its own, which the end of "startxref" is not;
  // adding 1 steps over it.
  size_t xref = file.find("\nxref\n") + 1;
  for (size_t i = 1; i <= objects.size(); ++i) {
    // Three objects give four entries, as entry 0 comes first. Object i is therefore i * 20 bytes
    // past the subsection line, and its first ten digits are the offset.
    size_t offset = std::stoul(file.substr(xref + std::string("xref\n0 4\n").size() + i * 20, 10));
    EXPECT_EQ(file.compare(offset, 8, std::to_string(i) + " 0 obj\n"), 0) << i;
  }
  pdftest::MemDoc plain(file);
  ASSERT_TRUE(plain.doc->isOk());
  EXPECT_EQ(plain.doc->getPageCount(), 1);
  EXPECT_EQ(plain.doc->getPage(1)->getMediaHeight(), 60);
}
