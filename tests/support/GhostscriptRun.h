// Running PostScript through Ghostscript in tests, and comparing its page
// with another rendering.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

inline bool haveGhostscript() {
  return std::system("gs --version >/dev/null 2>&1") == 0;
}

struct Raster {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // The pixel at (x, y) from the top left.
  const unsigned char *at(int x, int y) const { return &rgb[3 * (y * width + x)]; }
};

// Runs the PostScript through the interpreter at 72 dpi; false with the
// interpreter's words in log when it failed or reported an error.  Options
// are added to the command line (such as -dUseFastColor, which turns CMYK
// into RGB by the plain formula).
inline bool runGhostscript(const std::string &ps, bool eps, Raster *raster, std::string *log,
                           const std::string &options = "") {
  char dir[] = "/tmp/tavi-ps-XXXXXX";
  if (!mkdtemp(dir)) return false;
  std::string in = std::string(dir) + "/in.ps", out = std::string(dir) + "/out.ppm",
              msg = std::string(dir) + "/log.txt";
  std::ofstream(in, std::ios::binary) << ps;
  std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 " +
                    std::string(eps ? "-dEPSCrop " : "") + options + " -sOutputFile=" + out + " " +
                    in + " >" + msg + " 2>&1";
  int status = std::system(cmd.c_str());
  std::stringstream text;
  text << std::ifstream(msg).rdbuf();
  *log = text.str();
  bool ok =
      WIFEXITED(status) && WEXITSTATUS(status) == 0 && log->find("Error") == std::string::npos;
  std::ifstream ppm(out, std::ios::binary);
  std::string magic;
  int maxval = 0;
  // The header may carry comment lines after the magic number.
  if (ok && ppm >> magic) {
    while (ppm >> std::ws && ppm.peek() == '#') ppm.ignore(1 << 16, '\n');
  }
  if (ok && ppm >> raster->width >> raster->height >> maxval && magic == "P6") {
    ppm.get();
    raster->rgb.resize(static_cast<size_t>(raster->width) * raster->height * 3);
    ppm.read(reinterpret_cast<char *>(raster->rgb.data()),
             static_cast<std::streamsize>(raster->rgb.size()));
  } else {
    ok = false;
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(msg.c_str());
  rmdir(dir);
  return ok;
}

// The PSNR in dB of two rasters of one size after 3 x 3 block averaging;
// 99 for identical ones, 0 when the sizes differ.
inline double blockPsnr(const Raster &a, const Raster &b) {
  if (a.width != b.width || a.height != b.height || a.width < 3 || a.height < 3) return 0;
  double sum = 0;
  long n = 0;
  for (int by = 0; by + 3 <= a.height; by += 3) {
    for (int bx = 0; bx + 3 <= a.width; bx += 3) {
      for (int c = 0; c < 3; ++c) {
        double sa = 0, sb = 0;
        for (int y = by; y < by + 3; ++y) {
          for (int x = bx; x < bx + 3; ++x) {
            sa += a.at(x, y)[c];
            sb += b.at(x, y)[c];
          }
        }
        double d = (sa - sb) / 9;
        sum += d * d;
        ++n;
      }
    }
  }
  double mse = sum / static_cast<double>(n);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace
