// "tavi render" run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Fixtures.h"
#include "support/HostRunner.h"
#include "support/PdfWriter.h"

namespace {

// Runs the built program with command lines, then checks its exit status, its messages and the
// image bytes it leaves behind. The fixture gives a test its own folder with a one-page document;
// the test renders from there and reads the result back with the byte helpers here, big-endian for
// PNG and little-endian for BMP. PNG rows are unpacked by a small decoder of their own, so that
// their pixels can be compared with the uncompressed formats. Exit status 2 stands for refused
// arguments and 1 for work that failed.
uint32_t be32(const std::string &s, size_t at) {
  return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 |
         (uint32_t)(uint8_t)s[at + 2] << 8 | (uint8_t)s[at + 3];
}
uint32_t le32(const std::string &s, size_t at) {
  return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 |
         (uint32_t)(uint8_t)s[at + 2] << 16 | (uint32_t)(uint8_t)s[at + 3] << 24;
}

// The pixels of a PNG of 8-bit RGB rows, top-down, as red, green, blue;
// empty when it is no such PNG.
std::string pngPixels(const std::string &png, uint32_t *width, uint32_t *height) {
  // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so the fixed offsets read below
  // (16, 20, 24 and 25) lie inside the string.
  if (png.size() < 33 || png.compare(1, 3, "PNG") != 0) return "";
  *width = be32(png, 16);
  *height = be32(png, 20);
  if (png[24] != 8 || png[25] != 2) return "";
  // The IDAT chunks together hold one zlib stream that may be cut anywhere, so their data is
  // joined before it is inflated.
  std::string compressed;
  for (size_t at = 8; at + 8 <= png.size();) {
    uint32_t length = be32(png, at);
    if (png.compare(at + 4, 4, "IDAT") == 0) compressed += png.substr(at + 8, length);
    // Length, type and CRC take 12 bytes around the data. The step is therefore at least 12, and
    // the loop ends even over empty chunks.
    at += 12 + static_cast<size_t>(length);
  }
  const size_t stride = static_cast<size_t>(*width) * 3;
  // Each row is preceded by one filter byte: 61 x 100 pixels give (183 + 1) * 100 = 18400 bytes.
  std::string filtered((stride + 1) * *height, '\0');
  // uncompress takes the room available in size and returns the bytes written there. A longer
  // stream fails, and a shorter one is caught by comparing the sizes.
  uLongf size = filtered.size();
  if (uncompress(reinterpret_cast<Bytef *>(filtered.data()), &size,
                 reinterpret_cast<const Bytef *>(compressed.data()), compressed.size()) != Z_OK ||
      size != filtered.size())
    return "";
  std::string out(stride * *height, '\0');
  // Reads bytes already rebuilt in out, not the filtered ones, because the filters predict from
  // final values. The cast keeps values above 127 from turning negative.
  auto at = [&](size_t y, size_t i) -> int { return static_cast<uint8_t>(out[y * stride + i]); };
  for (size_t y = 0; y < *height; ++y) {
    int filter = static_cast<uint8_t>(filtered[y * (stride + 1)]);
    for (size_t i = 0; i < stride; ++i) {
      int raw = static_cast<uint8_t>(filtered[y * (stride + 1) + 1 + i]);
      // The left neighbour is the same colour of the previous pixel, three bytes back. Neighbours
      // outside the image count as 0.
      int a = i >= 3 ? at(y, i - 3) : 0, b = y > 0 ? at(y - 1, i) : 0;
      int c = i >= 3 && y > 0 ? at(y - 1, i - 3) : 0;
      // Paeth picks whichever of left, above and upper left is nearest to a + b - c, with ties
      // going to a, then b. With a = 10, b = 20 and c = 15, p is 15 and c is chosen.
      int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
      int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      int predicted = filter == 1   ? a
                      : filter == 2 ? b
                      : filter == 3 ? (a + b) / 2
                      : filter == 4 ? paeth
                                    : 0;
      // The sum is kept modulo 256, as PNG filtering requires: 250 + 10 is stored as 4.
      out[y * stride + i] = static_cast<char>(raw + predicted);
    }
  }
  return out;
}

class HostRender : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(hostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the tavi program is not built";
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/tavi-render-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::ofstream(dir + "/doc.pdf", std::ios::binary)
        << PdfWriter::simpleDocument({"1 0 0 rg 10 10 100 50 re f"}, 200, 100);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when dir is still empty and there is nothing to
    // remove.
    if (!dir.empty()) system(("rm -rf " + dir).c_str());
  }
  std::string dir;
};

