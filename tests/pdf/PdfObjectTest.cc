#include <gtest/gtest.h>

#include "pdf/PdfObject.h"
#include "stream/MemStream.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

// A stream that counts how many of its kind are alive, to catch leaks and
// double frees of shared streams.
int liveStreams = 0;

class CountingStream : public MemStream {
 public:
  CountingStream() : MemStream("", 0, 0, PdfObject().initNull()) { ++liveStreams; }
  ~CountingStream() override { --liveStreams; }
};

TEST(PdfObject, ScalarsAndTests) {
  PdfObject o;
  EXPECT_TRUE(o.isNone());
  EXPECT_TRUE(o.initInt(-7)->isInt());
  EXPECT_TRUE(o.isNum());
  EXPECT_EQ(o.getNum(), -7.0);
  o.initReal(2.5);
  EXPECT_TRUE(o.isNum());
  EXPECT_FALSE(o.isInt());
  EXPECT_EQ(o.getNum(), 2.5);
  EXPECT_TRUE(o.initBool(true)->getBool());
  EXPECT_TRUE(o.initRef(12, 3)->isRef());
  EXPECT_EQ(o.getRefNum(), 12);
  EXPECT_EQ(o.getRefGen(), 3);
  EXPECT_EQ(o.getType(), objRef);
  EXPECT_TRUE(o.initNull()->isNull());
  EXPECT_TRUE(o.initError()->isError());
  EXPECT_TRUE(o.initEOF()->isEOF());
}

TEST(PdfObject, NamesAndCommandsCompareByteForByte) {
  PdfObject n, c;
  n.initName("Type");
  c.initCmd("BT");
  EXPECT_TRUE(n.isName("Type"));
  EXPECT_FALSE(n.isName("type"));
  EXPECT_FALSE(n.isCmd("Type"));
  EXPECT_TRUE(c.isCmd("BT"));
  EXPECT_FALSE(c.isName("BT"));
  n.free();
  c.free();
  // Text with an embedded NUL is cut at the NUL.
  const char withNul[] = {'A', '\0', 'B', '\0'};
  n.initName(withNul);
  EXPECT_STREQ(n.getName(), "A");
  n.free();
}

TEST(PdfObject, CopyDuplicatesStringsAndFreeIsIdempotent) {
  PdfObject s, t;
  s.initString(new GString("ab\0cd", 5));
  s.copy(&t);
  ASSERT_NE(s.getString(), t.getString());
  EXPECT_EQ(t.getString()->getLength(), 5);
  s.free();
  EXPECT_TRUE(s.isNone());
  s.free();  // a second free finds tag none
  EXPECT_EQ(t.getString()->getChar(3), 'c');
  t.free();
}

TEST(PdfArray, GetOutOfRangeIsNull) {
  PdfObject a, e;
  a.initArray(nullptr);
  for (int i = 0; i < 20; ++i) a.arrayAdd(e.initInt(i));  // grows past 8 and 16
  EXPECT_EQ(a.arrayGetLength(), 20);
  EXPECT_EQ(a.arrayGet(19, &e)->getInt(), 19);
  EXPECT_TRUE(a.arrayGet(-1, &e)->isNull());
  EXPECT_TRUE(a.arrayGet(20, &e)->isNull());
  EXPECT_TRUE(a.arrayGetNF(20, &e)->isNull());
  // A reference without a table comes back as the reference.
  a.arrayAdd(e.initRef(5, 0));
  PdfObject r;
  EXPECT_TRUE(a.arrayGet(20, &r)->isRef());
  a.free();
}

TEST(PdfDictionary, FirstEntryWinsAndKeysAreExact) {
  PdfObject d, v;
  d.initDict(static_cast<CrossRefTable *>(nullptr));
  d.dictAdd(gCopyString("Type"), v.initName("Page"));
  d.dictAdd(gCopyString("Count"), v.initInt(1));
  d.dictAdd(gCopyString("Count"), v.initInt(2));
  EXPECT_EQ(d.dictGetLength(), 3);
  EXPECT_EQ(d.dictLookup("Count", &v)->getInt(), 1);
  EXPECT_TRUE(d.dictLookup("type", &v)->isNull());
  EXPECT_TRUE(d.isDict("Page"));
  EXPECT_FALSE(d.isDict("Pages"));
  PdfDictionary *dict = d.getDict();
  EXPECT_STREQ(dict->getKey(2), "Count");
  EXPECT_EQ(dict->getKey(3), nullptr);
  EXPECT_TRUE(dict->getVal(-1, &v)->isNull());
  EXPECT_EQ(dict->getValNF(2, &v)->getInt(), 2);
  v.free();
  d.free();
}

// Copies share containers and streams; the last free destroys them, and the
// sanitizer build reports any leak or double free.
TEST(PdfObject, SharedContainersLiveUntilTheLastFree) {
  PdfObject inner, outer, copy1, copy2, v;
  inner.initStream(new CountingStream);
  EXPECT_EQ(liveStreams, 1);
  outer.initDict(static_cast<CrossRefTable *>(nullptr));
  inner.copy(&v);
  outer.dictAdd(gCopyString("S"), &v);  // the dictionary holds a second reference

  outer.copy(&copy1);
  EXPECT_EQ(copy1.getDict(), outer.getDict());
  outer.free();
  inner.free();
  EXPECT_EQ(liveStreams, 1);  // still held by the dictionary, which copy1 holds

  PdfObject shared;
  shared.initDict(copy1.getDict());  // shares, adding a count
  copy1.free();
  ASSERT_TRUE(shared.dictLookup("S", &copy2)->isStream());
  copy2.free();
  EXPECT_EQ(liveStreams, 1);
  shared.free();
  EXPECT_EQ(liveStreams, 0);
}

}  // namespace
