/*
 * Checks the outline tree: titles, actions, open state, and the reading of children on demand.
 * Each test reserves the item numbers, because items link to each other through First, Last and
 * Next, sets the bodies, and lets outlineDoc add the catalog. Top-level items are there once the
 * document is open, while deeper ones appear only after open is called on their parent. Loops
 * among siblings, links back to an ancestor and very deep chains must all come to an end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/AnnotLinkAction.h"
#include "pdf/DocumentOutline.h"
#include "pdf/PdfDocument.h"
#include "support/MemDoc.h"
#include "support/PdfWriter.h"
#include "util/GPtrList.h"

namespace {

struct MemDoc : pdftest::MemDoc {
  using pdftest::MemDoc::MemDoc;
  GPtrList *items() { return doc->getOutline()->getItems(); }
  // The list holds untyped pointers, hence the cast. Tests that read several items first assert
  // the list's length, so that the index is in range.
  OutlineItem *item(int i) { return (OutlineItem *)items()->get(i); }
};

// A document whose outline root is object `outlines`, with the items given
// as bodies (numbered from `first`).
std::string outlineDoc(PdfWriter &w, int outlines) {
  // The page tree is empty, since the outline is read without needing a page. The item bodies must
  // be set before this call, which produces the final bytes.
  int pages = w.add("<< /Type /Pages /Kids [] /Count 0 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " /Outlines " +
                  PdfWriter::ref(outlines) + " >>"));
  return w.finish();
}

// Copies the title into a vector, so one comparison covers both its length and its units.
std::vector<unsigned int> title(OutlineItem *item) {
  return std::vector<unsigned int>(item->getTitle(), item->getTitle() + item->getTitleLength());
}

}  // namespace

TEST(DocumentOutline, TitlesActionsAndCount) {
  PdfWriter w;
  int root = w.reserve();
  int a = w.reserve(), b = w.reserve(), c = w.reserve();
  // The title starts with the byte order mark FEFF, so it is read as UTF-16. The mark is dropped
  // and the surrogate pair D83D DE00 stays as two units, giving a length of 4.
  w.set(a, "<< /Title <FEFF00410042D83DDE00> /Next " + PdfWriter::ref(b) +
               " /Count 2 /Dest [0 /Fit] /A << /S /URI /URI (x) >> >>");
  // Without the mark, bytes go through PDFDocEncoding, where 0x80 is the bullet, U+2022. The
  // negative Count makes the item start closed, where the 2 of the first item makes it start open.
  w.set(b, "<< /Title (\x80x) /Next " + PdfWriter::ref(c) +
               " /Count -3 /A << /S /Named /N "
               "/NextPage >> >>");
  w.set(c, "<< /Title 5 >>");
  w.set(root, "<< /First " + PdfWriter::ref(a) + " /Last " + PdfWriter::ref(c) + " >>");
  MemDoc m(outlineDoc(w, root));
  ASSERT_TRUE(m.doc->isOk());
  ASSERT_EQ(m.items()->getLength(), 3);
  EXPECT_EQ(title(m.item(0)), (std::vector<unsigned int>{0x41, 0x42, 0xd83d, 0xde00}));
  EXPECT_EQ(title(m.item(1)), (std::vector<unsigned int>{0x2022, 'x'}));
  EXPECT_EQ(m.item(2)->getTitleLength(), 0);
  EXPECT_TRUE(m.item(0)->isOpen());
  EXPECT_FALSE(m.item(1)->isOpen());
  ASSERT_NE(m.item(0)->getAction(), nullptr);
  EXPECT_EQ(m.item(0)->getAction()->getKind(), actionGoTo);  // Dest wins over A
  EXPECT_EQ(m.item(1)->getAction()->getKind(), actionNamed);
  EXPECT_EQ(m.item(2)->getAction(), nullptr);
}

TEST(DocumentOutline, SiblingLoopEnds) {
  PdfWriter w;
  int root = w.reserve();
  int a = w.reserve(), b = w.reserve(), c = w.reserve();
  w.set(a, "<< /Title (a) /Next " + PdfWriter::ref(b) + " >>");
  w.set(b, "<< /Title (b) /Next " + PdfWriter::ref(a) + " >>");
  w.set(c, "<< /Title (c) >>");
  // Last names c, which no Next leads to. The walk follows a, b and back to a, so it ends at the
  // repeat with two items.
  w.set(root, "<< /First " + PdfWriter::ref(a) + " /Last " + PdfWriter::ref(c) + " >>");
  MemDoc m(outlineDoc(w, root));
  ASSERT_TRUE(m.doc->isOk());
  EXPECT_EQ(m.items()->getLength(), 2);
}

TEST(DocumentOutline, ChildrenOpenAndClose) {
  PdfWriter w;
  int root = w.reserve();
  int a = w.reserve(), k1 = w.reserve(), k2 = w.reserve();
  w.set(a, "<< /Title (a) /First " + PdfWriter::ref(k1) + " /Last " + PdfWriter::ref(k2) + " >>");
  w.set(k1, "<< /Title (k1) /Next " + PdfWriter::ref(k2) + " >>");
  // k2's First points back at its ancestor a: the walk ends there.
  w.set(k2, "<< /Title (k2) /First " + PdfWriter::ref(a) + " /Last " + PdfWriter::ref(a) + " >>");
  w.set(root, "<< /First " + PdfWriter::ref(a) + " /Last " + PdfWriter::ref(a) + " >>");
  MemDoc m(outlineDoc(w, root));
  ASSERT_TRUE(m.doc->isOk());
  OutlineItem *item = m.item(0);
  EXPECT_TRUE(item->hasKids());
  // Having kids is known from the item itself, but the list stays null until open reads it.
  EXPECT_EQ(item->getKids(), nullptr);
  item->open();
  GPtrList *kids = item->getKids();
  ASSERT_EQ(kids->getLength(), 2);
  item->open();
  EXPECT_EQ(item->getKids(), kids);  // read once
  OutlineItem *k2item = (OutlineItem *)kids->get(1);
  EXPECT_TRUE(k2item->hasKids());
  k2item->open();
  EXPECT_EQ(k2item->getKids()->getLength(), 0);
  // Closing makes the list null again, so the earlier kids and k2item pointers are not used past
  // this point; opening again gives both children anew.
  item->close();
  EXPECT_EQ(item->getKids(), nullptr);
  item->open();
  EXPECT_EQ(item->getKids()->getLength(), 2);
}

// A chain of single children deeper than the walk allows stops opening.
TEST(DocumentOutline, DeepChainStops) {
  PdfWriter w;
  int root = w.reserve();
  std::vector<int> nums;
  // All numbers are reserved first because each item names the one after it.
  for (int i = 0; i < 200; ++i) nums.push_back(w.reserve());
  for (int i = 0; i < 200; ++i) {
    std::string body = "<< /Title (x)";
    if (i + 1 < 200) {
      body += " /First " + PdfWriter::ref(nums[i + 1]) + " /Last " + PdfWriter::ref(nums[i + 1]);
    }
    w.set(nums[i], body + " >>");
  }
  w.set(root, "<< /First " + PdfWriter::ref(nums[0]) + " /Last " + PdfWriter::ref(nums[0]) + " >>");
  MemDoc m(outlineDoc(w, root));
  ASSERT_TRUE(m.doc->isOk());
  int depth = 0;
  OutlineItem *item = m.item(0);
  while (item->hasKids()) {
    item->open();
    // An item can report kids and still open to an empty list; that is how the depth limit shows.
    // Without a limit the loop would run down to the last item, at depth 199, and the check below
    // would fail.
    if (item->getKids()->getLength() == 0) break;
    item = (OutlineItem *)item->getKids()->get(0);
    ++depth;
  }
  EXPECT_LT(depth, 100);
}
