// PDFFile's render device, page rendering and bitmap hand-over.
#include <gtest/gtest.h>

#include <string>

#include "api/Configuration.h"
#include "api/PDFFile.h"
#include "raster/SplashOutputDev.h"
#include "raster/SplashRasterBitmap.h"
#include "support/PdfWriter.h"

namespace {

int polls = 0;
int abortAtOnce(void *) {
  ++polls;
  return 1;
}

class PDFFileRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureConfigured();
    data = PdfWriter::simpleDocument({"0 g 0 0 100 100 re f", ""}, 100, 50);
    ASSERT_EQ(doc.openFromMemory(data.data(), (int)data.size(), nullptr, nullptr), 1);
  }
  std::string data;
  PDFFile doc;
};

TEST_F(PDFFileRender, DevicesComeAndGoTogether) {
  EXPECT_EQ(doc.getBitmap(0), nullptr);
  EXPECT_EQ(doc.renderPage(1, 0, 0, -1, -1, 0, 72, 72, 1, nullptr, nullptr), 0);
  ASSERT_EQ(doc.createRenderDevices(255, 255, 255), 1);
  SplashOutputDev *dev = doc.getRenderDevice();
  ASSERT_NE(dev, nullptr);
  EXPECT_NE(doc.getQueryDevice(), nullptr);
  EXPECT_EQ(doc.createRenderDevices(0, 0, 0), 1);
  EXPECT_EQ(doc.getRenderDevice(), dev);
  // A new open closes the document and its devices.
  ASSERT_EQ(doc.openFromMemory(data.data(), (int)data.size(), nullptr, nullptr), 1);
  EXPECT_EQ(doc.getRenderDevice(), nullptr);
  EXPECT_EQ(doc.getQueryDevice(), nullptr);
}

TEST_F(PDFFileRender, RenderReadAndTake) {
  ASSERT_EQ(doc.createRenderDevices(255, 255, 255), 1);
  EXPECT_EQ(doc.renderPage(0, 0, 0, -1, -1, 0, 72, 72, 1, nullptr, nullptr), 0);
  EXPECT_EQ(doc.renderPage(3, 0, 0, -1, -1, 0, 72, 72, 1, nullptr, nullptr), 0);
  ASSERT_EQ(doc.renderPage(1, 0, 0, -1, -1, 0, 144, 144, 2, nullptr, nullptr), 1);
  // The purpose code holds for the one call.
  EXPECT_EQ(doc.getRenderDevice()->getPurpose(), 1);
  SplashRasterBitmap *bm = doc.getBitmap(0);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm, doc.getBitmap(0));
  EXPECT_EQ(bm->width, 200);
  EXPECT_EQ(bm->height, 100);
  EXPECT_EQ(bm->data[0], 0);  // the black fill
  SplashRasterBitmap *taken = doc.getBitmap(1);
  EXPECT_EQ(taken, bm);
  EXPECT_NE(doc.getBitmap(0), taken);
  EXPECT_EQ(doc.getBitmap(0)->width, 1);
  SplashRasterBitmap::destroy(taken);
  // A cancel polled at once stops the drawing; the page is still erased.
  polls = 0;
  ASSERT_EQ(doc.renderPage(1, 0, 0, -1, -1, 0, 72, 72, 1, abortAtOnce, nullptr), 1);
  SplashRasterBitmap *again = doc.getBitmap(0);
  EXPECT_EQ(again->width, 100);
  // A slice of the page renders into a bitmap of the slice's size.
  ASSERT_EQ(doc.renderPage(1, 10, 5, 40, 20, 0, 72, 72, 1, nullptr, nullptr), 1);
  EXPECT_EQ(doc.getBitmap(0)->width, 40);
  EXPECT_EQ(doc.getBitmap(0)->height, 20);
  doc.deleteRenderDevices();
  EXPECT_EQ(doc.getBitmap(0), nullptr);
}

}  // namespace
