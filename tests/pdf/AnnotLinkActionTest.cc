/*
 * Checks how link destinations and link actions are read from hand-built PDF objects, and how file
 * specifications become Windows-style paths. Each test builds an object, passes it to a
 * constructor or factory function, and compares the fields of the result. Malformed input must
 * show up as a destination that is not ok or as a null pointer. Input objects are freed by the
 * tests, and so are the actions and strings handed back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>

#include "pdf/AnnotLinkAction.h"
#include "pdf/LinkDestination.h"
#include "support/ObjectBuilders.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

using namespace objtest;

// Takes over the object it is given and frees it at scope end, so a failing ASSERT that leaves the
// test early still releases it.
struct Held {
  PdfObject obj;
  explicit Held(PdfObject o) : obj(o) {}
  ~Held() { obj.free(); }
};

}  // namespace

TEST(LinkDestination, Cases) {
  struct Case {
    const char *what;
    PdfObject array;
    bool ok;
    int kind;
  };
  // Null operands are accepted for XYZ, where they mean "leave unchanged", but not for FitH. Rows
  // that must fail carry kind 0 as a filler, which the loop does not compare. INT_MAX is rejected
  // because page numbers are stored one higher than written, which would overflow an int.
  Case cases[] = {
      {"page number", arr({num(3), name("Fit")}), true, destFit},
      {"xyz nulls", arr({ref(5, 0), name("XYZ"), null(), num(700), null()}), true, destXYZ},
      {"xyz left only", arr({ref(5, 0), name("XYZ"), num(10)}), true, destXYZ},
      {"xyz string", arr({ref(5, 0), name("XYZ"), str("a"), num(700), num(0)}), false, 0},
      {"fith null", arr({ref(5, 0), name("FitH"), null()}), false, 0},
      {"fith missing", arr({ref(5, 0), name("FitH")}), false, 0},
      {"fitbv", arr({ref(5, 0), name("FitBV"), num(12.5)}), true, destFitBV},
      {"fitr short", arr({ref(5, 0), name("FitR"), num(0), num(0), num(100)}), false, 0},
      {"fitr", arr({ref(5, 0), name("FitR"), num(1), num(2), num(3), num(4)}), true, destFitR},
      {"unknown", arr({ref(5, 0), name("Foo")}), false, 0},
      {"one element", arr({ref(5, 0)}), false, 0},
      {"page is a name", arr({name("P"), name("Fit")}), false, 0},
      {"page number overflows", arr({num(INT_MAX), name("Fit")}), false, 0},
  };
  for (Case &c : cases) {
    LinkDestination d(c.array.getArray());
    EXPECT_EQ(d.isOk(), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(d.getKind(), c.kind) << c.what;
    }
    c.array.free();
  }
}

TEST(LinkDestination, Fields) {
  Held a(arr({num(3), name("Fit")}));
  LinkDestination d(a.obj.getArray());
  EXPECT_FALSE(d.isPageRef());
  // The array counts pages from 0 and the destination from 1, so 3 becomes 4.
  EXPECT_EQ(d.getPageNum(), 4);

  Held b(arr({ref(5, 2), name("XYZ"), null(), num(700), null()}));
  LinkDestination x(b.obj.getArray());
  EXPECT_TRUE(x.isPageRef());
  EXPECT_EQ(x.getPageRef().num, 5);
  EXPECT_EQ(x.getPageRef().gen, 2);
  EXPECT_FALSE(x.getChangeLeft());
  EXPECT_TRUE(x.getChangeTop());
  EXPECT_EQ(x.getTop(), 700);
  EXPECT_FALSE(x.getChangeZoom());

  LinkDestination copy(x);
  EXPECT_TRUE(copy.isOk());
  EXPECT_EQ(copy.getPageRef().gen, 2);
  EXPECT_EQ(copy.getTop(), 700);
  EXPECT_TRUE(copy.getChangeTop());

  Held r(arr({ref(5, 0), name("FitR"), num(1), num(2), num(3), num(4)}));
  LinkDestination fr(r.obj.getArray());
  // FitR operands come in the order left, bottom, right, top; four different values expose any
  // swap.
  EXPECT_EQ(fr.getLeft(), 1);
  EXPECT_EQ(fr.getBottom(), 2);
  EXPECT_EQ(fr.getRight(), 3);
  EXPECT_EQ(fr.getTop(), 4);
}

// The casts are unchecked, so each block relies on the /S value to know the concrete class, and
// asserts non-null before using it.
TEST(AnnotLinkAction, Kinds) {
  {
    Held a(dict({{"S", name("GoTo")}, {"D", str("chap1")}}));
    AnnotLinkAction *act = makeLinkAction(&a.obj);
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->getKind(), actionGoTo);
    EXPECT_STREQ(((AnnotLinkGoTo *)act)->getNamedDest()->getCString(), "chap1");
    delete act;
  }
  {
    Held a(dict({{"S", name("GoTo")}, {"D", name("intro")}}));
    AnnotLinkAction *act = makeLinkAction(&a.obj);
    ASSERT_NE(act, nullptr);
    EXPECT_STREQ(((AnnotLinkGoTo *)act)->getNamedDest()->getCString(), "intro");
    delete act;
  }
  {
    Held a(dict({{"S", name("GoToR")}, {"D", arr({num(0), name("Fit")})}}));
    EXPECT_EQ(makeLinkAction(&a.obj), nullptr);  // no file
  }
  {
    Held a(dict({{"S", name("GoToR")}, {"F", str("/c/x.pdf")}, {"D", arr({num(0), name("Fit")})}}));
    AnnotLinkAction *act = makeLinkAction(&a.obj);
    ASSERT_NE(act, nullptr);
    auto *r = (AnnotLinkGoToR *)act;
    // A one-letter first component is read as a drive, so "/c/x.pdf" becomes c:\x.pdf.
    EXPECT_STREQ(r->getFileName()->getCString(), "c:\\x.pdf");
    ASSERT_NE(r->getDest(), nullptr);
    EXPECT_EQ(r->getDest()->getPageNum(), 1);
    delete act;
  }
  {
    // An unrecognised /S is not an error: the action is still made and keeps the name.
    Held a(dict({{"S", name("SubmitForm")}}));
    AnnotLinkAction *act = makeLinkAction(&a.obj);
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->getKind(), actionUnknown);
    EXPECT_STREQ(((AnnotLinkUnknown *)act)->getAction()->getCString(), "SubmitForm");
    delete act;
  }
  {
    // There is no top-level /F here; both the file and its parameters come from the /Win
    // dictionary.
    Held a(dict({{"S", name("Launch")}, {"Win", dict({{"F", str("run.exe")}, {"P", str("-x")}})}}));
    AnnotLinkAction *act = makeLinkAction(&a.obj);
    ASSERT_NE(act, nullptr);
    auto *l = (AnnotLinkLaunch *)act;
    EXPECT_STREQ(l->getFileName()->getCString(), "run.exe");
    EXPECT_STREQ(l->getParams()->getCString(), "-x");
    delete act;
  }
  {
    Held a(dict({{"S", name("URI")}, {"URI", str("http://example.org/a b")}}));
    AnnotLinkAction *act = makeLinkAction(&a.obj);
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->getKind(), actionURI);
    EXPECT_STREQ(((AnnotLinkURI *)act)->getURI()->getCString(), "http://example.org/a b");
    delete act;
  }
  {
    Held a(dict({{"S", name("Named")}, {"N", name("NextPage")}}));
    AnnotLinkAction *act = makeLinkAction(&a.obj);
    ASSERT_NE(act, nullptr);
    EXPECT_STREQ(((AnnotLinkNamed *)act)->getName()->getCString(), "NextPage");
    delete act;
  }
  // Broken actions give null.
  for (PdfObject bad :
       {dict({{"S", name("URI")}, {"URI", num(3)}}), dict({{"S", name("Named")}, {"N", str("x")}}),
        dict({{"S", num(1)}}), dict({{"S", name("Launch")}}), arr({})}) {
    EXPECT_EQ(makeLinkAction(&bad), nullptr);
    bad.free();
  }
}

// This factory takes the destination itself, not an action dictionary. An unusable destination
// gives no action at all, rather than one with a null destination.
TEST(AnnotLinkAction, GoToFromDest) {
  Held good(arr({ref(3, 0), name("Fit")}));
  AnnotLinkAction *act = makeGoToLinkAction(&good.obj);
  ASSERT_NE(act, nullptr);
  EXPECT_NE(((AnnotLinkGoTo *)act)->getDest(), nullptr);
  delete act;
  Held bad(arr({ref(3, 0), name("Nope")}));
  EXPECT_EQ(makeGoToLinkAction(&bad.obj), nullptr);
  Held number(num(4));
  EXPECT_EQ(makeGoToLinkAction(&number.obj), nullptr);
}

TEST(FileSpecToPath, Cases) {
  // An unescaped slash becomes a backslash, while an escaped one stays a plain slash.
  // "/server/share/f" gains a double backslash because a second separator follows the first
  // component. In "/ab\/c" the only later slash is escaped, so it does not count as a separator
  // and the result starts with a single backslash.
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"docs/a.pdf", "docs\\a.pdf"},
      {"/d", "d:"},
      {"/c/dir/f.pdf", "c:\\dir\\f.pdf"},
      {"//x/y", "\\x\\y"},
      {"/server/share/f", "\\\\server\\share\\f"},
      {"/name", "\\name"},
      {"a\\/b", "a/b"},
      {"/ab\\/c", "\\ab/c"},
      {"", ""},
  };
  for (const Case &c : cases) {
    Held s(str(c.in));
    GString *p = fileSpecToPath(&s.obj);
    ASSERT_NE(p, nullptr) << c.in;
    EXPECT_STREQ(p->getCString(), c.out) << c.in;
    delete p;
  }
  // /DOS takes precedence over /F when both are present.
  Held d(dict({{"DOS", str("x.pdf")}, {"F", str("y.pdf")}}));
  GString *p = fileSpecToPath(&d.obj);
  EXPECT_STREQ(p->getCString(), "x.pdf");
  delete p;
  Held f(dict({{"F", str("y.pdf")}}));
  p = fileSpecToPath(&f.obj);
  EXPECT_STREQ(p->getCString(), "y.pdf");
  delete p;
  // /UF alone is not consulted, so the result is null.
  Held none(dict({{"UF", str("z.pdf")}}));
  EXPECT_EQ(fileSpecToPath(&none.obj), nullptr);
  Held n(num(1));
  EXPECT_EQ(fileSpecToPath(&n.obj), nullptr);
}
