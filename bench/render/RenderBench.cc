// Renders every page of every PDF in a folder at 150 dpi with Tavi, with
// MuPDF (mutool draw -r 150) and with Ghostscript (-sDEVICE=ppmraw -r150),
// in alternating rounds, and prints the median times and the ratios.
//
//   tavi_bench_render [FOLDER] [ROUNDS]   default ../shared/corpus/files, 3
//
// Tavi renders in process into its page bitmap; the peers write their
// pages to /dev/null.  Files that a peer cannot open count for all three.
// Besides the wall-clock medians it prints the CPU seconds (user + system)
// of each side's median round, which stay meaningful on a busy machine,
// and per file the CPU seconds of both sides in the first round, the files
// that cost most over 0.7 of MuPDF's time first.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/Configuration.h"
#include "api/PDFFile.h"
#include "../support/BenchSupport.h"

namespace {

int renderWithTavi(const std::string &path) {
  PDFFile doc;
  if (!doc.open(path.c_str(), nullptr, nullptr)) return 0;
  doc.createRenderDevices(255, 255, 255);
  int n = doc.getPageCount();
  for (int p = 1; p <= n; ++p) doc.renderPage(p, 0, 0, -1, -1, 0, 150, 150, 1, nullptr, nullptr);
  doc.deleteRenderDevices();
  return n;
}

// The CPU seconds (user + system) used so far by this process (who is
// RUSAGE_SELF) or by its waited-for children (RUSAGE_CHILDREN).
double cpuSeconds(int who) {
  rusage u;
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
  std::string folder = argc > 1 ? argv[1] : "../shared/corpus/files";
  int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  for (const char *peer : {"mutool", "gs"}) {
    if (!haveProgram(peer)) {
      fprintf(stderr, "tavi_bench_render: %s is not installed (apt-get install %s)\n", peer,
              strcmp(peer, "gs") ? "mupdf-tools" : "ghostscript");
      return 2;
    }
  }
  std::vector<std::string> files = pdfFilesIn(folder);
  if (files.empty()) {
    fprintf(stderr, "tavi_bench_render: no PDF files in %s\n", folder.c_str());
    return 2;
  }
  ensureConfigured();

  std::vector<double> tavi, mupdf, gs, taviCpu, mupdfCpu, gsCpu;
  std::vector<std::pair<double, std::string>> perFile;
  std::vector<double> fileTaviCpu(files.size()), fileMupdfCpu(files.size());
  int pages = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpuSeconds(RUSAGE_SELF);
    int n = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string &f = files[i];
      auto t1 = std::chrono::steady_clock::now();
      double c1 = cpuSeconds(RUSAGE_SELF);
      n += renderWithTavi(f);
      if (r == 0) {
        perFile.push_back({secondsSince(t1), f.substr(f.rfind('/') + 1)});
        fileTaviCpu[i] = cpuSeconds(RUSAGE_SELF) - c1;
      }
    }
    tavi.push_back(secondsSince(t0));
    taviCpu.push_back(cpuSeconds(RUSAGE_SELF) - c0);
    pages = n;
    c0 = cpuSeconds(RUSAGE_CHILDREN);
    size_t index = 0;
    mupdf.push_back(timePass(files, [&](const std::string &f) {
      double c1 = cpuSeconds(RUSAGE_CHILDREN);
      runProgram({"mutool", "draw", "-q", "-r", "150", "-F", "ppm", "-o", "/dev/null", f}, true);
      if (r == 0) fileMupdfCpu[index] = cpuSeconds(RUSAGE_CHILDREN) - c1;
      ++index;
    }));
    mupdfCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - c0);
    c0 = cpuSeconds(RUSAGE_CHILDREN);
    gs.push_back(timePass(files, [](const std::string &f) {
      runProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r150",
                  "-sOutputFile=/dev/null", f},
                 true);
    }));
    gsCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - c0);
  }
  double t = median(tavi), m = median(mupdf), g = median(gs);
  std::sort(perFile.rbegin(), perFile.rend());
  for (size_t i = 0; i < perFile.size() && i < 5; ++i)
    printf("tavi slowest: %.3f s %s\n", perFile[i].first, perFile[i].second.c_str());
  std::vector<std::pair<double, size_t>> excess;
  for (size_t i = 0; i < files.size(); ++i)
    excess.push_back({fileTaviCpu[i] - 0.7 * fileMupdfCpu[i], i});
  std::sort(excess.rbegin(), excess.rend());
  for (size_t k = 0; k < excess.size() && k < 8; ++k) {
    size_t i = excess[k].second;
    printf("cpu per file: tavi %.3f s  mupdf %.3f s  %s\n", fileTaviCpu[i], fileMupdfCpu[i],
           files[i].substr(files[i].rfind('/') + 1).c_str());
  }
  printf("files: %zu, pages: %d, rounds: %d\n", files.size(), pages, rounds);
  printf("tavi: %.3f s  mupdf: %.3f s  ghostscript: %.3f s\n", t, m, g);
  double tc = median(taviCpu), mc = median(mupdfCpu), gc = median(gsCpu);
  printf("cpu: tavi: %.3f s  mupdf: %.3f s  ghostscript: %.3f s\n", tc, mc, gc);
  printf("cpu ratio (ours / MuPDF): %.2f\n", tc / mc);
  printf("ratio (ours / Ghostscript): %.2f\n", t / g);
  printf("ratio (ours / MuPDF): %.2f\n", t / m);
  printf("ratio: %.2f\n", t / m);
  return 0;
}
