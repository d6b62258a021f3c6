// The tavi program against `mutool draw` as a user runs them: pages 1 to 12
// of five corpus files at 150 dpi to PNG, first with one call per file, then
// with one call per page.  The two programs take turns call by call, so that
// a change in the machine's load falls on both alike.  Prints both ratios;
// the last line is the one-call ratio.
//
//   bench/run.sh cli [FOLDER]      (default ../shared/corpus/files)
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "../support/BenchSupport.h"
#include "tavi.h"

namespace {

double seconds(const std::vector<std::string> &call) {
  auto t0 = std::chrono::steady_clock::now();
  if (!runProgram(call, true)) fprintf(stderr, "failed: %s %s\n", call[0].c_str(), call[1].c_str());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs the calls of both programs in turns, one of each at a time; adds
// each program's times to its total.
void alternate(const std::vector<std::vector<std::string>> &tavi,
               const std::vector<std::vector<std::string>> &peer, double *taviTotal,
               double *peerTotal) {
  *taviTotal = *peerTotal = 0;
  for (size_t i = 0; i < tavi.size(); ++i) {
    *taviTotal += seconds(tavi[i]);
    *peerTotal += seconds(peer[i]);
  }
}

}  // namespace

int main(int argc, char **argv) {
  std::string folder = argc > 1 ? argv[1] : "../shared/corpus/files";
  if (!haveProgram("mutool")) {
    fprintf(stderr, "cli: mutool is not installed (apt-get install mupdf-tools)\n");
    return 1;
  }
  // The first five files (by name) with at least 12 pages.
  std::vector<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pdf") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> files;
  for (const std::string &n : names) {
    std::string path = folder + "/" + n;
    TVD_HANDLE doc = TVD_Open(path.c_str(), nullptr, nullptr);
    if (!doc) continue;
    if (TVD_GetPageCount(doc) >= 12) files.push_back(path);
    TVD_Close(doc);
    if (files.size() == 5) break;
  }
  if (files.empty()) {
    fprintf(stderr, "cli: no file of 12 pages or more in %s\n", folder.c_str());
    return 1;
  }
  char tmpl[] = "/tmp/tavi-bench-cli-XXXXXX";
  std::string out = mkdtemp(tmpl);
  std::vector<std::vector<std::string>> taviBatch, peerBatch, taviPages, peerPages;
  for (const std::string &f : files) {
    taviBatch.push_back(
        {TAVI_HOST_PATH, "render", f, out + "/t%d.png", "--pages", "1-12", "--dpi", "150"});
    peerBatch.push_back({"mutool", "draw", "-q", "-r", "150", "-o", out + "/m%d.png", f, "1-12"});
    for (int p = 1; p <= 12; ++p) {
      std::string page = std::to_string(p);
      taviPages.push_back({TAVI_HOST_PATH, "render", f, page, out + "/t.png", "--dpi", "150"});
      peerPages.push_back({"mutool", "draw", "-q", "-r", "150", "-o", out + "/m.png", f, page});
    }
  }
  const int rounds = 3;
  std::vector<double> tb, pb, tp, pp;
  tb.resize(rounds);
  pb.resize(rounds);
  tp.resize(rounds);
  pp.resize(rounds);
  for (int r = 0; r < rounds; ++r) {
    alternate(taviBatch, peerBatch, &tb[r], &pb[r]);
    alternate(taviPages, peerPages, &tp[r], &pp[r]);
  }
  system(("rm -rf " + out).c_str());
  printf("files: %zu, pages 1-12 each at 150 dpi to PNG, %d rounds\n", files.size(), rounds);
  printf("one call per file: tavi %.2f s, mutool %.2f s\n", median(tb), median(pb));
  printf("one call per page: tavi %.2f s, mutool %.2f s\n", median(tp), median(pp));
  printf("ratio (one call per page): %.2f\n", median(tp) / median(pp));
  printf("ratio: %.2f\n", median(tb) / median(pb));
  return 0;
}
