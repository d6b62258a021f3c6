// The budget of one page's nested content: a fan-out of tiling cells, soft
// masks and forms ends once it is spent, with one report, while the page's
// own content goes on; interpreters a device starts inside the page spend
// the same budget; and an ordinary page of many forms draws every one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/ContentInterpreter.h"
#include "content/ContentWorkBudget.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/PdfWriter.h"
#include "support/RecordingOutputDev.h"

namespace {

const char kReport[] = "Nested content of one page beyond";

int occurrences(const std::string &text, const std::string &word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

struct Doc {
  std::string bytes;
  std::unique_ptr<PdfDocument> doc;
  explicit Doc(std::string b) : bytes(std::move(b)) {
    doc.reset(new PdfDocument(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
  }
  // Displays page 1 and returns what was reported on the error channel.
  std::string display(OutputDev *dev, int (*abortCheck)(void *) = nullptr,
                      void *abortData = nullptr) {
    testing::internal::CaptureStderr();
    doc->getPage(1)->display(dev, 72, 72, 0, false, true, -1, -1, -1, -1, false, doc->getCatalog(),
                             abortCheck, abortData);
    return testing::internal::GetCapturedStderr();
  }
};

std::string page(PdfWriter &w, const std::string &resources, const std::string &content) {
  int pages = w.reserve();
  int c = w.addStream("", content);
  int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                " /MediaBox [0 0 200 200] /Resources " + resources + " /Contents " +
                PdfWriter::ref(c) + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(p) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

// Resources whose ExtGStates M0 .. M(fan-1) all set a luminosity soft mask
// with the group given.
std::string softMaskStates(int group, int fan) {
  std::string states;
  for (int j = 0; j < fan; ++j)
    states += "/M" + std::to_string(j) + " << /SMask << /S /Luminosity /G " +
              PdfWriter::ref(group) + " >> >> ";
  return "<< /ExtGState << " + states + ">> >>";
}

std::string applyEach(int fan) {
  std::string ops;
  for (int j = 0; j < fan; ++j) ops += "/M" + std::to_string(j) + " gs 0 0 2 2 re f ";
  return ops;
}

// A tiling pattern of cells x cells cells, each drawing a form that sets
// fan soft masks in turn, each mask's group setting fan masks of the next
// level, levels deep: about cells^2 * fan^levels groups without a budget.
// The page fills with the pattern, then draws a blue square of its own.
std::string fanOutDocument(int cells, int fan, int levels) {
  PdfWriter w;
  std::string step = std::to_string(200 / cells);
  std::string box = "/BBox [0 0 " + step + " " + step + "]";
  int next = 0;
  for (int level = levels - 1; level >= 0; --level) {
    std::string resources = next ? softMaskStates(next, fan) : "<< >>";
    next = w.addStream("/Type /XObject /Subtype /Form " + box +
                           " /Group << /S /Transparency /CS /DeviceGray >> /Resources " + resources,
                       (next ? applyEach(fan) : "") + "1 g 0 0 1 1 re f");
  }
  int form = w.addStream(
      "/Type /XObject /Subtype /Form " + box + " /Resources " + softMaskStates(next, fan),
      applyEach(fan));
  int pattern = w.addStream("/PatternType 1 /PaintType 1 /TilingType 1 " + box + " /XStep " + step +
                                " /YStep " + step + " /Resources << /XObject << /F " +
                                PdfWriter::ref(form) + " >> >>",
                            "/F Do");
  return page(w, "<< /Pattern << /P " + PdfWriter::ref(pattern) + " >> >>",
              "/Pattern cs /P scn 0 0 200 200 re f 0 0 1 rg 0 0 7 7 re f");
}

TEST(ContentWorkBudgetTest, FanOutOfCellsSoftMasksAndFormsEndsAtTheBudget) {
  // 16 cells x 3^12 levels of soft masks: millions of groups unbounded.
  Doc d(fanOutDocument(4, 3, 12));
  RecordingOutputDev dev;
  std::string errors = d.display(&dev);
  EXPECT_EQ(occurrences(errors, kReport), 1) << errors;
  int groups = dev.count("beginTransparencyGroup");
  EXPECT_LE(groups, ContentWorkBudget::kMaxRuns / ContentWorkBudget::kGroupRunWeight);
  EXPECT_GT(groups, 100);
  // Every group that began also ended and became a mask.
  EXPECT_EQ(dev.count("endTransparencyGroup"), groups);
  EXPECT_EQ(dev.count("setSoftMask"), groups);
  // The page's own content after the fill is still drawn.
  std::vector<std::string> fills = dev.only({"fill"});
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills.back(), "fill M0,0 L7,0 L7,7 L0,7 L0,0 Z");
}

// A page of many plain forms, many transparency groups, a form applying a
// soft mask many times and a tiling fill of over a thousand cells: every one
// is drawn and nothing is reported.
TEST(ContentWorkBudgetTest, OrdinaryPageWithManyFormsDrawsAllOfThem) {
  PdfWriter w;
  int plain = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5]", "0 0 1 1 re f");
  int group =
      w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Group << /S /Transparency >>",
                  "0 0 2 2 re f");
  int maskGroup = w.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Group << /S /Transparency /CS /DeviceGray "
      ">>",
      "1 g 0 0 3 3 re f");
  int cell = w.addStream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources "
      "<< /XObject << /A " +
          PdfWriter::ref(plain) + " >> >>",
      "/A Do");
  std::string content;
  for (int i = 0; i < 5000; ++i) content += "/A Do ";
  for (int i = 0; i < 500; ++i) content += "/B Do ";
  for (int i = 0; i < 300; ++i) content += "/M gs 0 0 4 4 re f ";
  content += "/Pattern cs /P scn 0 0 128 124 re f";
  Doc d(page(w,
             "<< /XObject << /A " + PdfWriter::ref(plain) + " /B " + PdfWriter::ref(group) +
                 " >> /ExtGState << /M << /SMask << /S /Luminosity /G " +
                 PdfWriter::ref(maskGroup) + " >> >> >> /Pattern << /P " + PdfWriter::ref(cell) +
                 " >> >>",
             content));
  RecordingOutputDev dev;
  std::string errors = d.display(&dev);
  EXPECT_EQ(occurrences(errors, kReport), 0) << errors;
  EXPECT_EQ(dev.count("paintTransparencyGroup"), 500);
  EXPECT_EQ(dev.count("setSoftMask"), 300);
  // 5000 forms, 500 groups, 300 masks and their shapes, and 34 x 33 cells
  // (those that touch the 128 x 124 area, from -1 on).
  EXPECT_EQ(dev.count("fill"), 5000 + 500 + 300 * 2 + 34 * 33);
}

