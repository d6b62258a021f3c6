// Page 1 of every file of the sample corpus as PostScript at each level
// code: Ghostscript reads every job without an error, and at Level 2 the
// page it draws (with anti-aliasing, as a viewer would) is compared with the
// engine's own rendering after 3 x 3 block averaging.  The count of pages
// within 25 dB is reported with the others' scores; a page far below that
// (content lost or misplaced, not edges drawn differently) fails.  The
// corpus is not part of the project; the test is skipped without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "api/PDFFile.h"
#include "support/Corpus.h"
#include "support/PSTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The top-left width x height of the raster.
Raster cropped(const Raster &r, int width, int height) {
  Raster c;
  c.width = width;
  c.height = height;
  for (int y = 0; y < height; ++y) {
    c.rgb.insert(c.rgb.end(), r.rgb.begin() + 3 * y * r.width,
                 r.rgb.begin() + 3 * (y * r.width + width));
  }
  return c;
}

TEST(PSCorpus, PageOneAtEveryLevelAndLevel2AgainstTheEngine) {
  fs::path folder = corpusFolder();
  if (folder.empty()) GTEST_SKIP() << "no sample corpus";
  if (!haveGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  ensureConfigured();
  std::map<std::string, std::string> passwords = corpusPasswords(folder);
  int files = 0, within = 0;
  std::string misses;
  for (const std::string &name : corpusPdfNames((folder / "files").string())) {
    SCOPED_TRACE(name);
    std::ifstream in(folder / "files" / name, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto pw = passwords.find(name);
    const char *password = pw == passwords.end() ? nullptr : pw->second.c_str();
    PDFFile doc;
    if (doc.openFromMemory(data.data(), static_cast<int>(data.size()), password, password) != 1) {
      continue;
    }
    if (doc.getPageCount() < 1) continue;
    ++files;
    Raster own;
    ASSERT_EQ(doc.createRenderDevices(255, 255, 255), 1);
    ASSERT_EQ(doc.renderPage(1, 0, 0, -1, -1, 0, 72, 72, 2, nullptr, nullptr), 1);
    if (SplashRasterBitmap *bm = doc.getBitmap(0)) {
      own.width = bm->width;
      own.height = bm->height;
      for (int y = 0; y < bm->height; ++y) {
        const uint8_t *row = bm->row(y);
        for (int x = 0; x < bm->width; ++x) {
          own.rgb.insert(own.rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        }
      }
    }
    doc.deleteRenderDevices();
    for (int level = 0; level < 6; ++level) {
      SCOPED_TRACE(level);
      std::string ps;
      doc.setPSPaperFromPage(true);
      ASSERT_EQ(doc.beginPSOutput(pstest::appendTo, &ps, 1, 1, 0, 0, 0, 0, 0, 0, 0, level), 1);
      ASSERT_EQ(doc.writePSPage(1, 0, 72, 72, 0, 0, 0, 0, 0, 0, 1), 1);
      ASSERT_EQ(doc.endPSFile(), 1);
      // The other levels are only read for errors, at a low resolution.
      Raster r;
      std::string log;
      EXPECT_TRUE(runGhostscript(ps, false, &r, &log,
                                 level == 2 ? "-dTextAlphaBits=4 -dGraphicsAlphaBits=4" : "-r24"))
          << log;
      if (level != 2 || r.width == 0) continue;
      // The interpreter's paper is the page's size rounded up to points:
      // both are compared over the common area from the top left, where
      // the page sits on its paper.
      int w = std::min(r.width, own.width), h = std::min(r.height, own.height);
      double score = blockPsnr(cropped(r, w, h), cropped(own, w, h));
      EXPECT_GT(score, 15) << "the page lost or misplaced content";
      if (score >= 25) {
        ++within;
      } else {
        misses += " " + name + " (" + std::to_string(score).substr(0, 5) + " dB)";
      }
    }
  }
  std::cout << "PostScript corpus: page 1 of " << files << " files at six level codes; Level 2 "
            << within << " of " << files
            << " within 25 dB of the engine; below:" << (misses.empty() ? " none" : misses) << "\n";
}

}  // namespace
