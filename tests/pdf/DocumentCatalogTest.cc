/*
 * Checks how the catalog reads page trees, optional content, named destinations and a few other
 * entries. Each test writes a small PDF with PdfWriter, reserving object numbers first where
 * bodies must refer to objects not yet written, then adds the catalog and opens the resulting
 * bytes through MemDoc. Results are compared with the object numbers the writer returned, so pages
 * and destinations are identified by their object and not by position alone. Several trees are
 * malformed on purpose, and expect either a page count or an error code.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pdf/LinkDestination.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/MemDoc.h"
#include "support/PdfWriter.h"
#include "util/GString.h"

namespace {

// Inherits the constructors and adds a shortcut to the catalog, which the tests use only while the
// MemDoc is alive and do not delete.
struct MemDoc : pdftest::MemDoc {
  using pdftest::MemDoc::MemDoc;
  DocumentCatalog *cat() { return doc->getCatalog(); }
};

// A catalog over the given Pages body (object 2) with extra catalog entries.
std::string docWith(PdfWriter &w, int pagesNum, const std::string &catalogExtra = "") {
  // The catalog is added to the caller's writer, so every reserved object must have its body set
  // before this call turns the writer into bytes.
  w.setRoot(
      w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pagesNum) + " " + catalogExtra + " >>"));
  return w.finish();
}

}  // namespace

TEST(DocumentCatalog, TreeLoopsAreCut) {
  PdfWriter w;
  int pages = w.reserve();
  int p1 = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " >>");
  // Kids names the page, then the node itself, then the page again. One page is expected, so
  // neither the loop nor the repeat adds to the count.
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(p1) + " " + PdfWriter::ref(pages) + " " +
                   PdfWriter::ref(p1) + "] /Count 1 >>");
  MemDoc m(docWith(w, pages));
  ASSERT_TRUE(m.doc->isOk());
  EXPECT_EQ(m.doc->getPageCount(), 1);
  EXPECT_EQ(m.cat()->findPage(p1, 0), 1);
  // Page numbers start at 1, which leaves 0 free to mean that the object is not a page.
  EXPECT_EQ(m.cat()->findPage(pages, 0), 0);
}

TEST(DocumentCatalog, CountIsOnlyAHint) {
  // The values are a count that is too small, a negative one, a real far outside the integer
  // range, and an integer far larger than the tree. All must give the 40 pages found in Kids.
  for (const char *count : {"3", "-5", "1e300", "2000000000"}) {
    PdfWriter w;
    int pages = w.reserve();
    std::string kids;
    for (int i = 0; i < 40; ++i) {
      kids +=
          PdfWriter::ref(w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " >>")) + " ";
    }
    w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::string(count) + " >>");
    MemDoc m(docWith(w, pages));
    ASSERT_TRUE(m.doc->isOk()) << count;
    EXPECT_EQ(m.doc->getPageCount(), 40) << count;
    EXPECT_EQ(m.doc->getPage(40)->getNum(), 40);
    EXPECT_EQ(m.doc->getPage(41), nullptr);
    EXPECT_EQ(m.doc->getPage(0), nullptr);
  }
}

TEST(DocumentCatalog, NodesAndBrokenTrees) {
  // PAGE in a kid body stands for a reference to a real page object. An error of 0 means the
  // document opens, and only then is the page count compared.
  struct Case {
    const char *what;
    std::string kid;  // the body of the one kid
    int error;
    int pages;
  } cases[] = {
      {"untyped node with kids", "<< /Kids [PAGE] >>", 0, 1},
      {"untyped node without kids", "<< /Count 0 >>", 2, 0},
      {"integer contents", "<< /Type /Page /Contents 5 >>", 2, 0},
      {"not a dictionary", "17", 0, 0},
  };
  for (const Case &c : cases) {
    PdfWriter w;
    int pages = w.reserve();
    int page = w.add("<< /Type /Page >>");
    std::string kid = c.kid;
    size_t at = kid.find("PAGE");
    // The page's number is known only after it was added, so the tag is replaced here. Only the
    // first case holds it; the search is case-sensitive and leaves /Page alone.
    if (at != std::string::npos) kid.replace(at, 4, PdfWriter::ref(page));
    int k = w.add(kid);
    w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(k) + "] /Count 1 >>");
    MemDoc m(docWith(w, pages));
    EXPECT_EQ(m.doc->getErrorCode(), c.error) << c.what;
    if (!c.error) {
      EXPECT_EQ(m.doc->getPageCount(), c.pages) << c.what;
    }
  }
  // No Pages, or Pages without Count: error 2.
  PdfWriter w;
  w.setRoot(w.add("<< /Type /Catalog >>"));
  MemDoc m(w.finish());
  EXPECT_EQ(m.doc->getErrorCode(), 2);
}

// A chain of nodes far deeper than any real tree neither recurses without
// end nor fails the document.
TEST(DocumentCatalog, DeepTreeIsCut) {
  PdfWriter w;
  int top = w.reserve();
  int parent = top;
  int child = 0;
  // Each round writes the current node with one newly reserved kid, then steps down to that kid.
  // After 2000 rounds the last reserved number is still without a body, and the line after the
  // loop makes it the page.
  for (int i = 0; i < 2000; ++i) {
    child = w.reserve();
    w.set(parent, "<< /Type /Pages /Kids [" + PdfWriter::ref(child) + "] /Count 1 >>");
    parent = child;
  }
  w.set(child, "<< /Type /Page >>");
  MemDoc m(docWith(w, top));
  ASSERT_TRUE(m.doc->isOk());
  // The only page lies below 2000 nodes. A count of 0 shows the walk gave up before reaching it,
  // while the document still opens.
  EXPECT_EQ(m.doc->getPageCount(), 0);
}

TEST(DocumentCatalog, OptionalContentMask) {
  PdfWriter w;
  int pages = w.add("<< /Type /Pages /Kids [] /Count 0 >>");
  int a = w.add("<< /Type /OCG /Name (a) /Usage << /View << /ViewState /OFF >> >> >>");
  int b = w.add("<< /Type /OCG /Name (b) /Usage << /Print << /PrintState /OFF >> >> >>");
  int c = w.add(
      "<< /Type /OCG /Name (c) /Usage << /View << /ViewState /ON >> /Export << "
      "/ExportState /OFF >> >> >>");
  MemDoc m(docWith(w, pages,
                   "/OCProperties << /OCGs [" + PdfWriter::ref(a) + " " + PdfWriter::ref(b) + " " +
                       PdfWriter::ref(c) + "] >>"));
  ASSERT_TRUE(m.doc->isOk());
  // 4 is binary 100, a single bit, the third from the lowest; c is the third entry of the OCGs
  // array and the only group whose ViewState is ON.
  EXPECT_EQ(m.cat()->getOCMask(), 4);
}

TEST(DocumentCatalog, NamedDestinations) {
  PdfWriter w;
  int pages = w.reserve();
  int p1 = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " >>");
  int p2 = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(p1) + " " + PdfWriter::ref(p2) +
                   "] /Count 2 >>");
  std::string r1 = PdfWriter::ref(p1), r2 = PdfWriter::ref(p2);
  // Three forms of value: b wraps its destination array in a dictionary under D, a gives the array
  // directly, and c holds a number, which yields no destination.
  int leaf1 = w.add("<< /Limits [(a) (c)] /Names [(a) [" + r1 + " /Fit] (b) << /D [" + r2 +
                    " /FitH 5] >> (c) 7] >>");
  // Unsorted keys: the search stops at the first key after the name.
  int leaf2 = w.add("<< /Limits [(m) (z)] /Names [(m) [" + r1 + " /Fit] (z) [" + r2 +
                    " /Fit] (p) [" + r2 + " /Fit]] >>");
  int loop = w.reserve();
  // The node's limits cover q, so looking up q enters it and finds only the node itself again; the
  // search must end with no result.
  w.set(loop, "<< /Limits [(q) (q)] /Kids [" + PdfWriter::ref(loop) + "] >>");
  int tree = w.add("<< /Kids [" + PdfWriter::ref(leaf1) + " " + PdfWriter::ref(leaf2) + " " +
                   PdfWriter::ref(loop) + "] >>");
  // The name a is defined twice, as page 2 in the catalog's Dests dictionary and as page 1 in the
  // name tree. The table expects p2, so the dictionary takes precedence.
  MemDoc m(docWith(
      w, pages,
      "/Dests << /a [" + r2 + " /Fit] >> /Names << /Dests " + PdfWriter::ref(tree) + " >>"));
  ASSERT_TRUE(m.doc->isOk());
  struct Case {
    const char *name;
    int page;  // the page object number, 0 for none
  } cases[] = {{"a", p2}, {"b", p2}, {"c", 0}, {"m", p1}, {"p", 0}, {"q", 0}, {"x", 0}};
  for (const Case &c : cases) {
    GString name(c.name);
    LinkDestination *d = m.cat()->findDest(&name);
    if (!c.page) {
      EXPECT_EQ(d, nullptr) << c.name;
    } else {
      ASSERT_NE(d, nullptr) << c.name;
      EXPECT_EQ(d->getPageRef().num, c.page) << c.name;
    }
    // The destination belongs to the caller. Deleting the null of a failed lookup does nothing.
    delete d;
  }
}

TEST(DocumentCatalog, CatalogEntries) {
  PdfWriter w;
  int pages = w.add("<< /Type /Pages /Kids [] /Count 0 >>");
  int meta = w.addStream("/Type /Metadata /Subtype /XML", "<xmp>some metadata</xmp>", true);
  MemDoc m(docWith(w, pages,
                   "/URI << /Base (http://example.org/) >> /Metadata " + PdfWriter::ref(meta) +
                       " /OpenAction [0 /Fit] /AcroForm << /Fields [] >>"));
  ASSERT_TRUE(m.doc->isOk());
  ASSERT_NE(m.cat()->getBaseURI(), nullptr);
  EXPECT_STREQ(m.cat()->getBaseURI()->getCString(), "http://example.org/");
  // The metadata string is handed over and must be deleted, unlike the base URI above, which the
  // test only reads.
  GString *md = m.cat()->readMetadata();
  EXPECT_STREQ(md->getCString(), "<xmp>some metadata</xmp>");
  delete md;
  EXPECT_TRUE(m.cat()->getAcroForm()->isDict());
  ASSERT_NE(m.doc->getOpenAction(), nullptr);
  EXPECT_EQ(m.doc->getOpenAction()->kind, 1);
}
