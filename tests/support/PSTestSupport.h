// The PostScript tests' shared steps: a document written as PostScript
// through the document's PostScript set-up, the engine's own rendering of
// its first page, and the comparisons of an interpreter's page with it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/Configuration.h"
#include "api/PDFFile.h"
#include "raster/SplashRasterBitmap.h"
#include "support/GhostscriptRun.h"
#include "support/PSStructure.h"

namespace pstest {

inline void appendTo(void *data, const char *bytes, int length) {
  if (length > 0) static_cast<std::string *>(data)->append(bytes, static_cast<size_t>(length));
}

inline size_t countOf(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every page of the document as PostScript at the level code, in document
// (mode 0) or EPS (mode 1) form.
inline std::string writePS(const std::string &pdf, int level, int mode = 0) {
  ensureConfigured();
  PDFFile doc;
  EXPECT_EQ(doc.openFromMemory(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr), 1);
  std::string ps;
  int pages = doc.getPageCount();
  // The paper of the first page, so that the interpreter's page is the
  // document's.
  doc.setPSPaperFromPage(true);
  EXPECT_EQ(doc.beginPSOutput(appendTo, &ps, 1, pages, 0, mode, 0, 0, 0, 0, 0, level), 1);
  for (int p = 1; p <= pages; ++p) {
    EXPECT_EQ(doc.writePSPage(p, 0, 72, 72, 0, 0, 0, 0, 0, 0, 1), 1);
  }
  EXPECT_EQ(doc.endPSFile(), 1);
  return ps;
}

// True for the separation level codes, whose CMYK output is compared after
// the interpreter's plain conversion (-dUseFastColor).
inline bool cmykLevel(int level) {
  return level == 1 || level == 3 || level == 5;
}

// The engine's own rendering of page 1 at 72 dpi.
inline Raster ownRendering(const std::string &pdf) {
  ensureConfigured();
  PDFFile doc;
  Raster r;
  EXPECT_EQ(doc.openFromMemory(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr), 1);
  EXPECT_EQ(doc.createRenderDevices(255, 255, 255), 1);
  EXPECT_EQ(doc.renderPage(1, 0, 0, -1, -1, 0, 72, 72, 2, nullptr, nullptr), 1);
  SplashRasterBitmap *bm = doc.getBitmap(0);
  if (!bm) return r;
  r.width = bm->width;
  r.height = bm->height;
  for (int y = 0; y < bm->height; ++y) {
    const uint8_t *row = bm->row(y);
    for (int x = 0; x < bm->width; ++x) {
      r.rgb.push_back(row[3 * x + 2]);
      r.rgb.push_back(row[3 * x + 1]);
      r.rgb.push_back(row[3 * x]);
    }
  }
  return r;
}

// The bottom-left width x height of a page on the interpreter's paper (Level
// 1 sets no page size, so a smaller page sits there).
inline void cropToPage(Raster *r, int width, int height) {
  if (r->width == width && r->height == height) return;
  std::vector<unsigned char> cut;
  for (int y = r->height - height; y < r->height; ++y) {
    if (y < 0) continue;
    cut.insert(cut.end(), r->rgb.begin() + 3 * y * r->width,
               r->rgb.begin() + 3 * (y * r->width + std::min(width, r->width)));
  }
  r->rgb = cut;
  r->width = std::min(width, r->width);
  r->height = std::min(height, r->height);
}

inline bool near(const unsigned char *px, int r, int g, int b) {
  return std::abs(px[0] - r) < 40 && std::abs(px[1] - g) < 40 && std::abs(px[2] - b) < 40;
}

// The interpreter's page of the PostScript written at the level code,
// cropped to the width x height of the document's page; false (with the
// interpreter's messages in *log) when it fails.
inline bool interpretedPage(const std::string &ps, int level, int width, int height, Raster *r,
                            std::string *log) {
  if (!runGhostscript(ps, false, r, log, cmykLevel(level) ? "-dUseFastColor" : "")) return false;
  cropToPage(r, width, height);
  return true;
}

// near() for the colour as the level code writes it: Level 1 writes gray.
inline bool shows(int level, const unsigned char *px, int red, int green, int blue) {
  if (level > 0) return near(px, red, green, blue);
  int gray = (red * 30 + green * 59 + blue * 11) / 100;
  return near(px, gray, gray, gray);
}

}  // namespace pstest
