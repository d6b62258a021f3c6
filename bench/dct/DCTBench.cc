// Decodes large JPEGs with DCTStream and with libjpeg-turbo's djpeg (output to
// /dev/null), in alternating rounds, and prints the median times and their
// ratio.
//
//   tavi_bench_dct [JPEG...]   the files to decode (default: a set made by
//                              cjpeg and jpegtran from a generated 12-megapixel
//                              picture: 4:2:0, 4:4:4, grey and progressive)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "stream/DCTStream.h"
#include "stream/MemStream.h"
#include "../support/BenchSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture with the statistics of a photograph: detail at every scale
// (octaves of interpolated noise), correlated colour and a little grain.
void writePicture(const std::string &path, int width, int height) {
  // The fixed seed makes the noise the same on each run, so times from different runs refer to the
  // same JPEG input.
  std::mt19937 rng(5);
  // One layer of noise. Lattice points stand cell pixels apart and hold three values each, stored
  // row by row as lattice[(j * cols + i) * 3 + k].
  struct Octave {
    int cell;
    double amplitude;
    std::vector<float> lattice;
    int cols;
  };
  std::vector<Octave> octaves;
  for (auto [cell, amplitude] : {std::pair{400, 90.0}, {97, 45.0}, {23, 22.0}, {6, 9.0}}) {
    // The two extra columns cover the partial last cell and its right-hand neighbour. With width
    // 4000 and cell 23 there are 173 + 2 = 175 columns; x = 3999 falls in cell 173 and reads
    // column 174, the last one. The rows follow the same rule.
    Octave o{cell, amplitude, {}, width / cell + 2};
    int rows = height / cell + 2;
    o.lattice.resize(size_t(o.cols) * rows * 3);
    // Maps 0..2000 to -1..1, so an octave shifts a channel by at most its amplitude.
    for (float &v : o.lattice) v = static_cast<float>(rng() % 2001) / 1000.0f - 1.0f;
    octaves.push_back(std::move(o));
  }
  FILE *f = fopen(path.c_str(), "wb");
  fprintf(f, "P6\n%d %d\n255\n", width, height);
  std::vector<uint8_t> row(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double c[3] = {120, 110, 100};
      for (const Octave &o : octaves) {
        // Splits the pixel into a lattice cell and a position within it: x = 500 with cell 400
        // gives gx = 1 and fx = 0.25.
        int gx = x / o.cell, gy = y / o.cell;
        double fx = double(x % o.cell) / o.cell, fy = double(y % o.cell) / o.cell;
        for (int k = 0; k < 3; ++k) {
          auto at = [&](int i, int j) { return o.lattice[(size_t(j) * o.cols + i) * 3 + k]; };
          double v = (at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx) * (1 - fy) +
                     (at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx) * fy;
          // Mostly luminance, some colour.
          double lum = (at(gx, gy) + at(gx + 1, gy + 1)) * 0.5;
          // The 0.6 share is the mean of two opposite corners and stays constant within a cell,
          // which leaves steps at cell borders; the 0.4 share is bilinear and changes smoothly.
          c[k] += o.amplitude * (0.6 * lum + 0.4 * v);
        }
      }
      for (int k = 0; k < 3; ++k) {
        // Grain of -4..4. The amplitudes add up to 166, so a channel based at 120 can reach 290
        // with grain; the clamp keeps the conversion to a byte in range.
        double v = c[k] + static_cast<int>(rng() % 9) - 4;
        row[size_t(x) * 3 + k] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
    fwrite(row.data(), 1, row.size(), f);
  }
  fclose(f);
}

// An unreadable file and an empty one both come back as an empty vector, which main treats as a
// failure.
Bytes load(const std::string &path) {
  Bytes data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

// Each block overwrites the last one in buf, as only the byte count is kept. A total of 0 tells
// main that decoding failed.
size_t decodeTavi(const Bytes &jpeg, Bytes &buf) {
  PdfObject none;
  none.initNull();
  DCTStream s(new MemStream(reinterpret_cast<const char *>(jpeg.data()), 0,
                            static_cast<uint32_t>(jpeg.size()), &none),
              -1);
  s.reset();
  size_t total = 0;
  int n;
  while ((n = s.readBlock(buf.data(), static_cast<int>(buf.size()))) > 0) total += n;
  s.close();
  return total;
}

}  // namespace

int main(int argc, char **argv) {
  if (!haveProgram("djpeg")) {
    fprintf(stderr, "djpeg is not installed (Debian package libjpeg-turbo-progs)\n");
    return 1;
  }
  std::vector<std::string> files(argv + 1, argv + argc);
  // Stays empty when the user names files; the clean-up at the end relies on this to leave those
  // files alone.
  std::string tmp;
  if (files.empty()) {
    if (!haveProgram("cjpeg") || !haveProgram("jpegtran")) {
      fprintf(stderr, "cjpeg and jpegtran are not installed (libjpeg-turbo-progs)\n");
      return 1;
    }
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char dir[] = "/tmp/tavi-bench-dct-XXXXXX";
    if (!mkdtemp(dir)) {
      perror("mkdtemp");
      return 1;
    }
    tmp = dir;
    std::string ppm = tmp + "/picture.ppm";
    writePicture(ppm, 4000, 3000);
    // Order matters: jpegtran recodes the 420.jpg that the first command writes.
    const std::vector<std::vector<std::string>> makes = {
        {"cjpeg", "-quality", "85", "-outfile", tmp + "/420.jpg", ppm},
        {"cjpeg", "-quality", "92", "-sample", "1x1", "-outfile", tmp + "/444.jpg", ppm},
        {"cjpeg", "-quality", "85", "-grayscale", "-outfile", tmp + "/gray.jpg", ppm},
        {"jpegtran", "-progressive", "-outfile", tmp + "/progressive.jpg", tmp + "/420.jpg"},
    };
    for (const auto &args : makes) {
      if (!runProgram(args, false)) {
        fprintf(stderr, "%s failed\n", args[0].c_str());
        return 1;
      }
    }
    remove(ppm.c_str());
    for (const char *name : {"420", "444", "gray", "progressive"}) {
      files.push_back(tmp + "/" + name + ".jpg");
    }
  }

  // Files are read before the clock starts, so DCTStream is timed from memory, while djpeg's time
  // includes starting the process and reading the file.
  std::vector<Bytes> jpegs;
  for (const std::string &f : files) {
    jpegs.push_back(load(f));
    if (jpegs.back().empty()) {
      fprintf(stderr, "cannot read %s\n", f.c_str());
      return 1;
    }
  }

  using Clock = std::chrono::steady_clock;
  Bytes buf(1 << 16);
  std::vector<double> tavi, peer;
  size_t samples = 0;
  for (int round = 0; round < 7; ++round) {
    double t = 0, p = 0;
    // Reset so that the printed count covers one round, not the sum of seven.
    samples = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      auto t0 = Clock::now();
      size_t n = decodeTavi(jpegs[i], buf);
      auto t1 = Clock::now();
      if (n == 0) {
        fprintf(stderr, "DCTStream decoded nothing from %s\n", files[i].c_str());
        return 1;
      }
      samples += n;
      if (!runProgram({"djpeg", "-outfile", "/dev/null", files[i]}, false)) {
        fprintf(stderr, "djpeg failed on %s\n", files[i].c_str());
        return 1;
      }
      auto t2 = Clock::now();
      t += std::chrono::duration<double>(t1 - t0).count();
      p += std::chrono::duration<double>(t2 - t1).count();
    }
    // A round's time is the sum over the files, so the median picks among whole rounds and large
    // files weigh more.
    tavi.push_back(t);
    peer.push_back(p);
  }
  // rmdir needs an empty folder: the PPM went earlier, and the JPEGs go here.
  if (!tmp.empty()) {
    for (const std::string &f : files) remove(f.c_str());
    rmdir(tmp.c_str());
  }

  double mt = median(tavi), mp = median(peer);
  size_t coded = 0;
  for (const Bytes &j : jpegs) coded += j.size();
  printf("input: %zu JPEG files, %zu bytes decoded to %zu samples per round\n", files.size(), coded,
         samples);
  printf("tavi: %.1f ms\n", mt * 1e3);
  printf("djpeg: %.1f ms\n", mp * 1e3);
  printf("ratio: %.2f\n", mt / mp);
  return 0;
}
