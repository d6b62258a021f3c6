// Each open document keeps the engine settings in force when it was opened:
// a new configuration reaches documents opened after it, not those already
// open, and a replaced settings object lives as long as its documents.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "api/Configuration.h"
#include "api/PDFFile.h"
#include "config/EngineSettings.h"
#include "platform/kernel/win32.h"
#include "raster/SplashRasterBitmap.h"
#include "support/PdfWriter.h"
#include "tavi.h"

namespace {

// "Hi" in Helvetica beside a thin diagonal wedge; anti-aliasing greys the
// edges of both.
std::string wedgeAndText() {
  PdfWriter w;
  return w.finishOnePage(
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
      "0 g 0 0 m 100 37 l 0 40 l f BT /F1 12 Tf 40 5 Td (Hi) Tj ET", 100, 50);
}

// The page's text as the document's settings write it.
std::string pageText(PDFFile &doc) {
  char buf[64] = {};
  int n = doc.getPageText(1, 72, 0, 0, 0, 100, 50, 1, 0, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// How many pixels of the rendered page are neither black nor white.
int greyPixels(PDFFile &doc) {
  if (!doc.createRenderDevices(255, 255, 255)) return -1;
  if (!doc.renderPage(1, 0, 0, -1, -1, 0, 72, 72, 1, nullptr, nullptr)) return -1;
  SplashRasterBitmap *bm = doc.getBitmap(0);
  int grey = 0;
  for (int y = 0; y < bm->height; ++y) {
    const uint8_t *row = bm->data + static_cast<ptrdiff_t>(y) * bm->rowSize;
    for (int x = 0; x < bm->width * 3; ++x) grey += row[x] != 0 && row[x] != 255;
  }
  doc.deleteRenderDevices();
  return grey;
}

TEST(EngineContext, DocumentsKeepTheSettingsTheyWereOpenedUnder) {
  const std::string data = wedgeAndText();
  std::string ini =
      std::string(platformTempDir()) + "/engine-context-" + std::to_string(getpid()) + ".ini";
  FILE *f = fopen(ini.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("[General]\nUnicode=no\nTextEncoding=Latin1\n", f);
  fclose(f);

  // The first document: single-byte text and no anti-aliasing.
  ASSERT_EQ(TVD_ResetConfig(ini.c_str()), 1);
  TVD_ResetConfigInt(0, TVD_CONFIG_VECTOR_ANTIALIAS);
  TVD_ResetConfigInt(0, TVD_CONFIG_GLYPH_ANTIALIAS);
  std::weak_ptr<EngineSettings> first = currentEngineSettings();
  auto plain = std::make_unique<PDFFile>();
  ASSERT_EQ(plain->openFromMemory(data.data(), static_cast<int>(data.size()), nullptr, nullptr), 1);

  // The second, opened after the defaults are back: UTF-16 and smooth edges.
  TVD_ResetConfig(nullptr);
  PDFFile smooth;
  ASSERT_EQ(smooth.openFromMemory(data.data(), static_cast<int>(data.size()), nullptr, nullptr), 1);
  EXPECT_EQ(smooth.getEngineSettings(), currentEngineSettings().get());
  EXPECT_EQ(plain->getEngineSettings(), first.lock().get());

  EXPECT_EQ(pageText(*plain).substr(0, 2), "Hi");
  EXPECT_EQ(pageText(smooth).substr(0, 4), std::string("H\0i\0", 4));
  EXPECT_EQ(greyPixels(*plain), 0);
  EXPECT_GT(greyPixels(smooth), 0);

  // The replaced settings go with the last document opened under them.
  EXPECT_FALSE(first.expired());
  plain.reset();
  EXPECT_TRUE(first.expired());
  unlink(ini.c_str());
}

}  // namespace
