// The interpreter's core: operator table, dispatch, main loop, work units,
// flushes, abort polling, construction and teardown, optional content and
// re-entry.
#include "content/ContentInterpreter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/ContentTestSupport.h"
#include "content/GraphicsState.h"

namespace {

using Log = std::vector<std::string>;

TEST(ContentOperatorTableTest, SortedAndComplete) {
  int n;
  const ContentOperator *table = getContentOperatorTable(&n);
  ASSERT_EQ(n, 73);
  for (int i = 1; i < n; ++i) {
    EXPECT_LT(strcmp(table[i - 1].name, table[i].name), 0) << table[i].name;
  }
  for (int i = 0; i < n; ++i) EXPECT_EQ(findContentOperator(table[i].name), &table[i]);
  for (const char *missing : {"", "Bx", "zz", "\x01", "BDCX", "\xff"}) {
    EXPECT_EQ(findContentOperator(missing), nullptr) << missing;
  }
  const ContentOperator *scn = findContentOperator("scn");
  EXPECT_EQ(scn->numArgs, -33);
  for (OperandKind k : scn->kinds) EXPECT_EQ(k, opKindSCN);
  EXPECT_EQ(findContentOperator("J")->kinds[0], opKindInt);
  EXPECT_EQ(findContentOperator("BT")->kinds[0], opKindNone);
}

TEST(ContentOperatorTableTest, OperandKinds) {
  PdfObject i, r, s, n, a, d, b, nul;
  i.initInt(1);
  r.initReal(1.5);
  n.initName("X");
  a.initArray(nullptr);
  d.initDict(static_cast<CrossRefTable *>(nullptr));
  b.initBool(true);
  nul.initNull();
  struct Case {
    PdfObject *obj;
    std::vector<OperandKind> accepted;
  } cases[] = {
      {&i, {opKindInt, opKindNum, opKindSCN}},
      {&r, {opKindNum, opKindSCN}},
      {&n, {opKindName, opKindProps, opKindSCN}},
      {&a, {opKindArray}},
      {&d, {opKindProps}},
      {&b, {opKindBool}},
      {&nul, {}},
  };
  for (const Case &c : cases) {
    for (int k = 0; k <= 9; ++k) {
      bool want = false;
      for (OperandKind ok : c.accepted) want |= ok == k;
      EXPECT_EQ(checkOperandKind(c.obj, static_cast<OperandKind>(k)), want)
          << c.obj->getTypeName() << " kind " << k;
    }
  }
  (void)s;
  a.free();
  d.free();
  n.free();
}

TEST(ContentInterpreterTest, ConstructionAndTeardownOfAnEmptyPage) {
  ContentFixture f;
  static const double box[4] = {0, 0, 612, 792};
  ContentInterpreter *interp = new ContentInterpreter(nullptr, &f.dev, 3, nullptr, 72, 72, box,
                                                      nullptr, 0, 7, nullptr, nullptr);
  interp->drawContent(f.stream(""), true);
  delete interp;
  Log want = {"startPage 3 612 792",
              "setDefaultMatrix 1 0 0 -1 0 792",
              "updateAll",
              "updateLineDash [] 0",
              "updateFlatness 1",
              "updateLineJoin 0",
              "updateLineCap 0",
              "updateMiterLimit 10",
              "updateLineWidth 1",
              "updateStrokeAdjust 0",
              "updateFillColorSpace 0",
              "updateFillColor 0",
              "updateStrokeColorSpace 0",
              "updateStrokeColor 0",
              "updateBlendMode 0",
              "updateFillOpacity 1",
              "updateStrokeOpacity 1",
              "updateFillOverprint 0",
              "updateStrokeOverprint 0",
              "updateTransfer - - - -",
              "updateFont - 0",
              "endPage"};
  EXPECT_EQ(f.dev.log, want);
}

TEST(ContentInterpreterTest, CropBoxAndSubPageClip) {
  ContentFixture f;
  static const double box[4] = {0, 0, 612, 792};
  static const double crop[4] = {10, 20, 110, 220};
  delete new ContentInterpreter(nullptr, &f.dev, 1, nullptr, 72, 72, box, crop, 0, 7, nullptr,
                                nullptr);
  Log clips = f.dev.only({"clip"});
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0], "clip M10,20 L110,20 L110,220 L10,220 L10,20 Z box=10 572 110 772");

  f.dev.clear();
  delete new ContentInterpreter(nullptr, &f.dev, nullptr, box, crop, nullptr, nullptr);
  // A sub-page interpreter starts and ends no page: only its clip.
  Log want = {"clip M10,20 L110,20 L110,220 L10,220 L10,20 Z box=10 20 110 220"};
  EXPECT_EQ(f.dev.log, want);
}

