// Generated appearances of form fields: the content text written for text
// fields, combo and list boxes, check boxes, radio buttons and pushbuttons,
// their backgrounds and borders, and the walk of the field tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/Annot.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "stream/Stream.h"
#include "support/PdfWriter.h"
#include "support/RecordingOutputDev.h"
#include "util/GString.h"

namespace {

// A one-page document whose page holds the widgets (dictionary entries, each
// made an indirect object) and whose form lists them in "Fields" (unless
// fields gives the array's inside; "W0" stands for the first widget's
// reference, "W1" for the second; "E0", "E1" for the extra objects).
// Helv is Helvetica, with its standard widths; Hi a font in which only H
// and i have widths, 0.722 and 0.278.
struct FormDoc {
  std::string bytes;
  std::unique_ptr<PdfDocument> doc;
  std::unique_ptr<PageAnnotList> list;

  FormDoc(const std::vector<std::string> &widgets, const std::string &formEntries = "",
          const std::string &fields = "", const std::vector<std::string> &extras = {}) {
    PdfWriter w;
    int pages = w.reserve();
    int page = w.reserve();
    std::vector<int> nums, extraNums;
    for (size_t i = 0; i < widgets.size(); ++i) nums.push_back(w.reserve());
    for (size_t i = 0; i < extras.size(); ++i) extraNums.push_back(w.reserve());
    auto expand = [&](std::string s) {
      for (auto [prefix, list] : {std::make_pair("W", &nums), std::make_pair("E", &extraNums)}) {
        for (size_t i = 0; i < list->size(); ++i) {
          std::string key = prefix + std::to_string(i);
          for (size_t at; (at = s.find(key)) != std::string::npos;) {
            s.replace(at, key.size(), PdfWriter::ref((*list)[i]));
          }
        }
      }
      return s;
    };
    std::string refs;
    for (size_t i = 0; i < widgets.size(); ++i) {
      w.set(nums[i], expand("<< " + widgets[i] + " /Type /Annot /Subtype /Widget >>"));
      refs += PdfWriter::ref(nums[i]) + " ";
    }
    for (size_t i = 0; i < extras.size(); ++i) w.set(extraNums[i], expand(extras[i]));
    int helv = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string zeros;
    for (int c = 73; c < 105; ++c) zeros += " 0";
    int hi = w.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 72 /LastChar 105 "
        "/Widths [722" +
        zeros + " 278] >>");
    int content = w.addStream("", "");
    w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                    " /MediaBox [0 0 200 100] /Contents " + PdfWriter::ref(content) + " /Annots [" +
                    refs + "] >>");
    w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
    int form = w.add("<< /Fields [" + (fields.empty() ? refs : expand(fields)) +
                     "] /DR << /Font << /Helv " + PdfWriter::ref(helv) + " /Hi " +
                     PdfWriter::ref(hi) + " >> >> " + formEntries + " >>");
    w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " /AcroForm " +
                    PdfWriter::ref(form) + " >>"));
    bytes = w.finish();
    doc.reset(new PdfDocument(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
    ScopedPdfObject annots;
    doc->getPage(1)->getAnnots()->fetch(doc->getXRef(), &annots);
    list = std::make_unique<PageAnnotList>(doc->getXRef(), doc->getCatalog(), &annots);
  }

  void generate() { list->generateFieldAppearances(doc->getCatalog()->getAcroForm()->getDict()); }

  // The generated text of widget i ("-" when it has none).
  std::string text(int i = 0) const {
    const GString *s = list->getAnnot(i)->getGeneratedAppearance();
    return s ? std::string(s->getCString(), s->getLength()) : "-";
  }
};

// The appearance text of one widget after generation.
std::string appearanceOf(const std::string &widget, const std::string &formEntries = "") {
  FormDoc d({widget}, formEntries);
  d.generate();
  return d.text();
}

const char *kBox = "/Rect [10 10 110 30] ";  // 100 x 20

