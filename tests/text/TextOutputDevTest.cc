/*
 * Feeds hand-made pages straight to a TextOutputDev, without an interpreter, and checks the text,
 * files, selection rectangles and underline marks that come out. A page runs from startPage()
 * through setting the font on both the state and the text page, then drawChar() calls, to
 * endPage(), after which the results are read. The fixture gives each test its own text settings
 * and a temporary folder.
 */
#include "text/TextOutputDev.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "config/EngineSettings.h"
#include "content/GraphicsPath.h"
#include "content/GraphicsState.h"
#include "text/TextTestSupport.h"

namespace {

// Binary mode keeps the \r\n and form feed bytes as written. A file that can't be opened reads as
// an empty string.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs one page of "hi" at device (10, 100) through the device.
void runPage(TextOutputDev &dev, const char32_t *text = U"hi") {
  double box[4] = {0, 0, 612, 792};
  GraphicsState state(72, 72, box, 0, true);
  // Drawn as the interpreter draws a page of a document opened now.
  dev.setEngineSettings(currentEngineSettings());
  dev.startPage(1, &state);
  TextFontInfo *font = new TextFontInfo(TextHarness::fakeFont(0), "F", 0, TextFontMetrics());
  state.font = font->font_;
  state.fontSize = 10;
  dev.getPage()->setCurrentFont(font, 10);
  double x = 10;
  for (const char32_t *p = text; *p; ++p) {
    uint32_t u = *p;
    // User y 692 on the 792 high page is device y 100. Each glyph is 5 wide, so "hi" covers x 10
    // to 20.
    dev.drawChar(&state, x, 692, 5, 0, 0, 0, u, 1, &u, 1);
    x += 5;
  }
  dev.endPage();
}

class TextOutputDevTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir = ::testing::TempDir() + "tavi-textdev-" + std::to_string(::getpid());
    std::string cmd = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
  }
  std::string dir;
  ScopedTextSettings settings;
};

TEST_F(TextOutputDevTest, AnswersAsATextDevice) {
  // A null file name is no error: the device is ok and its text is fetched with getText().
  TextOutputDev dev(nullptr, false, false, false);
  EXPECT_TRUE(dev.isOk());
  EXPECT_TRUE(dev.isUpsideDown());
  EXPECT_TRUE(dev.wantsDrawChar());
  EXPECT_FALSE(dev.wantsType3Interpretation());
  EXPECT_FALSE(dev.needsNonText());
  EXPECT_EQ(dev.getAnnotTypeMask(), 0);
  EXPECT_EQ(dev.getResultCode(), 0);
  EXPECT_EQ(dev.getPurpose(), 4);
  // Without a file the page is still coalesced.
  runPage(dev);
  ASSERT_NE(dev.getPage()->flows_, nullptr);
  std::unique_ptr<GString> s(dev.getText(0, 0, 612, 792));
  // Text fetched from a rectangle in reading order has a space before the line end; the raw order
  // files below have none, but end each page with a form feed.
  EXPECT_EQ(units(s.get()), u"hi \r\n");
}

// Past the glyph budget the rest of the page's text is dropped; the next
// page starts counting again.
TEST_F(TextOutputDevTest, GlyphsPastThePageBudgetAreDropped) {
  EngineLimits limits;
  limits.textGlyphsPerPage = 3;
  EngineSettings::setLimits(limits);
  TextOutputDev dev(nullptr, false, false, false);
  for (int page = 0; page < 2; ++page) {
    runPage(dev, U"hello");
    std::unique_ptr<GString> s(dev.getText(0, 0, 612, 792));
    EXPECT_EQ(units(s.get()), u"hel \r\n") << page;
  }
  // With the default limits back, the same device keeps all five letters, so the budget of the
  // earlier pages does not stick to it.
  EngineSettings::setLimits(EngineLimits());
  runPage(dev, U"hello");
  std::unique_ptr<GString> s(dev.getText(0, 0, 612, 792));
  EXPECT_EQ(units(s.get()), u"hello \r\n");
}

TEST_F(TextOutputDevTest, FileThatCannotBeOpenedLeavesDeviceNotOk) {
  // The parent folders don't exist, so opening must fail. The message is printed by the
  // constructor, which is why stderr is captured around it.
  std::string bad = dir + "/no/such/folder/out.txt";
  ::testing::internal::CaptureStderr();
  TextOutputDev dev(bad.c_str(), false, true, false);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(dev.isOk());
  // A device that failed to open has no page, so isOk() must be checked before getPage() is used.
  EXPECT_EQ(dev.getPage(), nullptr);
  EXPECT_NE(err.find("Couldn't open text file '" + bad + "'"), std::string::npos);
}