TEST(ContentInterpreterTest, OperandCounts) {
  struct Case {
    const char *content;
    Log want;
  } cases[] = {
      // Exact counts use the last N operands.
      {"1 2 3 4 5 6 7 m 8 9 l S", {"stroke M6,7 L8,9", "flush", "endPage"}},
      {"1 2 3 4 5 K",
       {"updateStrokeColorSpace 4", "updateStrokeColor 131072 196608 262144 327680", "flush",
        "endPage"}},
      // Too few operands: ignored.
      {"5 m", {"flush", "endPage"}},
      // "At most" counts refuse more.
      {"0.1 0.2 0.3 0.4 0.5 sc", {"flush", "endPage"}},
      // Wrong kinds: ignored.
      {"1.5 J 2 J", {"updateLineCap 2", "flush", "endPage"}},
      {"12 /F1 Tf", {"flush", "endPage"}},
      // Unknown operators are skipped with their operands.
      {"1 2 3 foo 0.5 g", {"updateFillColorSpace 0", "updateFillColor 32768", "flush", "endPage"}},
      // Operands left at the end are dropped; no operator ran, so no flush.
      {"1 2", {"endPage"}},
      // 40 operands: the first 33 reach scn, which then does not match the
      // one-component space.
      {"1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 scn",
       {"flush", "endPage"}},
      // An error token counts as an operand and fails the kind check.
      {"1 ) l 0 0 m", {"flush", "endPage"}},
  };
  for (const Case &c : cases) {
    ContentFixture f;
    EXPECT_EQ(f.run(c.content), c.want) << c.content;
  }
}

TEST(ContentInterpreterTest, UnbalancedSavesAreUnwound) {
  ContentFixture f;
  Log want = {"saveState",    "saveState",    "saveState",    "flush",
              "restoreState", "restoreState", "restoreState", "endPage"};
  EXPECT_EQ(f.run("q q q"), want);
  ContentFixture g;
  // A Q without q restores nothing but the device hears of it.
  Log want2 = {"restoreState", "flush", "endPage"};
  EXPECT_EQ(g.run("Q"), want2);
}

// Beyond the nesting limit q saves nothing and its Q restores nothing, so
// the device still sees balanced calls.
TEST(ContentInterpreterTest, SaveNestingIsBounded) {
  ContentFixture f;
  std::string content;
  for (int i = 0; i < 20000; ++i) content += "q ";
  content += "0.5 g ";
  for (int i = 0; i < 20000; ++i) content += "Q ";
  content += "0 0 m 1 1 l S q";
  f.run(content);
  EXPECT_EQ(f.dev.count("saveState"), 16384 + 1);
  EXPECT_EQ(f.dev.count("restoreState"), 16384 + 1);
  EXPECT_EQ(f.dev.count("stroke"), 1);
}

TEST(ContentInterpreterTest, FlushEveryTwentyThousandUnits) {
  ContentFixture f;
  std::string content;
  for (int i = 0; i < 25000; ++i) content += "n\n";
  Log log = f.run(content);
  EXPECT_EQ(log, (Log{"flush", "flush", "endPage"}));
}

struct AbortCounter {
  int polls = 0;
  int stopAt = 0;  // the poll that answers "stop", 0 for never
  static int check(void *data) {
    AbortCounter *c = static_cast<AbortCounter *>(data);
    ++c->polls;
    return c->stopAt && c->polls >= c->stopAt;
  }
};

TEST(ContentInterpreterTest, AbortPolling) {
  static const double box[4] = {0, 0, 612, 792};
  {
    ContentFixture f;
    std::string content;
    for (int i = 0; i < 25000; ++i) content += "n ";
    AbortCounter counter;
    ContentInterpreter *interp = new ContentInterpreter(
        nullptr, &f.dev, 1, nullptr, 72, 72, box, nullptr, 0, 7, AbortCounter::check, &counter);
    interp->drawContent(f.stream(content), true);
    delete interp;
    // Every 11 units: 1818 polls up to the flush at 20000, 454 after it.
    EXPECT_EQ(counter.polls, 1818 + 454);
  }
  {
    ContentFixture f;
    std::string content;
    for (int i = 0; i < 100; ++i) content += "q ";
    AbortCounter counter;
    counter.stopAt = 3;
    ContentInterpreter *interp = new ContentInterpreter(
        nullptr, &f.dev, 1, nullptr, 72, 72, box, nullptr, 0, 7, AbortCounter::check, &counter);
    f.dev.clear();
    interp->drawContent(f.stream(content), true);
    EXPECT_EQ(f.dev.count("saveState"), 33);
    delete interp;
    EXPECT_EQ(f.dev.count("restoreState"), 33);
  }
}

TEST(ContentInterpreterTest, ContentArrays) {
  ContentFixture f;
  PdfObject both;
  both.initArray(nullptr);
  PdfObject elem;
  f.stream("0 0 10 1")->copy(&elem);
  both.arrayAdd(&elem);
  f.stream("0 re f")->copy(&elem);
  both.arrayAdd(&elem);
  // The streams are read as one text; a number does not run on across the
  // boundary, so "1" and "0" stay two operands and re takes the last four:
  // 0 10 1 0.
  EXPECT_EQ(f.runObject(&both), (Log{"fill M0,10 L1,10 L1,10 L0,10 Z", "flush", "endPage"}));
  // One element that is not a stream: nothing runs.
  PdfObject five;
  five.initInt(5);
  both.arrayAdd(&five);
  f.dev.clear();
  EXPECT_EQ(f.runObject(&both), (Log{"endPage"}));
  both.free();
  ContentFixture h;
  PdfObject *notContent = h.parse("<< /Length 5 >>");
  EXPECT_EQ(h.runObject(notContent), (Log{"endPage"}));
}

