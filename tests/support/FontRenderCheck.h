// Checks of converted fonts against real consumers: FreeType loads a
// written Type 1 font and must draw the glyphs of the CFF original; a
// written Type 42 or CIDFontType 2 font is shown by Ghostscript and must
// draw what FreeType draws from the TrueType original.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fontcheck {

// Collects what a font writer sends to its callback.
inline void appendOutput(void *stream, const char *bytes, int length) {
  static_cast<std::string *>(stream)->append(bytes, static_cast<size_t>(length));
}

// A FreeType face over bytes that it keeps alive.
class Face {
 public:
  explicit Face(std::string bytes) : bytes_(std::move(bytes)) {
    if (FT_Init_FreeType(&lib_)) return;
    if (FT_New_Memory_Face(lib_, reinterpret_cast<const FT_Byte *>(bytes_.data()),
                           static_cast<FT_Long>(bytes_.size()), 0, &face_)) {
      face_ = nullptr;
    }
  }
  ~Face() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  Face(const Face &) = delete;
  Face &operator=(const Face &) = delete;
  FT_Face get() const { return face_; }
  explicit operator bool() const { return face_ != nullptr; }

 private:
  std::string bytes_;
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// A gray image, 0 = white background, 255 = full ink.
struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> ink;
  unsigned char at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? ink[static_cast<size_t>(y) * width + x]
                                                       : 0;
  }
};

// The glyph, unhinted and anti-aliased at pixelSize, with its origin at
// (originX, originY) of an image of the given size; false when it does not
// load.
inline bool drawGlyph(FT_Face face, int gid, int pixelSize, int originX, int originY,
                      Image &image) {
  if (FT_Set_Pixel_Sizes(face, 0, pixelSize)) return false;
  if (FT_Load_Glyph(face, gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER)) {
    return false;
  }
  const FT_Bitmap &bm = face->glyph->bitmap;
  for (unsigned y = 0; y < bm.rows; ++y) {
    for (unsigned x = 0; x < bm.width; ++x) {
      int px = originX + face->glyph->bitmap_left + static_cast<int>(x);
      int py = originY - face->glyph->bitmap_top + static_cast<int>(y);
      if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
      unsigned char v = bm.buffer[y * bm.pitch + x];
      unsigned char &dst = image.ink[static_cast<size_t>(py) * image.width + px];
      if (v > dst) dst = v;
    }
  }
  return true;
}

// Pixels that differ by more than a third of full ink with no pixel of the
// other image within one pixel that comes close: differences that are not
// a one-pixel shift of an edge.
inline int offEdgePixels(const Image &a, const Image &b) {
  int count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      int va = a.at(x, y);
      if (std::abs(va - b.at(x, y)) <= 85) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          near = std::abs(va - b.at(x + dx, y + dy)) <= 85;
        }
      }
      if (!near) ++count;
    }
  }
  return count;
}

inline double psnr(const Image &a, const Image &b) {
  double sum = 0;
  for (size_t i = 0; i < a.ink.size(); ++i) {
    double d = static_cast<double>(a.ink[i]) - b.ink[i];
    sum += d * d;
  }
  if (sum == 0) return 99;
  double mse = sum / static_cast<double>(a.ink.size());
  return 10 * std::log10(255.0 * 255.0 / mse);
}

// Compares every glyph the CFF face and the Type 1 face both name (the
// Type 1 glyph found by the name generated for it in nameOf, by default
// the same name) at a few sizes; returns the glyphs that differ and counts
// the glyphs compared.
inline int compareByName(FT_Face original, FT_Face converted, int &compared,
                         std::string *firstDifference = nullptr) {
  int differing = 0;
  compared = 0;
  for (int gid = 0; gid < original->num_glyphs; ++gid) {
    char name[256];
    if (FT_Get_Glyph_Name(original, gid, name, sizeof name) || !name[0]) continue;
    FT_UInt other = FT_Get_Name_Index(converted, name);
    if (other == 0 && std::string(name) != ".notdef") continue;
    ++compared;
    for (int size : {17, 40, 96}) {
      Image a{size * 3, size * 3, std::vector<unsigned char>(size * size * 9, 0)};
      Image b = a;
      bool okA = drawGlyph(original, gid, size, size, size * 2, a);
      bool okB = drawGlyph(converted, static_cast<int>(other), size, size, size * 2, b);
      if (okA != okB || offEdgePixels(a, b) > 0) {
        if (firstDifference && firstDifference->empty()) {
          *firstDifference = std::string(name) + " at " + std::to_string(size) + "px";
        }
        ++differing;
        break;
      }
    }
  }
  return differing;
}

//------------------------------------------------------------------------
// Ghostscript
//------------------------------------------------------------------------

inline bool haveGhostscript() {
  return std::system("gs --version >/dev/null 2>&1") == 0;
}

