// The BMP export: one file per page beside the output name, its header
// fields and rows, truncation of older files, write failures, and pixels
// equal to the page bitmap of the same resolution.
#include "export/BmpOutputDev.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ExportTestSupport.h"
#include "export/BmpHeader.h"
#include "platform/gdi/WinGdi.h"
#include "support/PdfWriter.h"

namespace {

// Opens a two-page document for each test and exports it into a scratch folder. data_ is a member
// so that the bytes outlive the handle opened on them.
class BmpExport : public ::testing::Test {
 protected:
  BmpExport() : dir_("bmp") {}
  void SetUp() override {
    // Page 1 a red square on a 595 x 842 page, page 2 a smaller one.
    data_ =
        PdfWriter::simpleDocument({"1 0 0 rg 10 20 30 40 re f", "0 0 1 rg 0 0 5 5 re f"}, 595, 842);
    handle_ = openBuffer(data_);
    ASSERT_NE(handle_, 0);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there is no handle to close.
    if (handle_) TVD_Close(handle_);
  }
  int exportBmp(const std::string &out, int first, int last, int dpi = 72) {
    // The settings are not passed to the export call, so the object has to be alive while it runs.
    ExportSettings settings(5, dpi);  // the default flags
    return TVD_Export(handle_, out.c_str(), first, last, TVD_EXPORT_BMP, nullptr, nullptr);
  }

  ScratchFolder dir_;
  std::string data_;
  TVD_HANDLE handle_ = 0;
};

TEST_F(BmpExport, OneFilePerPageWithTheHeaderFields) {
  ASSERT_EQ(exportBmp(dir_ / "scan.bmp", 1, 2), 1);
  BmpImage bmp(readFile(dir_ / "scan_1.bmp"));
  ASSERT_TRUE(bmp.ok);
  EXPECT_EQ(bmp.width, 595);
  EXPECT_EQ(bmp.height, 842);
  // 595 pixels of 3 bytes are 1785, padded to the next multiple of 4. At 72 dpi a point is one
  // pixel.
  EXPECT_EQ(bmp.rowSize(), 1788u);
  EXPECT_EQ(bmp.imageSize, 1788u * 842);
  EXPECT_EQ(bmp.fileSize, 54u + 1788 * 842);
  EXPECT_EQ(bmp.bytes, bmp.fileSize);
  EXPECT_EQ(bmp.dataOffset, 54u);
  EXPECT_EQ(bmp.headerSize, 40u);
  EXPECT_EQ(bmp.planes, 1);
  EXPECT_EQ(bmp.bits, 24);
  // The red square 10..40 x 20..60 in points, rows from the top of the page.
  const uint8_t *inside = bmp.pixel(20, 842 - 30);
  // The bytes of a pixel are blue, green, red, so pure red is 0, 0, 255.
  EXPECT_EQ(inside[0], 0);
  EXPECT_EQ(inside[1], 0);
  EXPECT_EQ(inside[2], 255);
  // Blank paper is white, so its blue byte is 255 where the square has 0.
  EXPECT_EQ(bmp.pixel(20, 10)[0], 255);
  BmpImage second(readFile(dir_ / "scan_2.bmp"));
  ASSERT_TRUE(second.ok);
  // The blue square sits at the page origin, so it reaches the last row, 841, counted from the
  // top. The red byte of 0 tells it from white paper.
  EXPECT_EQ(second.pixel(2, 841)[0], 255);
  EXPECT_EQ(second.pixel(2, 841)[2], 0);
}

TEST_F(BmpExport, PixelsEqualThePageBitmap) {
  // Both sides use 50 dpi; another resolution would change the size before any pixel could be
  // compared.
  ASSERT_EQ(exportBmp(dir_ / "p.bmp", 1, 1, 50), 1);
  BmpImage bmp(readFile(dir_ / "p_1.bmp"));
  ASSERT_TRUE(bmp.ok);
  HBITMAP bm = TVD_GetPageBitmap(handle_, nullptr, 1, 0, 50);
  ASSERT_NE(bm, nullptr);
  BITMAP rec;
  ASSERT_EQ(GetObjectA(bm, sizeof(rec), &rec), static_cast<int>(sizeof(rec)));
  ASSERT_EQ(rec.bmWidth, bmp.width);
  ASSERT_EQ(rec.bmHeight, bmp.height);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = rec.bmWidth;
  info.bmiHeader.biHeight = rec.bmHeight;  // bottom-up, as the file
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  // Rows of a 24-bit bitmap are padded to 4 bytes by GetDIBits just as in the file, so the two
  // buffers can be compared byte by byte, padding included.
  std::vector<uint8_t> px(bmp.rowSize() * static_cast<size_t>(rec.bmHeight));
  EXPECT_EQ(GetDIBits(nullptr, bm, 0, rec.bmHeight, px.data(), &info, DIB_RGB_COLORS),
            rec.bmHeight);
  TVD_ReleasePageBitmap(bm);
  size_t diff = 0, first = 0;
  // Counts each differing byte, but keeps the offset of the first alone: diff++ yields 0 just
  // once. Rows run bottom-up, so the reported row is counted from the bottom of the page.
  for (size_t i = 0; i < px.size() && i < bmp.data.size(); ++i)
    if (px[i] != bmp.data[i] && !diff++) first = i;
  EXPECT_EQ(diff, 0u) << "first at row " << first / bmp.rowSize() << " byte "
                      << first % bmp.rowSize();
}

TEST_F(BmpExport, NamesAndOlderFiles) {
  mkdir((dir_ / "my.dir").c_str(), 0755);
  // No point in the last component: the whole name; a stale longer file is
  // cut to the new size.
  std::string stale(2 * (54 + 1788 * 842), 'x');
  // Twice the size of the real output, so a write that did not truncate would leave a tail behind.
  FILE *f = fopen((dir_ / "my.dir/out_1.bmp").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(stale.data(), 1, stale.size(), f);
  fclose(f);
  ASSERT_EQ(exportBmp(dir_ / "my.dir/out", 1, 1), 1);
  EXPECT_EQ(readFile(dir_ / "my.dir/out_1.bmp").size(), 54u + 1788 * 842);
  struct stat st;
  // This name would appear if the point in the folder name were taken for the start of an
  // extension.
  EXPECT_NE(stat((dir_ / "my_1.bmp").c_str(), &st), 0);
}

TEST_F(BmpExport, SkippedPagesAndFailures) {
  // A result of 0 skips the page. The export still succeeds, and the files keep their page
  // numbers, so page 2 becomes e_2.bmp.
  auto evenOnly = [](int page, void *) -> int { return page % 2 == 0; };
  {
    ExportSettings settings(5);
    ASSERT_EQ(
        TVD_Export(handle_, (dir_ / "e.bmp").c_str(), 1, 2, TVD_EXPORT_BMP, evenOnly, nullptr), 1);
  }
  struct stat st;
  EXPECT_NE(stat((dir_ / "e_1.bmp").c_str(), &st), 0);
  EXPECT_EQ(stat((dir_ / "e_2.bmp").c_str(), &st), 0);
  // A page file that cannot be made, or a full disc, is reported.
  EXPECT_EQ(exportBmp(dir_ / "missing/out.bmp", 1, 2), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_EXPORT_DEVICE2));
  mkdir((dir_ / "full").c_str(), 0755);
  // Opening /dev/full works but writing to it fails for lack of space. The link bears the name of
  // page 1, so that page alone fails.
  ASSERT_EQ(symlink("/dev/full", (dir_ / "full/x_1.bmp").c_str()), 0);
  EXPECT_EQ(exportBmp(dir_ / "full/x.bmp", 1, 2), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_EXPORT_DEVICE2));
  // The second page was still written.
  EXPECT_EQ(stat((dir_ / "full/x_2.bmp").c_str(), &st), 0);
}