// Optional content: the page's mask against the device's purpose (view = 1).
TEST(ContentInterpreterTest, OptionalContentSections) {
  struct Case {
    const char *content;
    int ocMask;
    Log fills;
  } cases[] = {
      {"/OC /L1 BDC 0 0 1 1 re f EMC 0 0 2 2 re f", 6, {"fill M0,0 L2,0 L2,2 L0,2 L0,0 Z"}},
      {"/OC /L1 BDC 0 0 1 1 re f EMC 0 0 2 2 re f",
       7,
       {"fill M0,0 L1,0 L1,1 L0,1 L0,0 Z", "fill M0,0 L2,0 L2,2 L0,2 L0,0 Z"}},
      {"/OC BMC 0 0 1 1 re f EMC 0 0 2 2 re f", 6, {"fill M0,0 L2,0 L2,2 L0,2 L0,0 Z"}},
      // A nested section does not end the hidden one early.
      {"/OC /L1 BDC /Span BMC EMC 0 0 1 1 re f EMC 0 0 2 2 re f",
       6,
       {"fill M0,0 L2,0 L2,2 L0,2 L0,0 Z"}},
      {"/Span BMC /OC /L1 BDC EMC 0 0 2 2 re f EMC", 6, {"fill M0,0 L2,0 L2,2 L0,2 L0,0 Z"}},
      {"/Span BMC /OC /L1 BDC /OC /L2 BDC EMC 0 0 1 1 re f EMC 0 0 2 2 re f EMC",
       6,
       {"fill M0,0 L2,0 L2,2 L0,2 L0,0 Z"}},
      // Other tags hide nothing; a stray EMC is harmless.
      {"/Span << /MCID 1 >> BDC 0 0 1 1 re f EMC EMC 0 0 2 2 re f",
       6,
       {"fill M0,0 L1,0 L1,1 L0,1 L0,0 Z", "fill M0,0 L2,0 L2,2 L0,2 L0,0 Z"}},
  };
  for (const Case &c : cases) {
    ContentFixture f;
    f.run(c.content, c.ocMask);
    EXPECT_EQ(f.dev.only({"fill"}), c.fills) << c.content;
  }
}

// The data of an inline image in a hidden section is consumed, never parsed
// as content: here an unmatched "(" would otherwise swallow the rest.
TEST(ContentInterpreterTest, HiddenInlineImageDropsItsData) {
  ContentFixture f;
  std::string content = "/OC /L1 BDC BI /W 8 /H 2 /IM true ID ((\nEI EMC 0 0 2 2 re f";
  f.run(content, 6);
  EXPECT_EQ(f.dev.only({"fill", "drawImageMask"}), (Log{"fill M0,0 L2,0 L2,2 L0,2 L0,0 Z"}));
  ContentFixture g;
  g.run(content, 7);
  EXPECT_EQ(g.dev.only({"fill", "drawImageMask"}),
            (Log{"drawImageMask ref=- 8x2 invert=0 inline=1", "fill M0,0 L2,0 L2,2 L0,2 L0,0 Z"}));
}

// A device that calls back into the interpreter while the same content runs
// is refused: the content does not run a second time inside itself.
struct ReentryHook {
  ContentInterpreter *interp = nullptr;
  PdfObject *content = nullptr;
  PdfObject ref;
};

class ReentrantDev : public RecordingOutputDev {
 public:
  ReentryHook *hook = nullptr;
  int depth = 0;
  void fill(GraphicsState *state) override {
    RecordingOutputDev::fill(state);
    if (hook && depth < 3) {
      ++depth;
      hook->interp->drawContent(hook->content, false, &hook->ref);
      --depth;
    }
  }
};

TEST(ContentInterpreterTest, RunningContentIsNotReentered) {
  ContentFixture f;
  ReentrantDev dev;
  ReentryHook hook;
  static const double box[4] = {0, 0, 612, 792};
  hook.interp = new ContentInterpreter(nullptr, &dev, 1, nullptr, 72, 72, box, nullptr, 0, 7,
                                       nullptr, nullptr);
  hook.content = f.stream("0 0 1 1 re f");
  hook.ref.initRef(12, 0);
  dev.hook = &hook;
  hook.interp->drawContent(hook.content, true, &hook.ref);
  EXPECT_EQ(dev.count("fill"), 1);
  // Without a reference the content cannot be recognised; nesting then
  // stops at the depth limit (here the device's own limit of 3).
  dev.clear();
  hook.ref.initNull();
  hook.interp->drawContent(hook.content, true, nullptr);
  EXPECT_EQ(dev.count("fill"), 4);
  delete hook.interp;
}

}  // namespace
