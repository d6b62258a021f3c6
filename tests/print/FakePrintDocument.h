// A document for the print code's tests: pages of given sizes, rotations
// and labels, with every render and PostScript call recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "print/PrintDocument.h"

// Answers the print code's questions from a list of pages and logs its drawing calls in public
// members that a test reads afterwards. Nothing is drawn: render calls report success and there is
// no bitmap to fetch. Page numbers start at 1, so page n is pages_[n - 1]. Logged pages pile up
// over several prints until the test clears them.
class FakePrintDocument : public PrintDocument {
 public:
  struct Page {
    int width, height;  // points, unrotated
    int rotate;
    std::string label;  // empty: none
  };
  // The fields stand in the order of writePSPage's parameters, since the record is filled by
  // position.
  struct PSCall {
    int page, rotation;
    float hRes, vRes;
    int left, top, right, bottom, centreX, centreY, endsSheet;
  };

  explicit FakePrintDocument(std::vector<Page> pages) : pages_(std::move(pages)) {}
  // Pages of one size, labelled as given (empty for none).
  static FakePrintDocument labelled(const std::vector<std::string> &labels, int width = 612,
                                    int height = 792) {
    std::vector<Page> pages;
    for (const std::string &l : labels) pages.push_back({width, height, 0, l});
    return FakePrintDocument(pages);
  }

  RecursiveLock *getLock() override { return &lock_; }
  int getPageCount() const override { return static_cast<int>(pages_.size()); }
  EngineSettings *getEngineSettings() const override { return currentEngineSettings().get(); }
  const char *getFileName() const override { return nullptr; }
  int getPageSize(int page, int32_t *width, int32_t *height, double dpi,
                  int rotationAware) override {
    // A page out of range leaves the outputs untouched.
    if (page < 1 || page > getPageCount()) return 0;
    // The cast drops fractions: 612 x 792 points at 50 dpi give 425 x 550, while a width of 100
    // gives 69, from 69.4. With rotationAware set, a page turned by 90 becomes 550 x 425.
    const Page &p = pages_[page - 1];
    *width = static_cast<int32_t>(p.width * dpi / (72 * sizeDivisor_));
    *height = static_cast<int32_t>(p.height * dpi / (72 * sizeDivisor_));
    if (rotationAware && (p.rotate == 90 || p.rotate == 270)) std::swap(*width, *height);
    return 1;
  }
  int getPageRotate(int page) override {
    // -1 marks a page out of range, since 0 is a valid rotation.
    return page >= 1 && page <= getPageCount() ? pages_[page - 1].rotate : -1;
  }
  int getPageLabel(int page, char *buffer, int bufferSize) override {
    // The page is not checked here, so it must be in range.
    const std::string &l = pages_[page - 1].label;
    if (l.empty() || bufferSize <= 0) return 0;
    // One byte is kept for the terminator, which copy does not write: "iii" in a buffer of 3
    // becomes "ii", and 2 is returned.
    const size_t n = std::min(l.size(), static_cast<size_t>(bufferSize - 1));
    l.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  bool mayPrint(bool) const override { return true; }
  bool isPrintLowQualityOnly(bool) const override { return lowQuality_; }
  int createRenderDevices(uint8_t, uint8_t, uint8_t) override { return 1; }
  void deleteRenderDevices() override {}
  int renderPage(int page, int, int, int, int, int rotation, double, double, int,
                 AbortCheckFunc abort, void *abortData) override {
    rendered_.push_back({page, rotation});
    // The hook runs before the abort check, so a hook that cancels the job already shows in this
    // page's answer.
    if (onRender_) onRender_(page);
    // What the render's abort check answers once the page is drawn.
    if (abort) polls_.push_back(abort(abortData));
    return 1;
  }
  SplashRasterBitmap *getBitmap(int) override { return nullptr; }
  int beginPSOutput(ByteOutputCallback, void *, int firstPage, int lastPage, int pageCountOverride,
                    int mode, int, int, int, int, int, int) override {
    // Replaced at each start, so only the last one is kept; it stays empty if no PostScript output
    // was begun.
    psBegin_ = {firstPage, lastPage, pageCountOverride, mode};
    return 1;
  }
  int writePSPage(int page, int rotation, float hRes, float vRes, int left, int top, int right,
                  int bottom, int centreX, int centreY, int endsSheet) override {
    psPages_.push_back(
        {page, rotation, hRes, vRes, left, top, right, bottom, centreX, centreY, endsSheet});
    return 1;
  }
  int endPSOutput() override {
    ++psEnds_;
    return 1;
  }

  std::vector<Page> pages_;
  bool lowQuality_ = false;
  // The pages' widths and heights are in 1/sizeDivisor_ points.
  int sizeDivisor_ = 1;
  std::function<void(int page)> onRender_;
  std::vector<std::pair<int, int>> rendered_;  // page, extra rotation
  // Shorter than rendered_ when some renders came without an abort check.
  std::vector<int> polls_;                     // the abort check's answer after each render
  std::vector<int> psBegin_;                   // first, last, override, mode
  std::vector<PSCall> psPages_;
  int psEnds_ = 0;

 private:
  RecursiveLock lock_;
};
