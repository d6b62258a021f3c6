// The font list: TVD_GetFonts over documents built in code, the substitute
// names of font files, and the host's fonts command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/FontOutputDev.h"
#include "support/HostRunner.h"
#include "support/PdfWriter.h"
#include "tavi.h"

namespace {

// One call of the font callback, copied into values that a test can check after TVD_GetFonts has
// returned. The fixture's record() appends one per call, so the order in seen_ is the order of the
// reports.
struct Reported {
  std::string name;
  int flags;
  std::string substitute;
  int page;
};

// Six pages over six fonts: two subsets and a plain copy of one TrueType
// name, two subsets of one Type 1 name, a font first shown invisibly, and a
// font first met on page 5 and used again on page 6.
std::string fontDocument() {
  PdfWriter w;
  const char *fonts[] = {"/Subtype /TrueType /BaseFont /ABCDEF+Arial,Bold",
                         "/Subtype /TrueType /BaseFont /Arial,Bold",
                         "/Subtype /Type1 /BaseFont /ABCDEF+Garamond",
                         "/Subtype /Type1 /BaseFont /GHIJKL+Garamond",
                         "/Subtype /Type1 /BaseFont /Helvetica",
                         "/Subtype /Type1 /BaseFont /Courier"};
  // All six fonts go into one dictionary that every page shares. A page therefore lists fonts it
  // never shows, and only its content stream decides which of them are reported for it.
  std::string fontDict;
  for (int i = 0; i < 6; ++i)
    fontDict += "/F" + std::to_string(i + 1) + " " +
                PdfWriter::ref(w.add(std::string("<< /Type /Font ") + fonts[i] + " >>")) + " ";
  // Text mode 3 on the third page draws nothing and mode 0 fills again, so (x) is invisible and
  // (y) is the first visible text in /F5.
  const char *contents[] = {"BT /F1 12 Tf 10 10 Td (a) Tj /F2 12 Tf (b) Tj ET",
                            "BT /F3 12 Tf 10 10 Td (c) Tj /F4 12 Tf (d) Tj ET",
                            "BT /F5 12 Tf 10 10 Td 3 Tr (x) Tj 0 Tr (y) Tj ET",
                            "BT /F1 12 Tf 10 10 Td (a) Tj /F2 12 Tf (b) Tj /F1 12 Tf (a) Tj ET",
                            "BT /F6 12 Tf 10 10 Td (e) Tj ET",
                            "BT /F6 12 Tf 10 10 Td (f) Tj ET"};
  // Each page names its parent and the parent lists its pages, so the page numbers are reserved
  // first and their bodies set once the parent has its own number.
  std::vector<int> pageNums;
  for (int i = 0; i < 6; ++i) pageNums.push_back(w.reserve());
  std::string kids;
  for (int n : pageNums) kids += PdfWriter::ref(n) + " ";
  int pages = w.add("<< /Type /Pages /Kids [" + kids + "] /Count 6 >>");
  for (int i = 0; i < 6; ++i)
    w.set(pageNums[i], "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                           " /MediaBox [0 0 200 200] /Resources << /Font << " + fontDict +
                           " >> >> /Contents " + PdfWriter::ref(w.addStream("", contents[i])) +
                           " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

class FontList : public ::testing::Test {
 protected:
  // The bytes live in the fixture, so they stay in place until TearDown has closed the handle
  // opened over them.
  void SetUp() override {
    data_ = fontDocument();
    handle_ = TVD_OpenBuf(data_.data(), static_cast<int>(data_.size()), nullptr, nullptr);
    ASSERT_NE(handle_, 0);
  }
  void TearDown() override {
    if (handle_) TVD_Close(handle_);
  }

  // The callback is a plain function pointer, so the fixture travels through the data argument. A
  // missing substitute is stored as an empty string.
  static int __stdcall record(const char *name, int flags, const char *substitute, int, int page,
                              void *data) {
    auto *self = static_cast<FontList *>(data);
    self->seen_.push_back({name, flags, substitute ? substitute : "", page});
    if (self->closeInside_) self->closeResult_ = TVD_Close(self->handle_);
    // A stopAfter_ of 0 never stops the listing. Otherwise the answer turns nonzero with the
    // report that brings seen_ to that size.
    return self->stopAfter_ > 0 && static_cast<int>(self->seen_.size()) >= self->stopAfter_;
  }
  int list(int first, int last) {
    seen_.clear();
    return TVD_GetFonts(handle_, first, last, record, this);
  }

  std::string data_;
  TVD_HANDLE handle_ = 0;
  std::vector<Reported> seen_;
  int stopAfter_ = 0;
  bool closeInside_ = false;
  // Starts at -1, which is neither of the results 0 and 1 that the tests expect of TVD_Close, so a
  // callback that never ran cannot pass for a refused close.
  int closeResult_ = -1;
};

// Six fonts give five reports, because the two Garamond subsets share both name and flag word once
// their tags are gone.
TEST_F(FontList, EachNameAndFlagWordOnceAtItsFirstVisiblePage) {
  ASSERT_EQ(list(1, 6), 1);
  ASSERT_EQ(seen_.size(), 5u);
  // The tag is dropped and marked; the untagged name has another word.
  EXPECT_EQ(seen_[0].name, "Arial,Bold");
  EXPECT_EQ(seen_[0].flags & 0x8, 0x8);
  // The low two bits hold the font type, 0x2 for the TrueType fonts here and 0x1 for the Type 1
  // ones. Bit 0x8 marks a dropped subset tag.
  EXPECT_EQ(seen_[0].flags & 0x3, 0x2);
  EXPECT_EQ(seen_[1].name, "Arial,Bold");
  // The mask 0xB joins the type bits and the subset bit, so one comparison proves TrueType and
  // untagged together.
  EXPECT_EQ(seen_[1].flags & 0xB, 0x2);
  // Two subsets of one Type 1 font with one word: one report.
  EXPECT_EQ(seen_[2].name, "Garamond");
  EXPECT_EQ(seen_[2].flags & 0x9, 0x9);
  EXPECT_EQ(seen_[2].page, 2);
  // Invisible text is skipped; visible text in the same font reports it.
  EXPECT_EQ(seen_[3].name, "Helvetica");
  EXPECT_EQ(seen_[3].page, 3);
  EXPECT_EQ(seen_[4].name, "Courier");
  EXPECT_EQ(seen_[4].page, 5);
  for (const Reported &r : seen_) EXPECT_EQ(r.flags & 0x14, 0) << r.name;
}

// The range 6 to 5 is read as 5 to 6, and Courier is reported once although both pages use it.
// Page 4 then reports both Arial entries, with the second use of /F1 adding nothing.
TEST_F(FontList, RangesReverseAndEachCallStartsAfresh) {
  ASSERT_EQ(list(6, 5), 1);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].name, "Courier");
  EXPECT_EQ(seen_[0].page, 5);
  ASSERT_EQ(list(4, 4), 1);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].page, 4);
  EXPECT_EQ(seen_[1].page, 4);
}

