/*
 * Builds annotation dictionaries from PDF source text and checks what Annot and its subtype
 * objects read from them: rectangle, flags, border, colour, appearance, and the data of links,
 * widgets and file attachments. Most cases hand a parsed dictionary straight to Annot, with no
 * document behind it. The last test writes a complete PDF instead, because PageAnnotList resolves
 * the references in a page's annotation array and looks annotations up by reference and by point.
 */
#include "content/Annot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pdf/AnnotLinkAction.h"
#include "content/GfxTestObjects.h"
#include "pdf/CrossRefTable.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "util/GMem.h"
#include "support/PdfWriter.h"

namespace {

// The text must parse to a dictionary, since getDict() is called on the result unchecked. The
// reference -1 -1 stands for an annotation without an object number of its own.
std::unique_ptr<Annot> makeAnnot(GfxTestObjects &t, const std::string &dict) {
  return std::make_unique<Annot>(nullptr, t.obj(dict)->getDict(), PdfRef{-1, -1});
}

TEST(AnnotTest, RectangleIsNormalisedOrRejected) {
  GfxTestObjects t;
  // Each axis is sorted separately: x 100 and 50 become 50..100, y 200 and 20 become 20..200.
  auto a = makeAnnot(t, "<< /Subtype /Text /Rect [100 200 50 20] >>");
  ASSERT_TRUE(a->isOk());
  EXPECT_EQ(a->getXMin(), 50);
  EXPECT_EQ(a->getYMin(), 20);
  EXPECT_EQ(a->getXMax(), 100);
  EXPECT_EQ(a->getYMax(), 200);
  EXPECT_FALSE(makeAnnot(t, "<< /Subtype /Text /Rect [1 2 3] >>")->isOk());
  EXPECT_FALSE(makeAnnot(t, "<< /Subtype /Text >>")->isOk());
  // Non-numbers leave their coordinate at 0.
  a = makeAnnot(t, "<< /Rect [/x 5 10 10] /F 6 >>");
  EXPECT_TRUE(a->isOk());
  EXPECT_EQ(a->getXMin(), 0);
  // /F 6 is 2 + 4, so the hidden and print bits are set and the invisible bit, value 1, is clear.
  EXPECT_TRUE(a->isHidden());
  EXPECT_TRUE(a->isPrintable());
  EXPECT_FALSE(a->isInvisible());
}

TEST(AnnotTest, Borders) {
  // dashLength counts the dash array's entries, so [3 1] gives 2. A /Border with fewer than three
  // elements, or with a fourth that is not an array, ends up solid with width 0. /BS wins over
  // /Border: the last row has no /W and gets width 1, not the 7 from /Border.
  struct Case {
    const char *entries;
    AnnotBorderStyle style;
    double width;
    int dashLength;
  } cases[] = {
      {"", annotBorderSolid, 1, 0},
      {"/Border [0 0 2]", annotBorderSolid, 2, 0},
      {"/Border [0 0 2 [3 1]]", annotBorderDashed, 2, 2},
      {"/Border [0 0 2 5]", annotBorderSolid, 0, 0},
      {"/Border [0 0]", annotBorderSolid, 0, 0},
      {"/BS << /S /D /W 3 >>", annotBorderDashed, 3, 0},
      {"/BS << /S /U /D [2 /x] >> /Border [0 0 7]", annotBorderUnderlined, 1, 2},
  };
  GfxTestObjects t;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entries);
    auto a = makeAnnot(t, std::string("<< /Rect [0 0 1 1] ") + c.entries + " >>");
    AnnotBorder *b = a->getBorder();
    EXPECT_EQ(b->style, c.style);
    EXPECT_EQ(b->width, c.width);
    EXPECT_EQ(b->dashLength, c.dashLength);
  }
  // The dash array is read even without an /S asking for dashes, and an entry that is not a number
  // becomes 1.
  auto a = makeAnnot(t, "<< /Rect [0 0 1 1] /BS << /D [2 /x] >> >>");
  EXPECT_EQ(a->getBorder()->dash[0], 2);
  EXPECT_EQ(a->getBorder()->dash[1], 1);
}