TEST(AnnotFieldAppearanceTest, SingleLineTextSizeAndQuadding) {
  struct Case {
    const char *entries;
    const char *want;
  } cases[] = {
      // Automatic size: min(20 - 2, (100 - 4 - 2) / 1.0) = 18.
      {"/V (Hi)", "/Tx BMC\nq\nBT\n/Hi 18.00 Tf 0 g 1 0 0 1 3.00 2.80 Tm\n(Hi) Tj\nET\nQ\nEMC\n"},
      {"/V (Hi) /Q 1",
       "/Tx BMC\nq\nBT\n/Hi 18.00 Tf 0 g 1 0 0 1 41.00 2.80 Tm\n(Hi) Tj\nET\nQ\nEMC\n"},
      {"/V (Hi) /Q 2",
       "/Tx BMC\nq\nBT\n/Hi 18.00 Tf 0 g 1 0 0 1 79.00 2.80 Tm\n(Hi) Tj\nET\nQ\nEMC\n"},
      // Other quadding values are left.
      {"/V (Hi) /Q 7",
       "/Tx BMC\nq\nBT\n/Hi 18.00 Tf 0 g 1 0 0 1 3.00 2.80 Tm\n(Hi) Tj\nET\nQ\nEMC\n"},
      // A given size stays as written; the text matrix of the "DA" gets the
      // position.
      {"/V (Hi) /DA (/Helv 10 Tf 1 0 0 1 0 0 Tm)",
       "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 3.00 6.00 Tm (Hi) Tj\nET\nQ\nEMC\n"},
      // Escapes: the byte 0x80, a parenthesis and a backslash.
      {"/V <80285c41>",
       "/Tx BMC\nq\nBT\n/Hi 18.00 Tf 0 g 1 0 0 1 3.00 2.80 Tm\n(\\200\\(\\\\A) Tj\nET\nQ\nEMC\n"},
      // A UTF-16 value is shown one byte per character, "?" beyond 0xFF.
      {"/V <FEFF0041006C00E9263A>",
       "/Tx BMC\nq\nBT\n/Hi 18.00 Tf 0 g 1 0 0 1 3.00 2.80 Tm\n(Al\\351?) Tj\nET\nQ\nEMC\n"},
      // A "DA" without "Tf": no font (0.5 per byte) and nothing to update.
      {"/V (ab) /DA (0 g)", "/Tx BMC\nq\nBT\n0 g 1 0 0 1 3.00 2.80 Tm\n(ab) Tj\nET\nQ\nEMC\n"},
      // A font the form does not hold: 0.5 per byte, size min(18, 94 / 1).
      {"/V (ab) /DA (/Nope 0 Tf)",
       "/Tx BMC\nq\nBT\n/Nope 18.00 Tf 1 0 0 1 3.00 2.80 Tm\n(ab) Tj\nET\nQ\nEMC\n"},
      // No value, or one that is not a string: no text at all.
      {"", ""},
      {"/V 5", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(appearanceOf(std::string(kBox) + c.entries + " /FT /Tx /DA (/Hi 0 Tf 0 g)"), c.want)
        << c.entries;
  }
}

TEST(AnnotFieldAppearanceTest, FormDefaultAppearanceIsUsedWhenTheFieldHasNone) {
  EXPECT_EQ(appearanceOf(std::string(kBox) + "/FT /Tx /V (Hi)", "/DA (/Hi 0 Tf 0 g)"),
            "/Tx BMC\nq\nBT\n/Hi 18.00 Tf 0 g 1 0 0 1 3.00 2.80 Tm\n(Hi) Tj\nET\nQ\nEMC\n");
}

TEST(AnnotFieldAppearanceTest, AutomaticSizesOfEmptyTextsStayFinite) {
  // An empty text has no width: the size is the height inside the border.
  EXPECT_EQ(appearanceOf(std::string(kBox) + "/FT /Tx /DA (/Helv 0 Tf 0 g) /V ()"),
            "/Tx BMC\nq\nBT\n/Helv 18.00 Tf 0 g 1 0 0 1 3.00 2.80 Tm\n() Tj\nET\nQ\nEMC\n");
  // So do list boxes whose options are all empty.
  EXPECT_EQ(appearanceOf(std::string(kBox) + "/FT /Ch /DA (/Helv 0 Tf 0 g) /Opt [()]"),
            "q\nBT\n/Helv 18.00 Tf 0 g 1 0 0 1 3.00 0.20 Tm\n() Tj\nET\nQ\n");
}

TEST(AnnotFieldAppearanceTest, CombCells) {
  struct Case {
    const char *entries;
    const char *want;
  } cases[] = {
      // Cell 100 / 5 = 20; each byte after the first moves one cell.
      {"/V (ab)",
       "/Tx BMC\nq\nBT\n/Helv 12 Tf 1 0 0 1 2.00 5.20 Tm\n(a) Tj\n20.00 0 Td\n(b) Tj\n"
       "ET\nQ\nEMC\n"},
      // Centred: half the empty cells before; right: all of them.
      {"/V (ab) /Q 1",
       "/Tx BMC\nq\nBT\n/Helv 12 Tf 1 0 0 1 32.00 5.20 Tm\n(a) Tj\n20.00 0 Td\n"
       "(b) Tj\nET\nQ\nEMC\n"},
      {"/V (ab) /Q 2",
       "/Tx BMC\nq\nBT\n/Helv 12 Tf 1 0 0 1 62.00 5.20 Tm\n(a) Tj\n20.00 0 Td\n"
       "(b) Tj\nET\nQ\nEMC\n"},
      // Automatic size: the smaller of the height and the cell.
      {"/V (a) /DA (/Helv 0 Tf)",
       "/Tx BMC\nq\nBT\n/Helv 20.00 Tf 1 0 0 1 2.00 2.00 Tm\n(a) Tj\nET\nQ\nEMC\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(appearanceOf(std::string(kBox) + c.entries +
                           " /FT /Tx /Ff 16777216 /MaxLen 5 /Border [0 0 0] /DA (/Helv 12 Tf)"),
              c.want)
        << c.entries;
  }
  // Without the comb flag "MaxLen" changes nothing.
  EXPECT_EQ(appearanceOf(std::string(kBox) + "/FT /Tx /MaxLen 5 /Border [0 0 0] /DA (/Helv 12 Tf) "
                                             "/V (ab)"),
            "/Tx BMC\nq\nBT\n/Helv 12 Tf 1 0 0 1 2.00 5.20 Tm\n(ab) Tj\nET\nQ\nEMC\n");
}