// A stop asked for by the callback still counts as success, so the result stays 1 with fewer
// reports.
TEST_F(FontList, NonzeroAnswerStopsTheListing) {
  stopAfter_ = 1;
  EXPECT_EQ(list(1, 6), 1);
  EXPECT_EQ(seen_.size(), 1u);
  stopAfter_ = 4;
  EXPECT_EQ(list(1, 6), 1);
  EXPECT_EQ(seen_.size(), 4u);
}

// The document has pages 1 to 6. The empty seen_ shows that a bad range is rejected before any
// font is reported, even where one end is valid, as in 1 to 7.
TEST_F(FontList, BadPagesAndHandlesFailWithTheirCodes) {
  const struct { int first, last; } bad[] = {{0, 1}, {1, 7}, {7, 7}, {-1, 3}};
  for (const auto &b : bad) {
    EXPECT_EQ(list(b.first, b.last), 0) << b.first << "-" << b.last;
    EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_BAD_PAGE));
    EXPECT_TRUE(seen_.empty());
  }
  EXPECT_EQ(TVD_GetFonts(handle_ + 12345, 1, 1, record, this), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_BAD_HANDLE));
}

// The refused close must not disturb the listing, so all five fonts still arrive. Afterwards the
// handle still answers and closes normally.
TEST_F(FontList, ClosingFromInsideTheCallbackIsRefused) {
  closeInside_ = true;
  EXPECT_EQ(list(1, 6), 1);
  EXPECT_EQ(closeResult_, 0);
  EXPECT_EQ(seen_.size(), 5u);
  closeInside_ = false;
  EXPECT_EQ(TVD_GetPageCount(handle_), 6);
  EXPECT_EQ(TVD_Close(handle_), 1);
  // Cleared so that TearDown does not close the handle a second time.
  handle_ = 0;
}