// Runs a PostScript page through Ghostscript (-dSAFER) at 72 dpi into a
// gray image; false, with gs's messages in log, when gs fails.
inline bool runGhostscript(const std::string &ps, int width, int height, Image &image,
                           std::string &log) {
  char dir[] = "/tmp/tavi-gs-XXXXXX";
  if (!mkdtemp(dir)) return false;
  std::string d = dir;
  {
    std::ofstream f(d + "/page.ps", std::ios::binary);
    f << ps;
  }
  std::string cmd =
      "gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=pgmraw -r72 -dTextAlphaBits=4 -dGridFitTT=0 "
      "-dGraphicsAlphaBits=4 -dDEVICEWIDTHPOINTS=" +
      std::to_string(width) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(height) +
      " -dFIXEDMEDIA -sOutputFile=" + d + "/page.pgm " + d + "/page.ps >" + d + "/log.txt 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream l(d + "/log.txt");
  log.assign(std::istreambuf_iterator<char>(l), std::istreambuf_iterator<char>());
  std::ifstream in(d + "/page.pgm", std::ios::binary);
  std::string pgm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!getenv("TAVI_KEEP_GS")) std::system(("rm -rf " + d).c_str());
  if (rc != 0 || !log.empty()) return false;
  // "P5", comment lines, width, height, 255, one blank, then the rows; gs
  // writes 255 for white.
  size_t p = 0;
  auto token = [&]() {
    std::string t;
    while (p < pgm.size()) {
      char c = pgm[p];
      if (c == '#') {
        while (p < pgm.size() && pgm[p] != '\n') ++p;
      } else if (isspace(static_cast<unsigned char>(c))) {
        if (!t.empty()) break;
        ++p;
      } else {
        t += c;
        ++p;
      }
    }
    return t;
  };
  if (token() != "P5") return false;
  int w = atoi(token().c_str()), h = atoi(token().c_str());
  if (token() != "255" || w <= 0 || h <= 0) return false;
  size_t start = p + 1;
  if (pgm.size() < start + static_cast<size_t>(w) * h) return false;
  image.width = w;
  image.height = h;
  image.ink.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < image.ink.size(); ++i) {
    image.ink[i] = static_cast<unsigned char>(255 - static_cast<unsigned char>(pgm[start + i]));
  }
  return true;
}

// One glyph to show: the bytes of its code in the PostScript font and its
// glyph index in the TrueType original.
struct ShownGlyph {
  std::string code;
  int gid;
};

struct GsComparison {
  bool ran = false;
  std::string log;
  double psnr = 0;
  int offEdge = 0;
};

// Shows the glyphs with the font fontName, each in a cell of its own, at
// pixelSize, after the font program (which defines fontName); draws the same
// glyphs from the TrueType face; compares the two pages.
inline GsComparison compareWithGhostscript(const std::string &program, const std::string &fontName,
                                           FT_Face original, const std::vector<ShownGlyph> &glyphs,
                                           int pixelSize) {
  GsComparison result;
  int cell = pixelSize * 2;
  int perRow = 8;
  int rows = static_cast<int>((glyphs.size() + perRow - 1) / perRow);
  int width = cell * perRow, height = cell * (rows > 0 ? rows : 1);
  std::string ps = "%!PS\n" + program + "\n/" + fontName + " findfont " +
                   std::to_string(pixelSize) + " scalefont setfont\n";
  Image expected{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height, 0)};
  for (size_t i = 0; i < glyphs.size(); ++i) {
    int x = static_cast<int>(i % perRow) * cell + pixelSize / 2;
    int yTop = static_cast<int>(i / perRow) * cell + pixelSize * 3 / 2;
    std::string hex;
    for (unsigned char c : glyphs[i].code) {
      char b[3];
      snprintf(b, sizeof b, "%02x", c);
      hex += b;
    }
    ps += std::to_string(x) + " " + std::to_string(height - yTop) + " moveto <" + hex + "> show\n";
    drawGlyph(original, glyphs[i].gid, pixelSize, x, yTop, expected);
  }
  ps += "showpage\n";
  Image got;
  result.ran = runGhostscript(ps, width, height, got, result.log);
  if (!result.ran) return result;
  static int pages = 0;
  ++pages;
  if (const char *keep = getenv("TAVI_KEEP_GS")) {
    // Both pages, for looking at a difference: KEEP-expected.pgm, KEEP-got.pgm.
    for (const auto &[suffix, img] :
         {std::pair<const char *, const Image *>{"-expected.pgm", &expected},
          std::pair<const char *, const Image *>{"-got.pgm", &got}}) {
      std::ofstream f(std::string(keep) + std::to_string(pages) + suffix, std::ios::binary);
      f << "P5\n" << img->width << " " << img->height << "\n255\n";
      for (unsigned char v : img->ink) f << static_cast<char>(255 - v);
    }
  }
  result.psnr = psnr(expected, got);
  result.offEdge = offEdgePixels(expected, got) + offEdgePixels(got, expected);
  return result;
}

}  // namespace fontcheck
