// TVD_GetPageBitmap and TVD_ReleasePageBitmap as a host calls them.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "platform/gdi/WinGdi.h"
#include "support/PdfWriter.h"
#include "tavi.h"
#include "viewer/CancelRequest.h"

namespace {

class PageBitmap : public ::testing::Test {
 protected:
  void SetUp() override {
    data = PdfWriter::simpleDocument({"0 0 1 rg 10 10 50 50 re f", ""}, 200, 100);
    handle = TVD_OpenBuf(data.data(), (int)data.size(), nullptr, nullptr);
    ASSERT_NE(handle, 0);
  }
  void TearDown() override { TVD_Close(handle); }
  std::string data;
  TVD_HANDLE handle = 0;
};

TEST_F(PageBitmap, PageSizeAtTheResolution) {
  HBITMAP bm = TVD_GetPageBitmap(handle, nullptr, 1, 0, 144);
  ASSERT_NE(bm, nullptr);
  BITMAP rec;
  ASSERT_EQ(GetObjectA(bm, sizeof(rec), &rec), (int)sizeof(rec));
  EXPECT_EQ(rec.bmWidth, 400);
  EXPECT_EQ(rec.bmHeight, 200);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 400;
  info.bmiHeader.biHeight = -200;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  std::vector<uint8_t> px((size_t)rec.bmWidthBytes * 200);
  EXPECT_EQ(GetDIBits(nullptr, bm, 0, 200, px.data(), &info, DIB_RGB_COLORS), 200);
  EXPECT_EQ(px[0], 255);  // white paper in the top-left corner
  // The blue rectangle 10..60 x 10..60 in points, rows counted from the top.
  const uint8_t *inside = px.data() + (size_t)(200 - 60) * rec.bmWidthBytes + 60 * 3;
  EXPECT_EQ(inside[0], 255);
  EXPECT_EQ(inside[1], 0);
  EXPECT_EQ(inside[2], 0);
  EXPECT_EQ(TVD_ReleasePageBitmap(bm), 1);
  EXPECT_EQ(TVD_ReleasePageBitmap(bm), 0);

  // Turned by 90 degrees the page is taller than wide.
  bm = TVD_GetPageBitmap(handle, nullptr, 2, 90, 72);
  ASSERT_NE(bm, nullptr);
  ASSERT_EQ(GetObjectA(bm, sizeof(rec), &rec), (int)sizeof(rec));
  EXPECT_EQ(rec.bmWidth, 100);
  EXPECT_EQ(rec.bmHeight, 200);
  TVD_ReleasePageBitmap(bm);
}

TEST_F(PageBitmap, BadHandleAndPage) {
  EXPECT_EQ(TVD_GetPageBitmap(handle + 1, nullptr, 1, 0, 72), nullptr);
  EXPECT_EQ(TVD_GetLastError(), (unsigned)TVD_ERR_BAD_HANDLE);
  EXPECT_EQ(TVD_GetPageBitmap(handle, nullptr, 0, 0, 72), nullptr);
  EXPECT_EQ(TVD_GetLastError(), (unsigned)TVD_ERR_BAD_PAGE);
  EXPECT_EQ(TVD_GetPageBitmap(handle, nullptr, 3, 0, 72), nullptr);
  EXPECT_EQ(TVD_GetLastError(), (unsigned)TVD_ERR_BAD_PAGE);
}

// A resolution that is not a positive finite number fails with 87 for the
// bitmap and the page size; so does a size that does not fit an int.
TEST_F(PageBitmap, BadResolutionsAndSizesFail) {
  const float bad[] = {0.0f,
                       -5.0f,
                       -0.0f,
                       std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float dpi : bad) {
    SCOPED_TRACE(dpi);
    EXPECT_EQ(TVD_GetPageBitmap(handle, nullptr, 1, 0, dpi), nullptr);
    EXPECT_EQ(TVD_GetLastError(), (unsigned)TVD_ERR_INVALID_PARAMETER);
    TVD_SIZE size = {7, 7};
    EXPECT_EQ(TVD_GetPageSizeEx(handle, 1, dpi, &size), 0);
    EXPECT_EQ(TVD_GetLastError(), (unsigned)TVD_ERR_INVALID_PARAMETER);
  }
  TVD_SIZE size = {7, 7};
  EXPECT_EQ(TVD_GetPageSizeEx(handle, 1, 1e30f, &size), 0);
  EXPECT_EQ(TVD_GetLastError(), (unsigned)TVD_ERR_INVALID_PARAMETER);
  ASSERT_EQ(TVD_GetPageSizeEx(handle, 1, 144, &size), 1);
  EXPECT_EQ(size.cx, 400);
  EXPECT_EQ(size.cy, 200);
}

// A resolution that makes the 200 x 100 pt page smaller than a pixel is
// refused with 87, one that makes it larger than the bitmap budget with the
// out-of-memory code: neither draws a single-pixel stand-in.
TEST_F(PageBitmap, ResolutionsGivingNoPixelOrTooManyAreRefused) {
  struct Case {
    float dpi;
    unsigned error;
  } cases[] = {{1e-30f, TVD_ERR_INVALID_PARAMETER},
               {0.5f, TVD_ERR_INVALID_PARAMETER},
               {1e5f, TVD_ERR_OUT_OF_MEMORY},
               {1e9f, TVD_ERR_OUT_OF_MEMORY},
               {3e38f, TVD_ERR_OUT_OF_MEMORY}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dpi);
    SetLastError(0);
    EXPECT_EQ(TVD_GetPageBitmap(handle, nullptr, 1, 0, c.dpi), nullptr);
    EXPECT_EQ(TVD_GetLastError(), c.error);
  }
  // One pixel high is still a page.
  HBITMAP bm = TVD_GetPageBitmap(handle, nullptr, 1, 0, 0.72f);
  ASSERT_NE(bm, nullptr);
  BITMAP info = {};
  GetObjectA(bm, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 1);
  TVD_ReleasePageBitmap(bm);
}