// A JPEG 2000 codestream of a 4080 x 4080 RGB image in 16 x 16 tiles whose
// first tile-part claims more data than there is: the decoder gives the
// rows of the tiles it read (16 rows, 195,840 bytes) and ends.
std::string failingTiledCodestream() {
  auto u16 = [](uint32_t v) { return std::string{char(v >> 8), char(v)}; };
  auto u32 = [&](uint32_t v) { return u16(v >> 16) + u16(v & 0xffff); };
  std::string siz = u16(0) + u32(4080) + u32(4080) + u32(0) + u32(0) + u32(16) + u32(16) + u32(0) +
                    u32(0) + u16(3);
  for (int c = 0; c < 3; ++c) siz += std::string("\x07\x01\x01", 3);
  // One layer, no decomposition, 16 x 16 code blocks, the reversible transform.
  std::string cod = std::string("\0\0", 2) + u16(1) + std::string("\0\0\2\2\0\1", 6);
  std::string qcd = std::string("\x40", 1) + char(8 << 3);
  std::string cs = "\xff\x4f";
  cs += "\xff\x51" + u16(siz.size() + 2) + siz;
  cs += "\xff\x52" + u16(cod.size() + 2) + cod;
  cs += "\xff\x5c" + u16(qcd.size() + 2) + qcd;
  cs += "\xff\x90" + u16(10) + u16(0) + u32(0x7fffff00) + std::string("\0\1", 2);
  cs += "\xff\x93" + std::string(40, '\xa5');
  cs += "\xff\xd9";
  return cs;
}