// 14400 points at 7200 dpi are 1440000 pixels a side, about 6.2e12 bytes of pixels, while the size
// fields of a BMP have 32 bits. The export must fail without leaving a file.
TEST(BmpPages, APageTooLargeForABitmapIsAFailure) {
  std::string pdf = PdfWriter::simpleDocument({"0 0 1 rg 0 0 5 5 re f"}, 14400, 14400);
  TVD_HANDLE h = openBuffer(pdf);
  ASSERT_NE(h, 0);
  ScratchFolder dir("bmp-large");
  {
    ExportSettings settings(5, 7200);
    EXPECT_EQ(TVD_Export(h, (dir / "big.bmp").c_str(), 1, 1, TVD_EXPORT_BMP, nullptr, nullptr), 0);
  }
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_EXPORT_DEVICE2));
  struct stat st;
  EXPECT_NE(stat((dir / "big_1.bmp").c_str(), &st), 0);
  TVD_Close(h);
}

// Rows are padded to 4 bytes: one pixel takes 3 bytes and becomes 4, while four pixels fill 12
// exactly.
TEST(BmpHeaderLayout, SizesAndLimits) {
  EXPECT_EQ(BmpHeader::rowSize(1), 4);
  EXPECT_EQ(BmpHeader::rowSize(595), 1788);
  EXPECT_EQ(BmpHeader::rowSize(4), 12);
  uint8_t header[BmpHeader::kSize];
  // 3e10 bytes do not fit in 32 bits. The factor is widened to int64_t first, since the product
  // would overflow an int.
  EXPECT_FALSE(BmpHeader::fill(header, 100000, 100000, int64_t{300000} * 100000, 0));
  // A row of 3 pixels is 9 bytes, padded to 12; two rows make 24, and with the 54 header bytes the
  // file size is 78.
  ASSERT_TRUE(BmpHeader::fill(header, 3, 2, 24, 0));
  // The length is given because the header contains zero bytes, which would end a C string early.
  BmpImage bmp(std::string(reinterpret_cast<char *>(header), sizeof(header)));
  EXPECT_EQ(bmp.fileSize, 78u);
  EXPECT_EQ(bmp.imageSize, 0u);
  EXPECT_EQ(bmp.width, 3);
  EXPECT_EQ(bmp.height, 2);
}

}  // namespace
