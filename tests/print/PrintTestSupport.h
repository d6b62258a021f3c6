// What the print tests share: a private folder with a printers INI file
// named by TAVI_PRINTERS, sheet images read back from PNG and PPM files,
// Ghostscript run over a PostScript spool file, and the comparison of two
// images of one sheet.
#pragma once

#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace printtest {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, top-down
  const uint8_t *at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline bool readPng(const std::string &path, Image *out) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

inline bool readPpm(const std::string &path, Image *out) {
  std::ifstream in(path, std::ios::binary);
  // Header tokens, with "#" comments to the end of their line skipped.
  auto token = [&in]() {
    std::string t;
    while (in >> t && t[0] == '#') {
      std::string rest;
      std::getline(in, rest);
    }
    return t;
  };
  const std::string magic = token();
  out->width = atoi(token().c_str());
  out->height = atoi(token().c_str());
  const int maxValue = atoi(token().c_str());
  in.get();
  if (magic != "P6" || maxValue != 255 || out->width <= 0 || out->height <= 0) return false;
  out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
  in.read(reinterpret_cast<char *>(out->rgb.data()), static_cast<std::streamsize>(out->rgb.size()));
  return static_cast<size_t>(in.gcount()) == out->rgb.size();
}

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Pixels of a that no pixel of b within 1 pixel matches to 32 in every
// channel; every pixel counts when the sizes differ.
inline long unmatchedPixels(const Image &a, const Image &b) {
  if (a.width != b.width || a.height != b.height) return static_cast<long>(a.width) * a.height;
  long unmatched = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const uint8_t *p = a.at(x, y);
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= b.width || ny >= b.height) continue;
          const uint8_t *q = b.at(nx, ny);
          found = std::abs(p[0] - q[0]) <= 32 && std::abs(p[1] - q[1]) <= 32 &&
                  std::abs(p[2] - q[2]) <= 32;
        }
      }
      if (!found) ++unmatched;
    }
  }
  return unmatched;
}

inline bool haveProgram(const char *name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

// Renders a PostScript file on paper of the size in points at dpi, one PPM
// per page named prefix-N.ppm, with anti-aliased edges when asked; the
// pages' paths, or none when Ghostscript failed or reported an error.
inline std::vector<std::string> renderPostScript(const std::string &ps, const std::string &prefix,
                                                 int widthPoints, int heightPoints, int dpi,
                                                 bool antiAliased = false) {
  const std::string log = prefix + ".log";
  const std::string alphaBits = antiAliased ? "4" : "1";
  std::string cmd =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -dNOINTERPOLATE -dGraphicsAlphaBits=" + alphaBits +
      " -dTextAlphaBits=" + alphaBits +
      " -sDEVICE=ppmraw -dFIXEDMEDIA -dDEVICEWIDTHPOINTS=" + std::to_string(widthPoints) +
      " -dDEVICEHEIGHTPOINTS=" + std::to_string(heightPoints) + " -r" + std::to_string(dpi) +
      " -sOutputFile=" + prefix + "-%d.ppm -f " + ps + " >" + log + " 2>&1";
  std::vector<std::string> pages;
  if (system(cmd.c_str()) != 0) return pages;
  if (readFile(log).find("Error") != std::string::npos) return pages;
  for (int n = 1; std::filesystem::exists(prefix + "-" + std::to_string(n) + ".ppm"); ++n)
    pages.push_back(prefix + "-" + std::to_string(n) + ".ppm");
  return pages;
}

// A private folder, removed with everything in it at the end of the scope.
class TempFolder {
 public:
  TempFolder() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavi-print-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data())) path_ = buffer.data();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points TAVI_PRINTERS at an INI file of the given text for the scope.
class PrinterIni {
 public:
  PrinterIni(const TempFolder &folder, const std::string &text) {
    path_ = folder.file("printers.ini");
    std::ofstream(path_) << text;
    const char *old = getenv("TAVI_PRINTERS");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TAVI_PRINTERS", path_.c_str(), 1);
  }
  ~PrinterIni() {
    if (hadOld_) {
      setenv("TAVI_PRINTERS", old_.c_str(), 1);
    } else {
      unsetenv("TAVI_PRINTERS");
    }
  }

 private:
  std::string path_, old_;
  bool hadOld_ = false;
};

}  // namespace printtest