TEST(AnnotFieldAppearanceTest, MultiLineBreaks) {
  // 100 x 40 with border 1: lines up to 94 wide, the first baseline one size
  // below the top.
  const std::string field = "/Rect [0 0 100 40] /FT /Tx /Ff 4096 /DA (/Helv 10 Tf 0 g) ";
  struct Case {
    const char *value;
    const char *lines;
  } cases[] = {
      // A line break byte starts a new line; CR LF counts once.
      {"(ab\ncd)", "3.00 -10.00 Td\n(ab) Tj\n0.00 -10.00 Td\n(cd) Tj\n"},
      {"(ab\r\ncd)", "3.00 -10.00 Td\n(ab) Tj\n0.00 -10.00 Td\n(cd) Tj\n"},
      // Lines break at the last space before the overrun, the spaces
      // dropped (W is 9.44 wide at size 10, so ten of them overrun 94).
      {"(WWWWW WWWWW WW)", "3.00 -10.00 Td\n(WWWWW) Tj\n0.00 -10.00 Td\n(WWWWW WW) Tj\n"},
      // A word wider than the line starts a line of its own and stays
      // whole, wherever it stands and whatever ends it.
      {"(xx WWWWWWWWWWWWWWWWWWWW)",
       "3.00 -10.00 Td\n(xx) Tj\n0.00 -10.00 Td\n(WWWWWWWWWWWWWWWWWWWW) Tj\n"},
      {"(WWWWWWWWWWWW ab)", "3.00 -10.00 Td\n(WWWWWWWWWWWW) Tj\n0.00 -10.00 Td\n(ab) Tj\n"},
      {"(WWWWWWWWWWWW\nab)", "3.00 -10.00 Td\n(WWWWWWWWWWWW) Tj\n0.00 -10.00 Td\n(ab) Tj\n"},
      {"(  WWWWWWWWWWWW)", "3.00 -10.00 Td\n(  WWWWWWWWWWWW) Tj\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(appearanceOf(field + "/V " + c.value),
              std::string("/Tx BMC\nq\nBT\n/Helv 10 Tf 0 g 1 0 0 1 0 40.00 Tm\n") + c.lines +
                  "ET\nQ\nEMC\n")
        << c.value;
  }
  // Centred lines move relative to the one before.
  EXPECT_EQ(appearanceOf(field + "/Q 1 /V (ii\niiii)"),
            "/Tx BMC\nq\nBT\n/Helv 10 Tf 0 g 1 0 0 1 0 40.00 Tm\n"
            "47.78 -10.00 Td\n(ii) Tj\n-2.22 -10.00 Td\n(iiii) Tj\nET\nQ\nEMC\n");
  // A whole word wider than the line is placed by its full width: centred
  // it starts left of the box (twenty W are 188.80 wide).
  EXPECT_EQ(appearanceOf(field + "/Q 1 /V (ii WWWWWWWWWWWWWWWWWWWW)"),
            "/Tx BMC\nq\nBT\n/Helv 10 Tf 0 g 1 0 0 1 0 40.00 Tm\n"
            "47.78 -10.00 Td\n(ii) Tj\n-92.18 -10.00 Td\n(WWWWWWWWWWWWWWWWWWWW) Tj\n"
            "ET\nQ\nEMC\n");
  // Automatic size: the largest from 20 down that leaves a third of a size
  // below the last line (two lines in 40: 18 leaves 4 < 5.94, 17 leaves
  // 6 >= 5.61).
  std::string autoSized =
      appearanceOf("/Rect [0 0 100 40] /FT /Tx /Ff 4096 /DA (/Helv 0 Tf 0 g) /V (a\nb)");
  EXPECT_NE(autoSized.find("/Helv 17.00 Tf 0 g 1 0 0 1 0 40.00 Tm\n3.00 -17.00 Td\n"),
            std::string::npos)
      << autoSized;
  // Nothing fits in a box 1 high: the size is 1.
  std::string tiny =
      appearanceOf("/Rect [0 0 100 1] /FT /Tx /Ff 4096 /DA (/Helv 0 Tf 0 g) /V (a\nb\nc)");
  EXPECT_NE(tiny.find("/Helv 1.00 Tf"), std::string::npos) << tiny;
}