TEST_F(TextOutputDevTest, WritesAndAppendsPages) {
  // Without Unicode text the file holds one byte per character here, which the plain strings below
  // rely on.
  settings->setUnicodeText(false);
  std::string path = dir + "/out.txt";
  {
    TextOutputDev dev(path.c_str(), false, true, false);
    ASSERT_TRUE(dev.isOk());
    runPage(dev);
  }
  EXPECT_EQ(readFile(path), "hi\r\n\x0C");
  {
    // The last argument asks for appending: "yo" follows "hi" here, while false in the next block
    // replaces both pages. Each device is destroyed before its file is read, so the check does not
    // depend on output still held.
    TextOutputDev dev(path.c_str(), false, true, true);
    runPage(dev, U"yo");
  }
  EXPECT_EQ(readFile(path), "hi\r\n\x0Cyo\r\n\x0C");
  {
    TextOutputDev dev(path.c_str(), false, true, false);
    runPage(dev, U"z");
  }
  EXPECT_EQ(readFile(path), "z\r\n\x0C");
}

TEST_F(TextOutputDevTest, SelectionRectanglesPerLine) {
  TextOutputDev dev(nullptr, false, false, false);
  runPage(dev);
  struct Rect {
    int x0, y0, x1, y1;
  };
  std::vector<Rect> got;
  auto cb = [](int index, int x0, int y0, int x1, int y1, void *data) {
    auto *v = static_cast<std::vector<Rect> *>(data);
    // The index counts from 0 within one call, so it equals the number of rectangles already
    // stored, provided the vector starts empty.
    EXPECT_EQ(index, static_cast<int>(v->size()));
    v->push_back({x0, y0, x1, y1});
  };
  // The word spans x 10 to 20, y 90.5 to 103.5; a rectangle touching its
  // right edge takes it.
  EXPECT_EQ(dev.reportSelectionRects(20, 0, 30, 95, cb, &got), 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].x0, 10);
  // The corners come back as whole numbers rounded down: 90.5 gives 90 and 103.5 gives 103.
  EXPECT_EQ(got[0].y0, 90);
  EXPECT_EQ(got[0].x1, 20);
  EXPECT_EQ(got[0].y1, 103);
  got.clear();
  // One unit further right, x 21 is past the word's edge at 20, so nothing is reported and the
  // callback does not run.
  EXPECT_EQ(dev.reportSelectionRects(21, 0, 30, 95, cb, &got), 0);
  EXPECT_TRUE(got.empty());

  // A device whose page maps to negative user coordinates keeps the true
  // maximum.
  double flip[6] = {1, 0, 0, 1, -100, 0};
  dev.setDefaultMatrix(flip);
  EXPECT_EQ(dev.reportSelectionRects(0, 0, 612, 792, cb, &got), 1);
  // The matrix takes 100 off x on the way to the device, so device x 10 and 20 go back to user x
  // 110 and 120.
  EXPECT_EQ(got[0].x0, 110);
  EXPECT_EQ(got[0].x1, 120);
}

TEST_F(TextOutputDevTest, UnderlinesMarkWordsOnlyWhenSwitchedOn) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    TextOutputDev dev(nullptr, false, false, false);
    dev.setMarkUnderlinesAndLinks(on);
    double box[4] = {0, 0, 612, 792};
    GraphicsState state(72, 72, box, 0, true);
    dev.startPage(1, &state);
    // A thin filled rectangle just under the baseline (device y 101 to 102).
    GraphicsPath *path = state.getPath();
    path->moveTo(5, 691);
    path->lineTo(30, 691);
    path->lineTo(30, 690);
    path->lineTo(5, 690);
    path->closePath();
    // The rectangle is filled before the word exists, so the two can only be matched later. It
    // spans x 5 to 30, which covers the glyph at 10 to 15.
    dev.fill(&state);
    TextFontInfo *font = new TextFontInfo(TextHarness::fakeFont(0), "F", 0, TextFontMetrics());
    state.font = font->font_;
    state.fontSize = 10;
    dev.getPage()->setCurrentFont(font, 10);
    uint32_t u = 'a';
    dev.drawChar(&state, 10, 692, 5, 0, 0, 0, u, 1, &u, 1);
    dev.endPage();
    // Read only after endPage(), which builds the flows. The single glyph makes the page's only
    // word, so the first word of the first line is the one to check.
    EXPECT_EQ(dev.getPage()->flows_->blocks_->lines_->words_->underlined_, on);
  }
}

}  // namespace
