#include <gtest/gtest.h>

#include "support/PdfWriter.h"

TEST(PdfWriter, OffsetsPointAtObjectsAndCountFromTheHeader) {
  PdfWriter w;
  w.setPrefix("junk\n");
  int a = w.add("<< /A 1 >>");
  int s = w.addStream("/Type /XObject", "hello", true);
  w.setRoot(a);
  std::string pdf = w.finish();
  EXPECT_EQ(pdf.compare(5, 5, "%PDF-"), 0);
  EXPECT_EQ(pdf.compare(w.offsetOf(a), 7, "1 0 obj"), 0);
  EXPECT_EQ(pdf.compare(w.offsetOf(s), 7, "2 0 obj"), 0);
  EXPECT_EQ(pdf.compare(w.xrefOffset(), 4, "xref"), 0);
  // The table's entry for object 2 gives its offset from the "%" of "%PDF-".
  size_t entry = w.xrefOffset() + std::string("xref\n0 3\n").size() + 2 * 20;
  EXPECT_EQ(std::stol(pdf.substr(entry, 10)), w.offsetOf(s) - 5);
  EXPECT_NE(pdf.find("/Filter /FlateDecode"), std::string::npos);
  EXPECT_NE(pdf.find("startxref\n" + std::to_string(w.xrefOffset() - 5)), std::string::npos);
}