TEST(AnnotFieldAppearanceTest, NextTextLineAlwaysAdvances) {
  // A line narrower than one byte still takes one byte, or the whole word
  // that starts there.
  struct Case {
    const char *text;
    int end, next;
    double width;
  } cases[] = {{" bc", 1, 1, 5}, {"a bc", 1, 2, 5}, {"abc d", 3, 4, 15}};
  int end = 0, next = 0;
  double width = 0;
  for (const Case &c : cases) {
    GString text(c.text);
    Annot::nextTextLine(&text, 0, nullptr, 10, -5, &end, &width, &next);
    EXPECT_EQ(end, c.end) << c.text;
    EXPECT_EQ(next, c.next) << c.text;
    EXPECT_DOUBLE_EQ(width, c.width) << c.text;
  }
  // Spaces after a line are skipped, then one CR and one LF.
  GString spaced("ab  \r\n\nc");
  Annot::nextTextLine(&spaced, 0, nullptr, 1, 100, &end, &width, &next);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(next, 6);
}

TEST(AnnotFieldAppearanceTest, CheckBoxesRadioButtonsAndPushbuttons) {
  const std::string box = "/Rect [0 0 20 20] /FT /Btn /DA (/Helv 12 Tf 0 g) ";
  // ZapfDingbats is not in the form's fonts: 0.5 per byte, so "3" is 6 wide.
  const std::string check = "q\nBT\n/ZaDb 12 Tf 0 g 1 0 0 1 7.00 5.20 Tm\n(3) Tj\nET\nQ\n";
  EXPECT_EQ(appearanceOf(box + "/V /Yes"), check);
  EXPECT_EQ(appearanceOf(box + "/V /Off"), "");
  // A caption replaces the check mark, still in ZapfDingbats.
  EXPECT_EQ(appearanceOf(box + "/V /Yes /MK << /CA (4) >>"),
            "q\nBT\n/ZaDb 12 Tf 0 g 1 0 0 1 7.00 5.20 Tm\n(4) Tj\nET\nQ\n");
  // A pushbutton's caption keeps the font of its "DA".
  EXPECT_EQ(appearanceOf(box + "/Ff 65536 /MK << /CA (ii) >>"),
            "q\nBT\n/Helv 12 Tf 0 g 1 0 0 1 7.34 5.20 Tm\n(ii) Tj\nET\nQ\n");
  EXPECT_EQ(appearanceOf(box + "/Ff 65536"), "");

  // A radio button that is on and has no caption: its round border and a
  // filled circle of 0.2 x 20 in the centre, both in the border colour.
  const std::string dot =
      "1.00 0.00 0.00 rg\n14.00 10.00 m\n14.00 12.21 12.21 14.00 10.00 14.00 c\n"
      "7.79 14.00 6.00 12.21 6.00 10.00 c\n6.00 7.79 7.79 6.00 10.00 6.00 c\n"
      "12.21 6.00 14.00 7.79 14.00 10.00 c\nf\n";
  const std::string ring =
      "1.00 w\n1.00 0.00 0.00 RG\n19.50 10.00 m\n19.50 15.25 15.25 19.50 10.00 19.50 c\n"
      "4.75 19.50 0.50 15.25 0.50 10.00 c\n0.50 4.75 4.75 0.50 10.00 0.50 c\n"
      "15.25 0.50 19.50 4.75 19.50 10.00 c\ns\n";
  EXPECT_EQ(appearanceOf(box + "/Ff 32768 /V /A /AS /A /MK << /BC [1 0 0] >>"), ring + dot);
  EXPECT_EQ(appearanceOf(box + "/Ff 32768 /V /A /AS /Off /MK << /BC [1 0 0] >>"), ring);
  // With a caption the mark is the caption in ZapfDingbats.
  EXPECT_EQ(appearanceOf(box + "/Ff 32768 /V /A /AS /A /Border [0 0 0] /MK << /CA (l) >>"),
            "q\nBT\n/ZaDb 12 Tf 0 g 1 0 0 1 7.00 5.20 Tm\n(l) Tj\nET\nQ\n");
}

