// The XML export: the document format with its text, fonts, characters,
// graphics and images, the side folder with the image BMPs and the font
// programs, and the helpers that keep the output well-formed.
#include "export/XmlOutputDev.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ExportTestSupport.h"
#include "support/PdfWriter.h"
#include "util/GString.h"

namespace {

// One page of the content with Helvetica as /F1, an optional font dictionary
// body as /F2 and optional extra resources; info is the body of an
// information dictionary (empty for none).
std::string pageDocument(const std::string &content, double width, double height,
                         const std::string &resources = "", const std::string &info = "",
                         const std::string &f2 = "") {
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string fonts = "/F1 " + PdfWriter::ref(font);
  if (!f2.empty()) fonts += " /F2 " + PdfWriter::ref(w.add(f2));
  // The page and its parent refer to each other, so the page gets its number first and its body
  // after the parent exists.
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox [0 0 " +
                  std::to_string(width) + " " + std::to_string(height) +
                  "] /Resources << /Font << " + fonts + " >> " + resources + " >> /Contents " +
                  PdfWriter::ref(w.addStream("", content)) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  // The information dictionary hangs on the trailer and not on the catalog, so it needs this
  // separate entry.
  if (!info.empty()) w.setTrailerExtra("/Info " + PdfWriter::ref(w.add(info)));
  return w.finish();
}

// Tests build a document in memory, pass it to exportXml() and search the returned text. The
// output and its side folder lie in dir_, whose destructor removes them after TearDown has closed
// the handle.
class XmlExport : public ::testing::Test {
 protected:
  XmlExport() : dir_("xml") {}
  void TearDown() override {
    if (handle_) TVD_Close(handle_);
  }
  // Exports page 1 of the document with the flags; the XML, or "" when the
  // export failed.
  std::string exportXml(const std::string &pdf, int flags, const std::string &name = "out.xml") {
    // A test may export more than once. The old handle is closed before data_ changes, because it
    // was opened over those bytes.
    if (handle_) TVD_Close(handle_);
    data_ = pdf;
    handle_ = openBuffer(data_);
    EXPECT_NE(handle_, 0);
    // The flags hold until this method returns, and the default of 72 dpi makes one point one
    // pixel. The numbers the tests expect for sizes and positions rest on that.
    ExportSettings settings(flags);
    out_ = dir_ / name;
    // A failed export gives an empty string, which is why the callers first assert that the text
    // is not empty.
    if (!TVD_Export(handle_, out_.c_str(), 1, 1, TVD_EXPORT_XML, nullptr, nullptr)) return "";
    std::string xml = readFile(out_);
    EXPECT_TRUE(wellFormedXml(out_)) << xml;
    return xml;
  }
  // Returns the first stretch from one marker up to and including the other. It is empty when
  // either is missing, so a later search in it fails and does not run into another element.
  static std::string between(const std::string &s, const std::string &from, const std::string &to) {
    size_t a = s.find(from);
    if (a == std::string::npos) return "";
    size_t b = s.find(to, a + from.size());
    return b == std::string::npos ? "" : s.substr(a, b + to.size() - a);
  }

  ScratchFolder dir_;
  std::string data_, out_;
  TVD_HANDLE handle_ = 0;
};

TEST_F(XmlExport, HeadSourcePageTextAndFonts) {
  // The second Td moves 40 from the start of the first text. "A&B" is about 24 wide at size 12 and
  // ends near 34, so a gap of some 16 points is left before "<c>" at 50.
  std::string pdf = pageDocument(
      "BT /F1 12 Tf 10 80 Td (A&B) Tj 40 0 Td (<c>) Tj ET "
      "BT /F1 20 Tf 10 40 Td (d) Tj ET",
      200, 100, "", "<< /Title (Say \"hi\" & <go> \xE9) /Author (me) >>");
  std::string xml = exportXml(pdf, xmlExportText | xmlExportFont);
  ASSERT_FALSE(xml.empty());
  // The three bytes of the byte order mark come first, so the XML declaration starts at offset 3.
  // With its line end it takes 40 bytes.
  EXPECT_EQ(xml.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(xml.substr(3, 40), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");
  EXPECT_NE(xml.find("<Document Creator=\"Tavi XML Export\" Version=\"2.00\">\r\n"),
            std::string::npos);
  // Information texts escaped; in UTF-8 the source line is plain ASCII.
  EXPECT_NE(xml.find("\t<Source File=\"\" Title=\"Say &quot;hi&quot; &amp; &lt;go&gt;  \" "
                     "Subject=\"\" Keywords=\"\" Producer=\"\" Author=\"me\" CreationDate=\"\" "
                     "Creator=\"\" ModifyDate=\"\"/>\r\n"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("\t<Page Number=\"1\" Width=\"200\" Height=\"100\" Res=\"72dpi\">\r\n"),
            std::string::npos);
  // Two words on one baseline with a wide gap: one line with one space; the
  // larger font starts a line of its own with a new Font element.
  std::string first = between(xml, "\t\t<Text", "</Text>\r\n");
  EXPECT_NE(first.find("<Font Name=\"Helvetica\" Size=\"12\" Bold=\"false\" Italic=\"false\"/>"
                       "A&amp;B &lt;c&gt;</Text>"),
            std::string::npos)
      << first;
  EXPECT_NE(xml.find("<Font Name=\"Helvetica\" Size=\"20\" Bold=\"false\" Italic=\"false\"/>d"
                     "</Text>\r\n\t</Page>\r\n</Document>"),
            std::string::npos)
      << xml;
  // The closing tag is 11 characters long, so this also proves that no line end follows it.
  EXPECT_EQ(xml.substr(xml.size() - 11), "</Document>");
}

TEST_F(XmlExport, WordByWordWritesEachCharacterAndSpace) {
  // At size 10 "ab" ends near 21 and "c" starts at 40. The gap yields one space that is not in the
  // content stream, and it gets a Char element like the real characters.
  std::string pdf = pageDocument("BT /F1 10 Tf 10 50 Td (ab) Tj 30 0 Td (c) Tj ET", 200, 100);
  // Word by word implies the text; without the font flag no Font element.
  std::string xml = exportXml(pdf, xmlExportWordByWord);
  ASSERT_FALSE(xml.empty());
  EXPECT_EQ(xml.find("<Font"), std::string::npos);
  size_t chars = 0;
  // The step past each match keeps the search from finding the same element again.
  for (size_t at = 0; (at = xml.find("<Char Code=", at)) != std::string::npos; ++at) ++chars;
  EXPECT_EQ(chars, 4u) << xml;  // a, b, the space, c
  EXPECT_NE(xml.find("\r\n\t\t\t<Char Code=\"97\" BBox=\""), std::string::npos);
  std::string space = between(xml, "<Char Code=\"32\"", "</Char>");
  EXPECT_NE(space.find("> </Char>"), std::string::npos) << space;
  EXPECT_NE(xml.find("c</Char>\r\n\t\t\t</Text>\r\n"), std::string::npos) << xml;
}

TEST_F(XmlExport, FontsWithoutTextSitInThePage) {
  // The size change from 10 to 14 must be noticed although no text is written, so the second Font
  // element depends on the text still being followed.
  std::string pdf =
      pageDocument("BT /F1 10 Tf 10 50 Td (ab) Tj /F1 14 Tf 0 -20 Td (c) Tj ET", 200, 100);
  std::string xml = exportXml(pdf, xmlExportFont);
  EXPECT_EQ(xml.find("<Text"), std::string::npos);
  EXPECT_NE(xml.find("Res=\"72dpi\">\r\n<Font Name=\"Helvetica\" Size=\"10\""), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("Size=\"14\""), std::string::npos);
}

// Characters XML cannot carry: controls, a lone surrogate, U+FFFE.
TEST_F(XmlExport, CharactersXmlCannotCarryAreDroppedOrReplaced) {
  PdfWriter w;
  // The map turns the five letters of the page into the cases: A into U+0001, B into a lone
  // surrogate, C into U+FFFE, D into a tab and E into a quotation mark.
  int cmap =
      w.addStream("",
                  "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                  "1 begincodespacerange <00> <FF> endcodespacerange 5 beginbfchar <41> <0001> "
                  "<42> <D800> <43> <FFFE> <44> <0009> <45> <0022> endbfchar endcmap "
                  "CMapName currentdict /CMap defineresource pop end end");
  // The #01 in the name is the PDF form of the byte 1, so a control character reaches the Name
  // attribute of the Font element as well as the text.
  int font =
      w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Hel#01vetica-BoldOblique /ToUnicode " +
            PdfWriter::ref(cmap) + " >>");
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 200 100] /Resources << /Font << /F2 " + PdfWriter::ref(font) +
                  " >> >> /Contents " +
                  PdfWriter::ref(w.addStream("", "BT /F2 10 Tf 10 50 Td (ABCDE) Tj ET")) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::string pdf = w.finish();
  std::string xml = exportXml(pdf, xmlExportWordByWord | xmlExportFont);
  ASSERT_FALSE(xml.empty());
  // The bytes are read as unsigned because a plain char may be signed, and the bytes of UTF-8
  // sequences would then be negative and count as controls.
  for (unsigned char c : xml)
    EXPECT_FALSE(c < 0x20 && c != '\t' && c != '\r' && c != '\n') << static_cast<int>(c);
  // The elements and codes stay; the surrogate becomes U+FFFD.
  EXPECT_NE(xml.find("<Char Code=\"1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("\xEF\xBF\xBD</Char>"), std::string::npos) << xml;
  // 65534 is U+FFFE. Its code stays in the attribute as a number, while the next check makes sure
  // that its three UTF-8 bytes are not written as text.
  EXPECT_NE(xml.find("<Char Code=\"65534\""), std::string::npos);
  EXPECT_EQ(xml.find("\xEF\xBF\xBE"), std::string::npos);
  EXPECT_NE(xml.find("&quot;</Char>"), std::string::npos);
  // Bold and italic follow from the name.
  EXPECT_NE(xml.find("Bold=\"true\" Italic=\"true\""), std::string::npos) << xml;
}

TEST_F(XmlExport, EightBitEncodingWritesTheMapsBytes) {
  std::string pdf = pageDocument("BT /F1 10 Tf 10 50 Td (caf\xE9) Tj ET", 200, 100, "",
                                 "<< /Title (\xE9t\xE9) >>");
  if (handle_) TVD_Close(handle_);
  data_ = pdf;
  handle_ = openBuffer(data_);
  // The export is called directly here because exportXml() leaves the Unicode switch at its
  // default of true. The settings object must live until the export has returned.
  ExportSettings settings(xmlExportText, 72, false);
  out_ = dir_ / "latin.xml";
  ASSERT_EQ(TVD_Export(handle_, out_.c_str(), 1, 1, TVD_EXPORT_XML, nullptr, nullptr), 1);
  std::string xml = readFile(out_);
  EXPECT_EQ(xml.compare(0, 5, "<?xml"), 0);  // no byte order mark
  EXPECT_NE(xml.find("Title=\"\xE9t\xE9\""), std::string::npos) << xml;
  // Helvetica's standard encoding has Oslash at 0xE9.
  EXPECT_NE(xml.find(">caf\xD8</Text>"), std::string::npos) << xml;
}

TEST_F(XmlExport, GraphicsElementsInDeviceSpace) {
  // The first path is stroked and left open, the rectangle is filled by the even-odd rule, and the
  // triangle is closed and used only as a clip, since n ends a path without painting it.
  std::string pdf = pageDocument(
      "1 0 0 RG 4 w 10 10 m 50 10 l 50 30 20 30 10 30 c S "
      "0 0 1 rg 10 10 20 20 re f* 0 0 m 5 5 l 0 5 l h W n",
      200, 100);
  std::string xml = exportXml(pdf, xmlExportGraph);
  ASSERT_FALSE(xml.empty());
  // The crop box clip comes first.
  std::string clip = between(xml, "\t\t<Clip Rule=\"Winding\">\r\n", "\t\t</Clip>\r\n");
  EXPECT_NE(clip.find("<Path Closed=\"true\">"), std::string::npos) << clip;
  EXPECT_LT(xml.find("<Clip"), xml.find("<Stroke")) << xml;
  // Device y runs downwards from the top of the page.
  std::string stroke = between(xml, "\t\t<Stroke", "\t\t</Stroke>\r\n");
  // The page is 100 high, so the start point at y 10 comes out at 90, and the first control point
  // of the curve at y 30 comes out at 70.
  EXPECT_NE(stroke.find("LineWidth=\"4\" Color=\"#ff0000\">\r\n\t\t\t<Path Closed=\"false\">\r\n"
                        "\t\t\t\t<Point Curve=\"false\" x=\"10\" y=\"90\"/>\r\n"),
            std::string::npos)
      << stroke;
  EXPECT_NE(stroke.find("<Point Curve=\"true\" x=\"50\" y=\"70\"/>"), std::string::npos);
  EXPECT_NE(xml.find("\t\t<Fill Rule=\"EvenOdd\" Color=\"#0000ff\">"), std::string::npos);
  // The triangle starts at 0,0 in the page, which is y 100 here. That point tells it from the clip
  // of the page box, which uses the same rule.
  EXPECT_NE(xml.find("\t\t<Clip Rule=\"Winding\">\r\n\t\t\t<Path Closed=\"true\">\r\n"
                     "\t\t\t\t<Point Curve=\"false\" x=\"0\" y=\"100\"/>"),
            std::string::npos);
  // Without the flag no graphics element is written.
  xml = exportXml(pdf, xmlExportText);
  EXPECT_EQ(xml.find("<Clip"), std::string::npos);
  EXPECT_EQ(xml.find("<Stroke"), std::string::npos);
}

// An image XObject /Im1 of the dictionary entries and sample bytes.
std::string imageResource(PdfWriter &w, const std::string &dict, const std::string &samples) {
  // The image is added to the caller's writer, so the reference returned is valid only in the
  // document that this writer finishes.
  return "/XObject << /Im1 " +
         PdfWriter::ref(w.addStream("/Type /XObject /Subtype /Image " + dict, samples)) + " >>";
}

std::string imageDocument(const std::string &dict, const std::string &samples,
                          const std::string &content, double width, double height) {
  PdfWriter w;
  std::string resources = imageResource(w, dict, samples);
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox [0 0 " +
                  std::to_string(width) + " " + std::to_string(height) + "] /Resources << " +
                  resources + " >> /Contents " + PdfWriter::ref(w.addStream("", content)) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

// A folder that cannot be opened gives an empty list, the same as an empty one. The names come in
// the order of the directory, so a test may index them only when it expects a single file.
std::vector<std::string> filesIn(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

TEST_F(XmlExport, EnlargedImageCoversTwoByTwoPixelsPerSample) {
  std::string samples;
  // Each sample differs in all three channels, so a swapped channel or a misplaced sample shows.
  // Sample 7 is red 210, green 45 and blue 70. The casts are needed because a braced list allows
  // no narrowing to char.
  for (int i = 0; i < 8; ++i)
    samples += std::string{static_cast<char>(i * 30), static_cast<char>(255 - i * 30),
                           static_cast<char>(i * 10)};
  // The matrix spreads the 4 x 2 samples over 8 x 4 points, which at 72 dpi is two pixels per
  // sample each way.
  std::string pdf = imageDocument("/Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                  samples, "q 8 0 0 4 0 0 cm /Im1 Do Q", 8, 4);
  std::string xml = exportXml(pdf, xmlExportEmbeddedImage);
  ASSERT_FALSE(xml.empty());
  std::string folder = dir_ / "ElementsOf.document";
  std::vector<std::string> files = filesIn(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].compare(0, 5, "Image"), 0);
  // Right - Left is 7, Bottom - Top 3: HorzRes 4 x 72 / 7, VertRes 2 x 72 / 3.
  EXPECT_NE(xml.find("\t\t<Image Source=\"" + folder + "/" + files[0] +
                     "\" Left=\"0\" Top=\"0\" Right=\"7\" Bottom=\"3\" HorzRes=\"41dpi\" "
                     "VertRes=\"48dpi\"/>\r\n"),
            std::string::npos)
      << xml;
  BmpImage bmp(readFile(folder + "/" + files[0]));
  ASSERT_TRUE(bmp.ok);
  EXPECT_EQ(bmp.width, 8);
  EXPECT_EQ(bmp.height, 4);
  EXPECT_EQ(bmp.bits, 24);
  EXPECT_EQ(bmp.dataOffset, 54u);
  EXPECT_EQ(bmp.fileSize, bmp.bytes);
  // A row of 8 pixels takes 24 bytes, already a multiple of four, so there is no padding. Four
  // rows and the 54 bytes of headers make 150.
  EXPECT_EQ(bmp.bytes, 54u + 24 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      // Halving the pixel position gives the sample. Pixel 5,3 belongs to row 1 and column 2, so
      // sample 6, with red 180, green 75 and blue 60. The file stores blue first, hence p[2] for
      // red.
      int i = (y / 2) * 4 + x / 2;
      const uint8_t *p = bmp.pixel(x, y);
      EXPECT_EQ(p[2], i * 30) << x << "," << y;
      EXPECT_EQ(p[1], 255 - i * 30) << x << "," << y;
      EXPECT_EQ(p[0], i * 10) << x << "," << y;
    }
}

TEST_F(XmlExport, ReducedImageAveragesItsBoxesAndKeepsMaskedOnesWhite) {
  // 4 x 4 grey samples over 2 x 2 pixels; samples of value 0 are masked.
  const unsigned char grid[16] = {0, 0, 0, 100, 0, 200, 100, 100, 40, 40, 0, 0, 40, 40, 0, 0};
  // The length is given because the samples contain zero bytes, at which a plain C string would
  // end.
  std::string samples(reinterpret_cast<const char *>(grid), 16);
  std::string pdf =
      imageDocument("/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 0]",
                    samples, "q 2 0 0 2 0 0 cm /Im1 Do Q", 2, 2);
  std::string xml = exportXml(pdf, xmlExportEmbeddedImage);
  std::vector<std::string> files = filesIn(dir_ / "ElementsOf.document");
  ASSERT_EQ(files.size(), 1u) << xml;
  BmpImage bmp(readFile(dir_ / "ElementsOf.document/" + files[0]));
  ASSERT_TRUE(bmp.ok);
  ASSERT_EQ(bmp.width, 2);
  // Top left: three of four masked, left white.  Top right: one masked,
  // the mean of all four.  Bottom left: none masked.  Bottom right: all.
  EXPECT_EQ(bmp.pixel(0, 0)[0], 255);
  // The box holds 0, 100, 100 and 100. The masked 0 still counts in the mean, so the result is 300
  // / 4 = 75 and not 100.
  EXPECT_NEAR(bmp.pixel(1, 0)[0], 75, 1);
  // The channels of a grey pixel are equal, so these checks may each look at a different one.
  EXPECT_NEAR(bmp.pixel(0, 1)[1], 40, 1);
  EXPECT_EQ(bmp.pixel(1, 1)[2], 255);
}

TEST_F(XmlExport, ImageMaskBlendsTheFillColourByCoverage) {
  // Samples 0 1: half the box is painted in 50 % grey over white.
  std::string pdf = imageDocument("/Width 2 /Height 1 /ImageMask true", std::string(1, '\x40'),
                                  "0.5 g q 1 0 0 1 0 0 cm /Im1 Do Q", 1, 1);
  std::string xml = exportXml(pdf, xmlExportEmbeddedImage);
  EXPECT_NE(xml.find("Left=\"0\" Top=\"0\" Right=\"0\" Bottom=\"0\"/>"), std::string::npos) << xml;
  // With Left equal to Right the width is 0, and the resolution, which is divided by that width,
  // is left out.
  EXPECT_EQ(xml.find("HorzRes"), std::string::npos);
  std::vector<std::string> files = filesIn(dir_ / "ElementsOf.document");
  ASSERT_EQ(files.size(), 1u);
  BmpImage bmp(readFile(dir_ / "ElementsOf.document/" + files[0]));
  ASSERT_TRUE(bmp.ok);
  // Half of 255 plus half of 127.5 is 191.25, which is stored as 191 in all three channels.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bmp.pixel(0, 0)[k], 191);
}

TEST_F(XmlExport, HugeOrCollapsedImageBoxes) {
  // The first box would need a bitmap of a billion pixels each way, and the second has no area at
  // all. Neither may make the export fail.
  std::string pdf = imageDocument(
      "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", "abcd",
      "q 1000000000 0 0 1000000000 0 0 cm /Im1 Do Q q 0 0 0 0 5 5 cm /Im1 Do Q", 100, 100);
  std::string xml = exportXml(pdf, xmlExportEmbeddedImage);
  ASSERT_FALSE(xml.empty());
  // The huge box gets its element but no file; the collapsed one nothing.
  size_t images = 0;
  for (size_t at = 0; (at = xml.find("<Image ", at)) != std::string::npos; ++at) ++images;
  EXPECT_EQ(images, 1u) << xml;
  EXPECT_TRUE(filesIn(dir_ / "ElementsOf.document").empty())
      << filesIn(dir_ / "ElementsOf.document").size();
}

TEST_F(XmlExport, EmbeddedFontProgramsStayInsideTheFolderAndAreWrittenOnce) {
  PdfWriter w;
  // The bytes are no valid font on purpose. The export has to copy the stream as it is, so the
  // file must equal this text exactly.
  std::string program = "not a real font program";
  int file = w.addStream("", program);
  // #2F is a slash inside a PDF name, so the font is called "../../escape/Evil". The file takes
  // its name from this entry and not from the harmless BaseFont.
  std::string descriptor =
      "<< /Type /FontDescriptor /FontName /..#2F..#2Fescape#2FEvil /Flags 32 "
      "/FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 "
      "/CapHeight 700 /StemV 80 /FontFile2 " +
      PdfWriter::ref(file) + " >>";
  int font = w.add(
      "<< /Type /Font /Subtype /TrueType /BaseFont /Evil /FirstChar 65 /LastChar 65 "
      "/Widths [500] /FontDescriptor " +
      PdfWriter::ref(w.add(descriptor)) + " >>");
  int page = w.reserve();
  int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                  " /MediaBox [0 0 100 100] /Resources << /Font << /F1 " + PdfWriter::ref(font) +
                  " >> >> /Contents " +
                  PdfWriter::ref(w.addStream("", "BT /F1 10 Tf 10 10 Td (A) Tj ET")) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  std::string pdf = w.finish();

  ASSERT_FALSE(exportXml(pdf, xmlExportText | xmlExportEmbeddedFont).empty());
  std::string folder = dir_ / "ElementsOf.document";
  std::vector<std::string> files = filesIn(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], ".._.._escape_Evil.ttf");
  EXPECT_EQ(readFile(folder + "/" + files[0]), program);
  struct stat st;
  // Two steps up from the side folder lead to the parent of the scratch folder, which is where a
  // followed name would have put "escape".
  EXPECT_NE(stat((dir_.path() + "/../escape").c_str(), &st), 0);
  // A second export into the same folder leaves the file as it is.
  FILE *f = fopen((folder + "/" + files[0]).c_str(), "wb");
  // The text differs from the font program, so a second export that wrote the file again would be
  // seen.
  ASSERT_NE(f, nullptr);
  fputs("kept", f);
  fclose(f);
  ASSERT_FALSE(exportXml(pdf, xmlExportText | xmlExportEmbeddedFont).empty());
  EXPECT_EQ(readFile(folder + "/" + files[0]), "kept");
}

TEST_F(XmlExport, SideFolderIsNamedAfterTheDocumentFile) {
  std::string pdf = pageDocument("BT /F1 10 Tf 10 50 Td (x) Tj ET", 100, 100);
  std::string path = dir_ / "report.final.pdf";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(pdf.data(), 1, pdf.size(), f);
  fclose(f);
  // The document is opened by its path here, because one opened from memory has no file name and
  // its side folder is called "document".
  TVD_HANDLE h = TVD_Open(path.c_str(), nullptr, nullptr);
  ASSERT_NE(h, 0);
  // The output gets a folder of its own, apart from that of the document. This shows that the side
  // folder is placed by the output and only named after the document.
  mkdir((dir_ / "out").c_str(), 0755);
  ExportSettings settings(xmlExportText | xmlExportEmbeddedImage);
  std::string out = dir_ / "out/doc.xml";
  ASSERT_EQ(TVD_Export(h, out.c_str(), 1, 1, TVD_EXPORT_XML, nullptr, nullptr), 1);
  TVD_Close(h);
  struct stat st;
  // The page has no image, so the folder must be made because of the flag alone.
  EXPECT_EQ(stat((dir_ / "out/ElementsOf.report.final").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_NE(readFile(out).find("File=\"" + path + "\""), std::string::npos);
}

// The values sit on both sides of each change of length: 7f and 80, 7ff and 800, ffff and 10000.
// Surrogates turn into U+FFFD, U+FFFF is encoded as it stands, and a value above 10ffff gives no
// bytes.
TEST(XmlHelpers, Utf8Forms) {
  const struct {
    uint32_t u;
    std::string bytes;
  } cases[] = {
      {0x41, "A"},
      {0x7f, "\x7f"},
      {0x80, "\xC2\x80"},
      {0x7ff, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xd800, "\xEF\xBF\xBD"},
      {0xdfff, "\xEF\xBF\xBD"},
      {0xffff, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10ffff, "\xF4\x8F\xBF\xBF"},
      {0x110000, ""},
  };
  for (const auto &c : cases) {
    char buf[8];
    int n = XmlOutputDev::encodeUtf8(c.u, buf, sizeof(buf));
    // The string is built from the returned length, so a result of 0 compares equal to the empty
    // entry.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.bytes) << std::hex << c.u;
  }
  char small[2];
  // U+0800 needs three bytes. With room for two the result is 0, so a sequence is never reported
  // cut short.
  EXPECT_EQ(XmlOutputDev::encodeUtf8(0x800, small, 2), 0);
}

TEST(XmlHelpers, AttributesAndNumbers) {
  // The second argument limits the result to ASCII and the third says that the input is UTF-8. A
  // control character becomes a space, while the five markup characters become entities.
  EXPECT_EQ(XmlOutputDev::escapeAttribute("a\"&'<>\x01z", false, true),
            "a&quot;&amp;&apos;&lt;&gt; z");
  // Valid UTF-8 stays, a stray byte becomes a space; ASCII-only replaces all.
  EXPECT_EQ(XmlOutputDev::escapeAttribute("\xC3\xA9\xFF", false, true), "\xC3\xA9 ");
  // Each byte is replaced on its own, so the two bytes of one character leave two spaces.
  EXPECT_EQ(XmlOutputDev::escapeAttribute("\xC3\xA9", true, false), "  ");
  EXPECT_EQ(XmlOutputDev::escapeAttribute("\xE9", false, false), "\xE9");
  // Halves round away from zero, so 10.5 gives 11 and -10.5 gives -11. A small negative value
  // gives "0" without a sign, and so does the infinite product at the end.
  const struct {
    double v;
    const char *text;
  } numbers[] = {{10.5, "11"}, {-10.5, "-11"}, {2.5, "3"},
                 {-0.2, "0"},  {0.49, "0"},    {1e300 * 1e300, "0"}};
  for (const auto &n : numbers) EXPECT_EQ(XmlOutputDev::rounded(n.v), n.text) << n.v;
}

TEST(XmlHelpers, FontStyles) {
  GString bold("Arial-BoldMT"), medium("Frutiger-Medium"), oblique("Helvetica-Oblique"),
      plain("Times");
  // Bold or Medium in the name sets bold to 1, and Oblique sets italic. Values passed in as
  // nonzero are kept unchanged, so the last case expects 0x40000 and 0x40 and not 1.
  const struct {
    GString *name;
    int bold, italic;
    int expectBold, expectItalic;
  } cases[] = {{&bold, 0, 0, 1, 0},
               {&medium, 0, 0, 1, 0},
               {&oblique, 0, 0, 0, 1},
               {&plain, 0, 0, 0, 0},
               {&plain, 0x40000, 0x40, 0x40000, 0x40}};
  for (const auto &c : cases) {
    XmlFontStyle s;
    s.set(c.name, 10, c.bold, c.italic);
    EXPECT_EQ(s.bold, c.expectBold) << c.name->getCString();
    EXPECT_EQ(s.italic, c.expectItalic) << c.name->getCString();
  }
  // A style that was never set differs from one that was, so the first font met counts as a
  // change. After that a half point in size or another name is enough.
  XmlFontStyle a, b, none;
  a.set(&plain, 10, 0, 0);
  b.set(&plain, 10, 0, 0);
  EXPECT_FALSE(a.differs(b));
  EXPECT_TRUE(a.differs(none));
  b.set(&plain, 10.5, 0, 0);
  EXPECT_TRUE(a.differs(b));
  b.set(&bold, 10, 0, 0);
  EXPECT_TRUE(a.differs(b));
}

}  // namespace