// A page whose bitmap (with its alpha plane and the caller's copy) is over
// the budget fails with the out-of-memory code and allocates nothing; the
// next page that fits renders again.
TEST(PageBitmapBudget, PagesOverTheBudgetFail) {
  std::string huge = PdfWriter::simpleDocument({"0 0 1 rg 10 10 50 50 re f"}, 14400, 14400);
  TVD_HANDLE doc = TVD_OpenBuf(huge.data(), static_cast<int>(huge.size()), nullptr, nullptr);
  ASSERT_NE(doc, 0);
  EXPECT_EQ(TVD_GetPageBitmap(doc, nullptr, 1, 0, 130), nullptr);  // 26000 x 26000 pixels
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_OUT_OF_MEMORY));
  HBITMAP small = TVD_GetPageBitmap(doc, nullptr, 1, 0, 1);
  ASSERT_NE(small, nullptr);
  TVD_ReleasePageBitmap(small);
  TVD_Close(doc);

  std::string data = PdfWriter::simpleDocument({"0 0 1 rg 10 10 50 50 re f"}, 200, 100);
  doc = TVD_OpenBuf(data.data(), static_cast<int>(data.size()), nullptr, nullptr);
  ASSERT_NE(doc, 0);
  EngineLimits limits;
  limits.pageBitmapBytes = 200000;
  EngineSettings::setLimits(limits);
  struct Case {
    float dpi;
    bool fits;
  };
  // 400 x 200 pixels need 2 x 240000 colour bytes and 80000 alpha bytes;
  // 100 x 50 need about 35000.
  for (Case c : {Case{144, false}, Case{36, true}}) {
    SCOPED_TRACE(c.dpi);
    HBITMAP bm = TVD_GetPageBitmap(doc, nullptr, 1, 0, c.dpi);
    EXPECT_EQ(bm != nullptr, c.fits);
    if (!c.fits) {
      EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_OUT_OF_MEMORY));
    }
    if (bm) TVD_ReleasePageBitmap(bm);
  }
  EngineSettings::setLimits(EngineLimits());
  TVD_Close(doc);
}

}  // namespace
