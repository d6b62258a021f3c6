// Writes every page of every PDF in a folder as PostScript Level 2 with Tavi
// (in process, through the document's PostScript set-up) and with
// Ghostscript (-sDEVICE=ps2write), in alternating rounds, and prints the
// median times and their ratio.
//
//   tavi_bench_ps [FOLDER] [ROUNDS]   default ../shared/corpus/files, 3
//
// Both write to memory or /dev/null; files that a writer cannot open still
// count for both.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/Configuration.h"
#include "api/PDFFile.h"
#include "../support/BenchSupport.h"

namespace {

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
  std::vector<std::string> files = pdfFilesIn(folder);
  if (files.empty()) {
    fprintf(stderr, "tavi_bench_ps: no PDF files in %s\n", folder.c_str());
    return 2;
  }
  ensureConfigured();

  std::vector<double> tavi, gs;
  int pages = 0;
  long bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    int n = 0;
    bytes = 0;
    tavi.push_back(timePass(files, [&](const std::string &f) { n += writeWithTavi(f, &bytes); }));
    pages = n;
    gs.push_back(timePass(files, [](const std::string &f) {
      runProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ps2write",
                  "-dLanguageLevel=2", "-sOutputFile=/dev/null", f},
                 true);
    }));
  }
  double t = median(tavi), g = median(gs);
  printf("files: %zu, pages: %d, rounds: %d, PostScript bytes: %ld\n", files.size(), pages, rounds,
         bytes);
  printf("tavi: %.3f s  ghostscript ps2write: %.3f s\n", t, g);
  printf("ratio: %.2f\n", t / g);
  return 0;
}
