/*
 * Checks how a settings record turns range text, page labels and option bits into the pages and
 * sheets to print, without a dialog or a printer. The page tests fill a record over a fake
 * document and read the list back, while the sheet tests hand over a page count directly, so the
 * two steps are checked apart. Entries that name nothing are dropped rather than reported, and a
 * text with no valid entry gives an empty list.
 */
#include "print/PrintJobSettings.h"

#include <gtest/gtest.h>

#include "print/FakePrintDocument.h"

namespace {

// The record keeps a pointer to the document, so doc must outlive it. The labels are read here
// once; a test that wants others replaces them afterwards.
PrintJobSettings settingsFor(FakePrintDocument &doc, const std::string &range,
                             uint32_t options = kSubsetAll) {
  PrintJobSettings s;
  s.document = &doc;
  s.pageLabels = buildPageLabels(&doc);
  s.setPageRange(range);
  s.pageOptions = options;
  return s;
}

// The pages are positions in the document counted from 1, in printing order, while the range is
// written in labels.
struct PageCase {
  const char *range;
  uint32_t options;
  std::vector<int> pages;
};

// With these labels "1-2" means pages 4 and 5, and "i-1" runs across the change of numbering.
// Empty entries between semicolons are skipped, and a range that runs backwards or has an unknown
// end gives nothing at all.
TEST(PrintPageList, RangesNamePagesByTheirLabels) {
  FakePrintDocument doc = FakePrintDocument::labelled({"i", "ii", "iii", "1", "2"});
  const PageCase cases[] = {
      {"1-2", kSubsetAll, {4, 5}},       {"ii", kSubsetAll, {2}},     {"3", kSubsetAll, {}},
      {"i-1", kSubsetAll, {1, 2, 3, 4}}, {";;ii;;", kSubsetAll, {2}}, {"2-1", kSubsetAll, {}},
      {"ii-9", kSubsetAll, {}},                                       // an end that no page bears
      {"9-ii", kSubsetAll, {}},          {"\"ii\"", kSubsetAll, {}},  // no "-": looked up with its
                                                                      // quotes
  };
  for (const PageCase &c : cases) {
    EXPECT_EQ(buildPageList(settingsFor(doc, c.range, c.options)), c.pages) << c.range;
  }
}

// Quotes keep a dash inside a label, so "A-1"-B runs from page 1 to page 4. An unclosed quote, or
// text after the closing one that is not a dash and an end, drops the entry.
TEST(PrintPageList, QuotedLabelsHoldDashes) {
  FakePrintDocument doc = FakePrintDocument::labelled({"A-1", "A-2", "A-3", "B", "A", "1"});
  const PageCase cases[] = {
      {"\"A-1\"", kSubsetAll, {1}},
      {"\"A-1\"-\"A-3\"", kSubsetAll, {1, 2, 3}},
      {"B-\"A-3\"", kSubsetAll, {}},  // start after end
      {"A-\"A-3\"", kSubsetAll, {}},
      {"\"A-1\"-B", kSubsetAll, {1, 2, 3, 4}},  // a quoted start and a bare end
      {"\"A-1\"B", kSubsetAll, {}},
      {"\"A-1", kSubsetAll, {}},
      {"\"A-1\"-\"A-3", kSubsetAll, {}},
      {"\"A\"-1\"", kSubsetAll, {}},
  };
  for (const PageCase &c : cases) {
    EXPECT_EQ(buildPageList(settingsFor(doc, c.range, c.options)), c.pages) << c.range;
  }
  // "A-1" bare names A (page 5) to 1 (page 6): 5, 6, and nothing more.
  EXPECT_EQ(buildPageList(settingsFor(doc, "A-1")), (std::vector<int>{5, 6}));
  // In the first document the bare labels all come after A-3, so a forward range from a bare start
  // to a quoted end needs this one.
  FakePrintDocument quoted = FakePrintDocument::labelled({"x", "A-1", "y", "A-3"});
  EXPECT_EQ(buildPageList(settingsFor(quoted, "x-\"A-3\"")), (std::vector<int>{1, 2, 3, 4}));
}

// Odd and even go by place in the list, not by page number, and reversing comes first: 1-6
// reversed is 6,5,4,3,2,1, whose odd places hold 6, 4 and 2. Reversal covers the whole list, so
// "5;1" becomes 1, 5. Options without a subset select nothing.
TEST(PrintPageList, SubsetsReverseAndRepeats) {
  FakePrintDocument doc = FakePrintDocument::labelled({"", "", "", "", "", ""});
  const PageCase cases[] = {
      {"1-6", kSubsetOdd, {1, 3, 5}},
      {"1-6", kSubsetEven, {2, 4, 6}},
      {"1-6", kSubsetOdd | kPageReverse, {6, 4, 2}},
      {"1-6", kSubsetEven | kPageReverse, {5, 3, 1}},
      {"1-6", 0, {}},
      {"1-6", 0x30, {}},
      {"5-3", kSubsetAll, {}},
      {"3;3", kSubsetAll, {3, 3}},
      {"5;1", kSubsetAll | kPageReverse, {1, 5}},
  };
  for (const PageCase &c : cases) {
    EXPECT_EQ(buildPageList(settingsFor(doc, c.range, c.options)), c.pages)
        << c.range << " " << std::hex << c.options;
  }
}

TEST(PrintPageList, LongRangesAreCapped) {
  FakePrintDocument doc = FakePrintDocument::labelled({"", "", "", "", "", "", "", "", "", ""});
  std::string range;
  // Asks for two million entries; the list must stop at exactly the cap.
  for (int i = 0; i < 200000; ++i) range += "1-10;";
  PrintJobSettings s = settingsFor(doc, range);
  EXPECT_EQ(buildPageList(s).size(), kMaxPrintListEntries);
  s.setSheetRange(std::string(kMaxRangeText + 10, '1'));
  EXPECT_EQ(s.sheetRange.size(), kMaxRangeText);
}

TEST(PrintPageList, LabelsFallBackToPageNumbers) {
  FakePrintDocument doc = FakePrintDocument::labelled({"", "cover", ""});
  EXPECT_EQ(buildPageLabels(&doc), (std::vector<std::string>{"1", "cover", "3"}));
  EXPECT_EQ(rangeTextOfLabel("A-3"), "\"A-3\"");
  EXPECT_EQ(rangeTextOfLabel("iv"), "iv");
  PrintJobSettings s = settingsFor(doc, "");
  s.pageLabels = {"x", "y", "x"};
  // Two pages bear the label x and the first one wins. The search minds case, and 0 means no page,
  // as pages count from 1.
  EXPECT_EQ(findPageByLabel(s, "x"), 1);
  EXPECT_EQ(findPageByLabel(s, "X"), 0);
}

// count is the number of sheets the pages need, whatever the range says; sheets are those the
// range and side then select.
struct SheetCase {
  uint32_t options;
  int rows, columns, pages;
  const char *sheetRange;
  int count;
  std::vector<int> sheets;
};

// Nine pages at 2 by 2 need three sheets. A booklet counts sides of two pages each, so five pages
// make three. Front and back go by place in the chosen list: "4;3;2" keeps 4 and 2 as fronts. A
// range reaching past the last sheet is dropped whole, not cut short, while blanks and a plus sign
// before a number are accepted.
TEST(PrintSheetList, CountsAndRanges) {
  const SheetCase cases[] = {
      {kLayoutNone, 1, 1, 7, "1-7", 7, {1, 2, 3, 4, 5, 6, 7}},
      {kLayoutFit, 1, 1, 3, "2", 3, {2}},
      {kLayoutMultiple, 2, 2, 9, "1-3", 3, {1, 2, 3}},
      {kLayoutMultiple, 3, 2, 6, "1", 1, {1}},
      {kLayoutBooklet | kSideBoth, 1, 2, 5, "1-3", 3, {1, 2, 3}},
      {0x300, 1, 1, 5, "1-5", 0, {}},
      {kLayoutMultiple, 2, 2, 16, "2-9", 4, {}},
      {kLayoutMultiple, 2, 2, 16, "0;2;5", 4, {2}},
      {kLayoutNone, 1, 1, 4, " +2- 3;x;-1", 4, {2, 3}},
      {kLayoutNone, 1, 1, 0, "1", 0, {}},
      {kLayoutBooklet | kSideFront, 1, 2, 8, "1-4", 4, {1, 3}},
      {kLayoutBooklet | kSideBack, 1, 2, 8, "1-4", 4, {2, 4}},
      {kLayoutBooklet | kSideBoth, 1, 2, 8, "1-4", 4, {1, 2, 3, 4}},
      {kLayoutBooklet, 1, 2, 8, "1-4", 4, {}},  // side 0 keeps nothing
      {kLayoutBooklet | kSideFront, 1, 2, 8, "4;3;2", 4, {4, 2}},
  };
  for (const SheetCase &c : cases) {
    PrintJobSettings s;
    s.pageOptions = c.options;
    s.rows = c.rows;
    s.columns = c.columns;
    s.setSheetRange(c.sheetRange);
    EXPECT_EQ(countPrintSheets(s, c.pages), c.count) << c.sheetRange;
    EXPECT_EQ(buildSheetList(s, c.pages), c.sheets) << std::hex << c.options << " " << c.sheetRange;
  }
}

TEST(PrintSheetList, GridIsClampedToSixtyFour) {
  PrintJobSettings s;
  s.pageOptions = kLayoutMultiple;
  s.setGrid(100000, 0);
  EXPECT_EQ(s.rows, kMaxSheetGrid);
  EXPECT_EQ(s.columns, 1);
  // The clamped grid holds 64 pages, so 129 pages fill two sheets and leave one page for a third.
  EXPECT_EQ(countPrintSheets(s, 129), 3);
  s.rows = 70000;  // set by hand: the count still does not overflow
  s.columns = 70000;
  // The product, 4.9 billion, is too large for 32 bits, yet five pages still come out as one
  // sheet.
  EXPECT_EQ(countPrintSheets(s, 5), 1);
}

// PostScript needs bit 0x2 or 0x4 set and bit 0x1 clear, so 0x6 passes while 0x3, 0x5 and 0x7
// fail. Higher bits have no say: 0xF22 passes through its 0x2.
TEST(PrintSettings, BitmapsWinOverPostScript) {
  PrintJobSettings s;
  const struct {
    uint32_t options;
    bool postScript;
  } cases[] = {{0x2, true},  {0x4, true},  {0x6, true},   {0x3, false},  {0x5, false},
               {0x7, false}, {0x0, false}, {0xF22, true}, {0xF09, false}};
  for (const auto &c : cases) {
    s.printerOptions = c.options;
    EXPECT_EQ(s.postScriptMode(), c.postScript) << std::hex << c.options;
  }
}

}  // namespace