TEST(AnnotFieldAppearanceTest, ListAndComboBoxes) {
  const std::string list =
      "/Rect [0 0 100 40] /FT /Ch /DA (/Helv 10 Tf 0 g) /Opt [(a) [(x) (b)] 5] /V (b) ";
  const std::string a = "q\nBT\n/Helv 10 Tf 0 g 1 0 0 1 3.00 29.00 Tm\n(a) Tj\nET\nQ\n";
  const std::string b =
      "q\n0 g f\n1.00 16.00 98.00 11.00 re f\nBT\n/Helv 10 Tf 0 g 1 0 0 1 3.00 18.00 Tm\n1 g\n(b) "
      "Tj\nET\nQ\n";
  const std::string empty = "q\nBT\n/Helv 10 Tf 0 g 1 0 0 1 3.00 7.00 Tm\n() Tj\nET\nQ\n";
  EXPECT_EQ(appearanceOf(list), a + b + empty);
  // A selection given as an array.
  EXPECT_EQ(appearanceOf("/Rect [0 0 100 40] /FT /Ch /DA (/Helv 10 Tf 0 g) /Opt [(a)] /V [(a)]"),
            "q\n0 g f\n1.00 27.00 98.00 11.00 re f\nBT\n/Helv 10 Tf 0 g 1 0 0 1 3.00 29.00 "
            "Tm\n1 g\n(a) Tj\nET\nQ\n");
  // The top index starts the list; one below 0 counts as 0 and one past the
  // end shows nothing.
  const std::string topTwo = "q\nBT\n/Helv 10 Tf 0 g 1 0 0 1 3.00 29.00 Tm\n() Tj\nET\nQ\n";
  EXPECT_EQ(appearanceOf(list + "/TI 2"), topTwo);
  EXPECT_EQ(appearanceOf(list + "/TI -3"), a + b + empty);
  EXPECT_EQ(appearanceOf(list + "/TI 9"), "");
  // A combo box shows its value like a text field.
  EXPECT_EQ(appearanceOf("/Rect [0 0 100 20] /FT /Ch /Ff 131072 /DA (/Helv 0 Tf 0 g) /V (Hi)"),
            "/Tx BMC\nq\nBT\n/Helv 18.00 Tf 0 g 1 0 0 1 3.00 2.80 Tm\n(Hi) Tj\nET\nQ\nEMC\n");
}