TEST(AnnotTest, ColourAndAppearance) {
  GfxTestObjects t;
  // A component of -1 means no colour. Two entries are too few, so even the valid first one is
  // dropped.
  auto a = makeAnnot(t, "<< /Rect [0 0 1 1] /C [1 0] >>");
  EXPECT_EQ(a->getRed(), -1);
  EXPECT_EQ(a->getBlue(), -1);
  // With three entries a bad one spoils only its own component.
  a = makeAnnot(t, "<< /Rect [0 0 1 1] /C [1 0.5 /x] >>");
  EXPECT_EQ(a->getGreen(), 0.5);
  EXPECT_EQ(a->getBlue(), -1);

  // /AS picks the state from the /N dictionary. The result stays an unfetched reference, so
  // objects 5 and 6 need not exist.
  a = makeAnnot(t, "<< /Rect [0 0 1 1] /AP << /N << /On 5 0 R /Off 6 0 R >> >> /AS /On >>");
  ASSERT_TRUE(a->getAppearance()->isRef());
  EXPECT_EQ(a->getAppearance()->getRefNum(), 5);
  // Without /AS neither state is chosen.
  a = makeAnnot(t, "<< /Rect [0 0 1 1] /AP << /N << /On 5 0 R /Off 6 0 R >> >> >>");
  EXPECT_FALSE(a->getAppearance()->isRef());
  a = makeAnnot(t, "<< /Rect [0 0 1 1] /AP << /N 7 0 R >> >>");
  EXPECT_EQ(a->getAppearance()->getRefNum(), 7);
}

TEST(AnnotTest, Subtypes) {
  // Literal numbers instead of enumerators pin the values themselves. 25 is the result for an
  // unknown name, for a string in place of a name and, below, for a missing /Subtype.
  struct Case {
    const char *subtype;
    int type;
  } cases[] = {{"/Text", 0},     {"/Link", 1},      {"/FreeText", 2},  {"/Square", 4},
               {"/PolyLine", 7}, {"/Highlight", 8}, {"/Underline", 9}, {"/StrikeOut", 11},
               {"/Stamp", 12},   {"/Ink", 14},      {"/Popup", 15},    {"/FileAttachment", 16},
               {"/Sound", 17},   {"/Movie", 18},    {"/Widget", 19},   {"/Squiggly", 25},
               {"(Text)", 25}};
  GfxTestObjects t;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.subtype);
    auto a = makeAnnot(t, std::string("<< /Rect [0 0 1 1] /Subtype ") + c.subtype + " >>");
    EXPECT_EQ(a->getSubtype()->getType(), c.type);
  }
  EXPECT_EQ(makeAnnot(t, "<< /Rect [0 0 1 1] >>")->getSubtype()->getType(), 25);
}

TEST(AnnotTest, LinksWidgetsAndAttachments) {
  GfxTestObjects t;
  auto link =
      makeAnnot(t, "<< /Rect [0 0 1 1] /Subtype /Link /A << /S /URI /URI (http://a.b/) >> >>");
  ASSERT_TRUE(link->getSubtype()->isOk());
  AnnotLinkAction *action = static_cast<AnnotLink *>(link->getSubtype())->getAction();
  EXPECT_EQ(action->getKind(), actionURI);
  // Neither an action nor a destination is given, so there is nothing to follow.
  EXPECT_FALSE(makeAnnot(t, "<< /Rect [0 0 1 1] /Subtype /Link >>")->getSubtype()->isOk());

  auto widget = makeAnnot(t, "<< /Rect [0 0 1 1] /Subtype /Widget /FT /Tx /Ff 4096 >>");
  auto *w = static_cast<AnnotWidget *>(widget->getSubtype());
  EXPECT_TRUE(w->isOk());
  EXPECT_EQ(w->getFieldType(), annotFieldText);
  EXPECT_EQ(w->getFieldFlags(), 4096);
  // A field type on the parent field only is not looked up.
  widget = makeAnnot(t, "<< /Rect [0 0 1 1] /Subtype /Widget /Parent << /FT /Btn >> >>");
  w = static_cast<AnnotWidget *>(widget->getSubtype());
  EXPECT_FALSE(w->isOk());
  EXPECT_EQ(w->getFieldType(), annotFieldOther);

  std::string bytes(300, 'z');
  PdfObject *file = t.stream("<< >>", bytes);
  // The dictionary is assembled in memory so that the stream can sit inside it, reached through
  // /FS, /EF and /F.
  PdfObject *dict = t.obj("<< /Rect [0 0 1 1] /Subtype /FileAttachment >>");
  PdfObject ef, fs;
  ef.initDict(static_cast<CrossRefTable *>(nullptr));
  PdfObject fileCopy;
  file->copy(&fileCopy);
  ef.getDict()->add(gCopyString("F"), &fileCopy);
  fs.initDict(static_cast<CrossRefTable *>(nullptr));
  fs.getDict()->add(gCopyString("EF"), &ef);
  dict->getDict()->add(gCopyString("FS"), &fs);
  Annot attachment(nullptr, dict->getDict(), PdfRef{-1, -1});
  auto *fa = static_cast<AnnotFileAttachment *>(attachment.getSubtype());
  // The file is read on first use, into a buffer that doubles.
  EXPECT_EQ(fa->getCapacity(), 0);
  // The check for 0 must come before these calls, which make the file load. 300 bytes do not fit
  // in 256, so doubling ends at 512.
  ASSERT_TRUE(fa->isOk());
  EXPECT_EQ(fa->getDataLength(), 300);
  EXPECT_EQ(fa->getCapacity(), 512);
  char buf[100];
  fa->copyData(buf, 100);
  EXPECT_EQ(std::string(buf, 100), std::string(100, 'z'));
  EXPECT_FALSE(
      static_cast<AnnotFileAttachment *>(
          makeAnnot(t, "<< /Rect [0 0 1 1] /Subtype /FileAttachment /FS << >> >>")->getSubtype())
          ->isOk());
}

