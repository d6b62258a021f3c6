// The BMP export device: renders each page into a 24-bit bitmap and writes
// it, when the page ends, to its own file "<base>_<page>.bmp", where the base
// is the output name without its extension.  The page is rendered as the
// page bitmaps of the viewer and TVD_GetPageBitmap are (device y downwards),
// so that both show the same pixels, and the rows are written bottom row
// first, as a BMP of positive height stores them.
#pragma once

#include <string>

#include "raster/SplashOutputDev.h"

class BmpOutputDev : public SplashOutputDev {
 public:
  BmpOutputDev(const char *outputName, const SplashColor paperColor);
  ~BmpOutputDev() override;

  bool isOk() override { return ok_; }
  void startPage(int pageNum, GraphicsState *state) override;
  void endPage() override { writeBmp(); }

  void writeBmp();
  // The file of a page: the base name, "_", the page number and ".bmp".
  std::string pageFileName(int page) const;

 private:
  std::string baseName_;
  int currentPage_ = 0;
  bool ok_ = false;
};
