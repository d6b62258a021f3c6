// Shared pieces of the export tests: a temporary folder, the export flags
// set for one test, BMP reading and the XML well-formedness check.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "support/Fixtures.h"
#include "tavi.h"

// A fresh folder under the test's temporary folder, removed with all it
// holds at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string &tag) {
    path_ = ::testing::TempDir() + "tavi-" + tag + "-" + std::to_string(getpid());
    std::system(("rm -rf '" + path_ + "' && mkdir -p '" + path_ + "'").c_str());
  }
  ~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The export flags, bitmap resolution and Unicode switch for one scope.
class ExportSettings {
 public:
  explicit ExportSettings(int flags, int dpi = 72, bool unicode = true) {
    EngineSettings *s = currentEngineSettings().get();
    flags_ = s->getExportFlags();
    dpi_ = s->getBitmapDPI();
    unicode_ = s->getUnicodeText();
    s->setExportFlags(flags);
    s->setBitmapDPI(dpi);
    s->setUnicodeText(unicode);
  }
  ~ExportSettings() {
    EngineSettings *s = currentEngineSettings().get();
    s->setExportFlags(flags_);
    s->setBitmapDPI(dpi_);
    s->setUnicodeText(unicode_);
  }
  ExportSettings(const ExportSettings &) = delete;
  ExportSettings &operator=(const ExportSettings &) = delete;

 private:
  int flags_, dpi_;
  bool unicode_;
};

// A 24-bit BMP as the export writes it.
struct BmpImage {
  bool ok = false;
  uint32_t fileSize = 0, dataOffset = 0, headerSize = 0, imageSize = 0;
  int32_t width = 0, height = 0;
  uint16_t planes = 0, bits = 0;
  size_t bytes = 0;
  std::vector<uint8_t> data;  // the pixel rows, bottom row first

  static uint32_t le(const std::string &s, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
  }
  explicit BmpImage(const std::string &file) {
    bytes = file.size();
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return;
    fileSize = le(file, 2, 4);
    dataOffset = le(file, 10, 4);
    headerSize = le(file, 14, 4);
    width = static_cast<int32_t>(le(file, 18, 4));
    height = static_cast<int32_t>(le(file, 22, 4));
    planes = static_cast<uint16_t>(le(file, 26, 2));
    bits = static_cast<uint16_t>(le(file, 28, 2));
    imageSize = le(file, 34, 4);
    data.assign(file.begin() + 54, file.end());
    ok = true;
  }
  size_t rowSize() const { return ((24 * static_cast<size_t>(width) + 31) / 32) * 4; }
  // Blue, green, red of the pixel at column x, row y counted from the top.
  const uint8_t *pixel(int x, int y) const {
    return &data[static_cast<size_t>(height - 1 - y) * rowSize() + static_cast<size_t>(x) * 3];
  }
};

// True when xmllint finds the file well-formed; skipped (true) without
// xmllint.
inline bool wellFormedXml(const std::string &path) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return true;
  return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

inline TVD_HANDLE openBuffer(const std::string &pdf) {
  return TVD_OpenBuf(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr);
}