TEST(PageAnnotListTest, ListFindsByReferenceAndPoint) {
  PdfWriter w;
  int unknown = w.add("<< /Type /Annot /Subtype /Squiggly /Rect [0 0 100 100] >>");
  int link = w.add("<< /Type /Annot /Subtype /Link /Rect [50 50 200 200] /Dest [0 /Fit] >>");
  int bad = w.add("<< /Type /Annot /Subtype /Text /Rect [1 2] >>");
  int text = w.add("<< /Type /Annot /Subtype /Text /Rect [300 300 310 310] >>");
  // Page and page tree refer to each other, so the page's number is reserved first and its content
  // set afterwards.
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  // Of six entries four are kept, in array order: unknown 0, link 1, text 2 and the direct
  // dictionary 3.
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 612 792] /Annots [" + PdfWriter::ref(unknown) + " " +
                  PdfWriter::ref(link) + " " + PdfWriter::ref(bad) + " " + PdfWriter::ref(text) +
                  " << /Subtype /Text /Rect [400 400 410 410] >> 42 ] >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::string data = w.finish();
  PdfDocument doc(data.data(), static_cast<uint32_t>(data.size()), nullptr, nullptr);
  ASSERT_TRUE(doc.isOk());
  PdfPage *p = doc.getPage(1);
  ASSERT_NE(p, nullptr);
  PdfObject annots;
  p->getAnnots()->fetch(doc.getXRef(), &annots);
  PageAnnotList list(doc.getXRef(), doc.getCatalog(), &annots);
  // The list no longer needs the array once it is built.
  annots.free();
  ASSERT_EQ(list.getNumAnnots(), 4);  // the bad rectangle and the number are left out
  EXPECT_EQ(list.findAnnotByRef(link, 0), list.getAnnot(1));
  EXPECT_EQ(list.findAnnotByRef(bad, 0), nullptr);
  EXPECT_EQ(list.getAnnot(3)->getRef().num, -1);
  // The direct dictionary carries -1 as its number, yet a lookup by -1 must not match it.
  EXPECT_EQ(list.findAnnotByRef(-1, -1), nullptr);
  // The first annotation under the point counts; an unknown one hides the
  // link under it.
  EXPECT_EQ(list.findAnnotAt(60, 60), nullptr);
  // y 200 is the link's upper limit and counts as inside; the unknown annotation ends at 100 and
  // does not interfere.
  AnnotSubtype *s = list.findAnnotAt(150, 200);  // on the edge
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getType(), annotLink);
  EXPECT_EQ(list.findAnnotAt(305, 305)->getType(), annotText);
  EXPECT_EQ(list.findAnnotAt(500, 500), nullptr);

  // A null object in place of the array gives an empty list.
  PdfObject none;
  none.initNull();
  PageAnnotList empty(doc.getXRef(), doc.getCatalog(), &none);
  EXPECT_EQ(empty.getNumAnnots(), 0);
}

}  // namespace