TEST(AnnotFieldAppearanceTest, BackgroundsAndBorders) {
  struct Case {
    const char *entries;
    const char *want;
  } cases[] = {
      {"/MK << /BG [1] /BC [0 0 1] >>",
       "1.00 g\n0 0 100.00 20.00 re f\n1.00 w\n0.00 0.00 1.00 RG\n0.50 0.50 99.00 19.00 re s\n"
       "1.00 1.00 98.00 18.00 re W n\n"},
      // Without "BC" the background colour draws the border.
      {"/MK << /BG [0.5] >> /BS << /W 2 >>",
       "0.50 g\n0 0 100.00 20.00 re f\n2.00 w\n0.50 G\n1.00 1.00 98.00 18.00 re s\n"
       "2.00 2.00 96.00 16.00 re W n\n"},
      {"/MK << /BC [0] >> /BS << /S /D /D [3 1] >>",
       "[ 3.00 1.00] 0 d\n1.00 w\n0.00 G\n0.50 0.50 99.00 19.00 re s\n1.00 1.00 98.00 18.00 re "
       "W n\n"},
      {"/MK << /BC [0 0 0] >> /BS << /S /U >>",
       "1.00 w\n0.00 0.00 0.00 RG\n0 0 m 100.00 0 l s\n1.00 1.00 98.00 18.00 re W n\n"},
      // Beveled: lighter upper left, darker lower right; inset the other
      // way; CMYK colours adjust the other way round.
      {"/MK << /BC [0.4] >> /BS << /S /B >>",
       "0.70 g\n0 0 m\n0 20.00 l\n100.00 20.00 l\n99.00 19.00 l\n1.00 19.00 l\n1.00 1.00 l\nf\n"
       "0.20 g\n0 0 m\n100.00 0 l\n100.00 20.00 l\n99.00 19.00 l\n99.00 1.00 l\n1.00 1.00 l\nf\n"
       "1.00 1.00 98.00 18.00 re W n\n"},
      {"/MK << /BC [0 0 0 0.4] >> /BS << /S /I >>",
       "0.50 0.50 0.50 0.70 k\n0 0 m\n0 20.00 l\n100.00 20.00 l\n99.00 19.00 l\n1.00 19.00 l\n"
       "1.00 1.00 l\nf\n0.00 0.00 0.00 0.20 k\n0 0 m\n100.00 0 l\n100.00 20.00 l\n99.00 19.00 l\n"
       "99.00 1.00 l\n1.00 1.00 l\nf\n1.00 1.00 98.00 18.00 re W n\n"},
      // No border without a colour, nor with width 0; no background for an
      // empty array.
      {"/MK << /BG [] >>", ""},
      {"/MK << /BC [0] >> /Border [0 0 0]", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(appearanceOf(std::string(kBox) + "/FT /Tx " + c.entries), c.want) << c.entries;
  }
}

TEST(AnnotFieldAppearanceTest, RoundBordersOfRadioButtons) {
  // Beveled: half the width, the whole circle, then the two arcs lighter
  // and darker.
  std::string text = appearanceOf(
      "/Rect [0 0 20 20] /FT /Btn /Ff 32768 /V /Off /MK << /BC [0.4] >> /BS << /S /B /W 2 >>");
  EXPECT_EQ(text.substr(0, text.find(" m\n")), "1.00 w\n0.40 G\n19.50 10.00");
  EXPECT_NE(text.find("0.70 G\n16.01 16.01 m\n"), std::string::npos) << text;
  EXPECT_NE(text.find("S\n0.20 G\n3.99 3.99 m\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "S\n");
}

TEST(AnnotFieldAppearanceTest, FieldTreeInheritanceAndMatching) {
  // The widgets are kids of one field holding type, "DA" and value; the
  // second kid lacks its "Parent" and is read against the field it is in.
  FormDoc tree({"/Rect [0 0 100 20] /Parent E0", "/Rect [0 0 100 20]"}, "", "E0",
               {"<< /FT /Tx /DA (/Helv 0 Tf 0 g) /V (Hi) /Kids [W0 W1] >>"});
  tree.generate();
  const std::string hi =
      "/Tx BMC\nq\nBT\n/Helv 18.00 Tf 0 g 1 0 0 1 3.00 2.80 Tm\n(Hi) Tj\nET\nQ\nEMC\n";
  EXPECT_EQ(tree.text(0), hi);
  EXPECT_EQ(tree.text(1), hi);

  // A field stored directly in "Fields" is not matched with the direct
  // annotation of the page; annotations that are no widgets are passed
  // over.
  FormDoc direct({"/Rect [0 0 100 20] /FT /Tx /V (a)"}, "",
                 "<< /FT /Tx /V (b) /Rect [0 0 1 1] /Subtype /Widget >>");
  direct.generate();
  EXPECT_EQ(direct.text(0), "-");
  FormDoc stamp({"/Rect [0 0 100 20] /FT /Tx /V (a) /Subtype /Stamp"});
  stamp.generate();
  EXPECT_EQ(stamp.text(0), "-");
}

TEST(AnnotFieldAppearanceTest, CyclicFieldTreesEnd) {
  // A field that is its own kid and parent, next to a good widget.
  FormDoc d({"/Rect [0 0 100 20] /Parent E0 /FT /Tx /DA (/Helv 10 Tf) /V (a)"}, "", "E0 W0",
            {"<< /FT /Tx /Parent E0 /Kids [E0 W0] >>"});
  d.generate();
  EXPECT_EQ(d.text(0), "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 3.00 6.00 Tm\n(a) Tj\nET\nQ\nEMC\n");
  // A widget whose parents form a ring: attributes missing on the ring are
  // looked up a bounded number of times, then found nowhere.
  FormDoc ring({"/Rect [0 0 100 20] /Parent E0"}, "", "W0",
               {"<< /Parent E1 >>", "<< /Parent E0 >>"});
  ring.generate();
  EXPECT_EQ(ring.text(0), "");
}

TEST(AnnotFieldAppearanceTest, StreamKeepsItsTextWhenRebuilt) {
  FormDoc d({"/Rect [0 0 100 20] /FT /Tx /DA (/Helv 10 Tf) /V (a)"});
  d.generate();
  ScopedPdfObject first;
  d.list->getAnnot(0)->getAppearance()->copy(&first);
  ASSERT_TRUE(first.isStream());
  d.generate();
  // The first stream still reads the bytes it was made over.
  std::string read;
  Stream *s = first.getStream();
  s->reset();
  for (int c; (c = s->readByte()) >= 0;) read += static_cast<char>(c);
  EXPECT_EQ(read, "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 3.00 6.00 Tm\n(a) Tj\nET\nQ\nEMC\n");
  ScopedPdfObject bbox;
  first.getStream()->getDictionary()->lookup("BBox", &bbox);
  ASSERT_TRUE(bbox.isArray());
  ScopedPdfObject h;
  bbox.arrayGet(3, &h);
  EXPECT_TRUE(h.isReal());
  EXPECT_EQ(h.getNum(), 20);
}

// Page display: a form that asks for new appearances gets them for every
// widget; otherwise only widgets without "AP" get one.
TEST(AnnotFieldAppearanceTest, PageDisplayGeneratesWhenAsked) {
  struct Case {
    const char *formEntries;
    bool ap;
    int fills;  // background fills drawn
  } cases[] = {
      {"/NeedAppearances true", false, 1},
      {"/NeedAppearances true", true, 1},
      {"", false, 1},
      {"", true, 0},  // the stored appearance draws nothing
      {"/NeedAppearances false", true, 0},
  };
  for (const Case &c : cases) {
    PdfWriter w;
    int pages = w.reserve();
    int page = w.reserve();
    int empty = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
    int widget = w.add(std::string("<< /Type /Annot /Subtype /Widget /Rect [0 0 50 20] /FT /Tx "
                                   "/MK << /BG [1 0 0] >> ") +
                       (c.ap ? "/AP << /N " + PdfWriter::ref(empty) + " >>" : "") + " >>");
    int content = w.addStream("", "");
    w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                    " /MediaBox [0 0 200 100] /Contents " + PdfWriter::ref(content) + " /Annots [" +
                    PdfWriter::ref(widget) + "] >>");
    w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
    w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) +
                    " /AcroForm << /Fields [" + PdfWriter::ref(widget) + "] " + c.formEntries +
                    " >> >>"));
    std::string bytes = w.finish();
    PdfDocument doc(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
    RecordingOutputDev dev;
    doc.getPage(1)->display(&dev, 72, 72, 0, false, true, -1, -1, -1, -1, false, doc.getCatalog(),
                            nullptr, nullptr);
    EXPECT_EQ(dev.count("fill"), c.fills) << c.formEntries << " " << c.ap;
  }
}

}  // namespace