TEST_F(HostRender, PngAndBmpByExtension) {
  // 200 x 100 pt at 144 dpi doubles to 400 x 200 pixels.
  ASSERT_EQ(runHost("render " + dir + "/doc.pdf 1 " + dir + "/p.png --dpi 144"), 0);
  std::string png = readFile(dir + "/p.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(be32(png, 16), 400u);  // IHDR width and height
  EXPECT_EQ(be32(png, 20), 200u);

  ASSERT_EQ(runHost("render " + dir + "/doc.pdf 1 " + dir + "/p.bmp --rotate 90"), 0);
  std::string bmp = readFile(dir + "/p.bmp");
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // The quarter turn swaps the sides, and without --dpi a point becomes one pixel. Rows of 100 * 3
  // = 300 bytes are already a multiple of four, so the size below has no padding.
  EXPECT_EQ(le32(bmp, 18), 100u);
  EXPECT_EQ(le32(bmp, 22), 200u);
  EXPECT_EQ(bmp.size(), 54u + 300u * 200u);
}

TEST_F(HostRender, PageRangesAndFormats) {
  // Three pages of different widths, rendered in one call.
  std::ofstream(dir + "/three.pdf", std::ios::binary)
      << PdfWriter::simpleDocument({"0 g 0 0 10 10 re f", "", ""}, 100, 50);
  ASSERT_EQ(runHost("render " + dir + "/three.pdf " + dir + "/out-%03d.ppm --pages 1,3"), 0);
  std::string p1 = readFile(dir + "/out-001.ppm"), p3 = readFile(dir + "/out-003.ppm");
  const std::string head = "P6\n100 50\n255\n";
  EXPECT_EQ(p1.compare(0, head.size(), head), 0);
  EXPECT_EQ(p1.size(), head.size() + 100 * 50 * 3);
  EXPECT_FALSE(p3.empty());
  EXPECT_TRUE(readFile(dir + "/out-002.ppm").empty());
  // The filled square sits at the bottom left: black there, white above.
  EXPECT_EQ(p1.substr(head.size() + (49 * 100) * 3, 3), std::string(3, '\0'));
  EXPECT_EQ(p1.substr(head.size(), 3), std::string(3, '\xff'));

  // Options are also accepted as --name=value. At 36 dpi the 100 x 50 pt page halves to 50 x 25.
  ASSERT_EQ(runHost("render " + dir + "/three.pdf " + dir + "/all%d.pam --pages=all --dpi=36"), 0);
  std::string pam = readFile(dir + "/all2.pam");
  const std::string pamHead = "P7\nWIDTH 50\nHEIGHT 25\nDEPTH 3\n";
  EXPECT_EQ(pam.compare(0, pamHead.size(), pamHead), 0) << pam.substr(0, 40);

  // Standard output, and --format over the extension.
  std::string out;
  ASSERT_EQ(runHost("render " + dir + "/doc.pdf - --format bmp", &out), 0);
  EXPECT_EQ(out.substr(0, 2), "BM");
  ASSERT_EQ(runHost("render " + dir + "/doc.pdf -", &out), 0);
  EXPECT_EQ(out.substr(1, 3), "PNG");
  // The PNG records the resolution: 144 dpi is 5669 pixels a metre.
  ASSERT_EQ(runHost("render " + dir + "/doc.pdf - --dpi 144", &out), 0);
  size_t phys = out.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  // The horizontal resolution follows the four letters of the chunk type; 144 / 0.0254 is 5669.3,
  // stored as 5669.
  EXPECT_EQ(be32(out, phys + 4), 5669u);
}

// Every format holds the same pixels in its own row order and layout, over
// a page of many rows and a width whose BMP rows need padding.
TEST_F(HostRender, EveryFormatHoldsTheSamePixels) {
  // PDF counts y from the bottom and the image from the top, so the green band at 40 to 47 pt
  // fills rows 53 to 59. The black strip is painted last and covers the left ends of the bands.
  std::ofstream(dir + "/stripes.pdf", std::ios::binary) << PdfWriter::simpleDocument(
      {"1 0 0 rg 0 0 61 10 re f 0 1 0 rg 0 40 61 7 re f 0 0 1 rg 0 90 61 10 re f "
       "0 g 0 0 5 100 re f"},
      61, 100);
  for (const char *ext : {"ppm", "pam", "bmp", "png"})
    ASSERT_EQ(runHost("render " + dir + "/stripes.pdf 1 " + dir + "/s." + ext), 0) << ext;
  const uint32_t w = 61, h = 100;
  const std::string ppmHead = "P6\n61 100\n255\n";
  std::string ppm = readFile(dir + "/s.ppm");
  ASSERT_EQ(ppm.size(), ppmHead.size() + w * h * 3);
  ASSERT_EQ(ppm.compare(0, ppmHead.size(), ppmHead), 0);
  const std::string rgb = ppm.substr(ppmHead.size());
  auto pixel = [&](uint32_t x, uint32_t y) { return rgb.substr((y * w + x) * 3, 3); };
  // The length is given because the literal would otherwise end at its first zero byte.
  EXPECT_EQ(pixel(30, 0), std::string("\0\0\xff", 3));   // blue at the top
  EXPECT_EQ(pixel(30, 55), std::string("\0\xff\0", 3));  // green in the middle
  EXPECT_EQ(pixel(30, 99), std::string("\xff\0\0", 3));  // red at the bottom
  EXPECT_EQ(pixel(30, 30), std::string(3, '\xff'));
  EXPECT_EQ(pixel(2, 30), std::string(3, '\0'));  // the black left edge

  std::string pam = readFile(dir + "/s.pam");
  size_t end = pam.find("ENDHDR\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(pam.substr(end + 7), rgb);

  std::string bmp = readFile(dir + "/s.bmp");
  // Rows are rounded up to a multiple of four: 61 * 3 = 183 becomes 184.
  const uint32_t rowBytes = (w * 3 + 3) & ~3u;
  ASSERT_EQ(bmp.size(), 54 + rowBytes * h);
  std::string fromBmp;
  for (uint32_t y = 0; y < h; ++y) {
    const char *row = bmp.data() + 54 + (h - 1 - y) * rowBytes;  // bottom-up
    // BMP stores blue, green, red, so the bytes are swapped back, and the padding byte is never
    // copied.
    for (uint32_t x = 0; x < w; ++x) fromBmp += {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
  }
  EXPECT_EQ(fromBmp, rgb);

  uint32_t pngW = 0, pngH = 0;
  std::string fromPng = pngPixels(readFile(dir + "/s.png"), &pngW, &pngH);
  EXPECT_EQ(pngW, w);
  EXPECT_EQ(pngH, h);
  EXPECT_EQ(fromPng, rgb);
}

TEST_F(HostRender, BadArguments) {
  std::string out;
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf 2 " + dir + "/p.png"), 2);
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf x " + dir + "/p.png"), 2);
  for (const char *bad : {"--dpi 0", "--dpi -5", "--dpi nan", "--dpi inf", "--rotate 45",
                          "--rotate x", "--pages 0", "--pages 2", "--pages 1-x", "--format gif"}) {
    EXPECT_EQ(runHost("render " + dir + "/doc.pdf " + dir + "/p.png " + bad, &out, true), 2) << bad;
    EXPECT_NE(out.find("tavi render: "), std::string::npos) << bad << ": " << out;
  }
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf " + dir + "/p.gif"), 2);  // unknown extension
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf " + dir + "/p"), 2);
  // Must come before the next call, which succeeds and writes p.png.
  EXPECT_TRUE(readFile(dir + "/p.png").empty());
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf 1 " + dir + "/p.png --rotate -90"), 0);
  EXPECT_EQ(runHost("render " + dir + "/doc.pdf 1 " + dir + "/no/such/p.png"), 1);
  EXPECT_EQ(runHost("render " + dir + "/missing.pdf 1 " + dir + "/p.png"), 1);
}

// Work that cannot be done exits 1, with the cause: a resolution that gives a
// page under a pixel or over the bitmap budget (a 14400 pt page is too large
// above 60 dpi), and a document without pages.  Nothing is written.
TEST_F(HostRender, PagesThatCannotBeRenderedExitOne) {
  std::ofstream(dir + "/huge.pdf", std::ios::binary)
      << PdfWriter::simpleDocument({"0 0 1 rg 10 10 50 50 re f"}, 14400, 14400);
  // The file has no cross-reference table, so its objects have to be found by scanning; the
  // failure expected is the empty page list, not a file that cannot be opened.
  std::string zero =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
      "trailer << /Root 1 0 R >>\n%%EOF\n";
  std::ofstream(dir + "/zero.pdf", std::ios::binary) << zero;
  struct Case {
    const char *file, *options, *cause;
  } cases[] = {{"doc.pdf", "--dpi 1e-30", "smaller than a pixel"},
               {"doc.pdf", "--dpi 0.1", "smaller than a pixel"},
               {"doc.pdf", "--dpi 3000000", "too large to render"},
               {"doc.pdf", "--dpi 3e38", "too large to render"},
               {"huge.pdf", "--dpi 62", "too large to render"},
               {"zero.pdf", "", "has no pages"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.options);
    std::string out;
    EXPECT_EQ(
        runHost("render " + dir + "/" + c.file + " " + dir + "/p.png " + c.options, &out, true), 1);
    EXPECT_NE(out.find(c.cause), std::string::npos) << out;
    EXPECT_TRUE(readFile(dir + "/p.png").empty());
  }
  for (const char *command : {"text", "ps", "fonts"}) {
    std::string out;
    // Of these commands, ps is the one given an output file.
    std::string outFile = std::string(command) == "ps" ? " " + dir + "/z.ps" : "";
    EXPECT_EQ(runHost(std::string(command) + " " + dir + "/zero.pdf" + outFile, &out, true), 1)
        << command << ": " << out;
  }
}

}  // namespace