// Both kinds of slash separate components, and points in folder names count for nothing:
// "/my.ttf.dir/font" is "font" of kind 1. The name ends at the first point, but the kind follows
// the last extension, so "a.b.ttf" is "a" of kind 2.
TEST(FontListSubstitute, NameIsTheLastComponentCutAtItsFirstPoint) {
  const struct {
    const char *path, *name;
    int kind;
  } cases[] = {
      {"C:\\Windows\\Fonts\\arial.ttf", "arial", 2},
      {"/usr/share/fonts/truetype/DejaVuSans.TTF", "DejaVuSans", 2},
      {"/fonts/n021003l.pfb", "n021003l", 1},
      {"/fonts/Font.otf", "Font", 2},
      {"/fonts/Col.ttc", "Col", 2},
      {"/fonts/plain", "plain", 1},
      {"/my.ttf.dir/font", "font", 1},
      {"mixed\\dir.d/x.ps", "x", 1},
      {"a.b.ttf", "a", 1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(FontOutputDev::substituteName(c.path), c.name) << c.path;
    EXPECT_EQ(FontOutputDev::externalFileKind(c.path), c.kind) << c.path;
  }
}

// The result is true only for a pair of name and word not seen before. The last two calls repeat
// older pairs after others were added under the same name, so an entry must not replace an earlier
// one.
TEST(FontListDevice, AddFontTellsFontsApartByNameAndWord) {
  FontOutputDev dev(nullptr, nullptr);
  EXPECT_TRUE(dev.addFont("Arial", 0x2));
  EXPECT_FALSE(dev.addFont("Arial", 0x2));
  EXPECT_TRUE(dev.addFont("Arial", 0xA));
  EXPECT_TRUE(dev.addFont("Times", 0x2));
  EXPECT_TRUE(dev.addFont("Arial", 0x1));
  EXPECT_FALSE(dev.addFont("Arial", 0xA));
  EXPECT_FALSE(dev.addFont("Arial", 0x1));
}

TEST(FontsCommand, ListsOneLinePerFontWithExitCodes) {
  if (access(hostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the tavi program is not built";
  std::string path = ::testing::TempDir() + "fonts-command.pdf";
  std::string pdf = fontDocument();
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(pdf.data(), 1, pdf.size(), f);
  fclose(f);
  std::string out;
  ASSERT_EQ(runHost("fonts " + path, &out), 0);
  // Searching backwards from position 0 can match only at the start, which makes this a test of
  // the prefix.
  EXPECT_EQ(out.rfind("Arial,Bold\tTrueType\tnot-embedded\tsubset\t", 0), 0u) << out;
  int lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 5);
  ASSERT_EQ(runHost("fonts " + path + " --first 5 --last 6", &out), 0);
  EXPECT_EQ(out.substr(0, out.find('\t')), "Courier");
  EXPECT_EQ(runHost("fonts --help", &out), 0);
  EXPECT_NE(out.find("usage: tavi fonts"), std::string::npos);
  // The empty entry runs the command with no path at all, the others add their text to a valid
  // one. A reversed range is an error here, although TVD_GetFonts accepts it.
  for (const char *bad : {"", " --first x", " --first 3 --last 2", " --last 9", " extra"})
    EXPECT_EQ(runHost("fonts " + (std::string(bad) == "" ? std::string() : path) + bad, &out), 2)
        << bad;
  // A file that cannot be opened exits with 1, apart from the 2 of a wrong command line.
  EXPECT_EQ(runHost("fonts /no/such/file.pdf", &out), 1);
  unlink(path.c_str());
}

}  // namespace
