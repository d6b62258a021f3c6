// Renders one page of many short stroked lines at 72 dpi with Tavi and with
// MuPDF (mutool draw -r 72), in alternating rounds, and prints the median
// times, their ratio and Tavi's peak resident size.
//
//   tavi_bench_stroke [LINES] [ROUNDS] [SHAPE]   default 1000000, 3, lines
//
// SHAPE lines: each line is its own path, "x y m x' y' l S", a few points
// long, spread over a letter-size page.  SHAPE path (or fill): one path of
// LINES segments, rows of unit steps across the page, stroked (or filled);
// with LINES 10000000 it is the long-path fixture of hostile.py.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/support/PdfObjectFile.h"
#include "../support/BenchSupport.h"
#include "api/Configuration.h"
#include "api/PDFFile.h"

namespace {

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string linesDocument(long lines) {
  std::string content = "0.5 w 0 0 1 RG\n";
  content.reserve(static_cast<size_t>(lines) * 24);
  char buf[64];
  for (long i = 0; i < lines; ++i) {
    int x = static_cast<int>((i * 7) % 600), y = static_cast<int>((i / 600 * 3) % 780);
    snprintf(buf, sizeof buf, "%d %d m %d %d l S\n", x, y, x + 3, y + 2);
    content += buf;
  }
  return pdfFileOfObjects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

// One path of the given segments: rows of 600 unit steps, each row one
// unit below the one before, wrapping at the page's height.
std::string pathDocument(long segments, bool fill) {
  std::string content = "0 0 m\n";
  content.reserve(static_cast<size_t>(segments) * 9);
  char buf[64];
  for (long i = 0; i < segments; ++i) {
    snprintf(buf, sizeof buf, "%d %d l\n", static_cast<int>(i % 600),
             static_cast<int>((i / 600) % 780));
    content += buf;
  }
  content += fill ? "f" : "S";
  return pdfFileOfObjects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

}  // namespace

int main(int argc, char **argv) {
  long lines = argc > 1 ? std::max(1L, atol(argv[1])) : 1000000;
  int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  std::string shape = argc > 3 ? argv[3] : "lines";
  if (shape != "lines" && shape != "path" && shape != "fill") {
    fprintf(stderr, "tavi_bench_stroke: SHAPE is lines, path or fill\n");
    return 2;
  }
  if (!haveProgram("mutool")) {
    fprintf(stderr, "tavi_bench_stroke: mutool is not installed (apt-get install mupdf-tools)\n");
    return 2;
  }
  char path[] = "/tmp/tavi-stroke-XXXXXX.pdf";
  int fd = mkstemps(path, 4);
  if (fd < 0) return 2;
  std::string doc = shape == "lines" ? linesDocument(lines) : pathDocument(lines, shape == "fill");
  bool written = write(fd, doc.data(), doc.size()) == static_cast<ssize_t>(doc.size());
  close(fd);
  if (!written) {
    unlink(path);
    return 2;
  }
  ensureConfigured();
  std::vector<double> tavi, mupdf;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    {
      PDFFile file;
      if (file.open(path, nullptr, nullptr)) {
        file.createRenderDevices(255, 255, 255);
        file.renderPage(1, 0, 0, -1, -1, 0, 72, 72, 1, nullptr, nullptr);
        file.deleteRenderDevices();
      }
    }
    tavi.push_back(seconds(t0));
    t0 = std::chrono::steady_clock::now();
    runProgram({"mutool", "draw", "-q", "-r", "72", "-F", "ppm", "-o", "/dev/null", path}, true);
    mupdf.push_back(seconds(t0));
  }
  unlink(path);
  double t = median(tavi), m = median(mupdf);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  printf("%s: %ld, rounds: %d\n", shape == "lines" ? "lines" : "path segments", lines, rounds);
  printf("tavi: %.3f s  mupdf: %.3f s\n", t, m);
  printf("tavi peak RSS: %ld MB\n", usage.ru_maxrss / 1024);
  printf("ratio: %.2f\n", t / m);
  return 0;
}
