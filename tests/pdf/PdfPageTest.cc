/*
 * Checks how page attributes and pages are derived from small dictionaries built in memory, with
 * no cross-reference table behind them. The box and Dict helpers make the input, a PageAttributes
 * reads it, optionally inheriting from a parent, and a PdfPage combines such attributes with the
 * same dictionary. The tests move from clipping, defaults and inheritance to rotation, the default
 * matrix and the box of a page slice. A Dict is declared before the objects that read it, so
 * reverse destruction order releases the dictionary last.
 */
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>

#include "pdf/PdfPage.h"
#include "support/ObjectBuilders.h"
#include "util/GMem.h"

namespace {

using objtest::num;

PdfObject box(double a, double b, double c, double d) {
  PdfObject o;
  o.initArray(nullptr);
  for (double v : {a, b, c, d}) {
    PdfObject e = num(v);
    o.arrayAdd(&e);
  }
  return o;
}

// A dictionary object that frees itself.
struct Dict {
  // Values passed in are not freed by the tests; the one free in the destructor releases the
  // dictionary along with what was added to it.
  PdfObject obj;
  Dict(std::initializer_list<std::pair<const char *, PdfObject>> entries) {
    obj.initDict((CrossRefTable *)nullptr);
    // Elements of an initializer_list are const, so the loop works on a copy of each pair to get a
    // modifiable value for dictAdd.
    for (auto e : entries) obj.dictAdd(gCopyString(e.first), &e.second);
  }
  ~Dict() { obj.free(); }
  PdfDictionary *get() { return obj.getDict(); }
};

// Exact comparison is fine here because the expected coordinates are whole numbers, which a double
// holds exactly.
void expectBox(const PdfRectangle *r, double x1, double y1, double x2, double y2) {
  EXPECT_EQ(r->x1, x1);
  EXPECT_EQ(r->y1, y1);
  EXPECT_EQ(r->x2, x2);
  EXPECT_EQ(r->y2, y2);
}

}  // namespace

TEST(PdfRectangle, ClipTo) {
  PdfRectangle r(-10, 5, 700, 900);
  r.clipTo(PdfRectangle(0, 0, 612, 792));
  expectBox(&r, 0, 5, 612, 792);
}

TEST(PageAttributes, DefaultsAndNormalising) {
  Dict empty({});
  PageAttributes a(nullptr, empty.get());
  expectBox(a.getMediaBox(), 0, 0, 612, 792);
  expectBox(a.getCropBox(), 0, 0, 612, 792);
  EXPECT_FALSE(a.isCropped());
  EXPECT_EQ(a.getRotate(), 0);
  EXPECT_EQ(a.getResourceDict(), nullptr);

  Dict flipped({{"MediaBox", box(612, 792, 0, 0)}});
  PageAttributes b(nullptr, flipped.get());
  expectBox(b.getMediaBox(), 0, 0, 612, 792);

  // Not four numbers: ignored.
  PdfObject three;
  three.initArray(nullptr);
  for (int i = 0; i < 3; ++i) {
    PdfObject e = num(100);
    three.arrayAdd(&e);
  }
  Dict bad({{"MediaBox", three}});
  PageAttributes c(nullptr, bad.get());
  expectBox(c.getMediaBox(), 0, 0, 612, 792);
}

TEST(PageAttributes, Inheritance) {
  Dict node({{"MediaBox", box(0, 0, 500, 500)},
             {"CropBox", box(-50, -50, 600, 400)},
             {"TrimBox", box(10, 10, 20, 20)},
             {"Rotate", num(90)}});
  PageAttributes parent(nullptr, node.get());
  expectBox(parent.getCropBox(), 0, 0, 500, 400);  // clipped to the media box
  // The leaf has just an ArtBox, so its media box, crop box and rotation must come from the
  // parent, while its missing TrimBox falls back to the crop box.
  Dict leaf({{"ArtBox", box(1, 2, 3, 4)}});
  PageAttributes child(&parent, leaf.get());
  expectBox(child.getMediaBox(), 0, 0, 500, 500);
  expectBox(child.getCropBox(), 0, 0, 500, 400);
  EXPECT_TRUE(child.isCropped());
  expectBox(child.getTrimBox(), 0, 0, 500, 400);  // the node's TrimBox is not inherited
  expectBox(child.getArtBox(), 1, 2, 3, 4);
  EXPECT_EQ(child.getRotate(), 90);
}

TEST(PageAttributes, Rotation) {
  // Angles end up in 0 to 359 but are not rounded to quarter turns, so 45 stays 45. INT_MIN % 360
  // is -128, and adding 360 gives 232.
  struct Case {
    int rotate;
    int expected;
  } cases[] = {{-90, 270}, {450, 90}, {360, 0}, {45, 45}, {INT_MIN, 232}, {INT_MAX, 127}};
  for (const Case &c : cases) {
    Dict d({{"Rotate", num(c.rotate)}});
    PageAttributes a(nullptr, d.get());
    EXPECT_EQ(a.getRotate(), c.expected) << c.rotate;
  }
}

