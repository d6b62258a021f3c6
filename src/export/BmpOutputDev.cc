#include "export/BmpOutputDev.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "content/GraphicsState.h"
#include "export/BmpHeader.h"
#include "export/ExportPath.h"
#include "raster/SplashRasterBitmap.h"

BmpOutputDev::BmpOutputDev(const char *outputName, const SplashColor paperColor)
    : SplashOutputDev(splashModeBGR8, 4, false, paperColor, true, true, purposeExport) {
  resultCode_ = 0;
  baseName_ = ExportPath::baseName(outputName ? outputName : "");
  ok_ = true;
}

BmpOutputDev::~BmpOutputDev() = default;

std::string BmpOutputDev::pageFileName(int page) const {
  return baseName_ + "_" + std::to_string(page) + ".bmp";
}

void BmpOutputDev::startPage(int pageNum, GraphicsState *state) {
  currentPage_ = pageNum;
  pageWidth_ = state ? std::max(1.0, std::trunc(state->pageWidth + 0.5)) : 1;
  pageHeight_ = state ? std::max(1.0, std::trunc(state->pageHeight + 0.5)) : 1;
  SplashOutputDev::startPage(pageNum, state);
}

// A page that cannot be written whole sets the result code to -2; the later
// pages are still written.  A page too large for a bitmap (the rasteriser
// then draws into one pixel) is such a page.
void BmpOutputDev::writeBmp() {
  SplashOutputDev::endPage();
  SplashRasterBitmap *bitmap = getBitmap();
  if (!bitmap || bitmap->width != pageWidth_ || bitmap->height != pageHeight_) {
    resultCode_ = -2;
    return;
  }
  int64_t rowSize = BmpHeader::rowSize(bitmap->width);
  int64_t dataSize = rowSize * bitmap->height;
  uint8_t header[BmpHeader::kSize];
  if (rowSize < 0 || !BmpHeader::fill(header, bitmap->width, bitmap->height, dataSize, dataSize)) {
    resultCode_ = -2;
    return;
  }
  // The bottom row first; rows are copied with their padding cleared: the
  // bitmap's padding bytes are never drawn and hold whatever the memory held.
  int64_t stored = std::min(SplashRasterBitmap::bytesPerRow(bitmap->mode, bitmap->width), rowSize);
  const int32_t rowsPerChunk = static_cast<int32_t>(std::max<int64_t>(1, (1 << 20) / rowSize));
  std::vector<uint8_t> chunk(static_cast<size_t>(rowSize * rowsPerChunk));
  int fd = ExportPath::createTruncated(pageFileName(currentPage_), false);
  if (fd < 0) {
    resultCode_ = -2;
    return;
  }
  bool ok = ExportPath::writeAll(fd, header, sizeof(header));
  for (int32_t y = 0; ok && y < bitmap->height; y += rowsPerChunk) {
    int32_t rows = std::min(rowsPerChunk, bitmap->height - y);
    std::fill(chunk.begin(), chunk.end(), 0);
    for (int32_t r = 0; r < rows; ++r)
      std::memcpy(chunk.data() + r * rowSize, bitmap->row(bitmap->height - 1 - (y + r)),
                  static_cast<size_t>(stored));
    ok = ExportPath::writeAll(fd, chunk.data(), static_cast<size_t>(rowSize * rows));
  }
  if (!ExportPath::finish(fd, ok)) resultCode_ = -2;
}
