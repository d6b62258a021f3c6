/*
 * Builds small Type 3 fonts from dictionary text and checks what the text code derives from them:
 * a size factor from the glyph widths and matrix, and a name for a font without one. widthsWith()
 * supplies the width array that type3Font() puts into the dictionary.
 */
#include "text/TextFontQueries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/GfxTestObjects.h"
#include "font/GfxFont.h"
#include "text/TextTestSupport.h"
#include "util/GString.h"

namespace {

// The widths must cover codes 65 to 109, which is 45 numbers, to match FirstChar and LastChar.
std::unique_ptr<GfxFont> type3Font(GfxTestObjects &t, const std::string &differences,
                                   const std::string &widths, const char *matrix) {
  PdfObject *dict = t.obj(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [" +
      std::string(matrix) + "] /CharProcs << >> /Resources << >> /Encoding << /Differences [" +
      differences + "] >> /FirstChar 65 /LastChar 109 /Widths [" + widths + "] >>");
  return std::unique_ptr<GfxFont>(GfxFont::makeFont(nullptr, "T3", PdfRef{7, 0}, dict->getDict()));
}

// Widths for codes 65 to 109, all 0 but the ones given.
std::string widthsWith(int code, int width, int code2 = -1, int width2 = 0) {
  std::string s;
  // The default code2 of -1 lies outside the loop's range, so it never matches; if both codes are
  // equal, the first width wins.
  for (int c = 65; c <= 109; ++c)
    s += std::to_string(c == code ? width : c == code2 ? width2 : 0) + " ";
  return s;
}

// The expected factors are the width in em over 0.6 for an m (1.2 / 0.6 = 2) and over 0.5 for
// another glyph (0.6 / 0.5 = 1.2). In the last case the m gives 1 and the matrix ratio 0.002 /
// 0.001 doubles it.
TEST(TextFontQueriesTest, Type3SizeFromTypicalGlyphWidths) {
  ScopedTextSettings settings;
  GfxTestObjects t;
  struct Case {
    const char *what;
    std::string differences, widths;
    const char *matrix;
    double factor;
  } cases[] = {
      {"m of 1.2 em doubles", "109 /m", widthsWith(109, 1200), "0.001 0 0 0.001 0 0", 2},
      {"m of 0.3 em halves", "109 /m", widthsWith(109, 300), "0.001 0 0 0.001 0 0", 0.5},
      {"a letter when there is no m", "66 /B", widthsWith(66, 600), "0.001 0 0 0.001 0 0", 1.2},
      {"any glyph with a width", "70 /bullet", widthsWith(70, 250), "0.001 0 0 0.001 0 0", 0.5},
      {"matrix aspect", "109 /m", widthsWith(109, 600), "0.001 0 0 0.002 0 0", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto font = type3Font(t, c.differences, c.widths, c.matrix);
    ASSERT_TRUE(font && font->isOk());
    TextFontMetrics m = textFontMetrics(font.get());
    EXPECT_TRUE(m.type3);
    EXPECT_NEAR(m.type3SizeFactor, c.factor, 1e-9);
  }
  // A nameless font is named by its reference.
  auto font = type3Font(t, "109 /m", widthsWith(109, 600), "0.001 0 0 0.001 0 0");
  std::unique_ptr<GString> name(textFontName(font.get()));
  ASSERT_EQ(font->getName(), nullptr);
  // The 7 and 0 are the object and generation numbers that type3Font() passes as the reference.
  EXPECT_STREQ(name->getCString(), "T-7-0");
}

}  // namespace