// A page filled with an uncoloured tiling pattern of 200 x 200 cells whose
// content is the codestream above, read as content (every cell would decode
// it and read its 195,840 bytes: 7.8 GB for the fill), then a blue square
// of the page's own.
std::string decoderCellsDocument() {
  PdfWriter w;
  int pattern = w.addStream(
      "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
      "/Resources << >> /Filter /JPXDecode",
      failingTiledCodestream());
  return page(w,
              "<< /Pattern << /P " + PdfWriter::ref(pattern) +
                  " >> /ColorSpace << /U [/Pattern /DeviceRGB] >> >>",
              "/U cs 0 1 0 /P scn 0 0 200 200 re f 0 0 1 rg 0 0 7 7 re f");
}

// The cells' content is decoded once and replayed, and the bytes read spend
// the page's budget: the fill ends once they reach it, reported once, and the
// page's own content after it is drawn.
TEST(ContentWorkBudgetTest, CellsOfADecodedContentStreamEndAtTheBytesBudget) {
  Doc d(decoderCellsDocument());
  RecordingOutputDev dev;
  std::string errors = d.display(&dev);
  EXPECT_EQ(occurrences(errors, kReport), 1) << errors;
  // Each cell clips to its box; the fill clips once more.
  int cells = dev.count("clip") - 1;
  EXPECT_GT(cells, 100);
  EXPECT_LE(cells, ContentWorkBudget::kMaxContentBytes / 195840 + 1);
  std::vector<std::string> fills = dev.only({"fill"});
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills.back(), "fill M0,0 L7,0 L7,7 L0,7 L0,0 Z");
}

// Nested content read without operators still polls the abort check, so a
// viewer can stop such a page at once.
TEST(ContentWorkBudgetTest, NestedContentReadPollsTheAbortCheck) {
  Doc d(decoderCellsDocument());
  RecordingOutputDev dev;
  int polls = 0;
  auto check = [](void *data) { return ++*static_cast<int *>(data) > 50 ? 1 : 0; };
  d.display(&dev, check, &polls);
  EXPECT_GT(polls, 50);
  // At most one cell runs per block of content, and a cell reads 48 blocks.
  EXPECT_LE(dev.count("clip") - 1, 3);
}

// A device that tiles on its own, running each cell with an interpreter of
// its own, as a device that writes patterns out does.
class SubInterpreterDev : public RecordingOutputDev {
 public:
  int runsPerFill = 0;
  bool budgetSeen = false;
  bool tilingPatternFill(GraphicsState *, PdfObject *content, int, PdfDictionary *resources,
                         const double *, const double *bbox, int, int, int, int, double,
                         double) override {
    budgetSeen = budgetSeen || ContentWorkBudget::active() != nullptr;
    for (int i = 0; i < runsPerFill; ++i) {
      ContentInterpreter sub(nullptr, this, resources, bbox, nullptr, nullptr, nullptr);
      sub.drawContent(content, false);
    }
    return true;
  }
};

// Each fill alone stays within the budget; the page's budget is spent by
// the two together, so the second fill's runs stop part of the way.
TEST(ContentWorkBudgetTest, InterpretersStartedInsideThePageSpendItsBudget) {
  PdfWriter w;
  int group =
      w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Group << /S /Transparency >>",
                  "0 0 2 2 re f");
  int cell = w.addStream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources "
      "<< /XObject << /G " +
          PdfWriter::ref(group) + " >> >>",
      "/G Do");
  Doc d(page(w, "<< /Pattern << /P " + PdfWriter::ref(cell) + " >> >>",
             "/Pattern cs /P scn 0 0 5 5 re f 0 0 5 5 re f"));
  SubInterpreterDev dev;
  dev.tilingWanted = true;
  int maxGroups =
      static_cast<int>(ContentWorkBudget::kMaxRuns / ContentWorkBudget::kGroupRunWeight);
  dev.runsPerFill = maxGroups * 3 / 4;
  std::string errors = d.display(&dev);
  EXPECT_TRUE(dev.budgetSeen);
  EXPECT_EQ(occurrences(errors, kReport), 1) << errors;
  int groups = dev.count("paintTransparencyGroup");
  EXPECT_LT(groups, maxGroups);
  EXPECT_GT(groups, dev.runsPerFill);
  // Outside a page run no budget is active.
  EXPECT_EQ(ContentWorkBudget::active(), nullptr);
}

}  // namespace
