// Writes every page of every PDF in a folder as PostScript Level 2 with Tavi
// (in process, through the document's PostScript set-up) and with
// Ghostscript (-sDEVICE=ps2write), in alternating rounds, and prints the
// median times and their ratio.
//
//   tavi_bench_ps [FOLDER] [ROUNDS]   default ../shared/corpus/files, 3
//
// Both write to memory or /dev/null; files that a writer cannot open still
// count for both.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/Configuration.h"
#include "api/PDFFile.h"
#include "../support/BenchSupport.h"

namespace {

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void countBytes(void *data, const char *, int length) {
  *static_cast<long *>(data) += length;
}

int writeWithTavi(const std::string &path, long *bytes) {
  PDFFile doc;
  if (!doc.open(path.c_str(), nullptr, nullptr)) return 0;
  int n = doc.getPageCount();
  if (n < 1 || !doc.beginPSOutput(countBytes, bytes, 1, n, 0, 0, 0, 0, 0, 0, 0, 2)) return 0;
  for (int p = 1; p <= n; ++p) doc.writePSPage(p, 0, 72, 72, 0, 0, 0, 0, 0, 0, 1);
  doc.endPSOutput();
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  std::string folder = argc > 1 ? argv[1] : "../shared/corpus/files";
  int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  if (!haveProgram("gs")) {
    fprintf(stderr, "tavi_bench_ps: gs is not installed (apt-get install ghostscript)\n");
    return 2;
  }
  std::vector<std::string> files;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0)
        files.push_back(folder + "/" + name);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    fprintf(stderr, "tavi_bench_ps: no PDF files in %s\n", folder.c_str());
    return 2;
  }
  ensureConfigured();

  std::vector<double> tavi, gs;
  int pages = 0;
  long bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    int n = 0;
    bytes = 0;
    for (const std::string &f : files) n += writeWithTavi(f, &bytes);
    tavi.push_back(seconds(t0));
    pages = n;
    t0 = std::chrono::steady_clock::now();
    for (const std::string &f : files)
      runProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ps2write",
                  "-dLanguageLevel=2", "-sOutputFile=/dev/null", f},
                 true);
    gs.push_back(seconds(t0));
  }
  double t = median(tavi), g = median(gs);
  printf("files: %zu, pages: %d, rounds: %d, PostScript bytes: %ld\n", files.size(), pages, rounds,
         bytes);
  printf("tavi: %.3f s  ghostscript ps2write: %.3f s\n", t, g);
  printf("ratio: %.2f\n", t / g);
  return 0;
}