TEST(PdfPage, ContentsAndAnnotsTypes) {
  {
    PdfObject contents;
    contents.initRef(4, 0);
    Dict d({{"Contents", contents}});
    PdfPage page(nullptr, 1, d.get(), new PageAttributes(nullptr, d.get()));
    EXPECT_TRUE(page.isOk());
    EXPECT_TRUE(page.getContents()->isRef());
    EXPECT_TRUE(page.getAnnots()->isNull());
  }
  {
    // A number is neither a reference nor another accepted type for Contents: the page is marked
    // not ok and its contents read as null.
    Dict d({{"Contents", num(3)}});
    PdfPage page(nullptr, 1, d.get(), new PageAttributes(nullptr, d.get()));
    EXPECT_FALSE(page.isOk());
    EXPECT_TRUE(page.getContents()->isNull());
  }
  {
    Dict d({{"Annots", num(3)}});
    PdfPage page(nullptr, 1, d.get(), new PageAttributes(nullptr, d.get()));
    EXPECT_FALSE(page.isOk());
  }
}

TEST(PdfPage, SetRotate) {
  Dict d({});
  PdfPage page(nullptr, 1, d.get(), new PageAttributes(nullptr, d.get()));
  page.setRotate(-90);
  EXPECT_EQ(page.getRotate(), 90);
  page.setRotate(INT_MIN);
  // Here -90 reads back as 90, unlike a Rotate entry of -90, which gives 270. For INT_MIN the
  // magnitude 2147483648 does not fit in an int, hence the LL literal; the remainder is 128.
  EXPECT_EQ(page.getRotate(), (int)(2147483648LL % 360));
}

TEST(PdfPage, DefaultMatrix) {
  Dict d({{"MediaBox", box(0, 0, 612, 792)}, {"Rotate", num(90)}});
  PdfPage page(nullptr, 1, d.get(), new PageAttributes(nullptr, d.get()));
  double m[6];
  page.getDefaultMatrix(m, 72, 72, 0, true, false);
  // At 72 dpi the scale is 1, and a point (x, y) maps to (y, 612 - x), so the origin lands at (0,
  // 612).
  double expect90[6] = {0, -1, 1, 0, 0, 612};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(m[i], expect90[i]) << i;
  // 270 more makes 360: rotation 0, upside down at 144 dpi.
  page.getDefaultMatrix(m, 144, 144, 270, true, true);
  // 144 dpi doubles the scale, and the flip puts the page's top edge at 0: y maps to 1584 - 2y,
  // where 1584 is 2 * 792.
  double expect0[6] = {2, 0, 0, -2, 0, 1584};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(m[i], expect0[i]) << i;
  // A caller's rotation of INT_MIN is taken modulo 360: 232 + 90 is 322,
  // which builds the unrotated matrix.
  page.getDefaultMatrix(m, 72, 72, INT_MIN, true, false);
  double expectOther[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(m[i], expectOther[i]) << i;
}

TEST(PdfPage, BoxForRotation) {
  Dict d({{"MediaBox", box(0, 0, 600, 800)}, {"CropBox", box(100, 100, 500, 700)}});
  PdfPage page(nullptr, 1, d.get(), new PageAttributes(nullptr, d.get()));
  PdfRectangle b;
  bool crop = true;
  page.getBoxForRotation(72, 72, 0, false, false, -1, -1, -1, -1, &b, &crop);
  expectBox(&b, 100, 100, 500, 700);
  EXPECT_FALSE(crop);
  // The flag is set again because the call above cleared it; using the media box must leave it
  // true.
  crop = true;
  page.getBoxForRotation(72, 72, 0, true, false, -1, -1, -1, -1, &b, &crop);
  expectBox(&b, 0, 0, 600, 800);
  EXPECT_TRUE(crop);

  // For 90 and 270 the slice's width runs along the page's y axis, so the result is 120 wide and
  // 40 high. With r 0 and ud true, y is measured down from the crop box top: 700 - 20 = 680 and
  // 680 - 120 = 560. With ud false it is measured up from the bottom: 100 + 20 = 120, up to 240.
  struct Case {
    int r;
    bool ud;
    double x1, y1, x2, y2;
  } cases[] = {
      {0, true, 110, 560, 150, 680},   {0, false, 110, 120, 150, 240},
      {90, true, 120, 110, 240, 150},  {90, false, 360, 110, 480, 150},
      {180, true, 450, 120, 490, 240}, {180, false, 450, 560, 490, 680},
      {270, true, 360, 650, 480, 690}, {270, false, 120, 650, 240, 690},
  };
  // The slice x 10, y 20, w 40, h 120 at 72 dpi over the crop box.
  for (const Case &c : cases) {
    page.getBoxForRotation(72, 72, c.r, false, c.ud, 10, 20, 40, 120, &b, &crop);
    expectBox(&b, c.x1, c.y1, c.x2, c.y2);
  }
}
